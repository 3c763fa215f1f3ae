#pragma once
// Looking into record files from outside the game: a check of a file's
// layout as the readers expect it, and its text for display. Used by the
// serenade-save tool.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace serenade::save {

struct RecordCheckReport {
  std::vector<std::string> errors;    // the file would not read back as written
  std::vector<std::string> warnings;  // it reads, but holds something unusual
  std::size_t records = 0;
  bool ok() const { return errors.empty(); }
};

// Checks unscrambled record text: complete lines, the first record
// "saveID" holding this game's id, every record "@name" / count / "{" /
// value lines / "}", groups closed, counts that match the lines of the
// records whose count is a line count, no value that a reader would take
// for the end of its record. Messages are UTF-8 and name the line.
RecordCheckReport CheckRecordText(std::string_view text);

// The text with CR LF line ends turned into LF and Shift-JIS into UTF-8
// (bytes that do not convert shown as "?").
std::string RecordTextForDisplay(std::string_view text);

}  // namespace serenade::save
