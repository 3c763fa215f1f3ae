#pragma once
// Record files: the scrambled line-oriented text that game saves and the
// system data are stored in. A file is records one after another, each
//
//   @name CR LF   count CR LF   { CR LF   value lines   } CR LF
//
// with every value line indented by a TAB. The whole text is stored with
// each complete little-endian 32-bit word XOR-ed with the scramble word and
// the last (length mod 4) bytes plain; there is no header, length or
// checksum. This file holds the names, the scramble, the writer, the line
// reader and the value encodings that every record file shares.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace serenade::save {

// The word this build scrambles and reads record files with unless a
// setting names another.
constexpr std::uint32_t kDefaultRecordScramble = SERENADE_DEFAULT_SAVE_SCRAMBLE;
// Its key in the game folder's serenade.cfg and its command-line option.
constexpr const char* kRecordScrambleSetting = "save_scramble";

// The word named by "save_scramble = N" in the text of serenade.cfg;
// nullopt when the file does not name one, or with `error` set when N is not
// a 32-bit number.
std::optional<std::uint32_t> ReadRecordScrambleSetting(std::string_view settingsText, std::string* error);

constexpr const char* kSaveFolderName = "savedata";
constexpr const char* kSystemFileName = "sysdata.d";
// The value of every file's first record, "saveID": files of this game.
constexpr const char* kSaveId = "SERENADE";
constexpr int kSlotCount = 1000;

// Files larger than this are refused unread: a system file with every read
// mark of a long game stays far below it.
constexpr std::uint64_t kMaxRecordFileSize = 64ull << 20;

// "gamedata005.d" for slot 5 (and "gamedata005.bmp" for its thumbnail);
// nullopt for a slot outside 0..999.
std::optional<std::string> GameSaveFileName(int slot);
std::optional<std::string> ThumbnailFileName(int slot);

// XORs every complete 32-bit word of the buffer with `word`; the trailing
// (length mod 4) bytes stay as they are. Scrambling and unscrambling are
// the same operation.
void ScrambleWords(std::uint8_t* data, std::size_t length, std::uint32_t word);

// The design's replace rule for record text: a match is kept (the search
// moves on by one byte) only when the pattern starts with a byte below 0x80,
// the match starts at offset 2 or later, the byte before it is 0x80 or
// above and the byte before that is below 0x80, which is how an ASCII
// pattern is told from the second byte of a double-byte character; every
// other match is replaced and the search goes on after the replacement.
// Files written by earlier builds were read with exactly this rule, so it
// is kept rather than a full Shift-JIS walk.
std::string ReplaceDoubleByteAware(std::string_view text, std::string_view pattern, std::string_view replacement);

// The lines of a record file after unscrambling: the text split at every
// CR LF (bytes after the last CR LF form no line) with every TAB removed by
// the rule above. The lines are kept in one buffer.
class RecordLines {
 public:
  RecordLines() = default;
  // `text` is the unscrambled file contents.
  static RecordLines FromText(std::string text);

  std::size_t size() const { return spans_.size(); }
  bool empty() const { return spans_.empty(); }
  std::string_view operator[](std::size_t i) const { return {text_.data() + spans_[i].first, spans_[i].second}; }
  // Bytes after the last CR LF, which no reader sees (a well-formed file
  // has none).
  std::size_t trailingBytes() const { return trailingBytes_; }

 private:
  std::string text_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans_;  // offset, length
  std::size_t trailingBytes_ = 0;
};

// Why a record file yielded no lines.
enum class RecordReadStatus { Ok, Missing, TooLarge, Unreadable };

// Reads and unscrambles a record file whole, with the checks below.
std::optional<std::string> ReadRecordText(const std::string& path, std::uint32_t word, RecordReadStatus* status);

// Reads, unscrambles and splits a record file. A missing file is no data
// (status Missing, no trace line); a file over kMaxRecordFileSize or one
// that cannot be read gives one trace line and no lines. The file is only
// read.
RecordLines LoadRecordLines(const std::string& path, std::uint32_t word, RecordReadStatus* status = nullptr);

