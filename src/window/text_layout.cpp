/*
 * Measures and types the engine's Shift-JIS text with its tags. The helpers skip "<...>" tags,
 * read one typed character at a time (with runs of dashes joined into one glyph) and give widths
 * by the same advances that typing uses. The string functions strip tags, cut at character
 * boundaries, widen single-byte characters, fill in flag values and take out voice cues.
 * TextTypist steps through the text on a timer: Step handles line feeds, Tag reads tags for
 * alignment, colour, links, ruby and keywords, and DrawChar places glyphs and wraps lines.
 */
#include "window/text_layout.h"

#include <algorithm>
#include <climits>
#include <array>
#include <cstdio>
#include <mutex>

#include "base/sjis.h"
#include "platform/text_codec.h"

namespace serenade::window {
namespace {

// Safe at or past the end: substr there gives an empty or short view, so the compare simply fails.
bool StartsAt(std::string_view text, std::size_t at, std::string_view what) {
  return at <= text.size() && text.substr(at, what.size()) == what;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Visible bytes from `from` until `stop(i)` says so, skipping "<...>".
template <typename Stop>
int VisibleBytesUntil(std::string_view text, std::size_t from, Stop stop) {
  int bytes = 0;
  std::size_t i = from;
  while (i < text.size()) {
    if (stop(i)) break;
    // A "<" with no ">" after it is not a tag and counts as visible text.
    if (text[i] == '<') {
      const std::size_t close = sjis::Find(text, ">", i);
      if (close != std::string_view::npos) {
        i = close + 1;
        continue;
      }
    }
    const std::size_t len = sjis::CharLength(text, i);
    bytes += static_cast<int>(len);
    i += len;
  }
  return bytes;
}

// One character as typing takes it: its code and bytes, the dashes joined
// into its glyph, and the pen's advance per character before the margin.
struct TypedChar {
  std::uint16_t code = 0;
  int bytes = 1;
  int run = 1;
  int advance = 0;
  bool space = false;  // the full-width space: no glyph, the pen moves a cell
  GlyphImage glyph;
};

// For example, with fixed-width fonts (fontType not 0) and size 24, a one-byte character advances
// 12 and a two-byte one 24. Otherwise the advance is half of the glyph's black box width plus its
// origin.
TypedChar ReadTypedChar(std::string_view text, std::size_t i, const TextStyle& s, GlyphSource* glyphs) {
  TypedChar ch;
  const auto b0 = static_cast<unsigned char>(text[i]);
  // A lead byte with nothing after it is a character of its own: the
  // follower is never read past the end.
  ch.bytes = (sjis::IsLeadByte(b0) && i + 1 < text.size()) ? 2 : 1;
  ch.code = ch.bytes == 2 ? static_cast<std::uint16_t>(b0 << 8 | static_cast<unsigned char>(text[i + 1])) : b0;
  if (ch.code == 0x8140) {
    ch.space = true;
    ch.advance = s.fontSize;
    return ch;
  }
  if (ch.code == 0x815C) {  // a dash joins the dashes right after it
    // The check reads two bytes per step and never past the end, so at most four dashes make up
    // one run.
    while (ch.run < 4 && i + 2 * ch.run + 1 < text.size() &&
           static_cast<unsigned char>(text[i + 2 * ch.run]) == 0x81 &&
           static_cast<unsigned char>(text[i + 2 * ch.run + 1]) == 0x5C)
      ++ch.run;
  }
  if (glyphs) ch.glyph = glyphs->Glyph(ch.code);
  ch.advance = s.fontType != 0 ? s.fontSize / 2 * ch.bytes : (ch.glyph.blackBoxWidth + ch.glyph.originX) / 2;
  return ch;
}

// How far typing moves the pen from `from` to the end of the line (a line
// feed, "<n>" or the end) or to `stop`, whichever comes first, tags taking
// no room. Alignment, links, keywords and ruby measure with it, so that
// proportional and half-width text is placed by the width it really takes.
int LaidOutWidth(std::string_view text, std::size_t from, std::string_view stop, const TextStyle& s,
                 GlyphSource* glyphs) {
  // The loop stops at the same line ends that typing uses, so a width taken after "<C>" or "<A"
  // covers only the rest of its line.
  int width = 0;
  std::size_t i = from;
  while (i < text.size() && text[i] != '\n' && text[i] != '\0' && !StartsAt(text, i, "<n>") &&
         (stop.empty() || !StartsAt(text, i, stop))) {
    if (text[i] == '<') {
      const std::size_t close = sjis::Find(text, ">", i);
      if (close != std::string_view::npos) {
        i = close + 1;
        continue;
      }
    }
    if (text[i] == '\r') {  // typed without taking room
      ++i;
      continue;
    }
    const TypedChar ch = ReadTypedChar(text, i, s, glyphs);
    width += (ch.advance + s.marginH) * ch.run;
    i += static_cast<std::size_t>(ch.bytes * ch.run);
  }
  return width;
}

// --- Full-width mapping ------------------------------------------------------------

std::string EncodeUtf8(char32_t c) {
  // Produces one to three bytes, which covers every code point passed in this file, since they all
  // lie below 0x10000.
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string ToCp932(char32_t c) {
  auto s = platform::Utf8ToCp932(EncodeUtf8(c));
  // Gives an empty string when the character has no Shift-JIS form, and ToFullWidth then copies
  // the byte unchanged.
  return s ? *s : std::string();
}

// Full-width katakana for the half-width forms 0xA1..0xDF.
constexpr char16_t kKana[63] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5,
    0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC,
    0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
    0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};

bool TakesVoicedMark(char32_t c) {
  return (c >= 0x30AB && c <= 0x30C8 && c != 0x30C3) || c == 0x30CF || c == 0x30D2 || c == 0x30D5 ||
         c == 0x30D8 || c == 0x30DB;
}
bool TakesSemiVoicedMark(char32_t c) {
  return c == 0x30CF || c == 0x30D2 || c == 0x30D5 || c == 0x30D8 || c == 0x30DB;
}

// Built once and then shared: only the space, the printable ASCII bytes and the half-width kana
// get an entry, and all other bytes stay empty.
const std::array<std::string, 256>& SingleByteFullWidth() {
  static std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    t[0x20] = ToCp932(0x3000);
    for (int c = 0x21; c <= 0x7E; ++c) t[c] = ToCp932(0xFF01 + (c - 0x21));
    for (int c = 0xA1; c <= 0xDF; ++c) t[c] = ToCp932(kKana[c - 0xA1]);
    return t;
  }();
  return table;
}

}  // namespace

// Gives the longest prefix made of whole characters. With a limit of 127 and a two-byte character
// starting at 126, the cut falls at 126.
std::string_view CutAtCharBoundary(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = 0;
  sjis::ForEachChar(text, [&](std::size_t pos, std::size_t len) {
    if (pos + len > limit) return false;
    end = pos + len;
    return true;
  });
  return text.substr(0, end);
}

int VisibleBytesToLineEnd(std::string_view text, std::size_t from) {
  return VisibleBytesUntil(text, from,
                           [&](std::size_t i) { return text[i] == '\n' || text[i] == '\0' || StartsAt(text, i, "<n>"); });
}

int VisibleBytesTo(std::string_view text, std::size_t from, std::string_view stop) {
  return VisibleBytesUntil(text, from, [&](std::size_t i) { return StartsAt(text, i, stop); });
}

std::string RemoveTags(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      const std::size_t close = sjis::Find(text, ">", i);
      if (close != std::string_view::npos) {
        i = close + 1;
        continue;
      }
    }
    const std::size_t len = sjis::CharLength(text, i);
    out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

// The limit is in output bytes: the loop stops before a piece that would pass it, so a character
// is never split. One mutex serialises every call.
std::string ToFullWidth(std::string_view text, std::size_t limit) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  const auto& table = SingleByteFullWidth();
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t len = sjis::CharLength(text, i);
    std::string piece;
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (len == 1 && !table[b].empty()) {
      piece = table[b];
      // A half-width kana followed by a sound mark becomes one character.
      if (b >= 0xA6 && b <= 0xDD && i + 1 < text.size()) {
        const unsigned char next = static_cast<unsigned char>(text[i + 1]);
        const char32_t base = kKana[b - 0xA1];
        char32_t combined = 0;
        if (next == 0xDE && base == 0x30A6) combined = 0x30F4;
        else if (next == 0xDE && TakesVoicedMark(base)) combined = base + 1;
        else if (next == 0xDF && TakesSemiVoicedMark(base)) combined = base + 2;
        if (combined) {
          piece = ToCp932(combined);
          ++i;
        }
      }
    } else {
      piece = std::string(text.substr(i, len));
    }
    // This check runs before i advances, so a cut-off result never ends part way through a
    // combined pair.
    if (out.size() + piece.size() > limit) break;
    out += piece;
    i += len;
  }
  return out;
}

