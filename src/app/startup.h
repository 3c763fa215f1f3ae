#pragma once
// The start-up steps that prepare the game's files: the save folder, the
// scramble mask, the package directory and the loose-file index.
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

// Whether the game folder's serenade.cfg says "lua_full_library = true":
// the porter's switch back to every standard Lua library for the game's
// scripts (see docs/architecture.md, "What a game folder may do").
bool ReadLuaFullLibrarySetting(const std::string& gameDir);

// The message box text for a package that cannot be used.
const char* PackageFailureMessage(archive::PackageError error);

// Creates "savedata", opens the packages and scans the loose files of the
// current folder. On failure shows the message box and returns false.
bool OpenGameFiles(archive::C_Archive& archive);

}  // namespace serenade::app
