// The Lua functions of the story pictures. Each reads and checks its
// arguments first (a failed check longjmps out), keeps only trivially
// destructible locals, and leaves the work to a helper whose frame is gone
// before anything is pushed. Arguments are counted from the last one.
#include <string>

#include "picture/scene_pictures.h"
#include "script/lua_api.h"
#include "window/window_set.h"

namespace serenade::render {
namespace {

using script::ArgFromLast;
using script::CheckIntArg;
using script::CheckNumberArg;
using script::CheckStringViewArg;
using script::PushNumber;
using script::PushZero;

// Negative times clamp to 0 before the unsigned conversion, so Ms(-5) gives 0 rather than a
// wrapped value, and Ms(300) gives 300.
std::uint32_t Ms(int v) { return static_cast<std::uint32_t>(v > 0 ? v : 0); }
// Lua numbers arrive as double, and the picture calls take float, so every numeric argument is
// narrowed here.
float F(double v) { return static_cast<float>(v); }

// Returns null when the stage has no pictures, when Plain yields no page, or when that page holds
// no layer; create is passed on to Plain unchanged.
C_BaseCharaLayer* PlainLayer(const script::StageContext& stage, int page, bool create) {
  C_ScenePictures* p = stage.pictures;
  PlainPage* pp = p ? p->Plain(page, create) : nullptr;
  return pp ? pp->layer.get() : nullptr;
}

// Without pictures the factor is 1, so callers that multiply design values by it leave them
// unchanged.
float Scale(const script::StageContext& stage) {
  C_ScenePictures* p = stage.pictures;
  return p ? p->scale() : 1.0f;
}

// A layer by window kind and number: "" the plain-character page, "STAND"
// the standing-character page, any other kind the scene's window.
C_BaseCharaLayer* LayerOf(const script::StageContext& stage, std::string_view kind, int page) {
  // An empty kind asks for the plain page with create set, so every function that goes through
  // LayerOf with "" can bring a plain page into being. The match on "STAND" is exact, so "stand"
  // falls through to the windows.
  if (kind.empty()) return PlainLayer(stage, page, true);
  if (kind == "STAND") {
    C_ScenePictures* p = stage.pictures;
    return p ? p->Stand(page) : nullptr;
  }
  // Any other kind yields null when the stage has no window set or FindWindow finds nothing.
  window::C_SceneWindows* ws = stage.windows;
  return ws ? ws->FindWindow(kind, page) : nullptr;
}

// --- Work, on frames of their own --------------------------------------------------------

void SetBG(const script::StageContext& stage, std::string_view file, float w, float h, float x, float y, float angle,
           int time) {
  // The file name is copied into a std::string because the view points at a Lua string. The angle
  // and sizes are passed without the stage scale.
  if (C_ScenePictures* p = stage.pictures) p->SetBackground(std::string(file), w, h, x, y, angle, Ms(time));
}

void SetPlain(const script::StageContext& stage, int page, std::string_view file, float x, float y, int time) {
  C_ScenePictures* p = stage.pictures;
  if (!p) return;
  p->LoadPlain(page, std::string(file), 0xFFFFFFFF, Ms(time));
  // The layer is looked up again without create after LoadPlain, so the position is set only if
  // the load left a layer. With scale 1.5, x 100 becomes 150, and both scales become 1.5.
  if (C_BaseCharaLayer* l = PlainLayer(stage, page, false)) {
    PictureState& s = l->state(Which::Current);
    const float S = p->scale();
    s.x = x * S, s.y = y * S;
    s.scaleH = s.scaleV = S;
  }
}

// Resets the UV window to the texture source rectangle, as fractions of the texture size. For
// example, left 64 and width 128 on a 256-wide texture give uOffset 0.25 and uScale 0.5. A zero
// texture size is read as 1, which leaves the values in pixels instead of dividing by zero.
void NoUV(const script::StageContext& stage, int page) {
  C_BaseCharaLayer* l = PlainLayer(stage, page, false);
  if (!l) return;
  PictureState& s = l->state(Which::Current);
  const float tw = s.size.textureWidth ? s.size.textureWidth : 1.0f;
  const float th = s.size.textureHeight ? s.size.textureHeight : 1.0f;
  s.uOffset = static_cast<float>(s.textureSource.left) / tw;
  s.vOffset = static_cast<float>(s.textureSource.top) / th;
  s.uScale = static_cast<float>(s.textureSource.width()) / tw;
  s.vScale = static_cast<float>(s.textureSource.height()) / th;
}

// Any nonzero value turns revealOn on. Nothing happens when the stage has no pictures or no
// solids.
void SetViewStandUnder(const script::StageContext& stage, int value) {
  C_ScenePictures* p = stage.pictures;
  if (p && p->solids()) p->solids()->sceneState().revealOn = value != 0;
}

// Walks first..last inclusive, at most 1024 numbers. When first > last it does nothing; first 3
// and last 5 visit 3, 4 and 5. Numbers without a layer are skipped, and group also stores the
// whole range on each layer found.
void SetSeq(const script::StageContext& stage, std::string_view kind, int first, int last, int id, bool group) {
  // 64-bit steps: a range ending at INT_MAX must not step past it.
  for (long long k = first; k <= last && k - first < 1024; ++k) {
    // k stays within first..last, both ints, so the narrowing keeps its value.
    const int n = static_cast<int>(k);
    if (C_BaseCharaLayer* l = LayerOf(stage, kind, n)) {
      l->sequenceId = id;
      if (group) l->linkFirst = first, l->linkLast = last;
    }
  }
}

// Returns -1 when no layer answers; for an empty kind the lookup creates the plain page first.
int GetSeq(const script::StageContext& stage, std::string_view kind, int number) {
  const C_BaseCharaLayer* l = LayerOf(stage, kind, number);
  return l ? l->sequenceId : -1;
}

// --- The functions -----------------------------------------------------------------------

int ScSetBG(lua_State* L) {
  // Every argument is checked before any work, so a failed check longjmps out before SetBG runs.
  // The order is file, w, h, x, y, angle, time, each given to ArgFromLast as its position out of
  // 7.
  const std::string_view file = CheckStringViewArg(L, ArgFromLast(L, 7, 1));
  const double w = CheckNumberArg(L, ArgFromLast(L, 7, 2)), h = CheckNumberArg(L, ArgFromLast(L, 7, 3));
  const double x = CheckNumberArg(L, ArgFromLast(L, 7, 4)), y = CheckNumberArg(L, ArgFromLast(L, 7, 5));
  const double angle = CheckNumberArg(L, ArgFromLast(L, 7, 6));
  const int time = CheckIntArg(L, ArgFromLast(L, 7, 7));
  SetBG(script::StageOf(L), file, F(w), F(h), F(x), F(y), F(angle), time);
  return PushZero(L);
}

int ScReSizeBG(lua_State* L) {
  const double w = CheckNumberArg(L, ArgFromLast(L, 2, 1)), h = CheckNumberArg(L, ArgFromLast(L, 2, 2));
  // Without pictures the resize is skipped, but the call still returns through PushZero.
  if (C_ScenePictures* p = script::StageOf(L).pictures) p->ResizeBackground(F(w), F(h));
  return PushZero(L);
}

int ScSetPlainChara(lua_State* L) {
  // The argument order is page, file, x, y, time; x and y are design coordinates that SetPlain
  // scales.
  const int page = CheckIntArg(L, ArgFromLast(L, 5, 1));
  const std::string_view file = CheckStringViewArg(L, ArgFromLast(L, 5, 2));
  const double x = CheckNumberArg(L, ArgFromLast(L, 5, 3)), y = CheckNumberArg(L, ArgFromLast(L, 5, 4));
  const int time = CheckIntArg(L, ArgFromLast(L, 5, 5));
  SetPlain(script::StageOf(L), page, file, F(x), F(y), time);
  return PushZero(L);
}

int ScDelPlainChara(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int time = CheckIntArg(L, ArgFromLast(L, 2, 2));
  // The fade time is clamped like every other time, so a negative one deletes with time 0.
  if (C_ScenePictures* p = script::StageOf(L).pictures) p->DeletePlain(page, Ms(time));
  return PushZero(L);
}

// Selects what PlainTwo writes from its two numbers: the position, a target size, or scale
// factors.
enum class PlainSet { Put, Size, Scale };

// Three script functions share this body, chosen at compile time by kWhat. The argument order is
// page, a, b, and the page is created if it is missing.
template <PlainSet kWhat>
int PlainTwo(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 3, 1));
  const float a = F(CheckNumberArg(L, ArgFromLast(L, 3, 2))), b = F(CheckNumberArg(L, ArgFromLast(L, 3, 3)));
  if (C_BaseCharaLayer* l = PlainLayer(script::StageOf(L), page, true)) {
    PictureState& s = l->state(Which::Current);
    const float S = Scale(script::StageOf(L));
    if constexpr (kWhat == PlainSet::Put) {
      // The position is given in design units: a 10 with S 2 puts x at 20.
      s.x = a * S, s.y = b * S;
    } else if constexpr (kWhat == PlainSet::Size) {
      // A picture without a size keeps its scales rather than divide by 0.
      if (s.imageWidth > 0) s.scaleH = S / s.imageWidth * a;
      // With S 2, imageHeight 300 and b 150, scaleV = 2/300*150 = 1.0, so a and b are wanted sizes
      // in design units.
      if (s.imageHeight > 0) s.scaleV = S / s.imageHeight * b;
    } else {
      // Here the factors are relative to the stage scale: a 0.5 with S 2 sets scaleH to 1.0.
      s.scaleH = S * a, s.scaleV = S * b;
    }
  }
  return PushZero(L);
}

