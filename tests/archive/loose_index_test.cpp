#include "archive/loose_index.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/scratch_dir.h"
#include "support/trace_lines.h"

namespace serenade::archive {
namespace {

struct Offer {
  const char* folder;  // relative to the game folder, "\"-separated
  const char* label;   // stands for the host path
};

struct Case {
  const char* what;
  std::vector<Offer> offers;  // in scan order, all for the name "a.png"
  const char* winner;
};

TEST(LooseIndexTest, PrecedenceRules) {
  const Case cases[] = {
      {"patch2 beats patch1 scanned first", {{"patch1", "p1"}, {"patch2", "p2"}}, "p2"},
      {"patch2 beats patch1 scanned last", {{"patch2", "p2"}, {"patch1", "p1"}}, "p2"},
      {"a patch file beats an ordinary one found before", {{"data", "d"}, {"patch", "p"}}, "p"},
      {"an ordinary file found after a patch replaces it", {{"patch", "p"}, {"data", "d"}}, "d"},
      {"between ordinary folders the last wins", {{"one", "1"}, {"two", "2"}}, "2"},
      {"a deeper path under the same patch folder compares greater",
       {{"patch\\a", "pa"}, {"patch", "p"}}, "pa"},
      {"patch inside a folder name counts", {{"data", "d"}, {"mods\\mypatch", "m"}}, "m"},
  };
  for (const Case& c : cases) {
    LooseIndex index;
    for (const Offer& o : c.offers) index.Offer("a.png", o.folder, o.label);
    ASSERT_NE(index.Find("a.png"), nullptr) << c.what;
    EXPECT_EQ(index.Find("a.png")->hostPath, c.winner) << c.what;
  }
}

TEST(LooseIndexTest, LinkLoopsEndAndOnlyRegularFilesAreIndexed) {
  testing::ScratchDir dir;
  const std::filesystem::path game = dir.path() / "game";
  dir.Write("game/a.png", "a");
  dir.Write("game/sub/b.png", "b");
  // Two links to the folder itself, one back to its parent and one to a
  // folder scanned anyway: without remembering folders the scan never ends.
  std::filesystem::create_directory_symlink(".", game / "loop1");
  std::filesystem::create_directory_symlink(".", game / "loop2");
  std::filesystem::create_directory_symlink("..", game / "sub" / "back");
  std::filesystem::create_directory_symlink("sub", game / "linked_sub");
  ASSERT_EQ(::mkfifo((game / "pipe.png").c_str(), 0600), 0);
  std::filesystem::create_symlink("missing.png", game / "dangling.png");

  testing::TraceLines trace;
  LooseIndex index;
  index.Scan(game.string());
  EXPECT_EQ(index.size(), 2u);
  EXPECT_NE(index.Find("a.png"), nullptr);
  ASSERT_NE(index.Find("b.png"), nullptr);
  EXPECT_EQ(index.Find("pipe.png"), nullptr);
  EXPECT_EQ(index.Find("dangling.png"), nullptr);
  // Each folder was entered once; each link back was traced and left.
  EXPECT_EQ(trace.With({"[DIR]", "not entered again"}).size(), 4u);
  EXPECT_EQ(trace.With({"pipe.png", "neither a file nor a folder"}).size(), 1u);
}

TEST(LooseIndexTest, ScanSkipsTheSpecialFoldersAndFiles) {
  serenade::testing::ScratchDir dir;
  for (const char* f : {"keep/a.txt", "_private/b.txt", ".git/c.txt", "Debug/d.txt", "Release/e.txt",
                        "savedata/f.txt", "keep/_g.txt", "keep/desktop.ini", "keep/日本.txt"}) {
    dir.Write(f, "x");
  }
  LooseIndex index;
  index.Scan(dir.str());
  EXPECT_NE(index.Find("a.txt"), nullptr);
  EXPECT_NE(index.Find("\x93\xFA\x96\x7B.txt"), nullptr);  // 日本.txt, named in Shift-JIS
  for (const char* skipped : {"b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "_g.txt", "desktop.ini"}) {
    EXPECT_EQ(index.Find(skipped), nullptr) << skipped;
  }
  EXPECT_EQ(index.size(), 2u);
}

TEST(LooseIndexTest, TheGameFoldersOwnPathDoesNotCount) {
  // A game installed below ".../dispatch/" behaves like anywhere else.
  serenade::testing::ScratchDir dir;
  // Scan order: the folder "a" comes before the file "x.png". Were the
  // installation path counted, every folder would be a patch folder and the
  // root's copy would lose to a\x.png; as ordinary folders, the last found wins.
  dir.Write("dispatch/game/a/x.png", "in a");
  dir.Write("dispatch/game/x.png", "in root");
  LooseIndex index;
  index.Scan(dir.str() + "/dispatch/game");
  ASSERT_NE(index.Find("x.png"), nullptr);
  EXPECT_EQ(index.Find("x.png")->relPath, "x.png");
}

}  // namespace
}  // namespace serenade::archive
