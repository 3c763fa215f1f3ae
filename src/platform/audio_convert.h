#pragma once
// Channel-layout and rate conversion of float audio into the mixer's format
// (interleaved stereo float at the mixer's rate).
#include <memory>
#include <string>

namespace serenade::platform {

class AudioConverter {
 public:
  // nullptr when the host cannot convert this layout; `error` says why.
  static std::unique_ptr<AudioConverter> Create(int sourceChannels, int sourceRate, int targetRate,
                                                std::string* error);
  ~AudioConverter();
  AudioConverter(const AudioConverter&) = delete;
  AudioConverter& operator=(const AudioConverter&) = delete;

  // Feeds interleaved source frames.
  bool Put(const float* frames, long count);
  // Declares the end of the input so that the last frames come out; the
  // output then ends exactly where the input's time ends.
  void Flush();
  // Stereo frames ready to take.
  long Available() const;
  // Takes up to `count` stereo frames; returns how many.
  long Get(float* out, long count);

 private:
  AudioConverter(void* stream, int channels, int sourceRate, int targetRate)
      : stream_(stream), channels_(channels), sourceRate_(sourceRate), targetRate_(targetRate) {}
  void* stream_;
  int channels_;
  int sourceRate_;
  int targetRate_;
  long long inputFrames_ = 0;
  long long outputFrames_ = 0;
  long long outputLimit_ = -1;  // set by Flush
};

}  // namespace serenade::platform
