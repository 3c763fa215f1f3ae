/*
 * Implements layers that hold two picture states, current and other, and advance each state's
 * animations from the host's clock. LoadPicture takes a shared texture from the device's texture
 * factory and works out texture coordinates and the click mask; ReleasePicture gives the texture
 * back, and the destructor does so for both states. UpdateState runs per state per frame in a
 * fixed order: motion keys, spline, colour fade, part overlay, shake, then rotation for the
 * current picture. A non-skippable animation cancels the finish request for the steps after it.
 * C_BaseCharaLayer adds the per-frame update, pointer handling through the click mask, dragging,
 * and drawing both pictures as blended quads.
 */
#include "layers/layer.h"

#include <algorithm>
#include <cmath>

#include "archive/archive.h"
#include "base/sjis.h"
#include "base/trace.h"
#include "platform/image_decode.h"
#include "render/device.h"
#include "render/matrix.h"

namespace serenade::render {
namespace {

namespace gfx = platform::gfx;

// Each constructed layer takes the next value, so the first layer has serial 1.
int g_layerSerial = 0;

int Channel(std::uint32_t color, int shift) { return static_cast<int>((color >> shift) & 0xFF); }

// Interpolates each 8-bit channel, alpha included, truncating toward zero. From 0x00 to 0xFF at t
// 0.5 gives 127.5, stored as 127.
std::uint32_t LerpColor(std::uint32_t from, std::uint32_t to, float t) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float a = static_cast<float>(Channel(from, shift));
    const float b = static_cast<float>(Channel(to, shift));
    out |= static_cast<std::uint32_t>(static_cast<int>(a + t * (b - a))) << shift;
  }
  return out;
}

// A non-skippable animation ends the finish-now request for itself and
// everything updated after it, and cancels the player's skip.
void HonourSkippable(bool skippable, bool& finish, LayerHost& host) {
  if (skippable) return;
  // finish is a reference into UpdateState, so the later steps of the same call see it cleared.
  finish = false;
  host.ClearSkipRequest();
}

// A missing file layer or missing file gives nullopt silently; a decode failure is traced with the
// decoder's message.
std::optional<gfx::Image> ReadImage(const std::string& name) {
  const archive::C_Archive* files = archive::FileLayer();
  if (!files) return std::nullopt;
  auto data = files->ReadFile(name);
  if (!data) return std::nullopt;
  gfx::Image image;
  std::string error;
  if (!gfx::DecodeImage(data->data(), data->size(), name, &image, &error)) {
    Trace("layer: cannot decode %s: %s", LogText(name).c_str(), error.c_str());
    return std::nullopt;
  }
  return image;
}

// Nearest-pixel resize, used for the part of an overlay.
gfx::Image Resize(const gfx::Image& in, int width, int height) {
  if (in.width == width && in.height == height) return in;
  gfx::Image out;
  out.width = width;
  out.height = height;
  out.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // Source index by integer scaling: shrinking 10 rows to 5 reads rows 0, 2, 4, 6 and 8.
    const int sy = y * in.height / height;
    for (int x = 0; x < width; ++x) {
      const int sx = x * in.width / width;
      std::copy_n(in.Pixel(sx, sy), 4, out.Pixel(x, y));
    }
  }
  return out;
}

}  // namespace

C_TextureFact* TexturesOf(const LayerHost& host) {
  C_GraphicsDevice* device = host.device();
  return device ? device->textures() : nullptr;
}

C_BaseLayer::C_BaseLayer(LayerHost& host) : serial(++g_layerSerial), host_(host) {}

C_BaseLayer::~C_BaseLayer() {
  // Both states give back their factory texture and drop any private copy.
  ReleasePicture(Which::Current);
  ReleasePicture(Which::Other);
}

