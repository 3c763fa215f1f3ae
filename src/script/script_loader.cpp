#include "script/script_loader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/sjis.h"
#include "script/text_search.h"

namespace serenade::script {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Walks the complete lines of the content: a line ends at a line feed, a
// carriage return just before it is dropped, and text after the last line
// feed is never returned.
class PhysicalLines {
 public:
  explicit PhysicalLines(std::string_view content) : content_(content) {}

  bool Peek(std::string_view* line) {
    if (nextEnd_ == npos) {
      if (pos_ >= content_.size()) return false;
      const void* lf = std::memchr(content_.data() + pos_, '\n', content_.size() - pos_);
      if (!lf) return false;
      nextEnd_ = static_cast<std::size_t>(static_cast<const char*>(lf) - content_.data());
    }
    std::string_view text = content_.substr(pos_, nextEnd_ - pos_);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    *line = text;
    return true;
  }
  // Consumes the line returned by the last Peek.
  void Advance() {
    pos_ = nextEnd_ + 1;
    nextEnd_ = npos;
    ++number_;
  }
  int number() const { return number_; }

 private:
  std::string_view content_;
  std::size_t pos_ = 0;
  std::size_t nextEnd_ = npos;
  int number_ = 0;  // lines consumed so far
};

bool StartsDialogue(char c) {
  const auto u = static_cast<unsigned char>(c);
  return c == '<' || (u >= 0x81 && u <= 0xFE);
}

// What one pass over a line finds, all on character boundaries: the
// comment start ("--" or ";", which cut the line even inside quotes and
// dialogue) and, before it, the first "function", the first "[[", and
// whether "@[If" or "@[Endif" occur. One pass instead of a search per
// pattern keeps loading near the cost of splitting the file at line feeds.
struct LineScan {
  std::size_t comment = npos;
  std::size_t function = npos;
  std::size_t open = npos;
  bool ifCommand = false;
  bool endifCommand = false;
  bool tab = false;
};

constexpr std::array<bool, 256> MakeMarks() {
  std::array<bool, 256> marks{};
  for (const char c : {'\t', '-', ';', 'f', '[', '@'}) marks[static_cast<unsigned char>(c)] = true;
  return marks;
}
constexpr std::array<bool, 256> kMarks = MakeMarks();

// Whether any of eight bytes is a mark byte (possibly a trail byte).
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr bool HasByte(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (kOnes * byte);
  return ((x - kOnes) & ~x & kHighBits) != 0;
}
bool HasMark(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof(word));
  return HasByte(word, '\t') || HasByte(word, '-') || HasByte(word, ';') || HasByte(word, 'f') ||
         HasByte(word, '[') || HasByte(word, '@');
}

// Whether position i (in a text whose position 0 starts a character) starts
// a character: the bytes before it back to the last byte that cannot lead a
// character pair up, so i is a trail byte exactly when that run is odd.
bool StartsCharacter(const unsigned char* p, std::size_t i) {
  std::size_t run = 0;
  while (run < i && sjis::IsLeadByte(p[i - 1 - run])) ++run;
  return (run & 1) == 0;
}

LineScan ScanLine(std::string_view text) {
  LineScan scan;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t word = 0; word < n; word += 8) {
    if (n - word >= 8 && !HasMark(p + word)) continue;
    const std::size_t end = std::min(word + 8, n);
    for (std::size_t i = word; i < end; ++i) {
      if (!kMarks[p[i]] || !StartsCharacter(p, i)) continue;
      switch (p[i]) {
        case '\t':
          scan.tab = true;
          break;
        case ';':
          scan.comment = i;
          return scan;
        case '-':
          if (i + 1 < n && p[i + 1] == '-') {
            scan.comment = i;
            return scan;
          }
          break;
        case 'f':
          if (scan.function == npos && n - i >= 8 && std::memcmp(p + i, "function", 8) == 0) scan.function = i;
          break;
        case '[':
          if (scan.open == npos && i + 1 < n && p[i + 1] == '[') scan.open = i;
          break;
        case '@':
          if (n - i >= 4 && std::memcmp(p + i, "@[If", 4) == 0) {
            scan.ifCommand = true;
          } else if (n - i >= 7 && std::memcmp(p + i, "@[Endif", 7) == 0) {
            scan.endifCommand = true;
          }
          break;
      }
    }
  }
  return scan;
}

