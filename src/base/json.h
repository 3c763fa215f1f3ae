#pragma once
// JSON strings and numbers for the automation dump and the modules' dump
// sections: one escaper and one number writer, so every section writes
// text and numbers the same way.
#include <string>
#include <string_view>

namespace serenade {

// Appends `utf8` as a JSON string literal (quotes, backslashes and control
// characters escaped).
void AppendJsonString(std::string& out, std::string_view utf8);

// A Shift-JIS text as a JSON string literal, converted to UTF-8.
std::string JsonText(std::string_view sjisText);

// A number as JSON writes it, in the C locale: with `decimals` digits after
// the point, or (decimals < 0) exactly: whole numbers below 1e15 without a
// point, others with 17 significant digits. Infinities and NaN are null.
std::string JsonNumber(double value, int decimals = -1);

}  // namespace serenade
