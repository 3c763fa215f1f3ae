// The dialog set, the multi-window set's built-in pages and tables without
// a device: opened through their entry points, commands and functions,
// driven frame by frame as the scene drives them (the dialog set's input
// and update first, then the windows), with a fake settings host that
// records what the pages change.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <climits>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "layers/fake_layer_host.h"
#include "script/command_table.h"
#include "script/flag_store.h"
#include "script/lua_api.h"
#include "window/button_layer.h"
#include "window/check_button_layer.h"
#include "window/choices.h"
#include "window/dialogs.h"
#include "window/slide_layer.h"
#include "window/window_set.h"

namespace serenade::window {
namespace {

using render::Which;
using Flag = SettingsPageHost::Flag;
using Number = SettingsPageHost::Number;

// Shift-JIS texts the tests look for.
const std::string kYes = "\x82\xcd\x82\xa2";                     // はい
const std::string kNo = "\x82\xa2\x82\xa2\x82\xa6";               // いいえ
const std::string kOk = "\x82\x6e\x82\x6a";                       // ＯＫ
const std::string kNoWide = "\x82\x6d\x82\x6e";                   // ＮＯ
const std::string kKeep = "\x95\xcf\x8d\x58\x82\xb5\x82\xc8\x82\xa2";  // 変更しない
const std::string kSpace = "\x81\x40";                            // "　"
const std::string kMinus = "\x81\x7c";                            // －

// Full-width digits of a text of ASCII digits.
std::string Wide(const std::string& digits) {
  std::string out;
  // Each ASCII digit becomes two bytes: 0x82, then 0x4F plus the digit's value. So "12" gives 0x82
  // 0x50 0x82 0x51. Characters that are not digits are not checked and still take this path.
  for (char c : digits) {
    out += '\x82';
    out += static_cast<char>(0x4F + (c - '0'));
  }
  return out;
}

// Window services that record instead of acting. A link request becomes "file?label call" or
// "file?label jump", voices are dropped, and a pointer move is held until the next Step adopts it
// as the test's pointer position.
class RecordingServices : public WindowServices {
 public:
  void RunLink(std::string_view file, std::string_view label, bool call) override {
    links.push_back(std::string(file) + "?" + std::string(label) + (call ? " call" : " jump"));
  }
  void PlayVoice(std::string_view, bool) override {}
  // moved stays set until Step copies the position and clears it, so a move asked for during a
  // frame takes effect on the following frame.
  void MovePointer(float x, float y) override {
    moved = true;
    movedX = x, movedY = y;
  }
  std::vector<std::string> links;
  bool moved = false;
  float movedX = 0, movedY = 0;
};

// Runs click commands as the scene would (the fake host only records).
class CommandHost : public testing::FakeLayerHost {
 public:
  // Keeps the fake host's own recording first, then hands the same lines to onCommand if one is
  // set, so a test can act on click commands.
  void RunCommandLines(std::string_view lines, std::string_view origin) override {
    FakeLayerHost::RunCommandLines(lines, origin);
    if (onCommand) onCommand(lines);
  }
  std::function<void(std::string_view)> onCommand;
};

// What the pages asked of the player's settings.
class FakeSettings : public SettingsPageHost {
 public:
  // A flag never set reads false, and operator[] also adds it to the map with that value.
  bool GetFlag(Flag f) override { return flags[f]; }
  void SetFlag(Flag f, bool v) override {
    flags[f] = v;
    calls.push_back("flag " + std::to_string(static_cast<int>(f)) + (v ? " on" : " off"));
  }
  // Numbers never set read 50. count is checked first so that reading does not insert an entry.
  double GetNumber(Number n) override { return numbers.count(n) ? numbers[n] : 50; }
  void SetNumber(Number n, double v) override {
    // Because numbers[n] inserts 0 for an unseen number, a first write of 0 is also dropped
    // without a record. Later reads then give 0 instead of 50.
    if (numbers[n] == v) return;  // the configuration slides write every frame
    numbers[n] = v;
    // to_string prints a double with six decimals, which is why the sound test expects texts such
    // as "number 4 0.300000".
    calls.push_back("number " + std::to_string(static_cast<int>(n)) + " " + std::to_string(v));
  }
  double GetVoiceVolume(int c) override { return voices.count(c) ? voices[c] : 100; }
  void SetVoiceVolume(int c, double v) override {
    voices[c] = v;
    // The volume is truncated to an int in the record, so 10.0 is written as "voice 0 10".
    calls.push_back("voice " + std::to_string(c) + " " + std::to_string(static_cast<int>(v)));
  }
  bool Windowed() override { return windowed; }
  void SetWindowed(bool w) override {
    windowed = w;
    calls.push_back(w ? "windowed" : "full screen");
  }
  bool FullScreenPermitted() override { return permitted; }
  // Counts StoreSettings calls. Closing the configuration set is expected to store once, and the
  // help page never.
  void StoreSettings() override { ++stored; }

