// 64 moving layers per frame: motion keys advanced by the frame clock and
// each picture drawn through the device, against a plain loop that only
// submits the same 64 quads with fixed transforms. Both run headless on
// the software rasteriser.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "archive/archive.h"
#include "platform/debug_output.h"
#include "platform/image_decode.h"
#include "platform/window.h"
#include "render/device.h"
#include "layers/layer.h"
#include "render/matrix.h"
#include "render/sprite.h"
#include "render/texture_fact.h"

using namespace serenade;
using namespace serenade::render;
namespace gfx = serenade::platform::gfx;

namespace {

// Stands in for the engine's host: the clock is the `now` field, which only the benchmark
// advances, frame factor and screen scale are fixed at 1, and the command, flag, skip and
// draw-list hooks do nothing, so each layer's cost is its own.
class BenchHost : public LayerHost {
 public:
  std::uint32_t Now() const override { return now; }
  float FrameFactor() const override { return 1.0f; }
  float ScreenScale() const override { return 1.0f; }
  // A linear congruential step on `seed`, then bits 16 to 30 of the new seed, giving 0 to 32767;
  // from the starting seed 1 the first call sets seed to 1103527590 and returns 16838.
  int Random() override { return static_cast<int>((seed = seed * 1103515245 + 12345) >> 16 & 0x7FFF); }
  void ClearSkipRequest() override {}
  void RunCommandLines(std::string_view, std::string_view) override {}
  void SetFlagNumber(std::string_view, double) override {}
  void RemoveFromDrawList(C_BaseCharaLayer*) override {}
  // Layers reach the device through this; it stays null until the benchmark sets `drawingDevice`.
  C_GraphicsDevice* device() const override { return drawingDevice; }
  C_GraphicsDevice* drawingDevice = nullptr;
  std::uint32_t now = 0;
  std::uint32_t seed = 1;
};

// One window, device, pair of factories and file layer, shared by both benchmarks and built once
// by TheWorld.
struct World {
  std::unique_ptr<gfx::Window> window;
  std::unique_ptr<C_GraphicsDevice> device;
  std::unique_ptr<C_SpriteFact> sprites;
  std::unique_ptr<C_TextureFact> textures;
  archive::C_Archive files;
};

// The lambda runs once, on the first call; main calls this before any benchmark, so none of the
// set-up falls in a timed loop. The World is held by a pointer that is never freed, so it lives
// until the process ends.
World& TheWorld() {
  static World* world = [] {
    // Overwrite flag 0: a driver already chosen in the environment is kept; otherwise the
    // offscreen driver is used. It has to be set before the window is created.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    auto* w = new World;
    std::string error;
    w->window = gfx::Window::Create("layers bench", 1280, 720, &error);
    w->device = C_GraphicsDevice::Create(*w->window, 1280, 720);
    w->sprites = std::make_unique<C_SpriteFact>();
    w->sprites->Initialise(w->device->device());
    w->textures = std::make_unique<C_TextureFact>(w->device->device());
    // The device gets both factories only after they exist, since the layers' pictures are loaded
    // through them.
    w->device->SetFactories(w->textures.get(), w->sprites.get());
    // chip.png is written to a temporary folder so that the loose-file scan below can find it
    // under that bare name.
    const auto dir = std::filesystem::temp_directory_path() / "serenade-layers-bench";
    std::filesystem::create_directories(dir);
    gfx::Image img;
    img.width = img.height = 128;
    img.rgba.assign(128 * 128 * 4, 0);
    // Pixel i gets red = i's low 8 bits and green = i >> 7, its row in a 128-wide image, blue 0
    // and alpha 200; pixel 130 is red 130, green 1.
    for (int i = 0; i < 128 * 128; ++i) {
      img.rgba[i * 4] = static_cast<std::uint8_t>(i);
      img.rgba[i * 4 + 1] = static_cast<std::uint8_t>(i >> 7);
      img.rgba[i * 4 + 3] = 200;
    }
    std::ofstream(dir / "chip.png", std::ios::binary) << gfx::EncodePng(img);
    // The scanned folder becomes the file layer, which is where the later lookups of "chip.png" by
    // name are meant to reach it.
    w->files.ScanLooseFiles(dir.string());
    archive::SetFileLayer(&w->files);
    return w;
  }();
  return *world;
}

// CPU time of this thread alone: the rasteriser's own threads do not count.
double ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  // Whole seconds and nanoseconds folded into one nanosecond count as a double.
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// thread_cpu_us: this thread's CPU per frame (the engine plus the driver's
// work on the calling thread; the rasteriser's own threads do not count).
// The layers' cost outside the driver is their thread_cpu_us minus the
// plain loop's, which submits the same quads. update_us: the 64 frame
// updates alone.
void Report(benchmark::State& state, double threadStartNs, double updateNs = 0) {
  const double threadNs = ThreadCpuNs() - threadStartNs;
  // kAvgIterations divides by the iteration count: 50,000,000 ns over 1,000 frames reports 50 µs.
  state.counters["thread_cpu_us"] = benchmark::Counter(threadNs / 1000.0, benchmark::Counter::kAvgIterations);
  // The plain loop passes no update time, so only the layers benchmark gets an update_us counter.
  if (updateNs > 0) {
    state.counters["update_us"] = benchmark::Counter(updateNs / 1000.0, benchmark::Counter::kAvgIterations);
  }
}

// 64 layers share chip.png and are shown on the Current state; building them happens before
// ResetStats and before the start time is taken, so none of it is counted.
void BM_Layers64UpdateAndDraw(benchmark::State& state) {
  World& w = TheWorld();
  BenchHost host;
  host.drawingDevice = w.device.get();
  std::vector<std::unique_ptr<C_BaseCharaLayer>> layers;
  for (int i = 0; i < 64; ++i) {
    auto layer = std::make_unique<C_BaseCharaLayer>(host);
    layer->ChangePicture("chip.png");
    layer->state(Which::Current).shown = true;
    layers.push_back(std::move(layer));
  }
  gfx::Device& dev = w.device->device();
  dev.ResetStats();
  const double start = ThreadCpuNs();
  double updateNs = 0;
  for (auto _ : state) {
    const double updateStart = ThreadCpuNs();
    // 17 ms of host time per frame, close to 60 frames a second.
    host.now += 17;
    for (int i = 0; i < 64; ++i) {
      C_BaseCharaLayer& layer = *layers[i];
      // A layer with no active motion gets a fresh key: x = (i·97 + now/7) mod 1200 − 600, y =
      // (i·53 + now/11) mod 600 − 300, so x stays in −600..599 and y in −300..299; for i = 0 and
      // now = 17 that is (−598, −299).
      if (!layer.state(Which::Current).motion.active()) {
        // A new leg every 30 frames or so, as a script would order it.
        layer.AddMotionKey(false, static_cast<float>((i * 97 + host.now / 7) % 1200) - 600.0f,
                           static_cast<float>((i * 53 + host.now / 11) % 600) - 300.0f, 0, 1, 1, 500, true,
                           Which::Current);
        layer.StartMotion(Which::Current);
      }
      layer.FrameUpdate();
    }
    // Only the key adding and FrameUpdate go into updateNs; the drawing below does not.
    updateNs += ThreadCpuNs() - updateStart;
    // The same frame set-up as the plain loop, so the two differ only in what happens between
    // Clear and EndFrame.
    w.device->BeginFrame();
    w.device->SetRenderStates(RenderMode::Mode2D);
    w.device->SetProjection(false, false);
    w.device->Clear(gfx::kClearTarget | gfx::kClearDepth, 0xFF000000);
    for (auto& layer : layers) layer->Draw();
    w.device->EndFrame();
  }
  Report(state, start, updateNs);
}

// The baseline draws straight through the inner device with a texture fetched once, with none of
// the layer code.
void BM_Plain64Quads(benchmark::State& state) {
  World& w = TheWorld();
  // Fetched once before the loop and released after it.
  TextureEntry* chip = w.textures->GetTexture("chip.png");
  // A unit quad centred on the origin; the world matrix scales it to 128 by 128.
  static const gfx::Vertex quad[4] = {{-0.5f, -0.5f, 0.1f, 0xFFFFFFFF, 0, 0},
                                      {-0.5f, 0.5f, 0.1f, 0xFFFFFFFF, 0, 1},
                                      {0.5f, -0.5f, 0.1f, 0xFFFFFFFF, 1, 0},
                                      {0.5f, 0.5f, 0.1f, 0xFFFFFFFF, 1, 1}};
  gfx::Device& dev = w.device->device();
  dev.ResetStats();
  const double start = ThreadCpuNs();
  for (auto _ : state) {
    w.device->BeginFrame();
    w.device->SetRenderStates(RenderMode::Mode2D);
    w.device->SetProjection(false, false);
    w.device->Clear(gfx::kClearTarget | gfx::kClearDepth, 0xFF000000);
    // Starts from the device's state after SetRenderStates and overrides only the blending and
    // culling.
    gfx::DrawState st = w.device->renderState();
    st.separateAlpha = true;
    st.colorOp = gfx::ColorOp::TextureTimesFactor;
    st.alphaOp = gfx::AlphaOp::TextureTimesFactor;
    st.cull = gfx::Cull::None;
    const Matrix vp = w.device->viewProjection();
    for (int i = 0; i < 64; ++i) {
      // Depth is cleared before each of the 64 quads, which all sit at z 0.1, so every draw meets
      // a fresh depth buffer.
      w.device->Clear(gfx::kClearDepth, 0);
      // Scale first, then translate; positions depend only on i, so every frame is the same
      // picture, and i = 1 lands at (−583, −271).
      const Matrix world = MatrixScaling(128, 128, 1) * MatrixTranslation(static_cast<float>(i * 17 % 1200) - 600.0f,
                                                                          static_cast<float>(i * 29 % 600) - 300.0f, 0);
      dev.Draw(st, chip->texture.get(), world * vp, gfx::Primitive::TriangleStrip, quad, 4);
    }
    w.device->EndFrame();
  }
  w.textures->ReleaseTexture("chip.png");
  Report(state, start);
}

}  // namespace

BENCHMARK(BM_Plain64Quads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layers64UpdateAndDraw)->Unit(benchmark::kMicrosecond);

// Debug output to stderr is turned off, and the World is built before the benchmarks run so that
// its set-up falls outside all of them.
int main(int argc, char** argv) {
  platform::SetDebugOutputToStderr(false);
  benchmark::Initialize(&argc, argv);
  TheWorld();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
