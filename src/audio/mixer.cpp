/*
 * Each Render clears the block, then under the lock adds both music channels, the external stream
 * and every playing effect, each through its own ramping Gain, and clamps the sum. Setters and
 * queries take the same lock, so none sees a slot halfway through a block. The Set calls swap the
 * old stream or data out and return it, so it is destroyed after the lock is released. Channel and
 * buffer numbers go through at(), which throws std::out_of_range on a bad index.
 */
#include "audio/mixer.h"

#include <algorithm>

namespace serenade::audio {
namespace {
constexpr long kScratchFrames = 4096;
}  // namespace

// One chunk of interleaved stereo, two floats per frame; Render never asks a source for more than
// kScratchFrames frames at once.
Mixer::Mixer(int rate) : rate_(rate), scratch_(kScratchFrames * 2) {}
Mixer::~Mixer() = default;

// Setting the current target does nothing, so repeated calls do not restart a running ramp. A new
// target ramps from the gain last mixed rather than from the old target.
void Mixer::Gain::Set(float gain) {
  if (gain == target) return;
  target = gain;
  from = current;
  rampPos = 0;
}

void Mixer::MixBlock(float* out, const float* in, long frames, Gain* gain) {
  long i = 0;
  // The gain moves by delta per frame. From 1.0 to 0.0, delta is -1/512, and after 256 frames the
  // gain is 0.5. A ramp cut off by the end of the block resumes in the next block from rampPos.
  if (gain->rampPos < kRampFrames) {
    const float delta = (gain->target - gain->from) / static_cast<float>(kRampFrames);
    for (; i < frames && gain->rampPos < kRampFrames; ++i) {
      const float g = gain->from + delta * static_cast<float>(++gain->rampPos);
      out[2 * i] += in[2 * i] * g;
      out[2 * i + 1] += in[2 * i + 1] * g;
    }
    // Keeps the gain of the last frame mixed, so that a Set during the ramp starts the next ramp
    // there.
    gain->current = gain->rampPos < kRampFrames ? gain->from + delta * static_cast<float>(gain->rampPos) : gain->target;
  }
  const float g = gain->current;
  for (; i < frames; ++i) {
    out[2 * i] += in[2 * i] * g;
    out[2 * i + 1] += in[2 * i + 1] * g;
  }
}

void Mixer::Render(float* out, long frames) {
  // Cleared before the lock is taken; every source below adds into it.
  std::fill(out, out + frames * 2, 0.0f);
  std::lock_guard lock(mutex_);
  for (MusicSlot& slot : music_) {
    if (!slot.playing || !slot.stream) continue;
    for (long done = 0; done < frames;) {
      const long want = std::min(frames - done, kScratchFrames);
      const long got = slot.stream->Read(scratch_.data(), want);
      MixBlock(out + done * 2, scratch_.data(), got, &slot.gain);
      done += got;
      // A short read means the stream is finished: the channel stops and its part of the rest of
      // the block stays silent.
      if (got < want) {
        slot.playing = false;  // the stream has nothing more to give
        break;
      }
    }
  }
  if (stream_) {
    for (long done = 0; done < frames;) {
      const long want = std::min(frames - done, kScratchFrames);
      // Clamped so that a negative or oversized count from the source can neither move done
      // backwards nor mix past the scratch chunk.
      const long got = std::clamp(stream_->ReadStream(scratch_.data(), want), 0L, want);
      MixBlock(out + done * 2, scratch_.data(), got, &streamGain_);
      done += got;
      if (got < want) break;  // the stream is behind or over: silence for the rest
    }
  }
  for (EffectSlot& slot : effects_) {
    if (!slot.playing || !slot.data) continue;
    // Effects mix straight from their decoded samples, at most up to their last frame.
    const long n = static_cast<long>(std::min<std::int64_t>(frames, slot.data->frames - slot.cursor));
    MixBlock(out, slot.data->samples.data() + slot.cursor * 2, n, &slot.gain);
    slot.cursor += n;
    if (slot.cursor >= slot.data->frames) slot.playing = false;
  }
  for (long i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

std::unique_ptr<MusicStream> Mixer::SetMusicStream(int channel, std::unique_ptr<MusicStream> stream) {
  std::lock_guard lock(mutex_);
  MusicSlot& slot = music_.at(static_cast<std::size_t>(channel));
  slot.playing = false;
  std::swap(slot.stream, stream);
  return stream;
}

void Mixer::PlayMusic(int channel) {
  std::lock_guard lock(mutex_);
  MusicSlot& slot = music_.at(static_cast<std::size_t>(channel));
  // A channel without a stream stays stopped; the gain snaps to its target, so playback starts
  // without a ramp.
  slot.playing = slot.stream != nullptr;
  slot.gain.Snap();
}

void Mixer::StopMusic(int channel) {
  std::lock_guard lock(mutex_);
  music_.at(static_cast<std::size_t>(channel)).playing = false;
}

bool Mixer::MusicPlaying(int channel) const {
  std::lock_guard lock(mutex_);
  return music_.at(static_cast<std::size_t>(channel)).playing;
}

bool Mixer::HasMusic(int channel) const {
  std::lock_guard lock(mutex_);
  return music_.at(static_cast<std::size_t>(channel)).stream != nullptr;
}

double Mixer::MusicPositionSeconds(int channel) const {
  std::lock_guard lock(mutex_);
  const MusicSlot& slot = music_.at(static_cast<std::size_t>(channel));
  return slot.stream ? slot.stream->PositionSeconds() : 0.0;
}

void Mixer::SetMusicGain(int channel, float gain) {
  std::lock_guard lock(mutex_);
  music_.at(static_cast<std::size_t>(channel)).gain.Set(gain);
}

float Mixer::MusicGain(int channel) const {
  std::lock_guard lock(mutex_);
  return music_.at(static_cast<std::size_t>(channel)).gain.target;
}

std::shared_ptr<StreamSource> Mixer::SetStream(std::shared_ptr<StreamSource> source) {
  std::lock_guard lock(mutex_);
  std::swap(stream_, source);
  streamGain_.Snap();
  return source;
}

void Mixer::SetStreamGain(float gain) {
  std::lock_guard lock(mutex_);
  streamGain_.Set(gain);
}

std::shared_ptr<const EffectData> Mixer::SetEffect(int buffer, std::shared_ptr<const EffectData> data) {
  std::lock_guard lock(mutex_);
  EffectSlot& slot = effects_.at(static_cast<std::size_t>(buffer));
  slot.playing = false;
  slot.cursor = 0;
  std::swap(slot.data, data);
  return data;
}

bool Mixer::HasEffect(int buffer) const {
  std::lock_guard lock(mutex_);
  return effects_.at(static_cast<std::size_t>(buffer)).data != nullptr;
}

void Mixer::PlayEffect(int buffer) {
  std::lock_guard lock(mutex_);
  EffectSlot& slot = effects_.at(static_cast<std::size_t>(buffer));
  slot.cursor = 0;
  // An effect with zero frames never becomes playing.
  slot.playing = slot.data && slot.data->frames > 0;
  slot.gain.Snap();
}

void Mixer::StopEffect(int buffer) {
  std::lock_guard lock(mutex_);
  effects_.at(static_cast<std::size_t>(buffer)).playing = false;
}

bool Mixer::EffectPlaying(int buffer) const {
  std::lock_guard lock(mutex_);
  return effects_.at(static_cast<std::size_t>(buffer)).playing;
}

std::int64_t Mixer::EffectCursor(int buffer) const {
  std::lock_guard lock(mutex_);
  return effects_.at(static_cast<std::size_t>(buffer)).cursor;
}

void Mixer::SetEffectGain(int buffer, float gain) {
  std::lock_guard lock(mutex_);
  effects_.at(static_cast<std::size_t>(buffer)).gain.Set(gain);
}

float Mixer::EffectGain(int buffer) const {
  std::lock_guard lock(mutex_);
  return effects_.at(static_cast<std::size_t>(buffer)).gain.target;
}

}  // namespace serenade::audio
