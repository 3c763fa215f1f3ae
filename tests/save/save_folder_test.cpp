// Where saves live, over scratch folders.
#include "save/save_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"
#include "support/scratch_dir.h"

namespace serenade::save {
namespace {

// Each test gets a fresh scratch folder holding a game folder named My Game; that name reappears
// in the user data paths below.
class SaveFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = dir_.str() + "/My Game";
    // If the game folder cannot be made, SetUp stops the test before it runs.
    ASSERT_TRUE(platform::MakeDirectories(game_));
  }
  // Stands in for a game installed read-only: the game folder and anything
  // below it may not be written.
  SaveFolderInputs ReadOnlyGame() const {
    // The fields are the game folder, an empty override, XDG_DATA_HOME, HOME and a writability
    // test; with nullptr the real folder check is used, as the chmod test shows.
    SaveFolderInputs in{game_, "", dir_.str() + "/xdg", dir_.str() + "/home", nullptr};
    const std::string game = game_;
    // Any path that starts with the game folder counts as not writable; rfind from position 0
    // checks only for that prefix.
    in.isWritable = [game](const std::string& folder) {
      return folder.rfind(game, 0) != 0 && platform::IsWritableDirectory(folder);
    };
    return in;
  }
  serenade::testing::ScratchDir dir_;
  std::string game_;
};

// A writable game folder has its savedata subfolder created and chosen, and the user data folder
// is never made.
TEST_F(SaveFolderTest, AWritableGameFolderKeepsItsOwnSavedata) {
  std::string error;
  const auto folder = ChooseSaveFolder({game_, "", dir_.str() + "/xdg", dir_.str() + "/home", nullptr}, &error);
  ASSERT_TRUE(folder) << error;
  EXPECT_EQ(folder->path, game_ + "/savedata");
  EXPECT_EQ(folder->source, SaveFolderSource::GameFolder);
  EXPECT_TRUE(platform::IsDirectory(game_ + "/savedata"));
  EXPECT_FALSE(platform::IsDirectory(dir_.str() + "/xdg"));
}

// With the game read-only, saves go to XDG_DATA_HOME/serenade/<game folder name>/savedata. If
// XDG_DATA_HOME is unset, empty or relative, HOME/.local/share is used instead, and the folder is
// created.
TEST_F(SaveFolderTest, AReadOnlyGameSavesUnderTheUsersDataFolder) {
  std::string error;
  const struct {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected;
  } cases[] = {
      {dir_.str() + "/xdg", dir_.str() + "/home", dir_.str() + "/xdg/serenade/My Game/savedata"},
      // Unset, empty or relative XDG_DATA_HOME: ~/.local/share.
      {std::nullopt, dir_.str() + "/home", dir_.str() + "/home/.local/share/serenade/My Game/savedata"},
      {"", dir_.str() + "/home", dir_.str() + "/home/.local/share/serenade/My Game/savedata"},
      {"relative/xdg", dir_.str() + "/home", dir_.str() + "/home/.local/share/serenade/My Game/savedata"},
  };
  for (const auto& c : cases) {
    SaveFolderInputs in = ReadOnlyGame();
    in.xdgDataHome = c.xdg;
    in.home = c.home;
    const auto folder = ChooseSaveFolder(in, &error);
    ASSERT_TRUE(folder) << error;
    EXPECT_EQ(folder->path, c.expected);
    EXPECT_EQ(folder->source, SaveFolderSource::UserData);
    EXPECT_TRUE(platform::IsDirectory(c.expected));
  }
  EXPECT_FALSE(platform::IsDirectory(game_ + "/savedata"));

  // The game folder named with "." and a trailing slash still gives its name.
  const std::string previous = platform::CurrentDirectory();
  ASSERT_TRUE(platform::ChangeDirectory(game_));
  SaveFolderInputs in = ReadOnlyGame();
  in.gameDir = "./";
  // Only absolute paths can pass, so the game folder, checked as "./", counts as read-only, while
  // the absolute XDG path stays writable.
  in.isWritable = [](const std::string& folder) {
    return folder[0] == '/' && platform::IsWritableDirectory(folder);
  };
  const auto dotFolder = ChooseSaveFolder(in, &error);
  // The working folder is put back before the ASSERT, so a failure cannot leave later tests inside
  // the game folder.
  platform::ChangeDirectory(previous);
  ASSERT_TRUE(dotFolder) << error;
  EXPECT_EQ(dotFolder->path, dir_.str() + "/xdg/serenade/My Game/savedata");
}

// A savedata folder that is itself writable is used even though the game folder above it is not.
TEST_F(SaveFolderTest, AWritableSavedataInAReadOnlyGameIsStillUsed) {
  ASSERT_TRUE(platform::MakeDirectory(game_ + "/savedata"));
  SaveFolderInputs in = ReadOnlyGame();
  const std::string saves = game_ + "/savedata";
  in.isWritable = [saves](const std::string& folder) { return folder == saves; };
  std::string error;
  const auto folder = ChooseSaveFolder(in, &error);
  ASSERT_TRUE(folder) << error;
  EXPECT_EQ(folder->path, saves);
}

// An override folder is created and used as given, and the game's savedata folder is then never
// made.
TEST_F(SaveFolderTest, TheCommandLineFolderOverridesBoth) {
  std::string error;
  SaveFolderInputs in{game_, dir_.str() + "/mine/saves", dir_.str() + "/xdg", dir_.str() + "/home", nullptr};
  const auto folder = ChooseSaveFolder(in, &error);
  ASSERT_TRUE(folder) << error;
  EXPECT_EQ(folder->path, dir_.str() + "/mine/saves");
  EXPECT_EQ(folder->source, SaveFolderSource::Override);
  EXPECT_TRUE(platform::IsDirectory(dir_.str() + "/mine/saves"));
  EXPECT_FALSE(platform::IsDirectory(game_ + "/savedata"));

  // A folder that cannot be made is an error, not a silent fallback.
  in.overrideDir = dir_.Write("a-file", "x") + "/saves";
  EXPECT_FALSE(ChooseSaveFolder(in, &error));
  EXPECT_NE(error.find("a-file/saves"), std::string::npos);
}

// With the game read-only and neither XDG_DATA_HOME nor HOME given, there is nowhere to save, and
// the error says the game is read-only.
TEST_F(SaveFolderTest, NoPlaceAtAllIsAnError) {
  SaveFolderInputs in = ReadOnlyGame();
  in.xdgDataHome.reset();
  in.home.reset();
  std::string error;
  EXPECT_FALSE(ChooseSaveFolder(in, &error));
  EXPECT_NE(error.find("read-only"), std::string::npos);
}

// Without the stand-in: a folder whose mode forbids writing, for a user the
// mode binds (the superuser writes anywhere).
TEST_F(SaveFolderTest, AFolderModeThatForbidsWritingIsHonoured) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write into any folder";
  // Mode 0555 lets the folder be read and entered but not written.
  ASSERT_EQ(::chmod(game_.c_str(), 0555), 0);
  std::string error;
  // HOME is left unset, so XDG_DATA_HOME alone decides where the user data folder goes.
  const auto folder = ChooseSaveFolder({game_, "", dir_.str() + "/xdg", std::nullopt, nullptr}, &error);
  ::chmod(game_.c_str(), 0755);
  ASSERT_TRUE(folder) << error;
  EXPECT_EQ(folder->source, SaveFolderSource::UserData);
}

}  // namespace
}  // namespace serenade::save
