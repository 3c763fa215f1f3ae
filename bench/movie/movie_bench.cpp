// A 1280 x 720 movie (H.264 where the encoder exists, MPEG-4 part 2
// otherwise), encoded once at start: the engine's path (decoding thread,
// conversion to RGBA, one texture upload per picture) against FFmpeg's own
// decoding of the same file with the same codec threads, nothing else.
// Both count the CPU time of every thread of the process per picture.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <time.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/debug_output.h"
#include "platform/movie_decoder.h"
#include "platform/window.h"
#include "render/device.h"
#include "tools/movie-writer/movie_writer.h"

using namespace serenade;
namespace gfx = serenade::platform::gfx;

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFrames = 50;

double ProcessCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

struct World {
  std::unique_ptr<gfx::Window> window;
  std::unique_ptr<render::C_GraphicsDevice> device;
  std::string movie;
};

World& TheWorld() {
  static World* world = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    auto* w = new World;
    std::string error;
    w->window = gfx::Window::Create("movie bench", kWidth, kHeight, &error);
    w->device = render::C_GraphicsDevice::Create(*w->window, kWidth, kHeight);
    const auto dir = std::filesystem::temp_directory_path() / "serenade-movie-bench";
    std::filesystem::create_directories(dir);
    w->movie = (dir / "bench.mkv").string();
    tools::MovieSpec spec;
    spec.container = "matroska";
    spec.videoCodec = tools::HasEncoder("libx264") ? "libx264" : "mpeg4";
    spec.audioCodec = "";
    spec.width = kWidth;
    spec.height = kHeight;
    spec.frames = kFrames;
    // Moving waves over a gradient, with fine detail, so the pictures cost
    // what a real movie's do.
    spec.picture = [](int frame, std::vector<std::uint8_t>& rgba) {
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
          const double t = frame * 0.08;
          p[0] = static_cast<std::uint8_t>(127 + 100 * std::sin(x * 0.013 + t) + 20 * std::sin(x * 0.31 + y * 0.17));
          p[1] = static_cast<std::uint8_t>(127 + 100 * std::sin(y * 0.017 - t * 1.3) + 20 * std::cos(x * 0.23));
          p[2] = static_cast<std::uint8_t>(127 + 100 * std::sin((x + y) * 0.009 + t * 0.7));
          p[3] = 255;
        }
    };
    if (!tools::WriteMovie(w->movie, spec, &error)) std::fprintf(stderr, "movie_bench: %s\n", error.c_str());
    return w;
  }();
  return *world;
}

// The engine: pictures taken as soon as they are queued and uploaded into
// one texture each. Returns the pictures shown.
int EngineOnce(World& w) {
  std::string error;
  auto decoder =
      platform::MovieDecoder::Open(platform::OpenMovieFile(w.movie), w.movie, platform::MovieDecoder::Options{}, &error);
  if (!decoder) return 0;
  gfx::Image picture;
  std::unique_ptr<gfx::Texture> texture;
  int shown = 0;
  for (;;) {
    decoder->WaitForPicture(1e9, 100);
    const double next = decoder->NextPictureTime();
    if (next < 0) {
      if (decoder->PicturesFinished()) break;
      continue;
    }
    double time = 0;
    if (!decoder->TakePicture(next, &picture, &time)) continue;
    if (!texture) {
      texture = w.device->device().CreateTexture(picture);
    } else {
      texture->Upload(picture);
    }
    ++shown;
  }
  return shown;
}

// FFmpeg alone: demultiplex and decode every picture, nothing else.
int FfmpegOnce(World& w) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, w.movie.c_str(), nullptr, nullptr) < 0) return 0;
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(c, format->streams[index]->codecpar);
  c->thread_count = 0;
  avcodec_open2(c, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int decoded = 0;
  auto drain = [&] {
    while (avcodec_receive_frame(c, frame) == 0) {
      ++decoded;
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index && avcodec_send_packet(c, packet) >= 0) drain();
    av_packet_unref(packet);
  }
  avcodec_send_packet(c, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&c);
  avformat_close_input(&format);
  return decoded;
}

// cpu_us_per_picture of both, interleaved run by run, and their ratio
// (goal: 1.3 at most).
void BM_Movie720pDecodeAndUploadVsFfmpeg(benchmark::State& state) {
  World& w = TheWorld();
  double engineNs = 0, ffmpegNs = 0;
  long enginePictures = 0, ffmpegPictures = 0;
  for (auto _ : state) {
    double t = ProcessCpuNs();
    enginePictures += EngineOnce(w);
    engineNs += ProcessCpuNs() - t;
    t = ProcessCpuNs();
    ffmpegPictures += FfmpegOnce(w);
    ffmpegNs += ProcessCpuNs() - t;
  }
  const double engine = enginePictures ? engineNs / enginePictures / 1000.0 : 0;
  const double ffmpeg = ffmpegPictures ? ffmpegNs / ffmpegPictures / 1000.0 : 0;
  state.counters["engine_cpu_us_per_picture"] = engine;
  state.counters["ffmpeg_cpu_us_per_picture"] = ffmpeg;
  state.counters["ratio"] = ffmpeg > 0 ? engine / ffmpeg : 0;
  state.counters["pictures"] = static_cast<double>(enginePictures) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_Movie720pDecodeAndUploadVsFfmpeg)->Unit(benchmark::kMillisecond)->MinTime(3);

int main(int argc, char** argv) {
  platform::SetDebugOutputToStderr(false);
  av_log_set_level(AV_LOG_QUIET);
  benchmark::Initialize(&argc, argv);
  TheWorld();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
