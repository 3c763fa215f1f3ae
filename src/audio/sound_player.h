#pragma once
// The sound player: background music on two channels with cross-fades and
// loop points, thirty numbered buffers for effects and voices, volumes and
// their fades. One object for the program's life, driven by the event
// commands and Lua functions of this module and advanced once per frame by
// UpdateSound.
//
// Everything here runs on the main thread; only the mixer is shared with the
// output device's thread.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/mixer.h"
#include "audio/volume.h"
#include "base/byte_buffer.h"

namespace serenade::platform {
class AudioDevice;
}

namespace serenade::audio {

// The program's millisecond clock.
using SoundClock = std::function<std::int64_t()>;

// What the automation dump shows of the player.
struct SoundSnapshot {
  struct Music {
    int channel = 0;
    std::string file;  // Shift-JIS, empty when the channel is idle
    bool playing = false;
    double volume = 0;  // percent
    float gain = 0;
    double position = 0;  // seconds
  };
  struct Buffer {
    int buffer = 0;
    std::string file;
    bool voice = false;
    double volume = 0;
    float gain = 0;
    double position = 0;
  };
  int currentChannel = 0;
  std::string musicName;  // the current music, as GetPlayingBGMState reports it
  bool musicPlaying = false;
  std::vector<Music> music;     // both channels
  std::vector<Buffer> playing;  // effects and voices that are playing
};

class C_SoundPlayer {
 public:
  // The program's player: opens the output device, or runs without one
  // (output discarded, every state advancing as if it played). Creating a
  // second live player stops the program.
  static std::unique_ptr<C_SoundPlayer> Create(SoundClock clock);

  // For tests: no device; with `renderOnUpdate` UpdateSound pulls the
  // mixer along the clock, otherwise the caller calls mixer().Render.
  C_SoundPlayer(SoundClock clock, int mixerRate, bool renderOnUpdate);
  ~C_SoundPlayer();
  C_SoundPlayer(const C_SoundPlayer&) = delete;
  C_SoundPlayer& operator=(const C_SoundPlayer&) = delete;

  Mixer& mixer() { return *mixer_; }
  bool hasDevice() const { return device_ != nullptr; }

  // --- Music ---
  // Switches to the other channel, fading the old one out over `timeMs`
  // (cut at once when timeMs <= 100 or in skip mode) and the new one in to
  // `volume`. Without `restart`, the music already playing is left alone.
  void PlayMusic(std::string_view file, std::int64_t timeMs, double volume, bool restart);
  // Replaces the music on the current channel and fades it in to 100.
  void PlayMusicOnCurrentChannel(std::string_view file, std::int64_t timeMs);
  void StopMusic(std::int64_t timeMs);
  void FadeMusic(std::int64_t timeMs, double volume);
  void SetMusicVolume(int channel, double volume);

  // --- Effects and voices; a buffer outside 0..29 is refused with a trace
  // line ---
  bool LoadEffect(int buffer, std::string_view file);
  void PlayEffect(int buffer);
  void SetEffectVolume(int buffer, double volume);
  void StopEffect(int buffer);
  void StopAllEffects();
  void StopVoices();
  // Plays the cue "buf='N' file='name'" of a voice tag.
  void PlayVoice(std::string_view cue, bool stopOthers);

  // --- Self-voicing's speech: one line at a time in a slot of its own, a
  // voice category with its own volume (percent) under the master and voice
  // factors ---
  // Plays `speech` from its start, cutting the line before; null stops.
  void PlaySpeech(std::shared_ptr<const EffectData> speech);
  void StopSpeech() { PlaySpeech(nullptr); }
  bool speechPlaying() const;
  void SetSpeechVolume(double percent);
  double speechVolume() const { return speechVolume_; }

  // Advances every fade along the clock, once per frame.
  void UpdateSound();

