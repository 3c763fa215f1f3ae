#include "app/frame_clock.h"

namespace serenade::app {
namespace {
C_FrameClock g_defaultClock;
C_FrameClock* g_clock = &g_defaultClock;
}  // namespace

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

C_FrameClock& FrameClock() { return *g_clock; }
void SetFrameClock(C_FrameClock* clock) { g_clock = clock ? clock : &g_defaultClock; }

}  // namespace serenade::app
