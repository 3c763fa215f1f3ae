#include "app/scene.h"

#include <algorithm>
#include <utility>

#include "app/drawing_device.h"
#include "app/frame_clock.h"
#include "app/script_runner.h"
#include "audio/sound_player.h"
#include "base/json.h"
#include "base/trace.h"
#include "game/party.h"
#include "movie/movie_player.h"
#include "platform/events.h"
#include "render/device.h"
#include "script/event_main.h"
#include "script/settings_script.h"

namespace serenade::app {
namespace {

// The frame's keys and buttons as the controls and selections take them:
// edges of stick 1 (arrows, pad), of logical buttons 0 (decide) and 1
// (cancel, as the right button is), Enter, Tab and the wheel.
window::ChoiceInput ChoiceInputOf(const C_InputState& input, int frameMs, bool skipMode) {
  const auto& now = input.snapshot.values;
  const auto& before = input.previous.values;
  const auto upward = [&](int i) { return now[i] < 0 && before[i] >= 0; };
  const auto downward = [&](int i) { return now[i] >= 1 && before[i] <= 0; };
  const auto pressed = [&](int logical) {
    return ButtonPressed(input.snapshot, logical) && !ButtonPressed(input.previous, logical);
  };
  window::ChoiceInput in;
  in.frameMs = frameMs;
  in.leftHeld = input.messages.leftHeld;
  in.skipMode = skipMode;
  in.keys.up = upward(kStick1Vertical);
  in.keys.down = downward(kStick1Vertical);
  in.keys.left = upward(kStick1Horizontal);
  in.keys.right = downward(kStick1Horizontal);
  in.keys.tab = input.messages.tabPressed;
  in.keys.enter = input.messages.enterPressed;
  in.keys.decide = pressed(0);
  in.keys.cancel = pressed(1) || input.messages.rightClicked();
  in.keys.wheel = input.messages.wheelSteps;
  return in;
}

}  // namespace

C_BaseScene::C_BaseScene(SceneServices services) : services_(services) {
  stage_ = std::make_unique<C_SceneStage>(services_, *this);
  dialogs_ = std::make_unique<C_SceneDialogDriver>(*this, *stage_, services_);
}

C_BaseScene::~C_BaseScene() {
  dialogs_.reset();
  stage_.reset();
}

bool C_BaseScene::SaveGame(int slot) {
  Trace("game saves are not part of this build: slot %d is not saved", slot);
  return false;
}

void C_BaseScene::OnDeviceLost() { stage_->ReleaseDeviceResources(); }
void C_BaseScene::OnDeviceReset() { stage_->RestoreDeviceResources(); }

void C_BaseScene::Start() { StartBase(); }

void C_BaseScene::StartBase() {
  if (!services_.device.HoldPicture(kSceneFramePicture)) Trace("%s: the picture cannot be read", kSceneFramePicture);
  script::C_FlagStore& flags = services_.runner.flags();
  flags.SetNumber(script::FlagKind::Temporary, "T__DEBUG_MODE__", 0);
  flags.SetNumber(script::FlagKind::Temporary, "T__3DEXIST_MODE__", 0);
  SceneShared& shared = services_.shared;
  if (shared.sceneSettings) {
    stage_->ApplySettings(*shared.sceneSettings);
    autoMode_ = shared.sceneSettings->isAutoMode;
  }
  shared.firstSceneStarted = true;
  ApplyUserSettings();
}

void C_BaseScene::ApplyUserSettings() {
  SceneShared& shared = services_.shared;
  SceneSettingsTarget::Parts parts;
  parts.sound = services_.sound;
  parts.windows = &stage_->windows();
  parts.executor = services_.runner.executor();
  parts.shared = &shared;
  parts.pad = &Input().pad;
  parts.autoWaitMs = &autoWaitMs_;
  settingsTarget_ = std::make_unique<SceneSettingsTarget>(parts);
  save::SceneSettingDefaults defaults;
  defaults.skipStopSpecialText = shared.sceneSettings && shared.sceneSettings->isSkipSkipStopSpecialText;
  defaults.fullScreenPermitted = shared.fullscreenPermitted;
  settings_ = std::make_unique<save::C_UserSettings>(services_.runner.flags(), *settingsTarget_, defaults);
  settings_->StartScene(autoMode_);
}

void C_BaseScene::ApplyMessageSettings() {
  if (settings_) settings_->ApplyMessageSettings(autoMode_);
}

void C_BaseScene::SetAutoMode(bool on) {
  autoMode_ = on;
  if (!on) autoCountdown_ = -1;
  if (settings_) settings_->ApplyMessageSettings(on);
}

void C_BaseScene::RequestNextScene(int scene) {
  // The viewer has no scene of its own: it stays where it is.
  if (scene == system::kSceneViewer) {
    Trace("the viewer scene was asked for; no scene shows it, so the scene does not change");
    scene = SCENE_NONE;
  }
  nextSceneRequest = scene;
}

void C_BaseScene::PointerTopLeft(float* x, float* y) const {
  // Back-buffer pixels to the 1280 x 720 design screen, centred on the
  // screen as the layers are.
  const float scale = services_.device.screenScale();
  const render::C_GraphicsDevice* graphics = services_.device.graphics();
  const float width = graphics ? static_cast<float>(graphics->screenWidth()) : 1280 * scale;
  const float height = graphics ? static_cast<float>(graphics->screenHeight()) : 720 * scale;
  const C_InputState& input = Input();
  *x = scale > 0 ? (static_cast<float>(input.pointer.x) - width / 2) / scale + 640 : 0;
  *y = scale > 0 ? (static_cast<float>(input.pointer.y) - height / 2) / scale + 360 : 0;
}

bool C_BaseScene::HoldPicture(std::string_view name) {
  const std::string text(name);
  if (!services_.device.HoldPicture(text)) return false;
  heldPictures_.push_back(text);
  return true;
}

void C_BaseScene::ReleasePicture(std::string_view name) {
  const auto it = std::find(heldPictures_.begin(), heldPictures_.end(), name);
  if (it == heldPictures_.end()) return;
  services_.device.ReleasePicture(*it);
  heldPictures_.erase(it);
}

void C_BaseScene::RunRightClickTarget() {
  if (!rightClick_.enabled || (rightClick_.file.empty() && rightClick_.label.empty())) return;
  script::C_EventMain* executor = services_.runner.executor();
  if (!executor) return;
  if (rightClick_.call) {
    // The system-menu entry: refused while a menu is open or a line runs.
    executor->EnterMenuScript(this, rightClick_.file, rightClick_.label);
    return;
  }
  // A jump, as a link's: a click wait the script was in ends with it.
  const bool waiting = executor->waitClick || state() == script::kSceneWaitingForPlayer;
  executor->Jump(rightClick_.file, rightClick_.label);
  if (waiting) executor->EndClickWait();
}

std::string C_BaseScene::DumpMenuJson() const {
  auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
  std::string out = "{\"menuMode\":" + flag(menuMode_);
  out += ",\"skipMode\":" + flag(skipMode_);
  out += ",\"autoMode\":" + flag(autoMode_);
  out += ",\"rightClick\":{\"enabled\":" + flag(rightClick_.enabled);
  out += ",\"file\":" + JsonText(rightClick_.file) + ",\"label\":" + JsonText(rightClick_.label);
  out += ",\"call\":" + flag(rightClick_.call) + ",\"updateSave\":" + flag(rightClick_.updateSave) + "}";
  out += ",\"messageDisplay\":" + flag(stage_->windows().messageDisplay);
  out += ",\"nextScene\":" + std::to_string(nextSceneRequest) + "}";
  return out;
}

void C_BaseScene::Finish() {
  services_.device.ReleasePicture(kSceneFramePicture);
  ScriptRunner& runner = services_.runner;
  runner.flags().SetString(script::FlagKind::System, "S_IsWindowScreen", services_.shared.windowed ? "t" : "f");
  runner.Stop();
}

int C_BaseScene::Update(const InputSnapshot&) { return 0; }

void C_BaseScene::UpdateBefore() {
  if (saveCaptureRequested_) {
    CaptureSaveState();
    saveCaptureRequested_ = false;
  }
  const C_MessageInput& messages = Input().messages;
  if (services_.shared.windowActive) {
    ctrlSkip_ = services_.host.IsDown(platform::vk::kControl);
  } else {
    ctrlSkip_ = false;
    skipMode_ = false;
  }
  if (messages.leftClicked() || messages.rightClicked() || messages.enterPressed) {
    skipMode_ = false;
  }
  // While the script waits on a selection nothing skips or advances it.
  if (stage_->SelectionWaiting()) {
    skipMode_ = false;
    ctrlSkip_ = false;
    autoCountdown_ = -1;
  }
  services_.shared.cursor = kCursorArrow;
}

void C_BaseScene::UpdateCommon(const InputSnapshot&) {
  // Window input (the history first), picture and character animation,
  // the event script, then the windows' own animation (the history's
  // among them). The flow map comes with its module. The
  // message queue holds what this frame's events send.
  messageQueue_.clear();
  const C_InputState& input = Input();
  const C_MessageInput& messages = input.messages;
  render::PointerState pointer;
  pointer.x = static_cast<float>(input.pointer.x);
  pointer.y = static_cast<float>(input.pointer.y);
  pointer.leftPressed = (messages.bits & (C_MessageInput::kLeftDown | C_MessageInput::kLeftDouble)) != 0;
  pointer.leftReleased = (messages.bits & C_MessageInput::kLeftUp) != 0;
  pointer.rightPressed = messages.rightClicked();
  pointer.rightReleased = (messages.bits & C_MessageInput::kRightUp) != 0;
  const bool historyAtStart = state_ == script::kSceneHistoryShown;
  stage_->BeginChoiceFrame(ChoiceInputOf(input, services_.clock.delta(), skipMode_ || ctrlSkip_));
  // A dialog that waits for its answer stops everything else; a shown one
  // keeps the pointer and the keys from everything below it.
  if (dialogs_->Frame(input)) return;
  const bool dialogTookInput = dialogs_->tookInput();
  if (dialogTookInput) pointer.leftPressed = pointer.leftReleased = pointer.rightPressed = pointer.rightReleased = false;
  stage_->PointerInput(pointer);
  // Running picture and character animations hold the script as a fade
  // does: a click finishes them, and a wait for the characters ends after.
  const bool animating = stage_->FrameUpdate() != 0;
  // While the history is shown the script waits and the clicks are the
  // history's.
  const bool historyShown = state_ == script::kSceneHistoryShown;
  // A press on a control, a selection's line or a grid's item is theirs,
  // not a click the script waits for.
  bool click = !historyShown && !dialogTookInput &&
               ((messages.leftClicked() && !stage_->PressTaken()) || messages.enterPressed);
  // A click while a message types shows the rest of it instead.
  if (click && stage_->TakeClickForTyping()) click = false;
  ScriptFrameInput in;
  in.elapsedMs = services_.clock.delta();
  in.click = click;
  in.blockingEffect = fadeActive() || animating;
  in.autoMode = autoMode_ && !stage_->SelectionWaiting();
  in.messageTyped = !stage_->windows().AnyMessageTyping();
  in.voicePlaying = services_.sound && services_.sound->VoicePlaying();
  in.autoWaitMs = autoWaitMs_;
  // A right click shows hidden message windows again; otherwise it runs
  // the right-click target. Neither while the history is shown, nor for
  // the right click that closed it this frame, nor one a dialog took.
  if (messages.rightClicked() && !historyShown && !historyAtStart && !dialogTookInput && !stage_->PressTaken()) {
    if (!stage_->windows().messageDisplay) {
      stage_->windows().messageDisplay = true;
    } else {
      RunRightClickTarget();
    }
  }
  if (!historyShown) services_.runner.Frame(in);
  stage_->UpdateWindows(pointer);
}

void C_BaseScene::FinishAnimations() { stage_->FinishAnimations(); }

int C_BaseScene::UpdateAfter(const InputSnapshot& input) {
  if (nextSceneRequest != SCENE_NONE) {
    const int next = nextSceneRequest;
    nextSceneRequest = SCENE_NONE;
    return next;
  }
  previousInput_ = input;
  return SCENE_NONE;
}

bool C_BaseScene::MovieFrame() {
  movie::C_MoviePlayer* movie = services_.movie;
  movieDrawing_ = movie && movie->playing();
  if (!movieDrawing_) return false;
  const C_MessageInput& messages = Input().messages;
  if (messages.leftClicked() || messages.rightClicked() || messages.keyPressed) movie->Skip();
  movie->Poll();
  return true;
}

bool C_BaseScene::Draw() {
  DrawingDevice& device = services_.device;
  if (movieDrawing_) {
    // Until the movie's first picture arrives nothing is drawn and the
    // frame on show stays.
    movie::C_MoviePlayer* movie = services_.movie;
    if (!movie->frameReady()) return !device.lost();
    if (!device.BeginFrame()) return false;
    device.Clear(render::gfx::kClearTarget | render::gfx::kClearDepth, movieLetterboxed() ? 0x00000000 : 0xFF000000);
    movie->Draw(movieLetterboxed());
    device.EndFrame();
    return !device.lost();
  }
  if (!device.BeginFrame()) return false;
  device.Clear(render::gfx::kClearTarget | render::gfx::kClearDepth, 0xFF000000);
  SetRenderStates();
  stage_->Compose();
  DrawExtra();
  device.Clear(render::gfx::kClearDepth, 0);
  device.DrawFadeOverlay();
  // The dialog set is above the full-screen fade.
  device.DrawOnTop([this] { stage_->windows().dialogs().DrawDialogSet(); });
  device.EndFrame();
  if (screenCaptureRequested_) {
    device.CaptureThumbnail(thumbnailRows());
    screenCaptureRequested_ = false;
  }
  return !device.lost();
}

bool C_BaseScene::DrawFrame(bool lookedAt) {
  if (!lookedAt && !screenCaptureRequested_) return !services_.device.lost();
  return Draw();
}

void C_BaseScene::RunClickedLayerScript(const std::string& file, const std::string& label) {
  services_.runner.Start(file, label, this);
}

void C_BaseScene::Jump(const std::string& file, const std::string& label) { services_.runner.Start(file, label, this); }

void C_BaseScene::Call(const std::string& file, const std::string& label) { services_.runner.Call(file, label); }

void C_BaseScene::CallClearingAuto(const std::string& file, const std::string& label) {
  autoCountdown_ = -1;
  Call(file, label);
}

bool C_BaseScene::EnterSubScreen(const std::string& file, const std::string& label) {
  ScriptRunner& runner = services_.runner;
  if (menuMode_ || runner.running()) return false;
  EnterMenuMode();
  runner.Start(file, label, this);
  return true;
}

void C_BaseScene::LeaveSubScreen() { LeaveMenuMode(); }

void C_BaseScene::EnterMenuMode() {
  menuMode_ = true;
  skipMode_ = false;
}

void C_BaseScene::LeaveMenuMode() { menuMode_ = false; }

bool C_BaseScene::TakeSavePermissionRestore() {
  const bool restore = savePermissionRestore_;
  savePermissionRestore_ = false;
  return restore;
}

bool C_BaseScene::IsKeyDown(int virtualKey) const { return services_.host.IsDown(virtualKey); }

void C_BaseScene::StartFadeIn(int timeMs, std::uint32_t argb) { services_.device.StartFadeIn(timeMs, argb & 0xFFFFFF); }

void C_BaseScene::StartFadeOut(int timeMs, std::uint32_t argb) {
  services_.device.StartFadeOut(timeMs, argb & 0xFFFFFF);
}

bool C_BaseScene::fadeActive() const { return services_.device.fadeRunning(); }

// --- Title ------------------------------------------------------------------------

const char* C_SceneTitle::EntryFile() const {
  return services_.shared.titleStarted ? "debugMenu.evt" : kFirstTitleEntryFile;
}

void C_SceneTitle::SetRenderStates() { services_.device.Set2DStates(); }

namespace {
// The first scene of the run reads scriptSettings.lua and the item and
// keyword catalogues; every later scene takes what it read. The sound
// player learns its voice buffers here, so that a text's first voice stops
// the others and the voice volume reaches them.
void ReadSceneSettingsOnce(const SceneServices& services) {
  SceneShared& shared = services.shared;
  if (shared.sceneSettings) return;
  if (shared.settingsReadAhead) {
    WriteTraceLines(std::exchange(shared.settingsTrace, {}));
    shared.sceneSettings = std::move(shared.settingsReadAhead);
    shared.settingsReadAhead.reset();
  } else {
    shared.sceneSettings = script::ReadSceneScriptSettings();
  }
  services.runner.ApplySceneSettings(*shared.sceneSettings);
  if (services.sound) {
    const script::SceneScriptSettings& read = *shared.sceneSettings;
    services.sound->SetVoiceRange(read.soundBufFirst, read.soundBufEnd);
  }
  if (shared.cataloguesReadAhead) {
    WriteTraceLines(std::exchange(shared.cataloguesTrace, {}));
    shared.catalogues = std::move(*shared.cataloguesReadAhead);
    shared.cataloguesReadAhead.reset();
  } else {
    shared.catalogues = game::LoadCatalogues();
  }
  shared.catalogues.keywords.PublishCount(services.runner.flags());
  // The skill table and texts, then the party from its members' files.
  services.party.skills().ReadFiles();
  services.party.Initialise(true, true);
}
}  // namespace

void C_SceneTitle::Start() {
  ReadSceneSettingsOnce(services_);
  const char* entry = EntryFile();
  services_.shared.titleStarted = true;
  services_.runner.Start(entry, "", this);
  StartBase();
}

int C_SceneTitle::Update(const InputSnapshot& input) {
  if (MovieFrame()) return SCENE_NONE;
  UpdateBefore();
  UpdateCommon(input);
  return UpdateAfter(input);
}

// --- Sandbox ----------------------------------------------------------------------

C_SceneSandBox::C_SceneSandBox(SceneServices services)
    : C_BaseScene(services),
      screen_(*this, stage(), services_),
      messages_(services_.party, services_.runner.flags(), fastVariables(), screen_) {}

void C_SceneSandBox::SetRenderStates() { services_.device.Set2DStates(); }

void C_SceneSandBox::Start() {
  ReadSceneSettingsOnce(services_);
  ScriptRunner& runner = services_.runner;
  runner.Start("2dfirst.evt", "", this);
  StartBase();
  const bool shown = runner.flags().GetNumber(script::FlagKind::Event, "E_STATUS_ISDISP") > 0;
  runner.Call("eventMacro.evt", shown ? "*lbl_DispStatus" : "*lbl_HideStatus");
}

int C_SceneSandBox::Update(const InputSnapshot& input) {
  if (MovieFrame()) return SCENE_NONE;
  UpdateBefore();
  messages_.UpdateConfigVolumes();
  UpdateCommon(input);
  const int fromFrame = SceneFrame();
  if (fromFrame != SCENE_NONE) return fromFrame;
  const int next = UpdateAfter(input);
  if (next != SCENE_NONE) return next;
  // The sandbox yields a millisecond each frame; automation runs skip it.
  if (!services_.host.fixedStep()) services_.host.Sleep(1);
  return SCENE_NONE;
}

int C_SceneSandBox::SceneFrame() {
  messages_.HandleQueue(messageQueue_);
  return SCENE_NONE;
}

void C_SceneSandBox::HandleMessages() { messages_.HandleQueue(messageQueue_); }

}  // namespace serenade::app
