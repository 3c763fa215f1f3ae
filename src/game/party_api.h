#pragma once
// The party's event commands and Lua functions. Both act on the party and
// the flags of the stage context the script runs in (script/stage_context.h).
#include <string>

namespace serenade::script {
class C_LuaHost;
class CommandTable;
class LuaApi;
}  // namespace serenade::script

namespace serenade::game {

namespace party {
// LearnSkill, GetLearnedSkill, AddFeel, SubFeel, CheckFeel.
void registerCommands(script::CommandTable& table);

// ScInitAllyStatus, ScAddExpChara, ScCompelAllyLevelUp, ScLearnSkill,
// ScIsLearnedSkill, ScGetSkillName, ScGetLearnedSkillCount,
// ScGetSkillNameFromLearnedNo, ScGetLearnSkillLearnCost,
// ScGetLearnSkillUseMP, ScUpdateCharaStateProgramFromEventFlag.
void registerLuaFunctions(script::LuaApi& api);
}  // namespace party

// A member's settings file as the game's script function
// Get3DCharaInitFileNameFromNo(member) names it, called on the host's call
// thread; "" when it returns anything but a text, or fails (with a trace
// line), or is not defined (a trace line for member 0).
std::string MemberFileNameFromScript(script::C_LuaHost& host, int member);

}  // namespace serenade::game
