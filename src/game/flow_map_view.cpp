// The scene's flow map: its layer and its ties to the running game (see
// flow_map_view.h).
#include "game/flow_map_view.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/json.h"
#include "base/trace.h"
#include "render/device.h"
#include "render/matrix.h"
#include "render/texture_fact.h"
#include "script/event_main.h"
#include "script/flag_store.h"
#include "script/lua_host.h"
#include "script/stage_context.h"
#include "window/window_set.h"

namespace serenade::game {
namespace {

namespace gfx = platform::gfx;
using render::operator*;

// These are the texture names Hold asks the factory for, and the Lua global that JumpCost calls.
constexpr char kBackgroundPicture[] = "flow_map.png";
constexpr char kPartsPicture[] = "parts_flowmap.png";
constexpr char kCostFunction[] = "GetNeedFortuneValueMoveFlowPoint";

// parts_flowmap.png: 64 x 64 cells in one row: the point off, on, on2, the
// ring over the current point, the ring over the armed point, and the line
// piece (stretched along each travelled connection).
constexpr float kCell = 64.0f;
// A cell index times kCell gives that cell's left edge in the parts picture; the line piece, for
// example, starts at 5 × 64 = 320.
constexpr int kCellOff = 0, kCellOn = 1, kCellOn2 = 2, kCellCurrent = 3, kCellArmed = 4, kCellLine = 5;
constexpr float kLineWidth = 12.0f;
// This is the layer's drawKey, which places it above the story's windows and below the 1,000,000
// group.
constexpr unsigned kFlowMapDrawKey = 9999990;

// "_sep<n>" in a picture name: the picture holds n frames side by side.
int FramesOf(const char* name) {
  // For "btn_sep3.png", atoi reads "3.png" and gives 3. A missing "_sep", a zero or a non-digit
  // all give 1 frame.
  const char* sep = std::strstr(name, "_sep");
  if (!sep) return 1;
  const int n = std::atoi(sep + 4);
  return n > 0 ? n : 1;
}

// on maps to cell 1 and on2 to cell 2. Every other state, hidden ones included, maps to the off
// cell.
int PartOfState(int state) {
  switch (state) {
    case kFlowOn: return kCellOn;
    case kFlowOn2: return kCellOn2;
    default: return kCellOff;
  }
}

// A point is drawn when it is neither absent nor hidden.
bool Drawn(const FlowPoint& p) { return p.state > kFlowHidden && p.state != kFlowOnAndHidden; }

}  // namespace

// --- the layer --------------------------------------------------------------------

C_FlowMapLayer::C_FlowMapLayer(render::LayerHost& host, C_SceneFlowMap& owner)
    : C_BaseCharaLayer(host), owner_(owner) {
  family = render::LayerFamily::Picture;
  fixed = true;
  // Over every window of the story, under the dialogs and the history
  // (their group is 1,000,000).
  drawKey = kFlowMapDrawKey;
  // A picture the factory lacks leaves its Picture empty. Every draw below skips an empty one.
  Hold(background_, kBackgroundPicture);
  Hold(parts_, kPartsPicture);
  for (std::size_t i = 0; i < std::size(kFlowMapButtons); ++i) {
    render::C_GraphicsDevice* device = host_.device();
    // The buttons are optional: a game without one has none to show.
    int width = 0, height = 0;
    // ImageInfo is asked first, so an absent button is skipped without Hold's "not found" trace.
    if (device && device->textures() && device->textures()->ImageInfo(kFlowMapButtons[i].picture, &width, &height))
      Hold(buttons_[i], kFlowMapButtons[i].picture);
  }
}

C_FlowMapLayer::~C_FlowMapLayer() {
  Release(background_);
  Release(parts_);
  for (Picture& b : buttons_) Release(b);
}

// Zero texture sizes become 1 and non-positive ratios become 1. This keeps the UV divisions in
// DrawPart away from zero.
void C_FlowMapLayer::Hold(Picture& picture, const std::string& name) {
  render::C_GraphicsDevice* device = host_.device();
  render::C_TextureFact* factory = device ? device->textures() : nullptr;
  if (!factory) return;
  render::TextureEntry* entry = factory->GetTexture(name);
  if (!entry) {
    Trace("flow map: picture %s not found", LogText(name).c_str());
    return;
  }
  picture.name = name;
  picture.texture = entry->texture.get();
  picture.imageWidth = entry->size.imageWidth;
  picture.imageHeight = entry->size.imageHeight;
  picture.textureWidth = entry->size.textureWidth ? entry->size.textureWidth : 1.0f;
  picture.textureHeight = entry->size.textureHeight ? entry->size.textureHeight : 1.0f;
  picture.ratioX = entry->size.ratioX > 0 ? entry->size.ratioX : 1.0f;
  picture.ratioY = entry->size.ratioY > 0 ? entry->size.ratioY : 1.0f;
}

void C_FlowMapLayer::Release(Picture& picture) {
  // ReleaseTexture is called only for a picture Hold filled. Resetting it afterwards makes a
  // second Release do nothing.
  if (picture.texture) {
    render::C_GraphicsDevice* device = host_.device();
    if (render::C_TextureFact* factory = device ? device->textures() : nullptr) factory->ReleaseTexture(picture.name);
  }
  picture = Picture();
}

// This undoes Draw's scaling. A screen coordinate is divided by the device's screen scale and then
// by the map zoom.
float C_FlowMapLayer::ToMapX(float screenX) const { return screenX / host_.ScreenScale() / viewScale(); }
float C_FlowMapLayer::ToMapY(float screenY) const { return screenY / host_.ScreenScale() / viewScale(); }

// Coordinates are centred in a 1280 × 720 design space, matching the background drawn at (0,0).
// Buttons without a texture take no room. For example, if button 0's picture is 192 wide with
// "_sep2", its width is 96, its centre x is 624 − 48 = 576, and the next button's right edge
// becomes 624 − 104 = 520.
C_FlowMapLayer::ButtonPlace C_FlowMapLayer::PlaceOf(std::size_t i) const {
  // A row along the top right corner, the first button rightmost.
  ButtonPlace place;
  place.frames = FramesOf(kFlowMapButtons[i].picture);
  float right = 640.0f - 16.0f;
  for (std::size_t k = 0; k <= i; ++k) {
    const Picture& b = buttons_[k];
    if (!b.texture) continue;
    const float width = b.imageWidth / static_cast<float>(FramesOf(kFlowMapButtons[k].picture));
    if (k == i) {
      place.width = width;
      place.height = b.imageHeight;
      place.x = right - width / 2;
      place.y = -360.0f + 16.0f + b.imageHeight / 2;
    }
    right -= width + 8.0f;
  }
  return place;
}

void C_FlowMapLayer::DrawPart(const Picture& picture, float srcLeft, float srcTop, float srcWidth, float srcHeight,
                              float x, float y, float width, float height, float angle, std::uint32_t color) {
  render::C_GraphicsDevice* device = host_.device();
  // Nothing is drawn without a device or texture, or when the size is zero or negative.
  if (!device || !picture.texture || width <= 0 || height <= 0) return;
  gfx::DrawState st = device->renderState();
  // Colour is blended by the source alpha and destination alpha adds up. The texture is multiplied
  // by color, which is how the tints below take effect.
  st.blend = true;
  st.separateAlpha = true;
  st.srcColor = gfx::Blend::SrcAlpha, st.dstColor = gfx::Blend::InvSrcAlpha;
  st.srcAlpha = gfx::Blend::One, st.dstAlpha = gfx::Blend::One;
  st.colorOp = gfx::ColorOp::TextureTimesFactor;
  st.alphaOp = gfx::AlphaOp::TextureTimesFactor;
  st.textureFactor = color;
  st.cull = gfx::Cull::None;
  const float scale = device->screenScale();
  // A unit quad is scaled to the size in device pixels, rotated about z by angle, and moved to its
  // centre. The −0.5 shifts it by half a device pixel.
  const render::Matrix world = render::MatrixScaling(width * scale, height * scale, 1) *
                               render::MatrixRotationYawPitchRoll(0, 0, angle) *
                               render::MatrixTranslation(x * scale - 0.5f, y * scale - 0.5f, 0);
  // The source rectangle is in image pixels and becomes UVs through the ratio and texture size.
  // For the line cell with ratio 1 and a 512-wide texture, u0 = 320/512 = 0.625 and u1 = 0.75.
  const float u0 = srcLeft / picture.ratioX / picture.textureWidth;
  const float v0 = srcTop / picture.ratioY / picture.textureHeight;
  const float u1 = (srcLeft + srcWidth) / picture.ratioX / picture.textureWidth;
  const float v1 = (srcTop + srcHeight) / picture.ratioY / picture.textureHeight;
  const gfx::Vertex quad[4] = {{-0.5f, -0.5f, 0.1f, 0xFFFFFFFF, u0, v0},
                               {-0.5f, 0.5f, 0.1f, 0xFFFFFFFF, u0, v1},
                               {0.5f, -0.5f, 0.1f, 0xFFFFFFFF, u1, v0},
                               {0.5f, 0.5f, 0.1f, 0xFFFFFFFF, u1, v1}};
  device->device().Draw(st, picture.texture, world * device->viewProjection(), gfx::Primitive::TriangleStrip, quad,
                        4);
}

void C_FlowMapLayer::Draw() {
  const C_FlowMapSet* set = owner_.set();
  if (!set || !set->shown || set->closing || set->hiddenTemporarily) return;
  render::C_GraphicsDevice* device = host_.device();
  if (!device) return;
  // Only depth is cleared, so whatever lies beneath stays visible until the background covers it.
  device->Clear(gfx::kClearDepth, 0);
  if (background_.texture)
    DrawPart(background_, 0, 0, background_.imageWidth, background_.imageHeight, 0, 0, 1280, 720, 0, 0xFFFFFFFF);
  const float zoom = viewScale();
  // Travelled connections between points that are drawn, once per pair.
  if (parts_.texture) {
    for (const FlowPoint& p : set->points()) {
      if (!Drawn(p)) continue;
      for (std::int16_t other : p.connections) {
        const FlowPoint* q = set->Find(other);
        // A line is drawn only from the lower id of a pair, so each connection appears once. A
        // point connected to itself yields length 0 and is skipped below.
        if (!q || !Drawn(*q) || q->id < p.id || !set->Travelled(p.id, q->id)) continue;
        // For p at (0,0), q at (30,40) and zoom 1, the piece is 50 long, centred at (15,20), and
        // turned by atan2(40,30) ≈ 0.93 rad.
        const float dx = (q->x - p.x) * zoom, dy = (q->y - p.y) * zoom;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length <= 0) continue;
        DrawPart(parts_, kCellLine * kCell, 0, kCell, kCell, (p.x + q->x) / 2 * zoom, (p.y + q->y) / 2 * zoom,
                 length, kLineWidth * zoom, std::atan2(dy, dx), 0xFFFFFFFF);
      }
    }
    // The armed point is worked out once per frame from the owner's clock.
    const int armed = set->ArmedId(owner_.Now());
    for (const FlowPoint& p : set->points()) {
      if (!Drawn(p)) continue;
      const float x = p.x * zoom, y = p.y * zoom;
      // The point under the pointer is drawn at full white and the others slightly dimmed.
      const std::uint32_t tint = p.id == set->hoveredId() ? 0xFFFFFFFF : 0xFFE8E8E8;
      // Draw order: the state cell first, then the current ring, then the armed ring on top.
      DrawPart(parts_, static_cast<float>(PartOfState(p.state)) * kCell, 0, kCell, kCell, x, y, p.width * zoom,
               p.height * zoom, 0, tint);
      if (p.id == set->currentId())
        DrawPart(parts_, kCellCurrent * kCell, 0, kCell, kCell, x, y, p.width * zoom, p.height * zoom, 0, 0xFFFFFFFF);
      if (p.id == armed)
        DrawPart(parts_, kCellArmed * kCell, 0, kCell, kCell, x, y, p.width * zoom, p.height * zoom, 0, 0xFFFFFFFF);
    }
  }
  if (!set->closing) {
    for (std::size_t i = 0; i < std::size(kFlowMapButtons); ++i) {
      const Picture& b = buttons_[i];
      if (!b.texture) continue;
      const ButtonPlace place = PlaceOf(i);
      // The second frame shows hover, and only for pictures that have more than one frame.
      const int frame = (static_cast<int>(i) == hoveredButton_ && place.frames > 1) ? 1 : 0;
      DrawPart(b, static_cast<float>(frame) * place.width, 0, place.width, place.height, place.x, place.y,
               place.width, place.height, 0, 0xFFFFFFFF);
    }
  }
}