// The page comes before the kind here, the reverse of ScSetContinueRotateValue and the sequence
// functions.
int ScMovePlainCharaReset(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const std::string_view kind = CheckStringViewArg(L, ArgFromLast(L, 2, 2));
  if (C_BaseCharaLayer* l = LayerOf(script::StageOf(L), kind, page)) l->ClearMotion(Which::Current);
  return PushZero(L);
}

int ScMovePlainCharaSet(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const std::string_view kind = CheckStringViewArg(L, ArgFromLast(L, 2, 2));
  // The motion is started on the current state, after any keys added through the _REL and _ABS
  // functions.
  if (C_BaseCharaLayer* l = LayerOf(script::StageOf(L), kind, page)) l->StartMotion(Which::Current);
  return PushZero(L);
}

template <bool kRelative>
int MovePlainAdd(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 8, 1));
  const float x = F(CheckNumberArg(L, ArgFromLast(L, 8, 2))), y = F(CheckNumberArg(L, ArgFromLast(L, 8, 3)));
  const float z = F(CheckNumberArg(L, ArgFromLast(L, 8, 4)));
  const float sw = F(CheckNumberArg(L, ArgFromLast(L, 8, 5))), sh = F(CheckNumberArg(L, ArgFromLast(L, 8, 6)));
  const int time = CheckIntArg(L, ArgFromLast(L, 8, 7));
  const std::string_view kind = CheckStringViewArg(L, ArgFromLast(L, 8, 8));
  if (C_BaseCharaLayer* l = LayerOf(script::StageOf(L), kind, page))
    l->AddMotionKey(kRelative, x, y, z, sw, sh, Ms(time), true, Which::Current);
  return PushZero(L);
}

