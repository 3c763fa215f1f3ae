#pragma once
// Sound data made in the test: WAV files written byte by byte and Ogg
// Vorbis files encoded with libvorbisenc, so that no binary fixture is
// needed and every sample value is known.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "base/byte_buffer.h"
#include "platform/debug_output.h"

namespace serenade::testing {

inline void PutU16(std::string* s, unsigned v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void PutU32(std::string* s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

struct WavSpec {
  int channels = 1;
  int rate = 44100;
  int bits = 16;
  bool isFloat = false;
  bool extensible = false;
};

// Samples are interleaved, -1..1.
inline std::string MakeWav(const WavSpec& spec, const std::vector<float>& samples) {
  std::string data;
  for (float f : samples) {
    const double v = std::max(-1.0, std::min(1.0, static_cast<double>(f)));
    if (spec.isFloat) {
      float x = static_cast<float>(v);
      std::uint32_t bits;
      std::memcpy(&bits, &x, 4);
      PutU32(&data, bits);
    } else if (spec.bits == 8) {
      data.push_back(static_cast<char>(static_cast<int>(std::lround(v * 127.0)) + 128));
    } else if (spec.bits == 16) {
      PutU16(&data, static_cast<unsigned>(static_cast<std::int16_t>(std::lround(v * 32767.0))) & 0xFFFF);
    } else if (spec.bits == 24) {
      const auto i = static_cast<std::int32_t>(std::lround(v * 8388607.0));
      for (int b = 0; b < 3; ++b) data.push_back(static_cast<char>((i >> (8 * b)) & 0xFF));
    } else {
      PutU32(&data, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 2147483647.0))));
    }
  }
  std::string fmt;
  const unsigned tag = spec.extensible ? 0xFFFE : (spec.isFloat ? 3 : 1);
  PutU16(&fmt, tag);
  PutU16(&fmt, static_cast<unsigned>(spec.channels));
  PutU32(&fmt, static_cast<std::uint32_t>(spec.rate));
  const unsigned block = static_cast<unsigned>(spec.channels * spec.bits / 8);
  PutU32(&fmt, static_cast<std::uint32_t>(spec.rate) * block);
  PutU16(&fmt, block);
  PutU16(&fmt, static_cast<unsigned>(spec.bits));
  if (spec.extensible) {
    PutU16(&fmt, 22);
    PutU16(&fmt, static_cast<unsigned>(spec.bits));
    PutU32(&fmt, 3);  // channel mask
    PutU16(&fmt, spec.isFloat ? 3 : 1);
    fmt.append("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  }
  std::string out = "RIFF";
  PutU32(&out, static_cast<std::uint32_t>(4 + 8 + fmt.size() + 8 + data.size() + (data.size() & 1)));
  out += "WAVE";
  // An odd-sized chunk in front checks that the pad byte is honoured.
  out += "LIST";
  PutU32(&out, 3);
  out += "abc";
  out.push_back('\0');
  out += "fmt ";
  PutU32(&out, static_cast<std::uint32_t>(fmt.size()));
  out += fmt;
  out += "data";
  PutU32(&out, static_cast<std::uint32_t>(data.size()));
  out += data;
  return out;
}

// Encodes interleaved samples; quality 0..1.
std::string EncodeOgg(int channels, int rate, const std::vector<float>& samples, float quality = 0.6f);

inline std::shared_ptr<const ByteBuffer> ToBuffer(const std::string& bytes) {
  auto buffer = std::make_shared<ByteBuffer>(bytes.size());
  if (!bytes.empty()) std::memcpy(buffer->data(), bytes.data(), bytes.size());
  return buffer;
}

// Sine of `hz` at amplitude `amp`, `frames` frames of `channels`
// interleaved channels; channel c>0 carries the sine times (-1)^c.
inline std::vector<float> Sine(int channels, int rate, double hz, double seconds, double amp = 0.5) {
  const auto frames = static_cast<std::size_t>(std::lround(seconds * rate));
  std::vector<float> out(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i) {
    const double v = amp * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate);
    for (int c = 0; c < channels; ++c) out[i * channels + c] = static_cast<float>(c % 2 ? -v : v);
  }
  return out;
}

// Captures the debug trace into a file for the life of the object.
class TraceCapture {
 public:
  explicit TraceCapture(std::filesystem::path file) : file_(std::move(file)) {
    platform::SetDebugOutputToStderr(false);
    platform::SetDebugOutputFile(file_.string());
  }
  ~TraceCapture() {
    platform::SetDebugOutputFile("");
    platform::SetDebugOutputToStderr(true);
  }
  std::string Text() const {
    std::ifstream in(file_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::filesystem::path file_;
};

}  // namespace serenade::testing
