#include "app/modules.h"

#include "app/input_functions.h"
#include "audio/sound_api.h"
#include "effects/scene_effects.h"
#include "game/calendar_functions.h"
#include "game/catalogue_functions.h"
#include "game/flow_map_api.h"
#include "game/party_api.h"
#include "movie/movie_player.h"
#include "picture/scene_pictures.h"
#include "script/event_main.h"
#include "script/flag_functions.h"
#include "script/lua_api.h"
#include "solid/solid_scene.h"
#include "system/system_host.h"
#include "window/window_set.h"

namespace serenade::app {

// A new module adds its line to each list it has names for (see "Adding a
// module" in docs/architecture.md). A name registered twice aborts at
// start-up: every name has one owner.

void RegisterAllCommands(script::CommandTable& table) {
  script::event::registerCommands(table);
  audio::registerCommands(table);
  window::registerCommands(table);
  render::picture::registerCommands(table);
  render::effects::registerCommands(table);
  movie::registerCommands(table);
  game::calendar::registerCommands(table);
  game::party::registerCommands(table);
  game::flowmap::registerCommands(table);
  // ExitConfirm, DispConfig, DispSound, DispHelp, HideConfig, HideSound,
  // CallLoad, ResetTitle and AllDispClose come with the dialogs and the
  // game saves they need.
  system::registerCommands(table);
}

void RegisterAllLuaFunctions(script::LuaApi& api) {
  script::flags::registerLuaFunctions(api);
  script::event::registerLuaFunctions(api);
  window::registerLuaFunctions(api);
  render::picture::registerLuaFunctions(api);
  render::solid::registerLuaFunctions(api);
  render::effects::registerLuaFunctions(api);
  audio::registerLuaFunctions(api);
  input::registerLuaFunctions(api);
  game::calendar::registerLuaFunctions(api);
  game::catalogue::registerLuaFunctions(api);
  game::party::registerLuaFunctions(api);
  game::flowmap::registerLuaFunctions(api);
  system::registerLuaFunctions(api);
}

// Save sections: each module that keeps state in a game save will register
// its section (its records and how to restore them) in a list here, next to
// its commands and functions, once the save module defines what a section
// is. None is registered yet. The screen effect's section is ready for it
// ("2DFXFata"): render::effects::CaptureEffect(stage) gives the effect
// record of a game save, render::effects::WriteEffectRecord(record) its 18
// value lines, ReadEffectRecord(lines, &record) reads them back
// (effects/effect_record.h), and render::effects::RestoreEffect(stage,
// record) puts it back (effects/scene_effects.h). The calendar's and the catalogues' state is
// all event flags (E_COMMON_DATE_NO, E_COMMON_TIME, E_HasItem[n], the
// keyword flags), saved with the others; once a game's event flags are
// back, its section must rebuild today's character places
// (game::Calendar::RebuildPlacesForToday). The party's state the story sees
// is event flags as well (E_S_Ally_*[0], E_SKL_Able_Cha%d_*,
// E_S_Ally_Feel[n]); once they are back, its section must restore the
// party from them (game::Party::RestoreAfterLoad; a succession load
// game::Party::RestoreLearnedMarks). The flow map's state is event flags
// too (point states, travelled connections, current and last point,
// keep-off lists, jump switches); once a game's flags are back, its section
// must declare the scene's map again from them
// (game::C_SceneFlowMap::DeclareAgainAfterLoad, from the stage context's
// flowMap).

}  // namespace serenade::app
