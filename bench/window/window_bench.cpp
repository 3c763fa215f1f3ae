// A page of 200 Japanese characters at the message window's usual size
// (28, glyphs made at 56 pixels):
//   Page/First   layout + glyph rasterisation with a freshly opened face
//   Page/Cached  the same with the glyphs already cached
//   Bare         FreeType opening the face and rendering the same glyphs
// Goals: First within 1.5 x Bare; Cached under 5 % of Bare. The *Drawn
// variants also composite the page (with its outline) into the text
// picture, for reference.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/font_face.h"
#include "window/font_cache.h"
#include "window/text_layout.h"
#include "window/text_raster.h"

namespace {

using namespace serenade;

constexpr int kSize = 28;

// 200 characters: hiragana, katakana and the first kanji of the table.
const std::string& PageText() {
  static const std::string text = [] {
    std::string t;
    int count = 0;
    auto add = [&](int first, int last) {
      for (int c = first; c <= last && count < 200; ++c) {
        if ((c & 0xFF) == 0x7F) continue;
        t += static_cast<char>(c >> 8);
        t += static_cast<char>(c & 0xFF);
        ++count;
      }
    };
    add(0x829F, 0x82F1);
    add(0x8340, 0x8396);
    add(0x889F, 0x88FC);
    return t;
  }();
  return text;
}

std::vector<char32_t> PageCodePoints() {
  std::vector<char32_t> out;
  const std::string& t = PageText();
  for (std::size_t i = 0; i + 1 < t.size(); i += 2) {
    const auto code = static_cast<std::uint16_t>(static_cast<unsigned char>(t[i]) << 8 | static_cast<unsigned char>(t[i + 1]));
    out.push_back(platform::fonts::Cp932ToUnicode(code));
  }
  return out;
}

void TypePage(window::GlyphSource& glyphs, platform::gfx::Image* target) {
  window::TextStyle style;
  style.fontSize = kSize;
  style.areaWidth = 1020;
  style.areaHeight = 400;
  window::ImageTextCanvas canvas(target, 0xFF000000u, 1);
  window::TypeContext ctx{&style, nullptr, &glyphs, nullptr, target ? &canvas : nullptr, nullptr};
  window::TextTypist typist;
  typist.secondsPerChar = 0;
  typist.SetText(PageText(), 0xFFFFFFFF, false);
  typist.Type(0.017, false, ctx);
  benchmark::DoNotOptimize(typist.line);
}

platform::gfx::Image Target() {
  platform::gfx::Image image;
  image.width = 1020;
  image.height = 400;
  image.rgba.assign(static_cast<std::size_t>(image.width) * image.height * 4, 0);
  return image;
}

void BM_Page_First(benchmark::State& state) {
  for (auto _ : state) {
    window::ClearFontCache();
    auto font = window::GetFont(window::kDefaultFaceName, kSize, 400);
    TypePage(*font, nullptr);
  }
}
BENCHMARK(BM_Page_First)->Unit(benchmark::kMillisecond);

void BM_Page_Cached(benchmark::State& state) {
  auto font = window::GetFont(window::kDefaultFaceName, kSize, 400);
  TypePage(*font, nullptr);
  for (auto _ : state) TypePage(*font, nullptr);
}
BENCHMARK(BM_Page_Cached)->Unit(benchmark::kMillisecond);

void BM_Bare(benchmark::State& state) {
  const std::string file = platform::fonts::ResolveFontFile("ＭＳ ゴシック");
  const std::vector<char32_t> codes = PageCodePoints();
  for (auto _ : state) benchmark::DoNotOptimize(platform::fonts::BareRenderForComparison(file, 2 * kSize, codes));
}
BENCHMARK(BM_Bare)->Unit(benchmark::kMillisecond);

void BM_Page_FirstDrawn(benchmark::State& state) {
  platform::gfx::Image target = Target();
  for (auto _ : state) {
    window::ClearFontCache();
    auto font = window::GetFont(window::kDefaultFaceName, kSize, 400);
    TypePage(*font, &target);
  }
}
BENCHMARK(BM_Page_FirstDrawn)->Unit(benchmark::kMillisecond);

void BM_Page_CachedDrawn(benchmark::State& state) {
  platform::gfx::Image target = Target();
  auto font = window::GetFont(window::kDefaultFaceName, kSize, 400);
  TypePage(*font, &target);
  for (auto _ : state) TypePage(*font, &target);
}
BENCHMARK(BM_Page_CachedDrawn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
