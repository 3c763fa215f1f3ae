#include "script/lua_host.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "archive/archive.h"
#include "base/trace.h"
#include "script/lua_chunk.h"
#include "script/lua_sandbox.h"

namespace serenade::script {
namespace {


// An error outside any protected call has nowhere to go: say so and stop
// rather than let Lua call exit() behind the engine's back.
int Panic(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  Trace("Lua: unprotected error: %s", message ? LogText(message).c_str() : "(no message)");
  std::abort();
}

void CopyError(lua_State* L, std::string* error) {
  if (!error) return;
  std::size_t length = 0;
  const char* text = lua_isstring(L, -1) ? lua_tolstring(L, -1, &length) : nullptr;
  if (text) {
    error->assign(text, length);
  } else {
    error->assign("(error object is not a string)");
  }
}

ResumeStatus StatusOf(int luaStatus) {
  if (luaStatus == 0) return ResumeStatus::Finished;
  if (luaStatus == LUA_YIELD) return ResumeStatus::Yielded;
  return ResumeStatus::Failed;
}

void PushGlobalRaw(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_rawget(L, LUA_GLOBALSINDEX);
}

void ReportFileFailure(lua_State* L, std::string_view fileName) {
  Trace("%s を開けませんでした。",
        LogText(fileName).c_str());
  const char* message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)";
  const std::string text = "error : " + LogText(message) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

C_LuaHost::C_LuaHost(LuaLimitSettings limits) : limits_(std::make_unique<LuaLimits>(std::move(limits))) {
  main_ = limits_->NewState();
  if (!main_) {
    Trace("Lua: the main state could not be created");
    std::abort();
  }
  lua_atpanic(main_, Panic);
  OpenGameLibraries(main_);
}

C_LuaHost::~C_LuaHost() {
  lua_close(main_);
}

void C_LuaHost::CreateThreads() {
  if (HasThreads()) return;
  for (int i = 0; i < 3; ++i) MakeThread(i);
}

void C_LuaHost::MakeThread(int index) {
  lua_State* fresh = lua_newthread(main_);
  const int ref = luaL_ref(main_, LUA_REGISTRYINDEX);  // pops the thread, keeps it alive
  if (refs_[index] != -1) luaL_unref(main_, LUA_REGISTRYINDEX, refs_[index]);
  threads_[index] = fresh;
  refs_[index] = ref;
  pendingReplace_[index] = false;
}

void C_LuaHost::ApplyPendingReplacement(int index) {
  if (activeDepth_[index] == 0 && pendingReplace_[index]) MakeThread(index);
}

void C_LuaHost::ClearStack(LuaThread which) {
  const int i = Index(which);
  if (threads_[i] && activeDepth_[i] == 0) lua_settop(threads_[i], 0);
}

bool C_LuaHost::MendThread(LuaThread which) {
  const int i = Index(which);
  if (!threads_[i] || lua_status(threads_[i]) == 0) return false;
  ReplaceThread(which);
  return true;
}

void C_LuaHost::ReplaceThread(LuaThread which) {
  const int i = Index(which);
  if (!threads_[i]) return;
  // A thread being resumed is referenced only by its anchor; dropping the
  // anchor now would let the collector free it under the running code.
  if (activeDepth_[i] > 0) {
    pendingReplace_[i] = true;
    return;
  }
  MakeThread(i);
}

lua_State* C_LuaHost::FreshThread(LuaThread which) {
  MendThread(which);
  ClearStack(which);
  return thread(which);
}

ResumeStatus C_LuaHost::Resume(LuaThread which, int nargs, std::string* error) {
  const int i = Index(which);
  lua_State* T = threads_[i];
  if (!T) {
    if (error) error->assign("Lua threads are not created");
    return ResumeStatus::Failed;
  }
  if (activeDepth_[i] > 0) {
    // lua_resume on a running coroutine would reset its stack top under
    // the running function; refuse instead.
    if (error) error->assign("cannot resume non-suspended coroutine");
    return ResumeStatus::Failed;
  }
  ++activeDepth_[i];
  const int status = LimitedResume(T, nargs);
  --activeDepth_[i];
  const ResumeStatus result = StatusOf(status);
  if (result == ResumeStatus::Failed) CopyError(T, error);
  ApplyPendingReplacement(i);
  return result;
}

ResumeStatus C_LuaHost::RunLine(const std::string& line, std::string* error) {
  const int i = Index(LuaThread::Line);
  if (!threads_[i]) {
    if (error) error->assign("Lua threads are not created");
    return ResumeStatus::Failed;
  }
  if (activeDepth_[i] > 0) {
    // A nested line: run it on a thread of its own, anchored for the
    // duration. It cannot wait between lines, so a second yield ends it.
    lua_State* nested = lua_newthread(main_);
    const int anchor = luaL_ref(main_, LUA_REGISTRYINDEX);
    ResumeStatus result = ResumeStatus::Failed;
    if (LoadGameChunk(nested, line, line.c_str()) != 0) {
      CopyError(nested, error);
    } else {
      ++activeDepth_[i];
      int status = LimitedResume(nested, 0);
      if (status == LUA_YIELD) status = LimitedResume(nested, 0);
      --activeDepth_[i];
      result = StatusOf(status);
      if (result == ResumeStatus::Failed) CopyError(nested, error);
    }
    luaL_unref(main_, LUA_REGISTRYINDEX, anchor);
    return result;
  }

  MendThread(LuaThread::Line);  // someone else may have left it unusable
  lua_State* T = threads_[i];
  lua_settop(T, 0);
  if (LoadGameChunk(T, line, line.c_str()) != 0) {
    CopyError(T, error);
    lua_settop(T, 0);
    return ResumeStatus::Failed;
  }
  ResumeStatus result = Resume(LuaThread::Line, 0, error);
  if (result == ResumeStatus::Yielded) result = Resume(LuaThread::Line, 0, error);
  MendThread(LuaThread::Line);
  return result;
}

ResumeStatus C_LuaHost::ResumeScriptFunction(const char* functionName, std::string* error) {
  const int i = Index(LuaThread::ScriptFile);
  if (!threads_[i]) {
    if (error) error->assign("Lua threads are not created");
    return ResumeStatus::Failed;
  }
  if (activeDepth_[i] > 0) return Resume(LuaThread::ScriptFile, 0, error);  // refused there
  lua_State* T = threads_[i];
  lua_settop(T, 0);
  PushGlobalRaw(T, functionName);
  // A suspended thread takes the pushed value as the yield's (ignored)
  // result and goes on; a fresh one starts the function.
  const ResumeStatus result = Resume(LuaThread::ScriptFile, 0, error);
  if (result == ResumeStatus::Failed) ReplaceThread(LuaThread::ScriptFile);
  return result;
}

lua_State* C_LuaHost::BeginCall(const char* name) {
  if (!callThread()) return nullptr;
  // Only protected calls run here, so the thread cannot die; but someone
  // may have resumed it as a coroutine and left it suspended.
  if (callBases_.empty()) MendThread(LuaThread::Call);
  lua_State* T = callThread();
  callBases_.push_back(lua_gettop(T));
  PushGlobalRaw(T, name);
  return T;
}

bool C_LuaHost::FinishCall(int nargs, int nresults, std::string* error) {
  const int i = Index(LuaThread::Call);
  lua_State* T = threads_[i];
  if (!T || callBases_.empty()) {
    if (error) error->assign("FinishCall without BeginCall");
    return false;
  }
  ++activeDepth_[i];
  const int status = LimitedPCall(T, nargs, nresults);
  --activeDepth_[i];
  if (status != 0) {
    CopyError(T, error);
    lua_settop(T, callBases_.back());
    callBases_.pop_back();
    ApplyPendingReplacement(i);
    return false;
  }
  return true;
}

void C_LuaHost::EndCall() {
  if (callBases_.empty()) return;
  const int i = Index(LuaThread::Call);
  lua_settop(threads_[i], callBases_.back());
  callBases_.pop_back();
  ApplyPendingReplacement(i);
}

int LoadGameChunk(lua_State* L, std::string_view text, const char* chunkName) {
  // Precompiled chunks are binary and go to the loader untouched, where
  // they are allowed at all.
  if (!text.empty() && text[0] == LUA_SIGNATURE[0]) {
    if (!AllowsPrecompiledChunks(L)) {
      lua_pushstring(L, kPrecompiledRefused);
      return LUA_ERRSYNTAX;
    }
    return luaL_loadbuffer(L, text.data(), text.size(), chunkName);
  }
  // Reused between chunks: lines are compiled every time they run. The
  // parser calls no engine code, so nothing can re-enter while it is used.
  thread_local std::string escaped;
  if (!EscapeSjisInto(text, escaped)) return luaL_loadbuffer(L, text.data(), text.size(), chunkName);
  return luaL_loadbuffer(L, escaped.data(), escaped.size(), chunkName);
}

std::string ResolveLoosePath(std::string_view fileName) {
  const archive::C_Archive* layer = archive::FileLayer();
  return layer ? layer->ResolveLoosePath(fileName) : std::string(fileName);
}

int RunLuaFile(lua_State* L, std::string_view fileName) {
  const archive::C_Archive* layer = archive::FileLayer();
  int status = 0;
  if (layer && layer->FindEntry(fileName)) {
    const std::optional<ByteBuffer> data = layer->ReadEntry(fileName);
    if (!data) {
      lua_pushfstring(L, "cannot read %s", std::string(fileName).c_str());
      status = LUA_ERRFILE;
    } else {
      status = LoadGameChunk(L, data->view(), nullptr);
    }
  } else {
    OpenGameLibraries(L);
    const std::string path = ResolveLoosePath(fileName);
    const std::optional<ByteBuffer> data = archive::ReadLooseFile(path);
    if (!data) {
      lua_pushfstring(L, "cannot open %s", path.c_str());
      status = LUA_ERRFILE;
    } else {
      std::string_view text = data->view();
      // As the file loader does: a first line starting with "#" is skipped
      // (its line break kept, so line numbers stay right).
      if (!text.empty() && text[0] == '#') {
        const std::size_t eol = text.find('\n');
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol);
      }
      const std::string chunkName = "@" + path;
      status = LoadGameChunk(L, text, chunkName.c_str());
    }
  }
  if (status == 0) status = LimitedPCall(L, 0, 0);
  if (status != 0) {
    ReportFileFailure(L, fileName);
    return -1;
  }
  return 0;
}

}  // namespace serenade::script
