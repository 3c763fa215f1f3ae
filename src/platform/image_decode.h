#pragma once
// Picture files from memory: BMP, PNG, JPEG and TGA in, RGBA8 top row
// first out; PNG out for tools and reference frames.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/graphics.h"

namespace serenade::platform::gfx {

// Decodes a picture. `nameHint` is the file name the bytes came from; its
// extension picks TGA, which has no signature. False (with `error`) on any
// failure, including a truncated or corrupt file.
bool DecodeImage(const std::uint8_t* data, std::size_t size, std::string_view nameHint, Image* out,
                 std::string* error = nullptr);

// Encoders for tools, tests and reference frames; empty on failure.
std::string EncodePng(const Image& image);
std::string EncodeJpeg(const Image& image, int quality);
std::string EncodeBmp(const Image& image);  // 32-bit with alpha

}  // namespace serenade::platform::gfx
