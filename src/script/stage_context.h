#pragma once
// The stage context: the parts of the running scene that event commands
// and Lua functions act on, gathered in one object. The scene's stage
// builds it and binds it to the executor (C_EventMain::BindStage); command
// handlers read it from their CommandArgs (args.stage()), Lua functions
// from the Lua state they run on (StageOf(L), script/lua_api.h). Nothing
// here is process-wide: two executors with two stages do not meet.
//
// Every member is a pointer to a forward-declared class, so this header
// sits low in the stack (the script engine) and a module can hold the
// context without including the modules above it; each module reads only
// the members whose headers it may include (docs/architecture.md). A null
// member is a part the scene does not have: handlers do nothing then.
namespace serenade {
namespace script {
class C_EventMain;
class C_EventScene;
class C_FastVariables;
class C_FlagStore;
namespace flags {
class SavedFlagReader;
}  // namespace flags
}  // namespace script
namespace audio {
class C_SoundPlayer;
}
namespace window {
class C_MessageHistory;
class C_SceneWindows;
}  // namespace window
namespace render {
class C_2DFXLayer;
class C_ScenePictures;
class C_SolidCharaSet;
}  // namespace render
namespace movie {
class C_MoviePlayer;
}
namespace app {
class PadDialogHook;
}
namespace game {
class Calendar;
struct Catalogues;
class Party;
class C_SceneFlowMap;
}  // namespace game
namespace system {
class SystemHost;
}

namespace script {

struct StageContext {
  // The executor running the script and the flag store it owns.
  C_EventMain* executor = nullptr;
  C_FlagStore* flags = nullptr;
  // The scene as the executor sees it, and its fast variables.
  C_EventScene* scene = nullptr;
  C_FastVariables* fast = nullptr;
  // What the scene shows and plays.
  window::C_SceneWindows* windows = nullptr;
  render::C_ScenePictures* pictures = nullptr;
  render::C_SolidCharaSet* solids = nullptr;
  audio::C_SoundPlayer* sound = nullptr;
  // The scene's screen-effect layer (rain, fog).
  render::C_2DFXLayer* effect = nullptr;
  // The program's movie player.
  movie::C_MoviePlayer* movie = nullptr;
  // Event flags of stored games, read without loading one (the save
  // module supplies the reader; without it the functions read 0 and "").
  flags::SavedFlagReader* savedFlags = nullptr;
  // The pad-assignment dialog (the dialog windows supply it; without it
  // ScOpenKeyPadConfDialog is refused with a trace line).
  app::PadDialogHook* padDialog = nullptr;
  // The story calendar with its character places, and the item and
  // keyword catalogues (the game program's, for every scene).
  game::Calendar* calendar = nullptr;
  game::Catalogues* catalogues = nullptr;
  // The party's members and skills (the program keeps one for the run).
  game::Party* party = nullptr;
  // What the system and menu commands ask of the scene and the program
  // (next scene, exit, right-click target, auto mode, web pages).
  system::SystemHost* system = nullptr;
  // The message history and its add and lock switches (the program keeps
  // one for the run; the history window shows it).
  window::C_MessageHistory* history = nullptr;
  // The scene's flow map (declared by DeclareFlowMap; the stage owns it).
  game::C_SceneFlowMap* flowMap = nullptr;

  // The modules still to come each add their part here the same way (a
  // forward declaration above, a pointer below, filled in by the stage):
  // game saves and system data.
};

// The context of no scene: every part null.
const StageContext& NoStage();

}  // namespace script
}  // namespace serenade
