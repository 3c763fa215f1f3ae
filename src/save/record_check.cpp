/*
 * Checks unscrambled record text against the layout the readers expect, and turns record text into
 * UTF-8 for display. CheckRecordText splits the text with RawLines, which keeps TABs, unlike
 * RecordLines. It checks that the first record is @saveID holding kSaveId, then walks the records
 * one after another: header, count, "{", then value lines up to "}" or the next "@" line. For each
 * record it counts value lines and groups and compares them with the count where the count is
 * meaningful. Quoted text goes through Shown, so messages stay short and are always UTF-8.
 */
#include "save/record_check.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "platform/text_codec.h"
#include "save/record_file.h"

namespace serenade::save {
namespace {

// Records whose count is the number of their value lines; the structured
// records of a game save (layers, windows, effects) carry fixed counts.
constexpr std::array<std::string_view, 19> kLineCounted = {
    "saveID",   "saveDate",  "gamePlayTime",     "saveName",         "IsSuccess",      "evFName",
    "evLine",   "bgm",       "eventCallReturnFile", "eventCallReturnLine", "eventSpecialType", "DrawWindow",
    "histSet",  "bgmvolume", "sevolume",         "eventflag_number", "eventflag_string", "sysflag_number",
    "sysflag_string"};
// Records accepted with fixed counts of their own; their counts are never compared with their
// lines.
constexpr std::array<std::string_view, 9> kStructured = {"2DFXFata", "bgData",    "solidData", "messData", "selData",
                                                         "plnData",  "btnData", "slideData", "checkData"};
// Pair records: read up to a line beginning with "}" and expected to hold name=value lines. They
// are also in kLineCounted, so their counts are checked too.
constexpr std::array<std::string_view, 4> kPairRecords = {"eventflag_number", "eventflag_string", "sysflag_number",
                                                          "sysflag_string"};

template <typename List>
bool In(const List& list, std::string_view name) {
  // Linear search; the lists are a few dozen names at most.
  return std::find(list.begin(), list.end(), name) != list.end();
}

// An optional single leading '-' and at least one digit, nothing else: "-12" passes, while " 12",
// "+3" and "-" fail. This is stricter than ParseRecordInt, which skips white space.
bool IsInteger(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Cut to 60 bytes on a character boundary first, then converted, so a half character never reaches
// the converter.
std::string Shown(std::string_view sjis) { return platform::Cp932ToUtf8Lossy(CutText(sjis, 60)); }

// Joins the parts of a message (appending keeps GCC's -Wrestrict quiet
// about chains of operator+ at -O3).
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

// The raw lines (TABs kept) and the bytes after the last CR LF.
std::vector<std::string_view> RawLines(std::string_view text, std::size_t* trailing) {
  // Only CR LF ends a line; a lone LF stays inside it. For "a\r\nb\r\nxy" this gives lines "a" and
  // "b", with trailing set to 2. Text with no CR LF gives no lines and a trailing count equal to
  // its size.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t pos; (pos = text.find("\r\n", start)) != std::string_view::npos; start = pos + 2)
    lines.push_back(text.substr(start, pos - start));
  *trailing = text.size() - start;
  return lines;
}

// Strips every leading TAB, not the rule-based removal that RecordLines applies.
std::string_view WithoutTabs(std::string_view line) {
  while (!line.empty() && line[0] == '\t') line.remove_prefix(1);
  return line;
}

}  // namespace

// Indices are 0-based internally; the error and warning lambdas add 1 so that messages show
// 1-based line numbers.
RecordCheckReport CheckRecordText(std::string_view text) {
  RecordCheckReport report;
  auto error = [&](std::size_t line, const std::string& message) {
    report.errors.push_back(Cat({"line ", std::to_string(line + 1), ": ", message}));
  };
  auto warning = [&](std::size_t line, const std::string& message) {
    report.warnings.push_back(Cat({"line ", std::to_string(line + 1), ": ", message}));
  };
  // Checked before splitting, so an empty file is not reported as having no line ends.
  if (text.empty()) {
    report.errors.push_back("the file is empty");
    return report;
  }
  std::size_t trailing = 0;
  const std::vector<std::string_view> lines = RawLines(text, &trailing);
  if (lines.empty()) {
    report.errors.push_back("no line ends at all: not a record file, or scrambled with another word");
    return report;
  }
  if (trailing > 0)
    report.errors.push_back(Cat({std::to_string(trailing), " bytes after the last line end (a cut-off file?)"}));
  // Index 3 is the first value line after "@saveID", its count and "{". The id is checked only
  // when the first header is right.
  if (lines[0] != "@saveID") {
    error(0, Cat({"the first record is \"", Shown(lines[0]), "\", not @saveID"}));
  } else if (lines.size() > 3 && WithoutTabs(lines[3]) != kSaveId) {
    error(3, Cat({"saveID is \"", Shown(WithoutTabs(lines[3])), "\", not ", kSaveId, " (another game's file?)"}));
  }

  std::size_t i = 0;
  // Every path moves i forward: a stray line by one, a record by at least its three header lines.
  // A cut-off record ends the walk.
  while (i < lines.size()) {
    const std::string_view header = lines[i];
    if (header.empty() || header[0] != '@') {
      error(i, Cat({"\"", Shown(header), "\" stands outside any record"}));
      ++i;
      continue;
    }
    const std::size_t headerLine = i;
    const std::string name(header.substr(1));
    ++report.records;
    // The count and "{" lines must exist. With 5 lines and a header at index 3, 3 + 2 >= 5 reports
    // the record as cut off.
    if (i + 2 >= lines.size()) {
      error(i, Cat({"record ", Shown(name), " is cut off"}));
      break;
    }
    // A bad count or a missing "{" is reported, but the body is still scanned so that later
    // records get checked.
    const bool countOk = IsInteger(lines[i + 1]);
    if (!countOk) error(i + 1, Cat({"record ", Shown(name), ": the count \"", Shown(lines[i + 1]), "\" is not a number"}));
    if (lines[i + 2] != "{") error(i + 2, Cat({"record ", Shown(name), ": \"{\" expected"}));
    // -1 only marks "no count"; countOk keeps it out of the comparisons below.
    const long long count = countOk ? ParseRecordInt(lines[i + 1]) : -1;
    if (!In(kLineCounted, name) && !In(kStructured, name) && name != "already" && name != "already_picture")
      warning(i, Cat({"record ", Shown(name), " is not one this engine reads"}));

    // These records are read up to the first line that begins with "}".
    const bool grouped = name == "already" || name == "already_picture";
    // For these records a value beginning with "}" after its TABs would end the record when read
    // back.
    const bool readToBrace = grouped || In(kPairRecords, name);
    std::size_t values = 0, groups = 0;
    bool inGroup = false, closed = false;
    // Starts after the "{" line. On "}", i steps past it so the outer loop lands on the next
    // header.
    for (i += 3; i < lines.size(); ++i) {
      const std::string_view line = lines[i];
      if (line == "}") {
        closed = true;
        ++i;
        break;
      }
      if (line.empty() || line[0] != '\t') {
        if (name == "gamePlayTime" && IsInteger(line)) {  // its second value has no TAB
          ++values;
          continue;
        }
        // i is not advanced, so the outer loop reads this line as the next header; closed stays
        // false and the missing "}" is reported.
        if (!line.empty() && line[0] == '@') break;  // the next record: this one lacks its "}"
        error(i, Cat({"record ", Shown(name), ": \"", Shown(line), "\" is not a value line"}));
        continue;
      }
      const std::string_view bare = WithoutTabs(line);
      // A group opens only at a "\t{" directly after a "\t@" group header.
      if (grouped && line == "\t{" && !inGroup && i > 0 && lines[i - 1].rfind("\t@", 0) == 0) {
        inGroup = true;
        continue;
      }
      if (grouped && line == "\t}" && inGroup) {
        inGroup = false;
        continue;
      }
      // Group headers are counted only outside a group; that count is what grouped records are
      // checked against.
      if (grouped && line.rfind("\t@", 0) == 0 && !inGroup) {
        ++groups;
        continue;
      }
      if (readToBrace && !bare.empty() && bare[0] == '}') {
        error(i, Cat({"record ", Shown(name), ": the value \"", Shown(bare), "\" would end its record early"}));
        continue;
      }
      // Every other line counts as a value, including the two-TAB pairs inside groups.
      ++values;
      if (In(kPairRecords, name) && bare.find('=') == std::string_view::npos)
        warning(i, Cat({"record ", Shown(name), ": \"", Shown(bare), "\" is not a name=value pair"}));
      // The whole line, TABs included, is tested for Shift-JIS; a failure is only a warning.
      if (!platform::Cp932ToUtf8(line)) warning(i, Cat({"record ", Shown(name), ": the text is not valid Shift-JIS"}));
    }
    if (!closed) error(headerLine, Cat({"record ", Shown(name), " has no closing \"}\""}));
    if (inGroup) error(headerLine, Cat({"record ", Shown(name), ": a group has no closing \"}\""}));
    // Grouped records compare groups and line-counted records compare value lines; structured
    // records skip this check. A negative count is compared as 0.
    if (countOk) {
      if (grouped) {
        if (static_cast<std::size_t>(std::max(count, 0ll)) != groups)
          error(headerLine + 1, Cat({"record ", name, ": count ", std::to_string(count), " but ",
                                     std::to_string(groups), " groups"}));
      } else if (In(kLineCounted, name) && static_cast<std::size_t>(std::max(count, 0ll)) != values) {
        error(headerLine + 1, Cat({"record ", name, ": count ", std::to_string(count), " but ",
                                   std::to_string(values), " value lines"}));
      }
    }
  }
  return report;
}

// Only a CR directly followed by LF is dropped; a lone CR stays in the output.
std::string RecordTextForDisplay(std::string_view text) {
  std::string lf;
  lf.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lf += text[i];
  }
  return platform::Cp932ToUtf8Lossy(lf);
}

}  // namespace serenade::save
