// The record format: scramble, names, line splitting, look-up, the value
// encodings both ways, and the writer's exact bytes.
#include "save/record_file.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "save/record_test_support.h"
#include "support/scratch_dir.h"
#include "support/trace_capture.h"

namespace serenade::save {
namespace {

using serenade::testing::ScrambledByHand;

// Its four bytes all differ, so a scramble that took them in the wrong order would not match
// ScrambledByHand.
constexpr std::uint32_t kWord = 0xA1B2C3D4;

// Lengths 0 to 9 cover no whole word, one whole word and two whole words, with every tail length
// from 0 to 3.
TEST(RecordScramble, WholeWordsAreXoredAndTheTailStaysPlain) {
  for (std::size_t length = 0; length <= 9; ++length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i);
    std::string scrambled = text;
    // ScrambleWords changes the bytes in place; the cast is needed because std::string stores
    // char.
    ScrambleWords(reinterpret_cast<std::uint8_t*>(scrambled.data()), scrambled.size(), kWord);
    EXPECT_EQ(scrambled, ScrambledByHand(text, kWord)) << "length " << length;
    // The last length mod 4 bytes are the text's own.
    const std::size_t plain = length % 4;
    // For lengths 0 to 3 the whole text is tail, so substr(0) compares all of it.
    EXPECT_EQ(scrambled.substr(length - plain), text.substr(length - plain)) << "length " << length;
    // XOR with the same word undoes itself, so a second pass must give back the original text.
    ScrambleWords(reinterpret_cast<std::uint8_t*>(scrambled.data()), scrambled.size(), kWord);
    EXPECT_EQ(scrambled, text) << "length " << length;
  }
}

TEST(RecordScramble, TheWordCanBeNamedInTheSettingsFile) {
  std::string error;
  // save_scramble is found among other keys, and the # comment after the value is ignored.
  EXPECT_EQ(ReadRecordScrambleSetting("scramble_mask = 0x1\nsave_scramble = 0x00C0FFEE # ours\n", &error), 0x00C0FFEEu);
  // Decimal values are accepted as well as 0x-prefixed hex.
  EXPECT_EQ(ReadRecordScrambleSetting("save_scramble = 12\n", &error), 12u);
  // A settings text without save_scramble gives no word and leaves error empty, so a missing key
  // is not an error.
  EXPECT_FALSE(ReadRecordScrambleSetting("scramble_mask = 0x1\n", &error));
  EXPECT_TRUE(error.empty());
  // A value wider than 32 bits is refused, and the error text names the key.
  EXPECT_FALSE(ReadRecordScrambleSetting("save_scramble = 0x1FFFFFFFF\n", &error));
  EXPECT_NE(error.find("save_scramble"), std::string::npos);
}

// Slots 0 to 999 give zero-padded three-digit names for the save and thumbnail files.
TEST(RecordNames, SlotsNameTheirFilesAndOutOfRangeSlotsNone) {
  const struct {
    int slot;
    const char* save;
    const char* thumb;
  } cases[] = {{0, "gamedata000.d", "gamedata000.bmp"},
               {7, "gamedata007.d", "gamedata007.bmp"},
               {120, "gamedata120.d", "gamedata120.bmp"},
               {999, "gamedata999.d", "gamedata999.bmp"}};
  for (const auto& c : cases) {
    EXPECT_EQ(GameSaveFileName(c.slot), c.save);
    EXPECT_EQ(ThumbnailFileName(c.slot), c.thumb);
  }
  // Negative slots, slots over 999 and the int minimum give no name at all.
  for (int slot : {-1, 1000, std::numeric_limits<int>::min()}) {
    EXPECT_FALSE(GameSaveFileName(slot)) << slot;
    EXPECT_FALSE(ThumbnailFileName(slot)) << slot;
  }
}

// Splits text into lines and copies each one out, and can also report how many bytes came after
// the last CR LF.
std::vector<std::string> Split(const std::string& text, std::size_t* trailing = nullptr) {
  const RecordLines lines = RecordLines::FromText(text);
  if (trailing) *trailing = lines.trailingBytes();
  std::vector<std::string> out;
  // Each line is copied into a std::string while lines is still alive, so the vector owns its
  // text.
  for (std::size_t i = 0; i < lines.size(); ++i) out.emplace_back(lines[i]);
  return out;
}

TEST(RecordLines, SplitAtCrLfWithEveryIndentationTabRemoved) {
  using V = std::vector<std::string>;
  // Each case gives the text, the expected lines and the count of trailing bytes. The last three
  // cases show that a TAB after a lead byte is kept only when that lead byte follows an ASCII
  // byte; it is removed when the lead byte opens the line.
  const struct {
    std::string text;
    V lines;
    std::size_t trailing;
  } cases[] = {
      {"", {}, 0},
      {"no line end", {}, 11},
      {"a\r\nb\r\n", {"a", "b"}, 0},
      {"a\r\nb", {"a"}, 1},  // the bytes after the last CR LF form no line
      {"\r\n\r\n", {"", ""}, 0},
      {"a\rb\nc\r\n", {"a\rb\nc"}, 0},  // a lone CR or LF is part of the line
      {"\t\tX\r\n\t@g\r\n", {"X", "@g"}, 0},
      {"\tA\tB\t\r\n", {"AB"}, 0},  // any TAB inside a value goes too
      // After a lead byte that follows an ASCII byte a TAB is taken for the
      // second byte of a character and kept.
      {"\ta\x83\tb\r\n", {"a\x83\tb"}, 0},
      {"\t\x83\x40\tb\r\n", {"\x83\x40" "b"}, 0},
      {"\x83\t\r\n", {"\x83"}, 0},  // offset 1: removed
  };
  for (const auto& c : cases) {
    std::size_t trailing = 0;
    EXPECT_EQ(Split(c.text, &trailing), c.lines) << ::testing::PrintToString(c.text);
    EXPECT_EQ(trailing, c.trailing) << ::testing::PrintToString(c.text);
  }
}

// Line splitting must agree with ReplaceDoubleByteAware(line, TAB, empty), so both use one rule
// for where a character's second byte lies.
TEST(RecordLines, TabRemovalFollowsTheGeneralReplaceRule) {
  // The samples put TABs at the start, in the middle and at the end of a line, after ASCII bytes
  // and after lead bytes.
  for (const std::string line : {"\t\tX", "a\x83\tb", "a\x83\t\tb", "\x83\x83\tb", "ab\xB1\t", "\t\x83\t", "a\x83\t"}) {
    EXPECT_EQ(Split(line + "\r\n"), std::vector<std::string>{ReplaceDoubleByteAware(line, "\t", "")})
        << ::testing::PrintToString(line);
  }
  // The same rule turns message line breaks into "<n>" and back.
  EXPECT_EQ(ReplaceDoubleByteAware("A\nB\n", "\n", "<n>"), "A<n>B<n>");
  EXPECT_EQ(ReplaceDoubleByteAware("A<n>B", "<n>", "\n"), "A\nB");
  // Here '<' comes right after a lead byte that follows 'a', so it is taken as that character's
  // second byte and no <n> is matched.
  EXPECT_EQ(ReplaceDoubleByteAware("a\x83<n>", "<n>", "\n"), "a\x83<n>");
  EXPECT_EQ(ReplaceDoubleByteAware("<n><n>", "<n>", "<n><n>"), "<n><n><n><n>");  // goes on after the insertion
}

// The first record whose key line is exactly @name gives up to count lines after its { line,
// joined with LF. A negative count or one that is not a number gives an empty result.
TEST(FindRecordText, TakesTheCountedLinesOfTheFirstRecordOfThatName) {
  const struct {
    std::string text;
    const char* name;
    std::string expected;
  } cases[] = {
      {"@saveName\r\n0\r\n{\r\n}\r\n", "saveName", ""},
      {"@saveName\r\n2\r\n{\r\n\ta\r\n\tb\r\n}\r\n", "saveName", "a\nb"},
      {"@saveName\r\n-3\r\n{\r\n\ta\r\n}\r\n", "saveName", ""},
      {"@saveName\r\njunk\r\n{\r\n\ta\r\n}\r\n", "saveName", ""},
      {"@other\r\n1\r\n{\r\n\ta\r\n}\r\n", "saveName", ""},
      {"@saveNameX\r\n1\r\n{\r\n\ta\r\n}\r\n", "saveName", ""},  // whole line only
      {"@x\r\n1\r\n{\r\n\ta\r\n}\r\n@x\r\n1\r\n{\r\n\tb\r\n}\r\n", "x", "a"},
      // A count past the end of the file takes the lines that are there.
      {"@x\r\n2147483647\r\n{\r\n\ta\r\n\tb\r\n", "x", "a\nb"},
      {"@x\r\n5\r\n", "x", ""},
      {"1\r\n@x\r\n", "x", ""},  // the last line is never a key line
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindRecordText(RecordLines::FromText(c.text), c.name), c.expected) << ::testing::PrintToString(c.text);
}

// ParseRecordInt skips leading spaces and takes one sign, which must be followed right away by
// digits. It reads up to the first non-digit and clamps to the int32 range instead of wrapping;
// text with no digits gives 0.
TEST(RecordValues, IntegersSkipSpacesReadASignAndSaturate) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {{"12", 12},
               {"  -7", -7},
               {"+3", 3},
               {"12abc", 12},
               {"abc", 0},
               {"", 0},
               {"-", 0},
               {"- 5", 0},
               {"2147483647", 2147483647},
               {"2147483648", std::numeric_limits<std::int32_t>::max()},
               {"99999999999999999999999", std::numeric_limits<std::int32_t>::max()},
               {"-2147483648", std::numeric_limits<std::int32_t>::min()},
               {"-99999999999999999999999", std::numeric_limits<std::int32_t>::min()}};
  for (const auto& c : cases) EXPECT_EQ(ParseRecordInt(c.text), c.value) << c.text;

