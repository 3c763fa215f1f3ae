#pragma once
// The party's event commands and Lua functions. Both act on the party they
// are registered with; the commands reach the flags through CommandArgs.
#include <lua.hpp>

#include <string>

namespace serenade::script {
class C_LuaHost;
class CommandTable;
}  // namespace serenade::script

namespace serenade::game {

class Party;

// LearnSkill, GetLearnedSkill, AddFeel, SubFeel, CheckFeel.
void registerCommands(script::CommandTable& table, Party& party);

// ScInitAllyStatus, ScAddExpChara, ScCompelAllyLevelUp, ScLearnSkill,
// ScIsLearnedSkill, ScGetSkillName, ScGetLearnedSkillCount,
// ScGetSkillNameFromLearnedNo, ScGetLearnSkillLearnCost,
// ScGetLearnSkillUseMP, ScUpdateCharaStateProgramFromEventFlag: stored in
// the globals of L, each with the party as its upvalue.
void registerLuaFunctions(lua_State* L, Party& party);

// A member's settings file as the game's script function
// Get3DCharaInitFileNameFromNo(member) names it, called on the host's call
// thread; "" when it returns anything but a text, or fails (with a trace
// line), or is not defined (a trace line for member 0).
std::string MemberFileNameFromScript(script::C_LuaHost& host, int member);

}  // namespace serenade::game
