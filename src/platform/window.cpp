/*
 * Wraps an SDL window made for a double-buffered OpenGL 3.3 core context. Each successful Create
 * initialises SDL's video subsystem and the destructor shuts it down again. The window starts
 * hidden until Show, and leaving full screen puts it back at the position read just before
 * entering it.
 */
#include "platform/window.h"

#include <SDL.h>

namespace serenade::platform::gfx {
namespace {
SDL_Window* Sdl(void* w) {
  return static_cast<SDL_Window*>(w);
}
}  // namespace

std::unique_ptr<Window> Window::Create(const std::string& utf8Title, int width, int height, std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  // The GL attributes are set before SDL_CreateWindow, since SDL applies them to windows and
  // contexts created afterwards.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The window's own buffer only receives finished frames, so it needs no
  // depth or stencil; the back buffer render target carries them.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_Window* w = SDL_CreateWindow(utf8Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!w) {
    if (error) *error = SDL_GetError();
    // Undoes the init above, so a failed Create leaves the subsystem as it found it.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  return std::unique_ptr<Window>(new Window(w));
}

Window::~Window() {
  SDL_DestroyWindow(Sdl(window_));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::Show() {
  SDL_ShowWindow(Sdl(window_));
}
void Window::Hide() {
  SDL_HideWindow(Sdl(window_));
}

bool Window::SetFullscreen(bool on) {
  // Asking for the current state does nothing and succeeds; when SDL refuses the switch,
  // fullscreen_ keeps its value.
  if (on == fullscreen_) return true;
  if (on) Position(&savedX_, &savedY_);
  if (SDL_SetWindowFullscreen(Sdl(window_), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
  fullscreen_ = on;
  if (!on) SetPosition(savedX_, savedY_);
  return true;
}

void Window::SetClientSize(int width, int height) {
  SDL_SetWindowSize(Sdl(window_), width, height);
}

void Window::Position(int* x, int* y) const {
  SDL_GetWindowPosition(Sdl(window_), x, y);
}

void Window::SetPosition(int x, int y) {
  SDL_SetWindowPosition(Sdl(window_), x, y);
}

void Window::DrawableSize(int* width, int* height) const {
  SDL_GL_GetDrawableSize(Sdl(window_), width, height);
}

// Reads display 0 only; the outputs are left untouched when SDL fails.
bool DesktopSize(int* width, int* height) {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  *width = mode.w;
  *height = mode.h;
  return true;
}

}  // namespace serenade::platform::gfx
