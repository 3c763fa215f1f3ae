#include "app/main_loop.h"

#include "base/trace.h"
#include "platform/events.h"

namespace serenade::app {

namespace vk = platform::vk;

int PaceSleepMs(std::uint32_t now, std::uint32_t lastPresent, int measuredPresentMs) {
  if (measuredPresentMs >= kBlockingPresentMs) return 0;
  const std::uint32_t elapsed = now - lastPresent;
  return elapsed >= static_cast<std::uint32_t>(kFramePeriodMs) ? 0 : kFramePeriodMs - static_cast<int>(elapsed);
}

void C_MainLoop::Start() {
  clock_.lastFrameTime = clock_.lastPresentTime = host_.Now();
  // The measurement only decides the pacing, which a fixed step does not use.
  if (host_.fixedStep()) presentsMeasured_ = kMeasuredPresents;
}

void C_MainLoop::Dispatch(const platform::Event& e) {
  using platform::EventType;
  switch (e.type) {
    case EventType::Quit:
      quit_ = true;
      break;
    case EventType::Close:
      if (program_.RequestClose()) quit_ = true;
      break;
    case EventType::KeyDown:
      if (e.key == vk::kF1 + 3 && e.alt) {  // Alt+F4 ends at once, without the dialog
        quit_ = true;
      } else if ((e.key == vk::kReturn && e.alt) || e.key == vk::kF1 + 10) {
        if (!e.repeat) program_.ToggleWindowMode();
      } else if (e.key == vk::kEscape) {
        if (!e.repeat && program_.RequestClose()) quit_ = true;
      } else {
        program_.OnInputEvent(e);
      }
      break;
    case EventType::WindowMoved:
      // Dragging the window must not turn into one long frame.
      clock_.ResetTimers(host_.Now());
      host_.RecordWindowPosition(e.x, e.y);
      break;
    default:
      program_.OnInputEvent(e);
      break;
  }
}

bool C_MainLoop::RunOnce() {
  if (quit_ || platform::QuitRequestedBySignal()) return false;
  host_.BeforeFrame(frame_);
  platform::Event e;
  while (!quit_ && host_.PollEvent(&e)) Dispatch(e);
  if (quit_ || platform::QuitRequestedBySignal() || program_.quitRequested()) return false;

  host_.SetCursor(program_.cursor());
  if (!host_.WindowActive() && !updateWhenInactive_) {
    // No game time passes while another window is active; nothing is shown.
    program_.Draw();
    host_.AfterDraw(frame_);
    // Nothing is presented, so nothing waits for the display: pace here.
    if (!host_.fixedStep()) host_.Sleep(kFramePeriodMs);
    clock_.ResetTimers(host_.Now());
  } else {
    program_.Update();
    program_.Draw();
    host_.AfterDraw(frame_);
    const bool paced = !host_.fixedStep();
    const bool measuring = !presentMeasured();
    if (paced && !measuring) host_.Sleep(PaceSleepMs(host_.Now(), clock_.lastFrameTime, measuredPresent_));
    const std::uint32_t beforePresent = host_.Now();
    const bool presented = program_.Present();
    if (presented && measuring) {
      presentTotal_ += host_.Now() - beforePresent;
      if (++presentsMeasured_ == kMeasuredPresents) measuredPresent_ = static_cast<int>(presentTotal_ / kMeasuredPresents);
    }
    // A frame that did not change was not presented, so nothing waited for
    // the display: the loop waits out the frame itself.
    if (paced && !presented && (measuring || measuredPresent_ >= kBlockingPresentMs))
      host_.Sleep(PaceSleepMs(host_.Now(), clock_.lastFrameTime, 0));
    stillFrames_ = presented ? 0 : stillFrames_ + 1;
    if (paced && stillFrames_ >= kStillFramesBeforeIdle) host_.WaitForInput(kIdleExtraMs);
    const std::uint32_t now = host_.Now();
    clock_.lastPresentTime = now;
    const int delta = host_.fixedStep() ? host_.fixedStepMs() : static_cast<int>(now - clock_.lastFrameTime);
    clock_.lastFrameTime = host_.Now();
    clock_.Update(delta);
  }
  const bool more = host_.FrameDone(frame_);
  ++frame_;
  return more && !program_.quitRequested();
}

int C_MainLoop::Run() {
  while (RunOnce()) {
  }
  return frame_;
}

}  // namespace serenade::app
