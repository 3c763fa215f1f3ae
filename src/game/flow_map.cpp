// The flow map's chart, its flags and its searches (see flow_map.h).
#include "game/flow_map.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/trace.h"
#include "script/command_table.h"
#include "script/flag_store.h"
#include "script/settings_script.h"

namespace serenade::game {
namespace {

// "<C>？？？" in Shift-JIS: the caption of a point that is only known to exist.
constexpr char kUnknownCaption[] = "<C>\x81\x48\x81\x48\x81\x48";
constexpr char kCentreTag[] = "<C>";

// One entry of a flat settings list, by position.
struct Entry {
  int type = LUA_TNIL;
  double number = 0;
  std::string text;
};

// Reads entry `i` with lua_rawgeti, so no metamethod runs, records its Lua type, and copies the
// number or the string bytes (embedded zeros kept); the pop leaves the stack as it was.
Entry EntryAt(lua_State* L, int table, int i) {
  Entry e;
  lua_rawgeti(L, table, i);
  e.type = lua_type(L, -1);
  if (e.type == LUA_TNUMBER) {
    e.number = lua_tonumber(L, -1);
  } else if (e.type == LUA_TSTRING) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    e.text.assign(text, length);
  }
  lua_pop(L, 1);
  return e;
}

// Only the exact string "EOL" ends a connection list; a number can never end one.
bool IsEol(const Entry& e) { return e.type == LUA_TSTRING && e.text == "EOL"; }

// A text field: a string, or a number as Lua writes it.
std::optional<std::string> TextOf(lua_State* L, int table, int i) {
  // lua_tolstring may turn a number into a string in place, but only on the pushed copy, so the
  // table entry keeps its type.
  lua_rawgeti(L, table, i);
  std::optional<std::string> out;
  if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    out.emplace(text, length);
  }
  lua_pop(L, 1);
  return out;
}

// Only a real Lua number counts: a numeric string gives nullopt, which makes a point field
// missing.
std::optional<double> NumberOf(lua_State* L, int table, int i) {
  lua_rawgeti(L, table, i);
  std::optional<double> out;
  if (lua_type(L, -1) == LUA_TNUMBER) out = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return out;
}

bool ValidId(double id) { return id >= 0 && id <= kFlowMaxId; }

// Removes braces and plain spaces only, so "{1, 2}" becomes "1,2"; tabs and other characters stay.
std::string StripBracesAndSpaces(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '{' && c != '}' && c != ' ') out.push_back(c);
  return out;
}

