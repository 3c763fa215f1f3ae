/*
 * Implements ScriptRunner over the engine's event executor. The constructor registers every
 * module's commands in the executor's table and sets the automatic history mark from the start-up
 * settings; most methods then forward to the executor. Frame copies the scene's input into a
 * wait-advance record and advances the waits before the executor's frame update, so a wait that
 * ends this frame is already over when that update runs.
 */
#include "app/script_runner.h"

#include <cstdio>

#include "app/modules.h"
#include "app/start_settings.h"
#include "base/json.h"
#include "script/event_main.h"
#include "script/settings_script.h"

namespace serenade::app {

std::string JsonString(std::string_view sjis) { return JsonText(sjis); }

namespace {

// The runner over the script engine's executor, whose table holds every
// module's commands (app/modules.cpp).
class ExecutorRunner final : public ScriptRunner {
 public:
  explicit ExecutorRunner(script::C_LuaHost* host) : main_(host) {
    // Commands are registered in the constructor, so they are present before Initialise or Start
    // can run any line.
    RegisterAllCommands(main_.commandTable());
    const StartupSettings& startup = Startup();
    // This reads the start-up settings at construction, so SetStartup must already have been
    // called; otherwise the default-constructed names are used.
    main_.SetAutoHistoryMark(startup.autoHistoryMarkFileName, startup.autoHistoryMarkFileExt);
  }
  void Initialise() override { main_.Initialise(); }
  void ApplySceneSettings(const script::SceneScriptSettings& settings) override {
    // Only the two pacing flags are taken from the scene settings here.
    main_.SetPacing(settings.isSkipWaitTime, settings.isSkipSkipStopSpecialText);
  }
  void Start(std::string_view file, std::string_view label, script::C_EventScene* scene) override {
    main_.StartScript(file, label, scene);
  }
  void Frame(const ScriptFrameInput& input) override {
    script::WaitAdvanceInput wait;
    wait.elapsedMs = input.elapsedMs;
    wait.click = input.click;
    wait.blockingEffect = input.blockingEffect;
    wait.autoMode = input.autoMode;
    wait.messageTyped = input.messageTyped;
    wait.voicePlaying = input.voicePlaying;
    wait.autoWaitMs = input.autoWaitMs;
    main_.AdvanceWaits(wait);
    main_.FrameUpdate(input.elapsedMs);
  }
  void Call(std::string_view file, std::string_view label) override { main_.Call(file, label, false); }
  void RunCommandLines(std::string_view lines, std::string_view origin) override {
    main_.RunCommandLines(lines, origin);
  }
  void CallFunction(const char* name) override { main_.CallGlobalFunction(name); }
  void Stop() override { main_.ResetExecutor(); }
  bool running() const override { return main_.running; }
  script::C_FlagStore& flags() override { return main_.flags(); }
  script::C_EventMain* executor() override { return &main_; }
  void BindStage(const script::StageContext* context) override { main_.BindStage(context); }
  std::string DumpJson() const override { return main_.DumpScriptJson(); }
  void SetFrameClock(std::function<std::uint32_t()> clock) { main_.SetFrameClock(std::move(clock)); }

 private:
  script::C_EventMain main_;
};

}  // namespace

std::unique_ptr<ScriptRunner> MakeScriptRunner(script::C_LuaHost* host, std::function<std::uint32_t()> frameClock) {
  auto runner = std::make_unique<ExecutorRunner>(host);
  // An empty clock is passed through unchanged; in that case only the line budget limits a frame.
  runner->SetFrameClock(std::move(frameClock));
  return runner;
}

}  // namespace serenade::app
