#pragma once
// The main window: an SDL window that carries the GL context. Full screen
// uses the desktop's size (the frame is letterboxed into it by the device),
// and returning to windowed mode restores the size and position it had.
#include <memory>
#include <string>

namespace serenade::platform::gfx {

class Window {
 public:
  // Creates a hidden window whose client area is width x height. Where no
  // display is reachable the caller may set SDL_VIDEODRIVER=offscreen; the
  // same code then renders through EGL without one.
  static std::unique_ptr<Window> Create(const std::string& utf8Title, int width, int height, std::string* error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void Show();
  void Hide();
  // Full screen at the desktop size, or back to the windowed size and the
  // position recorded before leaving it. False when the system refuses.
  bool SetFullscreen(bool on);
  bool fullscreen() const { return fullscreen_; }
  void SetClientSize(int width, int height);
  void Position(int* x, int* y) const;
  void SetPosition(int x, int y);
  // The size of the GL drawable in pixels.
  void DrawableSize(int* width, int* height) const;

  void* sdlWindow() const { return window_; }

 private:
  explicit Window(void* window) : window_(window) {}
  void* window_;
  bool fullscreen_ = false;
  int savedX_ = 0, savedY_ = 0;
};

// The desktop's size; false when it cannot be read.
bool DesktopSize(int* width, int* height);

}  // namespace serenade::platform::gfx
