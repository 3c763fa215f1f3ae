#include "base/sjis.h"

#include <gtest/gtest.h>

namespace serenade::sjis {
namespace {

// "表" is 0x95 0x5C and "ソ" is 0x83 0x5C: their trail bytes equal '\'.
const std::string kHyo = "\x95\x5C";
const std::string kSo = "\x83\x5C";
// "［" (0x81 0x6D) and "ー" (0x81 0x5B): a trail byte equal to '['.
const std::string kDash = "\x81\x5B";

TEST(SjisTest, LeadBytesAreExactlyTheTwoRanges) {
  for (int c = 0; c < 256; ++c) {
    const bool expected = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    EXPECT_EQ(IsLeadByte(static_cast<unsigned char>(c)), expected) << c;
  }
}

TEST(SjisTest, CharacterIterationKeepsDoubleBytesWhole) {
  const std::string text = "a" + kHyo + "b" + kSo;
  std::vector<std::pair<std::size_t, std::size_t>> chars;
  ForEachChar(text, [&](std::size_t pos, std::size_t len) { chars.emplace_back(pos, len); });
  const std::vector<std::pair<std::size_t, std::size_t>> expected = {{0, 1}, {1, 2}, {3, 1}, {4, 2}};
  EXPECT_EQ(chars, expected);
  EXPECT_EQ(CharCount(text), 4u);
  // A lead byte cut off at the end counts as one character.
  EXPECT_EQ(CharCount("a\x95"), 2u);
}

TEST(SjisTest, FindNeverMatchesInsideACharacter) {
  struct Case {
    std::string text, needle;
    std::size_t expected;
  };
  const Case cases[] = {
      {kHyo + "\\", "\\", 2},            // the trail byte of 表 is not a backslash
      {kHyo, "\\", std::string::npos},
      {"x" + kDash + "[y", "[", 3},      // nor is the trail byte of ー a bracket
      {"ab\\cd", "\\", 2},
      {kSo + kSo, kSo, 0},
      {"", "a", std::string::npos},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.text, c.needle), c.expected) << c.text;
  EXPECT_EQ(FindLast("a\\b\\" + kHyo, "\\"), 3u);
  EXPECT_EQ(FindFirstOf(kSo + "/x", "\\/"), 2u);
}

TEST(SjisTest, ReplaceAllSkipsTrailBytes) {
  EXPECT_EQ(ReplaceAll("a\\" + kHyo + "\\b", "\\", "/"), "a/" + kHyo + "/b");
  EXPECT_EQ(ReplaceAll(kSo + kSo, "\\", "/"), kSo + kSo);
  EXPECT_EQ(ReplaceAll("aaa", "a", "bb"), "bbbbbb");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

TEST(SjisTest, LastPathComponentKeepsTrailBackslash) {
  const std::string hyoSo = kHyo + kSo + ".png";  // 表ソ.png
  struct Case {
    std::string path, expected;
  };
  const Case cases[] = {
      {hyoSo, hyoSo},
      {"img\\bg\\" + hyoSo, hyoSo},
      {"img/bg/a.png", "a.png"},
      {"img\\bg/a.png", "a.png"},
      {"a.png", "a.png"},
      {"dir\\", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LastPathComponent(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace serenade::sjis
