#pragma once
// The dialog set ("DIALOG"): the scene's one modal dialog, a frame with a
// message and up to two buttons ("D_BTN" pages 0 and 1, held inside). The
// engine builds its own questions in it (leaving the game, the interrupt
// save, the save confirmation, the pad-button assignment and a number
// entry with up and down buttons per digit); scripts build their own
// yes/no dialogs in the same window and read the answer with
// "CheckDialog". While a dialog waits, the scene stops everything else.
//
// The scene drives it every frame: Input while it is shown (it takes the
// pointer from every window below), then UpdateDialog, then reads result()
// and mode() and answers (app/scene_dialogs.cpp).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "window/window_layer.h"

namespace serenade::window {

class C_ButtonLayer;
struct DialogLayout;

// What the dialog set reads of the frame besides the pointer: edges only
// (pressed this frame), as focus moves one step per press.
struct DialogInput {
  render::PointerState pointer;
  bool enter = false, tab = false;
  bool decide = false;               // the pad's decide button (logical button 0)
  bool back = false, forward = false;  // stick 1 up or left / down or right
  // The physical pad button newly pressed this frame, when the pad (not the
  // keyboard) was used; -1 for none.
  int padButton = -1;
  // A digit key typed this frame (0 to 9, -1 none) and the erase key.
  int typedDigit = -1;
  bool erase = false;
};

// Which question the set shows. At most one is set at a time.
enum class DialogMode : int { None, Exit, Save, Spare, Digit, Pad, Script };
const char* DialogModeName(DialogMode mode);

// Exit forms: the plain question, the interrupt-save question, and the
// exit question asked while an interrupted game can be saved.
inline constexpr int kExitPlain = 0;
inline constexpr int kExitInterruptSave = 1;
inline constexpr int kExitInterruptForm = 2;

// Answers besides the buttons' pages.
inline constexpr int kAnswerNone = -1;
inline constexpr int kAnswerInside = -999;
inline constexpr int kAnswerOutside = -9999;

// The wording and face of the engine's own dialogs and pages (Shift-JIS).
// Each has a key of scriptSettings.lua that replaces it (kDialogSettings).
struct DialogSettings {
  std::string fontName;
  std::string exitQuestion;           // the plain exit question
  std::string interruptSaveQuestion;  // at most 59 bytes are shown
  std::string yesCaption, noCaption;  // the exit question's buttons (and the yes of the others)
  std::string sampleMessage;          // the configuration page's sample text
};
struct DialogSettingKey {
  const char* key;                  // a string global of scriptSettings.lua
  std::string DialogSettings::*field;
  const char* meaning;
};
extern const DialogSettingKey kDialogSettings[6];
// The built-in wording.
DialogSettings DefaultDialogSettings();
// The built-in wording with what scriptSettings.lua replaces.
DialogSettings ReadDialogSettings(const char* fileName = "scriptSettings.lua");

// --- Numbers as the dialogs show them ------------------------------------------
// The most digits a number entry has: 10^18 still fits in 64 bits.
inline constexpr int kMaxEntryDigits = 18;
// Full-width digits ("０" to "９", with "－" ahead of a negative number).
std::string FullWidthNumber(long long value);
// 10^n for n in 0..18.
long long PowerOfTen(int n);
// a x b, held at the 64-bit limits instead of wrapping.
long long SaturatingProduct(long long a, long long b);
// A script's number as a 64-bit integer: truncated, NaN 0, held at the limits.
long long ToInt64(double value);

class C_DialogSet : public C_WindowLayer {
 public:
  C_DialogSet(render::LayerHost& host, C_SceneWindows* owner);
  ~C_DialogSet() override;

  void SetSettings(const DialogSettings* settings) { settings_ = settings; }

  // --- The built-in dialogs. Each does nothing (false) while another mode
  // is set or while the set is shown, except the interrupt-save question,
  // which replaces an exit question that is still open. ---
  // The exit question: `text` when it has two bytes or more, else the
  // built-in question; form kExitPlain or kExitInterruptForm. `number` is
  // the slot a confirmed exit saves to (-1 none); it is taken only when
  // the question opens, so a refused request cannot change the slot of the
  // dialog that is open.
  bool OpenExitQuestion(std::string_view text, int form, int number);
  bool OpenInterruptSaveQuestion(int slot);
  // "[slot + 1]番のセーブデータ\n<name>\nに保存しますか？"; the slot becomes the number.
  bool OpenSaveConfirmation(int slot, std::string_view saveName);
  // Waits for a pad button for `logicalButton`; "変更しない" leaves it.
  bool OpenPadAssignment(int logicalButton, std::string_view message, std::string_view second);
  // Up and down buttons per digit (0 to 18 digits, digit 0 the rightmost)
  // around (x, y), base pixels from the screen centre.
  bool OpenNumberEntry(float x, float y, int digits, long long value, long long minimum, long long maximum);
  // ScSetNumConfirmRelationWindow: a window that shows prefix, padding and
  // value x the number flag while the entry is open.
  void SetRelationWindow(std::string_view type, int page, std::string_view flag, char character,
                         std::string_view prefix, int width);

