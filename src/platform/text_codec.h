#pragma once
// Conversion between the engine's Shift-JIS (code page 932) text and UTF-8.
// The engine keeps text as Shift-JIS bytes; these are used only at the edges:
// file names on the host, logs, tool output and glyph look-up.
#include <optional>
#include <string>
#include <string_view>

namespace serenade::platform {

// Exact conversions: nullopt when the input holds a sequence that has no
// counterpart in the other encoding.
std::optional<std::string> Cp932ToUtf8(std::string_view cp932);
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

// For logs and messages: never fails; bytes that do not convert become "?".
std::string Cp932ToUtf8Lossy(std::string_view cp932);

// True when the bytes form valid UTF-8 (ASCII included).
bool IsValidUtf8(std::string_view text);

}  // namespace serenade::platform
