// The drawing layer on its own: draw states, batching, letterboxing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/graphics.h"
#include "platform/window.h"
#include "render/render_support.h"

namespace serenade::platform::gfx {
namespace {

using serenade::testing::MatchesGolden;
using serenade::testing::SolidImage;

// One window of 1000 x 700 with a 1280 x 720 back buffer, as a player's
// window that is not 16:9 would be.
struct Letterboxed {
  std::unique_ptr<Window> window;
  std::unique_ptr<Device> device;
};
Letterboxed& Get() {
  static Letterboxed* l = [] {
    serenade::testing::UseHeadlessVideo();
    auto* out = new Letterboxed;
    std::string error;
    out->window = Window::Create("gl device test", 1000, 700, &error);
    if (out->window) out->device = Device::Create(*out->window, 1280, 720, &error);
    if (!out->device) ADD_FAILURE() << "no device: " << error;
    return out;
  }();
  return *l;
}

class GlDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Get().device);
    d_ = Get().device.get();
    d_->SetRenderTarget(nullptr);
  }
  // A quad over the whole of a small target, in pixel space.
  static void FullQuad(Vertex out[4], int w, int h, std::uint32_t color, float z = 0.5f, float uvScale = 1.0f) {
    const float l = -0.5f, t = -0.5f, r = w - 0.5f, b = h - 0.5f;
    out[0] = {l, t, z, color, 0, 0};
    out[1] = {r, t, z, color, uvScale, 0};
    out[2] = {l, b, z, color, 0, uvScale};
    out[3] = {r, b, z, color, uvScale, uvScale};
  }
  Device* d_ = nullptr;
};

std::uint32_t PixelArgb(const Image& img, int x, int y) {
  const std::uint8_t* p = img.Pixel(x, y);
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 2) {
  for (int s = 0; s < 32; s += 8)
    if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > tolerance) return false;
  return true;
}

// Each case draws one quad over a target cleared to `clear`, with a
// texture of `texel`, vertex colour `vertex`, and the state as changed by
// `set`; the centre pixel must come out as `expected`.
struct StateCase {
  const char* name;
  std::uint32_t clear, texel, vertex;
  void (*set)(DrawState&);
  std::uint32_t expected;
};

TEST_F(GlDevice, EachDrawStateFieldTakesEffect) {
  const StateCase cases[] = {
      {"opaque replace", 0xFF000000, 0xFF4080C0, 0xFFFFFFFF, [](DrawState& s) { s.blend = false; }, 0xFF4080C0},
      {"texture x vertex", 0xFF000000, 0xFFFFFFFF, 0xFF804020, [](DrawState& s) { s.blend = false; }, 0xFF804020},
      {"texture x factor", 0xFF000000, 0xFFFFFFFF, 0xFF000000,
       [](DrawState& s) {
         s.blend = false;
         s.colorOp = ColorOp::TextureTimesFactor;
         s.alphaOp = AlphaOp::TextureTimesFactor;
         s.textureFactor = 0x80FF0000;
       },
       0x80FF0000},
      {"lerp by texture alpha", 0xFF000000, 0x40FFFFFF, 0xFF000000,
       [](DrawState& s) {
         s.blend = false;
         s.colorOp = ColorOp::LerpByTextureAlpha;
         s.alphaOp = AlphaOp::Vertex;
       },
       0xFF404040},
      {"source alpha over", 0xFF0000FF, 0x80FF0000, 0xFFFFFFFF, [](DrawState&) {},
       0xBF80007F},  // alpha also blends: a*a + (1-a)
      {"separate alpha one/one", 0x400000FF, 0x80FF0000, 0xFFFFFFFF,
       [](DrawState& s) {
         s.separateAlpha = true;
         s.srcAlpha = Blend::One;
         s.dstAlpha = Blend::One;
       },
       0xC080007F},
      {"blend factor", 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF,
       [](DrawState& s) {
         s.srcColor = Blend::Factor;
         s.dstColor = Blend::Zero;
         s.blendFactor = 0xFF408000;
       },
       0xFF408000},
      {"alpha test rejects 250", 0xFF00FF00, 0xFAFF0000, 0xFFFFFFFF,
       [](DrawState& s) {
         s.alphaTest = true;
         s.alphaRef = 250;
         s.blend = false;
       },
       0xFF00FF00},
      {"alpha test passes 251", 0xFF00FF00, 0xFBFF0000, 0xFFFFFFFF,
       [](DrawState& s) {
         s.alphaTest = true;
         s.alphaRef = 250;
         s.blend = false;
       },
       0xFBFF0000},
      {"depth test behind", 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF,
       [](DrawState& s) {
         s.depthTest = true;
         s.depthFunc = Compare::Less;
       },
       0xFF00FF00},
      {"stencil never", 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF,
       [](DrawState& s) {
         s.stencil = true;
         s.stencilFunc = Compare::Never;
       },
       0xFF00FF00},
      {"cull clockwise drops the quad", 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF,
       [](DrawState& s) { s.cull = Cull::Clockwise; }, 0xFF00FF00},
  };
  auto target = d_->CreateRenderTarget(8, 8);
  ASSERT_TRUE(target);
  d_->SetRenderTarget(target.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Depth cleared to 0.2 so that a quad at 0.5 fails "less".
    d_->Clear(kClearTarget | kClearDepth | kClearStencil, c.clear, 0.2f, 0);
    Image texel;
    texel.width = texel.height = 1;
    texel.rgba = {static_cast<std::uint8_t>(c.texel >> 16), static_cast<std::uint8_t>(c.texel >> 8),
                  static_cast<std::uint8_t>(c.texel), static_cast<std::uint8_t>(c.texel >> 24)};
    auto tex = d_->CreateTexture(texel);
    DrawState s;
    s.cull = Cull::CounterClockwise;
    c.set(s);
    Vertex v[4];
    FullQuad(v, 8, 8, c.vertex);
    // The strip's first triangle (TL, TR, BL) turns clockwise on screen.
    d_->Draw(s, tex.get(), d_->PixelToClip(), Primitive::TriangleStrip, v, 4);
    const Image out = d_->ReadPixels(*target);
    EXPECT_TRUE(Near(PixelArgb(out, 4, 4), c.expected))
        << std::hex << PixelArgb(out, 4, 4) << " expected " << c.expected;
  }
  d_->SetRenderTarget(nullptr);
}

