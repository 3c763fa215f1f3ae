#pragma once
// Check buttons ("CHECK", the items of "SELCHK" grids): a four-frame strip
// (inactive, normal, hovered, and the check mark drawn over the base frame
// while checked) and a checked flag that a press toggles. The flag stays
// across opening and closing; only clicks and "SetCheckButtonChecked"
// change it.
#include <string>

#include "window/control_layer.h"

namespace serenade::window {

enum CheckState : int { kCheckInactive = 0, kCheckNormal = 1, kCheckHovered = 2 };

class C_CheckButtonLayer : public C_ControlLayer {
 public:
  using C_ControlLayer::C_ControlLayer;

  void Draw() override;
  int HandleInput(const render::PointerState& pointer) override;
  void SetActive(bool on) override;
  void LoadImage(const std::string& file) override;
  void Setup(int kind, float width, float height, float x, float y, bool draggable, bool reuse) override;
  std::string DumpFields() const override;
  // As a press on it: toggles and runs the target (unless inactive).
  int Activate() override;

  bool checked() const { return checked_; }
  void SetChecked(bool on) { checked_ = on; }
  int frameWidth() const { return frameWidth_; }

 private:
  void DrawStrip(int frame);

  bool checked_ = false;
  int frameWidth_ = 0;
};

}  // namespace serenade::window
