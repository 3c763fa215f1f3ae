/*
 * Keeps a list of named C functions that RegisterScriptFunctions stores into a Lua state's
 * globals, and a stage-context pointer kept in the Lua registry so StageOf can read it from any
 * thread sharing that registry. The argument helpers wrap liblua's checks.
 */
#include "script/lua_api.h"

#include <cstdlib>
#include <cstring>

#include "base/trace.h"
#include "script/settings_script.h"

namespace serenade::script {
namespace {

// The registry key of the bound stage context: this variable's address.
const char kStageKey = 0;

}  // namespace

void BindStageContext(lua_State* L, const StageContext* context) {
  lua_pushlightuserdata(L, const_cast<char*>(&kStageKey));
  if (context) {
    lua_pushlightuserdata(L, const_cast<StageContext*>(context));
  } else {
    lua_pushnil(L);
  }
  // Keyed by kStageKey's address, which no other light-userdata key can share; storing nil erases
  // the entry.
  lua_rawset(L, LUA_REGISTRYINDEX);
}

const StageContext& StageOf(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kStageKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  const void* bound = lua_touserdata(L, -1);
  lua_pop(L, 1);
  // An unset or erased entry reads as nil, which lua_touserdata turns into null, giving NoStage().
  return bound ? *static_cast<const StageContext*>(bound) : NoStage();
}

void LuaApi::Add(const char* name, lua_CFunction function) {
  if (Contains(name)) {
    Trace("Lua API: %s is registered twice", name);
    std::abort();
  }
  entries_.push_back({name, function});
}

void LuaApi::Add(std::span<const LuaFunctionEntry> table) {
  for (const LuaFunctionEntry& entry : table) Add(entry.name, entry.function);
}

void LuaApi::RegisterScriptFunctions(lua_State* L) const {
  for (const LuaFunctionEntry& entry : entries_) {
    lua_pushstring(L, entry.name);
    lua_pushcclosure(L, entry.function, 0);
    // Raw set skips any __newindex on the globals table.
    lua_rawset(L, LUA_GLOBALSINDEX);
  }
}

bool LuaApi::Contains(std::string_view name) const {
  for (const LuaFunctionEntry& entry : entries_) {
    if (name == entry.name) return true;
  }
  return false;
}

int ArgFromLast(lua_State* L, int count, int k) {
  const int top = lua_gettop(L);
  if (top < count) luaL_argerror(L, top + 1, "value expected");
  // With 5 values on the stack and count 2, k=1 gives 4 and k=2 gives 5.
  return top - count + k;
}

double CheckNumberArg(lua_State* L, int index) { return luaL_checknumber(L, index); }

int CheckIntArg(lua_State* L, int index) { return ClampToInt(luaL_checknumber(L, index)); }

const char* CheckStringArg(lua_State* L, int index, std::size_t* length) {
  return luaL_checklstring(L, index, length);
}

std::string_view CheckStringViewArg(lua_State* L, int index) {
  std::size_t length = 0;
  const char* text = luaL_checklstring(L, index, &length);
  return {text, length};
}

std::string& ResultScratch() {
  // One buffer for every caller, so each fill replaces what the previous one left.
  static std::string scratch;
  return scratch;
}

}  // namespace serenade::script
