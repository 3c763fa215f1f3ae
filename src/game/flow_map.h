#pragma once
// The flow map: the story chart of points (one per event file) and the
// lines between them. Its whole lasting state is event flags (the points'
// states, the travelled connections, the current and last point, the
// keep-off lists and the jump switches), so it travels with game saves; the
// map object only mirrors those flags and is rebuilt from them whenever it
// is declared. This file holds the chart (read from flowLayoutSettings.lua),
// the operations the commands perform on it and on the flags, the route
// searches and the point interaction (hover, armed click, confirmed jump).
// Drawing lives in flow_map_view.h.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

namespace serenade::script {
class C_FlagStore;
}

namespace serenade::game {

// Point states.
enum FlowState : std::int8_t {
  kFlowAbsent = -1,
  kFlowHidden = 0,
  kFlowOff = 1,
  kFlowOn = 2,
  kFlowOn2 = 3,
  kFlowOnAndHidden = 4,
};
// "HIDE" 0, "ON" 2, "ON2" 3, "ONANDHIDE" 4, any other text 1 (exact match).
std::int8_t FlowStateFromName(std::string_view name);
// The name GetFlowPointInfo reports: "HIDE", "OFF", "ON", "ON2",
// "ONANDHIDE", and "NONE" for an absent point.
const char* FlowStateName(int state);

inline constexpr float kFlowPointSize = 64.0f;
// Point ids are 16-bit and never negative: the id table has an entry for
// every id from 0 to the largest.
inline constexpr int kFlowMaxId = 32767;

struct FlowPoint {
  std::int16_t id = 0;
  std::string title;
  std::string caption;  // "<C>" + title
  int type = 0;         // 3, 4 restart points (3 lit from the start); 7 never a jump target
  float x = 0, y = 0;
  float width = kFlowPointSize, height = kFlowPointSize;
  std::int8_t level = 0;  // the point's block
  std::string eventFile;
  std::vector<std::int16_t> connections;  // in data order
  std::int8_t state = kFlowHidden;

  std::int8_t InitialState() const { return type == 3 ? kFlowOn : kFlowHidden; }
  bool IsRestart() const { return type == 3 || type == 4; }
  bool Contains(float px, float py) const {
    return px >= x - width / 2 && px < x + width / 2 && py >= y - height / 2 && py < y + height / 2;
  }
};

struct FlowIndexButton {
  int id = 0;
  std::string caption;
  bool title = false;  // the caption "&TITLE"
};

// What flowLayoutSettings.lua gives. A missing key leaves its text empty.
struct FlowLayout {
  std::vector<FlowPoint> points;
  std::string jumpFileName;          // g_FlowJumpFileName
  std::string jumpLabelName;         // g_FlowJumpLabelName
  std::string jumpNoFlagName;        // g_FlowJumpNoFlagName
  std::string nowFlowNoFlagName;     // g_NowFlowNoFlagName
  std::string lastFlowNoFlagName;    // g_LastFlowNoFlagName
  std::string pointStateFlagName;    // g_FlowPointStateFlagName
  std::string connectStateFlagName;  // g_FlowConnectStateFlagName
  std::string pointCountFlagName;    // g_Lua_FlgName_FlowPointCount
  std::string effectiveCountFlagName;  // g_FlowPointListEffectiveCount
  std::string fortuneValueFlagName;  // g_FortuneValueFlagName
  std::string noJumpCostFlagName;    // g_FlowNoJumpCostFlag
  std::vector<int> allResetBlocks;   // g_FlowBlock_AllReset
  std::vector<int> allResetIgnoreIds;  // g_FlowBlock_AllReset_IgnoreID
  std::vector<FlowIndexButton> indexButtons;  // g_FlowIndexButton
};

// g_FlowPointData of a settings state: id, title, type, x, y, level, event
// file, connected ids, "EOL", point after point. A point whose list does
// not end in "EOL" (the table ends, or another text comes first) is dropped
// with the rest of the table, with a trace line; the points before it stay.
// So is a point with a field of the wrong kind, and a point whose id is
// negative or above kFlowMaxId is left out on its own.
std::vector<FlowPoint> ReadFlowPoints(lua_State* L);
FlowLayout ReadFlowLayout(lua_State* L);
// The same from the file, run in a fresh settings state; a missing or
// failing file gives an empty layout (already traced).
FlowLayout LoadFlowLayout(const char* fileName = "flowLayoutSettings.lua");

// The chart as the route searches see it: points in data order, and the
// table from id to index (-1 where no point).
struct FlowChart {
  std::vector<FlowPoint> points;
  std::vector<std::int16_t> indexOfId;

