#include "script/lua_sandbox.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "base/trace.h"
#include "platform/file.h"
#include "script/lua_host.h"
#include "script/lua_limits.h"

// Library functions here are lua_CFunctions: errors unwind them with
// longjmp, so C++ work is done in helpers that return plain data, and no
// object with a destructor is alive on a frame while a Lua call may raise.

namespace serenade::script {
namespace {

constexpr const char* kRemovedOs[] = {"execute", "exit", "remove", "rename", "tmpname", "getenv", "setlocale"};
constexpr const char* kRemovedIo[] = {"popen", "tmpfile"};

// Traces "Lua: <where><what>" with the position of the calling script.
void TraceAtCaller(lua_State* L, const char* what) {
  luaL_where(L, 1);
  Trace("Lua: %s%s", LogText(lua_tostring(L, -1)).c_str(), what);
  lua_pop(L, 1);
}

int RaiseRefused(lua_State* L, const char* name) {
  char line[256];
  std::snprintf(line, sizeof(line), "%s is not available to game scripts", name);
  TraceAtCaller(L, line);
  return luaL_error(L, "%s is not available to game scripts", name);
}

// A removed function: upvalue 1 is its name.
int Removed(lua_State* L) { return RaiseRefused(L, lua_tostring(L, lua_upvalueindex(1))); }

// Sets table[field] (table at an absolute index) to a removed function
// named `name`.
void SetRemoved(lua_State* L, int table, const char* field, const char* name) {
  lua_pushstring(L, name);
  lua_pushcclosure(L, Removed, 1);
  lua_setfield(L, table, field);
}

// Replaces table[field] by `wrapper` with the original as upvalue 1.
void Wrap(lua_State* L, int table, const char* field, lua_CFunction wrapper) {
  lua_getfield(L, table, field);
  lua_pushcclosure(L, wrapper, 1);
  lua_setfield(L, table, field);
}

// --- Files a script may read ----------------------------------------------------

struct ReadableFile {
  const char* refusal = nullptr;  // null when the file may be read
  char path[PATH_MAX + 1] = {};   // the host path to open
};

ReadableFile CheckReadable(lua_State* L, const char* scriptPath) {
  ReadableFile out;
  const LuaLimits* limits = LuaLimits::Of(L);
  const std::string folder = limits ? limits->gameFolder()
                                    : platform::CanonicalPath(platform::CurrentDirectory()).value_or("/nonexistent");
  const std::optional<std::string> canonical = platform::CanonicalPath(archive::HostPathFor(scriptPath));
  if (!canonical) {
    out.refusal = "no such file";
  } else if (!platform::IsInsideFolder(*canonical, folder)) {
    out.refusal = "outside the game folder";
  } else if (!platform::IsRegularFile(*canonical)) {
    out.refusal = "not a regular file";
  } else if (canonical->size() > PATH_MAX) {
    out.refusal = "path too long";
  } else {
    std::memcpy(out.path, canonical->c_str(), canonical->size() + 1);
  }
  return out;
}

// nil and a message, as io.open answers for a file it cannot open.
int PushRefusedRead(lua_State* L, const char* function, const char* scriptPath, const char* why) {
  char line[512];
  std::snprintf(line, sizeof(line), "%s(\"%s\") refused: %s", function, scriptPath, why);
  TraceAtCaller(L, line);
  lua_pushnil(L);
  lua_pushfstring(L, "%s: %s", scriptPath, why);
  return 2;
}

// Calls upvalue 1 with the arguments at [first, top], argument `first`
// replaced by `path`; returns its results.
int CallOriginalWithPath(lua_State* L, int first, const char* path) {
  const int top = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  for (int i = 1; i <= top; ++i) {
    if (i == first) {
      lua_pushstring(L, path);
    } else {
      lua_pushvalue(L, i);
    }
  }
  lua_call(L, top, LUA_MULTRET);
  return lua_gettop(L) - top;
}

int CallOriginal(lua_State* L) {
  const int top = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, top, LUA_MULTRET);
  return lua_gettop(L);
}

int IoOpen(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  const char* mode = luaL_optstring(L, 2, "r");
  if (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rb") != 0) {
    char name[64];
    std::snprintf(name, sizeof(name), "io.open with mode \"%.8s\"", mode);
    return RaiseRefused(L, name);
  }
  const ReadableFile file = CheckReadable(L, path);
  if (file.refusal) return PushRefusedRead(L, "io.open", path, file.refusal);
  lua_settop(L, 2);
  lua_pushstring(L, mode);
  lua_replace(L, 2);
  return CallOriginalWithPath(L, 1, file.path);
}

int IoLines(lua_State* L) {
  if (lua_isnoneornil(L, 1)) return CallOriginal(L);  // the lines of the default input
  const char* path = luaL_checkstring(L, 1);
  const ReadableFile file = CheckReadable(L, path);
  if (file.refusal) {
    PushRefusedRead(L, "io.lines", path, file.refusal);
    return lua_error(L);  // io.lines raises when it cannot open
  }
  return CallOriginalWithPath(L, 1, file.path);
}

int IoInput(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) return CallOriginal(L);
  const char* path = lua_tostring(L, 1);
  const ReadableFile file = CheckReadable(L, path);
  if (file.refusal) {
    PushRefusedRead(L, "io.input", path, file.refusal);
    return lua_error(L);
  }
  return CallOriginalWithPath(L, 1, file.path);
}

