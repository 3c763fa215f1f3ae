#pragma once
// Shared set-up for the Lua host tests: a game folder with a package and
// patch folders, a host with the flag functions registered, and a reader
// for the trace lines a test produced.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "platform/debug_output.h"
#include "script/flag_functions.h"
#include "script/flag_store.h"
#include "script/lua_api.h"
#include "script/lua_host.h"
#include "support/scratch_dir.h"
#include "tools/serenade-pkg/pkg_tool.h"

namespace serenade::testing {

// A scratch game folder: `packed` files go into data.pkg, `loose` files are
// written as they are (relative paths such as "patch01/a.lua"); the file
// layer is installed for the life of the object.
class GameFolder {
 public:
  GameFolder(const std::map<std::string, std::string>& packed, const std::map<std::string, std::string>& loose) {
    std::filesystem::create_directories(scratch_.path() / "game");
    if (!packed.empty()) {
      for (const auto& [name, bytes] : packed) scratch_.Write("pack_src/" + name, bytes);
      const auto report = pkgtool::Pack(scratch_.str() + "/pack_src", scratch_.str() + "/game/data.pkg",
                                        archive::kDefaultScrambleMask);
      EXPECT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors[0]);
    }
    for (const auto& [path, bytes] : loose) scratch_.Write("game/" + path, bytes);
    const auto failure = archive_.OpenPackages(scratch_.str() + "/game");
    EXPECT_EQ(failure.error, archive::PackageError::None);
    archive_.ScanLooseFiles(scratch_.str() + "/game");
    archive::SetFileLayer(&archive_);
  }
  ~GameFolder() { archive::SetFileLayer(nullptr); }

  std::string dir() const { return scratch_.str() + "/game"; }
  const archive::C_Archive& archive() const { return archive_; }

 private:
  ScratchDir scratch_;
  archive::C_Archive archive_;
};

// Collects the trace lines written while it lives.
class TraceCapture {
 public:
  // One file per test and capture: ctest may run the cases in parallel.
  TraceCapture() {
    static int count = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::string(SERENADE_TEST_SCRATCH) + "/trace-" + (info ? info->test_suite_name() : "x") + "." +
            (info ? info->name() : "x") + "." + std::to_string(++count) + ".txt";
    std::filesystem::create_directories(SERENADE_TEST_SCRATCH);
    std::filesystem::remove(path_);
    platform::SetDebugOutputFile(path_);
  }
  ~TraceCapture() {
    platform::SetDebugOutputFile("");
    std::filesystem::remove(path_);
  }

  std::vector<std::string> Lines() const {
    std::ifstream in(path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::string path_;
};

// A host with its threads, the flag functions registered, and a stage
// context with a flag store and fast variables bound to it.
class HostFixture : public ::testing::Test {
 protected:
  HostFixture() {
    script::flags::registerLuaFunctions(api_);
    api_.RegisterScriptFunctions(host_.mainState());
    host_.CreateThreads();
    stage_.flags = &store_;
    stage_.fast = &fast_;
    script::BindStageContext(host_.mainState(), &stage_);
  }

  script::ResumeStatus Run(const std::string& line) { return host_.RunLine(line); }

  // Evaluates a Lua expression on the line thread and returns it as Lua
  // writes it ("" for nil).
  std::string Eval(const std::string& expression) {
    lua_State* L = host_.mainState();
    lua_pushnil(L);
    lua_setglobal(L, "__result");
    EXPECT_EQ(host_.RunLine("__result = " + expression), script::ResumeStatus::Finished) << expression;
    lua_getglobal(L, "__result");
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    std::string value = text ? std::string(text, length) : std::string();
    lua_pop(L, 1);
    return value;
  }
  double EvalNumber(const std::string& expression) {
    lua_State* L = host_.mainState();
    EXPECT_EQ(host_.RunLine("__result = " + expression), script::ResumeStatus::Finished) << expression;
    lua_getglobal(L, "__result");
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
  }

  script::C_LuaHost host_;
  script::LuaApi api_;
  script::C_FlagStore store_;
  script::C_FastVariables fast_;
  script::StageContext stage_;
};

}  // namespace serenade::testing
