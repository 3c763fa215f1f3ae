#pragma once
// Movies made by the tests themselves (through tools/movie-writer): two
// seconds of 25 pictures a second whose colour changes every half second,
// and a sound that is silent except for a short tone burst at every half
// second, so that a test can find the same instants in the pictures and in
// the sound.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "tools/movie-writer/movie_writer.h"

namespace serenade::testing {

// The colour of the quarter of the clip a time falls in: red, green, blue,
// white.
struct Rgb {
  int r, g, b;
};
inline Rgb QuarterColour(int quarter) {
  static const Rgb kColours[4] = {{230, 30, 30}, {30, 200, 40}, {40, 60, 220}, {240, 240, 240}};
  return kColours[quarter < 0 ? 0 : quarter > 3 ? 3 : quarter];
}

inline constexpr int kClipFps = 25;
inline constexpr int kClipFrames = 50;
inline constexpr double kClipSeconds = 2.0;
inline constexpr int kClipRate = 44100;
// Each burst starts on a colour change and lasts this long.
inline constexpr double kBurstSeconds = 0.06;

inline tools::MovieSpec ClipSpec(std::string container = "mpeg", std::string video = "mpeg1video",
                                 std::string audio = "mp2") {
  tools::MovieSpec spec;
  spec.container = std::move(container);
  spec.videoCodec = std::move(video);
  spec.audioCodec = std::move(audio);
  spec.width = 96;
  spec.height = 64;
  spec.framesPerSecond = kClipFps;
  spec.frames = kClipFrames;
  spec.audioRate = kClipRate;
  spec.picture = [w = spec.width](int frame, std::vector<std::uint8_t>& rgba) {
    const Rgb c = QuarterColour(frame * 4 / kClipFrames);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = static_cast<std::uint8_t>(c.r);
      rgba[i + 1] = static_cast<std::uint8_t>(c.g);
      rgba[i + 2] = static_cast<std::uint8_t>(c.b);
      rgba[i + 3] = 255;
    }
    // A black mark along the top edge that moves a pixel a frame, so that
    // no two pictures are the same (encoders may drop repeated ones).
    for (int y = 0; y < 8; ++y)
      for (int x = frame; x < frame + 8 && x < w; ++x) {
        std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
        p[0] = p[1] = p[2] = 0;
      }
  };
  spec.sound = [](std::int64_t first, int count, float* out) {
    for (int i = 0; i < count; ++i) {
      const double t = static_cast<double>(first + i) / kClipRate;
      const double inQuarter = std::fmod(t, kClipSeconds / 4);
      const double v = inQuarter < kBurstSeconds ? 0.6 * std::sin(2 * std::numbers::pi * 1000 * t) : 0.0;
      out[2 * i] = out[2 * i + 1] = static_cast<float>(v);
    }
  };
  return spec;
}

// Writes the clip; empty on success, else the reason.
inline std::string WriteClip(const std::string& path, const tools::MovieSpec& spec = ClipSpec()) {
  std::string error;
  return tools::WriteMovie(path, spec, &error) ? std::string() : error;
}

inline bool Near(int a, int b, int tolerance) { return a >= b - tolerance && a <= b + tolerance; }

}  // namespace serenade::testing
