#pragma once
// The message-text core: the tag language, layout by pixel width and by
// bytes per line, and the typewriter that turns a Shift-JIS text into glyph
// placements a few characters per frame. Pure: glyph metrics come from a
// GlyphSource and placements go to a TextCanvas, so the layout is tested
// without a renderer.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace serenade::window {

// One glyph as the layout sees it: a black box of grey levels 0..16 with
// its origin relative to the pen (y upwards from the baseline) and the
// cell's advance, in pixels of the glyph size (twice the font size).
struct GlyphImage {
  int blackBoxWidth = 0, blackBoxHeight = 0;
  int originX = 0, originY = 0;
  int cellAdvance = 0;
  int pitch = 0;
  const std::uint8_t* levels = nullptr;  // pitch x blackBoxHeight
};

// A font at one size: cell height (twice the font size), ascent, glyphs.
class GlyphSource {
 public:
  virtual ~GlyphSource() = default;
  virtual int FontHeight() const = 0;
  virtual int Ascent() const = 0;
  virtual GlyphImage Glyph(std::uint16_t code) = 0;
};

// One glyph to draw: the whole glyph texture (FontHeight-square, the box at
// row ascent - originY and column originX) mapped onto the quad.
struct GlyphDraw {
  std::uint16_t code = 0;
  GlyphSource* source = nullptr;
  float left = 0, top = 0, right = 0, bottom = 0;  // area pixels
  std::uint32_t color = 0xFFFFFFFF;                // alpha forced to FF
  bool ruby = false;
};

class TextCanvas {
 public:
  virtual ~TextCanvas() = default;
  virtual void DrawGlyph(const GlyphDraw& glyph) = 0;
};

// A link or keyword span.
struct TextLink {
  std::string file, label;
  float left = 0, top = 0, right = 0, bottom = 0;  // area pixels
  int keyword = -1;                                // -1 for plain links
  bool set = false;
  bool call = false;
};

// What the layout is given besides the text.
struct TextStyle {
  int fontSize = 30;
  int fontType = 0;  // 0 proportional advance, else fixed
  int rubySize = 0, rubyFlag = 0;
  int marginH = 2, marginV = 2;
  int lineLimit = 80;
  int areaWidth = 0, areaHeight = 0;
  std::uint32_t defaultColor = 0xFFFFFFFF;
};

// Settings of scriptSettings.lua the tags read.
struct TextSettings {
  std::uint32_t tableColors[10] = {};  // g_Lua_TextChangeColor0..9
  std::string keywordFlagPrefix;       // g_Lua_KWordFlagName
  std::string tipsFile, tipsLabel;     // g_Lua_TipsMainFile / g_Lua_TipsMainLabel
  std::string activeKeywordFlag;       // g_Lua_FlgName_ActiveKWordID
};

struct TypeContext {
  const TextStyle* style = nullptr;
  const TextSettings* settings = nullptr;
  GlyphSource* glyphs = nullptr;      // the font size
  GlyphSource* rubyGlyphs = nullptr;  // the ruby size (null: ruby not drawn)
  TextCanvas* canvas = nullptr;       // null: typed without drawing
  // Sets a flag to a number (keywords mark themselves as seen).
  std::function<void(std::string_view name, double value)> setFlag;
};

// The typewriter's state and steps.
class TextTypist {
 public:
  // The stored text becomes "<C#rrggbb>" + text (the default colour's six
  // digits, lower case); an empty text stays empty. Typing starts at 0.
  void SetText(std::string_view text, std::uint32_t defaultColor, bool keywordFlag);
  // One frame: types what the elapsed time allows (all of it at speed 0 or
  // with `all`, which restarts from the beginning).
  void Type(double frameSeconds, bool all, const TypeContext& context);

  const std::string& text() const { return text_; }
  bool typing() const { return !text_.empty() && index >= 0; }
  bool keywordFlag() const { return keywordFlag_; }
  const std::vector<TextLink>& links() const { return links_; }
  void ClearLinks() { links_.clear(); }

  int index = -1;
  double secondsPerChar = 0.05;
  double accumulator = 0.05;
  int lineBytes = 0;
  int line = 0;
  int penX = 0;
  bool finished = false;
  std::uint32_t currentColor = 0xFFFFFFFF;

 private:
  void Restart(const TypeContext& c);
  void NewLine();
  void Step(const TypeContext& c);
  bool Tag(const TypeContext& c);  // true when a tag was handled at index
  void DrawChar(const TypeContext& c);
  int LineTop(const TextStyle& s, int n) const;
  void StartLink(const TypeContext& c);
  void FinishLink(const TypeContext& c);

  std::string text_;
  bool keywordFlag_ = false;
  std::vector<TextLink> links_;
  bool linkOpen_ = false;
  TextLink link_;
  // The ruby of the base text being typed.
  bool rubyOpen_ = false;
  std::string ruby_;
  int rubyLeft_ = 0, rubyGap_ = 0, rubyLine_ = 0;
};

// --- Text helpers shared with the window commands ------------------------------

// Bytes of visible characters from `from` up to a line feed, "<n>" or the
// end, leaving out everything between "<" and ">".
int VisibleBytesToLineEnd(std::string_view text, std::size_t from);
// The same up to the first occurrence of `stop` (or the end).
int VisibleBytesTo(std::string_view text, std::size_t from, std::string_view stop);

// Flag substitution: every "<%" letter name ">" becomes the flag's string
// value (for "d" cut at its first "."), its tags removed, made full-width
// (at most 1023 bytes).
std::string SubstituteFlags(std::string_view text, const std::function<std::string(std::string_view)>& flagValue);

// Removes every voice cue ("<voice" to the next ">") together with an
// actual "<n>" right after it; the cues go to `cues` in order.
std::string RemoveVoiceCues(std::string_view text, std::vector<std::string>* cues);

// ASCII and half-width katakana to their full-width Shift-JIS forms; other
// characters are kept. The result is cut on a character boundary at `limit`
// bytes.
std::string ToFullWidth(std::string_view text, std::size_t limit = 1023);

// Removes every "<...>" tag.
std::string RemoveTags(std::string_view text);

// Cuts on a character boundary at or below `limit` bytes.
std::string_view CutAtCharBoundary(std::string_view text, std::size_t limit);

// The text-height estimate of ScGetTextArea_Height: the lines typing
// makes of `text` at `width` in the style's font (its advances, margins and
// line limit; a fixed advance without glyphs), times size + vertical margin.
// Text before a link, keyword or ruby that typing moves to the next line as
// a whole is not foreseen.
int EstimateTextHeight(std::string_view text, const TextStyle& style, GlyphSource* glyphs, int width);
// The same with a fixed-advance font of `size` (ScGetTextAreaWithFontData_Height).
int EstimateTextHeight(std::string_view text, int size, int marginH, int marginV, int width);

}  // namespace serenade::window