  // The unsigned reader clamps at 4294967295, and a leading minus gives 0.
  EXPECT_EQ(ParseRecordUnsigned("4294967295"), 4294967295u);
  EXPECT_EQ(ParseRecordUnsigned("4294967296"), 4294967295u);
  EXPECT_EQ(ParseRecordUnsigned("-1"), 0u);
  EXPECT_EQ(ParseRecordUnsigned("17x"), 17u);

  // Hex digits of either case are read up to the first non-hex byte. Leading spaces are skipped,
  // and nine or more digits saturate to 0xFFFFFFFF.
  const struct {
    const char* text;
    std::uint32_t value;
  } hex[] = {{"ff00ff00", 0xff00ff00}, {"FF", 0xff}, {"1g", 1}, {"zz", 0}, {" abc", 0xabc}, {"123456789", 0xFFFFFFFF}};
  for (const auto& c : hex) EXPECT_EQ(ParseRecordHex(c.text), c.value) << c.text;
}

// Only plain decimal text is read: nan, inf and hex floats give 0. Out-of-range exponents clamp to
// plus or minus DBL_MAX, or underflow to 0. A comma ends the number like any other byte, so "3,5"
// gives 3.
TEST(RecordValues, RealsAreReadAsDecimalPrefixes) {
  const struct {
    const char* text;
    double value;
  } cases[] = {{"1.000000", 1.0},    {"-0.500000", -0.5}, {"2.5e3", 2500.0}, {"  +1.5x", 1.5},
               {".5", 0.5},          {"7.", 7.0},         {"abc", 0.0},      {"", 0.0},
               {"nan", 0.0},         {"inf", 0.0},        {"0x10", 0.0},     {"1e400", DBL_MAX},
               {"-1e400", -DBL_MAX}, {"1e-400", 0.0},     {"3,5", 3.0}};
  for (const auto& c : cases) EXPECT_EQ(ParseRecordReal(c.text), c.value) << c.text;
}

