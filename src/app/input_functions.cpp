/*
 * Exposes the pad's button map and stick reversal to Lua, and opens the pad-assignment dialog. The
 * Sc functions read their arguments, call Input().pad or the AssignPadButton, SetStickReversal and
 * OpenPadAssignDialog helpers, and push one number. kFunctions lists them for
 * registerLuaFunctions. The setters change the in-memory C_PadConfig first and, when given a flag
 * store, then write the result to system flags, so the stored settings follow each successful
 * change.
 */
#include "app/input_functions.h"

#include <cstdio>

#include "app/input.h"
#include "base/trace.h"
#include "script/flag_store.h"
#include "script/stage_context.h"

namespace serenade::app {
namespace {

// Names of the four reversal flags: first stick vertical, first stick
// horizontal, second stick vertical, second stick horizontal.
constexpr const char* kReversalFlags[4] = {"S_ConfPadRev_UD_L", "S_ConfPadRev_LR_L", "S_ConfPadRev_UD_R",
                                           "S_ConfPadRev_LR_R"};

// Pushes -1 for a logical index outside 0..11.
int ScGetKeyPadBtnConfData(lua_State* L) {
  const int logical = script::CheckIntArg(L, script::ArgFromLast(L, 1, 1));
  return script::PushNumber(L, Input().pad.PhysicalOf(logical));
}

int ScGetKeyPadBtnBaseData(lua_State* L) {
  const int physical = script::CheckIntArg(L, script::ArgFromLast(L, 1, 1));
  return script::PushNumber(L, Input().pad.LogicalOf(physical));
}

// Always pushes 0, whether or not the assignment took effect; a failure leaves only a trace line.
int ScSetKeyPadBtnConfData(lua_State* L) {
  const int logical = script::CheckIntArg(L, script::ArgFromLast(L, 2, 1));
  const int physical = script::CheckIntArg(L, script::ArgFromLast(L, 2, 2));
  return script::PushNumber(L, AssignPadButton(script::StageOf(L).flags, logical, physical));
}

int ScGetKeyPadStickRevConfData(lua_State* L) {
  const int stick = script::CheckIntArg(L, script::ArgFromLast(L, 2, 1));
  const int axis = script::CheckIntArg(L, script::ArgFromLast(L, 2, 2));
  return script::PushNumber(L, Input().pad.Reversal(stick, axis));
}

int ScSetKeyPadStickRevConfData(lua_State* L) {
  const int stick = script::CheckIntArg(L, script::ArgFromLast(L, 3, 1));
  const int axis = script::CheckIntArg(L, script::ArgFromLast(L, 3, 2));
  const int value = script::CheckIntArg(L, script::ArgFromLast(L, 3, 3));
  return script::PushNumber(L, SetStickReversal(script::StageOf(L).flags, stick, axis, value));
}

// Reads only arguments 5, 6 and 7 of the seven, and pushes 0 whether or not the dialog opened.
int ScOpenKeyPadConfDialog(lua_State* L) {
  // Four unused numbers, the logical button, the message and a second text.
  const int logical = script::CheckIntArg(L, script::ArgFromLast(L, 7, 5));
  const std::string_view message = script::CheckStringViewArg(L, script::ArgFromLast(L, 7, 6));
  const std::string_view second = script::CheckStringViewArg(L, script::ArgFromLast(L, 7, 7));
  OpenPadAssignDialog(script::StageOf(L).padDialog, logical, message, second);
  return script::PushZero(L);
}

constexpr script::LuaFunctionEntry kFunctions[] = {
    {"ScGetKeyPadBtnConfData", ScGetKeyPadBtnConfData},
    {"ScGetKeyPadBtnBaseData", ScGetKeyPadBtnBaseData},
    {"ScSetKeyPadBtnConfData", ScSetKeyPadBtnConfData},
    {"ScGetKeyPadStickRevConfData", ScGetKeyPadStickRevConfData},
    {"ScSetKeyPadStickRevConfData", ScSetKeyPadStickRevConfData},
    {"ScOpenKeyPadConfDialog", ScOpenKeyPadConfDialog},
};

}  // namespace

namespace input {
void registerLuaFunctions(script::LuaApi& api) { api.Add(kFunctions); }
}  // namespace input

// A swap changes two map entries, so all twelve S_ConfPadBtn flags are rewritten. For example,
// Assign(2, 5) from identity stores S_ConfPadBtn3 = 6 and S_ConfPadBtn6 = 3. Returns 0 on success
// and on failure.
int AssignPadButton(script::C_FlagStore* flags, int logical, int physical) {
  C_PadConfig& pad = Input().pad;
  if (!pad.Assign(logical, physical)) {
    Trace("ScSetKeyPadBtnConfData: button %d or %d is outside 0-11; nothing changed", logical, physical);
    return 0;
  }
  if (flags) {
    for (int i = 0; i < kLogicalButtons; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "S_ConfPadBtn%d", i + 1);
      // 1-based, as the player's settings keep the map and read it back.
      flags->SetNumber(script::FlagKind::System, name, pad.map()[static_cast<std::size_t>(i)] + 1);
    }
  }
  return 0;
}

int SetStickReversal(script::C_FlagStore* flags, int stick, int axis, int value) {
  C_PadConfig& pad = Input().pad;
  if (!pad.SetReversal(stick, axis, value)) {
    Trace("ScSetKeyPadStickRevConfData: stick %d axis %d does not exist; nothing changed", stick, axis);
    return 0;
  }
  // Stores the factor read back, so a value of -5 is stored as -1 and 0 as 1. The flag index
  // matches the reversal slot, stick * 2 + axis.
  if (flags) flags->SetNumber(script::FlagKind::System, kReversalFlags[stick * 2 + axis], pad.Reversal(stick, axis));
  return 0;
}

void OpenPadAssignDialog(PadDialogHook* dialog, int logical, std::string_view message, std::string_view second) {
  if (!dialog) {
    Trace("ScOpenKeyPadConfDialog: the pad-assignment dialog is not available in this build");
    return;
  }
  // While the exit dialog is open the request is dropped, with no trace line.
  if (dialog->exitDialogOpen()) return;
  dialog->OpenPadAssignDialog(logical, message, second);
}

}  // namespace serenade::app
