// serenade-save: shows and checks record files (game saves, the system
// data) from outside the game.
#include <cstdio>
#include <string>
#include <vector>

#include "archive/scramble.h"
#include "platform/debug_output.h"
#include "save/record_check.h"
#include "save/record_file.h"

using namespace serenade;

namespace {

const char* kHelp =
    "usage: serenade-save COMMAND FILE [options]\n"
    "\n"
    "commands:\n"
    "  dump FILE            print the file's records, unscrambled, as UTF-8 text\n"
    "  check FILE           check that the file reads back as the game wrote it\n"
    "\n"
    "options:\n"
    "  --save-scramble N    the scramble word (decimal or 0x...; default: this build's)\n"
    "  -h, --help           print this text\n"
    "\n"
    "Files are gamedataNNN.d and sysdata.d in a game's save folder.\n"
    "Exit status: 0 on success (check: the file is sound), 1 when the file cannot be\n"
    "read or (check) has errors, 2 on a usage error.\n";

// Usage errors print the message and the help text to stderr. The return value 2 is the exit
// status, so callers can return it directly.
int Usage(const std::string& message) {
  std::fprintf(stderr, "serenade-save: %s\n\n%s", message.c_str(), kHelp);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  // The build's scramble word is used unless --save-scramble replaces it.
  std::uint32_t word = save::kDefaultRecordScramble;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (arg == "--save-scramble") {
      // The pre-increment takes the next argument as the value, so the option cannot be the last
      // argument.
      if (++i >= argc) return Usage(arg + " needs a value");
      const auto parsed = archive::ParseScrambleMask(argv[i]);
      if (!parsed) return Usage(std::string("'") + argv[i] + "' is not a 32-bit number");
      word = *parsed;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty()) return Usage("no command given");
  const std::string& command = positional[0];
  // The command is checked before the file count, so "foo a b" reports an unknown command.
  if (command != "dump" && command != "check") return Usage("unknown command " + command);
  if (positional.size() != 2) return Usage(command + " takes exactly one file");
  const std::string& path = positional[1];

  // The reader's own trace lines say why a file is refused.
  platform::SetDebugOutputToStderr(true);
  save::RecordReadStatus status;
  // A null result means the file could not be read. Only a missing file gets a line of its own
  // here.
  const auto text = save::ReadRecordText(path, word, &status);
  if (!text) {
    if (status == save::RecordReadStatus::Missing) std::fprintf(stderr, "error: %s: no such file\n", path.c_str());
    return 1;
  }

  if (command == "dump") {
    // The text is printed before the line-end test, so a file read with the wrong word is still
    // shown, and the exit status is 1.
    const std::string shown = save::RecordTextForDisplay(*text);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    // Record text has CRLF line ends, and their absence is taken as a sign of a foreign file or a
    // wrong word.
    if (text->find("\r\n") == std::string::npos) {
      std::fprintf(stderr, "error: %s: no line ends: not a record file, or scrambled with another word\n",
                   path.c_str());
      return 1;
    }
    return 0;
  }

  // Warnings never change the exit status. Any error makes it 1, and the success line is printed
  // only when there are no errors.
  const save::RecordCheckReport report = save::CheckRecordText(*text);
  for (const auto& w : report.warnings) std::fprintf(stderr, "warning: %s\n", w.c_str());
  for (const auto& e : report.errors) std::fprintf(stderr, "error: %s\n", e.c_str());
  if (!report.ok()) return 1;
  std::printf("%s: ok, %zu records\n", path.c_str(), report.records);
  return 0;
}
