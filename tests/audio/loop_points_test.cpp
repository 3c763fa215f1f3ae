/*
 * Checks that ReadLoopPoints runs a loop-point script and reads LoopStartTime and LoopEndTime as
 * numbers, giving -1 for each one that is missing or not a number. It also checks that a script
 * that fails, never ends or grows without bound returns an error message that names the file.
 */
#include "audio/loop_points.h"

#include <gtest/gtest.h>

namespace serenade::audio {
namespace {

TEST(LoopPoints, ReadFromTheScriptOrMinusOne) {
  struct Case {
    const char* script;
    double start;
    double end;
    bool error;
  };
  // Each case gives the expected start, end and whether an error text appears. A numeric string
  // such as '4.5' counts as a number, while a table, a boolean or 'soon' reads as -1. On an error
  // both values stay -1, even when LoopStartTime was assigned before the failing statement.
  const Case cases[] = {
      {"LoopStartTime = 10\nLoopEndTime = 60\n", 10, 60, false},
      {"LoopStartTime = 1.25 LoopEndTime = 2.5", 1.25, 2.5, false},
      {"LoopEndTime = 30", -1, 30, false},
      {"LoopStartTime = '4.5'  LoopEndTime = 'soon'", 4.5, -1, false},
      {"LoopStartTime = {}  LoopEndTime = true", -1, -1, false},
      {"local t = 12 LoopStartTime = t * 2 LoopEndTime = math.floor(70.7)", 24, 70, false},
      {"", -1, -1, false},
      {"LoopStartTime = = 3", -1, -1, true},
      {"LoopStartTime = 3 error('stop')", -1, -1, true},
      // Hostile files end with an error instead of hanging or eating memory.
      {"LoopStartTime = 3 while true do end", -1, -1, true},
      {"LoopStartTime = 3 local s = 'x' while true do s = s .. s end", -1, -1, true},
      // A metatable on the globals that raises is still caught.
      {"setmetatable(_G, {__index = function() error('no') end})", -1, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::string error;
    const LoopPoints points = ReadLoopPoints(c.script, "bgm.ogg.lua", &error);
    EXPECT_DOUBLE_EQ(points.start, c.start);
    EXPECT_DOUBLE_EQ(points.end, c.end);
    EXPECT_EQ(!error.empty(), c.error) << error;
  }
}

TEST(LoopPoints, ErrorsNameTheFile) {
  std::string error;
  ReadLoopPoints("x = = 1", "track01.ogg.lua", &error);
  EXPECT_NE(error.find("track01.ogg.lua"), std::string::npos) << error;
}

}  // namespace
}  // namespace serenade::audio
