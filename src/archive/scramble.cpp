/*
 * Implements the package XOR scramble and the parsing of numeric settings. ScrambleWords and
 * ScrambleEntry both end in XorRepeating, which XORs data byte k with mask byte k mod 4; entries
 * of 2 to 4 bytes take a one-byte shift instead. ParseScrambleMask turns text into a 32-bit value.
 * ReadNumberSetting applies it to every line naming the key, so the last valid line wins and the
 * first invalid one stops the read.
 */
#include "archive/scramble.h"

#include <bit>
#include <cstring>

namespace serenade::archive {
namespace {

// Mask byte 0 is the least significant byte of the word, so on a little-endian host byte k of the
// data meets byte k mod 4 of the stored word.
std::uint8_t MaskByte(std::uint32_t mask, std::size_t k) {
  return static_cast<std::uint8_t>(mask >> (8 * (k & 3)));
}

// XORs a run with the repeating 4-byte mask, phase given by `phase` (the
// mask byte for data[0]). Works 8 bytes at a time so the compiler can
// vectorise it; this is the inner loop of every archive read.
void XorRepeating(std::uint8_t* data, std::size_t length, std::uint32_t mask, std::size_t phase) {
  std::size_t i = 0;
  // Moves i until phase + i is a multiple of 4, so the 64-bit word below lines up with mask byte
  // 0; with phase 6, bytes 0 and 1 take mask bytes 2 and 3, and the wide loop starts at i = 2.
  while (i < length && ((phase + i) & 3) != 0) {
    data[i] ^= MaskByte(mask, phase + i);
    ++i;
  }
  const std::uint64_t wide = (static_cast<std::uint64_t>(mask) << 32) | mask;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, data + i, 8);
    w ^= wide;  // little-endian host: byte j of w meets mask byte j mod 4
    std::memcpy(data + i, &w, 8);
  }
  for (; i < length; ++i) data[i] ^= MaskByte(mask, phase + i);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

static_assert(std::endian::native == std::endian::little, "the package layout is little-endian");

void ScrambleWords(std::uint8_t* data, std::size_t words, std::uint32_t mask) {
  XorRepeating(data, words * 4, mask, 0);
}

void ScrambleEntry(std::uint8_t* data, std::size_t n, std::uint32_t mask) {
  ScrambleEntryPart(data, n, 0, n, mask);
}

void ScrambleEntryPart(std::uint8_t* data, std::size_t length, std::size_t offsetInEntry,
                       std::size_t entrySize, std::uint32_t mask) {
  // An entry of 0 or 1 byte is stored unchanged, so no piece of it is touched.
  if (entrySize <= 1 || length == 0) return;
  if (entrySize >= 5) {
    XorRepeating(data, length, mask, offsetInEntry);
    return;
  }
  // For 2 to 4 byte entries byte 0 is kept and byte k takes mask byte k - 1; a piece starting at
  // offset 1 of a 3-byte entry XORs its bytes with mask bytes 0 and 1.
  for (std::size_t i = 0; i < length; ++i) {
    const std::size_t k = offsetInEntry + i;
    if (k >= 1) data[i] ^= MaskByte(mask, k - 1);
  }
}

std::optional<std::uint32_t> ParseScrambleMask(std::string_view text) {
  text = Trim(text);
  int base = 10;
  // The prefix needs at least one digit after it; a bare "0x" stays base 10 and fails on the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    // Checked after every digit, so the value is at most 0xFFFFFFFF before the next step and value
    // * 16 + 15 cannot overflow 64 bits.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> ReadScrambleMaskSetting(std::string_view fileText, std::string* error) {
  return ReadNumberSetting(fileText, "scramble_mask", error);
}

std::optional<std::uint32_t> ReadNumberSetting(std::string_view fileText, std::string_view key, std::string* error) {
  std::optional<std::uint32_t> result;
  int lineNo = 0;
  while (!fileText.empty()) {
    const std::size_t nl = fileText.find('\n');
    std::string_view line = fileText.substr(0, nl);
    fileText = nl == std::string_view::npos ? std::string_view() : fileText.substr(nl + 1);
    ++lineNo;
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = Trim(line);
    if (line.empty()) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (Trim(line.substr(0, eq)) != key) continue;
    // A match does not end the scan: a later valid line overwrites the result, while an invalid
    // one returns at once with its line number.
    result = ParseScrambleMask(line.substr(eq + 1));
    if (!result) {
      if (error) *error = "line " + std::to_string(lineNo) + ": " + std::string(key) + " is not a 32-bit number";
      return std::nullopt;
    }
  }
  return result;
}

}  // namespace serenade::archive
