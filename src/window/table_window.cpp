/*
 * Keeps a table frame and its numbered element windows moving together. The elements live in the
 * owner's list for the table's page. Open binds each shown element as a child and opens it, Update
 * and Draw pass through to the shown elements, and Close fades the frame out and closes its
 * children.
 */
#include "window/table_window.h"

#include "base/json.h"
#include "window/window_set.h"

namespace serenade::window {

using render::Which;

// The list is empty when there is no owner; gaps in the numbering stay as null entries.
std::vector<C_WindowLayer*> C_TableWindow::Elements() const {
  return owner_ ? owner_->TableElements(page) : std::vector<C_WindowLayer*>();
}

void C_TableWindow::DeleteElements() {
  if (owner_) owner_->DestroyTableElements(page);
}

// Every element starts hidden with its alpha cleared. Only elements later marked shown are opened
// with the table.
void C_TableWindow::Setup(int kind, float width, float height, float x, float y, bool drag, bool reuse) {
  fixed = false;
  if (parent_) UnbindFrom(parent_);
  for (C_WindowLayer* e : Elements()) {
    e->shownFlag = false;
    e->visible = false;
    e->state(Which::Current).color &= 0x00FFFFFFu;
  }
  C_WindowLayer::Setup(kind, width, height, x, y, drag, reuse);
  DropChildren();
}

void C_TableWindow::Open(std::uint32_t ms) {
  for (C_WindowLayer* e : Elements()) {
    if (!e->shownFlag) continue;
    // Binding happens only when needed, so reopening does not bind an element twice.
    if (e->parent() != this) e->BindTo(this);
    e->Open(ms);
  }
  shownFlag = true;
  C_WindowLayer::Open(ms);
}

void C_TableWindow::Close(std::uint32_t ms) {
  FadeAlpha(0, ms, Which::Current);
  // The loop runs over a snapshot of the children, taken before DropChildren clears the list.
  for (C_WindowLayer* child : std::vector<C_WindowLayer*>(children())) child->Close(ms);
  DropChildren();
}

int C_TableWindow::Update(const render::PointerState* pointer) {
  const bool wasFading = state(Which::Current).fade.running;
  int busy = C_WindowLayer::Update(pointer);
  const render::PictureState& own = state(Which::Current);
  // When a fade ends at alpha 0 the table counts as closed, so Draw skips it from then on.
  if (wasFading && !own.fade.running && (own.color >> 24) == 0) shownFlag = false;
  for (C_WindowLayer* e : Elements()) {
    if (!e->shownFlag) continue;
    busy |= e->Update(pointer);
    // Elements copy the table's shake into both picture states so that they shake with it.
    e->SetShakeOffset(own.shake.offsetX, own.shake.offsetY, Which::Current);
    e->SetShakeOffset(own.shake.offsetX, own.shake.offsetY, Which::Other);
  }
  return busy;
}

void C_TableWindow::Draw() {
  if (!shownFlag) return;
  C_WindowLayer::Draw();
  for (C_WindowLayer* e : Elements())
    if (e->shownFlag && e->Shown()) e->Draw();
}

std::string C_TableWindow::DumpJson() const {
  std::string out = "{\"page\":" + std::to_string(page) + ",\"shown\":" + (Shown() ? "true" : "false") + ",\"cells\":[";
  bool first = true;
  const std::vector<C_WindowLayer*> elements = Elements();
  // k counts gap and hidden entries too, so "element" is the element's own number and not its
  // place in the dump.
  for (std::size_t k = 0; k < elements.size(); ++k) {
    const C_WindowLayer* e = elements[k];
    if (!e || !e->shownFlag) continue;
    out += first ? "" : ",";
    first = false;
    out += "{\"element\":" + std::to_string(k) + ",\"text\":" + JsonText(RemoveTags(e->text())) +
           ",\"shown\":" + (e->Shown() ? "true" : "false") + "}";
  }
  return out + "]}";
}

}  // namespace serenade::window
