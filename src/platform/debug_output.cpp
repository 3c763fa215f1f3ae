/*
 * Every line goes through DebugOutput, which holds one mutex while it writes to stderr (when
 * enabled) and to the optional trace file, adding a newline when the text lacks one.
 * SetDebugOutputFile swaps the file under the same mutex, so a write never meets a half-closed
 * file.
 */
#include "platform/debug_output.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace serenade::platform {
namespace {

std::atomic<bool> g_toStderr{true};
std::mutex g_fileMutex;
std::FILE* g_traceFile = nullptr;

void WriteLine(std::FILE* f, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), f);
  // Empty text writes a lone newline.
  if (text.empty() || text.back() != '\n') std::fputc('\n', f);
}

}  // namespace

void DebugOutput(std::string_view utf8Text) {
  // Trace lines come from the main thread and the streaming threads alike.
  std::lock_guard lock(g_fileMutex);
  if (g_toStderr.load(std::memory_order_relaxed)) WriteLine(stderr, utf8Text);
  if (g_traceFile) {
    WriteLine(g_traceFile, utf8Text);
    // Flushing after each line keeps every line written so far in the file if the process dies.
    std::fflush(g_traceFile);
  }
}

void SetDebugOutputToStderr(bool enabled) { g_toStderr.store(enabled); }

bool SetDebugOutputFile(const std::string& path) {
  std::lock_guard lock(g_fileMutex);
  if (g_traceFile) {
    std::fclose(g_traceFile);
    g_traceFile = nullptr;
  }
  if (path.empty()) return true;
  // "ab" appends to an existing file; if the open fails, no file is kept and false is returned.
  g_traceFile = std::fopen(path.c_str(), "ab");
  return g_traceFile != nullptr;
}

}  // namespace serenade::platform
