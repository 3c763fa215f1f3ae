#include "platform/audio_convert.h"

#include <SDL.h>

namespace serenade::platform {
namespace {
SDL_AudioStream* AsStream(void* p) { return static_cast<SDL_AudioStream*>(p); }
constexpr int kStereoFrameBytes = 2 * static_cast<int>(sizeof(float));
}  // namespace

std::unique_ptr<AudioConverter> AudioConverter::Create(int sourceChannels, int sourceRate, int targetRate,
                                                       std::string* error) {
  if (sourceChannels < 1 || sourceChannels > 8 || sourceRate <= 0 || targetRate <= 0) {
    if (error) *error = "unsupported channel count or rate";
    return nullptr;
  }
  SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(sourceChannels), sourceRate,
                                               AUDIO_F32SYS, 2, targetRate);
  if (!stream) {
    if (error) *error = std::string("cannot convert this layout: ") + SDL_GetError();
    return nullptr;
  }
  return std::unique_ptr<AudioConverter>(new AudioConverter(stream, sourceChannels));
}

AudioConverter::~AudioConverter() { SDL_FreeAudioStream(AsStream(stream_)); }

bool AudioConverter::Put(const float* frames, long count) {
  if (count <= 0) return true;
  return SDL_AudioStreamPut(AsStream(stream_), frames,
                            static_cast<int>(count * channels_ * static_cast<long>(sizeof(float)))) == 0;
}

void AudioConverter::Flush() { SDL_AudioStreamFlush(AsStream(stream_)); }

long AudioConverter::Available() const { return SDL_AudioStreamAvailable(AsStream(stream_)) / kStereoFrameBytes; }

long AudioConverter::Get(float* out, long count) {
  if (count <= 0) return 0;
  const int got = SDL_AudioStreamGet(AsStream(stream_), out, static_cast<int>(count * kStereoFrameBytes));
  return got > 0 ? got / kStereoFrameBytes : 0;
}

}  // namespace serenade::platform
