// The flow map over small charts written as flowLayoutSettings.lua text:
// reading the point table, the route searches, the states and marks it
// keeps in event flags, the pointer's armed jump, and the commands as
// scripts use them.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../layers/fake_layer_host.h"
#include "../support/trace_capture.h"
#include "game/flow_map.h"
#include "game/flow_map_api.h"
#include "game/flow_map_view.h"
#include "script/command_table.h"
#include "script/flag_store.h"
#include "script/lua_api.h"
#include "script/stage_context.h"

namespace serenade::testing {
namespace {

using game::FlowClick;
using game::FlowLayout;
using game::FlowPoint;

// Names of the jump target and of the event flags the layout reads from globals. Every flag the
// tests look up comes from these: E_FlowState plus an id holds that point's state, and E_FlowCon
// plus two ids holds the line between them. Renaming one here means changing those lookups too.
constexpr char kNames[] = R"(
g_FlowJumpFileName = "flowJump.evt"
g_FlowJumpLabelName = "*lbl_jump"
g_FlowJumpNoFlagName = "E_FlowJumpNo"
g_NowFlowNoFlagName = "E_FlowNow"
g_LastFlowNoFlagName = "E_FlowLast"
g_FlowPointStateFlagName = "E_FlowState"
g_FlowConnectStateFlagName = "E_FlowCon"
g_Lua_FlgName_FlowPointCount = "E_FlowCount"
g_FlowPointListEffectiveCount = "E_FlowEffective"
)";

// Six points in two blocks. 1 is the opening (type 3, lit from the start),
// 3 a branch to 4 and 5, 5 of type 7 (never a jump target), 8 the end, and
// 6 a restart point (type 4) of block 1. Ids 2 and 7 are unused.
constexpr char kSixPoints[] = R"(
g_FlowPointData = {
  1, "opening",  3,    0, -200, 0, "0first.evt",    3, "EOL",
  3, "choice",   0,    0, -100, 0, "choice.evt",    4, 5, "EOL",
  4, "library",  0, -100,    0, 0, "library.evt",   8, "EOL",
  5, "rooftop",  7,  100,    0, 0, "rooftop.evt",   8, "EOL",
  8, "end",      0,    0,  100, 1, "end_demo.evt",  "EOL",
  6, "again",    4,  200,  100, 1, "again.evt",     8, "EOL",
}
)";

// Runs the chart text in a fresh Lua state with the standard libraries and reads the layout before
// the state is closed.
FlowLayout LayoutFrom(const std::string& text) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  // EXPECT rather than ASSERT, so a script that fails still has whatever globals it set read, and
  // the Lua error message from the stack top is printed.
  EXPECT_EQ(luaL_dostring(L, text.c_str()), 0) << lua_tostring(L, -1);
  FlowLayout layout = game::ReadFlowLayout(L);
  lua_close(L);
  return layout;
}

// Stands in for the game side of the map. It records each cost query and each jump so tests can
// check what the map asked for and when.
class RecordingActions : public game::FlowMapActions {
 public:
  // Costs are keyed by the target id only. Any target not in costs costs 10, so a test sets one
  // entry, such as costs[4] = -1, to single out a point.
  double JumpCost(int fromId, int toId) override {
    asked.emplace_back(fromId, toId);
    auto it = costs.find(toId);
    return it == costs.end() ? 10 : it->second;
  }
  // Joins file and label with "?", so one string per jump can be compared, e.g.
  // "flowJump.evt?*lbl_jump".
  void JumpTo(std::string_view file, std::string_view label) override {
    jumps.push_back(std::string(file) + "?" + std::string(label));
  }
  std::map<int, double> costs;
  std::vector<std::pair<int, int>> asked;
  std::vector<std::string> jumps;
};

// Each test builds its map through Declare over one flag store and one set of actions. Flags
// written by an earlier Declare in the same test are still there for the next.
class FlowMapTest : public ::testing::Test {
 protected:
  // Replaces any earlier map, so a reference from an earlier call must not be used after the next
  // call. The default chart is kSixPoints, always preceded by kNames.
  game::C_FlowMapSet& Declare(const std::string& points = kSixPoints) {
    set_ = std::make_unique<game::C_FlowMapSet>(LayoutFrom(std::string(kNames) + points), flags_, actions_);
    return *set_;
  }
  // Reads the map's own copy of the state, not the flag, and dereferences Find unchecked, so it is
  // only for ids the chart holds.
  int State(int id) const { return set_->Find(id)->state; }

  script::C_FlagStore flags_;
  RecordingActions actions_;
  std::unique_ptr<game::C_FlowMapSet> set_;
};

