#pragma once
// Draws typed glyphs into a window's text picture on the CPU: each glyph
// is put into a glyph texture (white, alpha from the grey levels), the
// texture is mapped onto the glyph's quad with bilinear filtering, and the
// result is composited "over" the picture, after eight shifted copies in
// the outline colour when that colour is not transparent. Doing it here
// keeps a page of text one upload per frame and makes text frames the same
// on every device.
#include <cstdint>
#include <vector>

#include "platform/graphics.h"
#include "window/text_layout.h"

namespace serenade::window {

// The glyph texture of a glyph: `side` x `side` alpha values; the box sits
// at row ascent - originY, column originX, the width of the padded rows.
// Texels that would fall outside the texture are dropped.
void FillGlyphTexture(const GlyphImage& glyph, int side, int ascent, std::vector<std::uint8_t>* alpha);

class ImageTextCanvas : public TextCanvas {
 public:
  ImageTextCanvas(platform::gfx::Image* target, std::uint32_t outlineColor, int outlineWidth)
      : target_(target), outlineColor_(outlineColor), outlineWidth_(outlineWidth) {}
  void DrawGlyph(const GlyphDraw& glyph) override;
  // Every glyph in `color`, whatever colour the text asks for (the
  // high-contrast message window).
  void ForceColor(std::uint32_t color) {
    forceColor_ = true;
    forcedColor_ = color;
  }
  // Whether anything was drawn since the last call.
  bool TakeDirty() {
    const bool d = dirty_;
    dirty_ = false;
    return d;
  }

 private:
  void Composite(const std::vector<float>& mask, int x0, int y0, int w, int h, std::uint32_t color);

  platform::gfx::Image* target_;
  std::uint32_t outlineColor_;
  int outlineWidth_;
  bool dirty_ = false;
  bool forceColor_ = false;
  std::uint32_t forcedColor_ = 0;
  std::vector<std::uint8_t> texture_;
  std::vector<float> mask_;
  std::vector<float> outline_;
};

}  // namespace serenade::window
