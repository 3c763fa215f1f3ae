// The bare libraries under the side-by-side comparison: an SDL window with
// an OpenGL 3.3 core context, one cleared frame with a white bar where the
// scene's text would be, then waiting for events until SIGTERM. Nothing
// that draws a picture can start faster or smaller on the same stack.
#include <SDL.h>
#include <epoxy/gl.h>

#include <csignal>

namespace {
volatile std::sig_atomic_t quit = 0;
void OnSignal(int) { quit = 1; }
}  // namespace

int main() {
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                        SDL_WINDOW_OPENGL);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) return 1;
  bool dirty = true;
  while (!quit) {
    if (dirty) {
      glDisable(GL_SCISSOR_TEST);
      glClearColor(0.125f, 0.19f, 0.25f, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      glEnable(GL_SCISSOR_TEST);
      glScissor(160, 720 - 590, 740, 60);  // the text box, rows counted from the bottom
      glClearColor(1, 1, 1, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      SDL_GL_SwapWindow(window);
      dirty = false;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 100)) {
      if (e.type == SDL_QUIT) break;
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) dirty = true;
    }
  }
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
