// Files open only when they are regular files, and never wait: a named pipe
// with no writer is refused at once instead of blocking the engine.
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/scratch_dir.h"

namespace serenade::platform {
namespace {

TEST(ReadOnlyFile, OnlyRegularFilesOpenAndAPipeNeverBlocks) {
  testing::ScratchDir dir;
  const std::string file = dir.Write("a.png", "bytes");
  const std::string pipe = dir.str() + "/b.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path() / "c.png");
  std::filesystem::create_symlink(file, dir.path() / "d.png");
  std::filesystem::create_symlink(pipe, dir.path() / "e.png");

  EXPECT_TRUE(ReadOnlyFile::Open(file));
  EXPECT_TRUE(ReadOnlyFile::Open(dir.str() + "/d.png"));  // a link to a file
  for (const char* name : {"b.png", "c.png", "e.png", "missing.png"}) {
    SCOPED_TRACE(name);
    // Without O_NONBLOCK the pipe's open would wait for a writer forever.
    EXPECT_FALSE(ReadOnlyFile::Open(dir.str() + "/" + name));
    EXPECT_FALSE(ReadWholeFile(dir.str() + "/" + name));
  }

  const auto entries = ListDirectory(dir.str());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 5u);
  const bool expected[][2] = {{false, true}, {false, false}, {true, false}, {false, true}, {false, false}};
  for (std::size_t i = 0; i < entries->size(); ++i) {
    SCOPED_TRACE((*entries)[i].name);
    EXPECT_EQ((*entries)[i].isDirectory, expected[i][0]);
    EXPECT_EQ((*entries)[i].isRegular, expected[i][1]);
  }
}

TEST(Paths, InsideAFolderMeansBelowIt) {
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  };
  const Case cases[] = {
      {"/game/a.lua", "/game", true},        {"/game", "/game", true},
      {"/game/sub/b", "/game", true},        {"/game2/a.lua", "/game", false},
      {"/gam", "/game", false},              {"/etc/passwd", "/game", false},
      {"/anything", "/", true},              {"/game/a", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsInsideFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;

  testing::ScratchDir dir;
  dir.Write("game/a.lua", "x");
  std::filesystem::create_symlink("../outside", dir.path() / "game" / "link");
  dir.Write("outside", "y");
  const std::string game = *CanonicalPath(dir.str() + "/game");
  EXPECT_TRUE(IsInsideFolder(*CanonicalPath(dir.str() + "/game/../game/a.lua"), game));
  EXPECT_FALSE(IsInsideFolder(*CanonicalPath(dir.str() + "/game/link"), game));  // the link leads out
  EXPECT_FALSE(CanonicalPath(dir.str() + "/game/missing"));
}

}  // namespace
}  // namespace serenade::platform
