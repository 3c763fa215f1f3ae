/*
 * Holds the scene's choice state (queued selection lines, the waited selection, tab stops and the
 * pointer position) and registers the window classes for buttons, check buttons, slides, selection
 * windows and grids with the window set. NoteInput records whether a window took this frame's
 * input. FrameUpdate reads that record, offers the keys first to the topmost selection window or
 * grid and then to the tab stops, and clears both, so NoteInput has to run before FrameUpdate to
 * count. AddPending queues lines that CommitSelect moves into a SEL window. SelectActive remembers
 * which SEL or SELBTN page is waited on, and SelectionWaiting checks that it is still active and
 * shown.
 */
#include "window/choices.h"

#include <algorithm>

#include "base/trace.h"
#include "window/button_layer.h"
#include "window/check_button_layer.h"
#include "window/select_grid.h"
#include "window/select_window.h"
#include "window/slide_layer.h"
#include "window/window_set.h"

namespace serenade::window {

namespace {

// Caps on what scripts can make the scene keep.
constexpr std::size_t kMaxPendingChoices = 1024;
constexpr std::size_t kMaxTabStops = 1024;

template <typename T>
WindowFactory Factory() {
  // Each factory makes a T bound to the host and to this window set.
  return [](render::LayerHost& host, C_SceneWindows& windows) -> std::unique_ptr<C_WindowLayer> {
    return std::make_unique<T>(host, &windows);
  };
}

}  // namespace

C_SceneChoices::C_SceneChoices(C_SceneWindows& windows) : windows_(windows) {
  // Three type names share each class, so "MULTI_BTN" and "STATUS_BTN" windows are also
  // C_ButtonLayer.
  for (const char* type : {"BTN", "MULTI_BTN", "STATUS_BTN"}) windows.SetFactory(type, Factory<C_ButtonLayer>());
  for (const char* type : {"CHECK", "MULTI_CHECK", "STATUS_CHECK"})
    windows.SetFactory(type, Factory<C_CheckButtonLayer>());
  for (const char* type : {"SLIDE", "MULTI_SLIDE", "STATUS_SLIDE"}) windows.SetFactory(type, Factory<C_SlideLayer>());
  windows.SetFactory("SEL", Factory<C_SelWindowLayer>());
  windows.SetFactory("SELBTN", Factory<C_SelButtonsLayer>());
  windows.SetFactory("SELCHK", Factory<C_SelChecksLayer>());
  // The window set routes activation through SelectActive. The lambda captures this, so the
  // choices have to outlive the set's use of it.
  windows.selectActivation = [this](std::string_view type, int page, bool active) { SelectActive(type, page, active); };
}

// --- Per frame ------------------------------------------------------------------------

void C_SceneChoices::NoteInput(int result, C_WindowLayer* taker, const render::PointerState& pointer) {
  // Any non-zero result counts as taken input and keeps tab-stop keys from acting this frame.
  inputTaken_ = result != 0;
  pressTaken_ = false;
  // A press counts only when the left button is down, a window took the input, and that window is
  // known.
  if (!pointer.leftPressed || result == 0 || !taker) return;
  // Controls always take the press. A selection window takes it only while an item is hovered, and
  // a grid only when a part took the input.
  if (dynamic_cast<C_ControlLayer*>(taker)) {
    pressTaken_ = true;
  } else if (const auto* sel = dynamic_cast<const C_SelWindowLayer*>(taker)) {
    pressTaken_ = sel->hovered() >= 0;
  } else if (const auto* grid = dynamic_cast<const C_SelGridLayer*>(taker)) {
    pressTaken_ = grid->partTookInput();
  } else if (taker->typeName == "MULTI") {
    pressTaken_ = true;  // a press on the settings pages is theirs
  }
}

void C_SceneChoices::MovePointer(float x, float y) {
  // The position is kept for the Enter hit test on tab stops, and the real pointer is moved
  // through the services.
  pointerX_ = x;
  pointerY_ = y;
  windows_.services().MovePointer(x, y);
}

void C_SceneChoices::FrameUpdate(const render::PointerState* pointer) {
  // Without a pointer state the last position is kept.
  if (pointer) {
    pointerX_ = pointer->x;
    pointerY_ = pointer->y;
  }
  // Tab stops see the keys only when no selection used them and no window took input this frame.
  if (!SelectionKeys() && !inputTaken_) TabStopKeys(pointer);
  inputTaken_ = false;
  // Keys are edges: they are used once.
  input_.keys = WindowKeys();
}

bool C_SceneChoices::SelectionKeys() {
  const WindowKeys& k = input_.keys;
  // Without a direction, enter or decide key, no selection is asked.
  if (!(k.up || k.down || k.left || k.right || k.enter || k.decide)) return false;
  // The topmost selection that can use the keys takes them.
  const std::vector<render::C_BaseCharaLayer*> order = windows_.openList();
  // The open list is walked from its end, and the first selection that reports using the keys ends
  // the walk.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (auto* sel = dynamic_cast<C_SelWindowLayer*>(*it)) {
      if (sel->HandleKeys(k)) return true;
    } else if (auto* grid = dynamic_cast<C_SelGridLayer*>(*it)) {
      if (grid->HandleKeys(k)) return true;
    }
  }
  return false;
}

