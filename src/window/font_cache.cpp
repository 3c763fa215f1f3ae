/*
 * Keeps one shared FontGlyphs per face name, clamped size and weight class in a process-wide map
 * of weak pointers, so a font lives only while some window holds it, and a later request after it
 * has died opens the face again. GetFont and OpenFontAhead share the key rules of KeyFor and the
 * lookup, and differ only when the face fails to open: GetFont traces the error, tries the default
 * face and otherwise caches a blank FontGlyphs, while OpenFontAhead returns null and caches
 * nothing. FontGlyphs hands glyph requests to its face, or makes empty cells when it has none.
 */
#include "window/font_cache.h"

#include <map>
#include <tuple>

#include "base/trace.h"
#include "platform/font_face.h"
#include "platform/text_codec.h"

namespace serenade::window {
namespace {

using Key = std::tuple<std::string, int, int>;
// The map is made on first use and its entries are only removed by ClearFontCache, so an expired
// weak pointer stays until its key is opened again and overwritten.
std::map<Key, std::weak_ptr<FontGlyphs>>& Cache() {
  static std::map<Key, std::weak_ptr<FontGlyphs>> cache;
  return cache;
}

}  // namespace

// Without a face the metrics come from the requested size, as faces are opened at twice it: size
// 13 gives height 26 and ascent 13.
FontGlyphs::FontGlyphs(std::unique_ptr<platform::fonts::FontFace> face, int size)
    : face_(std::move(face)), height_(face_ ? face_->cellHeight() : 2 * size), ascent_(face_ ? face_->ascent() : size) {}

FontGlyphs::~FontGlyphs() = default;

GlyphImage FontGlyphs::Glyph(std::uint16_t code) {
  GlyphImage g;
  if (!face_) {
    // Blank cells still advance, so text keeps moving: with height 26 a code below 0x100 advances
    // 13 and any other code 26.
    g.cellAdvance = code < 0x100 ? height_ / 2 : height_;
    g.originX = g.cellAdvance;
    return g;
  }
  const platform::fonts::GlyphBitmap& b = face_->Glyph(code);
  g.blackBoxWidth = b.blackBoxWidth;
  g.blackBoxHeight = b.blackBoxHeight;
  g.originX = b.originX;
  g.originY = b.originY;
  g.cellAdvance = b.cellAdvance;
  g.pitch = b.pitch;
  // levels points into the face's own bitmap, not a copy; an empty bitmap gives null.
  g.levels = b.levels.empty() ? nullptr : b.levels.data();
  return g;
}

std::size_t FontGlyphs::cachedGlyphs() const { return face_ ? face_->cachedGlyphs() : 0; }
void FontGlyphs::DropCache() {
  if (face_) face_->DropCache();
}

namespace {

Key KeyFor(std::string_view* faceName, int* size, int weight) {
  // Size is clamped to 1..256 and the weight is folded into two classes, below 600 to 400 and 600
  // or more to 700, so weights 400 and 500 share one font. An empty name is written back as the
  // default face, so the caller opens that face.
  if (*size <= 0) *size = 1;
  if (*size > 256) *size = 256;  // glyphs are made at twice the size; keep them sane
  if (faceName->empty()) *faceName = kDefaultFaceName;
  return Key{std::string(*faceName), *size, weight >= 600 ? 700 : 400};
}

}  // namespace

std::shared_ptr<FontGlyphs> OpenFontAhead(std::string_view faceName, int size, int weight) {
  const Key key = KeyFor(&faceName, &size, weight);
  auto& cache = Cache();
  // An expired entry falls through and the face is opened anew, replacing it.
  if (auto it = cache.find(key); it != cache.end())
    if (auto font = it->second.lock()) return font;
  std::string error;
  auto face = platform::fonts::FontFace::Open(platform::Cp932ToUtf8Lossy(faceName), 2 * size, weight, &error);
  if (!face) return nullptr;
  auto font = std::make_shared<FontGlyphs>(std::move(face), size);
  cache[key] = font;
  return font;
}

std::shared_ptr<FontGlyphs> GetFont(std::string_view faceName, int size, int weight) {
  const Key key = KeyFor(&faceName, &size, weight);
  auto& cache = Cache();
  if (auto it = cache.find(key); it != cache.end())
    if (auto font = it->second.lock()) return font;
  std::string error;
  auto face = platform::fonts::FontFace::Open(platform::Cp932ToUtf8Lossy(faceName), 2 * size, weight, &error);
  if (!face) {
    Trace("font %s (%d): %s", LogText(faceName).c_str(), size, error.c_str());
    // The fallback runs only for a name other than the default; if it fails too, face stays null
    // and a blank FontGlyphs is cached under the requested key, so later calls for that key get
    // blank glyphs without retrying while anyone holds it.
    if (faceName != kDefaultFaceName)
      face = platform::fonts::FontFace::Open(platform::Cp932ToUtf8Lossy(kDefaultFaceName), 2 * size, weight, &error);
  }
  auto font = std::make_shared<FontGlyphs>(std::move(face), size);
  cache[key] = font;
  return font;
}

void ClearFontCache() { Cache().clear(); }

}  // namespace serenade::window