// Output has six digits after the point and no exponent, so 1e20 is written out in full and 1e-7
// rounds to 0.000000.
TEST(RecordValues, RealsAreWrittenWithSixDecimals) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{2.5, "2.500000"},
               {-1, "-1.000000"},
               {0.0000001, "0.000000"},
               {0.8, "0.800000"},
               {1e20, "100000000000000000000.000000"}};
  for (const auto& c : cases) {
    std::string out;
    AppendRecordReal(out, c.value);
    EXPECT_EQ(out, c.text);
  }
}

// A locale that writes "2,500000" must change neither what we write nor
// what we read. The test builds such a locale with localedef when none is
// installed.
TEST(RecordValues, RealsIgnoreADecimalCommaLocale) {
  // The compiled locale is placed in this scratch folder, so no installed locale is changed.
  serenade::testing::ScratchDir dir;
  const std::string command = "localedef -i de_DE -f UTF-8 " + dir.str() + "/de_DE.UTF-8 >/dev/null 2>&1";
  // localedef may be missing or may fail; in that case the test is skipped, not failed.
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no decimal-comma locale can be made here (localedef failed)";
  ::setenv("LOCPATH", dir.str().c_str(), 1);
  // setlocale returns storage that a later call may overwrite, so the old locale name is copied
  // into a string first.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  char printed[32];
  // printf under the new locale shows whether the decimal comma is really in force; this is
  // checked after the locale is restored.
  std::snprintf(printed, sizeof printed, "%f", 2.5);
  const std::string localePrinted = printed;

  // Writing and parsing both happen while the comma locale is active.
  RecordWriter w;
  w.Real(2.5);
  w.NumberPair("S_A", -0.25);
  const double parsed = ParseRecordReal("2.500000");

  // The locale and LOCPATH are restored before any check, so later tests in the process run under
  // the original locale.
  std::setlocale(LC_ALL, previous.c_str());
  ::unsetenv("LOCPATH");
  EXPECT_EQ(localePrinted, "2,500000");  // the locale really was in force
  EXPECT_EQ(w.text(), "\t2.500000\r\n\tS_A=-0.250000\r\n");
  EXPECT_EQ(parsed, 2.5);
}

