// The system data file: a reference file laid out by hand reads back and is
// reproduced byte for byte; damaged files change nothing; read marks and
// flags survive a round trip.
#include "save/system_data.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "save/record_test_support.h"
#include "support/scratch_dir.h"
#include "support/trace_capture.h"

namespace serenade::save {
namespace {

using script::FlagKind;
using serenade::testing::ScrambledByHand;

// The same word scrambles the reference by hand and is then used to load and save it.
constexpr std::uint32_t kWord = 0x5A3C96E1;

// Written out from the layout: records in their order, groups and flags in
// byte-wise name order, reals with six decimals, CR LF everywhere.
const std::string kReference =
    "@saveID\r\n1\r\n{\r\n\tSERENADE\r\n}\r\n"
    "@bgmvolume\r\n1\r\n{\r\n\t80\r\n}\r\n"
    "@sevolume\r\n30\r\n{\r\n"
    "\t0\r\n" "\t3\r\n" "\t6\r\n" "\t9\r\n" "\t12\r\n" "\t15\r\n" "\t18\r\n" "\t21\r\n" "\t24\r\n" "\t27\r\n"
    "\t30\r\n" "\t33\r\n" "\t36\r\n" "\t39\r\n" "\t42\r\n" "\t45\r\n" "\t48\r\n" "\t51\r\n" "\t54\r\n" "\t57\r\n"
    "\t60\r\n" "\t63\r\n" "\t66\r\n" "\t69\r\n" "\t72\r\n" "\t75\r\n" "\t78\r\n" "\t81\r\n" "\t84\r\n" "\t87\r\n"
    "}\r\n"
    "@already\r\n2\r\n{\r\n"
    "\t@a.evt\r\n\t{\r\n\t\t*lbl_a=3\r\n\t\t*lbl_b=12\r\n\t}\r\n"
    "\t@\x83\x65\x83\x58\x83\x67.evt\r\n\t{\r\n\t\t*start=-1\r\n\t}\r\n"  // テスト.evt
    "}\r\n"
    "@sysflag_number\r\n2\r\n{\r\n\tS_MessageSpeed=75.000000\r\n\tS_Volume_BGM=40.500000\r\n}\r\n"
    "@sysflag_string\r\n3\r\n{\r\n\tS_Empty=\r\n\tS_IsShake=f\r\n\tS_Note=a+b {c} = d\r\n}\r\n";

class SystemDataTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) { return dir_.Write(name, bytes); }
  // A file that cannot be read gives "<missing>", so comparisons fail with a readable value.
  static std::string Bytes(const std::string& path) {
    const auto bytes = platform::ReadWholeFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
  }
  serenade::testing::ScratchDir dir_;
};

// Loading fills SystemData and the system flags. Saving them again must give identical bytes,
// which pins the record order, the sorted names and the real-number format.
TEST_F(SystemDataTest, TheReferenceFileReadsBackAndIsWrittenByteForByte) {
  const std::string path = Write("sysdata.d", ScrambledByHand(kReference, kWord));
  SystemData data;
  script::C_FlagStore flags;
  flags.SetNumber(FlagKind::System, "S_Stale", 1);  // replaced by the file's flags
  ASSERT_EQ(LoadSystemData(path, kWord, &data, &flags), SystemLoadResult::Loaded);

  EXPECT_EQ(data.musicVolume, 80);
  // The reference's sevolume lines run 0, 3, 6, and so on, so channel k holds 3k.
  for (int k = 0; k < kEffectChannels; ++k) EXPECT_EQ(data.effectVolumes[static_cast<std::size_t>(k)], 3 * k);
  const ReadMarks expectedMarks = {{"a.evt", {{"*lbl_a", 3}, {"*lbl_b", 12}}},
                                   {"\x83\x65\x83\x58\x83\x67.evt", {{"*start", -1}}}};
  EXPECT_EQ(data.readMarks, expectedMarks);
  EXPECT_FALSE(flags.HasNumber(FlagKind::System, "S_Stale"));
  EXPECT_EQ(flags.GetNumber(FlagKind::System, "S_MessageSpeed"), 75.0);
  EXPECT_EQ(flags.GetNumber(FlagKind::System, "S_Volume_BGM"), 40.5);
  EXPECT_EQ(flags.GetString(FlagKind::System, "S_IsShake"), "f");
  EXPECT_EQ(flags.GetString(FlagKind::System, "S_Note"), "a+b {c} = d");
  EXPECT_TRUE(flags.HasString(FlagKind::System, "S_Empty"));

  const std::string again = dir_.str() + "/again.d";
  ASSERT_TRUE(SaveSystemData(again, kWord, data, flags));
  EXPECT_EQ(Bytes(again), Bytes(path));
}

