#pragma once
// The whole run of the engine: start-up in its fixed order, the frame loop
// and the shutdown. Returns the process's exit status: 0 after a normal
// run (or a cancelled size dialog), 1 when start-up fails or an automation
// output cannot be written, 2 for a usage error.
#include "app/command_line.h"

namespace serenade::app {

inline constexpr const char* kGameTitle = "SERENADE";

int RunEngine(const CommandLine& cl);

}  // namespace serenade::app
