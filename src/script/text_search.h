#pragma once
// Fast Shift-JIS-safe searching for the script engine's hot paths (loading
// a 200 KB script, stepping a million lines a second). Same results as
// sjis::Find: a match must start on a character boundary. The byte search
// runs first, so a line without the needle costs one memchr; character
// boundaries are walked (with sjis::CharLength) only up to a candidate.
#include <cstddef>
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

}  // namespace serenade::script