int ScMoveSplinePlainCharaReset(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 1, 1));
  // Unlike the motion reset, this one addresses only plain pages, creating the page if needed.
  if (C_BaseCharaLayer* l = PlainLayer(script::StageOf(L), page, true)) l->ClearSpline(Which::Current);
  return PushZero(L);
}

// (page, x, y, scale_w, scale_h, time): design values; a spline point has
// no time of its own, so the last argument is read and unused.
template <bool kRelative>
int MoveSplinePlainAdd(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 6, 1));
  const float x = F(CheckNumberArg(L, ArgFromLast(L, 6, 2))), y = F(CheckNumberArg(L, ArgFromLast(L, 6, 3)));
  const float sw = F(CheckNumberArg(L, ArgFromLast(L, 6, 4))), sh = F(CheckNumberArg(L, ArgFromLast(L, 6, 5)));
  // The check still runs, so a last argument that is not an integer fails the call.
  CheckIntArg(L, ArgFromLast(L, 6, 6));
  if (C_BaseCharaLayer* l = PlainLayer(script::StageOf(L), page, true)) {
    const float S = Scale(script::StageOf(L));
    // All four values, including the scales, are multiplied by the stage scale: sw 0.5 with S 2
    // adds 1.0.
    l->AddSplinePoint(kRelative, x * S, y * S, sw * S, sh * S, true, Which::Current);
  }
  return PushZero(L);
}

int ScMoveSplinePlainCharaSet(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int time = CheckIntArg(L, ArgFromLast(L, 2, 2));
  // The spline's time is given once here, for all points added since the reset.
  if (C_BaseCharaLayer* l = PlainLayer(script::StageOf(L), page, true)) l->StartSpline(Ms(time), Which::Current);
  return PushZero(L);
}

// The arguments are page, left, top, right and bottom. It turns subRect on and stores the left and
// top edges as the offset and the width and height as the scale: left 0.25 and right 0.75 give
// uOffset 0.25 and uScale 0.5. The edges are neither ordered nor clamped.
int ScUseUVPlainChara(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 5, 1));
  const float l0 = F(CheckNumberArg(L, ArgFromLast(L, 5, 2))), t0 = F(CheckNumberArg(L, ArgFromLast(L, 5, 3)));
  const float r0 = F(CheckNumberArg(L, ArgFromLast(L, 5, 4))), b0 = F(CheckNumberArg(L, ArgFromLast(L, 5, 5)));
  if (C_BaseCharaLayer* l = PlainLayer(script::StageOf(L), page, true)) {
    PictureState& s = l->state(Which::Current);
    s.subRect = true;
    s.uOffset = l0, s.vOffset = t0, s.uScale = r0 - l0, s.vScale = b0 - t0;
  }
  return PushZero(L);
}