// Returns 1 when the press belongs to the map and 0 otherwise. Nothing is taken while the map is
// not on screen.
int C_FlowMapLayer::PointerInput(const render::PointerState& pointer) {
  C_FlowMapSet* set = owner_.set();
  if (!set || !set->shown || set->closing || set->hiddenTemporarily) return 0;
  const float scale = host_.ScreenScale();
  const float designX = pointer.x / scale, designY = pointer.y / scale;
  // This is cleared on every call, so hover lasts only while the pointer stays over a button.
  hoveredButton_ = -1;
  for (std::size_t i = 0; i < std::size(kFlowMapButtons); ++i) {
    if (!buttons_[i].texture) continue;
    const ButtonPlace place = PlaceOf(i);
    // A hit means the pointer is within half the button's width and half its height of its centre.
    if (std::fabs(designX - place.x) * 2 < place.width && std::fabs(designY - place.y) * 2 < place.height) {
      hoveredButton_ = static_cast<int>(i);
      if (pointer.leftPressed) {
        owner_.NotePressTaken();
        owner_.RunButton(kFlowMapButtons[i].label);
        return 1;
      }
      // Hovering a button ends the call here, so the point beneath it gets no pointer update.
      return 0;
    }
  }
  // When the set is not interactive, points take neither hover nor presses.
  if (!set->Interactive()) return 0;
  const int id = set->PointAt(ToMapX(pointer.x), ToMapY(pointer.y));
  // Called on every move, with id possibly naming no point, so hover and arming can follow the
  // pointer.
  set->Pointer(id, pointer.leftPressed, owner_.Now());
  if (!pointer.leftPressed) return 0;
  // The map covers the screen: a press on it is the map's, point or not.
  owner_.NotePressTaken();
  return 1;
}

