/*
 * Builds and runs the scene's dialog window. It serves the engine's own questions (exit, interrupt
 * save, save confirmation), the pad-button assignment and the number entry, as well as dialogs a
 * script declares itself. An Open call checks CanOpen, lays out the frame and two "D_BTN" children
 * with Build, sets mode_ and opens the set. Each frame, Input turns clicks, Enter and digit keys
 * into result_, and UpdateDialog moves the focus, updates the children and refreshes the relation
 * window. The number entry keeps value_ within min_ and max_ through saturating arithmetic, and a
 * generation count stops loops over digit windows that were replaced.
 */
#include "window/dialog_set.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/json.h"
#include "base/sjis.h"
#include "base/trace.h"
#include "script/flag_store.h"
#include "script/settings_script.h"
#include "window/button_layer.h"
#include "window/choices.h"
#include "window/font_cache.h"
#include "window/window_set.h"

namespace serenade::window {

using render::Which;

namespace {

// Shift-JIS texts the engine puts into its dialogs.
constexpr std::string_view kYes = "\x82\xcd\x82\xa2";        // はい
constexpr std::string_view kNo = "\x82\xa2\x82\xa2\x82\xa6";  // いいえ
constexpr std::string_view kOk = "\x82\x6e\x82\x6a";          // ＯＫ
constexpr std::string_view kNoFullWidth = "\x82\x6d\x82\x6e";  // ＮＯ
constexpr std::string_view kKeepButton = "\x95\xcf\x8d\x58\x82\xb5\x82\xc8\x82\xa2";  // 変更しない
constexpr std::string_view kChooseNumber =
    "\x90\x94\x8e\x9a\x82\xf0\x8c\x88\x82\xdf\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";  // 数字を決めてください
constexpr std::string_view kSaveDataOf = "\x94\xd4\x82\xcc\x83\x5a\x81\x5b\x83\x75\x83\x66\x81\x5b\x83\x5e";  // 番のセーブデータ
constexpr std::string_view kSaveHere =
    "\x82\xc9\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48";  // に保存しますか？
constexpr std::string_view kUpArrow = "\x81\xa3";    // ▲
constexpr std::string_view kDownArrow = "\x81\xa5";  // ▼
constexpr std::string_view kZero = "\x82\x4f";       // ０
constexpr std::string_view kMinus = "\x81\x7c";      // －
constexpr std::string_view kWideSpace = "\x81\x40";  // "　"
// ゲームを終了しますか？
constexpr std::string_view kExitQuestion =
    "\x83\x51\x81\x5b\x83\x80\x82\xf0\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48";
// 中断セーブを上書きして終了しますか？
constexpr std::string_view kInterruptSaveQuestion =
    "\x92\x86\x92\x66\x83\x5a\x81\x5b\x83\x75\x82\xf0\x8f\xe3\x8f\x91\x82\xab\x82\xb5\x82\xc4\x8f\x49\x97\xb9\x82\xb5"
    "\x82\xdc\x82\xb7\x82\xa9\x81\x48";
// これはメッセージの見本です。文字の速さと窓の濃さを、ここで確かめられます。
constexpr std::string_view kSampleMessage =
    "\x82\xb1\x82\xea\x82\xcd\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57\x82\xcc\x8c\xa9\x96\x7b\x82\xc5\x82\xb7\x81\x42"
    "\x95\xb6\x8e\x9a\x82\xcc\x91\xac\x82\xb3\x82\xc6\x91\x8b\x82\xcc\x94\x5a\x82\xb3\x82\xf0\x81\x41\x82\xb1\x82\xb1"
    "\x82\xc5\x8a\x6d\x82\xa9\x82\xdf\x82\xe7\x82\xea\x82\xdc\x82\xb7\x81\x42";

// The interrupt-save question is cut to this many bytes at a character boundary before it is
// shown.
constexpr std::size_t kInterruptQuestionBytes = 59;
// The relation window's padding is held to this many characters.
constexpr int kMaxRelationWidth = 256;

}  // namespace

// Each entry ties a settings-script global to the DialogSettings field it overrides;
// ReadDialogSettings walks them in this order.
const DialogSettingKey kDialogSettings[6] = {
    {"g_Lua_DialogFontName", &DialogSettings::fontName, "face of the dialogs and pages"},
    {"g_Lua_DialogExitText", &DialogSettings::exitQuestion, "the exit question"},
    {"g_Lua_DialogInterruptSaveText", &DialogSettings::interruptSaveQuestion, "the interrupt-save question"},
    {"g_Lua_DialogYesCaption", &DialogSettings::yesCaption, "the affirmative button"},
    {"g_Lua_DialogNoCaption", &DialogSettings::noCaption, "the exit question's cancel button"},
    {"g_Lua_ConfigSampleText", &DialogSettings::sampleMessage, "the configuration page's sample message"},
};

DialogSettings DefaultDialogSettings() {
  DialogSettings s;
  s.fontName = std::string(kDefaultFaceName);
  s.exitQuestion = std::string(kExitQuestion);
  s.interruptSaveQuestion = std::string(kInterruptSaveQuestion);
  s.yesCaption = std::string(kYes);
  s.noCaption = std::string(kNo);
  s.sampleMessage = std::string(kSampleMessage);
  return s;
}

// Starts from the defaults. If the settings file fails to run, every default stays, and a key
// whose value is empty keeps its default too.
DialogSettings ReadDialogSettings(const char* fileName) {
  DialogSettings s = DefaultDialogSettings();
  script::C_SettingsState state;
  if (!state.RunFile(fileName)) return s;
  for (const DialogSettingKey& k : kDialogSettings) {
    std::string value = state.String(k.key);
    // Assigns through the pointer to member stored in the entry.
    if (!value.empty()) s.*k.field = std::move(value);
  }
  return s;
}

const char* DialogModeName(DialogMode mode) {
  switch (mode) {
    case DialogMode::Exit: return "exit";
    case DialogMode::Save: return "save";
    case DialogMode::Spare: return "spare";
    case DialogMode::Digit: return "digit";
    case DialogMode::Pad: return "pad";
    case DialogMode::Script: return "script";
    case DialogMode::None: break;
  }
  return "none";
}

// --- Numbers ------------------------------------------------------------------------

long long PowerOfTen(int n) {
  static constexpr long long kPowers[19] = {1LL,
                                            10LL,
                                            100LL,
                                            1000LL,
                                            10000LL,
                                            100000LL,
                                            1000000LL,
                                            10000000LL,
                                            100000000LL,
                                            1000000000LL,
                                            10000000000LL,
                                            100000000000LL,
                                            1000000000000LL,
                                            10000000000000LL,
                                            100000000000000LL,
                                            1000000000000000LL,
                                            10000000000000000LL,
                                            100000000000000000LL,
                                            1000000000000000000LL};
  // Out-of-range exponents are clamped, not rejected: -3 gives 1, and anything above
  // kMaxEntryDigits gives that highest power.
  return kPowers[std::clamp(n, 0, kMaxEntryDigits)];
}

long long SaturatingProduct(long long a, long long b) {
  long long out = 0;
  if (!__builtin_mul_overflow(a, b, &out)) return out;
  // On overflow the result takes the sign of the true product: mixed signs saturate to LLONG_MIN
  // and equal signs to LLONG_MAX.
  return (a < 0) != (b < 0) ? LLONG_MIN : LLONG_MAX;
}

namespace {
long long SaturatingSum(long long a, long long b) {
  long long out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  // On overflow the direction follows b, as adding a negative can only run past the bottom and
  // adding a positive past the top.
  return b < 0 ? LLONG_MIN : LLONG_MAX;
}
unsigned long long Magnitude(long long v) {
  // Negating in unsigned arithmetic gives LLONG_MIN a magnitude of 2^63 instead of overflowing.
  return v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
}
// Only the last decimal digit of d is shown, so callers pass a whole quotient: 1234 / 100 = 12 is
// shown as 2.
std::string WideDigit(unsigned long long d) {
  std::string out = "\x82";
  out += static_cast<char>(0x4F + static_cast<int>(d % 10));  // "０" to "９" are 0x824F to 0x8258
  return out;
}
}  // namespace

long long ToInt64(double value) {
  // NaN becomes 0, and values at or beyond plus or minus 2^63 saturate, since converting them
  // directly would be undefined behaviour.
  if (std::isnan(value)) return 0;
  if (value >= 9.2233720368547758e18) return LLONG_MAX;
  if (value <= -9.2233720368547758e18) return LLONG_MIN;
  return static_cast<long long>(value);
}

std::string FullWidthNumber(long long value) {
  std::string out;
  // Example: -305 gives the full-width minus followed by the full-width 3, 0 and 5. Magnitude
  // keeps LLONG_MIN printable.
  if (value < 0) out += kMinus;
  const std::string digits = std::to_string(Magnitude(value));
  for (char c : digits) out += WideDigit(static_cast<unsigned long long>(c - '0'));
  return out;
}

// --- The set --------------------------------------------------------------------------

// Size, text area (left, top, bottom), font size, the two buttons and the
// opening time of a built-in dialog.
struct DialogLayout {
  float width, height;
  float left, top, bottom;
  int fontSize;
  struct Button {
    // The button's size and centre, then the text area inside the button as left, top, right and
    // bottom.
    float width, height, x, y;
    float left, top, right, bottom;
  } buttons[2];
  // Passed to Open as the opening time in milliseconds.
  std::uint32_t openMs;
};

namespace {
constexpr DialogLayout::Button kYesButton{100, 30, -70, 80, 30, 2, 280, 38};
constexpr DialogLayout::Button kNoButton{100, 30, 70, 80, 22, 2, 280, 38};
// Read in field order: the exit dialog is 400 by 250, its text area starts at 103 across and 58
// down with bottom 130, its font size is 26, and it opens in 50 ms.
constexpr DialogLayout kExitLayout{400, 250, 103, 58, 130, 26, {kYesButton, kNoButton}, 50};
constexpr DialogLayout kInterruptLayout{400, 250, 30, 38, 200, 26, {kYesButton, kNoButton}, 50};
constexpr DialogLayout kSaveLayout{400, 250, 58, 58, 250, 26, {kYesButton, kNoButton}, 50};
// The number entry's second button differs from kNoButton only in its text-area left (31 instead
// of 22), and the entry opens with 0 ms.
constexpr DialogLayout kNumberLayout{350, 220, 60, 20, 130, 24, {kYesButton, {100, 30, 70, 80, 31, 2, 280, 38}}, 0};
// The pad's "ＯＫ" lies off the screen: only a pad button or "変更しない" answers.
constexpr DialogLayout kPadLayout{
    350, 220, 20, 20, 130, 24, {{100, 30, -9999, -9999, 30, 2, 280, 38}, {130, 32, 0, 80, 14, 4, 280, 38}}, 1};
}  // namespace

C_DialogSet::C_DialogSet(render::LayerHost& host, C_SceneWindows* owner) : C_WindowLayer(host, owner) {
  // The set and its two buttons are marked container-driven; UpdateDialog, Input and DrawSet here
  // update, read and draw them.
  drivenByContainer = true;
  for (int p = 0; p < 2; ++p) {
    buttons_[p] = std::make_unique<C_ButtonLayer>(host, owner);
    buttons_[p]->typeName = "D_BTN";
    buttons_[p]->page = p;
    buttons_[p]->drivenByContainer = true;
  }
}

C_DialogSet::~C_DialogSet() = default;

const DialogSettings& C_DialogSet::settings() const {
  // Without loaded settings, the built-in defaults are built once and shared by every set.
  static const DialogSettings kDefaults = DefaultDialogSettings();
  return settings_ ? *settings_ : kDefaults;
}

C_ButtonLayer* C_DialogSet::button(int page) const {
  // Only pages 0 and 1 exist; any other page gives null.
  return page == 0 || page == 1 ? buttons_[static_cast<std::size_t>(page)].get() : nullptr;
}

C_WindowLayer* C_DialogSet::digitWindow(int i) const {
  return i >= 0 && i < static_cast<int>(digits_.size()) ? digits_[static_cast<std::size_t>(i)].get() : nullptr;
}
C_ButtonLayer* C_DialogSet::upButton(int i) const {
  return i >= 0 && i < static_cast<int>(ups_.size()) ? ups_[static_cast<std::size_t>(i)].get() : nullptr;
}
C_ButtonLayer* C_DialogSet::downButton(int i) const {
  return i >= 0 && i < static_cast<int>(downs_.size()) ? downs_[static_cast<std::size_t>(i)].get() : nullptr;
}

void C_DialogSet::SetChecks(bool buttons, bool inside, bool outside) {
  buttonsEnabled_ = buttons;
  insideClick_ = inside;
  outsideClick_ = outside;
}

void C_DialogSet::Setup(int kind, float width, float height, float x, float y, bool drag, bool reuse) {
  fixed = false;
  // A set that is set up again is first detached from its last parent.
  if (parent_) UnbindFrom(parent_);
  // A dialog shows only the buttons declared after it; a script's buttons
  // run their targets again.
  for (auto& b : buttons_) {
    b->shownFlag = false;
    b->visible = false;
    // Only the alpha byte is cleared; the button's RGB stays.
    b->state(Which::Current).color &= 0x00FFFFFFu;
    b->hookDisabled = false;
  }
  // An exit question being set up again loses its mode, so CanOpen and Open treat the set as free.
  // Other modes stay as they are.
  if (mode_ == DialogMode::Exit) mode_ = DialogMode::None;
  C_WindowLayer::Setup(kind, width, height, x, y, drag, reuse);
  DropChildren();
  // Setup restores the defaults of SetDialogCheck: the buttons answer, while clicks on or beside
  // the frame do not.
  SetChecks(true, false, false);
}

void C_DialogSet::Open(std::uint32_t ms) {
  focusList_.clear();
  focus_ = -1;
  // The exit form starts as plain on every Open; the built-in openers set their own form after
  // Open returns.
  exitForm_ = kExitPlain;
  // A new dialog waits for a new answer: the last one's does not linger.
  result_ = kAnswerNone;
  StopShake(Which::Current);
  for (auto& b : buttons_) {
    if (!b->shownFlag) continue;
    if (b->parent() != this) b->BindTo(this);
    // The pad dialog puts neither button on the focus list, so Tab and Enter never press them
    // there.
    if (mode_ != DialogMode::Pad) focusList_.push_back(b->handle());
    b->Open(ms);
  }
  if (mode_ == DialogMode::Digit) {
    for (std::size_t i = 0; i < digits_.size(); ++i) {
      if (digits_[i]->shownFlag) digits_[i]->Open(ms);
      // Up and down arrows are paired by digit index, so ups_ and downs_ must be as long as
      // digits_, which ReplaceDigits ensures.
      for (C_ButtonLayer* arrow : {ups_[i].get(), downs_[i].get()}) {
        if (!arrow->shownFlag) continue;
        arrow->Open(ms);
        focusList_.push_back(arrow->handle());
      }
    }
  }
  opened_ = true;
  C_WindowLayer::Open(ms);
  // A dialog opened while no built-in mode is set counts as the script's own.
  if (mode_ == DialogMode::None) mode_ = DialogMode::Script;
}

void C_DialogSet::Close(std::uint32_t ms) {
  focusList_.clear();
  focus_ = -1;
  FadeAlpha(0, ms, Which::Current);
  if (mode_ == DialogMode::Digit) {
    // Closing the number entry retires its digit windows and resets lastNumber_ to -1; closing in
    // any other mode leaves lastNumber_ as it is.
    RetireDigits();
    lastNumber_ = -1;
  }
  mode_ = DialogMode::None;
  padState_ = -1;
  ClearRelation();
}

void C_DialogSet::CloseWithButtons(std::uint32_t ms) {
  Close(ms);
  // The child list is copied so the loop does not rely on children() staying unchanged while each
  // child closes.
  for (C_WindowLayer* child : std::vector<C_WindowLayer*>(children())) child->Close(ms);
}

void C_DialogSet::ClearRelation() {
  relationType_.clear();
  relationPage_ = -1;
  relationFlag_.clear();
  relationChar_ = '*';
  relationPrefix_.clear();
  relationWidth_ = -1;
  relationText_.clear();
}

void C_DialogSet::ReleaseTextSurface() {
  C_WindowLayer::ReleaseTextSurface();
  for (auto& b : buttons_) b->ReleaseTextSurface();
  for (auto& d : digits_) d->ReleaseTextSurface();
  for (auto& b : ups_) b->ReleaseTextSurface();
  for (auto& b : downs_) b->ReleaseTextSurface();
}

void C_DialogSet::RestoreTextSurface() {
  C_WindowLayer::RestoreTextSurface();
  for (auto& b : buttons_) b->RestoreTextSurface();
  for (auto& d : digits_) d->RestoreTextSurface();
  for (auto& b : ups_) b->RestoreTextSurface();
  for (auto& b : downs_) b->RestoreTextSurface();
}

// --- Building the built-in dialogs -----------------------------------------------------

bool C_DialogSet::CanOpen() const { return mode_ == DialogMode::None && !Shown() && owner_; }

void C_DialogSet::Build(const DialogLayout& layout, std::string_view message, std::string_view caption0,
                        std::string_view caption1) {
  const std::string& face = settings().fontName;
  // The frame and each button are declared as scene windows ("DIALOG" page 0, "D_BTN" pages 0 and
  // 1). The text area's right edge is fixed at 740, and typing runs with no delay per character.
  owner_->DeclareWindow("DIALOG", 0, "win_h.png", layout.width, layout.height, 0, 0, false, true, -1);
  state(Which::Current).shown = true;
  SetTextArea(layout.left, layout.top, 740, layout.bottom);
  SetFont(0, layout.fontSize, face, 0, 400);
  typist().secondsPerChar = 0;
  SetText(message, false);
  const std::string_view captions[2] = {caption0, caption1};
  for (int p = 0; p < 2; ++p) {
    const DialogLayout::Button& b = layout.buttons[p];
    C_WindowLayer* w = owner_->DeclareWindow("D_BTN", p, "winBtn00.png", b.width, b.height, b.x, b.y, false, true, -1);
    // A button the scene cannot declare is skipped, and that answer is then unavailable.
    if (!w) continue;
    w->state(Which::Current).shown = true;
    w->SetTextArea(b.left, b.top, b.right, b.bottom);
    w->SetFont(0, 20, face, 0, 0);
    w->typist().secondsPerChar = 0;
    // The engine answers its own dialogs: the buttons' targets never run.
    w->hookDisabled = true;
    // A button is rebound only when its parent differs, so building twice does not bind it twice.
    if (w->parent() != this) w->BindTo(this);
    w->SetText(captions[p], false);
  }
}

bool C_DialogSet::OpenExitQuestion(std::string_view text, int form, int slot) {
  if (!CanOpen()) return false;
  const DialogSettings& s = settings();
  // A text of fewer than two bytes counts as absent, and the configured exit question is used
  // instead.
  Build(kExitLayout, text.size() >= 2 ? text : std::string_view(s.exitQuestion), s.yesCaption, s.noCaption);
  mode_ = DialogMode::Exit;
  Open(kExitLayout.openMs);
  // Any form other than kExitInterruptForm is stored as plain.
  exitForm_ = form == kExitInterruptForm ? kExitInterruptForm : kExitPlain;
  number = slot;
  return true;
}

bool C_DialogSet::OpenInterruptSaveQuestion(int slot) {
  // It takes the place of the exit question that asked for it.
  if (!owner_ || (mode_ != DialogMode::None && mode_ != DialogMode::Exit)) return false;
  const DialogSettings& s = settings();
  Build(kInterruptLayout, CutAtCharBoundary(s.interruptSaveQuestion, kInterruptQuestionBytes), s.yesCaption, kNo);
  mode_ = DialogMode::Exit;
  Open(kInterruptLayout.openMs);
  exitForm_ = kExitInterruptSave;
  number = slot;
  return true;
}

bool C_DialogSet::OpenSaveConfirmation(int slot, std::string_view saveName) {
  if (!CanOpen()) return false;
  // The slot is shown counted from one, so slot 0 reads "[1]"; the long long cast keeps slot + 1
  // from overflowing at INT_MAX.
  std::string message = "[" + std::to_string(static_cast<long long>(slot) + 1) + "]";
  message += kSaveDataOf;
  message += '\n';
  message += saveName;
  message += '\n';
  message += kSaveHere;
  Build(kSaveLayout, message, settings().yesCaption, kNo);
  mode_ = DialogMode::Save;
  Open(kSaveLayout.openMs);
  number = slot;
  return true;
}

bool C_DialogSet::OpenPadAssignment(int logicalButton, std::string_view message, std::string_view second) {
  if (!CanOpen()) return false;
  // Only logical buttons 0 to 11 can be assigned; any other number is logged and no dialog opens.
  if (logicalButton < 0 || logicalButton > 11) {
    Trace("pad assignment: logical button %d is outside 0-11; no dialog", logicalButton);
    return false;
  }
  padTarget_ = logicalButton;
  // padState_ 2 lets UpdateDialog take the next pad button as the answer; Close sets it back to
  // -1.
  padState_ = 2;
  padChoice_ = -1;
  padMessage2_ = std::string(second);
  Build(kPadLayout, message, kOk, kKeepButton);
  mode_ = DialogMode::Pad;
  Open(kPadLayout.openMs);
  return true;
}

bool C_DialogSet::OpenNumberEntry(float x, float y, int digits, long long value, long long minimum,
                                  long long maximum) {
  if (!CanOpen()) return false;
  // Digit counts outside 0..kMaxEntryDigits are clamped and logged, not refused.
  if (digits < 0 || digits > kMaxEntryDigits) {
    Trace("number entry: %d digits asked for; %d are used", digits, std::clamp(digits, 0, kMaxEntryDigits));
    digits = std::clamp(digits, 0, kMaxEntryDigits);
  }
  Build(kNumberLayout, kChooseNumber, kOk, kNoFullWidth);
  // The up arrows sit 25 pixels above the entry's y, the digits 7 below it and the down arrows 39
  // below it.
  digitRowOffset_ = -25;
  digitCount_ = digits;
  min_ = minimum;
  max_ = maximum;
  // Held in the range as every step is.
  value_ = value < min_ ? min_ : value;
  if (value_ > max_) value_ = max_;
  lastNumber_ = -1;
  digitX_ = x;
  digitY_ = y;
  ReplaceDigits(digits);
  RefreshDigits();
  mode_ = DialogMode::Digit;
  Open(kNumberLayout.openMs);
  return true;
}

void C_DialogSet::RetireDigits() {
  // The windows are handed to the scene to retire instead of being destroyed here. Raising
  // digitGeneration_ tells Input's loops that the vectors they walk have been replaced.
  for (auto& w : digits_) owner_->Retire(std::move(w));
  for (auto& w : ups_) owner_->Retire(std::move(w));
  for (auto& w : downs_) owner_->Retire(std::move(w));
  digits_.clear();
  ups_.clear();
  downs_.clear();
  ++digitGeneration_;
}

void C_DialogSet::ReplaceDigits(int count) {
  RetireDigits();
  const std::string face(kDefaultFaceName);
  auto setUp = [&](C_WindowLayer& w, const char* type, int i, const char* picture, int kind, float x, float y,
                   std::string_view text, float left, float top) {
    w.typeName = type;
    w.page = i;
    w.drivenByContainer = true;
    if (picture) w.LoadImage(picture);
    w.Setup(kind, 32, 32, x, y, false, true);
    w.state(Which::Current).shown = true;
    w.SetTextArea(left, top, 32, 32);
    w.SetFont(1, 24, face, 0, 400);
    w.typist().secondsPerChar = 0;
    w.hookDisabled = true;
    w.SetText(text, false);
  };
  for (int i = 0; i < count; ++i) {
    // Columns run right to left, with digit 0 (the ones) rightmost. With x 0 and 3 digits, the
    // columns are at 48, 16 and -16.
    const float column = digitX_ + 16.0f * static_cast<float>(count) - 32.0f * static_cast<float>(i);
    auto up = std::make_unique<C_ButtonLayer>(host_, owner_);
    setUp(*up, "D_UP", i, "winBtn00.png", kKindButton, column, digitY_ + digitRowOffset_, kUpArrow, 3, 1);
    auto digit = std::make_unique<C_WindowLayer>(host_, owner_);
    setUp(*digit, "D_DIGIT", i, nullptr, kKindPlain, column, digitY_ + 7, kZero, 1, 1);
    auto down = std::make_unique<C_ButtonLayer>(host_, owner_);
    setUp(*down, "D_DOWN", i, "winBtn00.png", kKindButton, column, digitY_ + 39, kDownArrow, 3, 1);
    ups_.push_back(std::move(up));
    digits_.push_back(std::move(digit));
    downs_.push_back(std::move(down));
  }
  ++digitGeneration_;
}

void C_DialogSet::RefreshDigits() {
  const unsigned long long magnitude = Magnitude(value_);
  const int count = static_cast<int>(digits_.size());
  for (int j = 0; j < count; ++j) {
    // Window j shows (|value| / 10^j) mod 10. With value 305 and 4 digits, windows 0 to 3 read 5,
    // 0, 3 and 0.
    std::string text = WideDigit(magnitude / static_cast<unsigned long long>(PowerOfTen(j)));
    // A negative value shows its sign in the top digit when that is free.
    if (value_ < 0 && j == count - 1 && magnitude < static_cast<unsigned long long>(PowerOfTen(count - 1)))
      text = std::string(kMinus);
    C_WindowLayer& w = *digits_[static_cast<std::size_t>(j)];
    // Text is replaced only when its tag-free form differs, so unchanged digits are not typed
    // again.
    if (RemoveTags(w.text()) != text) w.SetText(text, false);
  }
}

void C_DialogSet::StepDigit(int i, int d) {
  if (i < 0 || i >= digitCount_) return;
  // The step moves by 10^i with saturation, then the range clamps it. With value 95, max 99 and i
  // 1, +1 would give 105 and stops at 99.
  long long v = SaturatingSum(value_, SaturatingProduct(PowerOfTen(i), d));
  if (v < min_) v = min_;
  if (v > max_) v = max_;
  value_ = v;
  RefreshDigits();
}

void C_DialogSet::TypeDigit(int digit) {
  if (digitCount_ <= 0 || digit < 0 || digit > 9) return;
  // Typing shifts left: the top digit drops and the new digit enters as the ones. With 3 digits
  // and value 123, typing 4 keeps 23 and gives 234.
  const unsigned long long kept =
      digitCount_ > 1 ? Magnitude(value_) % static_cast<unsigned long long>(PowerOfTen(digitCount_ - 1)) : 0;
  long long v = static_cast<long long>(kept) * 10 + digit;
  if (v < min_) v = min_;
  if (v > max_) v = max_;
  value_ = v;
  RefreshDigits();
}

void C_DialogSet::EraseDigit() {
  if (digitCount_ <= 0) return;
  // Integer division drops the ones digit and truncates toward zero: 234 gives 23, and -37 gives
  // -3.
  long long v = value_ / 10;
  if (v < min_) v = min_;
  if (v > max_) v = max_;
  value_ = v;
  RefreshDigits();
}

void C_DialogSet::SetRelationWindow(std::string_view type, int page, std::string_view flag, char character,
                                    std::string_view prefix, int width) {
  // Only the first 11 bytes of the type name are kept.
  relationType_ = std::string(type.substr(0, 11));
  relationPage_ = page;
  relationFlag_ = std::string(flag);
  relationChar_ = character;
  relationPrefix_ = std::string(prefix);
  if (width > kMaxRelationWidth) {
    Trace("ScSetNumConfirmRelationWindow: a width of %d is held to %d characters", width, kMaxRelationWidth);
    width = kMaxRelationWidth;
  }
  relationWidth_ = width;
  relationText_.clear();
}

void C_DialogSet::UpdateRelationWindow() {
  if (relationPage_ < 0 || relationType_.empty() || !owner_) return;
  C_WindowLayer* w = owner_->FindWindow(relationType_, relationPage_);
  if (!w) return;
  const script::C_FlagStore* flags = owner_->stage().flags;
  // Without a flag store or a flag name the factor is 0, so the window shows the value times 0.
  const long long factor = flags && !relationFlag_.empty() ? ToInt64(flags->GetNumber(relationFlag_)) : 0;
  const std::string digits = FullWidthNumber(SaturatingProduct(value_, factor));
  // A width narrower than the number pads nothing.
  const int padding = std::max(0, relationWidth_ - static_cast<int>(digits.size() / 2));
  std::string text = relationPrefix_;
  for (int i = 0; i < padding; ++i) text += kWideSpace;
  text += digits;
  if (text == relationText_) return;  // given again only when it changes, so it is not typed over and over
  relationText_ = std::move(text);
  w->SetText(relationText_, false);
}

// --- Every frame ---------------------------------------------------------------------------

void C_DialogSet::MoveFocus(int step) {
  const int count = static_cast<int>(focusList_.size());
  if (count == 0) return;
  // Focus wraps both ways. From -1, a forward step reaches the first entry and a backward step the
  // last.
  if (step > 0) focus_ = focus_ + 1 >= count ? 0 : focus_ + 1;
  else focus_ = focus_ <= 0 ? count - 1 : focus_ - 1;
  if (const C_WindowLayer* w = focusList_[static_cast<std::size_t>(focus_)].get()) {
    const render::PictureState& s = w->state(Which::Current);
    // Focus is shown by moving the logical pointer onto the window's position, where Input's hit
    // test later finds it for Enter.
    owner_->choices().MovePointer(s.x, s.y);
  }
}

int C_DialogSet::Input(const DialogInput& in) {
  // result_ is cleared on every call, so an answer lasts only until the next Input.
  result_ = kAnswerNone;
  if (!opened_ || !owner_) return 0;
  const render::PointerState& p = in.pointer;
  // Enter or the pad's decide button presses the focused button, the one
  // the focus move put the pointer on.
  const C_WindowLayer* chosen = nullptr;
  if (!focusList_.empty() && (in.enter || in.decide)) {
    // The list is walked from its end, so where two windows lie under the pointer, the one added
    // later wins.
    for (auto it = focusList_.rbegin(); it != focusList_.rend(); ++it) {
      const C_WindowLayer* w = it->get();
      if (w && w->IsActive() && w->Shown() && w->HitTest(p.x, p.y)) {
        chosen = w;
        break;
      }
    }
  }
  int child = 0;
  bool answered = false;
  if (buttonsEnabled_) {
    for (int page = 0; page < 2 && !answered; ++page) {
      C_ButtonLayer* b = buttons_[static_cast<std::size_t>(page)].get();
      if (!b->shownFlag) continue;
      child = b->HandleInput(p);
      // A HandleInput result of 2 counts as a click, and Enter on the focused button counts the
      // same. In the number entry, page 0 stores the value as the accepted number and page 1
      // stores -1.
      if (child == 2 || chosen == b) {
        result_ = page;
        if (mode_ == DialogMode::Digit) lastNumber_ = page == 0 ? value_ : -1;
        answered = true;
      }
    }
  }
  if (mode_ == DialogMode::Digit && !answered) {
    // In digit mode, a button that used the input without answering ends the call with its result.
    if (child != 0) return child;
    // A step may rebuild the digit windows, and the generation check stops both loops before they
    // touch the retired ones.
    const unsigned generation = digitGeneration_;
    for (std::size_t i = 0; i < ups_.size() && generation == digitGeneration_; ++i) {
      const int steps[2] = {+1, -1};
      C_ButtonLayer* arrows[2] = {ups_[i].get(), downs_[i].get()};
      for (int a = 0; a < 2 && generation == digitGeneration_; ++a) {
        if (!arrows[a]->shownFlag) continue;
        child = arrows[a]->HandleInput(p);
        // An arrow steps on a left press it handled, or on Enter while it is focused under the
        // pointer.
        if ((child != 0 && p.leftPressed) || chosen == arrows[a]) StepDigit(static_cast<int>(i), steps[a]);
      }
    }
    if (in.typedDigit >= 0) TypeDigit(in.typedDigit);
    if (in.erase) EraseDigit();
  }
  if (child != 0) return child;
  // linkClicked is reset before the frame's own input, so a press that hits a link is not also
  // taken as a press on the frame.
  linkClicked = false;
  C_WindowLayer::HandleInput(p);
  if (p.leftPressed && !linkClicked) {
    // A press on the frame or beside it answers when the script asked for it.
    if (HitTest(p.x, p.y)) {
      if (insideClick_) result_ = kAnswerInside;
    } else if (outsideClick_) {
      result_ = kAnswerOutside;
    }
  }
  return 1;
}

int C_DialogSet::UpdateDialog(const DialogInput& in) {
  int busy = C_WindowLayer::Update(&in.pointer);
  if (!focusList_.empty()) {
    // Tab and forward move the focus on, and back moves it back; at most one step is taken per
    // frame.
    if (in.tab) MoveFocus(+1);
    else if (in.back) MoveFocus(-1);
    else if (in.forward) MoveFocus(+1);
  }
  for (auto& b : buttons_)
    if (b->shownFlag) busy |= b->Update(&in.pointer);
  if (mode_ == DialogMode::Digit) {
    for (std::size_t i = 0; i < digits_.size(); ++i) {
      if (digits_[i]->shownFlag) busy |= digits_[i]->Update(&in.pointer);
      if (ups_[i]->shownFlag) busy |= ups_[i]->Update(&in.pointer);
      if (downs_[i]->shownFlag) busy |= downs_[i]->Update(&in.pointer);
    }
    UpdateRelationWindow();
  }
  // A pad answer is taken only when no window is busy, in pad state 2 or 3, and only while result_
  // is not already 1. It is stored as answer 1, with the button in padChoice_.
  if (mode_ == DialogMode::Pad && busy == 0 && result_ != 1 && (padState_ == 2 || padState_ == 3) &&
      in.padButton >= 0) {
    padChoice_ = in.padButton;
    result_ = 1;
  }
  return busy;
}

int C_DialogSet::Update(const render::PointerState* pointer) {
  DialogInput in;
  // Without a pointer, a default DialogInput is used, so no pointer state reaches the dialog
  // through this path.
  if (pointer) in.pointer = *pointer;
  return UpdateDialog(in);
}

void C_DialogSet::DrawSet() {
  if (!opened_ || !visible) return;
  C_WindowLayer::Draw();
  for (auto& b : buttons_)
    if (b->shownFlag && b->Shown()) b->Draw();
  // Digit windows are drawn only in digit mode, after the frame and the buttons, so they appear on
  // top.
  if (mode_ != DialogMode::Digit) return;
  for (std::size_t i = 0; i < digits_.size(); ++i) {
    for (C_WindowLayer* w : {digits_[i].get(), static_cast<C_WindowLayer*>(ups_[i].get()),
                             static_cast<C_WindowLayer*>(downs_[i].get())})
      if (w->shownFlag && w->Shown()) w->Draw();
  }
}

// --- The dump -----------------------------------------------------------------------------

std::string C_DialogSet::DumpFields() const {
  // A fragment that starts with a comma, meant to be appended after other JSON fields.
  return std::string(",\"mode\":\"") + DialogModeName(mode_) + "\",\"result\":" + std::to_string(result_);
}

std::string C_DialogSet::DumpJson() const {
  std::string out = std::string("{\"mode\":\"") + DialogModeName(mode_) + "\"";
  out += ",\"shown\":";
  out += Shown() ? "true" : "false";
  out += ",\"form\":" + std::to_string(exitForm_) + ",\"number\":" + std::to_string(number) +
         ",\"result\":" + std::to_string(result_) + ",\"text\":" + JsonText(RemoveTags(text()));
  out += ",\"buttons\":[";
  bool first = true;
  for (const auto& b : buttons_) {
    if (!b->shownFlag) continue;
    out += first ? "" : ",";
    first = false;
    out += "{\"page\":" + std::to_string(b->page) + ",\"text\":" + JsonText(RemoveTags(b->text())) +
           ",\"shown\":" + (b->Shown() ? "true" : "false") + ",\"state\":" + std::to_string(b->controlState()) + "}";
  }
  out += "],\"focus\":" + std::to_string(focus_);
  if (mode_ == DialogMode::Digit) {
    out += ",\"entry\":{\"value\":" + std::to_string(value_) + ",\"min\":" + std::to_string(min_) +
           ",\"max\":" + std::to_string(max_) + ",\"shown\":";
    std::string shown;
    // The digits are walked in reverse so the shown string reads top digit first.
    for (auto it = digits_.rbegin(); it != digits_.rend(); ++it) shown += RemoveTags((*it)->text());
    out += JsonText(shown) + ",\"relation\":" + JsonText(relationText_) + "}";
  }
  if (mode_ == DialogMode::Pad)
    out += ",\"pad\":{\"target\":" + std::to_string(padTarget_) + ",\"choice\":" + std::to_string(padChoice_) + "}";
  out += ",\"lastNumber\":" + std::to_string(lastNumber_) + "}";
  return out;
}

}  // namespace serenade::window
