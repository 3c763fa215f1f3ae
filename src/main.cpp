// The engine's process entry.
#include <cstdio>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "platform/memory.h"

using namespace serenade;

int main(int argc, char** argv) {
  platform::KeepLargeAllocationsSeparate();
  std::string error;
  const auto cl = app::ParseCommandLine(std::vector<std::string>(argv, argv + argc), &error);
  // A failed parse prints the error and the help text to stderr and exits with 2. Help is checked
  // before version, so a command line asking for both prints the help.
  if (!cl) {
    std::fprintf(stderr, "serenade: %s\n%s", error.c_str(), app::CommandLineHelp());
    return 2;
  }
  if (cl->help) {
    std::fputs(app::CommandLineHelp(), stdout);
    return 0;
  }
  if (cl->version) {
    std::puts("serenade 0.1.0");
    return 0;
  }
  // RunEngine's result becomes the process's exit status.
  return app::RunEngine(*cl);
}
