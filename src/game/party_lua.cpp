// The party's Lua functions. Each reads and checks its arguments first
// (a failed check longjmps out), keeps only trivially destructible locals,
// and leaves the work to the party of the stage the script runs on; texts
// are pushed from the skill table, which outlives the call. Without a party
// they change nothing and yield 0 or "". Arguments are counted from the
// last one.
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

Party* PartyOf(lua_State* L) {
  return script::StageOf(L).party;
}

// ScInitAllyStatus(starting values, usable skills): each on above 0.1.
int ScInitAllyStatus(lua_State* L) {
  const double values = CheckNumberArg(L, ArgFromLast(L, 2, 1));
  const double skills = CheckNumberArg(L, ArgFromLast(L, 2, 2));
  if (Party* party = PartyOf(L)) party->Initialise(values > 0.1, skills > 0.1);
  return PushZero(L);
}

// ScAddExpChara(member, amount) -> levels gained.
int ScAddExpChara(lua_State* L) {
  const int member = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int amount = CheckIntArg(L, ArgFromLast(L, 2, 2));
  Party* party = PartyOf(L);
  if (!party) return PushZero(L);
  const int levels = party->AddExperience(member, amount);
  party->CopyToFlags(member, kCopyValues | kCopyResistances | kCopyLearned);
  return PushNumber(L, levels);
}

// ScCompelAllyLevelUp(member, level).
int ScCompelAllyLevelUp(lua_State* L) {
  const int member = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int level = CheckIntArg(L, ArgFromLast(L, 2, 2));
  if (Party* party = PartyOf(L)) party->RaiseToLevel(member, level);
  return PushZero(L);
}

int ScLearnSkill(lua_State* L) {
  const int member = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int skill = CheckIntArg(L, ArgFromLast(L, 2, 2));
  if (Party* party = PartyOf(L)) party->LearnSkill(member, skill);
  return PushZero(L);
}

int ScIsLearnedSkill(lua_State* L) {
  const int member = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int skill = CheckIntArg(L, ArgFromLast(L, 2, 2));
  const Party* party = PartyOf(L);
  return PushNumber(L, party && party->IsLearned(member, skill) ? 1 : 0);
}

int ScGetSkillName(lua_State* L) {
  const int skill = CheckIntArg(L, ArgFromLast(L, 1, 1));
  const Party* party = PartyOf(L);
  return PushString(L, party ? party->skills().Name(skill) : std::string_view());
}

int ScGetLearnedSkillCount(lua_State* L) {
  const int member = CheckIntArg(L, ArgFromLast(L, 1, 1));
  const Party* party = PartyOf(L);
  return PushNumber(L, party ? party->LearnedCount(member) : 0);
}

// ScGetSkillNameFromLearnedNo(member, k): the k-th learned entry's skill.
int ScGetSkillNameFromLearnedNo(lua_State* L) {
  const int member = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int k = CheckIntArg(L, ArgFromLast(L, 2, 2));
  const Party* party = PartyOf(L);
  return PushString(L, party ? party->LearnedSkillName(member, k) : std::string_view());
}

// ScGetLearnSkillLearnCost(entry) / ScGetLearnSkillUseMP(entry): member 0's list.
int ScGetLearnSkillLearnCost(lua_State* L) {
  const int entry = CheckIntArg(L, ArgFromLast(L, 1, 1));
  const Party* party = PartyOf(L);
  return PushNumber(L, party ? party->EntryLearnCost(entry) : 0);
}

int ScGetLearnSkillUseMP(lua_State* L) {
  const int entry = CheckIntArg(L, ArgFromLast(L, 1, 1));
  const Party* party = PartyOf(L);
  return PushNumber(L, party ? party->EntryMpCost(entry) : 0);
}

int ScUpdateCharaStateProgramFromEventFlag(lua_State* L) {
  const int member = CheckIntArg(L, ArgFromLast(L, 1, 1));
  if (Party* party = PartyOf(L)) party->ReadBackFromFlags(member);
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

void party::registerLuaFunctions(script::LuaApi& api) {
  api.Add(kFunctions);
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
