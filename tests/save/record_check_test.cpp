// The outside check of a record file, as serenade-save runs it.
#include "save/record_check.h"

#include <gtest/gtest.h>

namespace serenade::save {
namespace {

// Every case starts from this @saveID record, because the check wants @saveID as the first record
// and SERENADE as its value.
const std::string kId = "@saveID\r\n1\r\n{\r\n\tSERENADE\r\n}\r\n";

// Looks for text as a substring of any message, so each test depends on one phrase and not on a
// message's full wording.
bool AnyContains(const std::vector<std::string>& messages, const std::string& text) {
  for (const auto& m : messages)
    if (m.find(text) != std::string::npos) return true;
  return false;
}

TEST(RecordCheck, WellFormedFilesPass) {
  // Passing with no error or warning shows that @bgData's count line need not match its value
  // lines, unlike @sevolume in the damage cases below.
  std::string bg = "@bgData\r\n12\r\n{\r\n";  // fixed count, 21 value lines
  for (int i = 0; i < 21; ++i) bg += "\t0\r\n";
  bg += "}\r\n";
  const std::string files[] = {
      kId + "@bgmvolume\r\n1\r\n{\r\n\t80\r\n}\r\n@already\r\n1\r\n{\r\n\t@a.evt\r\n\t{\r\n\t\tm=1\r\n\t}\r\n}\r\n"
            "@sysflag_number\r\n0\r\n{\r\n}\r\n",
      kId + "@gamePlayTime\r\n2\r\n{\r\n\t12345\r\n1\r\n}\r\n" + bg,
  };
  for (const auto& text : files) {
    const RecordCheckReport report = CheckRecordText(text);
    EXPECT_TRUE(report.ok()) << ::testing::PrintToString(report.errors);
    EXPECT_TRUE(report.warnings.empty()) << ::testing::PrintToString(report.warnings);
  }
  // The first file holds four records: saveID, bgmvolume, already and sysflag_number; the nested
  // @a.evt group is not counted as a record.
  EXPECT_EQ(CheckRecordText(files[0]).records, 4u);
}

// Each damaged text must fail ok() and name its fault. In the last case the value line "}b" loses
// its TAB and starts with }, so it would close the record.
TEST(RecordCheck, DamageIsNamed) {
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"empty", "", "empty"},
      {"no line ends", "@saveID 1 { SERENADE }", "no line ends"},
      {"cut off", kId + "@bgmvolume\r\n1\r\n{\r\n\t8", "bytes after the last line end"},
      {"another game", "@saveID\r\n1\r\n{\r\n\tOTHER\r\n}\r\n", "not SERENADE"},
      {"saveID not first", "@bgmvolume\r\n1\r\n{\r\n\t1\r\n}\r\n" + kId, "not @saveID"},
      {"count off", kId + "@sevolume\r\n30\r\n{\r\n\t1\r\n}\r\n", "count 30 but 1 value lines"},
      {"group count off", kId + "@already\r\n3\r\n{\r\n\t@a\r\n\t{\r\n\t}\r\n}\r\n", "count 3 but 1 groups"},
      {"no closing brace", kId + "@bgmvolume\r\n1\r\n{\r\n\t1\r\n@sevolume\r\n0\r\n{\r\n}\r\n", "no closing"},
      {"bad count", kId + "@bgmvolume\r\nx\r\n{\r\n\t1\r\n}\r\n", "is not a number"},
      {"a line break in a value", kId + "@sysflag_string\r\n1\r\n{\r\n\tS_A=a\r\n\t}b\r\n}\r\n",
       "would end its record early"},
  };
  for (const auto& c : cases) {
    const RecordCheckReport report = CheckRecordText(c.text);
    EXPECT_FALSE(report.ok()) << c.what;
    EXPECT_TRUE(AnyContains(report.errors, c.message)) << c.what << ": " << ::testing::PrintToString(report.errors);
  }
}

// An unknown record name and a flag line without '=' can still be read, so they become warnings
// and ok() stays true.
TEST(RecordCheck, UnusualButReadableIsAWarning) {
  const RecordCheckReport report =
      CheckRecordText(kId + "@myRecord\r\n1\r\n{\r\n\tx\r\n}\r\n@sysflag_number\r\n1\r\n{\r\n\tnopair\r\n}\r\n");
  EXPECT_TRUE(report.ok()) << ::testing::PrintToString(report.errors);
  EXPECT_TRUE(AnyContains(report.warnings, "myRecord"));
  EXPECT_TRUE(AnyContains(report.warnings, "not a name=value pair"));
}

TEST(RecordCheck, DisplayTextIsUtf8WithPlainLineEnds) {
  // Display text turns double-byte characters into UTF-8 and CR LF into LF, but keeps the leading
  // TAB, unlike the record line splitter.
  EXPECT_EQ(RecordTextForDisplay("@a\r\n\t\x83\x65\x83\x58\x83\x67\r\n"), "@a\n\tテスト\n");
}

}  // namespace
}  // namespace serenade::save
