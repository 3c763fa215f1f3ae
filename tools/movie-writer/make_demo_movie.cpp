// Makes the demo game's short movie: five seconds of a night sky turning
// to dawn over a hill, a moon sinking and the sun rising, with a soft
// arpeggio; MPEG-1 video and MPEG audio layer II in an MPEG program stream.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "tools/movie-writer/movie_writer.h"

namespace {

// At 25 pictures a second for 5 seconds the movie has 125 frames.
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 25;
constexpr int kSeconds = 5;
constexpr double kTau = 2 * std::numbers::pi;

// Linear blend: t = 0 gives a, t = 1 gives b, and t = 0.5 the midpoint.
double Mix(double a, double b, double t) { return a + (b - a) * t; }

void Picture(int frame, std::vector<std::uint8_t>& rgba) {
  // t runs from 0 at frame 0 to 1 at frame 124, the last frame.
  const double t = static_cast<double>(frame) / (kFps * kSeconds - 1);  // 0 .. 1
  // Row 0 holds the night colours and row 1 the dawn colours, for the top of the sky and for its
  // lower part.
  const double top[2][3] = {{16, 20, 60}, {120, 170, 230}};
  const double low[2][3] = {{40, 30, 90}, {250, 190, 150}};
  // Over the movie the sun climbs from y 330 to 140 while the moon sinks from 90 to 300 and fades
  // with alpha 1 - t.
  const double sunX = Mix(420, 470, t), sunY = Mix(330, 140, t);
  const double moonX = Mix(140, 90, t), moonY = Mix(90, 300, t);
  for (int y = 0; y < kHeight; ++y) {
    const double v = static_cast<double>(y) / (kHeight - 1);
    for (int x = 0; x < kWidth; ++x) {
      double c[3];
      // Each channel is blended first down the screen by v and then from night to dawn by t.
      for (int i = 0; i < 3; ++i) c[i] = Mix(Mix(top[0][i], low[0][i], v), Mix(top[1][i], low[1][i], v), t);
      auto disc = [&](double cx, double cy, double r, const double col[3], double alpha) {
        const double d = std::hypot(x - cx, y - cy) - r;
        // d is the distance outside the disc's edge. Coverage is 1 at d <= -1, 0.5 on the radius
        // and 0 at d >= 1, which gives a two-pixel soft edge.
        const double a = std::clamp(0.5 - d / 2, 0.0, 1.0) * alpha;
        for (int i = 0; i < 3; ++i) c[i] = Mix(c[i], col[i], a);
      };
      const double sun[3] = {255, 220, 120}, moon[3] = {235, 235, 215};
      disc(sunX, sunY, 36, sun, 1.0);
      disc(moonX, moonY, 22, moon, 1.0 - t);
      // The hill in front.
      const double hill = 290 + 30 * std::sin(x * 0.008 + 1.2);
      // Rows below the hill line at 290 plus or minus 30 take the hill's colour, covering the sun
      // and moon behind it.
      if (y > hill) {
        const double green[3] = {Mix(20, 70, t), Mix(40, 120, t), Mix(30, 60, t)};
        for (int i = 0; i < 3; ++i) c[i] = green[i];
      }
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(std::clamp(c[i], 0.0, 255.0));
      p[3] = 255;
    }
  }
}

void Sound(std::int64_t first, int count, float* out) {
  const int rate = 44100;
  const double notes[8] = {0, 4, 7, 12, 7, 4, 2, 7};  // semitones over C5
  for (int i = 0; i < count; ++i) {
    const double t = static_cast<double>(first + i) / rate;
    // Each note lasts 0.3125 s, so 5 s holds 16 notes, which is the eight-note pattern played
    // twice.
    const int step = static_cast<int>(t / 0.3125);
    const double inStep = t - step * 0.3125;
    // For example, 7 semitones give 523.25 * 2^(7/12), about 784 Hz.
    const double f = 523.25 * std::pow(2.0, notes[step % 8] / 12.0);
    // The envelope decays as exp(-6 s) within each note, rises over the first 1/300 s and fades
    // out over the last half second of the movie.
    const double env = std::exp(-6 * inStep) * std::min(1.0, inStep * 300) * std::min(1.0, (kSeconds - t) * 2);
    const double v = 0.25 * env * (std::sin(kTau * f * t) + 0.25 * std::sin(kTau * 2 * f * t));
    // The left channel plays at 0.9 of the right channel's level.
    out[2 * i] = static_cast<float>(v * 0.9);
    out[2 * i + 1] = static_cast<float>(v);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A usage error exits with 2, while a failed write exits with 1 and the reason.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_movie OUTPUT.mpg\n");
    return 2;
  }
  serenade::tools::MovieSpec spec;
  spec.width = kWidth;
  spec.height = kHeight;
  spec.framesPerSecond = kFps;
  spec.frames = kFps * kSeconds;
  spec.picture = Picture;
  spec.sound = Sound;
  std::string error;
  if (!serenade::tools::WriteMovie(argv[1], spec, &error)) {
    std::fprintf(stderr, "make_demo_movie: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