// --- the scene's map --------------------------------------------------------------

C_SceneFlowMap::C_SceneFlowMap(render::LayerHost& host, const script::StageContext& stage, LayoutLoader loader)
    : host_(host), stage_(stage), loader_(std::move(loader)) {}

// Removes the layer from the window list before it is destroyed.
C_SceneFlowMap::~C_SceneFlowMap() { LeaveOpenList(); }

void C_SceneFlowMap::JoinOpenList() {
  if (stage_.windows && layer_) stage_.windows->MoveToEnd(layer_.get());
}

void C_SceneFlowMap::LeaveOpenList() {
  if (stage_.windows && layer_) stage_.windows->RemoveFromOpenList(layer_.get());
}

void C_SceneFlowMap::Declare() {
  if (!stage_.flags) return;
  // The old layer leaves the open list and is destroyed before the old set is replaced. The new
  // layer then joins the list on top.
  LeaveOpenList();
  layer_.reset();
  set_ = std::make_unique<C_FlowMapSet>(loader_(), *stage_.flags, *this);
  layer_ = std::make_unique<C_FlowMapLayer>(host_, *this);
  JoinOpenList();
}

void C_SceneFlowMap::DeclareAgainAfterLoad() {
  Declare();
  // A map declared again after a load stays hidden until ShowFlowMapTemporary.
  if (set_) set_->hiddenTemporarily = true;
}