// The prepared first line of a logical line, as a view of the raw line or
// of `scratch` when it had to change (tabs, a function label), with what a
// scan of the prepared text finds.
std::string_view PrepareLine(std::string_view raw, std::string& scratch, LineScan* scan) {
  std::size_t first = 0;
  while (first < raw.size() && (raw[first] == ' ' || raw[first] == '\t')) ++first;
  if (first == raw.size()) {
    *scan = LineScan{};
    return {};
  }
  std::string_view line = raw.substr(first);
  *scan = ScanLine(line);
  if (scan->tab) {
    // Tabs become spaces: the same length, so the scan stays right.
    scratch.assign(line);
    std::replace(scratch.begin(), scratch.end(), '\t', ' ');
    line = scratch;
  }
  if (scan->comment != npos) line = line.substr(0, scan->comment);

  // A Lua-style declaration "function name(" doubles as the label *name.
  if (scan->function != npos) {
    std::size_t start = scan->function + 8;  // the character after "function", usually its space
    if (start < line.size()) start += sjis::CharLength(line, start);
    start = std::min(start, line.size());
    const std::size_t paren = FindText(line, "(", start);
    const std::size_t end = paren == npos ? line.size() : paren;
    std::string label;
    label.reserve(end - start + 1);
    label.push_back('*');
    label.append(line.substr(start, end - start));
    scratch = std::move(label);
    line = scratch;
    *scan = ScanLine(line);
  }
  return line;
}

// A following line read into a multi-line string or a text block: tabs
// deleted and comments cut (a view of the raw line, or of `scratch` when it
// held tabs). `comment` tells a line that began with a comment (consumed
// without adding anything) from one that is merely empty.
struct Continuation {
  std::string_view text;
  bool comment = false;
};

// Whether a following line joins a text block: after its tabs (which are
// deleted) it begins with dialogue or with a comment.
bool ContinuesTextBlock(std::string_view raw) {
  std::size_t i = 0;
  while (i < raw.size() && raw[i] == '\t') ++i;
  if (i == raw.size()) return false;
  if (raw[i] == ';' || StartsDialogue(raw[i])) return true;
  if (raw[i] != '-') return false;
  ++i;
  while (i < raw.size() && raw[i] == '\t') ++i;
  return i < raw.size() && raw[i] == '-';
}

Continuation ReadContinuation(std::string_view raw, std::string& scratch) {
  Continuation out{raw, false};
  LineScan scan = ScanLine(raw);
  if (scan.tab) {
    scratch.clear();
    for (char c : raw)
      if (c != '\t') scratch.push_back(c);
    out.text = scratch;
    scan = ScanLine(out.text);  // deleting tabs can join "-" and "-"
  }
  if (scan.comment != npos) {
    out.comment = scan.comment == 0;
    out.text = out.text.substr(0, scan.comment);
  }
  return out;
}

}  // namespace

void LineTable::Clear() {
  scriptLines.clear();
  ifBlockCount = 0;
  ifBlockStarts.clear();
  ifBlockEnds.clear();
}

