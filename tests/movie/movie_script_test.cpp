// "PlayMovie" in a running script: the frame's lines end with a short wait
// that a click does not cut, and a movie that cannot be played is traced
// with its script line while the script goes on as if it had ended.
#include "archive/archive.h"
#include "movie/movie_player.h"
#include "script/event_harness.h"
#include "support/movie_fixtures.h"
#include "support/scratch_dir.h"

namespace serenade::movie {
namespace {

class MovieScript : public testing::EventFixture {
 protected:
  MovieScript() {
    registerCommands(exec_->commandTable());
    stage_.movie = &player_;
  }
  std::int64_t now_ = 1000;
  C_MoviePlayer player_{nullptr, nullptr, [this] { return now_; }};
};

TEST_F(MovieScript, AMovieEndsTheFrameAndABadOneIsTracedAndPassedOver) {
  testing::ScratchDir dir;
  const std::string clip = dir.str() + "/clip.mpg";
  ASSERT_EQ(testing::WriteClip(clip), "");
  dir.Write("notes.mpg", "not a movie\n");
  archive::C_Archive files;
  files.ScanLooseFiles(dir.str());
  archive::SetFileLayer(&files);
  Add("m.evt", "@[PlayMovie file=\"clip.mpg\" cancel=\"true\"]\n"
               "ScSetTempFlag(\"T_First\", 1)\n"
               "@[PlayMovie file=\"notes.mpg\"]\n"
               "@[PlayMovie file=\"missing.mpg\"]\n"
               "ScSetTempFlag(\"T_After\", 1)\n");
  testing::TraceCapture trace;
  Start("m.evt");
  Frame(true);  // the click does not cut the wait
  EXPECT_TRUE(player_.playing());
  EXPECT_TRUE(player_.skippable());
  EXPECT_EQ(Num("T_First"), 0) << "the movie's frame runs no further line";
  EXPECT_EQ(exec_->waitTime, 10);
  EXPECT_FALSE(exec_->waitTimeCancelable);
  player_.Skip();
  RunToEnd();
  EXPECT_EQ(Num("T_First"), 1);
  EXPECT_EQ(Num("T_After"), 1) << "the script went on past both bad movies";
  EXPECT_FALSE(player_.playing());
  EXPECT_EQ(testing::CountTraces(trace, "notes.mpg cannot be played"), 1);
  EXPECT_EQ(testing::CountTraces(trace, "movie: missing.mpg not found (m.evt line 4)"), 1);
  archive::SetFileLayer(nullptr);
}

}  // namespace
}  // namespace serenade::movie
