#include "script/script_loader.h"

#include <algorithm>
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

// Both "--" and ";" start a comment, also inside quoted text and dialogue.
std::size_t CommentStart(std::string_view text) {
  return std::min(FindText(text, "--"), FindText(text, ";"));
}

std::string PrepareLine(std::string_view raw) {
  const std::size_t first = raw.find_first_not_of(" \t");
  if (first == npos) return {};
  std::string line(raw.substr(first));
  std::replace(line.begin(), line.end(), '\t', ' ');
  const std::size_t cut = CommentStart(line);
  if (cut != npos) line.resize(cut);

  // A Lua-style declaration "function name(" doubles as the label *name.
  const std::size_t fn = FindText(line, "function");
  if (fn != npos) {
    std::size_t start = fn + 8;  // the character after "function", usually its space
    if (start < line.size()) start += sjis::CharLength(line, start);
    start = std::min(start, line.size());
    const std::size_t paren = FindText(line, "(", start);
    const std::size_t end = paren == npos ? line.size() : paren;
    std::string label;
    label.reserve(end - start + 1);
    label.push_back('*');
    label.append(line, start, end - start);
    line = std::move(label);
  }
  return line;
}

// A following line read into a multi-line string or a text block: tabs
// deleted and comments cut. `comment` tells a line that began with a comment
// (consumed without adding anything) from one that is merely empty.
struct Continuation {
  std::string text;
  bool comment = false;
};

Continuation ReadContinuation(std::string_view raw) {
  Continuation out;
  out.text.reserve(raw.size());
  for (char c : raw)
    if (c != '\t') out.text.push_back(c);
  const std::size_t cut = CommentStart(out.text);
  if (cut != npos) {
    out.comment = cut == 0;
    out.text.resize(cut);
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
  content = content.substr(0, content.find('\0'));

  PhysicalLines lines(content);
  int nesting = 0;
  std::string_view raw;
  auto tooLong = [&](std::string_view text) { return text.size() > kMaxPhysicalLineBytes; };
  auto refuse = [&](int lineNumber) {
    table.Clear();
    return TranslateResult{TranslateError::kLineTooLong, lineNumber};
  };

  while (lines.Peek(&raw)) {
    lines.Advance();
    if (!raw.empty() && raw.front() == '/') continue;  // dropped without an entry
    if (tooLong(raw)) return refuse(lines.number());

    std::string line = PrepareLine(raw);
    int joined = 0;

    if (const std::size_t open = FindText(line, "[["); open != npos) {
      // A multi-line string: physical lines are joined up to the one with "]]".
      line.replace(open, 2, "\"");
      while (lines.Peek(&raw)) {
        lines.Advance();
        ++joined;
        if (tooLong(raw)) return refuse(lines.number());
        Continuation next = ReadContinuation(raw);
        if (next.comment) continue;
        if (const std::size_t close = FindText(next.text, "]]"); close != npos) {
          next.text.replace(close, 2, "\"");
          line += next.text;
          break;
        }
        line += next.text;
        line += kLineBreakTag;
      }
    } else if (!line.empty() && StartsDialogue(line.front())) {
      // Dialogue: the following dialogue lines join into one text block.
      std::string block;
      block.reserve(kTextMarker.size() + line.size() + 64);
      block += kTextMarker;
      block += line;
      block += kLineBreakTag;
      while (lines.Peek(&raw)) {
        Continuation next = ReadContinuation(raw);
        const bool take = next.comment || (!next.text.empty() && StartsDialogue(next.text.front()));
        if (!take) break;
        lines.Advance();
        ++joined;
        if (tooLong(raw)) return refuse(lines.number());
        if (next.comment) continue;
        block += next.text;
        block += kLineBreakTag;
      }
      block += "\")";
      line = std::move(block);
    }

    const int n = static_cast<int>(table.scriptLines.size());
    if (ContainsText(line, "@[If")) {
      if (nesting == 0) {
        ++table.ifBlockCount;
        table.ifBlockStarts.push_back(n);
      }
      ++nesting;
    } else if (ContainsText(line, "@[Endif")) {
      if (nesting <= 1) {
        nesting = 0;
        table.ifBlockEnds.push_back(n);
      } else {
        --nesting;
      }
    }
    table.scriptLines.push_back(std::move(line));
    table.scriptLines.resize(table.scriptLines.size() + static_cast<std::size_t>(joined));
  }
  return {};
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
