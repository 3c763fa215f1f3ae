// Picture sizes are read from the header before any decoder runs: a few
// hundred bytes claiming a huge picture are refused at once, with a message
// giving the size, and the header reader finds the size the decoders use.
#include "platform/image_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/image_decode.h"

namespace serenade::platform {
namespace {

// Appends v as four bytes, most significant first: 13 becomes 00 00 00 0D. The char cast keeps the
// low 8 bits of each shift. PNG lengths, widths and heights are stored this way.
void Be32(std::string& s, std::uint32_t v) {
  for (int shift : {24, 16, 8, 0}) s += static_cast<char>(v >> shift);
}
// Appends the low 16 bits of v, high byte first, as JPEG frame fields are stored. A value above
// 65535 loses its upper bits.
void Be16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v);
}
// Appends v least significant byte first, as the BMP header fields are stored.
void Le32(std::string& s, std::uint32_t v) {
  for (int shift : {0, 8, 16, 24}) s += static_cast<char>(v >> shift);
}
// Appends the low 16 bits of v, low byte first, for TGA sizes and the 12-byte BMP header. 65535
// fits, but 65536 would be written as 0.
void Le16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v);
  s += static_cast<char>(v >> 8);
}
// Fills the picture out to 200 bytes with zeros, so a header reader never refuses one of these
// inputs for being short. A longer string would be cut to 200 bytes.
std::string Padded(std::string s) {
  s.resize(200, '\0');
  return s;
}

// Builds the 8-byte PNG signature and then an IHDR chunk with length 13 and big-endian width and
// height. Bit depth 8 and colour type 6 follow, with zero compression, filter and interlace bytes.
std::string Png(std::uint32_t w, std::uint32_t h) {
  std::string s("\x89PNG\r\n\x1a\n", 8);
  Be32(s, 13);
  s += "IHDR";
  Be32(s, w);
  Be32(s, h);
  s += std::string("\x08\x06\x00\x00\x00", 5);
  Be32(s, 0);  // CRC: never reached
  return Padded(s);
}

// Builds an FF C0 frame segment whose length 17 counts 2 length bytes, 1 precision byte, 2 height,
// 2 width, 1 component count and 3 x 3 component bytes. Height comes before width, as the JPEG
// frame stores them. The whole segment is 19 bytes.
std::string JpegFrame(std::uint32_t w, std::uint32_t h) {
  std::string s("\xFF\xC0", 2);
  Be16(s, 17);
  s += '\x08';
  Be16(s, h);
  Be16(s, w);
  s += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
  return s;
}

