/*
 * Builds and drives what a scene shows: the window set, the standing characters, the story
 * pictures, the screen-effect layer and the flow map, and acts as the host these parts call back
 * into. The constructor fills the stage context with the runner's executor and flags and the
 * scene's services, creates the parts in dependency order, records each in the context, and binds
 * the context to the runner last. The destructor unbinds first and then destroys the parts in
 * reverse order. Each frame, pointer input passes through windows, pictures and characters in that
 * order; then animations advance, the windows update after the script, and Compose draws. Most
 * host callbacks forward to the scene, the runner, the clock or the device.
 */
#include "app/scene_stage.h"

#include <algorithm>
#include <cmath>

#include "app/drawing_device.h"
#include "app/frame_clock.h"
#include "app/random.h"
#include "app/scene.h"
#include "app/scene_services.h"
#include "app/script_runner.h"
#include "app/start_settings.h"
#include "audio/sound_player.h"
#include "base/trace.h"
#include "game/flow_map_view.h"
#include "render/device.h"
#include "picture/scene_pictures.h"
#include "solid/solid_scene.h"
#include "script/event_main.h"
#include "window/window_layer.h"
#include "script/settings_script.h"

namespace serenade::app {

C_SceneStage::C_SceneStage(const SceneServices& services, C_BaseScene& scene) : services_(services), scene_(scene) {
  ScriptRunner& runner = services_.runner;
  context_.executor = runner.executor();
  context_.flags = &runner.flags();
  context_.scene = &scene_;
  context_.system = &scene_;
  context_.fast = &scene_.fastVariables();
  context_.sound = services_.sound;
  context_.movie = services_.movie;
  context_.calendar = services_.calendar;
  context_.catalogues = &services_.shared.catalogues;
  context_.party = &services_.party;
  context_.history = services_.history;
  // The windows are created first because later parts call back into the stage, whose draw-list
  // methods reach the window set.
  windows_ = std::make_unique<window::C_SceneWindows>(*this, *this, context_);
  const StartupSettings& startup = Startup();
  render::SolidSettings solid;
  solid.useSolid = startup.useSolid;
  solid.initUseClickMap = startup.solidCharaInitUseClickMap;
  solid.resetChangeFile = startup.solidCharaResetChangeFile;
  // The character set's options come from the start-up settings and are fixed for the stage's
  // lifetime.
  solids_ = std::make_unique<render::C_SolidCharaSet>(*this, *this, solid);
  // The pictures take the character set, so the characters must exist before the pictures are
  // built.
  pictures_ = std::make_unique<render::C_ScenePictures>(*this, solids_.get(), context_);
  context_.windows = windows_.get();
  context_.solids = solids_.get();
  context_.pictures = pictures_.get();
  effect_ = std::make_unique<render::C_2DFXLayer>(*this);
  context_.effect = effect_.get();
  flowMap_ = std::make_unique<game::C_SceneFlowMap>(*this, context_);
  context_.flowMap = flowMap_.get();
  // Binding comes last so that commands reaching the executor find every part pointer in the
  // context already set.
  runner.BindStage(&context_);
}

C_SceneStage::~C_SceneStage() {
  // Unbinding first stops commands from reaching parts that are being destroyed.
  services_.runner.BindStage(nullptr);
  // Pictures, characters, the effect and the flow map leave the windows'
  // lists before the windows go.
  flowMap_.reset();
  effect_.reset();
  pictures_.reset();
  solids_.reset();
  windows_.reset();
}

void C_SceneStage::ApplySettings(const script::SceneScriptSettings& settings) {
  windows_->ApplySettings(settings);
  // The text settings are read anew on each call and do not come from the scene settings passed
  // in.
  windows_->SetTextSettings(window::C_SceneWindows::ReadTextSettings());
  pictures_->ApplySceneSettings(settings, Startup().baseStandCharaByForce);
  // Only an "Effect" entry changes the effect layer; without one the layer keeps its current
  // sequenceBase.
  if (auto it = settings.windowSequenceBase.find("Effect"); it != settings.windowSequenceBase.end())
    effect_->sequenceBase = it->second;
}

bool C_SceneStage::PointerInput(const render::PointerState& pointer) {
  // The flow map begins its input frame before any layer can take the click, so it starts the
  // frame even when a window consumes the press.
  flowMap_->BeginInput();
  // Layers are tried front to back; the first that returns nonzero ends the search, so pictures
  // never see a click that a window took.
  if (windows_->HandleInput(pointer) != 0) return true;
  if (pictures_->PointerInput(pointer) != 0) return true;
  return solids_->PointerInput(pointer) != 0;
}

int C_SceneStage::FrameUpdate() {
  // The effect's update is left out of the busy sum, so a running effect alone never keeps the
  // script waiting.
  const int busy = pictures_->FrameUpdate() + solids_->FrameUpdate();
  effect_->FrameUpdate();
  return busy;
}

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
  // All frame times come from the shared clock; the current and previous run states let the
  // windows react to a state change.
  frame.frameMs = services_.clock.delta();
  frame.totalMs = services_.clock.totalTime();
  frame.runState = scene_.state();
  frame.previousRunState = scene_.previousState();
  frame.subScreen = scene_.menuMode();
  windows_->Update(frame, &pointer);
}

