// Frames drawn on the headless device compared with reference frames.
#include <cmath>

#include "render/matrix.h"
#include "render/render_support.h"

namespace serenade::render {
namespace {

using testing::MatchesGolden;
using testing::PatternImage;
using testing::PictureFolder;
using testing::SolidImage;
using testing::World;

class GoldenFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(World().device);
    gd_ = World().device.get();
    ASSERT_TRUE(gd_->BeginFrame());
    gd_->SetRenderStates(RenderMode::Mode2D);
    gd_->Clear(gfx::kClearTarget | gfx::kClearDepth, 0xFF303030);
  }
  gfx::Image Frame() {
    gd_->EndFrame();
    return gd_->device().ReadPixels(gd_->device().backBuffer());
  }

  // A picture drawn the way picture layers draw a picture state: the unit
  // quad scaled to the image, under the 2D projection, with the picture's
  // colour as texture factor and the given blend factors.
  void DrawPictureState(const gfx::Texture& texture, float x, float y, float scale, std::uint32_t color,
                        gfx::Blend srcColor, gfx::Blend dstColor, gfx::Blend srcAlpha, gfx::Blend dstAlpha) {
    static const gfx::Vertex quad[4] = {{-0.5f, -0.5f, 0.1f, 0xFFFFFFFF, 0, 0},
                                        {-0.5f, 0.5f, 0.1f, 0xFFFFFFFF, 0, 1},
                                        {0.5f, -0.5f, 0.1f, 0xFFFFFFFF, 1, 0},
                                        {0.5f, 0.5f, 0.1f, 0xFFFFFFFF, 1, 1}};
    gfx::DrawState s = gd_->renderState();
    s.separateAlpha = true;
    s.srcColor = srcColor;
    s.dstColor = dstColor;
    s.srcAlpha = srcAlpha;
    s.dstAlpha = dstAlpha;
    s.textureFactor = color;
    s.colorOp = gfx::ColorOp::TextureTimesFactor;
    s.alphaOp = gfx::AlphaOp::TextureTimesFactor;
    s.cull = gfx::Cull::None;
    const Matrix world = MatrixScaling(texture.width() * scale, texture.height() * scale, 1.0f) *
                         MatrixTranslation(x - 0.5f, y - 0.5f, 0.0f);
    gd_->device().Draw(s, &texture, world * gd_->viewProjection(), gfx::Primitive::TriangleStrip, quad, 4);
  }

  C_GraphicsDevice* gd_ = nullptr;
  PictureFolder folder_;
};

TEST_F(GoldenFrames, PictureAtOneToOneScaledAndRotated) {
  folder_.AddPng("pic.png", PatternImage(64, 48));
  C_Sprite sprite;
  ASSERT_TRUE(sprite.LoadPicture(*World().textures, "pic.png"));
  World().sprites->BeginBatch();
  // Corners on -0.5 put every texel on one pixel.
  sprite.Draw(40 - 0.5f, 40 - 0.5f, 1.0f, 1.0f, true, 0.5f);
  sprite.Draw(140 - 0.5f, 100 - 0.5f, 1.5f, 1.5f, true, 0.5f);
  sprite.angle = 0.5f;
  sprite.Draw(250, 110, 1.0f, 0.75f, true, 0.5f);
  World().sprites->EndBatch();
  EXPECT_TRUE(MatchesGolden(Frame(), "picture_transforms"));
}

TEST_F(GoldenFrames, CrossFadeBlendModesOverTheCaptureTarget) {
  // The other picture (colour one / inverse source alpha, alpha one /
  // inverse source alpha) under the current one (source alpha / inverse
  // source alpha, alpha one / one), drawn redirected and composited.
  auto& d = gd_->device();
  auto other = d.CreateTexture(PatternImage(96, 64, 1));
  auto current = d.CreateTexture(SolidImage(96, 64, 255, 255, 255, 160));
  gd_->SetProjection(false, true);
  DrawPictureState(*other, -40, 0, 1.0f, 0x80FFFFFF, gfx::Blend::One, gfx::Blend::InvSrcAlpha, gfx::Blend::One,
                   gfx::Blend::InvSrcAlpha);
  DrawPictureState(*current, 20, 10, 1.0f, 0xC0FF8040, gfx::Blend::SrcAlpha, gfx::Blend::InvSrcAlpha, gfx::Blend::One,
                   gfx::Blend::One);
  gd_->EndRedirection(0xFFFFFFFF);
  EXPECT_TRUE(MatchesGolden(Frame(), "crossfade_blend_modes"));
}

TEST_F(GoldenFrames, FadeOutHalfWay) {
  folder_.AddPng("pic.png", PatternImage(64, 48));
  folder_.AddPng("white.bmp", SolidImage(8, 8, 255, 255, 255, 255));
  C_Sprite sprite;
  ASSERT_TRUE(sprite.LoadPicture(*World().textures, "pic.png"));
  // A 1020 ms fade advanced by 30 frames of 17 ms is half-way: alpha 127.
  gd_->StartFadeOut(1020, 0x2040A0);
  const gfx::Image frame = testing::RenderFrames(30, [&](int) {
    gd_->AdvanceFade(17);
    gd_->Clear(gfx::kClearTarget, 0xFF303030);
    sprite.Draw(160 - 0.5f, 90 - 0.5f, 2.0f, 2.0f, false, 0.5f);
    gd_->DrawFadeOverlay();
  });
  EXPECT_EQ(gd_->fade().Alpha(), 127);
  gd_->FinishFade();
  gd_->fade().active = false;
  EXPECT_TRUE(MatchesGolden(frame, "fade_half_way"));
}

TEST_F(GoldenFrames, CaptureTargetCompositedWithTint) {
  folder_.AddPng("pic.png", PatternImage(64, 48));
  C_Sprite sprite;
  ASSERT_TRUE(sprite.LoadPicture(*World().textures, "pic.png"));
  sprite.Draw(80 - 0.5f, 60 - 0.5f, 1.0f, 1.0f, false, 0.5f);
  gd_->SetProjection(false, true);
  sprite.Draw(200 - 0.5f, 100 - 0.5f, 2.0f, 2.0f, false, 0.5f);
  ASSERT_TRUE(gd_->redirecting());
  gd_->EndRedirection(0x8000FFFF);  // half-transparent, red removed
  EXPECT_FALSE(gd_->redirecting());
  EXPECT_TRUE(MatchesGolden(Frame(), "capture_composited"));
}

}  // namespace
}  // namespace serenade::render
