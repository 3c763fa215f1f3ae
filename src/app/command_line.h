#pragma once
// The engine's command line. A game runs from its folder with no options;
// the options serve porters, authors and the automated tests.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace serenade::app {

struct CommandLine {
  std::string gameDir = ".";                    // --game DIR
  std::optional<std::uint32_t> scrambleMask;    // --scramble-mask N
  std::string traceFile;                        // --trace FILE
  bool headless = false;                        // --headless
  bool help = false;                            // --help
  bool version = false;                         // --version
};

// Parses argv; on a bad option returns nullopt and sets `error`.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string* error);

const char* CommandLineHelp();

}  // namespace serenade::app