// The 20-byte prefix is SOI followed by an APP0 segment of length 0x10. That length covers its 2
// length bytes, "JFIF\0" and 9 more bytes, so the frame built by JpegFrame is the next segment.
std::string Jpeg(std::uint32_t w, std::uint32_t h) {
  std::string s("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
  return Padded(s + JpegFrame(w, h));
}

// Writes "BM", a file size of 200, the reserved field and a pixel offset of 54, then the info
// header size. A size of 12 selects the old header with 16-bit width and height; any other size
// gets 32-bit fields. One plane and 24 bits per pixel follow.
std::string Bmp(std::uint32_t infoSize, std::uint32_t w, std::uint32_t h) {
  std::string s = "BM";
  Le32(s, 200);
  Le32(s, 0);
  Le32(s, 54);
  Le32(s, infoSize);
  if (infoSize == 12) {
    Le16(s, w);
    Le16(s, h);
  } else {
    Le32(s, w);
    Le32(s, h);
  }
  Le16(s, 1);
  Le16(s, 24);
  return Padded(s);
}

// Builds a 12-byte header with byte 2 set to 2, then 16-bit little-endian width and height at
// offsets 12 and 14. Byte 16 is 0x20, a depth of 32 bits, and byte 17 is 0x08. TGA has no
// signature, so the file name picks the format.
std::string Tga(std::uint32_t w, std::uint32_t h) {
  std::string s(12, '\0');
  s[2] = 2;
  Le16(s, w);
  Le16(s, h);
  s += '\x20';
  s += '\x08';
  return Padded(s);
}

const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

TEST(PictureHeader, HugeOrEmptyPicturesAreRefusedBeforeDecoding) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* name;
    std::int64_t width, height;  // as the header gives them
    const char* why;             // in the refusal
  };
  // Each case is well formed but too big or empty. 9000 x 9000 is 81,000,000 pixels: each side is
  // under 16384, but the total is over 64 megapixels (67,108,864). In the INT_MIN case the height
  // 0x80000000 is expected back as 2147483648. In the comment case, FF FE 00 15 opens a comment of
  // length 21, which is 2 length bytes plus the 19-byte 8 x 8 frame. The 20000 x 20000 frame after
  // it is the first real one.
  const Case cases[] = {
      {"PNG 65535 x 65535", Png(65535, 65535), "a.png", 65535, 65535, "16384"},
      {"PNG past 31 bits", Png(0xFFFFFFFF, 1), "a.png", 0xFFFFFFFF, 1, "16384"},
      {"PNG 9000 x 9000", Png(9000, 9000), "a.png", 9000, 9000, "64 megapixels"},
      {"PNG 16385 x 1", Png(16385, 1), "a.png", 16385, 1, "16384"},
      {"PNG 0 x 10", Png(0, 10), "a.png", 0, 10, "no pixels"},
      {"JPEG 20000 x 20000", Jpeg(20000, 20000), "a.jpg", 20000, 20000, "16384"},
      // Bytes before a marker and 0xFF fill are skipped, as the decoder does.
      {"JPEG after junk", Padded(std::string("\xFF\xD8junk\xFF\xFF", 8) + JpegFrame(20000, 20000)), "a.jpg", 20000,
       20000, "16384"},
      // A frame header inside a comment is comment text.
      {"JPEG small frame in a comment",
       Padded(std::string("\xFF\xD8\xFF\xFE\x00\x15", 6) + JpegFrame(8, 8) + JpegFrame(20000, 20000)), "a.jpg",
       20000, 20000, "16384"},
      {"BMP 60000 x 60000", Bmp(40, 60000, 60000), "a.bmp", 60000, 60000, "16384"},
      {"BMP top-down INT_MIN rows", Bmp(40, 16, 0x80000000u), "a.bmp", 16, 2147483648ll, "16384"},
      {"BMP old header 65535 x 65535", Bmp(12, 65535, 65535), "a.bmp", 65535, 65535, "16384"},
      {"TGA 65535 x 65535", Tga(65535, 65535), "a.TGA", 65535, 65535, "16384"},
      {"TGA 9000 x 9000", Tga(9000, 9000), "a.tga", 9000, 9000, "64 megapixels"},
  };
  // Each case checks three things in order. The header must read and give the sizes exactly, the
  // size check must refuse it, and the full decoder must refuse it with the expected reason while
  // leaving the image empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const auto header = ReadPictureHeader(Bytes(c.bytes), c.bytes.size(), c.name, &error);
    ASSERT_TRUE(header) << error;
    EXPECT_EQ(header->width, c.width);
    EXPECT_EQ(header->height, c.height);
    EXPECT_FALSE(PictureSizeAllowed(*header, &error));
    // The decoder is never reached: the refusal is the header check's.
    gfx::Image image;
    // Cleared so that the search below finds DecodeImage's own message, not the one
    // PictureSizeAllowed just wrote.
    error.clear();
    EXPECT_FALSE(gfx::DecodeImage(Bytes(c.bytes), c.bytes.size(), c.name, &image, &error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    EXPECT_TRUE(image.rgba.empty());
  }
  // The largest picture allowed.
  EXPECT_TRUE(PictureSizeAllowed({PictureFormat::Png, 16384, 4096}, nullptr));
}

