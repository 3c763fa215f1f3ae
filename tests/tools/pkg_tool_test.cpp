/*
 * Drives the package tool's Pack, Verify, List and Extract over scratch folders and checks the
 * Report each returns. The cases are a round trip of Japanese and binary content that the engine's
 * archive can also read, names the stored layout cannot hold, entries sharing a bare name,
 * extraction that must stay inside its output folder, and damage Verify must report. Every call
 * and the engine's C_Archive use the same kMask, so all readers see what was packed.
 */
#include "tools/serenade-pkg/pkg_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive/archive.h"
#include "support/package_builder.h"
#include "support/scratch_dir.h"

namespace serenade::pkgtool {
namespace {

namespace fs = std::filesystem;
using serenade::testing::ScratchDir;

constexpr std::uint32_t kMask = 0xC0FFEE11;

// Reads in binary mode so the generated bytes, zeros included, compare exactly with what was
// written.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A substring search, so a check can name a fragment of a longer error or warning line.
bool Mentions(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

TEST(PkgToolTest, PackListExtractRoundTripsJapaneseNames) {
  ScratchDir dir;
  std::string binary(3000, '\0');
  // i * 7 wraps when cast to char (i = 37 gives 259, stored as 3), so the data holds zero and high
  // bytes that any text handling would alter.
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
  const std::map<std::string, std::string> files = {
      {"src/表ソ.png", "hyoso"},       {"src/img/bg/背景.bmp", binary}, {"src/script/0first.evt", "@[Jump]"},
      {"src/one.txt", "1"},           {"src/four.txt", "ABCD"},        {"src/empty.dat", ""},
  };
  for (const auto& [path, data] : files) dir.Write(path, data);

  const std::string pkg = dir.str() + "/game.pkg";
  const Report packed = Pack(dir.str() + "/src", pkg, kMask);
  ASSERT_TRUE(packed.ok()) << packed.errors.front();
  EXPECT_TRUE(Verify(pkg, kMask).ok());

  std::vector<ListedEntry> listed;
  ASSERT_TRUE(List(pkg, kMask, &listed).ok());
  std::vector<std::string> names;
  for (const auto& e : listed) names.push_back(e.name);
  // Names are relative to src, use backslashes between folders and come back in the UTF-8 they
  // were written in.
  EXPECT_EQ(names, (std::vector<std::string>{"empty.dat", "four.txt", "img\\bg\\背景.bmp", "one.txt",
                                             "script\\0first.evt", "表ソ.png"}));

  ASSERT_TRUE(Extract(pkg, dir.str() + "/out", kMask).ok());
  for (const auto& [path, data] : files) {
    // path.substr(3) drops "src", so "src/one.txt" is compared with out/one.txt.
    EXPECT_EQ(Slurp(dir.path() / ("out" + path.substr(3))), data) << path;
  }

  // The engine reads the same package by bare Shift-JIS names.
  archive::C_Archive engine(kMask);
  ASSERT_EQ(engine.AddPackage(pkg).error, archive::PackageError::None);
  // The byte name has no folder part: the engine finds an entry by its bare file name in
  // Shift-JIS.
  const auto hyoso = engine.ReadEntry("\x95\x5C\x83\x5C.png");
  ASSERT_TRUE(hyoso);
  EXPECT_EQ(hyoso->view(), "hyoso");
  EXPECT_EQ(engine.ReadEntry("\x94\x77\x8C\x69.bmp")->view(), binary);  // 背景.bmp
}

TEST(PkgToolTest, PackRefusesWhatTheLayoutCannotHold) {
  ScratchDir dir;
  dir.Write("long/" + std::string(124, 'n') + ".txt", "x");  // 5 + 128 bytes stored
  dir.Write("emoji/😀.txt", "x");
  const Report r = Pack(dir.str(), dir.str() + "/out.pkg", kMask);
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(Mentions(r.errors, "Shift-JIS cannot hold"));
  // A failed pack leaves neither the package nor its .partial file behind.
  EXPECT_FALSE(fs::exists(dir.path() / "out.pkg"));
  EXPECT_FALSE(fs::exists(dir.path() / "out.pkg.partial"));

  ScratchDir longName;
  longName.Write(std::string(127, 'a'), "fits");
  // The package goes beside the folder, not into it, so the next pack sees only the folder's
  // names; adding a 128-byte name then fails where 127 bytes passed.
  EXPECT_TRUE(Pack(longName.str(), longName.str() + ".pkg", kMask).ok());
  longName.Write(std::string(128, 'b'), "too long");
  const Report tooLong = Pack(longName.str(), longName.str() + ".pkg", kMask);
  EXPECT_TRUE(Mentions(tooLong.errors, "128 bytes"));
}

TEST(PkgToolTest, PackWarnsAboutUnreachableDuplicates) {
  ScratchDir dir;
  dir.Write("a/x.png", "first");
  dir.Write("b/x.png", "second");
  // "/../dup.pkg" keeps the package out of the packed folder. Both files have the bare name x.png,
  // so only the first, a\x.png, can be reached.
  const Report r = Pack(dir.str(), dir.str() + "/../dup.pkg", kMask);
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(Mentions(r.warnings, "b\\x.png is unreachable"));
  EXPECT_TRUE(Mentions(Verify(dir.str() + "/../dup.pkg", kMask).warnings, "only the first is reachable"));
}

TEST(PkgToolTest, ExtractNeverWritesOutsideItsFolder) {
  ScratchDir dir;
  // BuildPackage stores names without the tool's checks: three climb out of or sit above the
  // output folder, one is plain.
  const std::string image = serenade::testing::BuildPackage(
      {{"..\\escape.txt", "bad"}, {"/abs.txt", "bad"}, {"ok\\..\\..\\x.txt", "bad"}, {"fine\\in.txt", "good"}},
      kMask);
  const std::string pkg = dir.Write("evil.pkg", image);
  const Report r = Extract(pkg, dir.str() + "/out", kMask);
  EXPECT_FALSE(r.ok());
  // One error per bad name, while extraction still writes the good one.
  EXPECT_EQ(r.errors.size(), 3u);
  EXPECT_EQ(Slurp(dir.path() / "out/fine/in.txt"), "good");
  EXPECT_FALSE(fs::exists(dir.path() / "escape.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "x.txt"));

  // A symbolic link planted in the output folder is not followed.
  fs::create_directories(dir.path() / "out2");
  // out2/fine points back at the scratch folder, so following it would write in.txt there.
  fs::create_directory_symlink(dir.path(), dir.path() / "out2/fine");
  const Report viaLink = Extract(pkg, dir.str() + "/out2", kMask);
  EXPECT_TRUE(Mentions(viaLink.errors, "symbolic link"));
  EXPECT_FALSE(fs::exists(dir.path() / "in.txt"));
}

TEST(PkgToolTest, VerifyReportsDamage) {
  ScratchDir dir;
  std::string image = serenade::testing::BuildPackage({{"a.txt", "aaaaa"}, {"b.txt", "bbbbb"}}, kMask);
  // b.txt's data now starts inside the directory.
  serenade::testing::PatchWord(image, serenade::testing::RecordOffset(1) + 128, 4, kMask);
  const Report overlap = Verify(dir.Write("overlap.pkg", image), kMask);
  EXPECT_TRUE(Mentions(overlap.errors, "overlaps the header"));

  // Cutting three bytes makes the file length disagree with the size word it records.
  image.resize(image.size() - 3);
  const Report cut = Verify(dir.Write("cut.pkg", image), kMask);
  EXPECT_TRUE(Mentions(cut.errors, "size word differs"));
  EXPECT_FALSE(Verify(dir.str() + "/none.pkg", kMask).ok());
}

}  // namespace
}  // namespace serenade::pkgtool
