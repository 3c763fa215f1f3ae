// The Lua functions of buttons, check buttons, slides, tab stops, selection
// windows and selection grids. Each reads and checks its arguments first (a
// failed check longjmps out), keeps only trivially destructible locals, and
// leaves the work to a function whose frame is gone before anything is
// pushed.
#include <cstdlib>
#include <string>

#include "script/lua_api.h"
#include "window/button_layer.h"
#include "window/check_button_layer.h"
#include "window/choices.h"
#include "window/select_grid.h"
#include "window/slide_layer.h"
#include "window/window_set.h"

namespace serenade::window {
namespace {

using script::ArgFromLast;
using script::CheckIntArg;
using script::CheckNumberArg;
using script::CheckStringViewArg;
using script::PushNumber;
using script::PushZero;

// The windows of the stage the calling script runs on (null without).
C_SceneWindows* Windows(lua_State* L) { return script::StageOf(L).windows; }

// Null windows give null choices, so each function of this file does nothing when the stage has no
// windows.
C_SceneChoices* Choices(C_SceneWindows* ws) { return ws ? &ws->choices() : nullptr; }

// A window of another class under that type and page counts as absent, just like a missing one.
template <typename T>
T* Find(C_SceneWindows* ws, std::string_view type, int page) {
  return ws ? dynamic_cast<T*>(ws->FindWindow(type, page)) : nullptr;
}

// The type is passed on as given. Grid then maps anything but "SELBTN" to "SELCHK".
C_SelGridLayer* Grid(C_SceneWindows* ws, std::string_view type, int page) {
  C_SceneChoices* c = Choices(ws);
  return c ? c->Grid(type, page) : nullptr;
}

// Three spellings count as true. "1", "yes" and any other text count as false.
bool TruthWord(std::string_view v) { return v == "true" || v == "True" || v == "TRUE"; }

// A number written in any base ("0x" for hexadecimal), as colours are given.
std::uint32_t ParseAnyBase(std::string_view text) {
  // The text is copied into a std::string because strtoull needs a terminated string, and a
  // string_view need not end in one.
  const std::string s(text);
  // Base 0 lets strtoull read "0x" hexadecimal, a leading "0" as octal, and plain decimal. Text
  // that is not a number gives 0, and the cast keeps only the low 32 bits.
  return static_cast<std::uint32_t>(std::strtoull(s.c_str(), nullptr, 0));
}

// --- Work, done outside the lua_CFunction frames ------------------------------------------

void DoSetButtonEvent(C_SceneWindows* ws, std::string_view type, int page, std::string_view file, std::string_view label,
                      std::string_view mouseFile, std::string_view mouseLabel, bool call) {
  C_SceneChoices* c = Choices(ws);
  if (!c) return;
  // The event owns its strings, so each view is copied. The hover time and skip check are not set
  // and keep ButtonEvent's defaults.
  ButtonEvent e;
  e.file = std::string(file);
  e.label = std::string(label);
  e.mouseFile = std::string(mouseFile);
  e.mouseLabel = std::string(mouseLabel);
  e.call = call;
  c->SetButtonEvent(type, page, e);
}

void DoAddClickCommand(C_SceneWindows* ws, std::string_view type, int page, std::string_view line) {
  // Each window keeps at most 256 click command lines. Further lines are dropped silently.
  constexpr std::size_t kMaxClickCommands = 256;
  C_WindowLayer* w = Find<C_WindowLayer>(ws, type, page);
  // Any window class can take click commands, which is why the lookup asks only for C_WindowLayer.
  if (w && w->clickCommands.size() < kMaxClickCommands) w->clickCommands.emplace_back(line);
}

void DoSetButtonState(C_SceneWindows* ws, std::string_view type, int page, int state) {
  // Only the plain "BTN" type is accepted. A "MULTI_BTN" window is also a C_ButtonLayer, but calls
  // naming it return without effect.
  if (type != "BTN") return;
  if (auto* button = Find<C_ButtonLayer>(ws, type, page)) button->SetState(state);
}

void DoAddTabStop(C_SceneWindows* ws, std::string_view type, int page) {
  // Type checking is left to AddTabStop, which keeps only BTN and MULTI_BTN.
  if (C_SceneChoices* c = Choices(ws)) c->AddTabStop(type, page);
}

void DoSetChecked(C_SceneWindows* ws, std::string_view type, int page, std::string_view value) {
  // Any value that is not a truth word unchecks the button.
  if (auto* check = Find<C_CheckButtonLayer>(ws, type, page)) check->SetChecked(TruthWord(value));
}

// -1 when there is no such check button.
int DoGetChecked(C_SceneWindows* ws, std::string_view type, int page, std::string_view flag) {
  const auto* check = Find<C_CheckButtonLayer>(ws, type, page);
  if (!check) return -1;
  const int value = check->checked() ? 1 : 0;
  // One leading "&" or "$" is dropped, as in the event command.
  if (!flag.empty() && (flag[0] == '&' || flag[0] == '$')) flag.remove_prefix(1);
  // ws cannot be null here, because the lookup found a window through it. A name that was only a
  // sigil stores nothing, but the value is still returned.
  if (!flag.empty()) ws->host().SetFlagNumber(flag, value);
  return value;
}

void DoSetSlideColor(C_SceneWindows* ws, int page, std::string_view trackNormal, std::string_view trackActive, std::string_view knobNormal,
                     std::string_view knobActive) {
  C_SceneChoices* c = Choices(ws);
  // The colours are taken in the order track normal, track active, knob normal, knob active,
  // matching the command's baseNorm, baseAct, switchNorm, switchAct.
  if (C_SlideLayer* slide = c ? c->Slide(page) : nullptr)
    slide->SetColors({ParseAnyBase(trackNormal), ParseAnyBase(trackActive), ParseAnyBase(knobNormal),
                      ParseAnyBase(knobActive)});
}

void DoGetSlideValue(C_SceneWindows* ws, int page, std::string_view flag) {
  C_SceneChoices* c = Choices(ws);
  const C_SlideLayer* slide = c ? c->Slide(page) : nullptr;
  // Without a slide or a flag name nothing is stored. The value itself is never returned to Lua.
  if (!slide || flag.empty()) return;
  if (flag[0] == '&' || flag[0] == '$') flag.remove_prefix(1);
  if (!flag.empty()) ws->host().SetFlagNumber(flag, slide->value());
}

void DoSetLayout(C_SceneWindows* ws, std::string_view type, int page, double ml, double mt, int rows, int lines, double rs, double ls) {
  C_SelGridLayer* grid = Grid(ws, type, page);
  if (!grid) return;
  // Unlike the event command, this never sets outsideClose, so it keeps GridLayout's default.
  GridLayout layout;
  layout.marginLeft = static_cast<float>(ml);
  layout.marginTop = static_cast<float>(mt);
  layout.rowCount = rows;
  layout.lineCount = lines;
  layout.rowSpace = static_cast<float>(rs);
  layout.lineSpace = static_cast<float>(ls);
  grid->SetLayout(layout);
}

void DoSetParts(C_SceneWindows* ws, std::string_view type, int page, std::string_view file, double w, double h) {
  // Parts set from Lua are never draggable.
  if (C_SelGridLayer* grid = Grid(ws, type, page)) grid->SetParts(file, static_cast<float>(w), static_cast<float>(h), false);
}

void DoAddItem(C_SceneWindows* ws, std::string_view type, int page, std::string_view text, std::string_view file, std::string_view label) {
  // Items added from Lua never use the call mode and get info number -1.
  if (C_SelGridLayer* grid = Grid(ws, type, page)) grid->AddItem(text, file, label, false, -1);
}

void DoSetPopup(C_SceneWindows* ws, int page, int number, std::string_view text) {
  // Popup text only reaches the SELBTN grid.
  if (C_SelGridLayer* grid = Grid(ws, "SELBTN", page)) grid->SetItemPopup(number, text);
}

// --- Buttons, check buttons, slides, tab stops --------------------------------------------------

// ScSetButtonEvent(type, page, file, label, fileOnMouse, labelOnMouse, call, [ignored]).
int ScSetButtonEvent(lua_State* L) {
  // n is the argument count handed to ArgFromLast. It is 8 when an eighth argument is present, so
  // the seven that are read keep their positions; otherwise it is 7.
  const int n = lua_gettop(L) >= 8 ? 8 : 7;
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, n, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, n, 2));
  const std::string_view file = CheckStringViewArg(L, ArgFromLast(L, n, 3));
  const std::string_view label = CheckStringViewArg(L, ArgFromLast(L, n, 4));
  const std::string_view mouseFile = CheckStringViewArg(L, ArgFromLast(L, n, 5));
  const std::string_view mouseLabel = CheckStringViewArg(L, ArgFromLast(L, n, 6));
  // "call" arrives as a number, and any non-zero value selects the call mode.
  const int call = CheckIntArg(L, ArgFromLast(L, n, 7));
  DoSetButtonEvent(Windows(L), type, page, file, label, mouseFile, mouseLabel, call != 0);
  return PushZero(L);
}

