/*
 * Keeps every window of a scene: paged arrays per type name, table elements per table page, single
 * windows, a popup and a panel picture, plus the text labels that the "DEF" window renders. Type()
 * maps each type name to a kind and a way of storing it, and FindWindow, FindOrCreate and
 * DeclareWindow all go through it. The open list, sorted by draw-key group, decides drawing order
 * and is walked from the top down for input. A window taken out goes through Retire: it is
 * unbound, forgotten by the others and its handles are expired, and it is destroyed only when the
 * next Update or HandleInput calls FlushRetired. Each frame, Update runs before drawing, while
 * HandleInput passes input to the history first, then the open list, then the multi-window set.
 */
#include "window/window_set.h"

#include <algorithm>
#include <cstdio>

#include "base/json.h"
#include "base/sjis.h"
#include "base/trace.h"
#include "platform/text_codec.h"
#include "script/event_main.h"
#include "script/flag_store.h"
#include "script/settings_script.h"
#include "window/choices.h"
#include "window/history_window.h"
#include "window/message_history.h"
#include "window/dialogs.h"

namespace serenade::window {

using render::Which;

namespace {

// How FindWindow locates a type. Pages grows its array up to the requested page. StatusPages
// creates only the requested slot. DialogButton asks the dialogButton callback for pages 0 and 1.
// SingleOnDeclare is created when declared. Single and Def are never created by FindOrCreate.
enum class Storage { Pages, StatusPages, Single, SingleOnDeclare, DialogButton, Def };

// "（" in Shift-JIS: a name's reading starts here.
constexpr std::string_view kOpenParen = "\x81\x69";


// Uses %g with six significant digits: 640 gives "640", 0.5 gives "0.5" and 1234567 gives
// "1.23457e+06".
std::string Number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// Draw-order bases and page reserves by their settings names.
struct KindSetting {
  int kind;
  const char* name;
  // The page capacity that ApplySettings reserves for the matching page types.
  int reserve;
  // The draw-order base returned by SequenceBase, unless the settings replace it.
  int base;
};
// Dialog, History and Special have no entry, so SequenceBase gives them 0. Plain and Table share
// base 3000, and SelectButtons and SelectChecks share 8000.
constexpr KindSetting kKindSettings[] = {
    {kKindMessage, "Message", 4, 1000},       {kKindSelect, "Select", 4, 7000},
    {kKindPlain, "Plain", 32, 3000},          {kKindButton, "Button", 64, 4000},
    {kKindSlide, "Slide", 32, 6000},          {kKindCheck, "CheckButton", 32, 5000},
    {kKindSelectButtons, "SelectButtons", 8, 8000}, {kKindSelectChecks, "SelectChecks", 8, 8000},
    {kKindTable, "Table", 16, 3000},
};

}  // namespace

struct C_SceneWindows::TypeInfo {
  const char* name;
  int kind;
  Storage storage;
  const char* reserveName;  // settings name of the page reserve, or null
  bool emptyFileReleases;   // an empty file leaves the window without a picture
  bool keepsListPlace;      // "OpenWindow" leaves its list place alone
};

// A linear search over the fixed table. It returns null for unknown names, including
// "TABLE_ELM<n>", which FindWindow handles before calling it.
const C_SceneWindows::TypeInfo* C_SceneWindows::Type(std::string_view name) {
  // Only the first twelve types are tied to a page reserve. The MULTI_ and STATUS_ page types have
  // no reserve name, so ApplySettings reserves nothing for them.
  static const TypeInfo kTypes[] = {
      {"MES", kKindMessage, Storage::Pages, "Message", false, false},
      {"SEL", kKindSelect, Storage::Pages, "Select", true, false},
      {"DIALOG", kKindDialog, Storage::Single, nullptr, false, true},
      {"D_BTN", kKindDialog, Storage::DialogButton, nullptr, false, false},
      {"PLN", kKindPlain, Storage::Pages, "Plain", true, false},
      {"BTN", kKindButton, Storage::Pages, "Button", false, false},
      {"HIST", kKindHistory, Storage::SingleOnDeclare, nullptr, false, false},
      {"SLIDE", kKindSlide, Storage::Pages, "Slide", false, false},
      {"CHECK", kKindCheck, Storage::Pages, "CheckButton", false, false},
      {"SELBTN", kKindSelectButtons, Storage::Pages, "SelectButtons", false, false},
      {"SELCHK", kKindSelectChecks, Storage::Pages, "SelectChecks", false, false},
      {"TABLE", kKindTable, Storage::Pages, "Table", false, false},
      {"MULTI", kKindPlain, Storage::Single, nullptr, false, true},
      {"MULTI_PLN", kKindPlain, Storage::Pages, nullptr, false, false},
      {"MULTI_BTN", kKindButton, Storage::Pages, nullptr, false, false},
      {"MULTI_SLIDE", kKindSlide, Storage::Pages, nullptr, false, false},
      {"MULTI_CHECK", kKindCheck, Storage::Pages, nullptr, false, false},
      {"STATUS", kKindPlain, Storage::Single, nullptr, false, true},
      {"STATUS_PLN", kKindPlain, Storage::StatusPages, nullptr, false, false},
      {"STATUS_BTN", kKindButton, Storage::StatusPages, nullptr, false, false},
      {"STATUS_SLIDE", kKindSlide, Storage::StatusPages, nullptr, false, false},
      {"STATUS_CHECK", kKindCheck, Storage::StatusPages, nullptr, false, false},
      {"FLOW", kKindNone, Storage::Single, nullptr, false, true},
      {"DEF", kKindNone, Storage::Def, nullptr, false, false},
  };
  for (const TypeInfo& t : kTypes)
    if (name == t.name) return &t;
  return nullptr;
}

// "TABLE_ELM" and a decimal number: the element number, or -1.
static int TableElementNumber(std::string_view type) {
  constexpr std::string_view prefix = "TABLE_ELM";
  if (type.substr(0, prefix.size()) != prefix || type.size() == prefix.size()) return -1;
  int k = 0;
  for (char c : type.substr(prefix.size())) {
    if (c < '0' || c > '9') return -1;
    k = k * 10 + (c - '0');
    if (k > kMaxTableElement) return -2;  // too large: refused
  }
  return k;
}

// --- The set ---------------------------------------------------------------------

C_SceneWindows::C_SceneWindows(render::LayerHost& host, WindowServices& services, const script::StageContext& stage)
    : host_(host), services_(services), stage_(stage) {
  // Starts from the built-in reserves and bases. The DEF window exists from the start as a single,
  // since FindOrCreate never creates Def storage. "HIST" gets a factory so that it is made as a
  // history window.
  for (const KindSetting& k : kKindSettings) {
    reserve_[k.name] = k.reserve;
    sequenceBase_[k.name] = k.base;
  }
  auto def = std::make_unique<C_WindowLayer>(host_, this);
  def->typeName = "DEF";
  singles_["DEF"] = std::move(def);
  choices_ = std::make_unique<C_SceneChoices>(*this);
  SetFactory("HIST", [](render::LayerHost& host, C_SceneWindows& windows) -> std::unique_ptr<C_WindowLayer> {
    return std::make_unique<C_HistoryWindowLayer>(host, &windows);
  });
  dialogs_ = std::make_unique<C_SceneDialogs>(*this);
}

C_SceneWindows::~C_SceneWindows() {
  // Raising destroying_ first makes any Retire reached during the teardown destroy the window at
  // once instead of queueing it. The open list and popup owner are emptied before any window goes.
  destroying_ = true;
  retired_.clear();
  open_.clear();
  popupOwner_.reset();
  // Each window leaves its container before it is destroyed, so the
  // unlinking of the others never meets a half-destroyed one.
  auto drain = [](std::vector<std::unique_ptr<C_WindowLayer>>& v) {
    while (!v.empty()) {
      std::unique_ptr<C_WindowLayer> w = std::move(v.back());
      v.pop_back();
      w.reset();
    }
  };
  for (auto& [name, array] : pages_) drain(array);
  for (auto& [page, elements] : tableElements_) drain(elements);
  while (!singles_.empty()) {
    std::unique_ptr<C_WindowLayer> w = std::move(singles_.begin()->second);
    singles_.erase(singles_.begin());
    w.reset();
  }
  // The popup and the panel picture are moved out of their members before being destroyed, like
  // the other windows.
  std::unique_ptr<C_WindowLayer> popup = std::move(popup_);
  popup.reset();
  std::unique_ptr<C_WindowLayer> picture = std::move(panelPicture_);
  picture.reset();
}

void C_SceneWindows::ApplySettings(const script::SceneScriptSettings& settings) {
  // Settings entries override the built-in reserves and bases by name. Names not in the built-in
  // table are stored but never read by SequenceBase.
  for (const auto& [name, value] : settings.windowReserve) reserve_[name] = value;
  for (const auto& [name, value] : settings.windowSequenceBase) sequenceBase_[name] = value;
  for (int i = 0; i < 10; ++i)
    if (settings.textChangeColor[i]) textSettings_.tableColors[i] = static_cast<std::uint32_t>(*settings.textChangeColor[i]);
  // Capacity only: declaring pages then does not reallocate over and over.
  for (const KindSetting& k : kKindSettings) {
    // Reserves, for example, 64 slots for "BTN" from the Button setting. Every reserve is clamped
    // to 0..kMaxPage+1 first.
    for (const char* type : {"MES", "SEL", "PLN", "BTN", "SLIDE", "CHECK", "SELBTN", "SELCHK", "TABLE"}) {
      const TypeInfo* t = Type(type);
      if (t && t->reserveName && std::string_view(t->reserveName) == k.name)
        pages_[type].reserve(static_cast<std::size_t>(std::clamp(reserve_[k.name], 0, kMaxPage + 1)));
    }
  }
}

// Runs the file in a fresh settings state. If it fails to run, the defaults come back. A colour
// entry that is not a number keeps its default.
TextSettings C_SceneWindows::ReadTextSettings(const char* fileName) {
  TextSettings t;
  script::C_SettingsState state;
  if (!state.RunFile(fileName)) return t;
  for (int i = 0; i < 10; ++i) {
    const std::string key = "g_Lua_TextChangeColor" + std::to_string(i);
    if (state.IsNumber(key.c_str())) t.tableColors[i] = static_cast<std::uint32_t>(state.Number(key.c_str()));
  }
  t.keywordFlagPrefix = state.String("g_Lua_KWordFlagName");
  t.tipsFile = state.String("g_Lua_TipsMainFile");
  t.tipsLabel = state.String("g_Lua_TipsMainLabel");
  t.activeKeywordFlag = state.String("g_Lua_FlgName_ActiveKWordID");
  return t;
}

// Returns the settings value for the kind's name when there is one, else the built-in base, and 0
// for kinds with no entry.
unsigned C_SceneWindows::SequenceBase(int kind) const {
  for (const KindSetting& k : kKindSettings) {
    if (k.kind != kind) continue;
    auto it = sequenceBase_.find(k.name);
    return static_cast<unsigned>(it != sequenceBase_.end() ? it->second : k.base);
  }
  return 0;
}

void C_SceneWindows::SetFactory(const std::string& typeName, WindowFactory factory) {
  factories_[typeName] = std::move(factory);
}

// The new window is in the map before the old one is destroyed, so the old window's teardown never
// finds an empty entry. A null window leaves the entry null, and FindWindow then returns null.
void C_SceneWindows::SetSingle(const std::string& typeName, std::unique_ptr<C_WindowLayer> window) {
  if (window) window->typeName = typeName;
  std::unique_ptr<C_WindowLayer> old = std::move(singles_[typeName]);
  singles_[typeName] = std::move(window);
  old.reset();
}

// The kind is not used. A factory for the type name wins, but one that returns null falls back to
// a plain window.
std::unique_ptr<C_WindowLayer> C_SceneWindows::Create(const std::string& typeName, int /*kind*/) {
  std::unique_ptr<C_WindowLayer> w;
  if (auto it = factories_.find(typeName); it != factories_.end() && it->second) w = it->second(host_, *this);
  if (!w) w = std::make_unique<C_WindowLayer>(host_, this);
  w->typeName = typeName;
  return w;
}

// Creates an empty array on first use, so the returned pointer is never null.
std::vector<std::unique_ptr<C_WindowLayer>>* C_SceneWindows::PageArray(std::string_view name) {
  auto it = pages_.find(name);
  if (it == pages_.end()) it = pages_.emplace(std::string(name), std::vector<std::unique_ptr<C_WindowLayer>>()).first;
  return &it->second;
}

// Counts slots, so the null gaps of status pages are included.
int C_SceneWindows::PageCount(std::string_view type) const {
  auto it = pages_.find(type);
  return it == pages_.end() ? 0 : static_cast<int>(it->second.size());
}

C_WindowLayer* C_SceneWindows::FindWindow(std::string_view type, int page) {
  // The page range is checked for every type, singles included, even though singles ignore the
  // page.
  if (page < 0 || page > kMaxPage) return nullptr;
  const int element = TableElementNumber(type);
  // A too-large element number (-2) skips this branch, and Type() does not know the name, so the
  // lookup returns null.
  if (element >= 0) {
    auto it = tableElements_.find(page);
    if (it == tableElements_.end() || element >= static_cast<int>(it->second.size())) return nullptr;
    return it->second[element].get();
  }
  const TypeInfo* t = Type(type);
  if (!t) return nullptr;
  switch (t->storage) {
    case Storage::Pages:
    case Storage::StatusPages: {
      auto it = pages_.find(type);
      if (it == pages_.end() || page >= static_cast<int>(it->second.size())) return nullptr;
      return it->second[page].get();
    }
    case Storage::DialogButton:
      // The callback is asked only for pages 0 and 1.
      return (dialogButton && page <= 1) ? dialogButton(page) : nullptr;
    case Storage::Single:
    case Storage::SingleOnDeclare:
    case Storage::Def: {
      auto it = singles_.find(type);
      return it == singles_.end() ? nullptr : it->second.get();
    }
  }
  return nullptr;
}

// `existed` is true only when the window was already there. A page out of range, an unknown type,
// a table element without its table, and Single or Def storage all return null.
C_WindowLayer* C_SceneWindows::FindOrCreate(std::string_view type, int page, bool* existed) {
  *existed = false;
  if (page < 0 || page > kMaxPage) {
    Trace("window %s: page %d refused (0 to %d)", LogText(type).c_str(), page, kMaxPage);
    return nullptr;
  }
  if (C_WindowLayer* w = FindWindow(type, page)) {
    *existed = true;
    return w;
  }
  const int element = TableElementNumber(type);
  if (element == -2) {
    Trace("window %s: element number refused (0 to %d)", LogText(type).c_str(), kMaxTableElement);
    return nullptr;
  }
  if (element >= 0) {
    // Elements belong to a declared table, which updates and draws them.
    const C_WindowLayer* table = FindWindow("TABLE", page);
    // Elements are made only for a declared table on the same page that has been set up as
    // kKindTable.
    if (!table || table->kind() != kKindTable) return nullptr;
    auto& elements = tableElements_[page];
    // Every missing element up to the requested one is created: asking for "TABLE_ELM3" with none
    // yet creates "TABLE_ELM0" to "TABLE_ELM3". Each is inactive and driven by its table.
    while (static_cast<int>(elements.size()) <= element) {
      elements.push_back(Create(std::string(type.substr(0, 9)) + std::to_string(elements.size()), kKindTable));
      elements.back()->page = page;
      elements.back()->drivenByContainer = true;
      elements.back()->SetActive(false);
    }
    return elements[element].get();
  }
  const TypeInfo* t = Type(type);
  if (!t) return nullptr;
  if (t->storage == Storage::Pages) {
    auto* array = PageArray(type);
    // Lower pages are filled in too, each with its own page number, so the array has no null
    // slots.
    while (static_cast<int>(array->size()) <= page) {
      array->push_back(Create(t->name, t->kind));
      array->back()->page = static_cast<int>(array->size()) - 1;
    }
    return (*array)[page].get();
  }
  if (t->storage == Storage::StatusPages) {
    auto* array = PageArray(type);
    // Only the requested slot gets a window. The slots below stay null until they are declared,
    // and AllWindows skips them.
    if (static_cast<int>(array->size()) <= page) array->resize(static_cast<std::size_t>(page) + 1);
    (*array)[page] = Create(t->name, t->kind);
    (*array)[page]->page = page;
    return (*array)[page].get();
  }
  if (t->storage == Storage::SingleOnDeclare) {
    // Reached only when the entry was missing or null, since FindWindow returned nothing.
    singles_[t->name] = Create(t->name, t->kind);
    return singles_[t->name].get();
  }
  return nullptr;
}

C_WindowLayer* C_SceneWindows::FindOrCreateWindow(std::string_view type, int page) {
  bool existed = false;
  return FindOrCreate(type, page, &existed);
}

// Finds or creates the window, sets its picture, page and geometry, copies the click flag into
// both clickable and the click mask, drops its children, sets defText, and brings it to the top of
// its draw group.
C_WindowLayer* C_SceneWindows::DeclareWindow(std::string_view type, int page, const std::string& file, float width,
                                             float height, float x, float y, bool draggable, bool clickable,
                                             int defText) {
  bool existed = false;
  C_WindowLayer* w = FindOrCreate(type, page, &existed);
  if (!w) {
    Trace("window %s page %d: no such window", LogText(type).c_str(), page);
    return nullptr;
  }
  const TypeInfo* t = Type(type);
  // For types marked emptyFileReleases ("SEL" and "PLN"), an empty file releases the picture. For
  // the others, an empty file keeps whatever picture is loaded.
  if (t && t->emptyFileReleases && file.empty()) {
    w->ReleasePicture(Which::Current);
  } else if (!file.empty()) {
    w->LoadImage(file);
  }
  w->page = page;
  // With no type entry (a table element), the window is set up as kKindTable.
  const int kind = t ? t->kind : kKindTable;
  // "HIST" is set up only on its first declaration: 1280 by 720 when a size is negative, fully
  // transparent and closed at once. A later declaration changes only the picture, flags and list
  // place.
  if (t && t->storage == Storage::SingleOnDeclare) {
    if (!existed) {
      w->Setup(kind, width < 0 ? 1280 : width, height < 0 ? 720 : height, x, y, draggable, false);
      w->state(Which::Current).color &= 0x00FFFFFFu;
      w->Close(0);
    }
  } else {
    // Message windows pass `existed` as the reuse flag, so only a redeclared message window reuses
    // its state. Every other kind always passes true.
    w->Setup(kind, width, height, x, y, draggable, kind == kKindMessage ? existed : true);
  }
  w->clickable = clickable;
  w->clickMaskEnabled = clickable;
  w->DropChildren();
  w->defText = defText;
  MoveToEnd(w);
  return w;
}

// Returns pages, then table elements, then singles, skipping null slots. The popup and the panel
// picture are never included, which is why Forget and the per-frame code handle them separately.
std::vector<C_WindowLayer*> C_SceneWindows::AllWindows() const {
  std::vector<C_WindowLayer*> out;
  for (const auto& [name, array] : pages_)
    for (const auto& w : array)
      if (w) out.push_back(w.get());
  for (const auto& [page, elements] : tableElements_)
    for (const auto& w : elements)
      if (w) out.push_back(w.get());
  for (const auto& [name, w] : singles_)
    if (w) out.push_back(w.get());
  return out;
}

namespace {
// The stable sort groups by drawKey / 10 and keeps the list order inside a group. Keys 3001 and
// 3005 both fall in group 300 and stay in their present order, while 2999 sorts before them.
void SortByGroup(std::vector<render::C_BaseCharaLayer*>& list) {
  std::stable_sort(list.begin(), list.end(), [](const render::C_BaseCharaLayer* a, const render::C_BaseCharaLayer* b) {
    return a->drawKey / 10 < b->drawKey / 10;
  });
}
}  // namespace

void C_SceneWindows::MoveToEnd(render::C_BaseCharaLayer* layer) {
  if (!layer) return;
  // The sets and tables draw and take input for what they hold.
  if (const auto* w = dynamic_cast<const C_WindowLayer*>(layer); w && w->drivenByContainer) return;
  // Removing an earlier entry first keeps each layer in the list once. Pushing it to the back then
  // makes it last, which is drawn on top, within its group after the sort.
  open_.erase(std::remove(open_.begin(), open_.end(), layer), open_.end());
  open_.push_back(layer);
  SortByGroup(open_);
}

void C_SceneWindows::RemoveFromOpenList(render::C_BaseCharaLayer* layer) {
  open_.erase(std::remove(open_.begin(), open_.end(), layer), open_.end());
}

void C_SceneWindows::DrawKeyChanged(render::C_BaseCharaLayer* layer) {
  // A layer that is not in the open list is not drawn from it, so its key change needs no sort.
  if (std::find(open_.begin(), open_.end(), layer) != open_.end()) SortByGroup(open_);
}

// Clears every pointer the set and the other windows keep to `window`: the open list, the popup
// owner, all windows from AllWindows, and the popup and panel picture.
void C_SceneWindows::Forget(C_WindowLayer* window) {
  RemoveFromOpenList(window);
  if (popupOwner_ == window) popupOwner_.reset();
  for (C_WindowLayer* w : AllWindows())
    if (w != window) w->ForgetWindow(window);
  if (popup_ && popup_.get() != window) popup_->ForgetWindow(window);
  if (panelPicture_ && panelPicture_.get() != window) panelPicture_->ForgetWindow(window);
}

// Order matters: unbind from the parent, drop the children, clear all pointers to it, expire its
// handles, then queue it. A handle taken before, like HandleInput's `taker`, reads null from here
// on, and destruction waits for the next FlushRetired.
void C_SceneWindows::Retire(std::unique_ptr<C_WindowLayer> window) {
  if (!window) return;
  if (C_WindowLayer* parent = window->parent()) window->UnbindFrom(parent);
  window->DropChildren();
  Forget(window.get());
  window->ExpireHandles();
  if (destroying_) return;  // destroyed here, nothing runs for it any more
  retired_.push_back(std::move(window));
}

// Each window is popped before it is destroyed, so the queue never holds a half-destroyed window.
void C_SceneWindows::FlushRetired() {
  while (!retired_.empty()) {
    std::unique_ptr<C_WindowLayer> w = std::move(retired_.back());
    retired_.pop_back();
    w.reset();
  }
}

// Retires every page of the type. The map entry stays as an empty array.
void C_SceneWindows::DestroyPages(std::string_view type) {
  auto it = pages_.find(type);
  if (it == pages_.end()) return;
  std::vector<std::unique_ptr<C_WindowLayer>> gone = std::move(it->second);
  it->second.clear();
  for (auto& w : gone) Retire(std::move(w));
}

std::vector<C_WindowLayer*> C_SceneWindows::TableElements(int page) const {
  std::vector<C_WindowLayer*> out;
  auto it = tableElements_.find(page);
  if (it != tableElements_.end())
    for (const auto& w : it->second) out.push_back(w.get());
  return out;
}

// Unlike DestroyPages, this erases the map entry for the page.
void C_SceneWindows::DestroyTableElements(int page) {
  auto it = tableElements_.find(page);
  if (it == tableElements_.end()) return;
  std::vector<std::unique_ptr<C_WindowLayer>> gone = std::move(it->second);
  tableElements_.erase(it);
  for (auto& w : gone) Retire(std::move(w));
}

// --- Per frame -------------------------------------------------------------------

int C_SceneWindows::Update(const WindowFrame& frame, const render::PointerState* pointer) {
  // The cursor asks for the state of the previous frame, which the scene's
  // own "previous state" (the one before the last change) is not.
  FlushRetired();
  // The run state seen last frame is saved before frame_ is overwritten, so the cursor can compare
  // against it.
  const int lastFrameState = frame_.runState;
  frame_ = frame;
  frame_.previousRunState = lastFrameState;
  frame_.overlayShown = frame.overlayShown || dialogs_->OverlayShown();
  int busy = 0;
  // Windows driven by a container are left to it. The busy flags of all the others are OR-ed
  // together.
  for (C_WindowLayer* w : AllWindows())
    if (!w->drivenByContainer) busy |= w->Update(pointer);
  busy |= dialogs_->UpdateMultiSet(pointer);
  const C_WindowLayer* history = FindWindow("HIST", 0);
  const bool historyShown = history && history->Shown();
  // The shown history marks the overlay only after the windows have run, so this frame's window
  // updates saw the earlier value.
  if (historyShown) frame_.overlayShown = true;
  if (popup_) popup_->Update(pointer);
  if (panelPicture_) panelPicture_->Update(pointer);
  ClearAfterPageBreak();
  // The shown history keeps the frame's keys from the selections and tab stops.
  if (!historyShown) choices_->FrameUpdate(pointer);
  const C_WindowLayer* owner = popupOwner_.get();
  // The popup closes as soon as its owner stops being clickable or active. An owner already
  // destroyed reads null, so the popup stays.
  if (owner && (!owner->clickable || !owner->IsActive())) ShowPopup(nullptr);
  return busy;
}

// Returns the first nonzero result: from the history, then from the open list topmost first, then
// from the multi-window set. Every path reports to NoteInput, including 0 when nothing took the
// input.
int C_SceneWindows::HandleInput(const render::PointerState& pointer) {
  FlushRetired();
  // The history comes first and, while it is shown, keeps the input.
  C_HistoryWindowLayer* history = HistoryWindow(*this);
  if (history) {
    const int r = history->HandleInput(pointer);
    // While the history is shown, it keeps the input even when it consumed none.
    if (r || history->Shown()) {
      choices_->NoteInput(r, history, pointer);
      return r;
    }
  }
  const std::vector<render::C_BaseCharaLayer*> order = open_;  // actions may reorder the list
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    // A layer that an earlier handler took out of the open list is skipped.
    if (*it == history || std::find(open_.begin(), open_.end(), *it) == open_.end()) continue;
    auto* window = dynamic_cast<C_WindowLayer*>(*it);
    // The window's own actions may take it out of the scene.
    const WindowHandle taker = window ? window->handle() : WindowHandle();
    // Layers that are not windows get PointerInput instead.
    const int r = window ? window->HandleInput(pointer) : (*it)->PointerInput(pointer);
    if (r) {
      choices_->NoteInput(r, taker.get(), pointer);
      return r;
    }
  }
  // The multi-window set takes what no window took.
  C_WindowLayer* taker = nullptr;
  if (const int r = dialogs_->MultiSetInput(pointer, &taker)) {
    choices_->NoteInput(r, taker, pointer);
    return r;
  }
  choices_->NoteInput(0, nullptr, pointer);
  return 0;
}

