/*
 * Keeps the message history as a bounded deque of entries plus a list of pending pieces. Add
 * appends each shown text with a trailing "<n>" to the pending list, and a committing call joins
 * the pending pieces into one entry together with the page's voice cues. Entries keep their raw
 * tagged text; PlainText, Ruby and VoiceFiles parse it when asked, searching with sjis::Find and
 * stepping with sjis::CharLength. The add and lock switches can be remembered once and restored,
 * and DumpJson reports the store together with the scene's history window.
 */
#include "window/message_history.h"

#include "base/json.h"
#include "base/sjis.h"
#include "base/trace.h"
#include "window/history_window.h"
#include "window/window_set.h"

namespace serenade::window {

namespace {

constexpr std::string_view kLineTag = "<n>";
constexpr std::string_view kRubyOpen = "<RB'";
constexpr std::string_view kRubyClose = "<RB>";

// Appends `text` without its tags; "<n>" and line feeds become line feeds.
void AppendPlain(std::string_view text, std::string* out) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Checked before the general tag rule, since "<n>" would otherwise be dropped as a tag:
    // "a<n>b<c>d" gives "a", a line feed, then "bd".
    if (text.compare(i, kLineTag.size(), kLineTag) == 0) {
      *out += '\n';
      i += kLineTag.size();
      continue;
    }
    // A '<' with no '>' after it is kept as text, so "a<b" stays "a<b".
    if (text[i] == '<') {
      const std::size_t close = sjis::Find(text, ">", i + 1);
      if (close != std::string_view::npos) {
        i = close + 1;
        continue;
      }
    }
    // Copying whole characters by their Shift-JIS length keeps a second byte equal to '<' from
    // being taken as the start of a tag.
    const std::size_t n = sjis::CharLength(text, i);
    out->append(text.substr(i, n));
    i += n;
  }
}

}  // namespace

// The value runs from after the first occurrence of key up to the next single quote: cue
// "file='v01' vol='80'" with key "file='" gives "v01"; no key or no closing quote gives nullopt.
std::optional<std::string_view> VoiceCueValue(std::string_view cue, std::string_view key) {
  const std::size_t at = sjis::Find(cue, key);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t begin = at + key.size();
  const std::size_t end = sjis::Find(cue, "'", begin);
  if (end == std::string_view::npos) return std::nullopt;
  return cue.substr(begin, end - begin);
}

// --- Entries ------------------------------------------------------------------------

