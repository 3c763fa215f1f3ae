#pragma once
// Selection grids: "SELBTN" (C_SelButtonsLayer, a grid of buttons, each
// with its own target and information number) and "SELCHK"
// (C_SelChecksLayer, the same grid of check buttons). The grid shows
// `lineCount` lines of `rowCount` items, scrolls by its scroll bar, the
// wheel and the keys, and remembers the last and the one-before-last item
// chosen. Its items are destroyed when the grid's fade-out ends; a grid is
// refilled after closing.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "window/control_layer.h"
#include "window/slide_layer.h"

namespace serenade::window {

class C_ButtonLayer;
class C_CheckButtonLayer;

struct GridLayout {
  float marginLeft = 2, marginTop = 2;
  int rowCount = 1;   // items per grid line
  int lineCount = 3;  // grid lines shown at once
  float rowSpace = 2, lineSpace = 2;
  bool outsideClose = false;
};

// Caps what a script can make a grid hold.
inline constexpr int kMaxGridItems = 4096;

class C_SelGridLayer : public C_WindowLayer {
 public:
  C_SelGridLayer(render::LayerHost& host, C_SceneWindows* owner, bool checks);
  ~C_SelGridLayer() override;

  int Update(const render::PointerState* input) override;
  void Draw() override;
  int HandleInput(const render::PointerState& pointer) override;
  void SetActive(bool on) override;
  void Setup(int kind, float width, float height, float x, float y, bool draggable, bool reuse) override;
  void Open(std::uint32_t ms) override;
  void Close(std::uint32_t ms) override;
  // Text area, font and margins given to the grid are its items'.
  void SetTextArea(float left, float top, float right, float bottom) override;
  void SetFont(int fontType, int size, const std::string& name, int ruby, int weight) override;
  void SetMargin(int horizontal, int vertical) override;
  std::string DumpFields() const override;

  // "SetSelButtonlayout": a count below 1 is refused (the old one stays,
  // one trace line); all items go and the grid scrolls to its top.
  void SetLayout(const GridLayout& layout);
  // "SetSelButtonParts": the items' picture and size; the scroll bar spans
  // the shown lines. Check grids take no dragging.
  void SetParts(std::string_view file, float width, float height, bool draggable);
  // "AddSelectButtonsItem": the new item's index, -1 when the grid is full.
  // Check grids always jump and keep no information number.
  int AddItem(std::string_view text, std::string_view file, std::string_view label, bool call, int infoNo);
  // Greys (0xFF888888) or whitens the item's text; an inactive item takes
  // no input. False for an item beyond the last.
  bool SetItemActive(int item, bool on);
  bool SetItemPopup(int item, std::string_view text);
  // Keys of this frame (edges): move the focus and the pointer, scroll to
  // keep the focus shown; Enter or decide choose the item under the pointer
  // at the next input. True when a key was used.
  bool HandleKeys(const WindowKeys& keys);

  bool checks() const { return checks_; }
  const GridLayout& layout() const { return layout_; }
  int itemCount() const { return static_cast<int>(items_.size()); }
  C_ControlLayer* item(int index) const;
  // The item's information number; 0 for an item beyond the last.
  int ItemInfoNo(int index) const;
  int TotalLines() const;
  int firstLine() const { return firstLine_; }
  int lastNo() const { return lastNo_; }
  int beforeLastNo() const { return beforeLastNo_; }
  int lastInfoNo() const { return lastInfoNo_; }
  int focused() const { return focused_; }
  bool ready() const { return ready_; }
  // The last input went to the scroll bar or an item (not just the grid).
  bool partTookInput() const { return partTook_; }
  // The first checked item (-1 none) and how many are checked.
  int FirstChecked() const;
  int CheckedCount() const;
  C_SlideLayer& scrollBar() { return *bar_; }
  // The centre of an item as placed with the current scroll (screen
  // pixels from the centre).
  void ItemCentre(int index, float* x, float* y) const;

 private:
  bool Scrollable() const { return TotalLines() > layout_.lineCount; }
  void RemoveItems();
  void PlaceItems();
  void PlaceBar();
  void ScrollTo(int line);
  void Record(int index);
  void ApplyItemColor(int index, bool atOnce);

  bool checks_;
  GridLayout layout_;
  std::string partsFile_;
  float itemWidth_ = 32, itemHeight_ = 32;
  bool partsDraggable_ = false;
  // What the items are given.
  bool areaGiven_ = false;
  float itemArea_[4] = {0, 0, 0, 0};
  bool fontGiven_ = false;
  int itemFontType_ = 0, itemFontSize_ = 20, itemRuby_ = 0, itemWeight_ = 400;
  std::string itemFontName_;
  int itemMarginH_ = 2, itemMarginV_ = 2;

  std::vector<std::unique_ptr<C_ControlLayer>> items_;
  std::vector<std::string> itemTexts_;
  std::vector<bool> itemEnabled_;  // as the script set each item
  // Items removed while the frame runs (a click command may re-lay the grid
  // in the middle of its input) are destroyed at the next update.
  std::vector<std::unique_ptr<C_ControlLayer>> removed_;

  std::unique_ptr<C_SlideLayer> bar_;
  float barX_ = 0, barY_ = 0;  // the bar's centre from the grid's top-left (base pixels)
  int firstLine_ = 0;
  int lastNo_ = -1, beforeLastNo_ = -1, lastInfoNo_ = -1;
  int focused_ = -1;
  bool decide_ = false;
  bool ready_ = false;
  bool partTook_ = false;
};

class C_SelButtonsLayer final : public C_SelGridLayer {
 public:
  C_SelButtonsLayer(render::LayerHost& host, C_SceneWindows* owner) : C_SelGridLayer(host, owner, false) {}
};

class C_SelChecksLayer final : public C_SelGridLayer {
 public:
  C_SelChecksLayer(render::LayerHost& host, C_SceneWindows* owner) : C_SelGridLayer(host, owner, true) {}
};

}  // namespace serenade::window