// The open list comes first, then the multi set and popup, and the dialog set last, so it is drawn
// over everything else.
void C_SceneWindows::Draw() {
  for (render::C_BaseCharaLayer* layer : DrawList()) layer->Draw();
  DrawOverlays();
  dialogs_->DrawDialogSet();
}

void C_SceneWindows::DrawOverlays() {
  dialogs_->DrawMultiSet();
  const C_WindowLayer* owner = popupOwner_.get();
  // The panel picture is drawn only together with the popup, under the same owner conditions.
  if (popup_ && owner && owner->clickable && owner->IsActive()) {
    popup_->Draw();
    if (panelPicture_) panelPicture_->Draw();
  }
}

std::vector<render::C_BaseCharaLayer*> C_SceneWindows::DrawList() const {
  // With messageDisplay on, the open list is returned unchanged. Otherwise every window typed
  // "MES" is left out, the name page included.
  if (messageDisplay) return open_;
  std::vector<render::C_BaseCharaLayer*> out;
  out.reserve(open_.size());
  for (render::C_BaseCharaLayer* layer : open_) {
    const auto* window = dynamic_cast<const C_WindowLayer*>(layer);
    if (!window || window->typeName != "MES") out.push_back(layer);
  }
  return out;
}

bool C_SceneWindows::AnyMessageTyping() const {
  auto it = pages_.find("MES");
  if (it == pages_.end()) return false;
  for (const auto& w : it->second)
    if (w && w->defText < 0 && w->IsTyping()) return true;
  return false;
}

