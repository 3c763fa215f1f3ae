/*
 * Runs the multi-window set: a parent window whose child pages live in the scene's window lists
 * under the names prefix + suffix. The set holds no page pointers; it looks them up through Pages
 * each time it needs them. A built-in screen is built in three steps: PrepareScreen clears every
 * page and sets up the set's own frame, MakePage and MakeSlide create and bind each page, and Open
 * shows the pages. Each frame the scene calls Input, then Update, then DrawSet; on the
 * configuration and sound screens Update copies slide values into the settings host. Close stores
 * the settings, but opened_ stays true until Update sees the fade-out reach alpha zero.
 */
#include "window/multi_window_set.h"

#include <algorithm>

#include "base/json.h"
#include "base/trace.h"
#include "window/button_layer.h"
#include "window/check_button_layer.h"
#include "window/font_cache.h"
#include "window/slide_layer.h"
#include "window/window_set.h"

namespace serenade::window {

using render::Which;
using Flag = SettingsPageHost::Flag;
using Number = SettingsPageHost::Number;

namespace {

// The order of the four arrays sets the order pages are hidden, opened and drawn, so in DrawSet
// check buttons are drawn last and sit above slides, buttons and plain pages.
constexpr const char* kSuffixes[4] = {"_PLN", "_BTN", "_SLIDE", "_CHECK"};

// The operation help's two columns and its title (Shift-JIS).
constexpr std::string_view kHelpActions =
    "\x8c\x88\x92\xe8\x81\x45\x83\x79\x81\x5b\x83\x57\x91\x97\x82\xe8\n"                  // 決定・ページ送り
    "\x82\xa8\x82\xb3\x82\xed\x82\xe8\x81\x69\x83\x4e\x83\x8a\x83\x62\x83\x4e\x81\x6a\n"  // おさわり（クリック）
    "\x82\xa8\x82\xb3\x82\xed\x82\xe8\x81\x69\x83\x68\x83\x89\x83\x62\x83\x4f\x81\x6a\n"  // おさわり（ドラッグ）
    "\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b\n"                                          // キャンセル
    "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x95\xc2\x82\xb6\x82\xe9\n"                  // ウィンドウ閉じる
    "\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57\x83\x58\x83\x4c\x83\x62\x83\x76\n"          // メッセージスキップ
    "\x83\x49\x81\x5b\x83\x67\x83\x76\x83\x8c\x83\x43\n"                                  // オートプレイ
    "\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57\x97\x9a\x97\xf0\n"                          // メッセージ履歴
    "\x83\x51\x81\x5b\x83\x80\x8f\x49\x97\xb9\n";                                         // ゲーム終了
// Each line here sits beside the line in the same position of kHelpActions, so both texts must
// keep the same number of lines (nine each) and change in pairs.
constexpr std::string_view kHelpInputs =
    "\x8d\xb6\x83\x4e\x83\x8a\x83\x62\x83\x4e\x81\x41\x83\x47\x83\x93\x83\x5e\x81\x5b\x83\x4c\x81\x5b\n"  // 左クリック、エンターキー
    "\x8d\xb6\x83\x4e\x83\x8a\x83\x62\x83\x4e\n"                                                          // 左クリック
    "\x8d\xb6\x83\x68\x83\x89\x83\x62\x83\x4f\n"                                                          // 左ドラッグ
    "\x89\x45\x83\x4e\x83\x8a\x83\x62\x83\x4e\n"                                                          // 右クリック
    "\x89\x45\x83\x4e\x83\x8a\x83\x62\x83\x4e\x81\x41\x83\x58\x83\x79\x81\x5b\x83\x58\x83\x4c\x81\x5b\n"  // 右クリック、スペースキー
    // Ｆ６、スキップボタン、ｃｔｒｌ押しっぱなし
    "\x82\x65\x82\x55\x81\x41\x83\x58\x83\x4c\x83\x62\x83\x76\x83\x7b\x83\x5e\x83\x93\x81\x41\x82\x83\x82\x94\x82\x92"
    "\x82\x8c\x89\x9f\x82\xb5\x82\xc1\x82\xcf\x82\xc8\x82\xb5\n"
    "\x82\x65\x82\x56\x81\x41\x83\x49\x81\x5b\x83\x67\x83\x7b\x83\x5e\x83\x93\n"                          // Ｆ７、オートボタン
    "\x82\x65\x82\x54\x81\x41\x83\x58\x83\x4e\x83\x8d\x81\x5b\x83\x8b\x83\x7a\x83\x43\x81\x5b\x83\x8b\n"  // Ｆ５、スクロールホイール
    "\x82\x64\x82\x72\x82\x62\x83\x4c\x81\x5b\n";                                                         // ＥＳＣキー
constexpr std::string_view kHelpTitle = "\x91\x80\x8d\xec\x83\x77\x83\x8b\x83\x76\n";  // 操作ヘルプ
constexpr std::string_view kOk = "\x82\x6e\x82\x6a";                                   // ＯＫ

// The slides' look on both settings pages.
constexpr SlideColors kPageSlideColors{0x00FFFFFF, 0x30FFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
constexpr const char* kKnobPicture = "slide_switch3.png";

// Inverts a 0..100 speed into seconds per character: 100 gives 0 (instant), 50 gives 0.05, 0 gives
// 0.1. Out-of-range speeds are clamped first, so 130 also gives 0.
double TypingSeconds(double speed) { return std::clamp(100.0 - speed, 0.0, 100.0) * 0.001; }

// Clamps to 0..100 and truncates toward zero, so callers scaling a 0..1 factor add 1e-9 first:
// 0.29 * 100 is 28.999999999999996 in double and would show as 28.
int SlidePercent(double value) { return static_cast<int>(std::clamp(value, 0.0, 100.0)); }

}  // namespace

C_MultiWindowSet::C_MultiWindowSet(render::LayerHost& host, C_SceneWindows* owner, std::string prefix)
    : C_WindowLayer(host, owner), prefix_(std::move(prefix)) {
  // Only the exact prefix "MULTI" is scene driven; "STATUS" or any other prefix behaves as an
  // ordinary window in Update and Draw.
  sceneDriven_ = prefix_ == "MULTI";
  drivenByContainer = sceneDriven_;
}

const std::string& C_MultiWindowSet::FontName() const {
  static const std::string kFace(kDefaultFaceName);
  // fontName_ is a pointer the set does not own; the string it points to must outlive the set. The
  // static default gives a reference that stays valid when no name was given.
  return fontName_ ? *fontName_ : kFace;
}

// Asks the owner for indices 0..count-1 and skips indices with no window. The vector position
// therefore equals the page number only while no page in the array is missing.
std::vector<C_WindowLayer*> C_MultiWindowSet::Pages(const char* suffix) const {
  std::vector<C_WindowLayer*> out;
  // Without an owner every array is empty, so every loop over pages in this file does nothing.
  if (!owner_) return out;
  const std::string type = PageType(suffix);
  const int count = owner_->PageCount(type);
  for (int i = 0; i < count; ++i)
    if (C_WindowLayer* w = owner_->FindWindow(type, i)) out.push_back(w);
  return out;
}

void C_MultiWindowSet::DeletePages() {
  if (!owner_) return;
  // Destroys all four arrays, including pages a script declared, not only those of the built-in
  // screens.
  for (const char* suffix : kSuffixes) owner_->DestroyPages(PageType(suffix));
}

// --- Declaring, opening, closing -----------------------------------------------------------

void C_MultiWindowSet::Setup(int kind, float width, float height, float x, float y, bool drag, bool reuse) {
  fixed = false;
  // Leaves any parent it was bound to before being set up again as a top-level window.
  if (parent_) UnbindFrom(parent_);
  for (const char* suffix : kSuffixes)
    for (C_WindowLayer* w : Pages(suffix)) {
      w->shownFlag = false;
      w->visible = false;
      // Clears only the top byte, which Update reads as alpha (color >> 24), and keeps the RGB
      // bits, so a page that is set up again starts fully transparent.
      w->state(Which::Current).color &= 0x00FFFFFFu;
    }
  C_WindowLayer::Setup(kind, width, height, x, y, drag, reuse);
  // The base setup runs before children are dropped. Pages are bound again later by MakePage or
  // Open, which both call BindTo when the page's parent is not this set.
  DropChildren();
}

void C_MultiWindowSet::Open(std::uint32_t ms) {
  for (const char* suffix : kSuffixes)
    for (C_WindowLayer* w : Pages(suffix)) {
      // Only pages whose shownFlag is set are bound and opened; Setup cleared that flag on every
      // page.
      if (!w->shownFlag) continue;
      if (w->parent() != this) w->BindTo(this);
      w->Open(ms);
    }
  opened_ = true;
  C_WindowLayer::Open(ms);
}

void C_MultiWindowSet::Close(std::uint32_t ms) {
  // Settings are stored only on the configuration and sound screens, and only when a host was
  // given; the help screen changes nothing.
  if ((screen_ == kScreenConfig || screen_ == kScreenSound) && settings_) settings_->StoreSettings();
  FadeAlpha(0, ms, Which::Current);
  // Iterates over a copy because closing a child may change the children list.
  for (C_WindowLayer* child : std::vector<C_WindowLayer*>(children())) child->Close(ms);
  // screen_ is cleared at once, but opened_ stays true until Update sees the fade finish at alpha
  // zero. Until then every Open*Screen call refuses.
  screen_ = kScreenNone;
  DropChildren();
}

// --- The built-in screens ---------------------------------------------------------------------

C_WindowLayer* C_MultiWindowSet::MakePage(const char* suffix, int page, const char* picture, int kind, float width,
                                          float height, float x, float y) {
  // With no owner, or when the owner cannot create the page, this returns null. Every caller
  // checks the result before using it.
  C_WindowLayer* w = owner_ ? owner_->FindOrCreateWindow(PageType(suffix), page) : nullptr;
  if (!w) return nullptr;
  w->page = page;
  if (picture) w->LoadImage(picture);
  else w->ReleasePicture(Which::Current);
  // Pages are set up with reuse on and dragging off.
  w->Setup(kind, width, height, x, y, false, true);
  w->state(Which::Current).shown = true;
  w->hookDisabled = true;
  if (w->parent() != this) w->BindTo(this);
  // The pages' positions are from the screen centre: bound, they keep
  // their distance from the set.
  w->offsetX = w->state(Which::Current).x - state(Which::Current).x;
  // The offsets are the difference of the two current positions, taken after binding. A later move
  // of the set then carries each page along at the same distance.
  w->offsetY = w->state(Which::Current).y - state(Which::Current).y;
  return w;
}

C_SlideLayer* C_MultiWindowSet::MakeSlide(int page, float width, float x, float y, int value) {
  auto* slide = dynamic_cast<C_SlideLayer*>(MakePage("_SLIDE", page, nullptr, kKindSlide, width, 24, x, y));
  if (!slide) return nullptr;
  // Every caller passes a value already clamped to 0..100 by SlidePercent.
  slide->SetRange(12, 24, 0, 100, value, false);
  slide->SetColors(kPageSlideColors);
  slide->SetKnobPicture(kKnobPicture);
  return slide;
}

void C_MultiWindowSet::PrepareScreen(int screen, const char* picture, float width, float height, float x, float y) {
  // screen_ must be set before the rest, because Close, Input and Update branch on it.
  screen_ = screen;
  // Deleting the pages first means the Setup below finds no page to hide.
  DeletePages();
  ReleasePicture(Which::Current);
  LoadImage(picture);
  page = 0;
  Setup(kKindPlain, width, height, x, y, false, true);
  state(Which::Current).shown = true;
  // Cleared so that the sound screen fills applied_ from index 0, matching slide indices 0..13 in
  // Update.
  applied_.clear();
}

bool C_MultiWindowSet::OpenConfigScreen(std::uint32_t ms) {
  // The opened_ check also covers the fade-out after Close, so a screen cannot be reopened while
  // the previous one is still fading.
  if (!sceneDriven_ || !owner_ || Shown() || opened_) return false;
  PrepareScreen(kScreenConfig, "bg_2dconf.png", 1280, 552, 0, -83);
  SettingsPageHost* s = settings_;
  // With no host the sample is on by default. The sample text is filled only when the flag is on
  // and a built-in sample was given.
  sampleFlag_ = s ? s->GetFlag(Flag::UseSampleMessage) : true;
  sampleText_ = sampleFlag_ && builtInSample_ ? *builtInSample_ : std::string();

  if (C_WindowLayer* sample = MakePage("_PLN", 0, "messConfWin.png", kKindPlain, 908, 120, 0, 182)) {
    sample->SetTextArea(132, 35, 908, 120);
    sample->SetFont(0, 24, FontName(), 1, 0);
    sample->SetMargin(1, 6);
    sample->typist().secondsPerChar = TypingSeconds(s ? s->GetNumber(Number::MessageSpeed) : 50);
    sample->SetText(sampleText_, false);
  }
  owner_->FindOrCreateWindow(PageType("_PLN"), 1);

  static constexpr float kCheckPositions[9][2] = {{-161, -232}, {130, -232}, {-161, -40}, {41, -40}, {-161, 7},
                                                  {130, 7},     {-161, 57},  {130, 57},   {211, -40}};
  // Boxes 0..7 form four pairs, each one choice where the first box means true; box 8 stands
  // alone.
  C_CheckButtonLayer* checks[9] = {};
  for (int i = 0; i < 9; ++i)
    checks[i] = dynamic_cast<C_CheckButtonLayer*>(
        MakePage("_CHECK", i, "checkBtn2.png", kKindCheck, 25, 25, kCheckPositions[i][0], kCheckPositions[i][1]));
  auto pair = [&](int first, bool firstChecked) {
    if (checks[first]) checks[first]->SetChecked(firstChecked);
    if (checks[first + 1]) checks[first + 1]->SetChecked(!firstChecked);
  };
  const bool permitted = s ? s->FullScreenPermitted() : true;
  // The first box of pair 0 means full screen. With no host, full screen counts as permitted but
  // the window as windowed, so box 1 is checked.
  pair(0, permitted && !(s ? s->Windowed() : true));
  pair(2, s ? s->GetFlag(Flag::SkipOnlyAlready) : true);
  pair(4, s ? s->GetFlag(Flag::SkipVoice) : false);
  pair(6, sampleFlag_);
  if (checks[8]) checks[8]->SetChecked(s ? s->GetFlag(Flag::SkipStopSpecialText) : false);
  // When full screen is not permitted, both boxes of pair 0 are made inactive, leaving box 1
  // (windowed) checked.
  if (!permitted)
    for (int i : {0, 1})
      if (checks[i]) checks[i]->SetActive(false);

  const Number numbers[3] = {Number::MessageSpeed, Number::MessageAutoWait, Number::MessageAutoSpeed};
  static constexpr float kSlideY[4] = {-183, -136, -88, 102};
  for (int i = 0; i < 3; ++i) MakeSlide(i, 330, 62, kSlideY[i], SlidePercent(s ? s->GetNumber(numbers[i]) : 50));
  // The transparency is a 0..1 factor shown as a percent. The fallback 0.8 shows as 80; the 1e-9
  // keeps values such as 0.29 from truncating to 28.
  MakeSlide(3, 330, 62, kSlideY[3],
            SlidePercent((s ? s->GetNumber(Number::MessageTransparentRate) : 0.8) * 100.0 + 1e-9));
  Open(ms);
  opened_ = true;
  return true;
}

bool C_MultiWindowSet::OpenSoundScreen(std::uint32_t ms) {
  if (!sceneDriven_ || !owner_ || Shown() || opened_) return false;
  PrepareScreen(kScreenSound, "bg_2dsound.png", 1280, 552, 0, -83);
  owner_->FindOrCreateWindow(PageType("_PLN"), 1);
  SettingsPageHost* s = settings_;
  // Fallbacks used when no host is set: the master and voice factors 1.0 show as 100, music as 70
  // and effects as 100.
  const double fallback[4] = {1.0, 70, 100, 1.0};
  const Number numbers[4] = {Number::VolumeAll, Number::VolumeBgm, Number::VolumeSe, Number::VoiceVolumeAll};
  static constexpr float kTopY[4] = {-212, -164, -117, -69};
  for (int i = 0; i < 4; ++i) {
    double v = s ? s->GetNumber(numbers[i]) : fallback[i];
    if (i == 0 || i == 3) v *= 100.0;  // the factors show as percentages
    // applied_ gets one entry per slide in page order, so its index matches the slide index Update
    // compares against.
    applied_.push_back(SlidePercent(v + 1e-9));
    MakeSlide(i, 330, 62, kTopY[i], applied_.back());
  }
  static constexpr float kVoiceY[5] = {14, 64, 117, 170, 222};
  for (int k = 0; k < 10; ++k) {
    applied_.push_back(SlidePercent(s ? s->GetVoiceVolume(k) : 100));
    // Ten voice slides on pages 4..13 in two columns: even k on the left, odd k on the right, in
    // row k / 2. For example, k = 5 is on the right in row 2 (y 117).
    MakeSlide(4 + k, 253, k % 2 == 0 ? -184 : 389, kVoiceY[k / 2], applied_.back());
  }
  Open(ms);
  opened_ = true;
  return true;
}

bool C_MultiWindowSet::OpenHelpScreen() {
  if (!sceneDriven_ || !owner_ || Shown() || opened_) return false;
  // On the help screen the set's own text is the first column; plain pages 0 and 1 hold the second
  // column and the title.
  PrepareScreen(kScreenHelp, "win_h.png", 700, 400, 0, 0);
  SetTextArea(50, 70, 870, 370);
  SetFont(0, 18, FontName(), 1, 0);
  SetMargin(2, 10);
  // Zero seconds per character shows the whole text at once.
  typist().secondsPerChar = 0;
  SetText(kHelpActions, false);
  const std::string face(kDefaultFaceName);
  struct Column {
    float left, top;
    int size;
    std::string_view text;
  };
  const Column columns[2] = {{230, 70, 18, kHelpInputs}, {280, 30, 28, kHelpTitle}};
  for (int i = 0; i < 2; ++i) {
    C_WindowLayer* w = MakePage("_PLN", i, nullptr, kKindPlain, 700, 400, 0, 0);
    if (!w) continue;
    w->SetTextArea(columns[i].left, columns[i].top, 870, 370);
    w->SetFont(0, columns[i].size, face, 1, 0);
    w->SetMargin(2, 10);
    w->typist().secondsPerChar = 0;
    w->SetText(columns[i].text, false);
  }
  if (C_WindowLayer* ok = MakePage("_BTN", 0, "winBtn00.png", kKindButton, 100, 30, 0, 160)) {
    ok->SetTextArea(30, 2, 280, 38);
    ok->SetFont(0, 20, face, 0, 0);
    ok->typist().secondsPerChar = 0;
    ok->SetText(kOk, false);
  }
  // The help screen always opens over a fixed 100 ms, whatever the caller wants.
  Open(100);
  opened_ = true;
  return true;
}

// --- Every frame -----------------------------------------------------------------------------

void C_MultiWindowSet::StepSlideForButton(int buttonPage) {
  // Pages 1 and 2 step slide 0 down and up, 3 and 4 slide 1, and so on.
  const int slide = (buttonPage + 1) / 2 - 1;
  const std::vector<C_WindowLayer*> slides = Pages("_SLIDE");
  if (slide < 0 || slide >= static_cast<int>(slides.size())) return;
  if (auto* s = dynamic_cast<C_SlideLayer*>(slides[static_cast<std::size_t>(slide)]))
    s->SetValue(s->value() + (buttonPage % 2 == 1 ? -10 : 10));
}

// Returns the first nonzero result among the boxes pressed with the left button. A paired box
// becomes checked and its partner unchecked; box 8 keeps whatever state its own input left it in.
int C_MultiWindowSet::ConfigChecks(const render::PointerState& p, C_WindowLayer** taker) {
  const std::vector<C_WindowLayer*> pages = Pages("_CHECK");
  auto check = [&](int i) -> C_CheckButtonLayer* {
    if (i >= static_cast<int>(pages.size())) return nullptr;
    auto* c = dynamic_cast<C_CheckButtonLayer*>(pages[static_cast<std::size_t>(i)]);
    return c && c->shownFlag ? c : nullptr;
  };
  // Pair and side are turned into a position in the Pages vector, so this relies on check pages
  // 0..8 all existing.
  for (int pair = 0; pair < 4; ++pair) {
    for (int side = 0; side < 2; ++side) {
      C_CheckButtonLayer* c = check(pair * 2 + side);
      if (!c) continue;
      const int r = c->HandleInput(p);
      if (r == 0 || !p.leftPressed) continue;
      // A pair is one choice: the pressed box is the checked one.
      c->SetChecked(true);
      if (C_CheckButtonLayer* partner = check(pair * 2 + (1 - side))) partner->SetChecked(false);
      const bool first = side == 0;
      if (settings_) {
        switch (pair) {
          // The first box of pair 0 is full screen, so the windowed setting is its negation.
          case 0: settings_->SetWindowed(!first); break;
          case 1: settings_->SetFlag(Flag::SkipOnlyAlready, first); break;
          case 2: settings_->SetFlag(Flag::SkipVoice, first); break;
          default: settings_->SetFlag(Flag::UseSampleMessage, first); break;
        }
      }
      if (pair == 3) {
        // The built-in sample is copied in only when the sample goes from off to on; turning it
        // off empties the text, and Update then clears the sample page.
        if (first && !sampleFlag_ && builtInSample_) sampleText_ = *builtInSample_;
        if (!first) sampleText_.clear();
        sampleFlag_ = first;
      }
      *taker = c;
      return r;
    }
  }
  if (C_CheckButtonLayer* c = check(8)) {
    const int r = c->HandleInput(p);
    if (r != 0 && p.leftPressed) {
      if (settings_) settings_->SetFlag(Flag::SkipStopSpecialText, c->checked());
      *taker = c;
      return r;
    }
  }
  return 0;
}

int C_MultiWindowSet::SoundChecks(const render::PointerState& p, C_WindowLayer** taker) {
  const std::vector<C_WindowLayer*> pages = Pages("_CHECK");
  for (std::size_t i = 0; i < pages.size() && i < 10; ++i) {
    auto* c = dynamic_cast<C_CheckButtonLayer*>(pages[i]);
    if (!c || !c->shownFlag) continue;
    const int r = c->HandleInput(p);
    if (r == 0 || !p.leftPressed) continue;
    const int pair = static_cast<int>(i / 2);
    const bool first = i % 2 == 0;
    c->SetChecked(true);
    // The partner is the other box of the pair: 4 pairs with 5, and 7 with 6.
    const std::size_t other = i ^ 1u;
    if (auto* partner = other < pages.size() ? dynamic_cast<C_CheckButtonLayer*>(pages[other]) : nullptr)
      partner->SetChecked(false);
    if (settings_) {
      switch (pair) {
        case 0: settings_->SetWindowed(!first); break;
        case 1: settings_->SetFlag(Flag::SkipOnlyAlready, first); break;
        case 2: settings_->SetFlag(Flag::SkipVoice, first); break;
        case 3: settings_->SetFlag(Flag::Shake, first); break;
        default: settings_->SetFlag(Flag::SkipEffect, first); break;
      }
    }
    *taker = c;
    return r;
  }
  return 0;
}

int C_MultiWindowSet::Input(const render::PointerState& p, C_WindowLayer** taker) {
  *taker = nullptr;
  // closeRequest_ is cleared only after these checks, so it stays true for one call after button
  // page 0 is released.
  if (!opened_ || !sceneDriven_ || !owner_) return 0;
  closeRequest_ = false;
  // Handles: a page's click commands may open a screen, which deletes the
  // pages this loop walks.
  auto handles = [&](const char* suffix) {
    std::vector<WindowHandle> out;
    for (C_WindowLayer* w : Pages(suffix))
      if (w->shownFlag) out.push_back(w->handle());
    return out;
  };
  // The screen is captured before the buttons run, because CloseMultiSet changes screen_ during
  // the loop.
  const int screenNow = screen_;
  for (const WindowHandle& h : handles("_BTN")) {
    C_WindowLayer* b = h.get();
    if (!b) continue;
    const int pageNo = b->page;
    const int r = b->HandleInput(p);
    if (r == 0) continue;
    *taker = h.get();
    // A button result of 2 acts on the built-in screens: on help any button closes the set. On
    // configuration and sound, page 0 asks the scene to close and other pages step a slide.
    if (r == 2 && screenNow == kScreenHelp) {
      CloseMultiSet(10);
    } else if (r == 2 && (screenNow == kScreenConfig || screenNow == kScreenSound)) {
      if (pageNo == 0) closeRequest_ = true;
      else StepSlideForButton(pageNo);
    }
    return r;
  }
  for (const WindowHandle& h : handles("_SLIDE")) {
    C_WindowLayer* s = h.get();
    if (!s) continue;
    if (const int r = s->HandleInput(p)) {
      *taker = h.get();
      return r;
    }
  }
  int result = 0;
  if (screen_ == kScreenConfig) {
    result = ConfigChecks(p, taker);
  } else if (screen_ == kScreenSound) {
    result = SoundChecks(p, taker);
  } else {
    // Outside the built-in screens every shown check gets the input. The first nonzero result is
    // returned, but the loop does not stop.
    for (const WindowHandle& h : handles("_CHECK")) {
      C_WindowLayer* c = h.get();
      if (!c) continue;
      const int r = c->HandleInput(p);
      if (r != 0 && result == 0) {
        result = r;
        *taker = h.get();
      }
    }
  }
  if (result != 0) return result;
  // The set's own rectangle takes the pointer last, so clicks on its frame do not reach windows
  // below it.
  if (Shown() && HitTest(p.x, p.y)) {
    *taker = this;
    return 1;
  }
  return 0;
}

void C_MultiWindowSet::ApplySoundSlide(int index, int v) {
  if (!settings_) return;
  switch (index) {
    // Master and voice sliders show percentages but store factors, so 70 becomes 0.7. Music and
    // effects store the slider value as is.
    case 0: settings_->SetNumber(Number::VolumeAll, v * 0.01); return;
    case 1: settings_->SetNumber(Number::VolumeBgm, v); return;
    case 2: settings_->SetNumber(Number::VolumeSe, v); return;
    case 3: settings_->SetNumber(Number::VoiceVolumeAll, v * 0.01); return;
    default: break;
  }
  if (index < 4 || index > 13) return;
  // Slides 4..13 are characters 0..9.
  settings_->SetVoiceVolume(index - 4, v);
  // Two characters share their slide with another.
  if (index == 5) settings_->SetVoiceVolume(11, v);
  if (index == 13) settings_->SetVoiceVolume(10, v);
}

int C_MultiWindowSet::Update(const render::PointerState* pointer) {
  const bool wasFading = state(Which::Current).fade.running;
  int busy = C_WindowLayer::Update(pointer);
  const render::PictureState& own = state(Which::Current);
  // The set is freed only when a fade ran, stopped this frame and left alpha at zero. That
  // re-enables the Open*Screen calls.
  if (wasFading && !own.fade.running && (own.color >> 24) == 0) {
    screen_ = kScreenNone;
    opened_ = false;
  }
  if (!sceneDriven_) return busy;  // a status set's pages are ordinary windows
  // The set's shake is copied to both states of every shown page so the pages shake with the set.
  const float shakeX = own.shake.offsetX, shakeY = own.shake.offsetY;
  auto shake = [&](C_WindowLayer* w) {
    w->SetShakeOffset(shakeX, shakeY, Which::Current);
    w->SetShakeOffset(shakeX, shakeY, Which::Other);
  };
  for (C_WindowLayer* w : Pages("_PLN")) {
    if (!w->shownFlag) continue;
    if (screen_ == kScreenConfig && w->page == 0) {
      // The sample message shows the settings as they stand, typed over
      // and over; its typing keeps nothing waiting.
      w->alphaMultiplier =
          settings_ ? static_cast<float>(settings_->GetNumber(Number::MessageTransparentRate)) : 0.8f;
      w->redMultiplier = w->greenMultiplier = w->blueMultiplier = 1.0f;
      w->typist().secondsPerChar = TypingSeconds(settings_ ? settings_->GetNumber(Number::MessageSpeed) : 50);
      // The sample is typed again each time it finishes, and cleared once when the sample is
      // turned off.
      if (!sampleText_.empty() && !w->IsTyping()) w->SetText(sampleText_, false);
      else if (sampleText_.empty() && !w->text().empty()) w->SetText({}, false);
      busy |= w->Update(pointer) & ~8;
    } else {
      busy |= w->Update(pointer);
    }
    shake(w);
  }
  for (C_WindowLayer* w : Pages("_BTN")) {
    if (!w->shownFlag) continue;
    busy |= w->Update(pointer);
    shake(w);
  }
  const std::vector<C_WindowLayer*> slides = Pages("_SLIDE");
  for (std::size_t i = 0; i < slides.size(); ++i) {
    auto* slide = dynamic_cast<C_SlideLayer*>(slides[i]);
    if (!slide || !slide->shownFlag) continue;
    busy |= slide->Update(pointer);
    shake(slide);
    const int v = slide->value();
    // On the configuration screen the message numbers are written every frame, whether or not a
    // slide moved.
    if (screen_ == kScreenConfig && settings_) {
      // The message settings follow the slides every frame.
      switch (i) {
        case 0: settings_->SetNumber(Number::MessageSpeed, v); break;
        case 1: settings_->SetNumber(Number::MessageAutoWait, v); break;
        case 2: settings_->SetNumber(Number::MessageAutoSpeed, v); break;
        case 3: settings_->SetNumber(Number::MessageTransparentRate, v * 0.01); break;
        default: break;
      }
    } else if (screen_ == kScreenSound && i < applied_.size() && applied_[i] != v) {
      applied_[i] = v;
      ApplySoundSlide(static_cast<int>(i), v);
    }
  }
  for (C_WindowLayer* w : Pages("_CHECK")) {
    if (!w->shownFlag) continue;
    busy |= w->Update(pointer);
    shake(w);
  }
  return busy;
}

void C_MultiWindowSet::Draw() {
  // The scene's set is drawn above the open windows by DrawSet; a status
  // set is an ordinary window.
  if (!sceneDriven_) C_WindowLayer::Draw();
}

void C_MultiWindowSet::DrawSet() {
  // Draws nothing until opened and while invisible; the set's frame is drawn before its pages, in
  // kSuffixes order.
  if (!opened_ || !visible) return;
  C_WindowLayer::Draw();
  for (const char* suffix : kSuffixes)
    for (C_WindowLayer* w : Pages(suffix))
      if (w->shownFlag && w->Shown()) w->Draw();
}

// --- The dump ---------------------------------------------------------------------------------

std::string C_MultiWindowSet::DumpFields() const {
  // Appended to the base window's dump fields, so it starts with a comma.
  return ",\"screen\":" + std::to_string(screen_) + ",\"opened\":" + (opened_ ? "true" : "false");
}

std::string C_MultiWindowSet::DumpJson() const {
  static constexpr const char* kScreenNames[3] = {"help", "config", "sound"};
  std::string out = "{\"screen\":";
  // Names follow the MultiScreen values (help 0, configuration 1, sound 2); kScreenNone gives
  // null.
  out += screen_ >= 0 && screen_ < 3 ? std::string("\"") + kScreenNames[screen_] + "\"" : std::string("null");
  out += ",\"opened\":";
  out += opened_ ? "true" : "false";
  out += ",\"shown\":";
  out += Shown() ? "true" : "false";
  out += ",\"sample\":" + JsonText(sampleText_);
  out += ",\"slides\":[";
  bool first = true;
  for (C_WindowLayer* w : Pages("_SLIDE")) {
    const auto* s = dynamic_cast<const C_SlideLayer*>(w);
    // Only shown pages are listed, so a page hidden by Setup does not appear.
    if (!s || !s->shownFlag) continue;
    out += first ? "" : ",";
    first = false;
    out += "{\"page\":" + std::to_string(s->page) + ",\"value\":" + std::to_string(s->value()) + "}";
  }
  out += "],\"checks\":[";
  first = true;
  for (C_WindowLayer* w : Pages("_CHECK")) {
    const auto* c = dynamic_cast<const C_CheckButtonLayer*>(w);
    if (!c || !c->shownFlag) continue;
    out += first ? "" : ",";
    first = false;
    out += "{\"page\":" + std::to_string(c->page) + ",\"checked\":" + (c->checked() ? "true" : "false") +
           ",\"active\":" + (c->IsActive() ? "true" : "false") + "}";
  }
  out += "]}";
  return out;
}

}  // namespace serenade::window
