#pragma once
// The one place where the engine's modules are put together: every
// module's event commands and Lua functions are registered from here, in
// one list each (app/modules.cpp).
namespace serenade::script {
class CommandTable;
class LuaApi;
}  // namespace serenade::script

namespace serenade::app {

// Every module's event commands, into the executor's table.
void RegisterAllCommands(script::CommandTable& table);
// Every module's Lua functions, into the registry the game program stores
// in the main Lua state.
void RegisterAllLuaFunctions(script::LuaApi& api);

}  // namespace serenade::app
