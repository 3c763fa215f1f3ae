#pragma once
// The game program: the one object that owns the engine's services for the
// life of the window (the Lua host and its functions, the event executor,
// the texture and sprite factories, the sound and movie players, the pad,
// the party) and the current scene. The main loop calls its update and draw
// steps each frame.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/app_host.h"
#include "app/base_object.h"
#include "app/drawing_device.h"
#include "app/frame_clock.h"
#include "app/input.h"
#include "app/main_loop.h"
#include "app/scene.h"
#include "app/scene_services.h"
#include "app/script_runner.h"
#include "render/device.h"
#include "save/system_data.h"
#include "script/lua_limits.h"
#include "script/settings_script.h"

namespace serenade::script {
class C_LuaHost;
class LuaApi;
}  // namespace serenade::script
namespace serenade::audio {
class C_SoundPlayer;
}
namespace serenade::movie {
class C_MoviePlayer;
}
namespace serenade::game {
class Party;
class PartyHost;
}  // namespace serenade::game
namespace serenade::window {
class C_MessageHistory;
}

namespace serenade::app {

// Pictures every window and effect shares for the whole run.
inline constexpr const char* kSharedPictures[] = {"white.bmp", "stencil_circle.png"};

struct ReadAhead;

// The limits of the program's Lua state, with every library when the
// player asked for them. A runaway line also ends when the process is asked
// to stop, or when the player closes the window; the window's events are
// looked at only from `eventsThread` (the thread that owns the window), so
// a state made on a start-up worker heeds only the signal until then.
script::LuaLimitSettings ProgramLuaLimits(bool fullLibrary, std::thread::id eventsThread);

struct GameProgOptions {
  render::C_GraphicsDevice* device = nullptr;  // null: the null device draws nothing (tests)
  bool sound = true;                           // create the sound player
  bool pads = true;                            // look for a game pad when the game uses one
  bool fullscreenPermitted = true;
  // The scene the program enters first (authors and tests may start in the
  // sandbox).
  int firstScene = SCENE_TITLE;
  int screenWidth = 1280;
  int screenHeight = 720;
  // Where the system data and saves live; empty: nothing is read or written.
  std::string saveFolder;
  std::uint32_t recordScramble = save::kDefaultRecordScramble;
  // --lua-full-library: the main Lua state gets every standard library
  // instead of the game's safe set.
  bool luaFullLibrary = false;
};

class C_GameProg : public C_BaseObject, public FrameProgram, private render::DeviceResetHooks {
 public:
  C_GameProg(AppHost& host, C_FrameClock& clock, GameProgOptions options);
  ~C_GameProg() override;
  C_GameProg(const C_GameProg&) = delete;
  C_GameProg& operator=(const C_GameProg&) = delete;

  // --- Initialise, then the update and draw steps of every frame ---
  // Takes what start-up read ahead (app/read_ahead.h), before Initialise:
  // its script engine stands in for the one Initialise would build, and
  // its pictures, fonts and settings are used as the first frame asks.
  void AdoptReadAhead(std::unique_ptr<ReadAhead> ahead);
  virtual void Initialise();
  void Update() override;
  void Draw() override;

  // --- What the main loop needs besides ---
  bool Present() override;
  bool RequestClose() override;
  void OnInputEvent(const platform::Event& event) override;
  void ToggleWindowMode() override;
  int cursor() const override { return shared_.cursor; }
  bool quitRequested() const override { return quit_ || shared_.quitRequest; }

  // --- For scenes, functions and the automation ---
  AppHost& host() { return host_; }
  C_FrameClock& clock() { return clock_; }
  DrawingDevice& drawing() { return *drawing_; }
  ScriptRunner* runner() { return runner_.get(); }
  // The story calendar over the executor's flags (null before Initialise).
  game::Calendar* calendar() { return calendar_.get(); }
  script::C_LuaHost* luaHost() { return lua_.get(); }
  audio::C_SoundPlayer* soundPlayer() { return sound_.get(); }
  movie::C_MoviePlayer* moviePlayer() { return movie_.get(); }
  game::Party* party() { return party_.get(); }
  // The message history, kept for the whole run.
  window::C_MessageHistory& history() { return *history_; }
  C_BaseScene* scene() { return scene_.get(); }
  int currentSceneId() const { return currentScene_; }
  int nextSceneId() const { return nextScene_; }
  bool windowActive() const { return shared_.windowActive; }
  bool windowed() const { return shared_.windowed; }
  int screenWidth() const { return options_.screenWidth; }
  int screenHeight() const { return options_.screenHeight; }
  void RequestQuit() { quit_ = true; }
  // The system data file (volumes, read marks, system flags and with them
  // the player's settings): read once by Initialise, written at an orderly
  // exit and whenever the settings are stored. False when there is no save
  // folder or the file cannot be written (the old file is kept).
  bool WriteSystemData();
  // The number of read marks the executor holds.
  std::size_t ReadMarkCount() const;
  const std::string& saveFolder() const { return options_.saveFolder; }
  // What the program keeps for its scenes (the first scene's settings...).
  const SceneShared& shared() const { return shared_; }

 protected:
  // The scene for an id; null for an id with no scene.
  virtual std::unique_ptr<C_BaseScene> CreateScene(int id);
  virtual std::unique_ptr<ScriptRunner> CreateRunner();
  // What a scene is given of the program (after Initialise).
  SceneServices Services();

 private:
  // A device reset or mode change goes through the current scene.
  void ReleaseDeviceResources() override;
  void SetRenderStates() override;
  void RecreateDeviceResources() override;
  void SampleInput();
  void SwitchScene();
  void ApplyWindowModeRequest();
  void ReadSystemData();
  std::string SystemDataPath() const;

  AppHost& host_;
  C_FrameClock& clock_;
  GameProgOptions options_;
  std::unique_ptr<DrawingDevice> drawing_;
  std::unique_ptr<script::C_LuaHost> lua_;
  std::unique_ptr<script::LuaApi> api_;
  std::unique_ptr<ScriptRunner> runner_;
  std::unique_ptr<game::Calendar> calendar_;
  std::unique_ptr<game::PartyHost> partyHost_;
  std::unique_ptr<game::Party> party_;
  std::unique_ptr<window::C_MessageHistory> history_;
  std::unique_ptr<audio::C_SoundPlayer> sound_;
  std::unique_ptr<movie::C_MoviePlayer> movie_;
  std::unique_ptr<platform::PadDevice> pad_;
  std::unique_ptr<C_BaseScene> scene_;
  int currentScene_ = SCENE_NONE;
  int nextScene_ = SCENE_TITLE;
  SceneShared shared_;
  // Volumes and marks as the system file last held them, for a program
  // without a sound player.
  save::SystemData systemData_;
  std::optional<bool> rememberedSavePermission_;
  // Held until the first frame has run, then dropped with what it did not use.
  std::unique_ptr<ReadAhead> readAhead_;
  bool quit_ = false;
  bool initialised_ = false;
};

}  // namespace serenade::app
