#pragma once
// The start-up steps that prepare the game's files: the save folder and
// its scramble word, the package scramble mask, the package directory and
// the loose-file index.
#include <cstdint>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "archive/archive.h"

namespace serenade::app {

// The mask to read packages with: the command line's, else the game
// folder's settings file's, else the build's default. nullopt (with
// `error`) when the settings file names an invalid one.
std::optional<std::uint32_t> ResolveScrambleMask(const CommandLine& cl, const std::string& gameDir,
                                                 std::string* error);

// The word to read and write record files (saves, the system data) with:
// the command line's, else the game folder's settings file's
// (save_scramble), else the build's default. nullopt (with `error`) when
// the settings file names an invalid one.
std::optional<std::uint32_t> ResolveSaveScramble(const CommandLine& cl, const std::string& gameDir,
                                                 std::string* error);

// The folder saves live in (save/save_folder.h), created when missing:
// --save-dir (relative to `startDir`), else "savedata" in `gameDir` when it
// can be written, else the user's data folder. nullopt (with `error`) when
// none can be used.
std::optional<std::string> ChooseSaveFolderFor(const CommandLine& cl, const std::string& gameDir,
                                               const std::string& startDir, std::string* error);

// Whether the game folder's serenade.cfg says "lua_full_library = true".
// It is not obeyed (a game must not lift its own sandbox; the switch is
// --lua-full-library), only traced, so a porter learns where it moved.
bool SettingsFileAsksForFullLua(const std::string& gameDir);

// The message box text for a package that cannot be used.
const char* PackageFailureMessage(archive::PackageError error);

// Opens the packages and scans the loose files of the current folder. On
// failure shows the message box and returns false.
bool OpenGameFiles(archive::C_Archive& archive);

}  // namespace serenade::app