  void Build(std::vector<FlowPoint> read);
  // The point's index; -1 for an id the chart does not hold.
  int IndexOf(int id) const {
    return id >= 0 && id < static_cast<int>(indexOfId.size()) ? indexOfId[static_cast<std::size_t>(id)] : -1;
  }
  const FlowPoint* Find(int id) const {
    const int i = IndexOf(id);
    return i < 0 ? nullptr : &points[static_cast<std::size_t>(i)];
  }
  FlowPoint* Find(int id) {
    const int i = IndexOf(id);
    return i < 0 ? nullptr : &points[static_cast<std::size_t>(i)];
  }
};

// The first route found depth-first from `start` to `goal`, trying each
// point's connections in their list order; points whose state is below 1
// are passed over unless `throughHidden`. Returns the route's length in
// steps (0 when start is goal, -1 when the goal cannot be reached or either
// id is not a point) and fills `route` (start to goal) when one is found.
//
// Each point is entered once. The designed rule enters a point again when a
// later branch reaches it in fewer steps; that never changes the route
// found first (a point finished without meeting the goal reaches it only
// through points still on the path, which stay closed), and it costs a
// search of a 64 x 64 grid tens of milliseconds.
int SearchFlowRoute(const FlowChart& chart, int start, int goal, bool throughHidden,
                    std::vector<int>* route = nullptr);

// What the map asks of the running game: the cost of a jump (the game's
// Lua function "GetNeedFortuneValueMoveFlowPoint"; negative when it cannot
// be made) and the executor's jump to the jump script.
class FlowMapActions {
 public:
  virtual ~FlowMapActions() = default;
  virtual double JumpCost(int fromId, int toId) = 0;
  virtual void JumpTo(std::string_view file, std::string_view label) = 0;
};

// What a click on the map did.
enum class FlowClick { None, Armed, Confirmed };

class C_FlowMapSet {
 public:
  static constexpr std::uint32_t kArmTimeMs = 500;
  static constexpr int kFortuneIndicators = 4;
  static constexpr std::uint32_t kFortuneShowMs = 3000;

  // Declaring: the chart and names from the layout, then every point's
  // state, the connections, the current and last point, the keep-off
  // lists and the jump switches from the flags; the count flags are set.
  C_FlowMapSet(FlowLayout layout, script::C_FlagStore& flags, FlowMapActions& actions);

  const FlowLayout& layout() const { return layout_; }
  const FlowChart& chart() const { return chart_; }
  const std::vector<FlowPoint>& points() const { return chart_.points; }
  const FlowPoint* Find(int id) const { return chart_.Find(id); }

  // Re-reads every state and travelled mark from the flags.
  void ReadFlags();
  // Every point to its initial state and every connection to untravelled,
  // writing those flags; then the keep-off lists and the jump switches
  // from their flags.
  void InitializeState();

  // Sets a point's state (and flag); `passed` also makes it the current
  // point and marks the connection from the point current before. Without
  // an id the point is the first whose event file is longer than 4 bytes
  // and contains `file`. An id the chart does not hold (or a file no point
  // has) changes nothing; an id is traced.
  void SetPoint(std::int8_t state, bool passed, std::optional<int> id, std::string_view file);

  // "SearchFlowRoot" writes into flags; here the answer alone.
  int SearchRoute(int start, int goal, bool throughHidden, std::vector<int>* route) const {
    return SearchFlowRoute(chart_, start, goal, throughHidden, route);
  }
  // The nearest restart point of the origin's level (or of every level);
  // -1 when none.
  int SearchRestartPoint(int originId, bool anotherLevel, bool onlyOpened) const;

