// The Lua functions of the solid characters. Each reads and checks its
// arguments first (a failed check longjmps out), keeps only trivially
// destructible locals, and leaves the work to a helper whose frame is gone
// before anything is pushed. Arguments are counted from the last one.
#include <string>

#include "solid/solid_scene.h"
#include "script/lua_api.h"

namespace serenade::render {
namespace {

using script::ArgFromLast;
using script::CheckIntArg;
using script::CheckNumberArg;
using script::CheckStringViewArg;
using script::PushNumber;
using script::PushZero;

// The one link a character loaded without a difference part gets in SetChara; a click on it
// reaches the scene's call operation through the callback installed there.
constexpr const char* kClickLink = "eventMacro.evt?*lbl_clickclick";

// Can be null when the stage has no solid set; each helper below tests for that before using it.
C_SolidCharaSet* Solids(lua_State* L) { return script::StageOf(L).solids; }

// Null without a set; otherwise the set's layer for the page, which callers still test for null
// before use.
C_SolidCharaLayer* PageLayer(C_SolidCharaSet* set, int page) {
  return set ? set->Page(page) : nullptr;
}

// Falls back to 1 without a set, so script coordinates then pass through unchanged; with a screen
// scale of 1.5 a script x of 100 becomes 150.
float Scale(C_SolidCharaSet* set) {
  return set ? set->layerHost().ScreenScale() : 1.0f;
}

// Does nothing without a set; otherwise calls `f` once for each character layer the set holds.
template <typename F>
void ForEachChara(C_SolidCharaSet* set, F&& f) {
  if (set) {
    for (auto& layer : set->charas()) f(*layer);
  }
}

// Same as ForEachChara, but over the event holder's sub-layers.
template <typename F>
void ForEachEventLayer(C_SolidCharaSet* set, F&& f) {
  if (set) {
    for (auto& layer : set->event().subLayers()) f(*layer);
  }
}

// --- Work, on frames of their own ------------------------------------------

void InitCharas(C_SolidCharaSet* set, int count) {
  // Without a set the count is dropped and nothing is initialised.
  if (set) set->Init(count);
}

// Loads a picture into the page's layer, places and scales it in screen units, shows it and fades
// it in; the part list is always null here, and the difference part is passed only in the
// nine-argument form.
void SetChara(C_SolidCharaSet* set, int page, std::string_view file, float x, float y, float z, int time, bool withPart,
              std::string_view difference, int partX, int partY) {
  C_SolidCharaLayer* layer = PageLayer(set, page);
  if (!layer) return;
  layer->Load(std::string(file), withPart ? std::string(difference) : std::string(), partX, partY, nullptr);
  // Read after Load, so this is the newly loaded picture's state, not the one that was current
  // before the call.
  PictureState& s = layer->state(Which::Current);
  const float scale = Scale(set);
  s.x = x * scale, s.y = y * scale, s.z = z * scale;
  // Scales are stored in screen units: the picture's natural size on this
  // screen is the screen scale, as for every standing picture.
  s.scaleH = s.scaleV = scale;
  s.shown = true;
  // The new picture fades in over the time while the previous one (now the
  // other picture) gives way to it.
  layer->SetColor(s.color | 0xFF000000u, static_cast<std::uint32_t>(time > 0 ? time : 0), Which::Current);
  // A call with a difference part leaves the layer's click callback and links as they were, so a
  // part change keeps the page's click handling.
  if (!withPart) {
    // The callback keeps a pointer to the scene host, so that host must stay alive for as long as
    // this layer can fire a click.
    SolidSceneHost* host = &set->scene();
    layer->clickCallback = [host](std::string_view f, std::string_view l) { host->CallScene(f, l); };
    // Replaces any earlier links with exactly one entry.
    layer->links.assign(1, kClickLink);
  }
}

void ChangeChara(C_SolidCharaSet* set, int page, std::string_view file) {
  C_SolidCharaLayer* layer = PageLayer(set, page);
  if (!layer) return;
  // The character keeps its place and size: the loader's swap would
  // otherwise bring up the other picture's. A page that never showed a
  // character takes the natural size on this screen.
  const PictureState& was = layer->state(Which::Current);
  // An unplaced page still copies its x, y and z (whatever the state holds) but takes the screen
  // scale for both scales: with a scale of 1.5, scaleH = scaleV = 1.5.
  const bool placed = was.shown;
  const float x = was.x, y = was.y, z = was.z;
  const float h = placed ? was.scaleH : Scale(set), v = placed ? was.scaleV : Scale(set);
  // Copying the colour means the new picture appears at the old alpha at once, with no fade.
  const std::uint32_t color = was.color;
  // No difference part and no part list: a change always loads the plain model.
  layer->Load(std::string(file), std::string(), 0, 0, nullptr);
  PictureState& s = layer->state(Which::Current);
  s.x = x, s.y = y, s.z = z, s.scaleH = h, s.scaleV = v;
  s.color = color;
  s.shown = true;
}

void SetEvent(C_SolidCharaSet* set, std::string_view file, float x, float y, float z, int time) {
  if (!set) return;
  // The holder's loader does the fading itself (a missing companion fades out), so only the fade
  // time is handed on here.
  set->event().Load(std::string(file), nullptr, static_cast<std::uint32_t>(time > 0 ? time : 0));
  const float scale = Scale(set);
  // Every sub-layer gets the same position and scale, so the parts of an event picture stay
  // stacked on one spot.
  ForEachEventLayer(set, [&](C_SolidCharaLayer& layer) {
    PictureState& s = layer.state(Which::Current);
    s.x = x * scale, s.y = y * scale, s.z = z * scale;
    // The natural size on this screen, as for the characters; the holder
    // has already widened the meshes for a screen wider than the design's.
    s.scaleH = s.scaleV = scale;
    s.shown = true;
  });
}

void ShakeMesh(C_SolidCharaLayer& layer, float fx, float fy, float fz, float decay, int time) {
  // Only the current picture's mesh is pushed; a picture that is fading out keeps its own motion.
  // `time` is passed without clamping.
  layer.mesh(Which::Current).AddForce(fx, fy, fz, decay, time);
}

// --- The functions -------------------------------------------------------------

int ScInitSceneSolidChara(lua_State* L) {
  const int count = CheckIntArg(L, ArgFromLast(L, 1, 1));
  InitCharas(Solids(L), count);
  return PushZero(L);
}

int ScSetSolidChara(lua_State* L) {
  // Nine or more arguments select the form with a difference part; six to eight use the short
  // form. Because arguments are counted from the end, any extra leading ones are ignored.
  const bool withPart = lua_gettop(L) >= 9;
  const int n = withPart ? 9 : 6;
  const int page = CheckIntArg(L, ArgFromLast(L, n, 1));
  const std::string_view file = CheckStringViewArg(L, ArgFromLast(L, n, 2));
  const double x = CheckNumberArg(L, ArgFromLast(L, n, 3));
  const double y = CheckNumberArg(L, ArgFromLast(L, n, 4));
  const double z = CheckNumberArg(L, ArgFromLast(L, n, 5));
  const int time = CheckIntArg(L, ArgFromLast(L, n, 6));
  // Stays empty in the short form, and SetChara ignores it there anyway.
  std::string_view difference;
  int partX = 0, partY = 0;
  if (withPart) {
    difference = CheckStringViewArg(L, ArgFromLast(L, n, 7));
    partX = CheckIntArg(L, ArgFromLast(L, n, 8));
    partY = CheckIntArg(L, ArgFromLast(L, n, 9));
  }
  SetChara(Solids(L), page, file, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), time, withPart,
           difference, partX, partY);
  return PushZero(L);
}

void DeleteChara(C_SolidCharaSet* set, int page, int time) {
  // A missing page is ignored; negative times become 0.
  if (C_SolidCharaLayer* layer = PageLayer(set, page)) layer->Delete(static_cast<std::uint32_t>(time > 0 ? time : 0));
}

int ScDelSolidChara(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int time = CheckIntArg(L, ArgFromLast(L, 2, 2));
  DeleteChara(Solids(L), page, time);
  return PushZero(L);
}

int ScChangeSolidChara(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 3, 1));
  const std::string_view file = CheckStringViewArg(L, ArgFromLast(L, 3, 2));
  // The file is the second of the last three arguments; the change applies at once, with no fade
  // time.
  ChangeChara(Solids(L), page, file);
  return PushZero(L);
}

