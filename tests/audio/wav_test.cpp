/*
 * Checks WAV parsing and effect decoding: every source layout must come out as stereo float at the
 * mixer's rate with pitch, length and level kept, and must play for as many frames through
 * C_SoundPlayer's mixer. Malformed files are refused with a reason, and a stray trailing byte is
 * dropped. A failed load empties the buffer, and over-long effects are refused before decoding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/audio_fixtures.h"
#include "audio/sound_data.h"
#include "audio/sound_player.h"
#include "audio/wav_file.h"
#include "support/scratch_dir.h"

namespace serenade::audio {
namespace {

using testing::MakeWav;
using testing::Sine;
using testing::WavSpec;

// Views the string's bytes without copying, so the span is only valid while s lives.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Frequency of channel `channel` of stereo frames, from the first and last
// rising zero crossings.
double MeasureFrequency(const std::vector<float>& stereo, int channel, int rate) {
  double first = -1, last = -1;
  int crossings = 0;
  const std::size_t frames = stereo.size() / 2;
  for (std::size_t i = 1; i < frames; ++i) {
    const float a = stereo[2 * (i - 1) + channel], b = stereo[2 * i + channel];
    if (a < 0 && b >= 0) {
      // Interpolates where the signal crosses zero between the two samples: a = -0.2, b = 0.6 puts
      // the crossing a quarter of the way past i - 1.
      const double t = static_cast<double>(i - 1) + a / (a - b);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  // Crossings bound whole periods: 221 crossings spread over 22050 frames at 44100 Hz give 220
  // periods in half a second, 440 Hz.
  return (crossings - 1) * rate / (last - first);
}

struct FormatCase {
  WavSpec spec;
  int mixerRate;
};

class WavFormats : public ::testing::TestWithParam<FormatCase> {};

// Every layout comes out as stereo at the mixer's rate, at its own pitch
// and length, both when decoded and when played through the mixer.
TEST_P(WavFormats, PlayAtTheRightSpeed) {
  const FormatCase& c = GetParam();
  constexpr double kHz = 441, kSeconds = 0.5;
  const std::string wav = MakeWav(c.spec, Sine(c.spec.channels, c.spec.rate, kHz, kSeconds));

  std::string error;
  auto data = DecodeEffect(SoundFileKind::Wav, Bytes(wav), c.mixerRate, &error);
  ASSERT_TRUE(data) << error;
  // At 48000 Hz half a second is 24000 frames, and the 0.5% tolerance allows 120 frames either
  // way.
  const double expectedFrames = kSeconds * c.mixerRate;
  EXPECT_NEAR(static_cast<double>(data->frames), expectedFrames, expectedFrames * 0.005);
  EXPECT_NEAR(MeasureFrequency(data->samples, 0, c.mixerRate), kHz, kHz * 0.005);
  EXPECT_EQ(data->lengthMs, 500);
  EXPECT_EQ(data->lengthSeconds, 0);
  // Mono plays on both sides; the second channel of stereo is the inverse.
  double sideSum = 0;
  // For mono the right side is subtracted, since both sides are equal; for stereo it is added,
  // since it is the negated left; either way each term is near zero.
  for (std::int64_t i = 0; i < data->frames; ++i) sideSum += std::abs(data->samples[2 * i] + (c.spec.channels == 2 ? 1 : -1) * data->samples[2 * i + 1]);
  EXPECT_LT(sideSum / static_cast<double>(data->frames), 0.02);
  double peak = 0;
  for (float f : data->samples) peak = std::max(peak, static_cast<double>(std::abs(f)));
  EXPECT_NEAR(peak, 0.5, 0.03);

  std::int64_t now = 0;
  C_SoundPlayer player([&] { return now; }, c.mixerRate, false);
  player.SetPreloadedSound("se.wav", testing::ToBuffer(wav));
  ASSERT_TRUE(player.LoadEffect(4, "se.wav"));
  player.PlayEffect(4);
  std::vector<float> out(2 * 100);
  std::int64_t played = 0;
  // Renders 100-frame blocks until the effect stops, capped at ten seconds of output so an effect
  // that never ends cannot hang the test.
  while (player.mixer().EffectPlaying(4) && played < 10 * c.mixerRate) {
    player.mixer().Render(out.data(), 100);
    played += 100;
  }
  // played counts whole blocks, so it can overshoot the true end by up to 100 frames.
  EXPECT_NEAR(static_cast<double>(played), expectedFrames, expectedFrames * 0.005 + 100);
}

// Builds 24 grid cases (two mixer rates, three source rates, mono and stereo, 8 and 16 bits) plus
// five 24- and 32-bit, float and extensible layouts.
std::vector<FormatCase> AllFormats() {
  std::vector<FormatCase> cases;
  for (int mixerRate : {44100, 48000})
    for (int rate : {22050, 44100, 48000})
      for (int channels : {1, 2})
        for (int bits : {8, 16}) cases.push_back({{channels, rate, bits}, mixerRate});
  cases.push_back({{2, 44100, 24}, 44100});
  cases.push_back({{1, 32000, 32}, 44100});
  cases.push_back({{2, 44100, 32, true}, 44100});
  cases.push_back({{2, 48000, 16, false, true}, 44100});
  cases.push_back({{1, 22050, 32, true, true}, 48000});
  return cases;
}

// Gives each case a readable name such as 1ch_22050Hz_8i_to_44100, with f for float and x for
// extensible.
std::string FormatName(const ::testing::TestParamInfo<FormatCase>& info) {
  const WavSpec& s = info.param.spec;
  return std::to_string(s.channels) + "ch_" + std::to_string(s.rate) + "Hz_" + std::to_string(s.bits) +
         (s.isFloat ? "f" : "i") + (s.extensible ? "x" : "") + "_to_" + std::to_string(info.param.mixerRate);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WavFormats, ::testing::ValuesIn(AllFormats()), FormatName);

// Writes v little-endian into the bytes at at and returns the patched copy; Patch32 does the same
// for four bytes.
std::string Patch16(std::string s, std::size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
  return s;
}
std::string Patch32(std::string s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

TEST(WavFile, MalformedFilesAreRefusedWithAReason) {
  const std::string good = MakeWav({2, 22050, 16}, Sine(2, 22050, 441, 0.1));
  // MakeWav's layout: RIFF header (12), "LIST" chunk (8 + 3 + pad), "fmt "
  // at 24 with its body at 32, "data" after the 16-byte format.
  const std::size_t fmt = 32;
  // The data chunk header sits right after the 16-byte fmt body, at 48; the assertion keeps the
  // patch offsets below pointing at the fields they mean.
  const std::size_t dataHeader = fmt + 16;
  ASSERT_EQ(good.substr(dataHeader, 4), "data");
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Patch offsets follow the fmt body: +0 format tag, +2 channels, +4 sample rate, +12 block
  // align, +14 bits per sample, and fmt - 4 is the chunk's own size.
  const Case cases[] = {
      {"empty", ""},
      {"header only", good.substr(0, 8)},
      {"not RIFF", "RIFX" + good.substr(4)},
      {"not WAVE", good.substr(0, 8) + "AVI " + good.substr(12)},
      {"truncated data", good.substr(0, good.size() - 100)},
      {"cut inside fmt", good.substr(0, fmt + 6)},
      {"no data chunk", good.substr(0, dataHeader)},
      {"data size far beyond the file", Patch32(good, dataHeader + 4, 0xFFFFFFFFu)},
      {"fmt too short", Patch32(good, fmt - 4, 14)},
      {"no channels", Patch16(good, fmt + 2, 0)},
      {"nine channels", Patch16(good, fmt + 2, 9)},
      {"rate zero", Patch32(good, fmt + 4, 0)},
      {"block size mismatch", Patch16(good, fmt + 12, 3)},
      {"12-bit samples", Patch16(good, fmt + 14, 12)},
      {"compressed format", Patch16(good, fmt, 2)},
      {"extensible without extension", Patch16(good, fmt, 0xFFFE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // Each case must fail in the parser with a non-empty reason and also in DecodeEffect.
    EXPECT_FALSE(ParseWav(Bytes(c.bytes), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(DecodeEffect(SoundFileKind::Wav, Bytes(c.bytes), 44100, &error));
  }
}

TEST(WavFile, PartialLastFrameIsDropped) {
  std::string wav = MakeWav({2, 44100, 16}, {0.25f, -0.25f, 0.5f, -0.5f});
  // Two frames of 4 bytes; the data chunk grows by one stray byte.
  wav = Patch32(wav, wav.size() - 8 - 4, 9);
  // Declaring 9 bytes and appending one leaves a data chunk of two whole 4-byte frames and a
  // single leftover byte.
  wav.push_back('\x7F');
  std::string error;
  const auto parsed = ParseWav(Bytes(wav), &error);
  ASSERT_TRUE(parsed) << error;
  // 9 / 4 rounds down to 2 frames; the extra byte is not read as a sample.
  EXPECT_EQ(parsed->frames, 2);
  const auto samples = WavSamplesToFloat(*parsed);
  ASSERT_EQ(samples.size(), 4u);
  EXPECT_NEAR(samples[2], 0.5f, 1e-4);
}

TEST(WavFile, BadFilesThroughThePlayerLeaveTheBufferEmptyAndTrace) {
  testing::ScratchDir dir;
  testing::TraceCapture trace(dir.path() / "trace.txt");
  std::int64_t now = 0;
  C_SoundPlayer player([&] { return now; }, 44100, false);
  const std::string good = MakeWav({1, 44100, 16}, Sine(1, 44100, 441, 0.2));
  player.SetPreloadedSound("good.wav", testing::ToBuffer(good));
  player.SetPreloadedSound("cut.wav", testing::ToBuffer(good.substr(0, good.size() / 2)));
  ASSERT_TRUE(player.LoadEffect(7, "good.wav"));
  // A failed load must not leave the old sound behind to be played.
  EXPECT_FALSE(player.LoadEffect(7, "cut.wav"));
  player.PlayEffect(7);
  EXPECT_FALSE(player.mixer().EffectPlaying(7));
  EXPECT_FALSE(player.mixer().HasEffect(7));
  EXPECT_EQ(player.EffectLengthMs(7), 0);
  EXPECT_NE(trace.Text().find("cut.wav: truncated \"data\" chunk"), std::string::npos) << trace.Text();
}

// A WAV file of silence with `frames` frames, built without decoding.
std::string SilentWav(int channels, int rate, int bits, std::int64_t frames) {
  // Block size is bytes per frame: 2 channels at 16 bits make 4.
  const std::uint32_t block = static_cast<std::uint32_t>(channels * bits / 8);
  const auto dataBytes = static_cast<std::uint32_t>(frames * block);
  std::string s = "RIFF";
  // RIFF size counts everything after itself: 4 for WAVE, 24 for the fmt chunk and 8 for the data
  // header make 36, plus the samples.
  testing::PutU32(&s, 36 + dataBytes);
  s += "WAVEfmt ";
  testing::PutU32(&s, 16);
  testing::PutU16(&s, 1);
  testing::PutU16(&s, static_cast<unsigned>(channels));
  testing::PutU32(&s, static_cast<std::uint32_t>(rate));
  testing::PutU32(&s, static_cast<std::uint32_t>(rate) * block);
  testing::PutU16(&s, block);
  testing::PutU16(&s, static_cast<unsigned>(bits));
  s += "data";
  testing::PutU32(&s, dataBytes);
  // 8-bit PCM is unsigned with silence at 0x80; wider samples are signed with silence at zero.
  s.append(dataBytes, bits == 8 ? '\x80' : '\0');
  return s;
}

TEST(WavFile, EffectsLongerThanAnEffectMayBeAreRefusedBeforeDecoding) {
  struct Case {
    const char* what;
    int channels, rate, bits;
    std::int64_t frames;
    bool loads;
  };
  // The cases place the byte limit at 8,192,000 data bytes (4,096,000 16-bit mono frames or
  // 2,048,000 stereo frames) and the length limit at 200 seconds of source frames.
  const Case cases[] = {
      // 4 MiB at 1 kHz would become gigabytes of stereo float at the
      // mixer's rate.
      {"8-bit mono 1 kHz, 4 MiB", 1, 1000, 8, 4 << 20, false},
      {"8-bit mono 1 kHz, 201 s", 1, 1000, 8, 201000, false},
      {"16-bit mono 44.1 kHz at the byte limit", 1, 44100, 16, 4096000, true},
      {"16-bit mono 44.1 kHz one frame over", 1, 44100, 16, 4096001, false},
      {"16-bit stereo 22.05 kHz at the byte limit", 2, 22050, 16, 2048000, true},
      {"8-bit mono 11.025 kHz, 200 s", 1, 11025, 8, 200 * 11025, true},
      {"8-bit mono 11.025 kHz, 200 s and a frame", 1, 11025, 8, 200 * 11025 + 1, false},
  };
  testing::ScratchDir dir;
  testing::TraceCapture trace(dir.path() / "trace.txt");
  std::int64_t now = 0;
  C_SoundPlayer player([&] { return now; }, 44100, false);
  int buffer = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh buffer and file name per case keep one case's trace line from satisfying the next
    // case's search.
    const std::string name = "fx" + std::to_string(buffer) + ".wav";
    player.SetPreloadedSound(name, testing::ToBuffer(SilentWav(c.channels, c.rate, c.bits, c.frames)));
    EXPECT_EQ(player.LoadEffect(buffer, name), c.loads);
    EXPECT_EQ(player.mixer().HasEffect(buffer), c.loads);
    // A refusal is one trace line naming the file.
    EXPECT_EQ(trace.Text().find(name + ": the sound is longer than an effect may be") != std::string::npos,
              !c.loads)
        << trace.Text();
    player.LoadEffect(buffer, "none.wav");  // frees the buffer again
    ++buffer;
  }
}

TEST(OggEffect, LowRateStreamsStopAtTheEffectDuration) {
  // 201 s of 8 kHz mono are within the byte limit but past 200 s.
  const std::string ogg = testing::EncodeOgg(1, 8000, std::vector<float>(201 * 8000, 0.0f), 0.0f);
  std::string error;
  const auto data = DecodeEffect(SoundFileKind::Ogg, {reinterpret_cast<const std::uint8_t*>(ogg.data()), ogg.size()},
                                 8000, &error);
  ASSERT_TRUE(data) << error;
  // 201 seconds at 8000 Hz are cut to 200 · 8000 = 1,600,000 frames.
  EXPECT_EQ(data->frames, 200 * 8000);
  EXPECT_EQ(data->lengthSeconds, 200);
}

}  // namespace
}  // namespace serenade::audio
