/*
 * Tests C_SoundPlayer's music channels, effect buffers and voices, together with the Mixer beneath
 * it. The fixture preloads three identical Ogg tracks and two half-second WAVs at a constant 0.5,
 * so a level read with RenderLastLeft shows the applied gain directly. At sets the clock and calls
 * UpdateSound, which is where timed fades advance. Music alternates between channels 0 and 1: a
 * new track goes to the other channel, and currentChannel names the live one. Later tests cover
 * the player without an output device, rendering on another thread, files on disk, and the mixer's
 * gain ramp and stream slot.
 */
#include "audio/sound_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "audio/audio_fixtures.h"
#include "support/scratch_dir.h"

namespace serenade::audio {
namespace {

constexpr int kRate = 44100;

// A constant level is exact in 16-bit WAV, so output levels show the gain.
std::string ConstantWav(float level, double seconds, int channels = 1) {
  // The sample count is seconds * kRate, truncated, times the channel count: 0.5 s mono gives
  // 22050 samples.
  return testing::MakeWav({channels, kRate, 16},
                          std::vector<float>(static_cast<std::size_t>(seconds * kRate) * channels, level));
}

class SoundPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string music = testing::EncodeOgg(2, kRate, testing::Sine(2, kRate, 220, 0.5));
    for (const char* name : {"a.ogg", "b.ogg", "c.ogg"}) player_.SetPreloadedSound(name, testing::ToBuffer(music));
    player_.SetPreloadedSound("half.wav", testing::ToBuffer(ConstantWav(0.5f, 0.5)));
    player_.SetPreloadedSound("v.wav", testing::ToBuffer(ConstantWav(0.5f, 0.5)));
  }
  Mixer& mixer() { return player_.mixer(); }
  // Channels are 0 and 1, so 1 minus the current channel is the other one.
  int other() const { return 1 - player_.currentChannel(); }
  // Advances the clock and the frame.
  void At(std::int64_t ms) {
    now_ = ms;
    player_.UpdateSound();
  }
  // The left sample at the end of a block of `frames`.
  float RenderLastLeft(long frames = 2048) {
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    mixer().Render(out.data(), frames);
    // out.size() - 2 is the left sample of the last frame. The default 2048 frames outlast the
    // 512-frame gain ramp that MixerGain checks, so the value read is the settled gain.
    return out[out.size() - 2];
  }

  std::int64_t now_ = 0;
  C_SoundPlayer player_{[this] { return now_; }, kRate, false};
};

TEST_F(SoundPlayerTest, CrossFadeIsLinearOverItsTime) {
  player_.PlayMusic("a.ogg", 0, 100, false);
  const int first = player_.currentChannel();
  At(1000);
  player_.PlayMusic("b.ogg", 2000, 100, false);
  const int second = player_.currentChannel();
  ASSERT_NE(first, second);
  EXPECT_EQ(player_.musicName(), "b.ogg");
  struct Step {
    std::int64_t time;
    float oldGain;
    float newGain;
  };
  // The 2000 ms fade starts at 1000. At 1500 it is a quarter done, so the gains are 0.75 and 0.25.
  // At 2990 it is 99.5% done, so they are 0.005 and 0.995. Both channels keep playing until the
  // fade ends.
  for (const Step& s : {Step{1000, 1.0f, 0.0f}, Step{1500, 0.75f, 0.25f}, Step{2000, 0.5f, 0.5f},
                        Step{2600, 0.2f, 0.8f}, Step{2990, 0.005f, 0.995f}}) {
    SCOPED_TRACE(s.time);
    At(s.time);
    EXPECT_NEAR(mixer().MusicGain(first), s.oldGain, 1e-6);
    EXPECT_NEAR(mixer().MusicGain(second), s.newGain, 1e-6);
    EXPECT_TRUE(mixer().MusicPlaying(first));
    EXPECT_TRUE(mixer().MusicPlaying(second));
  }
  At(3000);
  EXPECT_FALSE(mixer().MusicPlaying(first));  // stopped when its fade reached 0
  EXPECT_TRUE(mixer().MusicPlaying(second));
  EXPECT_FLOAT_EQ(mixer().MusicGain(second), 1.0f);
  EXPECT_EQ(player_.musicName(), "b.ogg");
  EXPECT_TRUE(player_.musicPlaying());
}

