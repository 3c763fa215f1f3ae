#pragma once
// The Shift-JIS pre-pass applied to every chunk compiled from game data.
//
// The stock Lua lexer reads byte by byte, so the trail byte 0x5C ("\") of a
// double-byte character inside a short string literal starts an escape:
// "表示" loses a byte and a string ending in "表" never closes. The pre-pass
// doubles such trail bytes inside short strings ('...' and "..."), which the
// lexer then reads back as a single 0x5C. A trail 0x5C that is already
// followed by a second 0x5C is left alone: that is how scripts written
// around the stock lexer spell the character, and they keep their meaning.
// Long strings and comments need nothing and are copied as they are.
#include <string>
#include <string_view>

namespace serenade::script {

// True when the chunk holds a trail byte 0x5C inside a short string that
// the pre-pass would double (the common case of plain ASCII lines is
// answered without copying).
bool NeedsSjisEscape(std::string_view chunk);

// The chunk with those trail bytes doubled; the text unchanged when there
// are none.
std::string EscapeSjisInLuaStrings(std::string_view chunk);

// One pass for the loader: true, with the escaped chunk in `out`, when
// anything needed doubling; false otherwise (`out` is then left with
// unspecified contents). `out` may be a reused buffer.
bool EscapeSjisInto(std::string_view chunk, std::string& out);

}  // namespace serenade::script
