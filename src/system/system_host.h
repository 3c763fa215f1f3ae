#pragma once
// What the system and menu commands need of the scene that runs them and
// of the program around it: the next-scene request, the end of the game,
// the right-click target, auto mode, the window mode, web pages, the
// pointer and pictures held for later. The scene implements it (the stage
// puts it in the stage context as `system`); tests use a fake.
#include <string>
#include <string_view>

namespace serenade::system {

// The next-scene numbers scripts ask for: none, the sandbox, the title,
// the game, and the viewer (which no scene shows: the scene treats it as
// none).
enum NextScene : int { kSceneNone = -1, kSceneSandbox = 0, kSceneTitle = 1, kSceneGame = 2, kSceneViewer = 3 };

// What a right click runs while it is enabled: a jump to, or a menu call
// of, the file and label.
struct RightClickTarget {
  bool enabled = false;
  std::string file;  // Shift-JIS
  std::string label;
  bool call = false;
  // Whether save points go on being taken while the target runs.
  bool updateSave = true;
};

class SystemHost {
 public:
  virtual ~SystemHost() = default;

  // The scene to switch to at the start of the next update (kSceneNone:
  // no switch).
  virtual void RequestNextScene(int scene) = 0;
  // Ends the program after this frame, as the close box would.
  virtual void RequestExit() = 0;

  virtual const RightClickTarget& rightClickTarget() const = 0;
  virtual void SetRightClickTarget(const RightClickTarget& target) = 0;

  // Auto mode: a message that has finished typing advances by itself after
  // the player's auto wait. Setting it puts the typing speed of the mode
  // in force.
  virtual bool autoMode() const = 0;
  virtual void SetAutoMode(bool on) = 0;

  // The window mode, and a change asked for (carried out after the frame).
  virtual bool windowed() const = 0;
  virtual void RequestWindowMode(bool windowed) = 0;

  // Hands an http:// or https:// address to the desktop's web browser; the
  // caller has checked it. False when nothing was opened.
  virtual bool OpenUrl(std::string_view url) = 0;

  // The pointer in design pixels of the 1280 x 720 screen, from its
  // top-left corner.
  virtual void PointerTopLeft(float* x, float* y) const = 0;

  // Pictures loaded now and held until released (ScReserveBuffer "IMG").
  virtual bool HoldPicture(std::string_view name) = 0;
  virtual void ReleasePicture(std::string_view name) = 0;
};

// Whether a web address may be handed to the browser: http:// or https://
// followed by a host, and nothing a shell or an opener could take for
// something else (spaces, quotes, control characters, shell characters,
// bytes outside printable ASCII).
bool IsOpenableUrl(std::string_view url);

// JumpURL and ScJumpURL: a refused address is traced with `where` (the
// script's file and line); an accepted one leaves full screen first.
void OpenWebPage(SystemHost* host, std::string_view url, const std::string& where);

}  // namespace serenade::system

namespace serenade::script {
class CommandTable;
class LuaApi;
}  // namespace serenade::script

namespace serenade::system {
// The system and menu commands and Lua functions.
void registerCommands(script::CommandTable& table);
void registerLuaFunctions(script::LuaApi& api);
}  // namespace serenade::system
