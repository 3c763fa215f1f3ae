// The engine's start-up and its idle frames on the demo game, headless.
//  - StartToFirstFrame: a whole process, from spawn until it has presented
//    its first frame and exited (--frames 1), beside two baselines taken in
//    the same run: spawning the same program only to print its version, and
//    opening the same packages and loose files in-process.
//  - IdleUpdate / IdleFrame: one frame of the title with nothing to do, the
//    engine's own CPU per frame; IdleFrame reports the time spent inside the
//    driver's draw calls as a counter, apart from the engine's share.
//  - Walkthrough: the whole demo walked through headless (demo/walkthrough.txt,
//    as e2e_demo_walkthrough runs it), drawing only its captured last frame,
//    against the same walkthrough drawing every frame (--draw-every-frame),
//    the two runs interleaved in each iteration. The time shown is the run
//    drawing on demand; the counters give both runs' real and CPU seconds
//    and the speed-up of each.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/frame_clock.h"
#include "app/game_prog.h"
#include "app/hosts.h"
#include "app/automation.h"
#include "app/main_loop.h"
#include "app/start_settings.h"
#include "archive/archive.h"
#include "platform/debug_output.h"
#include "platform/events.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "render/device.h"

extern char** environ;

using namespace serenade;

namespace {

// Runs the program to its end; its CPU seconds (user and system, all its
// threads) go to `cpuSeconds` when given.
int Spawn(const std::vector<std::string>& args, double* cpuSeconds = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return -1;
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  if (cpuSeconds)
    *cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_StartToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    if (Spawn({SERENADE_ENGINE, "--headless", "--frames", "1", SERENADE_DEMO_GAME}) != 0) {
      state.SkipWithError("the engine failed");
      break;
    }
  }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Baseline_SpawnOnly(benchmark::State& state) {
  for (auto _ : state) Spawn({SERENADE_ENGINE, "--version"});
}
BENCHMARK(BM_Baseline_SpawnOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_OpenPackages(benchmark::State& state) {
  for (auto _ : state) {
    archive::C_Archive files;
    const archive::OpenFailure failure = files.OpenPackages(SERENADE_DEMO_GAME);
    files.ScanLooseFiles(SERENADE_DEMO_GAME);
    benchmark::DoNotOptimize(failure);
    benchmark::DoNotOptimize(files.directory().size());
  }
}
BENCHMARK(BM_Baseline_OpenPackages)->Unit(benchmark::kMillisecond);

// The demo's title, running, with nothing to do between frames.
struct IdleWorld {
  archive::C_Archive files;
  std::unique_ptr<platform::gfx::Window> window;
  std::unique_ptr<render::C_GraphicsDevice> device;
  app::C_FrameClock clock;
  app::C_InputState input;
  std::unique_ptr<app::C_WindowHost> windowHost;
  std::unique_ptr<app::C_AutomationHost> host;
  std::unique_ptr<app::C_GameProg> program;
  std::unique_ptr<app::C_MainLoop> loop;
  bool ok = false;

  IdleWorld() {
    platform::SetHeadless(true);
    platform::UseHeadlessDrivers();
    platform::SetDebugOutputToStderr(false);
    if (!platform::ChangeDirectory(SERENADE_DEMO_GAME)) return;
    if (files.OpenPackages(".").error != archive::PackageError::None) return;
    files.ScanLooseFiles(".");
    archive::SetFileLayer(&files);
    app::SetStartup(app::ReadStartupSettings());
    std::string error;
    window = platform::gfx::Window::Create("bench", 1280, 720, &error);
    if (!window) return;
    device = render::C_GraphicsDevice::Create(*window, 1280, 720);
    if (!device) return;
    app::SetInput(&input);
    windowHost = std::make_unique<app::C_WindowHost>(window.get(), device.get());
    app::AutomationOptions options;
    options.headless = true;
    options.drawEveryFrame = true;  // the frame's drawing is what is measured
    options.fixedStepMs = 17;
    host = std::make_unique<app::C_AutomationHost>(*windowHost, device.get(), options);
    app::GameProgOptions po;
    po.device = device.get();
    po.pads = false;
    program = std::make_unique<app::C_GameProg>(*host, clock, po);
    program->Initialise();
    loop = std::make_unique<app::C_MainLoop>(*host, *program, clock, false);
    loop->Start();
    ok = true;
  }
};

IdleWorld& World() {
  static IdleWorld* world = new IdleWorld;
  return *world;
}

void BM_IdleUpdate(benchmark::State& state) {
  IdleWorld& w = World();
  if (!w.ok) {
    state.SkipWithError("no headless device");
    return;
  }
  for (auto _ : state) w.program->Update();
}
BENCHMARK(BM_IdleUpdate)->Unit(benchmark::kMicrosecond);

void BM_IdleFrame(benchmark::State& state) {
  IdleWorld& w = World();
  if (!w.ok) {
    state.SkipWithError("no headless device");
    return;
  }
  w.device->device().ResetStats();
  std::int64_t frames = 0;
  for (auto _ : state) {
    w.loop->RunOnce();
    ++frames;
  }
  const double driverMs = static_cast<double>(w.device->device().stats().driverNanoseconds) / 1e6;
  state.counters["driver_ms_per_frame"] = frames ? driverMs / static_cast<double>(frames) : 0;
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

// The walkthrough's frames: its last scripted input and a second after it,
// as the end-to-end test runs it.
int WalkthroughFrames() {
  const auto text = platform::ReadWholeFile(SERENADE_WALKTHROUGH);
  if (!text) return 0;
  std::string error;
  const auto input =
      app::ParseInputScript(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()), &error);
  if (!input || input->empty()) return 0;
  int last = 0;
  for (const app::ScriptedInput& in : *input) last = std::max(last, in.frame);
  return last + 60;
}

void BM_Walkthrough(benchmark::State& state) {
  const int frames = WalkthroughFrames();
  if (frames <= 0) {
    state.SkipWithError("no walkthrough");
    return;
  }
  const std::string work = "/tmp/serenade-walkthrough-bench-" + std::to_string(getpid());
  const std::string capture = std::to_string(frames - 1) + ":" + work + ".png";
  const auto run = [&](bool everyFrame, double* realSeconds, double* cpuSeconds) {
    std::vector<std::string> args = {SERENADE_ENGINE, "--headless", "--size", "640x360", "--fixed-step", "17",
                                     "--frames", std::to_string(frames), "--input", SERENADE_WALKTHROUGH,
                                     "--capture", capture};
    if (everyFrame) args.push_back("--draw-every-frame");
    args.push_back(SERENADE_DEMO_GAME);
    const auto start = std::chrono::steady_clock::now();
    const int status = Spawn(args, cpuSeconds);
    *realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return status == 0;
  };
  double onDemandReal = 0, onDemandCpu = 0, everyReal = 0, everyCpu = 0;
  for (auto _ : state) {
    double real = 0, cpu = 0;
    if (!run(false, &real, &cpu)) {
      state.SkipWithError("the engine failed");
      break;
    }
    state.SetIterationTime(real);
    onDemandReal += real;
    onDemandCpu += cpu;
    if (!run(true, &real, &cpu)) {
      state.SkipWithError("the engine failed drawing every frame");
      break;
    }
    everyReal += real;
    everyCpu += cpu;
  }
  std::remove((work + ".png").c_str());
  const double n = static_cast<double>(state.iterations());
  if (n <= 0 || onDemandReal <= 0 || onDemandCpu <= 0) return;
  state.counters["frames"] = frames;
  state.counters["on_demand_s"] = onDemandReal / n;
  state.counters["every_frame_s"] = everyReal / n;
  state.counters["on_demand_cpu_s"] = onDemandCpu / n;
  state.counters["every_frame_cpu_s"] = everyCpu / n;
  state.counters["speedup"] = everyReal / onDemandReal;
  state.counters["cpu_speedup"] = everyCpu / onDemandCpu;
}
BENCHMARK(BM_Walkthrough)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
