#pragma once
// The engine's diagnostic channel: one UTF-8 line per call, to stderr and,
// when set, to a trace file.
#include <string>
#include <string_view>

namespace serenade::platform {

void DebugOutput(std::string_view utf8Text);

// Enables or disables the copy on stderr (on by default).
void SetDebugOutputToStderr(bool enabled);
// Appends every line to this file as well; an empty path closes it.
bool SetDebugOutputFile(const std::string& path);

}  // namespace serenade::platform