// SplitRecordList keeps only items that end in ';', so text after the last ';' is dropped and ";;"
// gives two empty items.
TEST(RecordValues, ListsAndPairs) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(SplitRecordList("a;b;"), (V{"a", "b"}));
  EXPECT_EQ(SplitRecordList("a;b"), (V{"a"}));
  EXPECT_EQ(SplitRecordList(""), V{});
  EXPECT_EQ(SplitRecordList(";;"), (V{"", ""}));

  // SplitRecordPair splits at the first '=' only; the rest, including further '=', is the value.
  const auto pair = SplitRecordPair("A=B=C");
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->first, "A");
  EXPECT_EQ(pair->second, "B=C");
  EXPECT_FALSE(SplitRecordPair("no pair"));
  // An empty name before '=' still counts as a pair.
  EXPECT_EQ(SplitRecordPair("=x")->first, "");
}

// Pins the exact bytes. BeginRecord writes @name, the count and {, and each value gets its own
// TAB-indented line. Hex is written in lower case with no prefix, and List ends every item, empty
// ones too, with ';'. NumberPair writes six decimals, GroupPair writes an integer, and a group
// adds one more TAB level.
TEST(RecordWriter, WritesEachEncodingAsLaidOut) {
  RecordWriter w;
  // The count line shows the 9 given here; the nine value calls below supply that many lines.
  w.BeginRecord("sample", 9);
  w.Int(-5);
  w.Unsigned(4294967295u);
  w.Real(2.5);
  w.Hex(0xABCDEF);
  w.Text("\x83\x65\x83\x58\x83\x67");  // テスト
  // This line is written with no leading TAB.
  w.IntWithoutTab(1);
  w.List({"a", "", "b"});
  w.NumberPair("S_N", 1);
  w.TextPair("S_T", "x=y");
  w.EndRecord();
  w.BeginRecord("already", 1);
  w.BeginGroup("a.evt");
  w.GroupPair("lbl", 3);
  w.EndGroup();
  w.EndRecord();
  EXPECT_EQ(w.text(),
            "@sample\r\n9\r\n{\r\n\t-5\r\n\t4294967295\r\n\t2.500000\r\n\tabcdef\r\n\t\x83\x65\x83\x58\x83\x67\r\n"
            "1\r\n\ta;;b;\r\n\tS_N=1.000000\r\n\tS_T=x=y\r\n}\r\n"
            "@already\r\n1\r\n{\r\n\t@a.evt\r\n\t{\r\n\t\tlbl=3\r\n\t}\r\n}\r\n");
}

