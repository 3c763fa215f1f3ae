#include "app/application.h"

#include <cstdio>
#include <memory>
#include <string>

#include "app/automation.h"
#include "app/game_prog.h"
#include "app/hosts.h"
#include "app/random.h"
#include "app/read_ahead.h"
#include "app/screen_size.h"
#include "app/start_settings.h"
#include "app/startup.h"
#include "archive/archive.h"
#include "base/trace.h"
#include "platform/debug_output.h"
#include "platform/events.h"
#include "platform/file.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "render/device.h"

namespace serenade::app {
namespace {

constexpr int kStartupFailed = 1;
constexpr int kUsageError = 2;

std::string Absolute(const std::string& path, const std::string& base) {
  if (path.empty() || path[0] == '/') return path;
  return base + "/" + path;
}

// The screen size: the command line's, the dialog's default row when
// headless, else the player's choice. False when the player cancelled.
bool ChooseScreen(const CommandLine& cl, ScreenChoice* choice) {
  if (cl.width > 0) {
    choice->width = cl.width;
    choice->height = cl.height;
    choice->scale = ScreenScale(cl.width, cl.height);
    return true;
  }
  std::vector<DisplaySize> offered;
  if (!cl.headless)
    for (const platform::DisplayMode& m : platform::DesktopRateModes()) offered.push_back({m.width, m.height});
  const std::vector<std::string> lines = SizeDialogLines(offered);
  if (cl.headless) {
    *choice = ChooseSizeLine(0, lines[0]);
    return true;
  }
  const int row = platform::ChooseFromList(
      std::string(kGameTitle) + " - 画面サイズ",
      "画面サイズを選んでください。\n[*] この画面では全画面表示できないサイズ\n[!] 推奨されないサイズ", lines, 0,
      "終了");
  if (row < 0) return false;
  *choice = ChooseSizeLine(row, lines[static_cast<std::size_t>(row)]);
  return true;
}

}  // namespace

int RunEngine(const CommandLine& cl) {
  const std::uint32_t started = platform::TimerMs();
  platform::SetHeadless(cl.headless);
  if (cl.headless) platform::UseHeadlessDrivers();
  if (!cl.traceFile.empty() && !platform::SetDebugOutputFile(cl.traceFile)) {
    std::fprintf(stderr, "serenade: cannot open the trace file %s\n", cl.traceFile.c_str());
    return kUsageError;
  }
  const std::string startDir = platform::CurrentDirectory();
  AutomationOptions automation;
  automation.headless = cl.headless;
  automation.drawEveryFrame = cl.drawEveryFrame;
  automation.frames = cl.frames;
  automation.fixedStepMs = cl.EffectiveFixedStep();
  for (CaptureRequest c : cl.captures) {
    c.file = Absolute(c.file, startDir);
    automation.captures.push_back(c);
  }
  for (CaptureRequest d : cl.dumps) {
    d.file = Absolute(d.file, startDir);
    automation.dumps.push_back(d);
  }
  if (!cl.inputFile.empty()) {
    const auto text = platform::ReadWholeFile(cl.inputFile);
    if (!text) {
      std::fprintf(stderr, "serenade: cannot read the input file %s\n", cl.inputFile.c_str());
      return kUsageError;
    }
    std::string error;
    auto input = ParseInputScript(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()), &error);
    if (!input) {
      std::fprintf(stderr, "serenade: %s: %s\n", cl.inputFile.c_str(), error.c_str());
      return kUsageError;
    }
    automation.input = std::move(*input);
  }
  const std::string dumpFile = Absolute(cl.dumpStateFile, startDir);

