/*
 * Chooses where saves go, trying three places in order. A non-empty override is created or the
 * call fails; next comes kSaveFolderName inside the game folder; last, a folder under an absolute
 * XDG_DATA_HOME or else HOME/.local/share, named after the game folder's last path part.
 * Writability goes through inputs.isWritable when it is set.
 */
#include "save/save_folder.h"

#include "platform/file.h"
#include "save/record_file.h"

namespace serenade::save {
namespace {

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // Avoids a doubled slash: "/data/" and "/data" both join with "x" to "/data/x".
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The last part of the game folder's absolute path ("game" for "/").
std::string GameFolderName(const std::string& gameDir) {
  std::string path = platform::CanonicalPath(gameDir).value_or(gameDir);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Example: "/" stays "/" through the trimming loop, rfind finds slash 0, substr(1) is empty, so
  // "game" is used.
  if (name.empty() || name == "." || name == "..") name = "game";
  return name;
}

}  // namespace

SaveFolderInputs SaveFolderInputsFromEnvironment(std::string gameDir, std::string overrideDir) {
  return {std::move(gameDir), std::move(overrideDir), platform::EnvironmentVariable("XDG_DATA_HOME"),
          platform::EnvironmentVariable("HOME"), nullptr};
}

std::optional<SaveFolder> ChooseSaveFolder(const SaveFolderInputs& inputs, std::string* error) {
  const auto writable = [&](const std::string& folder) {
    return inputs.isWritable ? inputs.isWritable(folder) : platform::IsWritableDirectory(folder);
  };
  if (!inputs.overrideDir.empty()) {
    if (platform::MakeDirectories(inputs.overrideDir) && writable(inputs.overrideDir))
      return SaveFolder{inputs.overrideDir, SaveFolderSource::Override};
    *error = "the save folder " + inputs.overrideDir + " cannot be created or written";
    return std::nullopt;
  }

  const std::string inGame = Join(inputs.gameDir, kSaveFolderName);
  // When the save folder exists only its writability counts; otherwise MakeDirectory runs only
  // after the game folder proves writable.
  if (platform::IsDirectory(inGame) ? writable(inGame) : writable(inputs.gameDir) && platform::MakeDirectory(inGame))
    return SaveFolder{inGame, SaveFolderSource::GameFolder};

  // XDG: a relative XDG_DATA_HOME is to be ignored.
  std::string base;
  if (inputs.xdgDataHome && !inputs.xdgDataHome->empty() && (*inputs.xdgDataHome)[0] == '/')
    base = *inputs.xdgDataHome;
  else if (inputs.home && !inputs.home->empty())
    base = Join(*inputs.home, ".local/share");
  if (base.empty()) {
    *error = "the game folder is read-only and neither XDG_DATA_HOME nor HOME names a place for saves";
    return std::nullopt;
  }
  // Example: base "/home/p/.local/share" with game folder "/opt/g" gives
  // "/home/p/.local/share/serenade/g/" plus kSaveFolderName.
  const std::string folder = Join(Join(Join(base, "serenade"), GameFolderName(inputs.gameDir)), kSaveFolderName);
  if (platform::MakeDirectories(folder) && writable(folder))
    return SaveFolder{folder, SaveFolderSource::UserData};
  *error = "the game folder is read-only and the save folder " + folder + " cannot be created";
  return std::nullopt;
}

}  // namespace serenade::save
