#pragma once
// The calendar's event command (CheckDay) and Lua functions (ScGetYear,
// ScSetDateNo, ScChangeTime, ScGetStayCharaNoInPlace, ...). They work on the
// Calendar handed in at registration, never on a process-wide one.
#include <span>

#include "game/calendar.h"
#include "script/command_table.h"
#include "script/lua_api.h"

namespace serenade::game::calendar {

// The functions; each expects its Calendar as upvalue 1 (a light userdata).
std::span<const script::LuaFunctionEntry> LuaFunctions();

// CheckDay, bound to the calendar.
void registerCommands(script::CommandTable& table, Calendar& calendar);

}  // namespace serenade::game::calendar

namespace serenade::game {

// Stores each function into the global table of L as a C closure whose one
// upvalue is `context` (a light userdata).
void RegisterWithContext(lua_State* L, std::span<const script::LuaFunctionEntry> functions, void* context);

}  // namespace serenade::game
