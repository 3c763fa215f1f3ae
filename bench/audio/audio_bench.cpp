// Mixing 2 music channels, 8 effects and a voice for 60 s of audio (goal:
// at least 100 times faster than real time), and decoding an Ogg file
// through the player's stream against bare ov_read of the same bytes (goal:
// within 1.1 times).
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <vector>

#include "audio/audio_fixtures.h"
#include "audio/music_stream.h"
#include "audio/sound_player.h"

namespace {

using serenade::audio::C_SoundPlayer;
using serenade::audio::MusicStream;
namespace t = serenade::testing;

// This single rate serves the player, the mixer's output and every generated signal.
constexpr int kRate = 44100;

// A rich enough signal for the encoder to spend real bits on.
std::vector<float> Chord(int rate, double seconds) {
  // The signal is three stereo sines at 220, 277.18 and 3520 Hz, summed sample by sample into `a`.
  auto a = t::Sine(2, rate, 220, seconds, 0.2);
  const auto b = t::Sine(2, rate, 277.18, seconds, 0.2);
  const auto c = t::Sine(2, rate, 3520, seconds, 0.05);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] += b[i] + c[i] + 0.01f * static_cast<float>((i * 7919) % 200 - 100) / 100.0f;
  return a;
}

const std::string& MusicFile() {
  // The static encodes 20 s of the chord once per process, and every benchmark here decodes or
  // plays that same file.
  static const std::string ogg = t::EncodeOgg(2, kRate, Chord(kRate, 20), 0.5f);
  return ogg;
}

void BM_MixTwoMusicEightEffectsAndAVoice(benchmark::State& state) {
  std::int64_t now = 0;
  // The player's clock returns `now`, which is never advanced.
  C_SoundPlayer player([&] { return now; }, kRate, false);
  player.SetPreloadedSound("a.ogg", t::ToBuffer(MusicFile()));
  player.SetPreloadedSound("b.ogg", t::ToBuffer(MusicFile()));
  player.SetPreloadedSound("se.wav", t::ToBuffer(t::MakeWav({2, kRate, 16}, Chord(kRate, 2))));
  player.SetPreloadedSound("v.wav", t::ToBuffer(t::MakeWav({1, kRate, 16}, t::Sine(1, kRate, 300, 3))));
  // Voices take buffers 20 to 30. The voice is played on buffer 20, which is what the check in the
  // loop below tests.
  player.SetVoiceRange(20, 30);
  constexpr long kBlock = 1024;
  // 60 s at 44100 Hz is 2,646,000 frames. At 1024 frames per block the loop renders 2584 blocks,
  // slightly more than 60 s.
  constexpr long kFrames = 60L * kRate;
  // Room for one block of 1024 frames with two interleaved channels.
  std::vector<float> out(kBlock * 2);
  for (int b = 0; b < 8; ++b) player.LoadEffect(b, "se.wav");
  for (auto _ : state) {
    // Both music channels play throughout: a cross-fade that never ends.
    player.PlayMusic("a.ogg", 0, 100, true);
    player.PlayMusic("b.ogg", 1000000, 100, true);
    for (long done = 0; done < kFrames; done += kBlock) {
      // Any effect or voice that has finished is restarted before each block, so all eight effects
      // and the voice are mixed in every block.
      for (int b = 0; b < 8; ++b)
        if (!player.mixer().EffectPlaying(b)) player.PlayEffect(b);
      if (!player.mixer().EffectPlaying(20)) player.PlayVoice("buf='20' file='v.wav'", false);
      player.mixer().Render(out.data(), kBlock);
    }
    benchmark::DoNotOptimize(out.data());
  }
  // With kIsRate, 60 s of audio per iteration is divided by the elapsed time, which gives how many
  // times faster than real time the mix ran.
  state.counters["x_real_time"] = benchmark::Counter(60.0 * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixTwoMusicEightEffectsAndAVoice)->Unit(benchmark::kMillisecond);

// 20 s is 882,000 frames, the whole length of the music file.
constexpr long kDecodeFrames = 20L * kRate;

void BM_DecodeThroughPlayerStream(benchmark::State& state) {
  const auto bytes = t::ToBuffer(MusicFile());
  std::vector<float> out(4096 * 2);
  for (auto _ : state) {
    std::string error;
    // The stream is opened inside the timed loop, so the cost of opening it is counted too.
    auto stream = MusicStream::Open(bytes, bytes->bytes(), {}, kRate, &error);
    for (long done = 0; done < kDecodeFrames;) done += stream->Read(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kDecodeFrames);
}
BENCHMARK(BM_DecodeThroughPlayerStream)->Unit(benchmark::kMillisecond);

// A read cursor over the encoded string, handed to the vorbisfile callbacks; `pos` is the byte
// offset of the next read.
struct Memory {
  const std::string* bytes;
  std::size_t pos;
};

void BM_DecodeBareOvRead(benchmark::State& state) {
  const std::string& ogg = MusicFile();
  ov_callbacks callbacks{};
  callbacks.read_func = [](void* out, std::size_t size, std::size_t n, void* src) -> std::size_t {
    auto* m = static_cast<Memory*>(src);
    // Only whole items are copied. At the end of the data this returns 0, which vorbisfile takes
    // as end of file.
    const std::size_t items = std::min(n, (m->bytes->size() - m->pos) / size);
    std::memcpy(out, m->bytes->data() + m->pos, items * size);
    m->pos += items * size;
    return items;
  };
  callbacks.seek_func = [](void* src, ogg_int64_t off, int whence) -> int {
    auto* m = static_cast<Memory*>(src);
    // The base offset is chosen by `whence`: 0, the current position, or the end of the data.
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->pos)
                                                                         : static_cast<ogg_int64_t>(m->bytes->size());
    m->pos = static_cast<std::size_t>(base + off);
    return 0;
  };
  callbacks.tell_func = [](void* src) -> long { return static_cast<long>(static_cast<Memory*>(src)->pos); };
  std::vector<char> pcm(4096);
  for (auto _ : state) {
    Memory memory{&ogg, 0};
    OggVorbis_File vf;
    ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks);
    int link = 0;
    long bytes = 0;
    // 16-bit stereo output is 4 bytes per frame, so 882,000 frames come to 3,528,000 bytes. The
    // loop also stops early if ov_read reports end of stream or an error.
    while (bytes < kDecodeFrames * 4) {
      // The arguments ask for little-endian, 2-byte, signed samples.
      const long n = ov_read(&vf, pcm.data(), static_cast<int>(pcm.size()), 0, 2, 1, &link);
      if (n <= 0) break;
      bytes += n;
    }
    benchmark::DoNotOptimize(pcm.data());
    ov_clear(&vf);
  }
  // The item count is the same as the player stream's, so the two rates can be compared directly.
  state.SetItemsProcessed(state.iterations() * kDecodeFrames);
}
BENCHMARK(BM_DecodeBareOvRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