bool Holds(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// Exact, case-sensitive match: "on" or "" both give kFlowOff.
std::int8_t FlowStateFromName(std::string_view name) {
  if (name == "HIDE") return kFlowHidden;
  if (name == "ON") return kFlowOn;
  if (name == "ON2") return kFlowOn2;
  if (name == "ONANDHIDE") return kFlowOnAndHidden;
  return kFlowOff;
}

// kFlowAbsent (-1) and any value not listed fall through to "NONE".
const char* FlowStateName(int state) {
  switch (state) {
    case kFlowHidden: return "HIDE";
    case kFlowOff: return "OFF";
    case kFlowOn: return "ON";
    case kFlowOn2: return "ON2";
    case kFlowOnAndHidden: return "ONANDHIDE";
    default: return "NONE";
  }
}

// Pops the global on every return path, so the caller's stack is unchanged.
std::vector<FlowPoint> ReadFlowPoints(lua_State* L) {
  std::vector<FlowPoint> points;
  lua_getglobal(L, "g_FlowPointData");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return points;
  }
  const int table = lua_gettop(L);
  // lua_objlen gives a border of the list, so entries after a hole may not be read.
  const int n = static_cast<int>(lua_objlen(L, table));
  int i = 1;
  // Walks record by record: 7 fields, the connection numbers, then "EOL". For example
  // {5,"A",3,10,20,0,"a.txt",6,7,"EOL",...} gives point 5 connected to 6 and 7, and the next point
  // starts at entry 11.
  while (i <= n) {
    const int first = i;
    const auto id = NumberOf(L, table, i);
    const auto title = TextOf(L, table, i + 1);
    const auto type = NumberOf(L, table, i + 2);
    const auto x = NumberOf(L, table, i + 3);
    const auto y = NumberOf(L, table, i + 4);
    const auto level = NumberOf(L, table, i + 5);
    const auto file = TextOf(L, table, i + 6);
    // A record cut short by the end of the table also lands here, because its missing fields read
    // as nil.
    if (!id || !title || !type || !x || !y || !level || !file) {
      Trace("flow map: the point at entry %d of g_FlowPointData is incomplete; it and the rest are left out", first);
      break;
    }
    FlowPoint p;
    p.title = *title;
    p.caption = kCentreTag + p.title;
    p.type = script::ClampToInt(*type);
    p.x = static_cast<float>(*x);
    p.y = static_cast<float>(*y);
    // The level is clamped into the int8 range before the cast, so 300 becomes 127.
    p.level = static_cast<std::int8_t>(std::clamp(script::ClampToInt(*level), -128, 127));
    p.eventFile = *file;
    i += 7;
    bool ended = false;
    while (i <= n) {
      const Entry e = EntryAt(L, table, i);
      if (IsEol(e)) {
        ended = true;
        ++i;
        break;
      }
      if (e.type != LUA_TNUMBER) break;  // the next point's title: this list has no end
      if (ValidId(e.number)) {
        p.connections.push_back(static_cast<std::int16_t>(e.number));
      } else {
        Trace("flow map: point %.0f connects to id %.0f, which no point can have; ignored", *id, e.number);
      }
      ++i;
    }
    if (!ended) {
      Trace("flow map: the point at entry %d of g_FlowPointData (id %.0f) has no \"EOL\"; it and the rest are left "
            "out",
            first, *id);
      break;
    }
    // The id is checked only after its connection list has been consumed, so `i` already points at
    // the next record and `continue` drops this point alone.
    if (!ValidId(*id)) {
      Trace("flow map: point id %.0f at entry %d is outside 0 to %d; the point is left out", *id, first, kFlowMaxId);
      continue;
    }
    p.id = static_cast<std::int16_t>(*id);
    p.state = p.InitialState();
    points.push_back(std::move(p));
  }
  lua_pop(L, 1);
  return points;
}

// The whole layout is read from one settings state; text globals come through ReadGlobalString and
// number lists are converted entry by entry with ClampToInt.
FlowLayout ReadFlowLayout(lua_State* L) {
  FlowLayout layout;
  layout.points = ReadFlowPoints(L);
  layout.jumpFileName = script::ReadGlobalString(L, "g_FlowJumpFileName");
  layout.jumpLabelName = script::ReadGlobalString(L, "g_FlowJumpLabelName");
  layout.jumpNoFlagName = script::ReadGlobalString(L, "g_FlowJumpNoFlagName");
  layout.nowFlowNoFlagName = script::ReadGlobalString(L, "g_NowFlowNoFlagName");
  layout.lastFlowNoFlagName = script::ReadGlobalString(L, "g_LastFlowNoFlagName");
  layout.pointStateFlagName = script::ReadGlobalString(L, "g_FlowPointStateFlagName");
  layout.connectStateFlagName = script::ReadGlobalString(L, "g_FlowConnectStateFlagName");
  layout.pointCountFlagName = script::ReadGlobalString(L, "g_Lua_FlgName_FlowPointCount");
  layout.effectiveCountFlagName = script::ReadGlobalString(L, "g_FlowPointListEffectiveCount");
  layout.fortuneValueFlagName = script::ReadGlobalString(L, "g_FortuneValueFlagName");
  layout.noJumpCostFlagName = script::ReadGlobalString(L, "g_FlowNoJumpCostFlag");
  for (double v : script::ReadGlobalNumberList(L, "g_FlowBlock_AllReset"))
    layout.allResetBlocks.push_back(script::ClampToInt(v));
  for (double v : script::ReadGlobalNumberList(L, "g_FlowBlock_AllReset_IgnoreID"))
    layout.allResetIgnoreIds.push_back(script::ClampToInt(v));
  lua_getglobal(L, "g_FlowIndexButton");
  if (lua_istable(L, -1)) {
    const int table = lua_gettop(L);
    const int n = static_cast<int>(lua_objlen(L, table));
    // Entries are read in pairs (id, caption); with an odd count the last entry is ignored. For
    // example, n = 5 reads the pairs 1-2 and 3-4.
    for (int i = 1; i + 1 <= n; i += 2) {
      const auto id = NumberOf(L, table, i);
      const auto caption = TextOf(L, table, i + 1);
      if (!id || !caption) {
        Trace("flow map: index button at entry %d of g_FlowIndexButton is not an id and a caption; ignored", i);
        continue;
      }
      layout.indexButtons.push_back({script::ClampToInt(*id), *caption, *caption == "&TITLE"});
    }
  }
  // lua_getglobal always pushes a value, table or not, so this pop is needed on both branches.
  lua_pop(L, 1);
  return layout;
}

