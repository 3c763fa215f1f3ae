/*
 * Runs a slide control: a track with a knob whose value runs from min to max. SetRange and SetAxis
 * store the range and knob size, and ComputeTrack turns the picture's position and size into the
 * two ends the knob's centre can reach. KnobRect places the knob by the stored fraction.
 * HandleInput either grabs the knob, recording this slide as the scene's one held knob in the
 * shared choices, or steps the value on a press on the track. While the knob is held, Update makes
 * the value follow the pointer, and any change of value goes to the click callback with the
 * slide's first link as its target.
 */
#include "window/slide_layer.h"

#include <algorithm>
#include <cmath>

#include "base/trace.h"
#include "window/choices.h"

namespace serenade::window {

using render::Which;

// Resets the slide entirely: besides the range, it clears the stored previous value and the
// one-time trace flag, drops bound children and releases any hold on the knob.
void C_SlideLayer::SetRange(float knobWidth, float knobHeight, int min, int max, int init, bool vertical) {
  knobWidth_ = std::max(0.0f, knobWidth);
  knobHeight_ = std::max(0.0f, knobHeight);
  min_ = min;
  max_ = max;
  vertical_ = vertical;
  // Such a range is kept as given; SetValue and Update then pin the value to min and the fraction
  // to 0.
  if (max_ <= min_) {
    Trace("slide %s page %d: the range %d to %d has no length; the slide stays at %d", typeName.c_str(), page, min_,
          max_, min_);
  }
  // SetValue runs before previous_ is set to 0, so Update reports any first value other than 0 as
  // a change at the next update.
  SetValue(init);
  previous_ = 0;
  flatTrackTraced_ = false;
  DropChildren();
  LetGo();
  ComputeTrack();
}

void C_SlideLayer::SetAxis(bool vertical, float knobWidth, float knobHeight) {
  vertical_ = vertical;
  knobWidth_ = std::max(0.0f, knobWidth);
  knobHeight_ = std::max(0.0f, knobHeight);
  ComputeTrack();
}

// Keeps fraction_ in step with value_ for KnobRect. For example, with min 0 and max 10, a value of
// 15 gives value 10 and fraction 1, and a value of 5 gives fraction 0.5.
void C_SlideLayer::SetValue(int v) {
  if (max_ <= min_) {
    value_ = min_;
    fraction_ = 0;
    return;
  }
  value_ = std::clamp(v, min_, max_);
  // The subtraction is done in double, so a range as wide as the whole int range cannot overflow.
  fraction_ = static_cast<double>(value_ - min_) / (static_cast<double>(max_) - min_);
}

// On failure knob_ is left empty, and Draw then draws a plain rectangle in the knob colour.
void C_SlideLayer::SetKnobPicture(const std::string& name) {
  knob_ = std::make_unique<render::C_Sprite>();
  render::C_TextureFact* textures = render::TexturesOf(host_);
  if (!textures || !knob_->LoadPicture(*textures, name)) {
    Trace("slide %s page %d: knob picture %s not found", typeName.c_str(), page, name.c_str());
    knob_.reset();
  }
}

// Deactivating also releases a held knob, so another slide can be grabbed.
void C_SlideLayer::SetActive(bool on) {
  C_WindowLayer::SetActive(on);
  state_ = on ? kSlideNormal : kSlideInactive;
  if (!on) LetGo();
}

std::string C_SlideLayer::DumpFields() const {
  return ",\"state\":" + std::to_string(state_) + ",\"value\":" + std::to_string(value_) +
         ",\"min\":" + std::to_string(min_) + ",\"max\":" + std::to_string(max_);
}

// Holding is decided only by the owner's shared held-knob handle, not by any field of this slide.
bool C_SlideLayer::Holding() const { return owner_ && owner_->choices().heldKnob == this; }

// Releases the shared hold only if this slide owns it, and drops a dragging state back to normal.
void C_SlideLayer::LetGo() {
  if (Holding()) choices().heldKnob.reset();
  if (state_ == kSlideDragging) state_ = kSlideNormal;
  knobMoved_ = false;
}

// The ends are knob centres inset by half a knob, so the knob stays inside the picture. Example: x
// 200 at scale 2 gives centre 100; width 300 gives half 150; a knob 16 wide gives ends -42 and
// 242. A scale of 0 or less counts as 1 here.
void C_SlideLayer::ComputeTrack() {
  const render::PictureState& s = state(Which::Current);
  const float scale = ScreenScale() > 0 ? ScreenScale() : 1.0f;
  if (vertical_) {
    const float centre = s.y / scale, half = s.imageHeight / 2.0f;
    trackStart_ = centre - half + knobHeight_ / 2;
    trackEnd_ = centre + half - knobHeight_ / 2;
  } else {
    const float centre = s.x / scale, half = s.imageWidth / 2.0f;
    trackStart_ = centre - half + knobWidth_ / 2;
    trackEnd_ = centre + half - knobWidth_ / 2;
  }
}

C_SlideLayer::Rect C_SlideLayer::KnobRect() const {
  const render::PictureState& s = state(Which::Current);
  const float scale = ScreenScale();
  const float along = (trackStart_ + static_cast<float>(fraction_) * (trackEnd_ - trackStart_)) * scale;
  const float hw = knobWidth_ * scale / 2, hh = knobHeight_ * scale / 2;
  if (vertical_) return {s.x - hw, along - hh, s.x + hw, along + hh};
  return {along - hw, s.y - hh, along + hw, s.y + hh};
}

// Moves one unit per call toward the pointer on the slide's axis, and not at all while the pointer
// is over the knob's span.
void C_SlideLayer::StepToward(const render::PointerState& p) {
  const Rect knob = KnobRect();
  const float at = vertical_ ? p.y : p.x;
  const float before = vertical_ ? knob.top : knob.left, after = vertical_ ? knob.bottom : knob.right;
  if (at < before) SetValue(value_ - 1);
  else if (at > after) SetValue(value_ + 1);
}

// The pointer is stored before any early return. The method returns 0 for nothing, 1 for a
// consumed press and 2 for a consumed release.
int C_SlideLayer::HandleInput(const render::PointerState& p) {
  pointerX_ = p.x;
  pointerY_ = p.y;
  if (!Usable()) return 0;
  const C_WindowLayer* held = choices().heldKnob.get();
  // Another slide holds its knob, so this one ignores the pointer until the hold is released.
  if (held && held != this) return 0;
  if (clickable) UpdateHover(p);
  if (held == this) {
    if (p.leftReleased) LetGo();
    return clickConsumed ? 1 : 0;
  }
  const Rect knob = KnobRect();
  // A press on the knob starts a drag. The grab point lets Update tell a still press from a move,
  // and a press and release in the same frame lets go at once.
  if (p.leftPressed && p.x >= knob.left && p.x <= knob.right && p.y >= knob.top && p.y <= knob.bottom) {
    state_ = kSlideDragging;
    grabX_ = p.x;
    grabY_ = p.y;
    knobMoved_ = false;
    choices().heldKnob = handle();
    if (p.leftReleased) LetGo();
    return clickConsumed ? 1 : 0;
  }
  // Leaving the slide ends a track press, so holding the button outside does not keep stepping.
  if (!HitTest(p.x, p.y)) {
    state_ = kSlideNormal;
    return 0;
  }
  int result = 0;
  // Held on the track after a press there: one step toward the pointer a frame.
  if (p.leftPressed || (state_ == kSlidePressed && input().leftHeld)) {
    state_ = kSlidePressed;
    StepToward(p);
    if (p.leftPressed && clickConsumed) result = 1;
  }
  // RunClick fires only for a release that ends a track press, not for one that merely arrives
  // over the slide.
  if (p.leftReleased) {
    const bool wasPressed = state_ == kSlidePressed;
    state_ = kSlideHovered;
    if (wasPressed) RunClick();
    if (clickConsumed) result = 2;
  } else if (!p.leftPressed && state_ != kSlidePressed) {
    state_ = kSlideHovered;
  }
  return result;
}

// The hold ends when the slide is hidden or inactive, or when the button is up, even if no release
// event reached HandleInput.
int C_SlideLayer::Update(const render::PointerState* pointer) {
  if (Holding() && (!Shown() || !active_ || !input().leftHeld)) LetGo();
  // The track is recomputed every frame so that it follows the picture's current position and
  // size.
  ComputeTrack();
  if (Holding() && pointer) {
    // A press on the knob that has not moved leaves the value alone.
    if (pointer->x != grabX_ || pointer->y != grabY_) knobMoved_ = true;
    const float length = trackEnd_ - trackStart_;
    if (knobMoved_ && std::fabs(length) < 0.001f) {
      if (!flatTrackTraced_) {
        Trace("slide %s page %d: the knob is as long as the track; the slide cannot be dragged", typeName.c_str(),
              page);
        flatTrackTraced_ = true;
      }
    } else if (knobMoved_) {
      const float scale = ScreenScale() > 0 ? ScreenScale() : 1.0f;
      const float at = (vertical_ ? pointer->y : pointer->x) / scale;
      // Example: with ends -42 and 242, pointer x 200 at scale 2 gives 100, and (100 + 42) / 284
      // gives 0.5, which is value 5 for a range of 0 to 10. The cast truncates, so 5.9 becomes 5.
      fraction_ = std::clamp(static_cast<double>((at - trackStart_) / length), 0.0, 1.0);
      value_ = max_ > min_ ? static_cast<int>(min_ + fraction_ * (static_cast<double>(max_) - min_)) : min_;
      if (max_ <= min_) fraction_ = 0;
    }
  }
  const int busy = C_WindowLayer::Update(pointer);
  // Reported once per change, whether the change came from dragging, stepping or SetValue. The
  // target is the first link (empty when there is none), split into file and label.
  if (value_ != previous_) {
    previous_ = value_;
    if (clickCallback && !hookDisabled) {
      const std::string target = links.empty() ? std::string() : links.front();
      const auto [file, label] = SplitTarget(target);
      ClickCallback callback = clickCallback;
      callback(file, label);
    }
  }
  return busy;
}

// The track uses the normal colour while inactive or normal and the active colour otherwise. Over
// a texture, the track colour is forced opaque.
void C_SlideLayer::Draw() {
  if (!visible) return;
  const render::PictureState& s = state(Which::Current);
  if (!s.shown || !s.drawEnable) return;
  const float w = s.imageWidth * s.scaleH, h = s.imageHeight * s.scaleV;
  const std::uint32_t track = state_ <= kSlideNormal ? colors_.trackNormal : colors_.trackActive;
  if (s.texture) {
    DrawWindowRect(host_.device(), s.x - w / 2, s.y - h / 2, s.x + w / 2, s.y + h / 2, Faded(track | 0xFF000000u), s.texture, s.uOffset,
             s.vOffset, s.uOffset + s.uScale, s.vOffset + s.vScale);
  } else {
    DrawWindowRect(host_.device(), s.x - w / 2, s.y - h / 2, s.x + w / 2, s.y + h / 2, Faded(track));
  }
  const Rect knob = KnobRect();
  const std::uint32_t knobColor = state_ == kSlideDragging ? colors_.knobActive : colors_.knobNormal;
  const platform::gfx::Texture* picture = knob_ ? knob_->texture() : nullptr;
  if (picture) {
    // The picture may sit in a larger texture.
    const float u1 = picture->width() > 0 ? static_cast<float>(knob_->source.width()) / picture->width() : 1;
    const float v1 = picture->height() > 0 ? static_cast<float>(knob_->source.height()) / picture->height() : 1;
    DrawWindowRect(host_.device(), knob.left, knob.top, knob.right, knob.bottom, Faded(knobColor), picture, 0, 0,
                   u1 > 0 ? u1 : 1, v1 > 0 ? v1 : 1);
  } else {
    DrawWindowRect(host_.device(), knob.left, knob.top, knob.right, knob.bottom, Faded(knobColor));
  }
  DrawText(Which::Current);
}

}  // namespace serenade::window
