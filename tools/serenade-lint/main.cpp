// serenade-lint: the script checker for game authors (see lint.h).
#include <iostream>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "tools/serenade-lint/lint.h"

int main(int argc, char** argv) {
  // The engine's own trace lines (the loose-file scan, ...) are not findings.
  serenade::platform::SetDebugOutputToStderr(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  return serenade::lint::LintMain(args, std::cout, std::cerr);
}
