/*
 * Holds a scene's story pictures and turns script attributes into what they show. Placement
 * attributes pass through ReadPlacement and Place into design-pixel positions, which StorePlaced
 * scales into a layer's state. The name helpers derive pose digits, base stand names, difference
 * positions and event parts from file names and settings tables. C_ScenePictures owns the
 * background and plain-character pages, and drives the event holder of an optional solid-character
 * set. Each frame, FrameUpdate finishes fades that were started by DeletePlain and DeleteEvent,
 * and ComposeScenePictures wraps the current layers for the device's composer.
 */
#include "picture/scene_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/json.h"
#include "base/sjis.h"
#include "base/trace.h"
#include "script/command_table.h"
#include "script/event_main.h"
#include "script/flag_store.h"
#include "script/settings_script.h"

namespace serenade::render {
namespace {

// Half of the design stage in pixels; Place subtracts them so edge offsets become offsets from the
// stage centre.
constexpr float kStageHalfW = 640.0f;
constexpr float kStageHalfH = 360.0f;
// Degrees-to-radians multiplier; Place applies it to the script's angle.
constexpr double kDegreesToRadians = 0.017453289;
// Plain-character pages beyond this are a script mistake, not a scene.
constexpr int kMaxPlainPages = 256;

// Fraction of the scaled picture size that is added to an edge offset to reach the picture's
// centre. Start (+0.5) puts the picture's left or top edge on the offset. End (-0.5), used with
// right or bottom edges, puts its far edge there. Centre puts the centre itself on it.
float AnchorFactor(Anchor a) {
  switch (a) {
    case Anchor::Start: return 0.5f;
    case Anchor::End: return -0.5f;
    default: return 0.0f;
  }
}

// Leading decimal integer of a text; false when it has no digit.
bool LeadingInt(std::string_view text, int* out) {
  // Reads an optional sign, then digits, and ignores any trailing text, so "12,5" gives 12. On
  // failure *out is left untouched, and callers rely on this to keep their defaults.
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long v = 0;
  const std::size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000000) v = v * 10 + (text[i++] - '0');
  if (i == digits) return false;
  *out = static_cast<int>(negative ? -v : v);
  return true;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Writes the current state back in design units by dividing by the screen scale; the JSON scaleW
// and scaleH come from the state's scaleH and scaleV.
void AppendState(std::string& out, const C_BaseLayer& layer, float scale) {
  const PictureState& s = layer.state(Which::Current);
  out += ",\"visible\":";
  out += layer.visible ? "true" : "false";
  out += ",\"busy\":" + std::to_string(layer.busyMask());
  out += ",\"x\":" + JsonNumber(s.x / scale, 2) + ",\"y\":" + JsonNumber(s.y / scale, 2);
  out += ",\"scaleW\":" + JsonNumber(s.scaleH / scale, 2) + ",\"scaleH\":" + JsonNumber(s.scaleV / scale, 2);
  // Alpha is the top byte of the 32-bit colour: 0x80FFFFFF gives 128.
  out += ",\"alpha\":" + std::to_string(s.color >> 24);
  out += ",\"width\":" + std::to_string(s.imageWidth) + ",\"height\":" + std::to_string(s.imageHeight);
}

// The event model for a picture name: ".png" becomes ".sldt", a name
// without an extension gets one.
std::string EventModelName(std::string_view file) {
  // "ev/vg01.png" becomes "ev/vg01.sldt".
  if (EndsWith(file, ".png")) return std::string(file.substr(0, file.size() - 4)) + ".sldt";
  const std::size_t slash = sjis::FindLastOf(file, "/\\");
  const std::size_t dot = sjis::FindLast(file, ".");
  // A dot that lies only in a folder name does not count as an extension: "ev.d/vg01" becomes
  // "ev.d/vg01.sldt". Any other extension is kept as it is.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return std::string(file) + ".sldt";
  }
  return std::string(file);
}

}  // namespace

// --- Placement ----------------------------------------------------------------------

Anchor AnchorFromText(std::string_view text, bool vertical) {
  // Only the first character is examined, so "Left" and "-5" both give Start. "T" on the
  // horizontal axis falls through to Centre.
  if (text.empty()) return Anchor::Centre;
  const char c = text[0];
  if (c == '-' || (!vertical && (c == 'L' || c == 'l')) || (vertical && (c == 'T' || c == 't'))) return Anchor::Start;
  if (c == '1' || (!vertical && (c == 'R' || c == 'r')) || (vertical && (c == 'B' || c == 'b'))) return Anchor::End;
  return Anchor::Centre;
}

