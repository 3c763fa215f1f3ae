#pragma once
// A plain Lua state for the game systems' tests: settings tables are run
// into it from text, functions are registered and bound to a stage context,
// and Lua expressions are evaluated under protection.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

#include "script/lua_api.h"
#include "script/stage_context.h"

namespace serenade::testing {

class LuaState {
 public:
  LuaState() {
    L_ = luaL_newstate();
    luaL_openlibs(L_);
  }
  ~LuaState() { lua_close(L_); }
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  lua_State* get() const { return L_; }

  // Registers the functions a module adds and binds the context (which
  // must outlive this state).
  template <typename AddFunctions>
  void Register(AddFunctions&& registerLuaFunctions, const script::StageContext& stage) {
    script::LuaApi api;
    registerLuaFunctions(api);
    api.RegisterScriptFunctions(L_);
    script::BindStageContext(L_, &stage);
  }

  // Runs a chunk; the error message, or "" on success.
  std::string Run(const std::string& chunk) {
    if (luaL_dostring(L_, chunk.c_str()) == 0) {
      lua_settop(L_, 0);
      return "";
    }
    std::string message = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "(no message)";
    lua_settop(L_, 0);
    return message;
  }

  // The value of an expression: a number, a string, or (for Text) a number
  // as Lua writes it.
  double Number(const std::string& expression) {
    Push(expression);
    EXPECT_EQ(lua_type(L_, -1), LUA_TNUMBER) << expression;
    const double value = lua_tonumber(L_, -1);
    lua_settop(L_, 0);
    return value;
  }
  std::string Text(const std::string& expression) {
    Push(expression);
    EXPECT_EQ(lua_type(L_, -1), LUA_TSTRING) << expression;
    std::size_t length = 0;
    const char* text = lua_tolstring(L_, -1, &length);
    std::string value = text ? std::string(text, length) : std::string();
    lua_settop(L_, 0);
    return value;
  }
  // A table of numbers, entries 1 .. #table.
  std::vector<double> List(const std::string& expression) {
    Push(expression);
    std::vector<double> values;
    EXPECT_TRUE(lua_istable(L_, -1)) << expression;
    if (lua_istable(L_, -1)) {
      const int n = static_cast<int>(lua_objlen(L_, -1));
      for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L_, -1, i);
        values.push_back(lua_tonumber(L_, -1));
        lua_pop(L_, 1);
      }
    }
    lua_settop(L_, 0);
    return values;
  }

 private:
  void Push(const std::string& expression) {
    lua_settop(L_, 0);
    const std::string chunk = "return " + expression;
    if (luaL_dostring(L_, chunk.c_str()) != 0) {
      ADD_FAILURE() << expression << ": " << lua_tostring(L_, -1);
      lua_settop(L_, 0);
      lua_pushnil(L_);
      return;
    }
    lua_settop(L_, 1);
  }

  lua_State* L_;
};

}  // namespace serenade::testing