// Replaces each "<%Xname>" with the value for "name", where X is any one letter. With "d" the
// value is cut at its first dot, so "12.5" becomes "12". Each value has its tags removed, is
// widened and is capped at 1023 bytes.
std::string SubstituteFlags(std::string_view text, const std::function<std::string(std::string_view)>& flagValue) {
  std::string out(text);
  std::size_t from = 0;
  for (;;) {
    const std::size_t p = sjis::Find(out, "<%", from);
    if (p == std::string::npos) break;
    const std::size_t q = sjis::Find(out, ">", p + 2);
    // A "<%" without a closing ">" and everything after it stay as written.
    if (q == std::string::npos) break;
    const char letter = p + 2 < q ? out[p + 2] : '\0';
    const std::string name = p + 3 <= q ? out.substr(p + 3, q - (p + 3)) : std::string();
    std::string value = flagValue ? flagValue(name) : std::string();
    if (letter == 'd') {
      const std::size_t dot = sjis::Find(value, ".");
      if (dot != std::string::npos) value.resize(dot);
    }
    value = ToFullWidth(RemoveTags(value), 1023);
    out.replace(p, q - p + 1, value);
    // The value is full-width, so it cannot start a tag; searching on after
    // it also guarantees the loop ends.
    from = p + value.size();
  }
  return out;
}

