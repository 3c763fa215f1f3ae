/*
 * Formats printf-style trace lines into a stack buffer, cut at kTraceLineLimit bytes, and sends
 * each to the platform's debug output, unless the calling thread has a TraceHold. A hold registers
 * its vector in a thread-local pointer, so that thread's lines are collected instead. Take empties
 * the vector, and WriteTraceLines replays what it returned.
 */
#include "base/trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "platform/debug_output.h"
#include "platform/text_codec.h"

namespace serenade {

namespace {
// The hold of this thread, if any.
thread_local std::vector<std::string>* t_held = nullptr;
}  // namespace

TraceHold::TraceHold() { t_held = &lines_; }
TraceHold::~TraceHold() {
  // The pointer is cleared only if it still points at this hold, so a later hold registered on the
  // thread stays in place.
  if (t_held == &lines_) t_held = nullptr;
}
std::vector<std::string> TraceHold::Take() { return std::exchange(lines_, {}); }

void WriteTraceLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) platform::DebugOutput(line);
}

void Trace(const char* format, ...) {
  char buffer[kTraceLineLimit + 1];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the full length it wanted, not the bytes written. A 3000-byte line gives n =
  // 3000, clamped to the 2560 bytes actually held.
  const std::string_view line(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), kTraceLineLimit));
  if (t_held) {
    t_held->emplace_back(line);
    return;
  }
  platform::DebugOutput(line);
}

std::string LogText(std::string_view sjisText) { return platform::Cp932ToUtf8Lossy(sjisText); }

}  // namespace serenade