void C_SceneFlowMap::ShowTemporary() {
  if (!set_) return;
  set_->hiddenTemporarily = false;
  JoinOpenList();  // on top of what opened since
}

void C_SceneFlowMap::HideTemporary() {
  if (set_) set_->hiddenTemporarily = true;
}

// Returns 0 when there is no Lua host, no call, or the function is not defined; that last case is
// traced only once. It returns −1 when the call fails or gives something other than a number, and
// otherwise the function's number.
double C_SceneFlowMap::JumpCost(int fromId, int toId) {
  script::C_EventMain* executor = stage_.executor;
  script::C_LuaHost* lua = executor ? executor->host() : nullptr;
  if (!lua) return 0;
  lua_State* T = lua->BeginCall(kCostFunction);
  if (!T) return 0;
  // EndCall is paired with BeginCall on this path.
  if (!lua_isfunction(T, -1)) {
    lua->EndCall();
    if (!costFunctionMissingTraced_) Trace("flow map: %s is not defined; jumps cost 0", kCostFunction);
    costFunctionMissingTraced_ = true;
    return 0;
  }
  lua_pushnumber(T, fromId);
  lua_pushnumber(T, toId);
  std::string error;
  // The call takes two arguments, from and to, and returns one result.
  if (!lua->FinishCall(2, 1, &error)) {
    Trace("flow map: %s(%d, %d): %s", kCostFunction, fromId, toId, LogText(error).c_str());
    return -1;
  }
  const double cost = lua_type(T, -1) == LUA_TNUMBER ? lua_tonumber(T, -1) : -1;
  lua->EndCall();
  return cost;
}

