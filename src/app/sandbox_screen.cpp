#include "app/sandbox_screen.h"

#include <string>

#include "app/scene_services.h"
#include "app/scene_stage.h"
#include "app/script_runner.h"
#include "audio/sound_player.h"
#include "picture/scene_pictures.h"
#include "script/flag_store.h"
#include "window/window_layer.h"
#include "window/window_set.h"

namespace serenade::app {

void SandboxStageScreen::SetPlainText(int page, std::string_view text) {
  window::C_SceneWindows& windows = stage_.windows();
  if (windows.FindWindow("PLN", page)) windows.SetWindowText("PLN", page, text, false);
}

void SandboxStageScreen::SetSkillLine(int page, std::string_view text, std::string_view popup) {
  window::C_WindowLayer* w = stage_.windows().FindWindow("PLN", page);
  if (!w) return;
  stage_.windows().SetWindowText("PLN", page, text, false);
  w->popupText = std::string(popup);
  w->hoverPanels.clear();
}

void SandboxStageScreen::SetPlainCharaUV(int page, float u, float v, float uScale, float vScale) {
  // As ScUseUVPlainChara: the page is made when it does not exist yet.
  render::PlainPage* plain = stage_.pictures().Plain(page, true);
  if (!plain || !plain->layer) return;
  render::PictureState& s = plain->layer->state(render::Which::Current);
  s.subRect = true;
  s.uOffset = u, s.vOffset = v, s.uScale = uScale, s.vScale = vScale;
}

double SandboxStageScreen::MusicVolume() const {
  return services_.sound ? services_.sound->MusicCategory() : 0;
}

void SandboxStageScreen::SetMusicVolume(double volume) {
  if (services_.sound) services_.sound->SetMusicCategory(volume);
}

void SandboxStageScreen::SetVoiceVolume(int character, double volume) {
  if (services_.sound) services_.sound->SetVoiceCategory(character, volume);
  services_.runner.flags().SetNumber(script::FlagKind::System, "S_Volume_Voice_" + std::to_string(character), volume);
}

bool SandboxStageScreen::FullScreenPermitted() const {
  return services_.shared.fullscreenPermitted;
}
bool SandboxStageScreen::Windowed() const {
  return services_.shared.windowed;
}

void SandboxStageScreen::SetWindowMode(bool windowed) {
  services_.shared.windowModeRequest = windowed || !services_.shared.fullscreenPermitted;
}

void SandboxStageScreen::SetSkipEffect(bool on) {
  skipEffect_ = on;
  services_.runner.flags().SetString(script::FlagKind::System, "S_IsSkipEffect", on ? "t" : "f");
}

}  // namespace serenade::app
