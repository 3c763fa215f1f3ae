/*
 * Turns the engine's argument list into a CommandLine and supplies the help text. ParseCommandLine
 * walks the arguments once. It splits any "--name=value" form, takes each option's value either
 * inline or from the next argument, and checks that value with the local number parsers,
 * archive::ParseScrambleMask or ParseCapture before storing it. The first bad or unknown option
 * ends the walk with nullopt and a message in `error`. A repeated single-valued option replaces
 * the earlier value, while --capture and --dump-at add one request per use.
 */
#include "app/command_line.h"

#include <charconv>

#include "archive/scramble.h"

namespace serenade::app {
namespace {

// Succeeds only when the whole text is one number in `base`. Empty text, text from_chars refuses,
// values beyond T's range and trailing characters all give false: "12ab" stops at 'a', so p is not
// end.
template <typename T>
bool ParseNumber(const std::string& text, T* out, int base = 10) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, *out, base);
  return ec == std::errc() && p == end;
}

// Strips one "0x" or "0X" only when something follows it, then allows at most 8 hex digits.
// "0xFFFFFFFF" gives 0xFFFFFFFF, but "000000001" is refused by its length. A bare "0x" is kept as
// it is and fails at the 'x'.
std::optional<std::uint32_t> ParseHexMask(std::string text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text = text.substr(2);
  std::uint32_t v = 0;
  if (text.size() > 8 || !ParseNumber(text, &v, 16)) return std::nullopt;
  return v;
}

}  // namespace

