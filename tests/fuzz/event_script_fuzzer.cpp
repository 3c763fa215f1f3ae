// Feeds arbitrary bytes to the event-script loader as a script file and runs
// it with the executor over a fake scene for a few frames, clicks between
// them. Lua lines run in the game's safe library set under tight limits
// (instructions, memory), so a line that loops or allocates ends quickly.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/debug_output.h"
#include "script/event_main.h"
#include "script/flag_functions.h"
#include "script/lua_api.h"
#include "script/lua_host.h"
#include "script/stage_context.h"

using namespace serenade;

namespace {

class Scene final : public script::C_EventScene {
 public:
  int state() const override { return state_; }
  void SetState(int state) override { state_ = state; }
  void RequestSaveStateCapture() override {}
  bool skipMode() const override { return skip_; }
  void SetSkipMode(bool on) override { skip_ = on; }
  bool ctrlSkipHeld() const override { return false; }
  int autoAdvanceCountdown() const override { return countdown_; }
  void SetAutoAdvanceCountdown(int ms) override { countdown_ = ms; }
  void ClearClickConsumed() override {}
  bool menuMode() const override { return menu_; }
  void EnterMenuMode() override { menu_ = true; }
  void LeaveMenuMode() override { menu_ = false; }
  void SetSavePermission(bool) override {}
  bool TakeSavePermissionRestore() override { return false; }
  void ApplyMessageSettings() override {}
  void ResetRightClickEvent() override {}
  void PostMessage(std::string_view) override {}
  void HandleMessages() override {}
  bool IsKeyDown(int) const override { return true; }
  void StartFadeIn(int, std::uint32_t) override { fading_ = true; }
  void StartFadeOut(int, std::uint32_t) override { fading_ = true; }
  bool fadeActive() const override { return fading_; }
  void FinishAnimations() override { fading_ = false; }
  void BeginTextDefine() override {}
  void EndTextDefine() override {}

  void Reset() { *this = Scene(); }

 private:
  int state_ = 0;
  bool skip_ = false;
  int countdown_ = -1;
  bool menu_ = false;
  bool fading_ = false;
};

class Scripts final : public script::ScriptFileSource {
 public:
  std::optional<ByteBuffer> Read(std::string_view name) const override {
    const auto it = files.find(std::string(name));
    if (it == files.end()) return std::nullopt;
    ByteBuffer data(it->second.size());
    if (!it->second.empty()) std::memcpy(data.data(), it->second.data(), it->second.size());
    return data;
  }
  bool Exists(std::string_view name) const override { return files.count(std::string(name)) > 0; }
  std::map<std::string, std::string> files;
};

struct World {
  World() {
    platform::SetDebugOutputToStderr(false);
    script::LuaLimitSettings limits;
    limits.memoryLimit = 32u << 20;
    limits.timeBudgetMs = 0;
    limits.instructionLimit = 200000;
    host = std::make_unique<script::C_LuaHost>(limits);
    script::flags::registerLuaFunctions(api);
    script::event::registerLuaFunctions(api);
    api.RegisterScriptFunctions(host->mainState());
    host->CreateThreads();
    executor = std::make_unique<script::C_EventMain>(host.get());
    script::event::registerCommands(executor->commandTable());
    executor->SetScriptSource(&scripts);
    stage.executor = executor.get();
    stage.flags = &executor->flags();
    stage.scene = &scene;
    executor->BindStage(&stage);
    // A counting clock gives each frame about 50 lines (the time budget),
    // so a jump loop costs little per input.
    executor->SetFrameClock([this] { return ticks += 2; });
    // A stand-in for the message window.
    host->RunLine("function ScSetTextWindow(kind, no, text) last = text end");
    // A second script the fuzzed one can call and jump into.
    scripts.files["sub.evt"] = "*s\nScSetFlag(\"T_Sub\", 1)\n@[Return]\n";
  }
  std::unique_ptr<script::C_LuaHost> host;
  script::LuaApi api;
  Scripts scripts;
  Scene scene;
  script::StageContext stage;
  std::unique_ptr<script::C_EventMain> executor;
  std::uint32_t ticks = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  const std::string_view content(reinterpret_cast<const char*>(data), size);

  // The translation on its own: every entry is a line of the table, and no
  // physical line yields more than one entry.
  script::LineTable table;
  const script::TranslateResult result = script::TranslateEventScript(content, table);
  if (result.ok() && table.scriptLines.size() > size + 1) __builtin_trap();

  world.scripts.files["f.evt"] = std::string(content);
  world.scene.Reset();
  script::C_EventMain& exec = *world.executor;
  exec.ResetExecutor();
  exec.callFiles.clear();
  exec.callLines.clear();
  exec.callDepth = 0;
  exec.menuCallDepth = -1;
  exec.ifStack.Clear();
  exec.loopStack = {};
  exec.readMarks.clear();
  exec.flags().Clear();
  exec.StartScript("f.evt", "", &world.scene);
  for (int frame = 0; frame < 8 && (exec.running || exec.luaFileMode); ++frame) {
    script::WaitAdvanceInput input;
    input.elapsedMs = 17;
    input.click = frame % 2 == 1;
    exec.AdvanceWaits(input);
    exec.FrameUpdate(17);
    if (exec.currentLine > static_cast<int>(exec.lineTable.scriptLines.size()) + 1) __builtin_trap();
  }
  exec.ResetExecutor();
  return 0;
}