bool C_SceneStage::PressTaken() const { return windows_->choices().pressTaken() || flowMap_->pressTaken(); }

bool C_SceneStage::TakeClickForTyping() { return windows_->TakeClickForTyping(); }

void C_SceneStage::Compose() {
  // The device draws the pictures as the background, then the windows' draw list, and calls the
  // lambda to draw the window overlays on top.
  services_.device.ComposeScene(*pictures_, windows_->DrawList(), [this] { windows_->DrawOverlays(); });
}

void C_SceneStage::ReleaseDeviceResources() { windows_->ReleaseDeviceResources(); }
void C_SceneStage::RestoreDeviceResources() { windows_->RestoreDeviceResources(); }

// This is the time of the last present, so every layer sees the same value throughout one frame.
std::uint32_t C_SceneStage::Now() const { return services_.clock.lastPresentTime; }
float C_SceneStage::FrameFactor() const { return services_.clock.frameFactor(); }
float C_SceneStage::ScreenScale() const { return services_.device.screenScale(); }
int C_SceneStage::Random() { return app::Random(); }
render::C_GraphicsDevice* C_SceneStage::device() const { return services_.device.graphics(); }
void C_SceneStage::ClearSkipRequest() { scene_.SetSkipMode(false); }

void C_SceneStage::RunCommandLines(std::string_view lines, std::string_view origin) {
  services_.runner.RunCommandLines(lines, origin);
}

void C_SceneStage::SetFlagNumber(std::string_view name, double value) {
  context_.flags->SetNumber(name, value);
}

void C_SceneStage::RemoveFromDrawList(render::C_BaseCharaLayer* layer) {
  // unique_ptr::reset clears the pointer before deleting the object, so a layer that removes
  // itself while the window set is being destroyed finds windows_ null and skips the call.
  if (windows_) windows_->RemoveFromOpenList(layer);
}

void C_SceneStage::DrawKeyChanged(render::C_BaseCharaLayer* layer) {
  if (windows_) windows_->DrawKeyChanged(layer);
}

bool C_SceneStage::ShakeEnabled() const { return render::ShakeSettingOn(context_.flags); }

bool C_SceneStage::CtrlHeld() const { return scene_.ctrlSkipHeld(); }

void C_SceneStage::MarkDrop(int characterNumber) {
  // Windows cannot be dragged onto characters yet (WindowDragged is false).
  Trace("a window dropped on character %d is not handled in this build", characterNumber);
}

void C_SceneStage::CallScriptFunction(const char* name) { services_.runner.CallFunction(name); }

void C_SceneStage::SetTemporaryFlag(std::string_view name, double value) {
  context_.flags->SetNumber(script::FlagKind::Temporary, name, value);
}

