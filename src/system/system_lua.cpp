// The system Lua functions: the next scene, the small queries (fade,
// pointer, keys, files), pictures and sounds held for later, web pages and
// the script's debug lines.
#include <lua.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sound_player.h"
#include "base/trace.h"
#include "script/event_main.h"
#include "script/lua_api.h"
#include "system/system_host.h"

namespace serenade::system {

namespace {

using script::ArgFromLast;
using script::CheckStringViewArg;
using script::PushNumber;
using script::PushZero;
using script::StageOf;

// Each name is kept at most once, so reserving the same picture or sound twice still leaves a
// single entry in the list.
void ReserveName(std::vector<std::string>& names, std::string_view name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
}
// True when the name was reserved (and is no longer).
bool ReleaseName(std::vector<std::string>& names, std::string_view name) {
  // Removes the one entry ReserveName could have added; returns false when the name was never
  // reserved, so the caller skips the host or player release.
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) return false;
  names.erase(it);
  return true;
}

// "SCENE_NONE", "SCENE_SANDBOX", "SCENE_TITLE", "SCENE_GAME"; anything else
// is none.
int NextSceneOf(std::string_view name) {
  // The match is exact and case-sensitive: "SCENE_NONE", lower-case names and anything unknown all
  // give kSceneNone, and no name here yields kSceneViewer.
  if (name == "SCENE_SANDBOX") return kSceneSandbox;
  if (name == "SCENE_TITLE") return kSceneTitle;
  if (name == "SCENE_GAME") return kSceneGame;
  return kSceneNone;
}

int ScSetNextScene(lua_State* L) {
  const std::string_view name = CheckStringViewArg(L, ArgFromLast(L, 1, 1));
  // Without a system host the request is dropped, but the script still gets zero back.
  if (SystemHost* host = StageOf(L).system) host->RequestNextScene(NextSceneOf(name));
  return PushZero(L);
}

int ScGetIsFadeExist(lua_State* L) {
  const script::C_EventScene* scene = StageOf(L).scene;
  // 1 only while a scene exists and reports an active fade.
  return PushNumber(L, scene && scene->fadeActive() ? 1 : 0);
}

// The pointer in design pixels: from the stage's centre, or from its
// top-left corner.
int PushPointer(lua_State* L, bool fromCentre) {
  float x = 0, y = 0;
  // With no host the pointer stays at 0,0, which from the centre becomes -640,-360.
  if (const SystemHost* host = StageOf(L).system) host->PointerTopLeft(&x, &y);
  if (fromCentre) {
    // Half of the 1280 x 720 design screen: a pointer at (1000, 100) from the top-left reads (360,
    // -260) from the centre.
    x -= 640;
    y -= 360;
  }
  lua_pushnumber(L, x);
  lua_pushnumber(L, y);
  // Two results, so Lua receives x then y.
  return 2;
}
int ScGetMousePos_XY(lua_State* L) { return PushPointer(L, true); }
int ScGetMousePos_TopLeft(lua_State* L) { return PushPointer(L, false); }

int ScCheckFileExists(lua_State* L) {
  const std::string_view name = CheckStringViewArg(L, ArgFromLast(L, 1, 1));
  const script::C_EventMain* e = StageOf(L).executor;
  const script::ScriptFileSource* files = e ? e->scriptSource() : nullptr;
  // An empty name or a missing script source answers 0 without asking the source.
  return PushNumber(L, files && !name.empty() && files->Exists(name) ? 1 : 0);
}

int ScCheckKeyState(lua_State* L) {
  const int key = script::CheckIntArg(L, ArgFromLast(L, 1, 1));
  const script::C_EventScene* scene = StageOf(L).scene;
  return PushNumber(L, scene && scene->IsKeyDown(key) ? 1 : 0);
}

// Kinds are exact: "IMG" pictures, "SE" sounds; others do nothing.
int ScReserveBuffer(lua_State* L) {
  const std::string_view kind = CheckStringViewArg(L, ArgFromLast(L, 2, 1));
  const std::string_view name = CheckStringViewArg(L, ArgFromLast(L, 2, 2));
  const script::StageContext& stage = StageOf(L);
  script::C_EventMain* e = stage.executor;
  // With no executor or an empty name, nothing is reserved for any kind.
  if (!e || name.empty()) return PushZero(L);
  if (kind == "IMG") {
    // The name is listed before the picture is held, so it stays reserved even when HoldPicture
    // fails, and a later ScReleaseBuffer still releases it.
    ReserveName(e->reservedImages, name);
    if (stage.system && !stage.system->HoldPicture(name)) Trace("ScReserveBuffer: the picture %s cannot be read", LogText(name).c_str());
  } else if (kind == "SE") {
    ReserveName(e->reservedSounds, name);
    // The sound's bytes come from the executor's script source; a failed read is traced, but the
    // name stays listed.
    std::optional<ByteBuffer> data = e->scriptSource() ? e->scriptSource()->Read(name) : std::nullopt;
    if (!data) {
      Trace("ScReserveBuffer: the sound %s cannot be read", LogText(name).c_str());
    } else if (stage.sound) {
      // The read buffer is moved into a shared const buffer that the sound player keeps under the
      // name.
      stage.sound->SetPreloadedSound(std::string(name), std::make_shared<const ByteBuffer>(std::move(*data)));
    }
  }
  return PushZero(L);
}

int ScReleaseBuffer(lua_State* L) {
  const std::string_view kind = CheckStringViewArg(L, ArgFromLast(L, 2, 1));
  const std::string_view name = CheckStringViewArg(L, ArgFromLast(L, 2, 2));
  const script::StageContext& stage = StageOf(L);
  script::C_EventMain* e = stage.executor;
  if (!e) return PushZero(L);
  // The host or player is only told to release a name that was on the list, so a second release,
  // or the release of a name never reserved, does nothing.
  if (kind == "IMG" && ReleaseName(e->reservedImages, name)) {
    if (stage.system) stage.system->ReleasePicture(name);
  } else if (kind == "SE" && ReleaseName(e->reservedSounds, name)) {
    if (stage.sound) stage.sound->RemovePreloadedSound(name);
  }
  return PushZero(L);
}

int ScJumpURL(lua_State* L) {
  const std::string_view url = CheckStringViewArg(L, ArgFromLast(L, 1, 1));
  const script::C_EventMain* e = StageOf(L).executor;
  OpenWebPage(StageOf(L).system, url,
              e ? LogText(e->currentFile) + " line " + std::to_string(e->currentLine + 1) : std::string("ScJumpURL"));
  return PushZero(L);
}

// The script's text is an argument of the trace line, never its format: a
// "%s" in it is printed, not read.
int ScDebugString(lua_State* L) {
  const std::string_view text = CheckStringViewArg(L, ArgFromLast(L, 1, 1));
  Trace("スクリプトデバッグ：%s", LogText(text).c_str());
  // Pushes nothing, so the Lua call returns no values, unlike the other functions here.
  return 0;
}

// Shows nothing; the script just gets zero.
int ScDebugMessageBox(lua_State* L) { return PushZero(L); }

}  // namespace

void registerLuaFunctions(script::LuaApi& api) {
  // The names in this static table are the ones Lua scripts call.
  static const script::LuaFunctionEntry kFunctions[] = {
      {"ScSetNextScene", ScSetNextScene},
      {"ScGetIsFadeExist", ScGetIsFadeExist},
      {"ScGetMousePos_XY", ScGetMousePos_XY},
      {"ScGetMousePos_TopLeft", ScGetMousePos_TopLeft},
      {"ScCheckFileExists", ScCheckFileExists},
      {"ScReserveBuffer", ScReserveBuffer},
      {"ScReleaseBuffer", ScReleaseBuffer},
      {"ScCheckKeyState", ScCheckKeyState},
      {"ScJumpURL", ScJumpURL},
      {"ScDebugString", ScDebugString},
      {"ScDebugMessageBox", ScDebugMessageBox},
  };
  api.Add(kFunctions);
}

}  // namespace serenade::system
