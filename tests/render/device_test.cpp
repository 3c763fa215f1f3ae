// The graphics device: fade arithmetic, thumbnails, projections, the lost
// device path, the window-mode change and the sprite factory's rules.
#include <climits>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/debug_output.h"
#include "render/matrix.h"
#include "render/render_support.h"

namespace serenade::render {
namespace {

using testing::MatchesGolden;
using testing::PatternImage;
using testing::PictureFolder;
using testing::SolidImage;
using testing::World;

// One FadeState runs through every step, so each expectation depends on the steps before it. Alpha
// is 255 x elapsed / length, truncated: 250 of 1000 ms gives 63.75, so 63. Fading in, 400 of 1000
// ms leaves 600, and 255 x 600 / 1000 = 153. Direction 1 is a fade out and -1 a fade in. A
// finished fade out stays active with direction 0, while a finished fade in becomes inactive.
TEST(Fade, ArithmeticFollowsEachStep) {
  enum Op { Out, In, Advance, Finish };
  struct Step {
    Op op;
    int value;
    bool active;
    int direction;
    int alpha;
  };
  const Step steps[] = {
      {Out, 1000, true, 1, 0},       {Advance, 0, true, 1, 0},
      {Advance, 250, true, 1, 63},   {Advance, 750, true, 0, 255},   // a finished fade out keeps the screen covered
      {In, 1000, true, -1, 255},     {Advance, 400, true, -1, 153},  // the first update starts from the full length
      {Advance, 600, false, 0, 255}, {Out, 0, true, 1, 255},
      {Advance, 16, true, 0, 255},  // 0 ms: no division, ends on the first update
      {In, 0, true, -1, 0},          {Advance, 0, false, 0, 255},
      {Out, 500, true, 1, 0},        {Finish, 0, true, 0, 255},
      {In, 500, true, -1, 255},      {Finish, 0, false, 0, 255},
  };
  FadeState fade;
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    switch (s.op) {
      case Out:
        fade.StartOut(s.value, 0xFF102030);
        break;
      case In:
        fade.StartIn(s.value, 0x102030);
        break;
      case Advance:
        fade.Advance(s.value);
        break;
      case Finish:
        fade.FinishNow();
        break;
    }
    EXPECT_EQ(fade.active, s.active);
    EXPECT_EQ(fade.direction, s.direction);
    EXPECT_EQ(fade.Alpha(), s.alpha);
    // StartOut was given 0xFF102030, but only the low 24 bits are kept as the colour.
    EXPECT_EQ(fade.color, 0x102030u);
  }
}

// Two advances per case push the elapsed total past INT_MAX where the step is INT_MAX. Negative
// durations end on the first update, and an INT_MAX duration is still running after 32 ms. Alpha
// must stay within 0 to 255 in every case.
TEST(Fade, TimesAtTheEndsOfTheIntRange) {
  // Fade times come from scripts; none may overflow the countdown.
  struct Case {
    int duration;
    int delta;
    bool activeAfter;  // for a fade in
  };
  const Case cases[] = {{INT_MIN, 16, false}, {INT_MIN, 0, false}, {-1, INT_MAX, false},
                        {INT_MAX, 16, true},  {INT_MAX, INT_MAX, false}, {1, INT_MAX, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.duration) + " ms, step " + std::to_string(c.delta));
    FadeState fade;
    fade.StartIn(c.duration, 0);
    fade.Advance(c.delta);
    fade.Advance(c.delta);
    EXPECT_EQ(fade.active, c.activeAfter);
    EXPECT_GE(fade.Alpha(), 0);
    EXPECT_LE(fade.Alpha(), 255);
  }
}

// The memory line is 167772160 = 160 x 1048576. One byte under it counts as weak, and so does 0,
// while -1 does not. Without non-power-of-two support the graphics count as weak even with 4 GiB.
TEST(Capabilities, WeakGraphicsWarning) {
  struct Case {
    bool npot;
    long long memory;
    bool weak;
  };
  const Case cases[] = {
      {true, -1, false}, {true, 167772160, false}, {true, 167772159, true}, {false, 1LL << 32, true}, {true, 0, true}};
  for (const Case& c : cases) {
    gfx::DeviceCaps caps;
    caps.nonPowerOfTwo = c.npot;
    caps.textureMemory = c.memory;
    EXPECT_EQ(WeakGraphics(caps), c.weak) << c.npot << " " << c.memory;
  }
}

