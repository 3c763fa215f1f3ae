// Rain with 1000 streaks: the effect's frame update and its draw through
// the device, against a loop that submits the same frames of 6000
// vertices, recorded beforehand, in one draw each. Both run headless on
// the software rasteriser; the difference of this thread's CPU time is the
// effect's own cost outside the driver (update_us measures the update
// alone).
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "archive/archive.h"
#include "effects/effect_layer.h"
#include "platform/debug_output.h"
#include "platform/image_decode.h"
#include "platform/window.h"
#include "render/device.h"
#include "render/sprite.h"
#include "render/texture_fact.h"

using namespace serenade;
using namespace serenade::render;
namespace gfx = serenade::platform::gfx;

namespace {

// A minimal LayerHost: time is `now`, advanced by hand, and Random is a linear congruential
// generator seeded with 1. Each benchmark makes its own host, so every rain layer draws the same
// random sequence.
class BenchHost : public LayerHost {
 public:
  std::uint32_t Now() const override { return now; }
  float FrameFactor() const override { return 1.0f; }
  float ScreenScale() const override { return 1.0f; }
  // The result is bits 16 to 30 of the new seed, a value from 0 to 32767.
  int Random() override { return static_cast<int>((seed = seed * 1103515245 + 12345) >> 16 & 0x7FFF); }
  void ClearSkipRequest() override {}
  void RunCommandLines(std::string_view, std::string_view) override {}
  void SetFlagNumber(std::string_view, double) override {}
  void RemoveFromDrawList(C_BaseCharaLayer*) override {}
  // `drawingDevice` must be set before the layer draws.
  C_GraphicsDevice* device() const override { return drawingDevice; }
  C_GraphicsDevice* drawingDevice = nullptr;
  std::uint32_t now = 0;
  std::uint32_t seed = 1;
};

struct World {
  std::unique_ptr<gfx::Window> window;
  std::unique_ptr<C_GraphicsDevice> device;
  std::unique_ptr<C_SpriteFact> sprites;
  std::unique_ptr<C_TextureFact> textures;
  archive::C_Archive files;
};

World& TheWorld() {
  // Built once and never destroyed. setenv with overwrite 0 keeps any video driver already chosen
  // in the environment.
  static World* world = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    auto* w = new World;
    std::string error;
    w->window = gfx::Window::Create("effects bench", 1280, 720, &error);
    w->device = C_GraphicsDevice::Create(*w->window, 1280, 720);
    w->sprites = std::make_unique<C_SpriteFact>();
    w->sprites->Initialise(w->device->device());
    w->textures = std::make_unique<C_TextureFact>(w->device->device());
    // The factories must be attached to the device before any texture or sprite is drawn.
    w->device->SetFactories(w->textures.get(), w->sprites.get());
    const auto dir = std::filesystem::temp_directory_path() / "serenade-effects-bench";
    std::filesystem::create_directories(dir);
    gfx::Image streak;
    streak.width = 8;
    streak.height = 64;
    // The streak starts as opaque white; the alpha is then faded row by row, from 200 at y = 0
    // down to 11 at y = 63.
    streak.rgba.assign(8 * 64 * 4, 255);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 8; ++x) streak.Pixel(x, y)[3] = static_cast<std::uint8_t>(200 - 3 * y);
    std::ofstream(dir / kRainPicture, std::ios::binary) << gfx::EncodePng(streak);
    // Scanning the folder and installing it as the file layer lets the rain's texture load find
    // the PNG written above.
    w->files.ScanLooseFiles(dir.string());
    archive::SetFileLayer(&w->files);
    return w;
  }();
  return *world;
}

// Counts only the calling thread's CPU time, in nanoseconds. Work the driver does on other threads
// is not included.
double ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// Both benchmarks open their frames through this same sequence, so they differ only in the update
// and the draw path.
void BeginFrame(World& w) {
  w.device->BeginFrame();
  w.device->SetRenderStates(RenderMode::Mode2D);
  w.device->SetProjection(false, false);
  w.device->Clear(gfx::kClearTarget | gfx::kClearDepth, 0xFF000000);
}

