/*
 * Lays out button or check-button controls in a scrollable grid inside a window, with a
 * slide-layer scroll bar near its right edge. The setters for layout, parts, area, font and margin
 * only store values, and AddItem copies them into each new item, so they must come before the
 * items are added. Each Update advances the window, takes the first shown line from the bar or the
 * wheel, and moves every item to the slot given by its index. HandleInput passes the pointer only
 * to the items on the shown lines and records the chosen one. HandleKeys moves a focus and sets a
 * decide flag that the next HandleInput uses up.
 */
#include "window/select_grid.h"

#include <algorithm>

#include "base/json.h"
#include "base/trace.h"
#include "window/button_layer.h"
#include "window/check_button_layer.h"
#include "window/choices.h"

namespace serenade::window {

using render::Which;

namespace {

// The bar's width in base pixels. Setup puts the bar's centre this far in from the grid's right
// edge, so a 300-wide grid centres it at x 280.
constexpr float kBarWidth = 20;
constexpr SlideColors kBarColors{0x12000000, 0x40FFFFFF, 0xFF4069B4, 0xFF8EA9DA};
constexpr std::uint32_t kItemActiveColor = 0xFFFFFFFF, kItemInactiveColor = 0xFF888888;

}  // namespace

// The grid owns its scroll bar, and the bar takes the grid's type name, "SELCHK" or "SELBTN".
C_SelGridLayer::C_SelGridLayer(render::LayerHost& host, C_SceneWindows* owner, bool checks)
    : C_WindowLayer(host, owner), checks_(checks) {
  bar_ = std::make_unique<C_SlideLayer>(host, owner);
  bar_->typeName = checks ? "SELCHK" : "SELBTN";
  bar_->SetColors(kBarColors);
}

C_SelGridLayer::~C_SelGridLayer() {
  // Items first: their unlinking asks the scene's windows about this grid.
  removed_.clear();
  while (!items_.empty()) items_.pop_back();
  // The bar goes after the items, so it still exists while they unlink.
  bar_.reset();
}

C_ControlLayer* C_SelGridLayer::item(int index) const {
  // Out-of-range indices give null, and SetItemActive and SetItemPopup report that as false.
  return index >= 0 && index < itemCount() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

// Rounds up, since a partly filled line still counts. With 7 items and 3 per line this is (7 + 2)
// / 3 = 3 lines, and with no items it is 0.
int C_SelGridLayer::TotalLines() const {
  // The layout refuses a row count below 1.
  return (itemCount() + layout_.rowCount - 1) / layout_.rowCount;
}

void C_SelGridLayer::ItemCentre(int index, float* x, float* y) const {
  const render::PictureState& s = state(Which::Current);
  const float scale = ScreenScale();
  const int column = index % layout_.rowCount, line = index / layout_.rowCount - firstLine_;
  const float left = s.x - s.imageWidth * s.scaleH / 2, top = s.y - s.imageHeight * s.scaleV / 2;
  *x = left + (layout_.marginLeft + (itemWidth_ + layout_.rowSpace) * column + itemWidth_ / 2) * scale;
  *y = top + (layout_.marginTop + (itemHeight_ + layout_.lineSpace) * line + itemHeight_ / 2) * scale;
}

void C_SelGridLayer::Setup(int kind, float width, float height, float x, float y, bool drag, bool reuse) {
  C_WindowLayer::Setup(kind, width, height, x, y, drag, reuse);
  barX_ = width - kBarWidth;
  barY_ = height / 2;
  bar_->page = page;
  // The bar is the grid height minus 32, and never below 0, so a 200-tall grid gets a 168-tall bar
  // centred at half the grid's height.
  bar_->Setup(kKindSlide, kBarWidth, std::max(0.0f, height - 32), 0, 0, false, true);
  PlaceBar();
}

void C_SelGridLayer::SetLayout(const GridLayout& layout) {
  // The old counts are kept so that each refused count can be restored on its own while the rest
  // of the new layout is taken.
  const int rows = layout_.rowCount, lines = layout_.lineCount;
  layout_ = layout;
  // A count of 0 would divide by zero when lines are counted and scrolled.
  if (layout.rowCount < 1) {
    Trace("%s page %d: row count %d refused; it stays %d", typeName.c_str(), page, layout.rowCount, rows);
    layout_.rowCount = rows;
  }
  if (layout.lineCount < 1) {
    Trace("%s page %d: line count %d refused; it stays %d", typeName.c_str(), page, layout.lineCount, lines);
    layout_.lineCount = lines;
  }
  firstLine_ = 0;
  focused_ = -1;
  // Items are parked in removed_ rather than destroyed, because this can run from an item's click
  // command in the middle of HandleInput.
  RemoveItems();
}

// Only items added later get the new picture and size. The bar is sized from the layout as it
// stands now, so SetLayout should come first.
void C_SelGridLayer::SetParts(std::string_view file, float width, float height, bool draggable) {
  partsFile_ = std::string(file);
  itemWidth_ = width;
  itemHeight_ = height;
  partsDraggable_ = draggable && !checks_;
  // The bar spans the shown lines and the gaps between them. With 3 lines of height 40 and a line
  // space of 2, it is 124 tall and centred at marginTop + 62.
  const float barHeight = (layout_.lineCount - 1) * layout_.lineSpace + height * layout_.lineCount;
  barY_ = layout_.marginTop + barHeight / 2;
  bar_->SetPositionSize(kBarWidth, std::max(0.0f, barHeight), 0, 0);
  PlaceBar();
}

// Stored for items added later, and applied to them only once it has been given.
void C_SelGridLayer::SetTextArea(float left, float top, float right, float bottom) {
  areaGiven_ = true;
  itemArea_[0] = left, itemArea_[1] = top, itemArea_[2] = right, itemArea_[3] = bottom;
}

void C_SelGridLayer::SetFont(int fontType, int size, const std::string& name, int ruby, int weight) {
  fontGiven_ = true;
  itemFontType_ = fontType;
  itemFontSize_ = size;
  itemFontName_ = name;
  itemRuby_ = ruby;
  itemWeight_ = weight;
}

// Unlike the area and the font, the margins are always passed to new items, with 2 and 2 by
// default.
void C_SelGridLayer::SetMargin(int horizontal, int vertical) {
  itemMarginH_ = horizontal;
  itemMarginV_ = vertical;
}

int C_SelGridLayer::AddItem(std::string_view text, std::string_view file, std::string_view label, bool call,
                            int infoNo) {
  // The new item's index is the count before it is pushed.
  const int index = itemCount();
  if (index >= kMaxGridItems) {
    Trace("%s page %d: the grid is full (%d items); the item is dropped", typeName.c_str(), page, kMaxGridItems);
    return -1;
  }
  std::unique_ptr<C_ControlLayer> made;
  if (checks_) {
    made = std::make_unique<C_CheckButtonLayer>(host_, owner_);
  } else {
    auto button = std::make_unique<C_ButtonLayer>(host_, owner_);
    button->ownerPage = page;
    button->infoNo = infoNo;
    made = std::move(button);
  }
  C_ControlLayer& it = *made;
  it.typeName = typeName;
  // An item's page field holds its index in the grid, while a button keeps the grid's page in
  // ownerPage.
  it.page = index;
  if (!partsFile_.empty()) it.LoadImage(partsFile_);
  items_.push_back(std::move(made));
  itemTexts_.emplace_back(text);
  itemEnabled_.push_back(true);

  float x = 0, y = 0;
  ItemCentre(index, &x, &y);
  // ItemCentre gives screen pixels but Setup takes base pixels, so the centre is divided by the
  // scale. A scale of 0 falls back to 1 so the division cannot fail.
  const float scale = ScreenScale() > 0 ? ScreenScale() : 1.0f;
  it.Setup(checks_ ? kKindCheck : kKindButton, itemWidth_, itemHeight_, x / scale, y / scale, partsDraggable_, true);
  if (areaGiven_) it.SetTextArea(itemArea_[0], itemArea_[1], itemArea_[2], itemArea_[3]);
  if (fontGiven_) it.SetFont(itemFontType_, itemFontSize_, itemFontName_, itemRuby_, itemWeight_);
  it.SetMargin(itemMarginH_, itemMarginV_);
  // Items type at the grid's typing speed.
  it.typist().secondsPerChar = typist_.secondsPerChar;
  if (partsDraggable_) {
    it.dragReturn = true;
    it.dragHomeX = x / scale;
    it.dragHomeY = y / scale;
  }
  // Only button grids can call a target, and check grids always jump.
  it.SetEvent(file, label, {}, {}, call && !checks_ ? C_ControlLayer::TargetMode::Call : C_ControlLayer::TargetMode::Jump);
  // Sets the colour, which also starts typing the text, since atOnce is false.
  ApplyItemColor(index, false);
  it.SetActive(active_);
  // An item added to an open grid shows with it.
  if (state(Which::Current).shown && (state(Which::Current).color >> 24) > 0) it.Open(0);
  return index;
}

void C_SelGridLayer::ApplyItemColor(int index, bool atOnce) {
  C_ControlLayer& it = *items_[static_cast<std::size_t>(index)];
  it.SetFontColor(itemEnabled_[static_cast<std::size_t>(index)] ? kItemActiveColor : kItemInactiveColor, 0xFF000000u,
                  1);
  // The colour is part of the typed text: it is typed again.
  it.SetText(itemTexts_[static_cast<std::size_t>(index)], false);
  // Used when the text had already finished typing, so a colour change shows the text whole
  // instead of typing it again.
  if (atOnce) it.ShowAllText();
}

bool C_SelGridLayer::SetItemActive(int index, bool on) {
  C_ControlLayer* it = item(index);
  if (!it) return false;
  // A finished, non-empty text is shown whole again, while an item still typing keeps typing.
  const bool typed = !it->IsTyping() && !it->text().empty();
  itemEnabled_[static_cast<std::size_t>(index)] = on;
  ApplyItemColor(index, typed);
  // An item takes input only when it is enabled and the grid is active.
  it->SetActive(on && active_);
  return true;
}

bool C_SelGridLayer::SetItemPopup(int index, std::string_view text) {
  C_ControlLayer* it = item(index);
  if (!it) return false;
  it->popupText = std::string(text);
  return true;
}

int C_SelGridLayer::ItemInfoNo(int index) const {
  // A check item or an out-of-range index fails the cast and gives 0.
  const auto* button = dynamic_cast<const C_ButtonLayer*>(item(index));
  return button ? button->infoNo : 0;
}

// Button grids hold no check items, so this gives -1 and CheckedCount gives 0.
int C_SelGridLayer::FirstChecked() const {
  for (int i = 0; i < itemCount(); ++i) {
    const auto* check = dynamic_cast<const C_CheckButtonLayer*>(item(i));
    if (check && check->checked()) return i;
  }
  return -1;
}

int C_SelGridLayer::CheckedCount() const {
  int count = 0;
  for (int i = 0; i < itemCount(); ++i) {
    const auto* check = dynamic_cast<const C_CheckButtonLayer*>(item(i));
    if (check && check->checked()) ++count;
  }
  return count;
}

void C_SelGridLayer::SetActive(bool on) {
  C_WindowLayer::SetActive(on);
  // The grid's state is combined with each item's own enabled flag, so activating the grid does
  // not wake disabled items.
  for (int i = 0; i < itemCount(); ++i) items_[static_cast<std::size_t>(i)]->SetActive(on && itemEnabled_[static_cast<std::size_t>(i)]);
  // Deactivating forgets the recorded choices.
  if (!on) lastNo_ = beforeLastNo_ = lastInfoNo_ = -1;
}

void C_SelGridLayer::RemoveItems() {
  // The items move to removed_ and stay alive until the next Update, so a pointer held by a
  // running HandleInput loop remains valid.
  for (auto& it : items_) removed_.push_back(std::move(it));
  items_.clear();
  itemTexts_.clear();
  itemEnabled_.clear();
  focused_ = -1;
}

void C_SelGridLayer::Open(std::uint32_t ms) {
  lastNo_ = beforeLastNo_ = lastInfoNo_ = -1;
  firstLine_ = 0;
  focused_ = -1;
  decide_ = false;
  ready_ = false;
  if (Scrollable()) {
    // range is the number of first lines the scroll can take beyond 0. With 10 lines and 3 shown
    // it is 7, and the knob is the bar height divided by 8, but at least 16; a 124-tall bar gives
    // 15, so 16.
    const int range = TotalLines() - layout_.lineCount;
    const int knob = std::max(16, static_cast<int>(bar_->heightBase() / static_cast<float>(range + 1)));
    bar_->SetRange(static_cast<int>(kBarWidth), knob, 0, range, 0, true);
  }
  bar_->Open(ms);
  for (auto& it : items_) it->Open(ms);
  C_WindowLayer::Open(ms);
  // Placement runs last and reads the window's current picture state.
  PlaceBar();
  PlaceItems();
}

void C_SelGridLayer::Close(std::uint32_t ms) {
  // Once ready_ is cleared, the bar stops taking input and Update stops reading the first line
  // from it.
  ready_ = false;
  bar_->Close(ms);
  for (auto& it : items_) it->Close(ms);
  C_WindowLayer::Close(ms);
}

void C_SelGridLayer::PlaceBar() {
  const render::PictureState& s = state(Which::Current);
  const float scale = ScreenScale();
  render::PictureState& b = bar_->state(Which::Current);
  // barX_ and barY_ are in base pixels from the grid's top-left. The shake offsets are copied so
  // the bar shakes with the window.
  b.x = s.x - s.imageWidth * s.scaleH / 2 + barX_ * scale;
  b.y = s.y - s.imageHeight * s.scaleV / 2 + barY_ * scale;
  b.shake.offsetX = s.shake.offsetX;
  b.shake.offsetY = s.shake.offsetY;
}

void C_SelGridLayer::PlaceItems() {
  const render::PictureState& s = state(Which::Current);
  const float scale = ScreenScale() > 0 ? ScreenScale() : 1.0f;
  for (int i = 0; i < itemCount(); ++i) {
    C_ControlLayer& it = *items_[static_cast<std::size_t>(i)];
    const auto* button = dynamic_cast<const C_ButtonLayer*>(&it);
    // A held button keeps its place, and the other items are moved to their slots.
    if (button && button->held()) continue;  // it follows the pointer or stays pressed where it was
    float x = 0, y = 0;
    ItemCentre(i, &x, &y);
    render::PictureState& is = it.state(Which::Current);
    is.x = x;
    is.y = y;
    is.shake.offsetX = s.shake.offsetX;
    is.shake.offsetY = s.shake.offsetY;
    // The home position of a drag is renewed each frame, so a dragged item returns to its current
    // slot after a scroll.
    it.offsetX = x;
    it.offsetY = y;
    it.dragHomeX = x / scale;
    it.dragHomeY = y / scale;
  }
}

void C_SelGridLayer::ScrollTo(int line) {
  // Clamps to the valid first lines. With 10 lines and 3 shown that is 0 to 7, and a grid that
  // fits gives only 0.
  const int last = std::max(0, TotalLines() - layout_.lineCount);
  firstLine_ = std::clamp(line, 0, last);
  if (Scrollable()) bar_->SetValue(firstLine_);
}

int C_SelGridLayer::Update(const render::PointerState* input) {
  // Destroys the items parked during the previous frame.
  removed_.clear();
  const bool wasFading = state(Which::Current).fade.running;
  int busy = C_WindowLayer::Update(input);
  const render::PictureState& s = state(Which::Current);
  const std::uint32_t alpha = s.color >> 24;
  // Closing is detected as a fade that was running before the base update and has ended with alpha
  // 0.
  if (wasFading && !s.fade.running && alpha == 0) {
    // Closed: the items go (a grid is filled again before it opens again).
    RemoveItems();
    ready_ = false;
  } else if (alpha == 255 && !s.fade.running && s.shown) {
    ready_ = true;
  }
  PlaceBar();
  busy |= bar_->Update(input);
  // The upper bound here is positive, because Scrollable holds.
  if (ready_ && Scrollable()) firstLine_ = std::clamp(bar_->value(), 0, TotalLines() - layout_.lineCount);
  const int wheel = owner_ ? owner_->choices().input().keys.wheel : 0;
  // Subtracts the wheel value, so a wheel of 1 moves the first line from 4 to 3, and ScrollTo
  // clamps the result.
  if (active_ && wheel != 0 && Scrollable()) ScrollTo(firstLine_ - wheel);
  // Placement follows the scroll change, so the items move in the same frame.
  PlaceItems();
  for (std::size_t i = 0; i < items_.size(); ++i) busy |= items_[i]->Update(input);
  return busy;
}

void C_SelGridLayer::Record(int index) {
  beforeLastNo_ = lastNo_;
  lastNo_ = index;
  const auto* button = dynamic_cast<const C_ButtonLayer*>(item(index));
  lastInfoNo_ = button ? button->infoNo : -1;
}

int C_SelGridLayer::HandleInput(const render::PointerState& p) {
  // The flag set by HandleKeys is used by this call only.
  const bool decide = decide_;
  decide_ = false;
  partTook_ = false;
  pointerX_ = p.x;
  pointerY_ = p.y;
  if (!owner_ || !active_ || !Shown()) return 0;
  if (clickable) UpdateHover(p);
  C_SceneChoices& choices = owner_->choices();
  // The bar gets the pointer first, but only while the grid is ready, no drag runs and the grid
  // scrolls. Anything the bar takes never reaches the items.
  if (ready_ && !choices.dragged.get() && Scrollable()) {
    const int r = bar_->HandleInput(p);
    partTook_ = r != 0;
    if (r) return r;
  }
  int result = 0;
  // Only the shown lines take input. With firstLine_ 2, 3 per line and 3 lines shown, that is
  // indices 6 to 14, cut off at the item count.
  const int first = firstLine_ * layout_.rowCount;
  const int end = std::min(itemCount(), (firstLine_ + layout_.lineCount) * layout_.rowCount);
  for (int i = first; i < end && i < itemCount(); ++i) {
    C_ControlLayer* it = items_[static_cast<std::size_t>(i)].get();
    // An item's click commands may lay the grid out anew: its items then
    // wait in removed_ until the next update, and the pass ends.
    auto relaid = [&] { return i >= itemCount() || items_[static_cast<std::size_t>(i)].get() != it; };
    int r = it->HandleInput(p);
    if (relaid()) {
      partTook_ = r != 0;
      // When the item returned 0, the click still counts as taken and 2 is returned.
      return r ? r : 2;
    }
    const bool under = it->HitTest(p.x, p.y);
    if (under) focused_ = i;
    // A key decide presses the item under the pointer, but only if the item did not already react
    // and has a non-zero control state and is active.
    if (decide && under && r == 0 && it->controlState() != 0 && it->IsActive()) {
      it->Activate();
      if (relaid()) return 2;
      r = 2;
    }
    // A result of 2 means the item was chosen, so the last and the one-before-last choices shift.
    if (r == 2) Record(i);
    // A dragged button sets the information number without changing lastNo_.
    if (const auto* button = dynamic_cast<const C_ButtonLayer*>(it); button && button->dragMoved())
      lastInfoNo_ = button->infoNo;
    // The first item's result wins, but later items still see the pointer.
    if (r && !result) result = r;
  }
  partTook_ = result != 0;
  // With outsideClose set, a left press outside the grid or a cancel key starts a 10 ms close.
  // This does not happen during a drag.
  if (layout_.outsideClose && !choices.dragged.get() &&
      ((p.leftPressed && !HitTest(p.x, p.y)) || choices.input().keys.cancel)) {
    Close(10);
    return 2;
  }
  // An open grid keeps the clicks from the windows below it.
  if (result == 0 && !choices.dragged.get()) result = 2;
  return result;
}

bool C_SelGridLayer::HandleKeys(const WindowKeys& keys) {
  if (!owner_ || !active_ || !Shown() || items_.empty()) return false;
  const int rows = layout_.rowCount, count = itemCount();
  // The last shown line, cut off at the grid's real last line.
  const int lastShownLine = std::min(firstLine_ + layout_.lineCount, TotalLines()) - 1;
  int focus = focused_;
  bool moved = false;
  if (keys.up) {
    // Up with no focus goes to the first item of the last shown line. With 7 items, 3 per line and
    // 3 lines shown, that is index 6. From the top line, up stays where it is.
    if (focus < 0) focus = std::min(lastShownLine * rows, count - 1);
    else if (focus >= rows) focus -= rows;
    moved = true;
  }
  if (keys.down) {
    if (focus < 0) focus = 0;
    else if (focus / rows < TotalLines() - 1) focus = std::min(focus + rows, count - 1);
    moved = true;
  }
  // Left and right stay within the line and need 2 or more items per line and a focus.
  if ((keys.left || keys.right) && rows >= 2 && focus >= 0) {
    if (keys.left && focus % rows > 0) --focus;
    if (keys.right && focus % rows < rows - 1 && focus + 1 < count) ++focus;
    moved = true;
  }
  if (moved) {
    focused_ = focus;
    // The focus stays in view: the grid scrolls by the lines it left.
    const int line = focus / rows;
    if (line < firstLine_) ScrollTo(line);
    else if (line >= firstLine_ + layout_.lineCount) ScrollTo(line - layout_.lineCount + 1);
    PlaceItems();
    float x = 0, y = 0;
    ItemCentre(focus, &x, &y);
    // The pointer goes to the focused item, so the next HandleInput finds it under the pointer and
    // a decide presses it.
    owner_->choices().MovePointer(x, y);
  }
  // A decide key is ignored while something is dragged.
  const bool decide = (keys.enter || keys.decide) && !owner_->choices().dragged.get();
  if (decide) decide_ = true;
  return moved || decide;
}

void C_SelGridLayer::Draw() {
  C_WindowLayer::Draw();
  // The frame comes first, so the bar and the items draw over it.
  if (!visible || !state(Which::Current).shown) return;
  if (Scrollable()) bar_->Draw();
  const int first = firstLine_ * layout_.rowCount;
  // Only the items on the shown lines are drawn.
  const int end = std::min(itemCount(), (firstLine_ + layout_.lineCount) * layout_.rowCount);
  for (int i = first; i < end; ++i) items_[static_cast<std::size_t>(i)]->Draw();
}

// The fragment starts with a comma so it can follow other fields in an object. Texts are stripped
// of tags; check items add their checked state and buttons add their information number.
std::string C_SelGridLayer::DumpFields() const {
  std::string out = ",\"active\":";
  out += active_ ? "true" : "false";
  out += ",\"items\":[";
  for (int i = 0; i < itemCount(); ++i) {
    const C_ControlLayer& it = *items_[static_cast<std::size_t>(i)];
    out += i ? "," : "";
    out += "{\"text\":" + JsonText(RemoveTags(itemTexts_[static_cast<std::size_t>(i)])) +
           ",\"state\":" + std::to_string(it.controlState());
    if (const auto* check = dynamic_cast<const C_CheckButtonLayer*>(&it)) {
      out += ",\"checked\":";
      out += check->checked() ? "true" : "false";
    } else if (const auto* button = dynamic_cast<const C_ButtonLayer*>(&it)) {
      out += ",\"info\":" + std::to_string(button->infoNo);
    }
    out += "}";
  }
  out += "],\"firstLine\":" + std::to_string(firstLine_) + ",\"totalLines\":" + std::to_string(TotalLines()) +
         ",\"focused\":" + std::to_string(focused_) + ",\"lastNo\":" + std::to_string(lastNo_) +
         ",\"beforeLastNo\":" + std::to_string(beforeLastNo_) + ",\"lastInfoNo\":" + std::to_string(lastInfoNo_);
  return out;
}

}  // namespace serenade::window
