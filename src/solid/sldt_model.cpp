/*
 * Reads solid-character models in three forms and builds the flat substitute. The text reader
 * walks entries through one EntryReader whose cursor only moves forward, so the counts and
 * optional entries must come first, then the position, index, uv, weight and return-rate blocks in
 * that order. The reduced reader uses a fresh reader for each entry. The binary reader takes
 * little-endian counts, a shake rate and a name from a fixed header, then the arrays back to back.
 * Both full readers finish with ValidateSolidModel, and FlatQuadModel gives a two-triangle quad
 * shaped like the picture.
 */
#include "solid/sldt_model.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/sjis.h"

namespace serenade::render {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// These are the six characters isspace accepts in the C locale, tested without depending on the
// current locale.
std::string_view Trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// A value read the way the C library reads a number: the longest leading
// part that parses, 0 when none does.
double ReadNumber(std::string_view text) {
  text = Trim(text);
  // std::from_chars rejects a leading "+", so it is dropped here. It stops at the first character
  // it cannot use, so "1.5 f" reads 1.5, but an out-of-range text such as "1e999" reads 0.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc()) return 0;
  return value;
}

long ReadInteger(std::string_view text) {
  text = Trim(text);
  // Works like ReadNumber but for integers: "12.7" reads 12, and text that does not start with a
  // digit reads 0.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc()) return 0;
  return value;
}

// Reads entries in file order: each look-up starts where the previous
// entry found ended, and a missing entry leaves the cursor where it was.
class EntryReader {
 public:
  explicit EntryReader(std::string_view text) : text_(text) {}

  // "key = value ;": the value text, or nullopt when the key is absent.
  // A key without its "=" or ";" is malformed.
  std::optional<std::string_view> Scalar(std::string_view key, bool* malformed) {
    // The key matches as a substring anywhere after the previous entry, not as a whole word, and
    // the "=" need not follow it directly. A malformed entry leaves the cursor where it was.
    const std::size_t at = sjis::Find(text_, key, cursor_);
    if (at == npos) return std::nullopt;
    const std::size_t eq = sjis::Find(text_, "=", at + key.size());
    const std::size_t end = eq == npos ? npos : sjis::Find(text_, ";", eq + 1);
    if (end == npos) {
      *malformed = true;
      return std::nullopt;
    }
    cursor_ = end + 1;
    return text_.substr(eq + 1, end - eq - 1);
  }

  // "key ... "text"": between the first two double quotes after the key.
  std::optional<std::string_view> Quoted(std::string_view key, bool* malformed) {
    const std::size_t at = sjis::Find(text_, key, cursor_);
    if (at == npos) return std::nullopt;
    // The opening quote may sit anywhere after the key; an unclosed quote marks the entry
    // malformed.
    const std::size_t open = sjis::Find(text_, "\"", at + key.size());
    const std::size_t close = open == npos ? npos : sjis::Find(text_, "\"", open + 1);
    if (close == npos) {
      *malformed = true;
      return std::nullopt;
    }
    cursor_ = close + 1;
    return text_.substr(open + 1, close - open - 1);
  }

