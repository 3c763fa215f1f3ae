#pragma once
// The event executor as the scenes and the game program use it. The
// program builds one runner over the executor of the script engine; the
// scenes start their entry files, run it each frame and stop it, and the
// automation dump reads its position.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "script/event_scene.h"
#include "script/flag_store.h"
#include "script/stage_context.h"

namespace serenade::script {
class C_EventMain;
class C_LuaHost;
struct SceneScriptSettings;
}  // namespace serenade::script

namespace serenade::app {

// What the scene knows each frame that decides whether a wait ends.
struct ScriptFrameInput {
  int elapsedMs = 0;
  bool click = false;           // a left click or Enter this frame
  bool blockingEffect = false;  // the full-screen fade or another blocking effect runs
  bool autoMode = false;
  bool messageTyped = false;    // no message window is typing
  bool voicePlaying = false;
  int autoWaitMs = 0;
};

class ScriptRunner {
 public:
  virtual ~ScriptRunner() = default;
  // The executor's initialisation (threads, scriptSettings.lua lists).
  virtual void Initialise() = 0;
  // Settings the first scene reads from scriptSettings.lua.
  virtual void ApplySceneSettings(const script::SceneScriptSettings& settings) = 0;
  virtual void Start(std::string_view file, std::string_view label, script::C_EventScene* scene) = 0;
  virtual void Frame(const ScriptFrameInput& input) = 0;
  // Remembers the current position and goes to the file and label (the
  // scene's call operation).
  virtual void Call(std::string_view file, std::string_view label) = 0;
  // Dispatches each line of a command text at once (click actions); a line
  // that cannot run is traced with `origin`.
  virtual void RunCommandLines(std::string_view lines, std::string_view origin) = 0;
  // Calls a global Lua function without arguments (a drag effect).
  virtual void CallFunction(const char* name) = 0;
  // Stops the running script (a scene finishing).
  virtual void Stop() = 0;
  virtual bool running() const = 0;
  virtual script::C_FlagStore& flags() = 0;
  // The executor behind the runner (null for runners without one).
  virtual script::C_EventMain* executor() = 0;
  // The stage context commands and Lua functions act on (null: none).
  virtual void BindStage(const script::StageContext* context) = 0;
  // {"file", "line", "label", "state", "callDepth"} as JSON, UTF-8.
  virtual std::string DumpJson() const = 0;
};

// The runner over the event executor (the host may be null in tests of
// pure control flow). `frameClock` (milliseconds) measures the time a
// frame's lines take; without it only the line budget bounds a frame.
std::unique_ptr<ScriptRunner> MakeScriptRunner(script::C_LuaHost* host,
                                               std::function<std::uint32_t()> frameClock = {});

// JSON string literal of a Shift-JIS text (converted to UTF-8).
std::string JsonString(std::string_view sjis);

}  // namespace serenade::app
