/*
 * Wires a real C_LuaHost, LuaApi and C_EventMain to fakes so executor tests can drive a script one
 * frame at a time. Construction order matters: the Lua functions are registered into api_ before
 * they are exposed to the main state, threads are created before the executor is built on the
 * host, and commands and the memory script source are set before the stage context is bound.
 * FakeScene and MemoryScripts are plain recorders whose public fields tests preset or read. Frame
 * passes FakeScene::charactersMoving to AdvanceWaits before each FrameUpdate.
 */
#pragma once
// A harness for executor tests: scripts served from memory, a fake scene
// that records what the executor asks of it, frames run with a fixed step,
// and clicks and keys injected between frames.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "script/event_main.h"
#include "script/flag_functions.h"
#include "script/lua_api.h"
#include "script/lua_host.h"
#include "script/host_test_support.h"

namespace serenade::testing {

class FakeScene : public script::C_EventScene {
 public:
  struct Fade {
    int direction;  // -1 in, +1 out
    int timeMs;
    std::uint32_t argb;
  };

  int state() const override { return state_; }
  // The state before the last change is kept so a test can check a transition, not just the end
  // state.
  void SetState(int state) override {
    previousState = state_;
    state_ = state;
  }
  void RequestSaveStateCapture() override { ++captures; }
  bool skipMode() const override { return skip; }
  void SetSkipMode(bool on) override { skip = on; }
  bool ctrlSkipHeld() const override { return ctrl; }
  int autoAdvanceCountdown() const override { return countdown; }
  void SetAutoAdvanceCountdown(int ms) override { countdown = ms; }
  void ClearClickConsumed() override { clickConsumed = false; }
  bool menuMode() const override { return menu; }
  // Entering menu mode also clears skip mode.
  void EnterMenuMode() override {
    menu = true;
    skip = false;
  }
  void LeaveMenuMode() override { menu = false; }
  void SetSavePermission(bool allowed) override { savePermission = allowed; }
  // A one-shot flag: it reports a pending restore once and clears it, so the next call returns
  // false.
  bool TakeSavePermissionRestore() override {
    const bool pending = restoreSavePermission;
    restoreSavePermission = false;
    return pending;
  }
  void ApplyMessageSettings() override { ++messageSettingsApplied; }
  void ResetRightClickEvent() override { ++rightClickResets; }
  void PostMessage(std::string_view text) override { messages.emplace_back(text); }
  void HandleMessages() override { ++messagesHandled; }
  bool IsKeyDown(int virtualKey) const override { return keysDown.count(virtualKey) > 0; }
  void StartFadeIn(int timeMs, std::uint32_t argb) override {
    fades.push_back({-1, timeMs, argb});
    fading = true;
  }
  void StartFadeOut(int timeMs, std::uint32_t argb) override {
    fades.push_back({1, timeMs, argb});
    fading = true;
  }
  // Either fade start sets fading and nothing in the fake clears it, so a test waiting on a fade
  // must reset it itself.
  bool fadeActive() const override { return fading; }
  // Finishing animations ends the character movement that Frame reports as the blocking effect.
  void FinishAnimations() override {
    ++animationsFinished;
    charactersMoving = false;
  }
  void BeginTextDefine() override { ++textDefines; }
  // The counter returns to 0 only when begin and end calls pair up.
  void EndTextDefine() override { --textDefines; }

  int state_ = 0;
  int previousState = 0;
  int captures = 0;
  bool skip = false;
  bool ctrl = false;
  // -1 until the executor sets a countdown.
  int countdown = -1;
  // Starts true so a call to ClearClickConsumed is visible.
  bool clickConsumed = true;
  bool menu = false;
  bool savePermission = true;
  bool restoreSavePermission = false;
  int messageSettingsApplied = 0;
  int rightClickResets = 0;
  std::vector<std::string> messages;
  int messagesHandled = 0;
  std::set<int> keysDown;
  std::vector<Fade> fades;
  bool fading = false;
  int animationsFinished = 0;
  bool charactersMoving = false;  // the blocking effect a WaitChara waits for
  int textDefines = 0;
};

class MemoryScripts : public script::ScriptFileSource {
 public:
  // Returns a copy of the stored text, or nullopt for an unknown name; memcpy is skipped for an
  // empty file, whose data() need not point anywhere usable.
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

class EventFixture : public ::testing::Test {
 protected:
  static constexpr int kStepMs = 17;

