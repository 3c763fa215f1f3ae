#pragma once
// The start-up settings of globalData.lua and the story calendar of
// datesTable.lua, each read once in a throw-away Lua state.
#include <array>
#include <cstdint>
#include <string>

#include "game/calendar.h"

namespace serenade::app {

struct StartupSettings {
  // Required keys: absent or not a number reads as 0 (false).
  int screenWidth = 0;
  int screenHeight = 0;
  bool useSolid = false;
  bool alwaysMostTop = false;
  bool enableWhenNotActive = false;
  bool adjustMousePosOuterScreen = false;
  bool useGamePad = false;
  int gamePadType = 0;
  // Optional keys keep these defaults when absent or of another kind.
  bool baseStandCharaByForce = false;
  bool solidCharaInitUseClickMap = false;
  bool solidCharaResetChangeFile = true;
  bool continuedSaveAfterExitDialog = false;
  std::string autoHistoryMarkFileName;  // Shift-JIS
  std::string autoHistoryMarkFileExt;
};

// Runs the file through the file layer; a missing or failing file leaves
// every value at its default (the failure is traced).
StartupSettings ReadStartupSettings(const char* fileName = "globalData.lua");

// The story calendar's date table (game/calendar.h) is read at start-up
// with game::LoadDateTable and kept here for the game program.
using game::DateTable;

// The values read at start-up, for the parts that use them.
const StartupSettings& Startup();
void SetStartup(const StartupSettings& settings);
const DateTable& Dates();
void SetDates(const DateTable& dates);

}  // namespace serenade::app