// Edges and sizes default to kUnsetPlacement so Place can tell them apart from real values.
// Position and scale keep separate Given flags because 0 and 1 are also valid values.
PlacementArgs ReadPlacement(const script::CommandArgs& args) {
  PlacementArgs p;
  p.left = args.Number("left", kUnsetPlacement);
  p.right = args.Number("right", kUnsetPlacement);
  p.top = args.Number("top", kUnsetPlacement);
  p.bottom = args.Number("bottom", kUnsetPlacement);
  p.posXGiven = args.Has("pos_x");
  p.posYGiven = args.Has("pos_y");
  p.posX = args.Number("pos_x", 0);
  p.posY = args.Number("pos_y", 0);
  p.scaleWGiven = args.Has("scale_w");
  p.scaleHGiven = args.Has("scale_h");
  p.scaleW = args.Number("scale_w", 1);
  p.scaleH = args.Number("scale_h", 1);
  p.width = args.Number("width", kUnsetPlacement);
  p.height = args.Number("height", kUnsetPlacement);
  // The anchors stay empty when not given, so Place can choose a default that depends on which
  // edge is used.
  if (auto h = args.Get("center_h")) p.centerH = AnchorFromText(*h, false);
  if (auto v = args.Get("center_v")) p.centerV = AnchorFromText(*v, true);
  p.angleGiven = args.Has("angle");
  p.angle = args.Number("angle", 0);
  p.time = args.Int("time", 0);
  return p;
}

// Converts to screen units by multiplying by S; the angle stays in radians. The design scaleW and
// scaleH go to the state's scaleH and scaleV.
void StorePlaced(PictureState& s, const Placed& placed, float S) {
  s.x = placed.x * S;
  s.y = placed.y * S;
  s.scaleH = placed.scaleW * S;
  s.scaleV = placed.scaleH * S;
  s.roll = placed.angle;
}

// Example: for a 200x100 image with left=100, scale 1 and no center_h, x = 100 + 200*1*0.5 - 640 =
// -440, which puts the picture's left edge at design x 100. Without any edge, posX and posY are
// used directly as the offset of the centre from the stage centre.
Placed Place(const PlacementArgs& a, float w, float h) {
  Placed out;
  double sw = a.scaleW, sh = a.scaleH;
  // A width or height attribute overrides the scale only when the image size is known, so a
  // zero-size image never divides: width 400 on a 200-pixel image gives a scale of 2.
  if (PlacementGiven(a.width) && w > 0) sw = a.width / w;
  if (PlacementGiven(a.height) && h > 0) sh = a.height / h;
  double x = a.posX, y = a.posY;
  // Left takes precedence over right, and top over bottom; the second edge is read only when the
  // first is unset.
  if (PlacementGiven(a.left)) {
    x = a.left + w * sw * AnchorFactor(a.centerH.value_or(Anchor::Start)) - kStageHalfW;
  } else if (PlacementGiven(a.right)) {
    x = kStageHalfW - a.right + w * sw * AnchorFactor(a.centerH.value_or(Anchor::End));
  }
  if (PlacementGiven(a.top)) {
    y = a.top + h * sh * AnchorFactor(a.centerV.value_or(Anchor::Start)) - kStageHalfH;
  } else if (PlacementGiven(a.bottom)) {
    y = kStageHalfH - a.bottom + h * sh * AnchorFactor(a.centerV.value_or(Anchor::End));
  }
  out.x = static_cast<float>(x);
  out.y = static_cast<float>(y);
  out.scaleW = static_cast<float>(sw);
  out.scaleH = static_cast<float>(sh);
  out.angle = static_cast<float>(a.angle * kDegreesToRadians);
  return out;
}

// --- Standing-character names ------------------------------------------------------------

bool IsNamedCharacter(int character) { return (character >= 0 && character <= 10) || character == 99; }

