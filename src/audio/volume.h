#pragma once
// Volumes are percentages. The player's levels were attenuations in
// hundredths of a decibel, 2000 x log10(x / 100) for a level of x percent,
// which is exactly an amplitude of x / 100; the mixer works in amplitudes.
#include <cstdint>

namespace serenade::audio {

// The attenuation of a level in hundredths of a decibel: 0 at 100 %,
// -10000 (silence) at 0 % or when it would fall below -9999.
int LevelToMillibel(double levelPercent);
// The linear gain of a level, limited to 0..1; 0 where the attenuation
// would be silence.
float LevelToGain(double levelPercent);

// A linear fade of a volume over a time of the program clock.
struct VolumeFade {
  double start = 0;
  double target = 0;
  std::int64_t duration = 0;
  std::int64_t startTime = 0;
  bool active = false;
};

// One channel's or buffer's volume: `category` is the player's setting for
// the kind of sound (music, effects, a character's voice), `volume` what
// scripts set and fade.
struct VolumeRecord {
  double category = 100;
  double volume = 100;
  VolumeFade fade;

  // volume x category / 100.
  double Effective() const { return volume * category / 100.0; }
  void SetAtOnce(double value) {
    volume = value;
    fade.active = false;
  }
  void StartFade(double target, std::int64_t duration, std::int64_t now) {
    fade = {volume, target, duration, now, true};
  }
  // Moves the volume along the fade to `now`. True when the fade ended in
  // this call.
  bool Step(std::int64_t now);
};

}  // namespace serenade::audio
