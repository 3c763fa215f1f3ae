/*
 * Tests the ten Lua sound functions. registerLuaFunctions fills the LuaApi,
 * RegisterScriptFunctions installs its functions as globals in a fresh Lua state, and
 * BindStageContext ties that state to a StageContext whose sound member is the fixture's player.
 * Run executes a chunk and returns Lua's error text. Number evaluates an expression and returns
 * its numeric result, so tests can check both side effects on the player and return values.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include "audio/audio_fixtures.h"
#include "audio/sound_api.h"
#include "audio/sound_player.h"
#include "script/event_main.h"
#include "script/lua_api.h"
#include "support/scratch_dir.h"

namespace serenade::audio {
namespace {

constexpr int kRate = 44100;

class SoundLuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerLuaFunctions(api_);
    L_ = luaL_newstate();
    luaL_openlibs(L_);
    api_.RegisterScriptFunctions(L_);
    stage_.sound = &player_;
    script::BindStageContext(L_, &stage_);
    const std::string music = testing::EncodeOgg(2, kRate, testing::Sine(2, kRate, 220, 0.5));
    player_.SetPreloadedSound("a.ogg", testing::ToBuffer(music));
    player_.SetPreloadedSound("b.ogg", testing::ToBuffer(music));
    player_.SetPreloadedSound("se.wav", testing::ToBuffer(testing::MakeWav(
                                            {1, kRate, 16}, std::vector<float>(kRate * 5 / 4, 0.5f))));
  }
  void TearDown() override { lua_close(L_); }

  // Runs a chunk; returns Lua's error message, empty on success.
  std::string Run(const char* chunk) {
    if (luaL_dostring(L_, chunk) == 0) return "";
    // The message is copied into a std::string before the pop, because Lua's string is guaranteed
    // only while it stays on the stack.
    std::string message = lua_tostring(L_, -1);
    lua_pop(L_, 1);
    return message;
  }
  double Number(const char* expression) {
    const std::string chunk = std::string("return ") + expression;
    EXPECT_EQ(luaL_dostring(L_, chunk.c_str()), 0) << lua_tostring(L_, -1);
    // lua_tonumber gives 0 for a value that is not a number, so a failed expression reads as 0
    // after the EXPECT reports it.
    const double value = lua_tonumber(L_, -1);
    lua_pop(L_, 1);
    return value;
  }

  script::LuaApi api_;
  script::StageContext stage_;
  lua_State* L_ = nullptr;
  std::int64_t now_ = 0;
  C_SoundPlayer player_{[this] { return now_; }, kRate, false};
};

TEST_F(SoundLuaTest, AllTenFunctionsAreRegistered) {
  for (const char* name : {"ScPlayBGM", "ScStopBGM", "ScVolumeBGM", "ScCrossFadeBGM", "ScPlaySE", "ScStopSE",
                           "ScStopAllSE", "ScVolumeSE", "ScGetSELength", "ScGetSEMillLength"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(api_.Contains(name));
    lua_getglobal(L_, name);
    EXPECT_TRUE(lua_isfunction(L_, -1));
    lua_pop(L_, 1);
  }
  EXPECT_EQ(api_.size(), 10u);
}

TEST_F(SoundLuaTest, MusicFunctions) {
  // ScPlayBGM returns 0. Its 1000 ms fade starts the channel at volume 0 and reaches 100 once the
  // clock reaches 1000 and UpdateSound runs.
  EXPECT_EQ(Number("ScPlayBGM('a.ogg', 1000, 0)"), 0);
  const int channel = player_.currentChannel();
  EXPECT_EQ(player_.musicName(), "a.ogg");
  EXPECT_DOUBLE_EQ(player_.MusicVolume(channel), 0);  // fading in to 100
  now_ = 1000;
  player_.UpdateSound();
  EXPECT_DOUBLE_EQ(player_.MusicVolume(channel), 100);
  EXPECT_EQ(Run("ScVolumeBGM(40)"), "");
  EXPECT_DOUBLE_EQ(player_.MusicVolume(channel), 40);
  EXPECT_EQ(Run("ScCrossFadeBGM('b.ogg', 0, 60)"), "");
  // A new file moves playback to the other channel, which takes the given volume 60 at once
  // because the time is 0.
  EXPECT_NE(player_.currentChannel(), channel);
  EXPECT_DOUBLE_EQ(player_.MusicVolume(player_.currentChannel()), 60);
  EXPECT_EQ(Run("ScCrossFadeBGM('b.ogg', 0, 10)"), "");  // already playing: nothing
  EXPECT_DOUBLE_EQ(player_.MusicVolume(player_.currentChannel()), 60);
  EXPECT_EQ(Run("ScStopBGM(0)"), "");
  EXPECT_EQ(player_.musicName(), "");
}

TEST_F(SoundLuaTest, EffectFunctions) {
  EXPECT_EQ(Number("ScPlaySE(6, 'se.wav', 30)"), 0);
  EXPECT_TRUE(player_.mixer().EffectPlaying(6));
  EXPECT_DOUBLE_EQ(player_.EffectVolume(6), 100);  // the volume argument is not applied
  // se.wav lasts 1.25 s, so ScGetSELength gives the whole seconds (1) and ScGetSEMillLength gives
  // 1250.
  EXPECT_EQ(Number("ScGetSELength(6)"), 1);
  EXPECT_EQ(Number("ScGetSEMillLength(6)"), 1250);
  EXPECT_EQ(Run("ScVolumeSE(6, 25)"), "");
  EXPECT_FLOAT_EQ(player_.mixer().EffectGain(6), 0.25f);
  EXPECT_EQ(Run("ScStopSE(6)"), "");
  EXPECT_FALSE(player_.mixer().EffectPlaying(6));
  EXPECT_EQ(Run("ScPlaySE(6, 'se.wav', 0) ScPlaySE(7, 'se.wav', 0) ScStopAllSE()"), "");
  EXPECT_FALSE(player_.mixer().EffectPlaying(6));
  EXPECT_FALSE(player_.mixer().EffectPlaying(7));
  // A negative buffer plays nothing; one past the end is refused.
  EXPECT_EQ(Run("ScPlaySE(-1, 'se.wav', 0) ScPlaySE(30, 'se.wav', 0) ScVolumeSE(99, 1)"), "");
  // Buffer 30 is outside 0..29, so its length reads 0.
  EXPECT_EQ(Number("ScGetSELength(30)"), 0);
}

TEST_F(SoundLuaTest, ArgumentsCountFromTheLastAndAreChecked) {
  // Extra arguments in front are ignored.
  EXPECT_EQ(Run("ScPlaySE('extra', 2, 'se.wav', 0)"), "");
  EXPECT_TRUE(player_.mixer().EffectPlaying(2));
  // Arguments are taken from the end of the list, so ScPlaySE(2, 'se.wav') is one value short and
  // Lua reports "value expected". A non-numeric string where a number belongs gives "number
  // expected".
  EXPECT_NE(Run("ScPlaySE(2, 'se.wav')").find("value expected"), std::string::npos);
  EXPECT_NE(Run("ScStopSE('two')").find("number expected"), std::string::npos);
  EXPECT_EQ(Run("ScStopSE('2')"), "");  // a numeric text is a number
  EXPECT_FALSE(player_.mixer().EffectPlaying(2));
}

TEST_F(SoundLuaTest, FailuresNameTheRunningScriptLine) {
  testing::ScratchDir dir;
  testing::TraceCapture trace(dir.path() / "trace.txt");
  script::C_EventMain executor(nullptr);
  stage_.executor = &executor;
  executor.currentFile = "room.evt";
  executor.currentLine = 9;
  EXPECT_EQ(Run("ScPlaySE(3, 'nothing.ogg', 0) ScVolumeSE(40, 1)"), "");
  const std::string text = trace.Text();
  EXPECT_NE(text.find("sound: room.evt line 10: nothing.ogg not found"), std::string::npos) << text;
  EXPECT_NE(text.find("sound: room.evt line 10: volume: buffer 40 is outside"), std::string::npos) << text;
}

}  // namespace
}  // namespace serenade::audio
