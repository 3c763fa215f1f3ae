#include "app/command_line.h"

#include "archive/scramble.h"

namespace serenade::app {

const char* CommandLineHelp() {
  return "usage: serenade [options]\n"
         "Runs the game in the current folder, or in the one given by --game.\n"
         "\n"
         "options:\n"
         "  --game DIR            the game folder (holds the *.pkg packages)\n"
         "  --scramble-mask N     the packages' scramble mask (decimal or 0x...);\n"
         "                        overrides scramble_mask in the game's serenade.cfg\n"
         "  --trace FILE          append the debug trace to FILE as well as stderr\n"
         "  --headless            open no window and no message box\n"
         "  --version             print the version and exit\n"
         "  --help                print this text and exit\n";
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string* error) {
  CommandLine cl;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](const char* option) -> const std::string* {
      if (i + 1 >= args.size()) {
        *error = std::string(option) + " needs a value";
        return nullptr;
      }
      return &args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      cl.help = true;
    } else if (arg == "--version") {
      cl.version = true;
    } else if (arg == "--headless") {
      cl.headless = true;
    } else if (arg == "--game") {
      const std::string* v = value("--game");
      if (!v) return std::nullopt;
      cl.gameDir = *v;
    } else if (arg == "--trace") {
      const std::string* v = value("--trace");
      if (!v) return std::nullopt;
      cl.traceFile = *v;
    } else if (arg == "--scramble-mask") {
      const std::string* v = value("--scramble-mask");
      if (!v) return std::nullopt;
      cl.scrambleMask = archive::ParseScrambleMask(*v);
      if (!cl.scrambleMask) {
        *error = "--scramble-mask: '" + *v + "' is not a 32-bit number";
        return std::nullopt;
      }
    } else {
      *error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
  }
  return cl;
}

}  // namespace serenade::app
