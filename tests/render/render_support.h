#pragma once
// Shared pieces of the render tests: one headless window and device for
// the whole test binary, generated test pictures served through a scratch
// file layer, and the golden-frame comparison.
//
// Golden frames live in tests/data/render/*.png. A frame matches when no
// channel of any pixel differs by more than kChannelTolerance, except for
// at most kDifferingFraction of the pixels (software rasterisers of other
// versions may round a few edge pixels differently). Run the tests with
// SERENADE_UPDATE_GOLDEN=1 to rewrite the references from the current
// output; a failing comparison writes the actual frame next to the scratch
// folder for inspection.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "archive/archive.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "render/device.h"
#include "render/sprite.h"
#include "render/texture_fact.h"
#include "support/scratch_dir.h"

namespace serenade::testing {

namespace gfx = platform::gfx;

constexpr int kChannelTolerance = 6;
constexpr double kDifferingFraction = 0.005;

// The process-wide window, device and factories (screen 320 x 180, so the
// screen scale is 0.25). Created on first use and kept until exit.
struct RenderWorld {
  std::unique_ptr<gfx::Window> window;
  std::unique_ptr<render::C_GraphicsDevice> device;
  std::unique_ptr<render::C_SpriteFact> sprites;
  std::unique_ptr<render::C_TextureFact> textures;
};
RenderWorld& World();

// Makes the offscreen video driver the default when none is chosen.
void UseHeadlessVideo();

// A test picture: a w x h pattern of four coloured quadrants with a
// diagonal gradient and a half-transparent border, deterministic.
gfx::Image PatternImage(int w, int h, std::uint32_t seed = 0);
gfx::Image SolidImage(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// Runs `frames` frames on the shared device the way the frame loop does
// (begin, clear to opaque black, draw, end, present), calling `draw` with
// the frame's index, and returns the last frame read back.
gfx::Image RenderFrames(int frames, const std::function<void(int)>& draw);

// A scratch game folder whose loose files the file layer serves.
class PictureFolder {
 public:
  PictureFolder();
  ~PictureFolder();
  void AddPng(const std::string& name, const gfx::Image& image);
  void AddRaw(const std::string& name, const std::string& bytes);
  // Rescans after the files changed.
  void Publish();
  const ScratchDir& dir() const { return dir_; }

 private:
  ScratchDir dir_;
  archive::C_Archive archive_;
};

// Compares with tests/data/render/<name>.png (or writes it when updating).
// `exact` allows no difference at all (for frames made on the CPU).
::testing::AssertionResult MatchesGolden(const gfx::Image& actual, const std::string& name, bool exact = false);

bool LoadPng(const std::string& path, gfx::Image* out);

}  // namespace serenade::testing