TEST_F(FlowMapTest, SixPointsAreReadIntoTheChart) {
  const game::C_FlowMapSet& map = Declare();
  struct Expected {
    int id;
    const char* caption;
    int type;
    float x, y;
    int level;
    const char* file;
    std::vector<std::int16_t> connections;
    int state;
  };
  // Captions gain a "<C>" prefix. Only point 1 (type 3) starts lit at state 2, and the others
  // start at 0. Order is the table's, not by id: 8 comes before 6.
  const Expected expected[] = {
      {1, "<C>opening", 3, 0, -200, 0, "0first.evt", {3}, 2},  {3, "<C>choice", 0, 0, -100, 0, "choice.evt", {4, 5}, 0},
      {4, "<C>library", 0, -100, 0, 0, "library.evt", {8}, 0}, {5, "<C>rooftop", 7, 100, 0, 0, "rooftop.evt", {8}, 0},
      {8, "<C>end", 0, 0, 100, 1, "end_demo.evt", {}, 0},      {6, "<C>again", 4, 200, 100, 1, "again.evt", {8}, 0},
  };
  ASSERT_EQ(map.points().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const FlowPoint& p = map.points()[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.id);
    EXPECT_EQ(p.id, e.id);
    EXPECT_EQ(p.caption, e.caption);
    EXPECT_EQ(p.type, e.type);
    EXPECT_EQ(p.x, e.x);
    EXPECT_EQ(p.y, e.y);
    EXPECT_EQ(p.width, 64);
    EXPECT_EQ(p.height, 64);
    EXPECT_EQ(p.level, e.level);
    EXPECT_EQ(p.eventFile, e.file);
    EXPECT_EQ(p.connections, e.connections);
    EXPECT_EQ(p.state, e.state);
    // IndexOf gives the position in table order, e.g. id 8 maps to 4 and id 6 to 5.
    EXPECT_EQ(map.chart().IndexOf(e.id), static_cast<int>(i));
  }
  // Ids the chart does not hold, between and beyond its points.
  for (int id : {-1, 0, 2, 7, 9, 32767, 40000}) EXPECT_EQ(map.chart().IndexOf(id), -1) << id;
  // Both counts are 6 here because no point of the table was dropped.
  EXPECT_EQ(flags_.GetNumber("E_FlowCount"), 6);
  EXPECT_EQ(flags_.GetNumber("E_FlowEffective"), 6);
  // The pointer finds a point by its 64 x 64 rectangle, the later point first.
  EXPECT_EQ(map.PointAt(31, -169), 1);
  EXPECT_EQ(map.PointAt(-32, -232), 1);
  EXPECT_EQ(map.PointAt(32, -200), -1);
  // (0, -100) is point 3, which still has state 0.
  EXPECT_EQ(map.PointAt(0, -100), -1) << "a hidden point is not under the pointer";
}

// Reading stops at a broken point or missing "EOL" and keeps what came before. An out-of-range id
// leaves only its own point out. Bad connections and repeated ids are dropped one by one, and each
// fault leaves a trace line.
TEST_F(FlowMapTest, ATableWithFaultsKeepsThePointsBeforeTheFault) {
  struct Case {
    const char* name;
    const char* table;
    std::vector<int> ids;
    const char* trace;  // a piece of the expected trace line
  };
  const Case cases[] = {
      {"a list without EOL runs into the next point",
       R"(g_FlowPointData = { 1, "a", 0, 0, 0, 0, "a.evt", 2, "EOL",
                              2, "b", 0, 0, 0, 0, "b.evt", 3,
                              3, "c", 0, 0, 0, 0, "c.evt", "EOL",
                              4, "d", 0, 0, 0, 0, "d.evt", "EOL" })",
       {1}, "(id 2) has no \"EOL\""},
      {"the last list without EOL",
       R"(g_FlowPointData = { 1, "a", 0, 0, 0, 0, "a.evt", 2, "EOL", 2, "b", 0, 0, 0, 0, "b.evt", 1 })", {1},
       "(id 2) has no \"EOL\""},
      {"a point cut short", R"(g_FlowPointData = { 1, "a", 0, 0, 0, 0, "a.evt", "EOL", 2, "b", 0, 0 })", {1},
       "incomplete"},
      {"a position that is not a number",
       R"(g_FlowPointData = { 1, "a", 0, 0, 0, 0, "a.evt", "EOL", 2, "b", 0, "left", 0, 0, "b.evt", "EOL" })", {1},
       "incomplete"},
      {"negative and too large ids leave only their point out",
       R"(g_FlowPointData = { -1, "a", 0, 0, 0, 0, "a.evt", "EOL", 40000, "b", 0, 0, 0, 0, "b.evt", "EOL",
                              5, "c", 0, 0, 0, 0, "c.evt", "EOL" })",
       {5}, "outside 0 to 32767"},
      {"a connection to an impossible id is dropped",
       R"(g_FlowPointData = { 5, "c", 0, 0, 0, 0, "c.evt", -4, 6, 70000, "EOL", 6, "d", 0, 0, 0, 0, "d.evt", "EOL" })",
       {5, 6}, "connects to id -4"},
      {"a second point with the same id", R"(g_FlowPointData = { 5, "c", 0, 0, 0, 0, "c.evt", "EOL",
                                                                  5, "d", 0, 0, 0, 0, "d.evt", "EOL" })",
       {5}, "appears twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Created before Declare so the lines written while reading this case's table are the ones
    // checked.
    TraceLines trace;
    const game::C_FlowMapSet& map = Declare(c.table);
    std::vector<int> ids;
    for (const FlowPoint& p : map.points()) ids.push_back(p.id);
    EXPECT_EQ(ids, c.ids);
    EXPECT_TRUE(trace.Contains(c.trace)) << ::testing::PrintToString(trace.Lines());
  }
  // The dropped connections are gone, the good one stays.
  Declare(cases[5].table);
  EXPECT_EQ(set_->Find(5)->connections, std::vector<std::int16_t>{6});
}

// A branching chart: 1 → [2, 3]; 2 → [4] (a dead end); 3 → [5, 6]; 5 → [6];
// 6 → [7]; 4 and 7 lead nowhere; 8 stands alone; 9 is hidden, between 4
// and 7 (4 → 9 → 7 only through hidden points).
constexpr char kBranching[] = R"(
g_FlowPointData = {
  1, "p1", 3, 0, 0, 0, "p1.evt", 2, 3, "EOL",
  2, "p2", 0, 0, 0, 0, "p2.evt", 4, "EOL",
  3, "p3", 0, 0, 0, 0, "p3.evt", 5, 6, "EOL",
  4, "p4", 0, 0, 0, 0, "p4.evt", 9, "EOL",
  5, "p5", 0, 0, 0, 0, "p5.evt", 6, "EOL",
  6, "p6", 0, 0, 0, 0, "p6.evt", 7, "EOL",
  7, "p7", 0, 0, 0, 0, "p7.evt", "EOL",
  8, "p8", 0, 0, 0, 0, "p8.evt", "EOL",
  9, "p9", 0, 0, 0, 0, "p9.evt", 7, "EOL",
}
)";