// The line is only stored in the window's click command list; nothing runs here.
int ScAddClickCommand(lua_State* L) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 3, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 3, 2));
  const std::string_view line = CheckStringViewArg(L, ArgFromLast(L, 3, 3));
  DoAddClickCommand(Windows(L), type, page, line);
  return PushZero(L);
}

int ScSetButtonState(lua_State* L) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 3, 1));
  // The state is passed to SetState unchanged.
  const int page = CheckIntArg(L, ArgFromLast(L, 3, 2)), state = CheckIntArg(L, ArgFromLast(L, 3, 3));
  DoSetButtonState(Windows(L), type, page, state);
  return PushZero(L);
}

// Takes no arguments. It clears every tab stop and resets the current one.
int ScClearTabStopButton(lua_State* L) {
  C_SceneWindows* const ws = Windows(L);
  if (C_SceneChoices* c = Choices(ws)) c->ClearTabStops();
  return PushZero(L);
}

// Takes two arguments, the type and the page.
int ScAddTabStopButton(lua_State* L) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 2, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 2, 2));
  DoAddTabStop(Windows(L), type, page);
  return PushZero(L);
}

int ScSetTabStopButtonKey(lua_State* L) {
  C_SceneWindows* const ws = Windows(L);
  // All four key groups are replaced at once. 0 turns a group off and any other number turns it
  // on.
  const int tab = CheckIntArg(L, ArgFromLast(L, 4, 1)), upDown = CheckIntArg(L, ArgFromLast(L, 4, 2));
  const int leftRight = CheckIntArg(L, ArgFromLast(L, 4, 3)), enter = CheckIntArg(L, ArgFromLast(L, 4, 4));
  if (C_SceneChoices* c = Choices(ws)) c->SetTabStopKeys(tab != 0, upDown != 0, leftRight != 0, enter != 0);
  return PushZero(L);
}