TranslateResult TranslateEventScript(std::string_view content, LineTable& table) {
  table.Clear();
  table.scriptLines.reserve(kReservedScriptLines);
  if (content.size() > kScriptBufferSize) return {TranslateError::kFileTooLarge, 0};
  int nulLine = 0;
  if (const std::size_t nul = content.find('\0'); nul != npos) {
    nulLine = 1 + static_cast<int>(std::count(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(nul), '\n'));
    content = content.substr(0, nul);
  }

  PhysicalLines lines(content);
  int nesting = 0;
  std::string_view raw;
  std::string scratch;       // a first line that had to change
  std::string continuation;  // a following line that held tabs
  auto tooLong = [&](std::string_view text) { return text.size() > kMaxPhysicalLineBytes; };
  auto refuse = [&](int lineNumber) {
    table.Clear();
    return TranslateResult{TranslateError::kLineTooLong, lineNumber, nulLine};
  };

  while (lines.Peek(&raw)) {
    lines.Advance();
    if (!raw.empty() && raw.front() == '/') continue;  // dropped without an entry
    if (tooLong(raw)) return refuse(lines.number());

    LineScan scan;
    const std::string_view prepared = PrepareLine(raw, scratch, &scan);
    const int n = static_cast<int>(table.scriptLines.size());
    std::string& line = scan.open == npos && (prepared.empty() || !StartsDialogue(prepared.front()))
                            ? table.scriptLines.emplace_back(prepared)  // the common case: built in place
                            : table.scriptLines.emplace_back();
    int joined = 0;

    if (const std::size_t open = scan.open; open != npos) {
      // A multi-line string: physical lines are joined up to the one with "]]".
      line.reserve(prepared.size() + 64);
      line.append(prepared.substr(0, open));
      line.push_back('"');
      line.append(prepared.substr(open + 2));
      while (lines.Peek(&raw)) {
        lines.Advance();
        ++joined;
        if (tooLong(raw)) return refuse(lines.number());
        const Continuation next = ReadContinuation(raw, continuation);
        if (next.comment) continue;
        if (const std::size_t close = FindText(next.text, "]]"); close != npos) {
          line.append(next.text.substr(0, close));
          line.push_back('"');
          line.append(next.text.substr(close + 2));
          break;
        }
        line.append(next.text);
        line.append(kLineBreakTag);
      }
    } else if (!prepared.empty() && StartsDialogue(prepared.front())) {
      // Dialogue: the following dialogue lines join into one text block.
      line.reserve(kTextMarker.size() + 2 * prepared.size() + 16);
      line.append(kTextMarker);
      line.append(prepared);
      line.append(kLineBreakTag);
      while (lines.Peek(&raw) && ContinuesTextBlock(raw)) {
        const Continuation next = ReadContinuation(raw, continuation);
        lines.Advance();
        ++joined;
        if (tooLong(raw)) return refuse(lines.number());
        if (next.comment) continue;
        line.append(next.text);
        line.append(kLineBreakTag);
      }
      line.append("\")");
    }

    if (joined > 0) {  // the scan saw only the first line
      scan.ifCommand = ContainsText(line, "@[If");
      scan.endifCommand = ContainsText(line, "@[Endif");
    }
    if (scan.ifCommand) {
      if (nesting == 0) {
        ++table.ifBlockCount;
        table.ifBlockStarts.push_back(n);
      }
      ++nesting;
    } else if (scan.endifCommand) {
      if (nesting <= 1) {
        nesting = 0;
        table.ifBlockEnds.push_back(n);
      } else {
        --nesting;
      }
    }
    table.scriptLines.resize(table.scriptLines.size() + static_cast<std::size_t>(joined));
  }
  return {TranslateError::kNone, 0, nulLine};
}

std::optional<int> EventFileType(std::string_view fileName) {
  if (ContainsText(fileName, "sce00_00_08") || ContainsText(fileName, "sce99_09_")) return 2;
  if (ContainsText(fileName, "sce00_00_")) return 1;
  if (ContainsText(fileName, "sce") && fileName.size() > 5 && fileName[5] == '_') return 0;
  return std::nullopt;
}

bool WantsAutoHistoryMark(std::string_view fileName, std::string_view markFileName, std::string_view markFileExt) {
  if (markFileName.empty()) return false;
  if (!ContainsText(sjis::LastPathComponent(fileName), markFileName)) return false;
  if (!markFileExt.empty() && !ContainsText(fileName, markFileExt)) return false;
  return !ContainsText(fileName, "scene.evt") && !ContainsText(fileName, "scene_macro.evt");
}

}  // namespace serenade::script
