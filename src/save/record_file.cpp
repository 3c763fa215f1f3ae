/*
 * Implements the record file format shared by game saves and system data: slot file names, the XOR
 * word scramble, whole-file reading, splitting into RecordLines, atomic saving, record lookup,
 * value parsing and the RecordWriter. On the read path, ReadRecordText opens and size-checks the
 * file, reads it and unscrambles it with ScrambleWords; LoadRecordLines then passes the text to
 * RecordLines::FromText, which splits at CR LF and removes TABs in place. On the write path,
 * RecordWriter accumulates text_ and Take hands it to SaveRecordText, which scrambles a copy and
 * replaces the file. The value parsers have no error result: unparsable text yields 0, and
 * out-of-range values are clamped to a limit.
 */
#include "save/record_file.h"

#include <bit>
#include <charconv>
#include <cfloat>
#include <cstring>
#include <limits>

#include "archive/scramble.h"
#include "base/sjis.h"
#include "base/trace.h"

namespace serenade::save {
namespace {

// ScrambleWords relies on this byte order to match the file's words. FromText relies on it to map
// the lowest flagged byte of a loaded word to the first byte in memory.
static_assert(std::endian::native == std::endian::little, "record words are little-endian");

// Three digits taken from hundreds, tens and units: slot 5 gives "gamedata005", slot 123 gives
// "gamedata123". The range check keeps slot / 100 at a single digit.
std::optional<std::string> SlotFileName(int slot, const char* extension) {
  if (slot < 0 || slot >= kSlotCount) return std::nullopt;
  std::string name = "gamedata";
  name += static_cast<char>('0' + slot / 100 % 100);
  name += static_cast<char>('0' + slot / 10 % 10);
  name += static_cast<char>('0' + slot % 10);
  name += extension;
  return name;
}

// The same set as the C isspace in the C locale: space plus TAB, LF, VT, FF and CR.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view SkipSpace(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  return text.substr(i);
}

// Sign and magnitude of the leading integer, the magnitude saturated at
// `limit`.
std::uint64_t ParseMagnitude(std::string_view text, bool* negative, std::uint64_t limit) {
  text = SkipSpace(text);
  *negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    *negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::uint64_t value = 0;
  // Digits run up to the first non-digit; text with no digits gives 0.
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Once clamped, the value stays at limit whatever digits follow.
    if (value > limit) value = limit;  // stays saturated: limit * 10 + 9 fits in 64 bits
  }
  return value;
}

void AppendInt(std::string& out, long long value) {
  // 24 bytes holds any long long, whose widest form is 20 characters with its sign.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace

std::optional<std::uint32_t> ReadRecordScrambleSetting(std::string_view settingsText, std::string* error) {
  return archive::ReadNumberSetting(settingsText, kRecordScrambleSetting, error);
}

std::optional<std::string> GameSaveFileName(int slot) { return SlotFileName(slot, ".d"); }
std::optional<std::string> ThumbnailFileName(int slot) { return SlotFileName(slot, ".bmp"); }

void ScrambleWords(std::uint8_t* data, std::size_t length, std::uint32_t word) {
  // Rounded down to whole words. For length 14, whole is 12: one 8-byte step, one 4-byte step, and
  // 2 bytes left plain.
  const std::size_t whole = length / 4 * 4;
  // Both halves hold the same word, so one 64-bit XOR scrambles two consecutive words.
  const std::uint64_t wide = (static_cast<std::uint64_t>(word) << 32) | word;
  std::size_t i = 0;
  for (; i + 8 <= whole; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, data + i, 8);
    w ^= wide;
    std::memcpy(data + i, &w, 8);
  }
  for (; i < whole; i += 4) {
    std::uint32_t w;
    std::memcpy(&w, data + i, 4);
    w ^= word;
    std::memcpy(data + i, &w, 4);
  }
}

std::string ReplaceDoubleByteAware(std::string_view text, std::string_view pattern, std::string_view replacement) {
  std::string out(text);
  if (pattern.empty()) return out;
  // Only an ASCII-led pattern can be mistaken for the second byte of a double-byte character, so
  // only such a pattern gets the skip test.
  const bool asciiPattern = static_cast<unsigned char>(pattern[0]) < 0x80;
  std::size_t pos = 0;
  while ((pos = out.find(pattern, pos)) != std::string::npos) {
    if (asciiPattern && pos >= 2 && static_cast<unsigned char>(out[pos - 1]) >= 0x80 &&
        static_cast<unsigned char>(out[pos - 2]) < 0x80) {
      ++pos;
      continue;
    }
    out.replace(pos, pattern.size(), replacement);
    // Searching resumes after the inserted text, so a replacement that contains the pattern is
    // never matched again.
    pos += replacement.size();
  }
  return out;
}

