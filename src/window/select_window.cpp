/*
 * Shows a window whose text lines are its choices. SetText counts the lines, and RowAt turns a
 * pointer position into a row whose height is the font size plus the vertical margin. The hovered
 * row gets a highlight bar. A release, or a decide set by HandleKeys, calls Choose, which jumps to
 * that row's link and reports the choice. GetResult hands out the chosen row once.
 */
#include "window/select_window.h"

#include <cmath>
#include <vector>

#include "base/json.h"
#include "base/sjis.h"
#include "base/trace.h"
#include "window/choices.h"
#include "window/control_layer.h"

namespace serenade::window {

using render::Which;

namespace {

constexpr std::uint32_t kHighlightColor = 0x885275D4;

// The lines of a choice text (split at line feeds and "<n>"), tags removed.
std::vector<std::string> ChoiceLines(std::string_view text) {
  // Steps by Shift JIS character length, so only character starts are tested for separators.
  // "A<n>B\nC" gives A, B and C, empty text gives no lines, and a trailing separator adds an empty
  // last line.
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0, pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '\n') {
      lines.push_back(RemoveTags(text.substr(start, pos - start)));
      start = ++pos;
    } else if (text.compare(pos, 3, "<n>") == 0) {
      lines.push_back(RemoveTags(text.substr(start, pos - start)));
      start = pos += 3;
    } else {
      pos += sjis::CharLength(text, pos);
    }
  }
  lines.push_back(RemoveTags(text.substr(start)));
  return lines;
}

}  // namespace

// Counts the same separators as ChoiceLines, on single-byte characters only. "A<n>B" gives 2 and
// empty text gives 0.
int CountChoiceLines(std::string_view text) {
  if (text.empty()) return 0;
  int lines = 1;
  sjis::ForEachChar(text, [&](std::size_t pos, std::size_t len) {
    if (len == 1 && (text[pos] == '\n' || text.compare(pos, 3, "<n>") == 0)) ++lines;
  });
  return lines;
}

void C_SelWindowLayer::Setup(int kind, float width, float height, float x, float y, bool drag, bool reuse) {
  C_WindowLayer::Setup(kind, width, height, x, y, drag, reuse);
  // A selection declared anew starts from no pending choices.
  if (owner_) owner_->choices().ClearPending();
  // Clears the row count, the hover and the pending decide.
  itemCount_ = 0;
  hovered_ = -1;
  decide_ = false;
}

void C_SelWindowLayer::SetText(std::string_view text, bool keywordFlag) {
  C_WindowLayer::SetText(text, keywordFlag);
  // Typing starts again, and the window stays inactive until something else activates it.
  typist_.finished = false;
  active_ = false;
  itemCount_ = CountChoiceLines(text);
  hovered_ = -1;
}

int C_SelWindowLayer::GetResult() {
  // The result can be read once and is -1 afterwards, while lastChosen_ keeps the row for
  // DumpFields.
  const int result = chosen_;
  chosen_ = -1;
  return result;
}

float C_SelWindowLayer::RowHeight() const { return static_cast<float>(style_.fontSize + style_.marginV); }

// With a font size of 20, a margin of 4 and a scale of 1, rows are 24 pixels tall, so a point 50
// below the area's top is row floor(50 / 24) = 2. There is no bottom edge: rows past the count
// give -1. The left and right edges count as inside.
int C_SelWindowLayer::RowAt(float x, float y) const {
  const render::PictureState& s = state(Which::Current);
  const float scale = ScreenScale();
  const float rowHeight = RowHeight() * scale;
  if (itemCount_ <= 0 || rowHeight <= 0) return -1;
  const float left = s.x - s.imageWidth * s.scaleH / 2 + areaLeft_ * scale;
  const float right = s.x - s.imageWidth * s.scaleH / 2 + areaRight_ * scale;
  const float top = s.y - s.imageHeight * s.scaleV / 2 + areaTop_ * scale;
  if (x < left || x > right || y < top) return -1;
  const int row = static_cast<int>(std::floor((y - top) / rowHeight));
  return row < itemCount_ ? row : -1;
}

void C_SelWindowLayer::RowCentre(int row, float* x, float* y) const {
  const render::PictureState& s = state(Which::Current);
  const float scale = ScreenScale();
  const float top = s.y - s.imageHeight * s.scaleV / 2 + areaTop_ * scale;
  *x = s.x;
  *y = top + (static_cast<float>(row) + 0.5f) * RowHeight() * scale;
}