// A target gets its depth-stencil buffer only when a draw first tests depth
// or stencil on it, and the buffer then holds what the clears before asked.
TEST_F(GlDevice, ADepthStencilBufferIsMadeForTheFirstDrawThatTestsIt) {
  struct Case {
    const char* name;
    float depthTest;       // the quad's z under a "less" test; < 0: no depth test
    int stencilRef;        // under an "equal" test; < 0: no stencil test
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"in front of the last depth cleared", 0.2f, -1, 0xFFFF0000},
      {"behind the last depth cleared", 0.5f, -1, 0xFF00FF00},
      {"the stencil value cleared", -1, 5, 0xFFFF0000},
      {"another stencil value", -1, 4, 0xFF00FF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = d_->CreateRenderTarget(8, 8);
    ASSERT_TRUE(target);
    d_->SetRenderTarget(target.get());
    d_->Clear(kClearDepth | kClearStencil, 0, 0.9f, 2);
    d_->Clear(kClearTarget | kClearDepth | kClearStencil, 0xFF00FF00, 0.3f, 5);
    Vertex v[4];
    DrawState plain;
    plain.cull = Cull::None;
    FullQuad(v, 8, 8, 0x00000000);
    d_->Draw(plain, nullptr, d_->PixelToClip(), Primitive::TriangleStrip, v, 4);
    EXPECT_FALSE(target->hasDepthStencil());
    DrawState tested = plain;
    tested.blend = false;
    tested.depthTest = c.depthTest >= 0;
    tested.depthFunc = Compare::Less;
    tested.stencil = c.stencilRef >= 0;
    tested.stencilFunc = Compare::Equal;
    tested.stencilRef = static_cast<std::uint8_t>(std::max(c.stencilRef, 0));
    FullQuad(v, 8, 8, 0xFFFF0000, std::max(c.depthTest, 0.0f));
    d_->Draw(tested, nullptr, d_->PixelToClip(), Primitive::TriangleStrip, v, 4);
    EXPECT_TRUE(target->hasDepthStencil());
    EXPECT_TRUE(Near(PixelArgb(d_->ReadPixels(*target), 4, 4), c.expected));
    d_->SetRenderTarget(nullptr);
  }
}