// Each record's count is limited to the lines before its closing }, so a count of 2147483647 or
// 1000000 reads only what is there.
TEST_F(SystemDataTest, CountsAreClampedToTheLinesOfTheRecord) {
  std::string text = "@saveID\r\n1\r\n{\r\n\tSERENADE\r\n}\r\n@sevolume\r\n32\r\n{\r\n";
  // The loop below checks only the first kEffectChannels of these 32 values, each holding k+1.
  for (int k = 0; k < 32; ++k) text += "\t" + std::to_string(k + 1) + "\r\n";
  text += "}\r\n";
  // Counts larger than the values present stop at the record's end.
  text += "@bgmvolume\r\n0\r\n{\r\n}\r\n";
  text += "@already\r\n2147483647\r\n{\r\n\t@a.evt\r\n\t{\r\n\t\tm=1\r\n\t}\r\n}\r\n";
  // Group @0 holds the hex values ff and 10; its "\t}" line loses the TAB and closes the group
  // before the record's }.
  text += "@already_picture\r\n1000000\r\n{\r\n\t@0\r\n\tff\r\n\t10\r\n\t}\r\n}\r\n";
  text += "@sysflag_number\r\n5\r\n{\r\n\tS_A=1.5\r\n}\r\n@sysflag_string\r\n0\r\n{\r\n}\r\n";
  const RecordLines lines = RecordLines::FromText(text);
  SystemData data;
  script::C_FlagStore flags;
  flags.SetString(FlagKind::System, "S_Old", "x");
  ReadSystemRecords(lines, &data, &flags);
  for (int k = 0; k < kEffectChannels; ++k) EXPECT_EQ(data.effectVolumes[static_cast<std::size_t>(k)], k + 1);
  EXPECT_EQ(data.musicVolume, 100);  // count 0: left as it was
  EXPECT_EQ(data.readMarks, (ReadMarks{{"a.evt", {{"m", 1}}}}));
  // After reading, alreadyPicture has kAlreadyPictureGroups entries, even though the file gives
  // one group.
  ASSERT_EQ(data.alreadyPicture.size(), kAlreadyPictureGroups);
  EXPECT_EQ(data.alreadyPicture[0], (std::vector<std::uint32_t>{0xff, 0x10}));
  EXPECT_EQ(flags.GetNumber(FlagKind::System, "S_A"), 1.5);
  EXPECT_FALSE(flags.HasString(FlagKind::System, "S_Old"));  // an empty record still replaces

  // A short sevolume fills the channels it has and leaves the rest.
  SystemData shortData;
  // shortData starts fresh, so every channel past the first keeps its starting value of 100.
  ReadSystemRecords(RecordLines::FromText("@sevolume\r\n40\r\n{\r\n\t7\r\n}\r\n@x\r\n"), &shortData, &flags);
  EXPECT_EQ(shortData.effectVolumes[0], 7);
  EXPECT_EQ(shortData.effectVolumes[1], 100);
}

// Every damaged file must give Foreign and leave SystemData and the flags unchanged. It must write
// exactly one trace line and leave the file's bytes and time stamp as they were.
TEST_F(SystemDataTest, DamagedFilesChangeNothingAndLeaveTheFileAlone) {
  // A fixed seed makes the junk bytes the same on every run.
  std::mt19937 random(7);
  std::string junk(4096, '\0');
  for (char& c : junk) c = static_cast<char>(random());
  std::string foreign = kReference;
  // The replacement has the same length, so only the saveID value differs from the reference.
  foreign.replace(foreign.find("SERENADE"), 8, "OTHERGAM");
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"no CR LF", ScrambledByHand("@saveID 1 { SERENADE }", kWord)},
      {"binary junk", junk},
      {"another game's saveID", ScrambledByHand(foreign, kWord)},
      {"another scramble word", ScrambledByHand(kReference, kWord ^ 0x00FF00FF)},
      {"plain text", kReference},
  };
  for (const auto& c : cases) {
    const std::string path = Write("sysdata.d", c.bytes);
    const auto stamp = std::filesystem::last_write_time(path);
    serenade::testing::TraceLines trace;
    SystemData data;
    data.musicVolume = 55;
    script::C_FlagStore flags;
    flags.SetNumber(FlagKind::System, "S_Volume_BGM", 70);
    EXPECT_EQ(LoadSystemData(path, kWord, &data, &flags), SystemLoadResult::Foreign) << c.what;
    EXPECT_EQ(data.musicVolume, 55) << c.what;
    EXPECT_TRUE(data.readMarks.empty()) << c.what;
    EXPECT_EQ(flags.GetNumber(FlagKind::System, "S_Volume_BGM"), 70) << c.what;
    EXPECT_EQ(trace.Lines().size(), 1u) << c.what;
    EXPECT_EQ(Bytes(path), c.bytes) << c.what;
    EXPECT_EQ(std::filesystem::last_write_time(path), stamp) << c.what;
  }

  serenade::testing::TraceLines trace;
  SystemData data;
  script::C_FlagStore flags;
  // A missing file gives Missing and no trace line.
  EXPECT_EQ(LoadSystemData(dir_.str() + "/none.d", kWord, &data, &flags), SystemLoadResult::Missing);
  EXPECT_TRUE(trace.Lines().empty());  // a first run is not worth a line
}

