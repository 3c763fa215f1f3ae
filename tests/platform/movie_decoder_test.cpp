// The movie decoder over FFmpeg: clips made in the test in several
// containers and codecs decode to every picture in order with the right
// colours and the whole sound; damaged files are refused or end early,
// never hang or crash.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/movie_decoder.h"
#include "support/movie_fixtures.h"
#include "support/scratch_dir.h"

namespace serenade::platform {
namespace {

using testing::ClipSpec;
using testing::kClipFrames;
using testing::kClipRate;
using testing::Near;
using testing::QuarterColour;
using testing::ScratchDir;
using testing::WriteClip;

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Everything a decoder gives when every picture is taken as soon as it is
// queued and the sound is read alongside.
struct Decoded {
  std::vector<double> times;
  std::vector<gfx::Image> pictures;
  long audioFrames = 0;
  bool finished = false;
};

Decoded DecodeAll(MovieDecoder& d, bool keepPictures, std::chrono::seconds limit = std::chrono::seconds(60)) {
  Decoded out;
  std::vector<float> sink(2048 * 2);
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    out.audioFrames += d.ReadAudio(sink.data(), 2048);
    d.WaitForPicture(1e9, 5);
    const double next = d.NextPictureTime();
    if (next >= 0) {
      gfx::Image image;
      double time = 0;
      if (!d.TakePicture(next, &image, &time)) {
        ADD_FAILURE() << "a queued picture is not due at its own time";
        break;
      }
      out.times.push_back(time);
      if (keepPictures) out.pictures.push_back(std::move(image));
      continue;
    }
    if (d.PicturesFinished() && d.AudioFinished()) {
      out.finished = true;
      break;
    }
  }
  return out;
}

std::array<int, 3> Centre(const gfx::Image& image) {
  const std::uint8_t* p = image.Pixel(image.width / 2, image.height / 2);
  return {p[0], p[1], p[2]};
}

struct Format {
  const char* name;
  const char* container;
  const char* video;
  const char* audio;
};

void PrintTo(const Format& f, std::ostream* os) { *os << f.container << "/" << f.video << "+" << f.audio; }

class MovieFormats : public ::testing::TestWithParam<Format> {};

TEST_P(MovieFormats, EveryPictureInOrderWithItsColourAndAllTheSound) {
  const Format& f = GetParam();
  if (!tools::HasEncoder(f.video) || !tools::HasEncoder(f.audio)) GTEST_SKIP() << "no encoder here";
  ScratchDir dir;
  const std::string path = (dir.path() / (std::string("clip.") + f.name)).string();
  ASSERT_EQ(WriteClip(path, ClipSpec(f.container, f.video, f.audio)), "");

  std::string error;
  MovieDecoder::Options options;
  options.audioRate = 48000;  // not the clip's rate: the sound is converted
  auto d = MovieDecoder::Open(OpenMovieFile(path), path, options, &error);
  ASSERT_TRUE(d) << error;
  EXPECT_EQ(d->info().width, 96);
  EXPECT_EQ(d->info().height, 64);
  EXPECT_TRUE(d->info().hasAudio);
  EXPECT_NEAR(d->info().frameRate, 25.0, 0.01);

  const Decoded got = DecodeAll(*d, true);
  ASSERT_TRUE(got.finished);
  ASSERT_EQ(got.times.size(), static_cast<std::size_t>(kClipFrames));
  // Containers start their streams a little apart (encoder delays): times
  // count from the earliest stream, so the first picture may come a few
  // milliseconds in.
  EXPECT_LT(got.times[0], 0.03);
  for (std::size_t i = 0; i < got.times.size(); ++i) {
    EXPECT_NEAR(got.times[i] - got.times[0], static_cast<double>(i) / 25.0, 0.002) << "picture " << i;
    const testing::Rgb want = QuarterColour(static_cast<int>(i) * 4 / kClipFrames);
    const auto c = Centre(got.pictures[i]);
    EXPECT_TRUE(Near(c[0], want.r, 24) && Near(c[1], want.g, 24) && Near(c[2], want.b, 24))
        << "picture " << i << ": " << c[0] << "," << c[1] << "," << c[2];
  }
  // Two seconds of sound at the asked rate (encoders pad the last block).
  EXPECT_GE(got.audioFrames, 2 * 48000 - 48000 / 50);
  EXPECT_LE(got.audioFrames, 2 * 48000 + 48000 / 5);
  EXPECT_EQ(d->damagedPackets(), 0);
  EXPECT_FALSE(d->readFailed());
}

INSTANTIATE_TEST_SUITE_P(Containers, MovieFormats,
                         ::testing::Values(Format{"mpg", "mpeg", "mpeg1video", "mp2"},
                                           Format{"mp4", "mp4", "mpeg4", "aac"},
                                           Format{"mkv", "matroska", "libx264", "libopus"},
                                           Format{"ogv", "ogg", "libtheora", "libvorbis"},
                                           Format{"webm", "webm", "libvpx", "libvorbis"},
                                           Format{"avi", "avi", "mjpeg", "pcm_s16le"}),
                         [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

TEST(MovieDecoder, PicturesWaitForTheClockAndLatePicturesAreDropped) {
  ScratchDir dir;
  const std::string path = (dir.path() / "clip.mpg").string();
  ASSERT_EQ(WriteClip(path), "");
  std::string error;
  auto d = MovieDecoder::Open(OpenMovieFile(path), path, MovieDecoder::Options{}, &error);
  ASSERT_TRUE(d) << error;
  EXPECT_FALSE(d->info().hasAudio) << "no sound was asked for";
  gfx::Image image;
  double time = -1;
  d->WaitForPicture(0, 5000);
  const double first = d->NextPictureTime();
  ASSERT_GE(first, 0.0);
  EXPECT_FALSE(d->TakePicture(first - 0.001, &image, &time));
  ASSERT_TRUE(d->TakePicture(first, &image, &time));
  EXPECT_EQ(time, first);
  EXPECT_FALSE(d->TakePicture(first + 0.039, &image, &time)) << "the second picture is due 0.04 s later";
  // The clock jumps ahead: the newest due picture of the queue is shown,
  // the ones before it never are.
  d->WaitForPicture(first + 0.12, 5000);
  ASSERT_TRUE(d->TakePicture(first + 0.125, &image, &time));
  EXPECT_NEAR(time, first + 0.12, 0.001);
  const auto c = Centre(image);
  EXPECT_TRUE(Near(c[0], 230, 24) && Near(c[1], 30, 24)) << "the first half second is red";
}

// Damaged and foreign files: each is refused when opened, or decodes what
// it can and ends; none takes long.
TEST(MovieDecoder, DamagedFilesAreRefusedOrEndEarly) {
  ScratchDir dir;
  const std::string path = (dir.path() / "clip.mpg").string();
  ASSERT_EQ(WriteClip(path), "");
  const std::vector<std::uint8_t> good = ReadBytes(path);
  ASSERT_GT(good.size(), 4000u);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  for (double keep : {0.02, 0.3, 0.7, 0.97}) {
    cases.push_back({"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() * keep))});
  }
  {
    auto b = good;
    std::fill(b.begin(), b.begin() + 64, 0);
    cases.push_back({"header zeroed", b});
  }
  {
    auto b = good;
    std::mt19937 rng(7);
    for (int i = 0; i < 400; ++i) b[rng() % b.size()] ^= static_cast<std::uint8_t>(rng());
    cases.push_back({"bytes flipped", b});
  }
  {
    auto b = good;
    std::mt19937 rng(11);
    for (std::size_t i = b.size() / 3; i < b.size() * 2 / 3; ++i) b[i] = static_cast<std::uint8_t>(rng());
    cases.push_back({"middle third noise", b});
  }
  {
    std::vector<std::uint8_t> b(50000);
    std::mt19937 rng(3);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    cases.push_back({"random bytes", b});
  }
  {
    const std::string text = "これは動画ではありません。\nThis is a text file named like a movie.\n";
    std::vector<std::uint8_t> b;
    for (int i = 0; i < 200; ++i) b.insert(b.end(), text.begin(), text.end());
    cases.push_back({"text file", b});
  }
  cases.push_back({"empty", {}});
  {
    // Sound alone: nothing to show.
    const std::string soundPath = (dir.path() / "sound.mka").string();
    ASSERT_EQ(WriteClip(soundPath, ClipSpec("matroska", "", "mp2")), "");
    cases.push_back({"sound only", ReadBytes(soundPath)});
  }
  {
    auto b = std::vector<std::uint8_t>(good.begin(), good.begin() + 2048);
    b.insert(b.end(), good.begin(), good.begin() + 2048);
    cases.push_back({"the start twice", b});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto started = std::chrono::steady_clock::now();
    MovieDecoder::Options options;
    options.audioRate = 44100;
    std::string error;
    auto d = MovieDecoder::Open(MovieFromMemory(c.bytes), "clip.mpg", options, &error);
    if (!d) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    const Decoded got = DecodeAll(*d, false, std::chrono::seconds(30));
    EXPECT_TRUE(got.finished);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  }
}

// Two movies joined end to end, the second with mono sound: the sound's
// layout changes in the middle of the stream (as damage to a frame header
// can make it), and the sound is converted from each frame's own layout.
TEST(MovieDecoder, SoundThatChangesItsLayoutMidStreamIsConvertedFrameByFrame) {
  ScratchDir dir;
  tools::MovieSpec mono = ClipSpec();
  mono.audioChannels = 1;
  ASSERT_EQ(WriteClip(dir.str() + "/stereo.mpg"), "");
  ASSERT_EQ(WriteClip(dir.str() + "/mono.mpg", mono), "");
  std::vector<std::uint8_t> joined = ReadBytes(dir.str() + "/stereo.mpg");
  const std::vector<std::uint8_t> second = ReadBytes(dir.str() + "/mono.mpg");
  joined.insert(joined.end(), second.begin(), second.end());
  MovieDecoder::Options options;
  options.audioRate = 44100;
  std::string error;
  auto d = MovieDecoder::Open(MovieFromMemory(joined), "joined.mpg", options, &error);
  ASSERT_TRUE(d) << error;
  const Decoded got = DecodeAll(*d, false);
  EXPECT_TRUE(got.finished);
  EXPECT_GT(got.audioFrames, 3 * kClipRate) << "the mono half's sound was converted too";
}

TEST(MovieDecoder, ATruncatedFileReportsItsFailedReadsOnlyWhenTheSourceFails) {
  // A source whose reads fail past a quarter (a package cut short after
  // start-up).
  class FailingSource : public MovieSource {
   public:
    explicit FailingSource(std::vector<std::uint8_t> b) : bytes_(std::move(b)) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(std::uint64_t offset, void* out, std::size_t length) override {
      if (offset + length > bytes_.size() / 4) return false;
      std::copy_n(bytes_.data() + offset, length, static_cast<std::uint8_t*>(out));
      return true;
    }

   private:
    std::vector<std::uint8_t> bytes_;
  };
  ScratchDir dir;
  const std::string path = (dir.path() / "clip.mpg").string();
  ASSERT_EQ(WriteClip(path), "");
  std::string error;
  auto d = MovieDecoder::Open(std::make_unique<FailingSource>(ReadBytes(path)), "clip.mpg", MovieDecoder::Options{},
                              &error);
  ASSERT_TRUE(d) << error;
  const Decoded got = DecodeAll(*d, false);
  EXPECT_TRUE(got.finished);
  EXPECT_TRUE(d->readFailed());
  EXPECT_GT(got.times.size(), 0u);
  EXPECT_LT(got.times.size(), static_cast<std::size_t>(kClipFrames));
}

TEST(MovieDecoder, StoppingWhileTheQueuesAreFullReturnsAtOnce) {
  ScratchDir dir;
  const std::string path = (dir.path() / "clip.mpg").string();
  ASSERT_EQ(WriteClip(path), "");
  MovieDecoder::Options options;
  options.audioRate = 44100;
  options.audioAhead = 0.25;
  std::string error;
  auto d = MovieDecoder::Open(OpenMovieFile(path), path, options, &error);
  ASSERT_TRUE(d) << error;
  d->WaitForPicture(10, 5000);  // the queue fills and nobody reads
  const auto started = std::chrono::steady_clock::now();
  d.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

}  // namespace
}  // namespace serenade::platform
