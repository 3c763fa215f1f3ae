#pragma once
// The Lua functions of the flag store and the fast variables
// (ScSetFlag, ScGetFlagNum, ScSetFastIntVar, ...).
#include "script/lua_api.h"

namespace serenade::script::flags {

void registerLuaFunctions(LuaApi& api);

}  // namespace serenade::script::flags