void C_SceneWindows::ShowAllMessages() {
  auto it = pages_.find("MES");
  if (it == pages_.end()) return;
  // Unlike AnyMessageTyping, this finishes every typing "MES" page, whatever its defText.
  for (const auto& w : it->second)
    if (w && w->IsTyping()) w->ShowAllText();
}

// Returns true when the click was used to finish the typing, so the caller does not pass it on.
bool C_SceneWindows::TakeClickForTyping() {
  if (!AnyMessageTyping()) return false;
  ShowAllMessages();
  return true;
}

void C_SceneWindows::ReleaseDeviceResources() {
  // Label textures are released together with the windows' text surfaces. RestoreDeviceResources
  // only restores the windows.
  for (C_WindowLayer* w : AllWindows()) w->ReleaseTextSurface();
  for (auto& label : labels_)
    if (label) label->texture.reset();
}

void C_SceneWindows::RestoreDeviceResources() {
  for (C_WindowLayer* w : AllWindows()) w->RestoreTextSurface();
}

// --- Text ------------------------------------------------------------------------

int C_SceneWindows::mesWinNo() const {
  const script::C_FlagStore* flags = stage_.flags;
  // Page 0 when there are no flags.
  return flags ? static_cast<int>(flags->GetNumber(script::FlagKind::Temporary, "T_MesWinNo")) : 0;
}