void C_SceneStage::RunClickHook(std::string_view text) { RunCommandLines(text, "click hook"); }

void C_SceneStage::ShowHandCursor() { services_.shared.cursor = kCursorHand; }

void C_SceneStage::JoinDrawList(render::C_BaseCharaLayer* layer) {
  const auto& open = windows_->openList();
  // A layer that is already in the open list is left where it is, so repeated joins neither
  // duplicate nor reorder it.
  if (std::find(open.begin(), open.end(), layer) == open.end()) windows_->MoveToEnd(layer);
}

void C_SceneStage::CallScene(std::string_view file, std::string_view label) {
  scene_.Call(std::string(file), std::string(label));
}

float C_SceneStage::PointerX() const { return static_cast<float>(Input().pointer.x); }
float C_SceneStage::PointerY() const { return static_cast<float>(Input().pointer.y); }

void C_SceneStage::RunLink(std::string_view file, std::string_view label, bool call) {
  script::C_EventMain* executor = context_.executor;
  if (!executor) return;
  if (call) executor->Call(file, label, false);
  else executor->Jump(file, label);
}

void C_SceneStage::PlayVoice(std::string_view cue, bool stopOthers) {
  if (context_.sound) context_.sound->PlayVoice(cue, stopOthers);
}

void C_SceneStage::RunTarget(std::string_view file, std::string_view label, TargetMode mode) {
  // A target without a file names a label of the running script.
  std::string name(file);
  // If there is no executor, an empty file stays empty and is passed on as it is.
  if (name.empty() && context_.executor) name = context_.executor->currentFile;
  const std::string where(label);
  switch (mode) {
    // A jump goes through the executor by way of RunLink, while both calls go through the scene.
    case TargetMode::Jump:
      // As a link jumps: whatever the script waited for is over.
      RunLink(name, where, false);
      break;
    case TargetMode::Call:
      scene_.Call(name, where);
      break;
    case TargetMode::CallClearingAuto:
      scene_.CallClearingAuto(name, where);
      break;
  }
}

void C_SceneStage::SelectionWaitBegins() {
  scene_.SetSkipMode(false);
  // A countdown of -1 stops auto advance while the selection waits.
  scene_.SetAutoAdvanceCountdown(-1);
  // Without an executor, the previous selection point is kept; before any selection it is an empty
  // file and -1.
  if (const script::C_EventMain* executor = context_.executor) {
    selectionFile_ = executor->currentFile;
    selectionLine_ = executor->currentLine;
  }
  scene_.RequestSaveStateCapture();
}

void C_SceneStage::ChoiceMade() { scene_.RequestSaveStateCapture(); }

void C_SceneStage::MovePointer(float x, float y) {
  // The pointer is kept from the screen's centre; the host takes it from
  // the back buffer's top-left corner.
  C_InputState& input = Input();
  input.pointer.x = static_cast<int>(std::lround(x));
  input.pointer.y = static_cast<int>(std::lround(y));
  const render::C_GraphicsDevice* gd = services_.device.graphics();
  const float scale = services_.device.screenScale();
  // Without a graphics device, the size is estimated from 1280 x 720 times the scale. With scale
  // 0.78125 this gives 1000 x 563, so a pointer at (10, -20) is sent to the host as (510, 261).
  const int width = gd ? gd->screenWidth() : static_cast<int>(std::lround(1280 * scale));
  const int height = gd ? gd->screenHeight() : static_cast<int>(std::lround(720 * scale));
  services_.host.MovePointer(input.pointer.x + width / 2, input.pointer.y + height / 2);
}

void C_SceneStage::StartDragEffect() { services_.runner.CallFunction("StartDragEffect"); }

double C_SceneStage::FlagNumber(std::string_view name) const {
  // If there is no flag store, every flag reads as 0.
  return context_.flags ? context_.flags->GetNumber(name) : 0;
}

}  // namespace serenade::app
