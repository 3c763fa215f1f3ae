#pragma once
// The scene's flow map: the map set a DeclareFlowMap builds, the layer that
// draws it on the scene's open-window list and takes the pointer over it,
// and what it asks of the running game (the jump cost from the game's Lua
// function, the executor's jump). The scene's stage owns one; commands and
// Lua functions reach it through the stage context (`flowMap`).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "game/flow_map.h"
#include "layers/layer.h"

namespace serenade::script {
struct StageContext;
}

namespace serenade::game {

class C_SceneFlowMap;

// The map's buttons, each running a label of "openFlowMap.evt".
struct FlowMapButton {
  const char* picture;  // frames side by side, as many as "_sep<n>" says
  const char* label;
};
inline constexpr char kFlowMapScript[] = "openFlowMap.evt";
inline constexpr FlowMapButton kFlowMapButtons[] = {
    {"winBtnSys_sep4.png", "*lbl_ReturnAndSysMenu"},
    {"btn_return_sep2.png", "*lbl_Return"},
    {"btn_selFlowSave_sep3.png", "*lbl_ExecuteDisCntinued"},
    {"winBtnhelp_sep4.png", "*lbl_ExecuteTutorial"},
};
// The view's zoom steps; the map opens at 1.0.
inline constexpr float kFlowViewScales[] = {0.12f, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f};

// Draws the map (background, travelled lines, points, the armed and current
// marks, the buttons) over the screen, and turns the pointer into hovers
// and clicks on the set. A part of the pictures that is missing is left
// out of the drawing (one trace line when the map is declared).
class C_FlowMapLayer final : public render::C_BaseCharaLayer {
 public:
  C_FlowMapLayer(render::LayerHost& host, C_SceneFlowMap& owner);
  ~C_FlowMapLayer() override;

  void Draw() override;
  int PointerInput(const render::PointerState& pointer) override;

  // Screen pixels from the centre to map coordinates, and back.
  float ToMapX(float screenX) const;
  float ToMapY(float screenY) const;
  float viewScale() const { return kFlowViewScales[viewStep_]; }
  int hoveredButton() const { return hoveredButton_; }

 private:
  struct Picture {
    std::string name;
    const platform::gfx::Texture* texture = nullptr;
    float imageWidth = 0, imageHeight = 0, textureWidth = 1, textureHeight = 1, ratioX = 1, ratioY = 1;
  };
  void Hold(Picture& picture, const std::string& name);
  void Release(Picture& picture);
  // A part of the picture (source pixels) over a rectangle centred at
  // (x, y) in design pixels from the screen centre, turned by `angle`.
  void DrawPart(const Picture& picture, float srcLeft, float srcTop, float srcWidth, float srcHeight, float x,
                float y, float width, float height, float angle, std::uint32_t color);
  // The button's rectangle (design pixels, centre and size) and frame count.
  struct ButtonPlace {
    float x = 0, y = 0, width = 0, height = 0;
    int frames = 1;
  };
  ButtonPlace PlaceOf(std::size_t i) const;

  C_SceneFlowMap& owner_;
  Picture background_, parts_;
  Picture buttons_[std::size(kFlowMapButtons)];
  int viewStep_ = 4;
  int hoveredButton_ = -1;
};

class C_SceneFlowMap final : public FlowMapActions {
 public:
  using LayoutLoader = std::function<FlowLayout()>;
  // The host draws the layer; the stage context gives the flags, the
  // executor (jumps, the cost function's Lua host) and the windows (whose
  // open list the map's layer joins). Both outlive this object.
  C_SceneFlowMap(render::LayerHost& host, const script::StageContext& stage,
                 LayoutLoader loader = [] { return LoadFlowLayout(); });
  ~C_SceneFlowMap() override;
  C_SceneFlowMap(const C_SceneFlowMap&) = delete;
  C_SceneFlowMap& operator=(const C_SceneFlowMap&) = delete;

  // DeclareFlowMap: the map is built (again) from the layout and the flags
  // and shown on top of the open windows.
  void Declare();
  // After a game is loaded its event flags are back: the map is declared
  // again from them, but stays hidden (ShowFlowMapTemporary shows it), as
  // a loaded game resumes its story, not the map screen.
  void DeclareAgainAfterLoad();
  // The declared map; null before DeclareFlowMap.
  C_FlowMapSet* set() { return set_.get(); }
  const C_FlowMapSet* set() const { return set_.get(); }
  C_FlowMapLayer* layer() { return layer_.get(); }

  void ShowTemporary();
  void HideTemporary();

  // Pointer input of a frame: whether the map took this frame's press.
  void BeginInput() { pressTaken_ = false; }
  void NotePressTaken() { pressTaken_ = true; }
  bool pressTaken() const { return pressTaken_; }

  // The "flowMap" section of the state dump (null when not declared).
  std::string DumpJson() const;

  // --- FlowMapActions ---
  double JumpCost(int fromId, int toId) override;
  void JumpTo(std::string_view file, std::string_view label) override;

  std::uint32_t Now() const { return host_.Now(); }
  void RunButton(const char* label);

 private:
  void JoinOpenList();
  void LeaveOpenList();

  render::LayerHost& host_;
  const script::StageContext& stage_;
  LayoutLoader loader_;
  std::unique_ptr<C_FlowMapSet> set_;
  std::unique_ptr<C_FlowMapLayer> layer_;
  bool pressTaken_ = false;
  bool costFunctionMissingTraced_ = false;
};

}  // namespace serenade::game
