// The message-text core without a renderer: tags, wrapping, ruby, links,
// the typewriter's timing and the text helpers.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "window/fake_glyphs.h"
#include "window/text_layout.h"
#include "window/text_raster.h"

namespace serenade::window {
namespace {

using testing::FakeGlyphs;
using testing::RecordingCanvas;

// Shift-JIS pieces (readable text in the comments).
const std::string A = "\x82\xa0";                  // あ
const std::string I = "\x82\xa2";                  // い
const std::string KANJI = "\x8a\xbf\x8e\x9a";      // 漢字
const std::string KANA = "\x82\xa9\x82\xc8";       // かな
const std::string LINK = "\x83\x8a\x83\x93\x83\x4e";  // リンク
const std::string DASH = "\x81\x5c";               // ―

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Placed {
  std::uint16_t code;
  float left, top, right;
  std::uint32_t color;
  bool ruby;
};

struct LayoutCase {
  const char* name;
  std::string text;
  int fontType;  // 1: fixed advance (20 full, 10 half); 0: proportional (19, 9)
  int ruby;
  int areaWidth;
  std::vector<Placed> expected;  // checked in order; only these many from the start
  std::vector<TextLink> links;
  int lastLine;  // the typist's line at the end
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, PlacesGlyphs) {
  const LayoutCase& c = GetParam();
  FakeGlyphs glyphs(20), ruby(10);
  RecordingCanvas canvas;
  TextStyle style;
  style.fontSize = 20;
  style.fontType = c.fontType;
  style.rubySize = c.ruby ? 10 : 0;
  style.rubyFlag = c.ruby ? 1 : 0;
  style.areaWidth = c.areaWidth;
  style.areaHeight = 400;
  style.defaultColor = 0xFF00FF00;
  TextSettings settings;
  settings.tableColors[3] = 0xFF123456;
  settings.tableColors[0] = 0xFF0000AA;
  settings.tipsFile = "tips.evt";
  settings.tipsLabel = "*tips";
  std::vector<std::string> flagsSet;
  TypeContext ctx{&style, &settings, &glyphs, &ruby, &canvas,
                  [&](std::string_view name, double) { flagsSet.emplace_back(name); }};
  TextTypist t;
  t.secondsPerChar = 0;
  t.SetText(c.text, style.defaultColor, false);
  t.Type(0.017, false, ctx);
  EXPECT_FALSE(t.typing());
  EXPECT_TRUE(t.finished);
  ASSERT_GE(canvas.glyphs.size(), c.expected.size());
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    SCOPED_TRACE("glyph " + std::to_string(i));
    const Placed& e = c.expected[i];
    const GlyphDraw& g = canvas.glyphs[i];
    EXPECT_EQ(g.code, e.code);
    EXPECT_FLOAT_EQ(g.left, e.left);
    EXPECT_FLOAT_EQ(g.top, e.top);
    EXPECT_FLOAT_EQ(g.right, e.right);
    EXPECT_EQ(g.color, e.color);
    EXPECT_EQ(g.ruby, e.ruby);
  }
  ASSERT_EQ(t.links().size(), c.links.size());
  for (std::size_t i = 0; i < c.links.size(); ++i) {
    EXPECT_EQ(t.links()[i].file, c.links[i].file);
    EXPECT_EQ(t.links()[i].label, c.links[i].label);
    EXPECT_FLOAT_EQ(t.links()[i].left, c.links[i].left);
    EXPECT_FLOAT_EQ(t.links()[i].top, c.links[i].top);
    EXPECT_FLOAT_EQ(t.links()[i].right, c.links[i].right);
    EXPECT_FLOAT_EQ(t.links()[i].bottom, c.links[i].bottom);
    EXPECT_EQ(t.links()[i].keyword, c.links[i].keyword);
    EXPECT_EQ(t.links()[i].call, c.links[i].call);
  }
  EXPECT_EQ(t.line, c.lastLine);
}

constexpr std::uint32_t kGreen = 0xFF00FF00, kRed = 0xFFFF0000;
constexpr std::uint16_t kA = 0x82a0, kI = 0x82a2;

TextLink Link(const char* file, const char* label, float l, float t, float r, float b, int keyword = -1,
              bool call = false) {
  TextLink k;
  k.file = file, k.label = label, k.left = l, k.top = t, k.right = r, k.bottom = b, k.keyword = keyword, k.call = call;
  return k;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Layout,
    ::testing::Values(
        // Nine full-width characters of 20 + margin 2 fit in 200; the tenth wraps.
        LayoutCase{"WrapByWidth", Repeat(A, 10), 1, 0, 200,
                   {{kA, 0, 0, 20, kGreen, false}, {kA, 22, 0, 42, kGreen, false}, {kA, 44, 0, 64, kGreen, false},
                    {kA, 66, 0, 86, kGreen, false}, {kA, 88, 0, 108, kGreen, false}, {kA, 110, 0, 130, kGreen, false},
                    {kA, 132, 0, 152, kGreen, false}, {kA, 154, 0, 174, kGreen, false}, {kA, 176, 0, 196, kGreen, false},
                    {kA, 0, 22, 20, kGreen, false}},
                   {}, 1},
        // 80 bytes end a line however wide the area is.
        LayoutCase{"WrapBy80Bytes", std::string(81, 'a'), 1, 0, 4000, {}, {}, 1},
        // "<n>" followed by a line feed is one line break.
        LayoutCase{"BreakTagEatsLineFeed", A + "<n>\n" + I, 1, 0, 200,
                   {{kA, 0, 0, 20, kGreen, false}, {kI, 0, 22, 20, kGreen, false}}, {}, 1},
        LayoutCase{"LineFeedAlone", A + "\n\n" + I, 1, 0, 200,
                   {{kA, 0, 0, 20, kGreen, false}, {kI, 0, 44, 20, kGreen, false}}, {}, 2},
        // Centring: (200 - 2 x 22) / 2 = 78; a full line stays left.
        LayoutCase{"CentreShortLine", "<C>" + A + I, 1, 0, 200, {{kA, 78, 0, 98, kGreen, false}}, {}, 0},
        LayoutCase{"CentreFullLineStaysLeft", "<C>" + Repeat(A, 10), 1, 0, 200, {{kA, 0, 0, 20, kGreen, false}},
                   {}, 1},
        LayoutCase{"RightAlign", "<R>" + A + I, 1, 0, 200, {{kA, 155, 0, 175, kGreen, false}}, {}, 0},
        // Alignment measures the pen's real way across the rest of the line,
        // not a full cell per character. Proportional: 2 x (19 + 2) = 42,
        // (200 - 42) / 2 = 79 and 200 - 42 - 1 = 157.
        LayoutCase{"CentreProportional", "<C>" + A + I, 0, 0, 200,
                   {{kA, 79, 0, 99, kGreen, false}, {kI, 100, 0, 120, kGreen, false}}, {}, 0},
        LayoutCase{"RightAlignProportional", "<R>" + A + I, 0, 0, 200, {{kA, 157, 0, 177, kGreen, false}}, {}, 0},
        // Half-width characters of a fixed-advance font are half a cell:
        // 3 x (10 + 2) = 36, (200 - 36) / 2 = 82.
        LayoutCase{"CentreHalfWidth", "<C>abc", 1, 0, 200, {{'a', 82, 0, 92, kGreen, false}}, {}, 0},
        // 17 half-width characters take 204 pixels: the line does not fit and
        // stays left (counted in cells, 8 x 22 = 176, it would be centred).
        LayoutCase{"CentreWideHalfWidthLineStaysLeft", "<C>" + std::string(17, 'a'), 1, 0, 200,
                   {{'a', 0, 0, 10, kGreen, false}}, {}, 1},
        // Full-width text of a fixed-advance font centres as before: colour
        // tags take no room, the full-width space and a dash run what typing
        // gives them: 22 + 22 + 4 x 22 + 22 = 154, (200 - 154) / 2 = 23.
        LayoutCase{"CentreFullCellsWithSpaceDashesAndTags",
                   "<C><C#ff0000>" + A + "\x81\x40" + Repeat(DASH, 4) + "<C#>" + I, 1, 0, 200,
                   {{kA, 23, 0, 43, kRed, false}, {0x815c, 67, 0, 147, kRed, false}, {kI, 155, 0, 175, kGreen, false}},
                   {}, 0},
        // Only the rest of the line is measured: 42 wide, not 42 + 8 x 21.
        LayoutCase{"CentreStopsAtLineBreak", "<C>" + A + I + "<n>" + Repeat(A, 8), 0, 0, 200,
                   {{kA, 79, 0, 99, kGreen, false}, {kI, 100, 0, 120, kGreen, false}, {kA, 0, 22, 20, kGreen, false}},
                   {}, 1},
        // A colour reset goes back to the default colour, not to white.
        LayoutCase{"ColourReset", "<C#ff0000>" + A + "<C#>" + I, 1, 0, 200,
                   {{kA, 0, 0, 20, kRed, false}, {kI, 22, 0, 42, kGreen, false}}, {}, 0},
        LayoutCase{"TableColour", "<C#TABLE3>" + A, 1, 0, 200, {{kA, 0, 0, 20, 0xFF123456, false}}, {}, 0},
        LayoutCase{"UnknownTagIsText", "<Q>", 1, 0, 200, {{'<', 0, 0, 10, kGreen, false}, {'Q', 12, 0, 22, kGreen, false}},
                   {}, 0},
        // Four dashes are one glyph four cells wide; the next character follows them.
        LayoutCase{"DashRun", Repeat(DASH, 4) + A, 1, 0, 200,
                   {{0x815c, 0, 0, 80, kGreen, false}, {kA, 88, 0, 108, kGreen, false}}, {}, 0},
        LayoutCase{"SeparateDashes", DASH + A + DASH, 1, 0, 200,
                   {{0x815c, 0, 0, 20, kGreen, false}, {kA, 22, 0, 42, kGreen, false},
                    {0x815c, 44, 0, 64, kGreen, false}},
                   {}, 0},
        // Ruby: base 2 x 20 + 2 = 42, ruby 2 x 10 = 20 widened by one gap of 10
        // to 30 and centred: left 6; the ruby row (11 high) is above line 0.
        LayoutCase{"Ruby", "<RB'" + KANA + "'>" + KANJI + "<RB>", 1, 1, 200,
                   {{0x8abf, 0, 11, 20, kGreen, false}, {0x8e9a, 22, 11, 42, kGreen, false},
                    {0x82a9, 6, 0, 16, kGreen, true}, {0x82c8, 26, 0, 36, kGreen, true}},
                   {}, 0},
        // Ruby over a proportional base: base 2 x (19 + 2) - 2 = 40, the ruby
        // widened to 30 and centred: left 5.
        LayoutCase{"RubyOverProportionalBase", "<RB'" + KANA + "'>" + KANJI + "<RB>", 0, 1, 200,
                   {{0x8abf, 0, 11, 20, kGreen, false}, {0x8e9a, 21, 11, 41, kGreen, false},
                    {0x82a9, 5, 0, 15, kGreen, true}, {0x82c8, 25, 0, 35, kGreen, true}},
                   {}, 0},
        // A half-width ruby is drawn a ruby size per character: 2 x 10 = 20
        // wide, widened to 30 over the base of 42: left 6.
        LayoutCase{"RubyOfHalfWidthText", "<RB'ab'>" + KANJI + "<RB>", 1, 1, 200,
                   {{0x8abf, 0, 11, 20, kGreen, false}, {0x8e9a, 22, 11, 42, kGreen, false},
                    {'a', 6, 0, 11, kGreen, true}, {'b', 26, 0, 31, kGreen, true}},
                   {}, 0},
        // A link that would not fit starts on the next line, measured there.
        LayoutCase{"LinkAfterWrap", Repeat(A, 8) + "<A file='f.evt' label='*l'>" + LINK + "<A>", 1, 0, 200,
                   {}, {Link("f.evt", "*l", 0, 22, 66, 42)}, 1},
        // Eight half-width characters take 8 x 12 = 96 after 5 x 22 = 110:
        // the link does not fit and goes to the next line whole.
        LayoutCase{"HalfWidthLinkWrapsWhole", Repeat(A, 5) + "<A file='f.evt' label='*l'>abcdefgh<A>", 1, 0, 200,
                   {}, {Link("f.evt", "*l", 0, 22, 96, 42)}, 1},
        // A proportional keyword of 3 x 21 = 63 fits after 6 x 21 + 11 = 137
        // in 202 and stays on its line.
        LayoutCase{"ProportionalKeywordFitsItsLine", Repeat(A, 6) + "a<K_7>" + LINK + "<_K>", 0, 0, 202,
                   {}, {Link("tips.evt", "*tips", 137, 0, 200, 20, 7, true)}, 0},
        LayoutCase{"Keyword", "<K_12>" + A + "<_K>" + I, 1, 0, 200,
                   {{kA, 0, 0, 20, 0xFF0000AA, false}, {kI, 22, 0, 42, kGreen, false}},
                   {Link("tips.evt", "*tips", 0, 0, 22, 20, 12, true)}, 0},
        // Proportional advance: (box 36 + origin 2) / 2 = 19.
        LayoutCase{"ProportionalAdvance", A + I, 0, 0, 200,
                   {{kA, 0, 0, 20, kGreen, false}, {kI, 21, 0, 41, kGreen, false}}, {}, 0},
        // A lead byte at the very end is a character of its own.
        LayoutCase{"TrailingLeadByte", A + "\x82", 1, 0, 200,
                   {{kA, 0, 0, 20, kGreen, false}, {0x82, 22, 0, 32, kGreen, false}}, {}, 0}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(Layout, LinesBelowTheAreaAreTypedButNotDrawn) {
  FakeGlyphs glyphs(20);
  RecordingCanvas canvas;
  TextStyle style;
  style.fontSize = 20;
  style.fontType = 1;
  style.areaWidth = 200;
  style.areaHeight = 20;  // line 1 starts at 22: below the area
  TypeContext ctx{&style, nullptr, &glyphs, nullptr, &canvas, nullptr};
  TextTypist t;
  t.secondsPerChar = 0;
  t.SetText(A + "<n>" + I + "<n>" + A, 0xFFFFFFFF, false);
  t.Type(0.017, false, ctx);
  EXPECT_EQ(canvas.glyphs.size(), 1u);
  EXPECT_EQ(t.line, 2);
  EXPECT_TRUE(t.finished);
}

TEST(Layout, KeywordSetsItsFlag) {
  FakeGlyphs glyphs(20);
  TextStyle style;
  style.areaWidth = 200;
  TextSettings settings;
  settings.keywordFlagPrefix = "E_KW_";
  std::vector<std::string> set;
  TypeContext ctx{&style, &settings, &glyphs, nullptr, nullptr,
                  [&](std::string_view name, double v) { set.push_back(std::string(name) + "=" + std::to_string(int(v))); }};
  TextTypist t;
  t.secondsPerChar = 0;
  t.SetText("<K_00042>" + A + "<_K>", 0xFFFFFFFF, true);
  t.Type(0.017, false, ctx);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0], "E_KW_42=1");
  ASSERT_EQ(t.links().size(), 1u);
  EXPECT_FALSE(t.links()[0].call);  // typed with the keyword flag on: a jump
}

TEST(Layout, GlyphBoxesAreClippedToTheGlyphTexture) {
  // A box that starts above the texture, left of it, and runs past its
  // right and bottom edges: only the part inside is written.
  std::vector<std::uint8_t> levels(12 * 40, 16);
  GlyphImage g;
  g.blackBoxWidth = 12;
  g.blackBoxHeight = 40;
  g.pitch = 12;
  g.levels = levels.data();
  g.originX = -3;
  g.originY = 30;  // ascent 20: the box starts 10 rows above the texture
  std::vector<std::uint8_t> alpha;
  FillGlyphTexture(g, 16, 20, &alpha);
  ASSERT_EQ(alpha.size(), 16u * 16u);
  int inked = 0;
  for (auto a : alpha) inked += a == 255;
  EXPECT_EQ(inked, 9 * 16) << "columns 0..8 of all 16 rows";
  EXPECT_EQ(alpha[9], 0);
  g.originX = 10;
  FillGlyphTexture(g, 16, 20, &alpha);
  EXPECT_EQ(alpha[15], 255) << "the padded row runs to the right edge and stops there";
}

// Cut-off and malformed tags, lone lead bytes and random bytes: typing
// always ends and never reads past the text (run under the sanitizer build).
TEST(Layout, MalformedTextAlwaysEnds) {
  std::vector<std::string> texts = {"<", "<C", "<C#", "<C#12345", "<C#T", "<C#Txxxx", "<RB'", "<RB'" + A,
                                    "<RB'x'", "<RB>", "<A", "<A file=", "<A>", "<K_", "<K_123456>", "<K_12",
                                    "<_K>", "<n", "\x82", A + "\x81", "<C>\x82", "<R><n><C>", DASH + "\x81",
                                    std::string(1, '\0') + A, "<RB'\x82'>" + A + "<RB>"};
  std::uint32_t seed = 12345;
  for (int i = 0; i < 200; ++i) {
    std::string t;
    const int length = static_cast<int>(seed % 40);
    for (int k = 0; k < length; ++k) {
      seed = seed * 1103515245u + 12345u;
      static const char pieces[] = "<>CRnAK_#'T\x82\x81\x5c\xa0 \n0123456789abf";
      t += pieces[(seed >> 16) % (sizeof pieces - 1)];
    }
    seed = seed * 1103515245u + 12345u;
    texts.push_back(t);
  }
  FakeGlyphs glyphs(20), ruby(10);
  RecordingCanvas canvas;
  TextStyle style;
  style.fontSize = 20;
  style.rubySize = 10;
  style.rubyFlag = 1;
  style.areaWidth = 100;
  style.areaHeight = 100;
  TextSettings settings;
  TypeContext ctx{&style, &settings, &glyphs, &ruby, &canvas, [](std::string_view, double) {}};
  for (const std::string& text : texts) {
    TextTypist t;
    t.secondsPerChar = 0;
    t.SetText(text, 0xFFFFFFFF, false);
    t.Type(0.017, false, ctx);
    EXPECT_FALSE(t.typing()) << text;
    EstimateTextHeight(text, 20, 2, 2, 100);
    std::vector<std::string> cues;
    RemoveVoiceCues("<voice" + text, &cues);
    SubstituteFlags("<%" + text, [](std::string_view) { return std::string("<%d>"); });
  }
}

// --- The typewriter's clock ------------------------------------------------------------

TEST(Typewriter, Timing) {
  FakeGlyphs glyphs(20);
  TextStyle style;
  style.areaWidth = 10000;
  style.fontType = 1;
  style.lineLimit = 1000;
  TypeContext ctx{&style, nullptr, &glyphs, nullptr, nullptr, nullptr};
  const std::string text = Repeat(A, 30);
  const int prefix = 10;  // "<C#ffffff>" takes one step

  TextTypist zero;
  zero.secondsPerChar = 0;
  zero.SetText(text, 0xFFFFFFFF, false);
  zero.Type(0.001, false, ctx);
  EXPECT_FALSE(zero.typing()) << "speed 0 types the whole text in one frame";

  TextTypist slow;
  slow.secondsPerChar = 0.05;
  slow.SetText(text, 0xFFFFFFFF, false);
  slow.Type(0.017, false, ctx);  // the colour tag
  EXPECT_EQ(slow.index, prefix);
  slow.Type(0.017, false, ctx);
  slow.Type(0.017, false, ctx);
  EXPECT_EQ(slow.index, prefix + 2) << "one character per 0.05 s";

  TextTypist longFrame;
  longFrame.secondsPerChar = 0.05;
  longFrame.SetText(text, 0xFFFFFFFF, false);
  longFrame.Type(0.98, false, ctx);  // steps at 0, 0.05, ... 0.95: the tag and 19 characters
  EXPECT_EQ(longFrame.index, prefix + 19 * 2);
  EXPECT_TRUE(longFrame.typing());

  longFrame.Type(0.017, true, ctx);  // show everything
  EXPECT_FALSE(longFrame.typing());
  EXPECT_DOUBLE_EQ(longFrame.secondsPerChar, 0.05) << "the speed comes back after showing all";
}

TEST(Typewriter, EmptyTextIsNotTyping) {
  TextTypist t;
  t.SetText("", 0xFFFFFFFF, false);
  EXPECT_EQ(t.text(), "");
  EXPECT_FALSE(t.typing());
  t.SetText(A, 0xFF102030, false);
  EXPECT_EQ(t.text(), "<C#102030>" + A);
}

// --- Helpers -------------------------------------------------------------------------------

TEST(TextHelpers, VoiceCues) {
  struct Case {
    std::string in, out;
    std::vector<std::string> cues;
  };
  const std::vector<Case> cases = {
      {"<voice buf='1' file='a.ogg'><n>" + A + "<n>", A + "<n>", {"<voice buf='1' file='a.ogg'>"}},
      // Only an actual "<n>" goes with the cue, never the following character.
      {"<voice v>" + I + "<n>", I + "<n>", {"<voice v>"}},
      {A + "<voice v>", A, {"<voice v>"}},
      {"<voice a><n><voice b><n>" + A, A, {"<voice a>", "<voice b>"}},
      {"<voice unterminated", "<voice unterminated", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> cues;
    EXPECT_EQ(RemoveVoiceCues(c.in, &cues), c.out) << c.in;
    EXPECT_EQ(cues, c.cues) << c.in;
  }
}

TEST(TextHelpers, FlagSubstitution) {
  auto flag = [](std::string_view name) -> std::string {
    if (name == "T_Name") return "ab<b>1";
    if (name == "T_Num") return "12.000000";
    if (name == "T_Kana") return "\xb6\xde";  // ｶﾞ
    return "";
  };
  EXPECT_EQ(SubstituteFlags("<%sT_Name>!", flag), "\x82\x81\x82\x82\x82\x50!");  // ａｂ１!
  EXPECT_EQ(SubstituteFlags("<%dT_Num>", flag), "\x82\x50\x82\x51");              // １２
  EXPECT_EQ(SubstituteFlags("<%sT_Kana>", flag), "\x83\x4b");                     // ガ
  EXPECT_EQ(SubstituteFlags("x<%sT_Name", flag), "x<%sT_Name") << "no closing bracket: left alone";
  EXPECT_EQ(SubstituteFlags("<%sT_None>" + A, flag), A);
}

TEST(TextHelpers, FullWidthCutOnCharacterBoundary) {
  const std::string full = ToFullWidth(std::string(600, 'a'), 1023);
  EXPECT_EQ(full.size(), 1022u) << "511 characters of 2 bytes; the 512th would pass 1023";
  EXPECT_EQ(CutAtCharBoundary(A + A, 3), A);
  EXPECT_EQ(CutAtCharBoundary("ab" + A, 3), "ab");
}

TEST(TextHelpers, SearchesDoNotMatchAcrossCharacters) {
  // 0x81 0x69 is "（"; here 0x81 is the trail byte of "Ё" (0x84 0x81) and
  // 0x69 an ASCII letter, so there is no bracket to find.
  const std::string text = "\x84\x81" "i" + A;
  EXPECT_EQ(VisibleBytesTo(text, 0, "\x81\x69"), static_cast<int>(text.size()));
}

TEST(TextHelpers, HeightEstimate) {
  // 10 full-width characters, size 20, margin 2, width 100: four fit a line
  // (88; a fifth would end at 110), so 4, 4 and 2: 3 lines.
  EXPECT_EQ(EstimateTextHeight(Repeat(A, 10), 20, 2, 4, 100), 3 * 24);
  EXPECT_EQ(EstimateTextHeight(A + "<n>" + A, 20, 2, 4, 1000), 2 * 24);
  EXPECT_EQ(EstimateTextHeight("\x82", 20, 2, 4, 1000), 24) << "a lone lead byte reads nothing past the end";
  // Sizes and margins from a script may be anything: no overflow, and a
  // height beyond the int range is clamped to it.
  EXPECT_EQ(EstimateTextHeight(Repeat(A, 10), INT_MAX, INT_MAX, INT_MAX, 100), INT_MAX);
  EXPECT_EQ(EstimateTextHeight(Repeat(A, 10), INT_MIN, INT_MIN, INT_MIN, INT_MAX), INT_MIN);
  EXPECT_EQ(EstimateTextHeight(A, 2000000000, 0, 2000000000, INT_MIN), INT_MAX);
}

// The estimate is the height typing gives: as many lines as the typewriter
// makes of the text in an area of that width, by the advances of its font.
TEST(TextHelpers, HeightEstimateIsTheHeightTypingGives) {
  struct Case {
    const char* name;
    std::string text;
    int fontType;
    int width;
  };
  const std::vector<Case> cases = {
      {"FullWidth", Repeat(A, 10), 1, 100},
      // 8 x 22 = 176 does not fit 170, though 8 cells and one margin would.
      {"MarginAfterEachCharacter", Repeat(A, 8), 1, 170},
      {"ProportionalFullWidth", Repeat(A, 8), 0, 170},
      {"HalfWidth", std::string(17, 'a'), 1, 200},
      {"ProportionalHalfWidth", std::string(30, 'a'), 0, 200},
      {"TagsTakeNoRoom", "<C#ff0000>" + Repeat(A, 9) + "<C#>", 1, 200},
      {"CentredLine", "<C>" + Repeat(A, 3) + "<n>" + Repeat(A, 9), 0, 200},
      {"BreaksAndTheLineLimit", A + "<n>\n" + std::string(90, 'a') + "\n\r" + I, 1, 4000},
      {"SpaceAndDashRun", A + "\x81\x40" + Repeat(DASH, 4) + Repeat(A, 6), 0, 150},
      // The pen reaches the width after the fifth: typing starts a line.
      {"ExactFit", Repeat(A, 5), 1, 110},
      {"Empty", "", 0, 100},
  };
  FakeGlyphs glyphs(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextStyle style;
    style.fontSize = 20;
    style.fontType = c.fontType;
    style.marginH = 2;
    style.marginV = 4;
    style.areaWidth = c.width;
    style.areaHeight = 1000;
    TypeContext ctx{&style, nullptr, &glyphs, nullptr, nullptr, nullptr};
    TextTypist t;
    t.secondsPerChar = 0;
    t.SetText(c.text, 0xFFFFFFFF, false);
    t.Type(0.017, false, ctx);
    EXPECT_EQ(EstimateTextHeight(c.text, style, &glyphs, c.width), (t.line + 1) * 24);
    if (c.fontType == 1) {
      EXPECT_EQ(EstimateTextHeight(c.text, 20, 2, 4, c.width), (t.line + 1) * 24);
    }
  }
}

}  // namespace
}  // namespace serenade::window
