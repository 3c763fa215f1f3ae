#pragma once
// Settings scripts: Lua files of tables and tuning values that a reader
// runs in a throw-away state and then picks globals from. Readers never
// raise a Lua error and never report a wrong type: a missing value reads as
// 0, false or an empty string, and where a type is tested the test only
// decides whether the value is taken (the engine default is kept).
#include <lua.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/lua_limits.h"

namespace serenade::script {

// A fresh state with the game's library set, under the limits of the
// game's states (lua_limits.h), closed when the object goes away, so
// nothing of a settings file survives its reader.
class C_SettingsState {
 public:
  explicit C_SettingsState(LuaLimitSettings limits = {});
  ~C_SettingsState();
  C_SettingsState(const C_SettingsState&) = delete;
  C_SettingsState& operator=(const C_SettingsState&) = delete;

  lua_State* state() const { return L_; }

  // RunLuaFile on this state; false when the file is missing or failed
  // (already reported). The stack is cleared either way.
  bool RunFile(std::string_view fileName);

  // Shorthands for the global readers below.
  int Integer(const char* name) const;
  bool Boolean(const char* name) const;
  std::string String(const char* name) const;
  double Number(const char* name) const;
  bool IsNumber(const char* name) const;
  bool IsTable(const char* name) const;

 private:
  LuaLimits limits_;
  lua_State* L_;
};

// Global readers for any state (raw access: metatables are not consulted).
// Integers truncate towards zero and are clamped to the int range (NaN
// reads as 0). Numeric strings convert as Lua converts them.
int ReadGlobalInteger(lua_State* L, const char* name);
bool ReadGlobalBoolean(lua_State* L, const char* name);  // any value but nil and false is true
std::string ReadGlobalString(lua_State* L, const char* name);  // numbers as Lua writes them
double ReadGlobalNumber(lua_State* L, const char* name);
bool GlobalIsNumber(lua_State* L, const char* name);  // a number value, not a numeric string
bool GlobalIsTable(lua_State* L, const char* name);

// The values of a global table in the order of the table walk: strings and
// numbers (as text); other values are skipped. Empty when not a table.
std::vector<std::string> ReadGlobalStringList(lua_State* L, const char* name);
// Number values, or numeric strings, converted; other values skipped.
std::vector<double> ReadGlobalNumberList(lua_State* L, const char* name);

// One value of a data table read position by position (item and keyword
// catalogues): its number as Lua converts it (a numeric string converts,
// anything else is 0) and its text (a number as Lua writes it; anything but
// a string or a number is "").
struct SettingsValue {
  double number = 0;
  std::string text;
};
// Every value of a global table in the order of the table walk. Values of
// other types keep their place (0 and ""), so that the position of each
// field in a flat record list stays what the author wrote. Empty when the
// global is not a table.
std::vector<SettingsValue> ReadGlobalValueList(lua_State* L, const char* name);

// Clamped truncation of a Lua number to int (NaN gives 0).
int ClampToInt(double value);
// The same to 64 bits, for values kept in a field of their own width.
std::int64_t ClampToInt64(double value);

// What the executor's initialisation takes from scriptSettings.lua.
struct ExecutorSettings {
  std::vector<std::string> carryNumberNames;  // g_FlagAdjustTempToEventNum
  std::vector<std::string> carryStringNames;  // g_FlagAdjustTempToEventStr
  int ecgGroupCount = 80;                     // g_ECG_GroupCount, when a number
  std::vector<std::vector<std::string>> ecgDiffLists;  // g_ECGdiffList_vg%02d, one per group
};
ExecutorSettings ReadExecutorSettings(const char* fileName = "scriptSettings.lua");

// What the first scene's initialisation takes from scriptSettings.lua for
// the script engine and its neighbours. Pacing values are stored whatever
// their type; optional entries are set only when the value is a number.
struct SceneScriptSettings {
  bool isSkipMode = false;
  bool isSkipWaitTime = false;
  bool isSkipSkipStopSpecialText = false;
  bool isAutoMode = false;
  int autoModeTimeFast = 0;
  int autoModeTimeMid = 0;
  int autoModeTimeSlow = 0;
  int isAutoModeTimeType = 0;
  int soundBufFirst = -1;  // -1 until read
  int soundBufEnd = -1;
  int slipDamageTime = 2000;
  // g_Lua_WindowReserve_<kind> and g_Lua_WindowSequenceBase_<kind>, keyed
  // by <kind> ("Button", "Message", ...).
  std::map<std::string, int> windowReserve;
  std::map<std::string, int> windowSequenceBase;
  std::array<std::optional<int>, 10> textChangeColor;  // g_Lua_TextChangeColor%d
  // Standing-character difference positions: row k from
  // g_CharaDiffPosChara%02d (k = 0..8, row 9 from 99), the flat list of
  // numbers as given; g_CharaDiffPos likewise.
  std::array<std::vector<double>, 10> charaDiffPosRows;
  std::vector<double> charaDiffPos;
};
SceneScriptSettings ReadSceneScriptSettings(const char* fileName = "scriptSettings.lua");

// The program files run on the line thread at every event-script load, in
// this order.
inline constexpr std::array<const char*, 4> kProgramFiles = {"eventProg.lua", "globalData.lua",
                                                            "simuParamTable.lua", "culculate.lua"};

class C_LuaHost;
// Clears the line thread's stack (mending it first when a dead or
// suspended line left it unusable) and runs the program files on it; a
// failing file is reported and the next one still runs. Returns how many
// ran without error.
int RunProgramFiles(C_LuaHost& host);

}  // namespace serenade::script
