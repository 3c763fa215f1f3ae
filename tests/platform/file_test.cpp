// Replacing a file atomically: the new contents or the old, never a part.
#include "platform/file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/scratch_dir.h"

namespace serenade::platform {
namespace {

// Gives "<missing>" when ReadWholeFile returns nothing, so a file that is absent never compares
// equal to one that is empty, as the fresh file below is checked to be.
std::string Contents(const std::string& path) {
  const auto bytes = ReadWholeFile(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
}

// Counts every entry in the folder; a count of 1 means the replacement left no temporary file
// beside the target.
std::size_t FilesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(ReplaceFile, ReplacesTheWholeFileAndLeavesNothingBeside) {
  serenade::testing::ScratchDir dir;
  const std::string path = dir.Write("f.d", "old contents that are longer");
  // The old contents are longer than "new", so any leftover tail from an in-place overwrite would
  // show; both sync modes must give the same result.
  for (FileSync sync : {FileSync::Durable, FileSync::None}) {
    ASSERT_TRUE(ReplaceFile(path, "new", 3, sync));
    EXPECT_EQ(Contents(path), "new");
    EXPECT_EQ(FilesIn(dir.path()), 1u);
  }
  // Replacing a path that does not exist yet with zero bytes creates an empty file.
  ASSERT_TRUE(ReplaceFile(dir.str() + "/fresh.d", "", 0));
  EXPECT_EQ(Contents(dir.str() + "/fresh.d"), "");
}

TEST(ReplaceFile, AFailedWriteKeepsTheOldFile) {
  serenade::testing::ScratchDir dir;
  EXPECT_FALSE(ReplaceFile(dir.str() + "/no/such/folder/f.d", "x", 1));

  // A full disk, as a file size limit: the write fails half way.
  const std::string path = dir.Write("f.d", "old");
  // The file size limit is set in a forked child, so it never applies to the test process itself.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // A limit of 4096 bytes against a 100000-byte write makes the write fail part way through.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string big(100000, 'n');
    ::_exit(ReplaceFile(path, big.data(), big.size()) ? 1 : 0);
  }
  // The child exits with 0 only when ReplaceFile reported failure, and 1 when it claimed success.
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reported success";
  EXPECT_EQ(Contents(path), "old");
  EXPECT_EQ(FilesIn(dir.path()), 1u) << "the temporary file was left behind";
}

TEST(FileHelpers, EnvironmentAndFolders) {
  serenade::testing::ScratchDir dir;
  ::setenv("SERENADE_TEST_VARIABLE", "value", 1);
  EXPECT_EQ(EnvironmentVariable("SERENADE_TEST_VARIABLE"), "value");
  ::unsetenv("SERENADE_TEST_VARIABLE");
  EXPECT_FALSE(EnvironmentVariable("SERENADE_TEST_VARIABLE"));

  EXPECT_TRUE(IsWritableDirectory(dir.str()));
  EXPECT_FALSE(IsWritableDirectory(dir.Write("file", "x")));
  EXPECT_FALSE(IsWritableDirectory(dir.str() + "/missing"));
  // The "." step is removed, matching what std::filesystem::canonical gives for the same file.
  EXPECT_EQ(CanonicalPath(dir.str() + "/./file"), std::filesystem::canonical(dir.path() / "file").string());
  EXPECT_FALSE(CanonicalPath(dir.str() + "/missing"));
}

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
  // The pipe, the folder, the link to the pipe and a missing name are all refused.
  for (const char* name : {"b.png", "c.png", "e.png", "missing.png"}) {
    SCOPED_TRACE(name);
    // Without O_NONBLOCK the pipe's open would wait for a writer forever.
    EXPECT_FALSE(ReadOnlyFile::Open(dir.str() + "/" + name));
    EXPECT_FALSE(ReadWholeFile(dir.str() + "/" + name));
  }

  const auto entries = ListDirectory(dir.str());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 5u);
  // Each row is {isDirectory, isRegular} for a to e, so the check relies on ListDirectory giving
  // entries in name order. The link d.png counts as regular, so links are followed.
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
  // "/gam" and "/game2" share a prefix with "/game" and still fall outside it, and an empty folder
  // contains nothing.
  const Case cases[] = {
      {"/game/a.lua", "/game", true},        {"/game", "/game", true},
      {"/game/sub/b", "/game", true},        {"/game2/a.lua", "/game", false},
      {"/gam", "/game", false},              {"/etc/passwd", "/game", false},
      {"/anything", "/", true},              {"/game/a", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsInsideFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;

  testing::ScratchDir dir;
  dir.Write("game/a.lua", "x");
  // The link sits inside game but resolves to a file beside it, outside the folder.
  std::filesystem::create_symlink("../outside", dir.path() / "game" / "link");
  dir.Write("outside", "y");
  // The folder is canonicalised too, so both sides of each check are resolved paths.
  const std::string game = *CanonicalPath(dir.str() + "/game");
  EXPECT_TRUE(IsInsideFolder(*CanonicalPath(dir.str() + "/game/../game/a.lua"), game));
  EXPECT_FALSE(IsInsideFolder(*CanonicalPath(dir.str() + "/game/link"), game));  // the link leads out
  EXPECT_FALSE(CanonicalPath(dir.str() + "/game/missing"));
}

}  // namespace
}  // namespace serenade::platform