TEST_F(SoundPlayerTest, ShortSwitchesAndSkipModeCutTheOldMusicAtOnce) {
  struct Case {
    std::int64_t time;
    bool skipping;
    bool cut;
  };
  // Switches of 100 ms or less, including 0, cut the old music at once, while 101 ms cross-fades.
  // In skip mode even a 2000 ms switch cuts at once. Each round restarts a.ogg so that it starts
  // from a fresh pair of channels.
  for (const Case& c : {Case{50, false, true}, Case{100, false, true}, Case{0, false, true}, Case{101, false, false},
                        Case{2000, true, true}, Case{2000, false, false}}) {
    SCOPED_TRACE(c.time);
    player_.SetSkipModeQuery([&] { return c.skipping; });
    player_.PlayMusic("a.ogg", 0, 100, true);
    const int old = player_.currentChannel();
    player_.PlayMusic("b.ogg", c.time, 100, false);
    EXPECT_EQ(mixer().MusicPlaying(old), !c.cut);
    EXPECT_TRUE(mixer().MusicPlaying(player_.currentChannel()));
  }
}

TEST_F(SoundPlayerTest, SameMusicWithoutRestartChangesNothing) {
  player_.PlayMusic("a.ogg", 0, 80, false);
  const int channel = player_.currentChannel();
  // Rendering 4410 frames (0.1 s) moves the position off zero, so an unchanged position proves the
  // second call did not restart the track.
  RenderLastLeft(4410);
  const double position = mixer().MusicPositionSeconds(channel);
  player_.PlayMusic("a.ogg", 0, 30, false);
  EXPECT_EQ(player_.currentChannel(), channel);
  EXPECT_DOUBLE_EQ(player_.MusicVolume(channel), 80);
  EXPECT_DOUBLE_EQ(mixer().MusicPositionSeconds(channel), position);
  // With restart it starts again from the beginning on the other channel.
  player_.PlayMusic("a.ogg", 0, 30, true);
  EXPECT_NE(player_.currentChannel(), channel);
  EXPECT_EQ(player_.musicName(), "a.ogg");
  EXPECT_DOUBLE_EQ(mixer().MusicPositionSeconds(player_.currentChannel()), 0);
  EXPECT_DOUBLE_EQ(player_.MusicVolume(player_.currentChannel()), 30);
}

TEST_F(SoundPlayerTest, StopMusicFadesToSilenceThenClearsTheName) {
  player_.PlayMusic("a.ogg", 0, 100, false);
  const int channel = player_.currentChannel();
  At(500);
  player_.StopMusic(1000);
  At(1000);
  // The fade to silence started at 500 and lasts 1000 ms, so at 1000 it is halfway at 0.5. The
  // name stays until the fade ends at 1500, when the channel stops and the name is cleared.
  EXPECT_NEAR(mixer().MusicGain(channel), 0.5f, 1e-6);
  EXPECT_EQ(player_.musicName(), "a.ogg");
  At(1500);
  EXPECT_FALSE(mixer().MusicPlaying(channel));
  EXPECT_EQ(player_.musicName(), "");
  EXPECT_FALSE(player_.musicPlaying());
  // Stopping at once, and a fade of no time to 0, stop immediately.
  player_.PlayMusic("a.ogg", 0, 100, false);
  player_.StopMusic(0);
  EXPECT_FALSE(mixer().MusicPlaying(player_.currentChannel()));
  EXPECT_EQ(player_.musicName(), "");
  player_.PlayMusic("a.ogg", 0, 100, false);
  player_.FadeMusic(0, 0);
  EXPECT_FALSE(mixer().MusicPlaying(player_.currentChannel()));
}

