/*
 * Test support for the render tests: a shared headless window and device, generated pictures,
 * frame rendering, a scratch file layer and golden-frame comparison. World() builds the window,
 * device and factories once on first call, and RenderFrames draws through that device, so it needs
 * World() to have succeeded. PictureFolder installs its archive as the process file layer while it
 * lives, and rescans on each added file. MatchesGolden either rewrites the reference or compares
 * per pixel against it.
 */
#include "render/render_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/file.h"
#include "platform/image_decode.h"

namespace serenade::testing {

void UseHeadlessVideo() {
  // The final 0 keeps any SDL_VIDEODRIVER the environment already set.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

RenderWorld& World() {
  // The lambda runs once and its result is cached, so a failed window or device is returned and
  // kept as is, and later callers see the null member instead of a retry.
  static RenderWorld* world = [] {
    UseHeadlessVideo();
    auto* w = new RenderWorld;
    std::string error;
    w->window = gfx::Window::Create("serenade render tests", 320, 180, &error);
    if (!w->window) {
      ADD_FAILURE() << "no window: " << error;
      return w;
    }
    w->device = render::C_GraphicsDevice::Create(*w->window, 320, 180);
    if (!w->device) {
      ADD_FAILURE() << "no device";
      return w;
    }
    w->sprites = std::make_unique<render::C_SpriteFact>();
    w->sprites->Initialise(w->device->device());
    w->textures = std::make_unique<render::C_TextureFact>(w->device->device());
    w->device->SetFactories(w->textures.get(), w->sprites.get());
    return w;
  }();
  return *world;
}

gfx::Image PatternImage(int w, int h, std::uint32_t seed) {
  gfx::Image img;
  img.width = w;
  img.height = h;
  // Casting to size_t before multiplying keeps w * h * 4 out of int arithmetic.
  img.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = img.Pixel(x, y);
      const bool right = x >= w / 2, bottom = y >= h / 2;
      const int q = (right ? 1 : 0) + (bottom ? 2 : 0);
      static const std::uint8_t colours[4][3] = {{220, 40, 40}, {40, 200, 60}, {50, 70, 230}, {235, 220, 40}};
      // Gradient grows from 0 at the top left; for w = h = 10, pixel (9, 9) gives 18 * 60 / 20 =
      // 54.
      const int g = (x + y) * 60 / (w + h);
      // The modulo applies before the 3 / 4 scale, so red stays at most 191 + 59 and fits a byte;
      // seed 0 at (0, 0) gives 220 * 3 / 4 = 165.
      p[0] = static_cast<std::uint8_t>((colours[q][0] + seed * 37) % 256 * 3 / 4 + g);
      p[1] = static_cast<std::uint8_t>(colours[q][1] + g / 2);
      p[2] = static_cast<std::uint8_t>(colours[q][2] - g / 2);
      const bool border = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
      // The outer two pixels on every side are half transparent.
      p[3] = border ? 128 : 255;
    }
  return img;
}

gfx::Image SolidImage(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  gfx::Image img;
  img.width = w;
  img.height = h;
  img.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
    img.rgba[i] = r;
    img.rgba[i + 1] = g;
    img.rgba[i + 2] = b;
    img.rgba[i + 3] = a;
  }
  return img;
}

gfx::Image RenderFrames(int frames, const std::function<void(int)>& draw) {
  render::C_GraphicsDevice& gd = *World().device;
  for (int i = 0; i < frames; ++i) {
    // A frame the device refuses to begin is skipped without clearing or drawing, but the
    // read-back still happens.
    if (!gd.BeginFrame()) continue;
    gd.Clear(gfx::kClearTarget | gfx::kClearDepth | gfx::kClearStencil, 0xFF000000);
    draw(i);
    gd.EndFrame();
    gd.Present();
  }
  // The back buffer is read after the last present.
  return gd.device().ReadPixels(gd.device().backBuffer());
}

PictureFolder::PictureFolder() {
  archive::SetFileLayer(&archive_);
}

PictureFolder::~PictureFolder() {
  // Only clears the file layer if no other archive replaced this one.
  if (archive::FileLayer() == &archive_) archive::SetFileLayer(nullptr);
}

void PictureFolder::AddPng(const std::string& name, const gfx::Image& image) {
  dir_.Write(name, gfx::EncodePng(image));
  Publish();
}

void PictureFolder::AddRaw(const std::string& name, const std::string& bytes) {
  dir_.Write(name, bytes);
  Publish();
}

void PictureFolder::Publish() {
  // A fresh archive drops the previous scan before the folder is scanned again.
  archive_ = archive::C_Archive();
  archive_.ScanLooseFiles(dir_.str());
  archive::SetFileLayer(&archive_);
}

bool LoadPng(const std::string& path, gfx::Image* out) {
  auto bytes = platform::ReadWholeFile(path);
  return bytes && gfx::DecodeImage(bytes->data(), bytes->size(), path, out);
}

::testing::AssertionResult MatchesGolden(const gfx::Image& actual, const std::string& name, bool exact) {
  const std::string path = std::string(SERENADE_TEST_DATA) + "/render/" + name + ".png";
  const char* update = std::getenv("SERENADE_UPDATE_GOLDEN");
  // Only the exact value "1" switches to rewriting; that path reports success without comparing.
  if (update && std::string(update) == "1") {
    const std::string png = gfx::EncodePng(actual);
    if (png.empty() || !platform::WriteWholeFile(path, png.data(), png.size()))
      return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess() << "rewrote " << path;
  }
  gfx::Image expected;
  if (!LoadPng(path, &expected))
    return ::testing::AssertionFailure() << "no reference " << path << " (run with SERENADE_UPDATE_GOLDEN=1)";
  if (expected.width != actual.width || expected.height != actual.height)
    return ::testing::AssertionFailure() << name << ": size " << actual.width << "x" << actual.height << ", expected "
                                         << expected.width << "x" << expected.height;
  std::size_t differing = 0;
  int worst = 0;
  for (std::size_t i = 0; i < actual.rgba.size(); i += 4) {
    int d = 0;
    // A pixel's difference is its largest over all four channels, alpha included.
    for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(actual.rgba[i + c] - expected.rgba[i + c]));
    worst = std::max(worst, d);
    if (d > (exact ? 0 : kChannelTolerance)) ++differing;
  }
  const double fraction = static_cast<double>(differing) / (actual.rgba.size() / 4);
  // For a 320 x 180 frame, 0.005 lets up to 288 of its 57600 pixels differ.
  if (exact ? differing == 0 : fraction <= kDifferingFraction) return ::testing::AssertionSuccess();
  const std::string dump = std::string(SERENADE_TEST_SCRATCH) + "/" + name + ".actual.png";
  std::filesystem::create_directories(SERENADE_TEST_SCRATCH);
  const std::string png = gfx::EncodePng(actual);
  // The dump is best effort; its write result is not checked.
  platform::WriteWholeFile(dump, png.data(), png.size());
  return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ by more than "
                                       << kChannelTolerance << " (worst " << worst << "); actual frame in " << dump;
}

}  // namespace serenade::testing
