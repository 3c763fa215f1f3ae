#pragma once
// The interpreter of the run: one main Lua state for the whole program and
// the three coroutines the executor runs scripts on, all sharing the main
// state's globals.
//
// Threads are anchored in the registry, so they live as long as the host.
// A thread that died in an error, or is left suspended where nobody will
// resume it, is replaced by a fresh anchored one ("mended"); otherwise one
// failing line would silence every later Lua line of the run.
//
// Everything here runs on the main thread of the program.
#include <lua.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/lua_limits.h"

namespace serenade::script {

enum class LuaThread { ScriptFile, Line, Call };

// How a resume of a coroutine ended.
enum class ResumeStatus {
  Finished,  // the function returned; the thread is ready for the next one
  Yielded,   // suspended in a yield (a wait); resume it again to go on
  Failed,    // compile or run error; the thread is dead until mended
};

class C_LuaHost {
 public:
  // Creates the main state under the limits and opens the game's library
  // set (lua_sandbox.h; all standard libraries when the settings ask for
  // them). Aborts the process when no state can be created (out of memory
  // at start-up).
  explicit C_LuaHost(LuaLimitSettings limits = {});
  // Closes the main state, and with it the threads.
  ~C_LuaHost();
  C_LuaHost(const C_LuaHost&) = delete;
  C_LuaHost& operator=(const C_LuaHost&) = delete;

  lua_State* mainState() const { return main_; }
  LuaLimits& limits() const { return *limits_; }

  // Creates the three anchored threads (the executor's initialisation).
  // A second call does nothing.
  void CreateThreads();
  bool HasThreads() const { return threads_[0] != nullptr; }

  lua_State* thread(LuaThread which) const { return threads_[Index(which)]; }
  lua_State* scriptFileThread() const { return thread(LuaThread::ScriptFile); }
  lua_State* lineThread() const { return thread(LuaThread::Line); }
  lua_State* callThread() const { return thread(LuaThread::Call); }

  // Sets the thread's stack top to 0. While the thread is running (a line
  // that reached engine code) this does nothing: its stack then holds the
  // running function's frame.
  void ClearStack(LuaThread which);
  bool IsRunning(LuaThread which) const { return activeDepth_[Index(which)] > 0; }

  // Replaces the thread by a fresh anchored one when its status is not 0
  // (dead after an error, or suspended in a yield). True when replaced.
  // While the thread is being resumed the replacement waits until the
  // outermost resume returns.
  bool MendThread(LuaThread which);
  // Replaces the thread whatever its status (same deferral as above).
  void ReplaceThread(LuaThread which);
  // Mends the thread and clears its stack: a thread ready for a new
  // function (before a Lua-file program starts, before program files run).
  lua_State* FreshThread(LuaThread which);

  // Resumes the thread with `nargs` arguments already pushed on it. On
  // Failed the message is copied to *error (when given) and the thread is
  // left dead for the caller to mend; results stay on the thread's stack.
  ResumeStatus Resume(LuaThread which, int nargs, std::string* error = nullptr);

  // Runs one translated event line on the line thread: clears its stack,
  // compiles the line (Shift-JIS safe; the line is also the chunk's name),
  // resumes it and, when that first resume yields, resumes it once more so
  // that a wait takes effect between lines. A line thread whose status is
  // not 0 afterwards (an error, a second yield) is replaced. Errors are not
  // reported; `error` receives the message for callers that want it. A line
  // run while the line thread is itself running (a line that reached
  // engine code running another line) runs on a temporary thread.
  ResumeStatus RunLine(const std::string& line, std::string* error = nullptr);

  // Lua-file mode, once per frame: clears the script-file thread's stack,
  // pushes the global function `functionName` and resumes the thread with
  // no arguments. A thread that failed is replaced, so the next frame does
  // not resume a dead coroutine; the message goes to *error.
  ResumeStatus ResumeScriptFunction(const char* functionName, std::string* error = nullptr);

  // Calls the global function `name` on the call thread: BeginCall pushes
  // the function and returns the thread for the caller to push `nargs`
  // arguments; FinishCall runs it under protection (so the thread never
  // dies). On true exactly `nresults` results are on the call thread's
  // stack; read them, then EndCall. On false the message goes to *error and
  // the stack is already back where BeginCall found it. A global that is
  // not a function fails the call. Calls may nest (a called function may
  // reach engine code that calls Lua again).
  lua_State* BeginCall(const char* name);
  bool FinishCall(int nargs, int nresults, std::string* error = nullptr);
  void EndCall();

 private:
  static int Index(LuaThread which) { return static_cast<int>(which); }
  void MakeThread(int index);
  void ApplyPendingReplacement(int index);

  std::unique_ptr<LuaLimits> limits_;
  lua_State* main_ = nullptr;
  lua_State* threads_[3] = {nullptr, nullptr, nullptr};
  int refs_[3] = {-1, -1, -1};          // registry anchors
  int activeDepth_[3] = {0, 0, 0};      // nested resumes in progress
  bool pendingReplace_[3] = {false, false, false};
  std::vector<int> callBases_;  // call thread's stack top at each open BeginCall
};

// Compiles game text as a chunk after the Shift-JIS pre-pass (see
// lua_chunk.h). Leaves the function, or the error message, on the stack and
// returns the loader's status (0 on success). A precompiled chunk is
// refused unless the state has the full libraries (lua_sandbox.h).
int LoadGameChunk(lua_State* L, std::string_view text, const char* chunkName);

// Finds, loads and runs one Lua file on `L`: from the packages (unscrambled)
// as a chunk without a name; else, after opening the state's libraries
// once more, from the path ResolveLoosePath gives. It runs as one run under
// the state's limits. Returns 0 on success and
// -1 on failure, after the trace line "<name> を開けませんでした。" and the
// Lua message on standard output as "error : <message>". The error message
// is left on the stack; callers clear it.
int RunLuaFile(lua_State* L, std::string_view fileName);

// The loose-file path for a bare name that no package holds; the name
// itself otherwise (names with a folder part are never redirected).
std::string ResolveLoosePath(std::string_view fileName);

}  // namespace serenade::script