// The search follows connections depth first in list order and returns the number of steps, which
// is the route length minus one.
TEST_F(FlowMapTest, RouteSearchTakesTheFirstRouteInListOrder) {
  game::C_FlowMapSet& map = Declare(kBranching);
  // OFF puts points 2 to 8 at state 1, which counts as shown; 1 is already at 2 and 9 stays at 0.
  for (int id = 2; id <= 8; ++id) map.SetPoint(game::kFlowOff, false, id, {});  // shown; 9 stays hidden
  struct Case {
    int start, goal;
    bool throughHidden;
    int distance;
    std::vector<int> route;
  };
  const Case cases[] = {
      // 1-3-5-6 is found before the shorter 1-3-6.
      {1, 6, false, 3, {1, 3, 5, 6}},
      // The dead end below 2 is left, the search goes on from 1 to 3.
      {1, 7, false, 4, {1, 3, 5, 6, 7}},
      // Through the hidden 9 only when asked: then the branch of 2 leads to 7 first.
      {1, 7, true, 4, {1, 2, 4, 9, 7}},
      {4, 7, false, -1, {}},
      {4, 7, true, 2, {4, 9, 7}},
      // No route: unconnected, against the lines, unknown ids.
      {1, 8, false, -1, {}},
      {7, 1, false, -1, {}},
      {1, 99, false, -1, {}},
      {-5, 1, false, -1, {}},
      // A point to itself.
      {3, 3, false, 0, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << " to " << c.goal << (c.throughHidden ? " through hidden" : ""));
    // 42 is a marker. A failed search must leave the route untouched, which the next check
    // compares against.
    std::vector<int> route = {42};
    EXPECT_EQ(map.SearchRoute(c.start, c.goal, c.throughHidden, &route), c.distance);
    EXPECT_EQ(route, c.distance < 0 ? std::vector<int>{42} : c.route);
  }
}

// The designed search as written: a point is entered again when reached in
// fewer steps than before; a branch gives up at the number of points.
int DesignedSearch(const game::FlowChart& chart, int start, int goal, bool hidden, std::vector<int>* route) {
  // A depth-first walk that re-enters a point only when it is reached in fewer steps and stops a
  // branch at depth n. The parents on a successful path are those of the current recursion: a
  // point on the stack cannot be re-entered deeper with fewer steps, so its parent is never
  // overwritten.
  const std::size_t n = chart.points.size();
  std::vector<int> depth(n, -1), parent(n, -1);
  std::function<int(int, int, int)> visit = [&](int at, int d, int from) -> int {
    // Cuts revisits and cycles. A point already reached in d steps or fewer is not entered again.
    if (depth[at] >= 0 && depth[at] <= d) return -1;
    depth[at] = d;
    parent[at] = from;
    // The goal is tested before the depth cap, so a goal reached at depth n still counts. A start
    // equal to the goal returns 0.
    if (at == chart.IndexOf(goal)) return d;
    if (d >= static_cast<int>(n)) return -1;
    for (std::int16_t id : chart.points[at].connections) {
      const int next = chart.IndexOf(id);
      // Unknown ids are skipped, and so are points below state 1 unless hidden points are asked
      // for. The start point's own state is never checked.
      if (next < 0 || (!hidden && chart.points[next].state < 1)) continue;
      const int r = visit(next, d + 1, at);
      if (r >= 0) return r;
    }
    return -1;
  };
  const int s = chart.IndexOf(start);
  // Unknown ids return -1 before any walk, so route keeps its old contents.
  if (s < 0 || chart.IndexOf(goal) < 0) return -1;
  const int d = visit(s, 0, -1);
  if (d >= 0) {
    route->clear();
    // Walks parents back from the goal, inserting each at the front, e.g. 6, 5, 3, 1 gives 1, 3,
    // 5, 6.
    for (int at = chart.IndexOf(goal); at >= 0; at = parent[at]) route->insert(route->begin(), chart.points[at].id);
  }
  return d;
}

// The fixed seed makes every run build the same 200 charts. Each pair of points is checked both
// with and without hidden points.
TEST(FlowRoute, EnteringEachPointOnceFindsTheDesignedRoute) {
  // Random charts with cycles, back edges and hidden points: the search
  // that enters each point once agrees with the designed one everywhere.
  std::mt19937 rng(7);
  for (int chartNo = 0; chartNo < 200; ++chartNo) {
    std::vector<FlowPoint> points(2 + rng() % 14);
    for (std::size_t i = 0; i < points.size(); ++i) {
      // Ids are twice the index, so any mix-up of id and position shows, and odd ids are unknown.
      points[i].id = static_cast<std::int16_t>(i * 2);
      points[i].state = static_cast<std::int8_t>(rng() % 4 == 0 ? 0 : 1);
      const int links = static_cast<int>(rng() % 4);
      for (int k = 0; k < links; ++k)
        points[i].connections.push_back(static_cast<std::int16_t>((rng() % points.size()) * 2));
    }
    game::FlowChart chart;
    chart.Build(points);
    for (const FlowPoint& a : chart.points) {
      for (const FlowPoint& b : chart.points) {
        for (bool hidden : {false, true}) {
          std::vector<int> ours, designed;
          const int d1 = game::SearchFlowRoute(chart, a.id, b.id, hidden, &ours);
          const int d2 = DesignedSearch(chart, a.id, b.id, hidden, &designed);
          ASSERT_EQ(d1, d2) << "chart " << chartNo << ": " << a.id << " to " << b.id;
          if (d1 >= 0) {
            ASSERT_EQ(ours, designed) << "chart " << chartNo << ": " << a.id << " to " << b.id;
          }
        }
      }
    }
  }
}