  std::map<Flag, bool> flags;
  std::map<Number, double> numbers;
  std::map<int, double> voices;
  // Starts windowed, with full screen permitted; tests change these before opening a page.
  bool windowed = true, permitted = true;
  int stored = 0;
  std::vector<std::string> calls;
};

// Holds one scene's worth of window state: the flag store and stage wired to the scene windows,
// the command table filled by registerCommands, and the fake settings host handed to the dialogs.
// The pointer position and the held state live here, so each Step builds input the way the scene
// would.
class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stage is linked to the flags and windows before any command runs, because Run passes the
    // stage to every handler.
    stage_.flags = &flags_;
    stage_.windows = &windows_;
    registerCommands(table_);
    dialogs().SetSettingsHost(&settings_);
  }
  // set() and multi() dereference what the dialogs return without a null check.
  C_SceneDialogs& dialogs() { return windows_.dialogs(); }
  C_DialogSet& set() { return *dialogs().dialogSet(); }
  C_MultiWindowSet& multi() { return *dialogs().multiSet(); }
  // Splits the line, finds the handler by its first token, and calls it with the flag store for
  // values and the stage as context. An empty line or an unknown command fails the test and
  // returns from Run at once.
  void Run(const std::string& line) {
    const script::CommandTokens tokens = script::SplitCommandLine(line);
    ASSERT_FALSE(tokens.empty());
    const script::CommandHandler* handler = table_.Find(tokens[0]);
    ASSERT_TRUE(handler) << tokens[0];
    script::CommandArgs args(tokens, script::ValueContext{&flags_, nullptr}, &stage_);
    (*handler)(args);
  }
  // One frame as the scene runs it: the dialog set, then the windows.
  void Step(DialogInput in = {}) {
    // A position the services asked for replaces the test's pointer before this frame's input is
    // built. The request is then cleared.
    if (services_.moved) {
      x_ = services_.movedX, y_ = services_.movedY;
      services_.moved = false;
    }
    // Every frame carries the current pointer position, whether or not the caller set one.
    in.pointer.x = x_, in.pointer.y = y_;
    // held_ follows press and release across frames, so a press on one Step and a release on a
    // later one read as held in between. Click sets both flags in one frame and ends up not held.
    if (in.pointer.leftPressed) held_ = true;
    if (in.pointer.leftReleased) held_ = false;
    ChoiceInput ci;
    // Each frame is 17 ms for the choices as well as for the windows.
    ci.frameMs = 17;
    ci.leftHeld = held_;
    windows_.choices().BeginFrame(ci);
    dialogs().DialogFrame(in);
    // Window input reaches the scene windows only while no dialog is shown, so an open dialog
    // keeps clicks off the windows beneath it.
    if (!dialogs().DialogShown()) windows_.HandleInput(in.pointer);
    // The fake host's clock moves 17 ms each frame and is passed as totalMs. A 100 ms fade
    // therefore ends within six frames (102 ms).
    host_.now += 17;
    WindowFrame f;
    f.frameMs = 17;
    f.totalMs = host_.now;
    f.runState = 3;
    // The same pointer is passed to the update so the windows see this frame's position and
    // buttons.
    windows_.Update(f, &in.pointer);
  }
  // Moves the pointer and presses and releases in the same frame.
  void Click(float x, float y) {
    x_ = x, y_ = y;
    DialogInput in;
    in.pointer.leftPressed = in.pointer.leftReleased = true;
    Step(in);
  }
  // Leaves held_ true until a later Release, so MoveTo between them drags.
  void Press(float x, float y) {
    x_ = x, y_ = y;
    DialogInput in;
    in.pointer.leftPressed = true;
    Step(in);
  }
  void Release(float x, float y) {
    x_ = x, y_ = y;
    DialogInput in;
    in.pointer.leftReleased = true;
    Step(in);
  }
  // Moves the pointer with no button change; while held_ is true this is a drag step.
  void MoveTo(float x, float y) {
    x_ = x, y_ = y;
    Step();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  // The digits the entry shows, highest first, as one text.
  std::string Shown() {
    std::string out;
    // Digit windows are indexed from the ones upward, so the loop runs from digitCount() - 1 down
    // to 0. For three digits holding 7, it reads windows 2, 1 and 0 as "007" in wide digits.
    for (int i = set().digitCount() - 1; i >= 0; --i) out += RemoveTags(set().digitWindow(i)->text());
    return out;
  }
  // Caption of a dialog button with its tags removed.
  std::string Caption(int page) { return RemoveTags(set().button(page)->text()); }

  script::C_FlagStore flags_;
  script::StageContext stage_;
  CommandHost host_;
  RecordingServices services_;
  // windows_ takes the host, services and stage by reference, so those members are declared above
  // it and are built first.
  C_SceneWindows windows_{host_, services_, stage_};
  script::CommandTable table_;
  FakeSettings settings_;
  // The pointer position every Step sends. Click, Press, Release and MoveTo set it; a services
  // move replaces it.
  float x_ = 0, y_ = 0;
  bool held_ = false;
};

// --- The built-in dialogs -------------------------------------------------------------------

struct BuiltInCase {
  // One built-in dialog: how to open it, the mode and text expected, both captions, the buttons' x
  // positions, and the slot number the set should keep.
  const char* name;
  std::function<bool(C_SceneDialogs&)> open;
  DialogMode mode;
  std::string text, caption0, caption1;
  float button0X, button1X;
  // Expected set().number after opening. Each case first resets it to 0, so a value left from an
  // earlier case cannot pass.
  int number;
};

// Opens each built-in dialog in turn. It checks what the dialog shows, that a second dialog is
// refused while it is open, and closes it before the next case.
TEST_F(Dialogs, EachBuiltInDialogShowsItsTextAndButtons) {
  const std::string description = "\x91\xcc\x88\xe7\x8d\xd5\x82\xcc\x91\x4f";  // 体育祭の前
  const std::string exitText = "\x83\x51\x81\x5b\x83\x80\x82\xf0\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48";
  const std::string ownText = "\x8d\xa1\x93\xfa\x82\xcd\x82\xa8\x82\xb5\x82\xdc\x82\xa2\x81\x48";  // 今日はおしまい？
  const BuiltInCase cases[] = {
      // A text of one byte is no text: the built-in question.
      {"exit, text of one byte", [](C_SceneDialogs& d) { return d.OpenExitQuestion("a", kExitPlain, 3); },
       DialogMode::Exit, exitText, kYes, kNo, -70, 70, 3},
      {"exit with the game's text", [&](C_SceneDialogs& d) { return d.OpenExitQuestion(ownText, kExitInterruptForm, -1); },
       DialogMode::Exit, ownText, kYes, kNo, -70, 70, -1},
      {"save confirmation of slot 12",
       [&](C_SceneDialogs& d) { return d.OpenSaveConfirmation(12, description); }, DialogMode::Save,
       "[13]\x94\xd4\x82\xcc\x83\x5a\x81\x5b\x83\x75\x83\x66\x81\x5b\x83\x5e\n" + description +
           "\n\x82\xc9\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48",
       kYes, kNo, -70, 70, 12},
      {"number entry", [](C_SceneDialogs& d) { return d.OpenNumberEntry(0, 0, 3, 5, 0, 120); }, DialogMode::Digit,
       "\x90\x94\x8e\x9a\x82\xf0\x8c\x88\x82\xdf\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2", kOk, kNoWide, -70, 70, 0},
      {"pad assignment", [](C_SceneDialogs& d) { return d.OpenPadAssignment(2, "press", "second"); },
       DialogMode::Pad, "press", kOk, kKeep, -9999, 0, 0},
  };
  // Every case runs on the same fixture, so each must close its dialog for the next open to
  // succeed.
  for (const BuiltInCase& c : cases) {
    SCOPED_TRACE(c.name);
    set().number = 0;
    ASSERT_TRUE(c.open(dialogs()));
    EXPECT_EQ(set().mode(), c.mode);
    EXPECT_EQ(RemoveTags(set().text()), c.text);
    EXPECT_EQ(Caption(0), c.caption0);
    EXPECT_EQ(Caption(1), c.caption1);
    EXPECT_FLOAT_EQ(set().button(0)->state(Which::Current).x, c.button0X);
    EXPECT_FLOAT_EQ(set().button(1)->state(Which::Current).x, c.button1X);
    EXPECT_EQ(set().number, c.number);
    // Six frames let the opening run before the refusal and the shown state are checked.
    Frames(6);
    EXPECT_TRUE(dialogs().DialogShown());
    // Another dialog is refused while this one is open, and leaves its slot.
    EXPECT_FALSE(dialogs().OpenSaveConfirmation(40, "x"));
    EXPECT_EQ(set().number, c.number);
    EXPECT_EQ(set().mode(), c.mode);
    set().CloseWithButtons(0);
    // One frame after CloseWithButtons the set no longer reports a dialog, so the next case can
    // open one.
    Frames(1);
    EXPECT_FALSE(dialogs().DialogShown());
  }
}

// The interrupt save question replaces the open exit question in place, switching its form and
// slot. It is refused when any other dialog is showing.
TEST_F(Dialogs, TheExitQuestionTurnsIntoTheInterruptSaveQuestion) {
  ASSERT_TRUE(dialogs().OpenExitQuestion({}, kExitInterruptForm, -1));
  Frames(4);
  // The exit form given on opening is kept on the set, and it is what lets the follow-up open.
  EXPECT_EQ(set().exitForm(), kExitInterruptForm);
  // Allowed although the set is shown; the interrupted game's slot.
  ASSERT_TRUE(dialogs().OpenInterruptSaveQuestion(7));
  EXPECT_EQ(set().exitForm(), kExitInterruptSave);
  EXPECT_EQ(set().number, 7);
  EXPECT_EQ(Caption(1), kNo);
  EXPECT_EQ(RemoveTags(set().text()).size() <= 59, true);
  set().CloseWithButtons(0);
  Frames(1);
  // Only as a follow-up of the exit question, never over another dialog.
  ASSERT_TRUE(dialogs().OpenSaveConfirmation(1, "x"));
  EXPECT_FALSE(dialogs().OpenInterruptSaveQuestion(7));
}

// One open exit question answered several ways. Each answer is read on the frame it happens, since
// it is cleared on the next.
TEST_F(Dialogs, AnswersComeFromTheButtonsTheKeysAndThePad) {
  ASSERT_TRUE(dialogs().OpenExitQuestion({}, kExitPlain, -1));
  Frames(4);
  // (70, 80) is the second button's centre, so the answer is that button's index, 1.
  Click(70, 80);
  EXPECT_EQ(set().result(), 1) << "the second button";
  Step();
  EXPECT_EQ(set().result(), kAnswerNone) << "an answer lasts one frame";
  // Tab puts the pointer on the first button, Enter presses it.
  DialogInput tab;
  tab.tab = true;
  Step(tab);
  // Focus 0 is the first button.
  EXPECT_EQ(set().focus(), 0);
  DialogInput enter;
  enter.enter = true;
  Step(enter);
  EXPECT_EQ(set().result(), 0);
  // The stick moves the focus backwards from the first to the last; the
  // pad's decide button presses.
  DialogInput back;
  back.back = true;
  Step(back);
  // Stepping back from the first button wraps to the last, 1.
  EXPECT_EQ(set().focus(), 1);
  DialogInput decide;
  decide.decide = true;
  Step(decide);
  EXPECT_EQ(set().result(), 1);
  // A click beside the dialog answers nothing here.
  Click(500, 300);
  EXPECT_EQ(set().result(), kAnswerNone);
}

// --- The number entry -------------------------------------------------------------------------

TEST_F(Dialogs, NumberEntryStepsWithTheArrowsTheKeysAndThePad) {
  // Digit i sits at x = 16 x 3 - 32 i: ones at 48, tens at 16, hundreds at -16;
  // the arrows 32 above and below the digits at y + 7.
  ASSERT_TRUE(dialogs().OpenNumberEntry(0, 0, 3, 0, 0, 120));
  // A single frame builds the digit windows with the starting value 0 on three digits.
  Frames(1);
  EXPECT_EQ(Shown(), Wide("000"));
  // Checks the layout in the comment above for the hundreds' up arrow and the ones' down arrow
  // before the clicks rely on it.
  EXPECT_EQ(set().upButton(2)->state(Which::Current).x, -16);
  EXPECT_EQ(set().upButton(2)->state(Which::Current).y, -25);
  EXPECT_EQ(set().downButton(0)->state(Which::Current).y, 39);
  struct StepCase {
    const char* what;
    std::function<void()> act;
    long long value;
    std::string shown;
  };
  // The steps share one entry, each starting from the previous value, which is held within 0..120.
  // Up the hundreds from 100 would give 200, so it stops at 120; down the hundreds from 119 gives
  // 19. Typed digits shift in from the right: 7, then 75, then 753, which is held at 120. Erasing
  // drops the ones digit, so 120 becomes 12.
  const StepCase steps[] = {
      {"up the hundreds", [&] { Click(-16, -25); }, 100, Wide("100")},
      {"up the hundreds again: held at the maximum", [&] { Click(-16, -25); }, 120, Wide("120")},
      {"down the ones", [&] { Click(48, 39); }, 119, Wide("119")},
      {"down the hundreds", [&] { Click(-16, 39); }, 19, Wide("019")},
      {"down the tens", [&] { Click(16, 39); }, 9, Wide("009")},
      {"down the tens below 0: held at the minimum", [&] { Click(16, 39); }, 0, Wide("000")},
      {"typed 7", [&] { DialogInput in; in.typedDigit = 7; Step(in); }, 7, Wide("007")},
      {"typed 5", [&] { DialogInput in; in.typedDigit = 5; Step(in); }, 75, Wide("075")},
      {"typed 3: 753 is held at 120", [&] { DialogInput in; in.typedDigit = 3; Step(in); }, 120, Wide("120")},
      {"erased", [&] { DialogInput in; in.erase = true; Step(in); }, 12, Wide("012")},
      // The focus runs OK, NO, then up/down of the ones, tens, hundreds.
      {"the pad: four steps to the ones' down arrow and decide",
       [&] {
         // Forward moves the focus one stop per frame, and decide then presses whatever button
         // holds the focus.
         for (int i = 0; i < 4; ++i) {
           DialogInput in;
           in.forward = true;
           Step(in);
         }
         DialogInput in;
         in.decide = true;
         Step(in);
       },
       11, Wide("011")},
  };
  // Each step is checked twice: the held value and the wide digits shown.
  for (const StepCase& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(set().value(), s.value);
    EXPECT_EQ(Shown(), s.shown);
  }
  // The dump shows the number being entered, its digits in UTF-8.
  const std::string dump = dialogs().DumpJson();
  EXPECT_NE(dump.find("\"mode\":\"digit\""), std::string::npos) << dump;
  // The dump carries the value and the entry's bounds 0 and 120 alongside the shown digits.
  EXPECT_NE(dump.find("\"entry\":{\"value\":11,\"min\":0,\"max\":120,\"shown\":\"\xef\xbc\x90\xef\xbc\x91\xef\xbc\x91\""),
            std::string::npos)
      << dump;
  // ＯＫ answers 0, and the value at that moment is kept as lastNumber.
  Click(-70, 80);  // ＯＫ
  EXPECT_EQ(set().result(), 0);
  EXPECT_EQ(set().lastNumber(), 11);
}

// Covers the sign of a negative entry and saturation instead of wrapping, both in the set and in
// the helper functions.
TEST_F(Dialogs, NegativeValuesShowTheirSignAndNumbersNeverOverflow) {
  ASSERT_TRUE(dialogs().OpenNumberEntry(0, 0, 3, 0, -50, 50));
  Frames(1);
  // From 0, the ones' down arrow gives -1 within -50..50. The sign takes the highest of the three
  // digit windows, leaving two for "01".
  Click(48, 39);  // down the ones
  EXPECT_EQ(set().value(), -1);
  EXPECT_EQ(Shown(), kMinus + Wide("01"));
  set().CloseWithButtons(0);
  Frames(1);

  // 18 digits at most; steps and the relation window's product in 64 bits.
  ASSERT_TRUE(dialogs().OpenNumberEntry(0, 0, 40, 9.2e18, 0, 9.3e18));
  // Forty digits are asked for but cut to kMaxEntryDigits, and 9.2e18 fits under LLONG_MAX (about
  // 9.22e18).
  EXPECT_EQ(set().digitCount(), kMaxEntryDigits);
  EXPECT_EQ(set().value(), 9200000000000000000LL);
  set().StepDigit(17, 1);
  EXPECT_EQ(set().value(), LLONG_MAX) << "held at the limit, never wrapped";
  set().StepDigit(17, -1);
  // From LLONG_MAX, a step down of 10^17 is an exact subtraction.
  EXPECT_EQ(set().value(), LLONG_MAX - 100000000000000000LL);
  Run("@[SetWindow type=\"PLN\" page=\"3\" width=\"400\" height=\"40\"]");
  flags_.SetNumber("T_Price", 1e6);
  set().SetRelationWindow("PLN", 3, "T_Price", '*', "", -5);
  Frames(1);
  EXPECT_EQ(RemoveTags(windows_.FindWindow("PLN", 3)->text()), Wide(std::to_string(LLONG_MAX)))
      << "a saturated product, no padding for a negative width";
  // PowerOfTen(18) is still exact in 64 bits; LLONG_MIN × -1 saturates to LLONG_MAX; a double far
  // below range converts to LLONG_MIN.
  EXPECT_EQ(PowerOfTen(18), 1000000000000000000LL);
  EXPECT_EQ(SaturatingProduct(LLONG_MIN, -1), LLONG_MAX);
  EXPECT_EQ(ToInt64(-1e300), LLONG_MIN);
}

// The relation window shows the entry's value times a flag, with an optional prefix and width, and
// follows the value frame by frame.
TEST_F(Dialogs, TheRelationWindowShowsValueTimesItsFlag) {
  Run("@[SetWindow type=\"PLN\" page=\"3\" width=\"400\" height=\"40\"]");
  flags_.SetNumber("T_Price", 100);
  ASSERT_TRUE(dialogs().OpenNumberEntry(0, 0, 3, 15, 0, 999));
  const std::string prefix = "\x8d\x87\x8c\x76";  // 合計
  set().SetRelationWindow("PLN", 3, "T_Price", '*', prefix, 6);
  Frames(1);
  EXPECT_EQ(RemoveTags(windows_.FindWindow("PLN", 3)->text()), prefix + kSpace + kSpace + Wide("1500"));
  Click(16, -25);  // up the tens: 25
  Frames(1);
  EXPECT_EQ(RemoveTags(windows_.FindWindow("PLN", 3)->text()), prefix + kSpace + kSpace + Wide("2500"));
  // Closing forgets the relation window.
  Click(70, 80);
  set().CloseWithButtons(0);
  EXPECT_TRUE(set().relationText().empty());
}

// Registers the Lua functions, binds the fixture's stage, and calls the number entry's functions
// from script.
TEST_F(Dialogs, LuaFunctionsOfTheNumberEntry) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  script::LuaApi api;
  registerLuaFunctions(api);
  api.RegisterScriptFunctions(L);
  script::BindStageContext(L, &stage_);
  auto eval = [&](const std::string& expr) {
    // Assigns the expression to the global T_X and reads it back so the return value can be
    // compared. A Lua error fails the test and returns -12345.
    if (luaL_dostring(L, ("T_X = " + expr).c_str()) != 0) {
      ADD_FAILURE() << lua_tostring(L, -1);
      lua_pop(L, 1);
      return -12345.0;
    }
    lua_getglobal(L, "T_X");
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
  };
  // Before any entry has been answered, the last number reads -1.
  EXPECT_EQ(eval("ScGetLastDigitDialogNumber()"), -1);
  // Here the last four arguments line up with OpenNumberEntry's digits, value, minimum and
  // maximum: two digits showing 07 within 0..99.
  EXPECT_EQ(eval("ScOpenDigitDialog(0, 0, 0, 0, 2, 7, 0, 99)"), 0);
  EXPECT_EQ(set().mode(), DialogMode::Digit);
  EXPECT_EQ(Shown(), Wide("07"));
  Run("@[SetWindow type=\"PLN\" page=\"1\" width=\"400\" height=\"40\"]");
  flags_.SetNumber("T_Unit", 3);
  // With width 0 there is no padding, so 7 × 3 shows as 21.
  EXPECT_EQ(eval("ScSetNumConfirmRelationWindow('PLN', 1, 'T_Unit', '*', '', 0)"), 0);
  Frames(1);
  EXPECT_EQ(RemoveTags(windows_.FindWindow("PLN", 1)->text()), Wide("21"));
  Click(-70, 80);  // ＯＫ
  EXPECT_EQ(set().lastNumber(), 7);
  dialogs().lastDigitNumber = set().lastNumber();  // as the scene answers
  EXPECT_EQ(eval("ScGetLastDigitDialogNumber()"), 7);
  EXPECT_EQ(eval("ScGetLastDigitDialogNumber()"), -1) << "read once";
  EXPECT_NE(luaL_dostring(L, "ScOpenDigitDialog(1, 2, 3)"), 0) << "too few arguments is a Lua error";
  // The stage is unbound before the state is closed.
  script::BindStageContext(L, nullptr);
  lua_close(L);
}