// The state is destroyed on return; the layout keeps its own strings.
FlowLayout LoadFlowLayout(const char* fileName) {
  script::C_SettingsState state;
  state.RunFile(fileName);
  return ReadFlowLayout(state.state());
}

// Ids must already lie in 0..kFlowMaxId, as ReadFlowPoints ensures. With no points, largest stays
// -1 and the table is empty, so IndexOf answers -1 for every id. On a duplicate id, the first
// point in data order is kept.
void FlowChart::Build(std::vector<FlowPoint> read) {
  points.clear();
  indexOfId.clear();
  int largest = -1;
  for (const FlowPoint& p : read) largest = std::max<int>(largest, p.id);
  indexOfId.assign(static_cast<std::size_t>(largest + 1), -1);
  for (FlowPoint& p : read) {
    auto& slot = indexOfId[static_cast<std::size_t>(p.id)];
    if (slot >= 0) {
      Trace("flow map: point id %d appears twice; the second is left out", p.id);
      continue;
    }
    slot = static_cast<std::int16_t>(points.size());
    points.push_back(std::move(p));
  }
}

int SearchFlowRoute(const FlowChart& chart, int start, int goal, bool throughHidden, std::vector<int>* route) {
  const int from = chart.IndexOf(start);
  const int to = chart.IndexOf(goal);
  if (from < 0 || to < 0) return -1;
  // Start equal to goal is answered before any search: a one-point route of length 0.
  if (from == to) {
    if (route) *route = {start};
    return 0;
  }
  const std::size_t n = chart.points.size();
  // Depth-first with an explicit path: (point index, next connection slot).
  std::vector<std::uint8_t> entered(n, 0);
  // Each pair is a point on the current path and the next connection slot to try from it.
  std::vector<std::pair<int, std::size_t>> path;
  path.reserve(64);
  path.emplace_back(from, 0);
  entered[static_cast<std::size_t>(from)] = 1;
  while (!path.empty()) {
    // These references are used only before the emplace_back below, which may reallocate the path.
    auto& [at, slot] = path.back();
    const FlowPoint& p = chart.points[static_cast<std::size_t>(at)];
    // A point is popped once its connections are used up. The path cannot grow past n points,
    // because each point is entered once.
    if (slot >= p.connections.size() || path.size() >= n) {
      path.pop_back();
      continue;
    }
    // The slot is advanced before any check, so a connection that is skipped is never tried again.
    const int next = chart.IndexOf(p.connections[slot++]);
    // Ids the chart lacks are skipped. So is any point entered before, even one on a branch that
    // has already been abandoned.
    if (next < 0 || entered[static_cast<std::size_t>(next)]) continue;
    // A state below 1 means hidden (0) or absent (-1).
    if (!throughHidden && chart.points[static_cast<std::size_t>(next)].state < 1) continue;
    entered[static_cast<std::size_t>(next)] = 1;
    path.emplace_back(next, 0);
    if (next == to) {
      if (route) {
        route->clear();
        for (const auto& step : path) route->push_back(chart.points[static_cast<std::size_t>(step.first)].id);
      }
      // Steps are path points minus one: the route 4, 9, 12 fills three entries and returns 2.
      return static_cast<int>(path.size()) - 1;
    }
  }
  return -1;
}

