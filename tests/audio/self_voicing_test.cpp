// Self-voicing through the mixer, with the system's speech synthesiser: a
// page is heard while it is spoken, the next page cuts it (a page with a
// recorded voice is not spoken), its volume follows the speech category
// under the master factor, and switched off it says nothing.
#include "audio/self_voicing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "audio/sound_player.h"
#include "platform/speech.h"

namespace serenade::audio {
namespace {

constexpr int kRate = 44100;

class SelfVoicingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    synth_ = platform::SpeechSynth::Open("ja", &why);
    if (!synth_) GTEST_SKIP() << "no speech synthesiser: " << why;
    voicing_ = std::make_unique<SelfVoicing>(player_, synth_.get());
  }
  // The loudest sample of the next `ms` of output.
  float Peak(int ms) {
    std::vector<float> out(static_cast<std::size_t>(kRate) * ms / 1000 * 2);
    player_.mixer().Render(out.data(), static_cast<long>(out.size() / 2));
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    return peak;
  }

  std::int64_t now_ = 0;
  C_SoundPlayer player_{[this] { return now_; }, kRate, false};
  std::unique_ptr<platform::SpeechSynth> synth_;
  std::unique_ptr<SelfVoicing> voicing_;
};

TEST_F(SelfVoicingTest, SpeaksAPageUntilTheNextCutsIt) {
  EXPECT_FALSE(voicing_->OnPage("おはよう", false)) << "off until switched on";
  EXPECT_EQ(Peak(200), 0.0f);

  voicing_->SetEnabled(true);
  ASSERT_TRUE(voicing_->OnPage("ハルカ「おはよう！　今日から新学期だね」", false));
  EXPECT_TRUE(player_.speechPlaying());
  EXPECT_GT(Peak(600), 0.02f) << "speech is heard";

  // The next page has its recorded voice: the speech stops, nothing new is
  // spoken.
  EXPECT_FALSE(voicing_->OnPage("胸が高鳴る。", true));
  EXPECT_FALSE(player_.speechPlaying());
  EXPECT_EQ(Peak(200), 0.0f) << "silence after the cut";

  // A line that runs to its end stops by itself.
  ASSERT_TRUE(voicing_->OnPage("はい", false));
  for (int i = 0; i < 100 && player_.speechPlaying(); ++i) Peak(100);
  EXPECT_FALSE(player_.speechPlaying());
  EXPECT_EQ(voicing_->spoken(), 2u);
  EXPECT_EQ(voicing_->failures(), 0u);
}

TEST_F(SelfVoicingTest, VolumeIsItsOwnUnderTheMasterFactor) {
  voicing_->SetEnabled(true);
  ASSERT_TRUE(voicing_->OnPage("こんにちは", false));
  const float full = Peak(400);
  ASSERT_GT(full, 0.02f);

  player_.SetSpeechVolume(0);
  Peak(50);  // past the gain ramp
  EXPECT_EQ(Peak(200), 0.0f);
  player_.SetSpeechVolume(100);
  player_.SetMasterFactor(0);
  Peak(50);
  EXPECT_EQ(Peak(200), 0.0f);
  player_.SetMasterFactor(1);

  // Switched off mid-line: silent at once.
  ASSERT_TRUE(voicing_->Say("さようなら"));
  EXPECT_GT(Peak(300), 0.0f);
  voicing_->SetEnabled(false);
  EXPECT_EQ(Peak(200), 0.0f);
}

}  // namespace
}  // namespace serenade::audio
