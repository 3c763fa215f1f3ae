// Rain and fog drawn on the headless device at a fixed seed and time,
// compared with reference frames (tolerance: render_support.h); an effect
// whose picture is missing draws nothing.
#include <cmath>

#include "effects/effect_layer.h"
#include "layers/fake_layer_host.h"
#include "render/render_support.h"

namespace serenade::render {
namespace {

using testing::MatchesGolden;
using testing::PictureFolder;
using testing::World;

constexpr std::uint32_t kBackground = 0xFF203048;

// A soft white streak, brightest at its top row (which the effect's quad
// shows at the bottom, the streak's leading end).
gfx::Image StreakPicture() {
  gfx::Image img;
  img.width = 8;
  img.height = 32;
  img.rgba.assign(8 * 32 * 4, 255);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 8; ++x) {
      const float across = 1.0f - std::fabs((static_cast<float>(x) + 0.5f) / 4.0f - 1.0f);
      img.Pixel(x, y)[3] = static_cast<std::uint8_t>(220.0f * across * (1.0f - static_cast<float>(y) / 32.0f));
    }
  return img;
}

// Cloud blobs that tile: sums of whole periods across the picture.
gfx::Image CloudPicture() {
  gfx::Image img;
  img.width = img.height = 64;
  img.rgba.assign(64 * 64 * 4, 255);
  const float k = 2 * 3.14159265f / 64;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const float v = 0.5f + 0.3f * std::sin(k * x) * std::cos(2 * k * y) + 0.2f * std::sin(k * (x + 2 * y));
      img.Pixel(x, y)[3] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 120);
    }
  return img;
}

// The top-left quarter of a frame (fog looks alike all over; a quarter
// keeps the reference small).
gfx::Image Quarter(const gfx::Image& frame) {
  gfx::Image out;
  out.width = frame.width / 2;
  out.height = frame.height / 2;
  out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y)
    std::copy_n(frame.Pixel(0, y), static_cast<std::size_t>(out.width) * 4, out.Pixel(0, y));
  return out;
}

class EffectGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(World().device);
    host_.scale = World().device->screenScale();
    host_.drawingDevice = World().device.get();
  }
  gfx::Image Draw(C_2DFXLayer& layer) {
    C_GraphicsDevice* gd = World().device.get();
    EXPECT_TRUE(gd->BeginFrame());
    gd->SetRenderStates(RenderMode::Mode2D);
    gd->SetProjection(false, false);
    gd->Clear(gfx::kClearTarget | gfx::kClearDepth, kBackground);
    layer.Draw();
    gd->EndFrame();
    return gd->device().ReadPixels(gd->device().backBuffer());
  }
  void Frames(C_2DFXLayer& layer, int count) {
    for (int i = 0; i < count; ++i) {
      host_.now += 17;
      layer.FrameUpdate();
    }
  }
  testing::FakeLayerHost host_;
};

TEST_F(EffectGolden, RainAtAFixedSeed) {
  PictureFolder folder;
  folder.AddPng(kRainPicture, StreakPicture());
  C_2DFXLayer layer(host_);
  layer.StartRain(1, 0.2f, 0.05f, 0, 0xFFC0D8FF);
  Frames(layer, 40);
  EXPECT_TRUE(MatchesGolden(Draw(layer), "effect_rain_seed42_frame40"));
}

TEST_F(EffectGolden, FogHalfFadedAfterAWhile) {
  PictureFolder folder;
  folder.AddPng(kFogPicture, CloudPicture());
  C_2DFXLayer layer(host_);
  ASSERT_TRUE(layer.StartFog("", 200, 0.5f, 400, {0xFFFFFFFF, 0xFFFFE0E0, 0xFFE0E0FF, 0xFFFFFFFF}));
  Frames(layer, 13);  // 204 ms of a 400 ms fade-in
  EXPECT_TRUE(MatchesGolden(Quarter(Draw(layer)), "effect_fog_frame13"));
}

TEST_F(EffectGolden, WithoutItsPictureTheEffectDrawsNothing) {
  PictureFolder folder;  // holds neither picture
  C_2DFXLayer layer(host_);
  layer.StartRain(3, 0, 0, 0, 0xFFFFFFFF);
  ASSERT_FALSE(layer.hasTexture());
  Frames(layer, 30);
  const gfx::Image frame = Draw(layer);
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const std::uint8_t* p = frame.Pixel(x, y);
      ASSERT_TRUE(p[0] == 0x20 && p[1] == 0x30 && p[2] == 0x48) << x << "," << y;
    }
}

}  // namespace
}  // namespace serenade::render
