/*
 * Tests entry scrambling, header-word scrambling, scrambling an entry in pieces, and parsing the
 * mask setting. With kMask's bytes set to 11 22 33 44 in little-endian order, each output byte
 * shows which mask byte was XORed into a zero input. The piecewise test splits random data into
 * chunks and checks that each split gives the same result as the whole entry. The settings tests
 * cover decimal and hex values, out-of-range values and reporting by line number.
 */
#include "archive/scramble.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace serenade::archive {
namespace {

constexpr std::uint32_t kMask = 0x44332211;  // mask bytes 11 22 33 44

std::vector<std::uint8_t> Scrambled(std::vector<std::uint8_t> data) {
  ScrambleEntry(data.data(), data.size(), kMask);
  return data;
}

TEST(ScrambleTest, EntryDataVectors) {
  struct Case {
    std::vector<std::uint8_t> in, out;
  };
  const Case cases[] = {
      {{}, {}},
      {{0x00}, {0x00}},                                  // 1 byte: unchanged
      {{0x00, 0x00}, {0x00, 0x11}},                      // 2-4 bytes: byte 0 kept,
      {{0x00, 0x00, 0x00}, {0x00, 0x11, 0x22}},          // byte k takes mask byte k-1
      {{0xAA, 0x00, 0x00, 0x00}, {0xAA, 0x11, 0x22, 0x33}},
      {{0, 0, 0, 0, 0}, {0x11, 0x22, 0x33, 0x44, 0x11}},  // 5 or more: byte k takes k mod 4
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Scrambled(c.in), c.out) << "size " << c.in.size();
    // XOR is its own inverse, so scrambling a second time restores the input, and the same call
    // also unscrambles.
    EXPECT_EQ(Scrambled(c.out), c.in) << "scrambling twice restores, size " << c.in.size();
  }
}

TEST(ScrambleTest, HeaderWordsTakeTheWholeMask) {
  std::vector<std::uint8_t> words = {0x10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  ScrambleWords(words.data(), 2, kMask);
  // Each 4-byte word is XORed with all four mask bytes in little-endian order: 0x10^0x11 = 0x01
  // and 0xFF^0x11 = 0xEE.
  EXPECT_EQ(words, (std::vector<std::uint8_t>{0x01, 0x22, 0x33, 0x44, 0xEE, 0xDD, 0xCC, 0xBB}));
}

TEST(ScrambleTest, ChunkedUnscrambleMatchesWholeEntry) {
  std::mt19937 rng(7);
  // The sizes cover both small-entry sizes and long ones. The part function is given the offset
  // and the total size because the rule for each byte depends on the entry size.
  for (std::size_t size : {2u, 3u, 4u, 5u, 9u, 64u, 1000u, 4099u}) {
    std::vector<std::uint8_t> data(size);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> whole = data;
    ScrambleEntry(whole.data(), size, kMask);
    for (std::size_t chunk : {1u, 3u, 7u, 256u}) {
      std::vector<std::uint8_t> pieces = data;
      for (std::size_t at = 0; at < size; at += chunk) {
        // The last piece is clipped to whatever remains, for example 4099 bytes in chunks of 256
        // end with a piece of 3 bytes.
        ScrambleEntryPart(pieces.data() + at, std::min(chunk, size - at), at, size, kMask);
      }
      EXPECT_EQ(pieces, whole) << "size " << size << " chunk " << chunk;
    }
  }
}

TEST(ScrambleTest, MaskSettings) {
  EXPECT_EQ(ParseScrambleMask("0x1234abcd"), 0x1234ABCDu);
  EXPECT_EQ(ParseScrambleMask(" 4294967295 "), 0xFFFFFFFFu);
  // 2^32 is out of range, "0x" has no digits, and hex digits without the prefix are refused.
  EXPECT_FALSE(ParseScrambleMask("4294967296"));
  EXPECT_FALSE(ParseScrambleMask("0x"));
  EXPECT_FALSE(ParseScrambleMask("12ab"));

  std::string error;
  EXPECT_EQ(ReadScrambleMaskSetting("# packed by hand\nscramble_mask = 0x0A0B0C0D\n", &error), 0x0A0B0C0Du);
  // A missing key gives no value and leaves the error empty; only a bad value fills in the error,
  // naming its line.
  EXPECT_FALSE(ReadScrambleMaskSetting("other = 1\n", &error));
  EXPECT_TRUE(error.empty());
  EXPECT_FALSE(ReadScrambleMaskSetting("scramble_mask = zebra\n", &error));
  EXPECT_NE(error.find("line 1"), std::string::npos);
}

}  // namespace
}  // namespace serenade::archive