// Bit 7 of each byte of the result is set where `v` holds `byte` (exact for
// the lowest such byte, which is all the splitter uses).
inline std::uint64_t BytesEqual(std::uint64_t v, unsigned char byte) {
  // The zero-byte test applied to v XOR the repeated byte. Borrows can flag bytes above a real
  // match, but never below it, so the lowest flagged byte is always a true match.
  const std::uint64_t x = v ^ (0x0101010101010101ull * byte);
  return (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
}

RecordLines RecordLines::FromText(std::string text) {
  RecordLines lines;
  lines.text_ = std::move(text);
  const std::size_t size = lines.text_.size();
  // Offsets are kept in 32 bits; the readers cap files far below that.
  if (size > std::numeric_limits<std::uint32_t>::max()) return RecordLines{};
  // A guess of 16 bytes per line, to cut down reallocation.
  lines.spans_.reserve(size / 16);
  // One pass: split at CR LF and remove TABs, moving the kept bytes down in
  // place (removal only shrinks). A TAB is judged on the line as changed so
  // far, as the replace rule does. Runs of ordinary bytes go 8 at a time.
  char* d = lines.text_.data();
  // w and lineStart are offsets in the compacted output, where spans point. r and inputLineStart
  // are offsets in the input, used for the trailing byte count.
  std::size_t w = 0, r = 0, lineStart = 0, inputLineStart = 0;
  while (r < size) {
    // The 8-byte step runs only while 8 input bytes remain; the tail is handled one byte at a time
    // below.
    if (r + 8 <= size) {
      std::uint64_t v;
      std::memcpy(&v, d + r, 8);
      const std::uint64_t special = BytesEqual(v, '\r') | BytesEqual(v, '\t');
      if (special == 0) {
        std::memcpy(d + w, &v, 8);  // v is loaded, so an overlap is harmless
        w += 8;
        r += 8;
        continue;
      }
      // The index of the first CR or TAB in the block. The bytes before it are copied, and that
      // byte is handled below.
      const std::size_t plain = static_cast<std::size_t>(std::countr_zero(special)) / 8;
      for (std::size_t k = 0; k < plain; ++k) d[w++] = d[r++];
    }
    const char c = d[r];
    // A CR without a following LF is kept as an ordinary byte.
    if (c == '\r' && r + 1 < size && d[r + 1] == '\n') {
      lines.spans_.emplace_back(static_cast<std::uint32_t>(lineStart), static_cast<std::uint32_t>(w - lineStart));
      r += 2;
      lineStart = w;
      inputLineStart = r;
      continue;
    }
    ++r;
    // A TAB is kept only when the two output bytes before it on this line are an ASCII byte
    // followed by a byte of 0x80 or above. It looks back within the current output line only.
    if (c == '\t' && !(w - lineStart >= 2 && static_cast<unsigned char>(d[w - 1]) >= 0x80 &&
                       static_cast<unsigned char>(d[w - 2]) < 0x80))
      continue;
    d[w++] = c;
  }
  // Bytes after the last CR LF are counted but never put into any line.
  lines.trailingBytes_ = size - inputLineStart;
  return lines;
}

std::optional<std::string> ReadRecordText(const std::string& path, std::uint32_t word, RecordReadStatus* status) {
  RecordReadStatus ignored;
  // A null status is allowed; results are then written to a local.
  if (!status) status = &ignored;
  auto file = platform::ReadOnlyFile::Open(path);
  if (!file) {
    *status = platform::IsRegularFile(path) ? RecordReadStatus::Unreadable : RecordReadStatus::Missing;
    if (*status == RecordReadStatus::Unreadable) Trace("%s: cannot be opened; read as holding no records", path.c_str());
    return std::nullopt;
  }
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (file->Size() > kMaxRecordFileSize) {
    Trace("%s: %llu bytes is more than a record file may hold (%llu); read as holding no records", path.c_str(),
          static_cast<unsigned long long>(file->Size()), static_cast<unsigned long long>(kMaxRecordFileSize));
    *status = RecordReadStatus::TooLarge;
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(file->Size()), '\0');
  // An empty file skips the read and comes back as an empty text with status Ok.
  if (!text.empty() && !file->ReadAt(0, text.data(), text.size())) {
    Trace("%s: cannot be read; read as holding no records", path.c_str());
    *status = RecordReadStatus::Unreadable;
    return std::nullopt;
  }
  ScrambleWords(reinterpret_cast<std::uint8_t*>(text.data()), text.size(), word);
  *status = RecordReadStatus::Ok;
  return text;
}

RecordLines LoadRecordLines(const std::string& path, std::uint32_t word, RecordReadStatus* status) {
  auto text = ReadRecordText(path, word, status);
  // Any failure gives an empty RecordLines; the reason is left in status.
  return text ? RecordLines::FromText(std::move(*text)) : RecordLines{};
}

bool SaveRecordText(const std::string& path, std::string_view text, std::uint32_t word, platform::FileSync sync) {
  std::string scrambled(text);
  // The copy is scrambled, so the caller's text is left untouched.
  ScrambleWords(reinterpret_cast<std::uint8_t*>(scrambled.data()), scrambled.size(), word);
  if (!platform::ReplaceFile(path, scrambled.data(), scrambled.size(), sync)) {
    Trace("%s: cannot be written; the previous file is kept", path.c_str());
    return false;
  }
  return true;
}

std::string FindRecordText(const RecordLines& lines, std::string_view name) {
  if (lines.size() < 2) return {};
  std::size_t key = 0;
  bool found = false;
  // The search stops before the last line, so lines[key + 1] always exists.
  for (; key + 1 < lines.size(); ++key) {
    const std::string_view line = lines[key];
    if (line.size() == name.size() + 1 && line[0] == '@' && line.substr(1) == name) {
      found = true;
      break;
    }
  }
  if (!found) return {};
  const std::int32_t count = ParseRecordInt(lines[key + 1]);
  // key + 3 is the first value line after the count and "{" lines. The "{" line itself is not
  // checked.
  if (count < 1 || key + 3 >= lines.size()) return {};
  const std::size_t available = lines.size() - (key + 3);
  // Lines are taken by count alone, without looking for "}". For "@bgm", "2", "{", "a", "b", "}",
  // count 2 gives "a\nb".
  const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(count), available);
  std::string result;
  for (std::size_t i = 0; i < take; ++i) {
    if (i > 0) result += '\n';
    result += lines[key + 3 + i];
  }
  return result;
}

