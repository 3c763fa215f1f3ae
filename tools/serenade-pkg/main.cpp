// serenade-pkg: packs, lists, extracts and verifies game packages.
#include <cstdio>
#include <string>
#include <vector>

#include "archive/scramble.h"
#include "tools/serenade-pkg/pkg_tool.h"

using namespace serenade;

namespace {

const char* kHelp =
    "usage: serenade-pkg COMMAND [options]\n"
    "\n"
    "commands:\n"
    "  pack DIR -o FILE.pkg      pack every file below DIR (names are stored in Shift-JIS)\n"
    "  list FILE.pkg             print each entry's name, size and offset\n"
    "  extract FILE.pkg -o DIR   write every entry below DIR\n"
    "  verify FILE.pkg           check the package as the engine would, and more\n"
    "\n"
    "options:\n"
    "  -o, --output PATH         the package to write (pack) or folder to fill (extract)\n"
    "  --scramble-mask N         the scramble mask (decimal or 0x...; default: this build's)\n"
    "  -h, --help                print this text\n"
    "\n"
    "Exit status: 0 on success, 1 when the operation failed, 2 on a usage error.\n";

// Prints the message and the full help to stderr and returns the usage-error status 2.
int Usage(const std::string& message) {
  std::fprintf(stderr, "serenade-pkg: %s\n\n%s", message.c_str(), kHelp);
  return 2;
}

// Warnings are printed before errors; only warnings and no errors still give status 0 when the
// report counts as ok.
int Finish(const pkgtool::Report& report) {
  for (const auto& w : report.warnings) std::fprintf(stderr, "warning: %s\n", w.c_str());
  for (const auto& e : report.errors) std::fprintf(stderr, "error: %s\n", e.c_str());
  return report.ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::string output;
  std::uint32_t mask = archive::kDefaultScrambleMask;
  // Options may come before, between or after the command and its path.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (arg == "-o" || arg == "--output") {
      if (++i >= argc) return Usage(arg + " needs a path");
      output = argv[i];
    } else if (arg == "--scramble-mask") {
      if (++i >= argc) return Usage(arg + " needs a value");
      const auto parsed = archive::ParseScrambleMask(argv[i]);
      if (!parsed) return Usage(std::string("'") + argv[i] + "' is not a 32-bit number");
      mask = *parsed;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty()) return Usage("no command given");
  const std::string& command = positional[0];
  // Every command takes exactly one path, so the command plus one path makes two positionals.
  if (positional.size() != 2) return Usage(command + " takes exactly one path");
  const std::string& path = positional[1];

  if (command == "pack") {
    if (output.empty()) return Usage("pack needs -o FILE.pkg");
    return Finish(pkgtool::Pack(path, output, mask));
  }
  if (command == "extract") {
    if (output.empty()) return Usage("extract needs -o DIR");
    return Finish(pkgtool::Extract(path, output, mask));
  }
  if (command == "list") {
    std::vector<pkgtool::ListedEntry> entries;
    const pkgtool::Report report = pkgtool::List(path, mask, &entries);
    // Tab-separated name, size and offset; when opening fails the list is empty and only the error
    // is printed.
    for (const auto& e : entries) std::printf("%s\t%u\t%u\n", e.name.c_str(), e.size, e.offset);
    return Finish(report);
  }
  if (command == "verify") {
    const pkgtool::Report report = pkgtool::Verify(path, mask);
    const int status = Finish(report);
    // "ok" is printed only when Finish reports success.
    if (status == 0) std::printf("%s: ok\n", path.c_str());
    return status;
  }
  return Usage("unknown command " + command);
}
