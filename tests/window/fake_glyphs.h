#pragma once
// Glyphs with fixed metrics for layout tests: a double-byte character has a
// box of 2 x size - 4 pixels starting 2 pixels after the pen and a cell of
// 2 x size; a single-byte one half of that. The box is filled with level 16.
#include <map>
#include <vector>

#include "window/text_layout.h"

namespace serenade::testing {

class FakeGlyphs : public window::GlyphSource {
 public:
  explicit FakeGlyphs(int size) : size_(size) {}
  int FontHeight() const override { return 2 * size_; }
  int Ascent() const override { return 2 * size_ * 7 / 8; }
  window::GlyphImage Glyph(std::uint16_t code) override {
    ++requests;
    const bool wide = code >= 0x100;
    window::GlyphImage g;
    g.cellAdvance = wide ? 2 * size_ : size_;
    g.originX = wide ? 2 : 1;
    g.blackBoxWidth = g.cellAdvance - 2 * g.originX;
    g.blackBoxHeight = size_;
    g.originY = size_ + size_ / 2;
    g.pitch = (g.blackBoxWidth + 3) & ~3;
    auto& levels = bitmaps_[code];
    levels.assign(static_cast<std::size_t>(g.pitch) * g.blackBoxHeight, 16);
    g.levels = levels.data();
    return g;
  }
  int requests = 0;

 private:
  int size_;
  std::map<std::uint16_t, std::vector<std::uint8_t>> bitmaps_;
};

// Records the glyphs the typewriter draws.
class RecordingCanvas : public window::TextCanvas {
 public:
  void DrawGlyph(const window::GlyphDraw& g) override { glyphs.push_back(g); }
  std::vector<window::GlyphDraw> glyphs;
};

}  // namespace serenade::testing
