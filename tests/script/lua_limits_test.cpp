// Lua from a game folder runs under bounds: a run that goes on too long is
// stopped (however it tries to catch the stop) and the next line runs; a
// state that allocates without end meets a memory error at its cap; a quit
// request ends a runaway line. Time here is a counting clock, so the tests
// take a bounded number of steps, whatever the machine.
#include "script/lua_limits.h"

#include <gtest/gtest.h>

#include <string>

#include "host_test_support.h"
#include "script/lua_host.h"
#include "script/settings_script.h"

namespace serenade::testing {
namespace {

int CountLines(const TraceCapture& trace, const std::string& text) {
  int count = 0;
  for (const std::string& line : trace.Lines()) count += line.find(text) != std::string::npos;
  return count;
}

using script::C_LuaHost;
using script::LuaLimitSettings;
using script::ResumeStatus;

// Every reading of the clock (one per check, every 10,000 instructions)
// is ten milliseconds later.
LuaLimitSettings CountingClock(std::uint64_t* ms) {
  LuaLimitSettings s;
  s.clock = [ms] { return *ms += 10; };
  return s;
}

TEST(LuaLimits, ARunawayLineIsStoppedHoweverItCatchesTheStop) {
  const char* runaways[] = {
      "while true do end",
      "local function r() return r() end r()",
      "local f = loadstring('while true do end') while true do pcall(f) end",
      // A message handler runs with the hook off when the error comes from
      // the hook: it must not be called for a stop.
      "local f = loadstring('while true do end') while true do xpcall(f, f) end",
      "local f = loadstring('while true do end') while true do coroutine.resume(coroutine.create(f)) end",
      "local f = coroutine.wrap(function() while true do coroutine.yield() end end) while true do f() end",
      "local t = {} for i = 1, 100 do t[i] = i end while true do table.sort(t, function(a, b) return a > b end) end",
      "while true do string.gsub('abc', '%w', function(c) return c end) end",
  };
  for (const char* line : runaways) {
    SCOPED_TRACE(line);
    std::uint64_t ticks = 0;
    C_LuaHost host(CountingClock(&ticks));
    host.CreateThreads();
    std::string error;
    EXPECT_EQ(host.RunLine(line, &error), ResumeStatus::Failed);
    EXPECT_NE(error.find("ran for more than 1000 ms and was stopped"), std::string::npos) << error;
    // The run ended at the first check after its second was up.
    EXPECT_LE(ticks, 1030u);
    EXPECT_EQ(host.RunLine("after = 1", &error), ResumeStatus::Finished) << error;
    EXPECT_EQ(host.limits().stopping(), script::LuaStop::None);
  }
}

TEST(LuaLimits, ALineThatAllocatesWithoutEndMeetsTheMemoryCap) {
  LuaLimitSettings settings;
  settings.memoryLimit = 8u << 20;
  C_LuaHost host(settings);
  host.CreateThreads();
  const char* hogs[] = {
      "local t = {} while true do t[#t + 1] = string.rep('x', 65536) .. #t end",
      "kept = {} while true do kept[#kept + 1] = {1, 2, 3, 4, 5, 6, 7, 8} end",
      "local s = 'x' while true do s = s .. s end",
  };
  for (const char* line : hogs) {
    SCOPED_TRACE(line);
    std::string error;
    EXPECT_EQ(host.RunLine(line, &error), ResumeStatus::Failed);
    EXPECT_NE(error.find("not enough memory"), std::string::npos) << error;
    EXPECT_LE(host.limits().peakBytes(), settings.memoryLimit + settings.memoryLimit / 16);
    EXPECT_GT(host.limits().refusedAllocations(), 0);
    host.RunLine("kept = nil");
    EXPECT_EQ(host.RunLine("after = string.rep('y', 1000)", &error), ResumeStatus::Finished) << error;
  }
  // What the lines dropped was collected once they failed (the next run
  // does not start at the cap).
  EXPECT_LT(host.limits().bytesInUse(), settings.memoryLimit / 2);
}

TEST(LuaLimits, AQuitRequestStopsARunawayLineButNotAShortOne) {
  std::uint64_t ticks = 0;
  bool quit = false;
  int asked = 0;
  LuaLimitSettings settings = CountingClock(&ticks);
  settings.quitRequested = [&] {
    ++asked;
    return quit;
  };
  C_LuaHost host(settings);
  host.CreateThreads();
  // A line that ends within 100 ms is never asked.
  EXPECT_EQ(host.RunLine("for i = 1, 50000 do end"), ResumeStatus::Finished);
  EXPECT_EQ(asked, 0);
  // Without a request a long line runs on to its time budget; with one it
  // ends at the next question.
  std::string error;
  EXPECT_EQ(host.RunLine("while true do end", &error), ResumeStatus::Failed);
  EXPECT_NE(error.find("1000 ms"), std::string::npos) << error;
  EXPECT_GT(asked, 0);
  quit = true;
  ticks = 0;
  EXPECT_EQ(host.RunLine("while true do end", &error), ResumeStatus::Failed);
  EXPECT_NE(error.find("the program is ending"), std::string::npos) << error;
  EXPECT_LE(ticks, 130u);
}

TEST(LuaLimits, SettingsScriptsProgramFilesAndLuaProgramsAreBoundedToo) {
  GameFolder folder({{"loop.lua", "while true do end"}, {"eventProg.lua", "while true do end"},
                     {"globalData.lua", "g_Read = 1"}},
                    {});
  TraceCapture trace;
  std::uint64_t ticks = 0;
  script::C_SettingsState settings(CountingClock(&ticks));
  EXPECT_FALSE(settings.RunFile("loop.lua"));
  EXPECT_LE(ticks, 1030u);
  EXPECT_EQ(CountLines(trace, "loop.lua"), 1);

  ticks = 0;
  C_LuaHost host(CountingClock(&ticks));
  host.CreateThreads();
  // The stopped file is reported and the next one still runs.
  EXPECT_EQ(script::RunProgramFiles(host), 1);
  EXPECT_EQ(script::ReadGlobalInteger(host.mainState(), "g_Read"), 1);
  EXPECT_EQ(CountLines(trace, "eventProg.lua"), 1);
}

TEST(LuaLimits, TheLoopPointReaderKeepsItsInstructionLimit) {
  LuaLimitSettings settings;
  settings.timeBudgetMs = 0;
  settings.instructionLimit = 1'000'000;
  script::LuaLimits limits(settings);
  lua_State* L = limits.NewState();
  ASSERT_TRUE(L);
  ASSERT_EQ(luaL_loadstring(L, "local n = 0 while true do n = n + 1 end"), 0);
  EXPECT_NE(script::LimitedPCall(L, 0, 0), 0);
  EXPECT_NE(std::string(lua_tostring(L, -1)).find("1000000 instructions"), std::string::npos);
  ASSERT_EQ(luaL_loadstring(L, "for i = 1, 10000 do end"), 0);
  EXPECT_EQ(script::LimitedPCall(L, 0, 0), 0);  // a new run has its own count
  lua_close(L);
}

}  // namespace
}  // namespace serenade::testing
