/*
 * Checks the function table the flag module registers through LuaApi. Its names must match
 * kFlagFunctionNames exactly and be C functions on every host thread, a name added twice must
 * abort, and argument errors and positions are checked from the script side. Each test builds a
 * fresh HostFixture, so lines run on the host's line thread against that fixture's own flag store
 * and fast variables.
 */
#include "script/lua_api.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host_test_support.h"

namespace serenade::testing {
namespace {

using script::LuaThread;
using script::ResumeStatus;

// The functions the flag module owns, letter for letter.
const char* const kFlagFunctionNames[] = {
    "ScSetFastIntVar",     "ScGetFastIntVar",        "ScSetFastDblVar",        "ScGetFastDblVar",
    "ScSetFastStrVar",     "ScGetFastStrVar",        "ScSetFastSubStrVar",     "ScGetFastSubStrVar",
    "ScSetFastCharVar",    "ScGetFastCharVar",       "ScSetTempFlag",          "ScGetTempFlagNum",
    "ScGetTempFlagStr",    "ScSetEventFlag",         "ScSetEventFlagNotExist", "ScGetEventFlagNum",
    "ScGetEventFlagStr",   "ScSetSystemFlag",        "ScSetSystemFlagNotExist", "ScGetSystemFlagNum",
    "ScGetSystemFlagStr",  "ScSetFlag",              "ScGetFlagNum",           "ScGetFlagStr",
    "ScGetSavedFlagNum",   "ScGetSavedFlagStr",      "ScCheckExistFlag",       "ScCreateArrayFlag",
    "ScEraseFlag",         "ScCulcNumberDigit",      "ScGetMutiByteFromNo",    "ScResetSubquestFlag",
};

class LuaApiTest : public HostFixture {};

TEST_F(LuaApiTest, EveryRegisteredNameIsAFunctionOnEveryThread) {
  std::set<std::string> registered;
  for (const script::LuaFunctionEntry& entry : api_.entries()) registered.insert(entry.name);
  // The set comparison checks the names, and the size comparison below catches a name present
  // twice in the entries.
  EXPECT_EQ(registered, std::set<std::string>(std::begin(kFlagFunctionNames), std::end(kFlagFunctionNames)));
  EXPECT_EQ(api_.size(), registered.size());
  for (LuaThread which : {LuaThread::ScriptFile, LuaThread::Line, LuaThread::Call}) {
    lua_State* T = host_.thread(which);
    for (const script::LuaFunctionEntry& entry : api_.entries()) {
      lua_getglobal(T, entry.name);
      EXPECT_TRUE(lua_iscfunction(T, -1)) << entry.name;
      lua_pop(T, 1);
    }
  }
  // Threads made later (a mended line thread) see them too.
  Run("error('x')");
  // lineThread() is called again after the failed line rather than reusing the handle from the
  // loop.
  lua_getglobal(host_.lineThread(), "ScSetFlag");
  EXPECT_TRUE(lua_iscfunction(host_.lineThread(), -1));
  lua_pop(host_.lineThread(), 1);
}

TEST_F(LuaApiTest, ANameRegisteredTwiceStopsTheProgram) {
  // The death check runs the call in a child process and matches the message it prints.
  EXPECT_DEATH(api_.Add("ScSetFlag", [](lua_State*) { return 0; }), "ScSetFlag is registered twice");
}

TEST_F(LuaApiTest, BadArgumentsAbandonOnlyTheirLine) {
  struct BadCase {
    const char* line;
    const char* messagePart;
  };
  const BadCase cases[] = {
      {"ScSetFlag('T_A')", "bad argument #2 to 'ScSetFlag' (value expected)"},
      {"local name, value = 'T_Leak', 1; ScSetFlag(name)", "(value expected)"},
      {"ScCreateArrayFlag('E_B', 3, 0)", "bad argument #4 to 'ScCreateArrayFlag' (value expected)"},
      {"ScCulcNumberDigit(5)", "(value expected)"},
      {"ScGetMutiByteFromNo()", "bad argument #1 to 'ScGetMutiByteFromNo' (value expected)"},
      {"ScGetFlagNum({})", "bad argument #1 to 'ScGetFlagNum' (string expected, got table)"},
      {"ScSetFastIntVar('x', 1)", "bad argument #1 to 'ScSetFastIntVar' (number expected, got string)"},
      {"ScSetFastStrVar(1, nil)", "(string expected, got nil)"},
  };
  for (const BadCase& c : cases) {
    std::string error;
    // Each bad call must fail with the given message part.
    EXPECT_EQ(host_.RunLine(c.line, &error), ResumeStatus::Failed) << c.line;
    EXPECT_NE(error.find(c.messagePart), std::string::npos) << c.line << " -> " << error;
    // The next valid line on the same host must still finish, and T_Next is erased so every
    // iteration starts clean.
    EXPECT_EQ(Run("ScSetFlag('T_Next', 1)"), ResumeStatus::Finished) << c.line;
    store_.EraseFlag("T_Next");
  }
  EXPECT_FALSE(store_.FlagExists("T_Leak"));
  EXPECT_FALSE(store_.FlagExists("T_A"));
  // Failed calls store nothing, not even the first element of the array ScCreateArrayFlag would
  // have made.
  EXPECT_FALSE(store_.FlagExists("E_B[0]"));
}

TEST_F(LuaApiTest, ArgumentsCountFromTheLastOne) {
  // Only the trailing arguments count: the extra leading 'ignored' never becomes a flag.
  Run("ScSetFlag('ignored', 'T_A', 4)");
  EXPECT_EQ(store_.GetNumber("T_A"), 4);
  EXPECT_FALSE(store_.FlagExists("ignored"));
  EXPECT_EQ(EvalNumber("ScGetFlagNum('junk', 'T_A')"), 4);
  // Numeric texts are numbers to the standard checks.
  Run("ScSetFastIntVar('5', '6')");
  // The strings '5' and '6' pass the number checks, so fast int slot 5 holds 6.
  EXPECT_EQ(fast_.GetInt(5), 6);
}

}  // namespace
}  // namespace serenade::testing