int C_SceneWindows::nameWinNo() const {
  const script::C_FlagStore* flags = stage_.flags;
  // Without the flag there is no name window (page 0 is the message itself).
  if (!flags || (!flags->HasNumber(script::FlagKind::Temporary, "T_NameWinNo") &&
                 !flags->HasString(script::FlagKind::Temporary, "T_NameWinNo")))
    return -1;
  // -1 makes FindWindow refuse the page, so name calls find no window.
  return static_cast<int>(flags->GetNumber(script::FlagKind::Temporary, "T_NameWinNo"));
}

void C_SceneWindows::ClearAfterPageBreak() {
  // pageBreakPending_ is only cleared here, once the executor is no longer waiting for a click.
  if (!pageBreakPending_) return;
  const script::C_EventMain* e = stage_.executor;
  if (e && e->waitClick) return;  // still waiting for the click
  pageBreakPending_ = false;
  ClearMessagePages();
}

void C_SceneWindows::ClearMessagePages() {
  auto it = pages_.find("MES");
  if (it != pages_.end())
    for (const auto& w : it->second)
      if (w) w->SetText({}, false);
  // The name page is closed at once, not faded.
  if (C_WindowLayer* name = FindWindow("MES", nameWinNo())) name->Close(0);
}

void C_SceneWindows::SetWindowText(std::string_view type, int page, std::string_view text, bool keywordFlag) {
  C_WindowLayer* w = FindWindow(type, page);
  if (!w) return;  // with its voice cues and history entry
  // The text after a page break's click lands on cleared pages.
  ClearAfterPageBreak();
  // Every flag reference in the text is replaced through the flag store. Without one, each is
  // replaced by an empty string.
  std::string value = SubstituteFlags(text, [flags = stage_.flags](std::string_view name) {
    return flags ? flags->GetString(name) : std::string();
  });
  if (type == "MES") {
    std::vector<std::string> cues;
    // For "MES", voice cues are taken out of the text. Each is played unless voice is suppressed,
    // with the first one marked, and they are joined with newlines for the history.
    value = RemoveVoiceCues(value, &cues);
    std::string joined;
    for (std::size_t i = 0; i < cues.size(); ++i) {
      if (!services_.VoiceSuppressed()) services_.PlayVoice(cues[i], i == 0);
      if (i) joined += '\n';
      joined += cues[i];
    }
    C_MessageHistory* history = stage_.history;
    // An entry is added only when the history accepts entries and the text or the cues are
    // non-empty. It is marked as page 0, or as the name page when page is the name page other than
    // 0.
    if (history && history->add() && (!value.empty() || !joined.empty()))
      history->Add(value, joined, page == 0, page != 0 && page == nameWinNo());
  }
  // For "DEF", the page is a label number. The DEF single is found for any page in range, and the
  // label is created if needed and rendered at once.
  if (type == "DEF") {
    if (TextLabel* label = Label(page, true)) {
      label->text = value;
      label->keywordFlag = keywordFlag;
      RenderLabel(page);
    }
    return;
  }
  w->SetText(value, keywordFlag);
}

