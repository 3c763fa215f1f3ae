#include "archive/directory.h"

#include <gtest/gtest.h>

#include <string>

namespace serenade::archive {
namespace {

TEST(ArchiveDirectoryTest, BatchesKeepTheFirstOfEqualKeys) {
  ArchiveDirectory dir;
  ASSERT_TRUE(dir.Insert("early.png", {0, 1, 1}));
  // Several batches' worth, without reserving, so the table grows mid-way;
  // every name appears twice, the second time with another location.
  for (int round = 0; round < 2; ++round) {
    for (std::uint32_t i = 0; i < 3000; ++i) dir.AddToBatch("k" + std::to_string(i), {0, i, round ? 9u : 1u});
  }
  dir.AddToBatch("early.png", {0, 2, 2});
  dir.CommitBatch();
  EXPECT_EQ(dir.size(), 3001u);
  for (std::uint32_t i = 0; i < 3000; i += 7) {
    const EntryLocation* found = dir.Find("k" + std::to_string(i));
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found->offset, i);
    EXPECT_EQ(found->size, 1u) << "the first insertion wins";
  }
  EXPECT_EQ(dir.Find("early.png")->offset, 1u);
  EXPECT_EQ(dir.Find("k3000"), nullptr);
  EXPECT_EQ(dir.Find(""), nullptr);
  EXPECT_FALSE(dir.Insert("k5", {0, 0, 0}));
}

TEST(ArchiveDirectoryTest, TheHashIsKeyedPerDirectoryAndTheContentsDoNotDependOnIt) {
  // Names chosen against a hash anyone can compute would all share one
  // probe run; with a key of its own per directory nobody can choose them.
  ArchiveDirectory a, b;
  for (std::uint32_t i = 0; i < 5000; ++i) {
    const std::string name = "cg\\ev" + std::to_string(i) + ".png";
    a.AddToBatch(name, {0, i, 1});
    b.AddToBatch(name, {0, i, 1});
  }
  a.CommitBatch();
  b.CommitBatch();
  int movedHomes = 0;
  for (std::uint32_t i = 0; i < 5000; ++i) {
    const std::string name = "cg\\ev" + std::to_string(i) + ".png";
    ASSERT_NE(a.Find(name), nullptr);
    ASSERT_NE(b.Find(name), nullptr);
    EXPECT_EQ(a.Find(name)->offset, i);
    EXPECT_EQ(b.Find(name)->offset, i);
    movedHomes += a.HomeSlot(name) != b.HomeSlot(name);
  }
  EXPECT_GT(movedHomes, 4000);
}

TEST(ArchiveDirectoryTest, EmptyDirectoryFindsNothing) {
  ArchiveDirectory dir;
  dir.CommitBatch();
  EXPECT_EQ(dir.Find("a"), nullptr);
}

}  // namespace
}  // namespace serenade::archive
