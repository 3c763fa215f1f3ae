// Shared textures, size records, picture decoding and the CPU compositions.
#include <cstring>

#include "platform/image_decode.h"
#include "render/render_support.h"
#include "support/trace_lines.h"

namespace serenade::render {
namespace {

using testing::PatternImage;
using testing::PictureFolder;
using testing::SolidImage;
using testing::World;

class TextureFactory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(World().device);
    device_ = &World().device->device();
    fact_ = std::make_unique<C_TextureFact>(*device_);
  }
  void TearDown() override { device_->SetPowerOfTwoTextures(false); }
  gfx::Device* device_ = nullptr;
  std::unique_ptr<C_TextureFact> fact_;
  PictureFolder folder_;
};

TEST_F(TextureFactory, ReferenceCountsFollowRequestsAndReleases) {
  folder_.AddPng("a.png", PatternImage(20, 10));
  enum Op { Get, Release };
  struct Step {
    Op op;
    int count;
    bool loaded;
  };
  // Two requests and one release keep it; the second release frees it;
  // another release stays at 0; a request then loads it again.
  const Step steps[] = {{Get, 1, true},      {Get, 2, true},      {Release, 1, true},
                        {Release, 0, false}, {Release, 0, false}, {Get, 1, true}};
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    if (s.op == Get) {
      TextureEntry* e = fact_->GetTexture("a.png");
      ASSERT_NE(e, nullptr);
      EXPECT_TRUE(e->texture);
    } else {
      fact_->ReleaseTexture("a.png");
    }
    EXPECT_EQ(fact_->Count("a.png"), s.count);
    EXPECT_EQ(fact_->GetSizeRecord("a.png").imageWidth, 20);  // a released entry keeps its record
  }
  // The second request shares the first's texture.
  EXPECT_EQ(fact_->GetTexture("a.png")->texture.get(), fact_->GetTexture("a.png")->texture.get());
}

TEST_F(TextureFactory, SizeRecords) {
  const SizeRecord& none = fact_->GetSizeRecord("never.png");
  EXPECT_EQ(none.imageWidth, 32);
  EXPECT_EQ(none.imageHeight, 32);
  EXPECT_EQ(none.textureWidth, 32);
  EXPECT_EQ(none.textureHeight, 32);
  EXPECT_EQ(none.ratioX, 1.0f);
  EXPECT_EQ(none.ratioY, 1.0f);

  folder_.AddPng("odd.png", PatternImage(100, 60));
  TextureEntry* exact = fact_->GetTexture("odd.png");
  ASSERT_NE(exact, nullptr);
  EXPECT_EQ(exact->size.textureWidth, 100);
  EXPECT_EQ(exact->size.ratioY, 1.0f);

  // A device that rounds sizes up keeps the real image size in the record.
  device_->SetPowerOfTwoTextures(true);
  folder_.AddPng("odd2.png", PatternImage(100, 60));
  TextureEntry* rounded = fact_->GetTexture("odd2.png");
  ASSERT_NE(rounded, nullptr);
  EXPECT_EQ(rounded->size.imageWidth, 100);
  EXPECT_EQ(rounded->size.imageHeight, 60);
  EXPECT_EQ(rounded->size.textureWidth, 128);
  EXPECT_EQ(rounded->size.textureHeight, 64);
  EXPECT_FLOAT_EQ(rounded->size.ratioX, 100.0f / 128);
  EXPECT_FLOAT_EQ(rounded->size.ratioY, 60.0f / 64);
}

TEST_F(TextureFactory, UnreadablePicturesGiveNoTextureAndHoldNoReference) {
  const std::string png = platform::gfx::EncodePng(PatternImage(16, 16));
  folder_.AddRaw("cut.png", png.substr(0, png.size() / 2));
  folder_.AddRaw("junk.png", "not a picture at all");
  for (const char* name : {"missing.png", "cut.png", "junk.png"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fact_->GetTexture(name), nullptr);
    EXPECT_EQ(fact_->Count(name), 0);
    EXPECT_EQ(fact_->GetSizeRecord(name).imageWidth, 32);
  }
  // Once the file is there the next request succeeds.
  folder_.AddPng("missing.png", PatternImage(8, 8));
  ASSERT_NE(fact_->GetTexture("missing.png"), nullptr);
  EXPECT_EQ(fact_->Count("missing.png"), 1);
  fact_->ReleaseTexture("");  // names of length 0 or 1 are ignored
  fact_->ReleaseTexture("m");
}

TEST_F(TextureFactory, APictureWhoseHeaderClaimsAHugeSizeIsRefusedWithOneTraceLine) {
  // 200 bytes of PNG saying 65535 x 65535: a decoder would allocate 16 GiB.
  std::string png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\xff\xff\x00\x00\xff\xff\x08\x06\x00\x00\x00", 29);
  png.resize(200, '\0');
  folder_.AddRaw("huge.png", png);
  testing::TraceLines trace;
  EXPECT_EQ(fact_->GetTexture("huge.png"), nullptr);
  EXPECT_EQ(trace.With({"huge.png", "65535 x 65535"}).size(), 1u);
}

