// FreeType glyphs as the layout expects them.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/font_face.h"
#include "window/font_cache.h"

namespace serenade::platform::fonts {
namespace {

// Code page 932 has its own table: 0x8160 becomes the full-width tilde, not the wave dash U+301C.
// A single byte below 0x80 and a half-width katakana byte map on their own, and an unassigned code
// gives 0.
TEST(Fonts, CodePage932MapsThroughTheWindowsTable) {
  EXPECT_EQ(Cp932ToUnicode(0x8160), U'\uFF5E') << "wave dash as code page 932 has it";
  EXPECT_EQ(Cp932ToUnicode(0x82A0), U'\u3042');
  EXPECT_EQ(Cp932ToUnicode('A'), U'A');
  EXPECT_EQ(Cp932ToUnicode(0xB1), U'\uFF71') << "half-width katakana";
  EXPECT_EQ(Cp932ToUnicode(0x85A0), 0u) << "an unassigned code has no counterpart";
}

TEST(Fonts, JapaneseFaceNamesResolve) {
  const std::string gothic = ResolveFontFile("ＭＳ ゴシック");
  // Canonicalising follows the link, so the check sees the real IPA Gothic file name.
  ASSERT_FALSE(gothic.empty()) << "install fonts-ipafont-gothic (scripts/install-deps.sh)";
  // Debian may name it through an alternatives link.
  EXPECT_NE(std::filesystem::canonical(gothic).string().find("ipag"), std::string::npos) << gothic;
  EXPECT_FALSE(ResolveFontFile("No Such Face At All").empty()) << "an unknown face falls back";
}

TEST(Fonts, MetricsAndLevels) {
  std::string error;
  // The arguments are face name, cell height and weight. A height of 60 gives a cell of exactly 60
  // with the ascent between 30 and 60.
  auto face = FontFace::Open("ＭＳ ゴシック", 60, 400, &error);
  ASSERT_TRUE(face) << error;
  EXPECT_EQ(face->cellHeight(), 60);
  EXPECT_GT(face->ascent(), 30);
  EXPECT_LT(face->ascent(), 60);

  const GlyphBitmap& a = face->Glyph(0x82A0);  // あ
  EXPECT_GT(a.blackBoxWidth, 20);
  EXPECT_GT(a.blackBoxHeight, 20);
  // The pitch is rounded up to a multiple of 4, as FakeGlyphs does with (width + 3) & ~3.
  EXPECT_EQ(a.pitch % 4, 0);
  EXPECT_GE(a.pitch, a.blackBoxWidth);
  EXPECT_NEAR(a.cellAdvance, 60, 6) << "a full-width cell is about as wide as the cell is high";
  EXPECT_LE(a.originY, face->ascent());
  int maxLevel = 0;
  for (auto v : a.levels) maxLevel = std::max<int>(maxLevel, v);
  EXPECT_EQ(maxLevel, 16) << "17 grey levels, 0 to 16";

  const GlyphBitmap& half = face->Glyph('a');
  EXPECT_NEAR(half.cellAdvance, 30, 3) << "IPA Gothic's half-width cell is half a full one";

  // A blank glyph has an empty box but keeps its advance.
  const GlyphBitmap& space = face->Glyph(' ');
  EXPECT_EQ(space.blackBoxWidth, 0);
  EXPECT_EQ(space.originX, space.cellAdvance) << "a blank glyph still advances by its whole cell";

  // A second request for the same code must come from the cache, so the count stays the same.
  const std::size_t cached = face->cachedGlyphs();
  face->Glyph(0x82A0);
  EXPECT_EQ(face->cachedGlyphs(), cached) << "a glyph is rasterised once";
}

TEST(Fonts, BoldIsWider) {
  std::string error;
  auto regular = FontFace::Open("ＭＳ ゴシック", 40, 400, &error);
  auto bold = FontFace::Open("ＭＳ ゴシック", 40, 700, &error);
  ASSERT_TRUE(regular && bold) << error;
  int inkRegular = 0, inkBold = 0;
  for (auto v : regular->Glyph(0x8ED2).levels) inkRegular += v;  // 者
  for (auto v : bold->Glyph(0x8ED2).levels) inkBold += v;
  // Ink is the sum of levels. With a regular sum of 1000, bold must exceed 1100.
  EXPECT_GT(inkBold, inkRegular * 11 / 10);
}

TEST(Fonts, WindowFontsAreSharedAndNeverMissing) {
  auto a = window::GetFont(window::kDefaultFaceName, 20, 400);
  auto b = window::GetFont(window::kDefaultFaceName, 20, 400);
  EXPECT_EQ(a.get(), b.get());
  // Size 20 gives a font height of 40, like FakeGlyphs' 2 x size.
  EXPECT_EQ(a->FontHeight(), 40);
  // A face nobody has: the default face stands in, so text still types.
  auto other = window::GetFont("NoSuchFace", 20, 400);
  const window::GlyphImage g = other->Glyph(0x82A0);
  EXPECT_GT(g.cellAdvance, 0);
}

}  // namespace
}  // namespace serenade::platform::fonts