TEST_F(SoundPlayerTest, FadeMusicMovesTheCurrentChannelToAVolume) {
  player_.PlayMusic("a.ogg", 0, 100, false);
  const int channel = player_.currentChannel();
  player_.FadeMusic(1000, 40);
  At(500);
  // The fade from 100 to 40 over 1000 ms is halfway at 500, giving 70. At 1000 it settles at gain
  // 0.4 and the channel keeps playing.
  EXPECT_NEAR(player_.MusicVolume(channel), 70, 1e-9);
  At(1000);
  EXPECT_NEAR(mixer().MusicGain(channel), 0.4f, 1e-6);
  EXPECT_TRUE(mixer().MusicPlaying(channel));
  player_.SetMusicVolume(channel, 90);
  // SetMusicVolume replaces the faded value, and the gain reads 0.9 straight after the call.
  EXPECT_NEAR(mixer().MusicGain(channel), 0.9f, 1e-6);
}

TEST_F(SoundPlayerTest, PlayOnCurrentChannelFadesInWithoutSwitching) {
  player_.PlayMusic("a.ogg", 0, 100, false);
  const int channel = player_.currentChannel();
  player_.PlayMusicOnCurrentChannel("b.ogg", 1000);
  EXPECT_EQ(player_.currentChannel(), channel);
  EXPECT_EQ(player_.musicName(), "b.ogg");
  EXPECT_FALSE(mixer().MusicPlaying(other()));
  // b.ogg replaces a.ogg on the same channel and fades in from 0 over 1000 ms, so it reads 0.25 at
  // 250 ms. The other channel stays silent. A time of 0 sets full gain at once.
  EXPECT_FLOAT_EQ(mixer().MusicGain(channel), 0.0f);
  At(250);
  EXPECT_NEAR(mixer().MusicGain(channel), 0.25f, 1e-6);
  player_.PlayMusicOnCurrentChannel("c.ogg", 0);
  EXPECT_FLOAT_EQ(mixer().MusicGain(channel), 1.0f);
}

TEST_F(SoundPlayerTest, CategoryAndMasterScaleTheMusic) {
  player_.PlayMusic("a.ogg", 0, 100, false);
  const int channel = player_.currentChannel();
  player_.SetMusicCategory(70);
  // The gain is volume times category times master: 1.0 × 0.7 gives 0.7, then × 0.5 gives 0.35. A
  // master factor of 3 would give 2.1, but the gain reads 1.0.
  EXPECT_NEAR(mixer().MusicGain(channel), 0.7f, 1e-6);
  player_.SetMasterFactor(0.5);
  EXPECT_NEAR(mixer().MusicGain(channel), 0.35f, 1e-6);
  player_.SetMasterFactor(3);  // limited to full level
  EXPECT_FLOAT_EQ(mixer().MusicGain(channel), 1.0f);
}

TEST_F(SoundPlayerTest, EffectVolumeFiftyHalvesTheAmplitude) {
  ASSERT_TRUE(player_.LoadEffect(3, "half.wav"));
  player_.PlayEffect(3);
  // Each factor multiplies the 0.5 level: volume 50 gives 0.25, master 0.5 gives 0.125 and
  // category 50 gives 0.0625.
  EXPECT_FLOAT_EQ(RenderLastLeft(), 0.5f);
  player_.SetEffectVolume(3, 50);
  EXPECT_FLOAT_EQ(RenderLastLeft(), 0.25f);  // after the short ramp
  player_.SetMasterFactor(0.5);
  EXPECT_FLOAT_EQ(RenderLastLeft(), 0.125f);
  player_.SetEffectCategory(50);
  EXPECT_FLOAT_EQ(RenderLastLeft(), 0.0625f);
  // The half-second file is 500 ms, which is 0 whole seconds.
  EXPECT_EQ(player_.EffectLengthMs(3), 500);
  EXPECT_EQ(player_.EffectLengthSeconds(3), 0);
}

