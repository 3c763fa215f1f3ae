// Layers drawn on the headless device, compared with reference frames.
#include "layers/fake_layer_host.h"
#include "layers/layer.h"
#include "render/render_support.h"

namespace serenade::render {
namespace {

using testing::MatchesGolden;
using testing::PatternImage;
using testing::PictureFolder;
using testing::SolidImage;
using testing::World;

// Fixture that publishes a 96 x 64 pattern picture and a 96 x 64 solid green picture to the
// picture folder. It points the fake host at the shared headless device, so layers load and draw
// through it. SetUp asserts the device first, because every later step dereferences it.
class LayerGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(World().device);
    folder_.AddPng("pattern.png", PatternImage(96, 64));
    folder_.AddPng("plain.png", SolidImage(96, 64, 40, 200, 90, 255));
    folder_.Publish();
    // The host's screen scale is copied from the device, so layer sizes and positions match the
    // frames being compared.
    host_.scale = World().device->screenScale();
    host_.drawingDevice = World().device.get();
  }
  // Opens a frame in 2D mode, clears it to opaque dark blue, draws the one layer and reads back
  // the back buffer. The read comes after EndFrame, so the image is the finished frame.
  gfx::Image Draw(C_BaseCharaLayer& layer) {
    C_GraphicsDevice* gd = World().device.get();
    EXPECT_TRUE(gd->BeginFrame());
    gd->SetRenderStates(RenderMode::Mode2D);
    gd->SetProjection(false, false);
    gd->Clear(gfx::kClearTarget | gfx::kClearDepth, 0xFF202040);
    layer.Draw();
    gd->EndFrame();
    return gd->device().ReadPixels(gd->device().backBuffer());
  }
  testing::FakeLayerHost host_;
  PictureFolder folder_;
};

TEST_F(LayerGolden, CrossFadeHalfWay) {
  C_BaseCharaLayer layer(host_);
  layer.ChangePicture("plain.png");
  layer.state(Which::Current).shown = true;
  layer.CrossFadeTo("pattern.png", 200);
  layer.FrameUpdate();  // the fades start
  // Halfway through the 200 ms cross fade, measured from the update that started it.
  host_.now += 100;
  layer.FrameUpdate();
  EXPECT_TRUE(layer.CrossFading());
  EXPECT_TRUE(MatchesGolden(Draw(layer), "layer_crossfade_half"));
}

TEST_F(LayerGolden, RotatedAboutY) {
  C_BaseCharaLayer layer(host_);
  layer.ChangePicture("pattern.png");
  layer.state(Which::Current).shown = true;
  layer.SetRotationSpeed(0, 0.35f, 0);
  for (int i = 0; i < 3; ++i) layer.FrameUpdate();  // 1.05 rad about Y
  layer.state(Which::Current).x = -40;
  EXPECT_TRUE(MatchesGolden(Draw(layer), "layer_rotated_y"));
}

TEST_F(LayerGolden, ShakenAtAFixedSeed) {
  C_BaseCharaLayer layer(host_);
  layer.ChangePicture("pattern.png");
  layer.state(Which::Current).shown = true;
  // The host's generator is seeded with 42 and the clock moves in fixed 17 ms steps, so the shake
  // offsets, and therefore the frame, are the same on every run.
  layer.StartShake(1000, 120, 60, Which::Current);
  for (int i = 0; i < 5; ++i) {
    host_.now += 17;
    layer.FrameUpdate();
  }
  EXPECT_NE(layer.state(Which::Current).shake.offsetX, 0);
  EXPECT_TRUE(MatchesGolden(Draw(layer), "layer_shaken_seed42"));
}

}  // namespace
}  // namespace serenade::render
