#pragma once
// Where saves live. The game's own folder "savedata" when the game folder
// (or that folder) is writable, as games have always kept them; otherwise,
// for a game installed read-only, $XDG_DATA_HOME/serenade/<game folder
// name>/savedata (~/.local/share when XDG_DATA_HOME is unset or not an
// absolute path). A folder named on the command line overrides both.
#include <functional>
#include <optional>
#include <string>

namespace serenade::save {

struct SaveFolderInputs {
  std::string gameDir;                     // the game folder
  std::string overrideDir;                 // --save-dir; empty when not given
  std::optional<std::string> xdgDataHome;  // $XDG_DATA_HOME
  std::optional<std::string> home;         // $HOME
  // Whether a folder may be written to; platform::IsWritableDirectory when
  // empty (tests stand in for a read-only installation with it, since the
  // superuser may write anywhere).
  std::function<bool(const std::string&)> isWritable;
};

// The inputs with the two variables taken from the environment.
SaveFolderInputs SaveFolderInputsFromEnvironment(std::string gameDir, std::string overrideDir);

enum class SaveFolderSource { Override, GameFolder, UserData };

struct SaveFolder {
  std::string path;
  SaveFolderSource source = SaveFolderSource::GameFolder;
};

// Chooses the folder and creates it (with its parents) when missing.
// nullopt with `error` set when no folder can be used: the one named by
// the override cannot be created, or the game folder is read-only and
// neither variable gives a usable place.
std::optional<SaveFolder> ChooseSaveFolder(const SaveFolderInputs& inputs, std::string* error);

}  // namespace serenade::save
