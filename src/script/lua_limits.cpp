#include "script/lua_limits.h"

#include <algorithm>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/file.h"

namespace serenade::script {
namespace {

// A run is asked about the quit request only once it has taken this long,
// and then at this pace: lines that end in time never see it.
constexpr std::uint64_t kQuitCheckAfterMs = 100;
constexpr std::uint64_t kQuitCheckEveryMs = 50;
// Hook calls of code running without BeginRun closer together than this
// belong to one run.
constexpr std::uint64_t kImplicitGapMs = 20;

void* Allocate(void* ud, void* ptr, std::size_t oldSize, std::size_t newSize) {
  return static_cast<LuaLimits*>(ud)->Reallocate(ptr, oldSize, newSize);
}

// Plain data only on this frame: lua_error unwinds it with longjmp.
void Hook(lua_State* L, lua_Debug*) {
  LuaLimits* limits = LuaLimits::Of(L);
  if (!limits) return;
  const char* why = limits->CheckRun();
  if (!why) return;
  luaL_where(L, 0);  // the function the hook interrupted
  lua_pushstring(L, why);
  lua_concat(L, 2);
  lua_error(L);
}

// pcall, xpcall or coroutine.resume (upvalue 1), except that a failure
// while the run is being stopped is raised again instead of returned.
int PassStopOn(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  const LuaLimits* limits = LuaLimits::Of(L);
  if (limits && limits->stopping() != LuaStop::None && lua_gettop(L) >= 1 && !lua_toboolean(L, 1)) {
    if (lua_gettop(L) >= 2) {
      lua_pushvalue(L, 2);
    } else {
      lua_pushstring(L, limits->StopText(limits->stopping()));
    }
    return lua_error(L);
  }
  return lua_gettop(L);
}

// An xpcall message handler (upvalue 1) that is not called while a run is
// being stopped. A stop is raised from the hook, where Lua runs the
// handler with hooks switched off: a handler that loops would never end.
int GuardedHandler(lua_State* L) {
  const LuaLimits* limits = LuaLimits::Of(L);
  if (limits && limits->stopping() != LuaStop::None) return 1;  // the message as it is
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

// xpcall (upvalue 1) with the handler guarded, passing a stop on.
int GuardedXpcall(lua_State* L) {
  luaL_checkany(L, 2);
  lua_settop(L, 2);
  lua_pushvalue(L, 2);
  lua_pushcclosure(L, GuardedHandler, 1);
  lua_replace(L, 2);
  return PassStopOn(L);
}

void GuardField(lua_State* L, int table, const char* name, lua_CFunction guard) {
  lua_getfield(L, table, name);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_pushcclosure(L, guard, 1);
  lua_setfield(L, table, name);
}

}  // namespace

LuaLimits::LuaLimits(LuaLimitSettings settings) : settings_(std::move(settings)) {
  const std::string folder = settings_.gameFolder.empty() ? platform::CurrentDirectory() : settings_.gameFolder;
  gameFolder_ = platform::CanonicalPath(folder).value_or(folder);
  stopTexts_[static_cast<int>(LuaStop::TimeBudget)] =
      "the script ran for more than " + std::to_string(settings_.timeBudgetMs) + " ms and was stopped";
  stopTexts_[static_cast<int>(LuaStop::InstructionLimit)] =
      "the script ran for more than " + std::to_string(settings_.instructionLimit) + " instructions and was stopped";
  stopTexts_[static_cast<int>(LuaStop::QuitRequest)] = "the script was stopped: the program is ending";
}

LuaLimits::~LuaLimits() = default;

lua_State* LuaLimits::NewState() {
  lua_State* L = lua_newstate(&Allocate, this);
  if (!L) return nullptr;
  lua_sethook(L, &Hook, LUA_MASKCOUNT, std::max(1, settings_.instructionsPerCheck));
  return L;
}

LuaLimits* LuaLimits::Of(lua_State* L) {
  void* ud = nullptr;
  return lua_getallocf(L, &ud) == &Allocate ? static_cast<LuaLimits*>(ud) : nullptr;
}

void* LuaLimits::Reallocate(void* ptr, std::size_t oldSize, std::size_t newSize) {
  if (newSize == 0) {
    std::free(ptr);
    used_ -= oldSize;
    return nullptr;
  }
  if (newSize > oldSize) {
    // Between runs only engine code allocates (pushing arguments, opening
    // libraries), where a memory error would have no handler.
    const std::size_t limit = depth_ > 0 ? settings_.memoryLimit : settings_.memoryLimit + settings_.memoryLimit / 16;
    if (used_ + (newSize - oldSize) > limit) {
      ++refusals_;
      refusedInRun_ = true;
      return nullptr;
    }
  }
  void* p = std::realloc(ptr, newSize);
  if (p) {
    used_ = used_ - oldSize + newSize;
    peak_ = std::max(peak_, used_);
  }
  return p;
}

std::uint64_t LuaLimits::Now() const { return settings_.clock ? settings_.clock() : platform::MonotonicMs(); }

void LuaLimits::StartClock() {
  runStart_ = settings_.timeBudgetMs > 0 || settings_.quitRequested ? Now() : 0;
  nextQuitCheck_ = runStart_ + kQuitCheckAfterMs;
  instructions_ = 0;
  stop_ = LuaStop::None;
}

void LuaLimits::BeginRun() {
  if (depth_++ > 0) return;
  implicitRun_ = false;
  StartClock();
}

LuaStop LuaLimits::EndRun(lua_State* L) {
  if (depth_ == 0 || --depth_ > 0) return LuaStop::None;
  const LuaStop stop = stop_;
  stop_ = LuaStop::None;
  instructions_ = 0;
  if (refusedInRun_) {
    refusedInRun_ = false;
    if (L) lua_gc(L, LUA_GCCOLLECT, 0);
  }
  return stop;
}

const char* LuaLimits::CheckRun() {
  if (depth_ == 0) {
    const std::uint64_t now = Now();
    if (!implicitRun_ || now - lastImplicitCheck_ > kImplicitGapMs) {
      StartClock();
      implicitRun_ = true;
    }
    lastImplicitCheck_ = now;
  }
  instructions_ += settings_.instructionsPerCheck;
  if (stop_ == LuaStop::None) {
    if (settings_.instructionLimit > 0 && instructions_ >= settings_.instructionLimit) {
      stop_ = LuaStop::InstructionLimit;
    } else if (settings_.timeBudgetMs > 0 || settings_.quitRequested) {
      const std::uint64_t now = Now();
      if (settings_.timeBudgetMs > 0 && now - runStart_ > static_cast<std::uint64_t>(settings_.timeBudgetMs)) {
        stop_ = LuaStop::TimeBudget;
      } else if (settings_.quitRequested && now >= nextQuitCheck_) {
        nextQuitCheck_ = now + kQuitCheckEveryMs;
        if (settings_.quitRequested()) stop_ = LuaStop::QuitRequest;
      }
    }
  }
  return stop_ == LuaStop::None ? nullptr : StopText(stop_);
}

const char* LuaLimits::StopText(LuaStop stop) const { return stopTexts_[static_cast<int>(stop)].c_str(); }

int LimitedPCall(lua_State* L, int nargs, int nresults) {
  LuaLimits* limits = LuaLimits::Of(L);
  if (limits) limits->BeginRun();
  const int status = lua_pcall(L, nargs, nresults, 0);
  if (limits) limits->EndRun(L);
  return status;
}

int LimitedResume(lua_State* L, int nargs) {
  LuaLimits* limits = LuaLimits::Of(L);
  if (limits) limits->BeginRun();
  const int status = lua_resume(L, nargs);
  if (limits) limits->EndRun(L);
  return status;
}

int LimitedCPCall(lua_State* L, lua_CFunction function, void* data) {
  LuaLimits* limits = LuaLimits::Of(L);
  if (limits) limits->BeginRun();
  const int status = lua_cpcall(L, function, data);
  if (limits) limits->EndRun(L);
  return status;
}

void InstallStopGuards(lua_State* L) {
  GuardField(L, LUA_GLOBALSINDEX, "pcall", PassStopOn);
  GuardField(L, LUA_GLOBALSINDEX, "xpcall", GuardedXpcall);
  lua_getglobal(L, "coroutine");
  if (lua_istable(L, -1)) GuardField(L, lua_gettop(L), "resume", PassStopOn);
  lua_pop(L, 1);
}

}  // namespace serenade::script
