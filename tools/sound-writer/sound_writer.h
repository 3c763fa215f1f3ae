#pragma once
// Writes sound files from samples: Ogg Vorbis through libvorbisenc, and
// 16-bit PCM WAV. Used by the demo's build step and by the audio tests.
#include <string>
#include <vector>

namespace serenade::tools {

// Samples are interleaved, -1..1. Empty when the encoder refuses the format.
std::string EncodeOgg(int channels, int rate, const std::vector<float>& samples, float quality = 0.6f);
std::string EncodeWav16(int channels, int rate, const std::vector<float>& samples);

}  // namespace serenade::tools
