#pragma once
// Ogg Vorbis decoding from memory. The compressed file stays in memory for
// the decoder's life (`owner` keeps it alive); seeking is sample-accurate.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace serenade::platform {

class VorbisDecoder {
 public:
  // nullptr when the bytes are not a usable Ogg Vorbis stream; `error` says
  // why. `data` must stay valid while `owner` lives.
  static std::unique_ptr<VorbisDecoder> Open(std::shared_ptr<const void> owner, const std::uint8_t* data,
                                             std::size_t size, std::string* error);
  ~VorbisDecoder();
  VorbisDecoder(const VorbisDecoder&) = delete;
  VorbisDecoder& operator=(const VorbisDecoder&) = delete;

  int channels() const { return channels_; }
  int rate() const { return rate_; }
  // Length in frames, -1 when the stream does not say.
  std::int64_t totalFrames() const { return totalFrames_; }

  // Decodes up to `frames` frames as interleaved float samples
  // (channels() per frame). Returns the frames written, 0 at the end of the
  // stream, -1 on a decoding error or when a chained link changes the
  // channel count or rate.
  long Read(float* out, long frames);
  // Moves to an exact frame; false when the frame lies outside the stream.
  bool Seek(std::int64_t frame);
  // The frame the next Read starts at.
  std::int64_t Tell();

 private:
  struct State;
  explicit VorbisDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  int channels_ = 0;
  int rate_ = 0;
  std::int64_t totalFrames_ = -1;
};

}  // namespace serenade::platform
