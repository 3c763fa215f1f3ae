// Which web addresses the system commands hand to the browser.
#include <string_view>

#include "system/system_host.h"

namespace serenade::system {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Printable ASCII a URL may carry to the opener untouched. Spaces, quotes,
// backslashes, angle brackets, the pipe and the backquote never occur in a
// well-formed address and are what a shell or an opener would read as
// something else.
bool Allowed(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u >= 0x7F) return false;
  switch (c) {
    case '"': case '\'': case '`': case '\\': case '<': case '>': case '|':
      return false;
    default:
      return true;
  }
}

}  // namespace

bool IsOpenableUrl(std::string_view url) {
  std::size_t host = 0;
  if (StartsWithNoCase(url, "https://")) host = 8;
  else if (StartsWithNoCase(url, "http://")) host = 7;
  else return false;
  if (url.size() <= host || url[host] == '/') return false;  // no host
  for (char c : url)
    if (!Allowed(c)) return false;
  return true;
}

}  // namespace serenade::system
