/*
 * Drives the eight sound commands of the script command table against a real C_SoundPlayer.
 * registerCommands fills the table. Run splits a command line, finds its handler and calls it with
 * a StageContext that points at the fixture's flag store and player. At moves the clock and calls
 * UpdateSound so that timed fades advance. Each test reads the results back from the player, its
 * mixer or the flag store.
 */
#include <gtest/gtest.h>

#include "audio/audio_fixtures.h"
#include "audio/sound_api.h"
#include "audio/sound_player.h"
#include "script/command_table.h"
#include "script/event_main.h"
#include "support/scratch_dir.h"
#include "script/flag_store.h"

namespace serenade::audio {
namespace {

constexpr int kRate = 44100;

class SoundCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table must be filled before any Run, because Run finds the handler by the first token.
    registerCommands(table_);
    const std::string music = testing::EncodeOgg(2, kRate, testing::Sine(2, kRate, 220, 0.5));
    player_.SetPreloadedSound("a.ogg", testing::ToBuffer(music));
    player_.SetPreloadedSound("b.ogg", testing::ToBuffer(music));
    // Half a second of mono at a constant 0.5.
    player_.SetPreloadedSound("se.wav", testing::ToBuffer(testing::MakeWav(
                                            {1, kRate, 16}, std::vector<float>(kRate / 2, 0.5f))));
  }
  // Runs one command line through the table as the executor would.
  void Run(std::string_view line, script::C_EventMain* executor = nullptr) {
    const script::CommandTokens tokens = script::SplitCommandLine(line);
    // An empty line or an unknown command name fails the test before any handler runs.
    ASSERT_FALSE(tokens.empty());
    const script::CommandHandler* handler = table_.Find(tokens[0]);
    ASSERT_TRUE(handler) << tokens[0];
    // A fresh StageContext is built for each command, so an executor gives file and line context
    // only to the command it is passed with.
    script::StageContext stage;
    stage.executor = executor;
    stage.flags = &flags_;
    stage.sound = &player_;
    script::CommandArgs args(tokens, {&flags_, nullptr}, &stage);
    (*handler)(args);
  }
  void At(std::int64_t ms) {
    // UpdateSound reads the clock, so now_ is set first.
    now_ = ms;
    player_.UpdateSound();
  }

  script::CommandTable table_;
  script::C_FlagStore flags_;
  std::int64_t now_ = 0;
  C_SoundPlayer player_{[this] { return now_; }, kRate, false};
};

TEST_F(SoundCommandsTest, AllEightCommandsAreRegistered) {
  for (const char* name : {"PlayBGM", "StopBGM", "PropBGM", "GetPlayingBGMState", "PlaySE", "StopSE", "StopAllSE",
                           "PropSE"}) {
    EXPECT_TRUE(table_.Contains(name)) << name;
  }
  EXPECT_EQ(table_.size(), 8u);
}

TEST_F(SoundCommandsTest, PlayBGMSwitchesOnlyForNewMusicOrRestart) {
  Run(R"(@[PlayBGM file="a.ogg" volume="80" loop="true" cross_fade="false"])");
  const int first = player_.currentChannel();
  EXPECT_EQ(player_.musicName(), "a.ogg");
  EXPECT_DOUBLE_EQ(player_.MusicVolume(first), 80);
  Run(R"(@[PlayBGM file="a.ogg"])");
  EXPECT_EQ(player_.currentChannel(), first);
  // Only the lower-case word restarts.
  Run(R"(@[PlayBGM file="a.ogg" re_start="TRUE"])");
  EXPECT_EQ(player_.currentChannel(), first);
  Run(R"(@[PlayBGM file="a.ogg" re_start="true"])");
  // re_start="true" moves playback to the other channel. With no volume attribute, the new channel
  // plays at 100 rather than the earlier 80.
  EXPECT_NE(player_.currentChannel(), first);
  EXPECT_DOUBLE_EQ(player_.MusicVolume(player_.currentChannel()), 100);
}

TEST_F(SoundCommandsTest, PlayBGMWithATimeCrossFades) {
  Run(R"(@[PlayBGM file="a.ogg"])");
  const int first = player_.currentChannel();
  Run(R"(@[PlayBGM file="b.ogg" time="2000"])");
  // Halfway through the 2000 ms cross-fade, the old channel has fallen from 100 to 50 and the new
  // one has risen from 0 to 50. At 2000 ms the old channel is stopped.
  At(1000);
  EXPECT_NEAR(player_.MusicVolume(first), 50, 1e-9);
  EXPECT_NEAR(player_.MusicVolume(player_.currentChannel()), 50, 1e-9);
  At(2000);
  EXPECT_FALSE(player_.mixer().MusicPlaying(first));
}