// Splits on commas and parses each field. "2,5" gives {2,5}; a trailing comma adds a field parsed
// from empty text; "" gives an empty list.
std::vector<int> ParseFlowIdList(std::string_view text) {
  std::vector<int> out;
  if (text.empty()) return out;
  std::size_t begin = 0;
  // Using <= lets an empty field after a trailing comma be parsed.
  while (begin <= text.size()) {
    const std::size_t comma = text.find(',', begin);
    const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
    out.push_back(script::ParseIntValue(text.substr(begin, end - begin)));
    if (comma == std::string_view::npos) break;
    begin = comma + 1;
  }
  return out;
}

// The chart is built first, because ReadFlags and the restart lists need its indices.
// layout_.points is moved out and cleared, so layout().points is empty after construction.
C_FlowMapSet::C_FlowMapSet(FlowLayout layout, script::C_FlagStore& flags, FlowMapActions& actions)
    : layout_(std::move(layout)), flags_(flags), actions_(actions) {
  chart_.Build(std::move(layout_.points));
  layout_.points.clear();
  // With no points, both levels stay 0.
  if (!chart_.points.empty()) {
    lowestLevel_ = highestLevel_ = chart_.points.front().level;
    for (const FlowPoint& p : chart_.points) {
      lowestLevel_ = std::min<int>(lowestLevel_, p.level);
      highestLevel_ = std::max<int>(highestLevel_, p.level);
    }
  }
  // One list per level from 0 to the highest: a highest level of 3 gives 4 lists. If every level
  // is negative, there are no lists.
  restartLists_.assign(static_cast<std::size_t>(std::max(highestLevel_, -1) + 1), {});
  for (const FlowPoint& p : chart_.points)
    if (p.IsRestart() && p.level >= 0) restartLists_[static_cast<std::size_t>(p.level)].push_back(p.id);
  // travelled_ mirrors the chart's shape: [point index][connection slot].
  travelled_.resize(chart_.points.size());
  for (std::size_t i = 0; i < chart_.points.size(); ++i) travelled_[i].assign(chart_.points[i].connections.size(), 0);
  // The order matters: the flags can only be read once travelled_ is sized, and the effective
  // count depends on the states ReadFlags sets.
  ReadFlags();
  ReadKeepOffAndSwitches();
  WriteCounts();
}

// The layout's prefix followed by the decimal id, e.g. prefix + "12".
std::string C_FlowMapSet::PointFlagName(int id) const {
  char number[16];
  std::snprintf(number, sizeof number, "%d", id);
  return layout_.pointStateFlagName + number;
}

// The smaller id is written first, so (7,3) and (3,7) share the single flag suffix "3_7".
std::string C_FlowMapSet::ConnectFlagName(int a, int b) const {
  char numbers[32];
  std::snprintf(numbers, sizeof numbers, "%d_%d", std::min(a, b), std::max(a, b));
  return layout_.connectStateFlagName + numbers;
}

void C_FlowMapSet::ReadFlags() {
  for (std::size_t i = 0; i < chart_.points.size(); ++i) {
    FlowPoint& p = chart_.points[i];
    const std::string name = PointFlagName(p.id);
    // A stored flag overrides the type's initial state. NaN reads as 0, and other values are
    // clamped to the int8 range, so 200 becomes 127.
    if (flags_.FlagExists(name)) {
      const double value = flags_.GetNumber(name);
      p.state = static_cast<std::int8_t>(std::isnan(value) ? 0 : std::clamp(value, -128.0, 127.0));
    } else {
      p.state = p.InitialState();
    }
    for (std::size_t j = 0; j < p.connections.size(); ++j)
      travelled_[i][j] = flags_.GetNumber(ConnectFlagName(p.id, p.connections[j])) != 0 ? 1 : 0;
  }
  // Gives -1 when the layout names no flag or the flag does not exist.
  const auto idFlag = [&](const std::string& name) {
    return !name.empty() && flags_.FlagExists(name) ? script::ClampToInt(flags_.GetNumber(name)) : -1;
  };
  currentId_ = idFlag(layout_.nowFlowNoFlagName);
  lastId_ = idFlag(layout_.lastFlowNoFlagName);
}

