/*
 * Tests the click mask, which reads an uncompressed palette BMP of 1, 4 or 8 bits into region
 * values and maps fractional coordinates onto them, plus its click action file and companion file
 * names. MakeBmp builds each test file in memory so that ClickMask::Parse can be checked pixel for
 * pixel, and can be damaged one field at a time to check that it is refused.
 */
#include "layers/click_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace serenade::render {
namespace {

// A BMP file with the given depth and rows (each row: one value per pixel,
// top row first as written here; the file stores them bottom-up).
std::vector<std::uint8_t> MakeBmp(int bits, const std::vector<std::vector<int>>& rows) {
  const int width = static_cast<int>(rows[0].size()), height = static_cast<int>(rows.size());
  // Stored rows are padded to a multiple of four bytes: width 5 at 8 bits gives (40 + 31) / 32 * 4
  // = 8 bytes, and width 9 at 1 bit gives 4.
  const int stride = ((width * bits + 31) / 32) * 4;
  // The palette holds 2^bits entries of four bytes each, so 1024 bytes at 8 bits and 8 at 1 bit;
  // its entries are left zero.
  const int palette = 4 << bits;
  // 54 is the 14-byte file header plus the 40-byte info header that precede the palette.
  const int offset = 54 + palette;
  std::vector<std::uint8_t> f(static_cast<std::size_t>(offset + stride * height), 0);
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  f[0] = 'B', f[1] = 'M';
  put32(2, static_cast<std::uint32_t>(f.size()));
  put32(10, static_cast<std::uint32_t>(offset));
  // A positive height marks the rows as stored bottom-up, and compression at byte 30 is left zero,
  // meaning uncompressed.
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  f[26] = 1;
  f[28] = static_cast<std::uint8_t>(bits);
  for (int r = 0; r < height; ++r) {
    // Row r as written in the test goes to stored row height - 1 - r because the file keeps the
    // bottom row first.
    std::uint8_t* row = f.data() + offset + stride * (height - 1 - r);
    for (int x = 0; x < width; ++x) {
      const int v = rows[r][x];
      // The packed depths OR into the zero-filled buffer: at 4 bits the even pixel takes the high
      // nibble, and at 1 bit the leftmost pixel takes the top bit.
      if (bits == 8) row[x] = static_cast<std::uint8_t>(v);
      else if (bits == 4) row[x / 2] |= static_cast<std::uint8_t>((x & 1) ? v : v << 4);
      else row[x / 8] |= static_cast<std::uint8_t>(v << (7 - (x & 7)));
    }
  }
  return f;
}

TEST(ClickMaskTest, ReadsEveryDepthWithRowPadding) {
  // Widths 5 and 3 leave padding at the end of each stored row.
  const std::vector<std::vector<int>> eight = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}};
  const std::vector<std::vector<int>> four = {{1, 15, 3}, {0, 7, 12}};
  const std::vector<std::vector<int>> one = {{1, 0, 1, 1, 0, 0, 1, 0, 1}, {0, 1, 0, 0, 1, 1, 0, 1, 0}};
  for (const auto& [bits, rows] : std::vector<std::pair<int, std::vector<std::vector<int>>>>{
           {8, eight}, {4, four}, {1, one}}) {
    std::string error;
    const auto mask = ClickMask::Parse(MakeBmp(bits, rows), &error);
    ASSERT_TRUE(mask) << bits << ": " << error;
    ASSERT_EQ(mask->width(), static_cast<int>(rows[0].size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t x = 0; x < rows[r].size(); ++x) {
        // Row 0 of the mask is the bottom row.
        EXPECT_EQ(mask->Pixel(static_cast<int>(x), static_cast<int>(rows.size() - 1 - r)), rows[r][x])
            << bits << " bits, row " << r << " column " << x;
      }
    }
  }
}

TEST(ClickMaskTest, RefusesMalformedFiles) {
  const auto good = MakeBmp(8, {{1, 2}, {3, 4}});
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"not a BMP", [](auto& f) { f[0] = 'X'; }},
      {"24 bits", [](auto& f) { f[28] = 24; }},
      {"compressed", [](auto& f) { f[30] = 1; }},
      {"rows cut off", [](auto& f) { f.resize(f.size() - 1); }},
      {"data offset past the end", [](auto& f) { f[10] = 0xFF, f[11] = 0xFF; }},
      {"huge width", [](auto& f) { f[21] = 0x7F; }},
      {"zero height", [](auto& f) { f[22] = f[23] = f[24] = f[25] = 0; }},
      {"header only", [](auto& f) { f.resize(20); }},
  };
  for (const Case& c : cases) {
    auto file = good;
    c.damage(file);
    std::string error;
    EXPECT_FALSE(ClickMask::Parse(file, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(ClickMaskTest, LookupClampsTheFarEdgesAndRefusesOutside) {
  const auto mask = ClickMask::Parse(MakeBmp(8, {{1, 2}, {3, 4}}), nullptr);
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->RegionAt(0.0f, 0.0f), 3);  // bottom left
  EXPECT_EQ(mask->RegionAt(1.0f, 1.0f), 2);  // exactly 1 is the last column and row
  // 0.99 of width 2 falls in column 1, and 0.2 of height 2 falls in row 0, the bottom row {3, 4},
  // so the result is 4.
  EXPECT_EQ(mask->RegionAt(0.99f, 0.2f), 4);
  EXPECT_EQ(mask->RegionAt(-0.01f, 0.5f), -1);
  EXPECT_EQ(mask->RegionAt(0.5f, 1.01f), -1);
}

TEST(ClickMaskTest, ActionFileBlocks) {
  const std::string text =
      "; comment\r\n"
      "*3\r\n"
      "{\n"
      "!MOUSE_ENTER\n"
      "\t@[PlaySE  file=\"a.ogg\"]\n"
      "!MOUSE_LEAVE\n"
      "  @[StopSE]\n"
      "!CLICK\n"
      "-- ignored\n"
      "@[Jump label=\"x\"]\n"
      "}\n"
      "*5\n"
      "@[Wait]\n"
      "}\n";
  const auto regions = ParseClickActions(text);
  ASSERT_EQ(regions.size(), 2u);
  // The tab before the command is dropped and the double space inside it is collapsed to one.
  EXPECT_EQ(regions.at(3).enter, "@[PlaySE file=\"a.ogg\"]\n");
  EXPECT_EQ(regions.at(3).leave, "@[StopSE]\n");
  EXPECT_EQ(regions.at(3).click, "@[Jump label=\"x\"]\n");
  // Region 5 has no opening brace, yet its line is still collected up to the closing one.
  EXPECT_EQ(regions.at(5).click, "@[Wait]\n");
}

TEST(ClickMaskTest, CompanionNames) {
  EXPECT_EQ(ClickMaskName("bg/room.png"), "bg/room_c.bmp");
  EXPECT_EQ(ClickActionName("room.png"), "room_c.clk");
  EXPECT_EQ(ClickMaskName("noext"), "");
  // A dot in a directory name does not count as an extension.
  EXPECT_EQ(ClickMaskName("dir.d/noext"), "");
}

}  // namespace
}  // namespace serenade::render
