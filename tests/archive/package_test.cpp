/*
 * Tests the package format: header checks, directory parsing, skipping of bad records, and ranged
 * entry reads. Parse runs ParsePackageImage on an in-memory image with kMask and collects the
 * accepted entry names in order and the problem lines reported. Header damage makes the parse
 * return an error. A bad record is only skipped and reported, and the records after it are still
 * listed. Word 0 holds the size, word 4 holds the count, and records start at RecordOffset(0).
 * PatchWord rewrites a word in scrambled form, so damage survives unscrambling.
 */
#include "archive/package.h"

#include <gtest/gtest.h>

#include "support/package_builder.h"
#include "support/scratch_dir.h"

namespace serenade::archive {
namespace {

using serenade::testing::BuildPackage;
using serenade::testing::PatchWord;
using serenade::testing::RecordOffset;

constexpr std::uint32_t kMask = 0x9A3B5C7D;

struct Parsed {
  PackageError error;
  std::vector<std::string> names;
  std::vector<std::string> problems;
};

// The offset and size passed to the entry callback are ignored; only the names matter here.
Parsed Parse(const std::string& image) {
  Parsed p;
  p.error = ParsePackageImage(
      {reinterpret_cast<const std::uint8_t*>(image.data()), image.size()}, kMask,
      [&](std::string_view name, std::uint32_t, std::uint32_t) { p.names.emplace_back(name); },
      [&](const std::string& line) { p.problems.push_back(line); });
  return p;
}

const std::vector<serenade::testing::TestEntry> kTwo = {{"a.txt", "alpha"}, {"dir\\b.txt", "bravo!"}};

TEST(PackageTest, ReadsAWellFormedPackage) {
  const Parsed p = Parse(BuildPackage(kTwo, kMask));
  EXPECT_EQ(p.error, PackageError::None);
  EXPECT_EQ(p.names, (std::vector<std::string>{"a.txt", "dir\\b.txt"}));
  EXPECT_TRUE(p.problems.empty());
}

TEST(PackageTest, DamagedHeadersAreRefused) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    PackageError expected;
  };
  // dirEnd is the end of the two-record directory; the entry read at this offset further down
  // returns "alpha", which shows that data follows the directory directly.
  const std::size_t dirEnd = RecordOffset(2);
  const Case cases[] = {
      {"truncated header", [](std::string& s) { s.resize(5); }, PackageError::Truncated},
      {"wrong size word", [](std::string& s) { PatchWord(s, 0, static_cast<std::uint32_t>(s.size() + 1), kMask); },
       PackageError::SizeMismatch},
      {"file cut short", [](std::string& s) { s.resize(s.size() - 1); }, PackageError::SizeMismatch},
      {"directory past the end",
       [&](std::string& s) {
         // The file is cut 10 bytes short of the directory's end, and the size word is rewritten
         // to the new length, so the size check passes and only the directory bound fails.
         s.resize(dirEnd - 10);
         PatchWord(s, 0, static_cast<std::uint32_t>(s.size()), kMask);
       },
       PackageError::DirectoryPastEnd},
      {"count beyond 10 MiB", [](std::string& s) { PatchWord(s, 4, kMaxEntries + 1, kMask); },
       PackageError::DirectoryTooLarge},
      {"huge count", [](std::string& s) { PatchWord(s, 4, 0x7FFFFFFF, kMask); }, PackageError::DirectoryTooLarge},
  };
  for (const Case& c : cases) {
    std::string image = BuildPackage(kTwo, kMask);
    c.damage(image);
    EXPECT_EQ(Parse(image).error, c.expected) << c.what;
  }
}

TEST(PackageTest, ZeroOrNegativeCountHasNoEntries) {
  // Zero and values with the top bit set, which are negative as a signed 32-bit count, give no
  // entries and no error.
  for (std::uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
    std::string image = BuildPackage(kTwo, kMask);
    PatchWord(image, 4, count, kMask);
    const Parsed p = Parse(image);
    EXPECT_EQ(p.error, PackageError::None) << count;
    EXPECT_TRUE(p.names.empty()) << count;
  }
}

TEST(PackageTest, FourGigabytesCannotMatchTheSizeWord) {
  std::string image = BuildPackage(kTwo, kMask);
  std::int32_t count = 0;
  // A file of 4 GiB + n would match a size word of n if it were truncated.
  const std::uint64_t size = (1ull << 32) + image.size();
  EXPECT_EQ(CheckHeader(reinterpret_cast<const std::uint8_t*>(image.data()), size, kMask, &count),
            PackageError::TooLarge);
}

TEST(PackageTest, BadRecordsAreSkippedAndReported) {
  std::string image = BuildPackage({{"first.txt", "11111"}, {"second.txt", "22222"}, {"third.txt", "33333"}}, kMask);
  // Record 0: a name filling all 128 bytes, no NUL.
  for (std::size_t i = 0; i < kNameFieldSize; i += 4) PatchWord(image, RecordOffset(0) + i, 0x41414141, kMask);
  // Record 1: data running past the end of the file.
  PatchWord(image, RecordOffset(1) + kNameFieldSize + 4, 1000, kMask);
  // Record 0 is refused for having no NUL in its name, and record 1 for its data size of 1000;
  // only third.txt is listed, and the problems come in record order.
  const Parsed p = Parse(image);
  EXPECT_EQ(p.error, PackageError::None);
  EXPECT_EQ(p.names, std::vector<std::string>{"third.txt"});
  ASSERT_EQ(p.problems.size(), 2u);
  EXPECT_NE(p.problems[0].find("NUL"), std::string::npos);
  EXPECT_NE(p.problems[1].find("past the end"), std::string::npos);
}

TEST(PackageTest, EntryReadsCheckTheirRange) {
  serenade::testing::ScratchDir dir;
  const std::string path = dir.Write("p.pkg", BuildPackage(kTwo, kMask));
  PackageError error;
  auto package = Package::Open(path, kMask, &error);
  ASSERT_TRUE(package);
  ByteBuffer out;
  // A read starting 2 bytes before the end with length 5 overruns the file. 0xFFFFFFF0 + 0x20
  // wraps to 0x10 in 32 bits, yet that read must still fail.
  EXPECT_FALSE(package->ReadEntry(static_cast<std::uint32_t>(package->FileSize()) - 2, 5, &out));
  EXPECT_FALSE(package->ReadEntry(0xFFFFFFF0u, 0x20, &out));
  ASSERT_TRUE(package->ReadEntry(static_cast<std::uint32_t>(RecordOffset(2)), 5, &out));
  EXPECT_EQ(out.view(), "alpha");

  EXPECT_FALSE(Package::Open(dir.str() + "/missing.pkg", kMask, &error));
  EXPECT_EQ(error, PackageError::OpenFailed);
}

}  // namespace
}  // namespace serenade::archive
