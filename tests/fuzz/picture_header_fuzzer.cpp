// Feeds arbitrary bytes to the picture header check, under the names of the
// four formats. A picture whose size is allowed is decoded when small: the
// decoder must make exactly the size the header check measured, or the
// check would not bound what decoding allocates.
#include <cstdint>
#include <string>

#include "platform/image_decode.h"
#include "platform/image_header.h"

using namespace serenade;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const char* const kNames[] = {"a.png", "a.jpg", "a.bmp", "a.tga"};
  const char* name = kNames[data[0] & 3];
  ++data;
  --size;
  std::string error;
  const auto header = platform::ReadPictureHeader(data, size, name, &error);
  if (!header) return 0;
  if (!platform::PictureSizeAllowed(*header, &error)) return 0;
  if (header->width * header->height > 1 << 20) return 0;  // keep runs fast; the check is what matters above
  platform::gfx::Image image;
  if (platform::gfx::DecodeImage(data, size, name, &image, &error)) {
    if (image.width != header->width || image.height != header->height) __builtin_trap();
  } else if (error.find("does not have the size its header gives") != std::string::npos) {
    __builtin_trap();
  }
  return 0;
}
