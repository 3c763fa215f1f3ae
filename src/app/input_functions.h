#pragma once
// The Lua functions of the pad configuration: the button map, the stick
// reversal and the pad-assignment dialog.
#include <string_view>

#include "script/lua_api.h"

namespace serenade::app {

namespace input {
void registerLuaFunctions(script::LuaApi& api);
}  // namespace input

// The pad-assignment dialog belongs to the dialog windows; until they
// exist, opening it is refused with a trace line.
class PadDialogHook {
 public:
  virtual ~PadDialogHook() = default;
  virtual bool exitDialogOpen() const = 0;
  virtual void OpenPadAssignDialog(int logicalButton, std::string_view message, std::string_view second) = 0;
};
void SetPadDialogHook(PadDialogHook* hook);

// The C++ side of the functions (also used by the settings loader).
int AssignPadButton(int logical, int physical);          // stores S_ConfPadBtn1..12
int SetStickReversal(int stick, int axis, int value);    // stores S_ConfPadRev_*
void OpenPadAssignDialog(int logical, std::string_view message, std::string_view second);

}  // namespace serenade::app