int ScNoUseUVPlainChara(lua_State* L) {
  const int page = CheckIntArg(L, ArgFromLast(L, 1, 1));
  // NoUV looks the page up without create, so a missing page stays missing, unlike in
  // ScUseUVPlainChara.
  NoUV(script::StageOf(L), page);
  return PushZero(L);
}

int ScSetContinueRotateValue(lua_State* L) {
  const std::string_view kind = CheckStringViewArg(L, ArgFromLast(L, 5, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 5, 2));
  const float x = F(CheckNumberArg(L, ArgFromLast(L, 5, 3))), y = F(CheckNumberArg(L, ArgFromLast(L, 5, 4)));
  const float z = F(CheckNumberArg(L, ArgFromLast(L, 5, 5)));
  // The three values go to SetRotationSpeed as given, with no stage scale or time.
  if (C_BaseCharaLayer* l = LayerOf(script::StageOf(L), kind, page)) l->SetRotationSpeed(x, y, z);
  return PushZero(L);
}

int ScSetViewStandUnder(lua_State* L) {
  SetViewStandUnder(script::StageOf(L), CheckIntArg(L, ArgFromLast(L, 1, 1)));
  return PushZero(L);
}

int ScSetSeqID(lua_State* L) {
  const std::string_view kind = CheckStringViewArg(L, ArgFromLast(L, 3, 1));
  const int number = CheckIntArg(L, ArgFromLast(L, 3, 2));
  const int id = CheckIntArg(L, ArgFromLast(L, 3, 3));
  // A single layer is a range of one, and group false leaves its link fields as they were.
  SetSeq(script::StageOf(L), kind, number, number, id, false);
  return PushZero(L);
}

// (kind, number[, id]): the id argument of the call is not needed to read
// one, so the first two arguments address the layer.
int ScGetSeqID(lua_State* L) {
  // Absolute positions 1 and 2 are read instead of counting from the last argument, so any
  // trailing argument is ignored.
  const std::string_view kind = CheckStringViewArg(L, 1);
  const int number = CheckIntArg(L, 2);
  return PushNumber(L, GetSeq(script::StageOf(L), kind, number));
}

int ScSetGroupSeqID(lua_State* L) {
  const std::string_view kind = CheckStringViewArg(L, ArgFromLast(L, 4, 1));
  const int first = CheckIntArg(L, ArgFromLast(L, 4, 2));
  const int last = CheckIntArg(L, ArgFromLast(L, 4, 3));
  const int id = CheckIntArg(L, ArgFromLast(L, 4, 4));
  // With group true, each layer found in first..last also records the range.
  SetSeq(script::StageOf(L), kind, first, last, id, true);
  return PushZero(L);
}

// Maps script names to handlers. Each template instance serves its own names: PlainTwo serves
// three, MovePlainAdd two and MoveSplinePlainAdd two.
constexpr script::LuaFunctionEntry kFunctions[] = {
    {"ScSetBG", ScSetBG},
    {"ScReSizeBG", ScReSizeBG},
    {"ScSetPlainChara", ScSetPlainChara},
    {"ScDelPlainChara", ScDelPlainChara},
    {"ScPutPlainChara", PlainTwo<PlainSet::Put>},
    {"ScReSizePlainChara", PlainTwo<PlainSet::Size>},
    {"ScReScalePlainChara", PlainTwo<PlainSet::Scale>},
    {"ScMovePlainCharaReset", ScMovePlainCharaReset},
    {"ScMovePlainCharaAdd_REL", MovePlainAdd<true>},
    {"ScMovePlainCharaAdd_ABS", MovePlainAdd<false>},
    {"ScMovePlainCharaSet", ScMovePlainCharaSet},
    {"ScMoveSplinePlainCharaReset", ScMoveSplinePlainCharaReset},
    {"ScMoveSplinePlainCharaAdd_REL", MoveSplinePlainAdd<true>},
    {"ScMoveSplinePlainCharaAdd_ABS", MoveSplinePlainAdd<false>},
    {"ScMoveSplinePlainCharaSet", ScMoveSplinePlainCharaSet},
    {"ScUseUVPlainChara", ScUseUVPlainChara},
    {"ScNoUseUVPlainChara", ScNoUseUVPlainChara},
    {"ScSetContinueRotateValue", ScSetContinueRotateValue},
    {"ScSetViewStandUnder", ScSetViewStandUnder},
    {"ScSetSeqID", ScSetSeqID},
    {"ScGetSeqID", ScGetSeqID},
    {"ScSetGroupSeqID", ScSetGroupSeqID},
};

}  // namespace

namespace picture {
// The whole table goes to the API in one Add call.
void registerLuaFunctions(script::LuaApi& api) { api.Add(kFunctions); }
}  // namespace picture

}  // namespace serenade::render