// Opens the window and its direct children with the same fade. Types marked keepsListPlace
// ("DIALOG", "MULTI", "STATUS" and "FLOW") stay where they are in the open list, and every other
// window is moved to the top of its group.
void C_SceneWindows::OpenWithChildren(C_WindowLayer* w, std::uint32_t ms) {
  if (!w) return;
  auto keepsPlace = [](const C_WindowLayer* x) {
    const TypeInfo* t = Type(x->typeName);
    return t && t->keepsListPlace;
  };
  w->Open(ms);
  if (!keepsPlace(w)) MoveToEnd(w);
  const int nameNo = nameWinNo();
  // A copy, so the loop does not depend on the children list while windows open.
  const std::vector<C_WindowLayer*> children = w->children();
  for (C_WindowLayer* child : children) {
    if (child->typeName == "MES" && child->page == nameNo) continue;  // opened by DrawName only
    child->Open(ms);
    if (!keepsPlace(child)) MoveToEnd(child);
  }
}

void C_SceneWindows::Activate(std::string_view type, int page, bool active) {
  if ((type == "SEL" || type == "SELBTN") && selectActivation) {
    selectActivation(type, page, active);
    return;
  }
  if (C_WindowLayer* w = FindWindow(type, page)) w->SetActive(active);
}