  // --- Settings ---
  // The player's volume settings map onto these: S_Volume_ALL is the master
  // factor (all sound), S_VoiceVolume_ALL the voice factor (voice buffers
  // only), S_Volume_BGM the music category, S_Volume_SE the effect
  // category, "S_Volume_Voice_%d" the category of that character's voice
  // buffer. Gains are levels of master x volume x category / 100 (times the
  // voice factor for voices), limited to 100 %; a level of x % is an
  // amplitude of x / 100.
  void SetMasterFactor(double factor);
  void SetVoiceFactor(double factor);
  // Category volumes (percent): both music channels; every buffer outside
  // the voice range; one character's voice buffer (first voice buffer + k).
  void SetMusicCategory(double percent);
  void SetEffectCategory(double percent);
  void SetVoiceCategory(int character, double percent);
  // One buffer's category, as the system data keeps all thirty.
  void SetBufferCategory(int buffer, double percent);
  // The voice buffers [first, end); an end not after `first` counts
  // buffers. Either -1, an end of 0, or a range that does not fit 0..30
  // means there is none.
  void SetVoiceRange(int first, int end);
  void SetVoicePlaybackEnabled(bool enabled) { voiceEnabled_ = enabled; }
  void SetSkipModeQuery(std::function<bool()> query) { skipMode_ = std::move(query); }
  // Where the sound was asked for ("file line N", UTF-8), named by the
  // trace lines of failures until it is cleared; set by the commands and Lua
  // functions while they run.
  void SetTraceContext(std::string context) { traceContext_ = std::move(context); }
  // A copy the program holds in memory, used before the file layer.
  void SetPreloadedSound(std::string name, std::shared_ptr<const ByteBuffer> data);
  void RemovePreloadedSound(std::string_view name);

  // --- Queries ---
  int currentChannel() const { return current_; }
  const std::string& musicName() const { return musicName_; }
  bool musicPlaying() const { return musicPlaying_; }
  double MusicVolume(int channel) const;
  double MusicCategory() const { return music_[0].volume.category; }
  double EffectVolume(int buffer) const;
  double EffectCategory(int buffer) const;
  int EffectLengthSeconds(int buffer) const;
  std::int64_t EffectLengthMs(int buffer) const;
  bool IsVoiceBuffer(int buffer) const;
  // Whether a voice buffer is playing (auto mode waits for the voice).
  bool VoicePlaying() const;
  int voiceFirst() const { return voiceFirst_; }
  int voiceEnd() const { return voiceEnd_; }
  double masterFactor() const { return master_; }
  double voiceFactor() const { return voiceFactor_; }
  SoundSnapshot Snapshot() const;
  // The snapshot as a JSON object (names in UTF-8).
  std::string DumpJson() const;

 private:
  struct MusicChannel {
    VolumeRecord volume;
    std::string file;
  };
  struct EffectBuffer {
    VolumeRecord volume;
    std::string file;
    std::int64_t lengthMs = 0;
    int lengthSeconds = 0;
  };

  C_SoundPlayer(SoundClock clock, std::unique_ptr<platform::AudioDevice> device);
  void ClaimTheOutput();

  std::shared_ptr<const ByteBuffer> ReadSound(std::string_view file) const;
  bool LoadMusic(int channel, std::string_view file);
  void StartMusic(int channel);
  void StopMusicChannel(int channel);
  void ApplyMusicVolume(int channel);
  void ApplyEffectVolume(int buffer);
  void ApplySpeechVolume();
  bool CheckBuffer(int buffer, const char* what) const;
  // One trace line, "sound: [context: ]message".
  void Warn(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void RenderAlongClock(std::int64_t now);

  SoundClock clock_;
  std::unique_ptr<platform::AudioDevice> device_;
  std::unique_ptr<Mixer> mixer_;
  bool renderOnUpdate_ = false;
  std::int64_t clockOrigin_ = 0;     // the clock when the player was made
  std::int64_t framesRendered_ = 0;  // frames pulled since then
  std::vector<float> discard_;
  bool registered_ = false;

  std::array<MusicChannel, kMusicChannels> music_;
  std::array<EffectBuffer, kEffectBuffers> buffers_;
  int current_ = 0;
  std::string musicName_;
  bool musicPlaying_ = false;
  double master_ = 1.0;
  double voiceFactor_ = 1.0;
  double speechVolume_ = 100;
  int voiceFirst_ = -1;
  int voiceEnd_ = -1;
  bool voiceEnabled_ = true;
  std::function<bool()> skipMode_;
  std::map<std::string, std::shared_ptr<const ByteBuffer>> preloaded_;
  std::string traceContext_;
};

// Reads the cue of a voice tag: the values of buf='N' and file='name'.
struct VoiceCue {
  std::optional<int> buffer;  // nullopt when absent or not a number
  std::string file;
};
VoiceCue ParseVoiceCue(std::string_view cue);

}  // namespace serenade::audio
