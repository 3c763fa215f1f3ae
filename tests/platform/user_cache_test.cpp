// The user cache folder: where it is, and that an entry is used only when
// it is whole and stored under the key asked for.
#include "platform/user_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/scratch_dir.h"

namespace serenade::platform {
namespace {

// Points the cache folder into a scratch folder for the test's life.
class CacheHome {
 public:
  // dir_ is declared before saved_, so the scratch folder exists before the body runs. The old
  // XDG_CACHE_HOME is saved, and the cache root then points at scratch/cache.
  CacheHome() {
    if (const char* old = std::getenv("XDG_CACHE_HOME")) saved_ = old;
    setenv("XDG_CACHE_HOME", (dir_.str() + "/cache").c_str(), 1);
  }
  // An old value that was unset, or set but empty, ends up unset rather than restored.
  ~CacheHome() {
    if (saved_.empty()) unsetenv("XDG_CACHE_HOME");
    else setenv("XDG_CACHE_HOME", saved_.c_str(), 1);
  }
  // The folder the cache code is expected to use under the scratch root.
  std::string folder() const { return dir_.str() + "/cache/serenade"; }
  // The one entry file written so far.
  std::filesystem::path OnlyFile() const {
    // Returns the last path the directory iteration yields, or an empty path if the folder has no
    // entries. It is only meaningful while exactly one entry has been written.
    std::filesystem::path found;
    for (const auto& e : std::filesystem::directory_iterator(folder())) found = e.path();
    return found;
  }

 private:
  testing::ScratchDir dir_;
  std::string saved_;
};

// Includes 250 and 0, so that bytes above 127 and zero bytes must both survive a write and read.
const std::vector<std::uint8_t> kBlob = {1, 2, 3, 4, 5, 250, 0, 7};

// The cache root comes from XDG_CACHE_HOME when that is set. With it unset, the expected folder is
// $HOME/.cache/serenade when HOME starts with '/', and an empty string otherwise.
TEST(UserCache, TheFolderFollowsXdgThenHome) {
  CacheHome home;
  EXPECT_EQ(UserCacheFolder(), home.folder());
  const std::string xdg = std::getenv("XDG_CACHE_HOME");
  unsetenv("XDG_CACHE_HOME");
  const char* user = std::getenv("HOME");
  const std::string fromHome = user && user[0] == '/' ? std::string(user) + "/.cache/serenade" : std::string();
  EXPECT_EQ(UserCacheFolder(), fromHome);
  setenv("XDG_CACHE_HOME", "relative/path", 1);  // not absolute: ignored, as the convention says
  EXPECT_EQ(UserCacheFolder(), fromHome);
  // Puts the scratch value back before home's destructor restores the value from before the test.
  setenv("XDG_CACHE_HOME", xdg.c_str(), 1);
}

// A hit needs both the kind ("program") and the full key string to match. Changing either one
// gives a miss.
TEST(UserCache, AnEntryComesBackOnlyUnderItsOwnKey) {
  CacheHome home;
  EXPECT_FALSE(ReadCacheEntry("program", "driver A|source 1"));
  ASSERT_TRUE(WriteCacheEntry("program", "driver A|source 1", kBlob.data(), kBlob.size()));
  EXPECT_EQ(ReadCacheEntry("program", "driver A|source 1"), kBlob);
  EXPECT_FALSE(ReadCacheEntry("program", "driver B|source 1"));
  EXPECT_FALSE(ReadCacheEntry("program", "driver A|source 2"));
  EXPECT_FALSE(ReadCacheEntry("other", "driver A|source 1"));
  // Rewritten in place.
  const std::vector<std::uint8_t> other = {9, 9};
  // Writing the same key again replaces the 8-byte blob with the 2-byte one.
  ASSERT_TRUE(WriteCacheEntry("program", "driver A|source 1", other.data(), other.size()));
  EXPECT_EQ(ReadCacheEntry("program", "driver A|source 1"), other);
}

// Damage of every kind makes the entry a miss, never a crash or a wrong blob.
TEST(UserCache, ADamagedEntryIsAMiss) {
  struct Case {
    const char* name;
    void (*damage)(std::vector<char>& bytes);
  };
  // The offsets follow the stored layout, where 17 is the length of the key "driver A|source 1".
  // Each change leaves the file readable as bytes but no longer a whole entry for that key.
  const Case cases[] = {
      {"cut in the blob", [](std::vector<char>& b) { b.resize(b.size() - 10); }},
      {"cut in the header", [](std::vector<char>& b) { b.resize(12); }},
      {"empty", [](std::vector<char>& b) { b.clear(); }},
      {"a blob byte changed", [](std::vector<char>& b) { b[b.size() - 12] ^= 0x40; }},
      {"another magic", [](std::vector<char>& b) { b[0] = 'X'; }},
      {"a key length past the end", [](std::vector<char>& b) { b[15] = 0x7F; }},
      {"a blob length past the end", [](std::vector<char>& b) { b[8 + 8 + 17 + 6] = 0x10; }},
      {"bytes after the checksum", [](std::vector<char>& b) { b.push_back(0); }},
  };
  // Each case gets its own CacheHome, so the folder holds just the one file that OnlyFile returns.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CacheHome home;
    ASSERT_TRUE(WriteCacheEntry("program", "driver A|source 1", kBlob.data(), kBlob.size()));
    const std::filesystem::path file = home.OnlyFile();
    std::vector<char> bytes;
    {
      std::ifstream in(file, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    c.damage(bytes);
    {
      // trunc discards the old contents, so a shortened copy does not keep the original tail.
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_FALSE(ReadCacheEntry("program", "driver A|source 1"));
  }
}

// XDG_CACHE_HOME names a regular file, so no cache folder can be created under it. Writing must
// just return false and reading must miss.
TEST(UserCache, AFolderThatCannotBeMadeIsNoFailureOfTheCaller) {
  testing::ScratchDir dir;
  const std::string blocker = dir.str() + "/file";
  // The temporary stream writes "x" and closes at the end of the statement, before the cache is
  // used.
  std::ofstream(blocker) << "x";
  const char* old = std::getenv("XDG_CACHE_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CACHE_HOME", blocker.c_str(), 1);  // a file where the folder's parent should be
  EXPECT_FALSE(WriteCacheEntry("program", "k", kBlob.data(), kBlob.size()));
  EXPECT_FALSE(ReadCacheEntry("program", "k"));
  if (saved.empty()) unsetenv("XDG_CACHE_HOME");
  else setenv("XDG_CACHE_HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace serenade::platform
