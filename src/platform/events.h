#pragma once
// The host's side of the main loop: window and input events in the
// engine's terms, the millisecond timer, the cursor, process signals, the
// start-up size dialog and the display's modes.
#include <cstdint>
#include <string>
#include <vector>

namespace serenade::platform {

namespace gfx {
class Window;
}

// Key codes as the game's scripts name keys (the classic virtual-key
// numbers); the keyboard layer maps them to the host's keys.
namespace vk {
inline constexpr int kLButton = 0x01, kRButton = 0x02, kMButton = 0x04;
inline constexpr int kBack = 0x08, kTab = 0x09, kReturn = 0x0D, kShift = 0x10, kControl = 0x11, kMenu = 0x12;
inline constexpr int kPause = 0x13, kEscape = 0x1B, kSpace = 0x20, kPrior = 0x21, kNext = 0x22, kEnd = 0x23;
inline constexpr int kHome = 0x24, kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;
inline constexpr int kInsert = 0x2D, kDelete = 0x2E;
inline constexpr int k0 = 0x30;  // '0'..'9' are 0x30..0x39
inline constexpr int kA = 0x41;  // 'A'..'Z' are 0x41..0x5A
inline constexpr int kNumpad0 = 0x60;  // numeric pad 0..9 are 0x60..0x69
inline constexpr int kMultiply = 0x6A, kAdd = 0x6B, kSubtract = 0x6D, kDecimal = 0x6E, kDivide = 0x6F;
inline constexpr int kF1 = 0x70;  // F1..F12 are 0x70..0x7B
inline constexpr int kLShift = 0xA0, kRShift = 0xA1, kLControl = 0xA2, kRControl = 0xA3, kLMenu = 0xA4, kRMenu = 0xA5;
}  // namespace vk

enum class EventType {
  None,
  Quit,         // the session asks the program to end
  Close,        // the window's close box
  KeyDown,
  KeyUp,
  ButtonDown,
  ButtonUp,
  Wheel,
  MouseMove,
  WindowMoved,
  FocusGained,
  FocusLost,
  Exposed,      // the window's contents need showing again (uncovered, resized)
};

enum MouseButton : int { kButtonLeft = 0, kButtonRight = 1, kButtonMiddle = 2 };

struct Event {
  EventType type = EventType::None;
  int key = 0;          // virtual-key code (0 for keys scripts cannot name)
  bool repeat = false;  // a key-down from auto-repeat
  bool alt = false;     // Alt held with the key
  int button = kButtonLeft;
  int clicks = 1;       // 2 (or any even count) for a double click
  int x = 0, y = 0;     // window pixels; screen pixels when `screenPixels`
  bool screenPixels = false;
  int wheel = 0;        // steps, positive away from the player
};

// Takes the next waiting event; false when none waits. Needs the video
// subsystem (the window creates it).
bool PollEvent(Event* out);

// A monotonic millisecond clock (wraps after 49 days like the game's timer).
std::uint32_t TimerMs();
void SleepMs(int ms);
// Waits until an event is waiting (it stays queued) or `ms` have passed.
void WaitForEvent(int ms);

// Arrow (the normal cursor) or the hand shown over clickable pictures.
enum class CursorShape { Arrow, Hand };
void SetCursorShape(CursorShape shape);
// Frees the cursors (before the video subsystem goes).
void ReleaseCursors();

// Window queries and placement the main loop needs.
bool WindowHasFocus(const gfx::Window& window);
void SetWindowTopMost(gfx::Window& window, bool on);
void SetWindowCaption(gfx::Window& window, const std::string& utf8Caption);

// Headless runs: SDL's offscreen video (GL through EGL, no display) and
// its dummy audio, unless the environment already chose drivers.
void UseHeadlessDrivers();

// Puts UTF-8 text on the desktop's clipboard; false when there is no
// clipboard (no video driver, a headless run) or the host refused.
bool SetClipboardText(const std::string& utf8);

// SIGINT and SIGTERM ask the loop to end cleanly; SIGABRT, SIGILL, SIGFPE
// and SIGSEGV write one line ("signal:N") and then take their default action.
void InstallSignalHandlers();
bool QuitRequestedBySignal();
// A signal, or a close or quit event waiting in the queue (it stays queued
// for the loop): what code running long inside one frame looks at to end
// early when the player wants to leave.
bool QuitPending();
// For tests: forget a request.
void ClearSignalQuitRequest();

// A modal choice with one button per line. Returns the chosen line, or -1
// when the player closed the dialog (the close box, Esc or the cancel
// button, when `utf8CancelLabel` names one). `preselected` is the button
// Enter picks.
int ChooseFromList(const std::string& utf8Title, const std::string& utf8Message,
                   const std::vector<std::string>& utf8Lines, int preselected,
                   const std::string& utf8CancelLabel = {});

struct DisplayMode {
  int width = 0;
  int height = 0;
};
// The sizes the first display offers at the desktop's refresh rate;
// empty when they cannot be read.
std::vector<DisplayMode> DesktopRateModes();

}  // namespace serenade::platform