  // Jump switches, clicking, keep-off lists.
  void SetJumpSwitches(bool able, bool dead, bool allLost);
  bool jumpAble() const { return jumpAble_; }
  bool deadAble() const { return deadAble_; }
  bool allLostAble() const { return allLostAble_; }
  bool clickable = true;
  // Both lists as texts ("{1,2}" or "1, 2"): braces and spaces removed,
  // stored in their flags and parsed.
  void KeepOffBlock(std::string_view blocks, std::string_view exemptIds);
  void KeepOnAllBlock();
  bool KeepOffAllows(int id) const;
  const std::vector<int>& keptOffLevels() const { return keptOffLevels_; }
  const std::vector<int>& exemptIds() const { return exemptIds_; }
  // Listed levels' points (not exempt) to state flag 0 where the flag
  // exists, then every existing connection flag to 0; the map's own
  // states stay.
  void DeleteConnectLines();

  // Showing and interaction.
  bool shown = true;
  bool closing = false;
  bool hiddenTemporarily = false;
  bool Interactive() const { return shown && !closing && !hiddenTemporarily && clickable; }
  // Points from the last to the first; the first whose rectangle holds the
  // map position and that is shown (state above 0). -1 when none.
  int PointAt(float x, float y) const;
  // The pointer over point `id` (-1: none) this frame, with or without a
  // left press, at `nowMs`.
  FlowClick Pointer(int id, bool pressed, std::uint32_t nowMs);
  int hoveredId() const { return hoveredId_; }
  const std::string& infoCaption() const { return infoCaption_; }
  // The armed point (-1 when none or its time ran out).
  int ArmedId(std::uint32_t nowMs) const { return armedId_ >= 0 && nowMs < armedUntil_ ? armedId_ : -1; }
  double displayedCost() const { return displayedCost_; }

  int currentId() const { return currentId_; }
  int lastId() const { return lastId_; }
  bool Travelled(int a, int b) const;
  // The last route SearchFlowRoot found (for the state dump).
  std::vector<int> lastRoute;
  int lastRouteDistance = -1;

  // Fortune-change indicators (ScChangeFortuneValue).
  struct FortuneIndicator {
    double value = 0;
    std::uint32_t showMs = 0;
  };
  // Index 99 means 1; false for any other index outside the array.
  bool ChangeFortune(int index, double value);
  const FortuneIndicator& fortune(int i) const { return fortune_[static_cast<std::size_t>(i)]; }

  // Points whose state is 2 or more, of one level (negative: all levels).
  int LitCount(int level) const;

  std::string PointFlagName(int id) const;
  std::string ConnectFlagName(int a, int b) const;

 private:
  void ReadKeepOffAndSwitches();
  void WriteCounts();

  FlowLayout layout_;
  FlowChart chart_;
  script::C_FlagStore& flags_;
  FlowMapActions& actions_;
  std::vector<std::vector<int>> restartLists_;  // per level 0 .. highest
  int lowestLevel_ = 0, highestLevel_ = 0;
  // Travelled marks, one byte per (index, connection slot).
  std::vector<std::vector<std::uint8_t>> travelled_;
  int currentId_ = -1, lastId_ = -1;
  bool jumpAble_ = true, deadAble_ = false, allLostAble_ = false;
  std::vector<int> keptOffLevels_, exemptIds_;
  int hoveredId_ = -1;
  std::string infoCaption_;
  int armedId_ = -1;
  std::uint32_t armedUntil_ = 0;
  double displayedCost_ = 0;
  FortuneIndicator fortune_[kFortuneIndicators];
};

// Flag names the map keeps outside the layout's.
inline constexpr char kKeepOffGroupListFlag[] = "E_KeepOffGroupListTxt";
inline constexpr char kKeepOffExpPointListFlag[] = "E_KeepOffExpPointIDListTxt";
inline constexpr char kJumpAbleFlag[] = "E_FlowJumpAble_Jump";
inline constexpr char kDeadAbleFlag[] = "E_FlowJumpAble_dead";
inline constexpr char kAllLostAbleFlag[] = "E_FlowJumpAble_all_lost";

// A comma-separated list of integers as the keep-off flags hold it.
std::vector<int> ParseFlowIdList(std::string_view text);

}  // namespace serenade::game
