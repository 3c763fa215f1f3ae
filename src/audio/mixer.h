#pragma once
// The mixer: two music channels streaming through MusicStream, thirty
// effect buffers of decoded sound and one stream fed from elsewhere (a
// movie's sound), mixed into interleaved stereo float.
//
// Render is the only entry the output side uses (the device callback, or
// the player itself when there is no device); tests call it directly. Every
// member locks the mixer, so music is decoded only inside Render and a
// stream is handed out of the mixer before anyone frees it.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/music_stream.h"
#include "audio/sound_data.h"
#include "platform/audio_device.h"

namespace serenade::audio {

constexpr int kMusicChannels = 2;
constexpr int kEffectBuffers = 30;

// Sound produced elsewhere and pulled by the mixer as it plays (a movie's
// sound). Called on the output's thread, under the mixer's lock.
class StreamSource {
 public:
  virtual ~StreamSource() = default;
  // Writes up to `frames` stereo frames at the mixer's rate; returns how
  // many (the rest of the block stays silent).
  virtual long ReadStream(float* out, long frames) = 0;
};

class Mixer : public platform::AudioRenderer {
 public:
  explicit Mixer(int rate);
  ~Mixer() override;

  int rate() const { return rate_; }

  // Writes `frames` stereo frames to `out` (2 x frames floats), advancing
  // every playing sound.
  void Render(float* out, long frames);
  void RenderAudio(float* out, int frames) override { Render(out, frames); }

  // Music. Installing a stream stops the channel; the replaced stream is
  // returned so that the caller frees it outside the mixer's lock.
  std::unique_ptr<MusicStream> SetMusicStream(int channel, std::unique_ptr<MusicStream> stream);
  std::unique_ptr<MusicStream> TakeMusicStream(int channel) { return SetMusicStream(channel, nullptr); }
  void PlayMusic(int channel);
  void StopMusic(int channel);
  bool MusicPlaying(int channel) const;
  bool HasMusic(int channel) const;
  double MusicPositionSeconds(int channel) const;
  void SetMusicGain(int channel, float gain);
  float MusicGain(int channel) const;

  // The stream slot. Installing a source replaces the one playing, which is
  // returned so that the caller frees it outside the mixer's lock; once
  // this returns the old source is never called again.
  std::shared_ptr<StreamSource> SetStream(std::shared_ptr<StreamSource> source);
  void SetStreamGain(float gain);

  // Effects. Installing data stops the buffer; the replaced data is
  // returned for the same reason.
  std::shared_ptr<const EffectData> SetEffect(int buffer, std::shared_ptr<const EffectData> data);
  bool HasEffect(int buffer) const;
  // Plays the buffer once from its start (an empty buffer stays silent).
  void PlayEffect(int buffer);
  void StopEffect(int buffer);
  bool EffectPlaying(int buffer) const;
  std::int64_t EffectCursor(int buffer) const;
  void SetEffectGain(int buffer, float gain);
  float EffectGain(int buffer) const;

 private:
  static constexpr long kRampFrames = 512;  // about 10 ms
  // A gain change ramps from the gain in use to the new one over a fixed
  // number of frames, however the output is cut into blocks.
  struct Gain {
    float target = 1.0f;
    float current = 1.0f;  // the gain of the last frame mixed
    float from = 1.0f;     // where the running ramp started
    long rampPos = kRampFrames;  // frames of the ramp done; kRampFrames when none runs
    void Set(float gain);
    void Snap() {
      current = from = target;
      rampPos = kRampFrames;
    }
  };
  struct MusicSlot {
    std::unique_ptr<MusicStream> stream;
    bool playing = false;
    Gain gain;
  };
  struct EffectSlot {
    std::shared_ptr<const EffectData> data;
    std::int64_t cursor = 0;
    bool playing = false;
    Gain gain;
  };

  void MixBlock(float* out, const float* in, long frames, Gain* gain);

  const int rate_;
  mutable std::mutex mutex_;
  std::array<MusicSlot, kMusicChannels> music_;
  std::array<EffectSlot, kEffectBuffers> effects_;
  std::shared_ptr<StreamSource> stream_;
  Gain streamGain_;
  std::vector<float> scratch_;
};

}  // namespace serenade::audio
