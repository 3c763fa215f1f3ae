/*
 * Tests C_Archive, which opens every package in a folder into one name index and then adds the
 * loose files found by a scan. The fixture builds two packages with the same mask, loose files
 * under patch/, and a text file that is not a package. The tests check lookup by bare last path
 * component, with first-package and first-record precedence and exact case. They check
 * unscrambling of whole entries and of ranged reads, loose files filling in only the names no
 * package holds, concurrent reads, and how damaged or wrongly masked packages fail.
 */
#include "archive/archive.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/package_builder.h"
#include "support/scratch_dir.h"

namespace serenade::archive {
namespace {

using serenade::testing::BuildPackage;
using serenade::testing::ScratchDir;

// Any value works as long as BuildPackage and C_Archive are given the same one.
constexpr std::uint32_t kMask = 0x1F2E3D4C;
const std::string kHyoSo = "\x95\x5C\x83\x5C.png";  // 表ソ.png: both trail bytes are 0x5C

std::string Read(const C_Archive& a, std::string_view name) {
  auto data = a.ReadFile(name);
  return data ? std::string(data->view()) : std::string("<none>");
}

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // a.pkg holds two records named Same.txt, a 4-byte and a 1-byte entry for the small-entry
    // rule, and names under folders. b.pkg repeats a.png, and the same Same.txt name in lower
    // case, with other content.
    dir_.Write("a.pkg", BuildPackage({{"img/bg/a.png", "from-a"},
                                      {"Same.txt", "first record"},
                                      {"Same.txt", "second record"},
                                      {"four.bin", "ABCD"},
                                      {"one.bin", "Z"},
                                      {"pics\\" + kHyoSo, "hyoso"}},
                                     kMask));
    dir_.Write("b.pkg", BuildPackage({{"a.png", "from-b"}, {"same.txt", "lower case"}, {"only-b.txt", "b"}}, kMask));
    dir_.Write("patch/a.png", "loose a");
    dir_.Write("patch/loose.txt", "loose text");
    // notes.txt is not a package, and the count of two below shows that it was not opened as one.
    dir_.Write("notes.txt", "not a package");
    ASSERT_EQ(archive_.OpenPackages(dir_.str()).error, PackageError::None);
    archive_.ScanLooseFiles(dir_.str());
  }
  ScratchDir dir_;
  C_Archive archive_{kMask};
};

TEST_F(ArchiveTest, KeysAreLastComponentsAndFirstWins) {
  EXPECT_EQ(archive_.PackageCount(), 2u);
  EXPECT_EQ(Read(archive_, "a.png"), "from-a");            // the first package wins
  EXPECT_EQ(Read(archive_, "Same.txt"), "first record");   // and its first record
  EXPECT_EQ(Read(archive_, "same.txt"), "lower case");     // case matters
  EXPECT_EQ(Read(archive_, "only-b.txt"), "b");
  EXPECT_EQ(Read(archive_, kHyoSo), "hyoso");              // 0x5C trail bytes stay in the key
  EXPECT_FALSE(archive_.FindEntry("img/bg/a.png"));        // only bare names find entries
  EXPECT_FALSE(archive_.FindEntry("img\\bg\\a.png"));
  EXPECT_FALSE(archive_.FindEntry("\x83\x5C.png"));        // "ソ.png" is not a suffix key
}

TEST_F(ArchiveTest, SmallEntriesFollowTheirOwnRule) {
  EXPECT_EQ(Read(archive_, "four.bin"), "ABCD");
  EXPECT_EQ(Read(archive_, "one.bin"), "Z");
}

