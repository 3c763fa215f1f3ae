#pragma once
// Text to speech for self-voicing: a line of UTF-8 text rendered to mono
// 16-bit samples by the host's speech synthesiser (espeak-ng, Japanese
// voice). The samples go to the engine's mixer like any other sound, so the
// synthesiser never opens an audio device of its own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace serenade::platform {

class SpeechSynth {
 public:
  // Bounds on one line: longer text is cut (at a character boundary) and a
  // rendering stops at the sample limit.
  static constexpr std::size_t kMaxTextBytes = 4096;
  static constexpr double kMaxSeconds = 60.0;

  // The synthesiser with `voice` ("ja"); null when there is none (built
  // without espeak-ng, its data or the voice missing), `why` says which.
  // One at a time: the synthesiser keeps global state (started once, kept
  // for the process).
  static std::unique_ptr<SpeechSynth> Open(const std::string& voice, std::string* why);
  ~SpeechSynth();
  SpeechSynth(const SpeechSynth&) = delete;
  SpeechSynth& operator=(const SpeechSynth&) = delete;

  // Samples per second of what Render gives.
  int rate() const { return rate_; }
  // `utf8` spoken into `samples` (replaced). False, with `why`, when the
  // synthesiser fails; an empty text gives no samples and true.
  bool Render(const std::string& utf8, std::vector<std::int16_t>* samples, std::string* why);

 private:
  explicit SpeechSynth(int rate) : rate_(rate) {}
  int rate_;
};

}  // namespace serenade::platform
