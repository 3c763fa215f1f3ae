#pragma once
// Scenes: the top-level modes of the game. A scene owns what is on screen
// (layers, windows, dialogs), starts the event script that drives them and
// is updated and drawn once per frame by the game program. The title and
// the sandbox are the two kinds; scripts ask for a switch, which the
// program carries out at the start of the next update.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/base_object.h"
#include "app/input.h"
#include "app/sandbox_screen.h"
#include "app/scene_dialogs.h"
#include "app/scene_services.h"
#include "app/scene_settings.h"
#include "app/scene_stage.h"
#include "game/sandbox_messages.h"
#include "save/user_settings.h"
#include "script/event_scene.h"
#include "script/flag_store.h"
#include "system/system_host.h"

namespace serenade::app {

// The first title's entry file, and the picture every scene holds.
inline constexpr const char* kFirstTitleEntryFile = "0first.evt";
inline constexpr const char* kSceneFramePicture = "frame_Invisible.png";

// Scene ids as scripts name them.
enum SceneId : int { SCENE_NONE = -1, SCENE_SANDBOX = 0, SCENE_TITLE = 1, SCENE_GAME = 2 };

class C_BaseScene : public C_BaseObject, public script::C_EventScene, public system::SystemHost {
 public:
  explicit C_BaseScene(SceneServices services);
  ~C_BaseScene() override;

  // --- The scene's slots, in order (7, 17 and 18 do nothing and are left
  // out) ---------------------------------------------------------------------
  virtual void OnDeviceLost();                      // 1
  virtual void OnDeviceReset();                     // 2
  virtual void SetRenderStates() = 0;               // 3
  virtual void Start();                             // 4: the entry file, then the base work
  virtual void Finish();                            // 5
  virtual int Update(const InputSnapshot& input);   // 6: next scene id or -1
  virtual bool Draw();                              // 8: false when the device is lost
  // The frame's draw step: a frame nobody looks at is not drawn (drawing
  // changes nothing but pictures), unless a thumbnail was asked for, which
  // reads the frame back. False when the device is lost.
  bool DrawFrame(bool lookedAt);
  bool movieDrawing() const { return movieDrawing_; }
  virtual void DrawExtra() {}                       // 9
  // 10 to 16: the save state and stored slots; the save system fills them.
  virtual void CaptureSaveState() {}
  virtual void CommitSaveState() {}
  virtual bool ReadSaveRecord(int /*slot*/) { return false; }
  virtual bool ReadSavedEventFlag(int /*slot*/, const std::string& /*name*/, std::string* /*value*/) { return false; }
  virtual bool SaveSlotExists(int /*slot*/) { return false; }
  virtual std::string ReadSaveSpeakerText(int /*slot*/) { return {}; }
  virtual std::string ReadSaveMessageExcerpt(int /*slot*/) { return {}; }
  // A game save to `slot` asked for by a dialog (the save confirmation,
  // the exit question). The game saves' module provides it; without it the
  // request is traced and nothing is saved.
  virtual bool SaveGame(int slot);
  virtual void RunClickedLayerScript(const std::string& file, const std::string& label);  // 19
  virtual void Jump(const std::string& file, const std::string& label);                  // 20
  virtual void Call(const std::string& file, const std::string& label);                  // 21
  virtual void CallClearingAuto(const std::string& file, const std::string& label);      // 22
  virtual bool EnterSubScreen(const std::string& file, const std::string& label);        // 23
  virtual void LeaveSubScreen();                                                         // 24
  // 25 to 29, the party's experience, level-ups, skills, status flags and
  // resistances, are the party's own (game::Party, one for the run); the
  // program recomputes the resistances right after it creates a scene.
  virtual int SceneFrame() { return SCENE_NONE; }  // 30

  // --- The executor's view of the scene ------------------------------------------
  int state() const override { return state_; }
  int previousState() const { return previousState_; }
  void SetState(int state) override {
    previousState_ = state_;
    state_ = state;
  }
  void RequestSaveStateCapture() override { saveCaptureRequested_ = true; }
  bool skipMode() const override { return skipMode_; }
  void SetSkipMode(bool on) override { skipMode_ = on; }
  bool ctrlSkipHeld() const override { return ctrlSkip_; }
  int autoAdvanceCountdown() const override { return autoCountdown_; }
  void SetAutoAdvanceCountdown(int ms) override { autoCountdown_ = ms; }
  void ClearClickConsumed() override { clickConsumed_ = false; }
  bool menuMode() const override { return menuMode_; }
  void EnterMenuMode() override;
  void LeaveMenuMode() override;
  void SetSavePermission(bool allowed) override { savePermitted_ = allowed; }
  bool TakeSavePermissionRestore() override;
  void ApplyMessageSettings() override;
  void ResetRightClickEvent() override { rightClick_ = {}; }
  // The message queue (ScSendMessage). The title ignores it; it is emptied
  // at the start of every common update.
  void PostMessage(std::string_view text) override { messageQueue_.emplace_back(text); }
  void HandleMessages() override {}
  bool IsKeyDown(int virtualKey) const override;
  void StartFadeIn(int timeMs, std::uint32_t argb) override;
  void StartFadeOut(int timeMs, std::uint32_t argb) override;
  bool fadeActive() const override;
  void FinishAnimations() override;
  void BeginTextDefine() override {}
  void EndTextDefine() override {}