// Every input here must fail both the header reader, with a message, and the decoder. The GIF and
// TIFF bytes are named a.png, so the name alone does not get foreign data accepted.
TEST(PictureHeader, OnlyTheFourFormatsReachADecoder) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* name;
  };
  // Some cases give numbers that cannot fit. In "segment past the end", FF E0 claims a length of
  // 0x4000 in a 6-byte input. In "first chunk is not IHDR", the length 13 is right but the type is
  // IDAT.
  const Case cases[] = {
      {"GIF", Padded("GIF89a\x10\x00\x10\x00"), "a.png"},
      {"TIFF", Padded(std::string("II*\x00", 4)), "a.png"},
      {"no signature, not .tga", Padded("plain text"), "a.png"},
      {"PNG cut in its signature", std::string("\x89PNG\r\n\x1a\n", 8), "a.png"},
      {"PNG whose first chunk is not IHDR", Padded(std::string("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIDAT", 16)), "a.png"},
      {"JPEG without a frame", std::string("\xFF\xD8\xFF\xD9", 4), "a.jpg"},
      {"JPEG with a scan first", Padded(std::string("\xFF\xD8\xFF\xDA\x00\x08", 6)), "a.jpg"},
      {"JPEG segment past the end", std::string("\xFF\xD8\xFF\xE0\x40\x00", 6), "a.jpg"},
      {"BMP cut", std::string("BM\x10\x00", 4), "a.bmp"},
      {"TGA cut", std::string(10, '\0'), "a.tga"},
      {"empty", std::string(), "a.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(ReadPictureHeader(Bytes(c.bytes), c.bytes.size(), c.name, &error));
    EXPECT_FALSE(error.empty());
    gfx::Image image;
    EXPECT_FALSE(gfx::DecodeImage(Bytes(c.bytes), c.bytes.size(), c.name, &image, &error));
  }
}

TEST(PictureHeader, TheHeaderGivesTheSizeTheDecoderMakes) {
  gfx::Image img;
  img.width = 13;
  img.height = 7;
  // 13 x 7 pixels x 4 bytes gives 364 RGBA bytes of mid grey. The odd sizes expose any swapped or
  // rounded width and height.
  img.rgba.assign(13 * 7 * 4, 0x80);
  const std::string jpeg = gfx::EncodeJpeg(img, 90);
  // A comment holding a false frame header before the real one.
  const std::string commented =
      jpeg.substr(0, 2) + std::string("\xFF\xFE\x00\x15", 4) + JpegFrame(20000, 20000) + jpeg.substr(2);
  // In b.jpg, the comment segment FF FE 00 15 is inserted right after SOI. It holds a 19-byte
  // frame claiming 20000 x 20000, and both the reader and the decoder must skip it to reach the
  // real 13 x 7 frame.
  struct Case {
    const char* name;
    std::string bytes;
    PictureFormat format;
  };
  const Case cases[] = {
      {"a.png", gfx::EncodePng(img), PictureFormat::Png},
      {"a.jpg", jpeg, PictureFormat::Jpeg},
      {"b.jpg", commented, PictureFormat::Jpeg},
      {"a.bmp", gfx::EncodeBmp(img), PictureFormat::Bmp},
  };
  // For each encoder's output the header must give the format and 13 x 7, and decoding must
  // produce that same size.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto header = ReadPictureHeader(Bytes(c.bytes), c.bytes.size(), c.name, &error);
    ASSERT_TRUE(header) << error;
    EXPECT_EQ(header->format, c.format);
    EXPECT_EQ(header->width, 13);
    EXPECT_EQ(header->height, 7);
    gfx::Image decoded;
    ASSERT_TRUE(gfx::DecodeImage(Bytes(c.bytes), c.bytes.size(), c.name, &decoded, &error)) << error;
    EXPECT_EQ(decoded.width, 13);
    EXPECT_EQ(decoded.height, 7);
  }
}

}  // namespace
}  // namespace serenade::platform
