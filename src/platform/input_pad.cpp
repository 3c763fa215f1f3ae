/*
 * Opens one pad through SDL and reads it each frame. OpenFirst takes a reference on SDL's
 * game-controller subsystem and walks the joystick indices, keeping the first device that opens:
 * as a controller when SDL knows its layout, else as a raw joystick. The kept device holds that
 * reference until its destructor gives it back. Read fills a fresh PadReading from whichever of
 * the two handles is set.
 */
#include "platform/input_pad.h"

#include <SDL.h>

namespace serenade::platform {

std::unique_ptr<PadDevice> PadDevice::OpenFirst(std::string* description) {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    if (description) *description = SDL_GetError();
    return nullptr;
  }
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (SDL_IsGameController(i)) {
      // When the controller open fails, the same index is tried as a raw joystick below.
      if (SDL_GameController* c = SDL_GameControllerOpen(i)) {
        if (description) *description = std::string("controller ") + SDL_GameControllerName(c);
        return std::unique_ptr<PadDevice>(new PadDevice(c, nullptr));
      }
    }
    if (SDL_Joystick* j = SDL_JoystickOpen(i)) {
      // SDL_JoystickName may return null, which is shown as "?".
      if (description) *description = std::string("joystick ") + (SDL_JoystickName(j) ? SDL_JoystickName(j) : "?");
      return std::unique_ptr<PadDevice>(new PadDevice(nullptr, j));
    }
  }
  if (description) *description = "no pad";
  // Nothing was kept, so the subsystem reference taken above is given back here.
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  return nullptr;
}

PadDevice::~PadDevice() {
  if (controller_) SDL_GameControllerClose(static_cast<SDL_GameController*>(controller_));
  if (joystick_) SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick_));
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool PadDevice::Read(PadReading* out) {
  *out = PadReading{};
  if (controller_) {
    auto* c = static_cast<SDL_GameController*>(controller_);
    SDL_GameControllerUpdate();
    // An unplugged controller makes Read return false with the reading still empty.
    if (!SDL_GameControllerGetAttached(c)) return false;
    out->kind = PadKind::Controller;
    out->leftX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    out->leftY = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
    out->rightX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    out->rightY = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY);
    // Trigger axes run 0..32767 and are scaled to 0..255: 32767 gives 255, and 16384 gives 127 by
    // integer division.
    out->leftTrigger = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) * 255 / 32767;
    out->rightTrigger = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) * 255 / 32767;
    out->dpadUp = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP);
    out->dpadDown = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    out->dpadLeft = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    out->dpadRight = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    // Slots 6 and 7 are INVALID because controller triggers are axes in SDL, so those two buttons
    // always read false.
    static constexpr SDL_GameControllerButton kButtons[10] = {
        SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y,
        SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_INVALID,
        SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK};
    for (int i = 0; i < 10; ++i)
      out->buttons[i] = kButtons[i] != SDL_CONTROLLER_BUTTON_INVALID && SDL_GameControllerGetButton(c, kButtons[i]);
    return true;
  }
  auto* j = static_cast<SDL_Joystick*>(joystick_);
  SDL_JoystickUpdate();
  if (!SDL_JoystickGetAttached(j)) return false;
  out->kind = PadKind::Joystick;
  const int axes = SDL_JoystickNumAxes(j);
  // At most six axes, and only those the device has; hasAxis marks which were filled.
  for (int i = 0; i < PadReading::kAxes && i < axes; ++i) {
    out->hasAxis[i] = true;
    out->axes[i] = SDL_JoystickGetAxis(j, i);
  }
  if (SDL_JoystickNumHats(j) > 0) {
    out->hasHat = true;
    const Uint8 h = SDL_JoystickGetHat(j, 0);
    // Only the first hat is read; a diagonal such as SDL_HAT_RIGHTUP becomes kHatUp | kHatRight,
    // that is 3.
    out->hat = ((h & SDL_HAT_UP) ? kHatUp : 0) | ((h & SDL_HAT_RIGHT) ? kHatRight : 0) |
               ((h & SDL_HAT_DOWN) ? kHatDown : 0) | ((h & SDL_HAT_LEFT) ? kHatLeft : 0);
  }
  const int buttons = SDL_JoystickNumButtons(j);
  // Buttons past the tenth are not reported.
  for (int i = 0; i < 10 && i < buttons; ++i) out->buttons[i] = SDL_JoystickGetButton(j, i) != 0;
  return true;
}

}  // namespace serenade::platform
