#pragma once
// One piece of music streamed from its compressed file in memory, decoded
// on demand by the mixer and looped between its loop points at exact
// sample frames.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace serenade::platform {
class AudioConverter;
class VorbisDecoder;
}  // namespace serenade::platform

namespace serenade::audio {

// Loop points in seconds; -1 means none.
struct LoopPoints {
  double start = -1;
  double end = -1;
};

class MusicStream {
 public:
  // `owner` keeps `bytes` alive for the stream's life. nullptr when the
  // data is not playable Ogg Vorbis; `error` says why.
  static std::unique_ptr<MusicStream> Open(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes,
                                           LoopPoints loop, int mixerRate, std::string* error);
  ~MusicStream();
  MusicStream(const MusicStream&) = delete;
  MusicStream& operator=(const MusicStream&) = delete;

  // Writes up to `frames` stereo frames at the mixer's rate. Fewer only
  // when the stream cannot produce any more (damaged data); music otherwise
  // never ends, it loops.
  long Read(float* out, long frames);

  // The source frame the next output comes from, in seconds.
  double PositionSeconds() const;
  int sourceRate() const { return rate_; }
  std::int64_t loopStartFrame() const { return loopStart_; }
  std::int64_t loopEndFrame() const { return loopEnd_; }

 private:
  MusicStream() = default;
  // Decodes the next piece into the stage, wrapping at the loop points.
  // False when nothing more can be decoded.
  bool DecodePiece();
  bool WrapToLoopStart();
  long ReadDirect(float* out, long frames);

  std::unique_ptr<platform::VorbisDecoder> decoder_;
  std::unique_ptr<platform::AudioConverter> converter_;
  int channels_ = 0;
  int rate_ = 0;
  std::int64_t loopStart_ = 0;  // where playback wraps to
  std::int64_t loopEnd_ = -1;   // where it wraps, -1 at the end of the stream
  std::vector<float> stage_;    // decoded frames at the source's layout
  long stageFrames_ = 0;
  long stagePos_ = 0;
  std::int64_t stageStart_ = 0;  // source frame of stage_[0]
  std::int64_t next_ = 0;        // source frame the decoder reads next
  bool dead_ = false;
};

}  // namespace serenade::audio
