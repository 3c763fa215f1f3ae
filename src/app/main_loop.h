#pragma once
// The frame loop: takes the host's events, runs the program's update and
// draw, presents, and keeps the frame clock.
#include <cstdint>

#include "app/app_host.h"
#include "app/frame_clock.h"

namespace serenade::app {

// What the loop drives (the game program; tests use a fake).
class FrameProgram {
 public:
  virtual ~FrameProgram() = default;
  virtual void Update() = 0;
  virtual void Draw() = 0;
  // Presents when the draw step left presenting enabled and the frame
  // differs from the one on show. True when something was presented.
  virtual bool Present() = 0;
  // The window's close box or Esc: the exit dialog decides. True when the
  // program is to end now (no dialog to ask).
  virtual bool RequestClose() = 0;
  // Keys and buttons of the frame (the window-message input).
  virtual void OnInputEvent(const platform::Event& event) = 0;
  // Alt+Enter and F11: full screen or back, applied at the next draw.
  virtual void ToggleWindowMode() = 0;
  virtual int cursor() const = 0;
  // A script or the exit dialog asked the program to end.
  virtual bool quitRequested() const = 0;
};

// Below this measured present time, presenting does not wait for the
// display and the loop paces itself.
inline constexpr int kBlockingPresentMs = 8;
inline constexpr int kFramePeriodMs = 16;
// Presenting is timed over this many presented frames.
inline constexpr int kMeasuredPresents = 20;
// After this many frames in a row that presented nothing, a frame also
// waits up to kIdleExtraMs for input: a still scene runs at about 30
// frames a second, and wakes at once for the player.
inline constexpr int kStillFramesBeforeIdle = 30;
inline constexpr int kIdleExtraMs = 17;

// How long to sleep before presenting: nothing when presenting waits for
// the display by itself, else what is left of a 16 ms frame.
int PaceSleepMs(std::uint32_t now, std::uint32_t lastPresent, int measuredPresentMs);

class C_MainLoop {
 public:
  C_MainLoop(AppHost& host, FrameProgram& program, C_FrameClock& clock, bool updateWhenInactive)
      : host_(host), program_(program), clock_(clock), updateWhenInactive_(updateWhenInactive) {}

  // Timers to now. Presenting is then timed over the first presented
  // frames (run back to back, as blank frames would be), so that start-up
  // does not spend frames on the measurement.
  void Start();
  int measuredPresentMs() const { return measuredPresent_; }
  bool presentMeasured() const { return presentsMeasured_ >= kMeasuredPresents; }
  void SetMeasuredPresent(int ms) {
    measuredPresent_ = ms;
    presentsMeasured_ = kMeasuredPresents;
  }

  // Runs until quit. Returns the number of frames run.
  int Run();
  // One pass: all waiting events, then one frame. False when the loop ends.
  bool RunOnce();

  int frames() const { return frame_; }
  void Quit() { quit_ = true; }

 private:
  void Dispatch(const platform::Event& event);

  AppHost& host_;
  FrameProgram& program_;
  C_FrameClock& clock_;
  bool updateWhenInactive_;
  int measuredPresent_ = 0;
  int presentsMeasured_ = 0;
  int stillFrames_ = 0;
  std::uint32_t presentTotal_ = 0;
  int frame_ = 0;
  bool quit_ = false;
};

}  // namespace serenade::app