int ScPutSolidChara(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 4, 1));
  const float x = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 4, 2)));
  const float y = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 4, 3)));
  const float z = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 4, 4)));
  if (C_SolidCharaLayer* layer = PageLayer(Solids(L), page)) {
    PictureState& s = layer->state(Which::Current);
    const float scale = Scale(Solids(L));
    // Only the position changes; the scales and colour stay. With a scale of 1.5, (100, 40, 0)
    // becomes (150, 60, 0).
    s.x = x * scale, s.y = y * scale, s.z = z * scale;
  }
  return PushZero(L);
}

int ScReSizeSolidChara(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 3, 1));
  const float width = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 3, 2)));
  const float height = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 3, 3)));
  if (C_SolidCharaLayer* layer = PageLayer(Solids(L), page)) {
    PictureState& s = layer->state(Which::Current);
    const float scale = Scale(Solids(L));
    // A picture without a size would divide by zero: it keeps its scales.
    if (s.imageWidth > 0) s.scaleH = scale / s.imageWidth * width;
    if (s.imageHeight > 0) s.scaleV = scale / s.imageHeight * height;
  }
  return PushZero(L);
}

int ScReScaleSolidChara(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 3, 1));
  const float h = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 3, 2)));
  const float v = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 3, 3)));
  if (C_SolidCharaLayer* layer = PageLayer(Solids(L), page)) {
    PictureState& s = layer->state(Which::Current);
    // The factors are relative to the natural size on this screen: h = 2 at a screen scale of 1.5
    // gives scaleH = 3.
    s.scaleH = Scale(Solids(L)) * h;
    s.scaleV = Scale(Solids(L)) * v;
  }
  return PushZero(L);
}