void C_SelWindowLayer::Choose(int row) {
  // A row beyond the links leaves the window active and records nothing.
  if (row >= static_cast<int>(links.size())) return;  // a line without a target does nothing
  // The window is deactivated before the target runs, so a second click cannot choose again. The
  // row always jumps to its target.
  chosen_ = lastChosen_ = row;
  active_ = false;
  const std::string target = links[static_cast<std::size_t>(row)];
  const auto [file, label] = SplitTarget(target);
  WindowServices& services = owner_->services();
  services.RunTarget(file, label, WindowServices::TargetMode::Jump);
  services.ChoiceMade();
}

int C_SelWindowLayer::HandleInput(const render::PointerState& p) {
  const bool decide = decide_;
  decide_ = false;
  // With no choices to take, the base window handles the pointer.
  if (!owner_ || !active_ || itemCount_ <= 0 || !Shown()) return C_WindowLayer::HandleInput(p);
  pointerX_ = p.x;
  pointerY_ = p.y;
  const int row = RowAt(p.x, p.y);
  hovered_ = row;
  if (row < 0) return C_WindowLayer::HandleInput(p);
  // While a line is hovered the window takes nothing else.
  if (p.leftReleased || decide) {
    Choose(row);
    return 2;
  }
  // A press over a row returns 1 and waits for the release.
  return p.leftPressed ? 1 : 0;
}

bool C_SelWindowLayer::HandleKeys(const WindowKeys& keys) {
  if (!owner_ || !active_ || itemCount_ <= 0 || !Shown()) return false;
  bool used = false;
  if (keys.up || keys.down) {
    int row = hovered_;
    // Up from no hover goes to row 0. With both keys pressed, up runs first and then down.
    if (keys.up) row = std::max(row - 1, 0);
    if (keys.down) row = row < 0 ? 0 : std::min(row + 1, itemCount_ - 1);
    hovered_ = row;
    float x = 0, y = 0;
    RowCentre(row, &x, &y);
    // The pointer follows the keys, so the next HandleInput hovers the same row.
    owner_->choices().MovePointer(x, y);
    used = true;
  }
  if (keys.enter || keys.decide) {
    decide_ = true;
    used = true;
  }
  return used;
}

void C_SelWindowLayer::Draw() {
  if (!visible) return;
  const render::PictureState& other = state(Which::Other);
  const render::PictureState& current = state(Which::Current);
  // The other picture state is drawn first, beneath the current one.
  if (other.shown && other.drawEnable) DrawFrame(other, false);
  if (!current.shown || !current.drawEnable) return;
  DrawFrame(current, true);
  if (active_ && hovered_ >= 0 && hovered_ < itemCount_) {
    // The bar: the area's width, the font's height and two pixels, on the line.
    const float scale = ScreenScale();
    float x = 0, y = 0;
    RowCentre(hovered_, &x, &y);
    const float left = current.x - current.imageWidth * current.scaleH / 2 + areaLeft_ * scale;
    const float right = current.x - current.imageWidth * current.scaleH / 2 + areaRight_ * scale;
    // With a font size of 20 and a scale of 1, half is 11, so the bar is 22 pixels tall. Its alpha
    // fades with the window's alpha.
    const float half = (static_cast<float>(style_.fontSize) + 2) * scale / 2;
    DrawWindowRect(host_.device(), left, y - half, right, y + half, FadeColor(kHighlightColor, current.color >> 24));
  }
  DrawText(Which::Current);
}

std::string C_SelWindowLayer::DumpFields() const {
  // The text without the colour tag the typewriter puts in front.
  std::string_view text = typist_.text();
  // The prefix is stripped only when the text starts with "<C#" and contains a '>'.
  if (text.rfind("<C#", 0) == 0) {
    const std::size_t close = text.find('>');
    if (close != std::string_view::npos) text.remove_prefix(close + 1);
  }
  std::string out = ",\"active\":";
  out += active_ ? "true" : "false";
  out += ",\"items\":[";
  const std::vector<std::string> lines = ChoiceLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "," : "") + JsonText(lines[i]);
  out += "],\"targets\":[";
  for (std::size_t i = 0; i < links.size(); ++i) out += (i ? "," : "") + JsonText(links[i]);
  // Reports the last chosen row, which GetResult does not clear.
  out += "],\"hovered\":" + std::to_string(hovered_) + ",\"chosen\":" + std::to_string(lastChosen_);
  return out;
}

}  // namespace serenade::window
