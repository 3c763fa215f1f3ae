/*
 * Converts interleaved float audio of 1 to 8 channels at any positive rate into interleaved stereo
 * float at a target rate, through an SDL audio stream that Create opens and the destructor frees.
 * Callers Put source frames, call Flush once at the end of the input, then drain the output with
 * Available and Get. Put counts the input frames, and Flush turns that count into a fixed output
 * length. From then on Put refuses input, and Get and Available never go past that length, which
 * cuts off the silence that Flush pushes in.
 */
#include "platform/audio_convert.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace serenade::platform {
namespace {
SDL_AudioStream* AsStream(void* p) { return static_cast<SDL_AudioStream*>(p); }
// One output frame is two floats (left and right); byte counts from SDL are divided by it.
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
  return std::unique_ptr<AudioConverter>(new AudioConverter(stream, sourceChannels, sourceRate, targetRate));
}

AudioConverter::~AudioConverter() { SDL_FreeAudioStream(AsStream(stream_)); }

bool AudioConverter::Put(const float* frames, long count) {
  if (count <= 0) return true;
  // Once Flush has fixed the output length, more input is refused with false.
  if (outputLimit_ >= 0) return false;
  inputFrames_ += count;
  // The byte count is frames × channels × sizeof(float), narrowed to the int that SDL takes.
  return SDL_AudioStreamPut(AsStream(stream_), frames,
                            static_cast<int>(count * channels_ * static_cast<long>(sizeof(float)))) == 0;
}

void AudioConverter::Flush() {
  if (outputLimit_ >= 0) return;
  // SDL's flush keeps back the resampler's last filter length of output, so
  // silence pushes it out and the surplus is cut at the input's end.
  if (sourceRate_ != targetRate_) {
    const std::vector<float> silence(static_cast<std::size_t>(4096 * channels_), 0.0f);
    SDL_AudioStreamPut(AsStream(stream_), silence.data(), static_cast<int>(silence.size() * sizeof(float)));
  }
  SDL_AudioStreamFlush(AsStream(stream_));
  // The input length scaled to the target rate and rounded to nearest: 1000 frames from 44100 Hz
  // to 48000 Hz gives (48,000,000 + 22,050) / 44,100 = 1088.
  outputLimit_ = (inputFrames_ * targetRate_ + sourceRate_ / 2) / sourceRate_;
}

long AudioConverter::Available() const {
  long long frames = SDL_AudioStreamAvailable(AsStream(stream_)) / kStereoFrameBytes;
  // Caps the count at the frames still allowed after Flush; a negative remainder becomes zero
  // below.
  if (outputLimit_ >= 0) frames = std::min(frames, outputLimit_ - outputFrames_);
  return static_cast<long>(std::max(frames, 0LL));
}

long AudioConverter::Get(float* out, long count) {
  if (outputLimit_ >= 0) count = static_cast<long>(std::min<long long>(count, outputLimit_ - outputFrames_));
  if (count <= 0) return 0;
  const int got = SDL_AudioStreamGet(AsStream(stream_), out, static_cast<int>(count * kStereoFrameBytes));
  // A negative result from SDL counts as no frames.
  const long frames = got > 0 ? got / kStereoFrameBytes : 0;
  outputFrames_ += frames;
  return frames;
}

}  // namespace serenade::platform