TEST_F(SoundPlayerTest, EffectsPlayOnceAndStop) {
  ASSERT_TRUE(player_.LoadEffect(0, "half.wav"));
  // Buffers 0 and 29 are the two ends of the allowed range.
  ASSERT_TRUE(player_.LoadEffect(29, "half.wav"));
  player_.PlayEffect(0);
  player_.PlayEffect(29);
  player_.StopEffect(29);
  EXPECT_TRUE(mixer().EffectPlaying(0));
  EXPECT_FALSE(mixer().EffectPlaying(29));
  // Rendering half a second plays the 22050-frame effect to its end, so it stops by itself and the
  // next block is silent.
  RenderLastLeft(kRate / 2);
  EXPECT_FALSE(mixer().EffectPlaying(0));
  EXPECT_EQ(RenderLastLeft(), 0.0f);
  player_.PlayEffect(0);  // plays again from the start
  player_.PlayEffect(29);
  player_.StopAllEffects();
  EXPECT_FALSE(mixer().EffectPlaying(0));
  EXPECT_FALSE(mixer().EffectPlaying(29));
}

TEST_F(SoundPlayerTest, OtherExtensionsLoadAndPlayNothing) {
  player_.SetPreloadedSound("se.mp3", testing::ToBuffer(ConstantWav(0.5f, 0.1)));
  player_.SetPreloadedSound("se.Wav", testing::ToBuffer(ConstantWav(0.5f, 0.1)));
  ASSERT_TRUE(player_.LoadEffect(5, "half.wav"));
  // se.mp3 holds WAV bytes yet is refused, and se.Wav differs from .wav only in case. A failed
  // load also leaves buffer 5 with nothing to play, although half.wav loaded into it before.
  for (const char* name : {"se.mp3", "se.Wav", "missing.wav"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(player_.LoadEffect(5, name));
    player_.PlayEffect(5);
    EXPECT_FALSE(mixer().EffectPlaying(5));
  }
}

TEST_F(SoundPlayerTest, BufferNumbersOutsideTheRangeAreRefused) {
  testing::ScratchDir dir;
  testing::TraceCapture trace(dir.path() / "trace.txt");
  // -1, 30 and 1000 lie outside 0..29. For each of them, every effect call and PlayVoice is
  // refused, with lengths of 0 and a trace line naming the buffer.
  for (int buffer : {-1, 30, 1000}) {
    EXPECT_FALSE(player_.LoadEffect(buffer, "half.wav"));
    player_.PlayEffect(buffer);
    player_.SetEffectVolume(buffer, 50);
    player_.StopEffect(buffer);
    EXPECT_EQ(player_.EffectLengthSeconds(buffer), 0);
    EXPECT_EQ(player_.EffectLengthMs(buffer), 0);
    player_.PlayVoice("buf='" + std::to_string(buffer) + "' file='v.wav'", true);
  }
  // Channel 2 does not exist, and the call must leave everything unchanged without crashing.
  player_.SetMusicVolume(2, 50);
  EXPECT_NE(trace.Text().find("buffer 30 is outside 0..29"), std::string::npos) << trace.Text();
  EXPECT_NE(trace.Text().find("voice: buffer -1 is outside"), std::string::npos) << trace.Text();
}

TEST(VoiceCueTest, ReadsBufferAndFile) {
  struct Case {
    const char* cue;
    std::optional<int> buffer;
    const char* file;
  };
  // Only single-quoted values are recognised. The buf value is read like atoi after the opening
  // quote, and file runs to the next single quote, so a file value with no closing quote comes out
  // empty.
  const Case cases[] = {
      {"buf='12' file='v_001.ogg'", 12, "v_001.ogg"},
      {"file='a.wav' buf='3'\n", 3, "a.wav"},
      {"buf=' 7' file='x.wav'", 7, "x.wav"},
      {"file='a.wav'", std::nullopt, "a.wav"},
      {"buf='x' file='a.wav'", std::nullopt, "a.wav"},
      // Like atoi: leading digits count, the rest of the value is ignored.
      {"buf='4 file='a.wav'", 4, "a.wav"},
      {"buf='4' file='unterminated", 4, ""},
      {"buf=\"4\" file=\"a.wav\"", std::nullopt, ""},
      // A Shift-JIS name (\x89\xB9 is one character) is taken whole.
      {"buf='2' file='\x89\xB9.ogg'", 2, "\x89\xB9.ogg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cue);
    const VoiceCue cue = ParseVoiceCue(c.cue);
    EXPECT_EQ(cue.buffer, c.buffer);
    EXPECT_EQ(cue.file, c.file);
  }
}

TEST_F(SoundPlayerTest, VoicesPlayInTheirBuffersWithTheVoiceFactor) {
  player_.SetVoiceRange(10, 20);
  ASSERT_TRUE(player_.LoadEffect(2, "half.wav"));
  player_.PlayEffect(2);
  // 10 and 20 set the voice buffers to 10 up to, but not including, 20, so cues for buffers 11 and
  // 12 play there.
  player_.PlayVoice("buf='11' file='v.wav'", false);
  player_.PlayVoice("buf='12' file='v.wav'", false);
  EXPECT_TRUE(mixer().EffectPlaying(11));
  EXPECT_TRUE(mixer().EffectPlaying(12));
  player_.SetVoiceFactor(0.5);
  // The voice factor scales only buffers in the voice range: 11 drops to 0.5 while effect buffer 2
  // stays at 1.0.
  EXPECT_FLOAT_EQ(mixer().EffectGain(11), 0.5f);
  EXPECT_FLOAT_EQ(mixer().EffectGain(2), 1.0f);
  // Stop-others silences the voice range only.
  player_.PlayVoice("buf='13' file='v.wav'", true);
  EXPECT_FALSE(mixer().EffectPlaying(11));
  EXPECT_FALSE(mixer().EffectPlaying(12));
  EXPECT_TRUE(mixer().EffectPlaying(13));
  EXPECT_TRUE(mixer().EffectPlaying(2));
  player_.StopVoices();
  EXPECT_FALSE(mixer().EffectPlaying(13));
  EXPECT_TRUE(mixer().EffectPlaying(2));
}

TEST_F(SoundPlayerTest, VoicesThatMustNotPlay) {
  player_.SetVoiceRange(10, 20);
  // The character number counts from the first voice buffer: character 4 with a range starting at
  // 10 is buffer 14.
  player_.SetVoiceCategory(4, 0.5);  // character 4's voice buffer is 14
  EXPECT_DOUBLE_EQ(player_.EffectCategory(14), 0.5);
  player_.PlayVoice("buf='14' file='v.wav'", false);
  EXPECT_FALSE(mixer().EffectPlaying(14));
  // A cue without buf and an empty cue play nothing and must not crash.
  player_.PlayVoice("file='v.wav'", false);
  player_.PlayVoice("", false);
  // With voice playback disabled a cue plays nothing, and playback works again once it is enabled.
  player_.SetVoicePlaybackEnabled(false);
  player_.PlayVoice("buf='15' file='v.wav'", false);
  EXPECT_FALSE(mixer().EffectPlaying(15));
  player_.SetVoicePlaybackEnabled(true);
  player_.PlayVoice("buf='15' file='v.wav'", false);
  EXPECT_TRUE(mixer().EffectPlaying(15));
  // A voice always plays at volume 100, whatever the buffer had.
  player_.SetEffectVolume(16, 20);
  player_.PlayVoice("buf='16' file='v.wav'", false);
  EXPECT_DOUBLE_EQ(player_.EffectVolume(16), 100);
}

TEST_F(SoundPlayerTest, VoiceRangeSettings) {
  struct Case {
    int first, end;
    int wantFirst, wantEnd;
  };
  // Only buffers 0..29 are allowed, with the end exclusive up to 30. An end not after the first is
  // a count, so 20,8 becomes 20..28. A result that leaves the range, such as 25,40 or 25,6 (ending
  // at 31), a negative first buffer, or a count of 0 disables voices as -1,-1.
  for (const Case& c :
       {Case{10, 20, 10, 20}, Case{0, 30, 0, 30},
        // An end not after the first buffer is a count.
        Case{20, 8, 20, 28}, Case{-1, -1, -1, -1}, Case{25, 40, -1, -1}, Case{25, 6, -1, -1}, Case{-3, 5, -1, -1},
        // Settings without the keys read 0 and 0: no voice buffers.
        Case{0, 0, -1, -1}, Case{12, 0, -1, -1}}) {
    SCOPED_TRACE(::testing::Message() << c.first << "," << c.end);
    player_.SetVoiceRange(c.first, c.end);
    EXPECT_EQ(player_.voiceFirst(), c.wantFirst);
    EXPECT_EQ(player_.voiceEnd(), c.wantEnd);
  }
  // Effect category leaves the voice buffers to their characters' volumes.
  player_.SetVoiceRange(10, 20);
  player_.SetVoiceCategory(0, 60);
  player_.SetEffectCategory(80);
  // SetVoiceCategory(0, 60) sets buffer 10, the first voice buffer. Buffers 9 and 20 lie outside
  // the range, so they follow the effect category of 80.
  EXPECT_DOUBLE_EQ(player_.EffectCategory(10), 60);
  EXPECT_DOUBLE_EQ(player_.EffectCategory(9), 80);
  EXPECT_DOUBLE_EQ(player_.EffectCategory(20), 80);
  // The system data restores each buffer's category on its own.
  player_.SetBufferCategory(29, 35);
  player_.SetBufferCategory(30, 35);
  EXPECT_DOUBLE_EQ(player_.EffectCategory(29), 35);
  // Setting buffer 29 changes only that buffer, and buffer 28 keeps the effect category of 80.
  EXPECT_DOUBLE_EQ(player_.EffectCategory(28), 80);
}

TEST_F(SoundPlayerTest, DumpShowsMusicEffectsAndVoices) {
  player_.SetVoiceRange(10, 20);
  player_.SetPreloadedSound("\x89\xB9.wav", testing::ToBuffer(ConstantWav(0.5f, 0.5)));
  player_.PlayMusic("a.ogg", 0, 100, false);
  ASSERT_TRUE(player_.LoadEffect(1, "\x89\xB9.wav"));
  player_.PlayEffect(1);
  player_.PlayVoice("buf='10' file='v.wav'", false);
  // Rendering kRate / 10 frames plays 0.1 s, so the dump shows a position of 0.100.
  RenderLastLeft(kRate / 10);
  const std::string dump = player_.DumpJson();
  EXPECT_NE(dump.find("\"music_file\":\"a.ogg\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"music_playing\":true"), std::string::npos) << dump;
  // The file name appears in the dump in different bytes from those used to load it.
  EXPECT_NE(dump.find("{\"buffer\":1,\"file\":\"\xE9\x9F\xB3.wav\",\"voice\":false"), std::string::npos) << dump;
  EXPECT_NE(dump.find("{\"buffer\":10,\"file\":\"v.wav\",\"voice\":true"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"position\":0.100"), std::string::npos) << dump;
  const SoundSnapshot s = player_.Snapshot();
  // The snapshot always lists both music channels, indexed by currentChannel.
  ASSERT_EQ(s.music.size(), 2u);
  EXPECT_NEAR(s.music[s.currentChannel].position, 0.1, 1e-3);
}

// Without an output device the player pulls the mixer along the clock, so
// every state advances as if the sound were heard.
TEST(SoundPlayerWithoutDevice, StatesAdvanceWithTheClock) {
  std::int64_t now = 1000;
  // true selects the mode this test depends on, where UpdateSound renders the time elapsed since
  // the last call.
  C_SoundPlayer player([&] { return now; }, kRate, true);
  player.SetPreloadedSound("half.wav", testing::ToBuffer(ConstantWav(0.5f, 0.5)));
  player.SetPreloadedSound("a.ogg", testing::ToBuffer(testing::EncodeOgg(2, kRate, testing::Sine(2, kRate, 220, 2))));
  player.PlayMusic("a.ogg", 0, 100, false);
  ASSERT_TRUE(player.LoadEffect(0, "half.wav"));
  player.PlayEffect(0);
  now = 1400;
  player.UpdateSound();
  // 400 ms have passed, so the 0.5 s effect is still playing and the music stands at 0.4 s. At 600
  // ms the effect has ended.
  EXPECT_TRUE(player.mixer().EffectPlaying(0));
  EXPECT_NEAR(player.mixer().MusicPositionSeconds(player.currentChannel()), 0.4, 0.03);
  now = 1600;
  player.UpdateSound();
  EXPECT_FALSE(player.mixer().EffectPlaying(0));
  EXPECT_NEAR(player.mixer().MusicPositionSeconds(player.currentChannel()), 0.6, 0.03);
  // Frames of 17 ms do not lose the fractions of a sample frame.
  for (int frame = 0; frame < 60; ++frame) {
    now += 17;
    player.UpdateSound();
  }
  // 17 ms at 44100 is 749.7 frames. If each update dropped the fraction, 60 updates would give
  // 44940 frames instead of 44982, which is 42 frames short and far outside the one-frame
  // tolerance.
  EXPECT_NEAR(player.mixer().MusicPositionSeconds(player.currentChannel()), 0.6 + 60 * 0.017, 1.0 / kRate);
}

// The dummy driver would throw the output away on its own thread; the
// player treats it as no device and keeps time with the program clock.
TEST(SoundPlayerWithoutDevice, DummyDriverMeansNoDevice) {
  // The variable must be set before Create opens the audio device, and it is unset straight after
  // so later tests see the normal environment.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::int64_t now = 0;
  auto player = C_SoundPlayer::Create([&] { return now; });
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_TRUE(player);
  EXPECT_FALSE(player->hasDevice());
  player->SetPreloadedSound("half.wav", testing::ToBuffer(ConstantWav(0.5f, 0.5)));
  ASSERT_TRUE(player->LoadEffect(0, "half.wav"));
  player->PlayEffect(0);
  now = 400;
  player->UpdateSound();
  EXPECT_TRUE(player->mixer().EffectPlaying(0));
  now = 600;
  player->UpdateSound();
  EXPECT_FALSE(player->mixer().EffectPlaying(0));
}

// The output thread renders while the main thread replaces music and
// effects; every stream leaves the mixer before it is freed (run under
// AddressSanitizer to see a use after free).
TEST_F(SoundPlayerTest, ReplacingSoundsWhileTheOutputRendersIsSafe) {
  std::atomic<bool> running{true};
  // This thread keeps rendering 256-frame blocks until running is cleared, so every change below
  // races with a render.
  std::thread output([&] {
    std::vector<float> out(2 * 256);
    while (running.load()) mixer().Render(out.data(), 256);
  });
  for (int i = 0; i < 60; ++i) {
    // Odd rounds play a.ogg and even rounds b.ogg. Rounds divisible by 3 cross-fade over 500 ms
    // and the others switch at once, so streams are replaced both during fades and without them.
    player_.PlayMusic(i % 2 ? "a.ogg" : "b.ogg", i % 3 ? 0 : 500, 100, true);
    player_.PlayMusicOnCurrentChannel("c.ogg", 0);
    player_.LoadEffect(i % 30, "half.wav");
    player_.PlayEffect(i % 30);
    At(i * 20);
    // Every tenth round also stops the music at once, removing a stream while the other thread
    // renders.
    if (i % 10 == 0) player_.StopMusic(0);
  }
  running.store(false);
  // The render thread is joined before the fixture and its player are destroyed.
  output.join();
  SUCCEED();
}

TEST(SoundPlayerFiles, LooseFilesAndMissingOnes) {
  testing::ScratchDir dir;
  testing::TraceCapture trace(dir.path() / "trace.txt");
  const std::string wavPath = dir.Write("se/hit.wav", ConstantWav(0.25f, 0.25));
  std::int64_t now = 0;
  C_SoundPlayer player([&] { return now; }, kRate, false);
  // A path on disk loads just as a preloaded name does, and 0.25 s reads as 250 ms.
  EXPECT_TRUE(player.LoadEffect(0, wavPath));
  EXPECT_EQ(player.EffectLengthMs(0), 250);
  EXPECT_FALSE(player.LoadEffect(1, dir.str() + "/nothing.wav"));
  player.PlayMusic(dir.str() + "/nothing.ogg", 0, 100, false);
  // A missing music file leaves no music name, and the trace names the full path that was tried.
  EXPECT_EQ(player.musicName(), "");
  const std::string text = trace.Text();
  EXPECT_NE(text.find("nothing.wav not found"), std::string::npos) << text;
  EXPECT_NE(text.find("music " + dir.str() + "/nothing.ogg not found"), std::string::npos) << text;
}

}  // namespace
}  // namespace serenade::audio

