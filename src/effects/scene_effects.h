#pragma once
// The screen effects of a scene as scripts drive them: "Set2DEffect" and
// "Stop2DEffect" on the scene's effect layer (StageContext::effect),
// "Quake" shaking whole groups of layers, and three Lua functions of a
// magic-eye feature that change nothing. Also the effect's part in a game
// save: what to keep and how to put it back.
#include "effects/effect_layer.h"

namespace serenade::script {
class CommandTable;
class LuaApi;
struct StageContext;
}  // namespace serenade::script

namespace serenade::render::effects {

void registerCommands(script::CommandTable& table);
void registerLuaFunctions(script::LuaApi& api);

// The effect a game save keeps: kind -1 and inactive when the scene has no
// effect layer or the layer shows nothing.
EffectRecord CaptureEffect(const script::StageContext& stage);
// Starts the saved effect again (fading in over 100 ms) and puts the layer
// back in its drawing group of the open-window list; an inactive record
// changes nothing.
void RestoreEffect(const script::StageContext& stage, const EffectRecord& record);

// Joins the layer to the scene's open-window list at its draw-order key:
// out of the list if there, appended, and the list sorted stably by key / 10.
void JoinOpenWindows(const script::StageContext& stage, C_2DFXLayer& layer);

}  // namespace serenade::render::effects
