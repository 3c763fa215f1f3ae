#include "base/sjis.h"

namespace serenade::sjis {

std::size_t CharCount(std::string_view text) {
  std::size_t count = 0;
  ForEachChar(text, [&](std::size_t, std::size_t) { ++count; });
  return count;
}

std::size_t Find(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
  for (std::size_t pos = from; pos < text.size(); pos += CharLength(text, pos)) {
    if (text.compare(pos, needle.size(), needle) == 0) return pos;
  }
  return std::string_view::npos;
}

std::size_t FindLast(std::string_view text, std::string_view needle) {
  std::size_t last = std::string_view::npos;
  for (std::size_t pos = Find(text, needle); pos != std::string_view::npos;
       pos = Find(text, needle, pos + CharLength(text, pos))) {
    last = pos;
    if (pos >= text.size()) break;
  }
  return last;
}

std::size_t FindFirstOf(std::string_view text, std::string_view set, std::size_t from) {
  for (std::size_t pos = from; pos < text.size();) {
    const std::size_t len = CharLength(text, pos);
    if (len == 1 && set.find(text[pos]) != std::string_view::npos) return pos;
    pos += len;
  }
  return std::string_view::npos;
}

std::size_t FindLastOf(std::string_view text, std::string_view set) {
  std::size_t last = std::string_view::npos;
  ForEachChar(text, [&](std::size_t pos, std::size_t len) {
    if (len == 1 && set.find(text[pos]) != std::string_view::npos) last = pos;
  });
  return last;
}

bool Contains(std::string_view text, std::string_view needle) {
  return Find(text, needle) != std::string_view::npos;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text.compare(pos, from.size(), from) == 0) {
      out.append(to);
      pos += from.size();
      continue;
    }
    const std::size_t len = CharLength(text, pos);
    out.append(text.substr(pos, len));
    pos += len;
  }
  return out;
}

std::string_view LastPathComponent(std::string_view path) {
  const std::size_t sep = FindLastOf(path, "\\/");
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

}  // namespace serenade::sjis
