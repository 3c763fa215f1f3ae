// The party's Lua functions. Each reads and checks its arguments first
// (a failed check longjmps out), keeps only trivially destructible locals,
// and leaves the work to the party; texts are pushed from the skill table,
// which outlives the call. Arguments are counted from the last one.
#include "base/trace.h"
#include "game/party.h"
#include "game/party_api.h"
#include "script/lua_api.h"
#include "script/lua_host.h"

namespace serenade::game {
namespace {

using script::ArgFromLast;
using script::CheckIntArg;
using script::CheckNumberArg;
using script::PushNumber;
using script::PushString;
using script::PushZero;

Party& ThisParty(lua_State* L) {
  return *static_cast<Party*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// ScInitAllyStatus(starting values, usable skills): each on above 0.1.
int ScInitAllyStatus(lua_State* L) {
  const double values = CheckNumberArg(L, ArgFromLast(L, 2, 1));
  const double skills = CheckNumberArg(L, ArgFromLast(L, 2, 2));
  ThisParty(L).Initialise(values > 0.1, skills > 0.1);
  return PushZero(L);
}

// ScAddExpChara(member, amount) -> levels gained.
int ScAddExpChara(lua_State* L) {
  const int member = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int amount = CheckIntArg(L, ArgFromLast(L, 2, 2));
  Party& party = ThisParty(L);
  const int levels = party.AddExperience(member, amount);
  party.CopyToFlags(member, kCopyValues | kCopyResistances | kCopyLearned);
  return PushNumber(L, levels);
}

// ScCompelAllyLevelUp(member, level).
int ScCompelAllyLevelUp(lua_State* L) {
  const int member = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int level = CheckIntArg(L, ArgFromLast(L, 2, 2));
  ThisParty(L).RaiseToLevel(member, level);
  return PushZero(L);
}

int ScLearnSkill(lua_State* L) {
  const int member = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int skill = CheckIntArg(L, ArgFromLast(L, 2, 2));
  ThisParty(L).LearnSkill(member, skill);
  return PushZero(L);
}

int ScIsLearnedSkill(lua_State* L) {
  const int member = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int skill = CheckIntArg(L, ArgFromLast(L, 2, 2));
  return PushNumber(L, ThisParty(L).IsLearned(member, skill) ? 1 : 0);
}

int ScGetSkillName(lua_State* L) {
  const int skill = CheckIntArg(L, ArgFromLast(L, 1, 1));
  return PushString(L, ThisParty(L).skills().Name(skill));
}

int ScGetLearnedSkillCount(lua_State* L) {
  const int member = CheckIntArg(L, ArgFromLast(L, 1, 1));
  return PushNumber(L, ThisParty(L).LearnedCount(member));
}

// ScGetSkillNameFromLearnedNo(member, k): the k-th learned entry's skill.
int ScGetSkillNameFromLearnedNo(lua_State* L) {
  const int member = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int k = CheckIntArg(L, ArgFromLast(L, 2, 2));
  return PushString(L, ThisParty(L).LearnedSkillName(member, k));
}

// ScGetLearnSkillLearnCost(entry) / ScGetLearnSkillUseMP(entry): member 0's list.
int ScGetLearnSkillLearnCost(lua_State* L) {
  const int entry = CheckIntArg(L, ArgFromLast(L, 1, 1));
  return PushNumber(L, ThisParty(L).EntryLearnCost(entry));
}

int ScGetLearnSkillUseMP(lua_State* L) {
  const int entry = CheckIntArg(L, ArgFromLast(L, 1, 1));
  return PushNumber(L, ThisParty(L).EntryMpCost(entry));
}

int ScUpdateCharaStateProgramFromEventFlag(lua_State* L) {
  const int member = CheckIntArg(L, ArgFromLast(L, 1, 1));
  ThisParty(L).ReadBackFromFlags(member);
  return PushZero(L);
}

constexpr script::LuaFunctionEntry kFunctions[] = {
    {"ScInitAllyStatus", ScInitAllyStatus},
    {"ScAddExpChara", ScAddExpChara},
    {"ScCompelAllyLevelUp", ScCompelAllyLevelUp},
    {"ScLearnSkill", ScLearnSkill},
    {"ScIsLearnedSkill", ScIsLearnedSkill},
    {"ScGetSkillName", ScGetSkillName},
    {"ScGetLearnedSkillCount", ScGetLearnedSkillCount},
    {"ScGetSkillNameFromLearnedNo", ScGetSkillNameFromLearnedNo},
    {"ScGetLearnSkillLearnCost", ScGetLearnSkillLearnCost},
    {"ScGetLearnSkillUseMP", ScGetLearnSkillUseMP},
    {"ScUpdateCharaStateProgramFromEventFlag", ScUpdateCharaStateProgramFromEventFlag},
};

}  // namespace

void registerLuaFunctions(lua_State* L, Party& party) {
  for (const script::LuaFunctionEntry& entry : kFunctions) {
    lua_pushstring(L, entry.name);
    lua_pushlightuserdata(L, &party);
    lua_pushcclosure(L, entry.function, 1);
    lua_rawset(L, LUA_GLOBALSINDEX);
  }
}

std::string MemberFileNameFromScript(script::C_LuaHost& host, int member) {
  static constexpr const char* kFunction = "Get3DCharaInitFileNameFromNo";
  lua_State* T = host.BeginCall(kFunction);
  if (!T) return {};
  if (!lua_isfunction(T, -1)) {
    // Before the game's program files have run there is no such function:
    // one line for the whole party.
    host.EndCall();
    if (member == 0) Trace("%s is not defined: the party's members have no settings files", kFunction);
    return {};
  }
  lua_pushnumber(T, member);
  std::string error;
  if (!host.FinishCall(1, 1, &error)) {
    Trace("%s(%d): %s", kFunction, member, LogText(error).c_str());
    return {};
  }
  std::string name;
  if (lua_type(T, -1) == LUA_TSTRING) {
    std::size_t length = 0;
    const char* text = lua_tolstring(T, -1, &length);
    name.assign(text, length);
  }
  host.EndCall();
  return name;
}

}  // namespace serenade::game