// The shown name ends before the first Shift-JIS "（", found with sjis::Find. Without one the whole
// name is shown. An empty name closes the name window. With no name page, nothing happens.
void C_SceneWindows::DrawName(std::string_view name) {
  const std::size_t paren = sjis::Find(name, kOpenParen);
  const std::string_view shown = name.substr(0, paren);
  const int page = nameWinNo();
  SetWindowText("MES", page, shown, false);
  C_WindowLayer* w = FindWindow("MES", page);
  if (!w) return;
  if (!shown.empty()) OpenWithChildren(w, 0);
  else w->Close(0);
}

// The kept texts live in the executor, so they outlive the scene.
void C_SceneWindows::CaptureMessages() {
  // Keeps message pages 0 and 1. A missing page is kept as empty text.
  script::C_EventMain* e = stage_.executor;
  if (!e) return;
  for (int page = 0; page < 2; ++page) {
    const C_WindowLayer* w = FindWindow("MES", page);
    e->capturedMessages[static_cast<std::size_t>(page)] = w ? w->text() : std::string();
  }
}

void C_SceneWindows::ResumeMessages() {
  const script::C_EventMain* e = stage_.executor;
  if (!e) return;
  // SetText is called directly, so the restored text plays no voice and adds no history entry a
  // second time.
  for (int page = 0; page < 2; ++page)
    if (C_WindowLayer* w = FindWindow("MES", page))
      w->SetText(e->capturedMessages[static_cast<std::size_t>(page)], false);
}

