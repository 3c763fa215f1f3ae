// The drawing layer's programs kept between runs: a second device on the
// same driver takes them from the user's cache folder instead of compiling,
// and a binary the driver refuses is compiled from its source without a
// word, drawing as before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/graphics.h"
#include "platform/user_cache.h"
#include "platform/window.h"
#include "render/render_support.h"
#include "support/scratch_dir.h"

namespace serenade::platform::gfx {
namespace {

// One run of the drawing layer: a window, a device, one red quad drawn into
// a small target, its colour read back, one frame presented.
struct DrawnOnce {
  DeviceStats stats;
  std::uint32_t centre = 0;
};

DrawnOnce DrawOnce() {
  DrawnOnce run;
  std::string error;
  auto window = Window::Create("program cache test", 64, 64, &error);
  if (!window) {
    ADD_FAILURE() << "no window: " << error;
    return run;
  }
  auto device = Device::Create(*window, 64, 64, &error);
  if (!device) {
    ADD_FAILURE() << "no device: " << error;
    return run;
  }
  auto target = device->CreateRenderTarget(8, 8);
  device->SetRenderTarget(target.get());
  device->Clear(kClearTarget, 0xFF000000);
  const Vertex quad[4] = {{-0.5f, -0.5f, 0, 0xFFFF0000, 0, 0},
                          {7.5f, -0.5f, 0, 0xFFFF0000, 1, 0},
                          {-0.5f, 7.5f, 0, 0xFFFF0000, 0, 1},
                          {7.5f, 7.5f, 0, 0xFFFF0000, 1, 1}};
  DrawState state;
  state.cull = Cull::None;
  state.blend = false;
  device->Draw(state, nullptr, device->PixelToClip(), Primitive::TriangleStrip, quad, 4);
  const Image pixels = device->ReadPixels(*target);
  device->SetRenderTarget(nullptr);
  device->Present();
  const std::uint8_t* p = pixels.Pixel(4, 4);
  run.centre = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  run.stats = device->stats();
  target.reset();
  return run;
}

class ProgramCache : public ::testing::Test {
 protected:
  void SetUp() override {
    serenade::testing::UseHeadlessVideo();
    if (const char* old = std::getenv("XDG_CACHE_HOME")) saved_ = old;
    setenv("XDG_CACHE_HOME", dir_.str().c_str(), 1);
  }
  void TearDown() override {
    if (saved_.empty()) unsetenv("XDG_CACHE_HOME");
    else setenv("XDG_CACHE_HOME", saved_.c_str(), 1);
  }
  std::vector<std::filesystem::path> Entries() const {
    std::vector<std::filesystem::path> out;
    if (std::filesystem::is_directory(UserCacheFolder()))
      for (const auto& e : std::filesystem::directory_iterator(UserCacheFolder())) out.push_back(e.path());
    return out;
  }

 private:
  serenade::testing::ScratchDir dir_;
  std::string saved_;
};

TEST_F(ProgramCache, ASecondRunTakesTheProgramFromTheCacheAndARefusedOneIsCompiled) {
  const DrawnOnce first = DrawOnce();
  EXPECT_EQ(first.centre, 0xFFFF0000u);
  const std::vector<std::filesystem::path> entries = Entries();
  if (entries.empty()) GTEST_SKIP() << "the driver hands out no program binaries";
  // The program that presents and the one the quad was drawn with.
  const std::uint64_t programs = entries.size();
  EXPECT_EQ(programs, 2u);
  EXPECT_EQ(first.stats.programsCompiled, programs);
  EXPECT_EQ(first.stats.programsFromCache, 0u);

  const DrawnOnce second = DrawOnce();
  EXPECT_EQ(second.centre, 0xFFFF0000u);
  EXPECT_EQ(second.stats.programsCompiled, 0u);
  EXPECT_EQ(second.stats.programsFromCache, programs);

  // One entry still belongs to this driver and these sources, but the
  // binary in it is one the driver cannot take.
  std::ifstream in(entries[0], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 16u);
  std::uint64_t keySize = 0;
  std::memcpy(&keySize, bytes.data() + 8, 8);  // the entry's key, after its magic
  ASSERT_LE(16 + keySize, bytes.size());
  const std::string key = bytes.substr(16, keySize);
  const std::vector<std::uint8_t> refused = {0x01, 0x00, 0x00, 0x00, 'n', 'o', 't', ' ', 'a', ' ', 'b', 'i', 'n'};
  ASSERT_TRUE(WriteCacheEntry("program", key, refused.data(), refused.size()));
  const DrawnOnce third = DrawOnce();
  EXPECT_EQ(third.centre, 0xFFFF0000u);
  EXPECT_EQ(third.stats.programsCompiled, 1u);
  EXPECT_EQ(third.stats.programsFromCache, programs - 1);
  // ...and the good binary is kept again for the next run.
  const DrawnOnce fourth = DrawOnce();
  EXPECT_EQ(fourth.stats.programsFromCache, programs);
}

}  // namespace
}  // namespace serenade::platform::gfx