int ScSetCheckButtonChecked(lua_State* L) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 3, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 3, 2));
  // The value is read as a string and tested with TruthWord, not read as a number.
  const std::string_view value = CheckStringViewArg(L, ArgFromLast(L, 3, 3));
  DoSetChecked(Windows(L), type, page, value);
  return PushZero(L);
}

int ScGetCheckButtonChecked(lua_State* L) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 3, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 3, 2));
  const std::string_view flag = CheckStringViewArg(L, ArgFromLast(L, 3, 3));
  const int value = DoGetChecked(Windows(L), type, page, flag);
  // DoGetChecked's -1 for a missing button is pushed as 0, the same as an unchecked button. In
  // that case the flag is left unchanged.
  return PushNumber(L, value < 0 ? 0 : value);
}

// ScSetSlideData(page, width, height, x, y, vertical, knob width, knob height, min, max, init).
int ScSetSlideData(lua_State* L) {
  // x and y are used as given, with no offset conversion like the one the event command applies to
  // left and top.
  C_SceneWindows* const ws = Windows(L);
  const int page = CheckIntArg(L, ArgFromLast(L, 11, 1));
  SlideData d;
  d.width = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 11, 2)));
  d.height = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 11, 3)));
  d.x = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 11, 4)));
  d.y = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 11, 5)));
  d.vertical = CheckIntArg(L, ArgFromLast(L, 11, 6)) != 0;
  d.knobWidth = CheckIntArg(L, ArgFromLast(L, 11, 7));
  d.knobHeight = CheckIntArg(L, ArgFromLast(L, 11, 8));
  d.min = CheckIntArg(L, ArgFromLast(L, 11, 9));
  d.max = CheckIntArg(L, ArgFromLast(L, 11, 10));
  d.init = CheckIntArg(L, ArgFromLast(L, 11, 11));
  if (C_SceneChoices* c = Choices(ws)) c->SetSlideData(page, d);
  // Returns no values to Lua, unlike the button functions, which push a zero.
  return 0;
}