TEST_F(FlowMapTest, RestartPointSearch) {
  // Block 0: 1 (type 3) → 2 → 3 → 4 (type 4), 2 → 5 (type 4); block 1:
  // 10 (type 3) → 11. 5 is hidden.
  game::C_FlowMapSet& map = Declare(R"(g_FlowPointData = {
    1, "a", 3, 0, 0, 0, "a.evt", 2, "EOL",
    2, "b", 0, 0, 0, 0, "b.evt", 3, 5, "EOL",
    3, "c", 0, 0, 0, 0, "c.evt", 4, "EOL",
    4, "d", 4, 0, 0, 0, "d.evt", "EOL",
    5, "e", 4, 0, 0, 0, "e.evt", "EOL",
    10, "f", 3, 0, 0, 1, "f.evt", 11, "EOL",
    11, "g", 0, 0, 0, 1, "g.evt", "EOL" })");
  // After this 1 and 10 are at 2 (type 3), 2 and 3 at 2, 4 at 1, 5 and 11 at 0.
  for (int id : {2, 3}) map.SetPoint(game::kFlowOn, false, id, {});
  map.SetPoint(game::kFlowOff, false, 4, {});
  struct Case {
    int origin;
    bool anotherLevel, onlyOpened;
    int found;
  };
  const Case cases[] = {
      {4, false, false, 4},   // a restart point is its own
      {2, false, false, 4},   // 5 is nearer but hidden
      {2, false, true, -1},   // 4 is not opened (state 1)
      {2, true, true, -1},    // across levels only lit points count: 1 and 10 are not reachable from 2
      {11, false, false, -1}, // nothing of block 1 is reachable from 11
      {2, true, false, -1},   // this combination finds nothing
      {99, false, false, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(map.SearchRestartPoint(c.origin, c.anotherLevel, c.onlyOpened), c.found)
        << c.origin << " " << c.anotherLevel << " " << c.onlyOpened;
  // Once 4 is at state 2 it counts as opened, and also as lit, so the search across levels finds
  // it as well.
  map.SetPoint(game::kFlowOn, false, 4, {});
  EXPECT_EQ(map.SearchRestartPoint(2, false, true), 4);
  EXPECT_EQ(map.SearchRestartPoint(2, true, true), 4);
}

TEST_F(FlowMapTest, StateChangesLiveInTheDesignedFlags) {
  game::C_FlowMapSet& map = Declare();
  // Writes a state flag for every point and creates a line flag for every connection, named lower
  // id first.
  map.InitializeState();
  EXPECT_EQ(flags_.GetNumber("E_FlowState1"), 2);
  EXPECT_EQ(flags_.GetNumber("E_FlowState3"), 0);
  EXPECT_TRUE(flags_.FlagExists("E_FlowCon3_4"));
  EXPECT_TRUE(flags_.FlagExists("E_FlowCon6_8")) << "connections are named lower id first";

  // true marks a pass: the current point becomes the last, the passed point becomes current, and
  // the line between them is set to 1. Passing 1, 3, then 4 leaves 4 now and 3 last.
  map.SetPoint(game::kFlowOn, true, 1, {});
  map.SetPoint(game::kFlowOn, true, 3, {});
  map.SetPoint(game::kFlowOn, true, std::nullopt, "library");  // by file name
  EXPECT_EQ(flags_.GetNumber("E_FlowNow"), 4);
  EXPECT_EQ(flags_.GetNumber("E_FlowLast"), 3);
  EXPECT_EQ(flags_.GetNumber("E_FlowState4"), 2);
  EXPECT_EQ(flags_.GetNumber("E_FlowCon1_3"), 1);
  EXPECT_EQ(flags_.GetNumber("E_FlowCon3_4"), 1);
  EXPECT_EQ(flags_.GetNumber("E_FlowCon3_5"), 0);
  // Travelled takes its ids in either order: (4, 3) reads the line stored as E_FlowCon3_4.
  EXPECT_TRUE(map.Travelled(4, 3));
  // Passing the current point again marks its own connection.
  map.SetPoint(game::kFlowOn, true, 4, {});
  EXPECT_EQ(flags_.GetNumber("E_FlowCon4_4"), 1);
  EXPECT_EQ(flags_.GetNumber("E_FlowLast"), 4);

  // State names, exact.
  const std::pair<const char*, int> names[] = {{"HIDE", 0}, {"ON", 2},  {"ON2", 3}, {"ONANDHIDE", 4},
                                               {"OFF", 1},  {"on", 1}, {"", 1}};
  for (const auto& [name, value] : names) {
    map.SetPoint(game::FlowStateFromName(name), false, 8, {});
    EXPECT_EQ(flags_.GetNumber("E_FlowState8"), value) << name;
    EXPECT_EQ(State(8), value) << name;
  }
  // false only sets the state, so the current point stays 4.
  EXPECT_EQ(flags_.GetNumber("E_FlowNow"), 4) << "setting a state is not passing";

  // A map declared again over the same flags mirrors them.
  map.KeepOffBlock("{1, 2}", "{8}");
  map.SetJumpSwitches(false, true, false);
  // Built directly rather than through Declare, so map stays alive beside it; both read and write
  // flags_.
  game::C_FlowMapSet again(LayoutFrom(std::string(kNames) + kSixPoints), flags_, actions_);
  for (const FlowPoint& p : map.points()) EXPECT_EQ(again.Find(p.id)->state, p.state) << p.id;
  EXPECT_TRUE(again.Travelled(1, 3));
  EXPECT_FALSE(again.Travelled(3, 5));
  EXPECT_EQ(again.currentId(), 4);
  EXPECT_EQ(again.lastId(), 4);
  EXPECT_EQ(again.keptOffLevels(), (std::vector<int>{1, 2}));
  EXPECT_EQ(again.exemptIds(), std::vector<int>{8});
  EXPECT_FALSE(again.jumpAble());
  EXPECT_TRUE(again.deadAble());
  // The "{1, 2}" list is also kept in a flag as plain text with commas.
  EXPECT_EQ(flags_.GetString("E_KeepOffGroupListTxt"), "1,2");

  // Initialising puts every point and line back, and keeps the keep-off lists.
  again.InitializeState();
  EXPECT_EQ(flags_.GetNumber("E_FlowState4"), 0);
  EXPECT_EQ(flags_.GetNumber("E_FlowState1"), 2);
  EXPECT_EQ(flags_.GetNumber("E_FlowCon1_3"), 0);
  EXPECT_FALSE(again.Travelled(1, 3));
  EXPECT_EQ(again.keptOffLevels(), (std::vector<int>{1, 2}));
}

TEST_F(FlowMapTest, UnknownIdsChangeNothing) {
  game::C_FlowMapSet& map = Declare();
  map.InitializeState();
  // A snapshot of every event number flag, so the check covers the whole store, not chosen names.
  const auto before = flags_.SortedNumbers(script::FlagKind::Event);
  TraceLines trace;
  for (int id : {-1, 2, 9, 32767, 40000, -70000}) map.SetPoint(game::kFlowOn, true, id, {});
  map.SetPoint(game::kFlowOn, true, std::nullopt, "nowhere.evt");
  EXPECT_EQ(flags_.SortedNumbers(script::FlagKind::Event), before);
  EXPECT_EQ(trace.Lines().size(), 6u) << ::testing::PrintToString(trace.Lines());
  // The trace names the id it could not find.
  EXPECT_TRUE(trace.Contains("there is no point 40000"));
}

TEST_F(FlowMapTest, AClickArmsAndASecondClickConfirmsTheJump) {
  game::C_FlowMapSet& map = Declare();
  // Passing 1 then 3 makes 3 current. 4 is only seen (OFF), 5 is shown, and 8 and 6 stay hidden.
  map.SetPoint(game::kFlowOn, true, 1, {});
  map.SetPoint(game::kFlowOn, true, 3, {});
  map.SetPoint(game::kFlowOff, false, 4, {});
  map.SetPoint(game::kFlowOn, false, 5, {});
  actions_.costs[4] = -1;

  // Hovering shows the caption, white when the jump can be paid, grey when not,
  // the unknown text for a point only seen; the cost is asked once per point.
  EXPECT_EQ(map.Pointer(1, false, 0), FlowClick::None);
  EXPECT_EQ(map.infoCaption(), "<C#ffffff><C>opening");
  // A second hover over 1 asks no new cost. The single query was from the current point 3 to 1.
  map.Pointer(1, false, 17);
  EXPECT_EQ(actions_.asked.size(), 1u);
  EXPECT_EQ(actions_.asked[0], std::make_pair(3, 1));
  map.Pointer(4, false, 34);
  // 4 is at OFF and its cost entry is -1; its caption is the grey unknown text instead of its
  // name.
  EXPECT_EQ(map.infoCaption(), "<C#888888><C>\x81\x48\x81\x48\x81\x48");

  // Armed for 500 ms: a second click inside confirms, one after arms again.
  EXPECT_EQ(map.Pointer(1, true, 1000), FlowClick::Armed);
  // The arm lasts from 1000 up to but not including 1500, so at 1500 it has already run out.
  EXPECT_EQ(map.ArmedId(1499), 1);
  EXPECT_EQ(map.ArmedId(1500), -1);
  EXPECT_EQ(map.Pointer(1, true, 1500), FlowClick::Armed);
  EXPECT_TRUE(actions_.jumps.empty());
  // 300 ms after the re-arm at 1500 is inside the window. This confirms, jumps to the file and
  // label from kNames, and stores the target's event file and id in flags.
  EXPECT_EQ(map.Pointer(1, true, 1800), FlowClick::Confirmed);
  EXPECT_EQ(actions_.jumps, std::vector<std::string>{"flowJump.evt?*lbl_jump"});
  EXPECT_EQ(flags_.GetString("T_JumpFile"), "0first.evt");
  EXPECT_TRUE(flags_.HasNumber(script::FlagKind::Temporary, "T_DbgJumpNoCost"));
  EXPECT_EQ(flags_.GetNumber("E_FlowJumpNo"), 1);
  EXPECT_EQ(map.ArmedId(1800), -1);

  // Arming one point and clicking another arms that one.
  EXPECT_EQ(map.Pointer(3, true, 2000), FlowClick::Armed);
  // Only 100 ms later, but the armed point was 3, so clicking 1 starts a new arm rather than
  // confirming.
  EXPECT_EQ(map.Pointer(1, true, 2100), FlowClick::Armed);
  EXPECT_EQ(map.ArmedId(2100), 1);

  // Points that never arm: type 7 (hovered with its caption), a hidden one.
  map.Pointer(5, false, 3000);
  EXPECT_EQ(map.infoCaption(), "<C#ffffff><C>rooftop");
  EXPECT_EQ(map.Pointer(5, true, 3000), FlowClick::None);
  // 8 was never set, so it is still hidden at state 0.
  EXPECT_EQ(map.Pointer(8, true, 3000), FlowClick::None);

  // Jumps switched off.
  map.SetJumpSwitches(false, false, false);
  EXPECT_EQ(map.Pointer(3, true, 4000), FlowClick::None);
  EXPECT_EQ(flags_.GetString("E_FlowJumpAble_Jump"), "f");
}

TEST_F(FlowMapTest, KeptOffBlocksRefuseJumpsExceptExemptPoints) {
  game::C_FlowMapSet& map = Declare();
  // Points 1, 3 and 4 are in level 0; 8 and 6 are in level 1.
  for (int id : {1, 3, 4, 8, 6}) map.SetPoint(game::kFlowOn, false, id, {});
  struct Case {
    const char* levels;
    const char* exempt;
    std::vector<int> allowed;  // of 1, 3, 8, 6
  };
  const Case cases[] = {
      {"", "", {1, 3, 8, 6}},
      {"{1}", "", {1, 3}},
      {"{1}", "{8}", {1, 3, 8}},
      {"{-1}", "{3}", {3}},
      {"{0, 1}", "{ 6 }", {6}},
  };
  std::uint32_t now = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.levels << " except " << c.exempt);
    map.KeepOffBlock(c.levels, c.exempt);
    std::vector<int> allowed;
    for (int id : {1, 3, 8, 6}) {
      // 1000 ms apart is twice the 500 ms arm window.
      now += 1000;  // each click on its own, never confirming
      if (map.Pointer(id, true, now) == FlowClick::Armed) allowed.push_back(id);
    }
    EXPECT_EQ(allowed, c.allowed);
  }
  // Clears the kept-off levels, and the text flag of levels becomes empty.
  map.KeepOnAllBlock();
  EXPECT_TRUE(map.keptOffLevels().empty());
  EXPECT_EQ(flags_.GetString("E_KeepOffGroupListTxt"), "");
}

