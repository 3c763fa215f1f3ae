#pragma once
// The sound player's event commands and Lua functions, registered into the
// executor's tables from here. They act on the stage context's player
// (StageContext::sound) and do nothing while there is none.
namespace serenade::script {
class CommandTable;
class LuaApi;
}  // namespace serenade::script

namespace serenade::audio {

// PlayBGM, StopBGM, PropBGM, GetPlayingBGMState, PlaySE, StopSE, StopAllSE,
// PropSE.
void registerCommands(script::CommandTable& table);

// ScPlayBGM, ScStopBGM, ScVolumeBGM, ScCrossFadeBGM, ScPlaySE, ScStopSE,
// ScStopAllSE, ScVolumeSE, ScGetSELength, ScGetSEMillLength.
void registerLuaFunctions(script::LuaApi& api);

}  // namespace serenade::audio