// Removes each "<voice...>" tag and one "<n>" directly after it, so a cue on a line of its own
// leaves no blank line. Every removed tag is added to cues when cues is given.
std::string RemoveVoiceCues(std::string_view text, std::vector<std::string>* cues) {
  std::string out(text);
  std::size_t from = 0;
  for (;;) {
    const std::size_t p = sjis::Find(out, "<voice", from);
    if (p == std::string::npos) break;
    const std::size_t q = sjis::Find(out, ">", p);
    if (q == std::string::npos) break;
    if (cues) cues->push_back(out.substr(p, q + 1 - p));
    std::size_t end = q + 1;
    if (StartsAt(out, end, "<n>")) end += 3;
    out.erase(p, end - p);
    // The search starts again at the same place, so cues that stand side by side are all found.
    from = p;
  }
  return out;
}

int EstimateTextHeight(std::string_view text, const TextStyle& style, GlyphSource* glyphs, int width) {
  // The lines typing makes of the text, by its advances and its wrapping
  // (DrawChar): tags take no room, a character that would pass the width
  // goes to the next line, and a line ends at the width or the line limit.
  // Sizes and margins come from scripts: the arithmetic is 64-bit and the
  // height is clamped to the int range.
  TextStyle s = style;
  if (!glyphs) s.fontType = 1;  // no font: the fixed advance
  // A line limit of 0 or less means 80 bytes, the same default DrawChar uses.
  const int lineLimit = s.lineLimit > 0 ? s.lineLimit : 80;
  // Counting starts at one line, so even an empty text has the height of one line.
  long long lines = 1, pen = 0;
  int lineBytes = 0;
  auto newLine = [&] {
    ++lines;
    pen = 0;
    lineBytes = 0;
  };
  std::size_t i = 0;
  while (i < text.size() && text[i] != '\0') {
    if (text[i] == '\n') {
      newLine();
      ++i;
      continue;
    }
    if (StartsAt(text, i, "<n>")) {
      newLine();
      i += 3;
      if (i < text.size() && text[i] == '\n') ++i;
      continue;
    }
    if (text[i] == '\r') {
      ++i;
      continue;
    }
    if (text[i] == '<') {
      const std::size_t close = sjis::Find(text, ">", i);
      if (close != std::string_view::npos) {
        i = close + 1;
        continue;
      }
    }
    const TypedChar ch = ReadTypedChar(text, i, s, glyphs);
    const long long step = static_cast<long long>(ch.advance) + s.marginH;
    // The wrap before a character matches DrawChar. Example: with advance 24, margin 0 and width
    // 96, four characters bring the pen to 96; the check after them then starts a new line, which
    // is counted even when the text ends there.
    if (!ch.space && pen > 0 && pen + step > width) newLine();
    pen += step * ch.run;
    lineBytes += ch.bytes * ch.run;
    i += static_cast<std::size_t>(ch.bytes * ch.run);
    if (lineBytes >= lineLimit || pen >= width) newLine();
  }
  // The height is the number of lines times (font size plus line margin).
  const double height = static_cast<double>(lines) * (static_cast<double>(s.fontSize) + s.marginV);
  return static_cast<int>(std::clamp<double>(height, INT_MIN, INT_MAX));
}

