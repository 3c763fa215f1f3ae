#pragma once
// The scene's story pictures: one background, plain characters in numbered
// pages, standing characters (the pages of the scene's solid-character set)
// and the event picture (the set's event holder). The commands and Lua
// functions of this module address them through the stage context
// (StageContext::pictures); the helpers below turn script attributes into
// positions and sizes and resolve character and event-picture names.
//
// Wiring in a scene: build one C_ScenePictures over the layer host, the
// solid-character set and the stage context, put it in the context, and
// each frame
//   pictures.PointerInput(pointer)   // plain pages of a scene without an
//                                    // open-window list (none joined one)
//   pictures.FrameUpdate()           // background, plain pages, removals
//   solids.FrameUpdate()             // standing characters, event holder
// and compose the frame with ComposeScenePictures (or the scene's own
// composition: background first, then the open-window list in order).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "render/device.h"
#include "layers/layer.h"
#include "script/stage_context.h"
#include "solid/solid_scene.h"

namespace serenade::script {
class CommandTable;
class CommandArgs;
class LuaApi;
struct SceneScriptSettings;
}  // namespace serenade::script

namespace serenade::render {

// --- Placement ------------------------------------------------------------------

// An edge or size attribute that was not given.
inline constexpr double kUnsetPlacement = -99999;
inline bool PlacementGiven(double v) { return v >= -99998; }

enum class Anchor { Start, Centre, End };  // left/top, centre, right/bottom
// First letter "-", "L", "l" (vertical "T", "t") = start; "1", "R", "r"
// (vertical "B", "b") = end; anything else the centre.
Anchor AnchorFromText(std::string_view text, bool vertical);

struct PlacementArgs {
  double left = kUnsetPlacement, right = kUnsetPlacement;
  double top = kUnsetPlacement, bottom = kUnsetPlacement;
  double posX = 0, posY = 0;
  bool posXGiven = false, posYGiven = false;
  double scaleW = 1, scaleH = 1;
  bool scaleWGiven = false, scaleHGiven = false;
  double width = kUnsetPlacement, height = kUnsetPlacement;
  std::optional<Anchor> centerH, centerV;
  double angle = 0;  // degrees
  bool angleGiven = false;
  int time = 0;
};
PlacementArgs ReadPlacement(const script::CommandArgs& args);

// Design pixels from the stage centre, design scales, radians.
struct Placed {
  float x = 0, y = 0;
  float scaleW = 1, scaleH = 1;
  float angle = 0;
};
// The picture's centre and scale on the 1280 x 720 stage for a picture of
// w x h image pixels.
Placed Place(const PlacementArgs& args, float w, float h);
// Stores a placement in a picture state, in screen units (scale S).
void StorePlaced(PictureState& s, const Placed& placed, float S);

// --- Standing-character names ------------------------------------------------------

// Characters that have a presence flag and a base picture: 0 to 10 and 99.
bool IsNamedCharacter(int character);
// The digit of the pose: the second character after the second "_" that
// follows "st" ("st03_01_02_B.sldt" -> 2); -1 when there is none.
int StandPoseDigit(std::string_view file);
// "…/st03_01_02_B.sldt" -> "…/st03_00_00_B.sldt" (the character's base).
std::string BaseStandName(std::string_view file, int character);

// --- Settings ------------------------------------------------------------------------

struct PictureSettings {
  bool baseStandCharaByForce = false;  // g_BaseStandCharaByForce
  // Difference positions: rows 0-8 from g_CharaDiffPosChara00..08, row 9
  // from ..99; each a flat list x0, y0, x1, y1, ...
  std::array<std::vector<double>, 10> diffPosRows;
  // g_CharaDiffPos: the positions of characters without a row (10 to 14).
  std::vector<double> diffPosDefault;
  // g_ECG_GroupCount and g_ECGdiffList_vg%02d.
  int ecgGroupCount = 80;
  std::vector<std::vector<std::string>> ecgDiffLists;
  // g_Lua_WindowSequenceBase_BaseChara and _SolidChara.
  unsigned plainSequenceBase = 50;
  unsigned solidSequenceBase = 100;
};

// The difference position of a character and pose; false when the tables
// have none (the character is then loaded without its difference part).
bool LookUpDiffPosition(const PictureSettings& settings, int character, int pose, int* x, int* y);

// --- Event pictures ----------------------------------------------------------------------

struct EventPart {
  std::string name;  // without extension
  int x = 0, y = 0, layer = 0;
};
// One entry of a difference group: "name:x,y,layer", tabs and spaces
// removed first. nullopt when it has no ":".
std::optional<EventPart> ParseEcgEntry(std::string_view text);
// The number after "vg_", else after "vg"; -1 when there is none.
int EventGroupOf(std::string_view file);
// The name without a trailing ".sldt" or ".png".
std::string StripPictureExtension(std::string_view name);

// A difference slot as the command gives it.
struct EventSlot {
  std::string part;  // empty: slot not given
  bool posGiven = false;
  int x = 0, y = 0;
  bool layerGiven = false;
  int layer = 0;
};
// The parts of the slots that resolve in the group's list, in slot order.
std::vector<EventPart> ResolveEventSlots(const std::vector<EventSlot>& slots, const std::vector<std::string>& group,
                                         std::string_view origin);
// "picture@part1@part2:x,y,l:x,y,l".
std::string GalleryRecordText(std::string_view picture, const std::vector<EventPart>& parts);
// Stores the record in the first free "S_PicShow_<group>_<n>" of the flag
// store unless a flag of the group already holds the same text. Returns
// the flag name written, or "" when nothing was written (no store, no
// group).
std::string WriteGalleryRecord(script::C_FlagStore* flags, int group, const std::string& text);

// --- The holders ---------------------------------------------------------------------------

struct PlainPage {
  std::unique_ptr<C_BaseCharaLayer> layer;
  bool upper = false;
  bool ignoreAnimWait = false;
  bool deleting = false;
};

// What the scene remembers of a standing-character page's last load.
struct StandRecord {
  std::string file, diff;
  int difX = 0, difY = 0;
  float scaleW = 0, scaleH = 0;
};

class C_ScenePictures {
 public:
  // `solids` may be null: standing characters and the event picture then
  // do nothing. `stage` is the context of the scene the pictures belong to
  // (its flags and executor); it outlives them.
  C_ScenePictures(LayerHost& host, C_SolidCharaSet* solids, const script::StageContext& stage);
  ~C_ScenePictures();
  C_ScenePictures(const C_ScenePictures&) = delete;
  C_ScenePictures& operator=(const C_ScenePictures&) = delete;

