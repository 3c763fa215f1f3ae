/*
 * Speaks text through the sound player's speech slot. The synthesiser renders 16-bit mono samples,
 * which are scaled to float, converted to the mixer's stereo format and handed to PlaySpeech as a
 * one-off effect. Each line first stops the one before. While disabled, nothing is spoken or cut.
 * Spoken lines and failures are counted.
 */
#include "audio/self_voicing.h"

#include "audio/sound_data.h"
#include "audio/sound_player.h"
#include "base/trace.h"
#include "platform/speech.h"

namespace serenade::audio {

void SelfVoicing::SetEnabled(bool on) {
  enabled_ = on;
  if (!on) Stop();
}

void SelfVoicing::Stop() { player_.StopSpeech(); }

bool SelfVoicing::OnPage(const std::string& utf8, bool hasRecordedVoice) {
  if (!enabled_) return false;
  if (hasRecordedVoice) {
    Stop();
    return false;
  }
  return Say(utf8);
}

bool SelfVoicing::Say(const std::string& utf8) {
  if (!enabled_) return false;
  Stop();
  if (!synth_ || utf8.empty()) return false;
  std::string why;
  if (!synth_->Render(utf8, &samples_, &why)) {
    // One trace line a failure; the game goes on silent.
    ++failures_;
    Trace("self-voicing: %s", why.c_str());
    return false;
  }
  if (samples_.empty()) return false;
  std::vector<float> mono(samples_.size());
  // Dividing by 32768 maps the 16-bit range into -1..1: -32768 gives -1.0, and 32767 gives just
  // under 1.
  for (std::size_t i = 0; i < samples_.size(); ++i) mono[i] = samples_[i] / 32768.0f;
  auto data = std::make_shared<EffectData>();
  if (!ConvertToMixerFormat(mono, 1, synth_->rate(), player_.mixer().rate(), &data->samples, &why)) {
    ++failures_;
    Trace("self-voicing: %s", why.c_str());
    return false;
  }
  data->frames = static_cast<std::int64_t>(data->samples.size() / 2);
  data->lengthMs = data->frames * 1000 / player_.mixer().rate();
  data->lengthSeconds = static_cast<int>(data->lengthMs / 1000);
  player_.PlaySpeech(std::move(data));
  ++spoken_;
  return true;
}

}  // namespace serenade::audio