void C_BaseLayer::LoadPicture(const std::string& name, const gfx::Rect* source, Which which) {
  PictureState& s = state(which);
  s.name = name;
  // Cleared first so that an empty or missing name never leaves a pointer to a texture this state
  // does not hold.
  s.texture = nullptr;
  s.fromFactory = false;
  if (name.empty()) return;
  C_TextureFact* factory = TexturesOf(host_);
  if (TextureEntry* entry = factory ? factory->GetTexture(name) : nullptr) {
    s.texture = entry->texture.get();
    s.fromFactory = true;
    s.size = entry->size;
  } else {
    Trace("layer: picture %s not found", LogText(name).c_str());
    s.size = SizeRecord();
  }
  // The ratio is image pixels per texture pixel; zero or below counts as 1. With ratio 2, a source
  // right edge of 1280 maps to 640 in the texture.
  const float rx = s.size.ratioX > 0 ? s.size.ratioX : 1.0f;
  const float ry = s.size.ratioY > 0 ? s.size.ratioY : 1.0f;
  s.source = source ? *source : gfx::Rect{0, 0, s.size.imageWidth, s.size.imageHeight};
  s.textureSource = {static_cast<int>(s.source.left / rx), static_cast<int>(s.source.top / ry),
                     static_cast<int>(s.source.right / rx), static_cast<int>(s.source.bottom / ry)};
  s.imageWidth = s.size.imageWidth;
  s.imageHeight = s.size.imageHeight;
  // Texture coordinates cover the source rectangle (the whole image unless
  // one is given), never the padding of a texture rounded up in size.
  const float tw = s.size.textureWidth ? s.size.textureWidth : 1.0f;
  const float th = s.size.textureHeight ? s.size.textureHeight : 1.0f;
  s.subRect = true;
  // For example, a 600x400 texture source in a 1024x512 texture gives uScale 600 / 1024 ≈ 0.586
  // and vScale 400 / 512 = 0.78125.
  s.uOffset = static_cast<float>(s.textureSource.left) / tw;
  s.vOffset = static_cast<float>(s.textureSource.top) / th;
  s.uScale = static_cast<float>(s.textureSource.width()) / tw;
  s.vScale = static_cast<float>(s.textureSource.height()) / th;
  LoadClickMask(s, name);
}

void C_BaseLayer::LoadClickMask(PictureState& s, const std::string& pictureName) {
  // The previous mask, actions and name go first. The action file is read only once a mask file
  // exists; a mask that fails to parse returns before the actions are read.
  s.mask.reset();
  s.actions.clear();
  s.maskName.clear();
  const archive::C_Archive* files = archive::FileLayer();
  const std::string maskName = ClickMaskName(pictureName);
  if (!files || maskName.empty() || !files->Exists(maskName)) return;
  if (auto data = files->ReadFile(maskName)) {
    std::string error;
    s.mask = ClickMask::Parse(data->bytes(), &error);
    if (!s.mask) {
      Trace("layer: click mask %s refused: %s", LogText(maskName).c_str(), error.c_str());
      return;
    }
    s.maskName = maskName;
  }
  if (auto text = files->ReadFile(ClickActionName(pictureName))) s.actions = ParseClickActions(text->view());
}

void C_BaseLayer::ReleasePicture(Which which) {
  PictureState& s = state(which);
  ReleaseOverlay(s);
  // Only a factory texture is released by name; a private copy is freed by resetting ownTexture.
  if (s.fromFactory && !s.name.empty()) {
    if (C_TextureFact* factory = TexturesOf(host_)) factory->ReleaseTexture(s.name);
  }
  s.texture = nullptr;
  s.ownTexture.reset();
  s.fromFactory = false;
  s.name.clear();
  s.mask.reset();
  s.actions.clear();
  s.maskName.clear();
}

void C_BaseLayer::ChangePicture(const std::string& name) {
  ReleasePicture(Which::Current);
  LoadPicture(name, nullptr, Which::Current);
}

void C_BaseLayer::CrossFadeTo(const std::string& name, std::uint32_t time) {
  // The old current picture becomes the other one and fades to alpha 0. The new picture loads into
  // the former other state and fades from 0 to 255 over the same time. FrameUpdate releases the
  // other picture once the current fade stops.
  SwapPictures();
  ReleasePicture(Which::Current);
  LoadPicture(name, nullptr, Which::Current);
  PictureState& now = state(Which::Current);
  StopShake(Which::Current);
  // Clearing alpha makes the fade start from transparent, because FadeAlpha takes the present
  // colour as its start.
  now.color &= 0x00FFFFFF;
  FadeAlpha(255, time, Which::Current);
  now.shown = true;
  FadeAlpha(0, time, Which::Other);
}

bool C_BaseLayer::CrossFading() const {
  const PictureState& other = state(Which::Other);
  // Alpha is the top byte of color.
  return other.shown && (other.color >> 24) != 0;
}

