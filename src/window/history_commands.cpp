// The commands and Lua functions of the message history: its two switches
// and opening and closing its window.
#include "script/command_table.h"
#include "script/lua_api.h"
#include "window/history_window.h"
#include "window/message_history.h"
#include "window/window_set.h"

namespace serenade::window {
namespace {

using script::CommandArgs;

C_HistoryWindowLayer* WindowOf(const script::StageContext& stage) {
  return stage.windows ? HistoryWindow(*stage.windows) : nullptr;
}

// Each attribute that is present sets its switch: on for "true", "TRUE" or
// "True", off for anything else.
bool HistorySetting(CommandArgs& args) {
  C_MessageHistory* history = args.stage().history;
  if (!history) return true;
  if (args.Has("lock")) history->SetLock(args.Bool("lock", false));
  if (args.Has("add")) history->SetAdd(args.Bool("add", false));
  return true;
}

bool DispHistory(CommandArgs& args) {
  if (C_HistoryWindowLayer* w = WindowOf(args.stage())) w->OpenHistory();
  return true;
}

void DoOpen(const script::StageContext& stage) {
  if (C_HistoryWindowLayer* w = WindowOf(stage)) w->OpenHistory();
}

void DoClose(const script::StageContext& stage) {
  if (C_HistoryWindowLayer* w = WindowOf(stage)) w->CloseHistory();
}

int ScOpenHistory(lua_State* L) {
  DoOpen(script::StageOf(L));
  return script::PushZero(L);
}

int ScCloseHistory(lua_State* L) {
  DoClose(script::StageOf(L));
  return script::PushZero(L);
}

}  // namespace

void registerHistoryCommands(script::CommandTable& table) {
  table.Add("HistorySetting", HistorySetting);
  table.Add("DispHistory", DispHistory);
}

void registerHistoryLuaFunctions(script::LuaApi& api) {
  api.Add("ScOpenHistory", ScOpenHistory);
  api.Add("ScCloseHistory", ScCloseHistory);
}

}  // namespace serenade::window
