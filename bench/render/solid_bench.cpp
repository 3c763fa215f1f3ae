// Goal: stepping and drawing 8 solid characters of 2,000 vertices each
// costs under 1 ms of the engine's own CPU per frame, not counting the time
// spent inside GL calls. The baseline draws the same vertex data, already
// built, with the same calls: what is left between the two is the spring
// step, the vertex writing and the index resolution.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "platform/image_decode.h"
#include "platform/window.h"
#include "render/device.h"
#include "layers/fake_layer_host.h"
#include "render/matrix.h"
#include "solid/solid_chara_layer.h"
#include "solid/solid_test_host.h"
#include "render/sprite.h"
#include "render/texture_fact.h"

namespace {

using namespace serenade;
namespace gfx = platform::gfx;
using Clock = std::chrono::steady_clock;

// The number of layers built, each with its own index and position.
constexpr int kCharacters = 8;

// Built once and shared by both benchmarks; host, scene, settings and sceneState are passed to
// every layer's constructor.
struct World {
  std::unique_ptr<gfx::Window> window;
  std::unique_ptr<render::C_GraphicsDevice> device;
  std::unique_ptr<render::C_SpriteFact> sprites;
  std::unique_ptr<render::C_TextureFact> textures;
  archive::C_Archive files;
  testing::FakeLayerHost host;
  testing::FakeSolidHost scene;
  render::SolidSettings settings;
  render::SolidSceneState sceneState;
  std::vector<std::unique_ptr<render::C_SolidCharaLayer>> layers;
};

// Runs once, on the first call, and aborts if the window, the device or a layer load fails, so no
// benchmark runs without them.
World& Get() {
  static World* w = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    auto* out = new World;
    std::string error;
    out->window = gfx::Window::Create("solid bench", 1280, 720, &error);
    if (!out->window) std::abort();
    out->device = render::C_GraphicsDevice::Create(*out->window, 1280, 720);
    if (!out->device) std::abort();
    out->sprites = std::make_unique<render::C_SpriteFact>();
    out->sprites->Initialise(out->device->device());
    out->textures = std::make_unique<render::C_TextureFact>(out->device->device());
    out->device->SetFactories(out->textures.get(), out->sprites.get());
    // Set before the layers are created, since they draw through the host's device.
    out->host.drawingDevice = out->device.get();
    const auto dir = std::filesystem::temp_directory_path() / "serenade-solid-bench";
    std::filesystem::create_directories(dir);
    gfx::Image picture;
    picture.width = 256;
    picture.height = 512;
    // Every byte is 200, alpha included.
    picture.rgba.assign(256u * 512 * 4, 200);
    const std::string png = gfx::EncodePng(picture);
    std::ofstream(dir / "st01_a.png", std::ios::binary).write(png.data(), static_cast<std::streamsize>(png.size()));
    // 40 x 50 = 2,000 vertices, 3,822 triangles.
    const std::string model = testing::GridModelText(40, 50, "st01_a.png", 1.0f, -1.0f, true);
    std::ofstream(dir / "st01_a.sldt", std::ios::binary).write(model.data(), static_cast<std::streamsize>(model.size()));
    out->files.ScanLooseFiles(dir.string());
    archive::SetFileLayer(&out->files);
    // Set before any layer is built from these settings.
    out->settings.useSolid = true;
    for (int i = 0; i < kCharacters; ++i) {
      auto layer = std::make_unique<render::C_SolidCharaLayer>(out->host, out->scene, out->settings, out->sceneState, i);
      if (!layer->Load("st01_a.sldt", "", 0, 0, nullptr)) std::abort();
      // x = −560 + 160·i spreads the eight layers from −560 to 560 in steps of 160.
      layer->state(render::Which::Current).x = -560.0f + 160.0f * i;
      // The first and third values grow with i (900 and 0 for layer 0, 1250 and 2.1 for layer 7),
      // so the eight layers get different values.
      layer->mesh(render::Which::Current).SetAutoShake(900.0f + 50.0f * i, 20.0f, 0.3f * i);
      out->layers.push_back(std::move(layer));
    }
    return out;
  }();
  return *w;
}

