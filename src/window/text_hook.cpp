/*
 * Turns each message page into one JSON line and hands it to the write function. OnPage keeps a
 * page count and the page's text as UTF-8 for lastText. The first failed write turns the writing
 * off for good.
 */
#include "window/text_hook.h"

#include "base/json.h"
#include "base/trace.h"
#include "platform/text_codec.h"
#include "window/message_history.h"

namespace serenade::window {

// Fields appear in a fixed order; voices is written as an empty array when the page has none.
std::string TextHookLine(const HistoryEntry& entry, const PageOrigin& origin) {
  std::string out = "{\"time\":" + std::to_string(origin.timeMs);
  out += ",\"file\":" + JsonText(origin.file);
  out += ",\"line\":" + std::to_string(origin.line);
  out += ",\"window\":" + JsonText(origin.windowType);
  out += ",\"page\":" + std::to_string(origin.page);
  out += ",\"name\":" + JsonText(entry.name);
  out += ",\"text\":" + JsonText(entry.ReadingText());
  out += ",\"voices\":[";
  const std::vector<std::string> files = entry.VoiceFiles();
  for (std::size_t i = 0; i < files.size(); ++i) out += (i ? "," : "") + JsonText(files[i]);
  out += "]}";
  return out;
}

TextHook::TextHook(std::function<PageOrigin()> origin, std::function<bool(std::string_view)> write)
    : origin_(std::move(origin)), write_(std::move(write)) {}

void TextHook::OnPage(const HistoryEntry& entry) {
  ++pages_;
  // lastText and the count are updated before the checks, so they keep working after the hook
  // stops writing.
  lastText_ = platform::Cp932ToUtf8Lossy(entry.ReadingText());
  if (failed_ || !write_) return;
  // Without an origin function, a default origin is written.
  std::string line = TextHookLine(entry, origin_ ? origin_() : PageOrigin{});
  line += '\n';
  if (!write_(line)) {
    // One line in the trace; the game goes on without the hook.
    failed_ = true;
    Trace("text hook: a line could not be written; the hook stops");
  }
}

}  // namespace serenade::window
