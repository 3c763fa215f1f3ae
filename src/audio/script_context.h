#pragma once
// While a command or Lua function of the player runs, its failures name the
// script line that asked for the sound.
#include "audio/sound_player.h"

namespace serenade::script {
class C_EventMain;
}

namespace serenade::audio {

class ScriptLineContext {
 public:
  // `executor` null: no script line is named.
  ScriptLineContext(C_SoundPlayer& player, const script::C_EventMain* executor);
  ~ScriptLineContext() { player_.SetTraceContext({}); }
  ScriptLineContext(const ScriptLineContext&) = delete;
  ScriptLineContext& operator=(const ScriptLineContext&) = delete;

 private:
  C_SoundPlayer& player_;
};

}  // namespace serenade::audio
