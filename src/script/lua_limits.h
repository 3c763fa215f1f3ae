#pragma once
// Bounds on what Lua code from a game folder may cost: every state the
// engine makes allocates through a LuaLimits, which caps the memory of
// the whole state, and runs with an instruction-count hook that stops a
// run that goes on too long (by time, by instructions, or because the
// player asked the program to end).
//
// A "run" is one call of the engine into Lua (a line, a program file, a
// resume of a Lua program, a call of a Lua function): BeginRun/EndRun
// around it, nested calls (Lua -> engine -> Lua) counting as part of the
// outermost one. A stopped run stays stopped until it has unwound to the
// engine: every check raises again, and pcall, xpcall and coroutine.resume
// pass the stop on instead of catching it (InstallStopGuards), so a script
// cannot keep itself alive by catching the error.
//
// The object is found from any thread of its state through the state's
// allocator, so hooks and library functions need no process-wide look-up.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace serenade::script {

// The bounds of the game's states (the main state and settings states).
inline constexpr std::size_t kGameLuaMemoryLimit = std::size_t{256} << 20;
inline constexpr int kGameLuaTimeBudgetMs = 1000;

enum class LuaStop { None, TimeBudget, InstructionLimit, QuitRequest };

struct LuaLimitSettings {
  // Bytes the whole state may hold; an allocation beyond it fails and Lua
  // raises its memory error. Engine code pushing values between runs gets a
  // little more, so that it never meets the error outside protection.
  std::size_t memoryLimit = kGameLuaMemoryLimit;
  // Milliseconds a run may take; 0 for no time budget.
  int timeBudgetMs = kGameLuaTimeBudgetMs;
  // VM instructions a run may execute; 0 for no limit.
  std::int64_t instructionLimit = 0;
  // The hook runs every this many instructions.
  int instructionsPerCheck = 10000;
  // Milliseconds for the time budget; empty: the platform's monotonic clock.
  std::function<std::uint64_t()> clock;
  // Asked (at most every 50 ms, once a run has taken 100 ms) whether the
  // program is to end; a true answer stops the run. Empty: never.
  std::function<bool()> quitRequested;
  // The library set (see lua_sandbox.h): false for the game's safe set,
  // true for all standard libraries.
  bool fullLibrary = false;
  // The folder scripts may read files from (host path); empty: the current
  // folder when the state is made (the engine runs in the game folder).
  std::string gameFolder;
};

class LuaLimits {
 public:
  explicit LuaLimits(LuaLimitSettings settings = {});
  ~LuaLimits();
  LuaLimits(const LuaLimits&) = delete;
  LuaLimits& operator=(const LuaLimits&) = delete;

  // A new state allocating through this object, with the hook set; null
  // when it cannot be made. Close it before this object goes away.
  lua_State* NewState();
  // The limits of a state NewState made (any of its threads); null for a
  // state made elsewhere.
  static LuaLimits* Of(lua_State* L);

  void BeginRun();
  // Ends a run. At the outermost level a stop is cleared and returned (and
  // after an allocation was refused, the state's garbage is collected so
  // that the next run does not start at the cap).
  LuaStop EndRun(lua_State* L);
  bool inRun() const { return depth_ > 0; }
  LuaStop stopping() const { return stop_; }

  // The hook's check: null to go on, else why the run is stopped.
  const char* CheckRun();
  // The error text of a stop ("" for LuaStop::None).
  const char* StopText(LuaStop stop) const;

  const LuaLimitSettings& settings() const { return settings_; }
  // The canonical game folder (see LuaLimitSettings::gameFolder).
  const std::string& gameFolder() const { return gameFolder_; }
  std::size_t bytesInUse() const { return used_; }
  std::size_t peakBytes() const { return peak_; }
  int refusedAllocations() const { return refusals_; }

  // For the allocator.
  void* Reallocate(void* ptr, std::size_t oldSize, std::size_t newSize);

 private:
  std::uint64_t Now() const;
  void StartClock();

  LuaLimitSettings settings_;
  std::string gameFolder_;
  std::size_t used_ = 0;
  std::size_t peak_ = 0;
  int refusals_ = 0;
  bool refusedInRun_ = false;
  int depth_ = 0;
  LuaStop stop_ = LuaStop::None;
  std::uint64_t runStart_ = 0;
  std::uint64_t nextQuitCheck_ = 0;
  std::int64_t instructions_ = 0;
  // Code the engine runs without BeginRun (a metamethod met by a plain API
  // call) is timed from the hook call that found it: a pause in hook calls
  // starts such a run afresh.
  bool implicitRun_ = false;
  std::uint64_t lastImplicitCheck_ = 0;
  std::string stopTexts_[4];
};

// lua_pcall and lua_resume as one run under the state's limits (plain
// calls on a state without limits).
int LimitedPCall(lua_State* L, int nargs, int nresults);
int LimitedResume(lua_State* L, int nargs);
int LimitedCPCall(lua_State* L, lua_CFunction function, void* data);

// Replaces pcall, xpcall and coroutine.resume of the state's globals by
// forms that pass a stop on (see above); xpcall's message handler is not
// called for a stop (Lua would run it with the hook switched off). The
// libraries must be open.
//
// Lua also runs __gc finalizers without hooks; the safe library set keeps
// scripts from giving a userdata one (lua_sandbox.h).
void InstallStopGuards(lua_State* L);

}  // namespace serenade::script
