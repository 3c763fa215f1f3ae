#pragma once
// The sound output: the host's default playback device, fed stereo float
// frames by a callback on the device's own thread.
#include <memory>
#include <string>

namespace serenade::platform {

// Whatever produces the frames; called on the device thread.
class AudioRenderer {
 public:
  virtual ~AudioRenderer() = default;
  // Writes `frames` interleaved stereo float frames to `out`.
  virtual void RenderAudio(float* out, int frames) = 0;
};

class AudioDevice {
 public:
  // Opens the default output for stereo float at `preferredRate` (the host
  // may pick another rate; see rate()). The device starts paused. nullptr
  // when there is no usable output: no sound card, a failed open, or the
  // dummy driver, whose output would be thrown away anyway. `why` says
  // which.
  static std::unique_ptr<AudioDevice> Open(int preferredRate, std::string* why);
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  int rate() const { return rate_; }
  const std::string& driverName() const { return driver_; }
  // Starts calling `renderer`, which must outlive the device.
  void Start(AudioRenderer* renderer);

 private:
  AudioDevice(unsigned id, int rate, std::string driver) : id_(id), rate_(rate), driver_(std::move(driver)) {}
  static void Callback(void* user, unsigned char* stream, int length);

  unsigned id_;
  int rate_;
  std::string driver_;
  AudioRenderer* renderer_ = nullptr;
};

}  // namespace serenade::platform
