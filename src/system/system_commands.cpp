// The system and menu commands: scene changes and the battle request, the
// end of the game, the system menu and the main menu, the right-click
// target, the skip, auto and message-display toggles, web pages, and the
// commands kept for old scripts that do nothing.
#include <string>
#include <string_view>

#include "base/trace.h"
#include "game/calendar.h"
#include "script/command_table.h"
#include "script/event_main.h"
#include "script/flag_store.h"
#include "system/system_host.h"
#include "window/window_layer.h"
#include "window/window_set.h"

namespace serenade::system {

namespace {

using script::AttributeKind;
using script::CommandArgs;
using script::FlagKind;

// The menu scripts and their labels.
constexpr char kSystemMenuFile[] = "sysmenu.evt";
constexpr char kMenuFirst[] = "*lbl_menu_first";
constexpr char kMenuFirstSelectProg[] = "*lbl_menu_first_selectProg";
constexpr char kMainMenuFile[] = "mainmenu.evt";
constexpr char kMainMenuOutside[] = "*lbl_pageOutside";
constexpr char kBattleSkipFile[] = "battleSkip.evt";

// "３Ｄ", "３ｄ", "２Ｄ", "２ｄ" in Shift-JIS.
constexpr std::string_view kFullWidth3D = "\x82\x52\x82\x63";
constexpr std::string_view kFullWidth3d = "\x82\x52\x82\x84";
constexpr std::string_view kFullWidth2D = "\x82\x51\x82\x63";
constexpr std::string_view kFullWidth2d = "\x82\x51\x82\x84";

std::string Where(const CommandArgs& args) {
  const script::C_EventMain* e = args.executor();
  return e ? LogText(e->currentFile) + " line " + std::to_string(e->currentLine + 1) : std::string("(no script)");
}

SystemHost* Host(const CommandArgs& args) { return args.stage().system; }

// ChangeScene, ChangeSceneBattle: a 3D type hands over to the battle
// through temporary flags and battleSkip.evt; the viewer asks for scene 3.
bool ChangeScene(CommandArgs& args) {
  const std::string type = args.String("type");
  if (type == "3D" || type == "3d" || type == kFullWidth3D || type == kFullWidth3d) {
    script::C_EventMain* e = args.executor();
    script::C_FlagStore* flags = args.stage().flags;
    if (!e || !flags) return true;
    if (const auto map = args.Get("map")) flags->SetString(FlagKind::Temporary, "T_BattleMapFile", *map);
    const auto returnFile = args.Get("return_file");
    flags->SetString(FlagKind::Temporary, "T_BattleReturnFile", returnFile ? *returnFile : e->currentFile);
    flags->SetString(FlagKind::Temporary, "T_BattleReturnLabel", args.String("return_label"));
    const bool gameOver = args.Bool("gameover", false);
    flags->SetNumber(FlagKind::Temporary, "T_BattleIsLoseGameOver", gameOver ? 1 : 0);
    const int floor = args.Int("randomFloor", 0);
    if (floor > 0) flags->SetNumber(FlagKind::Temporary, "T_BattleRandomFloor", floor);
    e->Jump(kBattleSkipFile, "");
  } else if (type == "VIEWER" || type == "viewer") {
    if (SystemHost* host = Host(args)) host->RequestNextScene(kSceneViewer);
  } else if (!(type == "2D" || type == "2d" || type == kFullWidth2D || type == kFullWidth2d)) {
    Trace("%s: %s: the type %s is not a scene; nothing changes", Where(args).c_str(), LogText(args.name()).c_str(),
          LogText(type).c_str());
  }
  return true;
}

bool ExitGame(CommandArgs& args) {
  if (SystemHost* host = Host(args)) host->RequestExit();
  return true;
}

// JumpURL: only http:// and https:// addresses reach the browser, and never
// through a shell. The url is read raw: "/" is not arithmetic here.
bool JumpURL(CommandArgs& args) {
  const std::string url = args.GetRaw("url").value_or("");
  OpenWebPage(Host(args), url, Where(args));
  return true;
}

bool RClickEvent(CommandArgs& args) {
  SystemHost* host = Host(args);
  if (!host) return true;
  RightClickTarget target;
  target.enabled = true;
  target.file = args.String("file");
  target.label = args.String("label");
  target.call = args.Bool("call", false);
  target.updateSave = args.Bool("update_save", true);
  host->SetRightClickTarget(target);
  return true;
}

bool RClickReset(CommandArgs& args) {
  if (SystemHost* host = Host(args)) host->SetRightClickTarget(RightClickTarget{});
  return true;
}

bool SkipOrCtrl(const CommandArgs& args) {
  const script::C_EventScene* scene = args.stage().scene;
  return scene && (scene->skipMode() || scene->ctrlSkipHeld());
}

bool ToggleSkip(CommandArgs& args) {
  if (script::C_EventScene* scene = args.stage().scene) scene->SetSkipMode(!SkipOrCtrl(args));
  return true;
}

bool ToggleAuto(CommandArgs& args) {
  SystemHost* host = Host(args);
  if (!host) return true;
  // Only on when it was off and nothing skips; the mode's typing speed is
  // put in force either way.
  host->SetAutoMode(!host->autoMode() && !SkipOrCtrl(args));
  return true;
}

bool ToggleDispMessage(CommandArgs& args) {
  if (window::C_SceneWindows* windows = args.stage().windows) windows->messageDisplay = !windows->messageDisplay;
  return true;
}

// CallMenu: the system menu over whatever runs; an open choice is closed
// and the menu told so by its label.
bool CallMenu(CommandArgs& args) {
  script::C_EventMain* e = args.executor();
  if (!e) return true;
  if (script::C_FlagStore* flags = args.stage().flags) flags->SetNumber(FlagKind::Temporary, "T_ConfAfterMes", 0);
  const char* label = kMenuFirst;
  if (window::C_SceneWindows* windows = args.stage().windows) {
    window::C_WindowLayer* choice = windows->FindWindow("SEL", 0);
    if (choice && choice->shownFlag) {
      choice->Close(0);
      label = kMenuFirstSelectProg;
    }
  }
  e->MenuCall(kSystemMenuFile, label);
  return true;
}

bool JumpMenu(CommandArgs& args) {
  if (script::C_EventMain* e = args.executor()) e->Jump(kSystemMenuFile, args.String("label", kMenuFirst));
  return true;
}

// JumpMainMenu: the main menu, after the time of day moves on when asked.
bool JumpMainMenu(CommandArgs& args) {
  script::C_EventMain* e = args.executor();
  if (!e) return true;
  if (args.Bool("time_advance", false)) {
    if (script::C_FlagStore* flags = args.stage().flags) flags->SetNumber(FlagKind::Temporary, "T_AutoTimeProg", 1);
    if (game::Calendar* calendar = args.stage().calendar) {
      calendar->AdvanceTimeOfDay();
    } else if (script::C_FlagStore* flags = args.stage().flags) {
      flags->SetNumber(FlagKind::Event, game::kTimeFlag, flags->GetNumber(FlagKind::Event, game::kTimeFlag) + 1);
    }
  }
  e->Jump(kMainMenuFile, args.Int("map_page", 0) != 0 ? kMainMenuOutside : "");
  return true;
}

bool NoEffect(CommandArgs&) { return true; }

}  // namespace

void OpenWebPage(SystemHost* host, std::string_view url, const std::string& where) {
  if (!IsOpenableUrl(url)) {
    Trace("%s: the web address %s is refused: only plain http:// and https:// addresses are opened",
          where.c_str(), LogText(url).c_str());
    return;
  }
  if (!host) return;
  // The browser comes up beside the game: leave full screen first.
  if (!host->windowed()) host->RequestWindowMode(true);
  if (!host->OpenUrl(url)) Trace("%s: the web address %s was not opened", where.c_str(), LogText(url).c_str());
}

void registerCommands(script::CommandTable& table) {
  constexpr AttributeKind kFile = AttributeKind::kScriptFile;
  constexpr AttributeKind kLabel = AttributeKind::kLabel;
  const script::CommandAttributes kChangeScene{
      {{"type"}, {"map"}, {"return_file", kFile}, {"return_label", kLabel}, {"gameover"}, {"randomFloor"}}};
  table.Add("ChangeScene", &ChangeScene, kChangeScene);
  table.Add("ChangeSceneBattle", &ChangeScene, kChangeScene);
  table.Add("ExitGame", &ExitGame, {{}});
  table.Add("JumpURL", &JumpURL, {{{"url"}}});
  table.Add("RClickEvent", &RClickEvent,
            {{{"file", kFile}, {"label", kLabel}, {"call"}, {"update_save"}}});
  table.Add("RClickReset", &RClickReset, {{}});
  table.Add("ToggleSkip", &ToggleSkip, {{}});
  table.Add("ToggleAuto", &ToggleAuto, {{}});
  table.Add("ToggleDispMessage", &ToggleDispMessage, {{}});
  table.Add("CallMenu", &CallMenu, {{}});
  table.Add("JumpMenu", &JumpMenu, {{{"label"}}});
  table.Add("JumpMainMenu", &JumpMainMenu, {{{"time_advance"}, {"map_page"}}});
  for (const char* name : {"SP_ScreenMostTop", "SP_GetScreenMostTop", "SP_DispClock", "SP_GetDispClock", "SP_AutoShake",
                           "SP_GetAutoShake", "ESc_TEST", "DebugCallScr"})
    table.Add(name, &NoEffect, {{}});
}

}  // namespace serenade::system
