/*
 * Drives all game audio through one Mixer: music that alternates between channels 0 and 1,
 * numbered effect buffers with an optional voice subrange, and a speech slot. Script-facing calls
 * keep a VolumeRecord per channel and buffer, turn master, category and voice factors into mixer
 * gains, and read sound bytes from preloaded entries or the archive. UpdateSound must run each
 * frame: it steps fades, stops sounds faded to zero and, when renderOnUpdate_ is set, renders and
 * discards mixer output along the clock. Creating a second player while one exists aborts the
 * process.
 */
#include "audio/sound_player.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "archive/archive.h"
#include "audio/loop_points.h"
#include "audio/sound_data.h"
#include "base/json.h"
#include "base/sjis.h"
#include "base/trace.h"
#include "platform/audio_device.h"

namespace serenade::audio {
namespace {

// Asked of the device. The mixer runs at whatever rate the device gives, or at this rate without a
// device.
constexpr int kPreferredRate = 44100;
// Without a device the mixer is pulled along the clock; a longer stall than
// this (a debugger pause, a slow load) is skipped rather than decoded.
constexpr std::int64_t kMaxCatchUpMs = 2000;
// Size of each discard render, so the scratch buffer stays 4096 stereo frames however long the
// catch-up.
constexpr long kDiscardFrames = 4096;

// One player at a time: it owns the process's audio output.
const C_SoundPlayer* g_instance = nullptr;

void JsonString(std::string* out, std::string_view utf8) { AppendJsonString(*out, utf8); }


}  // namespace

// ---------------------------------------------------------------- creation

std::unique_ptr<C_SoundPlayer> C_SoundPlayer::Create(SoundClock clock) {
  std::string why;
  auto device = platform::AudioDevice::Open(kPreferredRate, &why);
  if (!device) Trace("sound: no output device, sound is mixed and discarded (%s)", why.c_str());
  std::unique_ptr<C_SoundPlayer> player(new C_SoundPlayer(std::move(clock), std::move(device)));
  // The device starts only after the player is built, so its callback never reaches a
  // half-constructed mixer; without a device, renderOnUpdate_ is set and UpdateSound pulls the
  // mixer instead.
  if (player->device_) player->device_->Start(player->mixer_.get());
  return player;
}

C_SoundPlayer::C_SoundPlayer(SoundClock clock, std::unique_ptr<platform::AudioDevice> device)
    : clock_(std::move(clock)),
      device_(std::move(device)),
      mixer_(std::make_unique<Mixer>(device_ ? device_->rate() : kPreferredRate)),
      renderOnUpdate_(device_ == nullptr) {
  ClaimTheOutput();
}

C_SoundPlayer::C_SoundPlayer(SoundClock clock, int mixerRate, bool renderOnUpdate)
    : clock_(std::move(clock)), mixer_(std::make_unique<Mixer>(mixerRate)), renderOnUpdate_(renderOnUpdate) {
  ClaimTheOutput();
}

void C_SoundPlayer::ClaimTheOutput() {
  if (g_instance) {
    Trace("sound: a second sound player was created");
    std::abort();
  }
  g_instance = this;
  registered_ = true;
  // This clock reading is frame zero for RenderAlongClock.
  clockOrigin_ = clock_();
}

C_SoundPlayer::~C_SoundPlayer() {
  // The device thread must stop calling the mixer before anything goes.
  device_.reset();
  // g_instance is released only by the player that claimed it.
  if (registered_ && g_instance == this) g_instance = nullptr;
}


// ------------------------------------------------------------------ files

void C_SoundPlayer::SetPreloadedSound(std::string name, std::shared_ptr<const ByteBuffer> data) {
  preloaded_[std::move(name)] = std::move(data);
}

void C_SoundPlayer::RemovePreloadedSound(std::string_view name) {
  if (auto it = preloaded_.find(std::string(name)); it != preloaded_.end()) preloaded_.erase(it);
}

std::shared_ptr<const ByteBuffer> C_SoundPlayer::ReadSound(std::string_view file) const {
  // Preloaded entries shadow the archive; otherwise the installed file layer is used, else a loose
  // file, and a miss returns null.
  if (auto it = preloaded_.find(std::string(file)); it != preloaded_.end()) return it->second;
  std::optional<ByteBuffer> data;
  if (const archive::C_Archive* layer = archive::FileLayer()) {
    data = layer->ReadFile(file);
  } else {
    data = archive::ReadLooseFile(file);
  }
  if (!data) return nullptr;
  return std::make_shared<const ByteBuffer>(std::move(*data));
}

void C_SoundPlayer::Warn(const char* format, ...) const {
  char message[kTraceLineLimit];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  if (traceContext_.empty()) {
    Trace("sound: %s", message);
  } else {
    Trace("sound: %s: %s", traceContext_.c_str(), message);
  }
}

bool C_SoundPlayer::CheckBuffer(int buffer, const char* what) const {
  if (buffer >= 0 && buffer < kEffectBuffers) return true;
  Warn("%s: buffer %d is outside 0..%d", what, buffer, kEffectBuffers - 1);
  return false;
}

// ------------------------------------------------------------------ music

bool C_SoundPlayer::LoadMusic(int channel, std::string_view file) {
  // The old stream leaves the mixer first and is freed here, outside its
  // lock: nothing decodes from it any more.
  mixer_->TakeMusicStream(channel).reset();
  // The channel's name is cleared before anything can fail, so a failed load leaves no stale name.
  music_[channel].file.clear();
  auto data = ReadSound(file);
  if (!data) {
    Warn("music %s not found", LogText(file).c_str());
    return false;
  }
  LoopPoints loop;
  // Loop points come from a companion file named after the music plus ".lua"; when it reports an
  // error, that is warned about and whatever ReadLoopPoints returned is still used.
  const std::string loopName = std::string(file) + ".lua";
  if (auto script = ReadSound(loopName)) {
    std::string error;
    loop = ReadLoopPoints(script->view(), loopName, &error);
    if (!error.empty()) Warn("%s: %s", LogText(loopName).c_str(), LogText(error).c_str());
  }
  std::string error;
  // data is passed as the owner so the bytes outlive the stream that decodes from them.
  auto stream = MusicStream::Open(data, data->bytes(), loop, mixer_->rate(), &error);
  if (!stream) {
    Warn("music %s: %s", LogText(file).c_str(), error.c_str());
    return false;
  }
  mixer_->SetMusicStream(channel, std::move(stream));
  music_[channel].file = std::string(file);
  return true;
}

void C_SoundPlayer::StartMusic(int channel) {
  // Gain is set before play so the first mixed frames already use it.
  ApplyMusicVolume(channel);
  mixer_->PlayMusic(channel);
  musicName_ = music_[channel].file;
  musicPlaying_ = true;
}

void C_SoundPlayer::StopMusicChannel(int channel) {
  mixer_->StopMusic(channel);
  music_[channel].volume.fade.active = false;
  // Only stopping the current channel clears the reported music; an old channel that ends its
  // fade-out leaves it alone.
  if (channel == current_) {
    musicName_.clear();
    musicPlaying_ = false;
  }
}

void C_SoundPlayer::ApplyMusicVolume(int channel) {
  // Capped at 100 after the master factor: master 1.5 with effective 80 gives 100, not 120.
  const double level = std::min(100.0, master_ * music_[channel].volume.Effective());
  mixer_->SetMusicGain(channel, LevelToGain(level));
}

void C_SoundPlayer::PlayMusic(std::string_view file, std::int64_t timeMs, double volume, bool restart) {
  // The same name without restart leaves the music as it is; the name is empty once music stops,
  // so the same file after a stop starts again.
  if (!restart && !musicName_.empty() && musicName_ == file) return;
  const std::int64_t now = clock_();
  const int old = current_;
  // Flips between channels 0 and 1: the new music loads on the other channel while the old one is
  // cut or fades.
  current_ = 1 - current_;
  if (mixer_->MusicPlaying(old)) {
    const bool skipping = skipMode_ && skipMode_();
    // Times of 100 ms or less, or skip mode, cut the old music at once; longer ones fade it to 0,
    // and UpdateSound stops it when the fade ends.
    if (timeMs <= 100 || skipping) {
      mixer_->StopMusic(old);
      music_[old].volume.fade.active = false;
    } else {
      music_[old].volume.StartFade(0, timeMs, now);
    }
  }
  musicName_.clear();
  musicPlaying_ = false;
  // A failed load leaves current_ on the new, silent channel with no music name.
  if (!LoadMusic(current_, file)) return;
  VolumeRecord& record = music_[current_].volume;
  // Time 0 starts at the given volume; otherwise the music rises from 0 to volume over timeMs,
  // e.g. 0 to 80 over 2000 ms.
  if (timeMs <= 0) {
    record.SetAtOnce(volume);
  } else {
    record.SetAtOnce(0);
    record.StartFade(volume, timeMs, now);
  }
  StartMusic(current_);
}

void C_SoundPlayer::PlayMusicOnCurrentChannel(std::string_view file, std::int64_t timeMs) {
  // Replaces the music on the same channel with no cross-fade, always aiming at volume 100.
  StopMusicChannel(current_);
  if (!LoadMusic(current_, file)) return;
  VolumeRecord& record = music_[current_].volume;
  if (timeMs <= 0) {
    record.SetAtOnce(100);
  } else {
    record.SetAtOnce(0);
    record.StartFade(100, timeMs, clock_());
  }
  StartMusic(current_);
}

void C_SoundPlayer::StopMusic(std::int64_t timeMs) {
  if (timeMs <= 0) {
    StopMusicChannel(current_);
    return;
  }
  // The channel keeps playing until UpdateSound sees the fade end at 0 and stops it.
  music_[current_].volume.StartFade(0, timeMs, clock_());
}

void C_SoundPlayer::FadeMusic(std::int64_t timeMs, double volume) {
  const std::int64_t now = clock_();
  VolumeRecord& record = music_[current_].volume;
  // Negative times become a fade of 0 ms.
  record.StartFade(volume, std::max<std::int64_t>(timeMs, 0), now);
  // A fade of no time ends now, with the same consequences as any other.
  if (timeMs <= 0 && record.Step(now)) {
    ApplyMusicVolume(current_);
    if (record.volume <= 0) StopMusicChannel(current_);
  }
}

void C_SoundPlayer::SetMusicVolume(int channel, double volume) {
  if (channel < 0 || channel >= kMusicChannels) {
    Warn("music channel %d does not exist", channel);
    return;
  }
  music_[channel].volume.SetAtOnce(volume);
  ApplyMusicVolume(channel);
}

double C_SoundPlayer::MusicVolume(int channel) const {
  return music_.at(static_cast<std::size_t>(channel)).volume.volume;
}

// ---------------------------------------------------------------- effects

bool C_SoundPlayer::IsVoiceBuffer(int buffer) const {
  // voiceFirst_ of -1 means no voice range; the range is half-open, from voiceFirst_ up to but not
  // including voiceEnd_.
  return voiceFirst_ >= 0 && buffer >= voiceFirst_ && buffer < voiceEnd_;
}

bool C_SoundPlayer::VoicePlaying() const {
  // Clamped to the buffer range, so the unset range -1..-1 loops over nothing.
  for (int b = std::max(voiceFirst_, 0); b < std::min(voiceEnd_, kEffectBuffers); ++b)
    if (mixer_->EffectPlaying(b)) return true;
  return false;
}

void C_SoundPlayer::ApplyEffectVolume(int buffer) {
  const double effective = std::min(100.0, buffers_[buffer].volume.Effective());
  double level = master_ * effective;
  // Voice buffers also take the voice factor, after the 100 cap: effective 100, master 0.8 and
  // factor 0.5 give level 40.
  if (IsVoiceBuffer(buffer)) level *= voiceFactor_;
  mixer_->SetEffectGain(buffer, LevelToGain(level));
}

bool C_SoundPlayer::LoadEffect(int buffer, std::string_view file) {
  if (!CheckBuffer(buffer, "load")) return false;
  // The buffer is emptied first, so a file that fails to load plays nothing
  // rather than the sound that was there before.
  mixer_->SetEffect(buffer, nullptr).reset();
  EffectBuffer& slot = buffers_[buffer];
  slot.file.clear();
  slot.lengthMs = 0;
  slot.lengthSeconds = 0;
  const SoundFileKind kind = SoundFileKindOf(file);
  if (kind == SoundFileKind::Other) {
    Warn("%s is neither .wav nor .ogg; nothing loaded", LogText(file).c_str());
    return false;
  }
  auto bytes = ReadSound(file);
  if (!bytes) {
    Warn("%s not found", LogText(file).c_str());
    return false;
  }
  std::string error;
  auto data = DecodeEffect(kind, bytes->bytes(), mixer_->rate(), &error);
  if (!data) {
    Warn("%s: %s", LogText(file).c_str(), error.c_str());
    return false;
  }
  // Name and lengths are set only after a successful decode, so any failure above leaves them
  // empty and zero.
  slot.file = std::string(file);
  slot.lengthMs = data->lengthMs;
  slot.lengthSeconds = data->lengthSeconds;
  mixer_->SetEffect(buffer, std::move(data));
  return true;
}

void C_SoundPlayer::PlayEffect(int buffer) {
  if (!CheckBuffer(buffer, "play")) return;
  // Gain is refreshed at each play, so factor changes made since the load apply.
  ApplyEffectVolume(buffer);
  mixer_->PlayEffect(buffer);
}

void C_SoundPlayer::SetEffectVolume(int buffer, double volume) {
  if (!CheckBuffer(buffer, "volume")) return;
  buffers_[buffer].volume.SetAtOnce(volume);
  ApplyEffectVolume(buffer);
}

void C_SoundPlayer::StopEffect(int buffer) {
  if (!CheckBuffer(buffer, "stop")) return;
  mixer_->StopEffect(buffer);
}

void C_SoundPlayer::StopAllEffects() {
  for (int i = 0; i < kEffectBuffers; ++i) mixer_->StopEffect(i);
}

void C_SoundPlayer::StopVoices() {
  if (voiceFirst_ < 0) return;
  for (int i = voiceFirst_; i < voiceEnd_; ++i) mixer_->StopEffect(i);
}

double C_SoundPlayer::EffectVolume(int buffer) const {
  return buffers_.at(static_cast<std::size_t>(buffer)).volume.volume;
}
double C_SoundPlayer::EffectCategory(int buffer) const {
  return buffers_.at(static_cast<std::size_t>(buffer)).volume.category;
}
int C_SoundPlayer::EffectLengthSeconds(int buffer) const {
  if (!CheckBuffer(buffer, "length")) return 0;
  return buffers_[buffer].lengthSeconds;
}
std::int64_t C_SoundPlayer::EffectLengthMs(int buffer) const {
  if (!CheckBuffer(buffer, "length")) return 0;
  return buffers_[buffer].lengthMs;
}

// ----------------------------------------------------------------- voices

VoiceCue ParseVoiceCue(std::string_view cue) {
  VoiceCue result;
  // Returns the text between key and the next single quote, or nothing when either is missing:
  // "buf='3' file='v.ogg'" gives "3" and "v.ogg".
  auto quoted = [&](std::string_view key) -> std::optional<std::string_view> {
    const std::size_t at = sjis::Find(cue, key);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t begin = at + key.size();
    const std::size_t end = sjis::Find(cue, "'", begin);
    if (end == std::string_view::npos) return std::nullopt;
    return cue.substr(begin, end - begin);
  };
  if (auto buf = quoted("buf='")) {
    int value = 0;
    const char* first = buf->data();
    const char* last = first + buf->size();
    while (first < last && *first == ' ') ++first;
    // from_chars accepts no leading spaces, hence the skip above; it stops at the first non-digit,
    // so "12a" gives 12.
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // A cue with no parsable number leaves buffer empty, which PlayVoice warns about.
    if (ec == std::errc() && ptr != first) result.buffer = value;
  }
  if (auto file = quoted("file='")) result.file = std::string(*file);
  return result;
}

void C_SoundPlayer::PlayVoice(std::string_view cue, bool stopOthers) {
  if (!voiceEnabled_ || cue.empty()) return;
  const VoiceCue parsed = ParseVoiceCue(cue);
  if (!parsed.buffer) {
    Warn("voice cue without buf='N': %s", LogText(cue).c_str());
    return;
  }
  const int buffer = *parsed.buffer;
  if (!CheckBuffer(buffer, "voice")) return;
  // Other voices stop even when this one then turns out muted or fails to load.
  if (stopOthers) StopVoices();
  // A buffer whose category is below 1 is muted by settings, and its voice is neither loaded nor
  // played.
  if (buffers_[buffer].volume.category < 1) return;
  if (!LoadEffect(buffer, parsed.file)) return;
  // Voices always start at volume 100, whatever a script set on the buffer before.
  buffers_[buffer].volume.SetAtOnce(100);
  PlayEffect(buffer);
}

// --------------------------------------------------------------- settings

void C_SoundPlayer::SetMasterFactor(double factor) {
  master_ = factor;
  for (int c = 0; c < kMusicChannels; ++c) ApplyMusicVolume(c);
  for (int b = 0; b < kEffectBuffers; ++b) ApplyEffectVolume(b);
  ApplySpeechVolume();
}

void C_SoundPlayer::SetVoiceFactor(double factor) {
  voiceFactor_ = factor;
  for (int b = 0; b < kEffectBuffers; ++b)
    if (IsVoiceBuffer(b)) ApplyEffectVolume(b);
  ApplySpeechVolume();
}

void C_SoundPlayer::ApplySpeechVolume() {
  // Speech volume is clamped to 0..100 before master and voice factor apply: speech 100, master 1
  // and factor 0.5 give 50.
  mixer_->SetEffectGain(kSpeechSlot, LevelToGain(master_ * std::clamp(speechVolume_, 0.0, 100.0) * voiceFactor_));
}

void C_SoundPlayer::SetSpeechVolume(double percent) {
  speechVolume_ = percent;
  ApplySpeechVolume();
}

void C_SoundPlayer::PlaySpeech(std::shared_ptr<const EffectData> speech) {
  // A null line empties the slot and plays nothing.
  const bool play = speech != nullptr;
  // The line before is freed outside the mixer's lock.
  mixer_->SetEffect(kSpeechSlot, std::move(speech)).reset();
  if (play) {
    ApplySpeechVolume();
    mixer_->PlayEffect(kSpeechSlot);
  }
}

bool C_SoundPlayer::speechPlaying() const { return mixer_->EffectPlaying(kSpeechSlot); }

void C_SoundPlayer::SetMusicCategory(double percent) {
  for (int c = 0; c < kMusicChannels; ++c) {
    music_[c].volume.category = percent;
    ApplyMusicVolume(c);
  }
}

void C_SoundPlayer::SetEffectCategory(double percent) {
  for (int b = 0; b < kEffectBuffers; ++b) {
    // Voice buffers keep their per-character category; only the others change.
    if (IsVoiceBuffer(b)) continue;
    buffers_[b].volume.category = percent;
    ApplyEffectVolume(b);
  }
}

void C_SoundPlayer::SetVoiceCategory(int character, double percent) {
  if (voiceFirst_ < 0) return;
  // Character n maps to buffer voiceFirst_ + n: with first 10, character 3 is buffer 13.
  const int buffer = voiceFirst_ + character;
  if (character < 0 || buffer >= kEffectBuffers) {
    Warn("voice volume of character %d: buffer %d is outside 0..%d", character, buffer,
          kEffectBuffers - 1);
    return;
  }
  buffers_[buffer].volume.category = percent;
  ApplyEffectVolume(buffer);
}

void C_SoundPlayer::SetBufferCategory(int buffer, double percent) {
  if (!CheckBuffer(buffer, "category")) return;
  buffers_[buffer].volume.category = percent;
  ApplyEffectVolume(buffer);
}

void C_SoundPlayer::SetVoiceRange(int first, int end) {
  // Game data has used the second number both as an end and as a count;
  // an "end" that does not lie after the first buffer can only be a count.
  if (first >= 0 && end > 0 && end <= first) end = first + end;
  // After that rewrite, first 20 with 5 becomes 20..25, which is kept only if 25 does not exceed
  // kEffectBuffers.
  if (first >= 0 && end > first && end <= kEffectBuffers) {
    voiceFirst_ = first;
    voiceEnd_ = end;
  } else {
    // An end of 0 is a range of none: what a settings file without the two
    // keys gives, as missing numbers read as 0.
    const bool none = (first == -1 && end == -1) || (first >= 0 && end == 0);
    // Only misfits other than the two empty forms warn; either way, no buffer counts as voice
    // afterwards.
    if (!none) Warn("voice buffers %d..%d do not fit 0..%d", first, end, kEffectBuffers);
    voiceFirst_ = voiceEnd_ = -1;
  }
  // Every buffer is re-applied, since those leaving or joining the range lose or gain the voice
  // factor.
  for (int b = 0; b < kEffectBuffers; ++b) ApplyEffectVolume(b);
}

// ------------------------------------------------------------------ frame

void C_SoundPlayer::UpdateSound() {
  const std::int64_t now = clock_();
  for (int c = 0; c < kMusicChannels; ++c) {
    VolumeRecord& record = music_[c].volume;
    // Only records in mid-fade are stepped; the others keep the gain set when they last changed.
    if (!record.fade.active) continue;
    const bool ended = record.Step(now);
    ApplyMusicVolume(c);
    // A fade ending at 0 stops the channel; one ending above 0 leaves it playing.
    if (ended && record.volume <= 0) StopMusicChannel(c);
  }
  for (int b = 0; b < kEffectBuffers; ++b) {
    VolumeRecord& record = buffers_[b].volume;
    if (!record.fade.active) continue;
    const bool ended = record.Step(now);
    ApplyEffectVolume(b);
    // Effects faded to 0 are stopped in the mixer, and their volume stays 0 until set again.
    if (ended && record.volume <= 0) mixer_->StopEffect(b);
  }
  RenderAlongClock(now);
}

void C_SoundPlayer::RenderAlongClock(std::int64_t now) {
  if (!renderOnUpdate_) return;
  // Counted from the origin so that no fraction of a frame is lost per call.
  const std::int64_t target = (now - clockOrigin_) * mixer_->rate() / 1000;
  // At 44100 Hz, 1500 ms after the origin the target is 66150 frames; with 44100 already rendered,
  // 22050 are due.
  std::int64_t frames = target - framesRendered_;
  if (frames <= 0) return;
  // At most 2000 ms is rendered, yet framesRendered_ still jumps to the target: a 10 s stall at
  // 44100 Hz renders 88200 frames and skips the rest for good.
  frames = std::min<std::int64_t>(frames, kMaxCatchUpMs * mixer_->rate() / 1000);
  framesRendered_ = target;
  // Output goes to a scratch buffer and is thrown away; rendering only moves the mixer's sounds
  // along.
  discard_.resize(kDiscardFrames * 2);
  while (frames > 0) {
    const long n = static_cast<long>(std::min<std::int64_t>(frames, kDiscardFrames));
    mixer_->Render(discard_.data(), n);
    frames -= n;
  }
}

// ------------------------------------------------------------------- dump

SoundSnapshot C_SoundPlayer::Snapshot() const {
  SoundSnapshot s;
  s.currentChannel = current_;
  s.musicName = musicName_;
  s.musicPlaying = musicPlaying_;
  for (int c = 0; c < kMusicChannels; ++c) {
    // Every music channel is listed, playing or not; below, only effect buffers that are playing
    // are listed.
    s.music.push_back({c, music_[c].file, mixer_->MusicPlaying(c), music_[c].volume.volume, mixer_->MusicGain(c),
                       mixer_->MusicPositionSeconds(c)});
  }
  for (int b = 0; b < kEffectBuffers; ++b) {
    if (!mixer_->EffectPlaying(b)) continue;
    // Position in seconds: a cursor of 22050 at 44100 Hz is 0.5 s.
    s.playing.push_back({b, buffers_[b].file, IsVoiceBuffer(b), buffers_[b].volume.volume, mixer_->EffectGain(b),
                         static_cast<double>(mixer_->EffectCursor(b)) / mixer_->rate()});
  }
  return s;
}

std::string C_SoundPlayer::DumpJson() const {
  const SoundSnapshot s = Snapshot();
  std::string out = "{\"current_channel\":" + std::to_string(s.currentChannel) + ",\"music_file\":";
  JsonString(&out, LogText(s.musicName));
  out += ",\"music_playing\":";
  out += s.musicPlaying ? "true" : "false";
  out += ",\"music\":[";
  for (std::size_t i = 0; i < s.music.size(); ++i) {
    const auto& m = s.music[i];
    if (i) out += ",";
    out += "{\"channel\":" + std::to_string(m.channel) + ",\"file\":";
    JsonString(&out, LogText(m.file));
    out += std::string(",\"playing\":") + (m.playing ? "true" : "false");
    out += ",\"volume\":" + JsonNumber(m.volume, 3) + ",\"gain\":" + JsonNumber(m.gain, 3) +
           ",\"position\":" + JsonNumber(m.position, 3) + "}";
  }
  out += "],\"playing\":[";
  for (std::size_t i = 0; i < s.playing.size(); ++i) {
    const auto& b = s.playing[i];
    if (i) out += ",";
    out += "{\"buffer\":" + std::to_string(b.buffer) + ",\"file\":";
    JsonString(&out, LogText(b.file));
    out += std::string(",\"voice\":") + (b.voice ? "true" : "false");
    out += ",\"volume\":" + JsonNumber(b.volume, 3) + ",\"gain\":" + JsonNumber(b.gain, 3) +
           ",\"position\":" + JsonNumber(b.position, 3) + "}";
  }
  out += "]}";
  return out;
}

}  // namespace serenade::audio
