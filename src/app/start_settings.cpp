/*
 * Reads the start-up settings from a settings script and keeps the process-wide settings and date
 * table behind getters and setters. A number global read through Required becomes 0 when it is
 * missing or not a number. Optional fields keep their default unless a number is present, and any
 * nonzero number means true. Strings are taken only when the global really is a string.
 */
#include "app/start_settings.h"

#include "script/settings_script.h"

namespace serenade::app {
namespace {

StartupSettings g_startup;
DateTable g_dates;

int Required(const script::C_SettingsState& s, const char* name) {
  return s.IsNumber(name) ? s.Integer(name) : 0;
}
void Optional(const script::C_SettingsState& s, const char* name, bool* value) {
  if (s.IsNumber(name)) *value = s.Integer(name) != 0;
}
// The global is pushed to check its type and then popped, so the Lua stack stays balanced whether
// or not a string was found.
void OptionalString(const script::C_SettingsState& s, const char* name, std::string* value) {
  lua_State* L = s.state();
  lua_getglobal(L, name);
  if (lua_type(L, -1) == LUA_TSTRING) *value = s.String(name);
  lua_pop(L, 1);
}

}  // namespace

StartupSettings ReadStartupSettings(const char* fileName) {
  StartupSettings out;
  script::C_SettingsState s;
  s.RunFile(fileName);
  out.screenWidth = Required(s, "g_Lua_ScreenWidth");
  out.screenHeight = Required(s, "g_Lua_ScreenHeight");
  out.useSolid = Required(s, "g_Lua_UseSolid") != 0;
  out.alwaysMostTop = Required(s, "g_Lua_EnableAlwaysMostTop") != 0;
  out.enableWhenNotActive = Required(s, "g_Lua_EnableWhenNotActive") != 0;
  out.adjustMousePosOuterScreen = Required(s, "g_Lua_AdjustMousePosOuterScreen") != 0;
  out.useGamePad = Required(s, "g_Lua_UseGamePad") != 0;
  out.gamePadType = Required(s, "g_Lua_GamePadType");
  Optional(s, "g_BaseStandCharaByForce", &out.baseStandCharaByForce);
  Optional(s, "g_Lua_SolidCharaInitUseClickMap", &out.solidCharaInitUseClickMap);
  Optional(s, "g_Lua_SolidCharaResetChangeFile", &out.solidCharaResetChangeFile);
  Optional(s, "g_Lua_ContinuedSaveAfterExitDialog", &out.continuedSaveAfterExitDialog);
  OptionalString(s, "g_AutoHistoryMarkFileName", &out.autoHistoryMarkFileName);
  OptionalString(s, "g_AutoHistoryMarkFileExt", &out.autoHistoryMarkFileExt);
  return out;
}

// The reference points to the single global, so holders see any later SetStartup values.
const StartupSettings& Startup() { return g_startup; }
void SetStartup(const StartupSettings& settings) { g_startup = settings; }
const DateTable& Dates() { return g_dates; }
void SetDates(const DateTable& dates) { g_dates = dates; }

}  // namespace serenade::app