TEST_F(FlowMapTest, DeleteConnectLinesClearsExistingFlagsOnly) {
  game::C_FlowMapSet& map = Declare();
  // With no InitializeState, only flags of points actually set or passed and lines actually
  // travelled exist here.
  map.SetPoint(game::kFlowOn, true, 1, {});
  map.SetPoint(game::kFlowOn, true, 3, {});
  map.SetPoint(game::kFlowOn, true, 4, {});
  map.SetPoint(game::kFlowOn, false, 8, {});
  // Level 0 is kept off with 4 exempt, so 1 and 3 are cleared while 4 and level-1 point 8 keep
  // their state flags.
  map.KeepOffBlock("{0}", "{4}");
  map.DeleteConnectLines();
  EXPECT_EQ(flags_.GetNumber("E_FlowState1"), 0);
  EXPECT_EQ(flags_.GetNumber("E_FlowState3"), 0);
  EXPECT_EQ(flags_.GetNumber("E_FlowState4"), 2) << "exempt";
  EXPECT_EQ(flags_.GetNumber("E_FlowState8"), 2) << "another level";
  EXPECT_FALSE(flags_.FlagExists("E_FlowState5")) << "a flag that did not exist is not made";
  EXPECT_EQ(flags_.GetNumber("E_FlowCon1_3"), 0);
  EXPECT_EQ(flags_.GetNumber("E_FlowCon3_4"), 0);
  EXPECT_FALSE(flags_.FlagExists("E_FlowCon4_8"));
  EXPECT_EQ(State(3), 2) << "the map's own states stay";
  // The map still records the line as travelled although its flag is now 0; the delete works on
  // flags only.
  EXPECT_TRUE(map.Travelled(1, 3));
}

