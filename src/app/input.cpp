/*
 * Turns the keyboard and one pad into the per-frame InputSnapshot, keeps the pad's
 * logical-to-physical button map and stick reversal, and collects the window's mouse and key
 * messages. BuildSnapshot writes the keyboard values first. ApplyController or ApplyJoystick then
 * overwrites the sticks and sets buttons through C_PadConfig (physical button, then logical
 * button, then snapshot slot), and stick 1 is normalised unless the controller's left stick
 * supplied it. C_MessageInput gathers a frame's events through OnButton, OnWheel and OnKey, and
 * EndFrame must follow the frame's reads, since it clears the one-frame flags while held state and
 * position carry over. All of it is reached through the C_InputState that Input() returns.
 */
#include "app/input.h"

#include <cmath>
#include <cstdlib>

#include "platform/events.h"

namespace serenade::app {
namespace {

C_InputState g_defaultInput;
// Input() reads through this pointer, and SetInput(nullptr) points it back at g_defaultInput, so
// it is never null.
C_InputState* g_input = &g_defaultInput;

using platform::PadReading;

// One axis from a key pair: the first key wins when both are held.
std::int32_t Pair(bool negative, bool positive) {
  if (negative) return -kFullDeflection;
  if (positive) return kFullDeflection;
  return 0;
}

// Writes both stick-1 axes, zeros included, so a pressed hat replaces whatever the keyboard put on
// stick 1. Down overrides up and right overrides left before the opposite-bit check clears them.
void HatToStick1(int hat, int up, int down, int left, int right, InputSnapshot* s) {
  int v = 0, h = 0;
  if (hat & platform::kHatUp) v = up;
  if (hat & platform::kHatDown) v = down;
  if (hat & platform::kHatLeft) h = left;
  if (hat & platform::kHatRight) h = right;
  // Opposite bits at once are no direction the hat can report.
  if ((hat & (platform::kHatUp | platform::kHatDown)) == (platform::kHatUp | platform::kHatDown)) v = 0;
  if ((hat & (platform::kHatLeft | platform::kHatRight)) == (platform::kHatLeft | platform::kHatRight)) h = 0;
  s->values[kStick1Vertical] = v;
  s->values[kStick1Horizontal] = h;
}

// A physical button outside 0..11 maps to logical -1 and then slot -1, which is ignored. Otherwise
// the slot becomes 1, replacing any keyboard value there, e.g. -32767 from A.
void PressPhysical(const C_PadConfig& config, int physical, InputSnapshot* s) {
  const int index = SnapshotIndexOfButton(config.LogicalOf(physical));
  if (index >= 0) s->values[index] = 1;
}

// A missing axis reads 0, and only values beyond ±64 replace the keyboard's. Each is multiplied by
// its reversal factor. Returns false, so BuildSnapshot always normalises stick 1 after a joystick.
bool ApplyJoystick(const PadReading& pad, const C_PadConfig& config, int padType, InputSnapshot* s) {
  if (pad.hasHat && pad.hat)
    HatToStick1(pad.hat, -kFullDeflection, kFullDeflection, -kFullDeflection, kFullDeflection, s);
  auto axis = [&](int i) { return pad.hasAxis[i] ? pad.axes[i] : 0; };
  auto beyond = [](int value) { return std::abs(value) > kJoystickDeadZone; };
  if (beyond(axis(1))) s->values[kStick1Vertical] = axis(1) * config.Reversal(0, 0);
  if (beyond(axis(0))) s->values[kStick1Horizontal] = axis(0) * config.Reversal(0, 1);
  // Stick 2: Rz and Z on the usual layout, R and U on the other.
  const int vertical = 3, horizontal = padType == 0 ? 2 : 4;
  if (beyond(axis(vertical))) s->values[kStick2Vertical] = axis(vertical) * config.Reversal(1, 0);
  if (beyond(axis(horizontal))) s->values[kStick2Horizontal] = axis(horizontal) * config.Reversal(1, 1);
  // Only physical buttons 0..9 are read, so physical 10 and 11 can be mapped but a joystick never
  // presses them.
  for (int b = 0; b < 10; ++b)
    if (pad.buttons[b]) PressPhysical(config, b, s);
  return false;
}

// Returns whether the left stick gave stick 1 (then it is not normalised).
bool ApplyController(const PadReading& pad, const C_PadConfig& config, InputSnapshot* s) {
  int hat = 0;
  if (pad.dpadUp) hat |= platform::kHatUp;
  if (pad.dpadDown) hat |= platform::kHatDown;
  if (pad.dpadLeft) hat |= platform::kHatLeft;
  if (pad.dpadRight) hat |= platform::kHatRight;
  if (hat) HatToStick1(hat, -kFullDeflection, kFullDeflection, -kFullDeflection, kFullDeflection, s);
  bool leftGave = false;
  // The host reports Y growing downwards already, which is the engine's
  // direction: no sign change here.
  if (std::abs(pad.leftX) > kLeftStickDeadZone || std::abs(pad.leftY) > kLeftStickDeadZone) {
    // Either axis past the dead zone writes both, so a stick pushed only sideways also sets the
    // vertical to its small raw value. For example, leftX 20000 and leftY 300 give vertical 300.
    s->values[kStick1Vertical] = pad.leftY * config.Reversal(0, 0);
    s->values[kStick1Horizontal] = pad.leftX * config.Reversal(0, 1);
    leftGave = true;
  }
  // The same holds for the right stick with its own dead zone; stick 2 is never normalised.
  if (std::abs(pad.rightX) > kRightStickDeadZone || std::abs(pad.rightY) > kRightStickDeadZone) {
    s->values[kStick2Vertical] = pad.rightY * config.Reversal(1, 0);
    s->values[kStick2Horizontal] = pad.rightX * config.Reversal(1, 1);
  }
  bool pressed[10];
  for (int b = 0; b < 10; ++b) pressed[b] = pad.buttons[b];
  // Physical 6 and 7 come from the analog triggers (above 30), replacing whatever buttons[6] and
  // [7] reported.
  pressed[6] = pad.leftTrigger > kTriggerThreshold;
  pressed[7] = pad.rightTrigger > kTriggerThreshold;
  for (int b = 0; b < 10; ++b)
    if (pressed[b]) PressPhysical(config, b, s);
  return leftGave;
}

}  // namespace

// Logical 0..3 go to slots 6..9, logical 4..9 go to slots 12..17, and 10 and 11 keep their own
// numbers. For example, logical 5 gives 12 + 1 = 13. Stick slots 0..3 and slot 18 are never
// returned.
int SnapshotIndexOfButton(int logical) {
  if (logical < 0 || logical >= kLogicalButtons) return -1;
  if (logical < 4) return 6 + logical;
  if (logical < 10) return 12 + (logical - 4);
  return logical;  // 10 and 11
}

// Slots 12..17 can hold ±32767 from the keyboard, so any nonzero value counts as pressed, whatever
// its sign.
bool ButtonPressed(const InputSnapshot& snapshot, int logical) {
  const int index = SnapshotIndexOfButton(logical);
  return index >= 0 && snapshot.values[index] != 0;
}

void C_PadConfig::Reset() {
  // The identity leaves map_ and inverse_ as inverse permutations of each other; Assign and SetMap
  // keep that.
  for (int i = 0; i < kLogicalButtons; ++i) map_[i] = inverse_[i] = i;
  reversal_.fill(1);
}

int C_PadConfig::PhysicalOf(int logical) const {
  return logical >= 0 && logical < kLogicalButtons ? map_[logical] : -1;
}

int C_PadConfig::LogicalOf(int physical) const {
  return physical >= 0 && physical < kLogicalButtons ? inverse_[physical] : -1;
}

// Swaps so the map stays a permutation. From identity, Assign(2, 5) gives logical 5 the physical 2
// that logical 2 gave up (map_[5]=2, inverse_[2]=5), then sets map_[2]=5 and inverse_[5]=2.
// Assigning a logical button its current physical one changes nothing.
bool C_PadConfig::Assign(int logical, int physical) {
  if (logical < 0 || logical >= kLogicalButtons || physical < 0 || physical >= kLogicalButtons) return false;
  const int givenUp = map_[logical];
  const int holder = inverse_[physical];
  map_[holder] = givenUp;
  inverse_[givenUp] = holder;
  map_[logical] = physical;
  inverse_[physical] = logical;
  return true;
}

// Builds the inverse in a local array and rejects a value outside 0..11 or a physical button named
// twice before touching map_ or inverse_, so a refused map leaves the old one whole.
bool C_PadConfig::SetMap(const std::array<int, kLogicalButtons>& physicalOfLogical) {
  std::array<int, kLogicalButtons> inverse;
  inverse.fill(-1);
  for (int i = 0; i < kLogicalButtons; ++i) {
    const int p = physicalOfLogical[static_cast<std::size_t>(i)];
    if (p < 0 || p >= kLogicalButtons || inverse[static_cast<std::size_t>(p)] >= 0) return false;
    inverse[static_cast<std::size_t>(p)] = i;
  }
  map_ = physicalOfLogical;
  inverse_ = inverse;
  return true;
}

int C_PadConfig::Reversal(int stick, int axis) const {
  // Out-of-range indices read as 1, meaning no reversal. Slots are stick * 2 + axis, so stick 1
  // horizontal is slot 3.
  if (stick < 0 || stick > 1 || axis < 0 || axis > 1) return 1;
  return reversal_[stick * 2 + axis];
}

bool C_PadConfig::SetReversal(int stick, int axis, int value) {
  if (stick < 0 || stick > 1 || axis < 0 || axis > 1) return false;
  reversal_[stick * 2 + axis] = value < 0 ? -1 : 1;
  return true;
}

KeyboardSample SampleKeyboard(const KeyStateSource& keys) {
  namespace vk = platform::vk;
  KeyboardSample k;
  k.up = keys.IsDown(vk::kUp);
  k.down = keys.IsDown(vk::kDown);
  k.left = keys.IsDown(vk::kLeft);
  k.right = keys.IsDown(vk::kRight);
  // Numeric-pad keys are addressed as offsets from numpad 0, and letters by their uppercase
  // character codes.
  k.pad8 = keys.IsDown(vk::kNumpad0 + 8);
  k.pad2 = keys.IsDown(vk::kNumpad0 + 2);
  k.pad4 = keys.IsDown(vk::kNumpad0 + 4);
  k.pad6 = keys.IsDown(vk::kNumpad0 + 6);
  k.z = keys.IsDown('Z');
  k.x = keys.IsDown('X');
  k.c = keys.IsDown('C');
  k.v = keys.IsDown('V');
  k.a = keys.IsDown('A');
  k.d = keys.IsDown('D');
  k.q = keys.IsDown('Q');
  k.e = keys.IsDown('E');
  k.w = keys.IsDown('W');
  k.s = keys.IsDown('S');
  k.space = keys.IsDown(vk::kSpace);
  k.shift = keys.IsDown(vk::kShift);
  return k;
}

// atan2 gives the direction, then each axis is scaled by its own magnitude. For up+right
// (v=-32767, h=32767), a = -π/4, so h = lround(0.7071·32767) = 23170 and v = -23170. Input on a
// single axis keeps full deflection, and all-zero input returns unchanged.
void NormaliseStick1(InputSnapshot* s) {
  const double v = s->values[kStick1Vertical], h = s->values[kStick1Horizontal];
  if (v == 0 && h == 0) return;
  const double a = std::atan2(v, h);
  s->values[kStick1Horizontal] = static_cast<std::int32_t>(std::lround(std::cos(a) * std::fabs(h)));
  s->values[kStick1Vertical] = static_cast<std::int32_t>(std::lround(std::sin(a) * std::fabs(v)));
}

InputSnapshot BuildSnapshot(const KeyboardSample& k, const PadReading* pad, const C_PadConfig& config, int padType) {
  InputSnapshot s;
  s.values[kStick1Vertical] = Pair(k.up, k.down);
  s.values[kStick1Horizontal] = Pair(k.left, k.right);
  s.values[kStick2Vertical] = Pair(k.pad8, k.pad2);
  s.values[kStick2Horizontal] = Pair(k.pad4, k.pad6);
  // Slots 6..9 are logical buttons 0..3 (Z, X, C, V). Slots 12..17 are logical 4..9 as three key
  // pairs in which A, Q and W block D, E and S. The keyboard never sets slots 10 and 11.
  s.values[6] = k.z;
  s.values[7] = k.x;
  s.values[8] = k.c;
  s.values[9] = k.v;
  s.values[12] = k.a ? -kFullDeflection : 0;
  s.values[13] = !k.a && k.d ? kFullDeflection : 0;
  s.values[14] = k.q ? kFullDeflection : 0;
  s.values[15] = !k.q && k.e ? kFullDeflection : 0;
  s.values[16] = k.w ? -kFullDeflection : 0;
  s.values[17] = !k.w && k.s ? kFullDeflection : 0;
  s.values[kExtraButton] = k.space && k.shift;
  // keyboardUsed is set when any slot is nonzero, stick slots included.
  for (std::int32_t v : s.values) s.keyboardUsed |= v != 0;

  bool leftStickGave = false;
  if (pad && pad->kind != platform::PadKind::None) {
    // padUsed compares against this copy, so a pad input that only repeats a keyboard value (same
    // slot, same value) does not count as pad use.
    InputSnapshot before = s;
    leftStickGave = pad->kind == platform::PadKind::Controller ? ApplyController(*pad, config, &s)
                                                               : ApplyJoystick(*pad, config, padType, &s);
    for (int i = 0; i < InputSnapshot::kValues; ++i) s.padUsed |= s.values[i] != before.values[i];
  }
  if (!leftStickGave) NormaliseStick1(&s);
  return s;
}

// Position updates on every button event. A down with an even click count of 2 or more is a double
// click; with doubleClickMode on, the left button then sets kLeftDouble instead of kLeftDown, so
// leftClicked() is false for that press.
void C_MessageInput::OnButton(bool down, int button, int clicks, int px, int py) {
  x = px;
  y = py;
  const bool dbl = down && clicks >= 2 && clicks % 2 == 0;
  if (button == platform::kButtonLeft) {
    if (!down) {
      bits |= kLeftUp;
      leftHeld = false;
    } else if (dbl && doubleClickMode) {
      bits |= kLeftDouble;
      leftHeld = true;
      leftDoubleClick = true;
    } else {
      bits |= kLeftDown;
      leftHeld = true;
    }
  } else if (button == platform::kButtonRight) {
    // A right double click always counts as a press.
    bits |= down ? kRightDown : kRightUp;
    rightHeld = down;
  } else if (button == platform::kButtonMiddle) {
    bits |= down ? kMiddleDown : kMiddleUp;
  }
}

// Overwrites rather than adds, so the last wheel event of a frame decides wheelSteps.
void C_MessageInput::OnWheel(int steps, int px, int py) {
  bits |= kWheel;
  x = px;
  y = py;
  wheelSteps = steps;
}

void C_MessageInput::OnKey(bool down, int virtualKey) {
  // Edge-triggered: a down fires only when armed, and only an up re-arms. Auto-repeat downs while
  // the key is held therefore set enterPressed or tabPressed only once.
  auto shot = [down](bool* pressed, bool* armed) {
    if (down) {
      if (*armed) *pressed = true;
      *armed = false;
    } else {
      *armed = true;
    }
  };
  // Any down sets keyPressed, auto-repeats included.
  if (down) keyPressed = true;
  if (virtualKey == platform::vk::kReturn) shot(&enterPressed, &enterArmed_);
  if (virtualKey == platform::vk::kTab) shot(&tabPressed, &tabArmed_);
  // Page Up and Page Down turn the wheel a step away from the player and
  // toward: the history and the grids also answer the keyboard.
  if (down && (virtualKey == platform::vk::kPrior || virtualKey == platform::vk::kNext)) {
    bits |= kWheel;
    wheelSteps = virtualKey == platform::vk::kPrior ? 1 : -1;
  }
  if (!down) return;
  // Row and numeric-pad digits both give 0..9; with several in one frame, the last one wins.
  if (virtualKey >= platform::vk::k0 && virtualKey <= platform::vk::k0 + 9) typedDigit = virtualKey - platform::vk::k0;
  if (virtualKey >= platform::vk::kNumpad0 && virtualKey <= platform::vk::kNumpad0 + 9)
    typedDigit = virtualKey - platform::vk::kNumpad0;
  if (virtualKey == platform::vk::kBack) erasePressed = true;
}

// leftHeld, rightHeld, x, y and the armed flags carry over to the next frame.
void C_MessageInput::EndFrame() {
  bits = 0;
  wheelSteps = 0;
  leftDoubleClick = false;
  enterPressed = tabPressed = false;
  keyPressed = false;
  typedDigit = -1;
  erasePressed = false;
}

// Only clears the held flags; no kLeftUp or kRightUp bit is raised.
void C_MessageInput::ReleaseMissedButtons(bool leftDown, bool rightDown) {
  if (!leftDown && leftHeld) leftHeld = false;
  if (!rightDown && rightHeld) rightHeld = false;
}

C_InputState& Input() { return *g_input; }
void SetInput(C_InputState* input) { g_input = input ? input : &g_defaultInput; }

}  // namespace serenade::app
