// A frame of the message history, open and ready over 100 entries (a
// speaker's name and two lines of 30 characters each, one entry in two
// voiced), as the scene runs it: the windows' input, their update and their
// drawing, headless on the software rasteriser.
//
//   Still    the history at rest: nothing is typed again, the frame is the
//            same as the one before
//   OnePage  the same, and a message window of an entry window's size and
//            font gets an entry's text every frame and types it at once:
//            what one page of the history's text costs (the baseline)
//   Scroll   one wheel step every frame, alternately older and newer: the
//            four entry windows get their texts again, type them at once
//            and upload their text pictures, the bar and the buttons move
//
//   thread_cpu_us   this thread's CPU per frame
//   driver_us       of which inside the drawing layer's GL calls
//   outside_us      thread_cpu_us - driver_us
// A wheel step costs Scroll minus Still, one page OnePage minus Still.
// Goal: a step costs at most 4.5 pages, the four texts it must type and
// little else (the bar, the buttons, the refill).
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
#include "window/choices.h"
#include "window/font_cache.h"
#include "window/history_window.h"
#include "window/message_history.h"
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
  static World* world = bench::MakeWorld("history bench", "serenade-history-bench",
                                          [](const std::filesystem::path& dir) {
        std::ofstream(dir / "soundBtn00.png", std::ios::binary) << gfx::EncodePng(Strip(5, 32, 30));
        std::ofstream(dir / "frame.png", std::ios::binary) << gfx::EncodePng(Strip(1, 64, 64));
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

// `count` Shift-JIS characters from the hiragana and kanji tables, from `at`.
std::string Characters(int at, int count) {
  static const std::string table = [] {
    std::string t;
    for (int c = 0x829F; c <= 0x82F1; ++c) t += static_cast<char>(c >> 8), t += static_cast<char>(c & 0xFF);
    for (int c = 0x889F; c <= 0x88FC; ++c) t += static_cast<char>(c >> 8), t += static_cast<char>(c & 0xFF);
    return t;
  }();
  const int chars = static_cast<int>(table.size() / 2);
  std::string out;
  for (int i = 0; i < count; ++i) out += table.substr(static_cast<std::size_t>((at + i) % chars) * 2, 2);
  return out;
}

// The history declared as a script would, filled with 100 pages, opened
// and left to become ready in the middle of the entries.
struct HistoryScene {
  BenchHost host;
  QuietServices services;
  window::C_MessageHistory history;
  script::StageContext stage;
  window::C_SceneWindows windows{host, services, stage};
  window::C_HistoryWindowLayer* window = nullptr;
  window::C_WindowLayer* page = nullptr;
  render::PointerState pointer;

  explicit HistoryScene(render::C_GraphicsDevice& device) {
    host.drawingDevice = &device;
    stage.windows = &windows;
    stage.history = &history;
    history.SetAdd(true);
    history.SetLock(false);
    const std::string name = "\x83\x6e\x83\x8b\x83\x4a";  // ハルカ
    for (int i = 0; i < 100; ++i) {
      history.Add(name, {}, false, true);
      const std::string cue = i % 2 ? "<voice buf='20' file='v.ogg'>" : "";
      history.Add(Characters(i, 30) + "<n>" + Characters(i + 7, 30), cue, true);
    }
    window = dynamic_cast<window::C_HistoryWindowLayer*>(
        windows.DeclareWindow("HIST", 0, "frame.png", -1, -1, 0, 0, false, true, -1));
    windows.OpenWithChildren(window, 0);
    // A message window set up as an entry window is.
    page = windows.DeclareWindow("MES", 0, "", 796, 160, 0, 250, false, true, -1);
    page->SetTextArea(0, 0, 796, 160);
    page->SetFont(1, 26, std::string(window::kDefaultFaceName), 1, 0);
    page->typist().secondsPerChar = 0;
    windows.OpenWithChildren(page, 0);
    pointer.x = 300, pointer.y = 300;  // over no control
    for (int i = 0; i < 3; ++i) Frame(device, 0);
    window->scrollBar().SetValue(50);
    for (int i = 0; i < 3; ++i) Frame(device, 0);
  }

  void Frame(render::C_GraphicsDevice& device, int wheel) {
    host.now += 17;
    window::ChoiceInput in;
    in.frameMs = 17;
    in.keys.wheel = wheel;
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

enum class Mode { kStill, kOnePage, kScroll };

void Run(benchmark::State& state, Mode mode) {
  World& w = TheWorld();
  HistoryScene scene(*w.device);
  if (!scene.window || !scene.window->ready()) {
    state.SkipWithError("the history did not open");
    return;
  }
  gfx::Device& dev = w.device->device();
  dev.ResetStats();
  int wheel = 1;
  const double start = ThreadCpuNs();
  for (auto _ : state) {
    if (mode == Mode::kOnePage) scene.page->SetText(scene.history.Entry(wheel > 0 ? 49 : 50)->text, false);
    scene.Frame(*w.device, mode == Mode::kScroll ? wheel : 0);
    wheel = -wheel;
  }
  Report(state, start, dev.stats().driverNanoseconds);
  state.counters["first_shown"] = scene.window->topIndex();
  if (!scene.window->ready()) state.SkipWithError("the history closed");
}

void BM_HistoryStill(benchmark::State& state) { Run(state, Mode::kStill); }
void BM_HistoryOnePage(benchmark::State& state) { Run(state, Mode::kOnePage); }
void BM_HistoryScroll(benchmark::State& state) { Run(state, Mode::kScroll); }

}  // namespace

BENCHMARK(BM_HistoryStill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryOnePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryScroll)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  platform::SetDebugOutputToStderr(false);
  benchmark::Initialize(&argc, argv);
  TheWorld();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