TEST_F(SystemDataTest, ACutOffFileIsReadAsFarAsItGoesWithATraceLine) {
  // The cut falls five bytes into the S_Volume_BGM line, so that line has no CR LF and is dropped,
  // while every earlier line is read.
  const std::string cut = kReference.substr(0, kReference.find("S_Volume_BGM") + 5);
  const std::string path = Write("sysdata.d", ScrambledByHand(cut, kWord));
  serenade::testing::TraceLines trace;
  SystemData data;
  script::C_FlagStore flags;
  EXPECT_EQ(LoadSystemData(path, kWord, &data, &flags), SystemLoadResult::Loaded);
  EXPECT_EQ(data.musicVolume, 80);
  EXPECT_EQ(data.readMarks.size(), 2u);
  EXPECT_EQ(flags.GetNumber(FlagKind::System, "S_MessageSpeed"), 75.0);
  EXPECT_FALSE(flags.HasNumber(FlagKind::System, "S_Volume_BGM"));
  EXPECT_TRUE(trace.Contains("after the last line end"));
  // Reading a cut-off file does not rewrite it.
  EXPECT_EQ(Bytes(path), ScrambledByHand(cut, kWord));
}

// Int extremes, a group with no marks, a real too large to fit a short form, a value holding '='
// and double-byte names must all read back equal.
TEST_F(SystemDataTest, MarksAndFlagsSurviveARoundTrip) {
  SystemData data;
  data.musicVolume = -3;
  data.effectVolumes[29] = 2147483647;
  data.readMarks["b.evt"]["*x"] = 2;
  data.readMarks["a.evt"];  // a file with no marks keeps its group
  script::C_FlagStore flags;
  flags.SetNumber(FlagKind::System, "S_\x95\x5C", 0.125);  // 表: trail byte 0x5C
  flags.SetNumber(FlagKind::System, "S_Big", 1e20);
  flags.SetString(FlagKind::System, "S_Eq", "a=b");
  flags.SetString(FlagKind::System, "S_Text", "\x83\x65\x83\x58\x83\x67");
  flags.SetNumber(FlagKind::Event, "E_NotSystem", 1);  // event flags are not system data

  const RecordLines lines = RecordLines::FromText(FormatSystemData(data, flags));
  SystemData back;
  script::C_FlagStore backFlags;
  ReadSystemRecords(lines, &back, &backFlags);
  EXPECT_EQ(back.musicVolume, -3);
  EXPECT_EQ(back.effectVolumes, data.effectVolumes);
  EXPECT_EQ(back.readMarks, data.readMarks);
  EXPECT_EQ(backFlags.SortedNumbers(FlagKind::System), flags.SortedNumbers(FlagKind::System));
  EXPECT_EQ(backFlags.SortedStrings(FlagKind::System), flags.SortedStrings(FlagKind::System));
  // Only system flags are written, so the event flag never reaches the text.
  EXPECT_TRUE(backFlags.numbers(FlagKind::Event).empty());

  // Without read marks there is no "already" record at all.
  EXPECT_EQ(FormatSystemData(SystemData{}, flags).find("@already"), std::string::npos);
}

// Line breaks in a string flag are dropped when it is written. What is left stays in S_A, and S_B
// is still read from the same record.
TEST_F(SystemDataTest, ATextFlagWithALineBreakNoLongerCutsTheRecordShort) {
  script::C_FlagStore flags;
  flags.SetString(FlagKind::System, "S_A", "first\r\n}\r\n@sysflag_string");
  flags.SetString(FlagKind::System, "S_B", "second");
  serenade::testing::TraceLines trace;
  const std::string text = FormatSystemData(SystemData{}, flags);
  EXPECT_TRUE(trace.Contains("line breaks dropped"));
  SystemData back;
  script::C_FlagStore backFlags;
  ReadSystemRecords(RecordLines::FromText(text), &back, &backFlags);
  EXPECT_EQ(backFlags.GetString(FlagKind::System, "S_A"), "first}@sysflag_string");
  EXPECT_EQ(backFlags.GetString(FlagKind::System, "S_B"), "second");
}

}  // namespace
}  // namespace serenade::save
