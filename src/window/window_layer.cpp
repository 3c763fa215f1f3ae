/*
 * Runs a game text window as a drawable layer, from its frame and typed text to its message cursor
 * and clickable links. Setup resets and sizes a window, and SetTextArea allocates an RGBA text
 * picture. Each Update, AdvanceText has the typist paint into that picture, and Draw uploads it to
 * a texture and draws it over the frame. Frames whose picture name contains win_h.png are drawn as
 * nine-slice quads, using margins read from a matching .tip.lua script. Windows can form
 * parent/child links: children follow their parent each Update, and all links are cut when a
 * window is destroyed.
 */
#include "window/window_layer.h"

#include <algorithm>
#include <cmath>

#include "archive/archive.h"
#include "base/sjis.h"
#include "base/trace.h"
#include "render/device.h"
#include "script/flag_store.h"
#include "script/lua_host.h"
#include "script/settings_script.h"
#include "window/window_set.h"

namespace serenade::window {

namespace gfx = platform::gfx;
using render::PictureState;
using render::Which;

namespace {

constexpr int kMaxAreaSide = 4096;  // a text picture larger than this is refused

// A textured draw in pixel space over the current target: source-alpha
// colour blending, texture x vertex colour, no depth, no culling. Frames and
// text differ only in how the destination's alpha accumulates.
gfx::DrawState PixelDrawState(render::C_GraphicsDevice& gd, gfx::Blend dstAlpha) {
  // Starts from the device's current state, so anything not overridden below is inherited from
  // whatever was last set.
  gfx::DrawState st = gd.renderState();
  st.blend = true;
  st.separateAlpha = true;
  st.srcColor = gfx::Blend::SrcAlpha;
  st.dstColor = gfx::Blend::InvSrcAlpha;
  st.srcAlpha = gfx::Blend::One;
  st.dstAlpha = dstAlpha;
  st.colorOp = gfx::ColorOp::TextureTimesVertex;
  st.alphaOp = gfx::AlphaOp::TextureTimesVertex;
  st.cull = gfx::Cull::None;
  st.depthTest = false;
  return st;
}

// "S_MessageTransparentRate", 0.8 until the player's settings are written.
float TransparentRate(const script::C_FlagStore* flags) {
  // Falls back to 0.8 when there is no flag store, or the key exists neither as a number nor as a
  // string.
  if (!flags || !flags->HasNumber(script::FlagKind::System, "S_MessageTransparentRate")) {
    if (flags && flags->HasString(script::FlagKind::System, "S_MessageTransparentRate"))
      return static_cast<float>(flags->GetNumber(script::FlagKind::System, "S_MessageTransparentRate"));
    return 0.8f;
  }
  return static_cast<float>(flags->GetNumber(script::FlagKind::System, "S_MessageTransparentRate"));
}

// Colours are packed with alpha in the top byte, so 0x00FFFFFF is white at zero alpha.
std::uint32_t Alpha(std::uint32_t color) { return color >> 24; }

// Scales each 8-bit channel by its factor and clamps to 0..255. For example, 0xFF808080 with a =
// 0.8 and r = g = b = 1 gives alpha 204 (0xCC) and keeps 0x80 in each colour channel.
std::uint32_t ApplyMultipliers(std::uint32_t color, float a, float r, float g, float b) {
  auto channel = [&](int shift, float k) {
    const float v = static_cast<float>((color >> shift) & 0xFF) * k;
    return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 255.0f)) << shift;
  };
  return channel(24, a) | channel(16, r) | channel(8, g) | channel(0, b);
}

}  // namespace

// --- Frame definitions -----------------------------------------------------------

FrameDefinition ReadFrameDefinition(const std::string& imageName, float scale) {
  FrameDefinition def;
  // Turns "frame.png" into "frame.tip.lua". A name without ".png" gets the suffix appended to the
  // whole name.
  const std::size_t dot = sjis::FindLast(imageName, ".png");
  const std::string tip = (dot == std::string::npos ? imageName : imageName.substr(0, dot)) + ".tip.lua";
  const archive::C_Archive* files = archive::FileLayer();
  std::optional<ByteBuffer> data = files ? files->ReadFile(tip) : std::nullopt;
  FrameDefinition read;
  bool complete = false;
  if (data) {
    // A fresh settings state per call, so globals left by one script cannot leak into the next
    // definition.
    script::C_SettingsState state;
    lua_State* L = state.state();
    // Both loading and running must return 0. On failure the Lua error message is on top of the
    // stack and is traced.
    const bool ran = script::LoadGameChunk(L, data->view(), tip.c_str()) == 0 && script::LimitedPCall(L, 0, 0) == 0;
    if (!ran) {
      const char* message = lua_tostring(L, -1);
      Trace("window: %s failed: %s", LogText(tip).c_str(), message ? LogText(message).c_str() : "(no message)");
    } else {
      const char* names[6] = {"width", "height", "left", "top", "right", "bottom"};
      float* fields[6] = {&read.width, &read.height, &read.left, &read.top, &read.right, &read.bottom};
      // Every one of the six globals must be a number. The first missing or non-numeric one
      // abandons the whole read, and the default definition is kept.
      complete = true;
      for (int i = 0; i < 6; ++i) {
        if (!script::GlobalIsNumber(L, names[i])) {
          complete = false;
          break;
        }
        *fields[i] = static_cast<float>(script::ReadGlobalNumber(L, names[i]));
      }
    }
    // Empties the Lua stack before the state goes out of scope.
    lua_settop(L, 0);
  }
  // A complete read is still rejected when width or height is not positive, because
  // NineSliceVertices divides by both.
  if (complete && read.width > 0 && read.height > 0) def = read;
  // Scaling is applied to whichever definition won, the read one or the default, so margins are in
  // screen pixels.
  def.width *= scale;
  def.height *= scale;
  def.left *= scale;
  def.top *= scale;
  def.right *= scale;
  def.bottom *= scale;
  return def;
}