// Pieces read at any offset unscramble exactly as the whole entry does,
// for the long rule and for the small-entry rule; nothing outside the
// entry is read.
TEST_F(ArchiveTest, EntryPiecesReadAtAnyOffsetMatchTheWholeEntry) {
  // a.png holds 6 bytes and falls under the rule for long entries; four.bin (4 bytes) and one.bin
  // (1 byte) fall under the small-entry rules.
  for (const char* name : {"a.png", "four.bin", "one.bin"}) {
    SCOPED_TRACE(name);
    const std::string whole = Read(archive_, name);
    const auto reader = archive_.OpenEntry(name);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->size(), whole.size());
    for (std::size_t at = 0; at < whole.size(); ++at) {
      // Every start and length is tried, including zero length; for the 6-byte a.png that gives
      // 7+6+5+4+3+2 = 27 reads.
      for (std::size_t length = 0; at + length <= whole.size(); ++length) {
        std::string piece(length, '\0');
        ASSERT_TRUE(reader->ReadAt(at, piece.data(), length));
        EXPECT_EQ(piece, whole.substr(at, length)) << at << "+" << length;
      }
    }
    // The three reads that must fail are: one starting exactly at the end, one running a byte past
    // it, and one at the largest offset, where offset plus length would wrap around.
    char byte = 0;
    EXPECT_FALSE(reader->ReadAt(whole.size(), &byte, 1));
    EXPECT_FALSE(reader->ReadAt(whole.size() - 1, &byte, 2));
    EXPECT_FALSE(reader->ReadAt(~0ull, &byte, 1));
  }
  EXPECT_FALSE(archive_.OpenEntry("loose.txt")) << "loose files are not entries";
}

TEST_F(ArchiveTest, LooseFilesServeOnlyWhatNoPackageHolds) {
  // A name comes back unchanged when a package holds it, when it is not a bare name, or when
  // nothing matches; only a name held by loose files alone becomes a host path.
  EXPECT_EQ(archive_.ResolveLoosePath("a.png"), "a.png");  // held by a package
  EXPECT_EQ(archive_.ResolveLoosePath("loose.txt"), dir_.str() + "/patch/loose.txt");
  EXPECT_EQ(Read(archive_, "loose.txt"), "loose text");
  EXPECT_EQ(archive_.ResolveLoosePath(""), "");
  EXPECT_EQ(archive_.ResolveLoosePath("patch/loose.txt"), "patch/loose.txt");  // not a bare name
  EXPECT_EQ(archive_.ResolveLoosePath("missing.txt"), "missing.txt");
  EXPECT_TRUE(archive_.Exists("loose.txt"));
  EXPECT_TRUE(archive_.Exists("four.bin"));
  EXPECT_FALSE(archive_.Exists("missing.txt"));
  EXPECT_EQ(Read(archive_, "missing.txt"), "<none>");
}

TEST_F(ArchiveTest, ConcurrentReadsAgree) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  // Four threads each do 200 rounds of two reads and count every mismatch atomically, so all 1600
  // reads must return the right bytes.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        if (Read(archive_, "a.png") != "from-a" || Read(archive_, kHyoSo) != "hyoso") ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(ArchiveOpenTest, ADamagedPackageStopsTheBuildAndNamesIt) {
  ScratchDir dir;
  dir.Write("1.pkg", BuildPackage({{"x", "xxxxx"}}, kMask));
  std::string bad = BuildPackage({{"y", "yyyyy"}}, kMask);
  // Word 0 is the size word; setting it to 12345 makes 2.pkg fail while 1.pkg, opened before it,
  // is fine, and the failure carries 2.pkg's path.
  serenade::testing::PatchWord(bad, 0, 12345, kMask);
  const std::string badPath = dir.Write("2.pkg", bad);
  C_Archive archive(kMask);
  const OpenFailure failure = archive.OpenPackages(dir.str());
  EXPECT_EQ(failure.error, PackageError::SizeMismatch);
  EXPECT_EQ(failure.packagePath, badPath);
}

TEST(ArchiveOpenTest, AWrongMaskIsACheckFailure) {
  ScratchDir dir;
  dir.Write("1.pkg", BuildPackage({{"x", "xxxxx"}}, kMask));
  // Flipping the lowest bit is enough to spoil the unscrambled size word, so a wrong mask shows up
  // as SizeMismatch rather than as an error of its own.
  C_Archive archive(kMask ^ 1);
  EXPECT_EQ(archive.OpenPackages(dir.str()).error, PackageError::SizeMismatch);
}

TEST(HostPathTest, SeparatorsAndShiftJisNames) {
  ScratchDir dir;
  dir.Write("bgm/曲.ogg", "music");
  const std::string sjisName = "\x8B\xC8.ogg";  // 曲.ogg
  // The path mixes "/" and "\" separators, and the name is given as the byte string above, while
  // the file on disk was written under its UTF-8 name.
  const auto data = ReadLooseFile(dir.str() + "/bgm\\" + sjisName);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->view(), "music");
}

}  // namespace
}  // namespace serenade::archive
