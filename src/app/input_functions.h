#pragma once
// The Lua functions of the pad configuration: the button map, the stick
// reversal and the pad-assignment dialog.
#include <string_view>

#include "script/lua_api.h"

namespace serenade::app {

namespace input {
void registerLuaFunctions(script::LuaApi& api);
}  // namespace input

// The pad-assignment dialog belongs to the dialog windows; the scene's
// dialog driver puts it in the stage context (StageContext::padDialog).
// Without one, opening it is refused with a trace line.
class PadDialogHook {
 public:
  virtual ~PadDialogHook() = default;
  virtual bool exitDialogOpen() const = 0;
  virtual void OpenPadAssignDialog(int logicalButton, std::string_view message, std::string_view second) = 0;
};

// The C++ side of the functions (also for the settings loader); `flags`
// receives the stored settings and may be null.
int AssignPadButton(script::C_FlagStore* flags, int logical, int physical);        // S_ConfPadBtn1..12
int SetStickReversal(script::C_FlagStore* flags, int stick, int axis, int value);  // S_ConfPadRev_*
void OpenPadAssignDialog(PadDialogHook* dialog, int logical, std::string_view message, std::string_view second);

}  // namespace serenade::app
