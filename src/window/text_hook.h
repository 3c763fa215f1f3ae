#pragma once
// The text hook: every message page, as the message history makes it,
// written as one JSON line (UTF-8) for tools outside the game: the players
// who read with a dictionary beside them, the translators who collect a
// script as it plays. A line carries the time, the event file and line that
// showed the page, the window type and page, the speaker's name, the text
// without tags (a ruby written "base(reading)") and the voice files:
//
//   {"time":1234,"file":"a.evt","line":12,"window":"MES","page":0,
//    "name":"ハルカ","text":"「おはよう」","voices":["v01.ogg"]}
//
// The hook runs once per page, when the page is made, never while it types.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace serenade::window {

struct HistoryEntry;

// Where and when a page was shown (Shift-JIS file name).
struct PageOrigin {
  std::uint32_t timeMs = 0;
  std::string file;
  int line = -1;
  std::string windowType = "MES";
  int page = 0;
};

// The page's JSON line, without the line feed.
std::string TextHookLine(const HistoryEntry& entry, const PageOrigin& origin);

class TextHook {
 public:
  // `origin` tells where the page came from; `write` takes each line with
  // its line feed and returns false when it could not be written.
  TextHook(std::function<PageOrigin()> origin, std::function<bool(std::string_view)> write);

  // A page was made (the message history's page listener).
  void OnPage(const HistoryEntry& entry);

  // The last page's text (UTF-8, rubies as "base(reading)"), for the
  // clipboard; empty before the first page.
  const std::string& lastText() const { return lastText_; }
  std::uint64_t pages() const { return pages_; }
  bool failed() const { return failed_; }

 private:
  std::function<PageOrigin()> origin_;
  std::function<bool(std::string_view)> write_;
  std::string lastText_;
  std::uint64_t pages_ = 0;
  bool failed_ = false;
};

}  // namespace serenade::window
