#pragma once
// The frame clock every animated part reads: the last frame's length, the
// total time, the play time (counted only while enabled) and the frame
// factor (frame length / 17, so 1.0 is one 60 Hz frame). All times are
// milliseconds of the program's timer.
#include <cstdint>

namespace serenade::app {

class C_FrameClock {
 public:
  // Adds the delta to the total and (when counting) to the play time,
  // stores it and sets both frame factors to delta / 17.
  void Update(int delta);
  // The window moved or the game was inactive: no time passes. Both timer
  // readings become `now` and the frame gets a delta of 0.
  void ResetTimers(std::uint32_t now);
  // A scene switch starts from a whole frame.
  void ForceFactorOne() { factor_ = factorCopy_ = 1.0f; }

  int delta() const { return delta_; }
  std::uint32_t totalTime() const { return total_; }
  float frameFactor() const { return factor_; }
  float frameFactorCopy() const { return factorCopy_; }

  // The play time scripts start, stop, reset and read, and saves store.
  int playTime() const { return playTime_; }
  bool playTimeCounting() const { return counting_; }
  void StartPlayTime() { counting_ = true; }
  void StopPlayTime() { counting_ = false; }
  void ResetPlayTime() { playTime_ = 0; }
  void SetPlayTime(int ms) { playTime_ = ms; }

  std::uint32_t lastFrameTime = 0;
  std::uint32_t lastPresentTime = 0;

 private:
  int delta_ = 0;
  std::uint32_t total_ = 0;
  int playTime_ = 0;
  bool counting_ = false;
  float factor_ = 1.0f;
  float factorCopy_ = 1.0f;
};

}  // namespace serenade::app
