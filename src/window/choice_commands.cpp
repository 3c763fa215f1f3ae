// The event commands of buttons, check buttons, slides, tab stops,
// selection windows and selection grids. Each reads its attributes and
// hands them to one operation of the scene's choices or of the window.
#include <algorithm>
#include <string>

#include "script/command_table.h"
#include "script/flag_store.h"
#include "window/button_layer.h"
#include "window/check_button_layer.h"
#include "window/choices.h"
#include "window/select_grid.h"
#include "window/slide_layer.h"
#include "window/window_set.h"

namespace serenade::window {
namespace {

using script::CommandArgs;

// The scene's choices, from the stage the line runs in; null without windows.
C_SceneChoices* Choices(const CommandArgs& args) {
  // Every command below tests this result, so on a stage without windows each command does nothing
  // and still returns true.
  C_SceneWindows* ws = args.stage().windows;
  return ws ? &ws->choices() : nullptr;
}

// A window found under that type and page is kept only if it is a T. A window of another class
// counts as absent, as does no window, so a check-button command naming a slide's type has no
// effect.
template <typename T>
T* Find(const CommandArgs& args, std::string_view type, int page) {
  C_SceneWindows* ws = args.stage().windows;
  return ws ? dynamic_cast<T*>(ws->FindWindow(type, page)) : nullptr;
}

// Attributes that are true only for exactly "true".
bool ExactTrue(const CommandArgs& args, std::string_view name) { return args.Has(name) && args.String(name) == "true"; }

// "valiant": a flag name, a leading "&" or "$" dropped; the name's prefix
// picks the store (event "E_", system "S_", temporary otherwise).
void StoreResult(const CommandArgs& args, double value) {
  // A missing "valiant" attribute gives an empty name, which stores nothing.
  std::string name = args.GetRaw("valiant").value_or(std::string());
  // Only one leading sigil is removed, so "&&x" becomes "&x".
  if (!name.empty() && (name[0] == '&' || name[0] == '$')) name.erase(0, 1);
  // Nothing is stored when the name was only the sigil, or when the context has no flag store.
  if (!name.empty() && args.context().flags) args.context().flags->SetNumber(name, value);
}

// --- Buttons, check buttons, slides ------------------------------------------------------

bool SetButtonEvent(CommandArgs& args) {
  // Each field is copied from its own attribute. The control is addressed by "type", which
  // defaults to "BTN", and "page", which defaults to 0.
  ButtonEvent e;
  e.file = args.String("file");
  e.label = args.String("label");
  e.mouseFile = args.String("fileOnMouse");
  e.mouseLabel = args.String("labelOnMouse");
  // A true "call" makes the choices give the control the CallClearingAuto target mode instead of
  // Jump.
  e.call = args.Bool("call", false);
  e.onmouseTime = args.Int("onmouse_time", 0);
  e.onmouseSkipCheck = args.Bool("onmouse_skip_check", false);
  if (C_SceneChoices* c = Choices(args)) c->SetButtonEvent(args.String("type", "BTN"), args.Int("page", 0), e);
  return true;
}

bool ClearButtonKeyOperate(CommandArgs& args) {
  // The current stop is reset to -1, so the next forward key lands on the first stop and the next
  // backward key on the last.
  if (C_SceneChoices* c = Choices(args)) c->ClearTabStops();
  return true;
}

bool AddButtonKeyOperate(CommandArgs& args) {
  // AddTabStop keeps only BTN and MULTI_BTN windows. Other types are traced and dropped.
  if (C_SceneChoices* c = Choices(args)) c->AddTabStop(args.String("type", "BTN"), args.Int("page", 0));
  return true;
}

bool SetButtonKeyOperate(CommandArgs& args) {
  // All four key groups are replaced at once, so a group whose attribute is left out is turned
  // off.
  if (C_SceneChoices* c = Choices(args))
    c->SetTabStopKeys(args.Bool("tab", false), args.Bool("up_down", false), args.Bool("left_right", false),
                      args.Bool("enter", false));
  return true;
}

bool SetCheckButtonChecked(CommandArgs& args) {
  // Only the flag is set. The button's target does not run, and an inactive button is set as well.
  if (auto* check = Find<C_CheckButtonLayer>(args, args.String("type", "CHECK"), args.Int("page", 0)))
    check->SetChecked(args.Bool("value", false));
  return true;
}

bool GetCheckButtonChecked(CommandArgs& args) {
  // Writes 1 or 0 to the "valiant" flag. Without such a check button nothing is written, and the
  // flag keeps its old value.
  if (const auto* check = Find<C_CheckButtonLayer>(args, args.String("type", "CHECK"), args.Int("page", 0)))
    StoreResult(args, check->checked() ? 1 : 0);
  return true;
}

// "16,32": the knob's width and height.
void ReadKnob(const std::string& text, int* width, int* height) {
  // Without a comma the whole text is the width and the height is left as it was, so "16" sets
  // only the width, to 16.
  const std::size_t comma = text.find(',');
  *width = script::ParseIntValue(text.substr(0, comma));
  if (comma != std::string::npos) *height = script::ParseIntValue(text.substr(comma + 1));
}

bool SetSlideData(CommandArgs& args) {
  SlideData d;
  // The defaults give a 100 by 32 horizontal track holding 0 to 100, starting at 50.
  d.width = static_cast<float>(args.Int("width", 100));
  d.height = static_cast<float>(args.Int("height", 32));
  const std::string type = args.String("type", "H");
  // Any type not starting with "H" is vertical, an empty one included. "Htrack" is horizontal,
  // while "V" and "h" are vertical.
  d.vertical = type.empty() || type[0] != 'H';
  if (args.Has("switch")) ReadKnob(args.String("switch"), &d.knobWidth, &d.knobHeight);
  d.min = args.Int("min", 0);
  d.max = args.Int("max", 100);
  d.init = args.Int("init", 50);
  // left/top place the top-left corner on the screen, left_mid/top_mid
  // against its centre; the later attribute wins.
  for (std::size_t i = 1; i < args.tokens().size(); ++i) {
    const std::string_view token = args.tokens()[i];
    const std::string_view name = token.substr(0, token.find('='));
    // With width 100, left=100 gives x = 100 + 50 - 640 = -490, while left_mid=100 gives x = 150.
    if (name == "left") d.x = static_cast<float>(args.Int("left", 0)) + d.width / 2 - 640;
    else if (name == "left_mid") d.x = static_cast<float>(args.Int("left_mid", 0)) + d.width / 2;
    else if (name == "top") d.y = static_cast<float>(args.Int("top", 0)) + d.height / 2 - 360;
    else if (name == "top_mid") d.y = static_cast<float>(args.Int("top_mid", 0)) + d.height / 2;
  }
  // The page's SLIDE window is declared with these bounds and then given the knob size and range.
  if (C_SceneChoices* c = Choices(args)) c->SetSlideData(args.Int("page", 0), d);
  return true;
}

bool SetSlideColor(CommandArgs& args) {
  C_SceneChoices* c = Choices(args);
  // The slide is looked up through FindOrCreateWindow, unlike the check buttons, which use
  // FindWindow.
  C_SlideLayer* slide = c ? c->Slide(args.Int("page", 0)) : nullptr;
  if (!slide) return true;
  // Each colour has its own default when absent, and all four are replaced together.
  slide->SetColors({args.Color("baseNorm", 0x00FFFFFF), args.Color("baseAct", 0xA0FFFFFF),
                    args.Color("switchNorm", 0xFFFF0000), args.Color("switchAct", 0xFFFF8888)});
  // An image is loaded only when a non-empty file is given, and after the colours.
  if (const std::string file = args.String("file"); !file.empty()) slide->LoadImage(file);
  return true;
}

bool SetSlideValue(CommandArgs& args) {
  C_SceneChoices* c = Choices(args);
  if (C_SlideLayer* slide = c ? c->Slide(args.Int("page", 0)) : nullptr) slide->SetValue(args.Int("value", 0));
  return true;
}

bool GetSlideValue(CommandArgs& args) {
  C_SceneChoices* c = Choices(args);
  // The value goes to the "valiant" flag with the same sigil handling as for check buttons.
  if (const C_SlideLayer* slide = c ? c->Slide(args.Int("page", 0)) : nullptr) StoreResult(args, slide->value());
  return true;
}

// --- Selection windows and grids -----------------------------------------------------------

bool SelectClear(CommandArgs& args) {
  // Drops every pending choice as well as the SEL window's text and targets.
  if (C_SceneChoices* c = Choices(args)) c->SelectClear(args.Int("page", 0));
  return true;
}

bool SelectAdd(CommandArgs& args) {
  // This only queues the choice and reads no page. Queued choices go to whichever SEL page commits
  // next.
  if (C_SceneChoices* c = Choices(args)) c->AddPending(args.String("text"), args.String("file"), args.String("label"));
  return true;
}

bool CommitSelect(CommandArgs& args) {
  // Queued texts become the lines of the page's SEL window. With an empty queue or no SEL window,
  // nothing changes.
  if (C_SceneChoices* c = Choices(args)) c->CommitSelect(args.Int("page", 0));
  return true;
}

bool SelectActive(CommandArgs& args, bool on) {
  // SelectActive and SelectNotActive share this function. The type defaults to "SEL".
  if (C_SceneChoices* c = Choices(args)) c->SelectActive(args.String("type", "SEL"), args.Int("page", 0), on);
  return true;
}

C_SelGridLayer* GridOf(const CommandArgs& args) {
  C_SceneChoices* c = Choices(args);
  // Any type other than "SELBTN", a missing one included, resolves to the page's SELCHK grid.
  return c ? c->Grid(args.String("type"), args.Int("page", 0)) : nullptr;
}

bool SetSelButtonlayout(CommandArgs& args) {
  // The defaults are margins and spacing of 2, a row count of 1 and a line count of 3.
  GridLayout layout;
  layout.marginLeft = static_cast<float>(args.Number("margin_left", 2));
  layout.marginTop = static_cast<float>(args.Number("margin_top", 2));
  layout.rowCount = args.Int("row_count", 1);
  layout.lineCount = args.Int("line_count", 3);
  layout.rowSpace = static_cast<float>(args.Number("row_space", 2));
  layout.lineSpace = static_cast<float>(args.Number("line_space", 2));
  // Only the exact text "true" turns this on. "True" or "1" leave it off.
  layout.outsideClose = ExactTrue(args, "outside_close");
  if (C_SelGridLayer* grid = GridOf(args)) grid->SetLayout(layout);
  return true;
}

bool SetSelButtonParts(CommandArgs& args) {
  // The part image and size default to 32 by 32. "draggable" also needs the exact text "true".
  if (C_SelGridLayer* grid = GridOf(args))
    grid->SetParts(args.String("file"), static_cast<float>(args.Number("width", 32)),
                   static_cast<float>(args.Number("height", 32)), ExactTrue(args, "draggable"));
  return true;
}

bool AddSelectButtonsItem(CommandArgs& args) {
  // "info_no" defaults to -1, the same value the Lua version always passes.
  if (C_SelGridLayer* grid = GridOf(args))
    grid->AddItem(args.String("text"), args.String("file"), args.String("label"), args.Bool("call", false),
                  args.Int("info_no", -1));
  return true;
}

bool SetPopupTextSelButton(CommandArgs& args) {
  C_SceneChoices* c = Choices(args);
  // Popup text always goes to the SELBTN grid, whatever type the line names. "number" picks the
  // item.
  if (C_SelGridLayer* grid = c ? c->Grid("SELBTN", args.Int("page", 0)) : nullptr)
    grid->SetItemPopup(args.Int("number", 0), args.String("text"));
  return true;
}

}  // namespace

void registerChoiceCommands(script::CommandTable& table) {
  // A script target: file and label (the other attributes are not listed).
  const script::CommandAttributes kTarget{
      {{"file", script::AttributeKind::kScriptFile}, {"label", script::AttributeKind::kLabel}}, false};
  table.Add("SetButtonEvent", SetButtonEvent, kTarget);
  table.Add("ClearButtonKeyOperate", ClearButtonKeyOperate);
  table.Add("AddButtonKeyOperate", AddButtonKeyOperate);
  table.Add("SetButtonKeyOperate", SetButtonKeyOperate);
  table.Add("SetCheckButtonChecked", SetCheckButtonChecked);
  table.Add("GetCheckButtonChecked", GetCheckButtonChecked);
  table.Add("SetSlideData", SetSlideData);
  table.Add("SetSlideColor", SetSlideColor);
  table.Add("SetSlideValue", SetSlideValue);
  table.Add("GetSlideValue", GetSlideValue);
  table.Add("SelectClear", SelectClear);
  table.Add("SelectAdd", SelectAdd, kTarget);
  table.Add("CommitSelect", CommitSelect);
  // The activation commands share one function and differ only in the flag they pass.
  table.Add("SelectActive", [](CommandArgs& a) { return SelectActive(a, true); });
  table.Add("SelectNotActive", [](CommandArgs& a) { return SelectActive(a, false); });
  table.Add("SetSelButtonlayout", SetSelButtonlayout);
  table.Add("SetSelButtonParts", SetSelButtonParts);
  table.Add("AddSelectButtonsItem", AddSelectButtonsItem);
  table.Add("SetPopupTextSelButton", SetPopupTextSelButton);
}

}  // namespace serenade::window