// The scale is min(width / 1280, height / 720). For 1000 x 562, 562/720 = 0.7806 is smaller than
// 1000/1280 = 0.78125, so height decides.
TEST(ScreenScale, IsTheSmallerRatio) {
  EXPECT_EQ(ScreenScaleFor(1280, 720), 1.0f);
  EXPECT_FLOAT_EQ(ScreenScaleFor(1000, 562), 562.0f / 720);
  EXPECT_FLOAT_EQ(ScreenScaleFor(320, 180), 0.25f);
}

// The ortho bottom is 360 and the top is -360, so screen y = -360 maps to clip +1 and y grows
// downward. The origin lies 10 units in front of the eye, so its depth is (10 + 1280) / 2560.
// Products apply left to right: (1,0,0) scales to (2,0,0), turns to (0,2,0), then moves to
// (10,2,0). In OrthoLH with near 1 and far 30, z = 5 gives (5 - 1) / (30 - 1) = 4/29.
TEST(Matrices, TwoDimensionalProjectionPutsPixelsFromTheCentreYDown) {
  const Matrix vp =
      MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0}) * MatrixOrthoOffCenterLH(-640, 640, 360, -360, -1280, 1280);
  const Vec3 topLeft = TransformCoord({-640, -360, 0}, vp);
  EXPECT_FLOAT_EQ(topLeft.x, -1.0f);
  EXPECT_FLOAT_EQ(topLeft.y, 1.0f);  // top of clip space
  const Vec3 centre = TransformCoord({0, 0, 0}, vp);
  EXPECT_NEAR(centre.z, (10.0f + 1280) / 2560, 1e-6);  // the eye sits 10 units in front
  // Scaling, then rotation, then translation, reading left to right.
  const Matrix m = MatrixScaling(2, 2, 1) * MatrixRotationZ(3.14159265f / 2) * MatrixTranslation(10, 0, 0);
  const Vec3 p = TransformCoord({1, 0, 0}, m);
  EXPECT_NEAR(p.x, 10.0f, 1e-4);
  EXPECT_NEAR(p.y, 2.0f, 1e-4);  // +X turns to +Y (clockwise on a Y-down screen)
  const Vec3 q = TransformCoord({0, 0, 5}, MatrixOrthoLH(1280, 720, 1, 30));
  EXPECT_NEAR(q.z, 4.0f / 29, 1e-6);
}

// --- Thumbnails --------------------------------------------------------------

gfx::Image BmpRowsAsImage(const std::vector<std::uint8_t>& bmp, int rows) {
  // Turns a 24-bit BMP, 320 pixels wide, into a top-down RGBA image. The rows are 960 bytes with
  // no padding, since 960 is a multiple of 4.
  gfx::Image img;
  img.width = 320;
  img.height = rows;
  img.rgba.resize(320u * rows * 4);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < 320; ++x) {
      // Screen row y is file row rows-1-y, because the file stores the bottom row first. Each
      // pixel is B, G, R, so the bytes are swapped into R, G, B.
      const std::uint8_t* s = &bmp[54 + (static_cast<std::size_t>(rows - 1 - y) * 320 + x) * 3];
      std::uint8_t* d = img.Pixel(x, y);
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = 255;
    }
  return img;
}

TEST(Thumbnail, BytesMatchTheFixture) {
  // A 1000 x 562 frame (scale 562/720) with a pattern that shows any
  // misplaced row or column.
  gfx::Image frame = PatternImage(1000, 562);
  // A green line every 37 rows makes any dropped or doubled row visible in the golden image.
  for (int y = 0; y < 562; y += 37)
    for (int x = 0; x < 1000; ++x) frame.Pixel(x, y)[1] = 255;
  for (int rows : {240, 180}) {
    SCOPED_TRACE(rows);
    const std::vector<std::uint8_t> bmp = MakeThumbnailBmp(frame, ScreenScaleFor(1000, 562), rows);
    // For 240 rows: 240 x 960 + 54 = 230454 bytes.
    const std::size_t size = static_cast<std::size_t>(rows) * 960 + 54;
    ASSERT_EQ(bmp.size(), size);
    // Fields listed: file size, pixel offset 54, info size 40, width 0x0140 = 320, positive height
    // = rows (bottom-up), 1 plane and 24 bits. The other 24 bytes of the 54 compared are zero, so
    // compression and the remaining fields must be 0.
    const std::uint8_t header[54] = {'B',
                                     'M',
                                     static_cast<std::uint8_t>(size),
                                     static_cast<std::uint8_t>(size >> 8),
                                     static_cast<std::uint8_t>(size >> 16),
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     54,
                                     0,
                                     0,
                                     0,
                                     40,
                                     0,
                                     0,
                                     0,
                                     0x40,
                                     1,
                                     0,
                                     0,
                                     static_cast<std::uint8_t>(rows),
                                     0,
                                     0,
                                     0,
                                     1,
                                     0,
                                     24,
                                     0};
    EXPECT_EQ(std::memcmp(bmp.data(), header, 54), 0);
    EXPECT_TRUE(MatchesGolden(BmpRowsAsImage(bmp, rows), "thumbnail_1000x562_" + std::to_string(rows), true));
  }
}