int ScSetSlideColor(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 5, 1));
  const std::string_view trackNormal = CheckStringViewArg(L, ArgFromLast(L, 5, 2));
  const std::string_view trackActive = CheckStringViewArg(L, ArgFromLast(L, 5, 3));
  const std::string_view knobNormal = CheckStringViewArg(L, ArgFromLast(L, 5, 4));
  const std::string_view knobActive = CheckStringViewArg(L, ArgFromLast(L, 5, 5));
  DoSetSlideColor(Windows(L), page, trackNormal, trackActive, knobNormal, knobActive);
  // This one returns no values either.
  return 0;
}

int ScSetSlideValue(lua_State* L) {
  C_SceneWindows* const ws = Windows(L);
  const int page = CheckIntArg(L, ArgFromLast(L, 2, 1)), value = CheckIntArg(L, ArgFromLast(L, 2, 2));
  C_SceneChoices* c = Choices(ws);
  // The value goes to the slide as given. Without a slide the call does nothing.
  if (C_SlideLayer* slide = c ? c->Slide(page) : nullptr) slide->SetValue(value);
  return 0;
}

int ScGetSlideValue(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const std::string_view flag = CheckStringViewArg(L, ArgFromLast(L, 2, 2));
  DoGetSlideValue(Windows(L), page, flag);
  // The value reaches only the named flag; Lua gets nothing back.
  return 0;
}

// --- Selections ----------------------------------------------------------------------------------

int ScClearSelect(lua_State* L) {
  C_SceneWindows* const ws = Windows(L);
  const int page = CheckIntArg(L, ArgFromLast(L, 1, 1));
  // The pending queue is cleared as well, whatever page is named.
  if (C_SceneChoices* c = Choices(ws)) c->SelectClear(page);
  return PushZero(L);
}

// ScAddSelect(page, text, file, label); the page is not used.
int ScAddSelect(lua_State* L) {
  C_SceneWindows* const ws = Windows(L);
  // The page is still checked, so a non-number raises the usual argument error, but its value is
  // discarded.
  CheckIntArg(L, ArgFromLast(L, 4, 1));
  const std::string_view text = CheckStringViewArg(L, ArgFromLast(L, 4, 2));
  const std::string_view file = CheckStringViewArg(L, ArgFromLast(L, 4, 3));
  const std::string_view label = CheckStringViewArg(L, ArgFromLast(L, 4, 4));
  if (C_SceneChoices* c = Choices(ws)) c->AddPending(text, file, label);
  return PushZero(L);
}

int ScCommitSelect(lua_State* L) {
  C_SceneWindows* const ws = Windows(L);
  const int page = CheckIntArg(L, ArgFromLast(L, 1, 1));
  // Nothing happens while no choices are queued or the page has no SEL window.
  if (C_SceneChoices* c = Choices(ws)) c->CommitSelect(page);
  return PushZero(L);
}

// Activation that finds a window also starts a selection wait through the services, whatever the
// type.
int SelectActiveFunction(lua_State* L, bool on) {
  C_SceneWindows* const ws = Windows(L);
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 2, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 2, 2));
  // Deactivation ends the wait only when this SEL or SELBTN page is the one being waited on.
  if (C_SceneChoices* c = Choices(ws)) c->SelectActive(type, page, on);
  return PushZero(L);
}
int ScSelectActive(lua_State* L) { return SelectActiveFunction(L, true); }
int ScSelectNotActive(lua_State* L) { return SelectActiveFunction(L, false); }

// --- Grids ------------------------------------------------------------------------------------------

int LayoutFunction(lua_State* L, std::string_view type) {
  // There are seven arguments: page, left and top margins, row and line counts, and row and line
  // spacing.
  const int page = CheckIntArg(L, ArgFromLast(L, 7, 1));
  const double ml = CheckNumberArg(L, ArgFromLast(L, 7, 2)), mt = CheckNumberArg(L, ArgFromLast(L, 7, 3));
  const int rows = CheckIntArg(L, ArgFromLast(L, 7, 4)), lines = CheckIntArg(L, ArgFromLast(L, 7, 5));
  const double rs = CheckNumberArg(L, ArgFromLast(L, 7, 6)), ls = CheckNumberArg(L, ArgFromLast(L, 7, 7));
  DoSetLayout(Windows(L), type, page, ml, mt, rows, lines, rs, ls);
  return PushZero(L);
}
// The two layout functions differ only in the grid type.
int ScSetSelectButtonLayout(lua_State* L) { return LayoutFunction(L, "SELBTN"); }
int ScSetSelectCheckLayout(lua_State* L) { return LayoutFunction(L, "SELCHK"); }