// Without glyphs the estimate uses fixed advances: half the size per byte.
int EstimateTextHeight(std::string_view text, int size, int marginH, int marginV, int width) {
  TextStyle s;
  s.fontSize = size;
  s.fontType = 1;
  s.marginH = marginH;
  s.marginV = marginV;
  return EstimateTextHeight(text, s, nullptr, width);
}

// --- The typewriter --------------------------------------------------------------

void TextTypist::SetText(std::string_view text, std::uint32_t defaultColor, bool keywordFlag) {
  links_.clear();
  linkOpen_ = false;
  rubyOpen_ = false;
  keywordFlag_ = keywordFlag;
  finished = false;
  accumulator = 0;
  text_.clear();
  // The text starts with a colour tag, "<C#rrggbb>", ten bytes long, so that the first step sets
  // the default colour (made opaque by the tag). An empty text stays empty, and the next Type then
  // marks it finished.
  if (!text.empty()) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "<C#%06x>", defaultColor & 0xFFFFFFu);
    text_ = prefix;
    text_.append(text);
  }
  index = 0;
  lineBytes = 0;
  line = 0;
  penX = 0;
  currentColor = defaultColor;
}

int TextTypist::LineTop(const TextStyle& s, int n) const {
  return (s.rubySize + s.rubyFlag) * (n + 1) + n * (s.fontSize + s.marginV);
}

void TextTypist::NewLine() {
  ++line;
  penX = 0;
  lineBytes = 0;
}

// Goes back to the first character with the default colour and no links, so the text can be typed
// again from the start.
void TextTypist::Restart(const TypeContext& c) {
  index = 0;
  line = 0;
  penX = 0;
  lineBytes = 0;
  accumulator = 0;
  currentColor = c.style->defaultColor;
  links_.clear();
  linkOpen_ = false;
  rubyOpen_ = false;
}

// The accumulator carries leftover time between frames. With 1/60 s frames and 0.05 s per
// character, about one character is typed every three frames. With `all`, the delay is 0 for this
// call, so the loop steps to the end; the stored speed is then restored.
void TextTypist::Type(double frameSeconds, bool all, const TypeContext& c) {
  const double speed = secondsPerChar;
  if (all) {
    Restart(c);
    secondsPerChar = 0;
  }
  // A text used up on an earlier frame is marked finished here before any time is taken.
  if (index >= 0 && static_cast<std::size_t>(index) >= text_.size()) {
    index = -1;
    finished = true;
  }
  if (index >= 0) {
    accumulator -= frameSeconds;
    // Every Step either moves index forward or sets it to -1, so the loop ends even when the delay
    // is 0.
    while (index >= 0 && accumulator <= 0) {
      accumulator += secondsPerChar;
      Step(c);
    }
  }
  if (all) {
    index = -1;
    finished = true;
  }
  secondsPerChar = speed;
}

