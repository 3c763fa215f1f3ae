// The movie player with clips made in the test: every picture shown once
// and in time, from a loose file and from inside a package; picture and
// sound together; skipping; the end; damaged, missing and foreign files,
// and names too long, never start or end cleanly; "PlayMovie".
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "archive/archive.h"
#include "audio/audio_fixtures.h"
#include "audio/sound_player.h"
#include "movie/movie_player.h"
#include "render/render_support.h"
#include "script/command_table.h"
#include "script/stage_context.h"
#include "support/movie_fixtures.h"
#include "support/package_builder.h"
#include "support/scratch_dir.h"

namespace serenade::movie {
namespace {

using testing::kClipFrames;
using testing::kClipRate;
using testing::Near;
using testing::QuarterColour;
using testing::ScratchDir;
using testing::TraceCapture;

constexpr std::uint32_t kMask = 0x51E2D3C4;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A game folder with the clip as a loose file and inside a package, and a
// sound player whose mixer the test pulls itself, block by block, the way
// an output device would.
class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing::WriteClip(dir_.str() + "/clip.mpg"), "");
    dir_.Write("pkg/packed.pkg",
               testing::BuildPackage({{"inside.mpg", ReadBytes(dir_.str() + "/clip.mpg")}}, kMask));
    dir_.Write("notes.mpg", std::string(3000, 'x') + "\nnot a movie at all\n");
    const std::string clip = ReadBytes(dir_.str() + "/clip.mpg");
    dir_.Write("cut.mpg", clip.substr(0, clip.size() / 2));
    ASSERT_EQ(files_.AddPackage(dir_.str() + "/pkg/packed.pkg").error, archive::PackageError::None);
    files_.ScanLooseFiles(dir_.str());
    archive::SetFileLayer(&files_);
  }
  void TearDown() override { archive::SetFileLayer(nullptr); }

  // One step of `ms`: the output takes that much sound, then the scene
  // polls the player. Returns the sound the step produced.
  std::vector<float> Step(C_MoviePlayer& player, int ms) {
    player.WaitForDecoder(ms + 40, 5000);
    now_ += ms;
    const long frames = static_cast<long>(kClipRate) * ms / 1000;
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    sound_.mixer().Render(out.data(), frames);
    player.Poll();
    return out;
  }

  ScratchDir dir_;
  archive::C_Archive files_{kMask};
  std::int64_t now_ = 1000;
  audio::C_SoundPlayer sound_{[this] { return now_; }, kClipRate, false};
  C_MoviePlayer::Clock clock_ = [this] { return now_; };
};

// Plays the movie to its end in 10 ms steps, noting the colour on show at
// each step and the whole sound.
struct Played {
  std::vector<int> quarterShown;  // per step: the quarter whose colour is on show, -1 none
  std::vector<float> sound;
  int steps = 0;
};

int QuarterOf(const platform::gfx::Image& image) {
  if (image.empty()) return -1;
  const std::uint8_t* p = image.Pixel(image.width / 2, image.height / 2);
  for (int q = 0; q < 4; ++q) {
    const testing::Rgb c = QuarterColour(q);
    if (Near(p[0], c.r, 30) && Near(p[1], c.g, 30) && Near(p[2], c.b, 30)) return q;
  }
  return -2;
}

TEST_F(MovieTest, EveryPictureShownOnceInTimeFromALooseFileAndFromAPackage) {
  for (const char* name : {"clip.mpg", "inside.mpg"}) {
    SCOPED_TRACE(name);
    C_MoviePlayer player(nullptr, &sound_, clock_);
    ASSERT_TRUE(player.Start(name, false));
    EXPECT_TRUE(player.playing());
    EXPECT_FALSE(player.frameReady());
    const int uploadsBefore = player.uploads();
    std::vector<double> shown;
    std::vector<int> quarters;
    double last = -1;
    for (int step = 0; step < 400 && player.playing(); ++step) {
      Step(player, 10);
      if (player.frameReady() && player.position() != last) {
        last = player.position();
        shown.push_back(last);
        quarters.push_back(QuarterOf(player.picture()));
        // A picture is never shown before its time, nor later than the
        // step after it.
        EXPECT_LE(player.position(), player.clock() + 1e-9);
        EXPECT_GT(player.position(), player.clock() - 0.0101);
      }
    }
    EXPECT_FALSE(player.playing()) << "the movie ends by itself";
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(kClipFrames));
    EXPECT_EQ(player.uploads() - uploadsBefore, kClipFrames) << "one upload per picture shown";
    for (int i = 0; i < kClipFrames; ++i) {
      EXPECT_EQ(quarters[i], i * 4 / kClipFrames) << "picture " << i;
      if (i) {
        EXPECT_NEAR(shown[i] - shown[i - 1], 0.04, 0.002);
      }
    }
    EXPECT_TRUE(player.frameReady()) << "the last picture stays for the scene to draw";
  }
}