std::vector<gfx::Vertex> NineSliceVertices(float left, float top, float width, float height,
                                           const FrameDefinition& d, std::uint32_t color, float uScale,
                                           float vScale) {
  // Column edges in pixels. With left 100, width 200, d.left 10 and d.right 20 this gives {100,
  // 110, 280, 300}; the middle column stretches and the corners keep their size.
  const float xs[4] = {left, left + d.left, left + width - d.right, left + width};
  const float ys[4] = {top, top + d.top, top + height - d.bottom, top + height};
  // Texture coordinates are margins as fractions of the frame image. With d.width 64, d.left 10
  // and d.right 20 this gives {0, 0.156, 0.6875, 1}, then uScale scales them.
  const float us[4] = {0, d.left / d.width, 1 - d.right / d.width, 1};
  const float vs[4] = {0, d.top / d.height, 1 - d.bottom / d.height, 1};
  std::vector<gfx::Vertex> out;
  // Nine cells of two triangles each, 9 × 6 = 54 vertices.
  out.reserve(54);
  auto quad = [&](int col, int row) {
    auto v = [&](int c, int r) {
      // Each corner is shifted by half a pixel, as are the text and highlight quads below.
      return gfx::Vertex{xs[c] - 0.5f, ys[r] - 0.5f, 0, color, us[c] * uScale, vs[r] * vScale};
    };
    out.push_back(v(col, row));
    out.push_back(v(col + 1, row));
    out.push_back(v(col, row + 1));
    out.push_back(v(col + 1, row));
    out.push_back(v(col + 1, row + 1));
    out.push_back(v(col, row + 1));
  };
  // The centre cell comes first in the list; the eight border cells follow in row order.
  quad(1, 1);  // the centre first
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      if (row != 1 || col != 1) quad(col, row);
  return out;
}

// --- The window ------------------------------------------------------------------

C_WindowLayer::C_WindowLayer(render::LayerHost& host, C_SceneWindows* owner) : C_BaseCharaLayer(host), owner_(owner) {
  family = render::LayerFamily::Window;
  const float scale = host.ScreenScale();
  // The default message-cursor offset from the window's centre, in screen pixels; SetTextArea and
  // SetPositionSize reset it to the same value.
  cursorOffsetX_ = 480 * scale;
  cursorOffsetY_ = 60 * scale;
}

