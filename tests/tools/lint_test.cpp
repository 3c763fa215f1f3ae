// serenade-lint over a purpose-made broken game: one fault per file, and a
// table of what must be found where; the clean files beside them must give
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/scratch_dir.h"
#include "support/trace_lines.h"
#include "tools/serenade-lint/lint.h"

namespace serenade::lint {
namespace {

using testing::ScratchDir;

struct BrokenFile {
  const char* file;
  std::string content;
  FindingKind kind;
  int line;  // 1-based physical line, 0 for the whole file
};

std::string LargeScript() {
  std::string text;
  while (text.size() <= 204800) text += "; a comment line to make the file large\n";
  return text;
}

// Each file holds exactly one fault. The second line of lua_line.evt is
// the third physical line: a line beginning with "/" is dropped by the
// loader, and the finding must still name the line the author sees.
const std::vector<BrokenFile>& BrokenFiles() {
  static const std::vector<BrokenFile> files = {
      {"unknown_command.evt", "@[Wait time=\"1\"]\n@[NoSuchCommand page=\"1\"]\n", FindingKind::kUnknownCommand, 2},
      {"unknown_attribute.evt", "@[Wait time=\"10\" tiem=\"5\"]\n", FindingKind::kUnknownAttribute, 1},
      {"missing_script.evt", "\n@[Jump file=\"nowhere.evt\" label=\"*lbl_a\"]\n", FindingKind::kMissingScript, 2},
      {"missing_label.evt", "@[Call file=\"target.evt\" label=\"*lbl_nowhere\"]\n", FindingKind::kMissingLabel, 1},
      {"missing_own_label.evt", "*lbl_a\n@[Jump label=\"lbl_b\"]\n", FindingKind::kMissingLabel, 2},
      {"unclosed_if.evt", "@[If exp=\"&T_A==1\"]\n@[Wait time=\"1\"]\n", FindingKind::kUnbalancedBlock, 1},
      {"stray_else.evt", "@[Wait time=\"1\"]\n@[Else]\n", FindingKind::kUnbalancedBlock, 2},
      {"crossed_loop.evt", "@[Loop count=\"2\"]\n@[If exp=\"&T_A==1\"]\n@[EndLoop]\n@[Endif]\n",
       FindingKind::kUnbalancedBlock, 3},
      {"long_line.evt", "; fine\n@[Wait time=\"1\"]\n" + std::string(600, 'x') + "\n", FindingKind::kLineTooLong, 3},
      {"large_file.evt", LargeScript(), FindingKind::kFileTooLarge, 0},
      {"lua_line.evt", "x = 1\n/ dropped by the loader\nlocal y = = 2\n", FindingKind::kLuaLine, 3},
      {"broken.lua", "x = 1\ny = = 2\nz = 3\n", FindingKind::kLuaFile, 2},
      // "あ" and a character of the user-defined area, which no font shows.
      {"unshown.evt", "\x82\xA0\xF0\x40<n>\n", FindingKind::kUnshownCharacter, 1},
      {"missing_picture.evt", "@[SimpleBG file=\"bg_none.png\" time=\"10\"]\n", FindingKind::kMissingPicture, 1},
      {"missing_sound.evt", "@[PlaySE file=\"se_none.wav\" buf=\"1\"]\n", FindingKind::kMissingSound, 1},
  };
  return files;
}

// Clean files: targets of the broken ones, and lines that look like faults
// but are not (computed values, a tested file, a Lua program's function, a
// balanced block, tags in dialogue).
void WriteCleanGame(const ScratchDir& game) {
  game.Write("target.evt", "*lbl_there\n@[Return]\n");
  game.Write("bg.png", "not really a picture: only its presence counts");
  game.Write("se.wav", "the same");
  game.Write("program.lua", "function Main()\n  return 1\nend\n");
  game.Write("script/clean.evt",
             "; a clean script in a sub-folder\n"
             "@[Jump label=\"*lbl_b\"]\n"
             "*lbl_b\n"
             "@[SimpleBG file=\"bg.png\" width=\"1280\" height=\"720\" time=\"10\"]\n"
             "@[PlaySE file=\"se.wav\" buf=\"1\"]\n"
             "@[JumpEnable file=\"maybe.evt\" label=\"*lbl_x\"]\n"
             "@[Jump file=\"&T_File\" label=\"*lbl_anything\"]\n"
             "@[Call file=\"program.lua\" label=\"Main\"]\n"
             "@[Call file=\"target.evt\" label=\"lbl_there\"]\n"
             "@[If exp=\"&T_A==1\"]\n"
             "@[Loop count=\"2\"]\n"
             "@[EndLoop]\n"
             "@[ElseIf exp=\"&T_A==2\"]\n"
             "@[Else]\n"
             "@[Endif]\n"
             "\x82\xA0<R>\x82\xA2<n>\n"
             "T_Count = (T_Count or 0) + 1\n"
             "@[WaitClick]\n");
}

std::vector<std::tuple<std::string, int, FindingKind>> Positions(const std::vector<Finding>& findings) {
  std::vector<std::tuple<std::string, int, FindingKind>> out;
  for (const Finding& f : findings) out.emplace_back(f.file, f.line, f.kind);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Lint, FindsEachFaultOfTheBrokenGameWhereItIs) {
  testing::TraceLines trace;
  ScratchDir game;
  WriteCleanGame(game);
  std::vector<std::tuple<std::string, int, FindingKind>> expected;
  for (const BrokenFile& b : BrokenFiles()) {
    game.Write(b.file, b.content);
    expected.emplace_back(b.file, b.line, b.kind);
  }
  std::sort(expected.begin(), expected.end());

  Options options;
  options.gameDir = game.str();
  const Report report = LintGame(options);
  ASSERT_TRUE(report.error.empty()) << report.error;
  ASSERT_TRUE(report.fontChecked) << "the default message font is not installed";
  EXPECT_EQ(Positions(report.findings), expected);
  EXPECT_EQ(report.scripts, BrokenFiles().size() - 1 + 2);  // broken.lua is Lua; target and clean
  EXPECT_EQ(report.luaFiles, 2u);
  for (const Finding& f : report.findings) EXPECT_FALSE(f.message.empty()) << f.file;
}

TEST(Lint, NamesTheMissingThingInUtf8) {
  testing::TraceLines trace;
  ScratchDir game;
  // "背景.png" in Shift-JIS, named by a script but not in the game.
  game.Write("a.evt", "@[SimpleBG file=\"\x94\x77\x8C\x69.png\"]\n");
  Options options;
  options.gameDir = game.str();
  options.checkFont = false;
  const Report report = LintGame(options);
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_NE(report.findings[0].message.find("背景.png"), std::string::npos) << report.findings[0].message;
}

struct CliCase {
  const char* name;
  std::vector<std::string> args;  // "GAME" is replaced by the game folder
  bool broken;                    // the game holds a fault
  int status;
  const char* outputHas;
};

class LintCli : public ::testing::TestWithParam<CliCase> {};

TEST_P(LintCli, ExitStatusAndOutput) {
  testing::TraceLines trace;
  const CliCase& c = GetParam();
  ScratchDir game;
  game.Write("a.evt", c.broken ? "@[Jump file=\"gone.evt\"]\n" : "@[Wait time=\"1\"]\n");
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(a == "GAME" ? game.str() : a);
  std::ostringstream out, err;
  EXPECT_EQ(LintMain(args, out, err), c.status) << err.str();
  EXPECT_NE((out.str() + err.str()).find(c.outputHas), std::string::npos) << out.str() << err.str();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LintCli,
    ::testing::Values(CliCase{"Clean", {"GAME"}, false, 0, "0 findings"},
                      CliCase{"Finding", {"GAME"}, true, 1, "a.evt:1: missing-script:"},
                      CliCase{"Json", {"--json", "GAME"}, true, 1,
                              "{\"file\": \"a.evt\", \"line\": 1, \"kind\": \"missing-script\""},
                      CliCase{"JsonClean", {"GAME", "--json"}, false, 0, "\"findings\": []"},
                      CliCase{"UnknownOption", {"--fast", "GAME"}, false, 2, "unknown option --fast"},
                      CliCase{"TwoFolders", {"GAME", "GAME"}, false, 2, "one game folder only"},
                      CliCase{"MaskWithoutValue", {"GAME", "--scramble-mask"}, false, 2, "needs a value"},
                      CliCase{"NotAFolder", {"/nonexistent/game"}, false, 1, "not a folder"}),
    [](const ::testing::TestParamInfo<CliCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace serenade::lint
