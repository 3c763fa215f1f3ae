#include "platform/audio_device.h"

#include <SDL.h>

#include <cstring>

namespace serenade::platform {

std::unique_ptr<AudioDevice> AudioDevice::Open(int preferredRate, std::string* why) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (why) *why = std::string("no audio driver: ") + SDL_GetError();
    return nullptr;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  const std::string driverName = driver ? driver : "";
  if (driverName == "dummy" || driverName == "disk") {
    if (why) *why = "the " + driverName + " audio driver discards output";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_AudioSpec want;
  std::memset(&want, 0, sizeof(want));
  want.freq = preferredRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &AudioDevice::Callback;
  // `userdata` is filled in once the object exists; the device stays paused
  // until Start, so the callback never sees it unset.
  std::unique_ptr<AudioDevice> device(new AudioDevice(0, preferredRate, driverName));
  want.userdata = device.get();
  SDL_AudioSpec have;
  // The format and channel count are ours to choose, so SDL converts them
  // when the card differs; the rate follows the card so that resampling
  // happens once, at load, instead of on every callback.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (id == 0) {
    if (why) *why = std::string("cannot open the audio device: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  device->id_ = id;
  device->rate_ = have.freq;
  return device;
}

AudioDevice::~AudioDevice() {
  // Closing waits for a running callback to return.
  SDL_CloseAudioDevice(id_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::Start(AudioRenderer* renderer) {
  SDL_LockAudioDevice(id_);
  renderer_ = renderer;
  SDL_UnlockAudioDevice(id_);
  SDL_PauseAudioDevice(id_, renderer ? 0 : 1);
}

void AudioDevice::Callback(void* user, unsigned char* stream, int length) {
  auto* self = static_cast<AudioDevice*>(user);
  const int frames = length / static_cast<int>(2 * sizeof(float));
  if (!self->renderer_) {
    std::memset(stream, 0, static_cast<std::size_t>(length));
    return;
  }
  self->renderer_->RenderAudio(reinterpret_cast<float*>(stream), frames);
}

}  // namespace serenade::platform
