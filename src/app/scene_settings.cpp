/*
 * Puts the player's saved settings into force on the parts of a running scene. Volumes and factors
 * go to the sound player, typing speed, transparency and reading aids to the message windows, skip
 * rules to the executor, the window-mode request to the shared scene state, and button maps and
 * stick reversal to the pad. Each part may be null: a setter then does nothing and a getter
 * returns a default, 1.0 for factors and 100.0 for percentages. Transparency and high contrast
 * share state, and the stored rate is applied again whenever either changes.
 */
#include "app/scene_settings.h"

#include "app/input.h"
#include "app/scene_services.h"
#include "audio/sound_player.h"
#include "script/event_main.h"
#include "window/window_layer.h"
#include "window/window_set.h"

namespace serenade::app {

double SceneSettingsTarget::MasterFactor() const { return parts_.sound ? parts_.sound->masterFactor() : 1.0; }

void SceneSettingsTarget::SetMasterFactor(double factor) {
  if (parts_.sound) parts_.sound->SetMasterFactor(factor);
}

double SceneSettingsTarget::MusicVolume() const { return parts_.sound ? parts_.sound->MusicCategory() : 100.0; }

void SceneSettingsTarget::SetMusicVolume(double percent) {
  if (parts_.sound) parts_.sound->SetMusicCategory(percent);
}

// Reads the category of the first buffer that is not a voice buffer; with no sound player, or when
// every buffer is a voice buffer, the result is 100.0.
double SceneSettingsTarget::EffectVolume() const {
  if (!parts_.sound) return 100.0;
  // Every effect buffer outside the voice range has the same category.
  for (int b = 0; b < audio::kEffectBuffers; ++b)
    if (!parts_.sound->IsVoiceBuffer(b)) return parts_.sound->EffectCategory(b);
  return 100.0;
}

void SceneSettingsTarget::SetEffectVolume(double percent) {
  if (parts_.sound) parts_.sound->SetEffectCategory(percent);
}

double SceneSettingsTarget::VoiceFactor() const { return parts_.sound ? parts_.sound->voiceFactor() : 1.0; }

void SceneSettingsTarget::SetVoiceFactor(double factor) {
  if (parts_.sound) parts_.sound->SetVoiceFactor(factor);
}

void SceneSettingsTarget::SetCharacterVoiceVolume(int character, double percent) {
  if (parts_.sound) parts_.sound->SetVoiceCategory(character, percent);
}

void SceneSettingsTarget::SetTypingSpeed(double secondsPerCharacter) {
  if (!parts_.windows) return;
  // Only the message window on the page given by mesWinNo gets the new speed; if that window is
  // not found, nothing changes.
  if (window::C_WindowLayer* w = parts_.windows->FindWindow("MES", parts_.windows->mesWinNo()))
    w->typist().secondsPerChar = secondsPerCharacter;
}

void SceneSettingsTarget::SetMessageTransparency(double rate) {
  // The rate is stored even when there are no windows, so a later ApplyTransparency, such as one
  // from SetReadingAids, still uses it.
  transparency_ = static_cast<float>(rate);
  ApplyTransparency();
}

void SceneSettingsTarget::ApplyTransparency() {
  if (!parts_.windows) return;
  // The message window and the name window beside it.
  for (int page : {0, 1})
    if (window::C_WindowLayer* w = parts_.windows->FindWindow("MES", page))
      w->alphaMultiplier = highContrast_ ? 1.0f : transparency_;
}

void SceneSettingsTarget::SetReadingAids(const save::ReadingAids& aids) {
  if (!parts_.windows) return;
  parts_.windows->SetReadingAids(static_cast<float>(aids.textScale), aids.highContrast);
  // Text scale and contrast reach the windows on every call, but the alpha is applied again only
  // when the high-contrast value actually changed.
  if (aids.highContrast == highContrast_) return;
  highContrast_ = aids.highContrast;
  ApplyTransparency();
}

void SceneSettingsTarget::SetAutoWait(int milliseconds) {
  if (parts_.autoWaitMs) *parts_.autoWaitMs = milliseconds;
}

void SceneSettingsTarget::SetSkipRules(bool onlyAlreadyRead, bool stopAtSpecialText) {
  if (parts_.executor) parts_.executor->SetSkipRules(onlyAlreadyRead, stopAtSpecialText);
}

void SceneSettingsTarget::RequestWindowMode(bool windowed) {
  if (parts_.shared) parts_.shared->windowModeRequest = windowed;
}

void SceneSettingsTarget::SetPadButtonMap(const std::array<int, save::kPadButtons>& physicalOfLogical) {
  if (parts_.pad) parts_.pad->SetMap(physicalOfLogical);
}

void SceneSettingsTarget::SetStickReversal(const std::array<int, 4>& factors) {
  if (!parts_.pad) return;
  // The four factors are read in pairs: index 0 goes to (0, 0), 1 to (0, 1), 2 to (1, 0) and 3 to
  // (1, 1).
  for (int i = 0; i < 4; ++i) parts_.pad->SetReversal(i / 2, i % 2, factors[static_cast<std::size_t>(i)]);
}

}  // namespace serenade::app
