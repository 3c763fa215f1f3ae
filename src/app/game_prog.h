#pragma once
// The game program: the one object that owns the engine's services for the
// life of the window (the Lua host and its functions, the event executor,
// the texture and sprite factories, the sound player, the pad) and the
// current scene. The main loop calls its update and draw steps each frame.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/app_host.h"
#include "app/base_object.h"
#include "app/frame_clock.h"
#include "app/input.h"
#include "app/main_loop.h"
#include "app/scene.h"
#include "app/script_runner.h"
#include "render/device.h"
#include "script/settings_script.h"

namespace serenade::script {
class C_LuaHost;
class LuaApi;
}  // namespace serenade::script
namespace serenade::render {
class C_TextureFact;
class C_SpriteFact;
}  // namespace serenade::render
namespace serenade::audio {
class C_SoundPlayer;
}

namespace serenade::app {

// The exit confirmation belongs to the dialog windows; until they exist the
// close box and Esc end the program directly.
class ExitDialogHook {
 public:
  virtual ~ExitDialogHook() = default;
  // Opens the dialog (in its suspend-save mode when asked).
  virtual void OpenExitDialog(bool suspendSave) = 0;
};

struct GameProgOptions {
  render::C_GraphicsDevice* device = nullptr;  // null: nothing is drawn (tests)
  bool sound = true;                           // create the sound player
  bool pads = true;                            // look for a game pad when the game uses one
  bool fullscreenPermitted = true;
  int screenWidth = 1280;
  int screenHeight = 720;
  // lua_full_library in serenade.cfg: the main Lua state gets every
  // standard library instead of the game's safe set.
  bool luaFullLibrary = false;
};

class C_GameProg : public C_BaseObject, public FrameProgram, private render::DeviceResetHooks {
 public:
  C_GameProg(AppHost& host, C_FrameClock& clock, GameProgOptions options);
  ~C_GameProg() override;
  C_GameProg(const C_GameProg&) = delete;
  C_GameProg& operator=(const C_GameProg&) = delete;

  // --- Slots 1 to 4 ---
  virtual void Initialise();
  virtual void Nop() {}
  void Update() override;
  void Draw() override;

  // --- What the main loop needs besides ---
  bool Present() override;
  bool RequestClose() override;
  void OnInputEvent(const platform::Event& event) override;
  void ToggleWindowMode() override;
  int cursor() const override { return cursor_; }
  bool quitRequested() const override { return quit_; }

  // --- For scenes, functions and the automation ---
  AppHost& host() { return host_; }
  C_FrameClock& clock() { return clock_; }
  render::C_GraphicsDevice* device() { return options_.device; }
  ScriptRunner* runner() { return runner_.get(); }
  script::C_LuaHost* luaHost() { return lua_.get(); }
  audio::C_SoundPlayer* soundPlayer() { return sound_.get(); }
  C_BaseScene* scene() { return scene_.get(); }
  int currentSceneId() const { return currentScene_; }
  int nextSceneId() const { return nextScene_; }
  bool windowActive() const { return windowActive_; }
  bool windowed() const { return windowed_; }
  int screenWidth() const { return options_.screenWidth; }
  int screenHeight() const { return options_.screenHeight; }
  void SetCursor(int resource) { cursor_ = resource; }
  void RequestQuit() { quit_ = true; }
  void SetExitDialog(ExitDialogHook* hook) { exitDialog_ = hook; }
  // Whether the first scene of the run has started (scene start work).
  bool firstSceneStarted = false;
  // What the first scene read from scriptSettings.lua, for every scene.
  std::optional<script::SceneScriptSettings> sceneSettings;

 protected:
  // The scene for an id; null for an id with no scene.
  virtual std::unique_ptr<C_BaseScene> CreateScene(int id);
  virtual std::unique_ptr<ScriptRunner> CreateRunner();

 private:
  // A device reset or mode change goes through the current scene.
  void ReleaseDeviceResources() override;
  void SetRenderStates() override;
  void RecreateDeviceResources() override;
  void SampleInput();
  void SwitchScene();
  void ApplyWindowModeRequest();

  AppHost& host_;
  C_FrameClock& clock_;
  GameProgOptions options_;
  std::unique_ptr<script::C_LuaHost> lua_;
  std::unique_ptr<script::LuaApi> api_;
  std::unique_ptr<ScriptRunner> runner_;
  std::unique_ptr<render::C_TextureFact> textures_;
  std::unique_ptr<render::C_SpriteFact> sprites_;
  std::unique_ptr<audio::C_SoundPlayer> sound_;
  std::unique_ptr<platform::PadDevice> pad_;
  std::unique_ptr<C_BaseScene> scene_;
  ExitDialogHook* exitDialog_ = nullptr;
  int currentScene_ = SCENE_NONE;
  int nextScene_ = SCENE_TITLE;
  bool windowActive_ = true;
  bool windowed_ = true;
  std::optional<bool> windowModeRequest_;
  std::optional<bool> rememberedSavePermission_;
  int cursor_ = kCursorArrow;
  bool quit_ = false;
  bool initialised_ = false;
};

// The running program (null outside its life).
C_GameProg* GameProg();

}  // namespace serenade::app
