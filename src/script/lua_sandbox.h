#pragma once
// The libraries a game's Lua code gets. A game folder is outside input, so
// its scripts keep what they need and lose what reaches beyond the game:
//
//   kept     the base library, string, table, math, coroutine;
//            os.time, os.clock, os.date, os.difftime; debug.traceback;
//            io.open (reading only), io.lines, io.input, dofile and
//            loadfile for regular files inside the game folder; require
//            of Lua files among the game's own files (packages first, then
//            the game folder); io.read, io.write, io.close, io.type (the
//            default input, and io.stdin, read an empty file: reading the
//            terminal would hold the engine)
//   removed  os.execute, os.exit, os.remove, os.rename, os.tmpname,
//            os.getenv, os.setlocale, io.popen, io.tmpfile, io.output with
//            a file name, opening a file for writing, package.loadlib and
//            the C module loaders, the rest of debug, and newproxy (and
//            the file handles' metatable is locked): Lua runs finalizers
//            with the hook off, out of reach of the run limits
//
// Patterns with more than 200 repetitions and captures are refused (the
// matcher recurses on the C stack for each).
//
// Calling a removed function raises a Lua error naming it and writes a
// trace line with the script position. Precompiled chunks are refused as
// well: the Lua 5.1 loader trusts their bytecode, and crafted bytecode
// reaches memory outside the interpreter.
//
// A state whose limits say fullLibrary (lua_full_library = true in
// serenade.cfg) gets every standard library as they are, precompiled
// chunks included. The run limits (lua_limits.h) apply either way.
#include <lua.hpp>

namespace serenade::script {

// Opens the library set of the state (see above) and installs the stop
// guards. Also used to open the libraries "once more" before a loose Lua
// file runs. A state made without LuaLimits gets the safe set, reading
// below the current folder.
void OpenGameLibraries(lua_State* L);

// Whether chunks in the precompiled form may be loaded on this state: on
// a game's state only with the full libraries; a state made without
// LuaLimits (a tool's) keeps the stock loader.
bool AllowsPrecompiledChunks(lua_State* L);

// The loader's message for a refused precompiled chunk.
inline constexpr const char* kPrecompiledRefused =
    "precompiled Lua chunks are not run (--lua-full-library allows them)";

}  // namespace serenade::script
