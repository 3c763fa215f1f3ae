#pragma once
// The registry of the engine's Lua functions. Each module that owns
// functions adds them from where it lives, with a
// `registerLuaFunctions(LuaApi&)` of its own; the application
// (app/modules.cpp) collects the modules' tables into one LuaApi and stores
// every function into the main state's globals, which all executor threads
// share.
//
// A function finds the scene's parts through StageOf(L): the stage context
// the executor bound to the Lua state (C_EventMain::BindStage), never
// through a process-wide look-up:
//
//   int ScStopBGM(lua_State* L) {
//     const int time = CheckIntArg(L, ArgFromLast(L, 1, 1));
//     if (audio::C_SoundPlayer* p = StageOf(L).sound) p->StopMusic(time);
//     return PushZero(L);
//   }
//
// Writing a function: liblua raises errors with longjmp, which skips C++
// destructors. So a lua_CFunction reads and checks all its arguments first,
// keeps only trivially destructible locals (pointers, numbers,
// std::string_view) on its own frame, does the C++ work in a called
// function, and pushes results from memory that outlives the frame (see
// ResultScratch).
#include <lua.hpp>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/stage_context.h"

namespace serenade::script {

struct LuaFunctionEntry {
  const char* name;
  lua_CFunction function;
};

class LuaApi {
 public:
  // Adds one function. A name added twice aborts: two owners for one name
  // is a build mistake, not a run-time condition.
  void Add(const char* name, lua_CFunction function);
  void Add(std::span<const LuaFunctionEntry> table);

  // Stores every function in the global table of L as a C closure without
  // upvalues (RegisterScriptFunctions). Calling it again re-stores them.
  void RegisterScriptFunctions(lua_State* L) const;

  const std::vector<LuaFunctionEntry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool Contains(std::string_view name) const;

 private:
  std::vector<LuaFunctionEntry> entries_;
};

// --- The stage context -------------------------------------------------------
// Binds the context to L's Lua universe (the main state and every thread
// made from it); null unbinds. The context must outlive the binding.
void BindStageContext(lua_State* L, const StageContext* context);
// The context bound to L, or NoStage() (every part null) when none is. It
// reads the registry without allocating, so it never raises an error.
const StageContext& StageOf(lua_State* L);

// --- Argument access -------------------------------------------------------
// Most functions count their arguments from the last one, so a call with
// extra arguments in front still works. A call with fewer arguments than
// the function takes raises the standard argument error ("value expected")
// instead of reading below its own frame; the error abandons only the
// calling line.

// Stack index of argument k (1-based) of a function taking `count`
// arguments, counted from the last one. Raises when the call has fewer.
int ArgFromLast(lua_State* L, int count, int k);

// Standard checks (numeric strings count as numbers, numbers as strings);
// a wrong type raises the standard argument error.
double CheckNumberArg(lua_State* L, int index);
// Truncates towards zero, clamped to the int range (NaN gives 0).
int CheckIntArg(lua_State* L, int index);
const char* CheckStringArg(lua_State* L, int index, std::size_t* length = nullptr);
std::string_view CheckStringViewArg(lua_State* L, int index);

// --- Results ----------------------------------------------------------------
inline int PushNumber(lua_State* L, double value) {
  lua_pushnumber(L, value);
  return 1;
}
inline int PushZero(lua_State* L) { return PushNumber(L, 0); }
inline int PushString(lua_State* L, std::string_view text) {
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

// A string that outlives a lua_CFunction's frame: C++ code fills it, the
// function pushes it; a longjmp out of the push then skips no destructor.
std::string& ResultScratch();

}  // namespace serenade::script
