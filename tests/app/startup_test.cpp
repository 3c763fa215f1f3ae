/*
 * Tests the startup helpers that open the game's packages and loose patch files, choose the
 * scramble mask and save scramble word, choose and create the save folder, and detect the full Lua
 * library setting. The fixture turns on headless mode and makes a scratch folder the current
 * directory for each test. TearDown restores the earlier directory. This is why the "." passed to
 * each resolver reads the serenade.cfg that the test itself wrote. Each test writes the files it
 * needs before it calls the code under test.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/message_box.h"
#include "save/record_file.h"
#include "support/package_builder.h"
#include "support/scratch_dir.h"

namespace serenade::app {
namespace {

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetHeadless(true);
    // The old directory is saved before the change so that TearDown can return to it; the ASSERT
    // stops the test if the change fails, so relative paths never resolve against the wrong
    // folder.
    previous_ = platform::CurrentDirectory();
    ASSERT_TRUE(platform::ChangeDirectory(dir_.str()));
  }
  void TearDown() override { platform::ChangeDirectory(previous_); }
  serenade::testing::ScratchDir dir_;
  std::string previous_;
};

TEST_F(StartupTest, OpensTheGameFiles) {
  // The package is built with the same value the archive is given on the next lines; a package
  // built with any other mask fails its size check when it is opened.
  dir_.Write("data.pkg", serenade::testing::BuildPackage({{"globalData.lua", "x = 1"}}, 77));
  dir_.Write("patch/extra.lua", "y = 2");
  archive::C_Archive files(77);
  ASSERT_TRUE(OpenGameFiles(files));
  EXPECT_TRUE(files.FindEntry("globalData.lua"));
  // A file under patch/ is found in the loose index by its bare name, not through FindEntry.
  EXPECT_NE(files.looseIndex().Find("extra.lua"), nullptr);
}

TEST_F(StartupTest, ADamagedPackageFailsWithTheChecksumMessage) {
  std::string image = serenade::testing::BuildPackage({{"a", "aaaaa"}}, 77);
  // Dropping the last byte leaves the file one byte shorter than its size word says. The package
  // check reports that as SizeMismatch, and the expectation below checks the message shown for
  // that error.
  image.pop_back();
  dir_.Write("data.pkg", image);
  archive::C_Archive files(77);
  EXPECT_FALSE(OpenGameFiles(files));
  EXPECT_STREQ(PackageFailureMessage(archive::PackageError::SizeMismatch), "アーカイブのチェックサムが不正");
}

TEST_F(StartupTest, TheMaskComesFromTheCommandLineThenTheSettingsFile) {
  CommandLine cl;
  std::string error;
  // The precedence runs in this order: with no option and no settings file, the default is used; a
  // settings line overrides the default; the command line overrides the file; an unparsable value
  // gives an empty result and an error naming the file.
  EXPECT_EQ(ResolveScrambleMask(cl, ".", &error), archive::kDefaultScrambleMask);
  dir_.Write("serenade.cfg", "scramble_mask = 0x00ABCDEF\n");
  EXPECT_EQ(ResolveScrambleMask(cl, ".", &error), 0x00ABCDEFu);
  cl.scrambleMask = 5;
  EXPECT_EQ(ResolveScrambleMask(cl, ".", &error), 5u);
  // Clearing the option makes the resolver read the settings file again.
  cl.scrambleMask.reset();
  dir_.Write("serenade.cfg", "scramble_mask = nope\n");
  EXPECT_FALSE(ResolveScrambleMask(cl, ".", &error));
  EXPECT_NE(error.find("serenade.cfg"), std::string::npos);
}

TEST_F(StartupTest, SavesGoToTheGameFolderOrTheFolderNamed) {
  CommandLine cl;
  std::string error;
  // With no save folder given, saves go to savedata under the game folder, and that folder is
  // created.
  EXPECT_EQ(ChooseSaveFolderFor(cl, dir_.str(), "/unused", &error), dir_.str() + "/savedata");
  EXPECT_TRUE(platform::IsDirectory("savedata"));
  // A relative --save-dir is taken from the folder the engine started in.
  cl.saveDir = "elsewhere/saves";
  EXPECT_EQ(ChooseSaveFolderFor(cl, dir_.str(), dir_.str() + "/start", &error), dir_.str() + "/start/elsewhere/saves");
  EXPECT_TRUE(platform::IsDirectory(dir_.str() + "/start/elsewhere/saves"));
  // The requested path runs through a regular file, so the folder cannot be created; the result is
  // empty and the error says so.
  cl.saveDir = dir_.Write("a-file", "x") + "/saves";
  EXPECT_FALSE(ChooseSaveFolderFor(cl, dir_.str(), "/", &error));
  EXPECT_NE(error.find("cannot be created"), std::string::npos);
}

TEST_F(StartupTest, TheSaveWordComesFromTheCommandLineThenTheSettingsFile) {
  CommandLine cl;
  std::string error;
  EXPECT_EQ(ResolveSaveScramble(cl, ".", &error), save::kDefaultRecordScramble);
  // Both keys are in one file, and the check shows that reading save_scramble leaves scramble_mask
  // readable.
  dir_.Write("serenade.cfg", "scramble_mask = 0x00ABCDEF\nsave_scramble = 1234\n");
  EXPECT_EQ(ResolveSaveScramble(cl, ".", &error), 1234u);
  EXPECT_EQ(ResolveScrambleMask(cl, ".", &error), 0x00ABCDEFu);
  cl.saveScramble = 7;
  EXPECT_EQ(ResolveSaveScramble(cl, ".", &error), 7u);
  cl.saveScramble.reset();
  // A negative value is refused, and the error names the key.
  dir_.Write("serenade.cfg", "save_scramble = -1\n");
  EXPECT_FALSE(ResolveSaveScramble(cl, ".", &error));
  EXPECT_NE(error.find("save_scramble"), std::string::npos);
}

TEST_F(StartupTest, ALuaFullLibraryLineInTheSettingsFileIsRecognisedForItsTraceLine) {
  struct Case {
    const char* file;  // null: no settings file
    bool full;
  };
  // Only a value of true or 1 asks for the full library. Surrounding spaces, a trailing # comment
  // and a CRLF ending are accepted. A commented-out line and any other value are not, and a later
  // line overrides an earlier one.
  const Case cases[] = {
      {nullptr, false},
      {"scramble_mask = 0x1234\n", false},
      {"lua_full_library = true\n", true},
      {"  lua_full_library=1  # the porter's choice\r\n", true},
      {"lua_full_library = false\n", false},
      {"# lua_full_library = true\n", false},
      {"lua_full_library = yes please\n", false},
      {"lua_full_library = true\nlua_full_library = false\n", false},  // the last one counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(none)");
    // The file is removed first so that one case's settings never carry over into the next case,
    // including the case with no file at all.
    std::filesystem::remove(dir_.path() / "serenade.cfg");
    if (c.file) dir_.Write("serenade.cfg", c.file);
    EXPECT_EQ(SettingsFileAsksForFullLua("."), c.full);
  }
}

}  // namespace
}  // namespace serenade::app