namespace serenade::audio {
namespace {

// A gain change takes effect over a short ramp of fixed length, whatever
// block size the output asks for.
TEST(MixerGain, RampsOverAFixedLengthInAnyBlockSize) {
  for (long block : {1L, 100L, 512L, 4096L}) {
    SCOPED_TRACE(block);
    // A 0.5-level effect has its gain halved just after it starts, so each output sample shows the
    // ramp's progress.
    Mixer mixer(kRate);
    auto data = std::make_shared<EffectData>();
    data->frames = kRate;
    data->samples.assign(2 * kRate, 0.5f);
    mixer.SetEffect(0, data);
    mixer.PlayEffect(0);
    mixer.SetEffectGain(0, 0.5f);
    std::vector<float> out(2 * 2048);
    for (long done = 0; done < 2048; done += block) mixer.Render(out.data() + 2 * done, std::min(block, 2048 - done));
    // The ramp lasts 512 frames in equal steps. The first frame is one step down at 0.5 -
    // 0.25/512, frame 255 is halfway at 0.375, and frame 511 reaches 0.25, the same for every
    // block size.
    EXPECT_NEAR(out[2 * 0], 0.5f - 0.25f / 512, 1e-6);
    EXPECT_NEAR(out[2 * 255], 0.375f, 1e-6);
    EXPECT_FLOAT_EQ(out[2 * 511], 0.25f);
    EXPECT_FLOAT_EQ(out[2 * 2047], 0.25f);
  }
}

// The stream slot: what the source gives is mixed at the stream's gain,
// a source that falls behind leaves the rest of the block silent, and a
// replaced source is handed back and never read again.
TEST(MixerStream, MixesWhatTheSourceGivesAndHandsTheOldSourceBack) {
  class Counting : public StreamSource {
   public:
    explicit Counting(long available) : available_(available) {}
    long ReadStream(float* out, long frames) override {
      const long n = std::min(frames, available_);
      // Each call writes at most its remaining frames at 0.25 on both sides and counts itself, so
      // the test can see whether the mixer still reads this source.
      for (long i = 0; i < n; ++i) out[2 * i] = out[2 * i + 1] = 0.25f;
      available_ -= n;
      calls++;
      return n;
    }
    int calls = 0;

   private:
    long available_;
  };
  Mixer mixer(kRate);
  auto first = std::make_shared<Counting>(300);
  EXPECT_EQ(mixer.SetStream(first), nullptr);
  mixer.SetStreamGain(1.0f);
  // The buffer is filled with 1.0 first, so 0.0 after the 300 supplied frames shows that Render
  // overwrites the block rather than adding to it.
  std::vector<float> out(2 * 512, 1.0f);
  mixer.Render(out.data(), 512);
  EXPECT_FLOAT_EQ(out[2 * 0], 0.25f);
  EXPECT_FLOAT_EQ(out[2 * 299 + 1], 0.25f);
  EXPECT_FLOAT_EQ(out[2 * 300], 0.0f) << "the source ran dry: silence, not old samples";
  EXPECT_FLOAT_EQ(out[2 * 511], 0.0f);

  auto second = std::make_shared<Counting>(100000);
  // SetStream returns the source it replaces: nullptr the first time, then first.
  EXPECT_EQ(mixer.SetStream(second), first);
  const int callsBefore = first->calls;
  mixer.SetStreamGain(0.5f);
  for (int i = 0; i < 4; ++i) mixer.Render(out.data(), 512);
  EXPECT_EQ(first->calls, callsBefore);
  // Four 512-frame blocks pass the 512-frame ramp, so 0.25 at gain 0.5 reads 0.125. The replaced
  // source's call count has not changed.
  EXPECT_FLOAT_EQ(out[2 * 511], 0.125f) << "after the ramp the stream plays at half gain";
  EXPECT_EQ(mixer.SetStream(nullptr), second);
  mixer.Render(out.data(), 512);
  // With the stream slot cleared, Render writes silence.
  EXPECT_FLOAT_EQ(out[0], 0.0f);
}

}  // namespace
}  // namespace serenade::audio