  // Debug output is muted for the fixture's lifetime and turned back on in the destructor.
  EventFixture() {
    platform::SetDebugOutputToStderr(false);
    script::flags::registerLuaFunctions(api_);
    script::event::registerLuaFunctions(api_);
    api_.RegisterScriptFunctions(host_.mainState());
    host_.CreateThreads();
    exec_ = std::make_unique<script::C_EventMain>(&host_);
    script::event::registerCommands(exec_->commandTable());
    exec_->SetScriptSource(&scripts_);
    // The scene's parts the commands and functions reach; fixtures of the
    // modules above add theirs.
    stage_.executor = exec_.get();
    stage_.flags = &exec_->flags();
    stage_.scene = &scene_;
    exec_->BindStage(&stage_);
    // The message window is not part of the executor: a Lua stand-in
    // records what ScSetTextWindow receives.
    Lua("texts = {} function ScSetTextWindow(kind, no, text) texts[#texts + 1] = kind .. '|' .. no .. '|' .. text end");
  }
  ~EventFixture() override {
    // The executor goes first, while debug output is still muted and before stage_, which it was
    // bound to, is destroyed.
    exec_.reset();
    platform::SetDebugOutputToStderr(true);
  }

  void Add(const std::string& name, const std::string& content) { scripts_.files[name] = content; }
  void Start(const std::string& file, const std::string& label = "") { exec_->StartScript(file, label, &scene_); }

  // One frame as the scene runs it: the wait-advance rules, then the executor.
  void Frame(bool click = false) {
    script::WaitAdvanceInput input;
    input.elapsedMs = kStepMs;
    input.click = click;
    input.blockingEffect = scene_.charactersMoving;
    // The wait rules see the click and elapsed time before FrameUpdate runs.
    exec_->AdvanceWaits(input);
    exec_->FrameUpdate(kStepMs);
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
  }
  // Runs frames until the script ends (or a limit, which fails the test).
  void RunToEnd(int limit = 1000) {
    // A script in Lua file mode keeps the loop going even when running is false.
    for (int i = 0; i < limit && (exec_->running || exec_->luaFileMode); ++i) Frame();
    EXPECT_FALSE(exec_->running) << "the script did not end";
  }

  double Num(const std::string& name) const { return exec_->flags().GetNumber(name); }

  void Lua(const std::string& code) {
    // On failure the error message on top of the Lua stack is printed with the assertion.
    ASSERT_EQ(luaL_dostring(host_.mainState(), code.c_str()), 0) << lua_tostring(host_.mainState(), -1);
  }
  // The texts ScSetTextWindow received, in order.
  std::vector<std::string> Texts() {
    lua_State* L = host_.mainState();
    std::vector<std::string> out;
    lua_getglobal(L, "texts");
    // Reads texts[1], texts[2] and so on with raw access until the first nil, so a hole ends the
    // list.
    for (int i = 1;; ++i) {
      lua_rawgeti(L, -1, i);
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      std::size_t length = 0;
      // The length comes from Lua, so text with embedded zero bytes is kept whole.
      const char* text = lua_tolstring(L, -1, &length);
      out.emplace_back(text, length);
      lua_pop(L, 1);
    }
    // Pops the texts table so the stack is left as it was.
    lua_pop(L, 1);
    return out;
  }

  // Members are destroyed in reverse order, so host_ outlives api_, the scene and the executor.
  script::C_LuaHost host_;
  script::LuaApi api_;
  MemoryScripts scripts_;
  FakeScene scene_;
  std::unique_ptr<script::C_EventMain> exec_;
  script::StageContext stage_;
};

// Trace lines containing `text`.
inline int CountTraces(const TraceCapture& trace, const std::string& text) {
  // Counts matching lines, not occurrences: a line holding the text twice counts once.
  int count = 0;
  for (const std::string& line : trace.Lines())
    if (line.find(text) != std::string::npos) ++count;
  return count;
}

}  // namespace serenade::testing
