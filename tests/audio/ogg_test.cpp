/*
 * Exercises Ogg Vorbis handling in three ways: music streamed through C_SoundPlayer's mixer with
 * and without loop points, whole-file effect decoding through DecodeEffect, and damaged or random
 * bytes fed to both paths. The MusicLoop fixture encodes a two-second marked file, decodes it once
 * as the reference and preloads it as bgm.ogg, so PlayMusic finds it without touching disk. Tests
 * supply loop points by preloading a script under the music name with .lua appended. They then
 * render through the mixer and compare the output frame by frame with the reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/audio_fixtures.h"
#include "audio/music_stream.h"
#include "audio/sound_data.h"
#include "audio/sound_player.h"
#include "platform/vorbis_decoder.h"
#include "support/scratch_dir.h"

namespace serenade::audio {
namespace {

// The span points into the string without copying, so it is valid only while s lives and is
// unchanged.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Left: a sawtooth of period 441 frames, so neighbouring frames differ by
// about 0.0023 and a wrap one frame off shows. Right: one slow ramp over the
// whole file, which tells roughly where in the file a frame came from.
std::vector<float> MarkedRamps(int rate, double seconds) {
  // The frame count is rounded to whole frames: 44100 * 2.0 gives 88200 frames, which is 176400
  // interleaved floats.
  const auto frames = static_cast<std::size_t>(std::lround(rate * seconds));
  std::vector<float> out(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    out[2 * i] = static_cast<float>(static_cast<double>(i % 441) / 441.0 - 0.5);
    out[2 * i + 1] = static_cast<float>(static_cast<double>(i) / static_cast<double>(frames) - 0.5);
  }
  return out;
}

// The file decoded straight through, as stereo.
std::vector<float> DecodeAll(const std::string& ogg) {
  std::string error;
  auto decoder = platform::VorbisDecoder::Open(nullptr, Bytes(ogg).data(), ogg.size(), &error);
  EXPECT_TRUE(decoder) << error;
  std::vector<float> out;
  if (!decoder) return out;
  std::vector<float> piece(4096 * decoder->channels());
  for (;;) {
    // Read returns the frames it produced. Zero or less ends the loop, so the end of the file and
    // a decode failure both stop here.
    const long n = decoder->Read(piece.data(), 4096);
    if (n <= 0) break;
    for (long i = 0; i < n; ++i) {
      const float l = piece[i * decoder->channels()];
      out.push_back(l);
      out.push_back(decoder->channels() > 1 ? piece[i * decoder->channels() + 1] : l);
    }
  }
  return out;
}

// Pulls frames from the mixer in blocks of `block`, shortening the last one so exactly `frames`
// frames are written. For example, 110250 frames in blocks of 777 end with a block of 693, so a
// loop wrap can land inside a block.
std::vector<float> Render(C_SoundPlayer& player, long frames, long block = 1000) {
  std::vector<float> out(static_cast<std::size_t>(frames) * 2);
  for (long done = 0; done < frames; done += block)
    player.mixer().Render(out.data() + done * 2, std::min(block, frames - done));
  return out;
}

// Frames out[at...] must equal ref[from...] for `count` frames.
void ExpectSameFrames(const std::vector<float>& out, std::size_t at, const std::vector<float>& ref, std::size_t from,
                      std::size_t count, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_LE((at + count) * 2, out.size());
  ASSERT_LE((from + count) * 2, ref.size());
  std::size_t bad = 0;
  for (std::size_t i = 0; i < count * 2; ++i)
    if (std::abs(out[at * 2 + i] - ref[from * 2 + i]) > 1e-5f) ++bad;
  EXPECT_EQ(bad, 0u) << "frames " << at << ".." << at + count << " against source " << from;
}

class MusicLoop : public ::testing::Test {
 protected:
  static constexpr int kRate = 44100;
  void SetUp() override {
    // The reference is the encoded file decoded straight through, not the ramp input, because the
    // lossy encoding changes the samples that the mixer will reproduce.
    ogg_ = testing::EncodeOgg(2, kRate, MarkedRamps(kRate, 2.0));
    ref_ = DecodeAll(ogg_);
    // 2 s of stereo at 44100 is 176400 floats. The frame offsets in every test below rely on the
    // encoder keeping this exact length.
    ASSERT_EQ(ref_.size(), 2u * 2 * kRate);
    player_.SetPreloadedSound("bgm.ogg", testing::ToBuffer(ogg_));
  }
  std::int64_t now_ = 0;
  // The clock reads now_, which these tests never move, so playback advances only through Render.
  C_SoundPlayer player_{[this] { return now_; }, kRate, false};
  std::string ogg_;
  std::vector<float> ref_;
};

// With a loop from 0.5 s to 1.5 s at 44100, the first pass plays frames 0 to 66149. Each later
// pass replays frames 22050 to 66149, which is 44100 frames. Rendering 154350 frames covers the
// first pass and two repeats, and the left sawtooth would show a wrap that is one frame off.
TEST_F(MusicLoop, WrapsFromLoopEndToLoopStartAtTheExactFrame) {
  player_.SetPreloadedSound("bgm.ogg.lua", testing::ToBuffer("LoopStartTime = 0.5\nLoopEndTime = 1.5\n"));
  player_.PlayMusic("bgm.ogg", 0, 100, false);
  ASSERT_TRUE(player_.mixer().MusicPlaying(player_.currentChannel()));
  const auto out = Render(player_, 66150 + 44100 + 44100, 1000);
  ExpectSameFrames(out, 0, ref_, 0, 66150, "first pass 0 to 1.5 s");
  ExpectSameFrames(out, 66150, ref_, 22050, 44100, "second pass 0.5 to 1.5 s");
  ExpectSameFrames(out, 66150 + 44100, ref_, 22050, 44100, "third pass");
}

// Without a .lua script all 88200 frames play and then playback restarts at frame 0. Blocks of 777
// do not divide 88200, so the wrap falls inside a block.
TEST_F(MusicLoop, WithoutLoopPointsTheWholeFileRepeats) {
  player_.PlayMusic("bgm.ogg", 0, 100, false);
  const auto out = Render(player_, 2 * kRate + kRate / 2, 777);
  ExpectSameFrames(out, 0, ref_, 0, 2 * kRate, "first pass");
  ExpectSameFrames(out, 2 * kRate, ref_, 0, kRate / 2, "after the end of the file");
}

// LoopEndTime 99 lies beyond the 2 s file, so the wrap happens at the file's end (frame 88200) and
// resumes at frame 44100, the 1 s loop start.
TEST_F(MusicLoop, LoopEndPastTheFileWrapsAtItsEndToTheLoopStart) {
  player_.SetPreloadedSound("bgm.ogg.lua", testing::ToBuffer("LoopStartTime = 1\nLoopEndTime = 99"));
  player_.PlayMusic("bgm.ogg", 0, 100, false);
  const auto out = Render(player_, 2 * kRate + kRate / 2, 1024);
  ExpectSameFrames(out, 2 * kRate, ref_, kRate, kRate / 2, "after the end of the file");
}

TEST_F(MusicLoop, PositionFollowsTheWrap) {
  player_.SetPreloadedSound("bgm.ogg.lua", testing::ToBuffer("LoopStartTime = 0.5\nLoopEndTime = 1.5\n"));
  player_.PlayMusic("bgm.ogg", 0, 100, false);
  Render(player_, kRate, 1000);
  // MusicPositionSeconds reports the place in the file rather than the time played, so both checks
  // read 1.0.
  EXPECT_NEAR(player_.mixer().MusicPositionSeconds(player_.currentChannel()), 1.0, 1e-3);
  Render(player_, kRate, 1000);  // 2.0 s played: 1.5 s, then 0.5 s from the loop start
  EXPECT_NEAR(player_.mixer().MusicPositionSeconds(player_.currentChannel()), 1.0, 1e-3);
}

// Music whose rate differs from the mixer's is converted while it streams.
TEST(MusicStreamTest, ConvertsRateAndChannelsWhileStreaming) {
  const std::string ogg = testing::EncodeOgg(1, 48000, testing::Sine(1, 48000, 441, 1.0));
  std::string error;
  auto bytes = testing::ToBuffer(ogg);
  // A 48 kHz mono file is opened for a 44100 Hz output with {} as the loop-point argument. Read
  // must still return a full 44100 frames of stereo.
  auto stream = MusicStream::Open(bytes, bytes->bytes(), {}, 44100, &error);
  ASSERT_TRUE(stream) << error;
  std::vector<float> out(2 * 44100);
  ASSERT_EQ(stream->Read(out.data(), 44100), 44100);
  int crossings = 0;
  for (std::size_t i = 1; i < 44100; ++i) {
    if (out[2 * (i - 1)] < 0 && out[2 * i] >= 0) ++crossings;
    ASSERT_FLOAT_EQ(out[2 * i], out[2 * i + 1]);
  }
  // A 441 Hz sine has 441 upward zero crossings per second. Unconverted 48 kHz samples would fill
  // 44100 frames with only about 405 crossings (441 * 44100 / 48000), so the count shows the
  // conversion happened. The equal left and right samples show the mono spread to both sides.
  EXPECT_NEAR(crossings, 441, 3);
}

TEST(OggEffect, DecodesWholeWithItsLength) {
  const std::string ogg = testing::EncodeOgg(2, 44100, testing::Sine(2, 44100, 441, 1.25));
  std::string error;
  auto data = DecodeEffect(SoundFileKind::Ogg, Bytes(ogg), 44100, &error);
  ASSERT_TRUE(data) << error;
  // 1.25 s at 44100 is 55125 frames. lengthSeconds keeps only whole seconds (1), while lengthMs
  // keeps 1250.
  EXPECT_EQ(data->frames, 55125);
  EXPECT_EQ(data->lengthSeconds, 1);
  EXPECT_EQ(data->lengthMs, 1250);
}

TEST(OggEffect, LongStreamsStopAtTheWorkAreaSize) {
  // 8,192,000 bytes of 16-bit stereo are 2,048,000 frames.
  std::vector<float> quiet(2 * 2100000, 0.0f);
  for (std::size_t i = 0; i < quiet.size(); i += 2) quiet[i] = (i / 2) % 100 ? 0.0f : 0.1f;
  const std::string ogg = testing::EncodeOgg(2, 48000, quiet, 0.0f);
  std::string error;
  auto data = DecodeEffect(SoundFileKind::Ogg, Bytes(ogg), 48000, &error);
  ASSERT_TRUE(data) << error;
  // The 2100000 input frames exceed the cap, so exactly 2048000 come back. At 48000 Hz that is
  // about 42.67 s, and lengthSeconds drops the fraction to 42.
  EXPECT_EQ(data->frames, 2048000);
  EXPECT_EQ(data->lengthSeconds, 42);
}

TEST(OggData, DamagedFilesNeverCrashAndUnusableOnesAreRefused) {
  const std::string good = testing::EncodeOgg(2, 44100, MarkedRamps(44100, 1.0));
  std::string flipped = good;
  // Every 97th byte is XORed, from a third of the way into the file to its end, so the start of
  // the file is untouched.
  for (std::size_t i = good.size() / 3; i < good.size(); i += 97) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
  std::string badCapture = good;
  // Replacing the first byte removes the page capture pattern at the very start of the stream.
  badCapture[0] = 'X';
  struct Case {
    const char* name;
    std::string bytes;
    bool refused;  // true: must be refused; false: may play what survives
  };
  const Case cases[] = {
      {"empty", "", true},
      {"garbage", std::string(5000, '\x33'), true},
      {"no capture pattern", badCapture, true},
      {"headers cut", good.substr(0, 200), true},
      {"cut in the middle", good.substr(0, good.size() / 2), false},
      {"bytes damaged", flipped, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto effect = DecodeEffect(SoundFileKind::Ogg, Bytes(c.bytes), 44100, &error);
    if (c.refused) {
      EXPECT_FALSE(effect);
      EXPECT_FALSE(error.empty());
    } else if (effect) {
      // A damaged one-second file may decode to less, but never to more than its 44100 frames.
      EXPECT_LE(effect->frames, 44100);
    }
    // Music over the same bytes streams what it can, looping, for a while.
    std::int64_t now = 0;
    C_SoundPlayer player([&] { return now; }, 44100, false);
    player.SetPreloadedSound("m.ogg", testing::ToBuffer(c.bytes));
    player.PlayMusic("m.ogg", 0, 100, false);
    if (c.refused) {
      // A refused file leaves no music on the current channel. Every case is still rendered for
      // three seconds and must give only finite samples.
      EXPECT_FALSE(player.mixer().HasMusic(player.currentChannel()));
    }
    const auto out = Render(player, 3 * 44100, 4096);
    for (float f : out) ASSERT_TRUE(std::isfinite(f));
  }
}

TEST(OggData, RefusedMusicTracesItsName) {
  testing::ScratchDir dir;
  testing::TraceCapture trace(dir.path() / "trace.txt");
  std::int64_t now = 0;
  C_SoundPlayer player([&] { return now; }, 44100, false);
  player.SetPreloadedSound("broken.ogg", testing::ToBuffer("OggS but not really"));
  player.PlayMusic("broken.ogg", 0, 100, false);
  // A refused file leaves no music name and nothing playing. The trace line starts with "music
  // broken.ogg: " and the reason follows it.
  EXPECT_EQ(player.musicName(), "");
  EXPECT_FALSE(player.musicPlaying());
  EXPECT_NE(trace.Text().find("music broken.ogg: "), std::string::npos) << trace.Text();
}

}  // namespace
}  // namespace serenade::audio

namespace serenade::audio {
namespace {

// Random damage (flipped bytes, cuts, rewritten size fields) to good WAV and
// Ogg files: decoding either refuses or yields finite samples, never reads
// out of bounds (run under AddressSanitizer).
TEST(DamagedSounds, RandomDamageNeverCrashes) {
  const std::string wav = testing::MakeWav({2, 22050, 16}, testing::Sine(2, 22050, 441, 0.05));
  const std::string ogg = testing::EncodeOgg(2, 44100, MarkedRamps(44100, 0.3));
  std::uint32_t seed = 12345;
  auto next = [&] {
    // A linear congruential generator with a fixed seed makes all 300 rounds repeat identically.
    // The high 24 bits are returned because the low bits of such a generator repeat after short
    // cycles.
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 300; ++round) {
    // Two rounds in three damage the WAV and one damages the Ogg. Each round starts again from an
    // undamaged copy.
    const bool isWav = round % 3 != 0;
    std::string bytes = isWav ? wav : ogg;
    const int damage = static_cast<int>(next() % 4);
    if (damage == 0) {
      // The file is cut to a random shorter length, which may be zero bytes.
      bytes.resize(next() % bytes.size());
    } else if (damage == 1) {
      for (int i = 0; i < 1 + static_cast<int>(next() % 8); ++i) bytes[next() % bytes.size()] = static_cast<char>(next());
    } else if (damage == 2) {
      // A size or format field of the first 64 bytes set to something wild.
      const std::size_t at = next() % 60;
      // at is below 60, so the four bytes written lie in the first 63 bytes, well inside both
      // source files.
      for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(next());
    } else {
      // A run of 1 to 40 copies of one random byte is inserted at a random position.
      bytes.insert(next() % bytes.size(), std::string(1 + next() % 40, static_cast<char>(next())));
    }
    SCOPED_TRACE(round);
    std::string error;
    auto effect = DecodeEffect(isWav ? SoundFileKind::Wav : SoundFileKind::Ogg, Bytes(bytes), 44100, &error);
    if (effect) {
      // Whatever the damage, a decoded effect holds exactly two floats per frame.
      ASSERT_EQ(effect->samples.size(), static_cast<std::size_t>(effect->frames) * 2);
      for (float f : effect->samples) ASSERT_TRUE(std::isfinite(f));
    } else {
      EXPECT_FALSE(error.empty());
    }
    if (!isWav) {
      auto owner = testing::ToBuffer(bytes);
      // Damaged Ogg bytes also go through MusicStream::Open, and any stream that opens is read for
      // eight blocks of 4096 frames. Nothing is checked here except that the reads do not crash.
      if (auto stream = MusicStream::Open(owner, owner->bytes(), {0.1, 0.2}, 44100, &error)) {
        std::vector<float> out(2 * 4096);
        for (int i = 0; i < 8; ++i) stream->Read(out.data(), 4096);
      }
    }
  }
}

}  // namespace
}  // namespace serenade::audio
