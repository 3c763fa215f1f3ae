#include "effects/effect_layer.h"

#include <algorithm>
#include <cmath>

#include "base/json.h"
#include "base/trace.h"
#include "render/device.h"
#include "render/texture_fact.h"

namespace serenade::render {
namespace {

namespace gfx = platform::gfx;

constexpr float kQuarterTurn = 1.570796f;
// Where a waiting streak is parked, far off every screen.
constexpr float kParked = -9999.9f;
// A streak runs at most this long before it waits and starts again.
constexpr int kStreakLifeMs = 500;
// Fog texture coordinates are brought back near 0 (by whole units, which
// wrap addressing cannot tell apart) once they pass this, so that a fog
// left on for hours keeps its precision.
constexpr float kWrapLimit = 64.0f;

std::uint32_t WithAlpha(std::uint32_t color, std::uint32_t layerAlpha) {
  const auto alpha = static_cast<std::uint32_t>(static_cast<float>(layerAlpha) / 255.0f * static_cast<float>(color >> 24));
  return (color & 0x00FFFFFF) | (std::min<std::uint32_t>(alpha, 255) << 24);
}

// The six corners of a quad centred at (x, y), in the order both effects
// use: two triangles, u running from right to left and v from bottom to top.
struct Corner {
  float dx, dy, u, v;
};
constexpr Corner kQuad[6] = {{+1, +1, 0, 0}, {-1, +1, 1, 0}, {+1, -1, 0, 1},
                             {-1, +1, 1, 0}, {-1, -1, 1, 1}, {+1, -1, 0, 1}};

// Writes the six positions of the quad, rotated about its centre.
void PlaceQuad(gfx::Vertex* v, const EffectParticle& p) {
  const float hw = p.width / 2, hh = p.height / 2;
  for (int i = 0; i < 6; ++i) {
    const float dx = kQuad[i].dx * hw, dy = kQuad[i].dy * hh;
    v[i].x = p.x + p.cosAngle * dx - p.sinAngle * dy;
    v[i].y = p.y + p.sinAngle * dx + p.cosAngle * dy;
    v[i].z = 0;
  }
}

}  // namespace

C_2DFXLayer::C_2DFXLayer(LayerHost& host) : C_BaseCharaLayer(host) {
  family = LayerFamily::Effect;
  page = -1;
  drawKey = DrawKeyFor(sequenceBase);
  lastUpdate_ = host.Now();
}

C_2DFXLayer::~C_2DFXLayer() {
  ReleaseEffectTexture();
  host_.RemoveFromDrawList(this);
}

unsigned C_2DFXLayer::DrawKeyFor(int group) {
  // The page is -1 and its remainder keeps the sign: 10 x group - 1, in
  // 32-bit unsigned arithmetic (group 0 gives the largest key; a group too
  // large for 10 x group wraps rather than overflowing a signed int).
  return static_cast<unsigned>(group) * 10u - 1u;
}

void C_2DFXLayer::ReleaseEffectTexture() {
  if (texture_ && !pictureName_.empty()) {
    if (C_TextureFact* factory = TexturesOf(host_)) factory->ReleaseTexture(pictureName_);
  }
  texture_ = nullptr;
  pictureName_.clear();
}

void C_2DFXLayer::ResetEffect() {
  kind_ = -1;
  spacingOrSpeed_ = 0;
  count_ = 0;
  spareInt_ = 0;
  colors_ = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  firstParameter_ = secondParameter_ = level_ = 0;
  spareFloats_ = {};
  particles_.clear();
  vertices_.clear();
}

void C_2DFXLayer::CommonStart() {
  visible = true;
  drawKey = DrawKeyFor(sequenceBase);
  ReleaseEffectTexture();
  ResetEffect();
  lastUpdate_ = host_.Now();
}

void C_2DFXLayer::TakeTexture(const std::string& name) {
  pictureName_ = name;
  C_TextureFact* factory = TexturesOf(host_);
  TextureEntry* entry = factory ? factory->GetTexture(name) : nullptr;
  texture_ = entry ? entry->texture.get() : nullptr;
  // Without its picture the effect still runs, and draws nothing.
  if (!texture_ && factory) Trace("effect: picture %s not found; the effect draws nothing", LogText(name).c_str());
}

void C_2DFXLayer::FadeIn(std::uint32_t time) {
  // The layer never swaps its pictures: picture state 0 is the current one.
  PictureState& s = state(Which::Current);
  s.color &= 0x00FFFFFF;
  FadeAlpha(255, time, Which::Current);
}

void C_2DFXLayer::StartRain(int level, float baseAngle, float variation, std::uint32_t time, std::uint32_t color) {
  CommonStart();
  float spacing = 1;
  int count = 1000;
  if (level <= 1) {
    spacing = 30;
    count = 200;
  } else if (level == 2) {
    spacing = 10;
    count = 500;
  }
  kind_ = static_cast<int>(EffectKind::Rain);
  spacingOrSpeed_ = spacing;
  firstParameter_ = baseAngle;
  secondParameter_ = variation;
  count_ = count;
  colors_[0] = color;
  TakeTexture(kRainPicture);
  particles_.assign(static_cast<std::size_t>(count), EffectParticle{});
  vertices_.assign(static_cast<std::size_t>(count) * 6, gfx::Vertex{0, 0, 0, 0, 0, 0});
  for (int j = 0; j < count; ++j) {
    particles_[j].active = true;
    particles_[j].timer = -static_cast<int>(static_cast<float>(j) * spacing);
  }
  level_ = static_cast<float>(level);
  FadeIn(time);
}

bool C_2DFXLayer::StartFog(const std::string& picture, float speedRate, float direction, std::uint32_t time,
                           const std::array<std::uint32_t, 4>& colors) {
  if (picture.size() >= kMaxEffectPictureName) {
    Trace("effect: a fog picture name of %zu bytes is refused (at most %zu)", picture.size(),
          kMaxEffectPictureName - 1);
    return false;
  }
  CommonStart();
  kind_ = static_cast<int>(EffectKind::Fog);
  spacingOrSpeed_ = speedRate;
  count_ = 2;
  TakeTexture(picture.size() > 1 ? picture : std::string(kFogPicture));
  colors_ = colors;

  float w = 1280.0f * host_.ScreenScale(), h = 720.0f * host_.ScreenScale();
  if (const C_GraphicsDevice* device = host_.device()) {
    w = static_cast<float>(device->screenWidth());
    h = static_cast<float>(device->screenHeight());
  }
  particles_.assign(2, EffectParticle{});
  vertices_.assign(12, gfx::Vertex{});
  for (int sheet = 0; sheet < 2; ++sheet) {
    EffectParticle& p = particles_[sheet];
    p.x = w / 2;
    p.y = h / 2;
    p.width = w;
    p.height = h;
    p.angle = direction;
    p.velocityX = speedRate * std::cos(direction) * 0.001f;
    p.velocityY = speedRate * std::sin(direction) * 0.001f;
    p.active = true;
    gfx::Vertex* v = &vertices_[static_cast<std::size_t>(sheet) * 6];
    for (int i = 0; i < 6; ++i) {
      v[i] = {p.x + kQuad[i].dx * w / 2, p.y + kQuad[i].dy * h / 2, 0, 0, kQuad[i].u, kQuad[i].v};
    }
  }
  // The second sheet shows the picture mirrored, 1.25 times larger and a
  // quarter further on, drifting the other way vertically.
  EffectParticle& second = particles_[1];
  second.velocityX *= 0.9f;
  second.velocityY *= -0.9f;
  for (int i = 6; i < 12; ++i) {
    vertices_[i].u = (vertices_[i].u - 1) * -0.8f;
    vertices_[i].v = vertices_[i].v + 0.25f;
  }
  firstParameter_ = speedRate;
  secondParameter_ = direction;
  FadeIn(time);
  return true;
}

void C_2DFXLayer::Stop(std::uint32_t time) { FadeAlpha(0, time, Which::Current); }

float C_2DFXLayer::RandomUnit() { return static_cast<float>(host_.Random()) / 32768.0f; }

void C_2DFXLayer::FrameUpdate() {
  const std::uint32_t now = host_.Now();
  const int elapsed = static_cast<int>(now - lastUpdate_);
  lastUpdate_ = now;

  PictureState& current = state(Which::Current);
  const bool wasFading = current.fade.running;
  UpdateState(current, false);
  UpdateState(state(Which::Other), false);
  if (wasFading && !current.fade.running && (current.color >> 24) == 0) {
    ReleaseEffectTexture();
    ResetEffect();
    host_.RemoveFromDrawList(this);
  }

  const std::uint32_t alpha = current.color >> 24;
  const float factor = host_.FrameFactor();
  if (kind_ == static_cast<int>(EffectKind::Rain)) {
    float w = 1280.0f * host_.ScreenScale(), h = 720.0f * host_.ScreenScale();
    if (const C_GraphicsDevice* device = host_.device()) {
      w = static_cast<float>(device->screenWidth());
      h = static_cast<float>(device->screenHeight());
    }
    UpdateRain(factor, elapsed, WithAlpha(colors_[0], alpha), w, h);
  } else if (kind_ == static_cast<int>(EffectKind::Fog)) {
    UpdateFog(factor, alpha);
  }
  // The effect is never dragged (it takes no pointer input).
  ComputeBusyMask();
}

void C_2DFXLayer::UpdateRain(float factor, int elapsedMs, std::uint32_t dropColor, float w, float h) {
  const float scale = host_.ScreenScale();
  const float base = firstParameter_, variation = secondParameter_;
  const int wait = -static_cast<int>(spacingOrSpeed_);
  for (std::size_t j = 0; j < particles_.size(); ++j) {
    EffectParticle& p = particles_[j];
    gfx::Vertex* v = &vertices_[j * 6];
    if (p.timer < 0) {
      p.timer += elapsedMs;
      if (p.timer < 0) {
        for (int i = 0; i < 6; ++i) v[i] = {kParked, kParked, 0, 0xFFFFFFFF, 0, 0};
        continue;
      }
      // The streak starts: its place, size, angle and speed, drawing the
      // random values in this order.
      const float start = base + kQuarterTurn;
      p.x = w / 2 + (RandomUnit() * 1.4f * w - 0.7f * w) - (w / 2) * std::cos(start);
      p.y = h / 2 + (RandomUnit() * 1.4f * w - 0.7f * w) - (w / 2) * std::sin(start);
      p.width = 4 * scale;
      p.height = (RandomUnit() * 3 + 1) * scale * 128;
      const float lo = base - variation, hi = base + variation;
      p.angle = hi > lo ? lo + RandomUnit() * (hi - lo) : lo;
      p.velocityX = (RandomUnit() * 4 + 10) * std::cos(p.angle + kQuarterTurn);
      p.velocityY = (RandomUnit() * 4 + 10) * std::sin(p.angle + kQuarterTurn);
      p.cosAngle = std::cos(p.angle);
      p.sinAngle = std::sin(p.angle);
      for (int i = 0; i < 6; ++i) {
        v[i].color = dropColor;
        v[i].u = kQuad[i].u;
        v[i].v = kQuad[i].v;
      }
      PlaceQuad(v, p);
      continue;
    }
    p.timer += elapsedMs;
    p.x += factor * p.velocityX;
    p.y += factor * p.velocityY;
    PlaceQuad(v, p);
    float minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
    for (int i = 1; i < 6; ++i) {
      minX = std::min(minX, v[i].x);
      maxX = std::max(maxX, v[i].x);
      minY = std::min(minY, v[i].y);
      maxY = std::max(maxY, v[i].y);
    }
    if (minX > w || maxX < 0 || minY > h || maxY < 0 || p.timer > kStreakLifeMs) p.timer = wait;
  }
}

void C_2DFXLayer::UpdateFog(float factor, std::uint32_t alpha) {
  // Per corner: left-down, right-down, left-top, right-down, right-top,
  // left-top. With the quad's layout the left-top colour lands at the
  // screen's top right, and so on: the names are those scripts use.
  const std::uint32_t lt = WithAlpha(colors_[0], alpha), rt = WithAlpha(colors_[1], alpha);
  const std::uint32_t ld = WithAlpha(colors_[2], alpha), rd = WithAlpha(colors_[3], alpha);
  const std::uint32_t corner[6] = {ld, rd, lt, rd, rt, lt};
  for (std::size_t sheet = 0; sheet < particles_.size(); ++sheet) {
    const EffectParticle& p = particles_[sheet];
    gfx::Vertex* v = &vertices_[sheet * 6];
    for (int i = 0; i < 6; ++i) {
      v[i].u += factor * p.velocityX;
      v[i].v += factor * p.velocityY;
      v[i].color = corner[i];
    }
    const float du = std::fabs(v[0].u) > kWrapLimit ? std::floor(v[0].u) : 0.0f;
    const float dv = std::fabs(v[0].v) > kWrapLimit ? std::floor(v[0].v) : 0.0f;
    if (du != 0 || dv != 0) {
      for (int i = 0; i < 6; ++i) {
        v[i].u -= du;
        v[i].v -= dv;
      }
    }
  }
}

void C_2DFXLayer::Draw() {
  if (!visible || kind_ == static_cast<int>(EffectKind::None) || count_ <= 0) return;
  C_GraphicsDevice* device = host_.device();
  // An effect whose picture is missing draws nothing.
  if (!device || !texture_ || vertices_.empty()) return;
  gfx::DrawState st = device->renderState();
  st.depthWrite = false;
  st.addressU = st.addressV = gfx::Address::Wrap;
  st.blend = true;
  st.separateAlpha = true;
  st.colorOp = gfx::ColorOp::TextureTimesVertex;
  st.alphaOp = gfx::AlphaOp::TextureTimesVertex;
  st.cull = gfx::Cull::None;
  gfx::Device& d = device->device();
  d.Draw(st, texture_, d.PixelToClip(), gfx::Primitive::TriangleList, vertices_.data(), vertices_.size());
}

int C_2DFXLayer::PointerInput(const PointerState&) { return 0; }

EffectRecord C_2DFXLayer::Record() const {
  EffectRecord r;
  r.kind = kind_;
  r.spacingOrSpeed = spacingOrSpeed_;
  r.count = count_;
  r.colors = colors_;
  r.firstParameter = firstParameter_;
  r.secondParameter = secondParameter_;
  r.level = level_;
  r.spare = spareFloats_;
  r.picture = pictureName_;
  r.drawKey = drawKey;
  r.active = kind_ != static_cast<int>(EffectKind::None);
  return r;
}

void C_2DFXLayer::Restore(const EffectRecord& r) {
  if (!r.active) return;
  constexpr std::uint32_t kRestoreFadeMs = 100;
  if (r.kind == static_cast<int>(EffectKind::Fog)) {
    if (!StartFog(r.picture, r.firstParameter, r.secondParameter, kRestoreFadeMs, r.colors)) return;
  } else if (r.kind == static_cast<int>(EffectKind::Rain)) {
    // The level as a rain start reads it (1 or less, 2, 3 or more), taken
    // from a float that a save file may hold at any size.
    const int level = !(r.level >= 2) ? 1 : r.level < 3 ? 2 : 3;
    StartRain(level, r.firstParameter, r.secondParameter, kRestoreFadeMs, r.colors[0]);
  } else {
    return;
  }
  drawKey = r.drawKey;
}

std::string C_2DFXLayer::DumpJson() const {
  const char* name = kind_ == static_cast<int>(EffectKind::Rain)  ? "rain"
                     : kind_ == static_cast<int>(EffectKind::Fog) ? "fog"
                                                                  : "none";
  std::string out = "{\"kind\":";
  AppendJsonString(out, name);
  out += ",\"count\":" + std::to_string(count_);
  out += ",\"alpha\":" + std::to_string(alpha());
  out += '}';
  return out;
}

}  // namespace serenade::render