void C_BaseLayer::ClearMotion(Which which) {
  PictureState::Motion& m = state(which).motion;
  for (MotionKey& k : m.keys) k = MotionKey();
  // Both at -1 make active() false.
  m.playing = m.next = -1;
}

void C_BaseLayer::AddMotionKey(bool relative, float x, float y, float z, float scaleH, float scaleV,
                               std::uint32_t duration, bool skippable, Which which) {
  PictureState& s = state(which);
  auto* key = std::find_if(std::begin(s.motion.keys), std::end(s.motion.keys),
                           [](const MotionKey& k) { return !k.inUse; });
  if (key == std::end(s.motion.keys)) return;  // all 16 in use: ignored
  // Inputs are design units and stored keys are screen units (value x ScreenScale). A relative key
  // first adds the current state converted back: with scale 2, s.x 200 and x 10, the stored x is
  // (10 + 100) x 2 = 220.
  const float scale = host_.ScreenScale();
  if (relative) {
    // Relative to the values at the moment the key is added.
    x += s.x / scale;
    y += s.y / scale;
    scaleH += s.scaleH / scale;
    scaleV += s.scaleV / scale;
  }
  *key = MotionKey{false, x * scale, y * scale, z * scale, scaleH * scale, scaleV * scale, duration, true, skippable};
}

void C_BaseLayer::StartMotion(Which which) {
  PictureState::Motion& m = state(which).motion;
  m.playing = -1;
  // UpdateState takes key 0 on its next call and records the start values at that moment.
  m.next = 0;
  m.startTime = host_.Now();
}

void C_BaseLayer::ClearSpline(Which which) {
  PictureState& s = state(which);
  // The first point is the current position and scale, so a spline starts from where the picture
  // is.
  s.spline.points.assign(1, {s.x, s.y});
  s.spline.scales.assign(1, {s.scaleH, s.scaleV});
  s.spline.running = false;
}

void C_BaseLayer::AddSplinePoint(bool relative, float x, float y, float scaleH, float scaleV, bool skippable,
                                 Which which) {
  PictureState::Spline& sp = state(which).spline;
  // An empty list is seeded with the current position first, so the base point always precedes
  // added ones.
  if (sp.points.empty()) ClearSpline(which);
  if (relative) {
    // Relative points add to the last point, not to the picture's position.
    x += sp.points.back().x;
    y += sp.points.back().y;
    scaleH += sp.scales.back().x;
    scaleV += sp.scales.back().y;
  }
  sp.points.push_back({x, y});
  sp.scales.push_back({scaleH, scaleV});
  // The flag of the last point added applies to the whole spline.
  sp.skippable = skippable;
}

void C_BaseLayer::StartSpline(std::uint32_t duration, Which which) {
  PictureState::Spline& sp = state(which).spline;
  if (!sp.spline.Build(sp.points, &sp.kept)) return;  // fewer than two points: stay put
  // kept maps the spline's points back to entries of points, so scales, which Build does not see,
  // are interpolated between the matching entries.
  sp.duration = duration;
  sp.startTime = host_.Now();
  sp.running = true;
}

void C_BaseLayer::SetColor(std::uint32_t color, std::uint32_t duration, Which which) {
  PictureState& s = state(which);
  // With a duration, the colour jumps to the new RGB at alpha 0 and only alpha fades. With 0, the
  // fade starts from the old colour and reaches the target on the next update.
  if (duration > 0) s.color = color & 0x00FFFFFF;  // fades in from transparent
  s.fade = PictureState::ColorFade{color, s.color, duration, 0, true, false, true};
}

void C_BaseLayer::FadeAlpha(int alpha, std::uint32_t duration, Which which) {
  PictureState& s = state(which);
  // RGB is kept and only the alpha target changes; alpha is clamped, so 300 becomes 255.
  const std::uint32_t target = (s.color & 0x00FFFFFF) | static_cast<std::uint32_t>(std::clamp(alpha, 0, 255)) << 24;
  s.fade = PictureState::ColorFade{target, s.color, duration, 0, true, false, true};
}

void C_BaseLayer::StartShake(std::uint32_t duration, int powerH, int powerV, Which which) {
  PictureState::Shake& sh = state(which).shake;
  sh.duration = duration;
  sh.powerH = static_cast<std::int16_t>(powerH);
  sh.powerV = static_cast<std::int16_t>(powerV);
  sh.running = true;
  // started false defers the start time to the first update, not to now.
  sh.started = false;
}

