#include "audio/loop_points.h"

#include <lua.hpp>

#include <cstdlib>

namespace serenade::audio {
namespace {

// The script only sets two numbers; these bounds keep a broken or hostile
// file from hanging or exhausting the process.
constexpr std::size_t kMemoryLimit = 8u << 20;
constexpr int kInstructionLimit = 10'000'000;

struct Allocator {
  std::size_t used = 0;
};

void* Allocate(void* ud, void* ptr, std::size_t oldSize, std::size_t newSize) {
  auto* a = static_cast<Allocator*>(ud);
  if (newSize == 0) {
    std::free(ptr);
    a->used -= oldSize;
    return nullptr;
  }
  if (newSize > oldSize && a->used + (newSize - oldSize) > kMemoryLimit) return nullptr;
  void* p = std::realloc(ptr, newSize);
  if (p) a->used = a->used - oldSize + newSize;
  return p;
}

void InstructionHook(lua_State* L, lua_Debug*) { luaL_error(L, "loop-point script runs too long"); }

// Plain data only: everything here may be unwound by a Lua error.
struct Job {
  const char* text;
  std::size_t size;
  const char* name;
  double start;
  double end;
};

double NumberOrNone(lua_State* L, const char* global) {
  lua_getglobal(L, global);
  const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -1.0;
  lua_pop(L, 1);
  return value;
}

int Run(lua_State* L) {
  Job* job = static_cast<Job*>(lua_touserdata(L, 1));
  static const luaL_Reg libs[] = {{"", luaopen_base}, {LUA_TABLIBNAME, luaopen_table},
                                  {LUA_STRLIBNAME, luaopen_string}, {LUA_MATHLIBNAME, luaopen_math}};
  for (const luaL_Reg& lib : libs) {
    lua_pushcfunction(L, lib.func);
    lua_pushstring(L, lib.name);
    lua_call(L, 1, 0);
  }
  if (luaL_loadbuffer(L, job->text, job->size, job->name) != 0) lua_error(L);
  lua_call(L, 0, 0);
  job->start = NumberOrNone(L, "LoopStartTime");
  job->end = NumberOrNone(L, "LoopEndTime");
  return 0;
}

}  // namespace

LoopPoints ReadLoopPoints(std::string_view script, std::string_view chunkName, std::string* error) {
  Allocator allocator;
  lua_State* L = lua_newstate(&Allocate, &allocator);
  if (!L) {
    if (error) *error = "cannot create a Lua state";
    return {};
  }
  lua_sethook(L, &InstructionHook, LUA_MASKCOUNT, kInstructionLimit);
  std::string name(1, '=');
  name.append(chunkName);
  Job job{script.data(), script.size(), name.c_str(), -1, -1};
  const int rc = lua_cpcall(L, &Run, &job);
  LoopPoints points;
  if (rc == 0) {
    points = {job.start, job.end};
  } else if (error) {
    const char* message = lua_tostring(L, -1);
    *error = message ? message : "error in loop-point script";
  }
  lua_close(L);
  return points;
}

}  // namespace serenade::audio