// --- The device ---------------------------------------------------------------

class Device : public ::testing::Test {
 protected:
  // All tests share the one World device. A test without a device stops here.
  void SetUp() override {
    ASSERT_TRUE(World().device);
    gd_ = World().device.get();
  }
  // Drops the test's RecordingHooks, which die with the test, so the device never calls them
  // afterwards.
  void TearDown() override { gd_->SetResetHooks(nullptr); }
  C_GraphicsDevice* gd_ = nullptr;
  PictureFolder folder_;
};

TEST_F(Device, CapturedThumbnailIsTheBackBufferBottomUp) {
  ASSERT_TRUE(gd_->BeginFrame());
  auto& d = gd_->device();
  auto tex = d.CreateTexture(PatternImage(320, 180));
  World().sprites->BeginBatch();
  // Draws the 320 x 180 pattern over the whole 320 x 180 back buffer, so the capture can be
  // checked against read-back pixels.
  d.sprites().Draw(*tex, nullptr, 0.5f, 0.5f, 0, 0xFFFFFFFF, gfx::Mat4{});
  World().sprites->EndBatch();
  gd_->EndFrame();
  // At scale 0.25 the design area is the whole 320 x 180 screen.
  EXPECT_EQ(gd_->CaptureThumbnail(180), 180u * 960 + 54);
  // The thumbnail is BGR and bottom-up. The first stored row is screen row 179, and bmp[54 + 2] is
  // that row's first red byte.
  const std::vector<std::uint8_t>& bmp = gd_->thumbnail();
  const gfx::Image frame = d.ReadPixels(d.backBuffer());
  const std::uint8_t* lastRowFirst = &bmp[54 + 179 * 960];  // the screen's top-left pixel
  EXPECT_EQ(lastRowFirst[2], frame.Pixel(0, 0)[0]);
  EXPECT_EQ(lastRowFirst[1], frame.Pixel(0, 0)[1]);
  EXPECT_EQ(lastRowFirst[0], frame.Pixel(0, 0)[2]);
  EXPECT_EQ(bmp[54 + 2], frame.Pixel(0, 179)[0]);
  // A new capture replaces the previous one.
  EXPECT_EQ(gd_->CaptureThumbnail(240), 240u * 960 + 54);
  // The stored thumbnail is replaced, not appended to: its size is that of the 240-row capture
  // alone.
  EXPECT_EQ(gd_->thumbnail().size(), 240u * 960 + 54);
}

TEST_F(Device, RenderStatesDifferOnlyWhereTheModesDo) {
  gd_->SetRenderStates(RenderMode::Mode3D);
  const gfx::DrawState three = gd_->renderState();
  EXPECT_TRUE(three.depthTest && three.depthWrite);
  EXPECT_EQ(three.alphaOp, gfx::AlphaOp::TextureTimesVertex);
  gd_->SetRenderStates(RenderMode::Mode2D);
  const gfx::DrawState two = gd_->renderState();
  EXPECT_FALSE(two.depthTest || two.depthWrite);
  for (const gfx::DrawState* s : {&two, &three}) {
    EXPECT_EQ(s->cull, gfx::Cull::CounterClockwise);
    EXPECT_TRUE(s->blend);
    EXPECT_EQ(s->srcColor, gfx::Blend::SrcAlpha);
    EXPECT_EQ(s->dstColor, gfx::Blend::InvSrcAlpha);  // never left over from an earlier draw
    EXPECT_FALSE(s->alphaTest);
    EXPECT_EQ(s->alphaRef, 250);
    EXPECT_EQ(s->addressU, gfx::Address::Clamp);
  }
}