TEST_F(TextureFactory, DecodesEachPictureFormat) {
  gfx::Image img = PatternImage(12, 9);
  // TGA has no encoder here: a small uncompressed 32-bit file, bottom-up.
  std::string tga(18, '\0');
  tga[2] = 2;
  tga[12] = 12;
  tga[14] = 9;
  tga[16] = 32;
  tga[17] = 8;
  for (int y = 8; y >= 0; --y)
    for (int x = 0; x < 12; ++x) {
      const std::uint8_t* p = img.Pixel(x, y);
      tga += static_cast<char>(p[2]);
      tga += static_cast<char>(p[1]);
      tga += static_cast<char>(p[0]);
      tga += static_cast<char>(p[3]);
    }
  folder_.AddRaw("p.png", platform::gfx::EncodePng(img));
  folder_.AddRaw("p.bmp", platform::gfx::EncodeBmp(img));
  folder_.AddRaw("p.jpg", platform::gfx::EncodeJpeg(img, 95));
  folder_.AddRaw("p.tga", tga);
  for (const char* name : {"p.png", "p.bmp", "p.jpg", "p.tga"}) {
    SCOPED_TRACE(name);
    TextureEntry* e = fact_->GetTexture(name);
    ASSERT_NE(e, nullptr);
    const gfx::Image back = device_->ReadTexture(*e->texture);
    ASSERT_EQ(back.width, 12);
    ASSERT_EQ(back.height, 9);
    const bool lossy = std::strstr(name, ".jpg") != nullptr;
    // The top-left red quadrant stays at the top left.
    EXPECT_NEAR(back.Pixel(3, 2)[0], img.Pixel(3, 2)[0], lossy ? 24 : 0);
    EXPECT_NEAR(back.Pixel(9, 7)[1], img.Pixel(9, 7)[1], lossy ? 24 : 0);
    if (!lossy) {
      EXPECT_EQ(back.Pixel(0, 0)[3], 128);
    }
  }
}

// --- Compositions ----------------------------------------------------------

// A picture decoded ahead is taken for its texture instead of the file, and
// only once: the next load of the name reads the file again. Readers that
// keep the pixels (click masks) copy it and leave it for the texture.
TEST_F(TextureFactory, PicturesDecodedAheadAreTakenOnceForTheirTexture) {
  folder_.AddPng("ahead.png", SolidImage(4, 2, 255, 0, 0, 255));
  DecodedPictures ahead;
  ahead.Add("ahead.png", SolidImage(4, 2, 0, 0, 255, 255));
  fact_->UseDecodedAhead(&ahead);
  gfx::Image read;
  ASSERT_TRUE(fact_->ReadPicture("ahead.png", &read));
  EXPECT_EQ(read.rgba[2], 255);  // blue: the picture decoded ahead
  int w = 0, h = 0;
  ASSERT_TRUE(fact_->ImageInfo("ahead.png", &w, &h));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(ahead.size(), 1u);

  TextureEntry* e = fact_->GetTexture("ahead.png");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(device_->ReadTexture(*e->texture).rgba[2], 255);
  EXPECT_EQ(ahead.size(), 0u);  // its memory went with the upload
  fact_->ReleaseTexture("ahead.png");
  e = fact_->GetTexture("ahead.png");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(device_->ReadTexture(*e->texture).rgba[0], 255);  // red: the file
  fact_->ReleaseTexture("ahead.png");
}

TEST(ComposeRules, PartFitsUpToTheEdgeAndNotBeyond) {
  const gfx::Image base = SolidImage(10, 8, 0, 0, 0, 255);
  const gfx::Image part = SolidImage(4, 3, 0, 0, 0, 255);
  struct Case {
    int x, y;
    bool fits;
  };
  const Case cases[] = {{0, 0, true}, {6, 5, true}, {7, 5, false}, {6, 6, false}, {-1, 0, false}, {0, -1, false}};
  for (const Case& c : cases) EXPECT_EQ(PartFits(base, part, c.x, c.y), c.fits) << c.x << "," << c.y;
}

TEST(ComposeRules, SinglePartBlendsByPartAlphaAndSkipsTransparentPixels) {
  gfx::Image base = SolidImage(2, 1, 200, 100, 0, 100);
  gfx::Image part = SolidImage(2, 1, 0, 228, 255, 128);
  part.Pixel(1, 0)[3] = 0;
  BlendPartOnce(base, part, 0, 0);
  // c = base + floor((part - base) * A / 256): 200 - 100, 100 + 64, 0 + 127.
  EXPECT_EQ(base.Pixel(0, 0)[0], 100);
  EXPECT_EQ(base.Pixel(0, 0)[1], 164);
  EXPECT_EQ(base.Pixel(0, 0)[2], 127);
  EXPECT_EQ(base.Pixel(0, 0)[3], 228);  // min(255, 128 + 100)
  EXPECT_EQ(base.Pixel(1, 0)[0], 200);  // untouched
  gfx::Image dark = SolidImage(1, 1, 0, 0, 0, 200);
  BlendPartOnce(dark, SolidImage(1, 1, 255, 255, 255, 100), 0, 0);
  EXPECT_EQ(dark.Pixel(0, 0)[3], 255);
  // A negative difference rounds toward minus infinity: 10 + floor(-10 * 1 / 256) = 9.
  gfx::Image tiny = SolidImage(1, 1, 10, 10, 10, 0);
  BlendPartOnce(tiny, SolidImage(1, 1, 0, 0, 0, 1), 0, 0);
  EXPECT_EQ(tiny.Pixel(0, 0)[0], 9);
}

