/*
 * Shift-JIS-aware search, replace and path helpers. They step through the text one whole character
 * at a time with CharLength, so a match can begin only on a character boundary. A trail byte that
 * happens to equal an ASCII character is therefore never taken for it. LastPathComponent skips
 * this stepping when the name is pure ASCII.
 */
#include "base/sjis.h"

#include <cstdint>
#include <cstring>

namespace serenade::sjis {

std::size_t CharCount(std::string_view text) {
  std::size_t count = 0;
  ForEachChar(text, [&](std::size_t, std::size_t) { ++count; });
  return count;
}

std::size_t Find(std::string_view text, std::string_view needle, std::size_t from) {
  // An empty needle is found at `from` itself, even when `from` equals the text's length.
  if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
  for (std::size_t pos = from; pos < text.size(); pos += CharLength(text, pos)) {
    if (text.compare(pos, needle.size(), needle) == 0) return pos;
  }
  return std::string_view::npos;
}

std::size_t FindLast(std::string_view text, std::string_view needle) {
  std::size_t last = std::string_view::npos;
  // Each search restarts after the character at the last hit, so hits may overlap.
  for (std::size_t pos = Find(text, needle); pos != std::string_view::npos;
       pos = Find(text, needle, pos + CharLength(text, pos))) {
    last = pos;
    // An empty needle also matches at the very end, and the loop has to stop there.
    if (pos >= text.size()) break;
  }
  return last;
}

namespace {

// The sets are one or two characters long: a loop beats a library search.
bool InSet(char c, std::string_view set) {
  for (char s : set)
    if (s == c) return true;
  return false;
}

}  // namespace

std::size_t FindFirstOf(std::string_view text, std::string_view set, std::size_t from) {
  for (std::size_t pos = from; pos < text.size();) {
    const std::size_t len = CharLength(text, pos);
    // Only single-byte characters are tested, so a trail byte equal to a member of the set is not
    // a match.
    if (len == 1 && InSet(text[pos], set)) return pos;
    pos += len;
  }
  return std::string_view::npos;
}

std::size_t FindLastOf(std::string_view text, std::string_view set) {
  std::size_t last = std::string_view::npos;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = CharLength(text, pos);
    if (len == 1 && InSet(text[pos], set)) last = pos;
    pos += len;
  }
  return last;
}

bool Contains(std::string_view text, std::string_view needle) {
  return Find(text, needle) != std::string_view::npos;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    // After a match the whole `from` is skipped and copied as `to`, so "aaa" with "aa" replaced
    // gives one replacement followed by "a".
    if (text.compare(pos, from.size(), from) == 0) {
      out.append(to);
      pos += from.size();
      continue;
    }
    const std::size_t len = CharLength(text, pos);
    out.append(text.substr(pos, len));
    pos += len;
  }
  return out;
}

std::string_view LastPathComponent(std::string_view path) {
  // Called for every archive record at start-up, so it walks the bytes in
  // one tight loop instead of going through the generic helpers.
  const auto* p = reinterpret_cast<const unsigned char*>(path.data());
  const std::size_t n = path.size();
  // Plain ASCII names (the usual case) have no double-byte characters, so
  // the last separator can be found from the end.
  std::uint64_t high = 0;
  std::size_t i = 0;
  // All bytes are OR-ed together, eight at a time, so a single check of the high bits tells
  // whether any byte is 0x80 or above.
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    high |= w;
  }
  for (; i < n; ++i) high |= p[i];
  const bool ascii = (high & 0x8080808080808080ull) == 0;
  if (ascii) {
    // With no double-byte characters the last separator can be found from the end; for example,
    // "se\a.wav" gives "a.wav".
    for (std::size_t i = n; i > 0; --i) {
      if (p[i - 1] == '\\' || p[i - 1] == '/') return path.substr(i);
    }
    return path;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      if (c == '\\' || c == '/') start = i + 1;
      ++i;
    } else {
      // A lead byte with a byte after it is skipped as a pair; a lead byte at the very end counts
      // alone.
      i += (IsLeadByte(c) && i + 1 < n) ? 2 : 1;
    }
  }
  return path.substr(start);
}

}  // namespace serenade::sjis
