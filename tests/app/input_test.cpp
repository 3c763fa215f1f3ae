// The input snapshot, the pad configuration, the per-frame messages and the
// pad configuration's Lua functions.
#include <gtest/gtest.h>

#include <string>

#include "app/input.h"
#include "app/input_functions.h"
#include "platform/events.h"
#include "save/user_settings.h"
#include "script/flag_store.h"
#include "script/lua_api.h"
#include "script/lua_host.h"

namespace serenade::app {
namespace {

using platform::PadKind;
using platform::PadReading;

// A keyboard-only snapshot: no pad, the default pad configuration and 0 for the last argument.
InputSnapshot FromKeys(const KeyboardSample& keys) { return BuildSnapshot(keys, nullptr, C_PadConfig{}, 0); }

// Opposite keys share a pair of slots, and when both are held only the first key's slot is set:
// A+D gives -32767 in 12 and 0 in 13, W+S gives -32767 in 16. Up and Down share slot 0, with Up
// winning. Space sets slot 18 only with Shift held.
TEST(InputSnapshot, KeyPairsTakeTheFirstKeyWhenBothAreHeld) {
  struct Case {
    const char* name;
    KeyboardSample keys;
    int index;
    int value;
    int otherIndex;  // the pair's other slot, which must stay 0 (-1: none)
  };
  auto keys = [](auto set) {
    KeyboardSample k;
    set(k);
    return k;
  };
  const Case cases[] = {
      {"A", keys([](KeyboardSample& k) { k.a = true; }), 12, -32767, 13},
      {"D", keys([](KeyboardSample& k) { k.d = true; }), 13, 32767, 12},
      {"A+D", keys([](KeyboardSample& k) { k.a = k.d = true; }), 12, -32767, 13},
      {"Q+E", keys([](KeyboardSample& k) { k.q = k.e = true; }), 14, 32767, 15},
      {"E", keys([](KeyboardSample& k) { k.e = true; }), 15, 32767, 14},
      {"W+S", keys([](KeyboardSample& k) { k.w = k.s = true; }), 16, -32767, 17},
      {"S", keys([](KeyboardSample& k) { k.s = true; }), 17, 32767, 16},
      {"Z", keys([](KeyboardSample& k) { k.z = true; }), 6, 1, -1},
      {"V", keys([](KeyboardSample& k) { k.v = true; }), 9, 1, -1},
      {"Up+Down", keys([](KeyboardSample& k) { k.up = k.down = true; }), 0, -32767, -1},
      {"Down", keys([](KeyboardSample& k) { k.down = true; }), 0, 32767, -1},
      {"pad 8", keys([](KeyboardSample& k) { k.pad8 = true; }), 2, -32767, -1},
      {"pad 6", keys([](KeyboardSample& k) { k.pad6 = true; }), 3, 32767, -1},
      {"Shift+Space", keys([](KeyboardSample& k) { k.space = k.shift = true; }), 18, 1, -1},
      {"Space alone", keys([](KeyboardSample& k) { k.space = true; }), 18, 0, -1},
  };
  for (const Case& c : cases) {
    const InputSnapshot s = FromKeys(c.keys);
    EXPECT_EQ(s.values[c.index], c.value) << c.name;
    if (c.otherIndex >= 0) {
      EXPECT_EQ(s.values[c.otherIndex], 0) << c.name;
    }
    // keyboardUsed follows whether the tested slot is nonzero, so Space alone does not count as
    // keyboard use.
    EXPECT_EQ(s.keyboardUsed, c.value != 0) << c.name;
    EXPECT_EQ(s.padUsed, 0) << c.name;
  }
}

// Two held directions give ±23170, 32767 divided by √2 rounded, so the diagonal is no longer than
// a straight push. Stick 2 (numpad 8 and 6) keeps ±32767 on both axes.
TEST(InputSnapshot, DiagonalKeysAreBroughtOntoTheUnitCircle) {
  KeyboardSample k;
  k.up = k.right = true;
  InputSnapshot s = FromKeys(k);
  EXPECT_EQ(s.values[kStick1Vertical], -23170);
  EXPECT_EQ(s.values[kStick1Horizontal], 23170);
  k = {};
  k.down = k.left = true;
  s = FromKeys(k);
  EXPECT_EQ(s.values[kStick1Vertical], 23170);
  EXPECT_EQ(s.values[kStick1Horizontal], -23170);
  // A single direction stays at full deflection; stick 2 is never normalised.
  k = {};
  k.left = true;
  k.pad8 = k.pad6 = true;
  s = FromKeys(k);
  EXPECT_EQ(s.values[kStick1Horizontal], -32767);
  EXPECT_EQ(s.values[kStick1Vertical], 0);
  EXPECT_EQ(s.values[kStick2Vertical], -32767);
  EXPECT_EQ(s.values[kStick2Horizontal], 32767);
}

// A joystick reporting every axis and a hat. Controller below sets only the kind and keeps
// PadReading's other defaults.
PadReading Joystick() {
  PadReading p;
  p.kind = PadKind::Joystick;
  for (bool& has : p.hasAxis) has = true;
  p.hasHat = true;
  return p;
}

PadReading Controller() {
  PadReading p;
  p.kind = PadKind::Controller;
  return p;
}

// Hat diagonals give the same ±23170 as keyboard diagonals; a hat of 0 leaves stick 1 at rest and
// padUsed false.
TEST(InputSnapshot, HatDirections) {
  struct Case {
    int hat;
    int vertical, horizontal;  // before normalisation
  } cases[] = {
      {platform::kHatUp, -32767, 0},
      {platform::kHatUp | platform::kHatRight, -23170, 23170},
      {platform::kHatRight, 0, 32767},
      {platform::kHatDown | platform::kHatRight, 23170, 23170},
      {platform::kHatDown, 32767, 0},
      {platform::kHatDown | platform::kHatLeft, 23170, -23170},
      {platform::kHatLeft, 0, -32767},
      {platform::kHatUp | platform::kHatLeft, -23170, -23170},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    PadReading pad = Joystick();
    pad.hat = c.hat;
    const InputSnapshot s = BuildSnapshot({}, &pad, C_PadConfig{}, 0);
    EXPECT_EQ(s.values[kStick1Vertical], c.vertical) << "hat " << c.hat;
    EXPECT_EQ(s.values[kStick1Horizontal], c.horizontal) << "hat " << c.hat;
    EXPECT_EQ(s.padUsed, c.hat != 0) << "hat " << c.hat;
  }
  // The controller's directional pad gives the same directions.
  PadReading dpad = Controller();
  dpad.dpadDown = dpad.dpadLeft = true;
  const InputSnapshot s = BuildSnapshot({}, &dpad, C_PadConfig{}, 0);
  EXPECT_EQ(s.values[kStick1Vertical], 23170);
  EXPECT_EQ(s.values[kStick1Horizontal], -23170);
}

// Dead zones in the table: joystick axes ignore a magnitude of 64 and pass 65 through, the
// controller's left stick ignores up to 7849, and its right stick up to 8689. Values past a zone
// come through unchanged, not rescaled (7850 stays 7850). Joystick axes 0 and 1 feed stick 1
// horizontal and vertical; axes 2 and 3 feed stick 2 horizontal and vertical.
TEST(InputSnapshot, DeadZones) {
  struct Case {
    const char* name;
    PadReading pad;
    int index;
    int expected;
  };
  auto joystickAxis = [](int axis, int value) {
    PadReading p = Joystick();
    p.axes[axis] = value;
    return p;
  };
  auto left = [](int x, int y) {
    PadReading p = Controller();
    p.leftX = x;
    p.leftY = y;
    return p;
  };
  auto right = [](int x, int y) {
    PadReading p = Controller();
    p.rightX = x;
    p.rightY = y;
    return p;
  };
  const Case cases[] = {
      {"joystick Y 64", joystickAxis(1, 64), kStick1Vertical, 0},
      {"joystick Y -64", joystickAxis(1, -64), kStick1Vertical, 0},
      {"joystick Y 65", joystickAxis(1, 65), kStick1Vertical, 65},
      {"joystick X -65", joystickAxis(0, -65), kStick1Horizontal, -65},
      {"joystick Rz 64", joystickAxis(3, 64), kStick2Vertical, 0},
      {"joystick Rz 500", joystickAxis(3, 500), kStick2Vertical, 500},
      {"joystick Z -500", joystickAxis(2, -500), kStick2Horizontal, -500},
      {"left 7849", left(7849, 0), kStick1Horizontal, 0},
      {"left -7849", left(0, -7849), kStick1Vertical, 0},
      {"left 7850", left(7850, 0), kStick1Horizontal, 7850},
      // Y grows downwards already: pushing the stick up reads negative.
      {"left up", left(0, -20000), kStick1Vertical, -20000},
      {"right 8689", right(0, 8689), kStick2Vertical, 0},
      {"right 8690", right(0, 8690), kStick2Vertical, 8690},
      {"right -9000", right(-9000, 0), kStick2Horizontal, -9000},
  };
  for (const Case& c : cases) {
    const InputSnapshot s = BuildSnapshot({}, &c.pad, C_PadConfig{}, 0);
    EXPECT_EQ(s.values[c.index], c.expected) << c.name;
  }
}

// The controller's left stick keeps 30000 on both axes. The same joystick values come out as
// 21213, which is 30000 divided by √2.
TEST(InputSnapshot, TheLeftStickIsNotNormalisedTheJoystickIs) {
  PadReading pad = Controller();
  pad.leftX = 30000;
  pad.leftY = 30000;
  InputSnapshot s = BuildSnapshot({}, &pad, C_PadConfig{}, 0);
  EXPECT_EQ(s.values[kStick1Vertical], 30000);
  EXPECT_EQ(s.values[kStick1Horizontal], 30000);
  PadReading joy = Joystick();
  joy.axes[0] = joy.axes[1] = 30000;
  s = BuildSnapshot({}, &joy, C_PadConfig{}, 0);
  EXPECT_EQ(s.values[kStick1Vertical], 21213);
  EXPECT_EQ(s.values[kStick1Horizontal], 21213);
}

// Assign(logical, physical) swaps with whoever held that physical button, so the map stays a
// one-to-one pairing over the 12 buttons. Assign(5, 3) swaps 5 and 3; Assign(0, 3) then gives 3 to
// logical 0 and 0's old physical 0 to logical 5. The loop checks that LogicalOf undoes PhysicalOf
// for every button.
TEST(PadConfig, AssigningAButtonSwapsWithItsHolder) {
  C_PadConfig config;
  // Logical 5 holds physical 3 after a first assignment.
  ASSERT_TRUE(config.Assign(5, 3));
  EXPECT_EQ(config.PhysicalOf(5), 3);
  EXPECT_EQ(config.PhysicalOf(3), 5);
  // Giving physical 3 to logical 0: logical 5 takes what 0 had (0).
  ASSERT_TRUE(config.Assign(0, 3));
  EXPECT_EQ(config.PhysicalOf(0), 3);
  EXPECT_EQ(config.PhysicalOf(5), 0);
  for (int logical = 0; logical < kLogicalButtons; ++logical)
    EXPECT_EQ(config.LogicalOf(config.PhysicalOf(logical)), logical) << logical;
  // Out of range changes nothing.
  const auto before = config.map();
  EXPECT_FALSE(config.Assign(12, 0));
  EXPECT_FALSE(config.Assign(-1, 0));
  EXPECT_FALSE(config.Assign(0, 12));
  EXPECT_EQ(config.map(), before);
  // Lookups outside 0..11 return -1.
  EXPECT_EQ(config.PhysicalOf(12), -1);
  EXPECT_EQ(config.LogicalOf(-1), -1);
}

// SetMap accepts only a permutation of 0..11. A repeated value or 12 is refused, and the
// previously set map stays in place.
TEST(PadConfig, AWholeMapIsTakenOnlyWhenItNamesEveryButtonOnce) {
  C_PadConfig config;
  const std::array<int, 12> swapped = {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  ASSERT_TRUE(config.SetMap(swapped));
  EXPECT_EQ(config.PhysicalOf(0), 1);
  EXPECT_EQ(config.LogicalOf(1), 0);
  EXPECT_EQ(config.LogicalOf(0), 1);
  auto twice = swapped;
  twice[2] = 1;
  EXPECT_FALSE(config.SetMap(twice));
  auto outside = swapped;
  outside[2] = 12;
  EXPECT_FALSE(config.SetMap(outside));
  EXPECT_EQ(config.map(), swapped);
}

TEST(PadConfig, MappedButtonsPressTheirLogicalButtons) {
  C_PadConfig config;
  // Assign swaps, so the logical buttons 0 and 2 trade physical buttons 0 and 2.
  config.Assign(2, 0);  // physical 0 now presses logical 2; physical 2 presses logical 0
  PadReading pad = Joystick();
  pad.buttons[0] = true;
  InputSnapshot s = BuildSnapshot({}, &pad, config, 0);
  EXPECT_TRUE(ButtonPressed(s, 2));
  EXPECT_FALSE(ButtonPressed(s, 0));
  // Slot 8 holds logical button 2, the one physical 0 now presses.
  EXPECT_EQ(s.values[8], 1);
  EXPECT_TRUE(s.padUsed);
  // Buttons 4-9 land in slots 12-17; the controller's triggers count beyond 30.
  PadReading c = Controller();
  // A trigger counts as a press only above 30, so the left trigger at 31 presses button 6 and the
  // right trigger at 30 leaves button 7 up.
  c.leftTrigger = 31;
  c.rightTrigger = 30;
  c.buttons[9] = true;
  s = BuildSnapshot({}, &c, C_PadConfig{}, 0);
  EXPECT_EQ(s.values[SnapshotIndexOfButton(6)], 1);
  EXPECT_EQ(s.values[SnapshotIndexOfButton(7)], 0);
  EXPECT_EQ(s.values[17], 1);
}

// SetReversal stores -1 for a negative value (-5 becomes -1) and 1 for 0, and refuses a stick
// index of 2. With the two reversals set, stick 2 horizontal and stick 1 vertical come out negated
// while stick 1 horizontal keeps its sign.
TEST(PadConfig, ReversalFlipsEachAxis) {
  C_PadConfig config;
  ASSERT_TRUE(config.SetReversal(0, 0, -5));
  ASSERT_TRUE(config.SetReversal(1, 1, -1));
  EXPECT_EQ(config.Reversal(0, 0), -1);
  EXPECT_EQ(config.Reversal(0, 1), 1);
  EXPECT_FALSE(config.SetReversal(2, 0, -1));
  PadReading joy = Joystick();
  joy.axes[1] = 1000;   // stick 1 vertical
  joy.axes[0] = 2000;   // stick 1 horizontal
  joy.axes[2] = 3000;   // stick 2 horizontal
  InputSnapshot s = BuildSnapshot({}, &joy, config, 0);
  EXPECT_EQ(s.values[kStick2Horizontal], -3000);
  // Stick 1 is normalised afterwards, which keeps the signs.
  EXPECT_LT(s.values[kStick1Vertical], 0);
  EXPECT_GT(s.values[kStick1Horizontal], 0);
  PadReading c = Controller();
  c.leftY = 10000;
  s = BuildSnapshot({}, &c, config, 0);
  EXPECT_EQ(s.values[kStick1Vertical], -10000);
  ASSERT_TRUE(config.SetReversal(0, 0, 0));
  EXPECT_EQ(config.Reversal(0, 0), 1);
}

// Enter counts as one press per hold. Repeats without a release add nothing, a release followed by
// a press counts again, and EndFrame clears both Enter and Tab.
TEST(MessageInput, EnterAndTabGiveOnePressPerHold) {
  C_MessageInput m;
  m.OnKey(true, platform::vk::kReturn);
  EXPECT_TRUE(m.enterPressed);
  m.EndFrame();
  // Auto-repeat while held: no new press.
  m.OnKey(true, platform::vk::kReturn);
  m.OnKey(true, platform::vk::kReturn);
  EXPECT_FALSE(m.enterPressed);
  m.OnKey(false, platform::vk::kReturn);
  m.OnKey(true, platform::vk::kReturn);
  EXPECT_TRUE(m.enterPressed);
  m.OnKey(true, platform::vk::kTab);
  EXPECT_TRUE(m.tabPressed);
  m.EndFrame();
  EXPECT_FALSE(m.enterPressed);
  EXPECT_FALSE(m.tabPressed);
}

// OnButton takes the up or down state, the button, the click count and the position. A left press
// sets the click, the held flag and the position; the release clears only the held flag; EndFrame
// clears the message bits.
TEST(MessageInput, ButtonsDoubleClicksAndWheel) {
  C_MessageInput m;
  m.OnButton(true, platform::kButtonLeft, 1, -10, 20);
  EXPECT_TRUE(m.leftClicked());
  EXPECT_TRUE(m.leftHeld);
  EXPECT_EQ(m.x, -10);
  m.OnButton(false, platform::kButtonLeft, 1, -10, 20);
  EXPECT_FALSE(m.leftHeld);
  m.EndFrame();
  EXPECT_EQ(m.bits, 0u);
  // With the double-click mode on, a double click is its own message.
  m.OnButton(true, platform::kButtonLeft, 2, 0, 0);
  // In double-click mode a second click sets only kLeftDouble, not a plain click; with the mode
  // off, the same event is a normal click.
  EXPECT_EQ(m.bits, unsigned{C_MessageInput::kLeftDouble});
  EXPECT_TRUE(m.leftDoubleClick);
  m.EndFrame();
  m.doubleClickMode = false;
  m.OnButton(true, platform::kButtonLeft, 2, 0, 0);
  EXPECT_TRUE(m.leftClicked());
  EXPECT_FALSE(m.leftDoubleClick);
  // A right double click is always a press.
  m.OnButton(true, platform::kButtonRight, 2, 0, 0);
  EXPECT_TRUE(m.rightClicked());
  m.OnWheel(-2, 5, 6);
  EXPECT_EQ(m.wheelSteps, -2);
  EXPECT_TRUE(m.bits & C_MessageInput::kWheel);
  m.EndFrame();
  // EndFrame resets the wheel steps, so a turn is reported in one frame only.
  EXPECT_EQ(m.wheelSteps, 0);
  // A release the window never saw.
  m.ReleaseMissedButtons(false, false);
  EXPECT_FALSE(m.leftHeld);
  EXPECT_FALSE(m.rightHeld);
}

// Page Up turns the wheel +1 and Page Down -1 on the press only; EndFrame returns the steps to 0.
TEST(MessageInput, PageKeysTurnTheWheelOneStep) {
  C_MessageInput m;
  m.OnKey(true, platform::vk::kPrior);
  EXPECT_EQ(m.wheelSteps, 1);
  EXPECT_TRUE(m.bits & C_MessageInput::kWheel);
  m.OnKey(false, platform::vk::kPrior);
  EXPECT_EQ(m.wheelSteps, 1) << "the release turns nothing";
  m.EndFrame();
  m.OnKey(true, platform::vk::kNext);
  EXPECT_EQ(m.wheelSteps, -1);
  m.EndFrame();
  EXPECT_EQ(m.wheelSteps, 0);
}

// The Lua functions, run as a script would call them.
class PadFunctionsTest : public ::testing::Test {
 protected:
  // Installs this fixture's input state and flag store, binds them to the Lua main state, and
  // registers the input functions so scripts can call them by name.
  void SetUp() override {
    SetInput(&input_);
    stage_.flags = &flags_;
    script::BindStageContext(host_.mainState(), &stage_);
    script::LuaApi api;
    input::registerLuaFunctions(api);
    api.RegisterScriptFunctions(host_.mainState());
  }
  // Clears the installed input so nothing keeps pointing at this fixture after it is destroyed.
  void TearDown() override { SetInput(nullptr); }
  // Runs "return <expression>" with one result. On a load or call error it reports the Lua message
  // and returns -999, so the caller's comparison fails too; each path pops what it left on the
  // stack.
  double Eval(const std::string& expression) {
    lua_State* L = host_.mainState();
    const std::string chunk = "return " + expression;
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
      ADD_FAILURE() << lua_tostring(L, -1);
      lua_pop(L, 1);
      return -999;
    }
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
  }
  bool Fails(const std::string& statement) {
    lua_State* L = host_.mainState();
    const bool failed = luaL_loadstring(L, statement.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0;
    // Empties the stack whether or not the statement failed, dropping any error message.
    lua_settop(L, 0);
    return failed;
  }
  C_InputState input_;
  script::C_FlagStore flags_;
  script::StageContext stage_;
  script::C_LuaHost host_;
};

// The Conf functions read the logical-to-physical map and the Base functions its inverse. After
// the two sets, Conf(0) = 3, Conf(5) = 0, Base(3) = 0 and Base(0) = 5.
TEST_F(PadFunctionsTest, ButtonMapFunctionsKeepBothMapsAndStoreTheFlags) {
  EXPECT_EQ(Eval("ScGetKeyPadBtnConfData(4)"), 4);
  EXPECT_EQ(Eval("ScSetKeyPadBtnConfData(5, 3)"), 0);
  EXPECT_EQ(Eval("ScSetKeyPadBtnConfData(0, 3)"), 0);
  EXPECT_EQ(Eval("ScGetKeyPadBtnConfData(0)"), 3);
  EXPECT_EQ(Eval("ScGetKeyPadBtnConfData(5)"), 0);
  EXPECT_EQ(Eval("ScGetKeyPadBtnBaseData(3)"), 0);
  EXPECT_EQ(Eval("ScGetKeyPadBtnBaseData(0)"), 5);
  EXPECT_EQ(Eval("ScGetKeyPadBtnConfData(12)"), -1);
  EXPECT_EQ(Eval("ScGetKeyPadBtnBaseData(-1)"), -1);
  // Entry i under the number i + 1, 1-based as the settings read it back.
  EXPECT_EQ(flags_.GetNumber(script::FlagKind::System, "S_ConfPadBtn1"), 4);
  EXPECT_EQ(flags_.GetNumber(script::FlagKind::System, "S_ConfPadBtn6"), 1);
  EXPECT_EQ(flags_.GetNumber(script::FlagKind::System, "S_ConfPadBtn12"), 12);
  const auto stored = save::ReadPadButtonMap(flags_);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, input_.pad.map());
  // Indices above 11 change nothing and store nothing new.
  flags_.Clear();
  EXPECT_EQ(Eval("ScSetKeyPadBtnConfData(12, 0)"), 0);
  EXPECT_EQ(Eval("ScSetKeyPadBtnConfData(-3, 0)"), 0);
  EXPECT_FALSE(flags_.HasNumber(script::FlagKind::System, "S_ConfPadBtn1"));
  EXPECT_EQ(Eval("ScGetKeyPadBtnConfData(0)"), 3);
}

TEST_F(PadFunctionsTest, StickReversalFunctionsStoreTheirFlags) {
  EXPECT_EQ(Eval("ScGetKeyPadStickRevConfData(1, 0)"), 1);
  EXPECT_EQ(Eval("ScSetKeyPadStickRevConfData(1, 0, -1)"), 0);
  EXPECT_EQ(Eval("ScGetKeyPadStickRevConfData(1, 0)"), -1);
  EXPECT_EQ(flags_.GetNumber(script::FlagKind::System, "S_ConfPadRev_UD_R"), -1);
  EXPECT_EQ(Eval("ScSetKeyPadStickRevConfData(0, 1, 7)"), 0);
  EXPECT_EQ(flags_.GetNumber(script::FlagKind::System, "S_ConfPadRev_LR_L"), 1);
  EXPECT_EQ(input_.pad.Reversal(1, 0), -1);
}

// A call with too few arguments raises a Lua error. Arguments are counted back from the last one,
// so a leading extra is ignored and Conf('ignored', 2) reads entry 2.
TEST_F(PadFunctionsTest, MissingArgumentsRaiseInsteadOfReadingBelowTheFrame) {
  EXPECT_TRUE(Fails("ScSetKeyPadBtnConfData(1)"));
  EXPECT_TRUE(Fails("ScSetKeyPadStickRevConfData(0, 0)"));
  EXPECT_TRUE(Fails("ScOpenKeyPadConfDialog(0, 0, 0, 0, 1, 'x')"));
  // Extra leading arguments are ignored: arguments count from the last one.
  EXPECT_EQ(Eval("ScGetKeyPadBtnConfData('ignored', 2)"), 2);
}

TEST_F(PadFunctionsTest, TheDialogOpensThroughItsHookUnlessTheExitDialogIsOpen) {
  struct Hook : PadDialogHook {
    bool exitOpen = false;
    int opened = -1;
    std::string message;
    bool exitDialogOpen() const override { return exitOpen; }
    void OpenPadAssignDialog(int logical, std::string_view m, std::string_view) override {
      opened = logical;
      message = m;
    }
  } hook;
  // Without a dialog hook the call opens nothing; it returns 0 either way.
  EXPECT_EQ(Eval("ScOpenKeyPadConfDialog(0, 0, 0, 0, 4, 'press', '')"), 0);  // no dialog module: refused
  stage_.padDialog = &hook;
  hook.exitOpen = true;
  EXPECT_EQ(Eval("ScOpenKeyPadConfDialog(0, 0, 0, 0, 4, 'press', '')"), 0);
  EXPECT_EQ(hook.opened, -1);
  hook.exitOpen = false;
  // The fifth argument is the logical button and the sixth the message passed to the hook.
  EXPECT_EQ(Eval("ScOpenKeyPadConfDialog(0, 0, 0, 0, 4, 'press', '')"), 0);
  EXPECT_EQ(hook.opened, 4);
  EXPECT_EQ(hook.message, "press");
  // Cleared because the hook is a local that ends with this test.
  stage_.padDialog = nullptr;
}

}  // namespace
}  // namespace serenade::app
