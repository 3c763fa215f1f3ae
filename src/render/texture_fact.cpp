/*
 * Shares decoded pictures as reference-counted textures keyed by file name, and builds composed
 * pictures by blending part images into a base on the CPU. Every load goes through LoadImage,
 * which looks first in the pictures decoded ahead and decodes the file only when the picture is
 * not there. Each name keeps one map entry that outlives its texture. Composition results get
 * textures of their own, never shared entries.
 */
#include "render/texture_fact.h"

#include "archive/archive.h"
#include "base/trace.h"
#include "platform/image_decode.h"

namespace serenade::render {
namespace {


// floor(a / 256) for negative a as well.
int FloorDiv256(int a) {
  // C++ division truncates toward zero, so -1 / 256 is 0; here -1 gives -((1 + 255) / 256) = -1
  // and -257 gives -2.
  return a >= 0 ? a / 256 : -((-a + 255) / 256);
}

std::uint8_t Mix(std::uint8_t base, std::uint8_t part, int alpha) {
  // Moves base toward part by alpha/256 of the gap, rounding down. For base 200, part 0 and alpha
  // 255 this gives 200 + floor(-51000 / 256) = 200 - 200 = 0, where truncating division would
  // leave 1.
  return static_cast<std::uint8_t>((base + FloorDiv256((part - base) * alpha)) & 0xFF);
}

SizeRecord RecordFor(int imageW, int imageH, const gfx::Texture& texture) {
  SizeRecord r;
  r.imageWidth = static_cast<std::uint16_t>(imageW);
  r.imageHeight = static_cast<std::uint16_t>(imageH);
  r.textureWidth = static_cast<std::uint16_t>(texture.width());
  r.textureHeight = static_cast<std::uint16_t>(texture.height());
  // A texture larger than its image gives a ratio below 1: a 100-pixel image in a 128-pixel
  // texture gives 0.78125.
  r.ratioX = static_cast<float>(imageW) / static_cast<float>(texture.width());
  r.ratioY = static_cast<float>(imageH) / static_cast<float>(texture.height());
  return r;
}

}  // namespace

C_TextureFact::C_TextureFact(gfx::Device& device) : device_(device) {}

C_TextureFact::~C_TextureFact() = default;

bool DecodeGamePicture(const std::string& name, gfx::Image* out, std::string* error) {
  const archive::C_Archive* files = archive::FileLayer();
  if (!files) return false;
  auto bytes = files->ReadFile(name);
  if (!bytes) return false;
  return gfx::DecodeImage(bytes->data(), bytes->size(), name, out, error);
}

std::optional<gfx::Image> DecodedPictures::Take(const std::string& name) {
  auto it = images_.find(name);
  if (it == images_.end()) return std::nullopt;
  std::optional<gfx::Image> image(std::move(it->second));
  images_.erase(it);
  return image;
}

const gfx::Image* DecodedPictures::Find(const std::string& name) const {
  auto it = images_.find(name);
  return it == images_.end() ? nullptr : &it->second;
}

bool C_TextureFact::LoadImage(const std::string& name, gfx::Image* out, bool take) const {
  if (ahead_) {
    // Taking frees the copy held ahead once a texture is built from it. Copying leaves it in place
    // for a later GetTexture.
    if (take) {
      if (std::optional<gfx::Image> image = ahead_->Take(name)) {
        *out = std::move(*image);
        return true;
      }
    } else if (const gfx::Image* image = ahead_->Find(name)) {
      *out = *image;
      return true;
    }
  }
  std::string error;
  if (!DecodeGamePicture(name, out, &error)) {
    if (!error.empty()) Trace("texture: cannot decode %s: %s", LogText(name).c_str(), error.c_str());
    return false;
  }
  return true;
}

TextureEntry* C_TextureFact::GetTexture(const std::string& name, int mipLevels) {
  auto it = entries_.find(name);
  // A count of 0 marks a name that failed or was fully released; it is loaded again rather than
  // shared.
  if (it != entries_.end() && it->second.count > 0) {
    ++it->second.count;
    return &it->second;
  }
  gfx::Image image;
  if (!LoadImage(name, &image, true)) {
    Trace("texture: no picture %s", LogText(name).c_str());
    if (it == entries_.end()) entries_.emplace(name, TextureEntry{});
    return nullptr;
  }
  // Mipmaps are requested for any mipLevels other than 1. If creation fails, the entry stays at
  // count 0 and the next request tries again.
  auto texture = device_.CreateTexture(image, mipLevels != 1);
  if (it == entries_.end()) it = entries_.emplace(name, TextureEntry{}).first;
  if (!texture) return nullptr;
  TextureEntry& e = it->second;
  e.texture = std::move(texture);
  e.count = 1;
  e.size = RecordFor(image.width, image.height, *e.texture);
  return &e;
}

void C_TextureFact::ReleaseTexture(const std::string& name) {
  // Names shorter than two characters are ignored. The count never drops below 0. At 0 the texture
  // is destroyed, but the entry and its size record stay.
  if (name.size() < 2) return;
  auto it = entries_.find(name);
  if (it == entries_.end()) return;
  if (--it->second.count < 1) {
    it->second.count = 0;
    it->second.texture.reset();
  }
}

const SizeRecord& C_TextureFact::GetSizeRecord(const std::string& name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? default_ : it->second.size;
}

bool C_TextureFact::ImageInfo(const std::string& name, int* width, int* height) const {
  // A picture decoded ahead answers without a copy. Otherwise LoadImage decodes the whole file
  // only to read its size.
  if (const gfx::Image* ahead = ahead_ ? ahead_->Find(name) : nullptr) {
    *width = ahead->width;
    *height = ahead->height;
    return true;
  }
  gfx::Image image;
  if (!LoadImage(name, &image, false)) return false;
  *width = image.width;
  *height = image.height;
  return true;
}

std::unique_ptr<gfx::Texture> C_TextureFact::CreateTexture(const std::string& name, int width, int height,
                                                           int mipLevels) {
  gfx::Image image;
  // Taking consumes a picture decoded ahead, so a later GetTexture of this name decodes the file
  // again. The returned texture belongs to the caller and is not counted.
  if (!LoadImage(name, &image, true)) return nullptr;
  if ((width > 0 && width != image.width) || (height > 0 && height != image.height)) {
    gfx::Image scaled;
    scaled.width = width > 0 ? width : image.width;
    scaled.height = height > 0 ? height : image.height;
    scaled.rgba.resize(static_cast<std::size_t>(scaled.width) * scaled.height * 4);
    for (int y = 0; y < scaled.height; ++y)
      for (int x = 0; x < scaled.width; ++x) {
        // Nearest pixel by integer scaling: shrinking 100 to 50 wide reads source x = 98 for x =
        // 49. A width or height of 0 or less keeps the file's size.
        const std::uint8_t* s = image.Pixel(x * image.width / scaled.width, y * image.height / scaled.height);
        std::copy(s, s + 4, scaled.Pixel(x, y));
      }
    image = std::move(scaled);
  }
  return device_.CreateTexture(image, mipLevels != 1);
}

int C_TextureFact::Count(const std::string& name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? 0 : it->second.count;
}

bool PartFits(const gfx::Image& base, const gfx::Image& part, int x, int y) {
  // The whole part must lie inside the base: with a base 100 wide and a part 30 wide, x = 70 fits
  // and x = 71 does not.
  return x >= 0 && y >= 0 && x + part.width <= base.width && y + part.height <= base.height;
}

void BlendPartOnce(gfx::Image& base, const gfx::Image& part, int x, int y) {
  for (int py = 0; py < part.height; ++py)
    for (int px = 0; px < part.width; ++px) {
      const std::uint8_t* p = part.Pixel(px, py);
      const int a = p[3];
      // Fully transparent part pixels leave the base untouched; alpha adds, capped at 255.
      if (a == 0) continue;
      std::uint8_t* b = base.Pixel(x + px, y + py);
      for (int c = 0; c < 3; ++c) b[c] = Mix(b[c], p[c], a);
      b[3] = static_cast<std::uint8_t>(std::min(255, a + b[3]));
    }
}

void BlendPartLayered(gfx::Image& base, const gfx::Image& part, int x, int y) {
  // Neighbours are looked up in the part only, so pixels on its border
  // never read outside it.
  const auto visible = [&](int px, int py) -> const std::uint8_t* {
    if (px < 0 || py < 0 || px >= part.width || py >= part.height) return nullptr;
    const std::uint8_t* n = part.Pixel(px, py);
    return n[3] != 0 ? n : nullptr;
  };
  for (int py = 0; py < part.height; ++py)
    for (int px = 0; px < part.width; ++px) {
      const std::uint8_t* p = part.Pixel(px, py);
      const int a = p[3];
      std::uint8_t* b = base.Pixel(x + px, y + py);
      for (int c = 0; c < 3; ++c) b[c] = Mix(b[c], p[c], a);
      const int sum = a + b[3];
      b[3] = static_cast<std::uint8_t>(sum < 256 ? sum : 255);
      // Where base and part are both transparent, the colour of the first visible part neighbour
      // is copied in while alpha stays 0. Neighbours are tried above, below, left, then right, and
      // are read from the part, not from pixels already blended.
      if (b[3] != 0) continue;
      const std::uint8_t* n = visible(px, py - 1);
      if (!n) n = visible(px, py + 1);
      if (!n) n = visible(px - 1, py);
      if (!n) n = visible(px + 1, py);
      if (n) std::copy(n, n + 3, b);
    }
}

bool C_TextureFact::MakeComposed(const std::string& baseName, const gfx::Image& image, ComposedPicture* target) {
  auto texture = device_.CreateTexture(image);
  if (!texture) return false;
  // Part overlays later blend on these pixels; keep them rather than read back.
  texture->KeepCpuCopy(image);
  // target is written only after the texture exists, so a failed creation leaves it unchanged.
  target->size = RecordFor(image.width, image.height, *texture);
  target->texture = std::move(texture);
  target->source = gfx::Rect{0, 0, image.width, image.height};
  target->baseName = baseName;
  return true;
}

bool C_TextureFact::ComposePart(const std::string& baseName, const std::string& partName, int x, int y,
                                ComposedPicture* target) {
  gfx::Image base, part;
  // Both pictures are copied, not taken, so pictures decoded ahead stay for GetTexture. target is
  // untouched on any failure.
  if (!LoadImage(baseName, &base, false) || !LoadImage(partName, &part, false)) return false;
  if (!PartFits(base, part, x, y)) return false;
  BlendPartOnce(base, part, x, y);
  return MakeComposed(baseName, base, target);
}

float C_TextureFact::ComposeParts(const std::string& baseName, const std::vector<std::string>& partNames,
                                  const std::vector<std::pair<int, int>>& positions, ComposedPicture* target) {
  gfx::Image base;
  if (!LoadImage(baseName, &base, false)) return 1.0f;
  // Names and positions pair by index, up to the length of the shorter list.
  for (std::size_t i = 0; i < partNames.size() && i < positions.size(); ++i) {
    gfx::Image part;
    if (!LoadImage(partNames[i], &part, false)) continue;
    if (!PartFits(base, part, positions[i].first, positions[i].second)) continue;
    BlendPartLayered(base, part, positions[i].first, positions[i].second);
  }
  // A failed texture creation also returns 1.0. Otherwise a base 300 tall in a 512-tall texture
  // returns 0.5859375.
  if (!MakeComposed(baseName, base, target)) return 1.0f;
  return target->size.ratioY;
}

}  // namespace serenade::render
