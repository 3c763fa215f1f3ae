/*
 * Runs Lua settings files in a throw-away state and reads their globals through raw access, so
 * reading never calls a metamethod. Each global reader pushes the value, converts it and pops it
 * again, leaving the stack as it found it. ReadExecutorSettings and ReadSceneScriptSettings each
 * create a C_SettingsState, run the file and take fields, keeping a default where a value is
 * optional. RunProgramFiles instead runs the program files on the host's line thread, which
 * outlives the call.
 */
#include "script/settings_script.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/trace.h"
#include "script/lua_host.h"
#include "script/lua_sandbox.h"

namespace serenade::script {
namespace {

// More difference groups than any game has; a larger count in the settings
// is a typing mistake and would only cost memory.
constexpr int kMaxEcgGroups = 1000;

// Reached only for an error raised outside a protected call; the error object is at the stack top,
// and the process stops here instead of returning into Lua.
int Panic(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  Trace("Lua settings: unprotected error: %s", message ? LogText(message).c_str() : "(no message)");
  std::abort();
}

// Pushes the global without consulting metatables, so reading can never
// run script code or raise an error.
void PushGlobalRaw(lua_State* L, const char* name) {
  // The key goes on the stack first; lua_rawget replaces it with the value, so each caller pops
  // exactly one slot.
  lua_pushstring(L, name);
  lua_rawget(L, LUA_GLOBALSINDEX);
}

}  // namespace

// Clamping comes before the cast because converting an out-of-range double to int is undefined;
// for example 3.9 gives 3, -3.9 gives -3 and 1e12 gives INT_MAX.
int ClampToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// Same rule at 64 bits: INT64_MAX is not exactly representable as a double, so the bound is
// written as 2^63 itself, and -2^63 equals INT64_MIN exactly.
std::int64_t ClampToInt64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is the first double beyond the range.
  if (value >= 9223372036854775808.0) return INT64_MAX;
  if (value <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(value);
}

// Without a state no reader could run, so a failed creation is fatal.
C_SettingsState::C_SettingsState(LuaLimitSettings limits) : limits_(std::move(limits)) {
  L_ = limits_.NewState();
  if (!L_) {
    Trace("Lua: a settings state could not be created");
    std::abort();
  }
  // Installed before the libraries are opened, so an error while opening them also lands in Panic.
  lua_atpanic(L_, Panic);
  OpenGameLibraries(L_);
}

C_SettingsState::~C_SettingsState() { lua_close(L_); }

bool C_SettingsState::RunFile(std::string_view fileName) {
  const bool ok = RunLuaFile(L_, fileName) == 0;
  // Drops whatever the run left (an error message or returned values), so the readers always start
  // on an empty stack.
  lua_settop(L_, 0);
  return ok;
}

int C_SettingsState::Integer(const char* name) const { return ReadGlobalInteger(L_, name); }
bool C_SettingsState::Boolean(const char* name) const { return ReadGlobalBoolean(L_, name); }
std::string C_SettingsState::String(const char* name) const { return ReadGlobalString(L_, name); }
double C_SettingsState::Number(const char* name) const { return ReadGlobalNumber(L_, name); }
bool C_SettingsState::IsNumber(const char* name) const { return GlobalIsNumber(L_, name); }
bool C_SettingsState::IsTable(const char* name) const { return GlobalIsTable(L_, name); }

// A value that is neither a number nor a numeric string converts to 0, so a missing global reads
// as 0.
int ReadGlobalInteger(lua_State* L, const char* name) { return ClampToInt(ReadGlobalNumber(L, name)); }

bool ReadGlobalBoolean(lua_State* L, const char* name) {
  PushGlobalRaw(L, name);
  // Lua truthiness: only nil and false give false, so a setting written as 0 reads as true.
  const bool value = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return value;
}

std::string ReadGlobalString(lua_State* L, const char* name) {
  PushGlobalRaw(L, name);
  std::size_t length = 0;
  // lua_isstring also accepts numbers; lua_tolstring then converts only the pushed copy, and the
  // length keeps embedded NUL bytes.
  const char* text = lua_isstring(L, -1) ? lua_tolstring(L, -1, &length) : nullptr;
  std::string value = text ? std::string(text, length) : std::string();
  lua_pop(L, 1);
  return value;
}

double ReadGlobalNumber(lua_State* L, const char* name) {
  PushGlobalRaw(L, name);
  // A numeric string such as "12" gives 12; anything else gives 0.
  const double value = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return value;
}

bool GlobalIsNumber(lua_State* L, const char* name) {
  PushGlobalRaw(L, name);
  // Distinguishes 5 from "5", which ReadGlobalNumber would treat alike.
  const bool value = lua_type(L, -1) == LUA_TNUMBER;
  lua_pop(L, 1);
  return value;
}

bool GlobalIsTable(lua_State* L, const char* name) {
  PushGlobalRaw(L, name);
  const bool value = lua_istable(L, -1);
  lua_pop(L, 1);
  return value;
}

std::vector<std::string> ReadGlobalStringList(lua_State* L, const char* name) {
  std::vector<std::string> values;
  PushGlobalRaw(L, name);
  if (lua_istable(L, -1)) {
    lua_pushnil(L);
    // With the table at -2 and the previous key at -1, lua_next leaves the key at -2 and the value
    // at -1; popping only the value keeps the key for the next step.
    while (lua_next(L, -2) != 0) {
      const int type = lua_type(L, -1);
      if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        // Converting the value in place is safe; only a converted key
        // would confuse the walk.
        std::size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        values.emplace_back(text, length);
      }
      lua_pop(L, 1);
    }
  }
  // Pops the table, or whatever non-table value was pushed, so this pop is needed on both
  // branches.
  lua_pop(L, 1);
  return values;
}

