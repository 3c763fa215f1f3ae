#pragma once
// Slides ("SLIDE", and the scroll bars of selection grids): a track with a
// knob that the player drags, or steps one unit per frame by holding the
// button on the track. The value runs from min to max; the slide's target
// runs on every change of value. Only one knob can be held at a time: the
// scene's choices keep a handle to the slide whose knob is held.
#include <cstdint>
#include <memory>
#include <string>

#include "render/sprite.h"

#include "window/control_layer.h"

namespace serenade::window {

enum SlideState : int { kSlideInactive = 0, kSlideNormal = 1, kSlideHovered = 2, kSlidePressed = 3,
                        kSlideFlash = 4, kSlideDragging = 6 };

struct SlideColors {
  std::uint32_t trackNormal = 0x00FFFFFF, trackActive = 0xA0FFFFFF;
  std::uint32_t knobNormal = 0xFFFF0000, knobActive = 0xFFFF8888;
};

class C_SlideLayer : public C_ControlLayer {
 public:
  using C_ControlLayer::C_ControlLayer;

  int Update(const render::PointerState* input) override;
  void Draw() override;
  int HandleInput(const render::PointerState& pointer) override;
  void SetActive(bool on) override;
  std::string DumpFields() const override;

  // The range part of "SetSlideData": knob size (base pixels), min, max and
  // the first value (clamped). A range without length (max not above min)
  // keeps the knob at the start and the value at min. The value is reported
  // to the target at the next update unless it is 0. Bound children go.
  void SetRange(float knobWidth, float knobHeight, int min, int max, int init, bool vertical);
  // The axis and the knob's size alone (base pixels); range and value stay.
  void SetAxis(bool vertical, float knobWidth, float knobHeight);
  // Clamped to min..max; the knob follows.
  void SetValue(int value);
  void SetColors(const SlideColors& colors) { colors_ = colors; }
  // A picture drawn as the knob (tinted by the knob colours); nothing is
  // drawn in its place when it cannot be read.
  void SetKnobPicture(const std::string& name);
  const SlideColors& colors() const { return colors_; }

  int value() const { return value_; }
  int min() const { return min_; }
  int max() const { return max_; }
  double fraction() const { return fraction_; }
  bool vertical() const { return vertical_; }
  float knobWidth() const { return knobWidth_; }
  float knobHeight() const { return knobHeight_; }
  // The knob's centre along the track at each end (base pixels from the
  // screen centre, on the slide's axis), recomputed every update.
  float trackStart() const { return trackStart_; }
  float trackEnd() const { return trackEnd_; }
  // The knob's rectangle (screen pixels from the centre).
  struct Rect {
    float left, top, right, bottom;
  };
  Rect KnobRect() const;

 private:
  void ComputeTrack();
  void StepToward(const render::PointerState& p);
  void LetGo();
  bool Holding() const;

  bool vertical_ = false;
  float knobWidth_ = 16, knobHeight_ = 32;
  float trackStart_ = 0, trackEnd_ = 0;
  double fraction_ = 0;
  int min_ = 0, max_ = 0, value_ = 0;
  int previous_ = -1;
  float grabX_ = -99999, grabY_ = -99999;
  bool knobMoved_ = false;
  bool flatTrackTraced_ = false;
  SlideColors colors_;
  std::unique_ptr<render::C_Sprite> knob_;
};

}  // namespace serenade::window