int IoOutput(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING) return RaiseRefused(L, "io.output with a file name");
  return CallOriginal(L);
}

// --- Loading chunks ------------------------------------------------------------------

// Loads a game file's text (or refused precompiled bytes) as a chunk: 0
// with the function pushed, else the loader's status with its message.
int LoadFileText(lua_State* L, const char* hostPath, const char* chunkName) {
  int status = 0;
  bool unreadable = false;
  {
    const std::optional<std::vector<std::uint8_t>> bytes = platform::ReadWholeFile(hostPath);
    if (!bytes) {
      unreadable = true;
    } else {
      std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
      // As the file loader does: a first line starting with "#" is skipped
      // (its line break kept, so line numbers stay right).
      if (!text.empty() && text[0] == '#') {
        const std::size_t eol = text.find('\n');
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol);
      }
      status = LoadGameChunk(L, text, chunkName);  // never raises
    }
  }
  if (unreadable) {
    lua_pushfstring(L, "cannot read %s", hostPath);
    return LUA_ERRFILE;
  }
  return status;
}

int LoadScriptPath(lua_State* L, const char* function, const char* path) {
  const ReadableFile file = CheckReadable(L, path);
  if (file.refusal) {
    PushRefusedRead(L, function, path, file.refusal);
    lua_remove(L, -2);  // the nil
    return LUA_ERRFILE;
  }
  char chunkName[PATH_MAX + 2];
  std::snprintf(chunkName, sizeof(chunkName), "@%s", path);
  return LoadFileText(L, file.path, chunkName);
}

