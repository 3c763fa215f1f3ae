#pragma once
// Controls: the windows the player works (buttons, check buttons, slides).
// Each keeps a script target ("file?label", in the layer's links) that runs
// when the control is used, an optional mouse-over target, how the target
// runs (jump or call), a state number and the window's click commands.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "window/choices.h"
#include "window/window_layer.h"
#include "window/window_set.h"

namespace serenade::render {
class C_GraphicsDevice;
}

namespace serenade::window {

// "file?label" cut at its first "?" (a search that never matches inside a
// double-byte character); no "?" gives an empty label.
std::pair<std::string_view, std::string_view> SplitTarget(std::string_view target);

// Draws a rectangle (screen pixels from the centre) in `color` on the
// device (nothing without one), with the texture's sub-rectangle when one
// is given.
void DrawWindowRect(render::C_GraphicsDevice* device, float left, float top, float right, float bottom, std::uint32_t color,
                    const platform::gfx::Texture* texture = nullptr, float u0 = 0, float v0 = 0, float u1 = 1,
                    float v1 = 1);
// A colour's alpha multiplied by a window's alpha (0..255).
std::uint32_t FadeColor(std::uint32_t color, std::uint32_t windowAlpha);

class C_ControlLayer : public C_WindowLayer {
 public:
  using TargetMode = WindowServices::TargetMode;
  using C_WindowLayer::C_WindowLayer;

  // "SetButtonEvent": appends file?label to the links, sets the mouse-over
  // target when either of its parts is given, and installs the click
  // callback that runs targets in `mode`.
  void SetEvent(std::string_view file, std::string_view label, std::string_view mouseFile,
                std::string_view mouseLabel, TargetMode mode);
  TargetMode targetMode() const { return mode_; }
  // Used by keys and grids: the control acts as if clicked (unless it is
  // inactive) and returns its state.
  virtual int Activate() { return state_; }
  const std::string& mouseOverTarget() const { return mouseOver_; }
  int controlState() const { return state_; }

 protected:
  // Active, visible, its current picture in use with alpha above 0, in a scene.
  bool Usable() const;
  const WindowFrame& frame() const { return owner_->frame(); }
  C_SceneChoices& choices() const;
  const ChoiceInput& input() const;
  // Back to no target, no mouse-over target, no callback (a new setup).
  void ResetEvent();
  // The click callback with the first link's target (unless the hook is
  // disabled), then the click commands in order.
  void RunClick();
  void RunMouseOver();
  // The window's alpha (0..255) applied to a colour's alpha.
  std::uint32_t Faded(std::uint32_t color) const;

  int state_ = 1;

 private:
  TargetMode mode_ = TargetMode::Jump;
  std::string mouseOver_;
};

}  // namespace serenade::window
