#pragma once
// Fast Shift-JIS-safe searching for the script engine's hot paths (loading
// a 200 KB script, stepping a million lines a second). Same results as
// sjis::Find: a match must start on a character boundary. The byte search
// runs first, so a line without the needle costs one memchr; character
// boundaries are walked (with sjis::CharLength) only up to a candidate.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/sjis.h"

namespace serenade::script {

// Position of the first occurrence of `needle` at or after `from` that
// starts on a character boundary, or npos. `from` must itself be a
// character boundary (0 always is).
inline std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from = 0) {
  if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
  std::size_t boundary = from;  // a known character boundary
  std::size_t pos = from;
  while (true) {
    pos = text.find(needle, pos);
    if (pos == std::string_view::npos) return pos;
    while (boundary < pos) boundary += sjis::CharLength(text, boundary);
    if (boundary == pos) return pos;
    pos = boundary;  // the candidate was a trail byte; the next boundary is past it
  }
}

inline bool ContainsText(std::string_view text, std::string_view needle) {
  return FindText(text, needle) != std::string_view::npos;
}

// Position of the first single-byte character of `set` at or after `from`
// (a character boundary), or npos.
inline std::size_t FindAnyOf(std::string_view text, std::string_view set, std::size_t from = 0) {
  for (std::size_t pos = from; pos < text.size();) {
    const std::size_t len = sjis::CharLength(text, pos);
    if (len == 1 && set.find(text[pos]) != std::string_view::npos) return pos;
    pos += len;
  }
  return std::string_view::npos;
}

// Replaces every occurrence of `from` on a character boundary, left to
// right, going on after each inserted replacement (so "   " with "  " -> " "
// gives "  "). Same result as sjis::ReplaceAll.
inline void ReplaceText(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = FindText(text, from);
  if (pos == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  while (pos != std::string::npos) {
    out.append(text, done, pos - done);
    out.append(to);
    done = pos + from.size();
    pos = FindText(text, from, done);
  }
  out.append(text, done, std::string::npos);
  text = std::move(out);
}

}  // namespace serenade::script
