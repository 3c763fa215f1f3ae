#pragma once
// What the event executor needs from the scene that runs it. The scene
// (C_BaseScene) implements this; tests use a fake. The executor never
// reaches windows, layers or the device itself: waits on their animations,
// the full-screen fade and the text-drawing pass go through here.
#include <cstdint>
#include <string_view>

namespace serenade::script {

// The scene state word.
enum SceneState : int {
  kSceneNoScript = 0,
  // The message history is shown over the scene: the script waits.
  kSceneHistoryShown = 1,
  kSceneScriptRunning = 2,
  kSceneWaitingForPlayer = 3,
};

class C_EventScene {
 public:
  virtual ~C_EventScene() = default;

  // The state word; setting a new value keeps the old one as the previous
  // state.
  virtual int state() const = 0;
  virtual void SetState(int state) = 0;

  // Asks the scene to capture its save state at the next update (script
  // starts and click waits are the places a loaded game resumes from).
  virtual void RequestSaveStateCapture() = 0;

  // Skip mode as set by scripts and the player; the Ctrl key's skip is
  // separate (sampled by the scene each frame).
  virtual bool skipMode() const = 0;
  virtual void SetSkipMode(bool on) = 0;
  virtual bool ctrlSkipHeld() const = 0;

  // Auto-advance countdown in milliseconds, -1 when not running.
  virtual int autoAdvanceCountdown() const = 0;
  virtual void SetAutoAdvanceCountdown(int ms) = 0;
  // Clears the scene's click-consumed flag when a click wait ends.
  virtual void ClearClickConsumed() = 0;

  // Menu (sub-screen) mode: entering marks it, deactivates the scene's menu
  // buttons and switches skip mode off; leaving undoes that.
  virtual bool menuMode() const = 0;
  virtual void EnterMenuMode() = 0;
  virtual void LeaveMenuMode() = 0;

  // The save permission and its pending restoration after a Call with
  // notsave returns.
  virtual void SetSavePermission(bool allowed) = 0;
  // True (and cleared) when the permission is to be restored.
  virtual bool TakeSavePermissionRestore() = 0;

  // The player's message settings, applied when a script jumps out of the
  // first script of the game.
  virtual void ApplyMessageSettings() = 0;
  // Clears the right-click event (file, label, enabled).
  virtual void ResetRightClickEvent() = 0;

  // The scene's message queue (ScSendMessage) and its handling.
  virtual void PostMessage(std::string_view text) = 0;
  virtual void HandleMessages() = 0;

  // Whether a key (virtual-key code) is held down now.
  virtual bool IsKeyDown(int virtualKey) const = 0;

  // The full-screen fade: a fade in replaces any running fade, a fade out
  // starts only when no fade is active (the executor checks).
  virtual void StartFadeIn(int timeMs, std::uint32_t argb) = 0;
  virtual void StartFadeOut(int timeMs, std::uint32_t argb) = 0;
  virtual bool fadeActive() const = 0;

  // Windows and characters finish their current animation at once (a click
  // while the script is busy).
  virtual void FinishAnimations() = 0;

  // The device pass for commands that draw text into textures.
  virtual void BeginTextDefine() = 0;
  virtual void EndTextDefine() = 0;
};

}  // namespace serenade::script