// thread_cpu_us: this thread's CPU per frame, the driver's work on it
// included. update_us: the 1000 streaks' update alone.
void BM_Rain1000UpdateAndDraw(benchmark::State& state) {
  World& w = TheWorld();
  BenchHost host;
  host.drawingDevice = w.device.get();
  C_2DFXLayer rain(host);
  rain.StartRain(3, 0.15f, 0.05f, 0, 0xFFC0D8FF);
  // 120 steps of 17 ms is 2.04 s of layer time before measuring begins.
  for (int i = 0; i < 120; ++i) {  // every streak running
    host.now += 17;
    rain.FrameUpdate();
  }
  double updateNs = 0;
  const double start = ThreadCpuNs();
  for (auto _ : state) {
    // The update is timed on its own inside each iteration; the outer `start` covers update, draw
    // and present together.
    const double before = ThreadCpuNs();
    host.now += 17;
    rain.FrameUpdate();
    updateNs += ThreadCpuNs() - before;
    BeginFrame(w);
    rain.Draw();
    w.device->EndFrame();
    w.device->Present();
  }
  // kAvgIterations divides the total by the iteration count, so the counter reads microseconds per
  // frame.
  state.counters["thread_cpu_us"] =
      benchmark::Counter((ThreadCpuNs() - start) / 1000.0, benchmark::Counter::kAvgIterations);
  state.counters["update_us"] = benchmark::Counter(updateNs / 1000.0, benchmark::Counter::kAvgIterations);
}

// The rain's own frames, recorded beforehand from another layer at the
// same seed, submitted with the same draw state: the driver's share of a
// rain frame without the effect's update.
void BM_RainFramesReplayed(benchmark::State& state) {
  World& w = TheWorld();
  BenchHost host;
  host.drawingDevice = w.device.get();
  C_2DFXLayer rain(host);
  rain.StartRain(3, 0.15f, 0.05f, 0, 0xFFC0D8FF);
  for (int i = 0; i < 120; ++i) {
    host.now += 17;
    rain.FrameUpdate();
  }
  std::vector<std::vector<gfx::Vertex>> frames;
  for (int i = 0; i < 64; ++i) {
    host.now += 17;
    rain.FrameUpdate();
    // Each frame's vertices are copied out after its update. The replay then cycles through these
    // 64 recorded frames.
    frames.push_back(rain.vertices());
  }
  // Loads the streak picture through the file layer; it is released after the loop.
  TextureEntry* streak = w.textures->GetTexture(kRainPicture);
  std::size_t next = 0;
  const double start = ThreadCpuNs();
  for (auto _ : state) {
    const std::vector<gfx::Vertex>& vertices = frames[next++ % frames.size()];
    BeginFrame(w);
    // The device's current state is copied and then changed for the replay: no depth writes,
    // wrapped addressing, separate alpha, texture times vertex colour and alpha, and no culling.
    gfx::DrawState st = w.device->renderState();
    st.depthWrite = false;
    st.addressU = st.addressV = gfx::Address::Wrap;
    st.separateAlpha = true;
    st.colorOp = gfx::ColorOp::TextureTimesVertex;
    st.alphaOp = gfx::AlphaOp::TextureTimesVertex;
    st.cull = gfx::Cull::None;
    gfx::Device& d = w.device->device();
    // All of a recorded frame's vertices go to the driver in one call.
    d.Draw(st, streak->texture.get(), d.PixelToClip(), gfx::Primitive::TriangleList, vertices.data(),
           vertices.size());
    w.device->EndFrame();
    w.device->Present();
  }
  state.counters["thread_cpu_us"] =
      benchmark::Counter((ThreadCpuNs() - start) / 1000.0, benchmark::Counter::kAvgIterations);
  w.textures->ReleaseTexture(kRainPicture);
}

}  // namespace

BENCHMARK(BM_RainFramesReplayed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rain1000UpdateAndDraw)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  platform::SetDebugOutputToStderr(false);
  benchmark::Initialize(&argc, argv);
  // Building the world first keeps window and device creation and the PNG write out of the first
  // benchmark's timing.
  TheWorld();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
