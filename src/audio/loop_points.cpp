/*
 * Reads a music file's loop points by running its Lua script in a fresh state bounded by memory
 * and instruction limits. ReadLoopPoints builds the limits and the state, then runs Run through
 * LimitedCPCall, so a Lua error comes back as a return code with the message on the stack. Run
 * loads and executes the chunk and copies both globals into the Job, which starts at -1 for each.
 */
#include "audio/loop_points.h"

#include <lua.hpp>

#include "script/lua_host.h"
#include "script/lua_limits.h"
#include "script/lua_sandbox.h"

namespace serenade::audio {
namespace {

// The script only sets two numbers; these bounds keep a broken or hostile
// file from hanging or exhausting the process.
constexpr std::size_t kMemoryLimit = 8u << 20;
constexpr int kInstructionLimit = 10'000'000;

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
  script::OpenGameLibraries(L);
  // On a load failure the message is already on the stack; lua_error raises it, so LimitedCPCall
  // returns nonzero with that message.
  if (script::LoadGameChunk(L, std::string_view(job->text, job->size), job->name) != 0) lua_error(L);
  lua_call(L, 0, 0);
  job->start = NumberOrNone(L, "LoopStartTime");
  job->end = NumberOrNone(L, "LoopEndTime");
  return 0;
}

}  // namespace

LoopPoints ReadLoopPoints(std::string_view script, std::string_view chunkName, std::string* error) {
  script::LuaLimitSettings settings;
  settings.memoryLimit = kMemoryLimit;
  settings.timeBudgetMs = 0;
  settings.instructionLimit = kInstructionLimit;
  script::LuaLimits limits(std::move(settings));
  lua_State* L = limits.NewState();
  if (!L) {
    if (error) *error = "cannot create a Lua state";
    return {};
  }
  // A chunk name starting with '=' appears as written in Lua's error messages.
  std::string name(1, '=');
  name.append(chunkName);
  Job job{script.data(), script.size(), name.c_str(), -1, -1};
  const int rc = script::LimitedCPCall(L, &Run, &job);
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