// The frame set-up for both benchmarks: 3D render states, SetProjection(true, false) and a clear
// of colour and depth.
void BeginFrame(World& w) {
  w.device->BeginFrame();
  w.device->SetRenderStates(render::RenderMode::Mode3D);
  w.device->SetProjection(true, false);
  w.device->Clear(gfx::kClearTarget | gfx::kClearDepth, 0xFF000000);
}

// Keeps the GL queue from growing across iterations: the read-back waits
// for the frame, outside the timed part.
void FinishFrame(World& w) { benchmark::DoNotOptimize(w.device->device().ReadPixels(w.device->device().backBuffer())); }

// Stats are reset after BeginFrame, so the clear's driver time stays out of the count.
// engine_ms_per_frame covers the step and draw of all eight layers minus the time spent in GL; the
// benchmark's own time also includes BeginFrame.
void BM_SolidStepAndDraw(benchmark::State& state) {
  World& w = Get();
  double engineNs = 0;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    BeginFrame(w);
    w.device->device().ResetStats();
    const auto start = Clock::now();
    // The fake host's clock advances by 17 ms each frame.
    w.host.now += 17;
    for (auto& layer : w.layers) {
      layer->FrameUpdate();
      layer->Draw();
    }
    const auto wall = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    // Example: 1.5 ms of wall time with 0.6 ms inside GL adds 0.9 ms of engine time.
    engineNs += wall - static_cast<double>(w.device->device().stats().driverNanoseconds);
    ++frames;
    state.PauseTiming();
    FinishFrame(w);
    state.ResumeTiming();
  }
  state.counters["engine_ms_per_frame"] = engineNs / frames / 1e6;
  // Stats are reset every iteration, so this is the draw count of the last frame only.
  state.counters["draws"] = static_cast<double>(w.device->device().stats().drawCalls);
}
BENCHMARK(BM_SolidStepAndDraw)->Unit(benchmark::kMillisecond);

// The baseline: the same eight triangle lists, already built, sent with the
// same draw state.
void BM_UploadOnly(benchmark::State& state) {
  // Each layer's triangle list and world matrix are copied once, in whatever state the meshes are
  // in at that moment, so the loop measures submission alone.
  World& w = Get();
  std::vector<std::vector<gfx::Vertex>> lists;
  std::vector<render::Matrix> worlds;
  for (auto& layer : w.layers) {
    render::SolidMesh& m = layer->mesh(render::Which::Current);
    m.BuildTriangles();
    lists.push_back(m.triangles);
    worlds.push_back(m.world);
  }
  // A camera at z −10 looking at the origin, times an orthographic 1280×720 projection with near 1
  // and far 30, built here rather than read from the device.
  const render::Matrix vp = render::operator*(render::MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0}),
                                              render::MatrixOrthoLH(1280, 720, 1.0f, 30.0f));
  gfx::DrawState st = w.device->renderState();
  st.separateAlpha = true;
  st.colorOp = gfx::ColorOp::LerpByTextureAlpha;
  st.cull = gfx::Cull::None;
  // Depth test and depth write are both off.
  st.depthTest = st.depthWrite = false;
  // Layer 0's texture is used for all eight, which every layer loads from the same model file.
  const gfx::Texture* texture = w.layers[0]->state(render::Which::Current).texture;
  double engineNs = 0;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    BeginFrame(w);
    w.device->device().ResetStats();
    const auto start = Clock::now();
    // One draw call per list, the same eight draws as the layers make.
    for (std::size_t i = 0; i < lists.size(); ++i) {
      w.device->device().Draw(st, texture, render::operator*(worlds[i], vp), gfx::Primitive::TriangleList, lists[i].data(),
                              lists[i].size());
    }
    const auto wall = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    engineNs += wall - static_cast<double>(w.device->device().stats().driverNanoseconds);
    ++frames;
    state.PauseTiming();
    FinishFrame(w);
    state.ResumeTiming();
  }
  state.counters["engine_ms_per_frame"] = engineNs / frames / 1e6;
}
BENCHMARK(BM_UploadOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
