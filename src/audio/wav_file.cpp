/*
 * Parses a WAV file held in memory. ParseWav walks the chunks and hands the first "fmt " chunk to
 * ReadFormat, which checks it. The WavData it returns points into the caller's bytes rather than
 * copying them, so those bytes must outlive it. WavSamplesToFloat then turns those samples into
 * interleaved floats, choosing the conversion by bit depth.
 */
#include "audio/wav_file.h"

#include <cmath>
#include <cstring>

namespace serenade::audio {
namespace {

// Little-endian reads; the caller guarantees the bytes are present.
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

bool ReadFormat(std::span<const std::uint8_t> chunk, WavFormat* out, std::string* error) {
  // The basic layout: format tag, channels, rate, byte rate at 8 (unused), block size at 12, bits
  // at 14.
  if (chunk.size() < 16) return Fail(error, "\"fmt \" chunk too short");
  const std::uint8_t* p = chunk.data();
  std::uint16_t tag = U16(p);
  const int channels = U16(p + 2);
  const std::uint32_t rate = U32(p + 4);
  const int blockAlign = U16(p + 12);
  const int bits = U16(p + 14);
  if (tag == kFormatExtensible) {
    // The real format is the first two bytes of the sub-format GUID.
    if (chunk.size() < 40 || U16(p + 16) < 22) return Fail(error, "extensible \"fmt \" chunk too short");
    tag = U16(p + 24);
  }
  if (channels < 1 || channels > 8) return Fail(error, "unsupported channel count");
  if (rate < 1000 || rate > 384000) return Fail(error, "unsupported sample rate");
  WavSampleType type;
  if (tag == kFormatPcm && bits == 8) type = WavSampleType::UnsignedInt;
  else if (tag == kFormatPcm && (bits == 16 || bits == 24 || bits == 32)) type = WavSampleType::SignedInt;
  else if (tag == kFormatFloat && bits == 32) type = WavSampleType::Float;
  else return Fail(error, "unsupported sample format (not 8/16/24/32-bit PCM or 32-bit float)");
  // For example, stereo 24-bit needs 2 x 24 / 8 = 6 bytes per frame; any other block size is
  // refused.
  if (blockAlign != channels * bits / 8) return Fail(error, "block size does not match the sample format");
  *out = {channels, static_cast<int>(rate), bits, blockAlign, type};
  return true;
}

}  // namespace

std::optional<WavData> ParseWav(std::span<const std::uint8_t> file, std::string* error) {
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
    Fail(error, "not a RIFF WAVE file");
    return std::nullopt;
  }
  std::optional<WavFormat> format;
  std::optional<std::span<const std::uint8_t>> data;
  // Chunks are walked within the bytes really present; the RIFF size field
  // is not trusted.
  std::size_t pos = 12;
  // Only the first "fmt " and "data" chunks count; the walk stops once both are found.
  while (pos + 8 <= file.size() && !(format && data)) {
    const std::uint8_t* header = file.data() + pos;
    const std::uint64_t size = U32(header + 4);
    pos += 8;
    // The size is tested against the bytes left instead of adding it to pos, so no sum can
    // overflow.
    if (size > file.size() - pos) {
      Fail(error, std::memcmp(header, "data", 4) == 0 ? "truncated \"data\" chunk" : "chunk runs past the end of the file");
      return std::nullopt;
    }
    const auto body = file.subspan(pos, static_cast<std::size_t>(size));
    if (std::memcmp(header, "fmt ", 4) == 0 && !format) {
      WavFormat f;
      if (!ReadFormat(body, &f, error)) return std::nullopt;
      format = f;
    } else if (std::memcmp(header, "data", 4) == 0 && !data) {
      data = body;
    }
    // Chunks are padded to an even length; a missing pad byte at the very
    // end is harmless.
    pos += static_cast<std::size_t>(size) + (size & 1);
  }
  if (!format) {
    Fail(error, "no \"fmt \" chunk");
    return std::nullopt;
  }
  if (!data) {
    Fail(error, "no \"data\" chunk");
    return std::nullopt;
  }
  WavData wav;
  wav.format = *format;
  // A partial frame is dropped: 10 data bytes at a block size of 4 give 2 frames and 8 bytes.
  wav.frames = static_cast<std::int64_t>(data->size() / static_cast<std::size_t>(format->blockAlign));
  wav.samples = data->first(static_cast<std::size_t>(wav.frames) * static_cast<std::size_t>(format->blockAlign));
  return wav;
}

std::vector<float> WavSamplesToFloat(const WavData& wav) {
  const std::size_t count = static_cast<std::size_t>(wav.frames) * static_cast<std::size_t>(wav.format.channels);
  std::vector<float> out(count);
  const std::uint8_t* p = wav.samples.data();
  switch (wav.format.bitsPerSample) {
    case 8:
      // Unsigned with 128 as silence: 0 becomes -1 and 255 about 0.992.
      for (std::size_t i = 0; i < count; ++i) out[i] = (static_cast<float>(p[i]) - 128.0f) / 128.0f;
      break;
    case 16:
      for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(static_cast<std::int16_t>(U16(p + 2 * i))) / 32768.0f;
      break;
    case 24:
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* s = p + 3 * i;
        // The three bytes go into the top of a 32-bit word so that the sign comes from the top
        // byte; dividing by 2^31 then scales to -1..1.
        const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(s[0]) << 8 |
                                                 static_cast<std::uint32_t>(s[1]) << 16 |
                                                 static_cast<std::uint32_t>(s[2]) << 24);
        out[i] = static_cast<float>(v) / 2147483648.0f;
      }
      break;
    case 32:
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t bits = U32(p + 4 * i);
        if (wav.format.type == WavSampleType::Float) {
          float f;
          std::memcpy(&f, &bits, sizeof(f));
          // NaN and infinities become silence, so one bad sample cannot poison the mix.
          out[i] = std::isfinite(f) ? f : 0.0f;
        } else {
          out[i] = static_cast<float>(static_cast<std::int32_t>(bits)) / 2147483648.0f;
        }
      }
      break;
  }
  return out;
}

}  // namespace serenade::audio