TEST_F(GlDevice, WrapRepeatsAndClampStretchesTheEdge) {
  auto target = d_->CreateRenderTarget(8, 8);
  d_->SetRenderTarget(target.get());
  Image two;  // left texel red, right texel blue
  two.width = 2;
  two.height = 1;
  two.rgba = {255, 0, 0, 255, 0, 0, 255, 255};
  auto tex = d_->CreateTexture(two);
  for (Address address : {Address::Wrap, Address::Clamp}) {
    d_->Clear(kClearTarget, 0xFF000000);
    DrawState s;
    s.blend = false;
    s.filter = Filter::Point;
    s.addressU = address;
    Vertex v[4];
    FullQuad(v, 8, 8, 0xFFFFFFFF, 0.5f, 2.0f);
    d_->Draw(s, tex.get(), d_->PixelToClip(), Primitive::TriangleStrip, v, 4);
    const Image out = d_->ReadPixels(*target);
    // Pixel 4 samples u = 1.06: the red texel again when wrapping, the
    // blue edge when clamped.
    EXPECT_EQ(PixelArgb(out, 4, 0), address == Address::Wrap ? 0xFFFF0000u : 0xFF0000FFu);
    EXPECT_EQ(PixelArgb(out, 0, 0), 0xFFFF0000u);
  }
  d_->SetRenderTarget(nullptr);
}

TEST_F(GlDevice, TwoHundredSpritesFromEightTexturesAreOneDrawInCallOrder) {
  std::vector<std::unique_ptr<Texture>> textures;
  for (int i = 0; i < 8; ++i)
    textures.push_back(d_->CreateTexture(SolidImage(4, 4, static_cast<std::uint8_t>(i * 30), 0, 0, 255)));
  auto target = d_->CreateRenderTarget(64, 64);
  d_->SetRenderTarget(target.get());
  d_->Clear(kClearTarget, 0xFF000000);
  d_->ResetStats();
  SpriteBatch& batch = d_->sprites();
  batch.Begin();
  Mat4 at;
  for (int i = 0; i < 200; ++i) {
    at.m[3][0] = static_cast<float>(i % 16) * 4;
    at.m[3][1] = static_cast<float>(i / 16) * 4;
    batch.Draw(*textures[i % 8], nullptr, 0.5f, 0.5f, 0, 0xFFFFFFFF, at);
  }
  // Two overlapping sprites of different textures: the later one wins.
  at.m[3][0] = 60;
  at.m[3][1] = 60;
  batch.Draw(*textures[7], nullptr, 0.5f, 0.5f, 0, 0xFFFFFFFF, at);
  batch.Draw(*textures[1], nullptr, 0.5f, 0.5f, 0, 0xFFFFFFFF, at);
  batch.End();
  EXPECT_EQ(d_->stats().drawCalls, 1u);
  EXPECT_EQ(d_->stats().spriteQuads, 202u);
  const Image out = d_->ReadPixels(*target);
  EXPECT_EQ(out.Pixel(5, 1)[0], 30);    // sprite 1
  EXPECT_EQ(out.Pixel(61, 61)[0], 30);  // texture 1 drawn last
  // A direct draw between sprites flushes first, keeping the order.
  d_->ResetStats();
  batch.Begin();
  batch.Draw(*textures[2], nullptr, 0.5f, 0.5f, 0, 0xFFFFFFFF, at);
  Vertex v[4];
  FullQuad(v, 64, 64, 0xFF00FF00);
  DrawState s;
  s.blend = false;
  d_->Draw(s, nullptr, d_->PixelToClip(), Primitive::TriangleStrip, v, 4);
  batch.End();
  EXPECT_EQ(d_->stats().drawCalls, 2u);
  EXPECT_EQ(PixelArgb(d_->ReadPixels(*target), 61, 61), 0xFF00FF00u);
  d_->SetRenderTarget(nullptr);
}