std::vector<double> ReadGlobalNumberList(lua_State* L, const char* name) {
  std::vector<double> values;
  PushGlobalRaw(L, name);
  if (lua_istable(L, -1)) {
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      // lua_isnumber also accepts numeric strings, so "1.5" in the table is read as 1.5.
      if (lua_isnumber(L, -1)) values.push_back(lua_tonumber(L, -1));
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  return values;
}

std::vector<SettingsValue> ReadGlobalValueList(lua_State* L, const char* name) {
  std::vector<SettingsValue> values;
  PushGlobalRaw(L, name);
  if (lua_istable(L, -1)) {
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      // The slot is added before the type test so that values of other types still hold their
      // position.
      SettingsValue& value = values.emplace_back();
      const int type = lua_type(L, -1);
      if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        value.number = lua_tonumber(L, -1);  // 0 for a string that is not a number
        std::size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);  // converts the value, never the key
        value.text.assign(text, length);
      }
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  return values;
}

ExecutorSettings ReadExecutorSettings(const char* fileName) {
  ExecutorSettings settings;
  C_SettingsState state;
  state.RunFile(fileName);  // a missing file leaves every default
  lua_State* L = state.state();
  settings.carryNumberNames = ReadGlobalStringList(L, "g_FlagAdjustTempToEventNum");
  settings.carryStringNames = ReadGlobalStringList(L, "g_FlagAdjustTempToEventStr");
  // Only a number value replaces the default of 80; a numeric string leaves it.
  if (GlobalIsNumber(L, "g_ECG_GroupCount")) settings.ecgGroupCount = ReadGlobalInteger(L, "g_ECG_GroupCount");
  if (settings.ecgGroupCount < 0) settings.ecgGroupCount = 0;
  // For example, -5 becomes 0 without a trace, while 5000 is traced and read as 1000 groups.
  if (settings.ecgGroupCount > kMaxEcgGroups) {
    Trace("%s: g_ECG_GroupCount %d is more than %d groups; %d are read", fileName, settings.ecgGroupCount,
          kMaxEcgGroups, kMaxEcgGroups);
    settings.ecgGroupCount = kMaxEcgGroups;
  }
  settings.ecgDiffLists.resize(static_cast<std::size_t>(settings.ecgGroupCount));
  for (int g = 0; g < settings.ecgGroupCount; ++g) {
    char name[32];
    // Group 7 reads "g_ECGdiffList_vg07"; group 123 reads "g_ECGdiffList_vg123", which still fits
    // the buffer.
    std::snprintf(name, sizeof(name), "g_ECGdiffList_vg%02d", g);
    settings.ecgDiffLists[static_cast<std::size_t>(g)] = ReadGlobalStringList(L, name);
  }
  return settings;
}

