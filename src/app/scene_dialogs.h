#pragma once
// The scene's side of the dialogs: every frame it hands the dialog set the
// frame's input, lets it update, and answers the engine's own questions
// (leaving the game, saving, the number entry, the pad-button assignment);
// while a dialog waits for its answer, the scene stops everything else.
// It is also what the configuration and sound pages change (the scene's
// player settings) and the pad-assignment dialog of the stage context.
#include <string_view>

#include "app/input_functions.h"
#include "window/dialogs.h"

namespace serenade::app {

class C_BaseScene;
class C_SceneStage;
struct C_InputState;
struct SceneServices;

// The dialog set's input of a frame: the pointer, Enter and Tab, the pad's
// decide button and stick edges, the pad button pressed for an assignment
// (physical, through the pad's map) and the digit keys.
window::DialogInput DialogInputOf(const C_InputState& input);

class C_SceneDialogDriver final : public window::SettingsPageHost, public PadDialogHook {
 public:
  // All three outlive the driver (the scene holds them).
  C_SceneDialogDriver(C_BaseScene& scene, C_SceneStage& stage, const SceneServices& services);
  ~C_SceneDialogDriver() override;
  C_SceneDialogDriver(const C_SceneDialogDriver&) = delete;
  C_SceneDialogDriver& operator=(const C_SceneDialogDriver&) = delete;

  // The dialog set's input and update, then its answer. True when the
  // scene ends its update for this frame (a dialog waits, or the program
  // ends).
  bool Frame(const C_InputState& input);
  // The dialog set was shown and took this frame's pointer and keys:
  // nothing below it sees them.
  bool tookInput() const { return tookInput_; }
  // The close box or Esc: the exit question, in its interrupt form when an
  // interrupted game can be saved.
  void OpenExitQuestionOnClose(bool interruptForm);

  // --- window::SettingsPageHost ---
  bool GetFlag(Flag flag) override;
  void SetFlag(Flag flag, bool value) override;
  double GetNumber(Number number) override;
  void SetNumber(Number number, double value) override;
  double GetVoiceVolume(int character) override;
  void SetVoiceVolume(int character, double value) override;
  bool Windowed() override;
  void SetWindowed(bool windowed) override;
  bool FullScreenPermitted() override;
  void StoreSettings() override;

  // --- PadDialogHook ---
  bool exitDialogOpen() const override;
  void OpenPadAssignDialog(int logicalButton, std::string_view message, std::string_view second) override;

 private:
  // The exit question's "yes": save first when the game asks for it, turn
  // into the interrupt-save question, or end the program.
  bool ExitConfirmed(window::C_DialogSet& dialog);
  void EndProgram();

  C_BaseScene& scene_;
  C_SceneStage& stage_;
  const SceneServices& services_;
  bool tookInput_ = false;
};

}  // namespace serenade::app
