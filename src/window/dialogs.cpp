/*
 * Installs the scene's modal dialog ("DIALOG") and two multi-window sets ("MULTI" and "STATUS") as
 * single windows, and registers the factories for multi-set pages and tables. It then forwards
 * every entry point and per-frame call to the window it finds by name. Each forward looks the
 * window up afresh, and does nothing or returns false or 0 when that window is missing or of
 * another class. The wording lives in settings_, which the dialog and both sets read through
 * pointers rather than copies.
 */
#include "window/dialogs.h"

#include "window/button_layer.h"
#include "window/check_button_layer.h"
#include "window/slide_layer.h"
#include "window/window_set.h"

namespace serenade::window {

namespace {

// A page of the multi-window set: the set updates, draws and feeds it.
template <typename T>
WindowFactory PageFactory() {
  return [](render::LayerHost& host, C_SceneWindows& windows) -> std::unique_ptr<C_WindowLayer> {
    auto w = std::make_unique<T>(host, &windows);
    w->drivenByContainer = true;
    return w;
  };
}

}  // namespace

C_SceneDialogs::C_SceneDialogs(C_SceneWindows& windows)
    : windows_(windows), settings_(DefaultDialogSettings()) {
  render::LayerHost& host = windows.host();
  auto dialog = std::make_unique<C_DialogSet>(host, &windows);
  // The dialog and the sets below keep pointers into settings_, so this object must outlive those
  // windows and stay at the same address.
  dialog->SetSettings(&settings_);
  windows.SetSingle("DIALOG", std::move(dialog));
  for (const char* prefix : {"MULTI", "STATUS"}) {
    auto set = std::make_unique<C_MultiWindowSet>(host, &windows, prefix);
    set->SetSampleMessage(&settings_.sampleMessage);
    set->SetFontName(&settings_.fontName);
    windows.SetSingle(prefix, std::move(set));
  }
  // Looks the dialog up on every call, so it yields null when DIALOG no longer holds a
  // C_DialogSet; the captured this must outlive the windows that call it.
  windows.dialogButton = [this](int page) -> C_WindowLayer* {
    C_DialogSet* d = dialogSet();
    return d ? d->button(page) : nullptr;
  };
  windows.SetFactory("MULTI_PLN", PageFactory<C_WindowLayer>());
  windows.SetFactory("MULTI_BTN", PageFactory<C_ButtonLayer>());
  windows.SetFactory("MULTI_SLIDE", PageFactory<C_SlideLayer>());
  windows.SetFactory("MULTI_CHECK", PageFactory<C_CheckButtonLayer>());
  windows.SetFactory("TABLE", [](render::LayerHost& h, C_SceneWindows& w) -> std::unique_ptr<C_WindowLayer> {
    return std::make_unique<C_TableWindow>(h, &w);
  });
}

void C_SceneDialogs::SetSettingsHost(SettingsPageHost* host) {
  // Only the MULTI set receives the host; the STATUS set is never given one here.
  host_ = host;
  if (C_MultiWindowSet* m = multiSet()) m->SetSettingsHost(host);
}

// dynamic_cast gives null when page 0 of the name holds another class, and every caller treats
// that the same as no window.
C_DialogSet* C_SceneDialogs::dialogSet() const { return dynamic_cast<C_DialogSet*>(windows_.FindWindow("DIALOG", 0)); }

C_MultiWindowSet* C_SceneDialogs::multiSet() const {
  return dynamic_cast<C_MultiWindowSet*>(windows_.FindWindow("MULTI", 0));
}

C_MultiWindowSet* C_SceneDialogs::statusSet() const {
  return dynamic_cast<C_MultiWindowSet*>(windows_.FindWindow("STATUS", 0));
}

C_TableWindow* C_SceneDialogs::table(int page) const {
  return dynamic_cast<C_TableWindow*>(windows_.FindWindow("TABLE", page));
}

// --- Entry points ---------------------------------------------------------------------

bool C_SceneDialogs::OpenExitQuestion(std::string_view text, int form, int number) {
  C_DialogSet* d = dialogSet();
  return d && d->OpenExitQuestion(text, form, number);
}

bool C_SceneDialogs::OpenInterruptSaveQuestion(int slot) {
  C_DialogSet* d = dialogSet();
  return d && d->OpenInterruptSaveQuestion(slot);
}

bool C_SceneDialogs::OpenSaveConfirmation(int slot, std::string_view saveName) {
  C_DialogSet* d = dialogSet();
  return d && d->OpenSaveConfirmation(slot, saveName);
}

bool C_SceneDialogs::OpenPadAssignment(int logicalButton, std::string_view message, std::string_view second) {
  C_DialogSet* d = dialogSet();
  return d && d->OpenPadAssignment(logicalButton, message, second);
}

bool C_SceneDialogs::OpenNumberEntry(float x, float y, int digits, double value, double minimum, double maximum) {
  C_DialogSet* d = dialogSet();
  // Script numbers arrive as doubles. ToInt64 truncates them, so 12.9 becomes 12 and NaN becomes
  // 0, and it holds values past 64 bits at the limits.
  return d && d->OpenNumberEntry(x, y, digits, ToInt64(value), ToInt64(minimum), ToInt64(maximum));
}

bool C_SceneDialogs::OpenConfigScreen(std::uint32_t ms) {
  C_MultiWindowSet* m = multiSet();
  return m && m->OpenConfigScreen(ms);
}

bool C_SceneDialogs::OpenSoundScreen(std::uint32_t ms) {
  C_MultiWindowSet* m = multiSet();
  return m && m->OpenSoundScreen(ms);
}

bool C_SceneDialogs::OpenHelpScreen() {
  C_MultiWindowSet* m = multiSet();
  return m && m->OpenHelpScreen();
}

void C_SceneDialogs::CloseMultiSet(std::uint32_t ms) {
  if (C_MultiWindowSet* m = multiSet()) m->CloseMultiSet(ms);
}

// --- Every frame ---------------------------------------------------------------------------

bool C_SceneDialogs::DialogShown() const {
  const C_DialogSet* d = dialogSet();
  return d && d->Shown();
}

int C_SceneDialogs::DialogFrame(const DialogInput& in) {
  C_DialogSet* d = dialogSet();
  if (!d) return 0;
  // Input runs only while the dialog is shown, but UpdateDialog runs every frame so fades and the
  // pad's answer still advance; the busy mask is 0 without a dialog.
  if (d->Shown()) d->Input(in);
  return d->UpdateDialog(in);
}

int C_SceneDialogs::MultiSetInput(const render::PointerState& pointer, C_WindowLayer** taker) {
  *taker = nullptr;
  C_MultiWindowSet* m = multiSet();
  if (!m || !m->Shown()) return 0;
  return m->Input(pointer, taker);
}

int C_SceneDialogs::UpdateMultiSet(const render::PointerState* pointer) {
  C_MultiWindowSet* m = multiSet();
  return m ? m->Update(pointer) : 0;
}

void C_SceneDialogs::DrawMultiSet() {
  if (C_MultiWindowSet* m = multiSet()) m->DrawSet();
}

void C_SceneDialogs::DrawDialogSet() {
  if (C_DialogSet* d = dialogSet()) d->DrawSet();
}

bool C_SceneDialogs::OverlayShown() const {
  const C_MultiWindowSet* m = multiSet();
  // Only the dialog and the MULTI set count; a shown STATUS set does not make an overlay.
  return DialogShown() || (m && m->Shown());
}

std::string C_SceneDialogs::DumpJson() const {
  std::string out = "{\"dialog\":";
  const C_DialogSet* d = dialogSet();
  out += d ? d->DumpJson() : std::string("null");
  out += ",\"pages\":";
  const C_MultiWindowSet* m = multiSet();
  out += m ? m->DumpJson() : std::string("null");
  out += ",\"tables\":[";
  bool first = true;
  const int tables = windows_.PageCount("TABLE");
  for (int page = 0; page < tables; ++page) {
    const C_TableWindow* t = table(page);
    // Skips pages that are missing or not tables. The first flag puts commas only between entries,
    // so if page 0 is absent and page 1 is a table, the result is [page 1's JSON].
    if (!t || t->kind() != kKindTable) continue;
    out += first ? "" : ",";
    first = false;
    out += t->DumpJson();
  }
  out += "],\"lastDigitNumber\":" + std::to_string(lastDigitNumber) + "}";
  return out;
}

}  // namespace serenade::window
