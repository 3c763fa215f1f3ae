/*
 * Decodes whole WAV or Ogg Vorbis effects into interleaved stereo float at the mixer's rate.
 * SoundFileKindOf picks the decoder by extension. DecodeEffect then parses or decodes the bytes,
 * applies the byte and time limits, and passes the samples through ConvertToMixerFormat. The
 * length fields come from the source; frames counts the converted output.
 */
#include "audio/sound_data.h"

#include <algorithm>

#include "audio/wav_file.h"
#include "platform/audio_convert.h"
#include "platform/vorbis_decoder.h"

namespace serenade::audio {
namespace {

bool EndsWith(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// Length comes from the source, not the converted output: 66150 frames at 22050 Hz give 3000 ms
// and 3 s, and both divisions truncate.
void SetLength(EffectData* data, std::int64_t sourceFrames, int sourceRate) {
  data->lengthMs = sourceFrames * 1000 / sourceRate;
  data->lengthSeconds = static_cast<int>(sourceFrames / sourceRate);
}

}  // namespace

SoundFileKind SoundFileKindOf(std::string_view name) {
  if (EndsWith(name, ".wav") || EndsWith(name, ".WAV")) return SoundFileKind::Wav;
  if (EndsWith(name, ".ogg") || EndsWith(name, ".OGG")) return SoundFileKind::Ogg;
  return SoundFileKind::Other;
}

bool ConvertToMixerFormat(std::span<const float> samples, int channels, int rate, int mixerRate,
                          std::vector<float>* out, std::string* error) {
  // Trailing samples that do not fill a whole frame are dropped.
  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
  out->clear();
  // With the same rate and at most two channels, no converter is needed: stereo is copied, and
  // mono is written to both sides of each frame.
  if (rate == mixerRate && channels <= 2) {
    out->resize(frames * 2);
    if (channels == 2) {
      std::copy(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(frames * 2), out->begin());
    } else {
      for (std::size_t i = 0; i < frames; ++i) (*out)[2 * i] = (*out)[2 * i + 1] = samples[i];
    }
    return true;
  }
  auto converter = platform::AudioConverter::Create(channels, rate, mixerRate, error);
  if (!converter) return false;
  // Fed in pieces so that the converter's own buffer stays small.
  constexpr std::size_t kPiece = 16384;
  // Reserves the expected output plus 64 frames of slack, two floats each: 22050 frames from 22050
  // Hz to 44100 Hz reserve 44164 frames, 88328 floats.
  out->reserve(static_cast<std::size_t>(static_cast<double>(frames) * mixerRate / rate + 64) * 2);
  std::vector<float> piece(kPiece * 2);
  auto drain = [&] {
    while (converter->Available() > 0) {
      const long got = converter->Get(piece.data(), static_cast<long>(kPiece));
      if (got <= 0) break;
      out->insert(out->end(), piece.begin(), piece.begin() + got * 2);
    }
  };
  for (std::size_t done = 0; done < frames;) {
    const std::size_t n = std::min(kPiece, frames - done);
    if (!converter->Put(samples.data() + done * static_cast<std::size_t>(channels), static_cast<long>(n))) {
      if (error) *error = "conversion failed";
      return false;
    }
    done += n;
    drain();
  }
  converter->Flush();
  drain();
  return true;
}

std::shared_ptr<const EffectData> DecodeEffect(SoundFileKind kind, std::span<const std::uint8_t> bytes,
                                               int mixerRate, std::string* error) {
  auto data = std::make_shared<EffectData>();
  if (kind == SoundFileKind::Wav) {
    const auto wav = ParseWav(bytes, error);
    if (!wav) return nullptr;
    // Sized as 16-bit samples whatever the file's own sample width, so the byte limit means the
    // same for WAV and Ogg.
    const std::int64_t sampleBytes = wav->frames * wav->format.channels * 2;
    // At 22050 Hz mono, time allows 4410000 frames but bytes allow only 8192000 / 2 = 4096000, so
    // the byte limit refuses first.
    if (sampleBytes > kOggEffectLimitBytes || wav->frames > kEffectLimitSeconds * wav->format.rate) {
      if (error)
        *error = "the sound is longer than an effect may be (" + std::to_string(sampleBytes) + " bytes as 16-bit samples, " +
                 std::to_string(wav->frames / wav->format.rate) + " s; at most " + std::to_string(kOggEffectLimitBytes) +
                 " bytes and " + std::to_string(kEffectLimitSeconds) + " s); not loaded";
      return nullptr;
    }
    const std::vector<float> samples = WavSamplesToFloat(*wav);
    if (!ConvertToMixerFormat(samples, wav->format.channels, wav->format.rate, mixerRate, &data->samples, error))
      return nullptr;
    SetLength(data.get(), wav->frames, wav->format.rate);
  } else if (kind == SoundFileKind::Ogg) {
    // The decoder reads the caller's bytes only during this call.
    auto decoder = platform::VorbisDecoder::Open(nullptr, bytes.data(), bytes.size(), error);
    if (!decoder) return nullptr;
    const int channels = decoder->channels();
    // The byte limit as 16-bit frames or 200 seconds, whichever is less: stereo at 44100 Hz gives
    // min(2048000, 8820000) = 2048000 frames.
    const std::int64_t limit =
        std::min<std::int64_t>(kOggEffectLimitBytes / (2 * channels), kEffectLimitSeconds * decoder->rate());
    std::vector<float> samples;
    std::int64_t frames = 0;
    constexpr long kPiece = 1024;  // 4096 bytes of 16-bit stereo
    while (frames < limit) {
      // Grows the buffer by one piece before each read, so the decoder always has room for a full
      // piece past the frames kept.
      samples.resize(static_cast<std::size_t>(frames + kPiece) * static_cast<std::size_t>(channels));
      const long n = decoder->Read(samples.data() + frames * channels,
                                   static_cast<long>(std::min<std::int64_t>(kPiece, limit - frames)));
      // A negative count is a decode error, and only with no frame decoded yet does it fail the
      // whole load.
      if (n < 0) {
        if (frames == 0) {
          if (error) *error = "undecodable Ogg Vorbis data";
          return nullptr;
        }
        break;  // keep what decoded before the damage
      }
      if (n == 0) break;
      frames += n;
    }
    samples.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    if (!ConvertToMixerFormat(samples, channels, decoder->rate(), mixerRate, &data->samples, error)) return nullptr;
    SetLength(data.get(), frames, decoder->rate());
  } else {
    if (error) *error = "not a .wav or .ogg file";
    return nullptr;
  }
  // Output frames at the mixer's rate, which can differ from the source frames behind lengthMs.
  data->frames = static_cast<std::int64_t>(data->samples.size() / 2);
  return data;
}

}  // namespace serenade::audio
