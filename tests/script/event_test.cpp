#include <gtest/gtest.h>

#include <string>

#include "script/event_harness.h"

namespace serenade::testing {
namespace {

using script::kSceneNoScript;
using script::kSceneScriptRunning;
using script::kSceneWaitingForPlayer;

class EventTest : public EventFixture {};

// --- Waits ------------------------------------------------------------------

TEST_F(EventTest, WaitClickHoldsTheScriptUntilAClick) {
  Add("a.evt", "ScSetFlag(\"T_A\", 1)\n@[WaitClick]\nScSetFlag(\"T_A\", 2)\n");
  Start("a.evt");
  Frame();
  EXPECT_EQ(Num("T_A"), 1);
  EXPECT_TRUE(exec_->waitClick);
  EXPECT_EQ(scene_.state(), kSceneWaitingForPlayer);
  EXPECT_EQ(exec_->clickLine, 0);
  Frames(5);
  EXPECT_EQ(Num("T_A"), 1);
  Frame(true);
  EXPECT_EQ(Num("T_A"), 2);
  EXPECT_FALSE(exec_->running);
  EXPECT_EQ(scene_.state(), kSceneNoScript);
  EXPECT_GE(scene_.captures, 2);  // the start and the click wait
}

TEST_F(EventTest, TimedWaitsCountDownAndCancelOnlyWhenAllowed) {
  Add("t.evt", "@[Wait time=\"100\"]\nScSetFlag(\"T_A\", 1)\n");
  Start("t.evt");
  Frame();
  Frames(5);  // 85 of 100 ms
  EXPECT_EQ(Num("T_A"), 0);
  Frame();
  EXPECT_EQ(Num("T_A"), 1);

  // After a click wait the script is busy (state 2): a click then cuts a
  // cancelable wait short and leaves a plain one alone.
  Add("c.evt",
      "@[WaitClick]\n@[Wait time=\"1000\" cancel=\"true\"]\nScSetFlag(\"T_B\", 1)\n"
      "@[WaitClick]\n@[Wait time=\"1000\"]\nScSetFlag(\"T_C\", 1)\n");
  Start("c.evt");
  Frame();
  Frame(true);
  EXPECT_EQ(exec_->waitTime, 1000);
  Frame(true);
  EXPECT_EQ(Num("T_B"), 1);
  Frame(true);
  Frame(true);
  Frame(true);
  EXPECT_EQ(Num("T_C"), 0);
  EXPECT_GT(exec_->waitTime, 900);
  EXPECT_GT(scene_.animationsFinished, 0);  // the clicks finish animations instead
}

TEST_F(EventTest, SkipWaitTimeSettingLetsAClickEndATimedWait) {
  exec_->SetPacing(true, false);
  Add("t.evt", "ScSetFlag(\"T_A\", 1)\n@[Wait time=\"5000\"]\nScSetFlag(\"T_A\", 2)\n");
  Start("t.evt");
  Frame();
  ASSERT_EQ(scene_.state(), kSceneWaitingForPlayer);
  Frame(true);
  EXPECT_EQ(Num("T_A"), 2);
}

TEST_F(EventTest, WaitCharaEndsWhenMotionStopsOrAClickFinishesIt) {
  Add("c.evt", "@[WaitChara]\nScSetFlag(\"T_A\", 1)\n@[WaitChara cancel=\"false\"]\nScSetFlag(\"T_A\", 2)\n");
  scene_.charactersMoving = true;
  Start("c.evt");
  Frames(3);
  EXPECT_TRUE(exec_->waitChara);
  Frame(true);  // cancelable: the click finishes the motion
  Frames(2);
  EXPECT_EQ(Num("T_A"), 1);

  scene_.charactersMoving = true;
  Frames(3);
  Frame(true);  // not cancelable: the click changes nothing
  Frames(3);
  EXPECT_EQ(Num("T_A"), 1);
  EXPECT_TRUE(exec_->waitChara);
  scene_.charactersMoving = false;
  Frames(2);
  EXPECT_EQ(Num("T_A"), 2);
}

TEST_F(EventTest, LuaWaitsTakeEffectBetweenLines) {
  Add("k.evt", "ScWaitKey(13) ScSetFlag(\"T_SameLine\", 1)\nScSetFlag(\"T_A\", 1)\n");
  Start("k.evt");
  Frame();
  EXPECT_EQ(Num("T_SameLine"), 1);  // the rest of the line runs at once
  EXPECT_EQ(exec_->waitKey, 13);
  Frames(3);
  EXPECT_EQ(Num("T_A"), 0);
  scene_.keysDown.insert(13);
  Frame();
  Frame();
  EXPECT_EQ(Num("T_A"), 1);

  // ScWait(0) only ends the frame's run of lines.
  Add("w.evt", "ScWait(0)\nScSetFlag(\"T_B\", 1)\n");
  Start("w.evt");
  Frame();
  EXPECT_EQ(Num("T_B"), 0);
  Frame();
  EXPECT_EQ(Num("T_B"), 1);

  // ScWaitClick waits like WaitClick; ScWait with text that is no number
  // abandons its line only.
  Add("c.evt", "ScWaitClick()\nScWait(\"abc\") ScSetFlag(\"T_C\", 9)\nScSetFlag(\"T_C\", 1)\n");
  Start("c.evt");
  Frame();
  EXPECT_TRUE(exec_->waitClick);
  Frame(true);
  EXPECT_EQ(Num("T_C"), 1);
}

TEST_F(EventTest, SkipAndAutoModeAdvanceClickWaits) {
  Add("s.evt", "@[WaitClick]\n@[WaitClick]\nScSetFlag(\"T_A\", 1)\n");
  scene_.skip = true;
  Start("s.evt");
  Frames(4);
  EXPECT_EQ(Num("T_A"), 1);

  scene_.skip = false;
  Add("a.evt", "@[WaitClick]\nScSetFlag(\"T_B\", 1)\n");
  Start("a.evt");
  Frame();
  script::WaitAdvanceInput input;
  input.elapsedMs = kStepMs;
  input.autoMode = true;
  input.autoWaitMs = 50;
  input.messageTyped = true;
  input.voicePlaying = true;  // a voice holds the countdown
  exec_->AdvanceWaits(input);
  EXPECT_EQ(scene_.countdown, -1);
  input.voicePlaying = false;
  exec_->AdvanceWaits(input);
  EXPECT_EQ(scene_.countdown, 50);
  exec_->AdvanceWaits(input);
  exec_->AdvanceWaits(input);
  EXPECT_TRUE(exec_->waitClick);
  exec_->AdvanceWaits(input);  // 50 - 3 * 17 <= 0
  EXPECT_FALSE(exec_->waitClick);
  EXPECT_EQ(scene_.countdown, -1);
  exec_->FrameUpdate(kStepMs);
  EXPECT_EQ(Num("T_B"), 1);
}

TEST_F(EventTest, FadesFromCommandsAndLua) {
  Add("f.evt",
      "@[AllFadeOut time=\"500\" color=\"FF102030\"]\n@[AllFadeOut time=\"100\"]\n"
      "@[AllFadeIn time=\"300\" color=\"FFFFFFFF\"]\nScFadeIn(0, 50)\n");
  Start("f.evt");
  RunToEnd();
  ASSERT_EQ(scene_.fades.size(), 2u);  // the second fade out and the Lua fade in wait for no fade
  EXPECT_EQ(scene_.fades[0].direction, 1);
  EXPECT_EQ(scene_.fades[0].timeMs, 500);
  EXPECT_EQ(scene_.fades[0].argb, 0xFF102030u);
  EXPECT_EQ(scene_.fades[1].direction, -1);
  EXPECT_EQ(scene_.fades[1].timeMs, 300);
}

// --- Conditional blocks -----------------------------------------------------------

TEST_F(EventTest, NestedIfElseIfElseRunOnlyTheTakenBranches) {
  Add("i.evt",
      "ScSetFlag(\"E_A\", 2)\n"
      "@[If exp=\"&E_A==1\"]\n"
      "ScSetFlag(\"T_R\", 1)\n"
      "@[ElseIf exp=\"&E_A==2\"]\n"
      "@[If exp=\"&E_A>1\"]\n"
      "ScSetFlag(\"T_R\", 2)\n"
      "@[Else]\n"
      "ScSetFlag(\"T_R\", 3)\n"
      "@[Endif]\n"
      "ScSetFlag(\"T_S\", 1)\n"
      "@[ElseIf exp=\"&E_A==2\"]\n"
      "ScSetFlag(\"T_R\", 4)\n"
      "@[Else]\n"
      "ScSetFlag(\"T_R\", 5)\n"
      "@[Endif]\n"
      "ScSetFlag(\"T_Done\", 1)\n");
  Start("i.evt");
  RunToEnd();
  EXPECT_EQ(Num("T_R"), 2);
  EXPECT_EQ(Num("T_S"), 1);
  EXPECT_EQ(Num("T_Done"), 1);
  EXPECT_EQ(exec_->ifStack.top, -1);
}

TEST_F(EventTest, IfAgainstAStringFlagComparesNumerically) {
  Add("s.evt", "ScSetFlag(\"E_A\", \"12\")\n@[If exp=\"&E_A>=10\"]\nScSetFlag(\"T_R\", 1)\n@[Endif]\n");
  Start("s.evt");
  RunToEnd();
  EXPECT_EQ(Num("T_R"), 1);
}

TEST_F(EventTest, JumpIntoANestedBlockRunsItAsTaken) {
  Add("j.evt",
      "@[Jump label=\"*inner\"]\n"
      "@[If exp=\"1==2\"]\n"
      "@[If exp=\"1==2\"]\n"
      "*inner\n"
      "ScSetFlag(\"T_A\", 1)\n"
      "@[Else]\n"
      "ScSetFlag(\"T_B\", 1)\n"
      "@[Endif]\n"
      "ScSetFlag(\"T_C\", 1)\n"
      "@[Endif]\n"
      "ScSetFlag(\"T_D\", 1)\n");
  Start("j.evt");
  RunToEnd();
  EXPECT_EQ(Num("T_A"), 1);
  EXPECT_EQ(Num("T_B"), 0);
  EXPECT_EQ(Num("T_C"), 1);
  EXPECT_EQ(Num("T_D"), 1);
  EXPECT_EQ(exec_->ifStack.top, -1);
}

TEST_F(EventTest, BlockSkippingStopsAtTheEndOfTheTable) {
  TraceCapture trace;
  Add("u.evt", "@[If exp=\"1==2\"]\nScSetFlag(\"T_A\", 1)\n");  // never closed
  Start("u.evt");
  Frame();
  EXPECT_FALSE(exec_->running);
  EXPECT_EQ(Num("T_A"), 0);
  // A taken branch whose rest is skipped, with no Endif in the file.
  Add("v.evt", "@[If exp=\"1==1\"]\n@[Else]\nScSetFlag(\"T_B\", 1)\n");
  Start("v.evt");
  Frame();
  EXPECT_FALSE(exec_->running);
  EXPECT_EQ(Num("T_B"), 0);
}

TEST_F(EventTest, IfStackBackupsAndResets) {
  Add("b.evt",
      "@[If exp=\"1==1\"]\n@[BackupIfStack no=\"1\"]\n@[ResetIfStack]\nScSetFlag(\"T_Top\", 1)\n"
      "@[RestoreIfStack no=\"1\" isErase=\"false\"]\n@[RestoreIfStack no=\"5\"]\n@[Endif]\n");
  Start("b.evt");
  RunToEnd();
  EXPECT_EQ(exec_->ifBackups[1].top, 0);  // kept: isErase false
  EXPECT_EQ(exec_->ifStack.top, -1);     // the restored block was closed by the Endif
  EXPECT_EQ(Num("T_Top"), 1);
}

TEST_F(EventTest, NestingBeyondTenBlocksStaysInBounds) {
  std::string ifs, endifs;
  for (int i = 0; i < 12; ++i) {
    ifs += "@[If exp=\"1==1\"]\n";
    endifs += "@[Endif]\n";
  }
  Add("deep.evt", "@[Jump label=\"*inside\"]\n" + ifs + "*inside\nScSetFlag(\"T_In\", 1)\n" + endifs +
                      "ScSetFlag(\"T_After\", 1)\n");
  Start("deep.evt");
  Frame();
  EXPECT_EQ(Num("T_In"), 1);
  EXPECT_EQ(Num("T_After"), 1);
  EXPECT_EQ(exec_->ifStack.top, -1);
  Add("deep2.evt", ifs + "ScSetFlag(\"T_Deep\", 1)\n" + endifs + "ScSetFlag(\"T_After2\", 1)\n");
  Start("deep2.evt");
  Frame();
  EXPECT_EQ(Num("T_Deep"), 1);
  EXPECT_EQ(Num("T_After2"), 1);
}

// --- Loops ------------------------------------------------------------------------

TEST_F(EventTest, LoopsRunTheirCountOnceAtLeastAndFourDeep) {
  const std::string body = "ScSetFlag(\"T_N\", ScGetFlagNum(\"T_N\") + 1)\n";
  struct Case {
    const char* what;
    std::string script;
    double expected;
  };
  const Case cases[] = {
      {"count 3", "@[Loop count=\"3\"]\n" + body + "@[EndLoop]\n", 3},
      {"count 0 runs once", "@[Loop count=\"0\"]\n" + body + "@[EndLoop]\n", 1},
      {"count from arithmetic", "@[Loop count=\"2*2\"]\n" + body + "@[EndLoop]\n", 4},
      {"from Lua", "ScLoop(2)\n" + body + "ScEndLoop()\n", 2},
      {"a lone EndLoop does nothing", body + "@[EndLoop]\n", 1},
      {"the smallest count runs once", "@[Loop count=\"-2147483648\"]\n" + body + "@[EndLoop]\n", 1},
      // The fifth Loop is ignored and its EndLoop acts on the fourth: 2^4.
      {"four open", "@[Loop count=\"2\"]\n@[Loop count=\"2\"]\n@[Loop count=\"2\"]\n@[Loop count=\"2\"]\n"
                    "@[Loop count=\"5\"]\n" + body + "@[EndLoop]\n@[EndLoop]\n@[EndLoop]\n@[EndLoop]\n@[EndLoop]\n",
       16},
  };
  for (const Case& c : cases) {
    exec_->flags().SetNumber("T_N", 0);
    Add("l.evt", c.script);
    Start("l.evt");
    RunToEnd();
    EXPECT_EQ(Num("T_N"), c.expected) << c.what;
    EXPECT_EQ(exec_->loopStack.top, -1) << c.what;
  }
}

// --- Calls across files ----------------------------------------------------------

TEST_F(EventTest, CallAndReturnAcrossFiles) {
  Add("main.evt",
      "ScSetFlag(\"T_A\", 1)\n"
      "@[Call file=\"sub.evt\" label=\"*lbl_sub\"]\n"
      "ScSetFlag(\"T_B\", ScGetFlagNum(\"T_C\") + 1)\n"
      "ScEventCall(\"sub.evt\", \"*lbl_skip\")\n"
      "ScSetFlag(\"T_Skipped\", 1)\n"
      "ScSetFlag(\"T_After\", 1)\n");
  Add("sub.evt",
      "ScSetFlag(\"T_X\", 1)\n"
      "*lbl_sub\n"
      "ScSetFlag(\"T_C\", 5)\n"
      "@[Return]\n"
      "*lbl_skip\n"
      "ScReturn(1)\n");
  Start("main.evt");
  RunToEnd();
  EXPECT_EQ(Num("T_X"), 0);
  EXPECT_EQ(Num("T_C"), 5);
  EXPECT_EQ(Num("T_B"), 6);
  EXPECT_EQ(Num("T_Skipped"), 0);
  EXPECT_EQ(Num("T_After"), 1);
  EXPECT_EQ(exec_->callDepth, 0);
  EXPECT_EQ(exec_->currentFile, "main.evt");
}

TEST_F(EventTest, ACalledScriptThatEndsLeavesTheCallStack) {
  Add("main.evt", "@[Call file=\"sub.evt\"]\nScSetFlag(\"T_Back\", 1)\n");
  Add("sub.evt", "ScSetFlag(\"T_Sub\", 1)\n");
  Start("main.evt");
  RunToEnd();
  EXPECT_EQ(Num("T_Sub"), 1);
  EXPECT_EQ(Num("T_Back"), 0);
  EXPECT_EQ(exec_->callDepth, 1);
  ASSERT_EQ(exec_->callFiles.size(), 1u);
  EXPECT_EQ(exec_->callFiles[0], "main.evt");
  EXPECT_EQ(exec_->callLines[0], 1);
}

// Lines that count how often they ran.
std::string Count(const std::string& flag) { return "ScSetFlag(\"" + flag + "\", ScGetFlagNum(\"" + flag + "\") + 1)\n"; }

// The scene calls a script (a character's or a window's click target) while
// the main script waits for a click: the Return goes on with the line after
// the wait, which runs once; nothing before it runs again.
TEST_F(EventTest, ASceneCallWhileWaitingReturnsToTheLineAfterTheWait) {
  enum class CallForm { Command, Direct };
  struct Case {
    const char* what;
    const char* wait;
    CallForm form;
    bool clickWithTheCall;  // the click on the character also reaches the wait rules
  } const cases[] = {
      {"WaitClick, the scene's call command", "@[WaitClick]\n", CallForm::Command, false},
      {"WaitClick, a layer's direct call", "@[WaitClick]\n", CallForm::Direct, false},
      {"ScWaitClick, the scene's call command", "ScWaitClick()\n", CallForm::Command, false},
      {"WaitClick, the click reaches the wait as well", "@[WaitClick]\n", CallForm::Command, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec_->flags().ClearKind(script::FlagKind::Temporary);
    Add("main.evt", Count("T_A") + c.wait + Count("T_B") + "@[WaitClick]\n" + Count("T_C"));
    Add("macro.evt", Count("T_Pre") + "*lbl_click\n" + Count("T_Clicked") + "@[Return]\n");
    Start("main.evt");
    Frame();
    ASSERT_TRUE(exec_->waitClick);
    ASSERT_EQ(Num("T_A"), 1);

    if (c.form == CallForm::Command) {
      ASSERT_TRUE(exec_->DispatchCommand("@[Call file=\"macro.evt\" label=\"*lbl_click\"]"));
    } else {
      exec_->Call("macro.evt", "*lbl_click", false);
    }
    // The return place is the line the script goes on with, as for a Call
    // written in the script.
    ASSERT_EQ(exec_->callFiles, std::vector<std::string>{"main.evt"});
    EXPECT_EQ(exec_->callLines, std::vector<int>{2});

    Frame(c.clickWithTheCall);
    EXPECT_EQ(Num("T_Clicked"), 1);
    EXPECT_EQ(Num("T_Pre"), 0);
    EXPECT_EQ(exec_->currentFile, "main.evt");
    EXPECT_EQ(Num("T_A"), 1);
    EXPECT_EQ(Num("T_B"), 1);
    EXPECT_EQ(Num("T_C"), 0);
    EXPECT_TRUE(exec_->waitClick);  // the next wait holds, even with the call's own click
    EXPECT_EQ(exec_->callDepth, 0);

    Frame(true);
    EXPECT_EQ(Num("T_A"), 1);
    EXPECT_EQ(Num("T_B"), 1);
    EXPECT_EQ(Num("T_C"), 1);
    EXPECT_FALSE(exec_->running);
  }
}

// The sandbox starts its first script and calls the status macro before
// any line has run: the Return comes back to the script's first line.
TEST_F(EventTest, ACallBeforeTheFirstLineRunsReturnsToThatLine) {
  Add("first.evt", Count("T_First") + "@[WaitClick]\n" + Count("T_Second"));
  Add("macro.evt", "*lbl_status\n" + Count("T_Status") + "@[Return]\n");
  Start("first.evt");
  ASSERT_TRUE(exec_->DispatchCommand("@[Call file=\"macro.evt\" label=\"*lbl_status\"]"));
  Frame();
  EXPECT_EQ(Num("T_Status"), 1);
  EXPECT_EQ(Num("T_First"), 1);
  EXPECT_EQ(Num("T_Second"), 0);
  EXPECT_TRUE(exec_->waitClick);
  Frame(true);
  EXPECT_EQ(Num("T_First"), 1);
  EXPECT_EQ(Num("T_Second"), 1);
}

// Targets in the current file and a Return the scene issues land on the
// line they name, not on the one before it: outside a line no step follows
// that would move past it.
TEST_F(EventTest, SceneJumpsCallsAndReturnsInTheCurrentFileLandOnTheirLine) {
  Add("main.evt",
      Count("T_A") + "@[WaitClick]\n" + Count("T_B") + "ScEnd()\n" +
      Count("T_Before") + "*lbl_here\n" + Count("T_Here") + "@[Return]\n");
  Start("main.evt");
  Frame();
  exec_->Call("", "*lbl_here", false);  // the wait stays: the label runs on the click
  Frame();
  EXPECT_EQ(Num("T_Here"), 0);
  Frame(true);
  EXPECT_EQ(Num("T_Before"), 0);
  EXPECT_EQ(Num("T_Here"), 1);
  EXPECT_EQ(Num("T_A"), 1);
  EXPECT_EQ(Num("T_B"), 1);
  EXPECT_FALSE(exec_->running);

  exec_->flags().ClearKind(script::FlagKind::Temporary);
  Start("main.evt");
  Frame();
  exec_->Jump("", "lbl_here");
  Frame(true);
  EXPECT_EQ(Num("T_Before"), 0);
  EXPECT_EQ(Num("T_Here"), 1);
  EXPECT_EQ(Num("T_B"), 0);

  // A Return the scene dispatches while the called script waits goes on
  // after the Call line instead of running the Call again. The Return
  // keeps the pending wait, which the click ends.
  exec_->flags().ClearKind(script::FlagKind::Temporary);
  Add("caller.evt", "@[Call file=\"sub.evt\"]\n" + Count("T_After"));
  Add("sub.evt", Count("T_Sub") + "@[WaitClick]\n" + Count("T_SubRest"));
  Start("caller.evt");
  Frame();
  ASSERT_TRUE(exec_->waitClick);
  ASSERT_TRUE(exec_->DispatchCommand("@[Return]"));
  EXPECT_EQ(exec_->currentFile, "caller.evt");
  Frame(true);
  Frames(2);
  EXPECT_EQ(Num("T_Sub"), 1);
  EXPECT_EQ(Num("T_SubRest"), 0);
  EXPECT_EQ(Num("T_After"), 1);
  EXPECT_FALSE(exec_->running);
}

// The cases that stay as they were: a Call written in the script returns to
// the line after it, also right after a wait; a call made while no script
// runs returns to the idle state and never starts a script that had ended.
TEST_F(EventTest, CallsFromLinesAndWhileIdleKeepTheirReturnPlace) {
  Add("macro.evt", "*lbl_click\n" + Count("T_Clicked") + "@[Return]\n" + Count("T_PastReturn"));
  Add("main.evt", Count("T_A") + "@[WaitClick]\n@[Call file=\"macro.evt\" label=\"*lbl_click\"]\n" + Count("T_B"));
  Start("main.evt");
  Frame();
  Frame(true);
  EXPECT_EQ(Num("T_Clicked"), 1);
  EXPECT_EQ(Num("T_A"), 1);
  EXPECT_EQ(Num("T_B"), 1);
  EXPECT_EQ(Num("T_PastReturn"), 0);
  EXPECT_FALSE(exec_->running);

  struct Case {
    const char* what;
    const char* endedScript;  // run to its end before the call, or none
  } const cases[] = {
      {"no script ever ran", nullptr},
      {"a script had ended", "done.evt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec_->ResetExecutor();
    exec_->flags().ClearKind(script::FlagKind::Temporary);
    scene_.SetState(kSceneNoScript);
    if (c.endedScript) {
      Add(c.endedScript, Count("T_Done"));
      Start(c.endedScript);
      RunToEnd();
    }
    ASSERT_TRUE(exec_->DispatchCommand("@[Call file=\"macro.evt\" label=\"*lbl_click\"]"));
    Frames(3);
    EXPECT_EQ(Num("T_Clicked"), 1);
    EXPECT_EQ(Num("T_PastReturn"), 0);
    EXPECT_EQ(Num("T_Done"), c.endedScript ? 1 : 0);
    EXPECT_FALSE(exec_->running);
    EXPECT_EQ(scene_.state(), kSceneNoScript);
    EXPECT_EQ(exec_->callDepth, 0);
  }
}

TEST_F(EventTest, CallWithNotsaveAndCallStackCommands) {
  Add("main.evt",
      "@[Call label=\"*lbl_x\" notsave=\"true\"]\nScSetFlag(\"T_Back\", 1)\nScEnd()\n"
      "*lbl_x\n@[Call label=\"*lbl_y\"]\nScEnd()\n"
      "*lbl_y\n@[DeleteCallStack]\n@[Return]\n");
  scene_.restoreSavePermission = true;
  Start("main.evt");
  RunToEnd();
  EXPECT_EQ(Num("T_Back"), 1);  // returned past the deleted inner call
  EXPECT_TRUE(scene_.savePermission);  // restored by the Return
  EXPECT_EQ(exec_->callDepth, 0);
}

TEST_F(EventTest, ReturnWithoutACallIsIgnored) {
  TraceCapture trace;
  Add("r.evt", "@[Return]\nScSetFlag(\"T_A\", 1)\nScReturn()\nScSetFlag(\"T_B\", 1)\n"
              "@[Call label=\"*lbl_sub\"]\nScSetFlag(\"T_C\", 1)\nScEnd()\n*lbl_sub\nScReturn(2147483647)\n");
  Start("r.evt");
  RunToEnd();
  EXPECT_EQ(Num("T_A"), 1);
  EXPECT_EQ(Num("T_B"), 1);
  EXPECT_EQ(Num("T_C"), 0);  // returned past the end of the table: the script ends
  EXPECT_EQ(CountTraces(trace, "Return without an open Call"), 2);
}

TEST_F(EventTest, StartAtLineOutsideTheTableEndsTheScript) {
  Add("s.evt", "ScSetFlag(\"T_A\", 1)\n");
  exec_->StartAtLine(&scene_, 1000, "s.evt");
  Frame();
  EXPECT_FALSE(exec_->running);
  EXPECT_EQ(Num("T_A"), 0);
  exec_->StartAtLine(&scene_, -50, "s.evt");  // before the first line: starts at the top
  Frame();
  EXPECT_EQ(Num("T_A"), 1);
}

TEST_F(EventTest, JumpsByLabelAndToOtherFiles) {
  TraceCapture trace;
  Add("a.evt",
      "@[Jump label=\"lbl_x\"]\nScSetFlag(\"T_No\", 1)\n*lbl_x\n@[Jump label=\"*missing\"]\n"
      "@[JumpEnable file=\"none.evt\"]\n@[Jump file=\"b.evt\" label=\"*lbl_b\"]\nScSetFlag(\"T_No\", 2)\n");
  Add("b.evt", "ScSetFlag(\"T_No\", 3)\n*lbl_b\nScSetFlag(\"T_B\", ScGetNowScrFile() == \"b.evt\" and 1 or 0)\n");
  Start("a.evt");
  RunToEnd();
  EXPECT_EQ(Num("T_No"), 0);
  EXPECT_EQ(Num("T_B"), 1);
  EXPECT_EQ(CountTraces(trace, "*missing not found"), 1);

  // From a running Lua line: the new file replaces the table under the line.
  Add("c.evt", "ScEventJump(\"b.evt\", \"*lbl_b\") ScSetFlag(\"T_SameLine\", 1)\nScSetFlag(\"T_No\", 4)\n");
  Start("c.evt");
  RunToEnd();
  EXPECT_EQ(Num("T_SameLine"), 1);
  EXPECT_EQ(Num("T_No"), 0);
  EXPECT_EQ(exec_->currentFile, "b.evt");
}

TEST_F(EventTest, CompareJumpAndCompareReturn) {
  Add("c.evt",
      "ScSetFlag(\"E_A\", 5)\n"
      "@[CompareJump exp=\"&E_A>3\" label_true=\"*yes\" label_false=\"*no\"]\n"
      "*no\nScSetFlag(\"T_R\", 1)\nScEnd()\n"
      "*yes\nScSetFlag(\"T_R\", 2)\n"
      "ScCompJump(\"abc\", \"<\", \"abd\", \"*lua_yes\", \"*no\")\n"
      "*lua_yes\nScSetFlag(\"T_L\", 1)\n"
      "@[Call label=\"*sub\"]\nScSetFlag(\"T_Back\", 1)\nScEnd()\n"
      "*sub\n@[CompareReturn exp=\"&E_A==4\"]\nScSetFlag(\"T_Stayed\", 1)\n"
      "@[CompareReturn exp=\"&E_A==4\" result=\"false\"]\nScSetFlag(\"T_Stayed\", 2)\n");
  Start("c.evt");
  RunToEnd();
  EXPECT_EQ(Num("T_R"), 2);
  EXPECT_EQ(Num("T_L"), 1);
  EXPECT_EQ(Num("T_Stayed"), 1);
  EXPECT_EQ(Num("T_Back"), 1);
}

TEST_F(EventTest, CompareJumpJoinedParty) {
  Add("p.evt",
      "ScSetFlag(\"T_PartyChara_1\", 7)\n"
      "@[CompareJumpJoinedParty chara=\"7\" label_true=\"*in\" label_false=\"*out\"]\nScEnd()\n"
      "*in\nScSetFlag(\"T_In\", 1)\n"
      "@[CompareJumpJoinedParty chara=\"8\" label_true=\"*in\"]\nScSetFlag(\"T_Next\", 1)\nScEnd()\n"
      "*out\nScSetFlag(\"T_Out\", 1)\n");
  Start("p.evt");
  RunToEnd();
  EXPECT_EQ(Num("T_In"), 1);
  EXPECT_EQ(Num("T_Next"), 1);
  EXPECT_EQ(Num("T_Out"), 0);
}

// --- Menu scripts ---------------------------------------------------------------

TEST_F(EventTest, AMenuResumesAtTheInterruptedClickWait) {
  Add("main.evt", "ScSetFlag(\"T_A\", 1)\n@[WaitClick]\nScSetFlag(\"T_B\", 1)\n");
  Add("menu.evt", "ScSetFlag(\"T_Pre\", 1)\n*lbl_menu\nScSetFlag(\"T_M\", 1)\n@[WaitClick]\n@[Return]\n");
  Start("main.evt");
  Frame();
  ASSERT_TRUE(exec_->waitClick);
  ASSERT_TRUE(exec_->EnterMenuScript(&scene_, "menu.evt", "*lbl_menu"));
  EXPECT_TRUE(scene_.menu);
  EXPECT_EQ(Num("T_M"), 1);  // the menu ran one frame
  EXPECT_EQ(Num("T_Pre"), 0);
  EXPECT_FALSE(exec_->EnterMenuScript(&scene_, "menu.evt", "*lbl_menu"));  // already in menu mode
  Frame(true);  // the menu's click wait, then Return
  EXPECT_FALSE(scene_.menu);
  EXPECT_EQ(exec_->currentFile, "main.evt");
  EXPECT_TRUE(exec_->waitClick);  // the interrupted wait waits again
  EXPECT_EQ(Num("T_B"), 0);
  Frame(true);
  EXPECT_EQ(Num("T_B"), 1);
  EXPECT_EQ(exec_->callDepth, 0);
  EXPECT_EQ(exec_->menuCallDepth, -1);
}

TEST_F(EventTest, AMenuEnteredWhileIdleReturnsToIdle) {
  Add("menu.evt", "ScSetFlag(\"T_M\", 1)\n@[WaitClick]\n@[Return]\nScSetFlag(\"T_After\", 1)\n");
  scene_.SetState(kSceneNoScript);
  ASSERT_TRUE(exec_->EnterMenuScript(&scene_, "menu.evt", ""));
  EXPECT_EQ(Num("T_M"), 1);
  Frame(true);
  EXPECT_FALSE(exec_->running);
  EXPECT_FALSE(scene_.menu);
  EXPECT_EQ(Num("T_After"), 0);
  EXPECT_EQ(scene_.state(), kSceneNoScript);
  Frames(2);  // nothing left to run
  EXPECT_EQ(exec_->callDepth, 0);

  // A script that had ended is not started again by the menu's Return.
  Add("done.evt", "ScSetFlag(\"T_Done\", ScGetFlagNum(\"T_Done\") + 1)\n");
  Start("done.evt");
  RunToEnd();
  ASSERT_TRUE(exec_->EnterMenuScript(&scene_, "menu.evt", ""));
  Frame(true);
  Frames(2);
  EXPECT_EQ(Num("T_Done"), 1);
}

TEST_F(EventTest, AMenuIsRefusedWhileTheScriptIsBusy) {
  Add("w.evt", "@[Wait time=\"1000\"]\nx = 1\n");
  Add("menu.evt", "@[Return]\n");
  Start("w.evt");
  Frame(true);  // ends the frame with the script busy (state 2)
  ASSERT_EQ(scene_.state(), kSceneScriptRunning);
  EXPECT_FALSE(exec_->EnterMenuScript(&scene_, "menu.evt", ""));
}

// --- Read marks, text, files ----------------------------------------------------

TEST_F(EventTest, ReadMarksKeepTheFarthestLineFromEachLabel) {
  Add("s.evt", "*lbl_a\nx = 1\nx = 2\n*lbl_b\nx = 3\n");
  Start("s.evt");
  RunToEnd();
  const auto& marks = exec_->readMarks.at("s.evt");
  EXPECT_EQ(marks.at("*lbl_a"), 2);
  EXPECT_EQ(marks.at("*lbl_b"), 1);
  Lua("read_s = ScCheckAlreadyReadEvent('s.evt') read_x = ScCheckAlreadyReadEvent('x.evt')");
  lua_State* L = host_.mainState();
  lua_getglobal(L, "read_s");
  lua_getglobal(L, "read_x");
  EXPECT_EQ(lua_tonumber(L, -2), 1);
  EXPECT_EQ(lua_tonumber(L, -1), 0);
  lua_pop(L, 2);

  // Starting again: the line after *lbl_b was read, the label line itself
  // counts from 0.
  Start("s.evt", "*lbl_b");
  EXPECT_EQ(exec_->currentLabel, "*lbl_b");
  EXPECT_EQ(exec_->lineFromLabel, 0);
  EXPECT_TRUE(exec_->IsCurrentLineRead());
}

TEST_F(EventTest, TextBlocksReachScSetTextWindowAsArguments) {
  const std::string a = "\x82\xA0";  // あ
  const std::string hyo = "\x95\x5C";  // 表, trail byte '\'
  Add("t.evt", a + "\"" + a + "\n" + hyo + "\\\"q\\\"\n\n@[WaitClick]\n" + "<K_1>" + a + "\n");
  exec_->SetPacing(false, true);
  Start("t.evt");
  Frame();
  exec_->textWindowKind = "SEL";
  exec_->textWindowNo = 2;
  scene_.skip = true;
  Frame(true);
  const std::vector<std::string> expected = {
      "MES|0|" + a + "\"" + a + "<n>" + hyo + "\"q\"<n>",
      "SEL|2|<K_1>" + a + "<n>",
  };
  EXPECT_EQ(Texts(), expected);
  EXPECT_FALSE(scene_.skip);  // a "<K_" text stops skipping
}

TEST_F(EventTest, SkipModeStopsAtTextNotReadBeforeWhenThePlayerAsksSo) {
  const std::string a = "\x82\xA0";  // あ
  const std::string twoTexts = "*lbl_a\n" + a + "\n@[WaitClick]\n" + a + a + "\n@[WaitClick]\n";
  auto clickToEnd = [&] {
    for (int i = 0; i < 100 && exec_->running; ++i) Frame(true);
    EXPECT_FALSE(exec_->running);
  };
  Add("s.evt", twoTexts);
  exec_->SetSkipRules(true, false);
  // First reading: skip mode goes off at the first text.
  scene_.skip = true;
  Start("s.evt");
  Frame();
  EXPECT_FALSE(scene_.skip);
  clickToEnd();
  // Read once, the same texts are skipped through without a click.
  scene_.skip = true;
  Start("s.evt");
  RunToEnd();
  EXPECT_TRUE(scene_.skip);
  // A text added after them has not been read.
  Add("s.evt", twoTexts + a + a + a + "\n@[WaitClick]\n");
  Start("s.evt");
  clickToEnd();
  EXPECT_FALSE(scene_.skip);
  // Without the rule skip mode passes unread text.
  exec_->SetSkipRules(false, false);
  Add("u.evt", a + "\n@[WaitClick]\n");
  scene_.skip = true;
  Start("u.evt");
  RunToEnd();
  EXPECT_TRUE(scene_.skip);
}

TEST_F(EventTest, DialogueEscapesReadAsALuaLiteralWould) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"a\\\"b", "a\"b"},       {"a\\\\b", "a\\b"},       {"a\\nb", "a\nb"},
      {"\\65\\066x", "ABx"},    {"\\999", "\\999"},       {"\x95\x5C" "a", "\x95\x5C" "a"},
      {"\\\x95\x5C", "\x95\x5C"}, {"end\\", "end\\"},      {"\\q", "q"},
  };
  for (const Case& c : cases) EXPECT_EQ(script::UnescapeDialogue(c.text), c.expected) << c.text;
}

TEST_F(EventTest, EventFileTypeIsSetWhenAScriptStarts) {
  Add("sce00_00_01.evt", "x = 1\n");
  Start("sce00_00_01.evt");
  EXPECT_EQ(Num("T_EVENTFILE_TYPE"), 1);
  Add("sce01_03.evt", "x = 1\n");
  Start("sce01_03.evt");
  EXPECT_EQ(Num("T_EVENTFILE_TYPE"), 0);
  Add("menu.evt", "x = 1\n");
  Start("menu.evt");
  EXPECT_EQ(Num("T_EVENTFILE_TYPE"), 0);  // unchanged
}

TEST_F(EventTest, AutomaticHistoryMarkRunsTheCommandAndResetsTheRightClick) {
  int historyCalls = 0;
  std::string lock, add;
  exec_->commandTable().Add("HistorySetting", [&](script::CommandArgs& args) {
    ++historyCalls;
    lock = args.String("lock");
    add = args.String("add");
    return true;
  });
  exec_->SetAutoHistoryMark("sce", ".evt");
  Add("sce01_01.evt", "x = 1\n");
  Start("sce01_01.evt");
  EXPECT_EQ(historyCalls, 1);
  EXPECT_EQ(lock, "false");
  EXPECT_EQ(add, "true");
  EXPECT_EQ(scene_.rightClickResets, 1);
  Add("menu.evt", "x = 1\n");
  Start("menu.evt");
  EXPECT_EQ(historyCalls, 1);
}

TEST_F(EventTest, MissingAndOversizedScriptsEndAtOnceWithATrace) {
  TraceCapture trace;
  Start("missing.evt");
  Frame();
  EXPECT_FALSE(exec_->running);
  Add("long.evt", "x = 1\n" + std::string(600, 'y') + "\n");
  Start("long.evt");
  Frame();
  EXPECT_FALSE(exec_->running);
  Add("big.evt", std::string(script::kScriptBufferSize + 1, '\n'));
  Start("big.evt");
  Frame();
  EXPECT_FALSE(exec_->running);
  // An empty name is an empty script, not the previous script again.
  Add("once.evt", "ScSetFlag(\"T_Once\", ScGetFlagNum(\"T_Once\") + 1)\n");
  Start("once.evt");
  RunToEnd();
  Start("");
  RunToEnd();
  EXPECT_EQ(Num("T_Once"), 1);
  EXPECT_TRUE(exec_->scriptLines().empty());
  EXPECT_EQ(CountTraces(trace, "missing.evt was not found"), 1);
  EXPECT_EQ(CountTraces(trace, "long.evt: line 2 is longer than 511 bytes"), 1);
  EXPECT_EQ(CountTraces(trace, "big.evt has 204801 bytes"), 1);
}

// --- Failures the executor reports ------------------------------------------------

TEST_F(EventTest, LuaLineErrorsAreTracedWithFileAndLine) {
  TraceCapture trace;
  Add("e.evt", "x = 1\nx = = 1\nerror('oops')\nScSetFlag(\"T_A\", 1)\n");
  Start("e.evt");
  RunToEnd();
  EXPECT_EQ(Num("T_A"), 1);  // a failing line ends only itself
  EXPECT_EQ(CountTraces(trace, "e.evt line 2: Lua error"), 1);
  EXPECT_EQ(CountTraces(trace, "e.evt line 3: Lua error"), 1);
  EXPECT_EQ(CountTraces(trace, "oops"), 1);
}

TEST_F(EventTest, UnknownCommandsAreIgnoredWithATrace) {
  TraceCapture trace;
  Add("u.evt", "@[wait time=\"5\"]\n@[NoSuchCommand]\nScSetFlag(\"T_A\", 1)\n");
  Start("u.evt");
  Frame();
  EXPECT_EQ(Num("T_A"), 1);
  EXPECT_EQ(CountTraces(trace, "u.evt line 1: unknown command wait"), 1);
  EXPECT_EQ(CountTraces(trace, "u.evt line 2: unknown command NoSuchCommand"), 1);
}

TEST_F(EventTest, AJumpLoopWithoutAWaitGivesTheFrameBack) {
  TraceCapture trace;
  Add("loop.evt", "*lbl_a\n@[Jump label=\"*lbl_a\"]\n");
  Start("loop.evt");
  Frame();  // returns despite the endless loop
  EXPECT_TRUE(exec_->running);
  EXPECT_EQ(CountTraces(trace, "lines ran in one frame without waiting"), 1);
  Frame();
  EXPECT_EQ(CountTraces(trace, "lines ran in one frame without waiting"), 2);
}

TEST_F(EventTest, ExecuteCommandFromLuaAndMessages) {
  Add("x.evt",
      "ScExecuteEVTCommnad('@[Jump label=\"*lbl_t\"]')\nScSetFlag(\"T_No\", 1)\n*lbl_t\n"
      "ScSendMessage('one') ScSendMessageExecute('two')\n"
      "ScSetSaveName('save 1')\nScSkipModeOn() ScSetFlag('T_Skip', ScGetSkipMode()) ScSkipModeOff()\n");
  Start("x.evt");
  RunToEnd();
  EXPECT_EQ(Num("T_No"), 0);
  EXPECT_EQ(scene_.messages, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(scene_.messagesHandled, 1);
  EXPECT_EQ(exec_->saveName, "save 1");
  EXPECT_EQ(Num("T_Skip"), 1);
  EXPECT_FALSE(scene_.skip);
}

TEST_F(EventTest, DumpShowsCallStackIfStackAndWaits) {
  Add("main.evt", "@[Call file=\"sub.evt\"]\n");
  Add("sub.evt", "@[If exp=\"1==1\"]\n@[Wait time=\"500\" cancel=\"true\"]\n@[Endif]\n");
  Start("main.evt");
  Frame();
  const std::string json = exec_->DumpScriptJson();
  EXPECT_NE(json.find("\"file\": \"sub.evt\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"callStack\": [{\"file\": \"main.evt\", \"line\": 1}]"), std::string::npos) << json;
  EXPECT_NE(json.find("\"ifStack\": [{\"inBlock\": true, \"taken\": true, \"done\": false}]"), std::string::npos)
      << json;
  EXPECT_NE(json.find("\"waits\": {\"time\": 500, \"timeCancelable\": true"), std::string::npos) << json;
}

// --- Lua-file mode ---------------------------------------------------------------

TEST_F(EventTest, LuaFileModeRunsItsFunctionEveryFrameAndEndsOnError) {
  TraceCapture trace;
  GameFolder game({}, {{"prog.lua",
                        "function Main() ScSetFlag('T_L', ScGetFlagNum('T_L') + 1) ScWait(0) "
                        "ScSetFlag('T_L', ScGetFlagNum('T_L') + 1) end\n"
                        "function Bad() ScWait(0) error('broken program') end\n"}});
  Start("prog.lua", "Main");
  EXPECT_TRUE(exec_->luaFileMode);
  Frame();  // runs up to the yield
  EXPECT_EQ(Num("T_L"), 1);
  Frame();  // resumes and finishes
  EXPECT_EQ(Num("T_L"), 2);
  EXPECT_FALSE(exec_->luaFileMode);
  EXPECT_EQ(scene_.state(), kSceneNoScript);

  Start("prog.lua", "Bad");
  Frames(5);
  EXPECT_FALSE(exec_->luaFileMode);  // not retried every frame
  EXPECT_EQ(CountTraces(trace, "broken program"), 1);

  // A label of 64 bytes and more is kept whole.
  const std::string label(100, 'F');
  Start("prog.lua", label);
  EXPECT_EQ(exec_->luaFunctionName, label);
}

// --- The stage context --------------------------------------------------------

// What a command and a Lua function of a module saw of the scene.
struct Seen {
  const script::StageContext* command = nullptr;
  const script::StageContext* function = nullptr;
};
Seen g_seen;

int TestSeeStage(lua_State* L) {
  g_seen.function = &script::StageOf(L);
  return 0;
}

// The context a stage builds from its parts (here fakes) reaches command
// handlers and Lua functions through the executor that runs them, on the
// executor's Lua threads too; unbound, they see the executor's own context:
// itself and its flags, no scene parts.
TEST_F(EventTest, TheBoundStageContextReachesCommandsAndFunctions) {
  exec_->commandTable().Add("SeeStage", [](script::CommandArgs& args) {
    g_seen.command = &args.stage();
    return true;
  });
  const script::LuaFunctionEntry see[] = {{"TestSeeStage", TestSeeStage}};
  script::LuaApi api;
  api.Add(see);
  api.RegisterScriptFunctions(host_.mainState());
  script::C_FlagStore otherFlags;
  script::C_FastVariables fast;
  script::StageContext stage;
  stage.executor = exec_.get();
  stage.flags = &otherFlags;
  stage.scene = &scene_;
  stage.fast = &fast;
  exec_->BindStage(&stage);
  Add("see.evt", "@[SeeStage]\nTestSeeStage()\n");
  Start("see.evt");
  RunToEnd();
  EXPECT_EQ(g_seen.command, &stage);
  EXPECT_EQ(g_seen.function, &stage);
  EXPECT_EQ(g_seen.function->fast, &fast);

  exec_->BindStage(nullptr);
  g_seen = {};
  Start("see.evt");
  RunToEnd();
  ASSERT_NE(g_seen.command, nullptr);
  EXPECT_EQ(g_seen.command, g_seen.function);
  EXPECT_EQ(g_seen.command->executor, exec_.get());
  EXPECT_EQ(g_seen.command->flags, &exec_->flags());
  EXPECT_EQ(g_seen.command->scene, nullptr);
  EXPECT_EQ(g_seen.command->windows, nullptr);
  // A Lua state no executor bound sees no scene at all.
  lua_State* alone = luaL_newstate();
  EXPECT_EQ(&script::StageOf(alone), &script::NoStage());
  lua_close(alone);
  g_seen = {};
}

}  // namespace
}  // namespace serenade::testing
