#pragma once
// Effects and voices are decoded whole, at load, into the mixer's format
// (interleaved stereo float at the mixer's rate), so that playing one
// starts at once and costs nothing but mixing.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace serenade::audio {

enum class SoundFileKind { Wav, Ogg, Other };

// By extension, exactly as games spell it: ".wav"/".WAV", ".ogg"/".OGG".
SoundFileKind SoundFileKindOf(std::string_view name);

// Decoded Ogg effects keep at most this many bytes of 16-bit samples; the
// rest of a longer stream is dropped. A WAV effect whose samples, as 16-bit
// samples, would take more is refused.
constexpr std::int64_t kOggEffectLimitBytes = 8192000;
// Effects are held in the mixer's format (stereo float at its rate), so a
// sound at a very low rate would grow hundreds of times over: no effect
// lasts longer than this (the byte limit at 22,050 Hz mono is 186 s). An
// Ogg stream is cut there, a longer WAV file is refused.
constexpr std::int64_t kEffectLimitSeconds = 200;

struct EffectData {
  std::vector<float> samples;  // stereo frames at the mixer's rate
  std::int64_t frames = 0;
  // Length of the source sound.
  std::int64_t lengthMs = 0;
  int lengthSeconds = 0;
};

// nullptr when the bytes cannot be decoded; `error` says why.
std::shared_ptr<const EffectData> DecodeEffect(SoundFileKind kind, std::span<const std::uint8_t> bytes,
                                               int mixerRate, std::string* error);

// Converts interleaved float frames of any channel count and rate to the
// mixer's format. False when the layout cannot be converted.
bool ConvertToMixerFormat(std::span<const float> samples, int channels, int rate, int mixerRate,
                          std::vector<float>* out, std::string* error);

}  // namespace serenade::audio