// --- Script dialogs ---------------------------------------------------------------------------

TEST_F(Dialogs, ScriptDialogAnswersAndCheckDialogSwitches) {
  // A script dialog: a frame of 400 by 200, and two buttons centred at (-60, 60) and (60, 60).
  auto declare = [&] {
    Run("@[SetWindow type=\"DIALOG\" page=\"0\" width=\"400\" height=\"200\"]");
    Run("@[SetWindow type=\"D_BTN\" page=\"0\" width=\"100\" height=\"30\" pos_x=\"-60\" pos_y=\"60\"]");
    Run("@[SetWindow type=\"D_BTN\" page=\"1\" width=\"100\" height=\"30\" pos_x=\"60\" pos_y=\"60\"]");
  };
  declare();
  // Declaring the dialog again hides its buttons until they are declared again.
  Run("@[SetWindow type=\"DIALOG\" page=\"0\" width=\"400\" height=\"200\"]");
  EXPECT_FALSE(set().button(0)->shownFlag);
  declare();
  // The words' case does not matter: "True" here and "TRUE" below both count as true.
  Run("@[SetDialogCheck button=\"false\" outside_win=\"True\"]");
  EXPECT_FALSE(set().buttonsEnabled());
  EXPECT_TRUE(set().outsideClick());
  EXPECT_FALSE(set().insideClick());
  Run("@[OpenWindow type=\"DIALOG\" page=\"0\"]");
  EXPECT_EQ(set().mode(), DialogMode::Script);
  Frames(1);
  Click(-60, 60);
  EXPECT_EQ(set().result(), kAnswerNone) << "the buttons do not answer";
  // (0, -50) lies inside the 400 by 200 frame centred at the origin, but away from the buttons.
  Click(0, -50);
  EXPECT_EQ(set().result(), kAnswerNone) << "inside the frame: not asked for";
  // (600, 300) lies outside the frame.
  Click(600, 300);
  EXPECT_EQ(set().result(), kAnswerOutside);
  Run("@[SetDialogCheck inside_win=\"TRUE\" outside_win=\"yes\"]");
  EXPECT_TRUE(set().buttonsEnabled()) << "an absent attribute takes its default";
  EXPECT_TRUE(set().insideClick());
  EXPECT_FALSE(set().outsideClick()) << "any other word is false";
  Click(0, -50);
  EXPECT_EQ(set().result(), kAnswerInside);
  // (60, 60) is page 1's button, so the answer is 1.
  Click(60, 60);
  EXPECT_EQ(set().result(), 1);
  // A closed dialog opened again waits for a new answer.
  Run("@[CloseWindow type=\"DIALOG\" page=\"0\"]");
  EXPECT_EQ(set().mode(), DialogMode::None);
  Run("@[OpenWindow type=\"DIALOG\" page=\"0\"]");
  EXPECT_EQ(set().result(), kAnswerNone);
}

