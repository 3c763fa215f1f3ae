#include "app/scene_stage.h"

#include <algorithm>

#include "app/game_prog.h"
#include "app/random.h"
#include "app/start_settings.h"
#include "base/trace.h"
#include "render/device.h"
#include "picture/scene_pictures.h"
#include "solid/solid_scene.h"
#include "script/lua_host.h"
#include "window/window_layer.h"
#include "script/settings_script.h"

namespace serenade::app {

C_SceneStage::C_SceneStage(C_GameProg& program, C_BaseScene& scene) : program_(program), scene_(scene) {
  windows_ = std::make_unique<window::C_SceneWindows>(*this, services_);
  const StartupSettings& startup = Startup();
  render::SolidSettings solid;
  solid.useSolid = startup.useSolid;
  solid.initUseClickMap = startup.solidCharaInitUseClickMap;
  solid.resetChangeFile = startup.solidCharaResetChangeFile;
  solids_ = std::make_unique<render::C_SolidCharaSet>(*this, *this, solid);
  pictures_ = std::make_unique<render::C_ScenePictures>(*this, solids_.get());
  window::SetSceneWindows(windows_.get());
  render::SetSolidCharaSet(solids_.get());
  render::SetScenePictures(pictures_.get());
}

C_SceneStage::~C_SceneStage() {
  if (render::ScenePictures() == pictures_.get()) render::SetScenePictures(nullptr);
  if (render::SolidCharaSet() == solids_.get()) render::SetSolidCharaSet(nullptr);
  if (window::SceneWindows() == windows_.get()) window::SetSceneWindows(nullptr);
  // Pictures and characters leave the windows' lists before the windows go.
  pictures_.reset();
  solids_.reset();
  windows_.reset();
}

void C_SceneStage::ApplySettings(const script::SceneScriptSettings& settings) {
  windows_->ApplySettings(settings);
  windows_->SetTextSettings(window::C_SceneWindows::ReadTextSettings());
  pictures_->ApplySceneSettings(settings, Startup().baseStandCharaByForce);
}

bool C_SceneStage::PointerInput(const render::PointerState& pointer) {
  if (windows_->HandleInput(pointer) != 0) return true;
  if (pictures_->PointerInput(pointer) != 0) return true;
  return solids_->PointerInput(pointer) != 0;
}

int C_SceneStage::FrameUpdate() { return pictures_->FrameUpdate() + solids_->FrameUpdate(); }

void C_SceneStage::FinishAnimations() {
  pictures_->FinishNow();
  for (auto& chara : solids_->charas()) chara->FinishNow();
  for (auto& sub : solids_->event().subLayers()) sub->FinishNow();
  // Characters stand on the open-window list too; only windows are left.
  for (render::C_BaseCharaLayer* layer : windows_->openList())
    if (dynamic_cast<window::C_WindowLayer*>(layer)) layer->FinishNow();
}

void C_SceneStage::UpdateWindows(const render::PointerState& pointer) {
  window::WindowFrame frame;
  frame.frameMs = program_.clock().delta();
  frame.totalMs = program_.clock().totalTime();
  frame.runState = scene_.state();
  frame.previousRunState = scene_.previousState();
  frame.subScreen = scene_.menuMode();
  windows_->Update(frame, &pointer);
}

bool C_SceneStage::TakeClickForTyping() { return windows_->TakeClickForTyping(); }

void C_SceneStage::Compose() {
  if (render::C_GraphicsDevice* device = program_.device())
    render::ComposeScenePictures(*device, *pictures_, windows_->openList());
}

void C_SceneStage::ReleaseDeviceResources() { windows_->ReleaseDeviceResources(); }
void C_SceneStage::RestoreDeviceResources() { windows_->RestoreDeviceResources(); }

std::uint32_t C_SceneStage::Now() const { return program_.clock().lastPresentTime; }
float C_SceneStage::FrameFactor() const { return program_.clock().frameFactor(); }
float C_SceneStage::ScreenScale() const {
  const render::C_GraphicsDevice* device = program_.device();
  return device ? device->screenScale() : 1.0f;
}
int C_SceneStage::Random() { return app::Random(); }
render::C_GraphicsDevice* C_SceneStage::device() const { return program_.device(); }
void C_SceneStage::ClearSkipRequest() { scene_.SetSkipMode(false); }

void C_SceneStage::RunCommandLines(std::string_view lines, std::string_view origin) {
  ScriptRunner* runner = program_.runner();
  if (!runner) return;
  std::size_t pos = 0;
  while (pos < lines.size()) {
    std::size_t end = lines.find('\n', pos);
    if (end == std::string_view::npos) end = lines.size();
    std::string_view line = lines.substr(pos, end - pos);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (!line.empty() && !runner->Command(line))
      Trace("%s: the command cannot run: %s", LogText(origin).c_str(), LogText(line).c_str());
    pos = end + 1;
  }
}

void C_SceneStage::SetFlagNumber(std::string_view name, double value) {
  if (ScriptRunner* runner = program_.runner()) runner->flags().SetNumber(name, value);
}

void C_SceneStage::RemoveFromDrawList(render::C_BaseCharaLayer* layer) {
  if (windows_) windows_->RemoveFromOpenList(layer);
}

bool C_SceneStage::ShakeEnabled() const {
  ScriptRunner* runner = program_.runner();
  // The player's setting is "t" or "f"; shaking is on unless switched off.
  return !runner || runner->flags().GetString(script::FlagKind::System, "S_IsShake") != "f";
}

bool C_SceneStage::CtrlHeld() const { return scene_.ctrlSkipHeld(); }

void C_SceneStage::MarkDrop(int characterNumber) {
  // Windows cannot be dragged onto characters yet (WindowDragged is false).
  Trace("a window dropped on character %d is not handled in this build", characterNumber);
}

void C_SceneStage::CallScriptFunction(const char* name) {
  script::C_LuaHost* host = program_.luaHost();
  if (!host) return;
  host->BeginCall(name);
  std::string error;
  if (host->FinishCall(0, 0, &error)) {
    host->EndCall();
  } else {
    Trace("%s: %s", name, error.c_str());
  }
}

void C_SceneStage::SetTemporaryFlag(std::string_view name, double value) {
  if (ScriptRunner* runner = program_.runner()) runner->flags().SetNumber(script::FlagKind::Temporary, name, value);
}

void C_SceneStage::RunClickHook(std::string_view text) { RunCommandLines(text, "click hook"); }

void C_SceneStage::ShowHandCursor() { program_.SetCursor(kCursorHand); }

void C_SceneStage::JoinDrawList(render::C_BaseCharaLayer* layer) {
  const auto& open = windows_->openList();
  if (std::find(open.begin(), open.end(), layer) == open.end()) windows_->MoveToEnd(layer);
}

void C_SceneStage::CallScene(std::string_view file, std::string_view label) {
  scene_.Call(std::string(file), std::string(label));
}

float C_SceneStage::PointerX() const { return static_cast<float>(Input().pointer.x); }
float C_SceneStage::PointerY() const { return static_cast<float>(Input().pointer.y); }

}  // namespace serenade::app