// The commands and functions as scripts use them, on the scene's map.
class FlowMapCommandTest : public ::testing::Test {
 protected:
  // Registers the map's commands and points the stage at this fixture's flags and scene map, which
  // commands reach through their arguments.
  FlowMapCommandTest() {
    game::flowmap::registerCommands(commands_);
    stage_.flags = &flags_;
    stage_.flowMap = &map_;
  }
  // The first token is the command name. A missing handler fails the test and returns from Command
  // without running anything.
  void Command(std::string_view line) {
    const script::CommandTokens tokens = script::SplitCommandLine(line);
    const script::CommandHandler* handler = commands_.Find(tokens[0]);
    ASSERT_TRUE(handler) << tokens[0];
    // The second field of the flag pair is null here.
    script::CommandArgs args(tokens, {&flags_, nullptr}, &stage_);
    (*handler)(args);
  }

  script::C_FlagStore flags_;
  script::CommandTable commands_;
  script::StageContext stage_;
  FakeLayerHost host_;
  // Declared before map_, since members are set up in declaration order. The lambda reads
  // layoutText_ each time the map asks for a layout.
  std::string layoutText_ = std::string(kNames) + kSixPoints;
  game::C_SceneFlowMap map_{host_, stage_, [this] { return LayoutFrom(layoutText_); }};
};