TEST_F(SoundCommandsTest, StopAndPropBGMAndTheStateQuery) {
  Run(R"(@[GetPlayingBGMState variant_file="T_File" valiant_volume="T_Vol"])");
  // With no music playing, the query writes an empty name and a volume of 100.
  EXPECT_EQ(flags_.GetString("T_File"), "");
  EXPECT_EQ(flags_.GetNumber("T_Vol"), 100);
  Run(R"(@[PlayBGM file="a.ogg"])");
  // PropBGM fades the current music to 40 over 1000 ms, so the query at 1000 reads 40.
  Run(R"(@[PropBGM time="1000" volume="40"])");
  At(1000);
  Run(R"(@[GetPlayingBGMState variant_file="T_File" valiant_volume="T_Vol"])");
  EXPECT_EQ(flags_.GetString("T_File"), "a.ogg");
  EXPECT_EQ(flags_.GetNumber("T_Vol"), 40);
  Run(R"(@[StopBGM time="1000"])");
  At(2000);
  // After StopBGM's 1000 ms fade ends, the query again reports no music and a volume of 100.
  Run(R"(@[GetPlayingBGMState variant_file="T_File" valiant_volume="T_Vol"])");
  EXPECT_EQ(flags_.GetString("T_File"), "");
  EXPECT_EQ(flags_.GetNumber("T_Vol"), 100);
}

TEST_F(SoundCommandsTest, EffectCommands) {
  Run(R"(@[PlaySE file="se.wav" buf="3" volume="50" loop_count="2"])");
  EXPECT_TRUE(player_.mixer().EffectPlaying(3));
  // Volume 50 becomes mixer gain 0.5, and PropSE volume 20 becomes 0.2.
  EXPECT_FLOAT_EQ(player_.mixer().EffectGain(3), 0.5f);
  Run(R"(@[PropSE buf="3" volume="20"])");
  EXPECT_FLOAT_EQ(player_.mixer().EffectGain(3), 0.2f);
  Run(R"(@[StopSE buf="3"])");
  EXPECT_FALSE(player_.mixer().EffectPlaying(3));
  // Without a file only the volume changes; the default buffer is 0.
  Run(R"(@[PlaySE file="se.wav"])");
  EXPECT_TRUE(player_.mixer().EffectPlaying(0));
  Run(R"(@[PlaySE volume="30"])");
  EXPECT_FLOAT_EQ(player_.mixer().EffectGain(0), 0.3f);
  Run(R"(@[PlaySE file="se.wav" buf="5"])");
  Run(R"(@[StopAllSE])");
  EXPECT_FALSE(player_.mixer().EffectPlaying(0));
  EXPECT_FALSE(player_.mixer().EffectPlaying(5));
  // Buffers outside 0..29 change nothing and do not crash.
  Run(R"(@[PlaySE file="se.wav" buf="-1"])");
  Run(R"(@[PlaySE file="se.wav" buf="30"])");
  Run(R"(@[PropSE buf="77" volume="1"])");
  Run(R"(@[StopSE buf="-4"])");
  // Every buffer from 0 to kEffectBuffers - 1 must still be silent after the out-of-range
  // commands.
  for (int b = 0; b < kEffectBuffers; ++b) EXPECT_FALSE(player_.mixer().EffectPlaying(b)) << b;
}

TEST_F(SoundCommandsTest, FailuresNameTheScriptLine) {
  testing::ScratchDir dir;
  testing::TraceCapture trace(dir.path() / "trace.txt");
  script::C_EventMain executor(nullptr);
  executor.currentFile = "scene01.evt";
  executor.currentLine = 41;
  Run(R"(@[PlaySE file="missing.wav" buf="2"])", &executor);
  Run(R"(@[PlayBGM file="missing.ogg"])", &executor);
  Run(R"(@[PropSE buf="31"])", &executor);
  const std::string text = trace.Text();
  EXPECT_NE(text.find("sound: scene01.evt line 42: missing.wav not found"), std::string::npos) << text;
  EXPECT_NE(text.find("sound: scene01.evt line 42: music missing.ogg not found"), std::string::npos) << text;
  EXPECT_NE(text.find("sound: scene01.evt line 42: volume: buffer 31 is outside 0..29"), std::string::npos) << text;
  // The context ends with the command.
  player_.LoadEffect(2, "gone.wav");
  // LoadEffect called directly, outside any command, traces without a file and line.
  EXPECT_NE(trace.Text().find("sound: gone.wav not found"), std::string::npos) << trace.Text();
}

}  // namespace
}  // namespace serenade::audio