// The number must be 0..kMaxTextLabel. With `create`, the list grows, filling any gap with empty
// labels. Without it, a number past the end gives null.
TextLabel* C_SceneWindows::Label(int number, bool create) {
  if (number < 0 || number > kMaxTextLabel) return nullptr;
  if (number >= static_cast<int>(labels_.size())) {
    if (!create) return nullptr;
    while (static_cast<int>(labels_.size()) <= number) labels_.push_back(std::make_unique<TextLabel>());
  }
  return labels_[number].get();
}

// The DEF window is used as the renderer. Each render overwrites its font, margins, area, speed
// and text with the label's, then types all of it at once into the label's cleared picture,
// clamped to 0..4096 like DoTextArea.
void C_SceneWindows::RenderLabel(int number) {
  TextLabel* label = Label(number, false);
  C_WindowLayer* def = FindWindow("DEF", 0);
  if (!label || !def) return;
  def->SetFont(label->fontType, label->size, label->fontName, label->ruby, label->weight);
  def->SetMargin(label->marginH, label->marginV);
  def->SetTextArea(label->left, label->top, label->right, label->bottom);
  def->typist().secondsPerChar = 0;
  def->defText = 0;
  def->SetText(label->text, label->keywordFlag);
  const int w = std::clamp(static_cast<int>(label->right - label->left), 0, 4096);
  const int h = std::clamp(static_cast<int>(label->bottom - label->top), 0, 4096);
  label->image.width = w;
  label->image.height = h;
  label->image.rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
  def->TypeText(&label->image, true);
  label->dirty = true;
}

void C_SceneWindows::ApplyMessageSpeed(double setting) {
  // Gives 0.001 s per character for each point below 100. Setting 40 gives 0.06 s, 100 or more
  // types at once, and 0 or less gives 0.1 s.
  if (C_WindowLayer* w = FindWindow("MES", mesWinNo()))
    w->typist().secondsPerChar = std::clamp(100.0 - setting, 0.0, 100.0) * 0.001;
}