// Each half second the picture changes colour and the sound has a burst
// of tone: both are found on the output's timeline and must be within
// 40 ms of each other, at every change over the clip.
TEST_F(MovieTest, PictureAndSoundStayTogether) {
  C_MoviePlayer player(nullptr, &sound_, clock_);
  ASSERT_TRUE(player.Start("clip.mpg", false));
  std::vector<float> sound;
  std::vector<double> changes;  // output time (s) at which a new quarter appeared
  int quarter = -1;
  const int stepMs = 5;
  for (int step = 0; step < 1000 && player.playing(); ++step) {
    const std::vector<float> out = Step(player, stepMs);
    sound.insert(sound.end(), out.begin(), out.end());
    const int q = QuarterOf(player.picture());
    if (q >= 0 && q != quarter) {
      quarter = q;
      changes.push_back(static_cast<double>(sound.size() / 2) / kClipRate);
    }
  }
  ASSERT_EQ(changes.size(), 4u);
  // Burst onsets: the first loud sample after a tenth of a second of quiet.
  std::vector<double> bursts;
  long lastLoud = -kClipRate;
  for (long i = 0; i < static_cast<long>(sound.size() / 2); ++i) {
    if (std::fabs(sound[2 * i]) > 0.15f) {
      if (i - lastLoud > kClipRate / 10) bursts.push_back(static_cast<double>(i) / kClipRate);
      lastLoud = i;
    }
  }
  ASSERT_GE(bursts.size(), 4u);  // the encoder may pad the end with the start of a fifth
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(changes[k], bursts[k], 0.040) << "change " << k;
}

TEST_F(MovieTest, AClickSkipsOnlyAMovieThatMayBeSkipped) {
  C_MoviePlayer player(nullptr, &sound_, clock_);
  ASSERT_TRUE(player.Start("clip.mpg", false));
  Step(player, 100);
  player.Skip();
  EXPECT_TRUE(player.playing());
  ASSERT_TRUE(player.Start("clip.mpg", true));
  Step(player, 100);
  player.Skip();
  EXPECT_FALSE(player.playing());
  EXPECT_FALSE(sound_.mixer().SetStream(nullptr)) << "the movie's sound left the mixer";
}

TEST_F(MovieTest, BadMoviesAreTracedAndNeverStartOrEndCleanly) {
  TraceCapture trace(dir_.path() / "trace.txt");
  C_MoviePlayer player(nullptr, &sound_, clock_);
  EXPECT_FALSE(player.Start("missing.mpg", true, "a.evt line 3"));
  EXPECT_FALSE(player.Start("notes.mpg", true, "a.evt line 4"));
  EXPECT_FALSE(player.Start(std::string(255, 'm'), true, "a.evt line 5"));
  EXPECT_FALSE(player.playing());
  const std::string text = trace.Text();
  EXPECT_NE(text.find("movie: missing.mpg not found (a.evt line 3)"), std::string::npos) << text;
  EXPECT_NE(text.find("movie: notes.mpg cannot be played"), std::string::npos) << text;
  EXPECT_NE(text.find("a name of 255 bytes is refused (at most 254) (a.evt line 5)"), std::string::npos) << text;

  // Half a movie plays what it has and ends, well before the stall limit.
  ASSERT_TRUE(player.Start("cut.mpg", true));
  int steps = 0;
  while (player.playing() && steps < 1000) {
    Step(player, 10);
    ++steps;
  }
  EXPECT_FALSE(player.playing());
  EXPECT_TRUE(player.frameReady());
  EXPECT_LT(steps, 250);
}

