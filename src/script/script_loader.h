#pragma once
// Event script translation: the raw Shift-JIS bytes of an ".evt" file become
// the table of logical lines the executor runs. Every physical line keeps
// one entry (lines joined into an earlier one leave empty entries), except a
// line whose first byte is "/", which is dropped. Saves, read marks and the
// history address lines by these numbers, so the rules below are exact.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace serenade::script {

// The largest script the engine takes, and the longest physical line.
inline constexpr std::size_t kScriptBufferSize = 204800;
inline constexpr std::size_t kMaxPhysicalLineBytes = 511;
inline constexpr std::size_t kReservedScriptLines = 3000;

// Put in front of a dialogue block; the executor turns it into the opening
// of a ScSetTextWindow call.
inline constexpr std::string_view kTextMarker = "@*!text!*@";
// The message text's line-break tag.
inline constexpr std::string_view kLineBreakTag = "<n>";

struct LineTable {
  std::vector<std::string> scriptLines;
  int ifBlockCount = 0;
  // Line numbers of the top-level "@[If" and matching "@[Endif" lines.
  std::vector<int> ifBlockStarts;
  std::vector<int> ifBlockEnds;

  void Clear();
};

enum class TranslateError {
  kNone,
  kFileTooLarge,  // more than kScriptBufferSize bytes
  kLineTooLong,   // a physical line over kMaxPhysicalLineBytes bytes
};

struct TranslateResult {
  TranslateError error = TranslateError::kNone;
  int physicalLine = 0;  // 1-based physical line of a kLineTooLong
  int nulLine = 0;       // 1-based physical line of the first NUL byte, 0 when none
  bool ok() const { return error == TranslateError::kNone; }
};

// Fills `table` from the file content. Content after a NUL byte is ignored
// (nulLine says where it was, for the caller to report), as is text after
// the last line feed. A refused file leaves the table empty; the caller
// reports it.
TranslateResult TranslateEventScript(std::string_view content, LineTable& table);

// The value of T_EVENTFILE_TYPE for a started script, or nullopt when the
// name leaves the flag unchanged.
std::optional<int> EventFileType(std::string_view fileName);

// Whether starting `fileName` adds the automatic history mark, given the
// start-up values g_AutoHistoryMarkFileName and g_AutoHistoryMarkFileExt.
bool WantsAutoHistoryMark(std::string_view fileName, std::string_view markFileName, std::string_view markFileExt);

// The command line the automatic history mark runs.
inline constexpr std::string_view kAutoHistoryMarkCommand = "@[HistorySetting lock=\"false\" add=\"true\"]";

}  // namespace serenade::script
