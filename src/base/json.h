#pragma once
// JSON string literals for the automation dump and the modules' dump
// sections: one escaper, so every section quotes text the same way.
#include <string>
#include <string_view>

namespace serenade {

// Appends `utf8` as a JSON string literal (quotes, backslashes and control
// characters escaped).
void AppendJsonString(std::string& out, std::string_view utf8);

// A Shift-JIS text as a JSON string literal, converted to UTF-8.
std::string JsonText(std::string_view sjisText);

}  // namespace serenade
