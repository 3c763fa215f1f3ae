// Reading model files in their three forms, and refusing bad ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "solid/sldt_model.h"
#include "solid/solid_test_host.h"

namespace serenade::render {
namespace {

using testing::BinaryModel;
using testing::GridModelText;

// CRLF line endings, a comment line and "f" suffixes must all be read, with each block kept in its
// listed order.
TEST(SolidModelText, ReadsEveryEntryInOrder) {
  const std::string text =
      "// two triangles\r\n"
      "vertexCount = 4;\r\nindexCount = 6;\r\nshakeRate = 1.5;\r\n"
      "picFileName = \"chara/st01_a.png\";\r\n"
      "position = {\r\n 1.0f, -1.0f, 0.0f,\r\n -1.0f, -1.0f, 0.0f,\r\n -1.0f, 1.0f, 0.25f,\r\n 1.0f, 1.0f, 0.0f,\r\n};\r\n"
      "index = {\r\n 0, 1, 2,\r\n 0, 2, 3,\r\n};\r\n"
      "uv = {\r\n 1.0f, 1.0f,\r\n 0.0f, 1.0f,\r\n 0.0f, 0.0f,\r\n 1.0f, 0.0f,\r\n};\r\n"
      "shakeWeights = {\r\n 0.0f, 0.0f, -1.0f, -0.5f,\r\n};\r\n"
      "shakeReturnRates = {\r\n 1.0f, 2.0f, 3.0f, 4.0f,\r\n};\r\n";
  std::string error;
  auto m = ParseSolidText(text, &error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->vertexCount(), 4u);
  EXPECT_EQ(m->indexCount(), 6u);
  EXPECT_FLOAT_EQ(m->shakeRate, 1.5f);
  EXPECT_EQ(m->pictureName, "chara/st01_a.png");
  EXPECT_EQ(m->positions, (std::vector<float>{1, -1, 0, -1, -1, 0, -1, 1, 0.25f, 1, 1, 0}));
  EXPECT_EQ(m->indices, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(m->uvs, (std::vector<float>{1, 1, 0, 1, 0, 0, 1, 0}));
  EXPECT_EQ(m->weights, (std::vector<float>{0, 0, -1, -0.5f}));
  EXPECT_EQ(m->returnRates, (std::vector<float>{1, 2, 3, 4}));
}

// A 3 x 2 grid without return rates gives six entries of -1, one per vertex.
TEST(SolidModelText, MissingReturnRatesReadAsMinusOne) {
  std::string error;
  auto m = ParseSolidText(GridModelText(3, 2, "a.png", 1.0f, -1.0f, /*returnRates=*/false), &error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->returnRates, std::vector<float>(6, -1.0f));
  EXPECT_EQ(m->weights.size(), 6u);
}

// 5 x 7 gives 35 vertices and 4 x 6 cells of six indices: 144.
TEST(SolidModelText, GeneratedGridRoundTrips) {
  std::string error;
  auto m = ParseSolidText(GridModelText(5, 7, "b.png", 2.0f, -0.5f, true), &error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->vertexCount(), 35u);
  EXPECT_EQ(m->indexCount(), 4u * 6u * 6u);
  EXPECT_TRUE(ValidateSolidModel(*m, &error)) << error;
}

// Counts and indices are never trusted: every case is refused with a
// reason instead of reading past the data.
TEST(SolidModelText, RefusesModelsWhoseCountsOrIndicesLie) {
  // The helper edits a copy of the good text and flags a pattern it cannot find, so no case
  // quietly tests the unchanged text.
  const std::string good = GridModelText(2, 2, "a.png", 1.0f, -1.0f, true);
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"more vertices than positions", replace("vertexCount = 4;", "vertexCount = 5;")},
      {"more indices than listed", replace("indexCount = 6;", "indexCount = 9;")},
      {"vertex count beyond 16 bits", replace("vertexCount = 4;", "vertexCount = 70000;")},
      {"negative index count", replace("indexCount = 6;", "indexCount = -6;")},
      {"zero vertices", replace("vertexCount = 4;", "vertexCount = 0;")},
      {"index past the vertices", replace("0, 1, 3,", "0, 1, 4,")},
      {"negative index", replace("0, 1, 3,", "0, -1, 3,")},
      {"no vertex count", replace("vertexCount", "vertexCnt")},
      {"no position block", replace("position", "pos")},
      {"no uv block", replace("uv = {", "tex = {")},
      {"block without its closing brace", good.substr(0, good.find("index = {") + 12)},
      {"count without terminator", replace("vertexCount = 4;", "vertexCount = 4")},
      {"short weights block", replace("shakeWeights = {\n", "shakeWeights = {\n}\n")},
      {"empty text", ""},
  };
  // Every case must fail and leave a non-empty reason.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseSolidText(c.text, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// The reduced reader takes the entries in any order, and the height may be fractional; text with
// none gives an empty name and width 0.
TEST(SolidModelReduced, ReadsPictureAndSizeWherever) {
  const auto info = ParseSolidReduced("picFileName = \"x.png\";\npicWidth = 640;\npicHeight = 480.5;\n");
  EXPECT_EQ(info.pictureName, "x.png");
  EXPECT_FLOAT_EQ(info.width, 640);
  EXPECT_FLOAT_EQ(info.height, 480.5f);
  const auto none = ParseSolidReduced("nothing here");
  EXPECT_TRUE(none.pictureName.empty());
  EXPECT_EQ(none.width, 0);
}

// The folder passed in is put before the picture name; BinaryModel writes return rate i / 4 and
// weight -i.
TEST(SolidModelBinary, ReadsHeaderAndArrays) {
  const std::vector<std::uint8_t> file = BinaryModel(4, {0, 1, 2, 0, 2, 3}, "pic.png", 2.0f, true);
  std::string error;
  auto m = ParseSolidBinary(file, "models/", &error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->vertexCount(), 4u);
  EXPECT_EQ(m->indices, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_FLOAT_EQ(m->shakeRate, 2.0f);
  EXPECT_EQ(m->pictureName, "models/pic.png");
  EXPECT_FLOAT_EQ(m->returnRates[3], 0.75f);  // BinaryModel writes i / 4
  EXPECT_FLOAT_EQ(m->weights[2], -2.0f);      // and -i
}

// In binary form missing return rates read as 1, where text reads -1.
TEST(SolidModelBinary, MissingReturnRatesReadAsOne) {
  const auto file = BinaryModel(4, {0, 1, 2}, "p.png", 1.0f, false);
  std::string error;
  auto m = ParseSolidBinary(file, "", &error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->returnRates, std::vector<float>(4, 1.0f));
}

// 100 bytes cut the header short, and the body lacks its last byte.
TEST(SolidModelBinary, RefusesTruncatedAndLyingFiles) {
  const auto good = BinaryModel(4, {0, 1, 2, 0, 2, 3}, "p.png", 1.0f, false);
  std::vector<std::uint8_t> shortHeader(good.begin(), good.begin() + 100);
  std::vector<std::uint8_t> shortBody(good.begin(), good.end() - 1);
  auto badIndex = good;
  // The indices follow the header and 4 vertices of three 4-byte floats; byte +2 is the low byte
  // of the second index, set to 9 while only vertices 0..3 exist.
  badIndex[kSolidBinaryHeader + 4 * 12 + 2] = 9;  // the second index
  auto bigCount = good;
  // The count's two low bytes become 0xFF, 0x00 little-endian: 255 vertices with data for 4.
  bigCount[0] = 0xFF, bigCount[1] = 0x00;  // 255 vertices, data for 4
  auto unterminated = good;
  // The name field is filled with 'a' up to the header's end, so it has no terminator.
  std::memset(unterminated.data() + kSolidBinaryNameAt, 'a', kSolidBinaryHeader - kSolidBinaryNameAt);
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {{"short header", shortHeader},
               {"short body", shortBody},
               {"index past the vertices", badIndex},
               {"vertex count beyond the data", bigCount},
               {"picture name fills the header", unterminated}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseSolidBinary(c.bytes, "", &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// A wide 200 x 100 quad has corners at x 1 and y 0.5, six indices, and zero weights, rates and
// shake rate.
TEST(SolidModelFlatQuad, CornersFollowTheLongerSide) {
  const SolidModel wide = FlatQuadModel(200, 100, "w.png");
  EXPECT_EQ(wide.positions, (std::vector<float>{1, -0.5f, 0, -1, -0.5f, 0, -1, 0.5f, 0, 1, 0.5f, 0}));
  EXPECT_EQ(wide.indices.size(), 6u);
  EXPECT_EQ(wide.weights, std::vector<float>(4, 0.0f));
  EXPECT_EQ(wide.returnRates, std::vector<float>(4, 0.0f));
  EXPECT_EQ(wide.shakeRate, 0.0f);
  // A tall 50 x 100 quad has x 0.5 and y -1, and passes validation.
  const SolidModel tall = FlatQuadModel(50, 100, "t.png");
  EXPECT_FLOAT_EQ(tall.positions[0], 0.5f);
  EXPECT_FLOAT_EQ(tall.positions[1], -1.0f);
  std::string error;
  EXPECT_TRUE(ValidateSolidModel(tall, &error)) << error;
}

}  // namespace
}  // namespace serenade::render