// --- The configuration, sound and help pages -------------------------------------------------

// The centre of a page of the multi-window set.
std::pair<float, float> Centre(const C_WindowLayer* w) {
  // A page's current position, used as its centre when clicking it.
  return {w->state(Which::Current).x, w->state(Which::Current).y};
}

// One check click: the page clicked, the single settings call expected, and the checks left on
// afterwards.
struct CheckCase {
  int page;
  std::string call;           // what the settings host was asked, "" nothing
  std::vector<int> checked;   // pages checked afterwards among 0..8
};

TEST_F(Dialogs, EachConfigurationCheckChangesItsSetting) {
  // Only the sample and skip-only-read flags start on; everything else reads false through the
  // fake host.
  settings_.flags[Flag::UseSampleMessage] = true;
  settings_.flags[Flag::SkipOnlyAlready] = true;
  ASSERT_TRUE(dialogs().OpenConfigScreen(0));
  Frames(1);
  // windowed: page 1; skip only read: 2; skip voice off: 5; sample on: 6.
  auto checked = [&] {
    std::vector<int> out;
    for (C_WindowLayer* w : multi().Pages("_CHECK"))
      if (static_cast<C_CheckButtonLayer*>(w)->checked()) out.push_back(w->page);
    return out;
  };
  EXPECT_EQ(checked(), (std::vector<int>{1, 2, 5, 6}));
  // The cases run in order, each from the checks the last one left. Pages 0/1, 2/3, 4/5 and 6/7
  // act as pairs, where checking one clears the other, while page 8 toggles alone.
  const CheckCase cases[] = {
      {0, "full screen", {0, 2, 5, 6}},
      {1, "windowed", {1, 2, 5, 6}},
      {3, "flag 0 off", {1, 3, 5, 6}},
      {4, "flag 3 on", {1, 3, 4, 6}},
      {7, "flag 5 off", {1, 3, 4, 7}},
      {6, "flag 5 on", {1, 3, 4, 6}},
      {8, "flag 1 on", {1, 3, 4, 6, 8}},
      {8, "flag 1 off", {1, 3, 4, 6}},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE("check page " + std::to_string(c.page));
    settings_.calls.clear();
    const auto [x, y] = Centre(windows_.FindWindow("MULTI_CHECK", c.page));
    Click(x, y);
    // Exactly one settings call per click, even though the pair's other check changes too.
    ASSERT_EQ(settings_.calls.size(), 1u);
    EXPECT_EQ(settings_.calls[0], c.call);
    EXPECT_EQ(checked(), c.checked);
  }
  // The sample message follows its pair.
  const auto [x7, y7] = Centre(windows_.FindWindow("MULTI_CHECK", 7));
  // Page 7 turns the sample off and clears the sample text; page 6 brings the configured sample
  // message back.
  Click(x7, y7);
  EXPECT_TRUE(multi().sampleText().empty());
  const auto [x6, y6] = Centre(windows_.FindWindow("MULTI_CHECK", 6));
  Click(x6, y6);
  EXPECT_EQ(multi().sampleText(), dialogs().settings().sampleMessage);
}

