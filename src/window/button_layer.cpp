/*
 * Turns a picture name into a frame count and each button state into a horizontal slice of the
 * strip, and runs one button's life: Setup and LoadImage reset it and read the strip, HandleInput
 * moves state_ through normal, hovered, pressed and clicked, and Update picks the shown frame from
 * a click flash, the mode frame of skip and auto buttons, or the state. A press starts a hold;
 * moving more than a pixel turns it into a drag, which is published as choices().dragged so
 * another button can take the drop, and EndHold settles the final position. Draw narrows the
 * picture's u range to the chosen slice only while drawing.
 */
#include "window/button_layer.h"

#include <algorithm>
#include <cmath>

#include "base/sjis.h"
#include "window/choices.h"

namespace serenade::window {

using render::Which;

int ButtonFrameCount(std::string_view name) {
  const std::size_t at = sjis::Find(name, "_sep");
  // "btn_sep3.png" gives 3; "btn_sep" at the very end, or "btn_sep9", gives 5.
  if (at == std::string_view::npos || at + 4 >= name.size()) return 5;
  const char digit = name[at + 4];
  return digit >= '1' && digit <= '4' ? digit - '0' : 5;
}

FrameStrip ButtonFrameStrip(int frameCount, bool narrow, int frame) {
  // Clamped so each five-entry table below is always in range.
  frame = std::clamp(frame, 0, 4);
  switch (frameCount) {
    case 4: {
      // Frame 2 gives offset 0.5 and width 0.25; the clicked frame 4 reuses the last quarter.
      static constexpr float kOffsets[5] = {0, 0.25f, 0.5f, 0.75f, 0.75f};
      return {kOffsets[frame], 0.25f};
    }
    case 3: {
      // Frames 2 to 4 all show the last third.
      static constexpr float kOffsets[5] = {0, 0.3333f, 0.6666f, 0.6666f, 0.6666f};
      return {kOffsets[frame], 0.33333f};
    }
    case 2:
      // Frames 0 and 1 show the left half and frames 2 to 4 the right; the narrow variant uses
      // 0.49 widths with the right half starting at 0.51, leaving a gap between the two.
      if (narrow) return {frame >= 2 ? 0.51f : 0.0f, 0.49f};
      return {frame >= 2 ? 0.5f : 0.0f, 0.5f};
    case 1:
      return {0, 1};
    default:
      // Five frames, or any other count: frame 3 shows 0.6 to 0.8.
      return {0.2f * static_cast<float>(frame), 0.2f};
  }
}

void C_ButtonLayer::Setup(int kind, float width, float height, float x, float y, bool drag, bool reuse) {
  // The red, green and blue are read before the base Setup runs and written back with alpha 0;
  // HandleInput ignores a button whose alpha is 0 until it is given some.
  const std::uint32_t rgb = state(Which::Current).color & 0x00FFFFFFu;
  C_WindowLayer::Setup(kind, width, height, x, y, drag, reuse);
  // A button's picture is its strip: never a nine-slice frame; the colour
  // keeps its red, green and blue and starts transparent.
  frameSliced_ = false;
  frameVertices_.clear();
  state(Which::Current).color = rgb;
  clickCommands.clear();
  ResetEvent();
  active_ = true;
  state_ = kButtonNormal;
  shownFrame_ = kButtonNormal;
  flashMs_ = 0;
  restMs_ = 0;
  held_ = dragMoved_ = false;
  const std::string& name = PictureName();
  // Only a name with "winBtnSkip" or "winBtnAuto" and ".png" makes a mode button, which Update
  // then draws from modeFrame instead of its state.
  modeButton_ = (sjis::Contains(name, "winBtnSkip") || sjis::Contains(name, "winBtnAuto")) &&
                sjis::Contains(name, ".png");
}

void C_ButtonLayer::LoadImage(const std::string& file) {
  C_WindowLayer::LoadImage(file);
  // The frame count comes from the name: a 500 px wide picture named "..._sep4" gives frames 125
  // px wide.
  frameCount_ = ButtonFrameCount(file);
  narrow_ = sjis::Contains(file, "minimum");
  frameWidth_ = state(Which::Current).source.width() / frameCount_;
}

void C_ButtonLayer::SetActive(bool on) {
  C_WindowLayer::SetActive(on);
  state_ = on ? kButtonNormal : kButtonInactive;
  // Deactivating also ends any hold, so a button being dragged settles as on release.
  if (!on) EndHold();
}

void C_ButtonLayer::SetState(int value) {
  // A button that is inactive stays so whatever the value, and only SetActive(true) brings it
  // back; otherwise 7 becomes 4 and -1 becomes 0.
  state_ = active_ && state_ != kButtonInactive ? std::clamp(value, 0, 4) : kButtonInactive;
}

std::string C_ButtonLayer::DumpFields() const {
  return ",\"state\":" + std::to_string(state_) + ",\"frame\":" + std::to_string(shownFrame_);
}

int C_ButtonLayer::Update(const render::PointerState* input) {
  const int busy = C_WindowLayer::Update(input);
  if (flashMs_ >= 1) {
    // Click sets flashMs_ to 1, so the update after a click shows the clicked frame, and one
    // positive frame time ends the flash; a negative frame time counts as 0.
    flashMs_ -= owner_ ? std::max(0, owner_->frame().frameMs) : 0;
    shownFrame_ = kButtonClicked;
  } else {
    shownFrame_ = modeButton_ ? modeFrame : state_;
  }
  // The hold runs after the frame is chosen, so a moving drag overrides it with the hovered frame.
  UpdateHold(input);
  return busy;
}

void C_ButtonLayer::StartHold(const render::PointerState& p) {
  const render::PictureState& s = state(Which::Current);
  held_ = true;
  dragMoved_ = false;
  pressX_ = p.x;
  pressY_ = p.y;
  grabX_ = p.x - s.x;
  grabY_ = p.y - s.y;
}

void C_ButtonLayer::UpdateHold(const render::PointerState* p) {
  if (!held_ || !owner_) return;
  // The hold also ends when the shared input no longer shows the left button held, so a release
  // this button missed still ends it.
  const bool released = (p && p->leftReleased) || !input().leftHeld;
  // A drag starts only once the pointer is more than 1 pixel from the press point on either axis.
  if (p && draggable && !dragMoved_ && (std::fabs(p->x - pressX_) > 1 || std::fabs(p->y - pressY_) > 1)) {
    dragMoved_ = true;
    choices().dragged = handle();
    owner_->services().StartDragEffect();
  }
  if (dragMoved_ && p) {
    render::PictureState& s = state(Which::Current);
    // The grab offset taken at the press keeps the same point of the button under the pointer.
    s.x = p->x - grabX_;
    s.y = p->y - grabY_;
    // A drop is not a click: the button only looks hovered while it moves.
    state_ = kButtonHovered;
    shownFrame_ = kButtonHovered;
  }
  if (released) EndHold();
}

void C_ButtonLayer::EndHold() {
  if (!held_) return;
  held_ = false;
  // A press without movement ends here, leaving the position untouched.
  if (!dragMoved_) return;
  dragMoved_ = false;
  // The shared dragged handle is only cleared while it is still this button.
  if (owner_ && choices().dragged == this) choices().dragged.reset();
  render::PictureState& s = state(Which::Current);
  if (dragReturn) {
    const float scale = ScreenScale();
    // With dragReturn, the position is reset to the home point multiplied by ScreenScale().
    s.x = dragHomeX * scale;
    s.y = dragHomeY * scale;
  }
  // The final position is kept as an offset from the parent, or as is when there is no parent.
  offsetX = parent_ ? s.x - parent_->state(Which::Current).x : s.x;
  offsetY = parent_ ? s.y - parent_->state(Which::Current).y : s.y;
}

void C_ButtonLayer::Click() {
  state_ = kButtonClicked;
  flashMs_ = 1;
  RunClick();
}

int C_ButtonLayer::Activate() {
  // Returns the resulting state: kButtonClicked after a click, otherwise the unchanged state.
  if (state_ != kButtonInactive && active_) Click();
  return state_;
}

int C_ButtonLayer::HandleInput(const render::PointerState& p) {
  pointerX_ = p.x;
  pointerY_ = p.y;
  const render::PictureState& s = state(Which::Current);
  // Hidden, unshown, ownerless or fully transparent buttons (alpha byte 0) take no input.
  if (!owner_ || !visible || !s.shown || (s.color >> 24) == 0) return 0;
  const bool over = HitTest(p.x, p.y);
  if (state_ == kButtonInactive || !active_) {
    // Button page 10 closes the keyword menu while the pointer is away from
    // it and no selection grid 0 is shown.
    if (typeName == "BTN" && page == 10 && !over && clickCallback && !hookDisabled) {
      const C_WindowLayer* grid = owner_->FindWindow("SELBTN", 0);
      // The flag counts as set above 0.5.
      if ((!grid || !grid->Shown()) && owner_->services().FlagNumber("E_ExistKWordMenu") > 0.5) {
        // The call runs on a local copy, which stays valid even if the callback reassigns
        // clickCallback.
        ClickCallback callback = clickCallback;
        callback("openKeywordMenu.evt", "*lbl_CloseMenu");
      }
    }
    return 0;
  }
  if (clickable) UpdateHover(p);
  if (!over) {
    state_ = kButtonNormal;
    // Leaving the button clears the rest time, so each self-click needs a fresh rest.
    restMs_ = 0;
    return 0;
  }
  const ChoiceInput& f = input();
  const C_WindowLayer* dragged = choices().dragged.get();
  bool selfClick = false;
  if (onmouseTime >= 1 && state_ == kButtonHovered && !dragged && ((!f.skipMode && !f.autoMode) || onmouseSkipCheck) &&
      restMs_ < onmouseTime) {
    // Once per rest: the time stops counting when it has clicked.
    restMs_ += std::max(0, f.frameMs);
    // With onmouseTime 500 and 16 ms frames, the 32nd hovered frame reaches 512 and self-clicks.
    selfClick = restMs_ >= onmouseTime;
  }
  int result = 0;
  if (p.leftPressed) {
    // A draggable button is moved to the end of its owner's window order on the press.
    if (draggable) owner_->MoveToEnd(this);
    StartHold(p);
    if (clickConsumed) result = 1;
    state_ = kButtonPressed;
  }
  if (p.leftReleased || selfClick) {
    if (selfClick) state_ = kButtonPressed;
    // Result 1 reports a consumed press, and 2 a consumed release or self-click that did not end a
    // drag.
    if (clickConsumed && !dragMoved()) result = 2;
    // Another button dropped here clicks this one even though it was never pressed on it.
    const bool dropOnto = acceptDrag && dragged && dragged != this;
    if (state_ == kButtonPressed || dropOnto) Click();
    else state_ = kButtonHovered;
    return result;
  }
  if (!p.leftPressed) {
    if (state_ == kButtonPressed && f.leftHeld) return result;  // stays pressed while held
    const bool hoverStarts = state_ == kButtonNormal;
    state_ = kButtonHovered;
    // RunMouseOver fires once per entry, on the change from normal to hovered.
    if (hoverStarts) RunMouseOver();
  }
  return result;
}

void C_ButtonLayer::Draw() {
  render::PictureState& s = state(Which::Current);
  const float u = s.uOffset, width = s.uScale;
  const bool sub = s.subRect;
  const FrameStrip strip = ButtonFrameStrip(frameCount_, narrow_, shownFrame_);
  s.subRect = true;
  // With the whole picture (offset 0, scale 1), five frames and frame 2, the slice is offset 0.4
  // and scale 0.2; the old values are put back after drawing.
  s.uOffset = u + strip.offset * width;
  s.uScale = strip.width * width;
  C_WindowLayer::Draw();
  s.uOffset = u;
  s.uScale = width;
  s.subRect = sub;
}

}  // namespace serenade::window
