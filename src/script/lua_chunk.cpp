#include "script/lua_chunk.h"

#include <algorithm>
#include <cstddef>

#include "base/sjis.h"

namespace serenade::script {
namespace {

constexpr char kBackslash = 0x5C;

// A byte that can follow a lead byte. Quotes and line breaks cannot, so a
// stray lead byte before the closing quote never hides it from the walk.
bool IsTrailByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Level of a long bracket "[==[" starting at `pos` (which holds '['), or -1.
int LongBracketLevel(std::string_view text, std::size_t pos) {
  std::size_t p = pos + 1;
  int level = 0;
  while (p < text.size() && text[p] == '=') {
    ++level;
    ++p;
  }
  return (p < text.size() && text[p] == '[') ? level : -1;
}

// Whether "]==]" of `level` closes at `pos` (which holds ']').
bool ClosesLongBracket(std::string_view text, std::size_t pos, int level) {
  std::size_t p = pos + 1;
  for (int i = 0; i < level; ++i, ++p) {
    if (p >= text.size() || text[p] != '=') return false;
  }
  return p < text.size() && text[p] == ']';
}

// Walks the chunk the way the stock lexer splits it into code, comments and
// strings. Outside short strings the lexer reads byte by byte, so the walk
// does too, to stay in step with it; inside short strings it reads
// Shift-JIS characters whole and records where a trail 0x5C needs a second
// 0x5C. With `out` null it only answers whether any does.
bool Walk(std::string_view text, std::string* out) {
  bool changed = false;
  std::size_t copied = 0;  // text[0, copied) is already in *out
  auto insertBackslashAfter = [&](std::size_t pos) {
    changed = true;
    if (!out) return;
    out->append(text.substr(copied, pos + 1 - copied));
    out->push_back(kBackslash);
    copied = pos + 1;
  };

  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '-' && i + 1 < n && text[i + 1] == '-') {
      // A comment: long when "--" is followed by a long bracket.
      i += 2;
      int level = (i < n && text[i] == '[') ? LongBracketLevel(text, i) : -1;
      if (level >= 0) {
        i += static_cast<std::size_t>(level) + 2;
        while (i < n && !(text[i] == ']' && ClosesLongBracket(text, i, level))) ++i;
        i = std::min(n, i + static_cast<std::size_t>(level) + 2);
      } else {
        while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
      }
      continue;
    }
    if (c == '[') {
      const int level = LongBracketLevel(text, i);
      if (level < 0) {
        ++i;
        continue;
      }
      i += static_cast<std::size_t>(level) + 2;
      while (i < n && !(text[i] == ']' && ClosesLongBracket(text, i, level))) ++i;
      i = std::min(n, i + static_cast<std::size_t>(level) + 2);
      continue;
    }
    if (c != '"' && c != '\'') {
      ++i;
      continue;
    }
    // A short string up to the same quote or the end of the line.
    const char quote = c;
    ++i;
    while (i < n) {
      const char s = text[i];
      if (s == quote) {
        ++i;
        break;
      }
      if (s == '\n' || s == '\r') break;  // unfinished: the lexer reports it
      if (s == kBackslash) {
        // An escape of the script's own: keep it and the escaped byte. A
        // lead byte after it is left to the double-byte rule below.
        ++i;
        if (i >= n) break;
        const char e = text[i];
        if (e == '\n' || e == '\r') {
          ++i;
          if (i < n && (text[i] == '\n' || text[i] == '\r') && text[i] != e) ++i;
        } else if (!sjis::IsLeadByte(static_cast<unsigned char>(e)) || i + 1 >= n || !IsTrailByte(text[i + 1])) {
          ++i;
        }
        continue;
      }
      if (sjis::IsLeadByte(static_cast<unsigned char>(s)) && i + 1 < n && IsTrailByte(text[i + 1])) {
        if (text[i + 1] == kBackslash) {
          if (i + 2 < n && text[i + 2] == kBackslash) {
            i += 3;  // already written as an escaped backslash
          } else {
            insertBackslashAfter(i + 1);
            if (!out) return true;
            i += 2;
          }
        } else {
          i += 2;
        }
        continue;
      }
      ++i;
    }
  }
  if (out && changed) out->append(text.substr(copied));
  return changed;
}

bool HasHighByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x81; });
}

}  // namespace

bool NeedsSjisEscape(std::string_view chunk) { return HasHighByte(chunk) && Walk(chunk, nullptr); }

bool EscapeSjisInto(std::string_view chunk, std::string& out) {
  if (!HasHighByte(chunk)) return false;
  out.clear();
  return Walk(chunk, &out);
}

std::string EscapeSjisInLuaStrings(std::string_view chunk) {
  if (!HasHighByte(chunk)) return std::string(chunk);
  std::string out;
  out.reserve(chunk.size() + 8);
  if (!Walk(chunk, &out)) return std::string(chunk);
  return out;
}

}  // namespace serenade::script