int PartsFunction(lua_State* L, std::string_view type) {
  // There are four arguments: page, part image file, part width and part height.
  const int page = CheckIntArg(L, ArgFromLast(L, 4, 1));
  const std::string_view file = CheckStringViewArg(L, ArgFromLast(L, 4, 2));
  const double w = CheckNumberArg(L, ArgFromLast(L, 4, 3)), h = CheckNumberArg(L, ArgFromLast(L, 4, 4));
  DoSetParts(Windows(L), type, page, file, w, h);
  return PushZero(L);
}
int ScSetSelectButtonParts(lua_State* L) { return PartsFunction(L, "SELBTN"); }
int ScSetSelectCheckParts(lua_State* L) { return PartsFunction(L, "SELCHK"); }

int AddItemFunction(lua_State* L, std::string_view type) {
  const int page = CheckIntArg(L, ArgFromLast(L, 4, 1));
  const std::string_view text = CheckStringViewArg(L, ArgFromLast(L, 4, 2));
  const std::string_view file = CheckStringViewArg(L, ArgFromLast(L, 4, 3));
  const std::string_view label = CheckStringViewArg(L, ArgFromLast(L, 4, 4));
  DoAddItem(Windows(L), type, page, text, file, label);
  return PushZero(L);
}
// Both add-item functions queue nothing; the item goes straight into the grid.
int ScAddSelectButtonsItem(lua_State* L) { return AddItemFunction(L, "SELBTN"); }
int ScAddSelectChecksItem(lua_State* L) { return AddItemFunction(L, "SELCHK"); }

int ItemActiveFunction(lua_State* L, std::string_view type) {
  C_SceneWindows* const ws = Windows(L);
  // Returns -1 when the page has no grid of this type, otherwise 0. The item number goes to
  // SetItemActive as given.
  const int page = CheckIntArg(L, ArgFromLast(L, 3, 1));
  const int item = CheckIntArg(L, ArgFromLast(L, 3, 2)), flag = CheckIntArg(L, ArgFromLast(L, 3, 3));
  C_SelGridLayer* grid = Grid(ws, type, page);
  if (!grid) return PushNumber(L, -1);
  grid->SetItemActive(item, flag != 0);
  return PushZero(L);
}
int ScSetSelectButtonIsActive(lua_State* L) { return ItemActiveFunction(L, "SELBTN"); }
int ScSetSelectCheckIsActive(lua_State* L) { return ItemActiveFunction(L, "SELCHK"); }

// One function serves the four last-number queries, and -1 means no grid. The numbers themselves
// are kept by the grid.
int LastFunction(lua_State* L, std::string_view type, bool beforeLast) {
  C_SceneWindows* const ws = Windows(L);
  const int page = CheckIntArg(L, ArgFromLast(L, 1, 1));
  const C_SelGridLayer* grid = Grid(ws, type, page);
  if (!grid) return PushNumber(L, -1);
  return PushNumber(L, beforeLast ? grid->beforeLastNo() : grid->lastNo());
}
int ScGetSelectButtonLastNo(lua_State* L) { return LastFunction(L, "SELBTN", false); }
int ScGetSelectButtonBeforeLastNo(lua_State* L) { return LastFunction(L, "SELBTN", true); }
int ScGetSelectCheckLastNo(lua_State* L) { return LastFunction(L, "SELCHK", false); }
int ScGetSelectCheckBeforeLastNo(lua_State* L) { return LastFunction(L, "SELCHK", true); }

int ScGetSelectButtonInfoNo(lua_State* L) {
  C_SceneWindows* const ws = Windows(L);
  // Returns the item's info number as ItemInfoNo gives it, or -1 when the page has no SELBTN grid.
  const int page = CheckIntArg(L, ArgFromLast(L, 2, 1)), item = CheckIntArg(L, ArgFromLast(L, 2, 2));
  const C_SelGridLayer* grid = Grid(ws, "SELBTN", page);
  return PushNumber(L, grid ? grid->ItemInfoNo(item) : -1);
}

int ScGetSelectButtonInfoNoLastSel(lua_State* L) {
  C_SceneWindows* const ws = Windows(L);
  // Returns the info number of the last selection, or -1 without a grid.
  const int page = CheckIntArg(L, ArgFromLast(L, 1, 1));
  const C_SelGridLayer* grid = Grid(ws, "SELBTN", page);
  return PushNumber(L, grid ? grid->lastInfoNo() : -1);
}

