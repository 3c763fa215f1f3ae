#pragma once
// The debug trace: printf-style lines of at most 2,560 bytes (longer ones
// are cut), UTF-8, sent to the platform's diagnostic output. Shift-JIS
// names go in through LogText so that the line stays readable.
#include <string>
#include <string_view>
#include <vector>

namespace serenade {

constexpr std::size_t kTraceLineLimit = 2560;

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A Shift-JIS text converted for a trace line.
std::string LogText(std::string_view sjisText);

// While one lives, trace lines written on its thread are kept instead of
// written, so that work done ahead on another thread can have its lines
// written where the work would have been done. Holds do not nest.
class TraceHold {
 public:
  TraceHold();
  ~TraceHold();
  TraceHold(const TraceHold&) = delete;
  TraceHold& operator=(const TraceHold&) = delete;
  // The lines kept so far (and no longer kept).
  std::vector<std::string> Take();

 private:
  std::vector<std::string> lines_;
};

// Writes lines kept by a hold, in order.
void WriteTraceLines(const std::vector<std::string>& lines);

}  // namespace serenade