const char* CommandLineHelp() {
  return "usage: serenade [OPTIONS] [GAME_DIR]\n"
         "Runs the game in GAME_DIR (default: the current folder).\n"
         "\n"
         "options:\n"
         "  --size WxH            the screen size; skips the size dialog\n"
         "  --fullscreen          start in full screen\n"
         "  --lua-full-library    give the game's Lua scripts every standard library\n"
         "                        (only for a game you trust)\n"
         "  --pkg-mask HEX        the packages' scramble mask; overrides scramble_mask\n"
         "                        in the game's serenade.cfg (--scramble-mask N also works)\n"
         "  --save-dir DIR        keep saves and the system data in DIR (default: savedata\n"
         "                        in the game folder, or below $XDG_DATA_HOME/serenade when\n"
         "                        the game folder is read-only)\n"
         "  --save-scramble N     the save files' scramble word (decimal or 0x...);\n"
         "                        overrides save_scramble in the game's serenade.cfg\n"
         "  --trace FILE          append the debug trace to FILE as well as stderr\n"
         "  --version             print the version and exit\n"
         "  --help                print this text and exit\n"
         "\n"
         "automation (tests, benchmarks, script regression runs):\n"
         "  --headless            no window on the desktop, no sound, no dialog, no\n"
         "                        single-instance lock; only frames that are captured\n"
         "                        or read back are drawn\n"
         "  --draw-every-frame    draw every frame of a headless run (comparisons)\n"
         "  --frames N            stop after N frames\n"
         "  --fixed-step MS       every frame lasts exactly MS on the game's clock and\n"
         "                        frames run back to back (default 17 when headless)\n"
         "  --seed N              seed the engine's random numbers\n"
         "  --input FILE          scripted input: lines 'FRAME click X Y', 'FRAME rclick X Y',\n"
         "                        'FRAME move X Y', 'FRAME key NAME', 'FRAME wheel N'\n"
         "                        (pixels of the 1280x720 design screen, top-left origin)\n"
         "  --capture FRAME:FILE.png   save the frame as a picture (repeatable)\n"
         "  --dump-state FILE     write flags, script position, sound and settings as JSON\n"
         "                        at exit\n"
         "  --dump-at FRAME:FILE.json   the same after that frame is drawn (repeatable)\n"
         "  --scene NAME          the first scene: title (the default) or sandbox, which\n"
         "                        starts the game's sandbox script 2dfirst.evt\n"
         "\n"
         "Alt+Enter or F11 toggles full screen; Alt+F4 quits at once.\n";
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string* error) {
  CommandLine cl;
  bool haveDir = false;
  // Starts at 1 because the first entry is the program itself, never a game folder.
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> inlineValue;
    // Only "--" arguments are split, and at their first '=': "--size=800x600" gives "--size" and
    // "800x600". A flag such as "--headless=1" loses its inline value unread, since flags never
    // call value().
    if (arg.rfind("--", 0) == 0) {
      if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
      }
    }
    // Uses the inline value if there is one, even an empty one from "--trace=". Otherwise it
    // consumes the next argument by advancing i, so the loop does not see it again. On the last
    // argument it fails with "needs a value".
    auto value = [&](std::string* out) -> bool {
      if (inlineValue) {
        *out = *inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) {
        *error = arg + " needs a value";
        return false;
      }
      *out = args[++i];
      return true;
    };
    // Sets the message and returns nullopt, which `return bad(...)` turns into an empty
    // optional<CommandLine>.
    auto bad = [&](const std::string& v, const char* what) {
      *error = arg + ": '" + v + "' is not " + what;
      return std::nullopt;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      cl.help = true;
    } else if (arg == "--version") {
      cl.version = true;
    } else if (arg == "--headless") {
      cl.headless = true;
    } else if (arg == "--draw-every-frame") {
      cl.drawEveryFrame = true;
    } else if (arg == "--fullscreen") {
      cl.fullscreen = true;
    } else if (arg == "--lua-full-library") {
      cl.luaFullLibrary = true;
    } else if (arg == "--game") {
      if (!value(&cl.gameDir)) return std::nullopt;
      haveDir = true;
    } else if (arg == "--save-dir") {
      if (!value(&cl.saveDir)) return std::nullopt;
      // An empty folder, from "--save-dir=" or an empty argument, is refused, so a saveDir that
      // was set is never empty.
      if (cl.saveDir.empty()) return bad(cl.saveDir, "a folder");
    } else if (arg == "--save-scramble") {
      if (!value(&v)) return std::nullopt;
      cl.saveScramble = archive::ParseScrambleMask(v);
      if (!cl.saveScramble) return bad(v, "a 32-bit number");
    } else if (arg == "--trace") {
      if (!value(&cl.traceFile)) return std::nullopt;
    } else if (arg == "--pkg-mask") {
      if (!value(&v)) return std::nullopt;
      // --pkg-mask always reads hexadecimal, while --scramble-mask goes through
      // archive::ParseScrambleMask like --save-scramble. Both write scrambleMask, so whichever
      // comes last wins.
      cl.scrambleMask = ParseHexMask(v);
      if (!cl.scrambleMask) return bad(v, "a 32-bit hexadecimal number");
    } else if (arg == "--scramble-mask") {
      if (!value(&v)) return std::nullopt;
      cl.scrambleMask = archive::ParseScrambleMask(v);
      if (!cl.scrambleMask) return bad(v, "a 32-bit number");
    } else if (arg == "--size") {
      if (!value(&v)) return std::nullopt;
      // Splits at the first 'x' or 'X': "800x600" gives 800 and 600. Each side must be a whole
      // decimal number from 16 to 16384, so "800x" or "8x600" is refused.
      const std::size_t x = v.find_first_of("xX");
      if (x == std::string::npos || !ParseNumber(v.substr(0, x), &cl.width) ||
          !ParseNumber(v.substr(x + 1), &cl.height) || cl.width < 16 || cl.height < 16 || cl.width > 16384 ||
          cl.height > 16384)
        return bad(v, "a size WxH between 16 and 16384");
    } else if (arg == "--frames") {
      if (!value(&v)) return std::nullopt;
      // An explicit 0 is refused because 0 in the struct means running until quit.
      if (!ParseNumber(v, &cl.frames) || cl.frames < 1) return bad(v, "a number of frames of 1 or more");
    } else if (arg == "--fixed-step") {
      if (!value(&v)) return std::nullopt;
      int ms = 0;
      // 0 is accepted and stored, so `fixedStepMs` holds a value. EffectiveFixedStep then gives 0
      // instead of the headless default of 17, and automated() is true.
      if (!ParseNumber(v, &ms) || ms < 0 || ms > 10000) return bad(v, "a step of 0 to 10000 ms");
      cl.fixedStepMs = ms;
    } else if (arg == "--seed") {
      if (!value(&v)) return std::nullopt;
      std::uint32_t seed = 0;
      // Decimal only: "-1" and "0x10" both fail, the latter stopping at 'x'.
      if (!ParseNumber(v, &seed)) return bad(v, "a 32-bit number");
      cl.seed = seed;
    } else if (arg == "--input") {
      if (!value(&cl.inputFile)) return std::nullopt;
    } else if (arg == "--capture") {
      if (!value(&v)) return std::nullopt;
      // --capture and --dump-at share ParseCapture; only the expected form in the message differs.
      // Requests are kept in the order given.
      auto capture = ParseCapture(v);
      if (!capture) return bad(v, "FRAME:FILE.png");
      cl.captures.push_back(*capture);
    } else if (arg == "--dump-at") {
      if (!value(&v)) return std::nullopt;
      auto dump = ParseCapture(v);
      if (!dump) return bad(v, "FRAME:FILE.json");
      cl.dumps.push_back(*dump);
    } else if (arg == "--dump-state") {
      if (!value(&cl.dumpStateFile)) return std::nullopt;
    } else if (arg == "--scene") {
      if (!value(&v)) return std::nullopt;
      // A later "--scene title" clears an earlier sandbox choice.
      if (v != "title" && v != "sandbox") return bad(v, "a scene (title or sandbox)");
      cl.sandbox = v == "sandbox";
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option '" + arg + "'";
      return std::nullopt;
    } else {
      // A lone "-" is one character long, so it falls through to here and becomes the game folder,
      // like any text not starting with '-'. A second folder, or one after --game, is refused.
      if (haveDir) {
        *error = "more than one game folder ('" + cl.gameDir + "' and '" + arg + "')";
        return std::nullopt;
      }
      cl.gameDir = arg;
      haveDir = true;
    }
  }
  // --help and --version are only recorded, so an invalid option after --help still makes the
  // parse fail.
  return cl;
}

}  // namespace serenade::app
