/*
 * Tests the volume law: levels map to millibels on a 2000·log10(level/100) curve and to linear
 * gains, fades step linearly by clock time, and the effective volume multiplies volume by
 * category.
 */
#include "audio/volume.h"

#include <gtest/gtest.h>

namespace serenade::audio {
namespace {

TEST(VolumeLaw, LevelsBecomeMillibelsAndAmplitudes) {
  struct Case {
    double level;
    int millibel;
    float gain;
  };
  // Level 50 is half of 100, so 2000·log10(0.5) gives -602 millibels and a gain of 0.5.
  const Case cases[] = {
      {100, 0, 1.0f},     {50, -602, 0.5f},  {10, -2000, 0.1f}, {1, -4000, 0.01f},
      {0, -10000, 0.0f},  {-5, -10000, 0.0f},
      // Below -9999 hundredths of a decibel the buffer is silent.
      {0.0009, -10000, 0.0f},
      // Levels above 100 are limited.
      {150, 0, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(LevelToMillibel(c.level), c.millibel);
    EXPECT_FLOAT_EQ(LevelToGain(c.level), c.gain);
  }
}

TEST(VolumeLaw, FadeIsLinearAndEndsOnItsTarget) {
  VolumeRecord record;
  record.SetAtOnce(80);
  // Fades from 80 to 20 over 1000 time units starting at 5000; at 5250 a quarter has passed, so 80
  // - 60·0.25 = 65.
  record.StartFade(20, 1000, 5000);
  EXPECT_FALSE(record.Step(5000));
  EXPECT_DOUBLE_EQ(record.volume, 80);
  EXPECT_FALSE(record.Step(5250));
  EXPECT_DOUBLE_EQ(record.volume, 65);
  EXPECT_FALSE(record.Step(5500));
  EXPECT_DOUBLE_EQ(record.volume, 50);
  EXPECT_TRUE(record.Step(6300));  // late frames land on the target
  EXPECT_DOUBLE_EQ(record.volume, 20);
  EXPECT_FALSE(record.fade.active);
  EXPECT_FALSE(record.Step(7000));
}

TEST(VolumeLaw, EffectiveVolumeIsVolumeTimesCategory) {
  VolumeRecord record;
  record.volume = 80;
  record.category = 70;
  EXPECT_DOUBLE_EQ(record.Effective(), 56);
}

}  // namespace
}  // namespace serenade::audio
