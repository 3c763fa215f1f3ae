/*
 * Writes JSON string literals and numbers. Strings are escaped byte by byte. Numbers go through
 * to_chars, so the output does not depend on the process locale. JsonText converts Shift-JIS to
 * UTF-8 through LogText before escaping it.
 */
#include "base/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/trace.h"

namespace serenade {

void AppendJsonString(std::string& out, std::string_view utf8) {
  out.push_back('"');
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

std::string JsonNumber(double value, int decimals) {
  if (!std::isfinite(value)) return "null";
  // to_chars writes as printf does in the C locale, whatever the process
  // locale (a decimal comma is not JSON).
  char text[400];  // the widest double written in full needs 317 bytes
  std::to_chars_result written;
  // More than 17 decimals adds no precision to a double, so the count is capped there.
  if (decimals >= 0)
    written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals > 17 ? 17 : decimals);
  else if (value == std::floor(value) && std::fabs(value) < 1e15)
    written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 0);
  else
    written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
  return std::string(text, written.ptr);
}

std::string JsonText(std::string_view sjisText) {
  std::string out;
  AppendJsonString(out, LogText(sjisText));
  return out;
}

}  // namespace serenade