void C_FlowMapSet::ReadKeepOffAndSwitches() {
  // The exempt list is read only while the group list is non-empty; otherwise both lists are
  // cleared.
  const std::string groups = flags_.GetString(kKeepOffGroupListFlag);
  if (!groups.empty()) {
    keptOffLevels_ = ParseFlowIdList(groups);
    exemptIds_ = ParseFlowIdList(flags_.GetString(kKeepOffExpPointListFlag));
  } else {
    keptOffLevels_.clear();
    exemptIds_.clear();
  }
  const std::string jump = flags_.GetString(kJumpAbleFlag);
  // An unset or empty jump flag counts as allowed. The dead and all-lost switches need exactly
  // "t".
  jumpAble_ = jump.empty() || jump == "t";
  deadAble_ = flags_.GetString(kDeadAbleFlag) == "t";
  allLostAble_ = flags_.GetString(kAllLostAbleFlag) == "t";
}

void C_FlowMapSet::WriteCounts() {
  // Names shorter than 2 characters, the empty name included, are not written.
  if (layout_.pointCountFlagName.size() >= 2)
    flags_.SetNumber(layout_.pointCountFlagName, static_cast<double>(chart_.points.size()));
  if (layout_.effectiveCountFlagName.size() >= 2) {
    const auto effective = std::count_if(chart_.points.begin(), chart_.points.end(),
                                         [](const FlowPoint& p) { return p.state != kFlowAbsent; });
    flags_.SetNumber(layout_.effectiveCountFlagName, static_cast<double>(effective));
  }
}

// Writes every point and connection flag, creating any that were missing. The keep-off lists and
// switches are then re-read from their flags, not reset.
void C_FlowMapSet::InitializeState() {
  for (std::size_t i = 0; i < chart_.points.size(); ++i) {
    FlowPoint& p = chart_.points[i];
    p.state = p.InitialState();
    flags_.SetNumber(PointFlagName(p.id), p.state);
    for (std::size_t j = 0; j < p.connections.size(); ++j) {
      travelled_[i][j] = 0;
      flags_.SetNumber(ConnectFlagName(p.id, p.connections[j]), 0);
    }
  }
  ReadKeepOffAndSwitches();
}

void C_FlowMapSet::SetPoint(std::int8_t state, bool passed, std::optional<int> id, std::string_view file) {
  FlowPoint* p = nullptr;
  if (id) {
    p = chart_.Find(*id);
    if (!p) {
      Trace("flow map: there is no point %d; the point's state is not changed", *id);
      return;
    }
  } else {
    for (FlowPoint& candidate : chart_.points) {
      // Matching is by substring, and only points with event files longer than 4 bytes take part.
      // An empty `file` therefore matches the first such point.
      if (candidate.eventFile.size() > 4 && candidate.eventFile.find(file) != std::string::npos) {
        p = &candidate;
        break;
      }
    }
    if (!p) return;
  }
  if (passed) {
    // The previous point comes from the flag, not from currentId_; it is 0 when the layout names
    // no current-point flag.
    const int before = layout_.nowFlowNoFlagName.empty() ? 0 : script::ClampToInt(flags_.GetNumber(layout_.nowFlowNoFlagName));
    if (!layout_.lastFlowNoFlagName.empty()) flags_.SetNumber(layout_.lastFlowNoFlagName, before);
    if (!layout_.nowFlowNoFlagName.empty()) flags_.SetNumber(layout_.nowFlowNoFlagName, p->id);
    lastId_ = before;
    currentId_ = p->id;
    // The connection flag is set even when `before` is not a point or is not connected. The
    // travelled marks change only in slots that exist, in the lists of both points.
    flags_.SetNumber(ConnectFlagName(before, p->id), 1);
    for (std::size_t i = 0; i < chart_.points.size(); ++i) {
      const FlowPoint& q = chart_.points[i];
      if (q.id != before && q.id != p->id) continue;
      const int other = q.id == before ? p->id : before;
      for (std::size_t j = 0; j < q.connections.size(); ++j)
        if (q.connections[j] == other) travelled_[i][j] = 1;
    }
  }
  // The state is written whether or not `passed` is set.
  flags_.SetNumber(PointFlagName(p->id), state);
  p->state = state;
}

