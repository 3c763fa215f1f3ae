// Trace lines held on one thread: kept in order and written later, while
// other threads' lines go out at once.
#include "base/trace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_output.h"
#include "support/scratch_dir.h"

namespace serenade {
namespace {

class TraceFile {
 public:
  TraceFile() : path_(dir_.str() + "/trace.txt") {
    platform::SetDebugOutputToStderr(false);
    platform::SetDebugOutputFile(path_);
  }
  ~TraceFile() {
    platform::SetDebugOutputFile("");
    platform::SetDebugOutputToStderr(true);
  }
  std::vector<std::string> Lines() const {
    std::ifstream in(path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  testing::ScratchDir dir_;
  std::string path_;
};

TEST(Trace, AHeldThreadKeepsItsLinesUntilTheyAreWritten) {
  TraceFile file;
  std::vector<std::string> held;
  std::thread worker([&] {
    TraceHold hold;
    Trace("ahead %d", 1);
    Trace("ahead %d", 2);
    held = hold.Take();
    Trace("ahead %d", 3);  // kept again, and dropped with the hold
  });
  worker.join();
  Trace("main");
  EXPECT_EQ(held, (std::vector<std::string>{"ahead 1", "ahead 2"}));
  EXPECT_EQ(file.Lines(), std::vector<std::string>{"main"});
  WriteTraceLines(held);
  Trace("after");
  EXPECT_EQ(file.Lines(), (std::vector<std::string>{"main", "ahead 1", "ahead 2", "after"}));
}

}  // namespace
}  // namespace serenade