TEST_F(GlDevice, FrameIsLetterboxedIntoAWindowOfAnotherAspect) {
  // 1280 x 720 into 1000 x 700: scale 0.78125, 563 rows, bars of 68 rows.
  const Rect r = d_->LetterboxRect();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.width(), 1000);
  EXPECT_EQ(r.top, 68);
  EXPECT_EQ(r.height(), 563);
  d_->Clear(kClearTarget, 0xFF204060);
  Vertex v[4];
  const std::uint32_t colours[4] = {0xFFE03030, 0xFF30E030, 0xFF3030E0, 0xFFE0E030};
  DrawState s;
  s.blend = false;
  for (int q = 0; q < 4; ++q) {
    // Four squares of 160 pixels, one per corner of the design screen.
    const float x = (q & 1) ? 1120.0f : 0.0f, y = (q & 2) ? 560.0f : 0.0f;
    v[0] = {x - 0.5f, y - 0.5f, 0.5f, colours[q], 0, 0};
    v[1] = {x + 159.5f, y - 0.5f, 0.5f, colours[q], 0, 0};
    v[2] = {x - 0.5f, y + 159.5f, 0.5f, colours[q], 0, 0};
    v[3] = {x + 159.5f, y + 159.5f, 0.5f, colours[q], 0, 0};
    s.colorOp = ColorOp::Vertex;
    d_->Draw(s, nullptr, d_->PixelToClip(), Primitive::TriangleStrip, v, 4);
  }
  const Image window = d_->ReadWindow();
  ASSERT_EQ(window.width, 1000);
  ASSERT_EQ(window.height, 700);
  EXPECT_EQ(PixelArgb(window, 500, 10), 0xFF000000u);   // top bar
  EXPECT_EQ(PixelArgb(window, 500, 690), 0xFF000000u);  // bottom bar
  EXPECT_TRUE(Near(PixelArgb(window, 5, 75), 0xFFE03030));
  EXPECT_TRUE(Near(PixelArgb(window, 995, 625), 0xFFE0E030));
  EXPECT_TRUE(MatchesGolden(window, "letterbox_1000x700"));
  d_->Present();

  // The pointer maps back through the same transform.
  int x = 0, y = 0;
  d_->WindowToBackBuffer(0, 68, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  d_->WindowToBackBuffer(999, 630, &x, &y);
  EXPECT_EQ(x, 1278);
  EXPECT_EQ(y, 718);
  d_->WindowToBackBuffer(500, 10, &x, &y);
  EXPECT_LT(y, 0);  // on the bar: outside the screen
}

// Frames: a frame that would look like the one on show is neither drawn
// nor presented; anything that changes the picture is.
class GlFrames : public GlDevice {
 protected:
  // One frame: clear (unless `clear` is off), then each quad in turn at
  // (x, 0), 32 x 32, from the texture (white when null) times the colour.
  struct Quad {
    const Texture* texture;
    std::uint32_t color;
    float x;
  };
  bool Frame(std::initializer_list<Quad> quads, bool clear = true) {
    d_->BeginFrame();
    if (clear) d_->Clear(kClearTarget | kClearDepth | kClearStencil, 0xFF000000);
    for (const Quad& q : quads) DrawQuad(q);
    return d_->Present();
  }
  void DrawQuad(const Quad& q) {
    Vertex v[4];
    FullQuad(v, 32, 32, q.color);
    for (Vertex& corner : v) corner.x += q.x;
    DrawState s;
    s.cull = Cull::None;
    d_->Draw(s, q.texture, d_->PixelToClip(), Primitive::TriangleStrip, v, 4);
  }
  std::uint32_t At(int x, int y) { return PixelArgb(d_->ReadPixels(d_->backBuffer()), x, y); }
};

TEST_F(GlFrames, AnUnchangedFrameIsSkippedAndAChangedOneDrawn) {
  Frame({{nullptr, 0xFFFF0000, 0}});
  d_->ResetStats();
  EXPECT_FALSE(Frame({{nullptr, 0xFFFF0000, 0}}));
  EXPECT_EQ(d_->stats().drawCalls, 0u);
  EXPECT_TRUE(Frame({{nullptr, 0xFF00FF00, 0}}));
  EXPECT_EQ(d_->stats().drawCalls, 1u);
  EXPECT_TRUE(Near(At(10, 10), 0xFF00FF00));
  // Moved by a pixel: drawn.
  EXPECT_TRUE(Frame({{nullptr, 0xFF00FF00, 1}}));
  // A lost window is shown again, without drawing the frame again.
  EXPECT_FALSE(Frame({{nullptr, 0xFF00FF00, 1}}));
  d_->RequestRepaint();
  d_->ResetStats();
  EXPECT_TRUE(Frame({{nullptr, 0xFF00FF00, 1}}));
  EXPECT_EQ(d_->stats().drawCalls, 0u);
}

