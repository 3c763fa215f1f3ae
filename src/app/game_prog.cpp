#include "app/game_prog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/modules.h"
#include "app/random.h"
#include "app/read_ahead.h"
#include "app/start_settings.h"
#include "audio/sound_player.h"
#include "base/trace.h"
#include "game/calendar.h"
#include "game/party.h"
#include "game/party_api.h"
#include "movie/movie_player.h"
#include "platform/events.h"
#include "render/device.h"
#include "script/event_main.h"
#include "script/lua_api.h"
#include "script/lua_host.h"
#include "window/history_window.h"
#include "window/message_history.h"

namespace serenade::app {
namespace {

// The party draws its level-ups from the run's random generator (so a
// seeded run repeats them) and asks the game's script for its members'
// settings files.
class ProgramPartyHost final : public game::PartyHost {
 public:
  explicit ProgramPartyHost(script::C_LuaHost& lua) : lua_(lua) {}
  int Random() override { return app::Random(); }
  std::string MemberFileName(int member) override { return game::MemberFileNameFromScript(lua_, member); }

 private:
  script::C_LuaHost& lua_;
};

}  // namespace

script::LuaLimitSettings ProgramLuaLimits(bool fullLibrary, std::thread::id eventsThread) {
  script::LuaLimitSettings limits;
  limits.fullLibrary = fullLibrary;
  limits.quitRequested = [eventsThread] {
    if (std::this_thread::get_id() != eventsThread) return platform::QuitRequestedBySignal();
    return platform::QuitPending();
  };
  return limits;
}

C_GameProg::C_GameProg(AppHost& host, C_FrameClock& clock, GameProgOptions options)
    : host_(host),
      clock_(clock),
      options_(options),
      drawing_(options_.device ? MakeDeviceDrawing(*options_.device) : MakeNullDrawing()),
      history_(std::make_unique<window::C_MessageHistory>()) {
  shared_.fullscreenPermitted = options_.fullscreenPermitted;
  shared_.writeSystemData = [this] { return WriteSystemData(); };
}

C_GameProg::~C_GameProg() {
  drawing_->SetResetHooks(nullptr);
  // The reverse of Initialise.
  if (scene_) {
    scene_->Finish();
    scene_.reset();
  }
  // An orderly exit (the close box, a quit, a signal, the end of an
  // automated run) keeps what the player read and set even without a save.
  if (initialised_) WriteSystemData();
  if (initialised_)
    for (const char* name : kSharedPictures) drawing_->ReleasePicture(name);
  calendar_.reset();
  party_.reset();
  partyHost_.reset();
  runner_.reset();
  lua_.reset();
  api_.reset();
  pad_.reset();
  // The movie's sound leaves the mixer before the sound player goes.
  movie_.reset();
  sound_.reset();
  drawing_->ReleaseFactories();
}

std::unique_ptr<ScriptRunner> C_GameProg::CreateRunner() {
  return MakeScriptRunner(lua_.get(), [this] { return host_.Now(); });
}

void C_GameProg::Initialise() {
  if (initialised_ || runner_) {
    std::fprintf(stderr, "serenade: the game program was initialised twice\n");
    std::abort();
  }
  initialised_ = true;
  // The pad's button map starts as the identity; no input is held over.
  C_InputState& input = Input();
  input.pad.Reset();
  input.snapshot = input.previous = InputSnapshot{};

  // A runaway line also ends when the player closes the window or the
  // process is asked to stop, not only when its time is up. The script
  // engine start-up built ahead is taken when it was built with the same
  // library set.
  if (readAhead_ && readAhead_->runner && readAhead_->fullLibrary == options_.luaFullLibrary) {
    WriteTraceLines(std::exchange(readAhead_->engineTrace, {}));
    lua_ = std::move(readAhead_->lua);
    api_ = std::move(readAhead_->api);
    runner_ = std::move(readAhead_->runner);
    if (script::C_EventMain* executor = runner_->executor()) executor->SetFrameClock([this] { return host_.Now(); });
  } else {
    lua_ = std::make_unique<script::C_LuaHost>(ProgramLuaLimits(options_.luaFullLibrary, std::this_thread::get_id()));
    api_ = std::make_unique<script::LuaApi>();
    RegisterAllLuaFunctions(*api_);
    api_->RegisterScriptFunctions(lua_->mainState());
    runner_ = CreateRunner();
    runner_->Initialise();
  }
  // The calendar keeps its day and time in the executor's event flags, the
  // party its values for the story.
  calendar_ = std::make_unique<game::Calendar>(Dates(), runner_->flags());
  partyHost_ = std::make_unique<ProgramPartyHost>(*lua_);
  party_ = std::make_unique<game::Party>(runner_->flags(), *partyHost_);

  drawing_->CreateFactories();
  if (readAhead_) {
    drawing_->UsePicturesDecodedAhead(&readAhead_->pictures);
    shared_.settingsReadAhead = std::move(readAhead_->sceneSettings);
    shared_.settingsTrace = std::move(readAhead_->settingsTrace);
    shared_.cataloguesReadAhead = std::move(readAhead_->catalogues);
    shared_.cataloguesTrace = std::move(readAhead_->cataloguesTrace);
  }
  if (options_.sound) sound_ = audio::C_SoundPlayer::Create([this] { return static_cast<std::int64_t>(host_.Now()); });
  movie_ = std::make_unique<movie::C_MoviePlayer>(drawing_->graphics(), sound_.get(),
                                                  [this] { return static_cast<std::int64_t>(host_.Now()); });
  // A run on a fixed frame step shows the same movie pictures every time.
  movie_->SetFollowProgramClock(host_.fixedStep());
  // After the executor has read its settings script, before the first
  // scene applies the settings.
  ReadSystemData();
  if (options_.pads && Startup().useGamePad) {
    std::string found;
    pad_ = platform::PadDevice::OpenFirst(&found);
    Trace("game pad: %s", found.c_str());
  }
  for (const char* name : kSharedPictures)
    if (!drawing_->HoldPicture(name)) Trace("%s: the shared picture cannot be read", name);
  // The full-screen fade is drawn by the device from "white.bmp".
  drawing_->SetResetHooks(this);
  nextScene_ = options_.firstScene;
  SwitchScene();
}

void C_GameProg::AdoptReadAhead(std::unique_ptr<ReadAhead> ahead) {
  if (!initialised_) readAhead_ = std::move(ahead);
}

std::string C_GameProg::SystemDataPath() const { return options_.saveFolder + "/" + save::kSystemFileName; }

void C_GameProg::ReadSystemData() {
  if (options_.saveFolder.empty()) return;
  if (sound_) {
    systemData_.musicVolume = static_cast<int>(std::lround(sound_->MusicCategory()));
    for (int b = 0; b < save::kEffectChannels; ++b)
      systemData_.effectVolumes[static_cast<std::size_t>(b)] = static_cast<int>(std::lround(sound_->EffectCategory(b)));
  }
  const auto result =
      save::LoadSystemData(SystemDataPath(), options_.recordScramble, &systemData_, &runner_->flags());
  if (result != save::SystemLoadResult::Loaded) return;
  // The executor keeps the marks from here on.
  if (script::C_EventMain* executor = runner_->executor()) {
    executor->readMarks = std::move(systemData_.readMarks);
    systemData_.readMarks.clear();
  }
  if (sound_) {
    sound_->SetMusicCategory(systemData_.musicVolume);
    for (int b = 0; b < save::kEffectChannels; ++b)
      sound_->SetBufferCategory(b, systemData_.effectVolumes[static_cast<std::size_t>(b)]);
  }
  Trace("%s: read (%zu read marks)", SystemDataPath().c_str(), ReadMarkCount());
}

bool C_GameProg::WriteSystemData() {
  if (options_.saveFolder.empty() || !runner_) return false;
  if (sound_) {
    systemData_.musicVolume = static_cast<int>(std::lround(sound_->MusicCategory()));
    for (int b = 0; b < save::kEffectChannels; ++b)
      systemData_.effectVolumes[static_cast<std::size_t>(b)] = static_cast<int>(std::lround(sound_->EffectCategory(b)));
  }
  script::C_EventMain* executor = runner_->executor();
  if (executor) systemData_.readMarks = executor->readMarks;
  const bool written = save::SaveSystemData(SystemDataPath(), options_.recordScramble, systemData_, runner_->flags());
  if (executor) systemData_.readMarks.clear();
  if (written) Trace("%s: written (%zu read marks)", SystemDataPath().c_str(), ReadMarkCount());
  return written;
}

std::size_t C_GameProg::ReadMarkCount() const {
  const script::C_EventMain* executor = runner_ ? runner_->executor() : nullptr;
  return executor ? save::CountReadMarks(executor->readMarks) : 0;
}

SceneServices C_GameProg::Services() {
  return SceneServices{*drawing_, *runner_, host_,           clock_,          sound_.get(), movie_.get(),
                       shared_,   *party_,  calendar_.get(), history_.get()};
}

std::unique_ptr<C_BaseScene> C_GameProg::CreateScene(int id) {
  switch (id) {
    case SCENE_SANDBOX:
    // The game scene has no kind of its own: it plays as a sandbox.
    case SCENE_GAME:
      return std::make_unique<C_SceneSandBox>(Services());
    case SCENE_TITLE:
      return std::make_unique<C_SceneTitle>(Services());
    default:
      return nullptr;
  }
}

void C_GameProg::SwitchScene() {
  if (nextScene_ == SCENE_NONE) return;
  const int next = nextScene_;
  nextScene_ = SCENE_NONE;
  if (next != SCENE_SANDBOX && next != SCENE_TITLE && next != SCENE_GAME) {
    Trace("scene %d does not exist; the scene stays", next);
    return;
  }
  if (currentScene_ == SCENE_SANDBOX && next == SCENE_GAME && scene_) {
    rememberedSavePermission_ = scene_->savePermitted();
    history_->Remember();
  }
  if (scene_) {
    scene_->Finish();
    scene_.reset();
  }
  scene_ = CreateScene(next);
  party_->RecomputeResistances();
  scene_->Start();
  if (currentScene_ == SCENE_GAME && next == SCENE_SANDBOX && rememberedSavePermission_) {
    scene_->SetSavePermission(*rememberedSavePermission_);
    rememberedSavePermission_.reset();
  }
  if (currentScene_ == SCENE_GAME && next == SCENE_SANDBOX && history_->Restore()) {
    if (window::C_HistoryWindowLayer* w = window::HistoryWindow(scene_->stage().windows())) w->CloseAtOnce();
  }
  clock_.ForceFactorOne();
  currentScene_ = next;
  // The time spent switching does not count as a frame.
  clock_.lastFrameTime = host_.Now();
}

void C_GameProg::SampleInput() {
  C_InputState& input = Input();
  const StartupSettings& settings = Startup();
  platform::PadReading pad;
  const bool havePad = settings.useGamePad && (pad_ ? pad_->Read(&pad) : host_.ReadPad(&pad));
  input.snapshot = BuildSnapshot(SampleKeyboard(host_), havePad ? &pad : nullptr, input.pad, settings.gamePadType);

  int x = 0, y = 0;
  bool left = false, right = false;
  if (shared_.windowActive && host_.ReadPointer(&x, &y, &left, &right)) {
    if (settings.adjustMousePosOuterScreen) {
      x = std::clamp(x, 0, options_.screenWidth - 1);
      y = std::clamp(y, 0, options_.screenHeight - 1);
    }
    input.pointer.previousX = input.pointer.x;
    input.pointer.previousY = input.pointer.y;
    input.pointer.x = x - options_.screenWidth / 2;
    input.pointer.y = y - options_.screenHeight / 2;
    input.messages.ReleaseMissedButtons(left, right);
  }
}

void C_GameProg::Update() {
  shared_.windowActive = host_.WindowActive();
  if (sound_) sound_->UpdateSound();
  SampleInput();
  C_InputState& input = Input();
  if (!drawing_->lost()) {
    SwitchScene();
    if (scene_) nextScene_ = scene_->Update(input.snapshot);
    drawing_->AdvanceFade(clock_.delta());
  }
  input.previous = input.snapshot;
  input.messages.EndFrame();
}

void C_GameProg::Draw() {
  bool lost = drawing_->lost();
  if (!lost && scene_) lost = !scene_->DrawFrame(host_.FrameLookedAt());
  if (lost) drawing_->Reset();
  ApplyWindowModeRequest();
  if (readAhead_) {
    // The first frame has run: what it did not take goes.
    drawing_->UsePicturesDecodedAhead(nullptr);
    readAhead_.reset();
  }
}

void C_GameProg::ApplyWindowModeRequest() {
  if (!shared_.windowModeRequest) return;
  const bool windowed = *shared_.windowModeRequest;
  shared_.windowModeRequest.reset();
  if (!windowed && !options_.fullscreenPermitted) {
    Trace("full screen is not offered at this size; the window stays");
    return;
  }
  if (runner_) runner_->flags().SetString(script::FlagKind::System, "S_IsWindowScreen", windowed ? "t" : "f");
  if (drawing_->ApplyWindowMode(windowed)) shared_.windowed = windowed;
}

void C_GameProg::ReleaseDeviceResources() {
  if (scene_) scene_->OnDeviceLost();
}

void C_GameProg::SetRenderStates() {
  if (scene_) scene_->SetRenderStates();
}

void C_GameProg::RecreateDeviceResources() {
  if (scene_) scene_->OnDeviceReset();
}

void C_GameProg::ToggleWindowMode() { shared_.windowModeRequest = !shared_.windowed; }

bool C_GameProg::Present() { return drawing_->Present(); }

bool C_GameProg::RequestClose() {
  // The close box and Esc stop a playing movie first.
  if (movie_ && movie_->playing()) {
    Trace("movie: %s stopped by the close request", LogText(movie_->file()).c_str());
    movie_->Stop();
  }
  // Without a scene there is nothing to ask and nothing to lose.
  if (!scene_) return true;
  // A suspended game offers the suspend save on the way out.
  const bool suspend = runner_ && runner_->flags().HasNumber(script::FlagKind::Temporary, "T_DISCONTINUED_SAVE_NO") &&
                       runner_->flags().GetNumber(script::FlagKind::Temporary, "T_DISCONTINUED_SAVE_NO") >= 0;
  scene_->OpenExitQuestionOnClose(suspend);
  return false;
}

void C_GameProg::OnInputEvent(const platform::Event& e) {
  using platform::EventType;
  C_MessageInput& messages = Input().messages;
  auto toCentre = [&](int* x, int* y) {
    int sx = e.x, sy = e.y;
    if (!e.screenPixels) host_.WindowToScreen(e.x, e.y, &sx, &sy);
    *x = sx - options_.screenWidth / 2;
    *y = sy - options_.screenHeight / 2;
  };
  int x = 0, y = 0;
  switch (e.type) {
    case EventType::ButtonDown:
    case EventType::ButtonUp:
      toCentre(&x, &y);
      messages.OnButton(e.type == EventType::ButtonDown, e.button, e.clicks, x, y);
      break;
    case EventType::Wheel:
      toCentre(&x, &y);
      messages.OnWheel(e.wheel, x, y);
      break;
    case EventType::KeyDown:
    case EventType::KeyUp:
      messages.OnKey(e.type == EventType::KeyDown, e.key);
      break;
    case EventType::Exposed:
      drawing_->RequestRepaint();
      break;
    default:
      break;
  }
}

}  // namespace serenade::app
