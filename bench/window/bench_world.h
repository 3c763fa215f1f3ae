// What the window benchmarks share: a layer host and window services that
// do nothing, and one offscreen window with its drawing device, sprite and
// texture factories and a loose-file folder of generated pictures.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "archive/archive.h"
#include "platform/image_decode.h"
#include "platform/window.h"
#include "render/device.h"
#include "render/sprite.h"
#include "render/texture_fact.h"
#include "window/window_set.h"

namespace serenade::bench {

namespace gfx = serenade::platform::gfx;

class BenchHost : public render::LayerHost {
 public:
  std::uint32_t Now() const override { return now; }
  float FrameFactor() const override { return 1.0f; }
  float ScreenScale() const override { return 1.0f; }
  int Random() override { return 0; }
  void ClearSkipRequest() override {}
  void RunCommandLines(std::string_view, std::string_view) override {}
  void SetFlagNumber(std::string_view, double) override {}
  void RemoveFromDrawList(render::C_BaseCharaLayer*) override {}
  render::C_GraphicsDevice* device() const override { return drawingDevice; }
  render::C_GraphicsDevice* drawingDevice = nullptr;
  std::uint32_t now = 0;
};

class QuietServices : public window::WindowServices {
 public:
  void RunLink(std::string_view, std::string_view, bool) override {}
  void PlayVoice(std::string_view, bool) override {}
};

// A strip of `frames` frames side by side, each a gradient of its own.
inline gfx::Image Strip(int frames, int frameWidth, int height) {
  gfx::Image img;
  img.width = frames * frameWidth;
  img.height = height;
  img.rgba.assign(static_cast<std::size_t>(img.width) * height * 4, 255);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < img.width; ++x) {
      std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
      p[0] = static_cast<std::uint8_t>(40 * (x / frameWidth));
      p[1] = static_cast<std::uint8_t>(y * 4);
      p[2] = 180;
    }
  return img;
}

struct World {
  std::unique_ptr<gfx::Window> window;
  std::unique_ptr<render::C_GraphicsDevice> device;
  std::unique_ptr<render::C_SpriteFact> sprites;
  std::unique_ptr<render::C_TextureFact> textures;
  archive::C_Archive files;
};

// Made once per benchmark program and kept for its life. `writePictures`
// fills the loose-file folder `folder` (below the system's temporary
// folder) before it is scanned; without it no folder is made.
inline World* MakeWorld(const char* title, const char* folder = nullptr,
                        const std::function<void(const std::filesystem::path&)>& writePictures = {}) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  auto* w = new World;
  std::string error;
  w->window = gfx::Window::Create(title, 1280, 720, &error);
  w->device = render::C_GraphicsDevice::Create(*w->window, 1280, 720);
  w->sprites = std::make_unique<render::C_SpriteFact>();
  w->sprites->Initialise(w->device->device());
  w->textures = std::make_unique<render::C_TextureFact>(w->device->device());
  w->device->SetFactories(w->textures.get(), w->sprites.get());
  if (folder && writePictures) {
    const auto dir = std::filesystem::temp_directory_path() / folder;
    std::filesystem::create_directories(dir);
    writePictures(dir);
    w->files.ScanLooseFiles(dir.string());
  }
  archive::SetFileLayer(&w->files);
  return w;
}

}  // namespace serenade::bench