  // 1. One copy at a time (automation runs may run side by side).
  std::unique_ptr<platform::InstanceLock> lock;
  if (!cl.headless) {
    platform::LockResult result;
    std::string why;
    lock = platform::InstanceLock::Acquire("RQ118", &result, &why);
    if (!lock) {
      Trace("instance lock: %s", why.c_str());
      if (result == platform::LockResult::AlreadyHeld)
        platform::ShowMessageBox(std::string(kGameTitle) + " は既に起動しています", "二重起動",
                                 platform::MessageIcon::Warning);
      else
        platform::ShowMessageBox(std::string(kGameTitle) + " の起動に失敗しました", "エラー");
      return kStartupFailed;
    }
  }
  // 3. Signals end the loop cleanly; random numbers start from the clock.
  platform::InstallSignalHandlers();
  SeedRandom(cl.seed ? *cl.seed : platform::TimerMs());

  // 4.-6. The save folder, the packages and the loose files.
  if (!platform::ChangeDirectory(cl.gameDir)) {
    std::fprintf(stderr, "serenade: cannot enter the game folder %s\n", cl.gameDir.c_str());
    return kStartupFailed;
  }
  std::string error;
  const auto mask = ResolveScrambleMask(cl, ".", &error);
  const auto saveWord = mask ? ResolveSaveScramble(cl, ".", &error) : std::nullopt;
  if (!mask || !saveWord) {
    std::fprintf(stderr, "serenade: %s\n", error.c_str());
    return kUsageError;
  }
  // A folder named on the command line must be usable; without one, a game
  // that has nowhere to save still runs (each write says so in the trace).
  auto saveFolder = ChooseSaveFolderFor(cl, platform::CurrentDirectory(), startDir, &error);
  if (!saveFolder) {
    if (!cl.saveDir.empty()) {
      std::fprintf(stderr, "serenade: %s\n", error.c_str());
      return kStartupFailed;
    }
    Trace("saves: %s; nothing will be saved", error.c_str());
  } else {
    Trace("saves: %s", saveFolder->c_str());
  }
  // The sandbox is lifted only by the player's own command line: the
  // settings file ships with the game, so a line there is not obeyed.
  const bool luaFullLibrary = cl.luaFullLibrary;
  if (SettingsFileAsksForFullLua("."))
    Trace("%s: lua_full_library is ignored; a game folder cannot lift its own Lua sandbox (the player's switch is "
          "--lua-full-library)",
          archive::kArchiveSettingsFile);
  if (luaFullLibrary)
    Trace("warning: --lua-full-library: the game's scripts get every standard Lua library and may run "
          "programs, write and delete files anywhere and load native code");
  archive::C_Archive files(*mask);
  if (!OpenGameFiles(files)) return kStartupFailed;
  archive::SetFileLayer(&files);
  Trace("game files: %zu package(s), %zu entries, %zu loose file(s)", files.PackageCount(),
        files.directory().size(), files.looseIndex().size());
  const std::uint32_t filesOpen = platform::TimerMs();

  // 7.-8. Start-up settings and the calendar.
  SetStartup(ReadStartupSettings());
  SetDates(game::LoadDateTable());
  const std::uint32_t settingsRead = platform::TimerMs();

  // 9.-10. The screen size.
  ScreenChoice screen;
  if (!ChooseScreen(cl, &screen)) {
    archive::SetFileLayer(nullptr);
    return 0;  // the player closed the dialog
  }
  automation.screenScale = screen.scale;