void C_BaseLayer::SetShakeOffset(float x, float y, Which which) {
  state(which).shake.offsetX = x;
  state(which).shake.offsetY = y;
}

void C_BaseLayer::StopShake(Which which) {
  PictureState::Shake& sh = state(which).shake;
  sh.running = false;
  sh.offsetX = sh.offsetY = 0;
}

void C_BaseLayer::PreparePartOverlay(const std::string& partName, int x, int y, std::uint32_t duration,
                                     Which which) {
  PictureState& s = state(which);
  ReleaseOverlay(s);
  if (!s.texture || x < 0 || y < 0) return;
  std::optional<gfx::Image> part = ReadImage(partName);
  if (!part) return;
  // Position and size are in image pixels, and the part must lie fully inside the image.
  if (x + part->width > s.imageWidth || y + part->height > s.imageHeight) return;
  const float rx = s.size.ratioX > 0 ? s.size.ratioX : 1.0f;
  const float ry = s.size.ratioY > 0 ? s.size.ratioY : 1.0f;
  // The area is converted to texture pixels with the ratio: ratio 2, x 100 and a part 64 wide give
  // areaX 50 and areaW 32.
  const int areaX = static_cast<int>(x / rx), areaY = static_cast<int>(y / ry);
  const int areaW = static_cast<int>(part->width / rx), areaH = static_cast<int>(part->height / ry);
  if (areaW <= 0 || areaH <= 0) return;

  // The factory shares its textures by name: the overlay draws into a
  // private copy, so no other layer showing this picture changes with it.
  if (!s.ownTexture) {
    C_GraphicsDevice* device = host_.device();
    if (!device) return;
    // Pixels come from the texture's kept CPU copy when it has one; otherwise they are read back
    // from the device. The new texture keeps them, so later blends need no read-back.
    gfx::Image pixels =
        s.texture->cpuCopy() ? *s.texture->cpuCopy() : device->device().ReadTexture(*s.texture);
    auto copy = device->device().CreateTexture(pixels);
    if (!copy) return;
    copy->KeepCpuCopy(std::move(pixels));
    // The factory reference is given back only after the copy exists, so a failed copy leaves the
    // shared texture in place.
    if (s.fromFactory) {
      if (C_TextureFact* factory = device->textures()) factory->ReleaseTexture(s.name);
    }
    s.fromFactory = false;
    s.ownTexture = std::move(copy);
    s.texture = s.ownTexture.get();
  }
  // The pixels under the area are saved so that each step blends from the untouched picture, not
  // from the previous step's result.
  const gfx::Image& picture = *s.ownTexture->cpuCopy();
  if (areaX + areaW > picture.width || areaY + areaH > picture.height) return;
  PictureState::Overlay& o = s.overlay;
  o.part = Resize(*part, areaW, areaH);
  o.saved.width = areaW;
  o.saved.height = areaH;
  o.saved.rgba.resize(static_cast<std::size_t>(areaW) * areaH * 4);
  for (int row = 0; row < areaH; ++row) {
    std::copy_n(picture.Pixel(areaX, areaY + row), static_cast<std::size_t>(areaW) * 4, o.saved.Pixel(0, row));
  }
  o.areaX = areaX;
  o.areaY = areaY;
  o.duration = duration;
  // pending makes UpdateState run the overlay, and started false defers its start time to that
  // first update.
  o.pending = true;
  o.started = false;
}

// Blends part over saved by part alpha x fraction; result alpha is that plus saved alpha, capped
// at 255. With saved 100, part 200 and a 128: 100 + floor(100 x 128 / 256) = 150.
void C_BaseLayer::ApplyOverlay(PictureState& s, float fraction) {
  PictureState::Overlay& o = s.overlay;
  if (!s.ownTexture || !s.ownTexture->cpuCopy()) return;
  gfx::Image picture = *s.ownTexture->cpuCopy();
  for (int row = 0; row < o.part.height; ++row) {
    for (int col = 0; col < o.part.width; ++col) {
      const std::uint8_t* p = o.part.Pixel(col, row);
      const std::uint8_t* b = o.saved.Pixel(col, row);
      const int a = static_cast<int>(p[3] * fraction);
      // Pixels where both the scaled part and the saved pixel are transparent are left untouched.
      if (a == 0 && b[3] == 0) continue;
      std::uint8_t* out = picture.Pixel(o.areaX + col, o.areaY + row);
      for (int c = 0; c < 3; ++c) {
        out[c] = static_cast<std::uint8_t>(b[c] + static_cast<int>(std::floor((p[c] - b[c]) * a / 256.0)));
      }
      out[3] = static_cast<std::uint8_t>(std::min(255, a + b[3]));
    }
  }
  // The whole picture is uploaded on each step and becomes the new CPU copy.
  s.ownTexture->Upload(picture);
  s.ownTexture->KeepCpuCopy(std::move(picture));
}