int ScMoveSolidCharaReset(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 1, 1));
  // Acts on the current picture only; a missing page is ignored.
  if (C_SolidCharaLayer* layer = PageLayer(Solids(L), page)) layer->ClearMotion(Which::Current);
  return PushZero(L);
}

int ScMoveSolidCharaSet(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 1, 1));
  // Starts the current picture's motion from the keys added through MoveAdd.
  if (C_SolidCharaLayer* layer = PageLayer(Solids(L), page)) layer->StartMotion(Which::Current);
  return PushZero(L);
}

// Seven arguments: page, five numbers and a time. Unlike SplineAdd, the five numbers are passed
// without the screen scale.
int MoveAdd(lua_State* L, bool relative) {
  const int page = CheckIntArg(L, ArgFromLast(L, 7, 1));
  float v[5];
  for (int i = 0; i < 5; ++i) v[i] = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 7, 2 + i)));
  const int time = CheckIntArg(L, ArgFromLast(L, 7, 7));
  if (C_SolidCharaLayer* layer = PageLayer(Solids(L), page)) {
    layer->AddMotionKey(relative, v[0], v[1], v[2], v[3], v[4], static_cast<std::uint32_t>(time > 0 ? time : 0), true,
                        Which::Current);
  }
  return PushZero(L);
}
int ScMoveSolidCharaAdd_REL(lua_State* L) { return MoveAdd(L, true); }
int ScMoveSolidCharaAdd_ABS(lua_State* L) { return MoveAdd(L, false); }

int ScMoveSplineSolidCharaReset(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 1, 1));
  if (C_SolidCharaLayer* layer = PageLayer(Solids(L), page)) layer->ClearSpline(Which::Current);
  return PushZero(L);
}

int SplineAdd(lua_State* L, bool relative) {
  const int page = CheckIntArg(L, ArgFromLast(L, 5, 1));
  float v[4];
  for (int i = 0; i < 4; ++i) v[i] = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 5, 2 + i)));
  if (C_SolidCharaLayer* layer = PageLayer(Solids(L), page)) {
    const float s = Scale(Solids(L));
    // All four values are multiplied by the screen scale: 10 at a scale of 1.5 becomes 15.
    layer->AddSplinePoint(relative, v[0] * s, v[1] * s, v[2] * s, v[3] * s, true, Which::Current);
  }
  return PushZero(L);
}
int ScMoveSplineSolidCharaAdd_REL(lua_State* L) { return SplineAdd(L, true); }
int ScMoveSplineSolidCharaAdd_ABS(lua_State* L) { return SplineAdd(L, false); }

int ScMoveSplineSolidCharaSet(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int time = CheckIntArg(L, ArgFromLast(L, 2, 2));
  if (C_SolidCharaLayer* layer = PageLayer(Solids(L), page)) {
    // Negative times are clamped to 0 before the spline starts.
    layer->StartSpline(static_cast<std::uint32_t>(time > 0 ? time : 0), Which::Current);
  }
  return PushZero(L);
}