// --- Values ------------------------------------------------------------------

std::int32_t ParseRecordInt(std::string_view text) {
  bool negative;
  // The limit is 2^31, so "-99999999999" becomes INT32_MIN; a positive overflow is clamped again
  // to INT32_MAX below.
  const std::uint64_t magnitude = ParseMagnitude(text, &negative, 1ull << 31);
  if (negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
  return magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
             ? std::numeric_limits<std::int32_t>::max()
             : static_cast<std::int32_t>(magnitude);
}

std::uint32_t ParseRecordUnsigned(std::string_view text) {
  bool negative;
  const std::uint64_t magnitude = ParseMagnitude(text, &negative, 0xFFFFFFFFull);
  // Any negative text gives 0, not a wrapped value.
  return negative ? 0u : static_cast<std::uint32_t>(magnitude);
}

double ParseRecordReal(std::string_view text) {
  text = SkipSpace(text);
  bool negative = false;
  // The sign is handled here because from_chars accepts no leading '+'. from_chars also ignores
  // the process locale.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Digits, a point, and an exponent only: "inf", "nan" and hex are not
  // numbers in a record.
  if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '.')) return 0;
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // from_chars leaves value unchanged on out_of_range, so the direction is worked out from the
  // text.
  if (result.ec == std::errc::result_out_of_range) {
    // Too small rounds to 0, too large to the largest double.
    std::size_t i = 0;
    bool nonZeroMantissa = false, inExponent = false;
    // Zero digits and points are skipped until 'e' or 'E'; after the loop, i points just past the
    // 'e'. "1e999" gives DBL_MAX, "1e-999" gives 0.
    for (; i < text.size() && !inExponent; ++i) {
      const char c = text[i];
      if (c >= '1' && c <= '9') nonZeroMantissa = true;
      else if (c == 'e' || c == 'E') inExponent = true;
      else if (c != '0' && c != '.') break;
    }
    const bool negativeExponent = inExponent && i < text.size() && text[i] == '-';
    value = nonZeroMantissa && !negativeExponent ? DBL_MAX : 0.0;
  } else if (result.ec != std::errc()) {
    return 0;
  }
  return negative ? -value : value;
}

std::uint32_t ParseRecordHex(std::string_view text) {
  text = SkipSpace(text);
  std::uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    // A "0x" prefix stops the scan at 'x', so "0x1F" gives 0.
    value = value * 16 + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::pair<std::string_view, std::string_view>> SplitRecordPair(std::string_view line) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  // Only the first '=' splits: "a=b=c" gives "a" and "b=c".
  return std::make_pair(line.substr(0, eq), line.substr(eq + 1));
}

std::vector<std::string_view> SplitRecordList(std::string_view line) {
  std::vector<std::string_view> items;
  std::size_t start = 0;
  // "a;;b;" gives "a", "", "b". In "a;b;c" the "c" has no ";" after it and is dropped.
  for (std::size_t semi; (semi = line.find(';', start)) != std::string_view::npos; start = semi + 1)
    items.push_back(line.substr(start, semi - start));
  return items;
}