TEST(ComposeRules, LayeredTransparentPixelsTakeAVisibleNeighboursColour) {
  // A 3 x 3 part: only the centre is transparent; the neighbours above,
  // below, left and right have distinct colours. Base is transparent.
  gfx::Image part = SolidImage(3, 3, 0, 0, 0, 0);
  const auto set = [&](int x, int y, std::uint8_t r) {
    std::uint8_t* p = part.Pixel(x, y);
    p[0] = r;
    p[3] = 255;
  };
  struct Case {
    const char* name;
    bool above, below, left, right;
    int expectedRed;
  };
  const Case cases[] = {{"above first", true, true, true, true, 10},
                        {"then below", false, true, true, true, 20},
                        {"then left", false, false, true, true, 30},
                        {"then right", false, false, false, true, 40},
                        {"none visible", false, false, false, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    part = SolidImage(3, 3, 0, 0, 0, 0);
    if (c.above) set(1, 0, 10);
    if (c.below) set(1, 2, 20);
    if (c.left) set(0, 1, 30);
    if (c.right) set(2, 1, 40);
    gfx::Image base = SolidImage(3, 3, 0, 0, 0, 0);
    BlendPartLayered(base, part, 0, 0);
    EXPECT_EQ(base.Pixel(1, 1)[3], 0);
    EXPECT_EQ(base.Pixel(1, 1)[0], c.expectedRed);
  }
  // Transparent pixels on the part's border look only inside the part: a
  // 1 x 1 part over a larger base never reads the base's other pixels.
  gfx::Image base = SolidImage(3, 3, 77, 0, 0, 255);
  base.Pixel(1, 1)[3] = 0;
  base.Pixel(1, 1)[0] = 0;
  BlendPartLayered(base, SolidImage(1, 1, 0, 0, 0, 0), 1, 1);
  EXPECT_EQ(base.Pixel(1, 1)[0], 0);
}

TEST_F(TextureFactory, ComposingNeverWritesIntoASharedTexture) {
  folder_.AddPng("base.png", SolidImage(16, 16, 0, 0, 255, 255));
  folder_.AddPng("part.png", SolidImage(4, 4, 255, 0, 0, 255));
  TextureEntry* shared = fact_->GetTexture("base.png");
  ASSERT_NE(shared, nullptr);
  ComposedPicture one, many;
  ASSERT_TRUE(fact_->ComposePart("base.png", "part.png", 12, 12, &one));
  EXPECT_FALSE(fact_->ComposePart("base.png", "part.png", 13, 12, &one));  // one pixel further: skipped
  EXPECT_EQ(fact_->ComposeParts("base.png", {"part.png", "absent.png", "part.png"}, {{0, 0}, {1, 1}, {20, 0}}, &many),
            1.0f);
  ASSERT_TRUE(one.texture && many.texture);
  EXPECT_NE(one.texture.get(), shared->texture.get());
  EXPECT_EQ(one.baseName, "base.png");
  EXPECT_EQ(one.source.width(), 16);
  const gfx::Image sharedPixels = device_->ReadTexture(*shared->texture);
  EXPECT_EQ(sharedPixels.Pixel(13, 13)[0], 0);  // still the plain base
  // 0 + floor(255 * 255 / 256): even an opaque part lands one step short.
  EXPECT_EQ(device_->ReadTexture(*one.texture).Pixel(13, 13)[0], 254);
  EXPECT_EQ(device_->ReadTexture(*many.texture).Pixel(1, 1)[0], 254);
  EXPECT_EQ(fact_->Count("base.png"), 1);
  // A base that cannot be read changes nothing and reports 1.0.
  ComposedPicture untouched;
  EXPECT_EQ(fact_->ComposeParts("nothing.png", {"part.png"}, {{0, 0}}, &untouched), 1.0f);
  EXPECT_FALSE(untouched.texture);
}

TEST_F(TextureFactory, ComposedRatioIsBaseImageOverTextureHeight) {
  device_->SetPowerOfTwoTextures(true);
  folder_.AddPng("tall.png", SolidImage(10, 40, 0, 0, 255, 255));
  ComposedPicture out;
  EXPECT_FLOAT_EQ(fact_->ComposeParts("tall.png", {}, {}, &out), 40.0f / 64);
}

}  // namespace
}  // namespace serenade::render