TEST_F(Dialogs, EachConfigurationSlideChangesItsSetting) {
  settings_.numbers[Number::MessageSpeed] = 40;
  // Rates are fractions in the settings and percentages on their slide: 0.8 shows as 80, and a
  // slide set to 35 writes 0.35.
  settings_.numbers[Number::MessageTransparentRate] = 0.8;
  settings_.flags[Flag::UseSampleMessage] = true;
  ASSERT_TRUE(dialogs().OpenConfigScreen(0));
  Frames(1);
  auto* speed = dynamic_cast<C_SlideLayer*>(windows_.FindWindow("MULTI_SLIDE", 0));
  ASSERT_TRUE(speed);
  EXPECT_EQ(speed->value(), 40);
  EXPECT_EQ(dynamic_cast<C_SlideLayer*>(windows_.FindWindow("MULTI_SLIDE", 3))->value(), 80);
  const struct {
    int page, value;
    Number number;
    double expected;
  } cases[] = {{0, 100, Number::MessageSpeed, 100},
               {1, 20, Number::MessageAutoWait, 20},
               {2, 70, Number::MessageAutoSpeed, 70},
               {3, 35, Number::MessageTransparentRate, 0.35}};
  for (const auto& c : cases) {
    // SetValue moves the slide directly, and the frame after it writes the value to the settings
    // host.
    dynamic_cast<C_SlideLayer*>(windows_.FindWindow("MULTI_SLIDE", c.page))->SetValue(c.value);
    Frames(1);
    EXPECT_DOUBLE_EQ(settings_.numbers[c.number], c.expected) << "slide " << c.page;
  }
  Frames(1);  // the sample message reads the settings before the slides write them
  // At speed 100 the sample message is typed at once, every frame.
  const C_WindowLayer* sample = windows_.FindWindow("MULTI_PLN", 0);
  EXPECT_EQ(sample->typist().secondsPerChar, 0);
  EXPECT_FLOAT_EQ(sample->alphaMultiplier, 0.35f);
  EXPECT_FALSE(sample->IsTyping());
  EXPECT_EQ(RemoveTags(sample->text()), dialogs().settings().sampleMessage);
  // Closing stores the settings once, and the pages fade with the set.
  dialogs().CloseMultiSet(100);
  EXPECT_EQ(settings_.stored, 1);
  EXPECT_EQ(multi().screen(), kScreenNone);
  Frames(8);
  EXPECT_FALSE(multi().opened());
}

