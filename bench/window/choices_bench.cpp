// A frame of controls: a 40-item button grid (5 per line, 8 lines, each
// item a picture strip with its number as text), 4 slides and 8 check
// buttons, with the pointer resting on one item. Each frame runs the
// windows' pointer input, their update and their drawing, the way a scene
// does, against a plain loop that only submits as many quads with fixed
// positions. Both run headless on the software rasteriser.
//
//   thread_cpu_us   this thread's CPU per frame
//   driver_us       of which inside the drawing layer's GL calls
//   outside_us      thread_cpu_us - driver_us
// The controls' cost outside the driver is Controls' outside_us minus
// PlainQuads' outside_us. Goal: at most 300 us. Both frames
// stay the same from one frame to the next, so the drawing layer records
// them and carries neither out again: what is left is the work on this
// thread.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "archive/archive.h"
#include "bench_world.h"
#include "platform/debug_output.h"
#include "platform/image_decode.h"
#include "platform/window.h"
#include "render/device.h"
#include "render/sprite.h"
#include "render/texture_fact.h"
#include "window/check_button_layer.h"
#include "window/font_cache.h"
#include "window/choices.h"
#include "window/select_grid.h"
#include "window/slide_layer.h"
#include "window/window_set.h"

using namespace serenade;
namespace gfx = serenade::platform::gfx;

namespace {

using bench::BenchHost;
using bench::QuietServices;
using bench::Strip;
using bench::World;

World& TheWorld() {
  static World* world = bench::MakeWorld("choices bench", "serenade-choices-bench",
                                          [](const std::filesystem::path& dir) {
        std::ofstream(dir / "item.png", std::ios::binary) << gfx::EncodePng(Strip(5, 48, 48));
        std::ofstream(dir / "check.png", std::ios::binary) << gfx::EncodePng(Strip(4, 32, 32));
        std::ofstream(dir / "panel.png", std::ios::binary) << gfx::EncodePng(Strip(1, 64, 64));
      });
  return *world;
}

double ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

void Report(benchmark::State& state, double threadStartNs, std::uint64_t driverNs) {
  const double threadNs = ThreadCpuNs() - threadStartNs;
  const auto avg = benchmark::Counter::kAvgIterations;
  state.counters["thread_cpu_us"] = benchmark::Counter(threadNs / 1000.0, avg);
  state.counters["driver_us"] = benchmark::Counter(static_cast<double>(driverNs) / 1000.0, avg);
  state.counters["outside_us"] = benchmark::Counter((threadNs - static_cast<double>(driverNs)) / 1000.0, avg);
}

// The scene's controls, declared as a script would.
struct ControlScene {
  BenchHost host;
  QuietServices services;
  script::StageContext stage;
  window::C_SceneWindows windows{host, services, stage};
  render::PointerState pointer;

  explicit ControlScene(render::C_GraphicsDevice& device) {
    host.drawingDevice = &device;
    stage.windows = &windows;
    window::C_SceneChoices& choices = windows.choices();
    auto* grid = dynamic_cast<window::C_SelGridLayer*>(
        windows.DeclareWindow("SELBTN", 0, "panel.png", 760, 560, -200, 0, false, true, -1));
    window::GridLayout layout;
    layout.marginLeft = 20, layout.marginTop = 20, layout.rowCount = 5, layout.lineCount = 8;
    layout.rowSpace = 8, layout.lineSpace = 8;
    grid->SetLayout(layout);
    grid->SetParts("item.png", 136, 56, false);
    grid->SetTextArea(8, 8, 128, 48);
    grid->SetFont(1, 24, std::string(window::kDefaultFaceName), 0, 400);
    grid->typist().secondsPerChar = 0;
    for (int i = 0; i < 40; ++i) grid->AddItem(std::to_string(i + 1), "bench.evt", "*item", false, i);
    windows.OpenWithChildren(grid, 0);
    choices.SelectActive("SELBTN", 0, true);
    for (int i = 0; i < 4; ++i) {
      window::SlideData d;
      d.width = 300, d.height = 24, d.x = 400, d.y = -300.0f + 60 * i;
      d.knobWidth = 20, d.knobHeight = 24, d.min = 0, d.max = 100, d.init = 25 * i;
      choices.SetSlideData(i, d);
      windows.OpenWithChildren(windows.FindWindow("SLIDE", i), 0);
    }
    for (int i = 0; i < 8; ++i) {
      window::C_WindowLayer* w =
          windows.DeclareWindow("CHECK", i, "check.png", 32, 32, 300.0f + 60 * (i % 4), 100.0f + 60 * (i / 4), false,
                                true, -1);
      dynamic_cast<window::C_CheckButtonLayer*>(w)->SetChecked(i % 2 == 0);
      windows.OpenWithChildren(w, 0);
    }
    grid->ItemCentre(12, &pointer.x, &pointer.y);  // resting on an item
  }