int ScShakeSolidChara(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 6, 1));
  float v[4];
  for (int i = 0; i < 4; ++i) v[i] = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 6, 2 + i)));
  // Unlike the fade and motion times, the shake time is passed on as given, even when negative.
  const int time = CheckIntArg(L, ArgFromLast(L, 6, 6));
  if (C_SolidCharaLayer* layer = PageLayer(Solids(L), page)) ShakeMesh(*layer, v[0], v[1], v[2], v[3], time);
  return PushZero(L);
}

int ScSetAutoShakeParam(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 4, 1));
  const float period = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 4, 2)));
  const float power = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 4, 3)));
  const float angle = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 4, 4)));
  if (C_SolidCharaLayer* layer = PageLayer(Solids(L), page))
    layer->mesh(Which::Current).SetAutoShake(period, power, angle);
  return PushZero(L);
}

int ScResetAutoShakeParam(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 1, 1));
  if (C_SolidCharaLayer* layer = PageLayer(Solids(L), page)) layer->mesh(Which::Current).StopAutoShake();
  return PushZero(L);
}

int ScSetMouseOperate(lua_State* L) {
  // Any nonzero number turns following on; the flag is written only to the character layers that
  // exist now.
  const bool on = CheckNumberArg(L, ArgFromLast(L, 1, 1)) != 0;
  ForEachChara(Solids(L), [&](C_SolidCharaLayer& layer) { layer.followPointer = on; });
  return PushZero(L);
}

int ScSetSoildClickableFlag(lua_State* L) {
  const bool on = CheckNumberArg(L, ArgFromLast(L, 1, 1)) != 0;
  C_SolidCharaSet* set = Solids(L);
  // Stored in the shared scene state as well as in each current layer, so anything reading the
  // scene state sees the switch too.
  if (set) set->sceneState().characterClickable = on;
  ForEachChara(set, [&](C_SolidCharaLayer& layer) { layer.characterClickable = on; });
  return PushZero(L);
}

int ScSetSolidEvent(lua_State* L) {
  const std::string_view file = CheckStringViewArg(L, ArgFromLast(L, 5, 1));
  const double x = CheckNumberArg(L, ArgFromLast(L, 5, 2));
  const double y = CheckNumberArg(L, ArgFromLast(L, 5, 3));
  const double z = CheckNumberArg(L, ArgFromLast(L, 5, 4));
  const int time = CheckIntArg(L, ArgFromLast(L, 5, 5));
  SetEvent(Solids(L), file, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), time);
  return PushZero(L);
}

int ScDelSolidEvent(lua_State* L) {
  const int time = CheckIntArg(L, ArgFromLast(L, 1, 1));
  ForEachEventLayer(Solids(L), [&](C_SolidCharaLayer& layer) {
    // Every sub-layer fades to alpha 0 over the clamped time; only those with a loaded mesh also
    // mark it to go once faded.
    layer.FadeAlpha(0, static_cast<std::uint32_t>(time > 0 ? time : 0), Which::Current);
    if (layer.mesh(Which::Current).loaded()) layer.mesh(Which::Current).fadingOut = true;
  });
  return PushZero(L);
}

int ScShakeSolidEvent(lua_State* L) {
  float v[4];
  // The four shake values are the first four of the last five arguments; the time is the last.
  for (int i = 0; i < 4; ++i) v[i] = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 5, 1 + i)));
  const int time = CheckIntArg(L, ArgFromLast(L, 5, 5));
  ForEachEventLayer(Solids(L), [&](C_SolidCharaLayer& layer) { ShakeMesh(layer, v[0], v[1], v[2], v[3], time); });
  return PushZero(L);
}

int ScSetAutoShakeParamEvent(lua_State* L) {
  const float period = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 3, 1)));
  const float power = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 3, 2)));
  const float angle = static_cast<float>(CheckNumberArg(L, ArgFromLast(L, 3, 3)));
  ForEachEventLayer(Solids(L),
                    [&](C_SolidCharaLayer& layer) { layer.mesh(Which::Current).SetAutoShake(period, power, angle); });
  return PushZero(L);
}

int ScResetAutoShakeParamEvent(lua_State* L) {
  ForEachEventLayer(Solids(L), [&](C_SolidCharaLayer& layer) { layer.mesh(Which::Current).StopAutoShake(); });
  return PushZero(L);
}