TEST_F(Dialogs, FullScreenNotPermittedLeavesTheModeChecksInactive) {
  settings_.permitted = false;
  // Full screen is not permitted, yet the host reports full screen. The windowed check is still
  // shown checked.
  settings_.windowed = false;
  ASSERT_TRUE(dialogs().OpenConfigScreen(0));
  Frames(1);
  auto* full = dynamic_cast<C_CheckButtonLayer*>(windows_.FindWindow("MULTI_CHECK", 0));
  auto* windowed = dynamic_cast<C_CheckButtonLayer*>(windows_.FindWindow("MULTI_CHECK", 1));
  EXPECT_FALSE(full->checked());
  EXPECT_TRUE(windowed->checked());
  settings_.calls.clear();
  // Clicking the full-screen check must neither reach the settings host nor check the box.
  Click(Centre(full).first, Centre(full).second);
  EXPECT_TRUE(settings_.calls.empty());
  EXPECT_FALSE(full->checked());
}

TEST_F(Dialogs, SoundSlidesChangeTheirVolumesWhenMoved) {
  // The volumes seeded here are what the slides read on opening, so no settings call is expected
  // until a slide moves.
  settings_.numbers[Number::VolumeAll] = 1.0;
  settings_.numbers[Number::VolumeBgm] = 70;
  settings_.numbers[Number::VolumeSe] = 100;
  settings_.numbers[Number::VoiceVolumeAll] = 0.5;
  ASSERT_TRUE(dialogs().OpenSoundScreen(0));
  EXPECT_FALSE(dialogs().OpenSoundScreen(0)) << "twice without closing: nothing the second time";
  Frames(2);
  EXPECT_TRUE(settings_.calls.empty()) << "opening changes nothing";
  // Drag the music slide's knob (track 62 +- 159 at y -164) from 70 to 40.
  auto* music = dynamic_cast<C_SlideLayer*>(windows_.FindWindow("MULTI_SLIDE", 1));
  ASSERT_TRUE(music);
  EXPECT_EQ(music->value(), 70);
  // The knob sits at -97 + value / 100 × 318, so 70 is at 125.6. The drag ends at 40's spot plus
  // half a pixel (30.7), which reads as 40.
  const float knobX = -97 + 0.7f * 318;
  Press(knobX, -164);
  MoveTo(knobX - 20, -164);
  MoveTo(-97 + 0.4f * 318 + 0.5f, -164);
  Release(-97 + 0.4f * 318 + 0.5f, -164);
  EXPECT_EQ(music->value(), 40);
  EXPECT_DOUBLE_EQ(settings_.numbers[Number::VolumeBgm], 40);
  const struct {
    int page, value;
    std::string call;
  } cases[] = {{0, 30, "number 4 0.300000"},
               {2, 60, "number 6 60.000000"},
               {3, 20, "number 7 0.200000"},
               {4, 10, "voice 0 10"},
               {13, 45, "voice 9 45"}};
  for (const auto& c : cases) {
    settings_.calls.clear();
    dynamic_cast<C_SlideLayer*>(windows_.FindWindow("MULTI_SLIDE", c.page))->SetValue(c.value);
    Frames(1);
    ASSERT_FALSE(settings_.calls.empty()) << "slide " << c.page;
    EXPECT_EQ(settings_.calls[0], c.call);
  }
  // Slides 5 and 13 also carry characters 11 and 10.
  settings_.calls.clear();
  dynamic_cast<C_SlideLayer*>(windows_.FindWindow("MULTI_SLIDE", 5))->SetValue(77);
  Frames(1);
  // One slide move can write several characters, in the order shown.
  EXPECT_EQ(settings_.calls, (std::vector<std::string>{"voice 1 77", "voice 11 77"}));
}

