// Replacing a file atomically: the new contents or the old, never a part.
#include "platform/file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/scratch_dir.h"

namespace serenade::platform {
namespace {

std::string Contents(const std::string& path) {
  const auto bytes = ReadWholeFile(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
}

std::size_t FilesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(ReplaceFile, ReplacesTheWholeFileAndLeavesNothingBeside) {
  serenade::testing::ScratchDir dir;
  const std::string path = dir.Write("f.d", "old contents that are longer");
  for (FileSync sync : {FileSync::Durable, FileSync::None}) {
    ASSERT_TRUE(ReplaceFile(path, "new", 3, sync));
    EXPECT_EQ(Contents(path), "new");
    EXPECT_EQ(FilesIn(dir.path()), 1u);
  }
  ASSERT_TRUE(ReplaceFile(dir.str() + "/fresh.d", "", 0));
  EXPECT_EQ(Contents(dir.str() + "/fresh.d"), "");
}

TEST(ReplaceFile, AFailedWriteKeepsTheOldFile) {
  serenade::testing::ScratchDir dir;
  EXPECT_FALSE(ReplaceFile(dir.str() + "/no/such/folder/f.d", "x", 1));

  // A full disk, as a file size limit: the write fails half way.
  const std::string path = dir.Write("f.d", "old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string big(100000, 'n');
    ::_exit(ReplaceFile(path, big.data(), big.size()) ? 1 : 0);
  }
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
  EXPECT_EQ(CanonicalPath(dir.str() + "/./file"), std::filesystem::canonical(dir.path() / "file").string());
  EXPECT_FALSE(CanonicalPath(dir.str() + "/missing"));
}

}  // namespace
}  // namespace serenade::platform
