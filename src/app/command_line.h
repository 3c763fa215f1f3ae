#pragma once
// The engine's command line. A game runs from its folder with no options;
// the options serve players of ports, authors and the automated tests.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/automation.h"

namespace serenade::app {

struct CommandLine {
  std::string gameDir = ".";                    // GAME_DIR (or --game DIR)
  std::optional<std::uint32_t> scrambleMask;    // --pkg-mask HEX (or --scramble-mask N)
  std::optional<std::uint32_t> saveScramble;    // --save-scramble N
  std::string saveDir;                          // --save-dir DIR
  std::string traceFile;                        // --trace FILE
  bool headless = false;                        // --headless
  bool drawEveryFrame = false;                  // --draw-every-frame
  bool help = false;                            // --help
  bool version = false;                         // --version
  bool fullscreen = false;                      // --fullscreen
  bool luaFullLibrary = false;                  // --lua-full-library
  int width = 0, height = 0;                    // --size WxH (0: ask)
  int frames = 0;                               // --frames N (0: until quit)
  std::optional<int> fixedStepMs;               // --fixed-step MS
  std::optional<std::uint32_t> seed;            // --seed N
  std::string inputFile;                        // --input FILE
  std::vector<CaptureRequest> captures;         // --capture FRAME:FILE.png
  std::string dumpStateFile;                    // --dump-state FILE
  std::vector<CaptureRequest> dumps;            // --dump-at FRAME:FILE.json
  bool sandbox = false;                         // --scene sandbox (--scene title is the default)

  // The step the frame clock advances by: --fixed-step, else 17 when
  // headless, else 0 (the real clock).
  int EffectiveFixedStep() const { return fixedStepMs ? *fixedStepMs : (headless ? 17 : 0); }
  bool automated() const {
    return headless || frames > 0 || fixedStepMs || !inputFile.empty() || !captures.empty() || !dumps.empty();
  }
};

// Parses argv; on a bad option returns nullopt and sets `error`.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string* error);

const char* CommandLineHelp();

}  // namespace serenade::app
