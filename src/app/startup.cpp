/*
 * Settles what start-up needs from the command line and the game folder's settings file, then
 * opens the file layer. Each Resolve function takes the command line's value first, then the
 * settings file's, then the build's default. A settings file that cannot be read counts as having
 * no setting, but one that fails to parse stops with an error. OpenGameFiles opens the packages
 * before it scans the loose files, and it tells the player when that fails.
 */
#include "app/startup.h"

#include "base/trace.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "save/record_file.h"
#include "save/save_folder.h"

namespace serenade::app {

std::optional<std::uint32_t> ResolveScrambleMask(const CommandLine& cl, const std::string& gameDir,
                                                 std::string* error) {
  if (cl.scrambleMask) return cl.scrambleMask;
  const std::string settingsPath = gameDir + "/" + archive::kArchiveSettingsFile;
  if (auto text = platform::ReadWholeFile(settingsPath)) {
    std::string parseError;
    const std::string_view view(reinterpret_cast<const char*>(text->data()), text->size());
    auto mask = archive::ReadScrambleMaskSetting(view, &parseError);
    // A parse error stops here, with the settings path put before the message. A file that cannot
    // be read never reaches this point and falls through to the default below.
    if (!parseError.empty()) {
      *error = settingsPath + ": " + parseError;
      return std::nullopt;
    }
    if (mask) return mask;
  }
  return archive::kDefaultScrambleMask;
}

std::optional<std::uint32_t> ResolveSaveScramble(const CommandLine& cl, const std::string& gameDir,
                                                 std::string* error) {
  if (cl.saveScramble) return cl.saveScramble;
  const std::string settingsPath = gameDir + "/" + archive::kArchiveSettingsFile;
  if (auto text = platform::ReadWholeFile(settingsPath)) {
    std::string parseError;
    const std::string_view view(reinterpret_cast<const char*>(text->data()), text->size());
    auto word = save::ReadRecordScrambleSetting(view, &parseError);
    // Same order as ResolveScrambleMask, but the word comes from the same file's record-scramble
    // setting.
    if (!parseError.empty()) {
      *error = settingsPath + ": " + parseError;
      return std::nullopt;
    }
    if (word) return word;
  }
  return save::kDefaultRecordScramble;
}

std::optional<std::string> ChooseSaveFolderFor(const CommandLine& cl, const std::string& gameDir,
                                               const std::string& startDir, std::string* error) {
  std::string overrideDir = cl.saveDir;
  // A relative --save-dir is taken from the start folder, not the game folder. With startDir
  // "/home/a" and "saves", the override becomes "/home/a/saves"; an absolute or empty value passes
  // unchanged.
  if (!overrideDir.empty() && overrideDir[0] != '/') overrideDir = startDir + "/" + overrideDir;
  const auto folder = save::ChooseSaveFolder(save::SaveFolderInputsFromEnvironment(gameDir, overrideDir), error);
  if (!folder) return std::nullopt;
  return folder->path;
}

bool SettingsFileAsksForFullLua(const std::string& gameDir) {
  const auto text = platform::ReadWholeFile(gameDir + "/" + archive::kArchiveSettingsFile);
  if (!text) return false;
  auto trim = [](std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\r')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
    return v;
  };
  bool full = false;
  std::string_view rest(reinterpret_cast<const char*>(text->data()), text->size());
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    // Text after '#' is dropped first, so "lua_full_library = 1 # on" gives the value "1" and
    // returns true. Each later line with the key overrides earlier ones, and any value other than
    // exactly "true" or "1" (for example "TRUE") sets false.
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || trim(line.substr(0, eq)) != "lua_full_library") continue;
    const std::string_view value = trim(line.substr(eq + 1));
    full = value == "true" || value == "1";
  }
  return full;
}

const char* PackageFailureMessage(archive::PackageError error) {
  switch (error) {
    case archive::PackageError::OpenFailed: return "アーカイブパッケージのオープンに失敗\n終了します";
    case archive::PackageError::ReadFailed: return "空きメモリが足りません。\n終了します";
    // Every other error, TooLarge, Truncated and the rest, shares this text.
    default: return "アーカイブのチェックサムが不正";
  }
}

bool OpenGameFiles(archive::C_Archive& archive) {
  const std::string gameDir = platform::CurrentDirectory();
  const archive::OpenFailure failure = archive.OpenPackages(gameDir);
  if (failure.error != archive::PackageError::None) {
    // On failure the loose files are never scanned. The trace names the package's path, while the
    // box shows only the text chosen by PackageFailureMessage.
    Trace("%s: %s", failure.packagePath.c_str(), archive::PackageErrorText(failure.error));
    platform::ShowMessageBox(PackageFailureMessage(failure.error), "エラー");
    return false;
  }
  archive.ScanLooseFiles(gameDir);
  return true;
}

}  // namespace serenade::app