int DoFile(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  if (LoadScriptPath(L, "dofile", path) != 0) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

int LoadFile(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  if (LoadScriptPath(L, "loadfile", path) != 0) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  return 1;
}

int LoadString(lua_State* L) {
  std::size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  if (length > 0 && text[0] == LUA_SIGNATURE[0] && !AllowsPrecompiledChunks(L)) {
    lua_pushnil(L);
    lua_pushstring(L, kPrecompiledRefused);
    return 2;
  }
  return CallOriginal(L);
}

// load(reader [, name]) as the base library has it, refusing a chunk whose
// first byte (of the first non-empty piece) starts the precompiled form.
struct ReaderState {
  bool first = true;
};

const char* ReadPiece(lua_State* L, void* ud, std::size_t* size) {
  auto* state = static_cast<ReaderState*>(ud);
  luaL_checkstack(L, 2, "too many nested functions");
  lua_pushvalue(L, 1);
  lua_call(L, 0, 1);
  if (lua_isnil(L, -1)) {
    *size = 0;
    return nullptr;
  }
  if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
  lua_replace(L, 3);  // kept in a reserved slot while the loader reads it
  const char* piece = lua_tolstring(L, 3, size);
  if (state->first && *size > 0) {
    state->first = false;
    if (piece[0] == LUA_SIGNATURE[0] && !AllowsPrecompiledChunks(L)) luaL_error(L, "%s", kPrecompiledRefused);
  }
  return piece;
}

int Load(lua_State* L) {
  const char* chunkName = luaL_optstring(L, 2, "=(load)");
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_settop(L, 3);
  ReaderState state;
  if (lua_load(L, ReadPiece, &state, chunkName) == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

// --- require --------------------------------------------------------------------------

// What the loaded table holds for a module being loaded.
int g_loadingSentinel = 0;

// Finds "<name>.lua" among the game's files ("a.b" is "a/b.lua"): a
// package entry, else the loose file, which must be a regular file inside
// the game folder. Loads it (0, function pushed) or leaves why not in
// `message` (1: not found, 2: refused or unreadable), or returns the
// loader's status with its message pushed.
int LoadGameModule(lua_State* L, const char* name, char* message, std::size_t messageSize) {
  std::string file(name);
  for (char& c : file)
    if (c == '.') c = '/';
  file += ".lua";
  const bool bare = file.find('/') == std::string::npos;
  const archive::C_Archive* layer = archive::FileLayer();
  if (bare && layer && layer->FindEntry(file)) {
    const std::optional<ByteBuffer> data = layer->ReadEntry(file);
    if (!data) {
      std::snprintf(message, messageSize, "cannot read %s", file.c_str());
      return 2;
    }
    const std::string chunkName = "=" + file;
    return LoadGameChunk(L, data->view(), chunkName.c_str());
  }
  const std::string path = bare ? ResolveLoosePath(file) : file;
  const ReadableFile readable = CheckReadable(L, path.c_str());
  if (readable.refusal) {
    std::snprintf(message, messageSize, "module '%s' not found among the game's files (%s: %s)", name, path.c_str(),
                  readable.refusal);
    return std::strcmp(readable.refusal, "no such file") == 0 ? 1 : 2;
  }
  const std::string chunkName = "@" + path;
  return LoadFileText(L, readable.path, chunkName.c_str());
}

int Require(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  luaL_findtable(L, LUA_REGISTRYINDEX, "_LOADED", 1);  // 2
  lua_getfield(L, 2, name);
  if (lua_toboolean(L, -1)) {
    if (lua_touserdata(L, -1) == &g_loadingSentinel) return luaL_error(L, "loop or previous error loading module '%s'", name);
    return 1;
  }
  lua_pop(L, 1);
  // A loader placed in package.preload comes first.
  lua_getglobal(L, "package");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "preload");
    if (lua_istable(L, -1)) lua_getfield(L, -1, name);
    else lua_pushnil(L);
  } else {
    lua_pushnil(L);
    lua_pushnil(L);
  }
  if (!lua_isfunction(L, -1)) {
    lua_settop(L, 2);
    char message[PATH_MAX + 256] = {};
    const int status = LoadGameModule(L, name, message, sizeof(message));
    if (status == 1 || status == 2) {
      if (status == 2) TraceAtCaller(L, message);
      return luaL_error(L, "%s", message);
    }
    if (status != 0) return luaL_error(L, "error loading module '%s': %s", name, lua_tostring(L, -1));
  }
  lua_pushlightuserdata(L, &g_loadingSentinel);
  lua_setfield(L, 2, name);
  lua_pushstring(L, name);
  lua_call(L, 1, 1);
  if (!lua_isnil(L, -1)) lua_setfield(L, 2, name);
  lua_getfield(L, 2, name);
  if (lua_touserdata(L, -1) == &g_loadingSentinel) {
    lua_pushboolean(L, 1);
    lua_pushvalue(L, -1);
    lua_setfield(L, 2, name);
  }
  return 1;
}

// --- Patterns -------------------------------------------------------------------------

// The string library's matcher recurses once per quantifier and capture of
// a pattern, on the C stack: a pattern built with string.rep ran it out of
// stack. Patterns with more of them than this are refused, as later Lua
// versions do.
constexpr int kMaxPatternDepth = 200;

int PatternDepth(const char* pattern, std::size_t length) {
  int depth = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = pattern[i];
    if (c == '%') {
      ++i;  // an escaped character is never a quantifier
    } else if (c == '?' || c == '*' || c == '+' || c == '-' || c == '(' || c == ')') {
      ++depth;
    }
  }
  return depth;
}

// string.find, match, gmatch or gsub (upvalue 1), refusing a pattern (the
// second argument) too deep for the matcher. A plain find never uses it.
int CheckedPattern(lua_State* L) {
  std::size_t length = 0;
  const char* pattern = lua_tolstring(L, 2, &length);
  const bool plainFind = lua_toboolean(L, lua_upvalueindex(2)) && lua_toboolean(L, 4);
  if (pattern && !plainFind && PatternDepth(pattern, length) > kMaxPatternDepth)
    return luaL_error(L, "pattern too complex (more than %d repetitions and captures)", kMaxPatternDepth);
  return CallOriginal(L);
}

void CheckPatterns(lua_State* L) {
  lua_getglobal(L, "string");
  const int string = lua_gettop(L);
  for (const char* field : {"find", "match", "gmatch", "gsub"}) {
    lua_getfield(L, string, field);
    lua_pushboolean(L, std::strcmp(field, "find") == 0);
    lua_pushcclosure(L, CheckedPattern, 2);
    lua_setfield(L, string, field);
  }
  lua_pop(L, 1);
}

// --- The safe set ----------------------------------------------------------------------