// CR and LF are removed from a text value so it cannot add lines. The } left inside the value
// stays mid-line, and the record still reads back whole.
TEST(RecordWriter, LineBreaksInValuesAreDroppedWithATraceLine) {
  serenade::testing::TraceLines trace;
  RecordWriter w;
  w.BeginRecord("sysflag_string", 2);
  w.TextPair("S_Note", "one\r\n}two\n");
  w.TextPair("S_Next", "kept");
  w.EndRecord();
  EXPECT_EQ(w.text(), "@sysflag_string\r\n2\r\n{\r\n\tS_Note=one}two\r\n\tS_Next=kept\r\n}\r\n");
  // The trace line says what was dropped and names the pair it came from.
  EXPECT_TRUE(trace.Contains("line breaks dropped"));
  EXPECT_TRUE(trace.Contains("S_Note"));

  // Read back, the record holds both flags.
  const RecordLines lines = RecordLines::FromText(w.text());
  EXPECT_EQ(FindRecordText(lines, "sysflag_string"), "S_Note=one}two\nS_Next=kept");
}

// A pair name that starts with }, even after line breaks are dropped, would close the record. Such
// a pair is not written, and each refusal adds one trace line.
TEST(RecordWriter, APairWhoseNameWouldEndTheRecordIsLeftOut) {
  serenade::testing::TraceLines trace;
  EXPECT_FALSE(RecordWriter::PairNameWritable("}x"));
  EXPECT_FALSE(RecordWriter::PairNameWritable("\r\n}x"));
  EXPECT_TRUE(RecordWriter::PairNameWritable("x}"));
  RecordWriter w;
  w.NumberPair("}x", 1);
  w.GroupPair("}y", 1);
  w.TextPair("}z", "v");
  EXPECT_EQ(w.text(), "");
  // Three refused pairs give three trace lines and no output.
  EXPECT_EQ(trace.Lines().size(), 3u);
}

// SaveRecordText stores the bytes exactly as ScrambledByHand lays them out, and LoadRecordLines
// undoes the scramble with the same word.
TEST(RecordFiles, SaveAndLoadRoundTripThroughTheScramble) {
  serenade::testing::ScratchDir dir;
  const std::string path = dir.str() + "/gamedata001.d";
  const std::string text = "@saveID\r\n1\r\n{\r\n\tSERENADE\r\n}\r\n@x\r\n1\r\n{\r\n\tabc\r\n}\r\n";
  ASSERT_TRUE(SaveRecordText(path, text, kWord, platform::FileSync::None));
  const auto bytes = platform::ReadWholeFile(path);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), ScrambledByHand(text, kWord));

  RecordReadStatus status;
  const RecordLines lines = LoadRecordLines(path, kWord, &status);
  EXPECT_EQ(status, RecordReadStatus::Ok);
  EXPECT_EQ(FindRecordText(lines, "x"), "abc");
  // Read with another word the text does not split into the same lines.
  EXPECT_NE(FindRecordText(LoadRecordLines(path, kWord ^ 0x01010101), "saveID"), "SERENADE");

  // A file that is not there is reported as Missing through status.
  LoadRecordLines(dir.str() + "/missing.d", kWord, &status);
  EXPECT_EQ(status, RecordReadStatus::Missing);
}

// The size is checked before reading. A file one byte over kMaxRecordFileSize gives no lines, the
// status TooLarge and a trace line, and the file is left as it was.
TEST(RecordFiles, AFileOverTheSizeCapIsRefusedUnread) {
  serenade::testing::ScratchDir dir;
  const std::string path = dir.Write("big.d", "");
  std::filesystem::resize_file(path, kMaxRecordFileSize + 1);  // sparse: costs no disk
  serenade::testing::TraceLines trace;
  RecordReadStatus status;
  EXPECT_TRUE(LoadRecordLines(path, kWord, &status).empty());
  EXPECT_EQ(status, RecordReadStatus::TooLarge);
  EXPECT_TRUE(trace.Contains("more than a record file may hold"));
  EXPECT_EQ(std::filesystem::file_size(path), kMaxRecordFileSize + 1);
}

// CutText keeps at most n bytes without splitting a double-byte character: cutting at 3 would
// leave a lone lead byte, so the result stops at 2 bytes.
TEST(RecordText, CutsAtCharacterBoundaries) {
  EXPECT_EQ(CutText("abc", 5), "abc");
  EXPECT_EQ(CutText("ab\x83\x65", 3), "ab");
  EXPECT_EQ(CutText("ab\x83\x65", 4), "ab\x83\x65");
}

}  // namespace
}  // namespace serenade::save