void TextTypist::Step(const TypeContext& c) {
  // A NUL byte ends the typing just as the end of the text does.
  if (static_cast<std::size_t>(index) >= text_.size() || text_[index] == '\0') {
    index = -1;
    finished = true;
    return;
  }
  const char ch = text_[index];
  if (ch == '\n') {
    NewLine();
    ++index;
    return;
  }
  if (ch == '\r') {  // carriage returns of hand-made texts take no room
    ++index;
    return;
  }
  // A "<" that is not a known tag is typed as an ordinary character.
  if (ch == '<' && Tag(c)) return;
  DrawChar(c);
}

bool TextTypist::Tag(const TypeContext& c) {
  const TextStyle& s = *c.style;
  const std::string_view t = text_;
  const std::size_t i = static_cast<std::size_t>(index);
  const std::string_view rest = t.substr(i);

  if (StartsAt(t, i, "<n>")) {
    NewLine();
    index += 3;
    if (static_cast<std::size_t>(index) < t.size() && t[index] == '\n') ++index;
    return true;
  }
  if (StartsAt(t, i, "<C>") || StartsAt(t, i, "<R>")) {
    const int width = LaidOutWidth(t, i + 3, {}, s, c.glyphs);
    // Alignment applies only when the rest of the line is narrower than the area. Example: area
    // 400, width 100: centring puts the pen at 150 and "<R>" at 299.
    if (width < s.areaWidth) penX = rest[1] == 'C' ? (s.areaWidth - width) / 2 : s.areaWidth - width - 1;
    index += 3;
    return true;
  }
  if (StartsAt(t, i, "<C#>")) {
    currentColor = s.defaultColor;
    index += 4;
    return true;
  }
  // A colour tag is exactly ten bytes, "<C#" plus six bytes plus ">". "T" with a digit in the last
  // place picks a colour from the settings table; six hex digits give an opaque colour.
  if (StartsAt(t, i, "<C#") && rest.size() >= 10 && rest[9] == '>') {
    if (rest[3] == 'T' && IsDigit(rest[8])) {
      currentColor = c.settings ? c.settings->tableColors[rest[8] - '0'] : 0;
      index += 10;
      return true;
    }
    if (std::all_of(rest.begin() + 3, rest.begin() + 9, IsHex)) {
      currentColor = 0xFF000000u | static_cast<std::uint32_t>(std::stoul(std::string(rest.substr(3, 6)), nullptr, 16));
      index += 10;
      return true;
    }
    return false;
  }
  if (StartsAt(t, i, "<A>")) {
    FinishLink(c);
    index += 3;
    return true;
  }
  if (StartsAt(t, i, "<A")) {
    const std::size_t close = sjis::Find(t, ">", i);
    if (close == std::string_view::npos) return false;
    // The link's text is measured up to the next "<A", and the link starts on a new line when it
    // would not fit on this one.
    const int width = LaidOutWidth(t, close + 1, "<A", s, c.glyphs);
    if (penX > 0 && penX + width > s.areaWidth) NewLine();
    StartLink(c);
    std::string_view attrs = t.substr(i + 2, close - (i + 2));
    while (!attrs.empty() && attrs.front() == ' ') attrs.remove_prefix(1);
    // The attributes are cut at 127 bytes and evened out: tabs become single spaces, spaces around
    // "=" go and quotes are removed, so that file= and label= can be read as space-separated
    // words.
    std::string a(CutAtCharBoundary(attrs, 127));
    a = sjis::ReplaceAll(a, "\t", " ");
    while (sjis::Contains(a, "  ")) a = sjis::ReplaceAll(a, "  ", " ");
    a = sjis::ReplaceAll(sjis::ReplaceAll(a, " =", "="), "= ", "=");
    a = sjis::ReplaceAll(a, "'", "");
    std::size_t start = 0;
    // A word that is neither file= nor label= is ignored. The loop ends because start moves past
    // the last space each time round.
    while (start <= a.size()) {
      std::size_t space = sjis::Find(a, " ", start);
      if (space == std::string::npos) space = a.size();
      const std::string_view word = std::string_view(a).substr(start, space - start);
      if (word.substr(0, 5) == "file=") link_.file = std::string(word.substr(5));
      else if (word.substr(0, 6) == "label=") link_.label = std::string(word.substr(6));
      start = space + 1;
    }
    index = static_cast<int>(close + 1);
    return true;
  }
  if (StartsAt(t, i, "<RB>")) {
    index += 4;
    // A closing tag with no ruby open is skipped. A ruby size of 0 or less, or no ruby font, draws
    // nothing.
    if (!rubyOpen_) return true;
    rubyOpen_ = false;
    if (!c.rubyGlyphs || s.rubySize <= 0) return true;
    const int top = LineTop(s, rubyLine_) - (s.rubySize + s.rubyFlag);
    int x = rubyLeft_;
    sjis::ForEachChar(ruby_, [&](std::size_t pos, std::size_t len) {
      const auto b0 = static_cast<unsigned char>(ruby_[pos]);
      const std::uint16_t code =
          len == 2 ? static_cast<std::uint16_t>(b0 << 8 | static_cast<unsigned char>(ruby_[pos + 1])) : b0;
      if (code != 0x8140 && c.canvas && top < s.areaHeight) {
        const GlyphImage g = c.rubyGlyphs->Glyph(code);
        GlyphDraw d;
        d.code = code;
        d.source = c.rubyGlyphs;
        d.left = static_cast<float>(x);
        d.top = static_cast<float>(top);
        d.right = x + g.cellAdvance / 2.0f;
        d.bottom = top + c.rubyGlyphs->FontHeight() / 2.0f;
        d.color = currentColor | 0xFF000000u;
        d.ruby = true;
        c.canvas->DrawGlyph(d);
      }
      // Ruby characters are spaced one ruby size plus the gap set at "<RB'", and full-width spaces
      // only move the position.
      x += s.rubySize + rubyGap_;
    });
    return true;
  }
  if (StartsAt(t, i, "<RB'")) {
    const std::size_t quote = sjis::Find(t, "'", i + 4);
    if (quote == std::string_view::npos || !StartsAt(t, quote + 1, ">")) return false;
    // The reading sits between the quotes, cut at 127 bytes. Its layout is fixed here, before the
    // base is typed, and the reading is drawn at "<RB>".
    ruby_ = std::string(CutAtCharBoundary(t.substr(i + 4, quote - (i + 4)), 127));
    // The base as typing lays it out, less the margin after its last
    // character; the ruby as it is drawn, a ruby size per character.
    const int baseWidth = LaidOutWidth(t, quote + 2, "<RB>", s, c.glyphs) - s.marginH;
    if (penX > 0 && penX + baseWidth > s.areaWidth) NewLine();
    const int rubyChars = static_cast<int>(sjis::CharCount(ruby_));
    const int rubyWidth = s.rubySize * rubyChars;
    int widened = rubyWidth;
    rubyGap_ = 0;
    // Example: ruby size 10 and 3 characters make the reading 30 wide; over a base 60 wide the gap
    // is min(30/2, 10) = 10, so the spread reading is 50 wide and starts 5 to the right of the
    // pen. A reading wider than its base gets no gap.
    if (rubyWidth <= baseWidth) {
      const int gaps = std::max(1, rubyChars - 1);
      rubyGap_ = std::min((baseWidth - rubyWidth) / gaps, s.rubySize);
      widened = rubyWidth + rubyGap_ * std::max(0, rubyChars - 1);
    }
    rubyLeft_ = penX + (baseWidth - widened) / 2;
    // The reading is kept inside the area at both edges.
    rubyLeft_ = std::max(0, std::min(rubyLeft_, s.areaWidth - widened));
    rubyLine_ = line;
    rubyOpen_ = true;
    index = static_cast<int>(quote + 2);
    return true;
  }
  if (StartsAt(t, i, "<K_")) {
    std::size_t j = i + 3;
    int number = 0, digits = 0;
    while (j < t.size() && digits < 5 && IsDigit(t[j])) number = number * 10 + (t[j++] - '0'), ++digits;
    if (j >= t.size() || t[j] != '>') return false;
    const int width = LaidOutWidth(t, j + 1, "<_K>", s, c.glyphs);
    if (penX > 0 && penX + width > s.areaWidth) NewLine();
    StartLink(c);
    if (c.settings) {
      link_.file = c.settings->tipsFile;
      link_.label = c.settings->tipsLabel;
    }
    // The keyword jumps to the tips file and label, as a call unless keywordFlag was set. Its
    // flag, the prefix plus the number, is set to 1 as soon as it is typed.
    link_.call = !keywordFlag_;
    link_.keyword = number;
    if (c.setFlag && c.settings) c.setFlag(c.settings->keywordFlagPrefix + std::to_string(number), 1);
    currentColor = c.settings ? c.settings->tableColors[0] : 0;
    index = static_cast<int>(j + 1);
    return true;
  }
  if (StartsAt(t, i, "<_K>")) {
    FinishLink(c);
    currentColor = s.defaultColor;
    index += 4;
    return true;
  }
  return false;
}

