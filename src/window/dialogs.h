#pragma once
// The scene's dialog windows: the dialog set ("DIALOG"), the multi-window
// set ("MULTI") with its built-in configuration, sound and help pages, the
// status set ("STATUS") and the tables ("TABLE"). C_SceneWindows owns one
// C_SceneDialogs, which creates the three sets with the scene and the
// table class for its type name, and keeps the scene's last digit-dialog
// number.
//
// These are the entry points of the rest of the engine: the system
// commands open and close the pages and the exit question, the game saves
// open the save confirmation, the pad configuration opens the
// pad-button assignment. The scene drives the dialog set and the
// multi-window set each frame and answers the built-in dialogs
// (app/scene_dialogs.cpp).
#include <cstdint>
#include <string>
#include <string_view>

#include "window/dialog_set.h"
#include "window/multi_window_set.h"
#include "window/table_window.h"

namespace serenade::script {
class CommandTable;
class LuaApi;
}  // namespace serenade::script

namespace serenade::window {

class C_SceneWindows;

class C_SceneDialogs {
 public:
  explicit C_SceneDialogs(C_SceneWindows& windows);
  C_SceneDialogs(const C_SceneDialogs&) = delete;
  C_SceneDialogs& operator=(const C_SceneDialogs&) = delete;

  // The wording and face of the built-in dialogs and pages.
  void SetSettings(const DialogSettings& settings) { settings_ = settings; }
  const DialogSettings& settings() const { return settings_; }
  // Where the configuration and sound pages take and put the settings
  // (null: they show the defaults and change nothing).
  void SetSettingsHost(SettingsPageHost* host);
  SettingsPageHost* settingsHost() const { return host_; }

  // The sets (null only when a script's declaration could not make them).
  C_DialogSet* dialogSet() const;
  C_MultiWindowSet* multiSet() const;
  C_MultiWindowSet* statusSet() const;
  C_TableWindow* table(int page) const;

  // --- Entry points (each false when the dialog or page did not open) ---
  bool OpenExitQuestion(std::string_view text, int form, int number = -1);
  bool OpenInterruptSaveQuestion(int slot);
  bool OpenSaveConfirmation(int slot, std::string_view saveName);
  bool OpenPadAssignment(int logicalButton, std::string_view message, std::string_view second);
  bool OpenNumberEntry(float x, float y, int digits, double value, double minimum, double maximum);
  bool OpenConfigScreen(std::uint32_t ms);
  bool OpenSoundScreen(std::uint32_t ms);
  bool OpenHelpScreen();
  void CloseMultiSet(std::uint32_t ms);

  // --- Every frame (the scene) ---
  // The dialog set is shown: it takes the frame's input before any window.
  bool DialogShown() const;
  // The dialog set's input (when shown) and its update; the busy mask.
  int DialogFrame(const DialogInput& in);
  // The multi-window set's input after the windows (C_SceneWindows calls
  // it); `taker` is the page or set that took the pointer.
  int MultiSetInput(const render::PointerState& pointer, C_WindowLayer** taker);
  // The multi-window set's update (C_SceneWindows::Update calls it).
  int UpdateMultiSet(const render::PointerState* pointer);
  // Above the open windows: the multi-window set. Above the full-screen
  // fade: the dialog set.
  void DrawMultiSet();
  void DrawDialogSet();
  // A dialog or the multi-window set is shown (windows draw no link
  // highlight under them; the script's selection keys stay off).
  bool OverlayShown() const;

  // ScGetLastDigitDialogNumber reads it (and sets it back to -1); the
  // scene stores the number entry's answer.
  long long lastDigitNumber = -1;

  // {"dialog": ..., "pages": ..., "tables": [...], "lastDigitNumber"} (UTF-8).
  std::string DumpJson() const;

 private:
  C_SceneWindows& windows_;
  DialogSettings settings_;
  SettingsPageHost* host_ = nullptr;
};

// "SetDialogCheck" and "CheckDialog"; ScOpenDigitDialog,
// ScGetLastDigitDialogNumber and ScSetNumConfirmRelationWindow
// (window::registerCommands / registerLuaFunctions add them).
void registerDialogCommands(script::CommandTable& table);
void registerDialogLuaFunctions(script::LuaApi& api);

}  // namespace serenade::window