C_WindowLayer::~C_WindowLayer() {
  // Nothing keeps a pointer to a window that is gone.
  if (parent_) {
    auto& list = parent_->children_;
    // Removes every occurrence of this window from the parent's list, not just the first.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  for (C_WindowLayer* child : children_)
    if (child->parent_ == this) child->parent_ = nullptr;
  // Lets the owner drop any reference it keeps to this window.
  if (owner_) owner_->Forget(this);
}

void C_WindowLayer::LoadImage(const std::string& file) { ChangePicture(file); }

bool C_WindowLayer::Shown() const {
  const PictureState& s = state(Which::Current);
  // A window counts as shown only when it is visible, its current state is shown, and its alpha is
  // above zero. A window left at Setup's colour therefore does not count.
  return visible && s.shown && Alpha(s.color) > 0;
}

bool C_WindowLayer::HitTest(float x, float y) const {
  // Without a mask, the layer's own bounds decide. With one, the point is mapped to 0..1 across
  // the scaled picture, with v flipped so 0 is the bottom edge. For example, on a 200-wide picture
  // centred at x 0, the point x 0 maps to u 0.5.
  if (!Contains(x, y)) return false;
  const PictureState& s = state(Which::Current);
  if (!s.mask) return true;
  const float width = s.imageWidth * s.scaleH, height = s.imageHeight * s.scaleV;
  if (width <= 0 || height <= 0) return false;
  const float left = s.x - width / 2, top = s.y - height / 2;
  return s.mask->RegionAt((x - left) / width, 1.0f - (y - top) / height) > 0;
}

void C_WindowLayer::ComputeDrawOrder() {
  // Negative pages are treated as page 0.
  const int p = page < 0 ? 0 : page;
  if (kind_ == kKindDialog || kind_ == kKindHistory || kind_ == kKindSpecial) {
    // Dialog, history and special windows get one fixed band of keys, for example page 13 gives
    // 10000003. Other kinds sort by the owner's sequence base for their kind times 10, plus the
    // last digit of the page.
    SetDrawKey(static_cast<unsigned>(p % 10 + 10000000));
  } else {
    SetDrawKey(static_cast<unsigned>(p % 10) + 10u * (owner_ ? owner_->SequenceBase(kind_) : 0u));
  }
}

void C_WindowLayer::Setup(int kind, float width, float height, float x, float y, bool drag, bool /*reuse*/) {
  // Setup returns the window to a clean state each time it is called; typed text, hover contents
  // and links from an earlier use are cleared.
  saveWithGame = true;
  defText = -1;
  typist_.SetText({}, style_.defaultColor, false);
  typist_.index = -1;
  popupText.clear();
  hoverPanels.clear();
  links.clear();
  shownFlag = true;
  clickable = true;
  clickMaskEnabled = true;
  kind_ = kind;
  current_ = false;
  defaultTextSettings_ = true;
  linkActive = true;
  region_ = -1;

  const float scale = ScreenScale();
  PictureState& s = state(Which::Current);
  // Sizes are stored as 16-bit values, so width and height are clamped to 0..65535 before the
  // cast.
  s.imageWidth = static_cast<std::uint16_t>(std::clamp(width, 0.0f, 65535.0f));
  s.imageHeight = static_cast<std::uint16_t>(std::clamp(height, 0.0f, 65535.0f));
  s.scaleH = s.scaleV = scale;
  s.x = x * scale;
  s.y = y * scale;
  // The scaled position is also kept as the offset that PlaceRelativeToParent adds to a parent's
  // position.
  offsetX = s.x;
  offsetY = s.y;
  draggable = drag;

  // Only frame pictures whose name contains "win_h.png" are nine-sliced; every other frame is
  // drawn as an ordinary layer picture.
  if (sjis::Contains(PictureName(), "win_h.png")) {
    frameSliced_ = true;
    frameDef_ = ReadFrameDefinition(PictureName(), scale);
    BuildFrameVertices();
  } else {
    frameSliced_ = false;
    frameVertices_.clear();
  }

  // Any text picture from a previous use is dropped; SetTextArea must be called again before text
  // can be drawn.
  textSurface_ = false;
  textImage_ = gfx::Image();
  textTexture_.reset();

  // Only the message window whose page matches the owner's message-window number gets the six
  // cursor sprites and the player's transparency setting.
  if (kind == kKindMessage && owner_ && page == owner_->mesWinNo()) {
    cursorType = -1;
    defaultTextSettings_ = false;
    hasCursor_ = true;
    const char* names[6] = {"cur0.png", "cur1.png", "cur10.png", "cur11.png", "cur12.png", "cur13.png"};
    render::C_TextureFact* textures = render::TexturesOf(host_);
    for (int i = 0; i < 6; ++i) {
      cursors_[i] = std::make_unique<render::C_Sprite>();
      // A missing cursor picture is only traced; the sprite stays, and DrawCursor skips sprites
      // without a texture.
      if (!textures || !cursors_[i]->LoadPicture(*textures, names[i]))
        Trace("window: cursor picture %s not found", names[i]);
      cursors_[i]->scaleX = cursors_[i]->scaleY = scale;
    }
    alphaMultiplier = TransparentRate(owner_->stage().flags);
    redMultiplier = greenMultiplier = blueMultiplier = 1.0f;
  } else {
    hasCursor_ = false;
    for (auto& c : cursors_) c.reset();
  }

  // White at zero alpha: a freshly set-up window stays invisible until Open or a fade raises its
  // alpha.
  s.color = 0x00FFFFFF;
  s.fade.running = false;
  ComputeDrawOrder();
  // Setup ends by recomputing the draw key and clearing any motion left on the current state.
  ClearMotion(Which::Current);
}

void C_WindowLayer::BuildFrameVertices() {
  if (!frameSliced_) return;
  const PictureState& s = state(Which::Current);
  const render::C_GraphicsDevice* gd = host_.device();
  // Without a device, the screen size is taken as 1280×720 times the screen scale. Positions are
  // offsets from the screen centre, so the frame's top-left is the centre plus x minus half the
  // width.
  const float sw = gd ? static_cast<float>(gd->screenWidth()) : 1280 * ScreenScale();
  const float sh = gd ? static_cast<float>(gd->screenHeight()) : 720 * ScreenScale();
  const float w = s.imageWidth * s.scaleH, h = s.imageHeight * s.scaleV;
  frameVertices_ = NineSliceVertices(sw / 2 + s.x - w / 2, sh / 2 + s.y - h / 2, w, h, frameDef_, s.color,
                                     s.uScale, s.vScale);
}

void C_WindowLayer::SetPositionSize(float width, float height, float x, float y) {
  const float scale = ScreenScale();
  PictureState& s = state(Which::Current);
  // Sizes the window the same way Setup does, then rebuilds the frame and, when a text picture
  // exists, recentres the text area within the new size.
  s.imageWidth = static_cast<std::uint16_t>(std::clamp(width, 0.0f, 65535.0f));
  s.imageHeight = static_cast<std::uint16_t>(std::clamp(height, 0.0f, 65535.0f));
  s.scaleH = s.scaleV = scale;
  s.x = x * scale;
  s.y = y * scale;
  offsetX = s.x;
  offsetY = s.y;
  BuildFrameVertices();
  if (textSurface_) {
    // The text area's centre measured from the picture's centre. For example, an 800-wide picture
    // with the area from 40 to 760 at scale 1 gives (40 + 360) − 400 = 0.
    areaOffsetX_ = (areaLeft_ + (areaRight_ - areaLeft_) / 2) * scale - s.imageWidth * scale / 2;
    areaOffsetY_ = (areaTop_ + (areaBottom_ - areaTop_) / 2) * scale - s.imageHeight * scale / 2;
    cursorOffsetX_ = 480 * scale;
    cursorOffsetY_ = 60 * scale;
  }
}

void C_WindowLayer::SetTextArea(float left, float top, float right, float bottom) {
  defaultTextSettings_ = false;
  const float scale = ScreenScale();
  // When the scale is below 1, a text area as tall as 720 × scale or taller is cut to one pixel
  // less than that.
  if (scale < 1 && bottom - top >= 720 * scale) bottom = top + 720 * scale - 1;
  areaLeft_ = left;
  areaTop_ = top;
  areaRight_ = right;
  areaBottom_ = bottom;
  areaSet_ = true;
  const PictureState& s = state(Which::Current);
  areaOffsetX_ = (left + (right - left) / 2) * scale - s.imageWidth * scale / 2;
  areaOffsetY_ = (top + (bottom - top) / 2) * scale - s.imageHeight * scale / 2;
  // Each side of the text picture is limited to 0..4096 pixels; a picture with either side zero is
  // not used as a text surface.
  const int w = std::clamp(static_cast<int>(right - left), 0, kMaxAreaSide);
  const int h = std::clamp(static_cast<int>(bottom - top), 0, kMaxAreaSide);
  style_.areaWidth = w;
  style_.areaHeight = h;
  textImage_ = gfx::Image();
  textImage_.width = w;
  textImage_.height = h;
  // Four bytes per pixel, all zero, so the picture starts fully transparent.
  textImage_.rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
  // Dropping the texture makes DrawText create a new one of the new size.
  textTexture_.reset();
  textSurface_ = w > 0 && h > 0;
  textSurfaceLost_ = false;
  textDirty_ = true;
  cursorOffsetX_ = 480 * scale;
  cursorOffsetY_ = 60 * scale;
}

void C_WindowLayer::ApplyStyleFont() {
  // Glyph sets come from GetFont. A ruby size of 0 means no ruby font.
  font_ = GetFont(fontName_, style_.fontSize, weight_);
  rubyFont_ = style_.rubySize > 0 ? GetFont(fontName_, style_.rubySize, weight_) : nullptr;
}

void C_WindowLayer::SetFont(int fontType, int size, const std::string& name, int ruby, int weight) {
  defaultTextSettings_ = false;
  style_.fontType = fontType;
  // The requested size is kept unscaled so SetReadingAids can rescale it later. For example, size
  // 24 with a text scale of 1.5 gives a font size of 36 and ruby 18.
  gameFontSize_ = std::clamp(size, 1, 256);
  style_.fontSize = std::clamp(static_cast<int>(std::lround(gameFontSize_ * textScale_)), 1, 256);
  // The face name is cut to 63 bytes without splitting a double-byte character.
  fontName_ = std::string(CutAtCharBoundary(name, 63));
  weight_ = weight;
  style_.rubySize = ruby ? style_.fontSize / 2 : 0;
  style_.rubyFlag = ruby ? 1 : 0;
  fontSet_ = true;
  ApplyStyleFont();
}

void C_WindowLayer::SetReadingAids(float textScale, bool highContrast) {
  // An unchanged setting returns before anything is redone, so repeated calls do not force a
  // retype.
  if (textScale == textScale_ && highContrast == highContrast_) return;
  textScale_ = textScale;
  highContrast_ = highContrast;
  style_.fontSize = std::clamp(static_cast<int>(std::lround(gameFontSize_ * textScale_)), 1, 256);
  // Ruby is only resized when it was switched on; it stays at half the main size.
  if (style_.rubyFlag) style_.rubySize = style_.fontSize / 2;
  ApplyStyleFont();
  redrawAll_ = true;  // typed again from the start, as far as it had come
}

void C_WindowLayer::SetMargin(int horizontal, int vertical) {
  defaultTextSettings_ = false;
  style_.marginH = horizontal;
  style_.marginV = vertical;
}

void C_WindowLayer::SetFontColor(std::uint32_t color, std::uint32_t outline, int outlineWidth) {
  style_.defaultColor = color;
  // The colour is applied to the typist's current colour too, so text typed from now on uses it.
  typist_.currentColor = color;
  outlineColor_ = outline;
  outlineWidth_ = outlineWidth;
}

void C_WindowLayer::Open(std::uint32_t ms) {
  shownFlag = true;
  visible = true;
  PictureState& s = state(Which::Current);
  s.shown = true;
  // With a duration, the current state fades in to 255 while the other state fades out to 0. With
  // 0 the change is immediate: the current state gets full alpha, and the other state takes its
  // RGB at zero alpha and is hidden.
  if (ms > 0) {
    FadeAlpha(255, ms, Which::Current);
    FadeAlpha(0, ms, Which::Other);
  } else {
    s.fade.running = false;
    s.color |= 0xFF000000u;
    PictureState& o = state(Which::Other);
    o.fade.running = false;
    o.color = s.color & 0x00FFFFFFu;
    o.shown = false;
  }
}

// Only starts the fade; Update notices when it ends at zero alpha and clears the window's
// contents.
void C_WindowLayer::Close(std::uint32_t ms) { FadeAlpha(0, ms, Which::Current); }

void C_WindowLayer::SetText(std::string_view text, bool keywordFlag) {
  typist_.SetText(text, style_.defaultColor, keywordFlag);
  // New text replaces any pending full retype; the picture is cleared so the old text does not
  // stay under the new.
  redrawAll_ = false;
  if (textSurface_) {
    std::fill(textImage_.rgba.begin(), textImage_.rgba.end(), 0);
    textDirty_ = true;
  }
}

TypeContext C_WindowLayer::MakeTypeContext(TextCanvas* canvas) {
  if (!font_) ApplyStyleFont();  // a window never given a font types with the default face
  TypeContext c;
  c.style = &style_;
  c.settings = owner_ ? &owner_->textSettings() : nullptr;
  c.glyphs = font_.get();
  c.rubyGlyphs = rubyFont_.get();
  c.canvas = canvas;
  // The flag store is captured once, when the context is built; a window without an owner gets a
  // setter that does nothing.
  c.setFlag = [flags = owner_ ? owner_->stage().flags : nullptr](std::string_view name, double value) {
    if (flags) flags->SetNumber(name, value);
  };
  return c;
}

int C_WindowLayer::EstimateTextHeight(std::string_view text, int width) {
  if (!font_) ApplyStyleFont();  // the face typing would use
  return window::EstimateTextHeight(text, style_, font_.get(), width);
}

void C_WindowLayer::TypeText(gfx::Image* target, bool all) {
  // An empty image is treated as no target. The typist still advances, but nothing is painted.
  if (target && target->empty()) target = nullptr;
  // High contrast forces white text with a black outline at least 2 pixels wide; otherwise the
  // window's outline colour and width are used.
  ImageTextCanvas canvas(target, highContrast_ ? 0xFF000000u : outlineColor_,
                         highContrast_ ? std::max(outlineWidth_, 2) : outlineWidth_);
  if (highContrast_) canvas.ForceColor(0xFFFFFFFFu);
  const TypeContext c = MakeTypeContext(target ? &canvas : nullptr);
  // The typist advances by the owner's last frame time in seconds, or by 0 without an owner.
  const double seconds = owner_ ? owner_->frame().frameMs * 0.001 : 0.0;
  typist_.Type(seconds, all, c);
  if (canvas.TakeDirty()) textDirty_ = true;
}

// Does nothing while a label (defText ≥ 0) stands in for typed text. Otherwise it types only when
// a full retype is pending or the typist is still typing.
void C_WindowLayer::AdvanceText() {
  if (defText >= 0) return;
  const bool all = redrawAll_;
  if (!all && !typist_.typing()) return;
  redrawAll_ = false;
  // A full retype starts from a clean picture, so glyphs are not painted over their earlier
  // copies.
  if (all && textSurface_) {  // typed again from the start onto a clean picture
    std::fill(textImage_.rgba.begin(), textImage_.rgba.end(), 0);
    textDirty_ = true;
  }
  TypeText(textSurface_ ? &textImage_ : nullptr, all);
}

// Frees the text picture and texture but keeps the area bounds, so the Restore calls can rebuild
// it.
void C_WindowLayer::ReleaseTextSurface() {
  if (!textSurface_) return;
  textSurface_ = false;
  textSurfaceLost_ = true;
  textTexture_.reset();
  textImage_ = gfx::Image();
}

void C_WindowLayer::RestoreTextSurface() {
  if (!textSurfaceLost_) return;
  // Rebuilding through SetTextArea also resets the cursor offsets; the text is then typed again
  // from the start.
  SetTextArea(areaLeft_, areaTop_, areaRight_, areaBottom_);
  redrawAll_ = true;
}

void C_WindowLayer::RestoreTextSurfaceKeep() {
  if (!textSurfaceLost_) return;
  // Rebuilds the picture but keeps the cursor offsets as they were. Unlike RestoreTextSurface, it
  // does not schedule a retype.
  const float ox = cursorOffsetX_, oy = cursorOffsetY_;
  SetTextArea(areaLeft_, areaTop_, areaRight_, areaBottom_);
  cursorOffsetX_ = ox;
  cursorOffsetY_ = oy;
}

int C_WindowLayer::ComputeBusyFlags() {
  // A fixed window reports no busy bits. Bit 8 is added while text is still being typed into the
  // picture.
  if (fixed) return 0;
  int mask = busyMask();
  if (typist_.typing() && defText < 0) mask |= 8;
  return mask;
}

int C_WindowLayer::Update(const render::PointerState* input) {
  if (input) {
    pointerX_ = input->x;
    pointerY_ = input->y;
  }
  AdvanceText();
  // The fade state is read before FrameUpdate, so the frame where a fade finishes can be told
  // apart from a window that was already at zero alpha.
  const bool wasFading = state(Which::Current).fade.running;
  FrameUpdate();
  const PictureState& s = state(Which::Current);
  // A fade that has just ended at alpha 0 means the window closed.
  if (wasFading && !s.fade.running && Alpha(s.color) == 0) {
    // Closed: the text and hover contents go, and so does the list place.
    if (textSurface_) SetText({}, false);
    hoverPanels.clear();
    popupText.clear();
    if (owner_) owner_->RemoveFromOpenList(this);
  }
  // This window is placed after its parent and before its children, so a chain follows within one
  // Update.
  if (parent_) PlaceRelativeToParent();
  for (C_WindowLayer* child : children_) child->PlaceRelativeToParent();
  // The frame mesh is rebuilt every Update so it follows movement, fades and colour changes.
  if (frameSliced_) BuildFrameVertices();
  return ComputeBusyFlags();
}

void C_WindowLayer::PlaceRelativeToParent() {
  // While dragging, the window keeps the position the drag gives it.
  if (!parent_ || dragging()) return;
  // Both states follow the parent's current position plus this window's offset, so a cross-fade
  // moves together with its parent.
  for (Which w : {Which::Current, Which::Other}) {
    state(w).x = parent_->state(Which::Current).x + offsetX;
    state(w).y = parent_->state(Which::Current).y + offsetY;
  }
}

void C_WindowLayer::BindTo(C_WindowLayer* parent) {
  // Refuses a null parent and a window bound to itself.
  if (!parent || parent == this) return;
  parent_ = parent;
  parent->children_.push_back(this);
}

void C_WindowLayer::UnbindFrom(C_WindowLayer* parent) {
  if (!parent) return;
  // Cuts this window's pointer only when it points at the given parent, but always removes this
  // window from that parent's list.
  if (parent_ == parent) parent_ = nullptr;
  auto& list = parent->children_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void C_WindowLayer::DropChildren() {
  for (C_WindowLayer* child : children_)
    if (child->parent_ == this) child->parent_ = nullptr;
  children_.clear();
}

void C_WindowLayer::ForgetWindow(const C_WindowLayer* gone) {
  if (parent_ == gone) parent_ = nullptr;
  children_.erase(std::remove(children_.begin(), children_.end(), gone), children_.end());
}

void C_WindowLayer::UpdateHover(const render::PointerState& p) {
  // Only windows with an owner and with popup text or hover panels track hover time.
  if (!owner_ || (popupText.empty() && hoverPanels.empty())) return;
  const bool over = HitTest(p.x, p.y) && !dragging();
  const bool button = p.leftPressed || p.leftReleased || p.rightPressed || p.rightReleased;
  // Leaving the window, dragging or pressing or releasing any button resets the timer and hides a
  // popup this window owns.
  if (!over || button) {
    hoverMs = 0;
    if (owner_->popupOwner() == this) owner_->ShowPopup(nullptr);
    return;
  }
  if (hoverMs >= 500) return;  // shown once; the time stops counting
  // Negative frame times count as 0. At 16 ms per frame the popup shows on the 32nd frame, when
  // the total reaches 512.
  hoverMs += static_cast<std::uint32_t>(std::max(0, owner_->frame().frameMs));
  if (hoverMs >= 500) owner_->ShowPopup(this);
}

int C_WindowLayer::HandleInput(const render::PointerState& p) {
  pointerX_ = p.x;
  pointerY_ = p.y;
  const PictureState& s = state(Which::Current);
  // Input is ignored unless the window is active, visible, shown, not fully transparent and owned.
  if (!active_ || !visible || !s.shown || Alpha(s.color) == 0 || !owner_) return 0;
  clickMaskEnabled = clickable;
  if (clickable) UpdateHover(p);
  const int run = owner_->frame().runState;
  // Links can be clicked only after typing has finished, with links enabled and the run state 0, 1
  // or 3.
  if (p.leftPressed && HitTest(p.x, p.y) && !typist_.links().empty() && typist_.finished && linkActive &&
      (run == 0 || run == 1 || run == 3)) {
    const float scale = ScreenScale();
    // Link rectangles are in text-area pixels. They are moved to the picture's top-left plus the
    // area origin, and scaled to screen pixels.
    const float left = s.x - s.imageWidth * s.scaleH / 2 + areaLeft_ * scale;
    const float top = s.y - s.imageHeight * s.scaleV / 2 + areaTop_ * scale;
    for (const TextLink& link : typist_.links()) {
      if (p.x >= left + link.left * scale && p.x < left + link.right * scale && p.y >= top + link.top * scale &&
          p.y < top + link.bottom * scale) {
        linkClicked = true;
        const std::string& flag = owner_->textSettings().activeKeywordFlag;
        // When a keyword flag name is set, the link's keyword is stored in it before the link
        // runs.
        if (!flag.empty()) host_.SetFlagNumber(flag, link.keyword);
        owner_->services().RunLink(link.file, link.label, link.call);
        // The first matching link takes the click; whether it counts as consumed depends on
        // clickConsumed.
        return clickConsumed ? 1 : 0;
      }
    }
  }
  // Clicks that do not land on a link go to the layer's normal pointer handling.
  return PointerInput(p);
}

// --- Drawing ---------------------------------------------------------------------

void C_WindowLayer::Draw() {
  if (!visible) return;
  const PictureState& other = state(Which::Other);
  const PictureState& current = state(Which::Current);
  // The other state is drawn first, underneath, and without text; only the current state carries
  // text.
  if (other.shown && other.drawEnable) DrawFrame(other, false);
  if (current.shown && current.drawEnable) {
    DrawFrame(current, true);
    DrawText(Which::Current);
  }
}

void C_WindowLayer::DrawFrame(const PictureState& s, bool isCurrent) {
  render::C_GraphicsDevice* gd = host_.device();
  if (!gd || !s.texture) return;
  const std::uint32_t color =
      ApplyMultipliers(s.color, alphaMultiplier, redMultiplier, greenMultiplier, blueMultiplier);
  if (!frameSliced_) {
    // The plain frame is a layer picture; the multipliers tint it for the draw.
    PictureState& mutableState = const_cast<PictureState&>(s);
    // The state's colour is swapped just for the draw and put back, so the multipliers never build
    // up across frames.
    const std::uint32_t saved = mutableState.color;
    mutableState.color = color;
    DrawPicture(s, isCurrent);
    mutableState.color = saved;
    return;
  }
  const float sw = static_cast<float>(gd->screenWidth()), sh = static_cast<float>(gd->screenHeight());
  const float w = s.imageWidth * s.scaleH, h = s.imageHeight * s.scaleV;
  // The mesh is rebuilt here from the state being drawn, so the other state is drawn with its own
  // position and colour rather than the cached current mesh.
  const std::vector<gfx::Vertex> vertices =
      NineSliceVertices(sw / 2 + s.x - w / 2, sh / 2 + s.y - h / 2, w, h, frameDef_, color, s.uScale, s.vScale);
  // Destination alpha accumulates additively for frames; text uses InvSrcAlpha instead.
  const gfx::DrawState st = PixelDrawState(*gd, gfx::Blend::One);
  gfx::Device& d = gd->device();
  d.Draw(st, s.texture, d.PixelToClip(), gfx::Primitive::TriangleList, vertices.data(), vertices.size());
}

void C_WindowLayer::DrawText(Which which) {
  render::C_GraphicsDevice* gd = host_.device();
  if (!gd) return;
  const PictureState& s = state(which);
  gfx::Device& d = gd->device();
  const float scale = ScreenScale();
  const float sw = static_cast<float>(gd->screenWidth()), sh = static_cast<float>(gd->screenHeight());
  const float cx = sw / 2 + s.x, cy = sh / 2 + s.y;

  // The highlight and cursor go down before the text quad, so the text is drawn over them.
  if (which == Which::Current) DrawLinkHighlight();
  if (which == Which::Current) DrawCursor();

  const gfx::Texture* texture = nullptr;
  float left = 0, top = 0, width = 0, height = 0;
  if (defText < 0) {
    if (!textSurface_) return;
    // A missing texture or a size change makes a new texture; otherwise the existing texture is
    // refreshed only when typing marked the picture dirty.
    if (!textTexture_ || textTexture_->width() != textImage_.width || textTexture_->height() != textImage_.height) {
      textTexture_ = d.CreateTexture(textImage_);
      textDirty_ = false;
    } else if (textDirty_) {
      textTexture_->Upload(textImage_);
      textDirty_ = false;
    }
    texture = textTexture_.get();
    // One pixel wider and taller than the area.
    width = (areaRight_ - areaLeft_) * scale + 1;
    height = (areaBottom_ - areaTop_) * scale + 1;
    left = cx + areaOffsetX_ - width / 2;
    top = cy + areaOffsetY_ - height / 2;
  } else {
    // A label stands in for typed text, placed at its own rectangle within the picture. Its
    // texture is remade only when its width changes.
    TextLabel* label = owner_ ? owner_->Label(defText, false) : nullptr;
    if (!label || label->image.empty()) return;
    if (!label->texture || label->texture->width() != label->image.width) {
      label->texture = d.CreateTexture(label->image);
      label->dirty = false;
    } else if (label->dirty) {
      label->texture->Upload(label->image);
      label->dirty = false;
    }
    texture = label->texture.get();
    left = cx - s.imageWidth * s.scaleH / 2 + label->left * scale;
    top = cy - s.imageHeight * s.scaleV / 2 + label->top * scale;
    width = (label->right - label->left) * scale;
    height = (label->bottom - label->top) * scale;
  }
  if (!texture) return;
  // Text follows its window's fade and turns with its angle.
  const std::uint32_t color = (s.color & 0xFF000000u) | 0x00FFFFFFu;
  const float mx = left + width / 2, my = top + height / 2;
  // Corners are turned about the quad's centre by the state's roll. The order top-left, top-right,
  // bottom-left, bottom-right suits the triangle strip.
  const float c = std::cos(s.roll), sn = std::sin(s.roll);
  auto corner = [&](float px, float py, float u, float v) {
    const float dx = px - mx, dy = py - my;
    return gfx::Vertex{mx + dx * c - dy * sn - 0.5f, my + dx * sn + dy * c - 0.5f, 0, color, u, v};
  };
  const gfx::Vertex quad[4] = {corner(left, top, 0, 0), corner(left + width, top, 1, 0),
                               corner(left, top + height, 0, 1), corner(left + width, top + height, 1, 1)};
  const gfx::DrawState st = PixelDrawState(*gd, gfx::Blend::InvSrcAlpha);
  d.Draw(st, texture, d.PixelToClip(), gfx::Primitive::TriangleStrip, quad, 4);
}

void C_WindowLayer::DrawLinkHighlight() {
  if (!owner_ || typist_.links().empty() || !typist_.finished) return;
  const WindowFrame& f = owner_->frame();
  // No highlight unless the run state is 0, 1 or 3 and no overlay is shown.
  if (!(f.runState == 0 || f.runState == 1 || f.runState == 3) || f.overlayShown) return;
  render::C_GraphicsDevice* gd = host_.device();
  if (!gd) return;
  const PictureState& s = state(Which::Current);
  const float scale = ScreenScale();
  const float left = s.x - s.imageWidth * s.scaleH / 2 + areaLeft_ * scale;
  const float top = s.y - s.imageHeight * s.scaleV / 2 + areaTop_ * scale;
  for (const TextLink& link : typist_.links()) {
    const float l = left + link.left * scale, t = top + link.top * scale;
    const float r = left + link.right * scale, b = top + link.bottom * scale;
    // Only the link under the last known pointer position is highlighted.
    if (pointerX_ < l || pointerX_ >= r || pointerY_ < t || pointerY_ >= b) continue;
    const float sx = gd->screenWidth() / 2.0f, sy = gd->screenHeight() / 2.0f;
    const std::uint32_t color = 0x88880000;
    const gfx::Vertex quad[4] = {{sx + l - 0.5f, sy + t - 0.5f, 0, color, 0, 0},
                                 {sx + r - 0.5f, sy + t - 0.5f, 0, color, 1, 0},
                                 {sx + l - 0.5f, sy + b - 0.5f, 0, color, 0, 1},
                                 {sx + r - 0.5f, sy + b - 0.5f, 0, color, 1, 1}};
    gfx::DrawState st = gd->renderState();
    st.blend = true;
    st.srcColor = gfx::Blend::SrcAlpha;
    st.dstColor = gfx::Blend::InvSrcAlpha;
    // No texture is bound, so colour and alpha come only from the vertices.
    st.colorOp = gfx::ColorOp::Vertex;
    st.alphaOp = gfx::AlphaOp::Vertex;
    st.cull = gfx::Cull::None;
    st.depthTest = false;
    gd->device().Draw(st, nullptr, gd->device().PixelToClip(), gfx::Primitive::TriangleStrip, quad, 4);
  }
}

void C_WindowLayer::DrawCursor() {
  // Only a message window that has cursor sprites and is marked current draws a cursor.
  if (!hasCursor_ || kind_ != kKindMessage || !current_ || !owner_) return;
  render::C_GraphicsDevice* gd = host_.device();
  if (!gd) return;
  const WindowFrame& f = owner_->frame();
  const bool special = f.subScreen || f.clickableMode || owner_->clickableMode;
  const bool hasText = !typist_.text().empty();
  int which = -1;  // 0: the normal pair, 1: the four-frame cursor
  // Run state 3 held across two frames with text picks the normal pair, or the four-frame cursor
  // in a special mode. Other cases pick the four-frame cursor only in clickable or special modes
  // with cursorType not 0.
  if (f.runState == 3 && f.previousRunState == 3 && hasText) {
    which = (special && cursorType != 0) ? 1 : 0;
  } else if (linkActive && f.runState == 0 && hasText && cursorType != 0 && special) {
    which = 1;
  } else if (f.runState != 0 && f.runState != 3 && owner_->clickableMode && cursorType != 0) {
    which = 1;
  }
  if (which < 0) return;
  const PictureState& s = state(Which::Current);
  const float scale = ScreenScale();
  const float x = gd->screenWidth() / 2.0f + s.x + cursorOffsetX_;
  const float y = gd->screenHeight() / 2.0f + s.y + cursorOffsetY_;
  const float t = static_cast<float>(f.totalMs);
  const std::uint32_t alpha = s.color & 0xFF000000u;
  auto draw = [&](int i, float sx, float sy) {
    if (!cursors_[i] || !cursors_[i]->texture()) return;
    cursors_[i]->color = alpha | 0x00FFFFFFu;
    cursors_[i]->Draw(x, y, sx, sy, false, 0);
  };
  if (which == 0) {
    // The pair pulses by swinging one sprite's horizontal scale and the other's vertical scale.
    // With the 0.005 factor one cycle takes about 1257 ms.
    draw(0, std::cos(t * 0.005f) * scale, scale);
    draw(1, scale, std::sin(t * 0.005f) * scale);
  } else {
    // The four-frame cursor steps every 128 ms. For example, totalMs 1000 gives 7 % 4 = 3, which
    // draws cursors_[5].
    draw(2 + static_cast<int>((f.totalMs / 128) % 4), scale, scale);
  }
}

}  // namespace serenade::window
