/*
 * Checks TranslateEventScript, which turns an event script's raw Shift-JIS bytes into a LineTable.
 * It keeps one logical entry per physical line with comments cut, gathers dialogue into text
 * blocks, joins [[ ]] strings, records top-level If blocks, and refuses over-long lines and
 * oversized files with an emptied table. The table-driven tests run each input through Translate
 * and compare the whole scriptLines vector, so the empty entries left by joined or comment lines
 * are part of every expectation. Lead bytes matter throughout: the trail byte of a double-byte
 * character never counts as '\', '[' or '@'. The same suite covers the EventFileType and
 * WantsAutoHistoryMark name rules and a randomized check of entry counts.
 */
#include "script/script_loader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace serenade::script {
namespace {

using Lines = std::vector<std::string>;

// Shift-JIS test text. "表" 0x95 0x5C and "ソ" 0x83 0x5C end in '\';
// "ー" 0x81 0x5B ends in '['; "十" 0x8F 0x5C.
const std::string kA = "\x82\xA0";  // あ
const std::string kI = "\x82\xA2";  // い
const std::string kHyo = "\x95\x5C";
const std::string kSo = "\x83\x5C";
const std::string kBar = "\x81\x5B";
const std::string kJu = "\x8F\x5C";
const std::string kMarker(kTextMarker);

// Builds the expected form of a text block: the marker, the body with <n> after each line, then
// the closing quote and parenthesis.
std::string Text(const std::string& body) { return kMarker + body + "\")"; }

Lines Translate(const std::string& content) {
  LineTable table;
  // Failure is recorded, and the helper still returns whatever the table holds so the comparison
  // also reports.
  EXPECT_TRUE(TranslateEventScript(content, table).ok());
  return table.scriptLines;
}

struct Case {
  const char* what;
  std::string content;
  Lines expected;
};

TEST(LoaderTest, PhysicalLinesBecomeLogicalLines) {
  // A line feed ends each physical line, so trailing text without one yields no entry. A line
  // starting with / vanishes and moves later entries up, while -- and ; lines leave an empty entry
  // in place. The NUL case builds its string with an explicit length of 9 so the NUL and the text
  // after it stay in the input.
  const Case cases[] = {
      {"one entry per line", "a=1\nb=2\n", {"a=1", "b=2"}},
      {"last line without a line feed is lost", "a=1\nb=2", {"a=1"}},
      {"CRLF line ends", "a=1\r\n*lbl\r\n", {"a=1", "*lbl"}},
      {"a lone CR inside a line stays", "a\rb\n", {"a\rb"}},
      {"a line starting with / is dropped and shifts later lines", "a=1\n// note\n*lbl\n", {"a=1", "*lbl"}},
      {"even a single /", "/\n*lbl\n", {"*lbl"}},
      {"an indented // is prepared, not dropped", "  // note\n", {"// note"}},
      {"a -- line leaves an empty entry", "a=1\n-- note\n*lbl\n", {"a=1", "", "*lbl"}},
      {"a ; line leaves an empty entry", ";note\n", {""}},
      {"comments cut also inside quotes", "x = \"a--b\"\ny = \"c;d\"\n", {"x = \"a", "y = \"c"}},
      {"tabs become spaces, leading spaces go", "\t x\t=\t1\n", {"x = 1"}},
      {"function declaration becomes a label", "function lbl_start()\n", {"*lbl_start"}},
      {"function without a parenthesis", "function lbl_x\n", {"*lbl_x"}},
      {"function with a parenthesis before it stays in bounds", "f(function\n", {"*"}},
      {"commands and ! lines are kept", "@[Wait time=\"5\"]\n!skip\n", {"@[Wait time=\"5\"]", "!skip"}},
      {"empty lines stay", "\n\n", {"", ""}},
      {"a tab between dashes is a space here, not a comment", "x = 1 -\t-c\n", {"x = 1 - -c"}},
      {"content after a NUL is ignored", std::string("a=1\n\0b=2\n", 9), {"a=1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Translate(c.content), c.expected) << c.what;
}

TEST(LoaderTest, MultiLineStringsJoinUpToTheClosingBrackets) {
  // The line feed that ends the opening line adds nothing, each later continuation line adds <n>,
  // and each consumed line leaves an empty entry. For example "one\ntwo\nthree]]" gives
  // "onetwo<n>three" plus two empty entries. An unclosed string has no closing quote. In the
  // lead-range case the bytes pair from the left, so 0x5B is a trail byte and the following [[
  // opens the string.
  const Case cases[] = {
      {"the example", "x = [[one\ntwo\nthree]]\n", {"x = \"onetwo<n>three\"", "", ""}},
      {"continuations lose tabs and comments", "x = [[a\n\tb;c\n]]\n", {"x = \"ab<n>\"", "", ""}},
      {"a comment continuation adds nothing", "x = [[a\n-- note\nb]]\n", {"x = \"ab\"", "", ""}},
      {"an empty continuation adds a break", "x = [[a\n\nb]]\n", {"x = \"a<n>b\"", "", ""}},
      {"a / continuation is joined, not dropped", "x = [[a\n/b]]\n", {"x = \"a/b\"", ""}},
      {"unclosed at the end of the file", "x = [[a\nb\n", {"x = \"ab<n>", ""}},
      {"a bar whose trail byte is [ does not open a string", kBar + "[x\n", {Text(kBar + "[x<n>")}},
      {"lead-range bytes pair up: here the [[ starts a string", "\x81\x81\x81\x5B[[x\ny]]\n",
       {"\x81\x81\x81\x5B\"xy\"", ""}},
      {"trail bytes 0x5C survive", "x = [[" + kJu + "\n" + kHyo + "]]\n", {"x = \"" + kJu + kHyo + "\"", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(Translate(c.content), c.expected) << c.what;
}

TEST(LoaderTest, DialogueLinesBecomeTextBlocks) {
  // A line starting with a double-byte character, a tag or half-width kana opens a block, and each
  // line adds <n>. Consumed lines become empty entries. A command, label, / line, space-indented
  // line or the end of the file closes the block; tabs are deleted before this test, so a
  // tab-indented line continues it.
  const Case cases[] = {
      {"the example", kA + "\n" + kI + "\n\n", {Text(kA + "<n>" + kI + "<n>"), "", ""}},
      {"a tag line is dialogue", "<K_1>" + kA + "\n", {Text("<K_1>" + kA + "<n>")}},
      {"half-width kana start dialogue", "\xB1\n", {Text("\xB1<n>")}},
      {"dialogue is cut at ;", kA + ";" + kI + "\n", {Text(kA + "<n>")}},
      {"a command ends the block and keeps its number", kA + "\n" + kI + "\n@[WaitClick]\n",
       {Text(kA + "<n>" + kI + "<n>"), "", "@[WaitClick]"}},
      {"an indented line ends the block and starts its own", kA + "\n  " + kI + "\n",
       {Text(kA + "<n>"), Text(kI + "<n>")}},
      {"a tab-indented line continues it (tabs are deleted)", kA + "\n\t" + kI + "\n",
       {Text(kA + "<n>" + kI + "<n>"), ""}},
      {"comment lines inside are consumed", kA + "\n;x\n-- y\n" + kI + "\n",
       {Text(kA + "<n>" + kI + "<n>"), "", "", ""}},
      {"a deleted tab joins two dashes into a comment", kA + "\n-\t- x\n" + kI + "\n",
       {Text(kA + "<n>" + kI + "<n>"), "", ""}},
      {"a label ends it", kA + "\n*lbl\n", {Text(kA + "<n>"), "*lbl"}},
      {"a / line ends it and is then dropped", kA + "\n/x\n*lbl\n", {Text(kA + "<n>"), "*lbl"}},
      {"a block at the end of the file is closed", kA + "\n", {Text(kA + "<n>")}},
      {"trail bytes 0x5C and 0x5B are kept", kHyo + kSo + kBar + "\\\n", {Text(kHyo + kSo + kBar + "\\<n>")}},
  };
  for (const Case& c : cases) EXPECT_EQ(Translate(c.content), c.expected) << c.what;
}

TEST(LoaderTest, TopLevelIfBlocksAreRecorded) {
  struct BlockCase {
    const char* what;
    std::string content;
    std::vector<int> starts, ends;
  };
  // Only the outermost @[If] and its @[Endif] are recorded, as logical entry indices. In
  // "//\n@[If]\n--\n@[Endif]\n" the dropped // line makes the If entry 0, and the empty -- entry
  // makes the Endif entry 2. A stray Endif lands in ifBlockEnds alone.
  const BlockCase cases[] = {
      {"three deep inside one block",
       "@[If exp=\"&E_A==1\"]\n@[If exp=\"1==1\"]\n@[If exp=\"1==1\"]\nx=1\n@[Endif]\n@[Endif]\n@[Endif]\n", {0}, {6}},
      {"two blocks in a row", "@[If]\n@[Else]\n@[Endif]\n@[If]\n@[ElseIf]\n@[Endif]\n", {0, 3}, {2, 5}},
      {"an Endif without an If is recorded", "x=1\n@[Endif]\n", {}, {1}},
      {"line numbers follow dropped lines", "//\n@[If]\n--\n@[Endif]\n", {0}, {2}},
      {"a trail byte @ before [If is no If", "\x81\x40[If]\n@[Endif]\n", {}, {1}},
      {"line numbers follow joined lines", kA + "\n" + kI + "\n@[If]\n@[Endif]\n", {2}, {3}},
  };
  for (const BlockCase& c : cases) {
    LineTable table;
    ASSERT_TRUE(TranslateEventScript(c.content, table).ok()) << c.what;
    EXPECT_EQ(table.ifBlockStarts, c.starts) << c.what;
    EXPECT_EQ(table.ifBlockEnds, c.ends) << c.what;
    // ifBlockCount must match the number of recorded starts.
    EXPECT_EQ(table.ifBlockCount, static_cast<int>(c.starts.size())) << c.what;
  }
}

TEST(LoaderTest, LongLinesAndLargeFilesAreRefused) {
  LineTable table;
  const std::string line511(511, 'x');
  // 511 bytes is the longest line accepted.
  ASSERT_TRUE(TranslateEventScript(line511 + "\n", table).ok());
  EXPECT_EQ(table.scriptLines, Lines{line511});
  // A CR before the line feed is not part of the line.
  ASSERT_TRUE(TranslateEventScript(line511 + "\r\n", table).ok());
  EXPECT_EQ(table.scriptLines, Lines{line511});

  TranslateResult result = TranslateEventScript("a=1\nb=2\n" + line511 + "y\n", table);
  EXPECT_EQ(result.error, TranslateError::kLineTooLong);
  EXPECT_EQ(result.physicalLine, 3);
  EXPECT_TRUE(table.scriptLines.empty());

  // Inside a text block too.
  result = TranslateEventScript(kA + "\n" + kI + std::string(510, 'x') + "\n", table);
  EXPECT_EQ(result.error, TranslateError::kLineTooLong);
  EXPECT_EQ(result.physicalLine, 2);

  // A long dropped comment line is never copied, so it is harmless.
  EXPECT_TRUE(TranslateEventScript("//" + std::string(600, 'x') + "\na=1\n", table).ok());

  // kScriptBufferSize line feeds are accepted, one empty entry each; a single extra byte is
  // refused as kFileTooLarge and empties the table.
  std::string big(kScriptBufferSize, '\n');
  EXPECT_TRUE(TranslateEventScript(big, table).ok());
  EXPECT_EQ(table.scriptLines.size(), kScriptBufferSize);
  big.push_back('\n');
  EXPECT_EQ(TranslateEventScript(big, table).error, TranslateError::kFileTooLarge);
  EXPECT_TRUE(table.scriptLines.empty());
}

TEST(LoaderTest, CrlfShiftJisFixture) {
  // Binary mode keeps the fixture's CR bytes so the CRLF handling is exercised.
  std::ifstream in(std::string(SERENADE_TEST_DATA) + "/script/event/crlf_sjis.evt", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Expected entries: the function line as a label, a two-line dialogue block with its literal \n
  // kept, the consumed empty entry, the command, a joined [[ ]] string, and its consumed entry.
  const Lines expected = {
      "*lbl_start",
      Text(kHyo + "\x8E\xA6" + kBar + "[1]<n>" + kSo + "\x83\x74\x83\x67\\n<n>"),
      "",
      "@[WaitClick]",
      "x = \"" + kJu + kHyo + "\"",
      "",
  };
  EXPECT_EQ(Translate(content), expected);
}

TEST(LoaderTest, EventFileTypeFromTheName) {
  struct TypeCase {
    const char* name;
    std::optional<int> type;
  };
  // A directory prefix is skipped ("x/sce99_09_01.evt" gives 2), and names of other shapes, such
  // as a one-digit "sce1_02", give no type.
  const TypeCase cases[] = {
      {"sce00_00_08.evt", 2}, {"x/sce99_09_01.evt", 2}, {"sce00_00_01.evt", 1}, {"sce01_02.evt", 0},
      {"abcde_sce.evt", 0},   {"sce1_02.evt", std::nullopt}, {"scene.evt", std::nullopt},
      {"sce", std::nullopt},  {"menu.evt", std::nullopt},
  };
  for (const TypeCase& c : cases) EXPECT_EQ(EventFileType(c.name), c.type) << c.name;
}

TEST(LoaderTest, AutomaticHistoryMarkRule) {
  struct MarkCase {
    const char* file;
    const char* markName;
    const char* markExt;
    bool expected;
  };
  // Only the part after the last backslash is matched, and an empty markName never matches, while
  // an empty markExt does not block a match. The mark must fit the name's form, not merely prefix
  // it, as "mainscene" and "scene_macro" show.
  const MarkCase cases[] = {
      {"sce01_01.evt", "sce", ".evt", true},
      {"sce01_01.evt", "sce", "", true},
      {"sce01_01.evt", "", ".evt", false},
      {"sce01_01.txt", "sce", ".evt", false},
      {"data\\sce01.evt", "sce", ".evt", true},
      {"sce\\menu.evt", "sce", ".evt", false},  // only the file part counts
      {"mainscene.evt", "main", ".evt", false},
      {"scene_macro.evt", "scene", "", false},
  };
  for (const MarkCase& c : cases)
    EXPECT_EQ(WantsAutoHistoryMark(c.file, c.markName, c.markExt), c.expected) << c.file << " " << c.markName;
}

}  // namespace
}  // namespace serenade::script

namespace serenade::script {
namespace {

// Random text made mostly of the bytes the rules react to, lead and trail
// bytes included: every complete physical line keeps its entry, except
// first lines beginning with "/" (a joined "/" line keeps one).
TEST(LoaderTest, RandomTextKeepsOneEntryPerPhysicalLine) {
  // A fixed seed makes every round reproducible; failures report their round.
  std::mt19937 random(20261213);
  // Line feeds appear three times so lines stay short and frequent; the high bytes supply lead
  // bytes and 0x5C, 0x5B and 0x40 as trail bytes.
  const std::string alphabet = "\n\n\n\r\t -;[]@/<*fIE{}\"'function(x)\x81\x82\x95\x5C\x5B\x40\xA0\xE0\xFC\xFE";
  for (int round = 0; round < 400; ++round) {
    // Odd rounds contain no '/', so slashed stays 0 and the two bounds force exactly one entry per
    // complete line.
    const bool withSlash = round % 2 == 0;
    std::string content;
    const int length = static_cast<int>(random() % 1500);
    while (static_cast<int>(content.size()) < length) {
      const char c = alphabet[random() % alphabet.size()];
      if (c != '/' || withSlash) content.push_back(c);
    }
    LineTable table;
    ASSERT_TRUE(TranslateEventScript(content, table).ok());
    // complete counts line feeds and slashed counts physical lines starting with '/'. For
    // "a\n/b\nc", complete is 2 and slashed 1, so 1 or 2 entries are allowed; the final "c" has no
    // line feed and is not counted.
    std::size_t complete = 0, slashed = 0, start = 0;
    for (std::size_t lf = content.find('\n'); lf != std::string::npos; lf = content.find('\n', start)) {
      ++complete;
      if (lf > start && content[start] == '/') ++slashed;
      start = lf + 1;
    }
    ASSERT_LE(table.scriptLines.size(), complete) << "round " << round;
    ASSERT_GE(table.scriptLines.size(), complete - slashed) << "round " << round;
    ASSERT_LE(table.ifBlockStarts.size(), table.scriptLines.size());
    ASSERT_LE(table.ifBlockEnds.size(), table.scriptLines.size());
  }
}

}  // namespace
}  // namespace serenade::script