TEST_F(FlowMapCommandTest, CommandsDriveTheSceneMap) {
  // 17 commands are registered.
  EXPECT_EQ(commands_.size(), 17u);
  // Before the declaration the map's commands change nothing.
  Command("@[PassedFlowPoint id=\"3\"]");
  EXPECT_FALSE(flags_.FlagExists("E_FlowState3"));
  Command("@[DeclareFlowMap]");
  ASSERT_TRUE(map_.set());
  Command("@[InitializeFlowMapState]");
  Command("@[PassedFlowPoint id=\"1\"]");
  // A file name without ".evt" still finds its point: "choice" gives 3, which becomes current.
  Command("@[PassedFlowPoint file=\"choice\"]");
  Command("@[SetFlowPointState type=\"ON2\" id=\"4\"]");
  Command("@[SetFlowPointState type=\"OFF\" file=\"end_demo\"]");
  EXPECT_EQ(flags_.GetNumber("E_FlowNow"), 3);
  EXPECT_EQ(flags_.GetNumber("E_FlowState4"), 3);
  EXPECT_EQ(flags_.GetNumber("E_FlowState8"), 1);

  // Writes the state name, its number, the type and the level of point 4 into the named variables.
  Command("@[GetFlowPointInfo id=\"4\" get_state_var=\"T_S\" get_stateNo_var=\"T_N\" get_type_var=\"T_T\" "
          "get_level_var=\"T_L\"]");
  EXPECT_EQ(flags_.GetString("T_S"), "ON2");
  EXPECT_EQ(flags_.GetNumber("T_N"), 3);
  EXPECT_EQ(flags_.GetNumber("T_T"), 0);
  EXPECT_EQ(flags_.GetNumber("T_L"), 0);
  Command("@[GetFileNameFromPointID id=\"8\" get_filename_variant=\"T_File\"]");
  EXPECT_EQ(flags_.GetString("T_File"), "end_demo.evt");

  // The route is written element by element as T_R[0] to T_R[3]. 1-3-4-8 is taken because 4 comes
  // first in 3's list and 5 is still hidden.
  Command("@[SearchFlowRoot startID=\"1\" goalID=\"8\" get_dist_variant=\"T_D\" get_root_variant=\"T_R\"]");
  EXPECT_EQ(flags_.GetNumber("T_D"), 3);
  EXPECT_EQ(flags_.GetNumber("T_R[0]"), 1);
  EXPECT_EQ(flags_.GetNumber("T_R[1]"), 3);
  EXPECT_EQ(flags_.GetNumber("T_R[2]"), 4);
  EXPECT_EQ(flags_.GetNumber("T_R[3]"), 8);
  EXPECT_EQ(map_.set()->lastRoute, (std::vector<int>{1, 3, 4, 8}));
  // No route: -1, and the route variable keeps what it held.
  Command("@[SearchFlowRoot startID=\"8\" goalID=\"1\" get_dist_variant=\"T_D\" get_root_variant=\"T_R\"]");
  EXPECT_EQ(flags_.GetNumber("T_D"), -1);
  EXPECT_EQ(flags_.GetNumber("T_R[1]"), 3);
  // The only other restart point, 6, connects to 8 but nothing connects to 6, so none is reachable
  // from 4.
  Command("@[SearchFlowRestartPoint motoID=\"4\" get_pointID_variant=\"T_P\"]");
  EXPECT_EQ(flags_.GetNumber("T_P"), -1);

  Command("@[SetFlowMapJumpAble able=\"false\" dead=\"true\" all_lost=\"false\"]");
  EXPECT_EQ(flags_.GetString("E_FlowJumpAble_Jump"), "f");
  EXPECT_EQ(flags_.GetString("E_FlowJumpAble_dead"), "t");
  // Both lists are kept as text without braces or spaces.
  Command("@[KeepOffBlock block=\"{1, 2}\" exp_id=\"{8}\"]");
  EXPECT_EQ(flags_.GetString("E_KeepOffGroupListTxt"), "1,2");
  EXPECT_EQ(flags_.GetString("E_KeepOffExpPointIDListTxt"), "8");
  Command("@[SetFlowMapClickable able=\"false\"]");
  // Unclickable, temporarily hidden, and closed each make the map non-interactive.
  EXPECT_FALSE(map_.set()->Interactive());
  Command("@[SetFlowMapClickable able=\"true\"]");
  Command("@[HideFlowMapTemporary]");
  EXPECT_FALSE(map_.set()->Interactive());
  Command("@[ShowFlowMapTemporary]");
  EXPECT_TRUE(map_.set()->Interactive());
  Command("@[ClosingFlowMap]");
  EXPECT_FALSE(map_.set()->Interactive());

  // The dump names the points with their states, the current point and the route.
  const std::string dump = map_.DumpJson();
  EXPECT_NE(dump.find("\"current\":3"), std::string::npos) << dump;
  EXPECT_NE(dump.find("{\"id\":4,\"title\":\"library\",\"state\":3,\"stateName\":\"ON2\"}"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("\"lastRoute\":{\"distance\":-1,\"points\":[]}"), std::string::npos) << dump;
}

TEST_F(FlowMapCommandTest, OutOfRangeIdsAreIgnoredWithATraceLine) {
  Command("@[DeclareFlowMap]");
  Command("@[InitializeFlowMapState]");
  const auto before = flags_.SortedNumbers(script::FlagKind::Event);
  TraceLines trace;
  // "2" is in range but not a point, and "32768" is one past the largest id. Each of the four
  // commands on each of the four ids, plus one pass with no id, writes one trace line: 17 in all.
  for (const char* id : {"-1", "2", "32768", "99999999999"}) {
    Command(std::string("@[PassedFlowPoint id=\"") + id + "\"]");
    Command(std::string("@[SetFlowPointState type=\"ON\" id=\"") + id + "\"]");
    Command(std::string("@[GetFlowPointInfo id=\"") + id + "\" get_stateNo_var=\"T_N\"]");
    Command(std::string("@[GetFileNameFromPointID id=\"") + id + "\" get_filename_variant=\"T_F\"]");
  }
  Command("@[PassedFlowPoint]");
  EXPECT_EQ(flags_.SortedNumbers(script::FlagKind::Event), before);
  // The output variables are not created when the id is refused.
  EXPECT_FALSE(flags_.FlagExists("T_N"));
  EXPECT_FALSE(flags_.FlagExists("T_F"));
  EXPECT_EQ(trace.Lines().size(), 17u) << ::testing::PrintToString(trace.Lines());
}

TEST_F(FlowMapCommandTest, AfterALoadTheMapIsDeclaredAgainFromTheFlags) {
  Command("@[DeclareFlowMap]");
  Command("@[InitializeFlowMapState]");
  Command("@[PassedFlowPoint id=\"1\"]");
  // A loaded game brings other flags: its point 3 passed, from 1.
  flags_.SetNumber("E_FlowState3", 2);
  flags_.SetNumber("E_FlowCon1_3", 1);
  flags_.SetNumber("E_FlowNow", 3);
  flags_.SetNumber("E_FlowLast", 1);
  flags_.SetString("E_FlowJumpAble_Jump", "f");
  // Rebuilds the set from the current flags, so the map follows the loaded state, not what was
  // passed before.
  map_.DeclareAgainAfterLoad();
  const game::C_FlowMapSet* set = map_.set();
  ASSERT_TRUE(set);
  EXPECT_EQ(set->Find(3)->state, 2);
  EXPECT_TRUE(set->Travelled(1, 3));
  EXPECT_EQ(set->currentId(), 3);
  EXPECT_EQ(set->lastId(), 1);
  EXPECT_FALSE(set->jumpAble());
  // The loaded game goes on with its story: the map stays hidden until shown.
  EXPECT_FALSE(set->Interactive());
  Command("@[ShowFlowMapTemporary]");
  // Showing clears the temporary hiding and leaves the map shown.
  EXPECT_TRUE(map_.set()->shown && !map_.set()->hiddenTemporarily);
}

TEST_F(FlowMapCommandTest, ThePointerArmsAndConfirmsThroughTheLayer) {
  Command("@[DeclareFlowMap]");
  Command("@[InitializeFlowMapState]");
  Command("@[PassedFlowPoint id=\"1\"]");
  game::C_FlowMapLayer* layer = map_.layer();
  ASSERT_TRUE(layer);
  host_.scale = 0.5f;  // a 640 x 360 screen: point 1 at (0, -100) on it
  render::PointerState press;
  press.x = 0;
  press.y = -100;
  press.leftPressed = true;
  // Called before each press that is checked through pressTaken.
  map_.BeginInput();
  // 1 means the layer took the input.
  EXPECT_EQ(layer->PointerInput(press), 1);
  EXPECT_TRUE(map_.pressTaken());
  EXPECT_EQ(map_.set()->ArmedId(host_.now), 1);
  // Without an executor the confirmed jump has nowhere to go, but the flags
  // of the target are set.
  host_.now += 200;
  EXPECT_EQ(layer->PointerInput(press), 1);
  EXPECT_EQ(flags_.GetNumber("E_FlowJumpNo"), 1);
  EXPECT_EQ(flags_.GetString("T_JumpFile"), "0first.evt");
  // A press away from the points is still the map's; a move is not.
  press.x = 300;
  map_.BeginInput();
  EXPECT_EQ(layer->PointerInput(press), 1);
  render::PointerState move;
  // A default pointer state with no button pressed is not taken.
  EXPECT_EQ(layer->PointerInput(move), 0);
}

TEST(FlowMapLua, FortuneIndicatorsAndTheLitCount) {
  script::C_FlagStore flags;
  RecordingActions actions;
  game::C_FlowMapSet map(LayoutFrom(std::string(kNames) + kSixPoints), flags, actions);
  // 99 is accepted and its value is read back through fortune(1); a nonzero value gives 3000 ms of
  // showing, and 0 gives none. 4 and -1 are refused.
  EXPECT_TRUE(map.ChangeFortune(99, 5));
  EXPECT_EQ(map.fortune(1).value, 5);
  EXPECT_EQ(map.fortune(1).showMs, 3000u);
  EXPECT_TRUE(map.ChangeFortune(1, 0));
  EXPECT_EQ(map.fortune(1).showMs, 0u);
  EXPECT_FALSE(map.ChangeFortune(4, 1));
  EXPECT_FALSE(map.ChangeFortune(-1, 1));
  map.SetPoint(game::kFlowOn, false, 8, {});
  map.SetPoint(game::kFlowOn2, false, 6, {});
  // -1 counts every level. Point 1 (state 2), 8 (state 2) and 6 (state 3) are lit: 1 in level 0,
  // two in level 1.
  EXPECT_EQ(map.LitCount(-1), 3);
  EXPECT_EQ(map.LitCount(0), 1);
  EXPECT_EQ(map.LitCount(1), 2);

  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  script::LuaApi api;
  game::flowmap::registerLuaFunctions(api);
  api.RegisterScriptFunctions(L);
  script::StageContext stage;
  // The stage has no flow map, so both functions fall back to returning 0.
  script::BindStageContext(L, &stage);
  // Without a flow map: 0 and nothing to change.
  ASSERT_EQ(luaL_dostring(L, "return ScGetLearnedFLowPointCount(-1), ScChangeFortuneValue(1, 3)"), 0);
  EXPECT_EQ(lua_tonumber(L, -2), 0);
  EXPECT_EQ(lua_tonumber(L, -1), 0);
  lua_close(L);
}

}  // namespace
}  // namespace serenade::testing
