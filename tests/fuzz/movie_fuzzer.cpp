// libFuzzer target: any bytes opened as a movie and decoded to the end,
// every picture taken and the sound read, must neither crash nor hang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/movie_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using serenade::platform::MovieDecoder;
  MovieDecoder::Options options;
  options.audioRate = 22050;
  options.openTimeoutMs = 2000;
  std::string error;
  auto decoder = MovieDecoder::Open(serenade::platform::MovieFromMemory(std::vector<std::uint8_t>(data, data + size)),
                                    "fuzz.mpg", options, &error);
  if (!decoder) return 0;
  std::vector<float> sink(1024 * 2);
  serenade::platform::gfx::Image picture;
  // Bounded: a few thousand steps of waiting at most a few milliseconds.
  for (int step = 0; step < 4000; ++step) {
    decoder->ReadAudio(sink.data(), 1024);
    decoder->WaitForPicture(1e9, 2);
    double time = 0;
    while (decoder->TakePicture(1e9, &picture, &time)) {
    }
    if (decoder->PicturesFinished() && decoder->AudioFinished()) break;
  }
  return 0;
}
