#pragma once
// What the main loop and the game program ask of the host: events, time,
// the keyboard, pointer and pad, the window's state. The program's host is
// the window's (C_WindowHost, app/hosts.h); the automation wraps it with a
// fixed clock and scripted input, and tests use a fake.
#include <cstdint>
#include <string_view>

#include "app/input.h"
#include "platform/events.h"
#include "platform/input_pad.h"

namespace serenade::app {

class AppHost : public KeyStateSource {
 public:
  // Takes the next event; false when none waits.
  virtual bool PollEvent(platform::Event* out) = 0;
  virtual std::uint32_t Now() = 0;
  virtual void Sleep(int ms) = 0;
  // Sleeps at most this long, less when input arrives first.
  virtual void WaitForInput(int ms) { Sleep(ms); }
  // Whether the game's window is the active window.
  virtual bool WindowActive() = 0;
  // The pointer in back-buffer pixels (top-left origin) and the two main
  // buttons; false when it cannot be read.
  virtual bool ReadPointer(int* x, int* y, bool* left, bool* right) = 0;
  // A window position (pixels) in back-buffer pixels.
  virtual void WindowToScreen(int wx, int wy, int* sx, int* sy) = 0;
  // Puts the pointer at a back-buffer position (keys and pads working the
  // game's menus); the next ReadPointer finds it there.
  virtual void MovePointer(int /*x*/, int /*y*/) {}
  // The pad's reading; false when no pad is used.
  virtual bool ReadPad(platform::PadReading* out) = 0;
  // Cursor resource 103 (arrow) or 104 (hand).
  virtual void SetCursor(int resource) = 0;
  virtual void RecordWindowPosition(int x, int y) = 0;
  // Hands a checked http:// or https:// address to the desktop's browser;
  // false when nothing was opened (no desktop, no browser).
  virtual bool OpenUrl(std::string_view /*url*/) { return false; }

  // With a fixed step every frame lasts exactly this many milliseconds and
  // frames run back to back, without pacing; 0 runs on the real clock.
  virtual int fixedStepMs() const { return 0; }
  bool fixedStep() const { return fixedStepMs() > 0; }
  // Whether anybody looks at this frame's picture: a headless run draws
  // only the frames it captures (and any frame read back, which the scene
  // knows); every other host shows every frame.
  virtual bool FrameLookedAt() { return true; }
  // Automation hooks around each frame (frame numbers count from 0).
  virtual void BeforeFrame(int /*frame*/) {}
  virtual void AfterDraw(int /*frame*/) {}
  // False ends the loop after this frame.
  virtual bool FrameDone(int /*frame*/) { return true; }
};

inline constexpr int kCursorArrow = 103;
inline constexpr int kCursorHand = 104;

}  // namespace serenade::app
