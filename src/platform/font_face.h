#pragma once
// Glyphs of the message text: a TrueType/OpenType face opened through
// FreeType, found by name through fontconfig, with glyphs looked up by their
// code-page-932 character code. Sizes and bitmaps follow the outline-glyph
// conventions the text layout was written for:
// - the face is sized by its cell height (ascent + descent), not its em;
// - a glyph comes as a "black box" of 17 grey levels (0..16), rows padded to
//   a multiple of 4 bytes, with the box's origin relative to the pen on the
//   baseline (x to the right, y upwards) and the pen advance of the cell;
// - bold is synthesised by emboldening the outline when the face has none.
// Rasterised glyphs are cached per face, so a page of text costs FreeType
// work only the first time each character appears.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace serenade::platform::fonts {

struct GlyphBitmap {
  int blackBoxWidth = 0;   // pixels; 0 for a blank glyph
  int blackBoxHeight = 0;
  int originX = 0;         // left edge of the box from the pen
  int originY = 0;         // top edge of the box above the baseline
  int cellAdvance = 0;     // pen advance in pixels
  int pitch = 0;           // bytes per row: width rounded up to 4
  std::vector<std::uint8_t> levels;  // pitch x height, 0..16
};

class FontFace {
 public:
  // Opens the face that `faceName` (UTF-8, as scripts name faces, e.g.
  // "ＭＳ ゴシック") resolves to, sized so that its cell is `cellHeight`
  // pixels high. `weight` 600 or more gives bold. Null with `error` when no
  // face can be opened.
  static std::unique_ptr<FontFace> Open(std::string_view faceName, int cellHeight, int weight, std::string* error);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  int cellHeight() const { return cellHeight_; }
  int ascent() const { return ascent_; }
  const std::string& file() const { return file_; }

  // The glyph of a code-page-932 character (a byte below 0x100, or
  // lead x 256 + trail). A code with no Unicode counterpart, or one the face
  // lacks, gives the face's missing-glyph box. Cached; the reference stays
  // valid for the face's life.
  const GlyphBitmap& Glyph(std::uint16_t cp932Code);
  // Whether the face can draw the character: the code has a Unicode
  // counterpart and the face holds a glyph for it (no missing-glyph box).
  bool HasGlyph(std::uint16_t cp932Code) const;
  std::size_t cachedGlyphs() const { return cache_.size(); }
  void DropCache() { cache_.clear(); }

 private:
  FontFace() = default;
  GlyphBitmap Rasterise(std::uint16_t cp932Code) const;

  void* library_ = nullptr;  // FT_Library
  void* face_ = nullptr;     // FT_Face
  std::string file_;
  int cellHeight_ = 0;
  int ascent_ = 0;
  bool embolden_ = false;
  std::unordered_map<std::uint16_t, GlyphBitmap> cache_;
};

// The font file fontconfig chooses for a face name, after the alias table
// that maps the Windows Japanese face names to the Japanese faces of the
// host (IPA Gothic by default). Empty when fontconfig finds nothing.
std::string ResolveFontFile(std::string_view faceName);

// The Unicode code point of a code-page-932 character code; 0 when it has
// none. Through iconv's "CP932" table (0x8160 is U+FF5E, not U+301C).
char32_t Cp932ToUnicode(std::uint16_t cp932Code);

// For benchmarks: FreeType rendering the same characters bare (load,
// render to 8-bit grey, nothing kept) at `pixelHeight`, returning a checksum
// of the pixels so the work cannot be optimised away.
std::uint64_t BareRenderForComparison(const std::string& file, int pixelHeight, const std::vector<char32_t>& codes);

}  // namespace serenade::platform::fonts