void C_BaseLayer::ReleaseOverlay(PictureState& s) {
  // Frees the part and saved pixels; the private texture keeps whatever has been blended so far.
  s.overlay.part = gfx::Image();
  s.overlay.saved = gfx::Image();
  s.overlay.pending = false;
}

void C_BaseLayer::UpdateState(PictureState& s, bool finish) {
  const std::uint32_t now = host_.Now();

  PictureState::Motion& m = s.motion;
  // A key becomes current when next differs from playing. Its targets are fixed and start values
  // captured now, so each key moves on from wherever the previous one ended.
  if (m.active() && m.next >= 0 && m.next < 16) {
    const int e = m.next;
    const MotionKey& key = m.keys[e];
    HonourSkippable(key.skippable, finish, host_);
    // finish also recaptures the start values and then jumps straight to the target below.
    if (e != m.playing || finish) {
      m.playing = e;
      m.targetX = key.x + (key.relative ? s.x : 0);
      m.targetY = key.y + (key.relative ? s.y : 0);
      m.targetZ = key.z + (key.relative ? s.z : 0);
      m.targetH = key.scaleH + (key.relative ? s.scaleH : 0);
      m.targetV = key.scaleV + (key.relative ? s.scaleV : 0);
      m.startX = s.x, m.startY = s.y, m.startZ = s.z, m.startH = s.scaleH, m.startV = s.scaleV;
      m.startTime = now;
    }
    // The subtraction is unsigned, so a clock that wraps still gives the right elapsed time.
    const std::uint32_t elapsed = now - m.startTime;
    // Reaching the duration snaps to the target and advances. After key 15, or at the first unused
    // slot, the motion is cleared; the state's Which is recovered by comparing addresses.
    if (elapsed >= key.duration || finish) {
      s.x = m.targetX, s.y = m.targetY, s.z = m.targetZ, s.scaleH = m.targetH, s.scaleV = m.targetV;
      m.next = e + 1;
      if (m.next == 16 || !m.keys[m.next].inUse) ClearMotion(&s == &state(Which::Current) ? Which::Current : Which::Other);
    } else {
      // Linear interpolation: a duration of 1000 with 250 ms elapsed gives t 0.25.
      const float t = static_cast<float>(elapsed) / static_cast<float>(key.duration);
      s.x = m.startX + t * (m.targetX - m.startX);
      s.y = m.startY + t * (m.targetY - m.startY);
      s.z = m.startZ + t * (m.targetZ - m.startZ);
      s.scaleH = m.startH + t * (m.targetH - m.startH);
      s.scaleV = m.startV + t * (m.targetV - m.startV);
    }
  }

  PictureState::Spline& sp = s.spline;
  if (sp.running) {
    HonourSkippable(sp.skippable, finish, host_);
    const std::uint32_t elapsed = now - sp.startTime;
    // Ends exactly on the last point and reseeds the spline there, which also stops it.
    if (elapsed >= sp.duration || finish) {
      s.x = sp.points.back().x;
      s.y = sp.points.back().y;
      s.scaleH = sp.scales.back().x;
      s.scaleV = sp.scales.back().y;
      ClearSpline(&s == &state(Which::Current) ? Which::Current : Which::Other);
    } else {
      // Evaluate gives a segment and its local u. Scales are interpolated linearly between the
      // kept entries around that segment: segment 1 with u 0.5 lies midway between kept[1] and
      // kept[2].
      const C_LayerSpline::Sample at =
          sp.spline.Evaluate(static_cast<float>(elapsed) / static_cast<float>(sp.duration));
      s.x = at.position.x;
      s.y = at.position.y;
      const SplinePoint& a = sp.scales[sp.kept[at.segment]];
      const SplinePoint& b = sp.scales[sp.kept[at.segment + 1]];
      s.scaleH = a.x + at.u * (b.x - a.x);
      s.scaleV = a.y + at.u * (b.y - a.y);
    }
  }

  PictureState::ColorFade& f = s.fade;
  if (f.running) {
    HonourSkippable(f.skippable, finish, host_);
    // The start time is taken at the first update after the fade was set, so a fade set between
    // frames runs its full length.
    if (!f.started) {
      f.startTime = now;
      f.started = true;
    }
    const std::uint32_t elapsed = now - f.startTime;
    if (elapsed < f.duration && !finish) {
      s.color = LerpColor(f.start, f.target, static_cast<float>(elapsed) / static_cast<float>(f.duration));
    } else {
      s.color = f.target;
      f.running = false;
    }
  }

  PictureState::Overlay& o = s.overlay;
  if (o.pending) {
    HonourSkippable(o.skippable, finish, host_);
    if (!o.started) {
      o.startTime = now;
      o.started = true;
    }
    const std::uint32_t elapsed = now - o.startTime;
    // The last step applies at full strength, then frees the buffers, leaving the result in the
    // private texture.
    if (elapsed >= o.duration || finish) {
      ApplyOverlay(s, 1.0f);
      ReleaseOverlay(s);
    } else {
      ApplyOverlay(s, static_cast<float>(elapsed) / static_cast<float>(o.duration));
    }
  }

  PictureState::Shake& sh = s.shake;
  if (sh.running) {
    HonourSkippable(sh.skippable, finish, host_);
    if (!sh.started) {
      sh.startTime = now;
      sh.started = true;
    }
    if (now - sh.startTime >= sh.duration || finish) {
      StopShake(&s == &state(Which::Current) ? Which::Current : Which::Other);
    } else {
      // Random is 0..32767, so r / 32768 x power truncates to 0..power-1. Then 2k - power gives
      // power 5 the offsets -5, -3, -1, 1 and 3.
      const int r1 = host_.Random();
      const int r2 = host_.Random();
      sh.offsetX = static_cast<float>(2 * static_cast<int>(r1 / 32768.0f * sh.powerH) - sh.powerH);
      sh.offsetY = static_cast<float>(2 * static_cast<int>(r2 / 32768.0f * sh.powerV) - sh.powerV);
    }
  }

  // Rotation applies only to the current picture, once the speed vector's length exceeds 0.0001.
  // It is scaled by frame length / 17 ms, so the rate per 17 ms stays the same at other frame
  // rates.
  if (&s == &state(Which::Current) &&
      std::sqrt(rotSpeed_[0] * rotSpeed_[0] + rotSpeed_[1] * rotSpeed_[1] + rotSpeed_[2] * rotSpeed_[2]) > 0.0001f) {
    const float factor = host_.FrameFactor();
    s.pitch += rotSpeed_[0] * factor;
    s.yaw += rotSpeed_[1] * factor;
    s.roll += rotSpeed_[2] * factor;
  }
}

