#pragma once
// Input as the game sees it: the 80-byte snapshot of sticks and logical
// buttons sampled once per frame from the keyboard and one pad, the pad's
// button map and stick reversal, and the per-frame mouse and key messages.
//
// Everything is sampled and read on the main thread (the host's input
// state must be read there anyway), so the snapshot needs no hand-over
// between threads.
#include <array>
#include <cstdint>
#include <memory>

#include "platform/input_pad.h"

namespace serenade::app {

struct InputSnapshot {
  static constexpr int kValues = 19;
  std::int32_t values[kValues] = {};
  std::uint8_t keyboardUsed = 0;
  std::uint8_t padUsed = 0;
  std::uint8_t reserved[2] = {};
};
static_assert(sizeof(InputSnapshot) == 80, "the snapshot is 80 bytes");

enum SnapshotIndex : int {
  kStick1Vertical = 0,
  kStick1Horizontal = 1,
  kStick2Vertical = 2,
  kStick2Horizontal = 3,
  kExtraButton = 18,
};
inline constexpr std::int32_t kFullDeflection = 32767;
inline constexpr int kLogicalButtons = 12;

// Where logical button 0..11 sits in the snapshot (-1 outside 0..11).
int SnapshotIndexOfButton(int logical);
bool ButtonPressed(const InputSnapshot& snapshot, int logical);

// The pad's button map (logical -> physical, with its inverse) and the four
// stick reversal factors.
class C_PadConfig {
 public:
  C_PadConfig() { Reset(); }
  // Identity map, no reversal.
  void Reset();
  // The physical button of a logical one; -1 outside 0..11.
  int PhysicalOf(int logical) const;
  // The logical button of a physical one; -1 when none.
  int LogicalOf(int physical) const;
  // Gives `physical` to `logical`; the logical button that held it takes
  // the one given up. False (nothing changed) for an index outside 0..11.
  bool Assign(int logical, int physical);
  // Takes a whole map (0-based physical button per logical button) and
  // rebuilds the inverse; refused (false, nothing changed) unless it names
  // every button once.
  bool SetMap(const std::array<int, kLogicalButtons>& physicalOfLogical);
  const std::array<int, kLogicalButtons>& map() const { return map_; }

  // stick 0 first / 1 second, axis 0 vertical / 1 horizontal.
  int Reversal(int stick, int axis) const;
  // The factor becomes -1 for a negative value, +1 otherwise. False for an
  // index outside the four.
  bool SetReversal(int stick, int axis, int value);

 private:
  std::array<int, kLogicalButtons> map_{};
  std::array<int, kLogicalButtons> inverse_{};
  std::array<int, 4> reversal_{};
};

// The keys the snapshot reads.
struct KeyboardSample {
  bool up = false, down = false, left = false, right = false;
  bool pad8 = false, pad2 = false, pad4 = false, pad6 = false;
  bool z = false, x = false, c = false, v = false;
  bool a = false, d = false, q = false, e = false, w = false, s = false;
  bool space = false, shift = false;
};

// Who answers "is this key held now": the host's keyboard, or the
// automation's scripted keys.
class KeyStateSource {
 public:
  virtual ~KeyStateSource() = default;
  virtual bool IsDown(int virtualKey) const = 0;
};
KeyboardSample SampleKeyboard(const KeyStateSource& keys);

// Pad dead zones: the raw joystick's, and the standard ones of the
// controller layout's sticks.
inline constexpr int kJoystickDeadZone = 64;
inline constexpr int kLeftStickDeadZone = 7849;
inline constexpr int kRightStickDeadZone = 8689;
inline constexpr int kTriggerThreshold = 30;

// One sample: keyboard, then the pad (when given), then stick 1 brought
// onto the unit circle unless the controller's left stick gave it.
InputSnapshot BuildSnapshot(const KeyboardSample& keys, const platform::PadReading* pad, const C_PadConfig& config,
                            int padType);

// The stick-1 normalisation alone (diagonals from keys or a hat do not
// exceed full deflection).
void NormaliseStick1(InputSnapshot* snapshot);

// Mouse and key messages of the frame, in screen pixels from the screen
// centre.
class C_MessageInput {
 public:
  enum Bit : unsigned {
    kLeftDown = 1u << 0, kLeftUp = 1u << 1, kLeftDouble = 1u << 2,
    kRightDown = 1u << 3, kRightUp = 1u << 4, kRightDouble = 1u << 5,
    kMiddleDown = 1u << 6, kMiddleUp = 1u << 7, kWheel = 1u << 9,
  };
  // button: 0 left, 1 right, 2 middle; a double click has an even count.
  void OnButton(bool down, int button, int clicks, int x, int y);
  void OnWheel(int steps, int x, int y);
  void OnKey(bool down, int virtualKey);
  // Clears the one-frame flags (bits, wheel, double click, one-shot keys).
  void EndFrame();
  // The poller saw a button up that never reached the window.
  void ReleaseMissedButtons(bool leftDown, bool rightDown);

  unsigned bits = 0;
  bool leftHeld = false, rightHeld = false;
  bool leftDoubleClick = false;
  int wheelSteps = 0;
  int x = 0, y = 0;
  bool doubleClickMode = true;
  bool enterPressed = false, tabPressed = false;
  // Some key went down this frame (a movie that may be skipped ends).
  bool keyPressed = false;
  // A digit key (row or numeric pad) typed this frame, -1 none; Backspace.
  int typedDigit = -1;
  bool erasePressed = false;

  bool leftClicked() const { return (bits & kLeftDown) != 0; }
  bool rightClicked() const { return (bits & kRightDown) != 0; }

 private:
  bool enterArmed_ = true, tabArmed_ = true;
};

// The pointer as the sampler keeps it: now and at the previous sample.
struct PointerPosition {
  int x = 0, y = 0;
  int previousX = 0, previousY = 0;
};

// Everything input of the running program.
struct C_InputState {
  InputSnapshot snapshot;
  InputSnapshot previous;
  C_MessageInput messages;
  PointerPosition pointer;
  C_PadConfig pad;
};

// The process-wide input state (the program's; tests install their own).
C_InputState& Input();
void SetInput(C_InputState* input);

}  // namespace serenade::app