  void SetSettings(PictureSettings settings) { settings_ = std::move(settings); }
  // The difference positions and sequence bases of scriptSettings.lua and
  // the start-up value g_BaseStandCharaByForce (the event groups come from
  // the executor, which reads them when it starts).
  void ApplySceneSettings(const script::SceneScriptSettings& settings, bool baseStandCharaByForce);
  const PictureSettings& settings() const { return settings_; }
  LayerHost& host() { return host_; }
  C_SolidCharaSet* solids() { return solids_; }
  float scale() const { return host_.ScreenScale(); }

  // --- Background ---
  C_BaseCharaLayer* background() { return background_.get(); }
  // ScSetBG: width / height of 0 or more size the picture; x, y in design
  // pixels; angle in radians. Writes E_SimpleEventBG.
  void SetBackground(const std::string& file, float width, float height, float x, float y, float angle,
                     std::uint32_t time);
  void ResizeBackground(float width, float height);
  // SimpleBG: the background placed by placement attributes (none given:
  // centred, at its natural size). DeleteEvent brings the background back
  // the same way.
  void ShowPlacedBackground(const std::string& file, const PlacementArgs& placement);

  // --- Plain characters ---
  // Page n; with `create`, pages up to n are made (empty).
  PlainPage* Plain(int page, bool create);
  int plainCount() const { return static_cast<int>(plain_.size()); }
  // Loads the page's picture with a fade-in and joins the draw list.
  void LoadPlain(int page, const std::string& file, std::uint32_t color, std::uint32_t time);
  void DeletePlain(int page, std::uint32_t time);

  // --- Standing characters ---
  C_SolidCharaLayer* Stand(int page);
  StandRecord& standRecord(int page);

  // --- Event picture ---
  // Loads the event picture with its parts (resolved) and records it for
  // the gallery. `group` -1: no gallery record.
  void ShowEvent(const std::string& file, int group, const std::vector<EventPart>& parts, std::uint32_t time);
  void DeleteEvent(std::uint32_t time);
  bool eventShown() const;
  const std::string& eventFile() const { return eventFile_; }
  const std::vector<EventPart>& eventParts() const { return eventParts_; }

  // --- Scene switches ---
  bool clickableJumpState = false;  // saved with the game

  // --- Per frame ---
  // Plain pages join the scene's open-window list (through the solid set's
  // scene) and take pointer input there; only without a solid set does
  // this pass them the pointer, topmost first.
  int PointerInput(const PointerState& pointer);
  // Busy mask sum of the background and the plain pages (pages that ignore
  // animation waits excluded).
  int FrameUpdate();
  void FinishNow();
  // Every picture this module holds, for the automation dump: a JSON array
  // (UTF-8 names, design units).
  std::string DumpJson() const;

 private:
  void JoinDrawList(C_BaseCharaLayer* layer);

  LayerHost& host_;
  C_SolidCharaSet* solids_;
  const script::StageContext& stage_;
  PictureSettings settings_;
  std::unique_ptr<C_BaseCharaLayer> background_;
  std::vector<PlainPage> plain_;
  std::vector<StandRecord> standRecords_;
  std::string eventFile_;
  std::vector<EventPart> eventParts_;
  std::set<std::string> seenEvents_;
  bool eventDeleting_ = false;
  std::uint32_t eventDeleteTime_ = 0;
};

// Composes a frame the way the scene does: the background through the
// capture target, then `openList` in order, each family in its mode, the
// event holder in place of the first character while it is shown, then
// `overlays` (the windows drawn above every open window) in the 2D mode.
void ComposeScenePictures(C_GraphicsDevice& device, C_ScenePictures& pictures,
                          const std::vector<C_BaseCharaLayer*>& openList,
                          const std::function<void()>& overlays = {});

// "file line N" of the running script line, for trace lines.
std::string ScriptWhere(const script::C_EventMain* executor);

namespace picture {
void registerCommands(script::CommandTable& table);
void registerLuaFunctions(script::LuaApi& api);
}  // namespace picture

}  // namespace serenade::render