void C_SceneChoices::TabStopKeys(const render::PointerState* /*pointer*/) {
  if (tabStops_.empty()) return;
  const WindowKeys& k = input_.keys;
  int step = 0;
  // Tab, down and right step forward; up and left step back. Each works only while its group is
  // on, and forward wins when both fire.
  if ((k.tab && tabKey_) || (k.down && upDownKeys_) || (k.right && leftRightKeys_)) step = 1;
  else if ((k.up && upDownKeys_) || (k.left && leftRightKeys_)) step = -1;
  if (step != 0) {
    const int count = static_cast<int>(tabStops_.size());
    // Steps wrap around. With three stops, forward from 2 gives 0 and back from 0 gives 2; from
    // the cleared -1, forward gives 0 and back gives 2.
    if (step > 0) currentTab_ = currentTab_ + 1 >= count ? 0 : currentTab_ + 1;
    else currentTab_ = currentTab_ <= 0 ? count - 1 : currentTab_ - 1;
    // A stop whose handle gives null leaves the pointer where it is. Otherwise the pointer moves
    // to the stop's current x and y.
    if (const C_WindowLayer* stop = tabStops_[static_cast<std::size_t>(currentTab_)].get()) {
      const render::PictureState& s = stop->state(render::Which::Current);
      MovePointer(s.x, s.y);
    }
  }
  if (enterKey_ && (k.enter || k.decide)) {
    // The loop runs over a copy so it is not disturbed if activating a button changes the tab-stop
    // list. The first button under the pointer is activated.
    const std::vector<WindowHandle> stops = tabStops_;
    for (const WindowHandle& stop : stops) {
      auto* button = stop.as<C_ButtonLayer>();
      if (button && button->HitTest(pointerX_, pointerY_)) {
        button->Activate();
        break;
      }
    }
  }
}

// --- Pending choices --------------------------------------------------------------------

void C_SceneChoices::AddPending(std::string_view text, std::string_view file, std::string_view label) {
  // Past 1024 queued choices, each new one is traced and dropped.
  if (pendingTexts_.size() >= kMaxPendingChoices) {
    Trace("SelectAdd: %zu choices are pending; the choice is dropped", pendingTexts_.size());
    return;
  }
  pendingTexts_.emplace_back(text);
  // Each target is stored as file, "?", label, so file "a.txt" with label "L1" becomes "a.txt?L1".
  pendingTargets_.push_back(std::string(file) + "?" + std::string(label));
}

void C_SceneChoices::ClearPending() {
  pendingTexts_.clear();
  pendingTargets_.clear();
}

void C_SceneChoices::CommitSelect(int page) {
  auto* sel = dynamic_cast<C_SelWindowLayer*>(windows_.FindWindow("SEL", page));
  if (!sel || pendingTexts_.empty()) return;
  std::string joined;
  for (std::size_t i = 0; i < pendingTexts_.size(); ++i) {
    // Lines are joined with newlines, so "Yes" and "No" become "Yes\nNo".
    if (i) joined += '\n';
    joined += pendingTexts_[i];
  }
  sel->SetText(joined, false);
  // The targets go to the window in queue order, and the target queue is emptied.
  sel->links = pendingTargets_;
  pendingTargets_.clear();
  // A mismatch between the window's item count and the number of targets is only traced.
  if (sel->itemCount() != static_cast<int>(sel->links.size())) {
    Trace("CommitSelect: SEL page %d has %d lines and %zu targets; a line without a target does nothing", page,
          sel->itemCount(), sel->links.size());
  }
}

void C_SceneChoices::SelectClear(int page) {
  // The queue is cleared even when the page has no SEL window.
  ClearPending();
  if (auto* sel = dynamic_cast<C_SelWindowLayer*>(windows_.FindWindow("SEL", page))) {
    sel->SetText({}, false);
    sel->links.clear();
  }
}

