#pragma once
// The debug trace: printf-style lines of at most 2,560 bytes (longer ones
// are cut), UTF-8, sent to the platform's diagnostic output. Shift-JIS
// names go in through LogText so that the line stays readable.
#include <string>
#include <string_view>

namespace serenade {

constexpr std::size_t kTraceLineLimit = 2560;

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A Shift-JIS text converted for a trace line.
std::string LogText(std::string_view sjisText);

}  // namespace serenade
