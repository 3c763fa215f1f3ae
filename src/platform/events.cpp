/*
 * Translates SDL events into the engine's Event and drops those it has no use for. Also wraps the
 * timer, sleeping, waiting, the cursor and window calls for the main loop. SIGINT and SIGTERM set
 * an atomic flag that QuitRequestedBySignal and QuitPending read, while fatal signals print one
 * line and re-raise. The list dialog and the display-mode query start the video subsystem around
 * their work and stop it afterwards.
 */
#include "platform/events.h"

#include <SDL.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/debug_output.h"
#include "platform/input_keyboard.h"
#include "platform/window.h"

namespace serenade::platform {
namespace {

SDL_Window* Sdl(const gfx::Window& w) { return static_cast<SDL_Window*>(w.sdlWindow()); }

bool Translate(const SDL_Event& e, Event* out) {
  *out = Event{};
  switch (e.type) {
    case SDL_QUIT:
      out->type = EventType::Quit;
      return true;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: out->type = EventType::Close; return true;
        case SDL_WINDOWEVENT_MOVED:
          out->type = EventType::WindowMoved;
          out->x = e.window.data1;
          out->y = e.window.data2;
          return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out->type = EventType::FocusGained; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: out->type = EventType::FocusLost; return true;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED: out->type = EventType::Exposed; return true;
        default: return false;
      }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out->type = e.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
      out->key = VirtualKeyFromScancode(e.key.keysym.scancode);
      out->repeat = e.key.repeat != 0;
      out->alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      // Keys the keyboard layer maps to 0 are dropped.
      return out->key != 0;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      out->type = e.type == SDL_MOUSEBUTTONDOWN ? EventType::ButtonDown : EventType::ButtonUp;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: out->button = kButtonLeft; break;
        case SDL_BUTTON_RIGHT: out->button = kButtonRight; break;
        case SDL_BUTTON_MIDDLE: out->button = kButtonMiddle; break;
        // Other buttons, such as side buttons, are dropped.
        default: return false;
      }
      out->clicks = e.button.clicks;
      out->x = e.button.x;
      out->y = e.button.y;
      return true;
    case SDL_MOUSEMOTION:
      out->type = EventType::MouseMove;
      out->x = e.motion.x;
      out->y = e.motion.y;
      return true;
    case SDL_MOUSEWHEEL: {
      out->type = EventType::Wheel;
      out->wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      int x = 0, y = 0;
      // The wheel event is given the current pointer position, read separately.
      SDL_GetMouseState(&x, &y);
      out->x = x;
      out->y = y;
      // Horizontal-only scrolling leaves `wheel` at 0 and is dropped.
      return out->wheel != 0;
    }
    default:
      return false;
  }
}

std::atomic<bool> g_signalQuit{false};

// Only stores to an atomic flag; the loop reads it later.
void QuitSignal(int) { g_signalQuit.store(true); }

void FatalSignal(int sig) {
  // Only async-signal-safe calls here: format by hand, write, re-raise.
  char line[32] = "signal:";
  // Digits are written after the 7 characters of "signal:".
  int n = 7;
  char digits[12];
  int d = 0;
  unsigned v = static_cast<unsigned>(sig);
  // Digits come out lowest first and are copied back in reverse: signal 11 gives "signal:11\n"
  // with n = 10.
  do {
    digits[d++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v && d < 11);
  while (d) line[n++] = digits[--d];
  line[n++] = '\n';
  ssize_t ignored = write(STDERR_FILENO, line, static_cast<std::size_t>(n));
  (void)ignored;
  // The handler was installed with SA_RESETHAND: the default action runs now
  // instead of returning into the faulting instruction.
  raise(sig);
}

// Index 0 is the arrow and 1 is the hand, each created on first use; -1 means no shape has been
// set yet, so the first call always sets one.
SDL_Cursor* g_cursors[2] = {nullptr, nullptr};
int g_cursorShown = -1;

}  // namespace

bool PollEvent(Event* out) {
  SDL_Event e;
  // Untranslatable events are consumed and skipped, so the caller only sees ones the engine
  // handles.
  while (SDL_PollEvent(&e)) {
    if (Translate(e, out)) return true;
  }
  return false;
}

std::uint32_t TimerMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Truncated to 32 bits, so the value wraps.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}

void WaitForEvent(int ms) {
  // A null event leaves the waiting event queued; zero or a negative wait returns at once.
  if (ms > 0) SDL_WaitEventTimeout(nullptr, ms);
}

void SleepMs(int ms) {
  if (ms <= 0) return;
  // 1500 ms becomes {1 s, 500,000,000 ns}.
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep writes the time left back into `ts`, so an interrupted sleep resumes with only the
  // remainder.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void SetCursorShape(CursorShape shape) {
  const int index = shape == CursorShape::Hand ? 1 : 0;
  if (index == g_cursorShown) return;
  if (!g_cursors[index])
    g_cursors[index] = SDL_CreateSystemCursor(index ? SDL_SYSTEM_CURSOR_HAND : SDL_SYSTEM_CURSOR_ARROW);
  if (g_cursors[index]) SDL_SetCursor(g_cursors[index]);
  g_cursorShown = index;
}

