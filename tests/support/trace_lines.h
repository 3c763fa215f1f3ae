#pragma once
// The trace lines written while an object lives (for tests of modules
// that report refusals in the trace).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/debug_output.h"

namespace serenade::testing {

class TraceLines {
 public:
  TraceLines() {
    static int count = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised tests have "/" in their names: it must not make folders.
    std::string name = std::string(info ? info->test_suite_name() : "x") + "." + (info ? info->name() : "x");
    for (char& c : name)
      if (c == ':' || c == '/') c = '_';
    path_ = std::string(SERENADE_TEST_SCRATCH) + "/lines-" + name + "." + std::to_string(++count) + ".txt";
    std::filesystem::create_directories(SERENADE_TEST_SCRATCH);
    std::filesystem::remove(path_);
    platform::SetDebugOutputToStderr(false);
    platform::SetDebugOutputFile(path_);
  }
  ~TraceLines() {
    platform::SetDebugOutputFile("");
    platform::SetDebugOutputToStderr(true);
    std::filesystem::remove(path_);
  }
  TraceLines(const TraceLines&) = delete;
  TraceLines& operator=(const TraceLines&) = delete;

  std::vector<std::string> All() const {
    std::ifstream in(path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The lines holding every one of the texts.
  std::vector<std::string> With(std::initializer_list<std::string> texts) const {
    std::vector<std::string> out;
    for (const std::string& line : All()) {
      bool all = true;
      for (const std::string& t : texts) all = all && line.find(t) != std::string::npos;
      if (all) out.push_back(line);
    }
    return out;
  }

 private:
  std::string path_;
};

}  // namespace serenade::testing