void RestrictOs(lua_State* L) {
  lua_getglobal(L, "os");
  const int os = lua_gettop(L);
  for (const char* field : kRemovedOs) {
    char name[32];
    std::snprintf(name, sizeof(name), "os.%s", field);
    SetRemoved(L, os, field, name);
  }
  lua_pop(L, 1);
}

void RestrictIo(lua_State* L) {
  lua_getglobal(L, "io");
  const int io = lua_gettop(L);
  for (const char* field : kRemovedIo) {
    char name[32];
    std::snprintf(name, sizeof(name), "io.%s", field);
    SetRemoved(L, io, field, name);
  }
  // The default input (and io.stdin) become an empty file: a read from
  // the terminal would hold the engine until the player typed a line.
  lua_getfield(L, io, "input");
  lua_pushliteral(L, "/dev/null");
  if (lua_pcall(L, 1, 1, 0) == 0 && lua_isuserdata(L, -1)) {
    lua_setfield(L, io, "stdin");
  } else {
    lua_pop(L, 1);
  }
  Wrap(L, io, "open", IoOpen);
  Wrap(L, io, "lines", IoLines);
  Wrap(L, io, "input", IoInput);
  Wrap(L, io, "output", IoOutput);
  lua_pop(L, 1);
}

void RestrictBase(lua_State* L) {
  // A finalizer runs with hooks off, so no time limit could stop it: no
  // userdata a script makes (newproxy) and no changing the file handles'
  // metatable (a locked metatable is not handed out).
  SetRemoved(L, LUA_GLOBALSINDEX, "newproxy", "newproxy");
  luaL_getmetatable(L, "FILE*");
  if (lua_istable(L, -1)) {
    lua_pushliteral(L, "locked");
    lua_setfield(L, -2, "__metatable");
  }
  lua_pop(L, 1);
  lua_pushcfunction(L, DoFile);
  lua_setglobal(L, "dofile");
  lua_pushcfunction(L, LoadFile);
  lua_setglobal(L, "loadfile");
  lua_pushcfunction(L, Load);
  lua_setglobal(L, "load");
  Wrap(L, LUA_GLOBALSINDEX, "loadstring", LoadString);
  lua_pushcfunction(L, Require);
  lua_setglobal(L, "require");
}

void RestrictPackage(lua_State* L) {
  lua_getglobal(L, "package");
  const int package = lua_gettop(L);
  SetRemoved(L, package, "loadlib", "package.loadlib");
  lua_pushliteral(L, "");
  lua_setfield(L, package, "cpath");
  lua_pushliteral(L, "");
  lua_setfield(L, package, "path");
  // Only the preload searcher stays: the others open files anywhere on the
  // search paths and load native code.
  lua_getfield(L, package, "loaders");
  lua_createtable(L, 1, 0);
  if (lua_istable(L, -2)) {
    lua_rawgeti(L, -2, 1);
    lua_rawseti(L, -2, 1);
  }
  lua_setfield(L, package, "loaders");
  lua_pop(L, 2);
}

void RestrictDebug(lua_State* L) {
  lua_getglobal(L, "debug");
  const int old = lua_gettop(L);
  lua_newtable(L);
  const int kept = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, old) != 0) {
    lua_pop(L, 1);
    if (lua_type(L, -1) != LUA_TSTRING) continue;
    const char* field = lua_tostring(L, -1);
    if (std::strcmp(field, "traceback") == 0) {
      lua_getfield(L, old, field);
      lua_setfield(L, kept, field);
    } else {
      lua_pushfstring(L, "debug.%s", field);
      lua_pushcclosure(L, Removed, 1);
      lua_setfield(L, kept, field);
    }
  }
  lua_pushvalue(L, kept);
  lua_setglobal(L, "debug");
  luaL_findtable(L, LUA_REGISTRYINDEX, "_LOADED", 1);
  lua_pushvalue(L, kept);
  lua_setfield(L, -2, "debug");
  lua_pop(L, 3);
}

}  // namespace

bool AllowsPrecompiledChunks(lua_State* L) {
  // A state made without the engine's limits is no game's state (a tool's,
  // a test's): the stock loader's behaviour stays there.
  const LuaLimits* limits = LuaLimits::Of(L);
  return !limits || limits->settings().fullLibrary;
}

void OpenGameLibraries(lua_State* L) {
  luaL_openlibs(L);
  const LuaLimits* limits = LuaLimits::Of(L);
  if (!limits || !limits->settings().fullLibrary) {
    RestrictOs(L);
    RestrictIo(L);
    RestrictBase(L);
    RestrictPackage(L);
    RestrictDebug(L);
    CheckPatterns(L);
  }
  InstallStopGuards(L);
}

}  // namespace serenade::script
