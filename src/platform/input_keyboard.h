#pragma once
// The keyboard and the pointer as the input sampler reads them: keys by the
// virtual-key numbers of the scripts (see events.h), mapped to the host's
// scan codes by one table.
namespace serenade::platform {

namespace gfx {
class Window;
}

// Whether the key is held now (mouse buttons too: vk::kLButton...). Keys
// with no counterpart on this host read as up.
bool IsVirtualKeyDown(int virtualKey);

// The virtual-key number of a host scan code, 0 when scripts cannot name it.
int VirtualKeyFromScancode(int scancode);
// The host scan code of a virtual key, 0 when it has none.
int ScancodeFromVirtualKey(int virtualKey);

struct PointerState {
  int x = 0, y = 0;  // window pixels; outside the window when the cursor is
  bool left = false, right = false, middle = false;
};
// The pointer relative to the window's client area, read from the desktop
// so that a release outside the window is seen.
PointerState ReadPointer(const gfx::Window& window);
// Puts the desktop's pointer at a position of the window's client area
// (keyboard and pad navigation of the game's menus).
void WarpPointer(const gfx::Window& window, int x, int y);

}  // namespace serenade::platform
