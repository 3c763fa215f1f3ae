#pragma once
// The message history: the last 100 message pages with their voice cues,
// kept for the whole run (the game program owns one and hands it to every
// scene's stage context), never cleared and never written to a game save
// except for its two switches, add (recording on) and lock (closed to the
// player), which the save system stores and puts back.
//
// Every text that reaches a "MES" window comes here (C_SceneWindows::
// SetWindowText): a text for a page other than 0 waits in the pending text
// (the speaker's name, a second message window); a text for page 0 makes
// an entry of everything pending followed by itself, each piece ending in
// "<n>". Entries keep the text with its tags; PlainText and Ruby give what
// a reader of the history needs without the tag language.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace serenade::window {

class C_SceneWindows;

// A base text with its reading ("<RB'reading'>base<RB>"), both Shift-JIS,
// the base without tags.
struct RubySpan {
  std::string base, reading;
};

struct HistoryEntry {
  // Shift-JIS with the text tags; every piece collected for the page ends
  // in "<n>".
  std::string text;
  // The voice cues of the page ("<voice ...>" as written), joined by line
  // feeds; empty when the page had no voice.
  std::string voices;
  // The speaker's name (the name window's text, tags removed), empty when
  // none was shown for the page.
  std::string name;

  // The text as read: "<n>" and line feeds become line feeds, every other
  // tag goes (a ruby keeps its base), no line feed at the end.
  std::string PlainText() const;
  std::vector<RubySpan> Ruby() const;
  // The voice files named by the cues (file='...'), in order.
  std::vector<std::string> VoiceFiles() const;
};

class C_MessageHistory {
 public:
  static constexpr std::size_t kMaxEntries = 100;
  // The pending text is bounded: messages that never reach page 0 would
  // otherwise grow it for as long as the game runs. The oldest pieces go
  // first; the newest piece is always kept.
  static constexpr std::size_t kMaxPendingPieces = 32;
  static constexpr std::size_t kMaxPendingBytes = 16384;

  // --- The switches (scripts through "HistorySetting", saves) ---
  bool add() const { return add_; }
  void SetAdd(bool on) { add_ = on; }
  bool lock() const { return lock_; }
  void SetLock(bool on) { lock_ = on; }

  // A text reached a message window. Nothing while recording is off. The
  // text and "<n>" join the pending text; with `commit` (page 0) the
  // pending text and `cues` become a new entry, the oldest going when 100
  // are kept. `nameWindow` marks the text of the speaker's name window.
  void Add(std::string_view text, std::string_view cues, bool commit, bool nameWindow = false);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Oldest first; null for an index outside the entries.
  const HistoryEntry* Entry(int index) const;
  const std::deque<HistoryEntry>& entries() const { return entries_; }
  // The pieces waiting for the next page-0 text, joined.
  std::string pendingText() const;
  std::size_t pendingPieces() const { return pending_.size(); }

  // --- Across a visit to the game scene and back ---
  // The switches are kept when the sandbox gives way to the game scene and
  // put back when it returns; Restore is false when nothing was kept.
  void Remember();
  bool Restore();
  bool remembered() const { return remembered_.has_value(); }

  // The dump's "history" section (UTF-8): the switches, the entries (name,
  // plain text, voice files), the pending text, and from the scene's
  // windows whether the history window is open and its first shown entry.
  std::string DumpJson(C_SceneWindows* windows) const;

 private:
  struct Piece {
    std::string text;  // ends in "<n>"
    bool name = false;
    std::string shown;  // for a name piece: the name as added
  };
  struct Switches {
    bool add, lock;
  };

  bool add_ = false;
  bool lock_ = true;
  std::deque<Piece> pending_;
  std::size_t pendingBytes_ = 0;
  std::deque<HistoryEntry> entries_;
  std::optional<Switches> remembered_;
};

// The value of `key` in a voice cue ("file='" gives the file), or nothing.
std::optional<std::string_view> VoiceCueValue(std::string_view cue, std::string_view key);

}  // namespace serenade::window
