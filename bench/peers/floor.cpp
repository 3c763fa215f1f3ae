// The floor under the side-by-side comparison: this engine's own drawing
// layer with nothing of the engine above it. It opens the 1280x720 window
// and GL context, presents one frame with a white bar where the scene's
// text would be, and idles at 60 frames a second until SIGTERM, skipping
// unchanged frames exactly as the engine does. What it costs (start-up,
// memory, idle CPU) no engine built on the same window and GL stack can
// go below.
#include <cstdio>
#include <string>

#include "platform/events.h"
#include "platform/graphics.h"
#include "platform/window.h"

using namespace serenade::platform;

int main() {
  InstallSignalHandlers();
  std::string error;
  auto window = gfx::Window::Create("floor", 1280, 720, &error);
  auto device = window ? gfx::Device::Create(*window, 1280, 720, &error) : nullptr;
  if (!device) {
    std::fprintf(stderr, "floor: %s\n", error.c_str());
    return 1;
  }
  window->Show();
  while (!QuitRequestedBySignal()) {
    Event e;
    bool quit = false;
    while (PollEvent(&e)) {
      if (e.type == EventType::Quit || e.type == EventType::Close) quit = true;
      if (e.type == EventType::Exposed) device->RequestRepaint();
    }
    if (quit) break;
    device->BeginFrame();
    device->Clear(gfx::kClearTarget | gfx::kClearDepth | gfx::kClearStencil, 0xFF203040);
    // The text box of the compared scene: a white bar at (160..900, 530..590).
    const float l = 159.5f, t = 529.5f, r = 899.5f, b = 589.5f;
    const gfx::Vertex quad[4] = {{l, t, 0, 0xFFFFFFFF, 0, 0},
                                 {r, t, 0, 0xFFFFFFFF, 1, 0},
                                 {l, b, 0, 0xFFFFFFFF, 0, 1},
                                 {r, b, 0, 0xFFFFFFFF, 1, 1}};
    gfx::DrawState state;
    state.cull = gfx::Cull::None;
    device->Draw(state, nullptr, device->PixelToClip(), gfx::Primitive::TriangleStrip, quad, 4);
    if (!device->Present()) SleepMs(16);
  }
  return 0;
}
