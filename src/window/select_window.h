#pragma once
// Selection windows ("SEL"): the choices as lines of text, one per line
// feed or "<n>"; the line under the pointer is highlighted and a click (or
// the decide key) jumps the script to that line's target, kept in the
// layer's links in line order. Up and down move the highlight and put the
// pointer on the line.
#include <string>
#include <string_view>

#include "window/choices.h"
#include "window/window_layer.h"
#include "window/window_set.h"

namespace serenade::window {

// Lines of a choice text: 1 + its line feeds and "<n>" tags, 0 when empty.
int CountChoiceLines(std::string_view text);

class C_SelWindowLayer : public C_WindowLayer {
 public:
  using C_WindowLayer::C_WindowLayer;

  void Draw() override;
  int HandleInput(const render::PointerState& pointer) override;
  void Setup(int kind, float width, float height, float x, float y, bool draggable, bool reuse) override;
  // Types the text as any window does; the window waits inactive until the
  // script activates it, with no line highlighted.
  void SetText(std::string_view text, bool keywordFlag) override;
  // The chosen line, read once (-1 none).
  int GetResult() override;
  std::string DumpFields() const override;

  // Keys of this frame (edges): up and down move the highlight and the
  // pointer; Enter or the pad's decide button choose at the next input.
  // True when a key was used.
  bool HandleKeys(const WindowKeys& keys);

  int itemCount() const { return itemCount_; }
  int hovered() const { return hovered_; }
  int lastChosen() const { return lastChosen_; }
  // The height of one line (area pixels before the screen scale).
  float RowHeight() const;
  // The centre of line `row` (screen pixels from the centre).
  void RowCentre(int row, float* x, float* y) const;

 private:
  int RowAt(float x, float y) const;
  void Choose(int row);

  int itemCount_ = 0;
  int hovered_ = -1;
  int chosen_ = -1;
  int lastChosen_ = -1;  // for the dump; GetResult does not clear it
  bool decide_ = false;
};

}  // namespace serenade::window
