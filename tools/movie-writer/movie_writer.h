#pragma once
// Writes short movies from generated pictures and sound through FFmpeg's
// encoders and muxers. Used by the demo's build step and by the movie
// tests, so that no movie file has to live in the repository.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace serenade::tools {

struct MovieSpec {
  // Container and codecs by FFmpeg's short names ("mpeg", "mpeg1video",
  // "mp2"); an empty codec leaves that stream out.
  std::string container = "mpeg";
  std::string videoCodec = "mpeg1video";
  std::string audioCodec = "mp2";
  int width = 160;
  int height = 90;
  int framesPerSecond = 25;
  int frames = 50;
  int audioRate = 44100;
  int audioChannels = 2;  // the encoded stream's; the generator always gives stereo
  // Quality: the codec's quantiser scale where it has one (lower is better).
  int quality = 3;
  // Fills picture `frame`: width x height RGBA8 pixels, top row first.
  std::function<void(int frame, std::vector<std::uint8_t>& rgba)> picture;
  // Fills `count` stereo frames of sound (interleaved, -1..1) starting at
  // sample frame `first`.
  std::function<void(std::int64_t first, int count, float* out)> sound;
};

// Encodes the movie into a file; false with the reason in `error`.
bool WriteMovie(const std::string& path, const MovieSpec& spec, std::string* error);

// Whether this FFmpeg build has an encoder of that name.
bool HasEncoder(const std::string& name);

}  // namespace serenade::tools
