#include "base/trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/debug_output.h"
#include "platform/text_codec.h"

namespace serenade {

void Trace(const char* format, ...) {
  char buffer[kTraceLineLimit + 1];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (n < 0) return;
  platform::DebugOutput(std::string_view(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), kTraceLineLimit)));
}

std::string LogText(std::string_view sjisText) { return platform::Cp932ToUtf8Lossy(sjisText); }

}  // namespace serenade
