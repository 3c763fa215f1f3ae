/*
 * Carries out the sandbox screen's calls on the scene's stage, its user settings and the shared
 * services. Window text and slide positions are looked up in the scene's window set by name
 * ("PLN", "SLIDE") and page. Character UVs go through the stage's plain pictures. Volumes, window
 * mode and skip effect go through the scene's user settings, which are null until the scene has
 * applied them, so those setters do nothing before then.
 */
#include "app/sandbox_screen.h"

#include <string>

#include "app/scene.h"
#include "app/scene_services.h"
#include "app/scene_stage.h"
#include "app/script_runner.h"
#include "audio/sound_player.h"
#include "picture/scene_pictures.h"
#include "script/flag_store.h"
#include "window/window_layer.h"
#include "window/slide_layer.h"
#include "window/window_set.h"

namespace serenade::app {

void SandboxStageScreen::SetPlainText(int page, std::string_view text) {
  window::C_SceneWindows& windows = stage_.windows();
  // A page that does not exist is skipped.
  if (windows.FindWindow("PLN", page)) windows.SetWindowText("PLN", page, text, false);
}

void SandboxStageScreen::SetSkillLine(int page, std::string_view text, std::string_view popup) {
  window::C_WindowLayer* w = stage_.windows().FindWindow("PLN", page);
  if (!w) return;
  stage_.windows().SetWindowText("PLN", page, text, false);
  // The popup is replaced and the hover panels cleared, so the previous line's panels do not
  // remain.
  w->popupText = std::string(popup);
  w->hoverPanels.clear();
}

void SandboxStageScreen::SetPlainCharaUV(int page, float u, float v, float uScale, float vScale) {
  // As ScUseUVPlainChara: the page is made when it does not exist yet.
  render::PlainPage* plain = stage_.pictures().Plain(page, true);
  if (!plain || !plain->layer) return;
  render::PictureState& s = plain->layer->state(render::Which::Current);
  // Only the current picture state changes.
  s.subRect = true;
  s.uOffset = u, s.vOffset = v, s.uScale = uScale, s.vScale = vScale;
}

double SandboxStageScreen::MusicVolume() const {
  // Before the settings exist this falls back to the sound player's music category, and to 0 with
  // no sound player.
  if (const save::C_UserSettings* settings = scene_.userSettings()) return settings->number(save::Setting::VolumeBgm);
  return services_.sound ? services_.sound->MusicCategory() : 0;
}

void SandboxStageScreen::SetMusicVolume(double volume) {
  // The player's music setter, as the sound page's: the sound player's
  // music channels and S_Volume_BGM.
  if (save::C_UserSettings* settings = scene_.userSettings()) settings->SetVolume(save::Setting::VolumeBgm, volume);
}

void SandboxStageScreen::SetVoiceVolume(int character, double volume) {
  if (save::C_UserSettings* settings = scene_.userSettings()) settings->SetVoiceVolume(character, volume);
}

bool SandboxStageScreen::FullScreenPermitted() const {
  return services_.shared.fullscreenPermitted;
}
bool SandboxStageScreen::Windowed() const {
  return services_.shared.windowed;
}

void SandboxStageScreen::SetWindowMode(bool windowed) {
  if (save::C_UserSettings* settings = scene_.userSettings()) settings->SetWindowMode(windowed);
}

void SandboxStageScreen::SetSkipEffect(bool on) {
  // The field is set even when there are no settings yet.
  skipEffect_ = on;
  if (save::C_UserSettings* settings = scene_.userSettings()) settings->SetBoolean(save::Setting::SkipEffect, on);
}

int SandboxStageScreen::SlideCount() const { return stage_.windows().PageCount("SLIDE"); }

double SandboxStageScreen::SlideFraction(int slide) const {
  // A missing page, or one that is not a slide layer, gives 0.
  const auto* s = dynamic_cast<const window::C_SlideLayer*>(stage_.windows().FindWindow("SLIDE", slide));
  return s ? s->fraction() : 0;
}

}  // namespace serenade::app
