#pragma once
// One game pad, read each frame: through the host's game-controller layer
// when it knows the pad (a standard layout with two sticks, a directional
// pad and triggers), else as a raw joystick (axes, a hat and buttons).
// Pads are looked for once, at start; there is no hot-plugging.
#include <memory>
#include <string>

namespace serenade::platform {

enum class PadKind { None, Joystick, Controller };

// Hat directions as bits.
enum HatBits : int { kHatUp = 1, kHatRight = 2, kHatDown = 4, kHatLeft = 8 };

struct PadReading {
  PadKind kind = PadKind::None;
  // Controller layout. Sticks -32768..32767 with Y growing downwards (the
  // host already reports it so); triggers 0..255.
  int leftX = 0, leftY = 0, rightX = 0, rightY = 0;
  int leftTrigger = 0, rightTrigger = 0;
  bool dpadUp = false, dpadDown = false, dpadLeft = false, dpadRight = false;
  // Raw joystick: axes 0..5 are X, Y, Z, Rz (R), U, V as the device orders
  // them, -32768..32767.
  static constexpr int kAxes = 6;
  int axes[kAxes] = {};
  bool hasAxis[kAxes] = {};
  bool hasHat = false;
  int hat = 0;  // HatBits; 0 centred
  // Physical buttons 0..9. For a controller: A, B, X, Y, left shoulder,
  // right shoulder, left trigger, right trigger, left stick, right stick
  // (the triggers are left to the reader's threshold and read false here).
  bool buttons[10] = {};
};

class PadDevice {
 public:
  // The first pad attached, or null when there is none (`description`
  // names what was found).
  static std::unique_ptr<PadDevice> OpenFirst(std::string* description);
  ~PadDevice();
  PadDevice(const PadDevice&) = delete;
  PadDevice& operator=(const PadDevice&) = delete;

  PadKind kind() const { return controller_ ? PadKind::Controller : PadKind::Joystick; }
  // False when the pad could not be read (unplugged): the reading is empty.
  bool Read(PadReading* out);

 private:
  PadDevice(void* controller, void* joystick) : controller_(controller), joystick_(joystick) {}
  void* controller_;
  void* joystick_;
};

}  // namespace serenade::platform