void C_BaseLayer::FinishNow() {
  if (fixed) return;
  // Both states get finish true. A non-skippable animation still cancels it for the later steps of
  // its own state.
  UpdateState(state(Which::Current), true);
  UpdateState(state(Which::Other), true);
}

int C_BaseLayer::ComputeBusyMask() {
  // Only the current picture counts; a motion counts while either next or playing is set.
  const PictureState& s = state(Which::Current);
  busyMask_ = 0;
  if (!fixed) {
    if (s.fade.running || s.overlay.pending) busyMask_ += 2;
    if (s.motion.active() || s.spline.running) busyMask_ += 4;
  }
  return busyMask_;
}

void C_BaseCharaLayer::FrameUpdate() {
  // Sampled before the update so that the frame in which a fade ends can be detected.
  const bool wasFading = state(Which::Current).fade.running;
  UpdateState(state(Which::Current), false);
  UpdateState(state(Which::Other), false);
  // Once the current picture's fade stops, a leftover other picture from a cross-fade is released.
  if (!state(Which::Other).name.empty() && !state(Which::Current).fade.running) ReleasePicture(Which::Other);
  // A fade that ended this frame on a picture with drawing disabled takes the layer off the draw
  // list.
  if (wasFading && !state(Which::Current).fade.running && !state(Which::Current).drawEnable) {
    host_.RemoveFromDrawList(this);
  }
  if (dragging_) {
    // Follows the pointer position PointerInput stored, keeping the grab offset. A left release
    // seen since the last frame ends the drag after this final move.
    state(Which::Current).x = pointerX_ - grabX_;
    state(Which::Current).y = pointerY_ - grabY_;
    if (leftReleasedThisFrame_) StopDragging();
  }
  // Cleared each frame so that a release is acted on once.
  leftReleasedThisFrame_ = false;
  ComputeBusyMask();
}