// Records the order of the reset callbacks. With releases false, the surface's render target stays
// alive through a loss. Recreate always makes a new 64 x 32 target.
class RecordingHooks : public DeviceResetHooks {
 public:
  explicit RecordingHooks(C_Sprite* surface) : surface_(surface) {}
  void ReleaseDeviceResources() override {
    calls += "release ";
    if (releases) surface_->ReleaseRenderTarget();
  }
  void SetRenderStates() override { calls += "states "; }
  void RecreateDeviceResources() override {
    calls += "recreate ";
    surface_->MakeRenderTarget(World().device->device(), 64, 32);
  }
  std::string calls;
  bool releases = true;

 private:
  C_Sprite* surface_;
};

TEST_F(Device, LostDeviceIsResetAndPicturesSurvive) {
  folder_.AddPng("keep.png", PatternImage(16, 16));
  C_Sprite picture;
  ASSERT_TRUE(picture.LoadPicture(*World().textures, "keep.png"));
  const gfx::Texture* before = picture.texture();
  const gfx::Image pixels = gd_->device().ReadTexture(*before);
  C_Sprite surface;  // a window surface the scene owns
  ASSERT_TRUE(surface.MakeRenderTarget(World().device->device(), 64, 32));
  RecordingHooks hooks(&surface);
  gd_->SetResetHooks(&hooks);

  // A scene that keeps its render target alive cannot reset: retried.
  hooks.releases = false;
  // While the scene still holds its target, the frame fails after only the release callback. The
  // reset is not attempted, and states and recreate are not called.
  gd_->device().SimulateLoss();
  EXPECT_TRUE(gd_->deviceLost());
  EXPECT_FALSE(gd_->BeginFrame());
  EXPECT_EQ(hooks.calls, "release ");

  // Five failed attempts give up for this frame; the next frame resets.
  hooks.releases = true;
  hooks.calls.clear();
  // The first frame releases, then fails after five reset attempts. The next frame releases again,
  // resets, and calls states and recreate once, which gives the expected call string.
  gd_->device().FailNextResets(5);
  EXPECT_FALSE(gd_->BeginFrame());
  EXPECT_TRUE(gd_->BeginFrame());
  EXPECT_FALSE(gd_->deviceLost());
  EXPECT_EQ(hooks.calls, "release release states recreate ");

  EXPECT_TRUE(surface.renderTarget());
  // The picture keeps the same texture object and the same pixels, so loaded pictures need no
  // reload after a reset.
  EXPECT_EQ(picture.texture(), before);
  const gfx::Image after = gd_->device().ReadTexture(*picture.texture());
  EXPECT_EQ(after.rgba, pixels.rgba);
  // The capture target is back and usable.
  gd_->SetProjection(false, true);
  EXPECT_TRUE(gd_->redirecting());
  gd_->EndRedirection();
  gd_->EndFrame();
}

TEST_F(Device, FullScreenAndBackKeepsTheWindowPosition) {
  gfx::Window& w = gd_->window();
  C_Sprite surface;
  ASSERT_TRUE(surface.MakeRenderTarget(World().device->device(), 64, 32));
  RecordingHooks hooks(&surface);
  gd_->SetResetHooks(&hooks);
  w.SetPosition(40, 30);
  int x = 0, y = 0;
  w.Position(&x, &y);
  // false asks for full screen and true for a window. The window's earlier position must come back
  // afterwards.
  ASSERT_TRUE(gd_->ApplyWindowMode(false));
  EXPECT_TRUE(w.fullscreen());
  ASSERT_TRUE(gd_->ApplyWindowMode(true));
  EXPECT_FALSE(w.fullscreen());
  int x2 = -1, y2 = -1;
  w.Position(&x2, &y2);
  EXPECT_EQ(x2, x);
  EXPECT_EQ(y2, y);
  EXPECT_FALSE(gd_->deviceLost());
  // The back buffer stays 320 wide through both changes.
  EXPECT_EQ(gd_->device().backBuffer().width(), 320);
  // Each change goes through the reset: the scene's targets are remade.
  EXPECT_EQ(hooks.calls, "release states recreate release states recreate ");
  EXPECT_TRUE(surface.renderTarget());
}

