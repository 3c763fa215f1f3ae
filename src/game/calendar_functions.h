#pragma once
// The calendar's event command (CheckDay) and Lua functions (ScGetYear,
// ScSetDateNo, ScChangeTime, ScGetStayCharaNoInPlace, ...). They act on the
// calendar of the stage context (args.stage(), StageOf(L)); without one
// they change nothing and answer as for a day that is not valid.
#include "script/command_table.h"
#include "script/lua_api.h"

namespace serenade::game::calendar {

void registerCommands(script::CommandTable& table);
void registerLuaFunctions(script::LuaApi& api);

}  // namespace serenade::game::calendar
