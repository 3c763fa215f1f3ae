// The system and menu commands and Lua functions over the executor and a
// fake scene: the toggles, the menu call's return rule, the battle request,
// the next scene, web addresses and the script's debug lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/event_harness.h"
#include "support/trace_lines.h"
#include "system/system_host.h"

namespace serenade::system {
namespace {

using script::FlagKind;

// A system host that only records what the commands ask of it, so each test can read the requests
// back from the public fields; OpenUrl and HoldPicture always report success.
class FakeSystemHost : public SystemHost {
 public:
  void RequestNextScene(int scene) override { nextScene = scene; }
  void RequestExit() override { ++exits; }
  const RightClickTarget& rightClickTarget() const override { return target; }
  void SetRightClickTarget(const RightClickTarget& t) override { target = t; }
  bool autoMode() const override { return autoOn; }
  // Every call is counted, even one that leaves the mode unchanged, so a test can see that the
  // mode was applied.
  void SetAutoMode(bool on) override {
    autoOn = on;
    ++autoApplied;
  }
  bool windowed() const override { return isWindowed; }
  void RequestWindowMode(bool w) override { windowRequests.push_back(w); }
  bool OpenUrl(std::string_view url) override {
    opened.emplace_back(url);
    return true;
  }
  void PointerTopLeft(float* x, float* y) const override {
    *x = pointerX;
    *y = pointerY;
  }
  bool HoldPicture(std::string_view name) override {
    held.emplace_back(name);
    return true;
  }
  void ReleasePicture(std::string_view name) override { released.emplace_back(name); }

  // -1 means no scene has been requested yet.
  int nextScene = -1;
  int exits = 0;
  RightClickTarget target;
  bool autoOn = false;
  int autoApplied = 0;
  bool isWindowed = true;
  std::vector<bool> windowRequests;
  std::vector<std::string> opened;
  float pointerX = 0, pointerY = 0;
  std::vector<std::string> held, released;
};

class SystemTest : public testing::EventFixture {
 protected:
  // The system functions go into api_ before api_ installs its functions in the main Lua state,
  // and the stage gets this fake before it is bound to the executor.
  SystemTest() {
    registerLuaFunctions(api_);
    api_.RegisterScriptFunctions(host_.mainState());
    registerCommands(exec_->commandTable());
    stage_.system = &system_;
    exec_->BindStage(&stage_);
  }

  // Runs frames until the script waits for a click (or a limit).
  void RunToWait(int limit = 100) {
    // The loop stops at the limit, at a click wait, or when the script stops running; a script
    // that ended without waiting fails the assertion.
    for (int i = 0; i < limit && !exec_->waitClick && exec_->running; ++i) Frame();
    ASSERT_TRUE(exec_->waitClick) << "the script does not wait";
  }
  std::string TempString(const std::string& name) const {
    return exec_->flags().GetString(FlagKind::Temporary, name);
  }

