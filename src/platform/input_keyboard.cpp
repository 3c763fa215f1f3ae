/*
 * Translates between the scripts' virtual-key numbers and SDL scan codes, and samples the keyboard
 * and pointer. Both lookup tables are built together, once, on first use, so the two directions
 * stay consistent. IsVirtualKeyDown answers mouse buttons and the generic modifiers itself, then
 * looks other keys up in SDL's keyboard state array. Pointer reads turn desktop coordinates into
 * window-relative ones.
 */
#include "platform/input_keyboard.h"

#include <SDL.h>

#include <array>

#include "platform/events.h"
#include "platform/window.h"

namespace serenade::platform {
namespace {

struct KeyPair {
  int vk;
  SDL_Scancode scancode;
};

// Keys with a fixed number; letters, digits, the numeric pad and F-keys are
// filled in by ranges below.
constexpr KeyPair kFixed[] = {
    {vk::kBack, SDL_SCANCODE_BACKSPACE}, {vk::kTab, SDL_SCANCODE_TAB},
    {vk::kReturn, SDL_SCANCODE_RETURN},  {vk::kPause, SDL_SCANCODE_PAUSE},
    {vk::kEscape, SDL_SCANCODE_ESCAPE},  {vk::kSpace, SDL_SCANCODE_SPACE},
    {vk::kPrior, SDL_SCANCODE_PAGEUP},   {vk::kNext, SDL_SCANCODE_PAGEDOWN},
    {vk::kEnd, SDL_SCANCODE_END},        {vk::kHome, SDL_SCANCODE_HOME},
    {vk::kLeft, SDL_SCANCODE_LEFT},      {vk::kUp, SDL_SCANCODE_UP},
    {vk::kRight, SDL_SCANCODE_RIGHT},    {vk::kDown, SDL_SCANCODE_DOWN},
    {vk::kInsert, SDL_SCANCODE_INSERT},  {vk::kDelete, SDL_SCANCODE_DELETE},
    {vk::kMultiply, SDL_SCANCODE_KP_MULTIPLY}, {vk::kAdd, SDL_SCANCODE_KP_PLUS},
    {vk::kSubtract, SDL_SCANCODE_KP_MINUS},    {vk::kDecimal, SDL_SCANCODE_KP_PERIOD},
    {vk::kDivide, SDL_SCANCODE_KP_DIVIDE},
    {vk::kLShift, SDL_SCANCODE_LSHIFT},  {vk::kRShift, SDL_SCANCODE_RSHIFT},
    {vk::kLControl, SDL_SCANCODE_LCTRL}, {vk::kRControl, SDL_SCANCODE_RCTRL},
    {vk::kLMenu, SDL_SCANCODE_LALT},     {vk::kRMenu, SDL_SCANCODE_RALT},
};

// toScancode is indexed by virtual key (0..255) and toVk by scan code; entries never filled stay
// 0, which every lookup treats as no key.
struct Tables {
  std::array<std::uint16_t, 256> toScancode{};
  std::array<std::uint8_t, SDL_NUM_SCANCODES> toVk{};
  Tables() {
    auto add = [this](int v, SDL_Scancode s) {
      toScancode[v] = static_cast<std::uint16_t>(s);
      // Only the first virtual key given for a scan code is kept, so the fixed pairs above win
      // over the ranges added after them.
      if (!toVk[s]) toVk[s] = static_cast<std::uint8_t>(v);
    };
    for (const KeyPair& k : kFixed) add(k.vk, k.scancode);
    // Relies on both numberings running A..Z without gaps, so vk::kA + 2 pairs with
    // SDL_SCANCODE_C.
    for (int i = 0; i < 26; ++i) add(vk::kA + i, static_cast<SDL_Scancode>(SDL_SCANCODE_A + i));
    // SDL numbers the digit row 1..9 and then 0, so 0 is paired on its own and digit i maps to
    // SDL_SCANCODE_1 + i - 1 (vk::k0 + 3 to SDL_SCANCODE_3); the numeric pad below follows the
    // same order.
    add(vk::k0, SDL_SCANCODE_0);
    for (int i = 1; i < 10; ++i) add(vk::k0 + i, static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i - 1));
    add(vk::kNumpad0, SDL_SCANCODE_KP_0);
    for (int i = 1; i < 10; ++i) add(vk::kNumpad0 + i, static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + i - 1));
    for (int i = 0; i < 12; ++i) add(vk::kF1 + i, static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i));
    // Enter on the numeric pad is Enter to the game.
    toVk[SDL_SCANCODE_KP_ENTER] = vk::kReturn;
  }
};

// A function-local static, built on the first call with initialisation the language makes
// thread-safe.
const Tables& KeyTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

int VirtualKeyFromScancode(int scancode) {
  // Scan code 0, out-of-range codes and codes the tables never filled all give 0.
  if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return 0;
  const int v = KeyTables().toVk[scancode];
  // The side-specific modifiers report as the generic key to the game.
  switch (v) {
    // So VirtualKeyFromScancode(SDL_SCANCODE_RSHIFT) gives vk::kShift, not vk::kRShift.
    case vk::kLShift: case vk::kRShift: return vk::kShift;
    case vk::kLControl: case vk::kRControl: return vk::kControl;
    case vk::kLMenu: case vk::kRMenu: return vk::kMenu;
    default: return v;
  }
}

int ScancodeFromVirtualKey(int virtualKey) {
  // The table has 256 entries, so anything outside 1..255 is refused before indexing.
  if (virtualKey <= 0 || virtualKey > 255) return 0;
  return KeyTables().toScancode[virtualKey];
}

bool IsVirtualKeyDown(int virtualKey) {
  switch (virtualKey) {
    case vk::kLButton: return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
    case vk::kRButton: return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_RMASK) != 0;
    case vk::kMButton: return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_MMASK) != 0;
    // True when either side is held; each sided key then goes through the scan-code lookup below.
    case vk::kShift: return IsVirtualKeyDown(vk::kLShift) || IsVirtualKeyDown(vk::kRShift);
    case vk::kControl: return IsVirtualKeyDown(vk::kLControl) || IsVirtualKeyDown(vk::kRControl);
    case vk::kMenu: return IsVirtualKeyDown(vk::kLMenu) || IsVirtualKeyDown(vk::kRMenu);
    default: break;
  }
  const int scancode = ScancodeFromVirtualKey(virtualKey);
  if (!scancode) return false;
  int count = 0;
  // SDL's array is indexed by scan code and `count` is its length, hence the bound check.
  const Uint8* state = SDL_GetKeyboardState(&count);
  return state && scancode < count && state[scancode] != 0;
}

PointerState ReadPointer(const gfx::Window& window) {
  PointerState p;
  int gx = 0, gy = 0, wx = 0, wy = 0;
  // Example: the cursor at desktop 500,300 with the window at 100,50 gives 400,250; a cursor left
  // of the window gives a negative x.
  const Uint32 buttons = SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(static_cast<SDL_Window*>(window.sdlWindow()), &wx, &wy);
  p.x = gx - wx;
  p.y = gy - wy;
  p.left = (buttons & SDL_BUTTON_LMASK) != 0;
  p.right = (buttons & SDL_BUTTON_RMASK) != 0;
  p.middle = (buttons & SDL_BUTTON_MMASK) != 0;
  return p;
}

void WarpPointer(const gfx::Window& window, int x, int y) {
  SDL_WarpMouseInWindow(static_cast<SDL_Window*>(window.sdlWindow()), x, y);
}

}  // namespace serenade::platform
