/*
 * Drives C_LuaHost through its script-file, line and call threads, all made from one main state.
 * It covers running, resuming, abandoning and failing lines, resuming a global function frame by
 * frame, and the BeginCall, FinishCall, EndCall sequence on the call thread. The C functions at
 * the top reach the host through g_host. The fixture sets g_host on construction and clears it on
 * destruction, so these functions work only while a LuaHostTest exists. The last tests load files
 * through the game folder lookup.
 */
#include "script/lua_host.h"

#include <gtest/gtest.h>

#include <string>

#include "host_test_support.h"
#include "script/settings_script.h"

namespace serenade::testing {
namespace {

using script::LuaThread;
using script::ResumeStatus;

// The fixture's host, for the test functions below to reach.
script::C_LuaHost* g_host = nullptr;

// A stand-in for the executor's waits: yields the calling line.
int TestWait(lua_State* L) { return lua_yield(L, 0); }

// Runs a line from inside a running line.
const std::string kNestedLine = "ScSetFlag('T_Nested', 1)";
// Runs a second line while the calling line is still on the line thread, and pushes true only if
// that nested run reports Finished.
int TestRunNested(lua_State* L) {
  const bool ok = g_host->RunLine(kNestedLine) == ResumeStatus::Finished;
  lua_pushboolean(L, ok);
  return 1;
}

// Asks for the running line thread to be replaced.
int TestReplaceLineThread(lua_State* L) {
  // The request comes while this very function runs on the line thread, so the swap may only
  // happen once the calling line is over.
  g_host->ReplaceThread(LuaThread::Line);
  lua_gc(L, LUA_GCCOLLECT, 0);  // the running thread must survive a collection
  return 0;
}

// Calls the global "inner" through the call thread from inside a call.
int TestCallInner(lua_State* L) {
  // Re-enters the call thread while it is still busy with outer: inner(2) returns 20, so outer(1)
  // gives 21. EndCall is paired only with a successful FinishCall, because a failed one already
  // leaves the stack empty; -1 marks a failure.
  script::C_LuaHost* host = g_host;
  lua_State* T = host->BeginCall("inner");
  lua_pushnumber(T, 2);
  const bool ok = host->FinishCall(1, 1);
  const double value = ok ? lua_tonumber(T, -1) : -1;
  if (ok) host->EndCall();
  lua_pushnumber(L, value);
  return 1;
}

// Registers the test functions in the main state's globals, which every host thread shares.
class LuaHostTest : public HostFixture {
 protected:
  LuaHostTest() {
    const script::LuaFunctionEntry extra[] = {{"TestWait", TestWait},
                                              {"TestRunNested", TestRunNested},
                                              {"TestReplaceLineThread", TestReplaceLineThread},
                                              {"TestCallInner", TestCallInner}};
    script::LuaApi testApi;
    testApi.Add(extra);
    testApi.RegisterScriptFunctions(host_.mainState());
    g_host = &host_;
  }
  ~LuaHostTest() override { g_host = nullptr; }
};

// A second CreateThreads keeps the existing threads, and a global set by a line is seen from each
// of the three threads.
TEST_F(LuaHostTest, ThreadsAreCreatedOnceAndShareTheGlobals) {
  lua_State* line = host_.lineThread();
  host_.CreateThreads();
  EXPECT_EQ(host_.lineThread(), line);
  ASSERT_EQ(Run("shared_value = 'seen'"), ResumeStatus::Finished);
  for (LuaThread which : {LuaThread::ScriptFile, LuaThread::Line, LuaThread::Call}) {
    lua_State* T = host_.thread(which);
    ASSERT_NE(T, nullptr);
    EXPECT_NE(T, host_.mainState());
    lua_getglobal(T, "shared_value");
    EXPECT_STREQ(lua_tostring(T, -1), "seen");
    lua_pop(T, 1);
  }
}

TEST_F(LuaHostTest, ALineAfterAFailingLineStillRuns) {
  // One failure of each kind. After each, the line thread must keep status 0, and a line storing a
  // new n (1 to 6) must still run and be read back.
  const char* failing[] = {
      "error('boom')",
      "this is not Lua",
      "undefined_function()",
      "ScGetFlagNum()",         // too few arguments
      "ScGetFastIntVar({})",    // wrong type
      "local t = nil; t.x = 1",
  };
  int n = 0;
  for (const char* line : failing) {
    std::string error;
    EXPECT_EQ(host_.RunLine(line, &error), ResumeStatus::Failed) << line;
    EXPECT_FALSE(error.empty()) << line;
    EXPECT_EQ(lua_status(host_.lineThread()), 0) << line;
    ++n;
    ASSERT_EQ(Run("ScSetFlag('T_After', " + std::to_string(n) + ")"), ResumeStatus::Finished) << line;
    EXPECT_EQ(store_.GetNumber("T_After"), n) << line;
  }
}

// Replacement follows only a runtime error, which leaves the thread unusable.
TEST_F(LuaHostTest, OnlyAnUnusableLineThreadIsReplaced) {
  lua_State* before = host_.lineThread();
  Run("x = 1");
  EXPECT_EQ(host_.lineThread(), before);
  Run("this is not Lua");  // a compile error never ran the thread
  EXPECT_EQ(host_.lineThread(), before);
  Run("error('boom')");
  EXPECT_NE(host_.lineThread(), before);
  lua_gc(host_.mainState(), LUA_GCCOLLECT, 0);  // the old thread may go; the new one must stay
  EXPECT_EQ(Run("ScSetFlag('T_Alive', 1)"), ResumeStatus::Finished);
  EXPECT_EQ(store_.GetNumber("T_Alive"), 1);
}

// A single yield is resumed within the same run, so the line still finishes.
TEST_F(LuaHostTest, AWaitTakesEffectBetweenLines) {
  EXPECT_EQ(Run("ScSetFlag('T_Before', 1) TestWait() ScSetFlag('T_Rest', 1)"), ResumeStatus::Finished);
  EXPECT_EQ(store_.GetNumber("T_Rest"), 1);
  EXPECT_EQ(Run("coroutine.yield() ScSetFlag('T_LuaYield', 1)"), ResumeStatus::Finished);
  EXPECT_EQ(store_.GetNumber("T_LuaYield"), 1);
}

// A second yield ends the run as Yielded. The thread is left at status 0, and the next line runs
// fresh instead of continuing the first one.
TEST_F(LuaHostTest, ALineThatWaitsTwiceDoesNotSwallowTheNextLine) {
  EXPECT_EQ(Run("TestWait() TestWait() ScSetFlag('T_Third', 1)"), ResumeStatus::Yielded);
  EXPECT_EQ(lua_status(host_.lineThread()), 0);
  EXPECT_EQ(Run("ScSetFlag('T_Next', 1)"), ResumeStatus::Finished);
  EXPECT_EQ(store_.GetNumber("T_Next"), 1);
  EXPECT_FALSE(store_.FlagExists("T_Third"));  // the abandoned line is not continued
}

TEST_F(LuaHostTest, LinesMayRunLinesAndAskForReplacementWhileRunning) {
  EXPECT_EQ(Eval("tostring(TestRunNested())"), "true");
  EXPECT_EQ(store_.GetNumber("T_Nested"), 1);
  lua_State* before = host_.lineThread();
  EXPECT_EQ(Run("TestReplaceLineThread() ScSetFlag('T_Done', 1)"), ResumeStatus::Finished);
  EXPECT_EQ(store_.GetNumber("T_Done"), 1);
  EXPECT_NE(host_.lineThread(), before);  // replaced once the line was over
  EXPECT_EQ(Run("ScSetFlag('T_Later', 1)"), ResumeStatus::Finished);
}

// Each resume advances one loop pass. Frames 1 to 3 yield with T_frame equal to the frame, the
// fourth resume finishes, and a fifth starts prog over.
TEST_F(LuaHostTest, AScriptFunctionIsResumedFrameByFrame) {
  ASSERT_EQ(Run("function prog() for i = 1, 3 do T_frame = i; coroutine.yield() end T_done = true end"),
            ResumeStatus::Finished);
  for (int frame = 1; frame <= 3; ++frame) {
    ASSERT_EQ(host_.ResumeScriptFunction("prog"), ResumeStatus::Yielded);
    EXPECT_EQ(script::ReadGlobalInteger(host_.mainState(), "T_frame"), frame);
  }
  EXPECT_EQ(host_.ResumeScriptFunction("prog"), ResumeStatus::Finished);
  EXPECT_TRUE(script::ReadGlobalBoolean(host_.mainState(), "T_done"));
  // Finished: the next resume starts the function again.
  EXPECT_EQ(host_.ResumeScriptFunction("prog"), ResumeStatus::Yielded);
  EXPECT_EQ(script::ReadGlobalInteger(host_.mainState(), "T_frame"), 1);
}

// A raising resume reports its message. The next resume starts a fresh run, reaches calls == 2 and
// finishes.
TEST_F(LuaHostTest, AFailedScriptFunctionDoesNotLeaveADeadThread) {
  ASSERT_EQ(Run("calls = 0 function flaky() calls = calls + 1 if calls == 1 then error('first') end end"),
            ResumeStatus::Finished);
  std::string error;
  EXPECT_EQ(host_.ResumeScriptFunction("flaky", &error), ResumeStatus::Failed);
  EXPECT_NE(error.find("first"), std::string::npos);
  EXPECT_EQ(host_.ResumeScriptFunction("flaky"), ResumeStatus::Finished);
  EXPECT_EQ(host_.ResumeScriptFunction("no_such_function", &error), ResumeStatus::Failed);
}

// The caller pushes arguments after BeginCall. FinishCall(arguments, results) leaves the results
// on the thread, and EndCall empties it. add(2, 3) gives 5, and outer(1) gives 20 + 1 = 21.
TEST_F(LuaHostTest, TheCallThreadCallsGlobalFunctions) {
  ASSERT_EQ(Run("function add(a, b) return a + b end function inner(b) return b * 10 end "
                "function outer(a) return TestCallInner() + a end function bad() error('bad') end"),
            ResumeStatus::Finished);
  lua_State* T = host_.BeginCall("add");
  lua_pushnumber(T, 2);
  lua_pushnumber(T, 3);
  ASSERT_TRUE(host_.FinishCall(2, 1));
  EXPECT_EQ(lua_tonumber(T, -1), 5);
  host_.EndCall();
  EXPECT_EQ(lua_gettop(T), 0);

  T = host_.BeginCall("outer");
  lua_pushnumber(T, 1);
  ASSERT_TRUE(host_.FinishCall(1, 1));
  EXPECT_EQ(lua_tonumber(T, -1), 21);
  host_.EndCall();

  std::string error;
  // A raising or missing function makes FinishCall return false with a message and an empty stack,
  // and needs no EndCall.
  for (const char* name : {"bad", "missing_function"}) {
    T = host_.BeginCall(name);
    EXPECT_FALSE(host_.FinishCall(0, 1, &error)) << name;
    EXPECT_FALSE(error.empty()) << name;
    EXPECT_EQ(lua_gettop(T), 0) << name;
  }
  T = host_.BeginCall("add");
  lua_pushnumber(T, 1);
  lua_pushnumber(T, 1);
  EXPECT_TRUE(host_.FinishCall(2, 1));  // the thread still works
  host_.EndCall();
}

// Before CreateThreads, every entry point reports failure instead of running.
TEST(LuaHostWithoutThreads, RunningFailsCleanly) {
  script::C_LuaHost host;
  std::string error;
  EXPECT_EQ(host.RunLine("x = 1", &error), ResumeStatus::Failed);
  EXPECT_EQ(host.ResumeScriptFunction("f"), ResumeStatus::Failed);
  EXPECT_EQ(host.BeginCall("f"), nullptr);
}

// --- Files ---------------------------------------------------------------

TEST(LuaFiles, ArchiveThenPatchFolderThenPlainPath) {
  // The first list goes in the archive and the second in loose folders. The archive copy of a.lua
  // wins over patch01, while b.lua is found only in patch01. A path with a folder is opened as
  // given, with its leading # line skipped. The bytes of sjis.lua's string come back unchanged.
  GameFolder game({{"a.lua", "from = 'pkg'"}, {"sjis.lua", "text = '\x95\x5C\x8E\xA6\x8F\x5C'"}},
                  {{"patch01/a.lua", "from = 'patch'"},
                   {"patch01/b.lua", "from = 'patch b'"},
                   {"plain/c.lua", "#!shebang line\nfrom = 'plain'"}});
  script::C_SettingsState state;
  lua_State* L = state.state();
  struct FileCase {
    std::string name;
    const char* expected;
  };
  const FileCase cases[] = {
      {"a.lua", "pkg"}, {"b.lua", "patch b"}, {game.dir() + "/plain/c.lua", "plain"}};
  for (const FileCase& c : cases) {
    ASSERT_EQ(script::RunLuaFile(L, c.name), 0) << c.name;
    EXPECT_EQ(script::ReadGlobalString(L, "from"), c.expected) << c.name;
    EXPECT_EQ(lua_gettop(L), 0);
  }
  ASSERT_EQ(script::RunLuaFile(L, "sjis.lua"), 0);
  EXPECT_EQ(script::ReadGlobalString(L, "text"), "\x95\x5C\x8E\xA6\x8F\x5C");

  // A name with a folder part is never redirected to a patch folder.
  EXPECT_EQ(script::ResolveLoosePath("x/b.lua"), "x/b.lua");
  EXPECT_EQ(script::ResolveLoosePath("x\\b.lua"), "x\\b.lua");
  // A bare name found only in a patch folder resolves elsewhere; a.lua stays as given because the
  // archive has it.
  EXPECT_NE(script::ResolveLoosePath("b.lua"), "b.lua");
  EXPECT_EQ(script::ResolveLoosePath("a.lua"), "a.lua");  // in the archive
}

// Each failure, whether the file is missing, fails to compile or raises, returns -1 and leaves
// exactly the message on the stack. It also prints the message once after "error : " and writes
// one trace line naming the file.
TEST(LuaFiles, FailuresAreReportedOnceAndLeaveTheMessage) {
  GameFolder game({{"broken.lua", "x = = 1"}, {"raises.lua", "error('raised here')"}}, {});
  script::C_SettingsState state;
  lua_State* L = state.state();
  struct FailCase {
    const char* name;
    const char* messagePart;
  };
  const FailCase cases[] = {
      {"missing.lua", "cannot open missing.lua"},
      {"broken.lua", "unexpected symbol"},
      {"raises.lua", "raised here"},
      {"x/broken.lua", "cannot open x/broken.lua"},
  };
  for (const FailCase& c : cases) {
    TraceCapture trace;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(script::RunLuaFile(L, c.name), -1) << c.name;
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(lua_gettop(L), 1) << c.name;
    const std::string message = lua_tostring(L, -1);
    EXPECT_NE(message.find(c.messagePart), std::string::npos) << message;
    EXPECT_EQ(out, "error : " + message + "\n");
    // The message is left for the caller, so it is cleared before the next case.
    lua_settop(L, 0);
    const auto lines = trace.Lines();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0], std::string(c.name) + " を開けませんでした。");
  }
}

// globalData.lua raises and is traced once, and the other three run in order, giving "esc" and a
// count of 3. Culc, defined by the patch-folder file, is then reached through the call thread:
// Culc(4) is 8.
TEST(LuaFiles, ProgramFilesRunInOrderOnTheLineThread) {
  GameFolder game({{"eventProg.lua", "order = 'e'"},
                   {"globalData.lua", "error('bad global data')"},
                   {"simuParamTable.lua", "order = order .. 's'"}},
                  {{"patch/culculate.lua", "order = order .. 'c' function Culc(a) return a * 2 end"}});
  script::C_LuaHost host;
  host.CreateThreads();
  TraceCapture trace;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(script::RunProgramFiles(host), 3);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(trace.Lines().size(), 1u);
  EXPECT_EQ(script::ReadGlobalString(host.mainState(), "order"), "esc");
  EXPECT_EQ(lua_gettop(host.lineThread()), 0);
  lua_State* T = host.BeginCall("Culc");  // visible from the other threads
  lua_pushnumber(T, 4);
  ASSERT_TRUE(host.FinishCall(1, 1));
  EXPECT_EQ(lua_tonumber(T, -1), 8);
  host.EndCall();
}

}  // namespace
}  // namespace serenade::testing