SceneScriptSettings ReadSceneScriptSettings(const char* fileName) {
  SceneScriptSettings s;
  C_SettingsState state;
  state.RunFile(fileName);
  lua_State* L = state.state();

  // Read without a type test, so a missing global overwrites the default: soundBufFirst and
  // soundBufEnd become 0, not -1.
  s.isSkipMode = ReadGlobalBoolean(L, "g_Scr_IsSkipMode");
  s.isSkipWaitTime = ReadGlobalBoolean(L, "g_Scr_IsSkipWaitTime");
  s.isSkipSkipStopSpecialText = ReadGlobalBoolean(L, "g_Scr_IsSkipSkipStopSpecialText");
  s.isAutoMode = ReadGlobalBoolean(L, "g_Scr_IsAutoMode");
  s.autoModeTimeFast = ReadGlobalInteger(L, "g_Scr_AutoModeTime_FAST");
  s.autoModeTimeMid = ReadGlobalInteger(L, "g_Scr_AutoModeTime_MID");
  s.autoModeTimeSlow = ReadGlobalInteger(L, "g_Scr_AutoModeTime_SLOW");
  s.isAutoModeTimeType = ReadGlobalInteger(L, "g_Scr_IsAutoModeTimeType");
  s.soundBufFirst = ReadGlobalInteger(L, "g_Scr_SoundBufFirst");
  s.soundBufEnd = ReadGlobalInteger(L, "g_Scr_SoundBufEnd");
  if (GlobalIsNumber(L, "g_Scr_SlipDamageTime")) s.slipDamageTime = ReadGlobalInteger(L, "g_Scr_SlipDamageTime");

  // The two lists differ: BaseChara and Effect have only a sequence base. A map gets an entry only
  // for a number value, so an absent key means the setting was not given.
  static constexpr const char* kReserveKinds[] = {"SolidChara", "Button", "CheckButton",   "Message",      "Select",
                                                  "Plain",      "Slide",  "SelectButtons", "SelectChecks", "Table"};
  static constexpr const char* kSequenceKinds[] = {"SolidChara", "BaseChara", "Button",        "CheckButton",
                                                   "Message",    "Select",    "Plain",         "Slide",
                                                   "SelectButtons", "SelectChecks", "Table", "Effect"};
  for (const char* kind : kReserveKinds) {
    const std::string key = std::string("g_Lua_WindowReserve_") + kind;
    if (GlobalIsNumber(L, key.c_str())) s.windowReserve[kind] = ReadGlobalInteger(L, key.c_str());
  }
  for (const char* kind : kSequenceKinds) {
    const std::string key = std::string("g_Lua_WindowSequenceBase_") + kind;
    if (GlobalIsNumber(L, key.c_str())) s.windowSequenceBase[kind] = ReadGlobalInteger(L, key.c_str());
  }
  // Keys "g_Lua_TextChangeColor0" to "g_Lua_TextChangeColor9"; an entry stays empty unless its
  // value is a number.
  for (int i = 0; i < 10; ++i) {
    const std::string key = "g_Lua_TextChangeColor" + std::to_string(i);
    if (GlobalIsNumber(L, key.c_str())) s.textChangeColor[static_cast<std::size_t>(i)] = ReadGlobalInteger(L, key.c_str());
  }
  for (int row = 0; row < 10; ++row) {
    char key[40];
    // Rows 0 to 8 read "g_CharaDiffPosChara00" to "g_CharaDiffPosChara08"; row 9 reads
    // "g_CharaDiffPosChara99".
    std::snprintf(key, sizeof(key), "g_CharaDiffPosChara%02d", row < 9 ? row : 99);
    s.charaDiffPosRows[static_cast<std::size_t>(row)] = ReadGlobalNumberList(L, key);
  }
  s.charaDiffPos = ReadGlobalNumberList(L, "g_CharaDiffPos");
  return s;
}

int RunProgramFiles(C_LuaHost& host) {
  lua_State* T = host.FreshThread(LuaThread::Line);
  // Without a line thread no file runs and the count is 0.
  if (!T) return 0;
  int succeeded = 0;
  for (const char* file : kProgramFiles) {
    // Each file is measured from its own base, so one file's leftovers never reach the next.
    const int base = lua_gettop(T);
    if (RunLuaFile(T, file) == 0) ++succeeded;
    lua_settop(T, base);  // drop an error message, keep a running line's frame
  }
  return succeeded;
}

}  // namespace serenade::script
