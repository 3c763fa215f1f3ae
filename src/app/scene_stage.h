#pragma once
// What a scene shows: its windows, its story pictures, its standing
// characters and its screen-effect layer, with the services the layers and
// windows ask of the scene.
// The scene owns one stage; the stage builds the scene's stage context
// (script/stage_context.h) and binds it to the executor, where the
// modules' commands and Lua functions find it, and the scene drives the
// stage each frame.
#include <memory>
#include <string>
#include <string_view>

#include "effects/effect_layer.h"
#include "layers/layer.h"
#include "script/stage_context.h"
#include "solid/solid_chara_layer.h"
#include "window/choices.h"
#include "window/window_set.h"

namespace serenade::render {
class C_ScenePictures;
class C_SolidCharaSet;
}  // namespace serenade::render
namespace serenade::script {
struct SceneScriptSettings;
}

namespace serenade::app {

class C_BaseScene;
class PadDialogHook;
struct SceneServices;

class C_SceneStage final : public render::LayerHost, public render::SolidSceneHost, public window::WindowServices {
 public:
  // `services` outlive the stage (the scene holds them).
  C_SceneStage(const SceneServices& services, C_BaseScene& scene);
  ~C_SceneStage() override;
  C_SceneStage(const C_SceneStage&) = delete;
  C_SceneStage& operator=(const C_SceneStage&) = delete;

  void ApplySettings(const script::SceneScriptSettings& settings);

  // The frame's pointer (screen pixels from the centre) to the windows,
  // then the pictures and characters; true when a layer took the click.
  bool PointerInput(const render::PointerState& pointer);
  // Animation of pictures, characters and the screen effect; the sum of
  // the busy masks of pictures and characters (pages that ignore the
  // animation wait left out: an effect's fade holds no script).
  int FrameUpdate();
  // A click while the script is busy: pictures, characters and windows
  // finish their running animations now.
  void FinishAnimations();
  // Windows after the script ran: fades, typing, the page break.
  void UpdateWindows(const render::PointerState& pointer);
  // A click while a message types shows the rest and is used up.
  bool TakeClickForTyping();
  // The frame's keys and button state for the controls, before the input.
  void BeginChoiceFrame(const window::ChoiceInput& input) { windows_->choices().BeginFrame(input); }
  // This frame's press went to a control, a selection's line or a grid's
  // item, not to the script.
  bool PressTaken() const { return windows_->choices().pressTaken(); }
  // The script waits on a selection: skip and auto mode stay off.
  bool SelectionWaiting() const { return windows_->choices().SelectionWaiting(); }
  // Where the script stood when its selection became the one it waits on
  // (the selection point a save keeps); empty file and -1 before.
  const std::string& selectionFile() const { return selectionFile_; }
  int selectionLine() const { return selectionLine_; }
  // The background, the open-window list in order, then the multi-window
  // set and the popup above them.
  void Compose();
  // The pad-assignment dialog that ScOpenKeyPadConfDialog opens.
  void SetPadDialog(PadDialogHook* dialog) { context_.padDialog = dialog; }
  void ReleaseDeviceResources();
  void RestoreDeviceResources();

  window::C_SceneWindows& windows() { return *windows_; }
  render::C_ScenePictures& pictures() { return *pictures_; }
  render::C_2DFXLayer& effect() { return *effect_; }
  // The parts commands and Lua functions act on, bound to the executor
  // while the stage lives.
  const script::StageContext& context() const { return context_; }

  // --- render::LayerHost ---
  std::uint32_t Now() const override;
  float FrameFactor() const override;
  float ScreenScale() const override;
  int Random() override;
  void ClearSkipRequest() override;
  void RunCommandLines(std::string_view lines, std::string_view origin) override;
  void SetFlagNumber(std::string_view name, double value) override;
  void RemoveFromDrawList(render::C_BaseCharaLayer* layer) override;
  void DrawKeyChanged(render::C_BaseCharaLayer* layer) override;
  render::C_GraphicsDevice* device() const override;

  // --- render::SolidSceneHost ---
  bool ShakeEnabled() const override;
  bool CtrlHeld() const override;
  bool ClickLocked() const override { return false; }
  bool WindowDragged() const override { return false; }
  void MarkDrop(int characterNumber) override;
  void CallScriptFunction(const char* name) override;
  void SetTemporaryFlag(std::string_view name, double value) override;
  void RunClickHook(std::string_view text) override;
  void ShowHandCursor() override;
  void JoinDrawList(render::C_BaseCharaLayer* layer) override;
  void CallScene(std::string_view file, std::string_view label) override;
  float PointerX() const override;
  float PointerY() const override;

  // --- window::WindowServices ---
  // Links go through the executor, voices to the sound player; no history
  // until the history window's module provides one.
  void RunLink(std::string_view file, std::string_view label, bool call) override;
  void PlayVoice(std::string_view cue, bool stopOthers) override;
  // Controls' targets are the scene's jumps and calls.
  void RunTarget(std::string_view file, std::string_view label, TargetMode mode) override;
  void SelectionWaitBegins() override;
  void ChoiceMade() override;
  void MovePointer(float x, float y) override;
  void StartDragEffect() override;
  double FlagNumber(std::string_view name) const override;

 private:
  const SceneServices& services_;
  C_BaseScene& scene_;
  script::StageContext context_;
  std::unique_ptr<window::C_SceneWindows> windows_;
  std::unique_ptr<render::C_SolidCharaSet> solids_;
  std::unique_ptr<render::C_ScenePictures> pictures_;
  std::unique_ptr<render::C_2DFXLayer> effect_;
  std::string selectionFile_;
  int selectionLine_ = -1;
};

}  // namespace serenade::app