// A null owner closes the popup. An owner with popup text gets a text popup in "popWin.png".
// Otherwise its first hover panel is shown as a 256-pixel square frame. An owner with neither
// shows nothing new.
void C_SceneWindows::ShowPopup(C_WindowLayer* owner) {
  popupOwner_ = owner ? owner->handle() : WindowHandle();
  if (panelPicture_) panelPicture_->Close(0);
  if (!owner) {
    if (popup_) popup_->Close(0);
    return;
  }
  const bool panel = owner->popupText.empty();
  if (panel && owner->hoverPanels.empty()) return;
  if (!popup_) {
    popup_ = std::make_unique<C_WindowLayer>(host_, this);
    popup_->typeName = "PLN";
  }
  C_WindowLayer& p = *popup_;
  const std::string text = panel ? owner->hoverPanels.front().text : owner->popupText;
  float width = 200, height = 130;
  const render::PictureState& o = owner->state(Which::Current);
  const float scale = host_.ScreenScale();
  const float ow = owner->widthBase(), oh = owner->heightBase();
  const float ox = o.x / scale, oy = o.y / scale;
  float x = 0, y = 0;
  if (!panel) {
    int feeds = 0, longest = 0, current = 0;
    for (char c : text) {
      if (c == '\n') {
        ++feeds;
        longest = std::max(longest, current);
        current = 0;
      } else {
        ++current;
      }
    }
    longest = std::max(longest, current);
    // With more than one line feed, the longest line is used. Otherwise the whole text's byte
    // count is used.
    const int bytes = feeds > 1 ? longest : static_cast<int>(text.size());
    // Two bytes take 17 units. "Hello" is 5 bytes, so it gives a width of 17*5/2+6 = 48.5 and a
    // height of 21 for its single line.
    width = 17.0f * bytes / 2 + 6;
    height = (17.0f + 4) * (feeds + 1);
    // The side flips on the owner's sign. An owner at ox=-100 with width 200 puts a 48.5-wide
    // popup at x = -100-100+24.25 = -175.75, level with the owner's left edge. Y is handled the
    // same way with oy.
    x = ox <= 0 ? ox - ow / 2 + width / 2 : ox + ow / 2 - width / 2;
    y = oy <= 0 ? oy + oh / 2 + height / 2 : oy - oh / 2 - height / 2;
    p.ChangePicture("popWin.png");
  } else {
    width = height = 256;
    // A panel sits 16 units beyond the owner's side, on the opposite side from the text popup.
    x = ox <= 0 ? ox + ow / 2 + 16 + width / 2 : ox - ow / 2 - 16 - width / 2;
    y = oy <= 0 ? oy - oh / 2 + height / 2 : oy + oh / 2 - height / 2;
    p.ChangePicture(owner->hoverPanels.front().frame);
  }
  p.Setup(kKindPlain, width, height, x, y, false, true);
  // The panel uses size 19 and the text popup size 17, both in the default face at weight 400.
  p.SetFont(1, panel ? 19 : 17, std::string(kDefaultFaceName), 0, 400);
  p.SetMargin(0, 1);
  if (panel) p.SetTextArea(8, 64, 248, 248);
  else p.SetTextArea(3, 2, width, height);
  p.typist().secondsPerChar = 0;
  p.SetText(text, false);
  p.Open(0);
  if (panel && !owner->hoverPanels.front().picture.empty()) {
    // The picture sits beside the panel, on the side away from the owner.
    if (!panelPicture_) {
      panelPicture_ = std::make_unique<C_WindowLayer>(host_, this);
      panelPicture_->typeName = "PLN";
    }
    panelPicture_->ChangePicture(owner->hoverPanels.front().picture);
    const float px = ox <= 0 ? x + width : x - width;
    panelPicture_->Setup(kKindPlain, width, height, px, y, false, true);
    panelPicture_->Open(0);
  }
}

// --- Dump ------------------------------------------------------------------------

std::string C_SceneWindows::DumpJson() const {
  std::string out = "[";
  bool first = true;
  // A scale of 1 stands in when the host reports none, so the positions are never divided by 0.
  const float scale = host_.ScreenScale() > 0 ? host_.ScreenScale() : 1.0f;
  for (const C_WindowLayer* w : AllWindows()) {
    // Windows still of kind none are left out, including a DEF window that was never set up.
    if (w->kind() == kKindNone && w->typeName != "DEF") continue;
    if (w->typeName == "DEF" && w->kind() == kKindNone) continue;
    const render::PictureState& s = w->state(Which::Current);
    const bool open = std::find(open_.begin(), open_.end(), w) != open_.end();
    const std::string& text = w->text();
    // A negative typing index counts the whole text as typed.
    const int typed = w->typist().index < 0 ? static_cast<int>(text.size()) : w->typist().index;
    out += first ? "\n    " : ",\n    ";
    first = false;
    // Alpha is the top byte of the colour, and x and y are divided back into screen units.
    out += "{\"type\":" + JsonText(w->typeName) + ",\"page\":" + std::to_string(w->page) +
           ",\"kind\":" + std::to_string(w->kind()) + ",\"open\":" + (open ? "true" : "false") +
           ",\"shown\":" + (w->Shown() ? "true" : "false") + ",\"visible\":" + (w->visible ? "true" : "false") +
           ",\"alpha\":" + std::to_string(s.color >> 24) + ",\"x\":" + Number(s.x / scale) +
           ",\"y\":" + Number(s.y / scale) + ",\"width\":" + std::to_string(s.imageWidth) +
           ",\"height\":" + std::to_string(s.imageHeight) + w->DumpFields();
    // Message windows add their text with tags removed, the raw text, the typed and total byte
    // counts, and whether they are typing.
    if (w->kind() == kKindMessage) {
      out += ",\"text\":" + JsonText(RemoveTags(text)) + ",\"rawText\":" + JsonText(text) +
             ",\"typedBytes\":" + std::to_string(typed) + ",\"textBytes\":" + std::to_string(text.size()) +
             ",\"typing\":" + (w->IsTyping() ? "true" : "false");
    }
    out += "}";
  }
  // An empty list gives "[]".
  out += first ? "]" : "\n  ]";
  return out;
}

}  // namespace serenade::window
