#pragma once
// What a scene and its stage use of the game program around them: the
// drawing device, the script runner, the host, the frame clock, the sound
// player, the movie player, the party, the message history and the state
// the program keeps for its scenes. Scenes are given these instead of the
// program itself.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "game/catalogue.h"
#include "script/settings_script.h"

namespace serenade::audio {
class C_SoundPlayer;
}
namespace serenade::movie {
class C_MoviePlayer;
}
namespace serenade::game {
class Calendar;
class Party;
}  // namespace serenade::game
namespace serenade::window {
class C_MessageHistory;
}

namespace serenade::app {

class C_FrameClock;
class DrawingDevice;
class ScriptRunner;

// What the program keeps for its scenes from one scene to the next.
struct SceneShared {
  // Whether the game's window is active (sampled every frame) and windowed.
  bool windowActive = true;
  bool windowed = true;
  // Whether this run may go full screen (not after a "[*]" screen size).
  bool fullscreenPermitted = true;
  // A window-mode change asked for (windowed or not), carried out by the
  // program after the next draw step.
  std::optional<bool> windowModeRequest;
  // The cursor resource the scene asks for this frame (arrow or hand).
  int cursor = kCursorArrow;
  // The first scene, and the first title, of the run have started.
  bool firstSceneStarted = false;
  bool titleStarted = false;
  // What the first scene read from scriptSettings.lua, for every scene.
  std::optional<script::SceneScriptSettings> sceneSettings;
  // The item and keyword catalogues, read by the first scene with the
  // settings above.
  game::Catalogues catalogues;
  // The same two when start-up read them ahead, with the trace lines
  // reading them wrote (written when the first scene takes them).
  std::optional<script::SceneScriptSettings> settingsReadAhead;
  std::vector<std::string> settingsTrace;
  std::optional<game::Catalogues> cataloguesReadAhead;
  std::vector<std::string> cataloguesTrace;
  // The player confirmed leaving the game (the exit question), or a
  // script asked for it (ExitGame): the program ends after this frame.
  bool quitRequest = false;
  // Writes the system data file (the program's); false when it cannot.
  std::function<bool()> writeSystemData;
};

struct SceneServices {
  DrawingDevice& device;  // the null device when nothing is drawn
  ScriptRunner& runner;
  AppHost& host;
  C_FrameClock& clock;
  audio::C_SoundPlayer* sound;  // null when the program plays no sound
  movie::C_MoviePlayer* movie;  // the program's movie player
  SceneShared& shared;
  game::Party& party;                  // the party's members and skills, one for the run
  game::Calendar* calendar = nullptr;  // the story calendar (the program's)
  window::C_MessageHistory* history = nullptr;  // the message history, one for the run
};

}  // namespace serenade::app
