/*
 * Decodes BMP, PNG, JPEG and TGA bytes into an RGBA8 Image, and encodes an Image as PNG, JPEG or
 * BMP bytes held in a string. Decoding first measures the header with ReadPictureHeader and
 * PictureSizeAllowed. It then calls only the SDL_image loader for the format found, checks the
 * decoded size against the header, converts to RGBA32 and copies the rows out. Encoding wraps the
 * Image's pixels in a borrowed SDL surface (SurfaceOf) and has the saver write through
 * StringWriter, a seekable stream that writes into a std::string.
 */
#include "platform/image_decode.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/image_header.h"

namespace serenade::platform::gfx {

bool DecodeImage(const std::uint8_t* data, std::size_t size, std::string_view nameHint, Image* out,
                 std::string* error) {
  // Sizes above 0x7FFFFFFF are refused because SDL_RWFromConstMem takes an int length, and the
  // cast below would otherwise wrap.
  if (!data || size == 0 || size > 0x7FFFFFFF) {
    if (error) *error = "empty picture data";
    return false;
  }
  // The header is measured before a decoder sees the file, and the decoder
  // is the one for the format found: letting the image library guess would
  // also reach formats (TIFF, WebP, ...) that nothing here has measured.
  const std::optional<PictureHeader> header = ReadPictureHeader(data, size, nameHint, error);
  if (!header || !PictureSizeAllowed(*header, error)) return false;
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (!rw) {
    if (error) *error = SDL_GetError();
    return false;
  }
  SDL_Surface* surface = nullptr;
  switch (header->format) {
    case PictureFormat::Png: surface = IMG_LoadPNG_RW(rw); break;
    case PictureFormat::Jpeg: surface = IMG_LoadJPG_RW(rw); break;
    case PictureFormat::Bmp: surface = IMG_LoadBMP_RW(rw); break;
    case PictureFormat::Tga: surface = IMG_LoadTGA_RW(rw); break;
  }
  SDL_RWclose(rw);
  if (!surface) {
    if (error) *error = IMG_GetError();
    return false;
  }
  if (surface->w != header->width || surface->h != header->height) {
    // Cannot happen with the header read as the decoder reads it; if it
    // ever does, the measured size is not what was decoded.
    SDL_FreeSurface(surface);
    if (error) *error = "the decoded picture does not have the size its header gives";
    return false;
  }
  // RGBA32 lays bytes out as R, G, B, A in memory on any byte order, which is the Image layout. A
  // surface already in it is used as is, and any other surface is converted.
  SDL_Surface* rgba = surface->format->format == SDL_PIXELFORMAT_RGBA32
                          ? surface
                          : SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  if (rgba != surface) SDL_FreeSurface(surface);  // one full-size copy fewer at the peak
  if (!rgba) {
    if (error) *error = SDL_GetError();
    return false;
  }
  out->width = rgba->w;
  out->height = rgba->h;
  out->rgba.resize(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
  // The surface is locked before its pixels are read.
  SDL_LockSurface(rgba);
  // Rows are copied one at a time because the surface pitch may be wider than width * 4. For
  // example, a 3-pixel-wide row has a stride of 12 bytes, but its pitch may be 16.
  const std::size_t stride = static_cast<std::size_t>(rgba->w) * 4;
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(out->rgba.data() + y * stride, static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch,
                stride);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return true;
}

namespace {

// An SDL stream writing into a string, seekable so that encoders can go
// back and fill in sizes. The position lives in data2.
SDL_RWops* StringWriter(std::string* out) {
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return nullptr;
  rw->hidden.unknown.data1 = out;
  rw->hidden.unknown.data2 = nullptr;
  // A write grows the string to pos + n, so a seek past the end followed by a write leaves zero
  // bytes in the gap. It always reports all `num` items as written.
  rw->write = [](SDL_RWops* ctx, const void* p, size_t size, size_t num) -> size_t {
    auto* s = static_cast<std::string*>(ctx->hidden.unknown.data1);
    // The position is an integer stored in the data2 pointer field.
    auto pos = reinterpret_cast<std::uintptr_t>(ctx->hidden.unknown.data2);
    const std::size_t n = size * num;
    if (s->size() < pos + n) s->resize(pos + n);
    std::memcpy(s->data() + pos, p, n);
    ctx->hidden.unknown.data2 = reinterpret_cast<void*>(pos + n);
    return num;
  };
  // Close frees only the RWops; the string belongs to the caller.
  rw->close = [](SDL_RWops* ctx) -> int {
    SDL_FreeRW(ctx);
    return 0;
  };
  // The base is 0 for RW_SEEK_SET, the current position for RW_SEEK_CUR, and the string size for
  // RW_SEEK_END. A negative target returns -1 and leaves the position unchanged.
  rw->seek = [](SDL_RWops* ctx, Sint64 offset, int whence) -> Sint64 {
    auto* s = static_cast<std::string*>(ctx->hidden.unknown.data1);
    Sint64 base = 0;
    if (whence == RW_SEEK_CUR) base = static_cast<Sint64>(reinterpret_cast<std::uintptr_t>(ctx->hidden.unknown.data2));
    if (whence == RW_SEEK_END) base = static_cast<Sint64>(s->size());
    const Sint64 to = base + offset;
    if (to < 0) return -1;
    ctx->hidden.unknown.data2 = reinterpret_cast<void*>(static_cast<std::uintptr_t>(to));
    return to;
  };
  rw->size = [](SDL_RWops* ctx) -> Sint64 {
    return static_cast<Sint64>(static_cast<std::string*>(ctx->hidden.unknown.data1)->size());
  };
  // The stream is write-only: every read returns 0 items.
  rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  return rw;
}

SDL_Surface* SurfaceOf(const Image& image) {
  // The surface borrows the image's pixel buffer, so the image must outlive it. Each encoder frees
  // the surface before returning.
  return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.rgba.data()), image.width, image.height, 32,
                                            image.width * 4, SDL_PIXELFORMAT_RGBA32);
}

}  // namespace

std::string EncodePng(const Image& image) {
  if (image.empty()) return {};
  SDL_Surface* surface = SurfaceOf(image);
  if (!surface) return {};
  std::string out;
  SDL_RWops* rw = StringWriter(&out);
  // The 1 hands the stream to the saver, which closes it through the close callback above. If
  // StringWriter failed, rc is -1 and nothing is written.
  const int rc = rw ? IMG_SavePNG_RW(surface, rw, 1) : -1;
  SDL_FreeSurface(surface);
  // On any failure the partly written bytes are discarded, and the result is empty.
  return rc == 0 ? out : std::string();
}

std::string EncodeJpeg(const Image& image, int quality) {
  if (image.empty()) return {};
  SDL_Surface* surface = SurfaceOf(image);
  if (!surface) return {};
  std::string out;
  SDL_RWops* rw = StringWriter(&out);
  const int rc = rw ? IMG_SaveJPG_RW(surface, rw, 1, quality) : -1;
  SDL_FreeSurface(surface);
  return rc == 0 ? out : std::string();
}

std::string EncodeBmp(const Image& image) {
  if (image.empty()) return {};
  SDL_Surface* surface = SurfaceOf(image);
  if (!surface) return {};
  std::string out;
  SDL_RWops* rw = StringWriter(&out);
  const int rc = rw ? SDL_SaveBMP_RW(surface, rw, 1) : -1;
  SDL_FreeSurface(surface);
  return rc == 0 ? out : std::string();
}

}  // namespace serenade::platform::gfx
