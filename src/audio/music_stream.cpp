/*
 * Streams a Vorbis file as stereo frames at the mixer's rate, looping between two frame positions.
 * Open turns the loop times into frames and repairs unusable pairs. DecodePiece fills stage_ with
 * up to kPieceFrames frames, stopping at loopEnd_ and seeking back to loopStart_ at the loop end
 * or the end of the file. ReadDirect copies staged frames when no conversion is needed,
 * duplicating mono into both sides; otherwise Read passes each piece through the converter. dead_
 * marks a stream that can give nothing more.
 */
#include "audio/music_stream.h"

#include <algorithm>
#include <cmath>

#include "platform/audio_convert.h"
#include "platform/vorbis_decoder.h"

namespace serenade::audio {
namespace {
constexpr long kPieceFrames = 1024;
}

MusicStream::~MusicStream() = default;

std::unique_ptr<MusicStream> MusicStream::Open(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes,
                                               LoopPoints loop, int mixerRate, std::string* error) {
  auto decoder = platform::VorbisDecoder::Open(std::move(owner), bytes.data(), bytes.size(), error);
  if (!decoder) return nullptr;
  std::unique_ptr<MusicStream> stream(new MusicStream());
  stream->channels_ = decoder->channels();
  stream->rate_ = decoder->rate();
  if (stream->rate_ != mixerRate || stream->channels_ > 2) {
    stream->converter_ = platform::AudioConverter::Create(stream->channels_, stream->rate_, mixerRate, error);
    if (!stream->converter_) return nullptr;
  }
  const std::int64_t total = decoder->totalFrames();
  // NaN fails the comparison, so negative, NaN or infinite times give -1, meaning no point. For
  // example, 2.5 s at 44100 Hz gives frame 110250, and a time past the file's length gives the
  // last frame.
  auto toFrame = [&](double seconds) -> std::int64_t {
    if (!(seconds >= 0) || !std::isfinite(seconds)) return -1;
    const double frame = std::round(seconds * stream->rate_);
    if (total >= 0 && frame > static_cast<double>(total)) return total;
    return static_cast<std::int64_t>(frame);
  };
  stream->loopStart_ = std::max<std::int64_t>(toFrame(loop.start), 0);
  stream->loopEnd_ = toFrame(loop.end);
  // A loop end at or before the loop start would wrap forever without
  // producing a frame; such a pair loops the whole file instead.
  if (stream->loopEnd_ >= 0 && stream->loopEnd_ <= stream->loopStart_) {
    stream->loopStart_ = 0;
    stream->loopEnd_ = -1;
  }
  // A loop start at or past the end would seek outside the file, so the loop starts at the
  // beginning instead.
  if (total >= 0 && stream->loopStart_ >= total) stream->loopStart_ = 0;
  stream->decoder_ = std::move(decoder);
  stream->stage_.resize(static_cast<std::size_t>(kPieceFrames * stream->channels_));
  return stream;
}

bool MusicStream::WrapToLoopStart() {
  if (decoder_->Seek(loopStart_)) {
    next_ = loopStart_;
    return true;
  }
  // If seeking to the loop start fails, falls back to the start of the file.
  if (loopStart_ != 0 && decoder_->Seek(0)) {
    next_ = 0;
    return true;
  }
  return false;
}

bool MusicStream::DecodePiece() {
  if (dead_) return false;
  // Two wraps in a row without a frame between them mean the stream has
  // nothing left to give; stop instead of spinning inside the mixer.
  for (int emptyWraps = 0; emptyWraps < 2;) {
    long want = kPieceFrames;
    // With loopEnd_ 1000 and next_ 900 only 100 frames are read. At next_ == loopEnd_, want is 0,
    // nothing is read and the stream wraps.
    if (loopEnd_ >= 0) want = static_cast<long>(std::min<std::int64_t>(want, loopEnd_ - next_));
    long n = 0;
    if (want > 0) n = decoder_->Read(stage_.data(), want);
    if (n > 0) {
      stageStart_ = next_;
      next_ += n;
      stageFrames_ = n;
      stagePos_ = 0;
      return true;
    }
    // A read error right at the loop start would fail again after every wrap, so the stream stops
    // instead.
    if (n < 0 && next_ == loopStart_) break;  // damaged right at the loop start
    if (!WrapToLoopStart()) break;
    ++emptyWraps;
  }
  dead_ = true;
  return false;
}

long MusicStream::ReadDirect(float* out, long frames) {
  long written = 0;
  while (written < frames) {
    if (stagePos_ >= stageFrames_ && !DecodePiece()) break;
    const long n = std::min(frames - written, stageFrames_ - stagePos_);
    const float* src = stage_.data() + stagePos_ * channels_;
    float* dst = out + written * 2;
    if (channels_ == 2) {
      std::copy(src, src + n * 2, dst);
    } else {
      for (long i = 0; i < n; ++i) dst[2 * i] = dst[2 * i + 1] = src[i];
    }
    stagePos_ += n;
    written += n;
  }
  return written;
}

long MusicStream::Read(float* out, long frames) {
  if (!converter_) return ReadDirect(out, frames);
  long written = 0;
  while (written < frames) {
    if (converter_->Available() == 0) {
      if (!DecodePiece()) {
        // At the end, Flush releases the frames the converter held back; Read returns short only
        // when none are left.
        converter_->Flush();
        if (converter_->Available() == 0) break;
      } else {
        converter_->Put(stage_.data(), stageFrames_);
        // The whole piece now sits in the converter, so it counts as consumed. PositionSeconds
        // therefore includes frames still inside the converter.
        stagePos_ = stageFrames_;
        continue;
      }
    }
    const long got = converter_->Get(out + written * 2, frames - written);
    if (got <= 0) {
      if (dead_) break;
      // The converter holds back a few frames for its filter until more
      // input arrives.
      if (!DecodePiece()) continue;
      converter_->Put(stage_.data(), stageFrames_);
      stagePos_ = stageFrames_;
      continue;
    }
    written += got;
  }
  return written;
}

double MusicStream::PositionSeconds() const {
  return static_cast<double>(stageStart_ + stagePos_) / static_cast<double>(rate_);
}

}  // namespace serenade::audio
