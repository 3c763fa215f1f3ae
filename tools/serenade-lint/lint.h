#pragma once
// serenade-lint: checks every event script and Lua file of a game without
// running it, through the engine's own file layer (packages, then loose
// files), script translation, command table and Lua compiler, so that what
// it reports is what the engine would do.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace serenade::lint {

enum class FindingKind {
  kUnknownCommand,      // no module registers the command
  kUnknownAttribute,    // the command does not read the attribute
  kMissingScript,       // a jump or call to a file the game does not hold
  kMissingLabel,        // ... or to a label its file does not have
  kUnbalancedBlock,     // If/ElseIf/Else/Endif or Loop/EndLoop do not pair up
  kLineTooLong,         // a physical line the engine refuses (the file is not run)
  kFileTooLarge,        // a script the engine refuses
  kLuaLine,             // a Lua line of a script that does not compile
  kLuaFile,             // a Lua file that does not compile
  kUnshownCharacter,    // dialogue the default font cannot show
  kMissingPicture,      // a picture named in a command that the game does not hold
  kMissingSound,        // the same for a sound
  kUnreadable,          // a file listed by the game that cannot be read
};
// The kind as the reports write it ("unknown-command", ...).
const char* KindName(FindingKind kind);

struct Finding {
  std::string file;  // the game's name of the file, UTF-8
  int line = 0;      // 1-based physical line; 0 for the whole file
  FindingKind kind = FindingKind::kUnknownCommand;
  std::string message;  // UTF-8

  bool operator==(const Finding&) const = default;
};

struct Options {
  std::string gameDir;
  std::uint32_t scrambleMask = 0;
  bool hasScrambleMask = false;  // else the build's default
  // The dialogue check needs the default message font; tests and games
  // without fonts installed can leave it out.
  bool checkFont = true;
};

struct Report {
  std::vector<Finding> findings;  // by file, then line
  std::size_t scripts = 0;        // event scripts checked
  std::size_t luaFiles = 0;       // Lua files compiled
  bool fontChecked = false;       // the default font was found and used
  std::string error;              // the game could not be opened (nothing checked)
};

Report LintGame(const Options& options);

// The command line: serenade-lint [--json] [--scramble-mask N] [GAME_DIR].
// Exit status 0 when clean, 1 with findings (or a game that cannot be
// opened), 2 for a usage error.
int LintMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace serenade::lint