int StandPoseDigit(std::string_view path) {
  // A folder such as "stand/" must not be taken for the name.
  const std::string_view file = sjis::LastPathComponent(path);
  // "st" is searched only in the last path component, and its first occurrence is used.
  const std::size_t st = sjis::Find(file, "st");
  if (st == std::string_view::npos) return -1;
  const std::size_t first = sjis::Find(file, "_", st + 2);
  if (first == std::string_view::npos) return -1;
  const std::size_t second = sjis::Find(file, "_", first + 1);
  // The bound check keeps file[second + 2] inside the name; -1 results when "st", either
  // underscore or the digit is missing.
  if (second == std::string_view::npos || second + 2 >= file.size()) return -1;
  const char c = file[second + 2];
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

std::string BaseStandName(std::string_view file, int character) {
  // Offset at which the last path component starts; starting the "st" search there skips folder
  // names that contain "st".
  const std::size_t name = file.size() - sjis::LastPathComponent(file).size();
  const std::size_t st = sjis::Find(file, "st", name);
  if (st == std::string_view::npos) return std::string(file);
  const std::size_t dot = sjis::FindLast(file, ".");
  // An extension after "st" is kept; otherwise ".sldt" is used. For character 3,
  // "chara/st03_01_02_B.png" becomes "chara/st03_00_00_B.png".
  const std::string_view ext = dot != std::string_view::npos && dot > st ? file.substr(dot) : std::string_view(".sldt");
  char base[32];
  std::snprintf(base, sizeof base, "st%02d_00_00_B", character);
  return std::string(file.substr(0, st)) + base + std::string(ext);
}

bool LookUpDiffPosition(const PictureSettings& settings, int character, int pose, int* x, int* y) {
  if (pose < 0) return false;
  const std::vector<double>* row = nullptr;
  // Characters 9 and 99 both read row 9, characters 0 to 8 read their own row, and every other
  // character reads the shared default list.
  const bool ownRow = (character >= 0 && character <= 9) || character == 99;
  if (character >= 0 && character <= 8) row = &settings.diffPosRows[static_cast<std::size_t>(character)];
  else if (ownRow) row = &settings.diffPosRows[9];
  else row = &settings.diffPosDefault;  // characters without a row of their own
  // Each pose takes two values, so pose 1 needs at least four entries, at indices 2 and 3.
  const std::size_t at = static_cast<std::size_t>(pose) * 2;
  if (at + 1 < row->size()) {
    *x = static_cast<int>((*row)[at]);
    *y = static_cast<int>((*row)[at + 1]);
    return true;
  }
  // A character's own row has four poses whose missing values read 0;
  // further poses, and the shared table, have only what they list.
  if (!ownRow || pose > 3) return false;
  *x = at < row->size() ? static_cast<int>((*row)[at]) : 0;
  *y = 0;
  return true;
}

// --- Event pictures -----------------------------------------------------------------------

std::optional<EventPart> ParseEcgEntry(std::string_view text) {
  // Example: "ev01a : 10, -5" gives name "ev01a", x 10, y -5 and layer 0. A missing or non-numeric
  // field keeps 0, and anything after a third comma is ignored.
  std::string t;
  for (const char c : text)
    if (c != ' ' && c != '\t') t += c;
  const std::size_t colon = sjis::Find(t, ":");
  if (colon == std::string::npos) return std::nullopt;
  EventPart part;
  part.name = StripPictureExtension(std::string_view(t).substr(0, colon));
  std::string_view rest = std::string_view(t).substr(colon + 1);
  int* fields[3] = {&part.x, &part.y, &part.layer};
  for (int i = 0; i < 3; ++i) {
    // For the last field, find returns npos and substr takes the rest of the text.
    const std::size_t comma = rest.find(',');
    LeadingInt(rest.substr(0, comma), fields[i]);
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  return part;
}

// "vg_12a" gives 12 and "vg05" gives 5. When "vg_" is present but not followed by a digit, the
// result is -1 without trying "vg".
int EventGroupOf(std::string_view file) {
  const std::string_view name = sjis::LastPathComponent(file);
  std::size_t at = sjis::Find(name, "vg_");
  std::size_t digits = at == std::string_view::npos ? std::string_view::npos : at + 3;
  if (digits == std::string_view::npos) {
    at = sjis::Find(name, "vg");
    digits = at == std::string_view::npos ? std::string_view::npos : at + 2;
  }
  if (digits == std::string_view::npos || digits >= name.size() || name[digits] < '0' || name[digits] > '9') return -1;
  int group = -1;
  LeadingInt(name.substr(digits), &group);
  return group;
}

std::string StripPictureExtension(std::string_view name) {
  if (EndsWith(name, ".sldt")) return std::string(name.substr(0, name.size() - 5));
  if (EndsWith(name, ".png")) return std::string(name.substr(0, name.size() - 4));
  return std::string(name);
}

// Slots whose part is empty or starts with "-" are skipped. A part starting with a digit indexes
// the group list ("2" selects the third entry). Any other part matches the first entry whose name
// equals it once extensions are stripped. The result can therefore be shorter than `slots`.
std::vector<EventPart> ResolveEventSlots(const std::vector<EventSlot>& slots, const std::vector<std::string>& group,
                                         std::string_view origin) {
  std::vector<EventPart> out;
  for (const EventSlot& slot : slots) {
    if (slot.part.empty() || slot.part[0] == '-') continue;
    std::optional<EventPart> entry;
    if (slot.part[0] >= '0' && slot.part[0] <= '9') {
      int index = -1;
      LeadingInt(slot.part, &index);
      if (index >= 0 && static_cast<std::size_t>(index) < group.size()) entry = ParseEcgEntry(group[static_cast<std::size_t>(index)]);
    } else {
      const std::string wanted = StripPictureExtension(slot.part);
      for (const std::string& text : group) {
        std::optional<EventPart> e = ParseEcgEntry(text);
        if (e && e->name == wanted) {
          entry = std::move(e);
          break;
        }
      }
    }
    if (!entry) {
      Trace("%s: event part %s is not in its group; skipped", std::string(origin).c_str(), LogText(slot.part).c_str());
      continue;
    }
    // A given position replaces both x and y; a given layer replaces only the layer.
    if (slot.posGiven) entry->x = slot.x, entry->y = slot.y;
    if (slot.layerGiven) entry->layer = slot.layer;
    out.push_back(std::move(*entry));
  }
  return out;
}

// All names come first, then all coordinates, both in parts order. "vg01.png" with parts a(0,0,1)
// and b(5,6,2) gives "vg01@a@b:0,0,1:5,6,2".
std::string GalleryRecordText(std::string_view picture, const std::vector<EventPart>& parts) {
  std::string out = StripPictureExtension(picture);
  for (const EventPart& p : parts) out += "@" + p.name;
  for (const EventPart& p : parts) {
    char buf[48];
    std::snprintf(buf, sizeof buf, ":%d,%d,%d", p.x, p.y, p.layer);
    out += buf;
  }
  return out;
}

std::string WriteGalleryRecord(script::C_FlagStore* flags, int group, const std::string& text) {
  if (!flags || group < 0) return {};
  // Probes n = 0, 1, 2, …; the loop ends only at a free flag, which is written, or at a flag that
  // already holds the same text, which also returns "".
  for (int n = 0;; ++n) {
    char name[40];
    std::snprintf(name, sizeof name, "S_PicShow_%d_%d", group, n);
    if (!flags->FlagExists(name)) {
      flags->SetString(script::FlagKind::System, name, text);
      return name;
    }
    // The same combination seen in an earlier game is not recorded twice:
    // the gallery would list it twice.
    if (flags->GetString(script::FlagKind::System, name) == text) return {};
  }
}

// --- The holders ---------------------------------------------------------------------------

C_ScenePictures::C_ScenePictures(LayerHost& host, C_SolidCharaSet* solids, const script::StageContext& stage)
    : host_(host), solids_(solids), stage_(stage) {
  // The executor reads the difference groups when it starts; a scene made
  // later takes them from there unless the scene sets its own.
  if (const script::C_EventMain* executor = stage_.executor) {
    settings_.ecgGroupCount = executor->executorSettings().ecgGroupCount;
    settings_.ecgDiffLists = executor->executorSettings().ecgDiffLists;
  }
  // Plain pages raised above standing characters take their draw key from this base, so it starts
  // from the solid set's own value.
  if (solids_) settings_.solidSequenceBase = solids_->settings().windowSequenceBase;
}

// The difference tables are replaced as a whole. A sequence base changes only when its key is
// present and not negative, otherwise it keeps its earlier value. The event groups are left
// untouched.
void C_ScenePictures::ApplySceneSettings(const script::SceneScriptSettings& s, bool baseStandCharaByForce) {
  settings_.baseStandCharaByForce = baseStandCharaByForce;
  settings_.diffPosRows = s.charaDiffPosRows;
  settings_.diffPosDefault = s.charaDiffPos;
  if (auto it = s.windowSequenceBase.find("BaseChara"); it != s.windowSequenceBase.end() && it->second >= 0) {
    settings_.plainSequenceBase = static_cast<unsigned>(it->second);
  }
  if (auto it = s.windowSequenceBase.find("SolidChara"); it != s.windowSequenceBase.end() && it->second >= 0) {
    settings_.solidSequenceBase = static_cast<unsigned>(it->second);
  }
}

// The layers are taken out of the host's draw list here, before the members that own them are
// destroyed after this body.
C_ScenePictures::~C_ScenePictures() {
  if (background_) host_.RemoveFromDrawList(background_.get());
  for (PlainPage& p : plain_) host_.RemoveFromDrawList(p.layer.get());
}

void C_ScenePictures::SetBackground(const std::string& file, float width, float height, float x, float y,
                                    float angle, std::uint32_t time) {
  // The background layer is created on first use and reused after that.
  if (!background_) background_ = std::make_unique<C_BaseCharaLayer>(host_);
  C_BaseCharaLayer& bg = *background_;
  // A transition still running ends where it would have ended before the
  // next one starts from it.
  if (bg.state(Which::Current).shown) bg.FinishNow();
  bg.CrossFadeTo(file, time);
  PictureState& s = bg.state(Which::Current);
  const float S = scale();
  // Example: width 1280 on a 1920-pixel image with S = 1.5 gives 1280 / 1920 * 1.5 = 1.0. A
  // negative size, or an unknown image size, keeps the natural size, which is S.
  s.scaleH = width >= 0 && s.imageWidth > 0 ? width / s.imageWidth * S : S;
  s.scaleV = height >= 0 && s.imageHeight > 0 ? height / s.imageHeight * S : S;
  s.x = x * S;
  s.y = y * S;
  // Pitch and yaw are cleared so that only the roll angle rotates the background.
  s.pitch = s.yaw = 0;
  s.roll = angle;
  // The file is recorded in the flag store so DeleteEvent can restore this background later.
  if (script::C_FlagStore* flags = stage_.flags) flags->SetString(script::FlagKind::Event, "E_SimpleEventBG", file);
}

void C_ScenePictures::ShowPlacedBackground(const std::string& file, const PlacementArgs& placement) {
  // Loaded at natural size and at the centre first, with a negative time treated as 0; the
  // placement below then overwrites the position and scale.
  SetBackground(file, -1, -1, 0, 0, 0, static_cast<std::uint32_t>(placement.time > 0 ? placement.time : 0));
  PictureState& s = background_->state(Which::Current);
  // A picture without a texture is only traced; its placement is still stored.
  if (!s.texture)
    Trace("%s: SimpleBG: picture %s cannot be shown", ScriptWhere(stage_.executor).c_str(), LogText(file).c_str());
  StorePlaced(s, Place(placement, s.imageWidth, s.imageHeight), scale());
}

void C_ScenePictures::ResizeBackground(float width, float height) {
  if (!background_) return;
  PictureState& s = background_->state(Which::Current);
  const float S = scale();
  // An axis whose image size is 0 keeps its current scale.
  if (s.imageWidth > 0) s.scaleH = width / s.imageWidth * S;
  if (s.imageHeight > 0) s.scaleV = height / s.imageHeight * S;
}

PlainPage* C_ScenePictures::Plain(int page, bool create) {
  // Pages outside 0 to 255 are refused; the refusal is traced only when creating.
  if (page < 0 || page >= kMaxPlainPages) {
    if (create) Trace("plain character page %d refused (0 to %d)", page, kMaxPlainPages - 1);
    return nullptr;
  }
  if (static_cast<std::size_t>(page) >= plain_.size()) {
    if (!create) return nullptr;
    // Creating page n also creates every missing lower page, so each layer's page number equals
    // its index.
    while (plain_.size() <= static_cast<std::size_t>(page)) {
      PlainPage p;
      p.layer = std::make_unique<C_BaseCharaLayer>(host_);
      p.layer->page = static_cast<int>(plain_.size());
      plain_.push_back(std::move(p));
    }
  }
  return &plain_[static_cast<std::size_t>(page)];
}

void C_ScenePictures::JoinDrawList(C_BaseCharaLayer* layer) {
  // Without a solid set, no layer joins a draw list here.
  if (solids_) solids_->scene().JoinDrawList(layer);
}

void C_ScenePictures::LoadPlain(int page, const std::string& file, std::uint32_t color, std::uint32_t time) {
  PlainPage* p = Plain(page, true);
  if (!p) return;
  C_BaseCharaLayer& l = *p->layer;
  l.ChangePicture(file);
  PictureState& s = l.state(Which::Current);
  s.shown = true;
  s.drawEnable = true;
  l.SetColor(color, time, Which::Current);
  // Cancels a pending removal, so FrameUpdate will not release the picture that was just loaded.
  p->deleting = false;
  // Plain characters stand behind the standing characters unless they are
  // raised above them.
  const unsigned base = p->upper ? settings_.solidSequenceBase + 1 : settings_.plainSequenceBase;
  // The ones digit is the page and the base fills the higher digits: page 3 with base 50 gives
  // 503; when raised with solid base 100, it gives 1013.
  l.drawKey = static_cast<unsigned>(page % 10) + 10 * base;
  // Out and in again: a page raised or lowered takes its new place.
  host_.RemoveFromDrawList(&l);
  JoinDrawList(&l);
}

void C_ScenePictures::DeletePlain(int page, std::uint32_t time) {
  PlainPage* p = Plain(page, false);
  // A missing or hidden page is ignored. Otherwise the page fades to alpha 0, and FrameUpdate
  // releases it once the fade ends.
  if (!p || !p->layer->state(Which::Current).shown) return;
  p->layer->FadeAlpha(0, time, Which::Current);
  p->deleting = true;
}

C_SolidCharaLayer* C_ScenePictures::Stand(int page) { return solids_ ? solids_->Page(page) : nullptr; }

StandRecord& C_ScenePictures::standRecord(int page) {
  // A negative page uses record 0. Records are added on demand, so a reference returned earlier
  // becomes invalid when a later call resizes the vector.
  const std::size_t at = page < 0 ? 0 : static_cast<std::size_t>(page);
  if (standRecords_.size() <= at) standRecords_.resize(at + 1);
  return standRecords_[at];
}

void C_ScenePictures::ShowEvent(const std::string& file, int group, const std::vector<EventPart>& parts,
                                std::uint32_t time) {
  if (!solids_) return;
  // Parts are composed lowest layer first, so a higher layer covers a lower.
  std::vector<EventPart> ordered = parts;
  // A stable sort keeps the slot order among parts that share a layer.
  std::stable_sort(ordered.begin(), ordered.end(), [](const EventPart& a, const EventPart& b) { return a.layer < b.layer; });
  SolidPartList list;
  for (const EventPart& p : ordered) {
    // Parts are stored without an extension, so the holder receives ".png" names; an empty list is
    // passed as null.
    list.names.push_back(p.name + ".png");
    list.positions.emplace_back(p.x, p.y);
  }
  const std::string model = EventModelName(file);
  C_SolidEventLayer& holder = solids_->event();
  holder.Load(model, list.names.empty() ? nullptr : &list, time);
  // Only the first three sub-layers are handled: those marked shown and not fading out are shown
  // and brought to colour 0xFFFFFFFF over `time`.
  for (int i = 0; i < static_cast<int>(holder.subLayers().size()) && i < 3; ++i) {
    if (!holder.subShown[i]) continue;
    C_SolidCharaLayer& sub = *holder.subLayers()[static_cast<std::size_t>(i)];
    if (sub.mesh(Which::Current).fadingOut) continue;
    sub.state(Which::Current).shown = true;
    sub.SetColor(0xFFFFFFFF, time, Which::Current);
  }
  eventFile_ = file;
  // The unsorted parts are kept for DumpJson, and any pending deletion is cancelled.
  eventParts_ = parts;
  eventDeleting_ = false;

  const std::string record = GalleryRecordText(file, parts);
  // The group must lie below ecgGroupCount. seenEvents_ stops this object from writing the same
  // record twice, and a record is added to it only after the group check has passed.
  if (group >= 0 && group < settings_.ecgGroupCount && seenEvents_.insert(record).second) {
    WriteGalleryRecord(stage_.flags, group, record);
  }
}

void C_ScenePictures::DeleteEvent(std::uint32_t time) {
  if (solids_) {
    C_SolidEventLayer& holder = solids_->event();
    for (auto& sub : holder.subLayers()) {
      if (sub->mesh(Which::Current).loaded()) sub->Delete(time);
    }
    // Only a holder that is shown needs FrameUpdate to hide it after its fades end.
    eventDeleting_ = holder.shown;
  }
  eventFile_.clear();
  eventParts_.clear();
  const script::C_FlagStore* flags = stage_.flags;
  // Without a stored background, or without a flag store, nothing is restored.
  const std::string bg = flags ? flags->GetString(script::FlagKind::Event, "E_SimpleEventBG") : std::string();
  if (bg.empty()) return;
  // The background comes back as SimpleBG shows it.
  PlacementArgs placement;
  // Clamped so that a large uint32 time does not become a negative int.
  placement.time = static_cast<int>(std::min<std::uint32_t>(time, 0x7FFFFFFF));
  ShowPlacedBackground(bg, placement);
}

bool C_ScenePictures::eventShown() const { return solids_ && solids_->event().shown; }

// With a solid set, this always returns 0. Otherwise pages are tried from the highest index down,
// and the first non-zero result ends the search.
int C_ScenePictures::PointerInput(const PointerState& pointer) {
  // Pages in the scene's open-window list get their input from that list.
  if (solids_) return 0;
  for (auto it = plain_.rbegin(); it != plain_.rend(); ++it) {
    const PictureState& s = it->layer->state(Which::Current);
    if (!s.shown || !it->layer->visible) continue;
    if (const int r = it->layer->PointerInput(pointer)) return r;
  }
  return 0;
}

int C_ScenePictures::FrameUpdate() {
  int busy = 0;
  if (background_) {
    background_->FrameUpdate();
    busy += background_->busyMask();
  }
  for (PlainPage& p : plain_) {
    C_BaseCharaLayer& l = *p.layer;
    l.FrameUpdate();
    // A deleted page is released once its fade has stopped: it is hidden, removed from the draw
    // list, and its busy mask recomputed so it adds nothing to this frame.
    if (p.deleting && !l.state(Which::Current).fade.running) {
      l.ReleasePicture(Which::Current);
      l.state(Which::Current).shown = false;
      p.deleting = false;
      host_.RemoveFromDrawList(&l);
      l.ComputeBusyMask();
    }
    // Pages that ignore animation waits are updated but do not count as busy.
    if (!p.ignoreAnimWait) busy += l.busyMask();
  }
  if (eventDeleting_ && solids_) {
    C_SolidEventLayer& holder = solids_->event();
    bool fading = false;
    // The holder is hidden only after every sub-layer has stopped fading.
    for (auto& sub : holder.subLayers()) fading = fading || sub->state(Which::Current).fade.running;
    if (!fading) {
      // The holder stops standing in for the characters once it is gone.
      holder.shown = false;
      for (bool& shown : holder.subShown) shown = false;
      eventDeleting_ = false;
    }
  }
  return busy;
}

void C_ScenePictures::FinishNow() {
  // Only the background and plain pages are finished; standing characters and the event holder are
  // not.
  if (background_) background_->FinishNow();
  for (PlainPage& p : plain_) p.layer->FinishNow();
}

std::string C_ScenePictures::DumpJson() const {
  // Falls back to 1 so that AppendState never divides by a zero or negative scale.
  const float S = host_.ScreenScale() > 0 ? host_.ScreenScale() : 1.0f;
  std::string out = "[";
  auto open = [&out](const char* kind) {
    // The array starts as "[", so every object except the first is preceded by a comma; each
    // caller closes its own object with "}".
    if (out.size() > 1) out += ',';
    out += "{\"kind\":\"";
    out += kind;
    out += '"';
  };
  if (background_ && background_->state(Which::Current).shown) {
    const PictureState& s = background_->state(Which::Current);
    open("background");
    out += ",\"file\":";
    AppendJsonString(out, LogText(s.name));
    AppendState(out, *background_, S);
    out += '}';
  }
  for (std::size_t i = 0; i < plain_.size(); ++i) {
    const PictureState& s = plain_[i].layer->state(Which::Current);
    if (!s.shown) continue;
    open("plain");
    out += ",\"page\":" + std::to_string(i) + ",\"file\":";
    AppendJsonString(out, LogText(s.name));
    AppendState(out, *plain_[i].layer, S);
    out += '}';
  }
  if (solids_) {
    auto& charas = const_cast<C_SolidCharaSet*>(solids_)->charas();
    for (std::size_t i = 0; i < charas.size(); ++i) {
      const C_SolidCharaLayer& l = *charas[i];
      // Standing pages that are not loaded, or that are fading out, are left out of the dump.
      if (!l.mesh(Which::Current).loaded() || l.mesh(Which::Current).fadingOut) continue;
      open("stand");
      out += ",\"page\":" + std::to_string(i) + ",\"file\":";
      AppendJsonString(out, LogText(l.modelName()));
      out += ",\"picture\":";
      AppendJsonString(out, LogText(l.composedKey()));
      out += ",\"vertices\":" + std::to_string(l.mesh(Which::Current).vertexCount);
      out += ",\"displaced\":";
      out += l.mesh(Which::Current).Displaced() ? "true" : "false";
      AppendState(out, l, S);
      out += '}';
    }
    // The event is listed only while the holder is shown and a file is remembered; its part names
    // are given in their original order.
    if (solids_->event().shown && !eventFile_.empty()) {
      open("event");
      out += ",\"file\":";
      AppendJsonString(out, LogText(eventFile_));
      out += ",\"parts\":[";
      for (std::size_t i = 0; i < eventParts_.size(); ++i) {
        if (i) out += ',';
        AppendJsonString(out, LogText(eventParts_[i].name));
      }
      out += "]}";
    }
  }
  out += ']';
  return out;
}

// --- Composition --------------------------------------------------------------------------

namespace {

// Presents a character layer to the composer; both draw paths call the layer's own Draw.
class LayerAdapter final : public ComposedLayer {
 public:
  explicit LayerAdapter(C_BaseCharaLayer* layer) : layer_(layer) {}
  int family() const override { return static_cast<int>(layer_->family); }
  void DrawLayer() override { layer_->Draw(); }
  void DrawThroughSprite() override { layer_->Draw(); }

 private:
  C_BaseCharaLayer* layer_;
};

class PictureScene final : public ComposedScene {
 public:
  // The overlays function is held by reference, so the scene must not outlive the caller's
  // function object. The open windows follow `list` order.
  PictureScene(C_GraphicsDevice& device, C_ScenePictures& pictures, const std::vector<C_BaseCharaLayer*>& list,
               const std::function<void()>& overlays)
      : device_(device), pictures_(pictures), overlays_(overlays) {
    if (pictures.background()) background_ = std::make_unique<LayerAdapter>(pictures.background());
    adapters_.reserve(list.size());
    for (C_BaseCharaLayer* l : list) adapters_.push_back(std::make_unique<LayerAdapter>(l));
    for (auto& a : adapters_) open_.push_back(a.get());
  }
  ComposedLayer* background() override { return background_.get(); }
  std::vector<ComposedLayer*>& openWindows() override { return open_; }
  void DrawOverlays() override {
    if (overlays_) overlays_();
  }
  bool eventHolderShown() const override { return pictures_.eventShown(); }
  void DrawEventHolder() override {
    C_SolidCharaSet* solids = pictures_.solids();
    if (!solids) return;
    // Sets a projection, clears target and depth to transparent, switches projection, draws the
    // holder with character states on, turns them off and ends redirection. Without a solid set,
    // nothing is drawn.
    device_.SetProjection(true, true);
    device_.Clear(platform::gfx::kClearTarget | platform::gfx::kClearDepth, 0x00000000);
    device_.SetProjection(true, false);
    device_.SetCharacterStates(true);
    solids->event().Draw();
    device_.SetCharacterStates(false);
    device_.EndRedirection(0xFFFFFFFF);
  }

 private:
  C_GraphicsDevice& device_;
  C_ScenePictures& pictures_;
  const std::function<void()>& overlays_;
  std::unique_ptr<LayerAdapter> background_;
  std::vector<std::unique_ptr<LayerAdapter>> adapters_;
  std::vector<ComposedLayer*> open_;
};

}  // namespace

void ComposeScenePictures(C_GraphicsDevice& device, C_ScenePictures& pictures,
                          const std::vector<C_BaseCharaLayer*>& openList, const std::function<void()>& overlays) {
  // The scene and its adapters exist only for this one ComposeScene call.
  PictureScene scene(device, pictures, openList, overlays);
  device.ComposeScene(scene);
}

std::string ScriptWhere(const script::C_EventMain* executor) {
  if (!executor || executor->currentFile.empty()) return "(no script)";
  return LogText(executor->currentFile) + " line " + std::to_string(executor->currentLine + 1);
}

}  // namespace serenade::render
