// The flow map's event commands and Lua functions (see flow_map_api.h).
// An id no point has (unknown, negative or beyond the largest) changes
// nothing and writes one trace line naming the command.
#include <lua.hpp>

#include <optional>
#include <string>

#include "base/trace.h"
#include "game/flow_map.h"
#include "game/flow_map_api.h"
#include "game/flow_map_view.h"
#include "script/command_table.h"
#include "script/event_main.h"
#include "script/flag_store.h"
#include "script/lua_api.h"
#include "script/stage_context.h"

namespace serenade::game::flowmap {
namespace {

// Returns null when the stage has no flow map. Every command below checks the result and, without
// a set, does nothing except the flag fallbacks in SetFlowMapJumpAble, KeepOffBlock and
// KeepOnAllBlock.
C_FlowMapSet* SetOf(const script::CommandArgs& args) {
  C_SceneFlowMap* map = args.stage().flowMap;
  return map ? map->set() : nullptr;
}

// The point an attribute names, or null with a trace line.
const FlowPoint* PointOf(const script::CommandArgs& args, const C_FlowMapSet& set, std::string_view attribute) {
  // A missing attribute gives -1. No point has a negative id, so Find fails and the trace line
  // follows.
  const int id = args.Int(attribute, -1);
  const FlowPoint* p = set.Find(id);
  // The command name is copied into a std::string so that %s gets a null-terminated string.
  if (!p) Trace("%s: there is no flow point %d", std::string(args.name()).c_str(), id);
  return p;
}

// The point given by id, or when id is missing by the event file.
void SetPointFrom(script::CommandArgs& args, std::int8_t state, bool passed) {
  C_FlowMapSet* set = SetOf(args);
  if (!set) return;
  // An id attribute wins over file, and file is then ignored. An id naming no point is still
  // handed to SetPoint, which leaves the map as it was.
  if (args.Has("id")) {
    set->SetPoint(state, passed, args.Int("id", -1), {});
    return;
  }
  // Without an id, the point is the one whose event file matches. An empty or missing file only
  // traces.
  const std::string file = args.String("file");
  if (file.empty()) {
    Trace("%s: neither id nor file names a flow point", std::string(args.name()).c_str());
    return;
  }
  set->SetPoint(state, passed, std::nullopt, file);
}

// Route elements go to "<name>[i]" as the flag store names arrays.
void WriteRoute(script::C_FlagStore& flags, const std::string& name, const std::vector<int>& route) {
  // An empty or one-character name writes nothing. For name "T_R" and route {1,4,6}, the flags
  // T_R[0]=1, T_R[1]=4 and T_R[2]=6 are set. Slots past the route's end keep whatever an earlier,
  // longer route left there.
  if (name.size() < 2) return;
  for (std::size_t i = 0; i < route.size(); ++i)
    flags.SetNumber(name + "[" + std::to_string(i) + "]", route[i]);
}

bool DeclareFlowMap(script::CommandArgs& args) {
  // Declare does nothing without a flag store. Otherwise it replaces any earlier set and layer.
  if (C_SceneFlowMap* map = args.stage().flowMap) map->Declare();
  return true;
}

bool InitializeFlowMapState(script::CommandArgs& args) {
  if (C_FlowMapSet* set = SetOf(args)) set->InitializeState();
  return true;
}

bool PassedFlowPoint(script::CommandArgs& args) {
  SetPointFrom(args, kFlowOn, true);
  return true;
}

// The point is found by the file the executor is running now. Nothing changes without a set,
// without an executor, or when that file name is empty.
bool PassedFlowPointNowFile(script::CommandArgs& args) {
  C_FlowMapSet* set = SetOf(args);
  const script::C_EventMain* executor = args.executor();
  if (!set || !executor || executor->currentFile.empty()) return true;
  set->SetPoint(kFlowOn, true, std::nullopt, executor->currentFile);
  return true;
}

bool SetFlowPointState(script::CommandArgs& args) {
  // The type attribute's name is turned into a state number. passed is false here, unlike in
  // PassedFlowPoint.
  SetPointFrom(args, FlowStateFromName(args.String("type")), false);
  return true;
}

// @[GetFlowPointInfo id="3" get_state_var="T_S" get_stateNo_var="T_N" get_type_var="T_T" get_level_var="T_L"]
bool GetFlowPointInfo(script::CommandArgs& args) {
  const C_FlowMapSet* set = SetOf(args);
  if (!set) return true;
  const FlowPoint* p = PointOf(args, *set, "id");
  if (!p) return true;
  // The state is written twice, once as its name and once as its number.
  args.WriteResult("get_state_var", FlowStateName(p->state));
  args.WriteResult("get_stateNo_var", p->state);
  args.WriteResult("get_type_var", p->type);
  args.WriteResult("get_level_var", p->level);
  return true;
}

// @[SearchFlowRoot startID="1" goalID="6" check_hide_point="false" get_dist_variant="T_D" get_root_variant="T_R"]
bool SearchFlowRoot(script::CommandArgs& args) {
  C_FlowMapSet* set = SetOf(args);
  script::C_FlagStore* flags = args.stage().flags;
  if (!set || !flags) return true;
  const int start = args.Int("startID", -1);
  const int goal = args.Int("goalID", -1);
  // The trace names the start id when it is missing, and otherwise the goal. The search still
  // runs, so the distance result is written either way.
  if (!set->Find(start) || !set->Find(goal))
    Trace("SearchFlowRoot: there is no flow point %d", set->Find(start) ? goal : start);
  std::vector<int> route;
  // check_hide_point defaults to false.
  const int distance = set->SearchRoute(start, goal, args.Bool("check_hide_point", false), &route);
  args.WriteResult("get_dist_variant", distance);
  // Kept on the set so that DumpJson can report the last search.
  set->lastRouteDistance = distance;
  // A negative distance means no route was found. The distance variable already holds it, and the
  // set's stored route is emptied.
  if (distance < 0) {
    set->lastRoute.clear();
    return true;  // the route variable keeps what it held
  }
  set->lastRoute = route;
  WriteRoute(*flags, args.String("get_root_variant"), route);
  return true;
}

bool SearchFlowRestartPoint(script::CommandArgs& args) {
  const C_FlowMapSet* set = SetOf(args);
  if (!set) return true;
  // motoID defaults to -1 and both switches to false. The result is written whatever the search
  // returns.
  const int found = set->SearchRestartPoint(args.Int("motoID", -1), args.Bool("check_another_level", false),
                                            args.Bool("only_opened", false));
  args.WriteResult("get_pointID_variant", found);
  return true;
}

bool GetFileNameFromPointID(script::CommandArgs& args) {
  const C_FlowMapSet* set = SetOf(args);
  if (!set) return true;
  // The filename variable is written only when the id names a point.
  if (const FlowPoint* p = PointOf(args, *set, "id")) args.WriteResult("get_filename_variant", p->eventFile);
  return true;
}

bool SetFlowMapJumpAble(script::CommandArgs& args) {
  C_FlowMapSet* set = SetOf(args);
  script::C_FlagStore* flags = args.stage().flags;
  // With a set, an omitted attribute keeps the set's current switch. Without one, an omitted
  // attribute gets its default (able true, dead and all_lost false), and the flags below are
  // overwritten with that default rather than kept.
  const bool able = args.Bool("able", set ? set->jumpAble() : true);
  const bool dead = args.Bool("dead", set ? set->deadAble() : false);
  const bool allLost = args.Bool("all_lost", set ? set->allLostAble() : false);
  if (set) {
    set->SetJumpSwitches(able, dead, allLost);
  } else if (flags) {
    // A later declaration reads the switches from these flags.
    flags->SetString(kJumpAbleFlag, able ? "t" : "f");
    flags->SetString(kDeadAbleFlag, dead ? "t" : "f");
    flags->SetString(kAllLostAbleFlag, allLost ? "t" : "f");
  }
  return true;
}

bool SetFlowMapClickable(script::CommandArgs& args) {
  // An omitted able keeps the current value.
  if (C_FlowMapSet* set = SetOf(args)) set->clickable = args.Bool("able", set->clickable);
  return true;
}

// @[KeepOffBlock block="{1,2}" exp_id="{5}"]
bool KeepOffBlock(script::CommandArgs& args) {
  // The attributes are read raw, so a missing one gives an empty string.
  const std::string blocks = args.GetRaw("block").value_or("");
  const std::string exempt = args.GetRaw("exp_id").value_or("");
  if (C_FlowMapSet* set = SetOf(args)) {
    set->KeepOffBlock(blocks, exempt);
  } else if (script::C_FlagStore* flags = args.stage().flags) {
    std::string levels, ids;
    // Braces and spaces are dropped and commas are kept: "{1,2}" becomes "1,2" and "{5}" becomes
    // "5".
    for (char c : blocks)
      if (c != '{' && c != '}' && c != ' ') levels.push_back(c);
    for (char c : exempt)
      if (c != '{' && c != '}' && c != ' ') ids.push_back(c);
    flags->SetString(kKeepOffGroupListFlag, levels);
    flags->SetString(kKeepOffExpPointListFlag, ids);
  }
  return true;
}

bool KeepOnAllBlock(script::CommandArgs& args) {
  if (C_FlowMapSet* set = SetOf(args)) {
    set->KeepOnAllBlock();
  } else if (script::C_FlagStore* flags = args.stage().flags) {
    // Empty lists mean that no block is kept off and no point is exempt.
    flags->SetString(kKeepOffGroupListFlag, "");
    flags->SetString(kKeepOffExpPointListFlag, "");
  }
  return true;
}

bool ClosingFlowMap(script::CommandArgs& args) {
  // Once this is set, Draw and PointerInput skip the map entirely.
  if (C_FlowMapSet* set = SetOf(args)) set->closing = true;
  return true;
}

bool HideFlowMapTemporary(script::CommandArgs& args) {
  if (C_SceneFlowMap* map = args.stage().flowMap) map->HideTemporary();
  return true;
}

bool ShowFlowMapTemporary(script::CommandArgs& args) {
  if (C_SceneFlowMap* map = args.stage().flowMap) map->ShowTemporary();
  return true;
}

bool DeleteFlowConnectLine(script::CommandArgs& args) {
  if (C_FlowMapSet* set = SetOf(args)) set->DeleteConnectLines();
  return true;
}

// --- Lua ---------------------------------------------------------------------------
// Arguments are read and checked first (a failed check longjmps out); no
// local owns anything with a destructor.

C_FlowMapSet* LuaSet(lua_State* L) {
  C_SceneFlowMap* map = script::StageOf(L).flowMap;
  return map ? map->set() : nullptr;
}

// ScChangeFortuneValue(index, value): index 99 is indicator 1; 0 clears.
int ScChangeFortuneValue(lua_State* L) {
  // The index must be an integer and the value a number. A failed check leaves the function before
  // the flow map is touched.
  const int index = script::CheckIntArg(L, script::ArgFromLast(L, 2, 1));
  const double value = script::CheckNumberArg(L, script::ArgFromLast(L, 2, 2));
  if (C_FlowMapSet* set = LuaSet(L)) {
    // ChangeFortune reports false for an index that names no indicator. That only traces.
    if (!set->ChangeFortune(index, value)) Trace("ScChangeFortuneValue: there is no fortune indicator %d", index);
  }
  return script::PushZero(L);
}

// ScGetLearnedFLowPointCount(level): the points lit (on or on2) of that
// level, of every level when it is negative; 0 without a flow map.
int ScGetLearnedFLowPointCount(lua_State* L) {
  const int level = script::CheckIntArg(L, script::ArgFromLast(L, 1, 1));
  const C_FlowMapSet* set = LuaSet(L);
  // The count comes from LitCount. The result is 0 when no flow map is declared.
  return script::PushNumber(L, set ? set->LitCount(level) : 0);
}

constexpr script::LuaFunctionEntry kFunctions[] = {
    {"ScChangeFortuneValue", ScChangeFortuneValue},
    {"ScGetLearnedFLowPointCount", ScGetLearnedFLowPointCount},
};

}  // namespace

// Each command is registered under the name scripts use. PassedFlowPoint_NowFile is the one name
// that differs from its handler's.
void registerCommands(script::CommandTable& table) {
  table.Add("DeclareFlowMap", &DeclareFlowMap);
  table.Add("InitializeFlowMapState", &InitializeFlowMapState);
  table.Add("PassedFlowPoint", &PassedFlowPoint);
  table.Add("PassedFlowPoint_NowFile", &PassedFlowPointNowFile);
  table.Add("SetFlowPointState", &SetFlowPointState);
  table.Add("GetFlowPointInfo", &GetFlowPointInfo);
  table.Add("ClosingFlowMap", &ClosingFlowMap);
  table.Add("SearchFlowRoot", &SearchFlowRoot);
  table.Add("SearchFlowRestartPoint", &SearchFlowRestartPoint);
  table.Add("GetFileNameFromPointID", &GetFileNameFromPointID);
  table.Add("SetFlowMapJumpAble", &SetFlowMapJumpAble);
  table.Add("SetFlowMapClickable", &SetFlowMapClickable);
  table.Add("KeepOffBlock", &KeepOffBlock);
  table.Add("KeepOnAllBlock", &KeepOnAllBlock);
  table.Add("HideFlowMapTemporary", &HideFlowMapTemporary);
  table.Add("ShowFlowMapTemporary", &ShowFlowMapTemporary);
  table.Add("DeleteFlowConnectLine", &DeleteFlowConnectLine);
}

void registerLuaFunctions(script::LuaApi& api) { api.Add(kFunctions); }

}  // namespace serenade::game::flowmap
