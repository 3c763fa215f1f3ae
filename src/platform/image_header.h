#pragma once
// The format and size of a picture file, read from its first bytes before
// anything is decoded. Decoders allocate what a header claims, so a header
// of a few bytes could ask for gigabytes: every picture is measured here
// first and refused when it is larger than any picture the engine shows.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace serenade::platform {

enum class PictureFormat { Png, Jpeg, Bmp, Tga };

struct PictureHeader {
  PictureFormat format = PictureFormat::Png;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The texture limit of the drawing layer, and the most pixels a decoded
// picture may have (8192 x 8192, 256 MiB as RGBA).
inline constexpr std::int64_t kMaxPictureSide = 16384;
inline constexpr std::int64_t kMaxPicturePixels = 8192ll * 8192ll;

// The format (by signature; TGA, which has none, by a ".tga" name) and the
// size the header gives. nullopt, with `error`, when the bytes are no
// picture of these formats or the header is cut short or damaged.
std::optional<PictureHeader> ReadPictureHeader(const std::uint8_t* data, std::size_t size,
                                               std::string_view nameHint, std::string* error);

// False, with `error`, when a picture of this size may not be decoded: an
// empty side, a side above kMaxPictureSide or more than kMaxPicturePixels.
bool PictureSizeAllowed(const PictureHeader& header, std::string* error);

}  // namespace serenade::platform
