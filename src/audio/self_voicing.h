#pragma once
// Self-voicing: messages, names and choices spoken by the speech
// synthesiser through the mixer, in the sound player's speech slot (a voice
// category with its own volume). A new line cuts the one before; a page
// with a recorded voice keeps its voice and is not spoken.
#include <cstdint>
#include <string>
#include <vector>

namespace serenade::platform {
class SpeechSynth;
}

namespace serenade::audio {

class C_SoundPlayer;

class SelfVoicing {
 public:
  // `synth` may be null (no synthesiser on this system): lines are then
  // only cut, never spoken.
  SelfVoicing(C_SoundPlayer& player, platform::SpeechSynth* synth) : player_(player), synth_(synth) {}

  bool enabled() const { return enabled_; }
  // Off cuts the line being spoken.
  void SetEnabled(bool on);
  bool available() const { return synth_ != nullptr; }

  // A message page: `utf8` is spoken unless the page has a recorded voice;
  // either way the line before is cut. False when nothing is spoken.
  bool OnPage(const std::string& utf8, bool hasRecordedVoice);
  // A line (a choice or button that took the focus, a name).
  bool Say(const std::string& utf8);
  void Stop();

  // Lines spoken and lines the synthesiser failed on, for the dump.
  std::uint64_t spoken() const { return spoken_; }
  std::uint64_t failures() const { return failures_; }

 private:
  C_SoundPlayer& player_;
  platform::SpeechSynth* synth_;
  bool enabled_ = false;
  std::vector<std::int16_t> samples_;
  std::uint64_t spoken_ = 0, failures_ = 0;
};

}  // namespace serenade::audio