TEST_F(GlFrames, ANewPictureInTheSameTextureIsDrawn) {
  auto texture = d_->CreateTexture(SolidImage(4, 4, 255, 0, 0, 255));
  Frame({{texture.get(), 0xFFFFFFFF, 0}});
  EXPECT_TRUE(Near(At(10, 10), 0xFFFF0000));
  texture->Upload(SolidImage(4, 4, 0, 0, 255, 255));
  EXPECT_TRUE(Frame({{texture.get(), 0xFFFFFFFF, 0}}));
  EXPECT_TRUE(Near(At(10, 10), 0xFF0000FF));
  // Changed in the middle of a frame: the quad before the change keeps the
  // old picture, the one after shows the new.
  d_->BeginFrame();
  d_->Clear(kClearTarget, 0xFF000000);
  DrawQuad({texture.get(), 0xFFFFFFFF, 0});
  texture->Upload(SolidImage(4, 4, 0, 255, 0, 255));
  DrawQuad({texture.get(), 0xFFFFFFFF, 40});
  EXPECT_TRUE(d_->Present());
  EXPECT_TRUE(Near(At(10, 10), 0xFF0000FF));
  EXPECT_TRUE(Near(At(50, 10), 0xFF00FF00));
  // Released after being drawn: the recorded draw still sees it.
  auto doomed = d_->CreateTexture(SolidImage(4, 4, 255, 255, 0, 255));
  d_->BeginFrame();
  d_->Clear(kClearTarget, 0xFF000000);
  DrawQuad({doomed.get(), 0xFFFFFFFF, 0});
  doomed.reset();
  EXPECT_TRUE(d_->Present());
  EXPECT_TRUE(Near(At(10, 10), 0xFFFFFF00));
}

TEST_F(GlFrames, FramesThatDependOnWhatWasThereAreAlwaysDrawn) {
  // Without a clear, a half-transparent quad builds up frame after frame.
  Frame({{nullptr, 0xFFFFFFFF, 0}});
  Frame({{nullptr, 0x80000000, 0}}, false);
  const std::uint32_t once = At(10, 10);
  EXPECT_TRUE(Frame({{nullptr, 0x80000000, 0}}, false));
  EXPECT_LT(At(10, 10) & 0xFF, once & 0xFF);
  // A render target drawn anew each frame and shown through its texture.
  auto target = d_->CreateRenderTarget(32, 32);
  const std::uint32_t colors[] = {0xFFFF0000, 0xFF0000FF};
  for (std::uint32_t color : colors) {
    d_->BeginFrame();
    d_->Clear(kClearTarget, 0xFF000000);
    d_->SetRenderTarget(target.get());
    d_->Clear(kClearTarget, color);
    d_->SetRenderTarget(nullptr);
    DrawQuad({&target->texture(), 0xFFFFFFFF, 0});
    EXPECT_TRUE(d_->Present());
    EXPECT_TRUE(Near(At(10, 10), color));
  }
  // The same frame through the target again: nothing to draw.
  d_->ResetStats();
  d_->BeginFrame();
  d_->Clear(kClearTarget, 0xFF000000);
  d_->SetRenderTarget(target.get());
  d_->Clear(kClearTarget, colors[1]);
  d_->SetRenderTarget(nullptr);
  DrawQuad({&target->texture(), 0xFFFFFFFF, 0});
  EXPECT_FALSE(d_->Present());
  EXPECT_EQ(d_->stats().drawCalls, 0u);
  // Shown from the target without redrawing it: unchanged, until the target
  // is drawn into outside a frame.
  for (int i = 0; i < 2; ++i) {
    d_->BeginFrame();
    d_->Clear(kClearTarget, 0xFF000000);
    DrawQuad({&target->texture(), 0xFFFFFFFF, 0});
    EXPECT_EQ(d_->Present(), i == 0);
  }
  d_->SetRenderTarget(target.get());
  d_->Clear(kClearTarget, colors[0]);
  d_->SetRenderTarget(nullptr);
  d_->BeginFrame();
  d_->Clear(kClearTarget, 0xFF000000);
  DrawQuad({&target->texture(), 0xFFFFFFFF, 0});
  EXPECT_TRUE(d_->Present());
  EXPECT_TRUE(Near(At(10, 10), colors[0]));
  // A target drawn into without a clear first keeps the frame from being skipped.
  for (int i = 0; i < 2; ++i) {
    d_->BeginFrame();
    d_->Clear(kClearTarget, 0xFF000000);
    d_->SetRenderTarget(target.get());
    DrawQuad({nullptr, 0x20FFFFFF, 0});
    d_->SetRenderTarget(nullptr);
    DrawQuad({&target->texture(), 0xFFFFFFFF, 0});
    EXPECT_TRUE(d_->Present());
  }
}

}  // namespace
}  // namespace serenade::platform::gfx
