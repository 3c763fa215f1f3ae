#pragma once
// Buttons ("BTN", the items of "SELBTN" grids, the grids' parts): a picture
// strip of up to five frames (normal, hovered, pressed, clicked) chosen by
// the button's state, a click that runs its target, a self-click after the
// pointer rests on it, and dragging with an optional return home.
#include <cstdint>
#include <string>
#include <string_view>

#include "window/control_layer.h"

namespace serenade::window {

// Button states.
enum ButtonState : int { kButtonInactive = 0, kButtonNormal = 1, kButtonHovered = 2, kButtonPressed = 3,
                         kButtonClicked = 4 };

// The frames of a button picture: 5, or the digit 1 to 4 right after
// "_sep" in the name (any other character after "_sep" keeps 5).
int ButtonFrameCount(std::string_view pictureName);

// The part of the strip a frame (0..4) shows: u offset and u width, as
// fractions of the picture. Two frames with "minimum" in the name use the
// narrow variant.
struct FrameStrip {
  float offset = 0, width = 1;
};
FrameStrip ButtonFrameStrip(int frameCount, bool narrow, int frame);

class C_ButtonLayer : public C_ControlLayer {
 public:
  using C_ControlLayer::C_ControlLayer;

  int Update(const render::PointerState* input) override;
  void Draw() override;
  int HandleInput(const render::PointerState& pointer) override;
  void SetActive(bool on) override;
  void LoadImage(const std::string& file) override;
  void Setup(int kind, float width, float height, float x, float y, bool draggable, bool reuse) override;
  std::string DumpFields() const override;

  // Used by keys and grids: unless inactive, clicks as if released on.
  int Activate() override;
  // "ScSetButtonState": the state when the button is active, else 0.
  void SetState(int state);

  int shownFrame() const { return shownFrame_; }
  int frameCount() const { return frameCount_; }
  int frameWidth() const { return frameWidth_; }
  bool narrowFrames() const { return narrow_; }
  bool modeButton() const { return modeButton_; }
  // Moved by a drag (not just pressed); grids leave such an item where it is.
  bool dragMoved() const { return held_ && dragMoved_; }
  bool held() const { return held_; }
  // The grid that owns the button (its page) and the number the grid gave it.
  int ownerPage = -1;
  int infoNo = -1;
  int modeFrame = 1;
  int onmouseTime = 0;  // ms of rest before the self-click; 0 never
  bool onmouseSkipCheck = false;
 private:
  void StartHold(const render::PointerState& p);
  void UpdateHold(const render::PointerState* p);
  void EndHold();
  void Click();

  int shownFrame_ = 1;
  int flashMs_ = 0;
  int frameCount_ = 5;
  int frameWidth_ = 0;
  bool narrow_ = false;
  bool modeButton_ = false;
  int restMs_ = 0;  // the pointer's rest for the self-click
  bool held_ = false, dragMoved_ = false;
  float grabX_ = 0, grabY_ = 0, pressX_ = 0, pressY_ = 0;
};

}  // namespace serenade::window