std::string HistoryEntry::PlainText() const {
  std::string out;
  AppendPlain(text, &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::vector<RubySpan> HistoryEntry::Ruby() const {
  std::vector<RubySpan> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t open = sjis::Find(text, kRubyOpen, from);
    if (open == std::string::npos) break;
    const std::size_t readingBegin = open + kRubyOpen.size();
    const std::size_t quote = sjis::Find(text, "'", readingBegin);
    // Expects "<RB'reading'>base<RB>", so "<RB'yomi'>word<RB>" gives reading "yomi" and base
    // "word"; a malformed or unclosed ruby stops the scan, and no ruby after it is reported.
    if (quote == std::string::npos || quote + 1 >= text.size() || text[quote + 1] != '>') break;
    const std::size_t baseBegin = quote + 2;
    const std::size_t close = sjis::Find(text, kRubyClose, baseBegin);
    if (close == std::string::npos) break;
    RubySpan span;
    span.reading = text.substr(readingBegin, quote - readingBegin);
    // The base goes through AppendPlain, so tags inside it are stripped.
    AppendPlain(std::string_view(text).substr(baseBegin, close - baseBegin), &span.base);
    out.push_back(std::move(span));
    from = close + kRubyClose.size();
  }
  return out;
}

std::vector<std::string> HistoryEntry::VoiceFiles() const {
  std::vector<std::string> out;
  std::size_t from = 0;
  // Each line of voices is one cue, and lines without "file='" are skipped: "file='a' x\nfile='b'"
  // gives "a" and "b".
  while (from < voices.size()) {
    std::size_t end = sjis::Find(voices, "\n", from);
    if (end == std::string::npos) end = voices.size();
    if (auto file = VoiceCueValue(std::string_view(voices).substr(from, end - from), "file='"))
      out.emplace_back(*file);
    from = end + 1;
  }
  return out;
}

// --- The store ----------------------------------------------------------------------

void C_MessageHistory::Add(std::string_view text, std::string_view cues, bool commit, bool nameWindow) {
  // With the add switch off the call changes nothing, neither the pending pieces nor the entries.
  if (!add_) return;
  Piece piece;
  piece.text.reserve(text.size() + kLineTag.size());
  piece.text.append(text).append(kLineTag);
  piece.name = nameWindow;
  if (nameWindow) AppendPlain(text, &piece.shown);
  pendingBytes_ += piece.text.size();
  pending_.push_back(std::move(piece));
  // The limits apply only to non-committing calls and always keep the newest piece; a committing
  // call takes everything pending into the entry.
  while (!commit && pending_.size() > 1 &&
         (pending_.size() > kMaxPendingPieces || pendingBytes_ > kMaxPendingBytes)) {
    Trace("history: the text waiting for the next page passed %zu pieces or %zu bytes; its oldest piece (%zu bytes) "
          "is dropped",
          kMaxPendingPieces, kMaxPendingBytes, pending_.front().text.size());
    pendingBytes_ -= pending_.front().text.size();
    pending_.pop_front();
  }
  if (!commit) return;
  // The oldest entry is dropped first, so no more than kMaxEntries are kept.
  if (entries_.size() >= kMaxEntries) entries_.pop_front();
  HistoryEntry entry;
  entry.text = pendingText();
  entry.voices = std::string(cues);
  // If several pieces came from a name window, the last one's plain text becomes the entry's name.
  for (const Piece& p : pending_)
    if (p.name) entry.name = p.shown;
  entries_.push_back(std::move(entry));
  pending_.clear();
  pendingBytes_ = 0;
}

const HistoryEntry* C_MessageHistory::Entry(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return nullptr;
  return &entries_[static_cast<std::size_t>(index)];
}

std::string C_MessageHistory::pendingText() const {
  std::string out;
  out.reserve(pendingBytes_);
  for (const Piece& p : pending_) out += p.text;
  return out;
}

// A second Remember overwrites the first; Restore gives false if nothing was remembered or it has
// already been used.
void C_MessageHistory::Remember() { remembered_ = Switches{add_, lock_}; }

bool C_MessageHistory::Restore() {
  if (!remembered_) return false;
  add_ = remembered_->add;
  lock_ = remembered_->lock;
  remembered_.reset();
  return true;
}

std::string C_MessageHistory::DumpJson(C_SceneWindows* windows) const {
  const C_HistoryWindowLayer* window = windows ? HistoryWindow(*windows) : nullptr;
  std::string out = "{\"add\":";
  out += add_ ? "true" : "false";
  out += ",\"lock\":";
  out += lock_ ? "true" : "false";
  out += ",\"window\":";
  out += window ? "true" : "false";
  out += ",\"open\":";
  out += window && window->Shown() ? "true" : "false";
  out += ",\"ready\":";
  out += window && window->ready() ? "true" : "false";
  // -1 when the scene has no history window.
  out += ",\"firstShown\":" + std::to_string(window ? window->topIndex() : -1);
  out += ",\"entries\":[";
  bool first = true;
  for (const HistoryEntry& e : entries_) {
    out += first ? "\n    " : ",\n    ";
    first = false;
    out += "{\"name\":" + JsonText(e.name) + ",\"text\":" + JsonText(e.PlainText()) + ",\"voices\":[";
    const std::vector<std::string> files = e.VoiceFiles();
    for (std::size_t i = 0; i < files.size(); ++i) out += (i ? "," : "") + JsonText(files[i]);
    out += "],\"rawText\":" + JsonText(e.text) + "}";
  }
  out += first ? "]" : "\n  ]";
  out += ",\"pending\":" + JsonText(pendingText()) + "}";
  return out;
}

}  // namespace serenade::window