void TextTypist::StartLink(const TypeContext& c) {
  link_ = TextLink();
  link_.left = static_cast<float>(penX);
  link_.top = static_cast<float>(LineTop(*c.style, line));
  linkOpen_ = true;
}

// Only a link that is open is recorded; its box runs from where it began to the pen's position,
// one font size high on the current line.
void TextTypist::FinishLink(const TypeContext& c) {
  if (!linkOpen_) return;
  link_.right = static_cast<float>(penX);
  link_.bottom = static_cast<float>(LineTop(*c.style, line) + c.style->fontSize);
  links_.push_back(link_);
  linkOpen_ = false;
}

void TextTypist::DrawChar(const TypeContext& c) {
  const TextStyle& s = *c.style;
  const std::size_t i = static_cast<std::size_t>(index);
  const TypedChar ch = ReadTypedChar(text_, i, s, c.glyphs);
  const int lineLimit = s.lineLimit > 0 ? s.lineLimit : 80;
  // The check after the character wraps when the line's byte limit or the area's width is reached.
  auto endOfCharacter = [&](int count) {
    index += count;
    lineBytes += count;
    if (lineBytes >= lineLimit || penX >= s.areaWidth) NewLine();
  };

  if (ch.space) {  // the full-width space only moves the pen
    penX += ch.advance + s.marginH;
    endOfCharacter(ch.bytes);
    return;
  }
  const std::uint16_t code = ch.code;
  const int run = ch.run, bytes = ch.bytes, advance = ch.advance;
  const GlyphImage& g = ch.glyph;
  // The wrap before the character is skipped at the start of a line, so a character wider than the
  // area is still placed rather than wrapped forever.
  if (penX > 0 && penX + advance + s.marginH > s.areaWidth) NewLine();
  const int top = LineTop(s, line);
  // Lines below the area are typed but not drawn.
  if (c.canvas && c.glyphs && top < s.areaHeight) {
    GlyphDraw d;
    d.code = code;
    d.source = c.glyphs;
    d.left = static_cast<float>(penX);
    d.top = static_cast<float>(top);
    // A run of dashes is drawn as one glyph stretched over run cells.
    d.right = penX + run * (g.cellAdvance / 2.0f);
    d.bottom = top + c.glyphs->FontHeight() / 2.0f;
    d.color = currentColor | 0xFF000000u;
    c.canvas->DrawGlyph(d);
  }
  penX += (advance + s.marginH) * run;
  endOfCharacter(run * bytes);
}

}  // namespace serenade::window