int ScGetSelectCheckNo(lua_State* L) {
  C_SceneWindows* const ws = Windows(L);
  // Returns the first checked item as FirstChecked reports it, or -1 without a grid.
  const int page = CheckIntArg(L, ArgFromLast(L, 1, 1));
  const C_SelGridLayer* grid = Grid(ws, "SELCHK", page);
  return PushNumber(L, grid ? grid->FirstChecked() : -1);
}

int ScGetSelectCheckNoTable(lua_State* L) {
  C_SceneWindows* const ws = Windows(L);
  // Pushes a single number, the count of checked items. Without a grid it pushes 0, the same as a
  // grid with nothing checked.
  const int page = CheckIntArg(L, ArgFromLast(L, 1, 1));
  const C_SelGridLayer* grid = Grid(ws, "SELCHK", page);
  return PushNumber(L, grid ? grid->CheckedCount() : 0);
}

int ScSetPopupTextSelButton(lua_State* L) {
  // Takes page, item number and text, and always targets the SELBTN grid.
  const int page = CheckIntArg(L, ArgFromLast(L, 3, 1)), number = CheckIntArg(L, ArgFromLast(L, 3, 2));
  const std::string_view text = CheckStringViewArg(L, ArgFromLast(L, 3, 3));
  DoSetPopup(Windows(L), page, number, text);
  return PushZero(L);
}

// Each entry binds a script-visible name to one function above.
constexpr script::LuaFunctionEntry kFunctions[] = {
    // Buttons, check buttons, slides and tab stops.
    {"ScSetButtonEvent", ScSetButtonEvent},
    {"ScAddClickCommand", ScAddClickCommand},
    {"ScSetButtonState", ScSetButtonState},
    {"ScClearTabStopButton", ScClearTabStopButton},
    {"ScAddTabStopButton", ScAddTabStopButton},
    {"ScSetTabStopButtonKey", ScSetTabStopButtonKey},
    {"ScSetCheckButtonChecked", ScSetCheckButtonChecked},
    {"ScGetCheckButtonChecked", ScGetCheckButtonChecked},
    {"ScSetSlideData", ScSetSlideData},
    {"ScSetSlideColor", ScSetSlideColor},
    {"ScSetSlideValue", ScSetSlideValue},
    {"ScGetSlideValue", ScGetSlideValue},
    // Selection windows and grids.
    {"ScClearSelect", ScClearSelect},
    {"ScAddSelect", ScAddSelect},
    {"ScCommitSelect", ScCommitSelect},
    {"ScSelectActive", ScSelectActive},
    {"ScSelectNotActive", ScSelectNotActive},
    {"ScSetSelectButtonLayout", ScSetSelectButtonLayout},
    {"ScSetSelectCheckLayout", ScSetSelectCheckLayout},
    {"ScSetSelectButtonParts", ScSetSelectButtonParts},
    {"ScSetSelectCheckParts", ScSetSelectCheckParts},
    {"ScAddSelectButtonsItem", ScAddSelectButtonsItem},
    {"ScAddSelectChecksItem", ScAddSelectChecksItem},
    {"ScSetSelectButtonIsActive", ScSetSelectButtonIsActive},
    {"ScSetSelectCheckIsActive", ScSetSelectCheckIsActive},
    {"ScGetSelectButtonLastNo", ScGetSelectButtonLastNo},
    {"ScGetSelectButtonBeforeLastNo", ScGetSelectButtonBeforeLastNo},
    {"ScGetSelectCheckLastNo", ScGetSelectCheckLastNo},
    {"ScGetSelectCheckBeforeLastNo", ScGetSelectCheckBeforeLastNo},
    {"ScGetSelectButtonInfoNo", ScGetSelectButtonInfoNo},
    {"ScGetSelectButtonInfoNoLastSel", ScGetSelectButtonInfoNoLastSel},
    {"ScGetSelectCheckNo", ScGetSelectCheckNo},
    {"ScGetSelectCheckNoTable", ScGetSelectCheckNoTable},
    {"ScSetPopupTextSelButton", ScSetPopupTextSelButton},
};

}  // namespace

// Every entry of the table is added in one call.
void registerChoiceLuaFunctions(script::LuaApi& api) { api.Add(kFunctions); }

}  // namespace serenade::window
