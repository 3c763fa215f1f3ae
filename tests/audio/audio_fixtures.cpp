/*
 * Wraps the encoder from tools for tests, turning an empty result into an exception so that a
 * failed encode stops the test.
 */
#include "audio/audio_fixtures.h"

#include "tools/sound-writer/sound_writer.h"

#include <stdexcept>

namespace serenade::testing {

std::string EncodeOgg(int channels, int rate, const std::vector<float>& samples, float quality) {
  std::string out = tools::EncodeOgg(channels, rate, samples, quality);
  if (out.empty()) throw std::runtime_error("vorbis_encode_init_vbr");
  return out;
}

}  // namespace serenade::testing