TEST_F(Dialogs, HelpPageClosesWithItsButton) {
  ASSERT_TRUE(dialogs().OpenHelpScreen());
  Frames(8);
  EXPECT_EQ(multi().screen(), kScreenHelp);
  ASSERT_EQ(multi().Pages("_PLN").size(), 2u);
  EXPECT_EQ(RemoveTags(windows_.FindWindow("MULTI_BTN", 0)->text()), kOk);
  // (0, 160) is the help page's ＯＫ button.
  Click(0, 160);
  Frames(2);
  EXPECT_FALSE(multi().opened());
  EXPECT_EQ(settings_.stored, 0) << "the help stores nothing";
}

// --- Windows taken out of the scene -----------------------------------------------------------

TEST_F(Dialogs, OpeningAPageUnlinksTheOldPagesEverywhereFirst) {
  // A script's pages of the set: a tab stop, the popup's owner, a held
  // slide knob, a dragged button, the parent of a window of the scene.
  Run("@[SetWindow type=\"MULTI\" page=\"0\" width=\"600\" height=\"400\"]");
  Run("@[SetWindow type=\"MULTI_BTN\" page=\"0\" width=\"100\" height=\"40\"]");
  Run("@[SetWindow type=\"MULTI_SLIDE\" page=\"0\" width=\"200\" height=\"32\" pos_y=\"100\"]");
  Run("@[SetWindow type=\"PLN\" page=\"0\" width=\"100\" height=\"40\"]");
  Run("@[AddButtonKeyOperate type=\"MULTI_BTN\" page=\"0\"]");
  Run("@[BindWindow type=\"PLN\" page=\"0\" parent_type=\"MULTI_BTN\" parent_page=\"0\"]");
  C_WindowLayer* button = windows_.FindWindow("MULTI_BTN", 0);
  C_WindowLayer* slide = windows_.FindWindow("MULTI_SLIDE", 0);
  ASSERT_TRUE(button && slide);
  // Gives the script's button a popup so the scene holds it as the popup owner.
  button->popupText = "tip";
  windows_.ShowPopup(button);
  // The choices hold the slide as the held knob and the button as the dragged window, both through
  // handles.
  windows_.choices().heldKnob = slide->handle();
  windows_.choices().dragged = button->handle();
  // A copy of the button's handle, taken before opening, to show it reads null afterwards.
  const WindowHandle buttonHandle = button->handle();

  // Opening the sound screen replaces the script's pages with the built-in ones. The script's
  // button page is gone, and fourteen slides, pages 0 to 13, replace its one.
  ASSERT_TRUE(dialogs().OpenSoundScreen(0));
  EXPECT_EQ(buttonHandle.get(), nullptr) << "handles to the old pages read null at once";
  EXPECT_EQ(windows_.popupOwner(), nullptr);
  EXPECT_EQ(windows_.choices().heldKnob.get(), nullptr);
  EXPECT_EQ(windows_.choices().dragged.get(), nullptr);
  // The script's PLN window stays but loses its parent.
  EXPECT_EQ(windows_.FindWindow("PLN", 0)->parent(), nullptr);
  EXPECT_EQ(windows_.PageCount("MULTI_BTN"), 0);
  EXPECT_EQ(windows_.PageCount("MULTI_SLIDE"), 14);
  // Frames, the tab key and a release run over what is left.
  DialogInput tab;
  tab.tab = true;
  ChoiceInput keys;
  keys.keys.tab = true;
  // The tab key goes to the choices directly; frames and a release then pass over the new pages
  // with no link to the old ones left.
  windows_.choices().BeginFrame(keys);
  Frames(3);
  Release(0, 100);
}

