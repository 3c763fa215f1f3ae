#pragma once
// Shift-JIS text helpers. Engine text (file names, flag names, script lines)
// is Shift-JIS bytes in std::string; every search, cut or replace on it goes
// through these so that nothing matches inside a double-byte character,
// whose second byte may equal an ASCII character such as '\' (0x5C).
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace serenade::sjis {

// First byte of a double-byte character: 0x81-0x9F or 0xE0-0xFC.
constexpr bool IsLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Length in bytes of the character starting at `pos` (1 or 2; a lead byte at
// the very end of the text counts as one byte).
inline std::size_t CharLength(std::string_view text, std::size_t pos) {
  return (IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) ? 2 : 1;
}

// Calls f(position, length) for every character, in order. f may return
// false to stop early.
template <typename F>
void ForEachChar(std::string_view text, F&& f) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = CharLength(text, pos);
    if constexpr (std::is_same_v<decltype(f(pos, len)), bool>) {
      if (!f(pos, len)) return;
    } else {
      f(pos, len);
    }
    pos += len;
  }
}

// Number of characters (a double-byte character counts once).
std::size_t CharCount(std::string_view text);

// Position of the first occurrence of `needle` that starts on a character
// boundary at or after `from` (itself a boundary), or npos.
std::size_t Find(std::string_view text, std::string_view needle, std::size_t from = 0);
// Position of the last such occurrence, or npos.
std::size_t FindLast(std::string_view text, std::string_view needle);
// The same for any one of the single-byte characters in `set`.
std::size_t FindFirstOf(std::string_view text, std::string_view set, std::size_t from = 0);
std::size_t FindLastOf(std::string_view text, std::string_view set);

bool Contains(std::string_view text, std::string_view needle);

// Replaces every occurrence of `from` that starts on a character boundary.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// The part after the last "\" or "/" that is a character of its own (a 0x5C
// trail byte stays part of its double-byte character).
std::string_view LastPathComponent(std::string_view path);

}  // namespace serenade::sjis
