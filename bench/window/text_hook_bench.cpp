// A page of 200 Japanese characters given to the message window as a script
// gives it (C_SceneWindows::SetWindowText, so the message history sees it)
// and typed at ten characters a frame until it is shown whole, the frames
// input, update and drawing headless on the software rasteriser:
//
//   HookOff  the history recording, nobody else reading (the baseline)
//   HookOn   the text hook also reading the page and writing its JSON line,
//            flushed, to /dev/null
//
//   thread_cpu_us   this thread's CPU per page (11 frames)
// Goal: HookOn costs at most 1.05 x HookOff. The hook runs once per page,
// when the page is made, never while it types.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "archive/archive.h"
#include "bench_world.h"
#include "platform/debug_output.h"
#include "platform/window.h"
#include "render/device.h"
#include "render/sprite.h"
#include "render/texture_fact.h"
#include "window/choices.h"
#include "window/font_cache.h"
#include "window/message_history.h"
#include "window/text_hook.h"
#include "window/window_layer.h"
#include "window/window_set.h"

using namespace serenade;
namespace gfx = serenade::platform::gfx;

namespace {

using bench::BenchHost;
using bench::QuietServices;
using bench::World;

World& TheWorld() {
  static World* world = bench::MakeWorld("text hook bench");
  return *world;
}

double ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// 200 characters from the hiragana and kanji tables, with a voice cue and
// a ruby as a voiced line has them.
std::string PageText(int variant) {
  std::string t = "<voice buf='20' file='v.ogg'>";
  int count = 0;
  for (int c = 0x829F + variant; count < 100; ++c, ++count) t += static_cast<char>(c >> 8), t += static_cast<char>(c & 0xFF);
  t += "<RB'\x82\xa0\x82\xa2'>";
  for (int c = 0x889F; count < 200; ++c, ++count) t += static_cast<char>(c >> 8), t += static_cast<char>(c & 0xFF);
  return t + "<RB>";
}

struct MessageScene {
  BenchHost host;
  QuietServices services;
  window::C_MessageHistory history;
  script::StageContext stage;
  window::C_SceneWindows windows{host, services, stage};
  window::C_WindowLayer* page = nullptr;
  render::PointerState pointer;

  explicit MessageScene(render::C_GraphicsDevice& device) {
    host.drawingDevice = &device;
    stage.windows = &windows;
    stage.history = &history;
    history.SetAdd(true);
    page = windows.DeclareWindow("MES", 0, "", 1020, 400, 0, 150, false, true, -1);
    page->SetTextArea(0, 0, 1020, 400);
    page->SetFont(1, 28, std::string(window::kDefaultFaceName), 1, 0);
    page->typist().secondsPerChar = 0.0017;  // ten characters a 17 ms frame
    windows.OpenWithChildren(page, 0);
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

void Run(benchmark::State& state, bool hookOn) {
  World& w = TheWorld();
  MessageScene scene(*w.device);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> sink(std::fopen("/dev/null", "ab"), &std::fclose);
  window::TextHook hook([] { return window::PageOrigin{}; },
                        [out = sink.get()](std::string_view line) {
                          return std::fwrite(line.data(), 1, line.size(), out) == line.size() && std::fflush(out) == 0;
                        });
  if (hookOn) scene.history.SetPageListener([&](const window::HistoryEntry& p) { hook.OnPage(p); });
  const std::string texts[2] = {PageText(0), PageText(1)};
  int which = 0, frames = 0, pages = 0;
  const double start = ThreadCpuNs();
  for (auto _ : state) {
    scene.windows.SetWindowText("MES", 0, texts[which], false);
    which ^= 1;
    do {
      scene.Frame(*w.device);
      ++frames;
    } while (scene.page->IsTyping() && frames < 1000000);
    ++pages;
  }
  const auto avg = benchmark::Counter::kAvgIterations;
  state.counters["thread_cpu_us"] = benchmark::Counter((ThreadCpuNs() - start) / 1000.0, avg);
  state.counters["frames"] = benchmark::Counter(frames, avg);
  if (hookOn && hook.pages() != static_cast<std::uint64_t>(pages)) state.SkipWithError("the hook missed pages");
  if (hook.failed()) state.SkipWithError("the hook could not write");
}

void BM_TypePage_HookOff(benchmark::State& state) { Run(state, false); }
void BM_TypePage_HookOn(benchmark::State& state) { Run(state, true); }

}  // namespace

BENCHMARK(BM_TypePage_HookOff)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypePage_HookOn)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  platform::SetDebugOutputToStderr(false);
  benchmark::Initialize(&argc, argv);
  TheWorld();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