  void Frame(render::C_GraphicsDevice& device) {
    host.now += 17;
    window::ChoiceInput in;
    in.frameMs = 17;
    windows.choices().BeginFrame(in);
    windows.HandleInput(pointer);
    window::WindowFrame f;
    f.frameMs = 17;
    f.totalMs = host.now;
    f.runState = 3;
    windows.Update(f, &pointer);
    device.BeginFrame();
    device.SetRenderStates(render::RenderMode::Mode2D);
    device.SetProjection(false, false);
    device.Clear(gfx::kClearTarget | gfx::kClearDepth, 0xFF000000);
    windows.Draw();
    device.EndFrame();
  }
};

std::uint64_t g_quadsPerFrame = 0;

// The draws of one settled frame. Draws are recorded and carried out when
// the frame differs from the one shown: a read-back carries out the first.
std::uint64_t CountQuads(ControlScene& scene, render::C_GraphicsDevice& device) {
  for (int i = 0; i < 3; ++i) scene.Frame(device);  // typed, text pictures made
  device.device().ReadPixels(device.device().backBuffer());
  device.device().ResetStats();
  device.Clear(gfx::kClearTarget, 0xFF000001);  // a different picture on show
  device.device().ReadPixels(device.device().backBuffer());
  device.device().ResetStats();
  scene.Frame(device);
  device.device().ReadPixels(device.device().backBuffer());
  return device.device().stats().drawCalls;
}

void BM_Controls(benchmark::State& state) {
  World& w = TheWorld();
  ControlScene scene(*w.device);
  gfx::Device& dev = w.device->device();
  g_quadsPerFrame = CountQuads(scene, *w.device);
  dev.ResetStats();
  const double start = ThreadCpuNs();
  for (auto _ : state) scene.Frame(*w.device);
  Report(state, start, dev.stats().driverNanoseconds);
  state.counters["quads"] = static_cast<double>(g_quadsPerFrame);
}

// As many textured quads as a Controls frame draws, at fixed places.
void BM_PlainQuads(benchmark::State& state) {
  World& w = TheWorld();
  if (g_quadsPerFrame == 0) {
    ControlScene scene(*w.device);
    g_quadsPerFrame = CountQuads(scene, *w.device);
  }
  render::TextureEntry* item = w.textures->GetTexture("item.png");
  gfx::Device& dev = w.device->device();
  dev.ResetStats();
  const double start = ThreadCpuNs();
  for (auto _ : state) {
    w.device->BeginFrame();
    w.device->SetRenderStates(render::RenderMode::Mode2D);
    w.device->SetProjection(false, false);
    w.device->Clear(gfx::kClearTarget | gfx::kClearDepth, 0xFF000000);
    gfx::DrawState st = w.device->renderState();
    st.blend = true;
    st.separateAlpha = true;
    st.colorOp = gfx::ColorOp::TextureTimesVertex;
    st.alphaOp = gfx::AlphaOp::TextureTimesVertex;
    st.cull = gfx::Cull::None;
    st.depthTest = false;
    const gfx::Mat4 toClip = dev.PixelToClip();
    for (std::uint64_t i = 0; i < g_quadsPerFrame; ++i) {
      const float x = static_cast<float>(i * 37 % 1200), y = static_cast<float>(i * 23 % 660);
      const gfx::Vertex quad[4] = {{x, y, 0, 0xFFFFFFFF, 0, 0},
                                   {x + 48, y, 0, 0xFFFFFFFF, 1, 0},
                                   {x, y + 48, 0, 0xFFFFFFFF, 0, 1},
                                   {x + 48, y + 48, 0, 0xFFFFFFFF, 1, 1}};
      dev.Draw(st, item->texture.get(), toClip, gfx::Primitive::TriangleStrip, quad, 4);
    }
    w.device->EndFrame();
  }
  Report(state, start, dev.stats().driverNanoseconds);
  state.counters["quads"] = static_cast<double>(g_quadsPerFrame);
  w.textures->ReleaseTexture("item.png");
}

}  // namespace

BENCHMARK(BM_PlainQuads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Controls)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  platform::SetDebugOutputToStderr(false);
  benchmark::Initialize(&argc, argv);
  TheWorld();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