void C_BaseCharaLayer::SetDrawKey(unsigned key) {
  // Only a change of key / 10 notifies the host: 23 to 27 does not, 23 to 31 does.
  const bool regrouped = key / 10 != drawKey / 10;
  drawKey = key;
  if (regrouped) host_.DrawKeyChanged(this);
}

void C_BaseCharaLayer::StopDragging() {
  dragging_ = false;
  grabX_ = grabY_ = 0;
}

bool C_BaseCharaLayer::Contains(float x, float y) const {
  const PictureState& s = state(Which::Current);
  // An axis-aligned box of the scaled image around its centre, edges inclusive; rotation is not
  // taken into account.
  const float halfW = s.imageWidth * s.scaleH / 2, halfH = s.imageHeight * s.scaleV / 2;
  return x >= s.x - halfW && x <= s.x + halfW && y >= s.y - halfH && y <= s.y + halfH;
}

int C_BaseCharaLayer::PointerInput(const PointerState& p) {
  pointerX_ = p.x;
  pointerY_ = p.y;
  if (p.leftReleased) leftReleasedThisFrame_ = true;
  PictureState& s = state(Which::Current);
  int result = 0;

  if (clickMaskEnabled && s.mask) {
    // The mask is stretched over the drawn picture. v is flipped because mask rows count from the
    // bottom while screen Y grows downwards, so a pointer on the top edge gives v 1, the top mask
    // row.
    const float width = s.imageWidth * s.scaleH, height = s.imageHeight * s.scaleV;
    const float left = s.x - width / 2, top = s.y - height / 2;
    const int region = (width > 0 && height > 0)
                           ? s.mask->RegionAt((p.x - left) / width, 1.0f - (p.y - top) / height)
                           : -1;
    // Only a change of region runs actions. Entering a region above 0 runs its enter lines, and
    // moving to 0 or -1 runs the old region's leave lines. Moving straight from one region to
    // another runs only the new region's enter lines.
    if (region != region_) {
      const int old = region_;
      region_ = region;  // set first: an action may change this layer's picture
      if (region > 0) {
        if (auto it = s.actions.find(region); it != s.actions.end() && !it->second.enter.empty()) {
          // The lines are copied into a string because running them may change this picture and
          // replace its actions map.
          host_.RunCommandLines(std::string(it->second.enter), s.maskName);
        }
      } else if (old > 0) {
        if (auto it = s.actions.find(old); it != s.actions.end() && !it->second.leave.empty()) {
          host_.RunCommandLines(std::string(it->second.leave), s.maskName);
        }
      }
    }
  }

  const bool inside = Contains(p.x, p.y);
  // A press may both start a drag and hit a region, and each sets result 1 when clickConsumed.
  if (p.leftPressed) {
    bool handled = false;
    if (draggable && inside) {
      dragging_ = true;
      grabX_ = p.x - s.x;
      grabY_ = p.y - s.y;
      handled = true;
      if (clickConsumed) result = 1;
    }
    if (region_ > 0) {
      const int region = region_;
      if (clickCallback && !hookDisabled) {
        // The region goes into the hook's flag, and the first link is split at "?". "a.txt?start"
        // gives file "a.txt" and label "start"; no "?" gives an empty label, and no links gives
        // both empty.
        if (!hookFlagName.empty()) host_.SetFlagNumber(hookFlagName, region);
        std::string_view file, label;
        if (!links.empty()) {
          const std::string_view link = links.front();
          const std::size_t q = sjis::Find(link, "?");
          file = link.substr(0, q);
          label = q == std::string_view::npos ? std::string_view() : link.substr(q + 1);
        }
        clickCallback(file, label);
      }
      if (auto it = s.actions.find(region); it != s.actions.end() && !it->second.click.empty()) {
        host_.RunCommandLines(std::string(it->second.click), s.maskName);
      }
      handled = true;
      if (clickConsumed) result = 1;
    }
    // clickBlocking swallows a press inside the layer that nothing else handled.
    if (!handled && clickBlocking && inside) result = 1;
  }
  if (p.leftReleased) {
    dragging_ = false;
    // A release inside the layer overrides a press result of 1 with 2.
    if (inside && clickConsumed) result = 2;
  }
  if (p.rightPressed && draggable && inside) {
    rightDragging_ = true;
    rightGrabX_ = p.x - s.x;
    rightGrabY_ = p.y - s.y;
    if (clickConsumed) result = 1;
  }
  if (p.rightReleased) {
    rightDragging_ = false;
    rightGrabX_ = rightGrabY_ = 0;
    // A right release reports 2 only when nothing earlier set a result.
    if (inside && clickConsumed && result == 0) result = 2;
  }
  return result;
}