  FakeSystemHost system_;
};

// --- Skip and auto -------------------------------------------------------------

struct ToggleCase {
  const char* name;
  const char* command;
  // The states before the command; the two fields below are the expected states after it.
  bool skip, ctrl, autoOn;      // before
  bool skipAfter, autoAfter;    // after
};

class Toggles : public SystemTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(Toggles, NeitherComesOnWhileSkippingOrWhileCtrlIsHeld) {
  const ToggleCase& c = GetParam();
  scene_.skip = c.skip;
  scene_.ctrl = c.ctrl;
  system_.autoOn = c.autoOn;
  // The command must be accepted by the executor before its effect is checked.
  ASSERT_TRUE(exec_->DispatchCommand(c.command));
  EXPECT_EQ(scene_.skip, c.skipAfter);
  EXPECT_EQ(system_.autoOn, c.autoAfter);
}

// In AutoWhileSkipping, for example, skip stays on and auto stays off, and holding Ctrl blocks
// either mode from coming on.
INSTANTIATE_TEST_SUITE_P(
    Cases, Toggles,
    ::testing::Values(ToggleCase{"SkipOn", "@[ToggleSkip]", false, false, false, true, false},
                      ToggleCase{"SkipOff", "@[ToggleSkip]", true, false, false, false, false},
                      ToggleCase{"SkipWithCtrlHeld", "@[ToggleSkip]", false, true, false, false, false},
                      ToggleCase{"AutoOn", "@[ToggleAuto]", false, false, false, false, true},
                      ToggleCase{"AutoOff", "@[ToggleAuto]", false, false, true, false, false},
                      ToggleCase{"AutoWithCtrlHeld", "@[ToggleAuto]", false, true, false, false, false},
                      ToggleCase{"AutoWhileSkipping", "@[ToggleAuto]", true, false, false, true, false}),
    [](const ::testing::TestParamInfo<ToggleCase>& info) { return std::string(info.param.name); });

// The first toggle turns auto on and the second turns it off, and SetAutoMode is called both
// times.
TEST_F(SystemTest, ToggleAutoPutsTheModesTypingSpeedInForceEitherWay) {
  exec_->DispatchCommand("@[ToggleAuto]");
  exec_->DispatchCommand("@[ToggleAuto]");
  EXPECT_EQ(system_.autoApplied, 2);
}

// --- The menu call ------------------------------------------------------------

constexpr char kMenu[] =
    "*lbl_menu_first\nScSetTempFlag(\"T_InMenu\", ScGetTempFlagNum(\"T_InMenu\") + 1)\n@[WaitClick]\n@[Return]\n";

TEST_F(SystemTest, CallMenuFromAButtonComesBackToTheWaitAndWaitsAgain) {
  Add("sysmenu.evt", kMenu);
  Add("story.evt", "ScSetTempFlag(\"T_Before\", 1)\n@[WaitClick]\nScSetTempFlag(\"T_After\", 1)\n@[WaitClick]\n");
  Start("story.evt");
  RunToWait();
  // The step has already moved past the wait, so the wait line is at currentLine - 1.
  const int waitLine = exec_->currentLine - 1;  // the step has passed the wait
  ASSERT_EQ(exec_->scriptLines()[waitLine], "@[WaitClick]");

  // A button's click commands run while the script waits.
  exec_->RunCommandLines("@[CallMenu]", "button");
  EXPECT_EQ(Num("T_ConfAfterMes"), 0);
  RunToWait();
  EXPECT_EQ(exec_->currentFile, "sysmenu.evt");
  // Depth 1 means the menu was entered by a call that saved the story's place.
  EXPECT_EQ(exec_->callDepth, 1);

  // The click ends the menu's WaitClick, and its Return goes back to the saved place.
  Frame(true);  // the menu's click: it returns
  RunToWait();
  EXPECT_EQ(exec_->currentFile, "story.evt");
  // The return lands on the interrupted wait itself, so the story waits once more instead of going
  // on to set T_After.
  EXPECT_EQ(exec_->currentLine - 1, waitLine) << "back at the wait that was interrupted";
  EXPECT_EQ(Num("T_After"), 0) << "the wait holds again";
  EXPECT_EQ(exec_->callDepth, 0);

  Frame(true);
  RunToWait();
  EXPECT_EQ(Num("T_After"), 1);
  // The menu body ran exactly once.
  EXPECT_EQ(Num("T_InMenu"), 1);
}

// Written as a script line, the saved place is the line after it: saving
// the line before would bring the Return back to the CallMenu, and the
// menu would open again after every click.
TEST_F(SystemTest, CallMenuWrittenInAScriptGoesOnAfterItsLine) {
  Add("sysmenu.evt", kMenu);
  Add("story.evt", "@[WaitClick]\n@[CallMenu]\nScSetTempFlag(\"T_After\", 1)\n");
  Start("story.evt");
  RunToWait();
  // This click ends the story's first wait, so the CallMenu line runs.
  Frame(true);
  RunToWait();
  EXPECT_EQ(exec_->currentFile, "sysmenu.evt");
  Frame(true);
  // After the menu's Return, the story goes on at the line after CallMenu and runs to its end.
  RunToEnd();
  EXPECT_EQ(Num("T_After"), 1);
  EXPECT_EQ(Num("T_InMenu"), 1) << "the menu opened once";
  EXPECT_EQ(exec_->callDepth, 0);
}

// The label attribute picks the place in sysmenu.evt, so the text before it never runs.
TEST_F(SystemTest, JumpMenuGoesToTheMenusLabel) {
  Add("sysmenu.evt", "*lbl_menu_first\nScSetTempFlag(\"T_First\", 1)\n*lbl_menu_load\nScSetTempFlag(\"T_Load\", 1)\n");
  Add("story.evt", "@[JumpMenu label=\"*lbl_menu_load\"]\n");
  Start("story.evt");
  RunToEnd();
  EXPECT_EQ(Num("T_Load"), 1);
  EXPECT_EQ(Num("T_First"), 0);
  EXPECT_EQ(exec_->callDepth, 0) << "a jump, not a call";
}

// --- Scenes ------------------------------------------------------------------------

struct BattleCase {
  const char* name;
  const char* line;
  const char* returnFile;
  const char* returnLabel;
  // Expected values of the flags stored for the battle, with 0 or an empty string meaning the
  // request did not store them.
  double gameOver;
  double floor;
  const char* map;
};

class Battle : public SystemTest, public ::testing::WithParamInterface<BattleCase> {};

// The battle line leaves story.evt for battleSkip.evt, so the line after it never runs, and the
// request is left behind in temporary flags.
TEST_P(Battle, ThreeDStoresTheRequestAndJumpsToTheBattleSkipScript) {
  const BattleCase& c = GetParam();
  Add("battleSkip.evt", "ScSetTempFlag(\"T_InBattleSkip\", 1)\n");
  Add("story.evt", std::string(c.line) + "\nScSetTempFlag(\"T_NotHere\", 1)\n");
  Start("story.evt");
  RunToEnd();
  EXPECT_EQ(Num("T_InBattleSkip"), 1);
  EXPECT_EQ(Num("T_NotHere"), 0);
  EXPECT_EQ(TempString("T_BattleReturnFile"), c.returnFile);
  EXPECT_EQ(TempString("T_BattleReturnLabel"), c.returnLabel);
  EXPECT_EQ(Num("T_BattleIsLoseGameOver"), c.gameOver);
  EXPECT_EQ(Num("T_BattleRandomFloor"), c.floor);
  EXPECT_EQ(TempString("T_BattleMapFile"), c.map);
}

// Without return_file, the return file is the current script and the label stays empty; the type
// is matched without regard to case ("3d").
INSTANTIATE_TEST_SUITE_P(
    Cases, Battle,
    ::testing::Values(
        BattleCase{"WithoutReturnFile", "@[ChangeScene type=\"3D\"]", "story.evt", "", 0, 0, ""},
        BattleCase{"WithReturnFile",
                   "@[ChangeScene type=\"3d\" map=\"map01\" return_file=\"after.evt\" return_label=\"*lbl_won\" "
                   "gameover=\"true\" randomFloor=\"3\"]",
                   "after.evt", "*lbl_won", 1, 3, "map01"},
        // "３Ｄ" in Shift-JIS; a floor of 0 is not stored.
        BattleCase{"FullWidthType", "@[ChangeSceneBattle type=\"\x82\x52\x82\x63\" randomFloor=\"0\"]", "story.evt", "",
                   0, 0, ""}),
    [](const ::testing::TestParamInfo<BattleCase>& info) { return std::string(info.param.name); });

// A 2D change lets the script run on, while VIEWER only records a scene request.
TEST_F(SystemTest, TwoDChangesNothingAndTheViewerAsksForSceneThree) {
  Add("story.evt", "@[ChangeScene type=\"2D\"]\nScSetTempFlag(\"T_Next\", 1)\n@[ChangeScene type=\"VIEWER\"]\n");
  Start("story.evt");
  RunToEnd();
  EXPECT_EQ(Num("T_Next"), 1);
  EXPECT_EQ(system_.nextScene, kSceneViewer);
}

struct NextSceneCase {
  const char* name;
  int scene;
};

class NextScene : public SystemTest, public ::testing::WithParamInterface<NextSceneCase> {};

TEST_P(NextScene, EachNameGivesItsSceneAndAnyOtherNone) {
  const NextSceneCase& c = GetParam();
  // Starting from 99 shows that even a -1 result was written by the call.
  system_.nextScene = 99;
  // The function returns 0 whether or not it knows the name.
  Lua(std::string("T_Result = ScSetNextScene(\"") + c.name + "\")");
  EXPECT_EQ(system_.nextScene, c.scene);
  lua_getglobal(host_.mainState(), "T_Result");
  EXPECT_EQ(lua_tonumber(host_.mainState(), -1), 0);
  lua_pop(host_.mainState(), 1);
}

// Only the exact upper-case names are known; a lower-case name or an empty one gives -1.
INSTANTIATE_TEST_SUITE_P(Cases, NextScene,
                         ::testing::Values(NextSceneCase{"SCENE_NONE", -1}, NextSceneCase{"SCENE_SANDBOX", 0},
                                           NextSceneCase{"SCENE_TITLE", 1}, NextSceneCase{"SCENE_GAME", 2},
                                           NextSceneCase{"scene_title", -1}, NextSceneCase{"", -1}),
                         [](const ::testing::TestParamInfo<NextSceneCase>& info) {
                           const std::string name = info.param.name;
                           // An empty test name is not allowed, so that case is named Empty.
                           return name.empty() ? std::string("Empty") : name;
                         });

TEST_F(SystemTest, ExitGameAsksTheProgramToEnd) {
  exec_->DispatchCommand("@[ExitGame]");
  EXPECT_EQ(system_.exits, 1);
}

TEST_F(SystemTest, JumpMainMenuAdvancesTheTimeWhenAskedAndPicksItsLabel) {
  Add("mainmenu.evt", "ScSetTempFlag(\"T_Top\", 1)\n*lbl_pageOutside\nScSetTempFlag(\"T_Outside\", 1)\n");
  Add("story.evt", "@[JumpMainMenu time_advance=\"true\" map_page=\"1\"]\n");
  // The time starts at 1, so one advance brings it to 2.
  exec_->flags().SetNumber(FlagKind::Event, "E_COMMON_TIME", 1);
  Start("story.evt");
  RunToEnd();
  EXPECT_EQ(Num("E_COMMON_TIME"), 2);
  EXPECT_EQ(Num("T_AutoTimeProg"), 1);
  EXPECT_EQ(Num("T_Outside"), 1);
  EXPECT_EQ(Num("T_Top"), 0);

  // Clearing the flag lets the second run show that it stays unset.
  exec_->flags().SetNumber(FlagKind::Temporary, "T_AutoTimeProg", 0);
  Add("story.evt", "@[JumpMainMenu]\n");
  Start("story.evt");
  RunToEnd();
  EXPECT_EQ(Num("E_COMMON_TIME"), 2) << "no advance unless asked";
  EXPECT_EQ(Num("T_AutoTimeProg"), 0);
  // Without map_page the jump starts at the top of mainmenu.evt instead of *lbl_pageOutside.
  EXPECT_EQ(Num("T_Top"), 1) << "map_page 0: the start of the file";
}

TEST_F(SystemTest, RightClickTargetIsSetAndReset) {
  // call="True" is accepted in this case, and updateSave comes out true although the line does not
  // set it.
  exec_->DispatchCommand("@[RClickEvent file=\"sysmenu.evt\" label=\"*lbl_menu_first\" call=\"True\"]");
  EXPECT_TRUE(system_.target.enabled);
  EXPECT_EQ(system_.target.file, "sysmenu.evt");
  EXPECT_EQ(system_.target.label, "*lbl_menu_first");
  EXPECT_TRUE(system_.target.call);
  EXPECT_TRUE(system_.target.updateSave);
  exec_->DispatchCommand("@[RClickReset]");
  EXPECT_FALSE(system_.target.enabled);
  EXPECT_TRUE(system_.target.file.empty());
  EXPECT_TRUE(system_.target.label.empty());
}

// --- Web addresses ---------------------------------------------------------------

struct UrlCase {
  const char* name;
  // A line beginning with "@[" is dispatched as a command; any other line runs as Lua.
  std::string line;    // a command line, or Lua calling ScJumpURL
  const char* opened;  // what the opener receives; null: refused
};

class JumpUrl : public SystemTest, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(JumpUrl, OnlyPlainWebAddressesReachTheOpenerAsTheyAre) {
  const UrlCase& c = GetParam();
  testing::TraceLines trace;
  // Starting in full screen lets a test see the request to leave it.
  system_.isWindowed = false;
  // rfind with position 0 only matches at the start, so this is a prefix test.
  if (c.line.rfind("@[", 0) == 0) {
    ASSERT_TRUE(exec_->DispatchCommand(c.line));
  } else {
    Lua(c.line);
  }
  if (c.opened) {
    // An accepted address reaches the opener unchanged, and only once.
    ASSERT_EQ(system_.opened, std::vector<std::string>{c.opened});
    EXPECT_EQ(system_.windowRequests, std::vector<bool>{true}) << "full screen is left first";
  } else {
    EXPECT_TRUE(system_.opened.empty());
    EXPECT_TRUE(system_.windowRequests.empty());
    // A refusal opens nothing, makes no window request and writes exactly one trace line.
    EXPECT_EQ(trace.With({"is refused"}).size(), 1u);
  }
}

// The refused cases are a non-web scheme, a quote, a semicolon, a backquote, a missing host and a
// missing address.
INSTANTIATE_TEST_SUITE_P(
    Cases, JumpUrl,
    ::testing::Values(
        UrlCase{"Https", "@[JumpURL url=\"https://example.com/a/b?x=1&y=2\"]", "https://example.com/a/b?x=1&y=2"},
        UrlCase{"HttpFromLua", "ScJumpURL(\"http://example.com/page\")", "http://example.com/page"},
        UrlCase{"FileScheme", "@[JumpURL url=\"file:///etc/passwd\"]", nullptr},
        UrlCase{"Quote", "ScJumpURL('https://example.com/\"onload')", nullptr},
        UrlCase{"ShellCommand", "@[JumpURL url=\"https://example.com/;rm -rf\"]", nullptr},
        UrlCase{"ShellCommandFromLua", "ScJumpURL(\"https://example.com/; rm -rf ~\")", nullptr},
        UrlCase{"NoHost", "@[JumpURL url=\"https:///etc/passwd\"]", nullptr},
        UrlCase{"Backquote", "ScJumpURL(\"https://example.com/`id`\")", nullptr},
        UrlCase{"Empty", "@[JumpURL]", nullptr}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

// --- Queries and debug lines ------------------------------------------------------

TEST_F(SystemTest, ScDebugStringPrintsTheTextAsItIs) {
  testing::TraceCapture trace;
  Lua("ScDebugString('%s%s%n %d')");
  // The format characters appear as written after the prefix, so the text is not treated as a
  // format.
  EXPECT_EQ(testing::CountTraces(trace, "スクリプトデバッグ：%s%s%n %d"), 1);
}

TEST_F(SystemTest, QueriesReadTheSceneAndTheFiles) {
  Add("here.evt", "");
  scene_.keysDown.insert(0x11);
  scene_.fading = true;
  system_.pointerX = 700;
  system_.pointerY = 300;
  Lua("a = ScCheckFileExists('here.evt') b = ScCheckFileExists('gone.evt') c = ScCheckKeyState(0x11) "
      "d = ScCheckKeyState(0x12) e = ScGetIsFadeExist() x, y = ScGetMousePos_XY() "
      "tx, ty = ScGetMousePos_TopLeft()");
  lua_State* L = host_.mainState();
  // ScGetMousePos_XY gives a position converted by the scene, while ScGetMousePos_TopLeft passes
  // on the host's values unchanged.
  const std::vector<std::pair<const char*, double>> expected = {
      {"a", 1}, {"b", 0}, {"c", 1}, {"d", 0}, {"e", 1}, {"x", 60}, {"y", -60}, {"tx", 700}, {"ty", 300}};
  for (const auto& [name, value] : expected) {
    lua_getglobal(L, name);
    EXPECT_EQ(lua_tonumber(L, -1), value) << name;
    lua_pop(L, 1);
  }
}

TEST_F(SystemTest, ReservedPicturesAreHeldUntilReleased) {
  // The kind must be exactly 'IMG', so 'img' is ignored, and a name that is reserved twice is
  // stored once.
  Lua("ScReserveBuffer('IMG', 'bg_a.png') ScReserveBuffer('IMG', 'bg_a.png') ScReserveBuffer('img', 'bg_b.png')");
  EXPECT_EQ(exec_->reservedImages, std::vector<std::string>{"bg_a.png"}) << "kinds are exact; a name once";
  // The second release finds nothing to release, so the host receives only one release.
  Lua("ScReleaseBuffer('IMG', 'bg_a.png') ScReleaseBuffer('IMG', 'bg_a.png')");
  EXPECT_TRUE(exec_->reservedImages.empty());
  EXPECT_EQ(system_.released, std::vector<std::string>{"bg_a.png"}) << "released once";
}

}  // namespace
}  // namespace serenade::system
