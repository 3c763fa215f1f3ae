// The engine's process entry.
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/startup.h"
#include "archive/archive.h"
#include "base/trace.h"
#include "platform/debug_output.h"
#include "platform/file.h"
#include "platform/message_box.h"

using namespace serenade;

int main(int argc, char** argv) {
  std::string error;
  const auto cl = app::ParseCommandLine(std::vector<std::string>(argv, argv + argc), &error);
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
  platform::SetHeadless(cl->headless);
  if (!cl->traceFile.empty() && !platform::SetDebugOutputFile(cl->traceFile)) {
    std::fprintf(stderr, "serenade: cannot open the trace file %s\n", cl->traceFile.c_str());
    return 2;
  }
  if (!platform::ChangeDirectory(cl->gameDir)) {
    std::fprintf(stderr, "serenade: cannot enter the game folder %s\n", cl->gameDir.c_str());
    return 2;
  }

  const auto mask = app::ResolveScrambleMask(*cl, ".", &error);
  if (!mask) {
    std::fprintf(stderr, "serenade: %s\n", error.c_str());
    return 2;
  }
  archive::C_Archive files(*mask);
  if (!app::OpenGameFiles(files)) return 1;
  archive::SetFileLayer(&files);
  Trace("game files: %zu package(s), %zu entries, %zu loose file(s)", files.PackageCount(),
        files.directory().size(), files.looseIndex().size());
  archive::SetFileLayer(nullptr);
  return 0;
}