void C_BaseCharaLayer::Draw() {
  if (!visible) return;
  const PictureState& other = state(Which::Other);
  const PictureState& current = state(Which::Current);
  // The other picture is drawn first, so the current one blends over it during a cross-fade.
  if (other.shown && other.drawEnable) DrawPicture(other, false);
  if (current.shown && current.drawEnable) DrawPicture(current, true);
}

void C_BaseCharaLayer::DrawPicture(const PictureState& s, bool isCurrent) {
  C_GraphicsDevice* device = host_.device();
  if (!device || !s.texture) return;
  gfx::DrawState st = device->renderState();
  st.blend = true;
  st.separateAlpha = true;
  // The current picture blends colour by source alpha and adds alpha. The other uses the One,
  // InvSrcAlpha pair for both colour and alpha.
  if (isCurrent) {
    st.srcColor = gfx::Blend::SrcAlpha, st.dstColor = gfx::Blend::InvSrcAlpha;
    st.srcAlpha = gfx::Blend::One, st.dstAlpha = gfx::Blend::One;
  } else {
    st.srcColor = gfx::Blend::One, st.dstColor = gfx::Blend::InvSrcAlpha;
    st.srcAlpha = gfx::Blend::One, st.dstAlpha = gfx::Blend::InvSrcAlpha;
  }
  st.colorOp = gfx::ColorOp::TextureTimesFactor;
  st.alphaOp = gfx::AlphaOp::TextureTimesFactor;
  // The texture is multiplied by the state's colour, so tint and fade alpha take effect here.
  st.textureFactor = s.color;
  st.cull = gfx::Cull::None;
  // Depth is cleared before each picture so that earlier draws cannot hide it.
  device->Clear(gfx::kClearDepth, 0);

  const float scale = device->screenScale();
  // The unit quad is scaled to the image size in screen units, rotated, and moved to the centre
  // plus the shake offset times the screen scale; the -0.5 shifts it by half a pixel.
  const Matrix world =
      MatrixScaling(s.imageWidth * s.scaleH, s.imageHeight * s.scaleV, 1) *
      MatrixRotationYawPitchRoll(s.yaw, s.pitch, s.roll) *
      MatrixTranslation(scale * s.shake.offsetX + s.x - 0.5f, scale * s.shake.offsetY + s.y - 0.5f, 0);
  auto uv = [&](float u, float v) { return std::pair{s.uOffset + u * s.uScale, s.vOffset + v * s.vScale}; };
  gfx::Vertex quad[4];
  // Corners in triangle-strip order as x, y, u, v; uv maps u and v through the source rectangle.
  const float corners[4][4] = {{-0.5f, -0.5f, 0, 0}, {-0.5f, 0.5f, 0, 1}, {0.5f, -0.5f, 1, 0}, {0.5f, 0.5f, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    const auto [u, v] = uv(corners[i][2], corners[i][3]);
    quad[i] = {corners[i][0], corners[i][1], 0.1f, 0xFFFFFFFF, u, v};
  }
  device->device().Draw(st, s.texture, world * device->viewProjection(), gfx::Primitive::TriangleStrip, quad, 4);
}

void SortByDrawKey(std::vector<C_BaseLayer*>& layers) {
  // A stable sort keeps insertion order within a group, so layers with equal key / 10 draw in the
  // order they were added.
  std::stable_sort(layers.begin(), layers.end(),
                   [](const C_BaseLayer* a, const C_BaseLayer* b) { return a->drawKey / 10 < b->drawKey / 10; });
}

}  // namespace serenade::render
