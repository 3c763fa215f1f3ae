// Feeds arbitrary bytes to the sound files read from a game folder: as a
// WAV effect (parsed, converted to float and decoded into the mixer's
// format within the effect limits) and as a loop-point script (run in its
// bounded Lua state).
#include <cstdint>
#include <string>
#include <string_view>

#include "audio/loop_points.h"
#include "audio/sound_data.h"
#include "audio/wav_file.h"
#include "platform/debug_output.h"

using namespace serenade;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (platform::SetDebugOutputToStderr(false), true);
  (void)quiet;
  std::string error;
  if (const auto wav = audio::ParseWav({data, size}, &error)) {
    if (wav->samples.size() > size) __builtin_trap();
    const std::vector<float> samples = audio::WavSamplesToFloat(*wav);
    if (samples.size() != static_cast<std::size_t>(wav->frames) * static_cast<std::size_t>(wav->format.channels))
      __builtin_trap();
  }
  if (const auto effect = audio::DecodeEffect(audio::SoundFileKind::Wav, {data, size}, 44100, &error)) {
    if (effect->lengthSeconds > audio::kEffectLimitSeconds) __builtin_trap();
    if (effect->samples.size() != static_cast<std::size_t>(effect->frames) * 2) __builtin_trap();
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  audio::ReadLoopPoints(text, "fuzz.ogg.lua", &error);
  return 0;
}
