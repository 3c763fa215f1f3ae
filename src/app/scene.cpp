#include "app/scene.h"

#include "app/game_prog.h"
#include "base/trace.h"
#include "platform/events.h"
#include "render/device.h"
#include "render/texture_fact.h"
#include "script/settings_script.h"

namespace serenade::app {
namespace {

bool g_titleStarted = false;

constexpr const char* kInvisibleFrame = "frame_Invisible.png";

}  // namespace

C_BaseScene::C_BaseScene(C_GameProg& program) : program_(program) {
  stage_ = std::make_unique<C_SceneStage>(program, *this);
}

C_BaseScene::~C_BaseScene() { stage_.reset(); }

void C_BaseScene::OnDeviceLost() { stage_->ReleaseDeviceResources(); }
void C_BaseScene::OnDeviceReset() { stage_->RestoreDeviceResources(); }

void C_BaseScene::Start() { StartBase(); }

void C_BaseScene::StartBase() {
  if (render::C_TextureFact* textures = program_.device() ? program_.device()->textures() : nullptr)
    if (!textures->GetTexture(kInvisibleFrame)) Trace("%s: the picture cannot be read", kInvisibleFrame);
  if (ScriptRunner* runner = program_.runner()) {
    script::C_FlagStore& flags = runner->flags();
    flags.SetNumber(script::FlagKind::Temporary, "T__DEBUG_MODE__", 0);
    flags.SetNumber(script::FlagKind::Temporary, "T__3DEXIST_MODE__", 0);
  }
  if (program_.sceneSettings) stage_->ApplySettings(*program_.sceneSettings);
  program_.firstSceneStarted = true;
}

void C_BaseScene::Finish() {
  if (render::C_TextureFact* textures = program_.device() ? program_.device()->textures() : nullptr)
    textures->ReleaseTexture(kInvisibleFrame);
  if (ScriptRunner* runner = program_.runner()) {
    runner->flags().SetString(script::FlagKind::System, "S_IsWindowScreen", program_.windowed() ? "t" : "f");
    runner->Stop();
  }
}

int C_BaseScene::Update(const InputSnapshot&) { return 0; }

void C_BaseScene::UpdateBefore() {
  if (saveCaptureRequested_) {
    CaptureSaveState();
    saveCaptureRequested_ = false;
  }
  const C_MessageInput& messages = Input().messages;
  if (program_.windowActive()) {
    ctrlSkip_ = program_.host().IsDown(platform::vk::kControl);
  } else {
    ctrlSkip_ = false;
    skipMode_ = false;
  }
  if (messages.leftClicked() || messages.rightClicked() || messages.enterPressed) {
    skipMode_ = false;
  }
  program_.SetCursor(kCursorArrow);
}

void C_BaseScene::UpdateCommon(const InputSnapshot&) {
  // Window input, picture and character animation, the event script, then
  // the windows' own animation. Dialogs, the flow map and the history come
  // with their modules.
  const C_InputState& input = Input();
  const C_MessageInput& messages = input.messages;
  render::PointerState pointer;
  pointer.x = static_cast<float>(input.pointer.x);
  pointer.y = static_cast<float>(input.pointer.y);
  pointer.leftPressed = (messages.bits & (C_MessageInput::kLeftDown | C_MessageInput::kLeftDouble)) != 0;
  pointer.leftReleased = (messages.bits & C_MessageInput::kLeftUp) != 0;
  pointer.rightPressed = messages.rightClicked();
  pointer.rightReleased = (messages.bits & C_MessageInput::kRightUp) != 0;
  stage_->PointerInput(pointer);
  // Running picture and character animations hold the script as a fade
  // does: a click finishes them, and a wait for the characters ends after.
  const bool animating = stage_->FrameUpdate() != 0;
  bool click = messages.leftClicked() || messages.enterPressed;
  // A click while a message types shows the rest of it instead.
  if (click && stage_->TakeClickForTyping()) click = false;
  if (ScriptRunner* runner = program_.runner()) {
    ScriptFrameInput in;
    in.elapsedMs = program_.clock().delta();
    in.click = click;
    in.blockingEffect = fadeActive() || animating;
    runner->Frame(in);
  }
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

bool C_BaseScene::Draw() {
  render::C_GraphicsDevice* device = program_.device();
  if (!device) return true;
  if (!device->BeginFrame()) return false;
  device->Clear(render::gfx::kClearTarget | render::gfx::kClearDepth, 0xFF000000);
  SetRenderStates();
  stage_->Compose();
  DrawExtra();
  device->Clear(render::gfx::kClearDepth, 0);
  device->DrawFadeOverlay();
  device->EndFrame();
  if (screenCaptureRequested_) {
    device->CaptureThumbnail(thumbnailRows());
    screenCaptureRequested_ = false;
  }
  return !device->deviceLost();
}

void C_BaseScene::RunClickedLayerScript(const std::string& file, const std::string& label) {
  if (ScriptRunner* runner = program_.runner()) runner->Start(file, label, this);
}

void C_BaseScene::Jump(const std::string& file, const std::string& label) {
  if (ScriptRunner* runner = program_.runner()) runner->Start(file, label, this);
}

void C_BaseScene::Call(const std::string& file, const std::string& label) {
  if (ScriptRunner* runner = program_.runner()) runner->Call(file, label);
}

void C_BaseScene::CallClearingAuto(const std::string& file, const std::string& label) {
  autoCountdown_ = -1;
  Call(file, label);
}

bool C_BaseScene::EnterSubScreen(const std::string& file, const std::string& label) {
  ScriptRunner* runner = program_.runner();
  if (menuMode_ || !runner || runner->running()) return false;
  EnterMenuMode();
  runner->Start(file, label, this);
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

void C_BaseScene::HandleMessages() {
  // The sandbox's messages are handled by the party screens' module; until
  // it exists each message is named in the trace and dropped.
  while (!messages_.empty()) {
    Trace("scene message not handled in this build: %s", LogText(messages_.front()).c_str());
    messages_.pop_front();
  }
}

bool C_BaseScene::IsKeyDown(int virtualKey) const { return program_.host().IsDown(virtualKey); }

void C_BaseScene::StartFadeIn(int timeMs, std::uint32_t argb) {
  if (render::C_GraphicsDevice* device = program_.device()) device->StartFadeIn(timeMs, argb & 0xFFFFFF);
}

void C_BaseScene::StartFadeOut(int timeMs, std::uint32_t argb) {
  if (render::C_GraphicsDevice* device = program_.device()) device->StartFadeOut(timeMs, argb & 0xFFFFFF);
}

bool C_BaseScene::fadeActive() const {
  const render::C_GraphicsDevice* device = program_.device();
  return device && device->fadeActive() && device->fadeDirection() != 0;
}

// --- Title ------------------------------------------------------------------------

const char* C_SceneTitle::EntryFile() { return g_titleStarted ? "debugMenu.evt" : "0first.evt"; }
void C_SceneTitle::ForgetFirstTitle() { g_titleStarted = false; }

void C_SceneTitle::SetRenderStates() {
  if (render::C_GraphicsDevice* device = program_.device()) {
    device->SetRenderStates(render::RenderMode::Mode2D);
    device->SetProjection(false, false);
  }
}

namespace {
void ReadSceneSettingsOnce(C_GameProg& program) {
  if (!script::ClaimFirstSceneSettingsRead()) return;
  program.sceneSettings = script::ReadSceneScriptSettings();
  if (ScriptRunner* runner = program.runner()) runner->ApplySceneSettings(*program.sceneSettings);
}
}  // namespace

void C_SceneTitle::Start() {
  ReadSceneSettingsOnce(program_);
  const char* entry = EntryFile();
  g_titleStarted = true;
  if (ScriptRunner* runner = program_.runner()) runner->Start(entry, "", this);
  StartBase();
}

int C_SceneTitle::Update(const InputSnapshot& input) {
  UpdateBefore();
  UpdateCommon(input);
  return UpdateAfter(input);
}

// --- Sandbox ----------------------------------------------------------------------

void C_SceneSandBox::SetRenderStates() {
  if (render::C_GraphicsDevice* device = program_.device()) {
    device->SetRenderStates(render::RenderMode::Mode2D);
    device->SetProjection(false, false);
  }
}

void C_SceneSandBox::Start() {
  ReadSceneSettingsOnce(program_);
  ScriptRunner* runner = program_.runner();
  if (runner) runner->Start("2dfirst.evt", "", this);
  StartBase();
  if (runner) {
    const bool shown = runner->flags().GetNumber(script::FlagKind::Event, "E_STATUS_ISDISP") > 0;
    runner->Call("eventMacro.evt", shown ? "*lbl_DispStatus" : "*lbl_HideStatus");
  }
}

int C_SceneSandBox::Update(const InputSnapshot& input) {
  UpdateBefore();
  UpdateCommon(input);
  const int fromFrame = SceneFrame();
  if (fromFrame != SCENE_NONE) return fromFrame;
  const int next = UpdateAfter(input);
  if (next != SCENE_NONE) return next;
  // The sandbox yields a millisecond each frame; automation runs skip it.
  if (!program_.host().fixedStep()) program_.host().Sleep(1);
  return SCENE_NONE;
}

int C_SceneSandBox::SceneFrame() {
  HandleMessages();
  return SCENE_NONE;
}

}  // namespace serenade::app
