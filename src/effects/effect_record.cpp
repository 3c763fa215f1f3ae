/*
 * Turns an EffectRecord into the 18 value-line texts of its save record and parses such texts
 * back. Integers go through std::to_chars and std::from_chars, and reals are written in
 * six-decimal fixed point. The writer emits the fields in one fixed order and the reader consumes
 * them in that same order, so a field added to one side must go in at the same position on the
 * other. The reader fills a local record, moves it out only once every line has passed, and names
 * the first failing line in its error.
 */
#include "effects/effect_record.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace serenade::render::effects {
namespace {

std::string IntText(long long value) {
  char buffer[24];
  // 24 bytes fit any long long; its widest text, the minimum value, is 20 characters.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// "%f": fixed point with six decimals.
std::string RealText(float value) {
  // Infinities and NaN are written as 0 so that the reader, which refuses them, can take the line
  // back.
  if (!std::isfinite(value)) value = 0;
  char buffer[64];  // the widest float in "%f" needs 47 bytes
  // Six decimals: 1.5 becomes "1.500000" and -0.25 becomes "-0.250000".
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

// A whole line of decimal digits with an optional minus, within [lo, hi].
bool ReadInt(std::string_view text, long long lo, long long hi, long long* out) {
  // from_chars skips no whitespace, and the end-pointer check below refuses trailing text, so " 5"
  // and "5 " both fail. 12 characters already fit -2147483648 and 4294967295, the widest values
  // the reader asks for.
  if (text.empty() || text.size() > 12 || text[0] == '+') return false;
  long long value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
  if (value < lo || value > hi) return false;
  *out = value;
  return true;
}

// A whole line holding a finite number (fixed or exponent notation) that a
// float can hold.
bool ReadReal(std::string_view text, float* out) {
  if (text.empty() || text[0] == '+') return false;
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
  // from_chars also accepts "inf" and "nan", and a double such as 1e39 is finite but too big for a
  // float; both are refused here.
  if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) return false;
  *out = static_cast<float>(value);
  return true;
}

// Returns false so callers can write return Fail(...); the message is dropped when error is null.
bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

}  // namespace

// Worked drawing group: group 3 has key 29, and (29 + 1) / 10 = 3. Group 0 has key -1, which is
// 4294967295 in 32 bits; adding 1 wraps it to 0, giving group 0.
std::vector<std::string> WriteEffectRecord(const EffectRecord& r) {
  std::vector<std::string> lines;
  lines.reserve(kEffectRecordLines);
  lines.push_back(IntText(r.kind));
  lines.push_back(RealText(r.spacingOrSpeed));
  lines.push_back(IntText(r.count));
  // Each colour is reinterpreted as signed, so 0xFF000000 is written as -16777216, which the
  // reader's int32 range takes back.
  for (const std::uint32_t color : r.colors) lines.push_back(IntText(static_cast<std::int32_t>(color)));
  lines.push_back(RealText(r.firstParameter));
  lines.push_back(RealText(r.secondParameter));
  lines.push_back(RealText(r.level));
  for (const float spare : r.spare) lines.push_back(RealText(spare));
  lines.push_back(r.picture);
  // The key is 10 x group - 1 in 32 bits, so key + 1 wraps back to 10 x group.
  lines.push_back(IntText((r.drawKey + 1u) / 10u));
  lines.push_back(r.active ? "1" : "0");
  return lines;
}

bool ReadEffectRecord(const std::vector<std::string_view>& lines, EffectRecord* record, std::string* error) {
  if (lines.size() != static_cast<std::size_t>(kEffectRecordLines)) {
    return Fail(error, "the effect record has " + std::to_string(lines.size()) + " value lines, not 18");
  }
  constexpr long long kIntMin = std::numeric_limits<std::int32_t>::min();
  constexpr long long kIntMax = std::numeric_limits<std::int32_t>::max();
  EffectRecord r;
  long long value = 0;
  // Index of the line being read. Each read pre-increments it, so the error's line number is the
  // line that failed.
  std::size_t at = 0;
  const auto bad = [&](const char* what) {
    return Fail(error, "line " + std::to_string(at + 1) + " of the effect record is not " + what);
  };

  // The range -1..2 plus the check for 1 leaves exactly -1, 0 and 2.
  if (!ReadInt(lines[at], -1, 2, &value) || value == 1) return bad("a kind (-1, 0 or 2)");
  r.kind = static_cast<int>(value);
  if (!ReadReal(lines[++at], &r.spacingOrSpeed)) return bad("a number");
  if (!ReadInt(lines[++at], kIntMin, kIntMax, &value)) return bad("an integer");
  r.count = static_cast<int>(value);
  for (std::uint32_t& color : r.colors) {
    if (!ReadInt(lines[++at], kIntMin, kIntMax, &value)) return bad("a colour");
    // Read as a signed 32-bit value and reinterpreted, undoing the writer's cast.
    color = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
  }
  // Short-circuiting stops at at the first bad line, so the message names that line and not a
  // later one.
  if (!ReadReal(lines[++at], &r.firstParameter) || !ReadReal(lines[++at], &r.secondParameter) ||
      !ReadReal(lines[++at], &r.level)) {
    return bad("a number");
  }
  for (float& spare : r.spare) {
    if (!ReadReal(lines[++at], &spare)) return bad("a number");
  }
  r.picture.assign(lines[++at]);
  if (r.picture.size() >= kMaxEffectPictureName) return bad("a picture name of at most 254 bytes");
  if (!ReadInt(lines[++at], 0, std::numeric_limits<std::uint32_t>::max(), &value)) return bad("a drawing group");
  // The group is turned back into the layer's draw-order key, the reverse of the writer's
  // key-to-group step.
  r.drawKey = C_2DFXLayer::DrawKeyFor(static_cast<int>(static_cast<std::uint32_t>(value)));
  if (!ReadInt(lines[++at], 0, 1, &value)) return bad("0 or 1");
  // The active flag is the last field. The caller's record is assigned only after it, which is how
  // every failure above leaves that record as it was.
  r.active = value == 1;
  *record = std::move(r);
  return true;
}

}  // namespace serenade::render::effects
