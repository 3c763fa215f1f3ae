// Solid characters drawn on the headless device the way the scene composes
// them (capture target, then over the screen), compared with references.
#include "layers/fake_layer_host.h"
#include "render/render_support.h"
#include "solid/solid_scene.h"
#include "solid/solid_test_host.h"

namespace serenade::render {
namespace {

using testing::MatchesGolden;
using testing::PatternImage;
using testing::PictureFolder;
using testing::World;

class SolidGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(World().device);
    host_.scale = World().device->screenScale();
    host_.drawingDevice = World().device.get();
    settings_.useSolid = true;
    folder_.AddPng("st02_a.png", PatternImage(96, 128));
    folder_.AddRaw("st02_a.sldt", testing::GridModelText(6, 8, "st02_a.png", 1.0f, -1.0f, false));
  }
  gfx::Image Draw(C_SolidCharaLayer& layer) {
    C_GraphicsDevice* gd = World().device.get();
    EXPECT_TRUE(gd->BeginFrame());
    gd->SetRenderStates(RenderMode::Mode3D);
    gd->SetProjection(false, false);
    gd->Clear(gfx::kClearTarget | gfx::kClearDepth, 0xFF202040);
    DrawSolidComposited(World().device.get(), layer);
    gd->EndFrame();
    return gd->device().ReadPixels(gd->device().backBuffer());
  }
  void Frame(C_SolidCharaLayer& layer) {
    host_.now += 17;
    layer.FrameUpdate();
  }
  testing::FakeLayerHost host_;
  testing::FakeSolidHost scene_;
  SolidSettings settings_;
  SolidSceneState sceneState_;
  PictureFolder folder_;
};

TEST_F(SolidGolden, CharacterAtRest) {
  C_SolidCharaLayer layer(host_, scene_, settings_, sceneState_, 0);
  ASSERT_TRUE(layer.Load("st02_a.sldt", "", 0, 0, nullptr));
  layer.state(Which::Current).x = -60;
  Frame(layer);
  EXPECT_FALSE(layer.mesh(Which::Current).Displaced());
  EXPECT_TRUE(MatchesGolden(Draw(layer), "solid_at_rest"));
}

// A script shake and a picture shake (random offsets from the seeded
// generator), six 60 Hz frames in.
TEST_F(SolidGolden, CharacterMidShake) {
  C_SolidCharaLayer layer(host_, scene_, settings_, sceneState_, 0);
  ASSERT_TRUE(layer.Load("st02_a.sldt", "", 0, 0, nullptr));
  layer.state(Which::Current).x = -60;
  Frame(layer);
  layer.mesh(Which::Current).AddForce(60.0f, -40.0f, 0.0f, 0.8f, 200);
  layer.StartShake(1000, 12, 6, Which::Current);
  for (int i = 0; i < 6; ++i) Frame(layer);
  EXPECT_TRUE(layer.mesh(Which::Current).Displaced());
  EXPECT_TRUE(MatchesGolden(Draw(layer), "solid_shaken_seed42_frame6"));
}

// The reveal circle: the alternate picture ("_1" for "_0") shows through a
// stencil disc at the pointer, the normal picture elsewhere.
TEST_F(SolidGolden, RevealCircleAtThePointer) {
  folder_.AddPng("ch_0.png", testing::SolidImage(96, 96, 40, 180, 60, 255));
  folder_.AddPng("ch_1.png", testing::SolidImage(96, 96, 220, 40, 40, 255));
  gfx::Image disc = testing::SolidImage(32, 32, 255, 255, 255, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if ((x - 15.5f) * (x - 15.5f) + (y - 15.5f) * (y - 15.5f) <= 15.0f * 15.0f) disc.Pixel(x, y)[3] = 255;
  folder_.AddPng("stencil_circle.png", disc);
  sceneState_.revealOn = true;
  sceneState_.revealSize = 1.5f;
  C_SolidCharaLayer layer(host_, scene_, settings_, sceneState_, 0);
  layer.Load("ch_0.sldt", "", 0, 0, nullptr);  // no model: the picture on a flat quad
  ASSERT_TRUE(layer.revealReady());
  layer.state(Which::Current).x = 40;
  scene_.pointerX = 60;
  scene_.pointerY = -20;
  Frame(layer);
  EXPECT_TRUE(MatchesGolden(Draw(layer), "solid_reveal_circle"));
}

}  // namespace
}  // namespace serenade::render
