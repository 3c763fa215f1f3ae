// The game's scripts keep what they need and lose what reaches outside the
// game: each removed function raises an error naming it, with a trace line
// giving the script position; files are read only inside the game folder;
// nothing outside the folder changes. lua_full_library gives everything back.
#include "script/lua_sandbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host_test_support.h"
#include "script/lua_host.h"
#include "script/settings_script.h"

namespace serenade::testing {
namespace {

// Counts the trace lines that contain text anywhere, so a check can require a refusal to be traced
// exactly once.
int CountLines(const TraceCapture& trace, const std::string& text) {
  int count = 0;
  for (const std::string& line : trace.Lines()) count += line.find(text) != std::string::npos;
  return count;
}

using script::C_LuaHost;
using script::ResumeStatus;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A game folder with a marker file beside it, and the process inside the
// folder (as the engine runs).
class SandboxTest : public ::testing::Test {
 protected:
  // The first list goes in the package and the second in loose files. The marker sits in the game
  // folder's parent, escape.txt links to it from inside, and pipe.txt is a named pipe. The working
  // directory is saved before moving into the folder, so the destructor can restore it.
  SandboxTest()
      : folder_({{"helper.lua", "return {twice = function(x) return 2 * x end}"}},
                {{"data/notes.txt", "first\nsecond\n"}, {"lib/util.lua", "return 'util'"},
                 {"chunk.lua", "return 40 + 2"}, {"evil.lua", "os.remove('../marker.txt')"},
                 {"fine.lua", "g_Value = 3"}}) {
    // The marker is beside the folder, not in it, so reaching it needs a path that leads out.
    marker_ = std::filesystem::path(folder_.dir()).parent_path().string() + "/marker.txt";
    std::ofstream(marker_) << "untouched";
    std::filesystem::create_symlink(marker_, folder_.dir() + "/escape.txt");
    ::mkfifo((folder_.dir() + "/pipe.txt").c_str(), 0600);
    previous_ = std::filesystem::current_path();
    // From here on, relative paths in the lines, such as data/notes.txt, resolve against the game
    // folder.
    std::filesystem::current_path(folder_.dir());
  }
  ~SandboxTest() override { std::filesystem::current_path(previous_); }

  // A host whose state reads below the game folder.
  static script::LuaLimitSettings Rules(bool full = false) {
    script::LuaLimitSettings s;
    s.fullLibrary = full;
    return s;
  }

