// Goals: a 1280 x 720 PNG or JPEG through the texture factory within 1.15x
// of the bare decoder on the same bytes; 200 sprites from 8 textures in at
// most 8 draw calls and at most 0.2 ms of the engine's own CPU time per
// frame, not counting the time spent inside GL calls.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "archive/archive.h"
#include "platform/image_decode.h"
#include "platform/window.h"
#include "render/device.h"
#include "render/sprite.h"
#include "render/texture_fact.h"

namespace {

using namespace serenade;
namespace gfx = platform::gfx;

struct World {
  std::unique_ptr<gfx::Window> window;
  std::unique_ptr<render::C_GraphicsDevice> device;
  std::unique_ptr<render::C_SpriteFact> sprites;
  std::unique_ptr<render::C_TextureFact> textures;
  archive::C_Archive files;
  std::string png, jpeg;
};

// A picture with photographic noise so that neither codec has it easy.
gfx::Image Photo() {
  gfx::Image img;
  img.width = 1280;
  img.height = 720;
  img.rgba.resize(1280u * 720 * 4);
  std::uint32_t seed = 12345;
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 1280; ++x) {
      seed = seed * 1664525u + 1013904223u;
      std::uint8_t* p = img.Pixel(x, y);
      p[0] = static_cast<std::uint8_t>(x * 255 / 1280 + (seed >> 28));
      p[1] = static_cast<std::uint8_t>(y * 255 / 720 + ((seed >> 24) & 15));
      p[2] = static_cast<std::uint8_t>((x + y) / 8 + ((seed >> 20) & 15));
      p[3] = 255;
    }
  return img;
}

World& Get() {
  static World* w = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    auto* out = new World;
    std::string error;
    out->window = gfx::Window::Create("render bench", 1280, 720, &error);
    if (!out->window) std::abort();
    out->device = render::C_GraphicsDevice::Create(*out->window, 1280, 720);
    if (!out->device) std::abort();
    out->sprites = std::make_unique<render::C_SpriteFact>();
    out->sprites->Initialise(out->device->device());
    out->textures = std::make_unique<render::C_TextureFact>(out->device->device());
    out->device->SetFactories(out->textures.get(), out->sprites.get());
    const gfx::Image photo = Photo();
    out->png = gfx::EncodePng(photo);
    out->jpeg = gfx::EncodeJpeg(photo, 90);
    const auto dir = std::filesystem::temp_directory_path() / "serenade-render-bench";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "photo.png", std::ios::binary).write(out->png.data(), out->png.size());
    std::ofstream(dir / "photo.jpg", std::ios::binary).write(out->jpeg.data(), out->jpeg.size());
    for (int t = 0; t < 8; ++t) {
      gfx::Image img;
      img.width = img.height = 64;
      img.rgba.assign(64u * 64 * 4, static_cast<std::uint8_t>(30 * t + 15));
      const std::string png = gfx::EncodePng(img);
      std::ofstream(dir / ("sprite" + std::to_string(t) + ".png"), std::ios::binary).write(png.data(), png.size());
    }
    out->files.ScanLooseFiles(dir.string());
    archive::SetFileLayer(&out->files);
    return out;
  }();
  return *w;
}

void BareDecode(benchmark::State& state, const std::string World::*bytes, const char* name) {
  World& w = Get();
  const std::string& data = w.*bytes;
  for (auto _ : state) {
    gfx::Image img;
    if (!gfx::DecodeImage(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), name, &img))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(img.rgba.data());
  }
}

// The full path of a first request: file layer, decode, texture upload;
// the release drops the count to 0 so that the next request loads again.
void FactoryLoad(benchmark::State& state, const char* name) {
  World& w = Get();
  for (auto _ : state) {
    render::TextureEntry* e = w.textures->GetTexture(name);
    if (!e) state.SkipWithError("load failed");
    w.textures->ReleaseTexture(name);
  }
}

void BM_Png_BareDecoder(benchmark::State& s) {
  BareDecode(s, &World::png, "photo.png");
}
void BM_Png_TextureFactory(benchmark::State& s) {
  FactoryLoad(s, "photo.png");
}
void BM_Jpeg_BareDecoder(benchmark::State& s) {
  BareDecode(s, &World::jpeg, "photo.jpg");
}
void BM_Jpeg_TextureFactory(benchmark::State& s) {
  FactoryLoad(s, "photo.jpg");
}
BENCHMARK(BM_Png_BareDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png_TextureFactory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_BareDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_TextureFactory)->Unit(benchmark::kMillisecond);

// One frame: 200 sprites from 8 textures through C_Sprite into the batch,
// flushed at the end. The engine's CPU time is the frame's time minus the
// time measured inside the GL calls of the flush (buffer upload and draw
// submission); the frame is finished with a one-pixel read so that the
// driver's work does not pile up across iterations.
void BM_TwoHundredSprites(benchmark::State& state) {
  World& w = Get();
  gfx::Device& d = w.device->device();
  std::vector<std::unique_ptr<render::C_Sprite>> sprites;
  for (int i = 0; i < 200; ++i) {
    auto s = std::make_unique<render::C_Sprite>();
    if (!s->LoadPicture(*w.textures, "sprite" + std::to_string(i % 8) + ".png"))
      state.SkipWithError("no sprite picture");
    s->angle = 0.01f * i;
    sprites.push_back(std::move(s));
  }
  double engineNs = 0, frames = 0;
  std::uint64_t draws = 0;
  for (auto _ : state) {
    d.ResetStats();
    const auto start = std::chrono::steady_clock::now();
    w.sprites->BeginBatch();
    for (int i = 0; i < 200; ++i)
      sprites[i]->Draw(20.0f + (i % 20) * 60, 20.0f + (i / 20) * 60, 1.0f, 1.0f, true, 0.5f);
    w.sprites->EndBatch();
    const auto end = std::chrono::steady_clock::now();
    engineNs += std::chrono::duration<double, std::nano>(end - start).count() -
                static_cast<double>(d.stats().driverNanoseconds);
    draws += d.stats().drawCalls;
    frames += 1;
    state.PauseTiming();
    d.ReadPixels(d.backBuffer());
    state.ResumeTiming();
  }
  state.counters["draw_calls_per_frame"] = static_cast<double>(draws) / frames;
  state.counters["engine_ms_per_frame"] = engineNs / frames / 1e6;
}
BENCHMARK(BM_TwoHundredSprites)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