std::string_view CutText(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = 0;
  // The callback returns false at the first character that would cross maxBytes. end holds the end
  // of the last whole character, or 0 when even the first one does not fit.
  sjis::ForEachChar(text, [&](std::size_t pos, std::size_t len) {
    if (pos + len > maxBytes) return false;
    end = pos + len;
    return true;
  });
  return text.substr(0, end);
}

// --- Writing -----------------------------------------------------------------

void AppendRecordReal(std::string& out, double value) {
  char buffer[400];  // the widest double in "%f" needs 317 bytes
  // Fixed notation with precision 6 matches "%f" and does not depend on the locale.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  out.append(buffer, result.ptr);
}

void RecordWriter::BeginRecord(std::string_view name, long long count) {
  // Set before the name is appended, so a trace about the name itself names this record.
  record_.assign(name);
  text_ += '@';
  AppendValue(name, "record name");
  text_ += "\r\n";
  AppendInt(text_, count);
  text_ += "\r\n{\r\n";
}

void RecordWriter::EndRecord() { text_ += "}\r\n"; }

void RecordWriter::Int(long long value) {
  text_ += '\t';
  IntWithoutTab(value);
}

void RecordWriter::IntWithoutTab(long long value) {
  AppendInt(text_, value);
  text_ += "\r\n";
}

void RecordWriter::Unsigned(std::uint32_t value) { Int(static_cast<long long>(value)); }

void RecordWriter::Real(double value) {
  text_ += '\t';
  AppendRecordReal(text_, value);
  text_ += "\r\n";
}

void RecordWriter::Hex(std::uint32_t value) {
  // Eight lowercase hex digits cover any 32-bit value.
  char buffer[9];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
  text_ += '\t';
  text_.append(buffer, result.ptr);
  text_ += "\r\n";
}

void RecordWriter::Text(std::string_view value) {
  text_ += '\t';
  AppendValue(value, "a value");
  text_ += "\r\n";
}

void RecordWriter::List(const std::vector<std::string>& items) {
  text_ += '\t';
  for (const std::string& item : items) {
    AppendValue(item, "a list item");
    text_ += ';';
  }
  text_ += "\r\n";
}

bool RecordWriter::PairNameWritable(std::string_view name) {
  for (char c : name) {
    // CR and LF are skipped because AppendValue drops them; the first byte actually written
    // decides. "\n}x" is refused, and an empty name is allowed.
    if (c == '\r' || c == '\n') continue;
    return c != '}';
  }
  return true;
}

void RecordWriter::NumberPair(std::string_view name, double value) {
  if (!PairNameWritable(name)) {
    Trace("save: record %s: the name \"%s\" would end the record; left out", LogText(record_).c_str(),
          LogText(name).c_str());
    return;
  }
  text_ += '\t';
  AppendValue(name, "a name");
  text_ += '=';
  AppendRecordReal(text_, value);
  text_ += "\r\n";
}

void RecordWriter::TextPair(std::string_view name, std::string_view value) {
  if (!PairNameWritable(name)) {
    Trace("save: record %s: the name \"%s\" would end the record; left out", LogText(record_).c_str(),
          LogText(name).c_str());
    return;
  }
  text_ += '\t';
  AppendValue(name, "a name");
  text_ += '=';
  // The pair name is passed as `what`, so a trace names the value's pair.
  AppendValue(value, name);
  text_ += "\r\n";
}

void RecordWriter::BeginGroup(std::string_view name) {
  text_ += "\t@";
  AppendValue(name, "a group name");
  text_ += "\r\n\t{\r\n";
}

void RecordWriter::GroupPair(std::string_view name, long long value) {
  if (!PairNameWritable(name)) {
    Trace("save: record %s: the name \"%s\" would end the group; left out", LogText(record_).c_str(),
          LogText(name).c_str());
    return;
  }
  text_ += "\t\t";
  AppendValue(name, "a name");
  text_ += '=';
  AppendInt(text_, value);
  text_ += "\r\n";
}

void RecordWriter::EndGroup() { text_ += "\t}\r\n"; }

void RecordWriter::AppendValue(std::string_view value, std::string_view what) {
  bool lineBreak = false;
  // One scan first, so the common case appends in one call and a value traces at most once.
  for (char c : value) lineBreak |= (c == '\r') | (c == '\n');
  if (!lineBreak) {
    text_ += value;
    return;
  }
  for (char c : value)
    if (c != '\r' && c != '\n') text_ += c;
  Trace("save: record %s: line breaks dropped from %s (a value cannot hold them)", LogText(record_).c_str(),
        LogText(what).c_str());
}

}  // namespace serenade::save