  // "key { newline v1<term> v2<term> ... }": exactly `count` values, each
  // ended by `term`, all before the block's closing brace. Returns false
  // (with `error`) when the key is present but the block is short or
  // malformed; `found` tells whether the key was there.
  template <typename Out>
  bool Block(std::string_view key, std::string_view term, std::size_t count, Out&& out, bool* found,
             std::string* error) {
    *found = false;
    const std::size_t at = sjis::Find(text_, key, cursor_);
    if (at == npos) return true;
    *found = true;
    // The block ends at the first "}" after the key, and its "{" must come before that brace.
    const std::size_t close = sjis::Find(text_, "}", at + key.size());
    const std::size_t open = sjis::Find(text_, "{", at + key.size());
    if (close == npos || open == npos || open > close) {
      *error = std::string("block ") + std::string(key) + " has no braces";
      return false;
    }
    std::size_t pos = open + 1;
    const std::size_t newline = sjis::Find(text_, "\n", pos);
    // The rest of the opening line is skipped, so values start on the next line; a block written
    // on a single line keeps its first value right after the "{".
    if (newline != npos && newline < close) pos = newline + 1;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t end = sjis::Find(text_, term, pos);
      // Each value must end with its whole terminator before the "}". With count 3 and term "f,",
      // "{\n1f,2f,3f,\n}" gives "1", "2" and "3"; extra values are ignored, and the cursor jumps
      // past the brace. Values may carry spaces or newlines, which the number readers trim.
      if (end == npos || end + term.size() > close) {
        *error = std::string("block ") + std::string(key) + " holds " + std::to_string(i) + " of " +
                 std::to_string(count) + " values";
        return false;
      }
      out(text_.substr(pos, end - pos));
      pos = end + term.size();
    }
    cursor_ = close + 1;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t cursor_ = 0;
};

// Both readers take bytes little-endian, whatever the host's byte order.
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
float GetFloat(const std::uint8_t* p) {
  // The top byte is widened to 32 bits before its shift, because a byte of 128 or more shifted by
  // 24 as an int would overflow. memcpy then turns the bits into a float without breaking aliasing
  // rules.
  std::uint32_t bits = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool CheckCounts(long vertices, long indices, std::string* error) {
  // The signed test runs first, so a negative count never reaches the unsigned cast. Example: 0
  // vertices fails, and so do 2 indices, which are fewer than one triangle.
  if (vertices < 1 || static_cast<unsigned long>(vertices) > kMaxSolidVertices) {
    *error = "vertex count " + std::to_string(vertices) + " out of range";
    return false;
  }
  if (indices < 3 || static_cast<unsigned long>(indices) > kMaxSolidIndices) {
    *error = "index count " + std::to_string(indices) + " out of range";
    return false;
  }
  return true;
}

}  // namespace

bool ValidateSolidModel(const SolidModel& m, std::string* error) {
  // The vertex count comes from the weights: positions need 3 values per vertex, uvs 2 and return
  // rates 1. Example: with 4 vertices, an index of 4 fails.
  const std::size_t n = m.weights.size();
  if (n < 1 || n > kMaxSolidVertices || m.positions.size() != 3 * n || m.uvs.size() != 2 * n ||
      m.returnRates.size() != n) {
    *error = "per-vertex arrays disagree";
    return false;
  }
  if (m.indices.size() < 3 || m.indices.size() > kMaxSolidIndices) {
    *error = "index count out of range";
    return false;
  }
  for (std::size_t i = 0; i < m.indices.size(); ++i) {
    if (m.indices[i] >= n) {
      *error = "index " + std::to_string(i) + " = " + std::to_string(m.indices[i]) + " names no vertex (" +
               std::to_string(n) + " vertices)";
      return false;
    }
  }
  return true;
}

std::optional<SolidModel> ParseSolidText(std::string_view text, std::string* error) {
  EntryReader r(text);
  SolidModel m;
  bool malformed = false;
  // The entries are looked up in this order, each from where the last found entry ended, so the
  // later "index" search cannot stop inside "indexCount". A malformed entry fails the parse even
  // when both counts are present.
  const auto vertexText = r.Scalar("vertexCount", &malformed);
  const auto indexText = r.Scalar("indexCount", &malformed);
  const auto rateText = r.Scalar("shakeRate", &malformed);
  const auto nameText = r.Quoted("picFileName", &malformed);
  if (malformed) {
    *error = "an entry lacks its '=', ';' or quotes";
    return std::nullopt;
  }
  if (!vertexText || !indexText) {
    *error = "vertexCount or indexCount missing";
    return std::nullopt;
  }
  const long vertices = ReadInteger(*vertexText);
  const long indices = ReadInteger(*indexText);
  if (!CheckCounts(vertices, indices, error)) return std::nullopt;
  const std::size_t n = static_cast<std::size_t>(vertices);
  // A missing shake rate gives 0, and a missing picture name leaves the name empty.
  m.shakeRate = rateText ? static_cast<float>(ReadNumber(*rateText)) : 0.0f;
  if (nameText) m.pictureName = std::string(*nameText);

  bool found = false;
  m.positions.reserve(3 * n);
  if (!r.Block("position", "f,", 3 * n, [&](std::string_view v) { m.positions.push_back(static_cast<float>(ReadNumber(v))); },
               &found, error))
    return std::nullopt;
  if (!found) {
    *error = "position block missing";
    return std::nullopt;
  }
  // An out-of-range index is recorded, and the model is refused after the block. The clamp keeps
  // the stored value from wrapping; for example, -1 is stored as 0.
  bool badIndex = false;
  m.indices.reserve(static_cast<std::size_t>(indices));
  if (!r.Block("index", ",", static_cast<std::size_t>(indices),
               [&](std::string_view v) {
                 const long value = ReadInteger(v);
                 if (value < 0 || value >= vertices) badIndex = true;
                 m.indices.push_back(static_cast<std::uint16_t>(std::clamp(value, 0L, 65535L)));
               },
               &found, error))
    return std::nullopt;
  if (!found) {
    *error = "index block missing";
    return std::nullopt;
  }
  if (badIndex) {
    *error = "an index names no vertex";
    return std::nullopt;
  }
  m.uvs.reserve(2 * n);
  if (!r.Block("uv", "f,", 2 * n, [&](std::string_view v) { m.uvs.push_back(static_cast<float>(ReadNumber(v))); },
               &found, error))
    return std::nullopt;
  if (!found) {
    *error = "uv block missing";
    return std::nullopt;
  }
  m.weights.reserve(n);
  // An optional block that is present must still hold all n values; only a missing block gets the
  // default (0.0 for weights here, -1.0 for return rates below).
  if (!r.Block("shakeWeights", "f,", n,
               [&](std::string_view v) { m.weights.push_back(static_cast<float>(ReadNumber(v))); }, &found, error))
    return std::nullopt;
  if (!found) m.weights.assign(n, 0.0f);
  m.returnRates.reserve(n);
  if (!r.Block("shakeReturnRates", "f,", n,
               [&](std::string_view v) { m.returnRates.push_back(static_cast<float>(ReadNumber(v))); }, &found,
               error))
    return std::nullopt;
  if (!found) m.returnRates.assign(n, -1.0f);
  // The blocks already yield matching sizes; this is the final check shared with the binary
  // reader.
  if (!ValidateSolidModel(m, error)) return std::nullopt;
  return m;
}

SolidPictureInfo ParseSolidReduced(std::string_view text) {
  // Each entry is looked for from the start: the reduced reader needs only
  // these three, wherever a full model put them.
  SolidPictureInfo info;
  bool malformed = false;
  // The malformed flag is never read, so a malformed entry just leaves its field at the default.
  if (auto v = EntryReader(text).Scalar("picWidth", &malformed)) info.width = static_cast<float>(ReadNumber(*v));
  if (auto v = EntryReader(text).Scalar("picHeight", &malformed)) info.height = static_cast<float>(ReadNumber(*v));
  if (auto v = EntryReader(text).Quoted("picFileName", &malformed)) info.pictureName = std::string(*v);
  return info;
}

std::optional<SolidModel> ParseSolidBinary(std::span<const std::uint8_t> bytes, std::string_view folder,
                                           std::string* error) {
  if (bytes.size() < kSolidBinaryHeader) {
    *error = "shorter than its " + std::to_string(kSolidBinaryHeader) + "-byte header";
    return std::nullopt;
  }
  const std::uint8_t* p = bytes.data();
  // The counts are 16-bit: the vertex count is at byte 0 and the index count at byte 8. The shake
  // rate is a float at byte 16.
  const std::size_t n = Get16(p);
  const std::size_t indices = Get16(p + 8);
  if (!CheckCounts(static_cast<long>(n), static_cast<long>(indices), error)) return std::nullopt;
  // The picture name must end inside the header: a name that runs on would
  // be read out of the vertex data (or past the file).
  const char* name = reinterpret_cast<const char*>(p + kSolidBinaryNameAt);
  // strnlen scans only the name field, from kSolidBinaryNameAt to the end of the header; a
  // full-length result means the field holds no zero byte.
  const std::size_t nameLength = strnlen(name, kSolidBinaryHeader - kSolidBinaryNameAt);
  if (nameLength == kSolidBinaryHeader - kSolidBinaryNameAt) {
    *error = "picture name not terminated inside the header";
    return std::nullopt;
  }
  // Each vertex takes 12 bytes of position, 8 of uv and 4 of weight, and each index takes 2.
  // Example: 4 vertices and 6 indices need 276 + 48 + 12 + 32 + 16 = 384 bytes, or 400 with return
  // rates. Counts below 65536 keep this sum from overflowing.
  const std::size_t need = kSolidBinaryHeader + n * 12 + indices * 2 + n * 8 + n * 4;
  if (bytes.size() < need) {
    *error = "data ends at byte " + std::to_string(bytes.size()) + " of " + std::to_string(need);
    return std::nullopt;
  }
  SolidModel m;
  m.shakeRate = GetFloat(p + 16);
  // The folder is added only to a non-empty name, so a model without a picture keeps an empty
  // name.
  if (nameLength > 0) m.pictureName = std::string(folder) + std::string(name, nameLength);
  std::size_t at = kSolidBinaryHeader;
  m.positions.resize(3 * n);
  for (float& f : m.positions) f = GetFloat(p + at), at += 4;
  m.indices.resize(indices);
  for (std::uint16_t& i : m.indices) i = Get16(p + at), at += 2;
  m.uvs.resize(2 * n);
  for (float& f : m.uvs) f = GetFloat(p + at), at += 4;
  m.weights.resize(n);
  for (float& f : m.weights) f = GetFloat(p + at), at += 4;
  // Return rates are read only when all n are present; a file that ends partway through them keeps
  // every rate at 1.0.
  m.returnRates.assign(n, 1.0f);
  if (bytes.size() >= at + n * 4) {
    for (float& f : m.returnRates) f = GetFloat(p + at), at += 4;
  }
  if (!ValidateSolidModel(m, error)) return std::nullopt;
  return m;
}

SolidModel FlatQuadModel(float width, float height, std::string pictureName) {
  SolidModel m;
  // Example: 800 x 600 gives w = 1 and h = 0.75, so the corners sit at (+-1, +-0.75). When both
  // sizes are 0 or less, the quad is the square with corners at (+-1, +-1).
  const float longer = std::max(width, height);
  const float w = longer > 0 ? width / longer : 1.0f;
  const float h = longer > 0 ? height / longer : 1.0f;
  // Bottom right, bottom left, top left, top right (y up); v = 0 at the top.
  m.positions = {w, -h, 0, -w, -h, 0, -w, h, 0, w, h, 0};
  m.uvs = {1, 1, 0, 1, 0, 0, 1, 0};
  // Triangles 0-1-2 and 0-2-3 split the quad along its bottom-right to top-left diagonal.
  m.indices = {0, 1, 2, 0, 2, 3};
  m.weights.assign(4, 0.0f);
  m.returnRates.assign(4, 0.0f);
  m.shakeRate = 0;
  m.pictureName = std::move(pictureName);
  return m;
}

}  // namespace serenade::render
