// Settings scripts: where they come from, what a missing or mistyped value
// reads as, and the script-engine keys of scriptSettings.lua.
#include "script/settings_script.h"

#include <gtest/gtest.h>

#include <string>

#include "host_test_support.h"

namespace serenade::testing {
namespace {

// The same text feeds both sources in the first test. The third entry of
// g_FlagAdjustTempToEventNum is a Lua number, and the test expects it among the names as the text
// "5", so list entries are taken as names whatever their Lua type.
const char kSettings[] =
    "g_FlagAdjustTempToEventNum = { 'T_Mood', 'T_Count', 5 }\n"
    "g_FlagAdjustTempToEventStr = { 'T_Name' }\n"
    "g_ECG_GroupCount = 2\n"
    "g_ECGdiffList_vg00 = { 'face:1,2,3' }\n"
    "g_ECGdiffList_vg01 = { 'arm:4,5,6', 'leg:7,8,9' }\n";

// Runs the same checks twice, once with scriptSettings.lua packed into data.pkg and once as a
// loose file under patch01 with no package, so both sources must yield identical settings and
// write no trace line.
TEST(HostSettings, ExecutorSettingsFromAPackageOrAPatchFolder) {
  for (bool packed : {true, false}) {
    GameFolder game(packed ? std::map<std::string, std::string>{{"scriptSettings.lua", kSettings}}
                           : std::map<std::string, std::string>{},
                    packed ? std::map<std::string, std::string>{}
                           : std::map<std::string, std::string>{{"patch01/scriptSettings.lua", kSettings}});
    TraceCapture trace;
    const script::ExecutorSettings s = script::ReadExecutorSettings();
    EXPECT_TRUE(trace.Lines().empty());
    EXPECT_EQ(s.carryNumberNames, (std::vector<std::string>{"T_Mood", "T_Count", "5"}));
    EXPECT_EQ(s.carryStringNames, (std::vector<std::string>{"T_Name"}));
    EXPECT_EQ(s.ecgGroupCount, 2);
    // ASSERT rather than EXPECT because the next line indexes element 1; the two lists come from
    // vg00 and vg01 and land at indices 0 and 1, matching g_ECG_GroupCount = 2.
    ASSERT_EQ(s.ecgDiffLists.size(), 2u);
    EXPECT_EQ(s.ecgDiffLists[1], (std::vector<std::string>{"arm:4,5,6", "leg:7,8,9"}));
  }
}

TEST(HostSettings, AMissingFileKeepsTheDefaultsWithOneTraceLine) {
  GameFolder game({}, {});
  TraceCapture trace;
  ::testing::internal::CaptureStdout();
  const script::ExecutorSettings s = script::ReadExecutorSettings();
  const script::SceneScriptSettings scene = script::ReadSceneScriptSettings();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(trace.Lines().size(), 2u);  // one per reading
  EXPECT_TRUE(s.carryNumberNames.empty());
  // With no file the group count stays at its default of 80, and the diff lists are sized to it as
  // 80 empty entries.
  EXPECT_EQ(s.ecgGroupCount, 80);
  EXPECT_EQ(s.ecgDiffLists.size(), 80u);
  EXPECT_EQ(scene.slipDamageTime, 2000);
  EXPECT_FALSE(scene.isAutoMode);
  EXPECT_EQ(scene.soundBufFirst, 0);  // read: a missing number is 0
  EXPECT_TRUE(scene.windowReserve.empty());
}

TEST(HostSettings, WrongTypesKeepDefaultsWhereTheTypeIsTested) {
  GameFolder game({{"scriptSettings.lua",
                    "g_ECG_GroupCount = 'many'\n"
                    "g_Scr_IsAutoMode = 0\n"                 // any value but nil and false is true
                    "g_Scr_IsSkipMode = false\n"
                    "g_Scr_AutoModeTime_FAST = '1500'\n"     // pacing values are taken whatever their type
                    "g_Scr_AutoModeTime_MID = 2.9\n"
                    "g_Scr_AutoModeTime_SLOW = 1e30\n"
                    "g_Scr_SoundBufFirst = 20\n"
                    "g_Scr_SoundBufEnd = 10\n"
                    "g_Scr_SlipDamageTime = '300'\n"
                    "g_Lua_WindowReserve_Button = '5'\n"
                    "g_Lua_WindowReserve_Message = 4\n"
                    "g_Lua_WindowSequenceBase_Effect = 9000\n"
                    "g_Lua_TextChangeColor3 = 0xFF00FF\n"
                    "g_Lua_TextChangeColor4 = {}\n"
                    "g_CharaDiffPosChara00 = { 1, 2, 3, 4 }\n"
                    "g_CharaDiffPosChara99 = { 5, 6 }\n"
                    "g_FlagAdjustTempToEventNum = 'T_NotATable'\n"}},
                  {});
  const script::ExecutorSettings s = script::ReadExecutorSettings();
  // A string group count is rejected and the default 80 kept, and a string where the carry-name
  // table belongs leaves that list empty.
  EXPECT_EQ(s.ecgGroupCount, 80);
  EXPECT_TRUE(s.carryNumberNames.empty());
  const script::SceneScriptSettings scene = script::ReadSceneScriptSettings();
  // Lua truth rules apply, so the number 0 reads as true.
  EXPECT_TRUE(scene.isAutoMode);
  EXPECT_FALSE(scene.isSkipMode);
  // The string '1500' is converted, 2.9 truncates to 2 and 1e30 clamps to the largest int.
  EXPECT_EQ(scene.autoModeTimeFast, 1500);
  EXPECT_EQ(scene.autoModeTimeMid, 2);
  EXPECT_EQ(scene.autoModeTimeSlow, 2147483647);
  // First 20 above End 10 is kept as written; no order between the two is enforced.
  EXPECT_EQ(scene.soundBufFirst, 20);
  EXPECT_EQ(scene.soundBufEnd, 10);
  // Unlike the pacing values, this key is type-tested: the string '300' leaves the default 2000.
  EXPECT_EQ(scene.slipDamageTime, 2000);
  // Only entries with a number survive: the string '5' for Button is dropped, and Message keeps 4.
  EXPECT_EQ(scene.windowReserve, (std::map<std::string, int>{{"Message", 4}}));
  EXPECT_EQ(scene.windowSequenceBase, (std::map<std::string, int>{{"Effect", 9000}}));
  EXPECT_EQ(scene.textChangeColor[3], 0xFF00FF);
  // A table is not a colour, so slot 4 stays empty while slot 3 takes the integer.
  EXPECT_FALSE(scene.textChangeColor[4].has_value());
  EXPECT_EQ(scene.charaDiffPosRows[0], (std::vector<double>{1, 2, 3, 4}));
  // The row written as g_CharaDiffPosChara99 is expected at index 9; row 1 has no global and stays
  // empty.
  EXPECT_EQ(scene.charaDiffPosRows[9], (std::vector<double>{5, 6}));
  EXPECT_TRUE(scene.charaDiffPosRows[1].empty());
}

TEST(HostSettings, AHugeGroupCountIsCappedWithATraceLine) {
  GameFolder game({{"scriptSettings.lua", "g_ECG_GroupCount = 1e9"}}, {});
  TraceCapture trace;
  const script::ExecutorSettings s = script::ReadExecutorSettings();
  // 1e9 is cut to 1000, and the cut writes exactly one trace line.
  EXPECT_EQ(s.ecgGroupCount, 1000);
  EXPECT_EQ(trace.Lines().size(), 1u);
}

TEST(HostSettings, ReadersNeverRunScriptCode) {
  script::C_SettingsState state;
  lua_State* L = state.state();
  // After this, any ordinary lookup of a missing global raises 'no'. The defaults for "absent"
  // below show the readers get past that handler without its error reaching the test.
  ASSERT_EQ(luaL_dostring(L, "setmetatable(_G, { __index = function() error('no') end }) present = 7"), 0);
  EXPECT_EQ(script::ReadGlobalInteger(L, "absent"), 0);
  EXPECT_EQ(script::ReadGlobalString(L, "absent"), "");
  EXPECT_FALSE(script::ReadGlobalBoolean(L, "absent"));
  EXPECT_EQ(script::ReadGlobalInteger(L, "present"), 7);
  // A number read as a string comes back as its Lua text form.
  EXPECT_EQ(script::ReadGlobalString(L, "present"), "7");
  // Every reader leaves the stack as it found it.
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST(HostSettings, IntegersTruncateAndClamp) {
  script::C_SettingsState state;
  lua_State* L = state.state();
  ASSERT_EQ(luaL_dostring(L, "a = -2.7 b = -1e99 c = 0/0 d = '12' e = '12abc' f = true"), 0);
  // Truncation goes toward zero: -2.7 gives -2, not -3.
  EXPECT_EQ(script::ReadGlobalInteger(L, "a"), -2);
  // -1e99 clamps to the smallest int, written as -2147483647 - 1 because the literal 2147483648
  // does not fit an int.
  EXPECT_EQ(script::ReadGlobalInteger(L, "b"), -2147483647 - 1);
  EXPECT_EQ(script::ReadGlobalInteger(L, "c"), 0);
  EXPECT_EQ(script::ReadGlobalInteger(L, "d"), 12);
  // NaN reads as 0, a fully numeric string converts, and a string with trailing letters gives 0
  // rather than its leading digits.
  EXPECT_EQ(script::ReadGlobalInteger(L, "e"), 0);
  EXPECT_EQ(script::ReadGlobalInteger(L, "f"), 0);
  // A boolean is neither number nor string, so it reads as 0 and "".
  EXPECT_EQ(script::ReadGlobalString(L, "f"), "");
}

}  // namespace
}  // namespace serenade::testing
