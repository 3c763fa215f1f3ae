#pragma once
// Collects the debug trace lines written while it lives (and keeps them off
// stderr). One file per test and capture: ctest may run cases in parallel.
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
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "x";
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::string(SERENADE_TEST_SCRATCH) + "/trace-" + name + "." + std::to_string(++count) + ".txt";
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

  std::vector<std::string> Lines() const {
    std::ifstream in(path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Whether some line contains `text`.
  bool Contains(const std::string& text) const {
    for (const auto& line : Lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  std::string path_;
};

}  // namespace serenade::testing
