#pragma once
// The scene's solid characters: the array of standing-character layers
// (one per page), the event-picture holder and the scene switches they
// read. The scene's stage owns one set and puts it in its stage context
// for the Lua functions, and calls its pointer input, update and draw each
// frame.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "solid/solid_chara_layer.h"

namespace serenade::script {
class C_FlagStore;
class LuaApi;
}  // namespace serenade::script

namespace serenade::render {

class C_SolidCharaSet {
 public:
  C_SolidCharaSet(LayerHost& host, SolidSceneHost& scene, const SolidSettings& settings);
  ~C_SolidCharaSet();
  C_SolidCharaSet(const C_SolidCharaSet&) = delete;
  C_SolidCharaSet& operator=(const C_SolidCharaSet&) = delete;

  // Replaces the array by `count` new layers, layer i on page i.
  void Init(int count);
  bool hasArray() const { return initialised_; }
  // Null for a page outside the array (or before Init).
  C_SolidCharaLayer* Page(int page);
  std::vector<std::unique_ptr<C_SolidCharaLayer>>& charas() { return charas_; }
  C_SolidEventLayer& event() { return event_; }
  SolidSceneState& sceneState() { return sceneState_; }
  const SolidSettings& settings() const { return settings_; }
  LayerHost& layerHost() { return host_; }
  SolidSceneHost& scene() { return scene_; }

  // Pointer input for the characters, topmost (last page) first; the first
  // non-zero result stops the pass and is returned.
  int PointerInput(const PointerState& pointer);
  // Updates every character and the event holder; the sum of busy masks.
  int FrameUpdate();
  // Each character (or, while shown, the event holder in their place)
  // drawn into the capture target and composited over the screen.
  void Draw();

  // The solid layers for the automation dump: a JSON array of objects
  // with page, model (UTF-8), vertex count and whether a vertex is off its
  // rest position.
  std::string DumpJson() const;

 private:
  LayerHost& host_;
  SolidSceneHost& scene_;
  SolidSettings settings_;
  SolidSceneState sceneState_;
  bool initialised_ = false;
  std::vector<std::unique_ptr<C_SolidCharaLayer>> charas_;
  C_SolidEventLayer event_;
};

// One character drawn the way the scene composes it: into the cleared
// capture target under the 3D projection, then the capture over the
// screen in white (nothing without a device).
void DrawSolidComposited(C_GraphicsDevice* device, C_SolidCharaLayer& layer);

// The settings from the start-up values (globalData.lua) and the scene's
// sequence bases (g_Lua_WindowSequenceBase_<kind> of scriptSettings.lua;
// "SolidChara", 100 when absent).
SolidSettings MakeSolidSettings(bool useSolid, bool initUseClickMap, bool resetChangeFile,
                                const std::map<std::string, int>& sequenceBases);

// The player's setting S_IsShake as a scene host answers ShakeEnabled:
// "f" (or the number 0) turns the sway off; absent (or no store) is on.
bool ShakeSettingOn(const script::C_FlagStore* flags);

namespace solid {
void registerLuaFunctions(script::LuaApi& api);
}  // namespace solid

}  // namespace serenade::render
