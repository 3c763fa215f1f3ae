#include "audio/script_context.h"
#include "audio/sound_api.h"
#include "audio/sound_player.h"
#include "script/lua_api.h"

// Each function reads and checks all its arguments first (a failed check
// longjmps out), keeps only trivially destructible locals, and leaves the
// work to the player, whose frames are gone before anything is pushed.
// Arguments are counted from the last one.

namespace serenade::audio {
namespace {

using script::ArgFromLast;
using script::CheckIntArg;
using script::CheckNumberArg;
using script::CheckStringViewArg;
using script::PushNumber;
using script::PushZero;

C_SoundPlayer* Player(lua_State* L) { return script::StageOf(L).sound; }

// Runs `work` on the player with the script line named in its trace lines.
// The context object lives in this frame, which has ended before the Lua
// function pushes anything; `work` captures only references.
template <typename Work>
void WithPlayer(const script::StageContext& stage, Work&& work) {
  C_SoundPlayer* p = stage.sound;
  if (!p) return;
  ScriptLineContext context(*p, stage.executor);
  work(*p);
}

// ScPlayBGM(file, time, unused): the current channel, faded in to 100.
int ScPlayBGM(lua_State* L) {
  const std::string_view file = CheckStringViewArg(L, ArgFromLast(L, 3, 1));
  const int time = CheckIntArg(L, ArgFromLast(L, 3, 2));
  CheckNumberArg(L, ArgFromLast(L, 3, 3));
  WithPlayer(script::StageOf(L), [&](C_SoundPlayer& p) { p.PlayMusicOnCurrentChannel(file, time); });
  return PushZero(L);
}

// ScCrossFadeBGM(file, time, volume): switch channels without restart.
int ScCrossFadeBGM(lua_State* L) {
  const std::string_view file = CheckStringViewArg(L, ArgFromLast(L, 3, 1));
  const int time = CheckIntArg(L, ArgFromLast(L, 3, 2));
  const double volume = CheckNumberArg(L, ArgFromLast(L, 3, 3));
  WithPlayer(script::StageOf(L), [&](C_SoundPlayer& p) { p.PlayMusic(file, time, volume, false); });
  return PushZero(L);
}

int ScStopBGM(lua_State* L) {
  const int time = CheckIntArg(L, ArgFromLast(L, 1, 1));
  if (C_SoundPlayer* p = Player(L)) p->StopMusic(time);
  return PushZero(L);
}

int ScVolumeBGM(lua_State* L) {
  const double volume = CheckNumberArg(L, ArgFromLast(L, 1, 1));
  if (C_SoundPlayer* p = Player(L)) p->SetMusicVolume(p->currentChannel(), volume);
  return PushZero(L);
}

// ScPlaySE(buffer, file, volume): the volume is read but not applied.
int ScPlaySE(lua_State* L) {
  const int buffer = CheckIntArg(L, ArgFromLast(L, 3, 1));
  const std::string_view file = CheckStringViewArg(L, ArgFromLast(L, 3, 2));
  CheckNumberArg(L, ArgFromLast(L, 3, 3));
  if (buffer >= 0) {
    WithPlayer(script::StageOf(L), [&](C_SoundPlayer& p) {
      if (p.LoadEffect(buffer, file)) p.PlayEffect(buffer);
    });
  }
  return PushZero(L);
}

int ScStopSE(lua_State* L) {
  const int buffer = CheckIntArg(L, ArgFromLast(L, 1, 1));
  WithPlayer(script::StageOf(L), [&](C_SoundPlayer& p) { p.StopEffect(buffer); });
  return PushZero(L);
}

int ScStopAllSE(lua_State* L) {
  if (C_SoundPlayer* p = Player(L)) p->StopAllEffects();
  return PushZero(L);
}

int ScVolumeSE(lua_State* L) {
  const int buffer = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const double volume = CheckNumberArg(L, ArgFromLast(L, 2, 2));
  WithPlayer(script::StageOf(L), [&](C_SoundPlayer& p) { p.SetEffectVolume(buffer, volume); });
  return PushZero(L);
}

int ScGetSELength(lua_State* L) {
  const int buffer = CheckIntArg(L, ArgFromLast(L, 1, 1));
  const C_SoundPlayer* p = Player(L);
  return PushNumber(L, p ? p->EffectLengthSeconds(buffer) : 0);
}

int ScGetSEMillLength(lua_State* L) {
  const int buffer = CheckIntArg(L, ArgFromLast(L, 1, 1));
  const C_SoundPlayer* p = Player(L);
  return PushNumber(L, p ? static_cast<double>(p->EffectLengthMs(buffer)) : 0);
}

constexpr script::LuaFunctionEntry kFunctions[] = {
    {"ScPlayBGM", &ScPlayBGM},       {"ScStopBGM", &ScStopBGM},     {"ScVolumeBGM", &ScVolumeBGM},
    {"ScCrossFadeBGM", &ScCrossFadeBGM}, {"ScPlaySE", &ScPlaySE},   {"ScStopSE", &ScStopSE},
    {"ScStopAllSE", &ScStopAllSE},   {"ScVolumeSE", &ScVolumeSE},   {"ScGetSELength", &ScGetSELength},
    {"ScGetSEMillLength", &ScGetSEMillLength},
};

}  // namespace

void registerLuaFunctions(script::LuaApi& api) { api.Add(kFunctions); }

}  // namespace serenade::audio