  // --- What the system commands ask of the scene and the program ---------------
  void RequestNextScene(int scene) override;
  void RequestExit() override { services_.shared.quitRequest = true; }
  const system::RightClickTarget& rightClickTarget() const override { return rightClick_; }
  void SetRightClickTarget(const system::RightClickTarget& target) override { rightClick_ = target; }
  bool autoMode() const override { return autoMode_; }
  void SetAutoMode(bool on) override;
  bool windowed() const override { return services_.shared.windowed; }
  void RequestWindowMode(bool windowed) override { services_.shared.windowModeRequest = windowed; }
  bool OpenUrl(std::string_view url) override { return services_.host.OpenUrl(url); }
  void PointerTopLeft(float* x, float* y) const override;
  bool HoldPicture(std::string_view name) override;
  void ReleasePicture(std::string_view name) override;
  // The menu state for the automation dump: menu mode, skip and auto, the
  // right-click target, the message windows' display (JSON, UTF-8).
  std::string DumpMenuJson() const;
  // The close box or Esc: the exit question (in its interrupt form when an
  // interrupted game can be saved).
  void OpenExitQuestionOnClose(bool interruptForm) { dialogs_->OpenExitQuestionOnClose(interruptForm); }

  // --- Requests -----------------------------------------------------------------
  // ScSetNextScene writes it; -1 is none.
  int nextSceneRequest = SCENE_NONE;
  void RequestScreenCapture() { screenCaptureRequested_ = true; }
  bool savePermitted() const { return savePermitted_; }
  const InputSnapshot& previousInput() const { return previousInput_; }
  std::size_t pendingMessages() const { return messageQueue_.size(); }
  script::C_FastVariables& fastVariables() { return fast_; }
  C_SceneStage& stage() { return *stage_; }
  // The player's settings as this scene keeps them (null before Start).
  save::C_UserSettings* userSettings() { return settings_.get(); }
  const save::C_UserSettings* userSettings() const { return settings_.get(); }
  int autoWaitMs() const { return autoWaitMs_; }
  virtual int thumbnailRows() const = 0;
  virtual const char* kindName() const = 0;

 protected:
  // The base start work (after the entry file started).
  void StartBase();
  // While a movie plays the scene only polls it, after handing it the
  // frame's click or key (a movie that may be skipped ends); nothing else
  // of the scene runs. True while the movie is what the scene shows.
  bool MovieFrame();
  // The movie covers the screen (false) or the design area (true).
  virtual bool movieLetterboxed() const = 0;
  // Creates the flags of the player's settings that are missing and puts
  // every setting in force (part of the base start work).
  void ApplyUserSettings();
  // Steps of the concrete scenes' update around their own parts.
  void UpdateBefore();
  void UpdateCommon(const InputSnapshot& input);
  int UpdateAfter(const InputSnapshot& input);

  SceneServices services_;
  std::deque<std::string> messageQueue_;

 private:
  int state_ = script::kSceneNoScript;
  int previousState_ = script::kSceneNoScript;
  bool saveCaptureRequested_ = false;
  bool screenCaptureRequested_ = false;
  bool skipMode_ = false;
  bool ctrlSkip_ = false;
  int autoCountdown_ = -1;
  bool clickConsumed_ = false;
  bool menuMode_ = false;
  bool savePermitted_ = true;
  bool savePermissionRestore_ = false;
  // A right click this frame runs the right-click target: a menu call (the
  // menu's Return comes back to the wait) or a jump.
  void RunRightClickTarget();

  system::RightClickTarget rightClick_;
  bool autoMode_ = false;
  std::vector<std::string> heldPictures_;
  bool movieDrawing_ = false;
  InputSnapshot previousInput_;
  script::C_FastVariables fast_;
  std::unique_ptr<C_SceneStage> stage_;
  std::unique_ptr<C_SceneDialogDriver> dialogs_;
  int autoWaitMs_ = 0;
  std::unique_ptr<SceneSettingsTarget> settingsTarget_;
  std::unique_ptr<save::C_UserSettings> settings_;
};

class C_SceneTitle final : public C_BaseScene {
 public:
  using C_BaseScene::C_BaseScene;
  void SetRenderStates() override;
  void Start() override;
  int Update(const InputSnapshot& input) override;
  int thumbnailRows() const override { return 240; }
  const char* kindName() const override { return "title"; }
  bool movieLetterboxed() const override { return false; }

  // The first title of the run starts "0first.evt", later ones "debugMenu.evt".
  const char* EntryFile() const;
};

// The sandbox handles its message queue after the frame's events (the
// party's status screens, the skill-learning grid, the configuration
// exchange; game/sandbox_messages.h).
class C_SceneSandBox final : public C_BaseScene {
 public:
  explicit C_SceneSandBox(SceneServices services);
  void SetRenderStates() override;
  void Start() override;
  int Update(const InputSnapshot& input) override;
  // 30: the queued messages, each once.
  int SceneFrame() override;
  // ScSendMessageExecute: the queue at once. A message handled here is
  // taken off the queue, so the frame's own pass does not run it again.
  void HandleMessages() override;
  int thumbnailRows() const override { return 180; }
  const char* kindName() const override { return "sandbox"; }
  bool movieLetterboxed() const override { return true; }

  const game::SandboxMessages& messages() const { return messages_; }
  const SandboxStageScreen& screen() const { return screen_; }

 private:
  SandboxStageScreen screen_;
  game::SandboxMessages messages_;
};

}  // namespace serenade::app