void C_SceneFlowMap::JumpTo(std::string_view file, std::string_view label) {
  if (script::C_EventMain* executor = stage_.executor) executor->Jump(file, label);
}

// Buttons jump to their label in the flow map's own script.
void C_SceneFlowMap::RunButton(const char* label) { JumpTo(kFlowMapScript, label); }

std::string C_SceneFlowMap::DumpJson() const {
  // With no declared set, the whole dump is the JSON literal null.
  if (!set_) return "null";
  const C_FlowMapSet& s = *set_;
  std::string out = "{\"shown\":";
  // "shown" here combines the same three flags that Draw checks.
  out += s.shown && !s.hiddenTemporarily && !s.closing ? "true" : "false";
  out += ",\"closing\":";
  out += s.closing ? "true" : "false";
  out += ",\"clickable\":";
  out += s.clickable ? "true" : "false";
  out += ",\"current\":" + std::to_string(s.currentId());
  out += ",\"last\":" + std::to_string(s.lastId());
  out += ",\"hovered\":" + std::to_string(s.hoveredId());
  out += ",\"armed\":" + std::to_string(s.ArmedId(host_.Now()));
  out += ",\"info\":" + JsonText(s.infoCaption());
  out += ",\"lastRoute\":{\"distance\":" + std::to_string(s.lastRouteDistance) + ",\"points\":[";
  // Route ids are written comma-separated, with no comma before the first.
  for (std::size_t i = 0; i < s.lastRoute.size(); ++i) out += (i ? "," : "") + std::to_string(s.lastRoute[i]);
  out += "]},\"points\":[";
  bool first = true;
  for (const FlowPoint& p : s.points()) {
    out += first ? "" : ",";
    first = false;
    out += "{\"id\":" + std::to_string(p.id) + ",\"title\":" + JsonText(p.title) +
           ",\"state\":" + std::to_string(p.state) + ",\"stateName\":\"" + FlowStateName(p.state) + "\"}";
  }
  out += "]}";
  return out;
}

}  // namespace serenade::game