// --- The waited selection -----------------------------------------------------------------

void C_SceneChoices::SelectActive(std::string_view type, int page, bool active) {
  C_WindowLayer* w = windows_.FindWindow(type, page);
  if (!w) return;
  w->SetActive(active);
  // A SEL page waits under its page number and a SELBTN page under page plus 0x10000, so SELBTN
  // page 3 is 0x10003. Other types get -1 and are never waited on.
  const int id = type == "SEL" ? page : type == "SELBTN" ? page + 0x10000 : -1;
  if (active) {
    if (id >= 0) waited_ = id;
    // The selection wait begins on every activation, whether or not the page is recorded.
    windows_.services().SelectionWaitBegins();
  } else if (id >= 0 && waited_ == id) {
    waited_ = -1;
  }
}

bool C_SceneChoices::SelectionWaiting() const {
  if (waited_ < 0) return false;
  // The id is split back into type and page, so 0x10003 gives SELBTN page 3.
  const C_WindowLayer* w = windows_.FindWindow(waited_ >= 0x10000 ? "SELBTN" : "SEL", waited_ & 0xFFFF);
  return w && w->IsActive() && w->Shown();
}

// --- Controls -------------------------------------------------------------------------------

void C_SceneChoices::SetButtonEvent(std::string_view type, int page, const ButtonEvent& e) {
  static constexpr std::string_view kTypes[] = {"BTN",       "CHECK",       "SLIDE",      "D_BTN",
                                                "MULTI_BTN", "MULTI_CHECK", "MULTI_SLIDE"};
  // Types outside this list are traced and ignored.
  if (std::find(std::begin(kTypes), std::end(kTypes), type) == std::end(kTypes)) {
    Trace("SetButtonEvent: %s is not a control type", LogText(type).c_str());
    return;
  }
  auto* control = dynamic_cast<C_ControlLayer*>(windows_.FindWindow(type, page));
  if (!control) return;
  control->SetEvent(e.file, e.label, e.mouseFile, e.mouseLabel,
                    e.call ? C_ControlLayer::TargetMode::CallClearingAuto : C_ControlLayer::TargetMode::Jump);
  // The hover time and skip check apply only when the control is a C_ButtonLayer.
  if (auto* button = dynamic_cast<C_ButtonLayer*>(control)) {
    button->onmouseTime = e.onmouseTime;
    button->onmouseSkipCheck = e.onmouseSkipCheck;
  }
}

void C_SceneChoices::SetSlideData(int page, const SlideData& d) {
  auto* slide = dynamic_cast<C_SlideLayer*>(
      windows_.DeclareWindow("SLIDE", page, std::string(), d.width, d.height, d.x, d.y, false, true, -1));
  // The range is applied only if the declared window is a C_SlideLayer.
  if (slide) slide->SetRange(d.knobWidth, d.knobHeight, d.min, d.max, d.init, d.vertical);
}

C_SlideLayer* C_SceneChoices::Slide(int page) {
  return dynamic_cast<C_SlideLayer*>(windows_.FindOrCreateWindow("SLIDE", page));
}

C_SelGridLayer* C_SceneChoices::Grid(std::string_view type, int page) {
  // Any type but "SELBTN" maps to the SELCHK grid.
  return dynamic_cast<C_SelGridLayer*>(windows_.FindWindow(type == "SELBTN" ? "SELBTN" : "SELCHK", page));
}

// --- Tab stops ------------------------------------------------------------------------------

void C_SceneChoices::ClearTabStops() {
  tabStops_.clear();
  // -1 means no current stop, so the first step lands on an end of the list.
  currentTab_ = -1;
}

void C_SceneChoices::AddTabStop(std::string_view type, int page) {
  if (type != "BTN" && type != "MULTI_BTN") {
    Trace("AddButtonKeyOperate: %s is not a button type", LogText(type).c_str());
    return;
  }
  const C_WindowLayer* w = windows_.FindWindow(type, page);
  // Missing windows, and stops beyond 1024, are dropped without a trace. The same window can be
  // added more than once.
  if (!w || tabStops_.size() >= kMaxTabStops) return;
  tabStops_.push_back(w->handle());
}

void C_SceneChoices::SetTabStopKeys(bool tab, bool upDown, bool leftRight, bool enter) {
  tabKey_ = tab;
  upDownKeys_ = upDown;
  leftRightKeys_ = leftRight;
  enterKey_ = enter;
}

}  // namespace serenade::window
