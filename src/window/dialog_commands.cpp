// The commands and Lua functions of the dialogs: the switches of a
// script's yes/no dialog and the wait for its answer, and the number
// entry with its relation window.
#include <string>

#include "script/command_table.h"
#include "script/event_main.h"
#include "script/lua_api.h"
#include "window/dialogs.h"
#include "window/window_set.h"

namespace serenade::window {
namespace {

using script::ArgFromLast;
using script::CheckIntArg;
using script::CheckNumberArg;
using script::CheckStringViewArg;
using script::CommandArgs;

// Gives null when the stage has no scene windows; every caller checks for that and then does
// nothing.
C_DialogSet* DialogOf(const script::StageContext& stage) {
  return stage.windows ? stage.windows->dialogs().dialogSet() : nullptr;
}

bool SetDialogCheck(CommandArgs& args) {
  // Any word but a true one is false; an absent attribute keeps its default.
  auto truth = [&](std::string_view name, bool fallback) {
    // Example: with no "button" attribute the buttons stay enabled, and an absent "inside_win"
    // leaves inside clicks off.
    return args.Has(name) ? args.Bool(name, false) : fallback;
  };
  if (C_DialogSet* d = DialogOf(args.stage()))
    d->SetChecks(truth("button", true), truth("inside_win", false), truth("outside_win", false));
  return true;
}

bool CheckDialog(CommandArgs& args) {
  // All the attributes are read before the dialog and executor are checked, even when neither
  // exists.
  const std::string button0 = args.String("button_0"), button1 = args.String("button_1");
  const std::string inside = args.String("inside_win_click"), outside = args.String("outside_win_click");
  const bool call = args.Bool("call", false);
  C_DialogSet* d = DialogOf(args.stage());
  script::C_EventMain* e = args.executor();
  if (!d || !e) return true;
  // Answers 0 and 1 are the two buttons. The inside and outside answers count only when the script
  // gave a label of at least two bytes for them.
  const int answer = d->result();
  const std::string* label = nullptr;
  if (answer == 0) label = &button0;
  else if (answer == 1) label = &button1;
  else if (answer == kAnswerInside && inside.size() >= 2) label = &inside;
  else if (answer == kAnswerOutside && outside.size() >= 2) label = &outside;
  if (!label) {
    // No answer yet, or a click the script has no label for: ask again.
    e->RunLineAgain();
    return true;
  }
  if (call) e->Call({}, *label, false);
  else e->Jump({}, *label);
  return true;
}

// --- Lua: work outside the lua_CFunction frames -----------------------------------------------

void DoOpenNumberEntry(C_SceneWindows* ws, double x, double y, int digits, double value, double minimum,
                       double maximum) {
  if (ws)
    ws->dialogs().OpenNumberEntry(static_cast<float>(x), static_cast<float>(y), digits, value, minimum, maximum);
}

// Reading the number also consumes it: the stored value is reset to -1, so a second read before a
// new entry gives -1. A missing scene also gives -1.
double TakeLastDigitNumber(C_SceneWindows* ws) {
  if (!ws) return -1;
  const long long n = ws->dialogs().lastDigitNumber;
  ws->dialogs().lastDigitNumber = -1;
  return static_cast<double>(n);
}

void DoSetRelation(C_SceneWindows* ws, std::string_view type, int page, std::string_view flag,
                   std::string_view character, std::string_view prefix, int width) {
  C_DialogSet* d = ws ? ws->dialogs().dialogSet() : nullptr;
  // An empty character argument falls back to '*', and only the first byte of a longer one is
  // kept.
  if (d) d->SetRelationWindow(type, page, flag, character.empty() ? '*' : character[0], prefix, width);
}

int ScOpenDigitDialog(lua_State* L) {
  // x, y, two numbers that are not used, digits, value, minimum, maximum.
  const double x = CheckNumberArg(L, ArgFromLast(L, 8, 1)), y = CheckNumberArg(L, ArgFromLast(L, 8, 2));
  CheckNumberArg(L, ArgFromLast(L, 8, 3));
  CheckNumberArg(L, ArgFromLast(L, 8, 4));
  const int digits = CheckIntArg(L, ArgFromLast(L, 8, 5));
  const double value = CheckNumberArg(L, ArgFromLast(L, 8, 6));
  const double minimum = CheckNumberArg(L, ArgFromLast(L, 8, 7)), maximum = CheckNumberArg(L, ArgFromLast(L, 8, 8));
  DoOpenNumberEntry(script::StageOf(L).windows, x, y, digits, value, minimum, maximum);
  // The Lua call returns zero whatever happened, including when the dialog could not open.
  return script::PushZero(L);
}

int ScGetLastDigitDialogNumber(lua_State* L) {
  return script::PushNumber(L, TakeLastDigitNumber(script::StageOf(L).windows));
}

int ScSetNumConfirmRelationWindow(lua_State* L) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 6, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 6, 2));
  const std::string_view flag = CheckStringViewArg(L, ArgFromLast(L, 6, 3));
  const std::string_view character = CheckStringViewArg(L, ArgFromLast(L, 6, 4));
  const std::string_view prefix = CheckStringViewArg(L, ArgFromLast(L, 6, 5));
  const int width = CheckIntArg(L, ArgFromLast(L, 6, 6));
  DoSetRelation(script::StageOf(L).windows, type, page, flag, character, prefix, width);
  return script::PushZero(L);
}

// The Lua names that registerDialogLuaFunctions adds, each bound to its handler above.
constexpr script::LuaFunctionEntry kFunctions[] = {
    {"ScOpenDigitDialog", ScOpenDigitDialog},
    {"ScGetLastDigitDialogNumber", ScGetLastDigitDialogNumber},
    {"ScSetNumConfirmRelationWindow", ScSetNumConfirmRelationWindow},
};

}  // namespace

// Only the two dialog commands are added here; the number entry has no command in this table, only
// its Lua function.
void registerDialogCommands(script::CommandTable& table) {
  table.Add("SetDialogCheck", SetDialogCheck);
  table.Add("CheckDialog", CheckDialog);
}

void registerDialogLuaFunctions(script::LuaApi& api) { api.Add(kFunctions); }

}  // namespace serenade::window