// Both points' lists are checked, so a connection listed on only one side still counts as
// travelled.
bool C_FlowMapSet::Travelled(int a, int b) const {
  for (int from : {a, b}) {
    const int i = chart_.IndexOf(from);
    if (i < 0) continue;
    const int other = from == a ? b : a;
    const FlowPoint& p = chart_.points[static_cast<std::size_t>(i)];
    for (std::size_t j = 0; j < p.connections.size(); ++j)
      if (p.connections[j] == other && travelled_[static_cast<std::size_t>(i)][j]) return true;
  }
  return false;
}

int C_FlowMapSet::SearchRestartPoint(int originId, bool anotherLevel, bool onlyOpened) const {
  const FlowPoint* origin = chart_.Find(originId);
  if (!origin) {
    Trace("flow map: there is no point %d to search a restart point from", originId);
    return -1;
  }
  // A restart point is its own answer, with no search.
  if (origin->IsRestart()) return originId;
  int best = -1;
  // Only distances above 0 and below 9999 are taken. On a tie, the candidate found earlier in the
  // list wins.
  int bestDistance = 9999;
  const auto consider = [&](int id, bool throughHidden) {
    const int d = SearchRoute(originId, id, throughHidden, nullptr);
    if (d > 0 && d < bestDistance) {
      best = id;
      bestDistance = d;
    }
  };
  if (!anotherLevel) {
    // A negative level, or one beyond the lists, has no restart points.
    if (origin->level < 0 || origin->level >= static_cast<int>(restartLists_.size())) return -1;
    for (int id : restartLists_[static_cast<std::size_t>(origin->level)]) {
      const FlowPoint* p = chart_.Find(id);
      if (onlyOpened && p->state < kFlowOn) continue;
      consider(id, false);
    }
  } else if (onlyOpened) {
    for (const auto& list : restartLists_)
      for (int id : list)
        if (chart_.Find(id)->state > 1) consider(id, true);
  }
  return best;
}

// Writes "t"/"f" in the form ReadKeepOffAndSwitches reads back.
void C_FlowMapSet::SetJumpSwitches(bool able, bool dead, bool allLost) {
  jumpAble_ = able;
  deadAble_ = dead;
  allLostAble_ = allLost;
  flags_.SetString(kJumpAbleFlag, able ? "t" : "f");
  flags_.SetString(kDeadAbleFlag, dead ? "t" : "f");
  flags_.SetString(kAllLostAbleFlag, allLost ? "t" : "f");
}

// For example, "{1, 2}" is stored as "1,2" and parsed into {1,2}.
void C_FlowMapSet::KeepOffBlock(std::string_view blocks, std::string_view exemptIds) {
  const std::string levels = StripBracesAndSpaces(blocks);
  const std::string exempt = StripBracesAndSpaces(exemptIds);
  flags_.SetString(kKeepOffGroupListFlag, levels);
  flags_.SetString(kKeepOffExpPointListFlag, exempt);
  keptOffLevels_ = ParseFlowIdList(levels);
  exemptIds_ = ParseFlowIdList(exempt);
}

// Empty flags make a later ReadKeepOffAndSwitches clear both lists again.
void C_FlowMapSet::KeepOnAllBlock() {
  keptOffLevels_.clear();
  exemptIds_.clear();
  flags_.SetString(kKeepOffGroupListFlag, "");
  flags_.SetString(kKeepOffExpPointListFlag, "");
}

// Checks run in this order: no kept-off levels allows all; an exempt id is allowed; -1 in the
// levels blocks every other point; otherwise a point is blocked when its level is listed. An id
// with no point is allowed.
bool C_FlowMapSet::KeepOffAllows(int id) const {
  if (keptOffLevels_.empty()) return true;
  if (Holds(exemptIds_, id)) return true;
  if (Holds(keptOffLevels_, -1)) return false;
  const FlowPoint* p = chart_.Find(id);
  return !(p && Holds(keptOffLevels_, p->level));
}

