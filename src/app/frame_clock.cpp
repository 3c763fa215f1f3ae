/*
 * Advances the clock by a millisecond delta each frame, and restarts both timer readings with a
 * zero-length frame.
 */
#include "app/frame_clock.h"

namespace serenade::app {

void C_FrameClock::Update(int delta) {
  total_ += static_cast<std::uint32_t>(delta);
  if (counting_) playTime_ += delta;
  delta_ = delta;
  factor_ = factorCopy_ = static_cast<float>(delta) / 17.0f;
}

void C_FrameClock::ResetTimers(std::uint32_t now) {
  lastFrameTime = lastPresentTime = now;
  Update(0);
}

}  // namespace serenade::app