void ReleaseCursors() {
  for (SDL_Cursor*& c : g_cursors) {
    if (c) SDL_FreeCursor(c);
    c = nullptr;
  }
  // Reset so that the next SetCursorShape creates and sets a cursor again.
  g_cursorShown = -1;
}

bool WindowHasFocus(const gfx::Window& window) {
  return (SDL_GetWindowFlags(Sdl(window)) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void SetWindowTopMost(gfx::Window& window, bool on) { SDL_SetWindowAlwaysOnTop(Sdl(window), on ? SDL_TRUE : SDL_FALSE); }

void SetWindowCaption(gfx::Window& window, const std::string& utf8Caption) {
  SDL_SetWindowTitle(Sdl(window), utf8Caption.c_str());
}

void UseHeadlessDrivers() {
  // Overwrite flag 0: drivers already named in the environment are kept.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
}

bool SetClipboardText(const std::string& utf8) {
  // The clipboard needs the video subsystem already running.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  return SDL_SetClipboardText(utf8.c_str()) == 0;
}

void InstallSignalHandlers() {
  struct sigaction quit {};
  quit.sa_handler = QuitSignal;
  sigemptyset(&quit.sa_mask);
  sigaction(SIGINT, &quit, nullptr);
  sigaction(SIGTERM, &quit, nullptr);
  struct sigaction fatal {};
  fatal.sa_handler = FatalSignal;
  sigemptyset(&fatal.sa_mask);
  // SA_NODEFER lets the raise inside the handler be delivered at once instead of staying blocked
  // while the handler runs.
  fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : {SIGABRT, SIGILL, SIGFPE, SIGSEGV}) sigaction(sig, &fatal, nullptr);
}

bool QuitRequestedBySignal() { return g_signalQuit.load(); }

bool QuitPending() {
  if (QuitRequestedBySignal()) return true;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  SDL_PumpEvents();
  SDL_Event events[32];
  // Peeking leaves the quit and close events queued for the main loop.
  if (SDL_PeepEvents(events, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
  // Only the first 32 queued window events are checked.
  const int n = SDL_PeepEvents(events, 32, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  for (int i = 0; i < n; ++i)
    if (events[i].window.event == SDL_WINDOWEVENT_CLOSE) return true;
  return false;
}
void ClearSignalQuitRequest() { g_signalQuit.store(false); }

int ChooseFromList(const std::string& utf8Title, const std::string& utf8Message,
                   const std::vector<std::string>& utf8Lines, int preselected, const std::string& utf8CancelLabel) {
  std::vector<SDL_MessageBoxButtonData> buttons(utf8Lines.size());
  for (std::size_t i = 0; i < utf8Lines.size(); ++i) {
    // Button ids are the line indexes, so `chosen` maps straight back to a line.
    buttons[i].flags = static_cast<int>(i) == preselected ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
    buttons[i].buttonid = static_cast<int>(i);
    buttons[i].text = utf8Lines[i].c_str();
  }
  // Some hosts' boxes ignore Esc unless a button takes it.
  if (!utf8CancelLabel.empty())
    buttons.push_back({SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, -1, utf8CancelLabel.c_str()});
  SDL_MessageBoxData data{};
  data.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  data.title = utf8Title.c_str();
  data.message = utf8Message.c_str();
  data.numbuttons = static_cast<int>(buttons.size());
  data.buttons = buttons.data();
  int chosen = -1;
  // With video up the box is the video driver's own; without it SDL tries
  // helpers (zenity) that may not be installed.
  const bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  const int shown = SDL_ShowMessageBox(&data, &chosen);
  if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (shown != 0) {
    // No display to ask on: the default row, as if OK was pressed.
    DebugOutput(std::string("size dialog: ") + SDL_GetError());
    return preselected;
  }
  // Any id that is not a line, including the cancel button's -1, gives -1.
  return chosen < 0 || chosen >= static_cast<int>(utf8Lines.size()) ? -1 : chosen;
}

std::vector<DisplayMode> DesktopRateModes() {
  std::vector<DisplayMode> modes;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return modes;
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode m;
      // Only modes at the desktop's refresh rate are kept.
      if (SDL_GetDisplayMode(0, i, &m) != 0 || m.refresh_rate != desktop.refresh_rate) continue;
      // Formats below 24 bits per pixel are skipped.
      if (SDL_BITSPERPIXEL(m.format) < 24) continue;
      bool seen = false;
      // A size listed in several pixel formats is kept once, in first-seen order.
      for (const DisplayMode& d : modes) seen = seen || (d.width == m.w && d.height == m.h);
      if (!seen) modes.push_back({m.w, m.h});
    }
  }
  // Balances the start at the top of this function.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return modes;
}

}  // namespace serenade::platform