// Scrambles a copy of `text` and replaces the file with it atomically
// (platform::ReplaceFile): after a crash the file holds the old or the new
// text, never a part. False (one trace line) when the file cannot be
// written.
bool SaveRecordText(const std::string& path, std::string_view text, std::uint32_t word,
                    platform::FileSync sync = platform::FileSync::Durable);

// The value lines of the first record called `name`, joined with LF: the
// key line is the first line equal to "@" + name (never the last line of
// the file), the count is read from the line after it, and that many lines
// are taken from the line after "{" on, as many as the file holds. Empty
// when there is no such record or its count is below 1.
std::string FindRecordText(const RecordLines& lines, std::string_view name);

// --- Reading values ----------------------------------------------------------
// Integers: leading white space, an optional sign, then digits up to the
// first other character; no digits gives 0; a value beyond the type's range
// gives its nearest limit.
std::int32_t ParseRecordInt(std::string_view text);
// As an integer, into 0..4294967295 ("-1" gives 0).
std::uint32_t ParseRecordUnsigned(std::string_view text);
// The decimal number at the start of the text (fixed or exponent notation,
// in the C locale whatever the process locale); no number gives 0, a value
// too large for a double gives the largest double of its sign.
double ParseRecordReal(std::string_view text);
// Lowercase or uppercase hex digits at the start of the text (after white
// space), no prefix; saturates at 0xFFFFFFFF.
std::uint32_t ParseRecordHex(std::string_view text);
// "name=value" split at the first "="; nullopt without one.
std::optional<std::pair<std::string_view, std::string_view>> SplitRecordPair(std::string_view line);
// Each ";" ends an item; text after the last ";" is no item.
std::vector<std::string_view> SplitRecordList(std::string_view line);

// --- Writing -------------------------------------------------------------------
// Builds record text exactly as the format lays it out. Counts are given
// by the caller: simple records count their value lines, the structured
// records of a game save carry fixed counts of their own.
//
// A value may not hold CR or LF (it would end its line, and a following
// "}" would end the record): they are dropped with a trace line naming the
// record. A pair or group whose name would start a line with "}" could not
// be read back and would end its record early; it is left out with a trace
// line (`PairNameWritable` tells the caller, so it can count lines first).
class RecordWriter {
 public:
  void Reserve(std::size_t bytes) { text_.reserve(bytes); }

  // "@name" CR LF, count CR LF, "{" CR LF.
  void BeginRecord(std::string_view name, long long count);
  // "}" CR LF.
  void EndRecord();

  // TAB, the value, CR LF: "%d", "%u", "%f" (C locale), "%x", the text.
  void Int(long long value);
  void Unsigned(std::uint32_t value);
  void Real(double value);
  void Hex(std::uint32_t value);
  void Text(std::string_view value);
  // "%d" CR LF without the TAB (one value of a game save is written so).
  void IntWithoutTab(long long value);
  // One line: TAB, then each item followed by ";".
  void List(const std::vector<std::string>& items);

  // TAB name "=" value CR LF, the value as "%f" or as text.
  void NumberPair(std::string_view name, double value);
  void TextPair(std::string_view name, std::string_view value);

  // A group inside a record: TAB "@name", TAB "{", pairs written with two
  // TABs ("%d" values), TAB "}".
  void BeginGroup(std::string_view name);
  void GroupPair(std::string_view name, long long value);
  void EndGroup();

  static bool PairNameWritable(std::string_view name);

  const std::string& text() const { return text_; }
  std::string Take() { return std::move(text_); }

 private:
  // Appends a value without CR and LF, tracing once when any were dropped.
  void AppendValue(std::string_view value, std::string_view what);

  std::string text_;
  std::string record_;  // the record being written, for trace lines
};

// The text cut to at most `maxBytes` without splitting a double-byte
// character.
std::string_view CutText(std::string_view text, std::size_t maxBytes);

// "%f" with six decimals in the C locale.
void AppendRecordReal(std::string& out, double value);

}  // namespace serenade::save