TEST_F(MovieTest, AMovieWhoseSoundIsNeverTakenStopsInsteadOfHanging) {
  TraceCapture trace(dir_.path() / "trace.txt");
  C_MoviePlayer player(nullptr, &sound_, clock_);
  ASSERT_TRUE(player.Start("clip.mpg", false));
  // Nobody pulls the mixer: the sound's clock never moves.
  for (int i = 0; i < 1000 && player.playing(); ++i) {
    now_ += 10;
    player.Poll();
  }
  EXPECT_FALSE(player.playing());
  EXPECT_NE(trace.Text().find("stopped: nothing moved for 3000 ms"), std::string::npos) << trace.Text();
}

// On a fixed frame step the program's clock leads and the player waits for
// the decoder: the picture on show depends on the frame alone.
TEST_F(MovieTest, FollowingTheProgramClockShowsTheSamePicturesEveryRun) {
  std::vector<double> runs[2];
  for (auto& positions : runs) {
    C_MoviePlayer player(nullptr, nullptr, clock_);
    player.SetFollowProgramClock(true);
    ASSERT_TRUE(player.Start("clip.mpg", false));
    for (int frame = 1; frame <= 60; ++frame) {
      now_ += 17;
      player.Poll();
      ASSERT_TRUE(player.frameReady());
      // The newest picture due: pictures come every 0.04 s.
      EXPECT_LE(player.position(), player.clock());
      EXPECT_GT(player.position(), player.clock() - 0.04);
      positions.push_back(player.position());
    }
  }
  EXPECT_EQ(runs[0], runs[1]);
}

// Drawn on the headless device: the texture fills the screen, the same
// texture takes every picture.
TEST_F(MovieTest, TheMovieIsDrawnFromOneTexture) {
  C_MoviePlayer player(testing::World().device.get(), nullptr, clock_);
  player.SetFollowProgramClock(true);
  ASSERT_TRUE(player.Start("clip.mpg", false));
  now_ += 20;
  player.Poll();
  ASSERT_TRUE(player.frameReady());
  const platform::gfx::Texture* texture = player.texture();
  for (int i = 0; i < 40; ++i) {  // 0.8 s: the green quarter
    now_ += 20;
    player.Poll();
  }
  EXPECT_EQ(player.texture(), texture);
  for (bool letterbox : {false, true}) {
    const platform::gfx::Image frame = testing::RenderFrames(1, [&](int) { player.Draw(letterbox); });
    for (auto [x, y] : {std::pair{2, 2}, std::pair{frame.width / 2, frame.height / 2},
                        std::pair{frame.width - 3, frame.height - 3}}) {
      const std::uint8_t* p = frame.Pixel(x, y);
      EXPECT_TRUE(Near(p[0], 30, 30) && Near(p[1], 200, 30) && Near(p[2], 40, 30))
          << x << "," << y << ": " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
    }
  }
}

TEST_F(MovieTest, PlayMovieStartsTheMovieAndReadsCancel) {
  script::CommandTable table;
  registerCommands(table);
  C_MoviePlayer player(nullptr, &sound_, clock_);
  script::StageContext stage;
  stage.movie = &player;
  auto run = [&](const std::string& line) {
    const script::CommandTokens tokens = script::SplitCommandLine(line);
    script::CommandArgs args(tokens, script::ValueContext{}, &stage);
    (*table.Find("PlayMovie"))(args);
  };
  run("@[PlayMovie file=\"clip.mpg\"]");
  EXPECT_TRUE(player.playing());
  EXPECT_FALSE(player.skippable());
  run("@[PlayMovie file=\"inside.mpg\" cancel=\"True\"]");
  EXPECT_TRUE(player.playing());
  EXPECT_TRUE(player.skippable());
  EXPECT_EQ(player.file(), "inside.mpg");
  TraceCapture trace(dir_.path() / "trace.txt");
  run("@[PlayMovie file=\"" + std::string(300, 'a') + ".mpg\" cancel=\"true\"]");
  EXPECT_FALSE(player.playing()) << "a refused name starts nothing";
  EXPECT_NE(trace.Text().find("a name of 304 bytes is refused"), std::string::npos) << trace.Text();
}

}  // namespace
}  // namespace serenade::movie
