#include "platform/image_header.h"

#include <cstring>

namespace serenade::platform {
namespace {

std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[1] << 8 | p[0]); }

std::optional<PictureHeader> Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return std::nullopt;
}

bool EndsWithTga(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view ext = name.substr(name.size() - 4);
  static constexpr char kTga[] = ".tga";
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = ext[i] >= 'A' && ext[i] <= 'Z' ? static_cast<char>(ext[i] + 32) : ext[i];
    if (c != kTga[i]) return false;
  }
  return true;
}

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::optional<PictureHeader> ReadPng(const std::uint8_t* data, std::size_t size, std::string* error) {
  // The signature, then the first chunk, which must be IHDR: length,
  // type, width and height (big-endian).
  if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return Fail(error, "PNG without its IHDR header");
  return PictureHeader{PictureFormat::Png, Be32(data + 16), Be32(data + 20)};
}

// The JPEG reader takes the size from the first frame header (SOFn) before
// the first scan; a second frame header is an error there. Markers are
// found the way that reader finds them: bytes other than 0xFF before a
// marker are skipped, as are 0xFF fill bytes and stuffed 0xFF 0x00 pairs.
std::optional<PictureHeader> ReadJpeg(const std::uint8_t* data, std::size_t size, std::string* error) {
  std::size_t pos = 2;  // after SOI
  for (;;) {
    std::uint8_t marker = 0;
    for (;;) {
      while (pos < size && data[pos] != 0xFF) ++pos;
      while (pos < size && data[pos] == 0xFF) ++pos;
      if (pos >= size) return Fail(error, "JPEG without a frame header");
      marker = data[pos++];
      if (marker != 0) break;
    }
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return Fail(error, "JPEG without a frame header");
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // no length
    if (size - pos < 2) return Fail(error, "JPEG cut short in a marker");
    const std::size_t length = Be16(data + pos);
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // length, precision, height, width
      if (length < 7 || size - pos < 7) return Fail(error, "JPEG frame header cut short");
      return PictureHeader{PictureFormat::Jpeg, Be16(data + pos + 5), Be16(data + pos + 3)};
    }
    if (length < 2) return Fail(error, "JPEG marker with a bad length");
    pos += length;
  }
}

std::optional<PictureHeader> ReadBmp(const std::uint8_t* data, std::size_t size, std::string* error) {
  // File header (14 bytes), then the info header's size: 12 for the old
  // header with 16-bit sides, anything else for 32-bit signed sides (a
  // negative height stores the rows top down).
  if (size < 26) return Fail(error, "BMP header cut short");
  const std::uint32_t infoSize = Le32(data + 14);
  if (infoSize == 12) return PictureHeader{PictureFormat::Bmp, Le16(data + 18), Le16(data + 20)};
  const auto width = static_cast<std::int32_t>(Le32(data + 18));
  const auto height = static_cast<std::int32_t>(Le32(data + 22));
  const std::int64_t w = width, h = height;
  return PictureHeader{PictureFormat::Bmp, w < 0 ? -w : w, h < 0 ? -h : h};
}

std::optional<PictureHeader> ReadTga(const std::uint8_t* data, std::size_t size, std::string* error) {
  if (size < 18) return Fail(error, "TGA header cut short");
  return PictureHeader{PictureFormat::Tga, Le16(data + 12), Le16(data + 14)};
}

}  // namespace

std::optional<PictureHeader> ReadPictureHeader(const std::uint8_t* data, std::size_t size,
                                               std::string_view nameHint, std::string* error) {
  if (!data || size == 0) return Fail(error, "empty picture data");
  if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) return ReadPng(data, size, error);
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return ReadJpeg(data, size, error);
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ReadBmp(data, size, error);
  if (EndsWithTga(nameHint)) return ReadTga(data, size, error);
  return Fail(error, "not a BMP, PNG, JPEG or TGA picture");
}

bool PictureSizeAllowed(const PictureHeader& header, std::string* error) {
  auto refuse = [&](const char* why) {
    if (error)
      *error = std::string(why) + " (" + std::to_string(header.width) + " x " + std::to_string(header.height) + ")";
    return false;
  };
  if (header.width <= 0 || header.height <= 0) return refuse("the picture has no pixels");
  if (header.width > kMaxPictureSide || header.height > kMaxPictureSide)
    return refuse("a side of the picture is longer than 16384 pixels");
  if (header.width * header.height > kMaxPicturePixels)
    return refuse("the picture has more than 64 megapixels");
  return true;
}

}  // namespace serenade::platform
