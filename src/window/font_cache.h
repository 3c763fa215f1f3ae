#pragma once
// Fonts of the message text as the layout sees them: a face at one size,
// shared by every window that asks for the same face, size and weight, with
// its glyphs cached in the face. A face that cannot be opened falls back to
// the default face; when no face at all can be opened the glyphs are blank,
// so text still types to its end instead of hanging the script.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "window/text_layout.h"

namespace serenade::platform::fonts {
class FontFace;
}

namespace serenade::window {

// "ＭＳ ゴシック" in Shift-JIS: the face scripts get when they name none.
inline constexpr std::string_view kDefaultFaceName = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";

class FontGlyphs : public GlyphSource {
 public:
  FontGlyphs(std::unique_ptr<platform::fonts::FontFace> face, int size);
  ~FontGlyphs() override;
  int FontHeight() const override { return height_; }
  int Ascent() const override { return ascent_; }
  GlyphImage Glyph(std::uint16_t code) override;
  bool blank() const { return face_ == nullptr; }
  std::size_t cachedGlyphs() const;
  void DropCache();

 private:
  std::unique_ptr<platform::fonts::FontFace> face_;
  int height_, ascent_;
};

// The shared font for a face name (Shift-JIS), a font size (the glyphs are
// made at twice this height) and a weight.
std::shared_ptr<FontGlyphs> GetFont(std::string_view faceName, int size, int weight);
// The same font opened ahead of its first use (at start-up, on another
// thread than the windows', before they exist): null, and nothing kept or
// said, when the face cannot be opened, so that the first real use tries
// again and reports it. The caller holds the font until the windows have
// taken it.
std::shared_ptr<FontGlyphs> OpenFontAhead(std::string_view faceName, int size, int weight);
// Forgets the shared fonts (tests and benchmarks measuring first use).
void ClearFontCache();

}  // namespace serenade::window