// These change nothing and hand back their last argument.
int ReturnLastArgument(lua_State* L) {
  // With no arguments the result is 0; otherwise the top of the stack is pushed again, so a call
  // with ("a", 3) returns 3.
  if (lua_gettop(L) == 0) return PushZero(L);
  lua_pushvalue(L, -1);
  return 1;
}
int ScChangeSolidEvent(lua_State* L) { return ReturnLastArgument(L); }
int ScReSizeSolidEvent(lua_State* L) { return ReturnLastArgument(L); }
int ScReScaleSolidEvent(lua_State* L) { return ReturnLastArgument(L); }

int ScCheckIsPartsDrag(lua_State* L) {
  C_SolidCharaSet* set = Solids(L);
  // 1 only while a set exists and a window is being dragged; 0 otherwise.
  return PushNumber(L, set && set->scene().WindowDragged() ? 1 : 0);
}

int ScGetDragButtonNo(lua_State* L) {
  C_SolidCharaSet* set = Solids(L);
  // -1 without a set or a drag; during a drag, the host's page number, which is itself -1 when the
  // host records none.
  return PushNumber(L, set && set->scene().WindowDragged() ? set->scene().DraggedWindowPage() : -1);
}

int ScGetDragButtonContainWinNo(lua_State* L) {
  C_SolidCharaSet* set = Solids(L);
  // As ScGetDragButtonNo, but hands back the container number recorded for the dragged window.
  return PushNumber(L, set && set->scene().WindowDragged() ? set->scene().DraggedWindowContainer() : -1);
}

// Scripts call these functions by exactly these names, so renaming an entry breaks every script
// that uses it.
constexpr script::LuaFunctionEntry kFunctions[] = {
    {"ScInitSceneSolidChara", ScInitSceneSolidChara},
    {"ScSetSolidChara", ScSetSolidChara},
    {"ScDelSolidChara", ScDelSolidChara},
    {"ScChangeSolidChara", ScChangeSolidChara},
    {"ScPutSolidChara", ScPutSolidChara},
    {"ScReSizeSolidChara", ScReSizeSolidChara},
    {"ScReScaleSolidChara", ScReScaleSolidChara},
    {"ScMoveSolidCharaReset", ScMoveSolidCharaReset},
    {"ScMoveSolidCharaAdd_REL", ScMoveSolidCharaAdd_REL},
    {"ScMoveSolidCharaAdd_ABS", ScMoveSolidCharaAdd_ABS},
    {"ScMoveSolidCharaSet", ScMoveSolidCharaSet},
    {"ScMoveSplineSolidCharaReset", ScMoveSplineSolidCharaReset},
    {"ScMoveSplineSolidCharaAdd_REL", ScMoveSplineSolidCharaAdd_REL},
    {"ScMoveSplineSolidCharaAdd_ABS", ScMoveSplineSolidCharaAdd_ABS},
    {"ScMoveSplineSolidCharaSet", ScMoveSplineSolidCharaSet},
    {"ScShakeSolidChara", ScShakeSolidChara},
    {"ScSetAutoShakeParam", ScSetAutoShakeParam},
    {"ScResetAutoShakeParam", ScResetAutoShakeParam},
    {"ScSetMouseOperate", ScSetMouseOperate},
    {"ScSetSoildClickableFlag", ScSetSoildClickableFlag},
    {"ScSetSolidEvent", ScSetSolidEvent},
    {"ScDelSolidEvent", ScDelSolidEvent},
    {"ScShakeSolidEvent", ScShakeSolidEvent},
    {"ScSetAutoShakeParamEvent", ScSetAutoShakeParamEvent},
    {"ScResetAutoShakeParamEvent", ScResetAutoShakeParamEvent},
    {"ScChangeSolidEvent", ScChangeSolidEvent},
    {"ScReSizeSolidEvent", ScReSizeSolidEvent},
    {"ScReScaleSolidEvent", ScReScaleSolidEvent},
    {"ScCheckIsPartsDrag", ScCheckIsPartsDrag},
    {"ScGetDragButtonNo", ScGetDragButtonNo},
    {"ScGetDragButtonContainWinNo", ScGetDragButtonContainWinNo},
};

}  // namespace

namespace solid {
// Registers every entry of the table with the script API in one call.
void registerLuaFunctions(script::LuaApi& api) { api.Add(kFunctions); }
}  // namespace solid

}  // namespace serenade::render
