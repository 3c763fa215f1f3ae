/*
 * Builds the history window's children once, in the constructor: a scroll bar, four voice buttons
 * and four entry windows, laid out in base pixels around the history. It keeps them in step with
 * the history: Open, Close, text surfaces and colours are passed down, and each Update copies the
 * history's shake to every child. top_ is the index of the entry in the first entry window; the
 * bar and the wheel move it, and FillEntries and UpdateVoiceButtons redraw from it. OpenHistory
 * pauses the scene and starts the fade in; Update marks the window ready once that fade ends at
 * full alpha, and only a ready window scrolls or closes.
 */
#include "window/history_window.h"

#include <algorithm>

#include "base/sjis.h"
#include "base/trace.h"
#include "script/event_scene.h"
#include "window/button_layer.h"
#include "window/choices.h"
#include "window/font_cache.h"
#include "window/message_history.h"
#include "window/slide_layer.h"
#include "window/window_set.h"

namespace serenade::window {

using render::Which;

namespace {

constexpr SlideColors kBarColors{0x12000000, 0x40FFFFFF, 0xFF4069B4, 0xFF8EA9DA};
constexpr const char* kVoiceButtonPicture = "soundBtn00.png";

// The shake of the history's picture states moves a child's with it.
void TakeShake(const C_WindowLayer& from, C_WindowLayer& to) {
  for (Which w : {Which::Current, Which::Other}) {
    to.state(w).shake.offsetX = from.state(w).shake.offsetX;
    to.state(w).shake.offsetY = from.state(w).shake.offsetY;
  }
}

}  // namespace

C_HistoryWindowLayer* HistoryWindow(C_SceneWindows& windows) {
  // Only page 0 of type "HIST" is looked up; a window of that type that is not a
  // C_HistoryWindowLayer gives null through the cast.
  return dynamic_cast<C_HistoryWindowLayer*>(windows.FindWindow("HIST", 0));
}

C_HistoryWindowLayer::C_HistoryWindowLayer(render::LayerHost& host, C_SceneWindows* owner)
    : C_WindowLayer(host, owner) {
  // The bar's size is fixed here; PlaceBar moves it to the history's current position each frame
  // it is updated.
  bar_ = std::make_unique<C_SlideLayer>(host, owner);
  bar_->typeName = "HIST";
  bar_->Setup(kKindSlide, kBarWidth, kBarHeight, kBarX, 0, false, true);
  bar_->SetAxis(true, kBarWidth, kBarHeight);
  bar_->SetColors(kBarColors);
  // Entry k and button k sit kEntryStep apart: the entries at y -250, -84, 82 and 248, the buttons
  // 66 higher at -316, -150, 16 and 182.
  for (int k = 0; k < kEntryWindows; ++k) {
    auto button = std::make_unique<C_ButtonLayer>(host, owner);
    button->typeName = "HIST";
    button->page = k;
    button->LoadImage(kVoiceButtonPicture);
    button->Setup(kKindButton, kButtonWidth, kButtonHeight, kButtonX, kEntryStep * k + kButtonTop, false, true);
    // Buttons start hidden; UpdateVoiceButtons shows only those beside an entry that has voices.
    button->visible = false;
    buttons_[static_cast<std::size_t>(k)] = std::move(button);

    auto entry = std::make_unique<C_WindowLayer>(host, owner);
    entry->typeName = "HIST";
    entry->page = k;
    entry->Setup(kKindPlain, kEntryWidth, kEntryHeight, 0, kEntryStep * k + kEntryTop, false, true);
    entry->SetTextArea(0, 0, kEntryWidth, kEntryHeight);
    // Weight 0: the font's default weight.
    entry->SetFont(1, 26, std::string(kDefaultFaceName), 1, 0);
    entry->typist().secondsPerChar = 0;  // an entry shows at once
    entries_[static_cast<std::size_t>(k)] = std::move(entry);
  }
}

C_HistoryWindowLayer::~C_HistoryWindowLayer() {
  // The children go while the history is whole: their unlinking asks the
  // scene's windows, this one among them.
  for (auto& entry : entries_) entry.reset();
  for (auto& button : buttons_) button.reset();
  bar_.reset();
}

// The store belongs to the scene's stage, not to the window; without an owner every method sees no
// history.
C_MessageHistory* C_HistoryWindowLayer::store() const { return owner_ ? owner_->stage().history : nullptr; }

int C_HistoryWindowLayer::EntryCount() const {
  const C_MessageHistory* h = store();
  return h ? static_cast<int>(h->size()) : 0;
}

// --- Filling and scrolling ---------------------------------------------------------

void C_HistoryWindowLayer::FillEntries() {
  const C_MessageHistory* h = store();
  const int count = EntryCount();
  // On a missing or empty store the entry windows keep whatever text they had.
  if (!h || count == 0) return;
  // top_ is clamped, so a stale index still shows something: with 10 entries and top_ 12, window 0
  // shows entry 9 and windows 1 to 3 are cleared.
  int index = std::clamp(top_, 0, count - 1);
  int k = 0;
  for (; k < kEntryWindows && index < count; ++k, ++index)
    entries_[static_cast<std::size_t>(k)]->SetText(h->Entry(index)->text, false);
  for (; k < kEntryWindows; ++k) entries_[static_cast<std::size_t>(k)]->SetText({}, false);
}

void C_HistoryWindowLayer::UpdateVoiceButtons() {
  // All buttons are hidden first, so a button below the last entry or beside an entry without
  // voices stays hidden.
  for (auto& button : buttons_) button->visible = false;
  const C_MessageHistory* h = store();
  if (!h) return;
  const float scale = ScreenScale();
  for (int k = 0; k < kEntryWindows; ++k) {
    const HistoryEntry* entry = h->Entry(top_ + k);
    // Entry returns null past the end, and every later window would be past it too, so the loop
    // stops.
    if (!entry) break;
    if (entry->voices.empty()) continue;
    C_ButtonLayer& button = *buttons_[static_cast<std::size_t>(k)];
    button.visible = true;
    render::PictureState& s = button.state(Which::Current);
    // The position is base pixels times the screen scale and is written both to the current state
    // and to the button's offset.
    s.x = kButtonX * scale;
    s.y = (kEntryStep * k + kButtonTop) * scale;
    button.offsetX = s.x;
    button.offsetY = s.y;
  }
}

void C_HistoryWindowLayer::PlaceBar() {
  const render::PictureState& s = state(Which::Current);
  render::PictureState& b = bar_->state(Which::Current);
  // Only the x offset is scaled; the bar's top follows the history's y as it is.
  b.x = s.x + kBarX * ScreenScale();
  b.y = s.y;
}

void C_HistoryWindowLayer::ScrollTo(int top) {
  // No range check here: each caller keeps top within 0..count-1.
  top_ = top;
  FillEntries();
  bar_->SetValue(top_);
}

void C_HistoryWindowLayer::ReplayVoices(int index) {
  const C_MessageHistory* h = store();
  const HistoryEntry* entry = h ? h->Entry(index) : nullptr;
  if (!entry || !owner_) return;
  const std::string cues = entry->voices;  // a copy: playing may reach the store
  WindowServices& services = owner_->services();
  // A cue string without a line feed is played whole, with the other voices stopped.
  if (sjis::Find(cues, "\n") == std::string::npos) {
    services.PlayVoice(cues, true);
    return;
  }
  // Cut after each line feed (a piece keeps it); the first stops the other
  // voices, the rest play alongside; a piece too short to be a cue ends it.
  bool first = true;
  std::size_t from = 0;
  // For "a\nb\n" the pieces are "a\n", played with the others stopped, and "b\n", played
  // alongside; a trailing piece of one byte, such as a lone line feed, ends the loop.
  while (from < cues.size()) {
    const std::size_t feed = sjis::Find(cues, "\n", from);
    const std::size_t end = feed == std::string::npos ? cues.size() : feed + 1;
    const std::string_view piece = std::string_view(cues).substr(from, end - from);
    if (piece.size() < 2) break;
    services.PlayVoice(piece, first);
    first = false;
    from = end;
  }
}

// Any shown page of a "SELBTN" or "SELCHK" window counts; HandleInput uses this to keep the wheel
// from opening the history over a selection.
bool C_HistoryWindowLayer::SelectionGridShown() const {
  for (const char* type : {"SELBTN", "SELCHK"}) {
    for (int page = 0; page < owner_->PageCount(type); ++page) {
      const C_WindowLayer* grid = owner_->FindWindow(type, page);
      if (grid && grid->Shown()) return true;
    }
  }
  return false;
}

// --- Opening and closing -------------------------------------------------------------

bool C_HistoryWindowLayer::OpenHistory() {
  C_MessageHistory* h = store();
  script::C_EventScene* scene = owner_ ? owner_->stage().scene : nullptr;
  if (!h || !scene) return false;
  const int sceneState = scene->state();
  // The scene must run no script or be waiting for the player, and a history that is already ready
  // is not opened twice.
  if ((sceneState != script::kSceneNoScript && sceneState != script::kSceneWaitingForPlayer) || ready_) return false;
  if (h->lock()) {
    // Locked, it would neither finish opening nor take the input that
    // closes it, and the scene would stay paused with its messages hidden.
    Trace("history: locked (HistorySetting lock); it does not open");
    return false;
  }
  // Saved before the switch, so that CloseHistory can put the scene back to the state it paused.
  previousState_ = sceneState;
  scene->SetState(script::kSceneHistoryShown);
  // With 7 entries top_ becomes 6, so window 0 shows the newest entry and windows 1 to 3 are
  // cleared; with none it is -1, and FillEntries changes nothing.
  top_ = EntryCount() - 1;  // the newest entry in the first window
  FillEntries();
  // ready_ is not set here; Update sets it once the fade in has ended at full alpha.
  owner_->OpenWithChildren(this, kFadeMs);
  owner_->messageDisplay = false;
  return true;
}

bool C_HistoryWindowLayer::CloseHistory() {
  if (!owner_ || !ready_) return false;
  // A history opened by "OpenWindow" never paused the scene: its state stays.
  script::C_EventScene* scene = owner_->stage().scene;
  if (scene && scene->state() == script::kSceneHistoryShown) scene->SetState(previousState_);
  // Cleared before the fade out, so the scrolling in Update and the wheel closing in HandleInput
  // stop at once; Update does not set it again while the fade runs.
  ready_ = false;
  Close(kFadeMs);
  // The loop runs over a copy of the child list, so it does not rely on that list staying as it is
  // while the children close.
  for (C_WindowLayer* child : std::vector<C_WindowLayer*>(children())) child->Close(kFadeMs);
  owner_->messageDisplay = true;
  return true;
}

void C_HistoryWindowLayer::CloseAtOnce() {
  ready_ = false;
  // Clearing the alpha byte hides the window this frame instead of fading it out.
  state(Which::Current).color &= 0x00FFFFFFu;
  Close(0);
}

void C_HistoryWindowLayer::Open(std::uint32_t ms) {
  StopShake(Which::Current);
  for (auto& entry : entries_) entry->Open(ms);
  PlaceBar();
  const int count = EntryCount();
  if (count >= 1) {
    // The knob shrinks with the entry count but not below kKnobMinHeight: 4 entries give 688 / 4 =
    // 172, 30 entries give about 22.9, raised to 32.
    const float knob = std::max(kKnobMinHeight, kKnobSpan / static_cast<float>(count));
    // With one entry no 0..0 range is set; the bar is only resized and held at 0. With no entries
    // the bar keeps its last range.
    if (count >= 2) {
      // top_ is clamped into the range, so -1 or a stale index is never handed to the bar.
      bar_->SetRange(kBarWidth, knob, 0, count - 1, std::clamp(top_, 0, count - 1), true);
    } else {
      bar_->SetAxis(true, kBarWidth, knob);
      bar_->SetValue(0);
    }
  }
  bar_->Open(ms);
  for (auto& button : buttons_) button->Open(ms);
  UpdateVoiceButtons();
  C_WindowLayer::Open(ms);
}

void C_HistoryWindowLayer::Close(std::uint32_t ms) {
  for (auto& entry : entries_) entry->Close(ms);
  for (auto& button : buttons_) button->Close(ms);
  bar_->Close(ms);
  C_WindowLayer::Close(ms);
}

// --- Per frame ---------------------------------------------------------------------

int C_HistoryWindowLayer::Update(const render::PointerState* input) {
  const C_MessageHistory* h = store();
  if (h && h->lock()) {
    // Locked: typed and drawn, neither animated nor scrolled.
    AdvanceText();
    return 0;
  }
  const int busy = C_WindowLayer::Update(input);
  const int count = EntryCount();
  const render::PictureState& s = state(Which::Current);
  if (ready_) {
    // The bar may have been dragged in HandleInput or in its own Update; the entries are refilled
    // only when its value differs from top_.
    if (bar_->value() != top_) {
      top_ = bar_->value();
      FillEntries();
    }
    // One entry per wheel message, whatever its size.
    const int wheel = owner_ ? owner_->choices().input().keys.wheel : 0;
    // A negative wheel moves toward newer entries and a positive one toward older ones, one entry
    // per message and stopping at the ends: with 5 entries top_ stays within 0..4.
    if (wheel < 0 && top_ < count - 1) ScrollTo(top_ + 1);
    else if (wheel > 0 && top_ > 0) ScrollTo(top_ - 1);
  } else if (!s.fade.running && alpha() == 255) {
    ready_ = true;
  }
  for (auto& entry : entries_) {
    // Entries are kept active and updated every frame without input, even while the history is
    // hidden.
    entry->SetActive(true);
    entry->UpdateWithoutInput();
    TakeShake(*this, *entry);
  }
  // The bar is placed and updated while ready or still partly visible, so it follows the history
  // through its fade out.
  if (ready_ || alpha() > 0) {
    PlaceBar();
    // The pointer goes along so that a held knob follows it.
    bar_->Update(input);
    TakeShake(*this, *bar_);
  }
  UpdateVoiceButtons();
  for (auto& button : buttons_) {
    button->Update(input);
    TakeShake(*this, *button);
  }
  // Once the history's current state is hidden, a bar still marked shown has its alpha cleared so
  // it does not stay on screen.
  if (!s.shown && bar_->state(Which::Current).shown) bar_->state(Which::Current).color &= 0x00FFFFFFu;
  return busy;
}

int C_HistoryWindowLayer::HandleInput(const render::PointerState& p) {
  const C_MessageHistory* h = store();
  // While locked nothing is taken, not even the right release or the wheel that would close the
  // history.
  if (!owner_ || (h && h->lock())) return 0;
  int last = 0;
  const render::PictureState& s = state(Which::Current);
  // The bar gets the pointer first, then the voice buttons, and the entries only when neither took
  // it.
  if (s.shown && visible && shownFlag) {
    bool barTook = false;
    if (ready_ || alpha() > 0) {
      const int r = bar_->HandleInput(p);
      if (bar_->value() != top_) {
        top_ = bar_->value();
        FillEntries();
      }
      if (r) {
        last = r;
        barTook = true;
      }
    }
    if (!barTook) {
      UpdateVoiceButtons();
      bool buttonTook = false;
      for (int k = 0; k < kEntryWindows; ++k) {
        const int r = buttons_[static_cast<std::size_t>(k)]->HandleInput(p);
        // A button result with the 2 bit set replays the voices of the entry beside it, top_ + k;
        // any non-zero result keeps the pointer from the entries.
        if (r & 2) ReplayVoices(top_ + k);
        if (r) {
          last = r;
          buttonTook = true;
        }
      }
      if (!buttonTook) {
        for (auto& entry : entries_)
          if (const int r = entry->HandleInput(p)) last = r;
      }
    }
  }
  // The base window's handling runs whatever the children took; its result is OR-ed with the last
  // child result.
  const int generic = C_WindowLayer::HandleInput(p);
  const int count = EntryCount();
  const int wheel = owner_->choices().input().keys.wheel;
  if (wheel != 0) {
    const script::C_EventScene* scene = owner_->stage().scene;
    const bool fade = scene && scene->fadeActive();
    // Wheeling toward the player while ready, fully shown and already at the newest entry closes
    // it (8 entries, top_ 7). Wheeling away while fully hidden, with no scene fade and no
    // selection grid shown, opens it.
    if (ready_ && alpha() == 255 && wheel < 0 && top_ >= count - 1) {
      CloseHistory();
    } else if (!ready_ && alpha() == 0 && !fade && wheel > 0 && !SelectionGridShown()) {
      OpenHistory();
    }
  } else if (p.rightReleased) {
    // CloseHistory refuses unless the history is ready, so a right release during the fade in does
    // nothing.
    CloseHistory();
  }
  return generic | last;
}

void C_HistoryWindowLayer::Draw() {
  if (!visible || !state(Which::Current).shown) return;
  C_WindowLayer::Draw();
  for (auto& entry : entries_) entry->Draw();
  // AdvanceText goes on only to the entries and buttons, so the bar's text is advanced here, once
  // per draw.
  bar_->AdvanceText();
  bar_->Draw();
  for (auto& button : buttons_) button->Draw();
}

// --- Passed on to the children ------------------------------------------------------

void C_HistoryWindowLayer::AdvanceText() {
  C_WindowLayer::AdvanceText();
  for (auto& entry : entries_) entry->AdvanceText();
  for (auto& button : buttons_) button->AdvanceText();
}

void C_HistoryWindowLayer::ReleaseTextSurface() {
  C_WindowLayer::ReleaseTextSurface();
  bar_->ReleaseTextSurface();
  for (auto& button : buttons_) button->ReleaseTextSurface();
  for (auto& entry : entries_) entry->ReleaseTextSurface();
}

void C_HistoryWindowLayer::RestoreTextSurface() {
  C_WindowLayer::RestoreTextSurface();
  bar_->RestoreTextSurface();
  for (auto& button : buttons_) button->RestoreTextSurface();
  for (auto& entry : entries_) entry->RestoreTextSurface();
}

void C_HistoryWindowLayer::SetTextArea(float left, float top, float right, float bottom) {
  for (auto& entry : entries_) entry->SetTextArea(left, top, right, bottom);
}

void C_HistoryWindowLayer::SetFont(int fontType, int size, const std::string& name, int ruby, int weight) {
  for (auto& entry : entries_) entry->SetFont(fontType, size, name, ruby, weight);
}

void C_HistoryWindowLayer::SetMargin(int horizontal, int vertical) {
  for (auto& entry : entries_) entry->SetMargin(horizontal, vertical);
}

void C_HistoryWindowLayer::SetFontColor(std::uint32_t color, std::uint32_t outline, int outlineWidth) {
  // Unlike the area, font and margins, the colour also goes to the history itself, the bar and the
  // buttons.
  C_WindowLayer::SetFontColor(color, outline, outlineWidth);
  bar_->SetFontColor(color, outline, outlineWidth);
  for (auto& button : buttons_) button->SetFontColor(color, outline, outlineWidth);
  for (auto& entry : entries_) entry->SetFontColor(color, outline, outlineWidth);
}

std::string C_HistoryWindowLayer::DumpFields() const {
  // firstShown is top_ as it stands, so a history opened while empty reports -1.
  return std::string(",\"ready\":") + (ready_ ? "true" : "false") + ",\"firstShown\":" + std::to_string(top_) +
         ",\"entries\":" + std::to_string(EntryCount());
}

}  // namespace serenade::window
