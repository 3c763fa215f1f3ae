/*
 * Converts percentage levels to attenuations and amplitudes, and moves a volume along its linear
 * fade on the program clock.
 */
#include "audio/volume.h"

#include <algorithm>
#include <cmath>

namespace serenade::audio {

int LevelToMillibel(double levelPercent) {
  // The negated test also sends NaN to silence; a level of 50 % gives 2000 x log10(0.5), about
  // -602.
  if (!(levelPercent > 0)) return -10000;
  const double mb = 2000.0 * std::log10(std::min(levelPercent, 100.0) / 100.0);
  if (mb < -9999.0) return -10000;
  return static_cast<int>(std::lround(mb));
}

float LevelToGain(double levelPercent) {
  if (LevelToMillibel(levelPercent) <= -10000) return 0.0f;
  return static_cast<float>(std::min(levelPercent, 100.0) / 100.0);
}

bool VolumeRecord::Step(std::int64_t now) {
  if (!fade.active) return false;
  const std::int64_t elapsed = now - fade.startTime;
  // A zero or negative duration jumps straight to the target.
  if (elapsed < fade.duration) {
    volume = fade.start + (fade.target - fade.start) * static_cast<double>(std::max<std::int64_t>(elapsed, 0)) /
                              static_cast<double>(fade.duration);
    return false;
  }
  volume = fade.target;
  fade.active = false;
  return true;
}

}  // namespace serenade::audio
