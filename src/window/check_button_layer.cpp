/*
 * A check button: a four-frame strip in which state_ picks a slice and frame 3 is drawn over it
 * when checked. Setup and SetActive reset the state, HandleInput and Activate toggle checked_ and
 * run the click, and Draw draws the state, the check and the text in that order.
 */
#include "window/check_button_layer.h"

#include "window/button_layer.h"

namespace serenade::window {

using render::Which;

void C_CheckButtonLayer::Setup(int kind, float width, float height, float x, float y, bool drag, bool reuse) {
  // As for buttons, only red, green and blue survive Setup; alpha starts at 0.
  const std::uint32_t rgb = state(Which::Current).color & 0x00FFFFFFu;
  C_WindowLayer::Setup(kind, width, height, x, y, drag, reuse);
  frameSliced_ = false;
  frameVertices_.clear();
  state(Which::Current).color = rgb;
  clickCommands.clear();
  ResetEvent();
  active_ = true;
  state_ = kCheckNormal;
}

void C_CheckButtonLayer::LoadImage(const std::string& file) {
  C_WindowLayer::LoadImage(file);
  // The strip always has four frames: 400 px wide gives 100 px frames.
  frameWidth_ = state(Which::Current).source.width() / 4;
}

void C_CheckButtonLayer::SetActive(bool on) {
  C_WindowLayer::SetActive(on);
  state_ = on ? kCheckNormal : kCheckInactive;
}

std::string C_CheckButtonLayer::DumpFields() const {
  return ",\"state\":" + std::to_string(state_) + ",\"checked\":" + (checked_ ? "true" : "false");
}

int C_CheckButtonLayer::HandleInput(const render::PointerState& p) {
  pointerX_ = p.x;
  pointerY_ = p.y;
  // No input while the layer is not Usable, is inactive, or its frame's runState is 2.
  if (!Usable() || state_ == kCheckInactive || frame().runState == 2) return 0;
  if (clickable) UpdateHover(p);
  if (!HitTest(p.x, p.y)) {
    state_ = kCheckNormal;
    return 0;
  }
  state_ = kCheckHovered;
  if (p.leftPressed) {
    // The toggle happens on the press, so pressing and then moving off still toggles.
    checked_ = !checked_;
    RunClick();
  }
  // A press and a release in one frame (a quick click) report the release.
  if (p.leftReleased) return 2;
  return p.leftPressed ? 1 : 0;
}

int C_CheckButtonLayer::Activate() {
  // Toggles and runs the click as a press would; the state itself is returned unchanged.
  if (state_ == kCheckInactive || !active_) return state_;
  checked_ = !checked_;
  RunClick();
  return state_;
}

void C_CheckButtonLayer::DrawStrip(int frame) {
  render::PictureState& s = state(Which::Current);
  const float u = s.uOffset, width = s.uScale;
  const bool sub = s.subRect;
  // Frame n is the slice starting at n x 0.25.
  const FrameStrip strip = ButtonFrameStrip(4, false, frame);
  s.subRect = true;
  s.uOffset = u + strip.offset * width;
  s.uScale = strip.width * width;
  DrawFrame(s, true);
  s.uOffset = u;
  s.uScale = width;
  s.subRect = sub;
}

void C_CheckButtonLayer::Draw() {
  if (!visible) return;
  const render::PictureState& s = state(Which::Current);
  if (!s.shown || !s.drawEnable) return;
  DrawStrip(state_);
  // The check overlay is drawn after the state frame, and the text after both.
  if (checked_) DrawStrip(3);
  DrawText(Which::Current);
}

}  // namespace serenade::window
