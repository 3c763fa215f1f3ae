/*
 * Rasterises typed glyphs into an RGBA picture on the CPU. For each glyph, FillGlyphTexture
 * expands the grey levels into a square alpha texture. DrawGlyph then resamples that texture
 * bilinearly over the pixels the quad covers, building a coverage mask. When an outline is wanted,
 * it builds outline coverage from eight shifted copies of that mask. Composite blends the outline
 * first and the glyph second, "over" the target. The members texture_, mask_ and outline_ are
 * scratch buffers that each DrawGlyph call refills, and dirty_ records that something was drawn,
 * for TakeDirty.
 */
#include "window/text_raster.h"

#include <algorithm>
#include <cmath>

namespace serenade::window {

void FillGlyphTexture(const GlyphImage& g, int side, int ascent, std::vector<std::uint8_t>* alpha) {
  // Clearing first means a glyph with no box, such as a space, leaves an all-transparent texture
  // rather than the previous glyph's texels.
  alpha->assign(static_cast<std::size_t>(side) * side, 0);
  if (!g.levels || g.blackBoxWidth <= 0 || g.blackBoxHeight <= 0) return;
  // originY counts upwards from the baseline, so the box's top row lies that far above the ascent
  // line; for example, ascent 48 and originY 40 put it at texture row 8.
  const int row0 = ascent - g.originY;
  const int col0 = g.originX;
  // Rows are padded to a multiple of four bytes, capped at the pitch so reads stay inside a row;
  // for example, blackBoxWidth 5 with pitch 8 copies 8 columns.
  const int width = std::min(g.pitch, (g.blackBoxWidth + 3) & ~3);
  for (int y = 0; y < g.blackBoxHeight; ++y) {
    const int ty = row0 + y;
    if (ty < 0 || ty >= side) continue;
    for (int x = 0; x < width; ++x) {
      const int tx = col0 + x;
      // Levels above 16 are clamped, and 0..16 is scaled to 0..255 with integer division: 16 gives
      // 255, 8 gives 127.
      if (tx < 0 || tx >= side) continue;
      (*alpha)[static_cast<std::size_t>(ty) * side + tx] =
          static_cast<std::uint8_t>(std::min<int>(g.levels[static_cast<std::size_t>(y) * g.pitch + x], 16) * 255 / 16);
    }
  }
}

void ImageTextCanvas::DrawGlyph(const GlyphDraw& d) {
  // Nothing is drawn without a target picture or a glyph source.
  if (!target_ || target_->empty() || !d.source) return;
  const int side = d.source->FontHeight();
  // A quad with no area is skipped, which also keeps the su and sv divisions below away from zero.
  if (side <= 0 || d.right <= d.left || d.bottom <= d.top) return;
  FillGlyphTexture(d.source->Glyph(d.code), side, d.source->Ascent(), &texture_);

  // Coverage of the quad, sampled once; the outline passes reuse it shifted.
  const int x0 = static_cast<int>(std::floor(d.left)), y0 = static_cast<int>(std::floor(d.top));
  // Rounding outwards makes the mask cover every pixel the quad touches, even partly.
  const int x1 = static_cast<int>(std::ceil(d.right)), y1 = static_cast<int>(std::ceil(d.bottom));
  const int w = x1 - x0, h = y1 - y0;
  mask_.assign(static_cast<std::size_t>(w) * h, 0.0f);
  // Texels per area pixel; for example, a 60-texel glyph on a 30-pixel quad gives su = 2.
  const float su = side / (d.right - d.left), sv = side / (d.bottom - d.top);
  // Texels outside the texture read as 0, so bilinear samples at the glyph's edge fade to
  // transparent instead of reading out of range.
  auto texel = [&](int x, int y) -> float {
    if (x < 0 || y < 0 || x >= side || y >= side) return 0.0f;
    return texture_[static_cast<std::size_t>(y) * side + x] / 255.0f;
  };
  for (int py = 0; py < h; ++py) {
    const float cy = y0 + py + 0.5f;
    // Pixels are sampled at their centres, and pixels whose centre lies outside the quad keep
    // coverage 0.
    if (cy < d.top || cy >= d.bottom) continue;
    // The -0.5 aligns the sample with texel centres, so ty and ty + 1 are the two rows that
    // bracket it, with fy as the weight of the lower one.
    const float v = (cy - d.top) * sv - 0.5f;
    const int ty = static_cast<int>(std::floor(v));
    const float fy = v - ty;
    for (int px = 0; px < w; ++px) {
      const float cx = x0 + px + 0.5f;
      if (cx < d.left || cx >= d.right) continue;
      const float u = (cx - d.left) * su - 0.5f;
      const int tx = static_cast<int>(std::floor(u));
      const float fx = u - tx;
      // Bilinear blend of the four neighbouring texels, first across x with fx and then across y
      // with fy.
      const float a = (texel(tx, ty) * (1 - fx) + texel(tx + 1, ty) * fx) * (1 - fy) +
                      (texel(tx, ty + 1) * (1 - fx) + texel(tx + 1, ty + 1) * fx) * fy;
      mask_[static_cast<std::size_t>(py) * w + px] = a;
    }
  }
  // The outline is skipped when its colour is fully transparent or its width is 0. A negative
  // width mirrors the shifts, and r is the padding either way.
  if ((outlineColor_ >> 24) != 0 && outlineWidth_ != 0) {
    // Eight copies of one colour laid over each other are that colour at
    // alpha 1 - prod(1 - a): one composite instead of eight.
    const int o = outlineWidth_, r = std::abs(o);
    // The outline buffer is grown by r on every side, so each ±o shift of the mask stays inside
    // it.
    const int ow = w + 2 * r, oh = h + 2 * r;
    // Each texel starts at 1, the empty product of (1 - a) over no copies.
    outline_.assign(static_cast<std::size_t>(ow) * oh, 1.0f);
    const int shifts[8][2] = {{-o, -o}, {0, -o}, {o, -o}, {-o, 0}, {o, 0}, {-o, o}, {0, o}, {o, o}};
    for (const auto& s : shifts)
      for (int py = 0; py < h; ++py) {
        // The row start is shifted by the copy's offset plus the padding r.
        float* row = &outline_[static_cast<std::size_t>(py + s[1] + r) * ow + s[0] + r];
        const float* m = &mask_[static_cast<std::size_t>(py) * w];
        for (int px = 0; px < w; ++px) row[px] *= 1.0f - m[px];
      }
    // Turns the product of transparencies into outline coverage.
    for (float& t : outline_) t = 1.0f - t;
    // The outline is composited before the glyph, so the glyph lands on top of it.
    Composite(outline_, x0 - r, y0 - r, ow, oh, outlineColor_);
  }
  // The glyph's alpha is always forced to FF; only its RGB comes from the text or from ForceColor.
  Composite(mask_, x0, y0, w, h, (forceColor_ ? forcedColor_ : d.color) | 0xFF000000u);
  dirty_ = true;
}

void ImageTextCanvas::Composite(const std::vector<float>& mask, int x0, int y0, int w, int h, std::uint32_t color) {
  // The colour's alpha scales the mask coverage; the colour channels stay on their 0..255 scale.
  const float ca = ((color >> 24) & 0xFF) / 255.0f;
  const float cr = ((color >> 16) & 0xFF), cg = ((color >> 8) & 0xFF), cb = (color & 0xFF);
  for (int py = 0; py < h; ++py) {
    const int y = y0 + py;
    if (y < 0 || y >= target_->height) continue;
    for (int px = 0; px < w; ++px) {
      const int x = x0 + px;
      if (x < 0 || x >= target_->width) continue;
      const float sa = mask[static_cast<std::size_t>(py) * w + px] * ca;
      // Zero coverage leaves the pixel untouched, and because sa > 0 here, oa below is never 0.
      if (sa <= 0.0f) continue;
      std::uint8_t* p = target_->Pixel(x, y);
      const float da = p[3] / 255.0f;
      // Non-premultiplied "over". For example, sa 0.5 over an opaque pixel gives oa 1 and each
      // channel as the average of source and destination.
      const float oa = sa + da * (1 - sa);
      const float k = da * (1 - sa);
      p[0] = static_cast<std::uint8_t>(std::lround((cr * sa + p[0] * k) / oa));
      p[1] = static_cast<std::uint8_t>(std::lround((cg * sa + p[1] * k) / oa));
      p[2] = static_cast<std::uint8_t>(std::lround((cb * sa + p[2] * k) / oa));
      p[3] = static_cast<std::uint8_t>(std::lround(oa * 255));
    }
  }
}

}  // namespace serenade::window
