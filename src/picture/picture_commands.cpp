// The event commands of the story pictures: background, plain and standing
// characters, the event picture, their motions, splines and shakes, and the
// clickable jumps. Attribute values arrive evaluated; positions and sizes
// are design pixels multiplied by the screen scale when stored.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "base/trace.h"
#include "picture/scene_pictures.h"
#include "script/command_table.h"
#include "script/event_main.h"
#include "script/flag_store.h"
#include "window/window_set.h"

namespace serenade::render {
namespace {

using script::CommandArgs;
using script::TruthWords;

// Used to turn the degree angles of the sway commands into the unit that SetAutoShake is passed.
constexpr float kDegreesToRadians = 0.017453289f;

// Null when the stage has no picture set. Commands that call scale() on it do so only after a
// layer was found through it, so it is non-null there.
C_ScenePictures* P(const CommandArgs& args) { return args.stage().pictures; }
std::string Where(const CommandArgs& args) { return ScriptWhere(args.executor()); }

// A negative time is treated as 0: Ms(-5) is 0.
std::uint32_t Ms(int v) { return static_cast<std::uint32_t>(v > 0 ? v : 0); }

// True only for the two words these flags accept.
bool StrictTrue(const CommandArgs& args, std::string_view attribute) {
  const auto v = args.Get(attribute);
  // A missing attribute is false, and so are "True", "1" and every other spelling.
  return v && (*v == "true" || *v == "TRUE");
}

// These do nothing when the stage has no flag store. The string form with an empty value is used
// to clear a count flag.
void SetEventFlag(const CommandArgs& args, std::string_view name, double value) {
  if (script::C_FlagStore* f = args.stage().flags) f->SetNumber(script::FlagKind::Event, name, value);
}
void SetEventFlag(const CommandArgs& args, std::string_view name, std::string_view value) {
  if (script::C_FlagStore* f = args.stage().flags) f->SetString(script::FlagKind::Event, name, value);
}

// Jumps (or calls) to a script target from a click.
void RunTarget(script::C_EventMain* e, std::string_view file, std::string_view label, bool call) {
  // A click with no executor does nothing; call chooses between Call and Jump.
  if (!e) return;
  if (call) e->Call(file, label, false);
  else e->Jump(file, label);
}

// --- Motion keys shared by plain and standing characters ------------------------------

// An absolute key starts from the layer's current values; a relative one
// holds offsets, its width and height taken against the displayed size.
void AddMotionFromArgs(C_BaseLayer& l, const CommandArgs& args, float S) {
  // Motion keys are kept in design units: absolute values left out come from the current state
  // divided by the scale S. A relative key has z 0 and offsets as given. Example: a 400-pixel-wide
  // picture shown at scaleH / S = 1 with width=200 gives dsw = 200 / 400 = 0.5.
  const bool rel = args.String("type") == "REL";
  const PlacementArgs pa = ReadPlacement(args);
  const bool skippable = args.Bool("click_skip", true);
  const PictureState& s = l.state(Which::Current);
  const float w = s.imageWidth, h = s.imageHeight;
  if (rel) {
    float dsw = pa.scaleWGiven ? static_cast<float>(pa.scaleW) : 0.0f;
    float dsh = pa.scaleHGiven ? static_cast<float>(pa.scaleH) : 0.0f;
    const float shownW = w * s.scaleH / S, shownH = h * s.scaleV / S;
    if (PlacementGiven(pa.width) && shownW > 0) dsw = static_cast<float>(pa.width) / shownW;
    if (PlacementGiven(pa.height) && shownH > 0) dsh = static_cast<float>(pa.height) / shownH;
    l.AddMotionKey(true, static_cast<float>(pa.posX), static_cast<float>(pa.posY), 0, dsw, dsh, Ms(pa.time), skippable,
                   Which::Current);
    return;
  }
  float sw = pa.scaleWGiven ? static_cast<float>(pa.scaleW) : s.scaleH / S;
  float sh = pa.scaleHGiven ? static_cast<float>(pa.scaleH) : s.scaleV / S;
  if (PlacementGiven(pa.width) && w > 0) sw = static_cast<float>(pa.width) / w;
  if (PlacementGiven(pa.height) && h > 0) sh = static_cast<float>(pa.height) / h;
  float x = pa.posXGiven ? static_cast<float>(pa.posX) : s.x / S;
  float y = pa.posYGiven ? static_cast<float>(pa.posY) : s.y / S;
  // left and top place the picture's top-left corner on the stage.
  if (PlacementGiven(pa.left)) x = static_cast<float>(pa.left) + w * sw * 0.5f - 640.0f;
  if (PlacementGiven(pa.top)) y = static_cast<float>(pa.top) + h * sh * 0.5f - 360.0f;
  l.AddMotionKey(false, x, y, s.z / S, sw, sh, Ms(pa.time), skippable, Which::Current);
}

// Unlike motion keys, spline points are stored multiplied by S. Absolute values left out come from
// the last point added, not from the layer's current state, so each point carries on from the one
// before it.
void AddSplineFromArgs(C_BaseLayer& l, const CommandArgs& args, float S) {
  const bool rel = args.String("type") == "REL";
  const PlacementArgs pa = ReadPlacement(args);
  const bool skippable = args.Bool("click_skip", true);
  const PictureState& s = l.state(Which::Current);
  const float w = s.imageWidth, h = s.imageHeight;
  if (rel) {
    float dsw = pa.scaleWGiven ? static_cast<float>(pa.scaleW) : 0.0f;
    float dsh = pa.scaleHGiven ? static_cast<float>(pa.scaleH) : 0.0f;
    const float shownW = w * s.scaleH / S, shownH = h * s.scaleV / S;
    if (PlacementGiven(pa.width) && shownW > 0) dsw = static_cast<float>(pa.width) / shownW;
    if (PlacementGiven(pa.height) && shownH > 0) dsh = static_cast<float>(pa.height) / shownH;
    l.AddSplinePoint(true, static_cast<float>(pa.posX) * S, static_cast<float>(pa.posY) * S, dsw * S, dsh * S,
                     skippable, Which::Current);
    return;
  }
  const PictureState::Spline& sp = s.spline;
  // With no points yet, the layer's current position and scales start the path.
  const float lastX = sp.points.empty() ? s.x : sp.points.back().x;
  const float lastY = sp.points.empty() ? s.y : sp.points.back().y;
  const float lastH = sp.scales.empty() ? s.scaleH : sp.scales.back().x;
  const float lastV = sp.scales.empty() ? s.scaleV : sp.scales.back().y;
  float sw = pa.scaleWGiven ? static_cast<float>(pa.scaleW) : lastH / S;
  float sh = pa.scaleHGiven ? static_cast<float>(pa.scaleH) : lastV / S;
  if (PlacementGiven(pa.width) && w > 0) sw = static_cast<float>(pa.width) / w;
  if (PlacementGiven(pa.height) && h > 0) sh = static_cast<float>(pa.height) / h;
  float x = pa.posXGiven ? static_cast<float>(pa.posX) : lastX / S;
  float y = pa.posYGiven ? static_cast<float>(pa.posY) : lastY / S;
  if (PlacementGiven(pa.left)) x = static_cast<float>(pa.left) + w * sw * 0.5f - 640.0f;
  if (PlacementGiven(pa.top)) y = static_cast<float>(pa.top) + h * sh * 0.5f - 360.0f;
  l.AddSplinePoint(false, x * S, y * S, sw * S, sh * S, skippable, Which::Current);
}

// --- Background ---------------------------------------------------------------------------

bool SimpleBG(CommandArgs& args) {
  if (C_ScenePictures* p = P(args)) p->ShowPlacedBackground(args.String("file"), ReadPlacement(args));
  return true;
}

// --- Plain characters -----------------------------------------------------------------------

C_BaseCharaLayer* PlainOrWindow(const CommandArgs& args, int page) {
  const std::string win = args.String("win");
  if (!win.empty()) {
    window::C_SceneWindows* ws = args.stage().windows;
    C_BaseCharaLayer* w = ws ? ws->FindWindow(win, page) : nullptr;
    if (!w)
      Trace("%s: %s: no window %s %d", Where(args).c_str(), std::string(args.name()).c_str(), LogText(win).c_str(),
            page);
    return w;
  }
  C_ScenePictures* p = P(args);
  PlainPage* pp = p ? p->Plain(page, true) : nullptr;
  return pp ? pp->layer.get() : nullptr;
}

bool SimplePlainChara(CommandArgs& args) {
  C_ScenePictures* p = P(args);
  if (!p) return true;
  const int page = args.Int("page", 0);
  PlainPage* pp = p->Plain(page, true);
  if (!pp) return true;
  const PlacementArgs pa = ReadPlacement(args);
  const std::string file = args.String("file");
  // The Upper and ignoreAnimWait flags are set before LoadPlain, and the layer state is read only
  // after it, so placement uses the size of the newly loaded picture.
  pp->upper = StrictTrue(args, "Upper");
  pp->ignoreAnimWait = StrictTrue(args, "ignoreAnimWait");
  p->LoadPlain(page, file, args.Color("color", 0xFFFFFFFF), Ms(pa.time));
  C_BaseCharaLayer& l = *pp->layer;
  // A missing visible attribute shows the layer, but any value other than true or TRUE hides it.
  l.visible = args.Has("visible") ? StrictTrue(args, "visible") : true;
  l.clickMaskEnabled = StrictTrue(args, "mask_click");
  l.clickBlocking = StrictTrue(args, "clickable");
  PictureState& s = l.state(Which::Current);
  if (!s.texture) Trace("%s: SimplePlainChara: picture %s cannot be shown", Where(args).c_str(), LogText(file).c_str());
  StorePlaced(s, Place(pa, s.imageWidth, s.imageHeight), p->scale());
  return true;
}

bool SimpleDeletePlainChara(CommandArgs& args) {
  if (C_ScenePictures* p = P(args)) p->DeletePlain(args.Int("page", 0), Ms(args.Int("time", 0)));
  return true;
}

bool MovePlainCharaReset(CommandArgs& args) {
  if (C_BaseCharaLayer* l = PlainOrWindow(args, args.Int("page", 0))) l->ClearMotion(Which::Current);
  return true;
}

bool MovePlainCharaData(CommandArgs& args) {
  C_ScenePictures* p = P(args);
  if (!p) return true;
  if (C_BaseCharaLayer* l = PlainOrWindow(args, args.Int("page", 0))) AddMotionFromArgs(*l, args, p->scale());
  return true;
}

bool MovePlainCharaStart(CommandArgs& args) {
  if (C_BaseCharaLayer* l = PlainOrWindow(args, args.Int("page", 0))) l->StartMotion(Which::Current);
  return true;
}

// The spline commands go through this and ignore win, so they reach plain pages only, unlike the
// motion commands.
C_BaseCharaLayer* PlainPageLayer(const CommandArgs& args) {
  C_ScenePictures* p = P(args);
  PlainPage* pp = p ? p->Plain(args.Int("page", 0), true) : nullptr;
  return pp ? pp->layer.get() : nullptr;
}

bool MoveSplinePlainCharaReset(CommandArgs& args) {
  if (C_BaseCharaLayer* l = PlainPageLayer(args)) l->ClearSpline(Which::Current);
  return true;
}

bool MoveSplinePlainCharaData(CommandArgs& args) {
  if (C_BaseCharaLayer* l = PlainPageLayer(args)) AddSplineFromArgs(*l, args, P(args)->scale());
  return true;
}

bool MoveSplinePlainCharaStart(CommandArgs& args) {
  if (C_BaseCharaLayer* l = PlainPageLayer(args)) l->StartSpline(Ms(args.Int("time", 0)), Which::Current);
  return true;
}

bool SetContinueRotateValue(CommandArgs& args) {
  if (C_BaseCharaLayer* l = PlainOrWindow(args, args.Int("page", 0))) {
    l->SetRotationSpeed(static_cast<float>(args.Number("x", 0)), static_cast<float>(args.Number("y", 0)),
                        static_cast<float>(args.Number("z", 0)));
  }
  return true;
}

// --- Standing characters --------------------------------------------------------------------

C_SolidCharaLayer* StandLayer(const CommandArgs& args, int page) {
  C_ScenePictures* p = P(args);
  C_SolidCharaLayer* l = p ? p->Stand(page) : nullptr;
  if (!l && p) {
    Trace("%s: %s: no standing-character page %d", Where(args).c_str(), std::string(args.name()).c_str(), page);
  }
  return l;
}

void ResetClickFlags(const CommandArgs& args, int page) {
  // Only pages 0 to 2 have these flags. Showing or resetting a character sets its clickable flag
  // to 0 and empties its area count.
  if (page < 0 || page > 2) return;
  char name[40];
  std::snprintf(name, sizeof name, "E_SOLID%d_ISCLICKABLE", page);
  SetEventFlag(args, name, 0.0);
  std::snprintf(name, sizeof name, "E_SOLID%d_CLICKABLECNT_VAL", page);
  SetEventFlag(args, name, std::string_view());
}

bool SimpleStandChara(CommandArgs& args) {
  C_ScenePictures* p = P(args);
  if (!p) return true;
  const int page = args.Int("page", 0);
  C_SolidCharaLayer* l = StandLayer(args, page);
  if (!l) return true;
  std::string file = args.String("file");
  bool named = false;
  // The character number is read from the last path component. A named character can be switched
  // to its base picture by the baseStandCharaByForce setting.
  const int character = CharacterNumberFromName(sjis::LastPathComponent(file), &named);
  if (named && p->settings().baseStandCharaByForce && IsNamedCharacter(character)) {
    file = BaseStandName(file, character);
  }
  std::string diff = args.String("diff");
  int difX = args.Int("dif_left", 0), difY = args.Int("dif_top", 0);
  // The difference position is looked up only when a diff is given and neither offset is. A failed
  // lookup shows the base picture with offsets 0 instead of a misplaced part.
  if (!diff.empty() && !args.Has("dif_left") && !args.Has("dif_top")) {
    const int pose = StandPoseDigit(file);
    if (!LookUpDiffPosition(p->settings(), named ? character : -1, pose, &difX, &difY)) {
      Trace("%s: SimpleStandChara: no difference position for %s (pose %d); shown without %s",
            Where(args).c_str(), LogText(file).c_str(), pose, LogText(diff).c_str());
      diff.clear();
      difX = difY = 0;
    }
  }
  if (named && IsNamedCharacter(character)) {
    // Each show of a named character marks it as having appeared.
    SetEventFlag(args, "E_ExistChara_" + std::to_string(character), 1.0);
  }
  const PlacementArgs pa = ReadPlacement(args);
  StandRecord& rec = p->standRecord(page);
  PictureState* s = &l->state(Which::Current);
  const Placed before = Place(pa, s->imageWidth, s->imageHeight);
  // Reloading is skipped when the page still holds a live picture with the same file, diff,
  // offsets and scales as the record. Then only placement, drag and the click flags change, and no
  // fade runs.
  const bool same = l->mesh(Which::Current).loaded() && !l->mesh(Which::Current).fadingOut && rec.file == file &&
                    rec.diff == diff && rec.difX == difX && rec.difY == difY && rec.scaleW == before.scaleW &&
                    rec.scaleH == before.scaleH;
  if (!same) {
    l->Load(file, diff, difX, difY, nullptr);
    // s is read again after Load so that the placement below uses the loaded picture's size.
    s = &l->state(Which::Current);
    s->shown = true;
    l->SetColor(0xFFFFFFFF, Ms(pa.time), Which::Current);
    if (!s->texture)
      Trace("%s: SimpleStandChara: picture of %s cannot be shown", Where(args).c_str(), LogText(file).c_str());
  }
  const Placed placed = Place(pa, s->imageWidth, s->imageHeight);
  StorePlaced(*s, placed, p->scale());
  // The record is rewritten even when nothing was reloaded, so it always holds the last placement.
  rec = StandRecord{file, diff, difX, difY, placed.scaleW, placed.scaleH};
  // accept_drag takes only lower-case truth words here, while CharaClickEventAble's enabled takes
  // any case.
  l->followPointer = args.Bool("accept_drag", false, TruthWords::kLowerOnly);
  ResetClickFlags(args, page);
  return true;
}

bool SimpleDeleteChara(CommandArgs& args) {
  C_ScenePictures* p = P(args);
  const int page = args.Int("page", 0);
  if (C_SolidCharaLayer* l = StandLayer(args, page)) {
    l->Delete(Ms(args.Int("time", 0)));
    // Clearing the record makes the next SimpleStandChara of the same file load it again.
    p->standRecord(page) = StandRecord();
  }
  return true;
}

bool MoveStandCharaReset(CommandArgs& args) {
  if (C_SolidCharaLayer* l = StandLayer(args, args.Int("page", 0))) l->ClearMotion(Which::Current);
  return true;
}

bool MoveStandCharaData(CommandArgs& args) {
  if (C_SolidCharaLayer* l = StandLayer(args, args.Int("page", 0))) AddMotionFromArgs(*l, args, P(args)->scale());
  return true;
}

bool MoveStandCharaStart(CommandArgs& args) {
  if (C_SolidCharaLayer* l = StandLayer(args, args.Int("page", 0))) l->StartMotion(Which::Current);
  return true;
}

bool MoveSplineStandCharaReset(CommandArgs& args) {
  if (C_SolidCharaLayer* l = StandLayer(args, args.Int("page", 0))) l->ClearSpline(Which::Current);
  return true;
}

bool MoveSplineStandCharaData(CommandArgs& args) {
  if (C_SolidCharaLayer* l = StandLayer(args, args.Int("page", 0))) AddSplineFromArgs(*l, args, P(args)->scale());
  return true;
}

bool MoveSplineStandCharaStart(CommandArgs& args) {
  if (C_SolidCharaLayer* l = StandLayer(args, args.Int("page", 0))) {
    l->StartSpline(Ms(args.Int("time", 0)), Which::Current);
  }
  return true;
}

// delay_rate is read and has no effect: a shake draws new offsets every
// update (see docs/pictures.md).
bool ShakeStandChara(CommandArgs& args) {
  if (C_SolidCharaLayer* l = StandLayer(args, args.Int("page", 0))) {
    // The shake lasts rangetime ms, with separate horizontal and vertical powers.
    l->StartShake(Ms(args.Int("rangetime", 0)), args.Int("power_horizon", 0), args.Int("power_vertical", 0),
                  Which::Current);
  }
  return true;
}

// The repeating shake is the soft model's automatic sway: period
// round_time ms, the power as given, angle in degrees.
bool AutoShakeStart(CommandArgs& args) {
  if (C_SolidCharaLayer* l = StandLayer(args, args.Int("page", 0))) {
    l->mesh(Which::Current)
        .SetAutoShake(static_cast<float>(args.Number("round_time", 0)), static_cast<float>(args.Number("power", 0)),
                      static_cast<float>(args.Number("angle", 0)) * kDegreesToRadians);
  }
  return true;
}

bool AutoShakeEnd(CommandArgs& args) {
  if (C_SolidCharaLayer* l = StandLayer(args, args.Int("page", 0))) l->mesh(Which::Current).StopAutoShake();
  return true;
}

// Does nothing when there is no picture set or no standing-character holder.
void ForEachStand(const CommandArgs& args, void (*f)(C_SolidCharaLayer&, bool), bool on) {
  C_ScenePictures* p = P(args);
  if (!p || !p->solids()) return;
  for (auto& l : p->solids()->charas()) f(*l, on);
}

bool CharaMouseDrag(const CommandArgs& args, bool on) {
  // Drag following is switched on every standing character at once, whatever its page.
  ForEachStand(args, [](C_SolidCharaLayer& l, bool v) { l.followPointer = v; }, on);
  return true;
}

bool CharaClickEventAble(CommandArgs& args) {
  const bool on = args.Bool("enabled", false, TruthWords::kAllCases);
  ForEachStand(args, [](C_SolidCharaLayer& l, bool v) { l.clickCallbackEnabled = v; }, on);
  return true;
}

// --- Clickable jumps ------------------------------------------------------------------------

bool ClickableJump(CommandArgs& args) {
  // type names the window. Its single link is "file?label", and the callback keeps the executor
  // current when the command ran.
  const std::string type = args.String("type");
  const int page = args.Int("page", 0);
  window::C_SceneWindows* ws = args.stage().windows;
  window::C_WindowLayer* w = ws ? ws->FindWindow(type, page) : nullptr;
  if (!w) {
    Trace("%s: ClickableJump: no window %s %d", Where(args).c_str(), LogText(type).c_str(), page);
    return true;
  }
  const bool call = args.Bool("call", false);
  w->links.assign(1, args.String("file") + "?" + args.String("label"));
  w->hookFlagName = args.String("get_number");
  w->hookDisabled = false;
  w->clickable = true;
  w->clickCallback = [call, e = args.executor()](std::string_view file, std::string_view label) {
    RunTarget(e, file, label, call);
  };
  return true;
}

bool ClickableJumpChara(CommandArgs& args) {
  C_ScenePictures* p = P(args);
  const int page = args.Int("page", 0);
  C_SolidCharaLayer* l = StandLayer(args, page);
  if (!l) return true;
  // The area count is kept between 1 and 255: 0 becomes 1 and 300 becomes 255. Every area gets the
  // same target.
  const int areas = std::clamp(args.Int("area_count", 1), 1, 255);
  const bool call = args.Bool("call", false);
  const std::string getNumber = args.String("get_number");
  l->links.assign(static_cast<std::size_t>(areas), args.String("file") + "?" + args.String("label"));
  l->hookFlagName = getNumber;
  // The callback keeps the flag store and executor current at this command. A non-empty get_number
  // receives the clicked region number from the temporary flag before the target runs.
  l->clickCallback = [call, getNumber, f = args.stage().flags, e = args.executor()](std::string_view file,
                                                                                     std::string_view label) {
    // The clicked region goes to the script's flag before it runs.
    if (f && !getNumber.empty()) {
      f->SetFlagByPrefix(getNumber, f->GetNumber(script::FlagKind::Temporary, "T_CLICK_EVENT_CLICKMAP_NO"));
    }
    RunTarget(e, file, label, call);
  };
  l->clickCallbackEnabled = true;
  l->characterClickable = true;
  // react_click defaults to true, so clicks are suppressed only when it is given as false.
  l->clickSuppressed = !args.Bool("react_click", true);
  l->followPointer = args.Bool("accept_drag", false, TruthWords::kLowerOnly);
  if (page >= 0 && page <= 2) {
    char name[40];
    std::snprintf(name, sizeof name, "E_SOLID%d_ISCLICKABLE", page);
    SetEventFlag(args, name, 1.0);
    std::snprintf(name, sizeof name, "E_SOLID%d_CLICKABLECNT_VAL", page);
    SetEventFlag(args, name, std::to_string(areas));
  }
  // Marks the scene as holding at least one clickable character; ResetClickableJumpChara
  // recomputes this.
  p->clickableJumpState = true;
  return true;
}

bool ResetClickableJumpChara(CommandArgs& args) {
  C_ScenePictures* p = P(args);
  const int page = args.Int("page", 0);
  if (C_SolidCharaLayer* l = StandLayer(args, page)) {
    l->links.clear();
    l->hookFlagName.clear();
    l->clickCallback = nullptr;
    ResetClickFlags(args, page);
  }
  if (p && p->solids()) {
    bool any = false;
    // The state stays on while any standing character still has a click callback, including ones
    // set on other pages.
    for (auto& c : p->solids()->charas()) any = any || static_cast<bool>(c->clickCallback);
    p->clickableJumpState = any;
  }
  return true;
}

// --- Event picture --------------------------------------------------------------------------

// "df3" -> 3; "df12_pos" -> 12; 0 when the name has no slot number.
int SlotNumber(std::string_view name) {
  const std::size_t at = sjis::Find(name, "df");
  if (at == std::string_view::npos) return 0;
  int n = 0, digits = 0;
  for (std::size_t i = at + 2; i < name.size() && digits < 2 && name[i] >= '0' && name[i] <= '9'; ++i, ++digits) {
    n = n * 10 + (name[i] - '0');
  }
  return digits ? n : 0;
}

// "10,20" gives {10, 20}, and an empty text gives an empty list. A trailing comma adds no element,
// because the loop ends when the rest is empty.
std::vector<int> IntList(std::string_view text) {
  std::vector<int> out;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    out.push_back(script::ParseIntValue(text.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
  }
  return out;
}

std::vector<C_SolidCharaLayer*> EventLayers(const CommandArgs& args) {
  std::vector<C_SolidCharaLayer*> out;
  C_ScenePictures* p = P(args);
  if (!p || !p->solids()) return out;
  C_SolidEventLayer& holder = p->solids()->event();
  // Only the first three sub-layers are looked at, and hidden ones are left out, so list positions
  // count shown layers.
  for (std::size_t i = 0; i < holder.subLayers().size() && i < 3; ++i) {
    if (holder.subShown[i]) out.push_back(holder.subLayers()[i].get());
  }
  return out;
}

bool SimpleEvent(CommandArgs& args) {
  C_ScenePictures* p = P(args);
  if (!p) return true;
  if (!p->solids()) {
    Trace("%s: SimpleEvent: the scene has no event-picture holder", Where(args).c_str());
    return true;
  }
  const std::string file = args.String("file");
  if (file.empty()) {
    Trace("%s: SimpleEvent without a file", Where(args).c_str());
    return true;
  }
  const PlacementArgs pa = ReadPlacement(args);
  std::vector<EventSlot> slots;
  // Attributes are parsed again from the raw tokens to find slot names. df2_pos="10,20" sets slot
  // 2 to x 10 and y 20, df2_layer its layer, and df2 its part. Any other name with a slot number,
  // such as df2_x, still makes the slot list long enough for that number.
  for (std::size_t i = 1; i < args.tokens().size(); ++i) {
    const script::Attribute a = script::ParseAttribute(args.tokens()[i], '=', false, args.context());
    const int n = SlotNumber(a.name);
    if (n <= 0) continue;
    // Slots grow to the highest number seen, so a gap such as df1 and df3 with no df2 leaves slot
    // 2 at its defaults.
    if (slots.size() < static_cast<std::size_t>(n)) slots.resize(static_cast<std::size_t>(n));
    EventSlot& slot = slots[static_cast<std::size_t>(n - 1)];
    if (sjis::Contains(a.name, "_pos")) {
      const std::vector<int> xy = IntList(a.value);
      slot.posGiven = true;
      slot.x = xy.size() > 0 ? xy[0] : 0;
      slot.y = xy.size() > 1 ? xy[1] : 0;
    } else if (sjis::Contains(a.name, "_layer")) {
      slot.layerGiven = true;
      slot.layer = script::ParseIntValue(a.value);
    } else if (a.name == "df" + std::to_string(n)) {
      slot.part = a.value;
    }
  }
  const int group = EventGroupOf(file);
  static const std::vector<std::string> kNoGroup;
  const auto& lists = p->settings().ecgDiffLists;
  // A file with no group, or a group past the settings' lists, resolves its slots against an empty
  // list.
  const std::vector<std::string>& list =
      group >= 0 && static_cast<std::size_t>(group) < lists.size() ? lists[static_cast<std::size_t>(group)] : kNoGroup;
  const std::vector<EventPart> parts = ResolveEventSlots(slots, list, Where(args));
  p->ShowEvent(file, group, parts, Ms(pa.time));

  std::vector<C_SolidCharaLayer*> layers = EventLayers(args);
  if (layers.empty()) return true;
  const PictureState& first = layers[0]->state(Which::Current);
  if (!first.texture)
    Trace("%s: SimpleEvent: picture of %s cannot be shown", Where(args).c_str(), LogText(file).c_str());
  // The placement comes from the first shown sub-layer's size and is stored on every shown
  // sub-layer, so they move together.
  const Placed placed = Place(pa, first.imageWidth, first.imageHeight);
  const std::string touchFile = args.String("touchEventFile"), touchLabel = args.String("touchEventLabel");
  for (C_SolidCharaLayer* l : layers) {
    StorePlaced(l->state(Which::Current), placed, p->scale());
    // A touch target is set only when a file or label is given. Clicks then go to the scene host's
    // CallScene, not to the executor.
    if (!touchFile.empty() || !touchLabel.empty()) {
      l->links.assign(1, touchFile + "?" + touchLabel);
      SolidSceneHost* scene = &p->solids()->scene();
      l->clickCallback = [scene](std::string_view f, std::string_view lb) { scene->CallScene(f, lb); };
    }
  }
  // auto_hyp is read and has no effect.
  return true;
}

bool SimpleDeleteEvent(CommandArgs& args) {
  if (C_ScenePictures* p = P(args)) p->DeleteEvent(Ms(args.Int("time", 0)));
  return true;
}

// The value of layer i of a list; a short list lends its last value.
int ListAt(const std::vector<int>& list, std::size_t i) {
  // Example: the list {5, 8} gives 8 for layers 2 and up, and an empty list gives 0.
  if (list.empty()) return 0;
  return list[std::min(i, list.size() - 1)];
}

bool ShakeEvent(CommandArgs& args) {
  // Every shown sub-layer gets the same shake, while ShakeEventLayer reads one value per layer.
  for (C_SolidCharaLayer* l : EventLayers(args)) {
    l->StartShake(Ms(args.Int("rangetime", 0)), args.Int("power_horizon", 0), args.Int("power_vertical", 0),
                  Which::Current);
  }
  return true;
}

bool ShakeEventLayer(CommandArgs& args) {
  const std::vector<int> h = IntList(args.String("power_horizon")), v = IntList(args.String("power_vertical"));
  const std::vector<int> t = IntList(args.String("rangetime"));
  const std::vector<C_SolidCharaLayer*> layers = EventLayers(args);
  for (std::size_t i = 0; i < layers.size(); ++i) {
    layers[i]->StartShake(Ms(ListAt(t, i)), ListAt(h, i), ListAt(v, i), Which::Current);
  }
  return true;
}

// In order, these flags record: sway on, angle, period and power.
constexpr const char* kAutoShakeFlags[] = {"E_IsNowAutoShakeEvent", "E_AutoShakeEventAngle", "E_AutoShakeEventTime",
                                           "E_AutoShakeEventPower"};

bool AutoShakeEventStart(CommandArgs& args) {
  const double power = args.Number("power", 0), angle = args.Number("angle", 0), round = args.Number("round_time", 0);
  for (C_SolidCharaLayer* l : EventLayers(args)) {
    l->mesh(Which::Current)
        .SetAutoShake(static_cast<float>(round), static_cast<float>(power), static_cast<float>(angle) * kDegreesToRadians);
  }
  // The angle flag keeps the degrees as given, not the converted value.
  SetEventFlag(args, kAutoShakeFlags[0], 1.0);
  SetEventFlag(args, kAutoShakeFlags[1], angle);
  SetEventFlag(args, kAutoShakeFlags[2], round);
  SetEventFlag(args, kAutoShakeFlags[3], power);
  return true;
}

bool AutoShakeEventLayerStart(CommandArgs& args) {
  // Per-layer sways change no event flags, so the flags still show the last AutoShakeEventStart.
  const std::vector<int> power = IntList(args.String("power")), angle = IntList(args.String("angle"));
  const std::vector<int> round = IntList(args.String("round_time"));
  const std::vector<C_SolidCharaLayer*> layers = EventLayers(args);
  for (std::size_t i = 0; i < layers.size(); ++i) {
    layers[i]->mesh(Which::Current)
        .SetAutoShake(static_cast<float>(ListAt(round, i)), static_cast<float>(ListAt(power, i)),
                      static_cast<float>(ListAt(angle, i)) * kDegreesToRadians);
  }
  return true;
}

bool AutoShakeEventEnd(CommandArgs& args) {
  for (C_SolidCharaLayer* l : EventLayers(args)) l->mesh(Which::Current).StopAutoShake();
  if (script::C_FlagStore* f = args.stage().flags) {
    // All four flags are erased, not set to zero.
    for (const char* name : kAutoShakeFlags) f->EraseFlag(name);
  }
  return true;
}

}  // namespace

namespace picture {

// Binds each command name to its handler. The attribute lists mark which attribute names a picture
// file or a script target; SimpleStandCharaDiff is accepted and does nothing.
void registerCommands(script::CommandTable& table) {
  // The files a game must hold (the other attributes are not listed).
  const script::CommandAttributes kPictureFile{{{"file", script::AttributeKind::kPicture}}, false};
  // A script target: file and label (the other attributes are not listed).
  const script::CommandAttributes kTarget{
      {{"file", script::AttributeKind::kScriptFile}, {"label", script::AttributeKind::kLabel}}, false};
  table.Add("SimpleBG", &SimpleBG, kPictureFile);
  table.Add("SimplePlainChara", &SimplePlainChara, kPictureFile);
  table.Add("SimpleDeletePlainChara", &SimpleDeletePlainChara);
  table.Add("MovePlainCharaReset", &MovePlainCharaReset);
  table.Add("MovePlainCharaData", &MovePlainCharaData);
  table.Add("MovePlainCharaStart", &MovePlainCharaStart);
  table.Add("MoveSplinePlainCharaReset", &MoveSplinePlainCharaReset);
  table.Add("MoveSplinePlainCharaData", &MoveSplinePlainCharaData);
  table.Add("MoveSplinePlainCharaStart", &MoveSplinePlainCharaStart);
  table.Add("SetContinueRotateValue", &SetContinueRotateValue);
  table.Add("ClickableJump", &ClickableJump, kTarget);
  table.Add("ClickableJumpChara", &ClickableJumpChara, kTarget);
  table.Add("ResetClickableJumpChara", &ResetClickableJumpChara);
  table.Add("SimpleStandChara", &SimpleStandChara);
  table.Add("SimpleStandCharaDiff", [](CommandArgs&) { return true; });
  table.Add("SimpleDeleteChara", &SimpleDeleteChara);
  table.Add("MoveStandCharaReset", &MoveStandCharaReset);
  table.Add("MoveStandCharaData", &MoveStandCharaData);
  table.Add("MoveStandCharaStart", &MoveStandCharaStart);
  table.Add("MoveSplineStandCharaReset", &MoveSplineStandCharaReset);
  table.Add("MoveSplineStandCharaData", &MoveSplineStandCharaData);
  table.Add("MoveSplineStandCharaStart", &MoveSplineStandCharaStart);
  table.Add("ShakeStandChara", &ShakeStandChara);
  table.Add("AutoShakeStart", &AutoShakeStart);
  table.Add("AutoShakeEnd", &AutoShakeEnd);
  table.Add("CharaMouseDragOn", [](CommandArgs& args) { return CharaMouseDrag(args, true); });
  table.Add("CharaMouseDragOff", [](CommandArgs& args) { return CharaMouseDrag(args, false); });
  table.Add("CharaClickEventAble", &CharaClickEventAble);
  table.Add("SimpleEvent", &SimpleEvent, kPictureFile);
  table.Add("SimpleDeleteEvent", &SimpleDeleteEvent);
  table.Add("ShakeEvent", &ShakeEvent);
  table.Add("ShakeEventLayer", &ShakeEventLayer);
  table.Add("AutoShakeEventStart", &AutoShakeEventStart);
  table.Add("AutoShakeEventLayerStart", &AutoShakeEventLayerStart);
  table.Add("AutoShakeEventEnd", &AutoShakeEventEnd);
}

}  // namespace picture
}  // namespace serenade::render