// The trace lines written while it lives.
class TraceFile {
 public:
  // While this object lives, debug output goes to the scratch trace.txt.
  TraceFile() : path_(dir_.str() + "/trace.txt") { platform::SetDebugOutputFile(path_); }
  ~TraceFile() { platform::SetDebugOutputFile(""); }
  // Reads the whole file again on each call, so it sees every line written so far.
  std::vector<std::string> LinesWith(const std::string& what) const {
    std::ifstream in(path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (line.find(what) != std::string::npos) lines.push_back(line);
    return lines;
  }

 private:
  testing::ScratchDir dir_;
  std::string path_;
};

// A game without "white.bmp": the fade looks for it once, says so once, and
// still covers the screen with its colour. (No other test of this program
// draws a fade, so this one meets the device's first fade.)
TEST_F(Device, FadeWithoutWhitePictureLooksOnceAndStillCovers) {
  // 30 frames of 17 ms is 510 ms, more than the 340 ms fade, so the last frames are fully covered.
  TraceFile trace;
  gd_->StartFadeOut(340, 0x2040A0);
  const gfx::Image frame = testing::RenderFrames(30, [&](int) {
    gd_->AdvanceFade(17);
    gd_->DrawFadeOverlay();
  });
  EXPECT_EQ(gd_->fade().Alpha(), 255);
  gd_->FinishFade();
  // FinishFade leaves a fade out active, so active is cleared by hand. That stops the shared
  // device from drawing this fade in later tests.
  gd_->fade().active = false;
  EXPECT_EQ(trace.LinesWith("white.bmp").size(), 1u);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{160, 90}, std::pair{319, 179}}) {
    const std::uint8_t* p = frame.Pixel(x, y);
    // Within 1 per channel, to allow for rounding in the blend.
    EXPECT_NEAR(p[0], 0x20, 1) << x << "," << y;
    EXPECT_NEAR(p[1], 0x40, 1) << x << "," << y;
    EXPECT_NEAR(p[2], 0xA0, 1) << x << "," << y;
  }
}

// A second factory and a second Initialise must each abort with their message. Two BeginBatch
// calls are closed by one EndBatch, so batches do not nest.
TEST_F(Device, SpriteFactoryIsMadeAndInitialisedOnce) {
  C_SpriteFact* sf = World().sprites.get();
  ASSERT_NE(sf, nullptr);
  EXPECT_DEATH({ C_SpriteFact second; }, "second sprite factory");
  EXPECT_DEATH(sf->Initialise(gd_->device()), "initialised twice");
  sf->BeginBatch();
  sf->BeginBatch();
  EXPECT_TRUE(sf->batchOpen());
  sf->EndBatch();
  EXPECT_FALSE(sf->batchOpen());
}

TEST_F(Device, SpriteWithoutTextureDrawsNothing) {
  ASSERT_TRUE(gd_->BeginFrame());
  gd_->Clear(gfx::kClearTarget, 0xFF000000);
  // Reset after the clear, so only the textureless sprite's three draw attempts are counted.
  gd_->device().ResetStats();
  C_Sprite empty;
  empty.Draw(10, 10, 1, 1, false, 0);
  empty.SetCornersAndDraw(0, 0, 10, 10);
  empty.DrawFromVertexBuffer();
  gd_->EndFrame();
  EXPECT_EQ(gd_->device().stats().drawCalls, 0u);
}

TEST_F(Device, SetCornersDrawsTheTextureOntoExactPixels) {
  ASSERT_TRUE(gd_->BeginFrame());
  gd_->Clear(gfx::kClearTarget, 0xFF000000);
  folder_.AddPng("dot.png", SolidImage(2, 2, 255, 255, 255, 255));
  C_Sprite s;
  ASSERT_TRUE(s.LoadPicture(*World().textures, "dot.png"));
  s.color = 0xFF40C080;
  // The corners (10, 20) to (30, 25) cover x 10 to 29 and y 20 to 24. Over the white picture the
  // colour 0xFF40C080 gives red 0x40, green 0xC0 and blue 0x80. The 100 to 104 buffer fills up to
  // pixel 103.
  s.SetCornersAndDraw(10, 20, 30, 25);
  s.MakeVertexBuffer(100, 100, 104, 104);
  s.DrawFromVertexBuffer();
  gd_->EndFrame();
  const gfx::Image f = gd_->device().ReadPixels(gd_->device().backBuffer());
  EXPECT_EQ(f.Pixel(10, 20)[0], 0x40);
  EXPECT_EQ(f.Pixel(29, 24)[1], 0xC0);
  EXPECT_EQ(f.Pixel(30, 24)[1], 0);  // right edge excluded
  EXPECT_EQ(f.Pixel(9, 20)[1], 0);
  EXPECT_EQ(f.Pixel(103, 103)[2], 0x80);
  EXPECT_EQ(f.Pixel(104, 103)[2], 0);
}