  int status = 0;
  {
    // While the window and the device are made, a worker does the start-up
    // work that needs neither (app/read_ahead.h); the program takes it over
    // once both exist. A failed start-up waits for it and drops it.
    StartupReadAhead readAhead(luaFullLibrary);
    const auto failed = [&] {
      readAhead.Take();
      archive::SetFileLayer(nullptr);
      return kStartupFailed;
    };
    // 12. The window.
    std::string why;
    auto window = platform::gfx::Window::Create(kGameTitle, screen.width, screen.height, &why);
    if (!window) {
      Trace("window: %s", why.c_str());
      platform::ShowMessageBox("アプリケーションの初期化に失敗", "ERROR", platform::MessageIcon::Error);
      return failed();
    }
    if (Startup().alwaysMostTop) platform::SetWindowTopMost(*window, true);
    const std::uint32_t windowMade = platform::TimerMs();
    // 13. Random numbers reseeded from the timer, unless the run is seeded.
    if (!cl.seed) SeedRandom(platform::TimerMs());
    // 14. The device (it reports its own failure).
    auto device = render::C_GraphicsDevice::Create(*window, screen.width, screen.height);
    if (!device) return failed();
    const std::uint32_t deviceMade = platform::TimerMs();
    C_FrameClock clock;
    C_InputState input;
    SetInput(&input);
    C_WindowHost windowHost(window.get(), device.get());
    std::unique_ptr<C_AutomationHost> automationHost;
    if (cl.automated()) automationHost = std::make_unique<C_AutomationHost>(windowHost, device.get(), automation);
    AppHost& host = automationHost ? static_cast<AppHost&>(*automationHost) : windowHost;

    GameProgOptions options;
    options.device = device.get();
    options.pads = !cl.headless;
    options.fullscreenPermitted = screen.fullscreenPermitted;
    options.firstScene = cl.sandbox ? SCENE_SANDBOX : SCENE_TITLE;
    options.screenWidth = screen.width;
    options.screenHeight = screen.height;
    options.saveFolder = saveFolder.value_or("");
    options.recordScramble = *saveWord;
    options.luaFullLibrary = luaFullLibrary;
    {
      C_GameProg program(host, clock, options);
      program.AdoptReadAhead(readAhead.Take());
      const std::uint32_t readAheadTaken = platform::TimerMs();
      if (automationHost) automationHost->SetStateDump([&program] { return DumpStateJson(program); });
      // 15. Show the window, then initialise the program (title scene).
      window->Show();
      if (cl.fullscreen) program.ToggleWindowMode();
      program.Initialise();
      // 16.-17. Timers, then the frame loop (which times presenting).
      C_MainLoop loop(host, program, clock, Startup().enableWhenNotActive);
      loop.Start();
      const std::uint32_t programReady = platform::TimerMs();
      const bool more = loop.RunOnce();
      const std::uint32_t firstFrame = platform::TimerMs();
      // Where start-up time goes, for authors and porters (real time, ms).
      // The wait for the read-ahead is part of the program's share.
      Trace("first frame presented %u ms after start (files %u, settings %u, window %u, device %u, program %u, "
            "first frame %u; the read-ahead was waited for %u)",
            firstFrame - started, filesOpen - started, settingsRead - filesOpen, windowMade - settingsRead,
            deviceMade - windowMade, programReady - deviceMade, firstFrame - programReady,
            readAheadTaken - deviceMade);
      if (more) loop.Run();
      const int frames = loop.frames();
      if (platform::QuitRequestedBySignal()) Trace("stopped by a signal after %d frame(s)", frames);

      if (!dumpFile.empty()) {
        const std::string json = DumpStateJson(program);
        if (!platform::WriteWholeFile(dumpFile, json.data(), json.size())) {
          Trace("the state dump %s cannot be written", dumpFile.c_str());
          status = kStartupFailed;
        }
      }
      if (automationHost) {
        if (!automationHost->failedCaptures().empty()) status = kStartupFailed;
        for (const CaptureRequest& c : automation.captures)
          if (c.frame >= frames) {
            Trace("capture of frame %d: the run ended after %d frame(s)", c.frame, frames);
            status = kStartupFailed;
          }
        for (const CaptureRequest& d : automation.dumps)
          if (d.frame >= frames) {
            Trace("state dump of frame %d: the run ended after %d frame(s)", d.frame, frames);
            status = kStartupFailed;
          }
      }
    }
    SetInput(nullptr);
    platform::ReleaseCursors();
    device.reset();
  }
  archive::SetFileLayer(nullptr);
  return status;
}

}  // namespace serenade::app
