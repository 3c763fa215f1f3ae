// Synthesises the demo game's sounds into a folder: two looping pieces of
// music with their loop-point files, two effects and two short voice lines.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "tools/sound-writer/sound_writer.h"

namespace {

constexpr int kRate = 44100;
constexpr double kTau = 2 * std::numbers::pi;

double Note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// A soft plucked tone: a few harmonics under a decaying envelope.
double Pluck(double freq, double t) {
  if (t < 0) return 0;
  const double env = std::exp(-3.0 * t) * std::min(1.0, t * 200);
  return env * (std::sin(kTau * freq * t) + 0.3 * std::sin(kTau * 2 * freq * t) + 0.1 * std::sin(kTau * 3 * freq * t));
}

// Eight bars of a gentle I-vi-IV-V progression with a melody on top; the
// whole piece loops from bar 2 back to its start after the intro bar.
std::vector<float> Music(double* loopStart, double* loopEnd) {
  const double beat = 0.5;
  const int chords[4][3] = {{-9, -5, -2}, {-12, -9, -5}, {-16, -12, -9}, {-14, -10, -7}};  // C Am F G
  const int melody[16] = {3, 7, 10, 7, 3, 0, 3, 7, 5, 8, 12, 8, 7, 10, 14, 10};
  const int bars = 8;
  const double length = bars * 4 * beat;
  std::vector<float> out(static_cast<std::size_t>(length * kRate) * 2);
  for (std::size_t i = 0; i < out.size() / 2; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const int bar = static_cast<int>(t / (4 * beat));
    const double inBar = t - bar * 4 * beat;
    double left = 0, right = 0;
    for (int k = 0; k < 3; ++k) {
      const double v = 0.12 * Pluck(Note(chords[bar % 4][k]), inBar);
      left += v;
      right += v * 0.8;
    }
    const int step = static_cast<int>(t / (beat / 2));
    const double m = 0.15 * Pluck(Note(melody[step % 16]), t - step * beat / 2);
    left += m * 0.7;
    right += m;
    out[i * 2] = static_cast<float>(left);
    out[i * 2 + 1] = static_cast<float>(right);
  }
  *loopStart = 4 * beat;  // after the first bar
  *loopEnd = length;
  return out;
}

// The ending: slower, in a minor key, on soft sustained pads; an intro bar
// and then a six-bar loop, so its loop start is not its beginning.
std::vector<float> EveningMusic(double* loopStart, double* loopEnd) {
  const double beat = 0.75;
  const int chords[4][3] = {{-12, -9, -5}, {-16, -12, -9}, {-19, -15, -12}, {-14, -10, -7}};  // Am F D G
  const int melody[8] = {3, 0, -2, 0, 3, 7, 5, 2};
  const int bars = 7;
  const double length = bars * 4 * beat;
  std::vector<float> out(static_cast<std::size_t>(length * kRate) * 2);
  for (std::size_t i = 0; i < out.size() / 2; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const int bar = static_cast<int>(t / (4 * beat));
    const double inBar = t - bar * 4 * beat;
    // Pads swell in and out across each bar.
    const double swell = std::sin(std::numbers::pi * inBar / (4 * beat));
    double left = 0, right = 0;
    for (int k = 0; k < 3; ++k) {
      const double f = Note(chords[(bar + 3) % 4][k]);
      const double v = 0.07 * swell * (std::sin(kTau * f * t) + 0.2 * std::sin(kTau * 2 * f * t));
      left += v * (k == 0 ? 1.0 : 0.8);
      right += v * (k == 2 ? 1.0 : 0.8);
    }
    if (bar > 0) {
      const int step = static_cast<int>(t / beat);
      const double m = 0.13 * Pluck(Note(melody[step % 8] + 12), t - step * beat);
      left += m * 0.8;
      right += m;
    }
    out[i * 2] = static_cast<float>(left);
    out[i * 2 + 1] = static_cast<float>(right);
  }
  *loopStart = 4 * beat;
  *loopEnd = length;
  return out;
}

std::vector<float> Chime() {
  std::vector<float> out(kRate * 6 / 10);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    out[i] = static_cast<float>(0.4 * (Pluck(Note(15), t) + 0.6 * Pluck(Note(22), t - 0.12)));
  }
  return out;
}

// A soft thud for a startled character: a falling low tone and a burst of
// noise from a small fixed generator (the same bytes on every build).
std::vector<float> Thump() {
  std::vector<float> out(kRate * 4 / 10);
  std::uint32_t noise = 12345;
  double phase = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    phase += kTau * (140 - 180 * t) / kRate;
    noise = noise * 1664525u + 1013904223u;
    const double n = static_cast<double>(noise >> 8) / (1 << 24) * 2 - 1;
    const double env = std::exp(-12.0 * t) * std::min(1.0, t * 400);
    out[i] = static_cast<float>(env * (0.7 * std::sin(phase) + 0.25 * n * std::exp(-30.0 * t)));
  }
  return out;
}

// A voice-like line: a gliding pitch through two vowel-ish formants; base
// pitch and length tell the speakers apart.
std::vector<float> Voice(double basePitch, double seconds) {
  std::vector<float> out(static_cast<std::size_t>(kRate * seconds));
  double phase = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double pitch = basePitch + 0.27 * basePitch * std::sin(kTau * 1.3 * t);
    phase += kTau * pitch / kRate;
    const double syllable = 0.5 + 0.5 * std::sin(kTau * 4 * t);
    const double env = std::min(1.0, t * 20) * std::min(1.0, (seconds - t) * 10);
    const double v = std::sin(phase) * (0.6 + 0.4 * syllable) + 0.3 * std::sin(3 * phase) * syllable +
                     0.15 * std::sin(5 * phase) * (1 - syllable);
    out[i] = static_cast<float>(0.35 * env * v);
  }
  return out;
}

bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out || bytes.empty()) {
    std::fprintf(stderr, "make_demo_sounds: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_sounds OUTPUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  double loopStart = 0, loopEnd = 0, eveningStart = 0, eveningEnd = 0;
  const std::vector<float> music = Music(&loopStart, &loopEnd);
  const std::vector<float> evening = EveningMusic(&eveningStart, &eveningEnd);
  auto loopFile = [](double start, double end) {
    char loop[128];
    std::snprintf(loop, sizeof(loop), "LoopStartTime = %.3f\nLoopEndTime = %.3f\n", start, end);
    return std::string(loop);
  };
  using serenade::tools::EncodeOgg;
  using serenade::tools::EncodeWav16;
  const bool ok = Write(dir + "/bgm_morning.ogg", EncodeOgg(2, kRate, music, 0.3f)) &&
                  Write(dir + "/bgm_morning.ogg.lua", loopFile(loopStart, loopEnd)) &&
                  Write(dir + "/bgm_evening.ogg", EncodeOgg(2, kRate, evening, 0.3f)) &&
                  Write(dir + "/bgm_evening.ogg.lua", loopFile(eveningStart, eveningEnd)) &&
                  Write(dir + "/se_chime.wav", EncodeWav16(1, kRate, Chime())) &&
                  Write(dir + "/se_thump.wav", EncodeWav16(1, kRate, Thump())) &&
                  Write(dir + "/voice_haruka_01.ogg", EncodeOgg(1, kRate, Voice(220, 1.2), 0.2f)) &&
                  Write(dir + "/voice_yui_01.ogg", EncodeOgg(1, kRate, Voice(300, 0.9), 0.2f));
  return ok ? 0 : 1;
}