  GameFolder folder_;
  std::string marker_;
  std::filesystem::path previous_;
};

// Every removed function, and io.open with a writing mode, must fail with a message naming it and
// write one trace line. Afterwards the marker is unchanged and no moved copy exists.
TEST_F(SandboxTest, RemovedFunctionsRaiseAnErrorNamingThemAndTouchNothing) {
  C_LuaHost host(Rules());
  host.CreateThreads();
  TraceCapture trace;
  // m is the marker path quoted as a Lua string literal.
  const std::string m = "'" + marker_ + "'";
  struct Case {
    std::string line;
    const char* name;
  };
  const Case cases[] = {
      {"os.execute('echo x > ' .. " + m + ")", "os.execute"},
      {"io.popen('echo x > ' .. " + m + ")", "io.popen"},
      {"os.remove(" + m + ")", "os.remove"},
      {"os.rename(" + m + ", " + m + " .. '.moved')", "os.rename"},
      {"os.exit(7)", "os.exit"},
      {"os.tmpname()", "os.tmpname"},
      {"os.getenv('HOME')", "os.getenv"},
      {"os.setlocale('C')", "os.setlocale"},
      {"io.open(" + m + ", 'w')", "io.open with mode \"w\""},
      {"io.open('data/notes.txt', 'a')", "io.open with mode \"a\""},
      {"io.open('data/notes.txt', 'r+')", "io.open with mode \"r+\""},
      {"io.output(" + m + ")", "io.output with a file name"},
      {"io.tmpfile()", "io.tmpfile"},
      {"package.loadlib('libc.so.6', 'system')", "package.loadlib"},
      {"debug.sethook()", "debug.sethook"},
      {"debug.getregistry()", "debug.getregistry"},
      {"debug.setmetatable(1, {})", "debug.setmetatable"},
      {"newproxy(true)", "newproxy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string error;
    EXPECT_EQ(host.RunLine(c.line, &error), ResumeStatus::Failed);
    EXPECT_NE(error.find(std::string(c.name) + " is not available to game scripts"), std::string::npos) << error;
    // The trace line gives the script position (the line is the chunk).
    EXPECT_EQ(CountLines(trace, std::string("]:1: ") + c.name), 1);
  }
  EXPECT_EQ(ReadText(marker_), "untouched");
  EXPECT_FALSE(std::filesystem::exists(marker_ + ".moved"));
  // No C module can be reached through the searchers either.
  std::string error;
  // Lua 5.1 starts package.loaders with four searchers. The line asserts that only one is left,
  // whatever package.cpath says.
  EXPECT_EQ(host.RunLine("package.cpath = '/usr/lib/?.so' local n = #package.loaders assert(n == 1)", &error),
            ResumeStatus::Finished)
      << error;
}

// Each line asserts that a kept function still behaves normally, and each must finish. They cover
// time and date, traceback, string, math and table, protected calls, loadstring, gsub with a
// pattern, coroutines and writing to stdout.
TEST_F(SandboxTest, WhatScriptsNeedStays) {
  C_LuaHost host(Rules());
  host.CreateThreads();
  const char* lines[] = {
      "assert(type(os.time()) == 'number' and type(os.clock()) == 'number')",
      "assert(os.date('%Y', 0) == '1970' and os.difftime(10, 4) == 6)",
      "assert(type(debug.traceback()) == 'string')",
      "assert(string.format('%03d', 7) == '007' and math.floor(2.5) == 2 and table.concat({1, 2}, ',') == '1,2')",
      "assert(select(2, pcall(error, 'e')) == 'e' and select(2, xpcall(error, function(m) return 'h' end)) == 'h')",
      "assert(loadstring('return 1 + 1')() == 2)",
      "assert(select(1, ('abc'):gsub('%w', '%0%0')) == 'aabbcc')",
      "local co = coroutine.wrap(function() coroutine.yield(5) end) assert(co() == 5)",
      "io.write('') assert(io.type(io.stdout) == 'file')",
      // Reading the default input never waits on the terminal.
      "assert(io.read('*l') == nil and io.stdin:read('*a') == '')",
  };
  for (const char* line : lines) {
    std::string error;
    EXPECT_EQ(host.RunLine(line, &error), ResumeStatus::Finished) << line << ": " << error;
  }
}

// ok marks whether the line finishes. Refused io.open and loadfile calls return nil and a message,
// which the line asserts, so those lines finish. io.lines, io.input and dofile raise instead, so
// those lines fail. Paths inside the folder may be relative, absolute or use backslashes.
TEST_F(SandboxTest, FilesAreReadOnlyInsideTheGameFolder) {
  C_LuaHost host(Rules());
  host.CreateThreads();
  TraceCapture trace;
  const std::string inside = folder_.dir() + "/data/notes.txt";
  struct Case {
    std::string line;
    bool ok;
  };
  const Case cases[] = {
      {"local f = io.open('data/notes.txt') assert(f:read('*l') == 'first') f:close()", true},
      {"local f = io.open('" + inside + "', 'rb') assert(f:read('*a') == 'first\\nsecond\\n') f:close()", true},
      {"local f = io.open('data\\\\notes.txt') assert(f) f:close()", true},  // the game's own separators
      {"local n = 0 for l in io.lines('data/notes.txt') do n = n + 1 end assert(n == 2)", true},
      {"assert(dofile('chunk.lua') == 42 and loadfile('chunk.lua')() == 42)", true},
      {"local f, m = io.open('../marker.txt') assert(not f and m:find('outside the game folder'))", true},
      {"local f, m = io.open('" + marker_ + "') assert(not f)", true},
      {"local f, m = io.open('escape.txt') assert(not f and m:find('outside'))", true},  // a link leading out
      {"local f, m = io.open('/etc/passwd') assert(not f)", true},
      // A named pipe would block the open: it is no regular file.
      {"local f, m = io.open('pipe.txt') assert(not f and m:find('not a regular file'))", true},
      {"local f, m = loadfile('../marker.txt') assert(not f and m:find('outside'))", true},
      {"io.lines('../marker.txt')", false},
      {"io.input('../marker.txt')", false},
      {"dofile('/etc/passwd')", false},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(host.RunLine(c.line, &error), c.ok ? ResumeStatus::Finished : ResumeStatus::Failed)
        << c.line << ": " << error;
  }
  // Each refusal wrote its trace line, naming the function and the path.
  EXPECT_EQ(CountLines(trace, "io.open(\"../marker.txt\") refused: outside the game folder"), 1);
  EXPECT_EQ(CountLines(trace, "io.open(\"pipe.txt\") refused: not a regular file"), 1);
  EXPECT_EQ(CountLines(trace, "dofile(\"/etc/passwd\") refused"), 1);
  EXPECT_EQ(ReadText(marker_), "untouched");
}

// require finds the package copy of helper and caches it, and maps lib.util to the loose
// lib/util.lua. It fails on a missing name or one outside the folder, and it still honours
// package.preload.
TEST_F(SandboxTest, RequireLoadsTheGamesOwnLuaFiles) {
  C_LuaHost host(Rules());
  host.CreateThreads();
  const char* lines[] = {
      "assert(require('helper').twice(4) == 8)",              // from the package
      "assert(require('helper') == require('helper'))",       // loaded once
      "assert(require('lib.util') == 'util')",                // a loose file in a folder
      "assert(not pcall(require, 'missing'))",
      "assert(not pcall(require, '../marker'))",              // outside the folder
      "package.preload.pre = function() return 'pre' end assert(require('pre') == 'pre')",
  };
  for (const char* line : lines) {
    std::string error;
    EXPECT_EQ(host.RunLine(line, &error), ResumeStatus::Finished) << line << ": " << error;
  }
}

// For each setting, "return 7" is compiled and dumped to bytes in code. The bytes are then loaded
// three ways: loadstring, load with a reader that returns them once, and loadstring of
// string.dump. The restricted set refuses all three, and LoadGameChunk refuses the bytes. With the
// full libraries everything loads and returns 7.
TEST_F(SandboxTest, PrecompiledChunksAreRefusedUnlessTheFullLibrariesAreOn) {
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full libraries" : "safe set");
    C_LuaHost host(Rules(full));
    host.CreateThreads();
    lua_State* L = host.mainState();
    ASSERT_EQ(luaL_loadstring(L, "return 7"), 0);
    std::string bytecode;
    // The writer appends each piece to the string and returns 0, so dumping continues.
    lua_dump(
        L,
        [](lua_State*, const void* p, std::size_t size, void* out) {
          static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
          return 0;
        },
        &bytecode);
    // The compiled function is popped, so only the bytes are stored as the global code.
    lua_pop(L, 1);
    lua_pushlstring(L, bytecode.data(), bytecode.size());
    lua_setglobal(L, "code");
    std::string error;
    const char* lines[] = {"assert(loadstring(code)() == 7)",
                           "local done = false assert(load(function() if done then return nil end done = true "
                           "return code end)() == 7)",
                           "assert(loadstring(string.dump(function() return 7 end))() == 7)"};
    // Each line must fail under the restricted set and finish with the full libraries.
    for (const char* line : lines)
      EXPECT_EQ(host.RunLine(line, &error), full ? ResumeStatus::Finished : ResumeStatus::Failed) << line;
    // The engine's own loading of game text refuses them the same way.
    EXPECT_EQ(script::LoadGameChunk(L, bytecode, "=code") == 0, full);
    lua_settop(L, 0);
  }
}

// The full libraries restore os.getenv, debug.getregistry and writing with io.open, here inside
// the folder. The 2^30-byte string.rep fails inside pcall, so the line still finishes while the
// peak stays under kGameLuaMemoryLimit plus a sixteenth.
TEST_F(SandboxTest, TheFullLibrariesComeBackWhenAskedFor) {
  C_LuaHost host(Rules(true));
  host.CreateThreads();
  const std::string inside = folder_.dir() + "/written.txt";
  std::string error;
  EXPECT_EQ(host.RunLine("assert(os.getenv('PATH')) assert(debug.getregistry())", &error), ResumeStatus::Finished)
      << error;
  EXPECT_EQ(host.RunLine("local f = io.open('" + inside + "', 'w') f:write('ok') f:close()", &error),
            ResumeStatus::Finished)
      << error;
  EXPECT_EQ(ReadText(inside), "ok");
  // The run limits hold either way.
  EXPECT_EQ(host.RunLine("pcall(string.rep, 'x', 2 ^ 30)", &error), ResumeStatus::Finished) << error;
  EXPECT_LT(host.limits().peakBytes(), script::kGameLuaMemoryLimit + script::kGameLuaMemoryLimit / 16);
}

// The settings state gets the restricted set. evil.lua's os.remove makes RunFile fail with one
// trace line, and the marker survives. After fine.lua runs, a protected call of os.execute still
// fails.
TEST_F(SandboxTest, SettingsScriptsGetTheSafeSetAndTheirFailureIsReported) {
  TraceCapture trace;
  script::C_SettingsState state;
  EXPECT_FALSE(state.RunFile("evil.lua"));
  EXPECT_EQ(CountLines(trace, "os.remove is not available to game scripts"), 1);
  EXPECT_EQ(ReadText(marker_), "untouched");
  // Running a loose file opens the libraries once more: still the safe set.
  EXPECT_TRUE(state.RunFile("fine.lua"));
  EXPECT_EQ(state.Integer("g_Value"), 3);
  lua_getglobal(state.state(), "os");
  lua_getfield(state.state(), -1, "execute");
  lua_pushliteral(state.state(), "true");
  EXPECT_NE(lua_pcall(state.state(), 1, 0, 0), 0);
}

// The matcher refuses the deeply nested pattern with an error instead of running out of C stack.
TEST_F(SandboxTest, APatternTooDeepForTheMatchersStackIsRefused) {
  C_LuaHost host(Rules());
  host.CreateThreads();
  std::string error;
  // 300,000 nested repetitions ran the matcher out of C stack.
  EXPECT_EQ(host.RunLine("local s = string.rep('a', 300000) s:find(string.rep('a?', 300000))", &error),
            ResumeStatus::Failed);
  // Passing true as find's fourth argument makes a plain search, which has no nesting depth, so
  // the same long text is found.
  EXPECT_NE(error.find("pattern too complex"), std::string::npos) << error;
  // Long plain searches and ordinary patterns are untouched.
  EXPECT_EQ(host.RunLine("local s = string.rep('a?', 300000) assert(s:find(s, 1, true) == 1) "
                         "assert(('a1b2'):gsub('%d', '') == 'ab')",
                         &error),
            ResumeStatus::Finished)
      << error;
}

}  // namespace
}  // namespace serenade::testing
