#pragma once
// What a scene keeps for its controls and selections: the pending choices
// of "SelectAdd", the selection the script waits on, the tab stops and
// their keys, the slide whose knob is held and the button being dragged,
// and the keys of the frame. C_SceneWindows owns one; it creates the
// control and selection classes for their type names.
//
// Each frame the scene first hands in the frame's input (BeginFrame), then
// runs the windows' input and update as usual: the update offers the keys
// to the selections and, when neither the pointer nor a selection took the
// frame, to the tab stops.
#include <string>
#include <string_view>
#include <vector>

#include "layers/layer.h"
#include "window/window_layer.h"

namespace serenade::script {
class CommandTable;
class LuaApi;
}  // namespace serenade::script

namespace serenade::window {

class C_SceneWindows;
class C_SelGridLayer;
class C_SlideLayer;

// Keys and pad buttons that windows react to: edges only (pressed this
// frame), as selections and tab stops move one step per press. The wheel
// counts steps, positive away from the player.
struct WindowKeys {
  bool up = false, down = false, left = false, right = false;
  bool tab = false, enter = false;
  bool decide = false, cancel = false;  // the pad's decide and cancel buttons
  int wheel = 0;
};

// The frame's input as controls need it besides the pointer's edges.
struct ChoiceInput {
  int frameMs = 0;
  bool leftHeld = false;   // the left button is down after this frame's events
  bool skipMode = false;   // skip mode runs (switched on or Ctrl held)
  bool autoMode = false;
  WindowKeys keys;
};

// "SetButtonEvent" as read from a command or a Lua call.
struct ButtonEvent {
  std::string file, label, mouseFile, mouseLabel;
  bool call = false;
  int onmouseTime = 0;
  bool onmouseSkipCheck = false;
};

// "SetSlideData": size and centre in base pixels, the knob, the range.
struct SlideData {
  float width = 100, height = 32, x = 0, y = 0;
  bool vertical = false;
  int knobWidth = 16, knobHeight = 32;
  int min = 0, max = 100, init = 50;
};

class C_SceneChoices {
 public:
  // Installs the classes of "BTN", "CHECK", "SLIDE", "SEL", "SELBTN",
  // "SELCHK" and the multi-window and status controls, and takes over the
  // activation of "SEL" and "SELBTN".
  explicit C_SceneChoices(C_SceneWindows& windows);
  C_SceneChoices(const C_SceneChoices&) = delete;
  C_SceneChoices& operator=(const C_SceneChoices&) = delete;

  // --- Per frame -----------------------------------------------------------------
  void BeginFrame(const ChoiceInput& input) { input_ = input; }
  const ChoiceInput& input() const { return input_; }
  // What the windows' pointer input gave (0 none) and which window gave it;
  // the tab stops only move on a frame nobody else used.
  void NoteInput(int result, C_WindowLayer* taker, const render::PointerState& pointer);
  // This frame's press went to a control, a selection's line or a grid's
  // item: the scene keeps it from the script's click wait.
  bool pressTaken() const { return pressTaken_; }
  // Keys to the selections, then to the tab stops.
  void FrameUpdate(const render::PointerState* pointer);
  // Puts the logical pointer on (x, y), screen pixels from the centre.
  void MovePointer(float x, float y);

  // --- Pending choices of "SEL" windows ----------------------------------------
  void AddPending(std::string_view text, std::string_view file, std::string_view label);
  // The pending texts joined by line feeds go to "SEL" page as its text,
  // the pending targets as its targets; the targets are used up, the texts
  // stay until cleared. Nothing happens without pending choices.
  void CommitSelect(int page);
  // Empties the pending choices and the text and targets of "SEL" page.
  void SelectClear(int page);
  void ClearPending();
  const std::vector<std::string>& pendingTexts() const { return pendingTexts_; }
  const std::vector<std::string>& pendingTargets() const { return pendingTargets_; }

  // --- The selection the script waits on -----------------------------------------
  // "SelectActive" / "SelectNotActive" (and "WindowActive" on "SEL" and
  // "SELBTN"): activates the window; "SEL" page n and "SELBTN" page n
  // (n + 0x10000) become the waited selection, which skip and auto mode
  // leave alone.
  void SelectActive(std::string_view type, int page, bool active);
  int waitedSelection() const { return waited_; }
  // The waited selection exists, is active and is shown.
  bool SelectionWaiting() const;

  // --- Controls ------------------------------------------------------------------
  void SetButtonEvent(std::string_view type, int page, const ButtonEvent& event);
  // Declares "SLIDE" page and sets its range.
  void SetSlideData(int page, const SlideData& data);
  // The slide of "SLIDE" page, created unconfigured when missing (the slide
  // commands create their pages).
  C_SlideLayer* Slide(int page);
  // The grid addressed by a grid command: "SELBTN" for that type, "SELCHK"
  // for any other.
  C_SelGridLayer* Grid(std::string_view type, int page);

  // --- Tab stops -------------------------------------------------------------------
  void ClearTabStops();
  // Appends "BTN" or "MULTI_BTN" page; anything else is ignored.
  void AddTabStop(std::string_view type, int page);
  void SetTabStopKeys(bool tab, bool upDown, bool leftRight, bool enter);
  int currentTabStop() const { return currentTab_; }
  int tabStopCount() const { return static_cast<int>(tabStops_.size()); }

  // --- Held across frames, by handles --------------------------------------------
  WindowHandle heldKnob;  // the slide whose knob is held
  WindowHandle dragged;   // the button being dragged

 private:
  bool SelectionKeys();
  void TabStopKeys(const render::PointerState* pointer);

  C_SceneWindows& windows_;
  ChoiceInput input_;
  std::vector<std::string> pendingTexts_, pendingTargets_;
  int waited_ = -1;
  std::vector<WindowHandle> tabStops_;
  int currentTab_ = -1;
  bool tabKey_ = false, upDownKeys_ = false, leftRightKeys_ = false, enterKey_ = false;
  bool inputTaken_ = false;
  bool pressTaken_ = false;
  bool pointerMoved_ = false;
  float pointerX_ = 0, pointerY_ = 0;
};

// The commands and functions of buttons, check buttons, slides, tab stops,
// selections and grids (window::registerCommands / registerLuaFunctions
// add them).
void registerChoiceCommands(script::CommandTable& table);
void registerChoiceLuaFunctions(script::LuaApi& api);

}  // namespace serenade::window