// Records, for each draw, whether drawing is redirected (R), a sprite
// batch is open (B), and the character states are set (L).
struct Log {
  std::string text;
  // Appends "name:" and then R or -, B or -, and L if the colour op is LerpByTextureAlpha. This
  // shows the device state at the moment each piece is drawn.
  void Add(const std::string& what) {
    C_GraphicsDevice* gd = World().device.get();
    text += what + ":";
    text += gd->redirecting() ? "R" : "-";
    text += World().sprites->batchOpen() ? "B" : "-";
    if (gd->renderState().colorOp == gfx::ColorOp::LerpByTextureAlpha) text += "L";
    text += " ";
  }
};

// A layer that logs its name when drawn. Its family number decides how ComposeScene draws it.
class FakeLayer : public ComposedLayer {
 public:
  FakeLayer(Log* log, std::string name, int family) : log_(log), name_(std::move(name)), family_(family) {}
  int family() const override { return family_; }
  void DrawLayer() override { log_->Add(name_); }
  void DrawThroughSprite() override { log_->Add(name_ + "/sprite"); }

 private:
  Log* log_;
  std::string name_;
  int family_;
};

// A scene whose parts are plain fields the test sets, with each draw logged.
class FakeScene : public ComposedScene {
 public:
  explicit FakeScene(Log* log) : log_(log) {}
  void UpdateWindowTexts() override { log_->Add("texts"); }
  ComposedLayer* background() override { return bg; }
  std::vector<ComposedLayer*>& openWindows() override { return list; }
  bool eventHolderShown() const override { return holder; }
  void DrawEventHolder() override { log_->Add("holder"); }
  void DrawExtra() override { log_->Add("extra"); }
  void DrawOverlays() override { log_->Add("overlays"); }
  ComposedLayer* bg = nullptr;
  std::vector<ComposedLayer*> list;
  bool holder = false;

 private:
  Log* log_;
};

// The expected log shows the order and mode for each family. Texts come first with nothing set.
// The background is redirected inside a batch. Family 0 is batched, family 1 is redirected with
// the L states and no batch, family 2 draws through its sprite, and family 3 has neither. bg
// appears once although it is also in the list. Family 7 is dropped from the list and never drawn.
// Afterwards redirection has ended, the batch is closed and the mode is 3D.
TEST_F(Device, SceneCompositionDrawsEachFamilyInItsMode) {
  ASSERT_TRUE(gd_->BeginFrame());
  Log log;
  FakeLayer bg(&log, "bg", 0), pic(&log, "pic", 0), chara(&log, "chara", 1), win(&log, "win", 2), fx(&log, "fx", 3),
      odd(&log, "odd", 7), pic2(&log, "pic2", 0), chara2(&log, "chara2", 1);
  FakeScene scene(&log);
  scene.bg = &bg;
  scene.list = {&bg, &pic, &chara, &win, &fx, &odd, &pic2};
  gd_->ComposeScene(scene);
  EXPECT_EQ(log.text, "texts:-- bg:RB pic:-B chara:R-L win/sprite:-B fx:-- pic2:-B extra:-B overlays:-B ");
  EXPECT_EQ(scene.list.size(), 6u);  // the layer of no known family is dropped
  EXPECT_FALSE(gd_->redirecting());
  EXPECT_FALSE(World().sprites->batchOpen());
  EXPECT_EQ(gd_->renderMode(), RenderMode::Mode3D);

  // While the event holder is shown it stands in for the characters, once.
  log.text.clear();
  scene.bg = nullptr;
  scene.holder = true;
  // Both characters give way to one holder entry, drawn before pic even though chara comes first
  // in the list.
  scene.list = {&chara, &pic, &chara2};
  gd_->ComposeScene(scene);
  EXPECT_EQ(log.text, "texts:-- holder:-- pic:-B extra:-B overlays:-B ");
  gd_->EndFrame();
}

}  // namespace
}  // namespace serenade::render