// Only flags that already exist are changed, so none are created. The map's own states and
// travelled marks stay as they are until ReadFlags runs.
void C_FlowMapSet::DeleteConnectLines() {
  if (!keptOffLevels_.empty()) {
    for (const FlowPoint& p : chart_.points) {
      if (!Holds(keptOffLevels_, p.level) || Holds(exemptIds_, p.id)) continue;
      const std::string name = PointFlagName(p.id);
      if (flags_.FlagExists(name)) flags_.SetNumber(name, 0);
    }
  }
  for (const FlowPoint& p : chart_.points) {
    for (std::int16_t other : p.connections) {
      const std::string name = ConnectFlagName(p.id, other);
      if (flags_.FlagExists(name)) flags_.SetNumber(name, 0);
    }
  }
}

// Searching from the back means that where rectangles overlap, the point later in data order wins.
int C_FlowMapSet::PointAt(float x, float y) const {
  for (auto it = chart_.points.rbegin(); it != chart_.points.rend(); ++it)
    if (it->state > kFlowHidden && it->Contains(x, y)) return it->id;
  return -1;
}

FlowClick C_FlowMapSet::Pointer(int id, bool pressed, std::uint32_t nowMs) {
  const FlowPoint* p = chart_.Find(id);
  if (!p) {
    hoveredId_ = -1;
    infoCaption_.clear();
    return FlowClick::None;
  }
  if (!pressed) {
    // The caption and jump cost are recomputed only when the hovered point changes.
    if (id != hoveredId_) {
      hoveredId_ = id;
      const double cost = actions_.JumpCost(currentId_, id);
      infoCaption_ = (cost >= 0 && jumpAble_) ? "<C#ffffff>" : "<C#888888>";
      // A point in state kFlowOff shows the unknown caption instead of its title.
      infoCaption_ += p->state == kFlowOff ? std::string(kUnknownCaption) : p->caption;
    }
    return FlowClick::None;
  }
  hoveredId_ = id;
  // A press does nothing on hidden or absent points, on type 7, while jumps are off, or when the
  // keep-off lists block the point.
  if (p->state <= kFlowHidden || p->type == 7 || !jumpAble_ || !KeepOffAllows(id)) return FlowClick::None;
  // A second press on the same point before armedUntil_ confirms it. A press at 1000 arms until
  // 1500: a press at 1400 jumps, while one at 1500 arms again.
  if (ArmedId(nowMs) == id) {
    armedId_ = -1;
    // The temporary flags are written before JumpTo so the jump script can read them.
    flags_.SetNumber(script::FlagKind::Temporary, "T_DbgJumpNoCost", 0);
    flags_.SetString(script::FlagKind::Temporary, "T_JumpFile", p->eventFile);
    if (!layout_.jumpNoFlagName.empty()) flags_.SetNumber(layout_.jumpNoFlagName, id);
    actions_.JumpTo(layout_.jumpFileName, layout_.jumpLabelName);
    return FlowClick::Confirmed;
  }
  armedId_ = id;
  armedUntil_ = nowMs + kArmTimeMs;
  displayedCost_ = actions_.JumpCost(currentId_, id);
  return FlowClick::Armed;
}

bool C_FlowMapSet::ChangeFortune(int index, double value) {
  // Index 99 is mapped to 1 before the range check.
  if (index == 99) index = 1;
  if (index < 0 || index >= kFortuneIndicators) return false;
  FortuneIndicator& f = fortune_[static_cast<std::size_t>(index)];
  f.value = value;
  // A zero value gets no display time.
  f.showMs = value == 0 ? 0 : kFortuneShowMs;
  return true;
}

int C_FlowMapSet::LitCount(int level) const {
  return static_cast<int>(std::count_if(chart_.points.begin(), chart_.points.end(), [&](const FlowPoint& p) {
    // Levels below 0 count lit points across all levels.
    return p.state >= kFlowOn && (level < 0 || p.level == level);
  }));
}

}  // namespace serenade::game