  // --- Every frame (the scene) ---
  // While shown: the buttons, the digits and the frame take the pointer;
  // the result becomes the answer of this frame. Always consumes (1).
  int Input(const DialogInput& in);
  // Every frame, shown or not: fades, focus moves, the buttons and digits,
  // the relation window, the pad's answer. Returns the busy mask.
  int UpdateDialog(const DialogInput& in);
  // The frame, its text, the buttons and the digits (after the fade).
  void DrawSet();
  // "CloseWindow DIALOG": the set and its bound buttons over `ms`.
  void CloseWithButtons(std::uint32_t ms);

  // --- C_WindowLayer ---
  int Update(const render::PointerState* pointer) override;
  void Draw() override {}  // drawn by DrawSet only, above the full-screen fade
  void Setup(int kind, float width, float height, float x, float y, bool draggable, bool reuse) override;
  void Open(std::uint32_t ms) override;
  void Close(std::uint32_t ms) override;
  int GetResult() override { return number; }
  void ReleaseTextSurface() override;
  void RestoreTextSurface() override;
  std::string DumpFields() const override;

  // --- State ---
  DialogMode mode() const { return mode_; }
  bool opened() const { return opened_; }
  int result() const { return result_; }
  int exitForm() const { return exitForm_; }
  // "SetDialogCheck".
  void SetChecks(bool buttons, bool inside, bool outside);
  bool buttonsEnabled() const { return buttonsEnabled_; }
  bool insideClick() const { return insideClick_; }
  bool outsideClick() const { return outsideClick_; }
  // The scene's answers clear the mode they handled.
  void ClearMode() { mode_ = DialogMode::None; }
  C_ButtonLayer* button(int page) const;
  int focus() const { return focus_; }
  int focusCount() const { return static_cast<int>(focusList_.size()); }

  // The number entry.
  int digitCount() const { return digitCount_; }
  long long value() const { return value_; }
  long long minimum() const { return min_; }
  long long maximum() const { return max_; }
  // The value for "ＯＫ", -1 for "ＮＯ"; -1 until answered.
  long long lastNumber() const { return lastNumber_; }
  // Adds d x 10^i, held in the range; digit i outside the entry does nothing.
  void StepDigit(int i, int d);
  // A typed digit comes in on the right; the leftmost digit drops out.
  void TypeDigit(int digit);
  void EraseDigit();
  C_WindowLayer* digitWindow(int i) const;
  C_ButtonLayer* upButton(int i) const;
  C_ButtonLayer* downButton(int i) const;
  // The relation window's text as last given.
  const std::string& relationText() const { return relationText_; }

  // The pad-button assignment: the logical button it changes and the
  // physical button pressed for it (-1 until one is).
  int padTarget() const { return padTarget_; }
  int padChoice() const { return padChoice_; }

  // The slot of the save confirmation and of the exit question.
  int number = 0;

  // The open dialog for the automation dump (UTF-8 texts).
  std::string DumpJson() const;

 private:
  void Build(const DialogLayout& layout, std::string_view message, std::string_view caption0, std::string_view caption1);
  bool CanOpen() const;
  void ReplaceDigits(int count);
  void RetireDigits();
  void RefreshDigits();
  void UpdateRelationWindow();
  void MoveFocus(int step);
  void ClearRelation();
  const DialogSettings& settings() const;

  const DialogSettings* settings_ = nullptr;
  bool opened_ = false;
  DialogMode mode_ = DialogMode::None;
  bool buttonsEnabled_ = true, insideClick_ = false, outsideClick_ = false;
  int focus_ = -1;
  std::vector<WindowHandle> focusList_;
  int result_ = kAnswerNone;
  int exitForm_ = kExitPlain;

  std::string relationType_;
  int relationPage_ = -1;
  std::string relationFlag_;
  char relationChar_ = '*';
  std::string relationPrefix_;
  int relationWidth_ = -1;
  std::string relationText_;

  std::string padMessage2_;
  int padTarget_ = -1;
  int padState_ = -1;
  int padChoice_ = -1;

  std::array<std::unique_ptr<C_ButtonLayer>, 2> buttons_;
  std::vector<std::unique_ptr<C_WindowLayer>> digits_;
  std::vector<std::unique_ptr<C_ButtonLayer>> ups_, downs_;
  // Counts replacements of the digit windows: a loop over them stops when
  // something it called replaced them.
  unsigned digitGeneration_ = 0;
  float digitRowOffset_ = -25;
  float digitX_ = 0, digitY_ = 0;
  int digitCount_ = 0;
  long long value_ = 0, min_ = 0, max_ = 0;
  long long lastNumber_ = -1;
};

}  // namespace serenade::window
