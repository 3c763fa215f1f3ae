#pragma once
// RIFF "WAVE" files: the "fmt " and "data" chunks, checked against the
// file's real size before anything is read.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace serenade::audio {

enum class WavSampleType { UnsignedInt, SignedInt, Float };

struct WavFormat {
  int channels = 0;
  int rate = 0;
  int bitsPerSample = 0;
  int blockAlign = 0;
  WavSampleType type = WavSampleType::SignedInt;
};

struct WavData {
  WavFormat format;
  // The whole frames of the "data" chunk (a partial last frame is dropped).
  std::span<const std::uint8_t> samples;
  std::int64_t frames = 0;
};

// nullopt when the file is not a WAV file we can play; `error` says why.
std::optional<WavData> ParseWav(std::span<const std::uint8_t> file, std::string* error);

// The samples as interleaved float in -1..1, format.channels per frame.
std::vector<float> WavSamplesToFloat(const WavData& wav);

}  // namespace serenade::audio