TEST_F(Dialogs, ClosingTheNumberEntryUnlinksItsDigits) {
  // Two digits showing 3 within 0..99.
  ASSERT_TRUE(dialogs().OpenNumberEntry(0, 0, 2, 3, 0, 99));
  Frames(1);
  C_ButtonLayer* up = set().upButton(0);
  up->popupText = "one more";
  windows_.ShowPopup(up);
  // The up arrow is made the popup owner and the dragged window before the entry closes.
  windows_.choices().dragged = up->handle();
  Press(16, -25);  // held on the ones' up arrow
  const WindowHandle upHandle = up->handle();
  Click(-70, 80);
  set().CloseWithButtons(0);
  EXPECT_EQ(upHandle.get(), nullptr);
  EXPECT_EQ(windows_.popupOwner(), nullptr);
  EXPECT_EQ(windows_.choices().dragged.get(), nullptr);
  // The set no longer hands out the closed entry's arrows.
  EXPECT_EQ(set().upButton(0), nullptr);
  Frames(2);
  // Releasing where the arrow was must find nothing of the closed entry.
  Release(16, -25);
  // A new entry builds new digits where the old ones were.
  ASSERT_TRUE(dialogs().OpenNumberEntry(0, 0, 1, 4, 0, 9));
  Frames(1);
  EXPECT_EQ(Shown(), Wide("4"));
}

// --- Tables ----------------------------------------------------------------------------------

TEST_F(Dialogs, TablesOwnTheirElements) {
  // An element declared before its table exists is not created.
  Run("@[SetWindow type=\"TABLE_ELM0\" page=\"1\" width=\"10\" height=\"10\"]");
  EXPECT_EQ(windows_.FindWindow("TABLE_ELM0", 1), nullptr) << "no table declared on that page";
  Run("@[SetWindow type=\"TABLE\" page=\"1\" width=\"400\" height=\"200\" pos_x=\"100\" pos_y=\"50\"]");
  Run("@[SetWindow type=\"TABLE_ELM2\" page=\"1\" width=\"100\" height=\"40\" left=\"0\" top=\"0\"]");
  // The element gets a text area and a typing speed of 0 before its text is set.
  Run("@[SetTextArea type=\"TABLE_ELM2\" page=\"1\" left=\"0\" top=\"0\" right=\"100\" bottom=\"40\"]");
  Run("@[SetFontSpeed type=\"TABLE_ELM2\" page=\"1\" speed=\"0\"]");
  windows_.SetWindowText("TABLE_ELM2", 1, "\x88\xea\x94\xd4", false);  // 一番
  C_TableWindow* table = dialogs().table(1);
  ASSERT_TRUE(table);
  // Declaring element 2 also made elements 0 and 1, so the table holds three.
  const std::vector<C_WindowLayer*> elements = table->Elements();
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_FALSE(elements[0]->IsActive()) << "elements made on the way are inactive";
  EXPECT_FALSE(elements[0]->shownFlag);
  // Element 2 is kept out of the scene's open list: the table places it and shows it, not the
  // scene.
  for (render::C_BaseCharaLayer* l : windows_.openList()) EXPECT_NE(l, static_cast<render::C_BaseCharaLayer*>(elements[2]));
  // The table opens over 100 ms, and eight frames cover it.
  Run("@[OpenWindow type=\"TABLE\" page=\"1\" time=\"100\"]");
  Frames(8);
  // Placed against the table: its top-left corner is (-100, -50).
  EXPECT_FLOAT_EQ(elements[2]->state(Which::Current).x, 100 - 200 + 50);
  EXPECT_FLOAT_EQ(elements[2]->state(Which::Current).y, 50 - 100 + 20);
  EXPECT_TRUE(elements[2]->Shown());
  EXPECT_EQ(table->DumpJson(),
            "{\"page\":1,\"shown\":true,\"cells\":[{\"element\":2,\"text\":\"\xe4\xb8\x80\xe7\x95\xaa\",\"shown\":true}]}");
  // The table moves: the elements follow.
  table->state(Which::Current).x += 30;
  Frames(1);
  // The element keeps its offset from the table, moving 30 with it.
  EXPECT_FLOAT_EQ(elements[2]->state(Which::Current).x, 100 - 200 + 50 + 30);
  // The table closes over 50 ms, and six frames (102 ms) cover it.
  Run("@[CloseWindow type=\"TABLE\" page=\"1\" time=\"50\"]");
  Frames(6);
  EXPECT_FALSE(table->shownFlag);
  EXPECT_FALSE(elements[2]->Shown());
  // DeleteElements leaves the table with no elements, and a frame then runs over the table alone.
  table->DeleteElements();
  EXPECT_TRUE(table->Elements().empty());
  Frames(1);
}

}  // namespace
}  // namespace serenade::window
