#include "platform/image_decode.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace serenade::platform::gfx {
namespace {

bool EndsWithTga(std::string_view name) {
  if (name.size() < 4) return false;
  std::string ext(name.substr(name.size() - 4));
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ext == ".tga";
}

}  // namespace

bool DecodeImage(const std::uint8_t* data, std::size_t size, std::string_view nameHint, Image* out,
                 std::string* error) {
  if (!data || size == 0 || size > 0x7FFFFFFF) {
    if (error) *error = "empty picture data";
    return false;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (!rw) {
    if (error) *error = SDL_GetError();
    return false;
  }
  SDL_Surface* surface = EndsWithTga(nameHint) ? IMG_LoadTyped_RW(rw, 1, "TGA") : IMG_Load_RW(rw, 1);
  if (!surface) {
    if (error) *error = IMG_GetError();
    return false;
  }
  SDL_Surface* rgba = surface->format->format == SDL_PIXELFORMAT_RGBA32
                          ? surface
                          : SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  if (!rgba) {
    if (error) *error = SDL_GetError();
    SDL_FreeSurface(surface);
    return false;
  }
  out->width = rgba->w;
  out->height = rgba->h;
  out->rgba.resize(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
  SDL_LockSurface(rgba);
  const std::size_t stride = static_cast<std::size_t>(rgba->w) * 4;
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(out->rgba.data() + y * stride, static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch,
                stride);
  SDL_UnlockSurface(rgba);
  if (rgba != surface) SDL_FreeSurface(rgba);
  SDL_FreeSurface(surface);
  return true;
}

std::string EncodePng(const Image& image) {
  if (image.empty()) return {};
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t*>(image.rgba.data()), image.width, image.height, 32, image.width * 4,
      SDL_PIXELFORMAT_RGBA32);
  if (!surface) return {};
  std::string out;
  SDL_RWops* rw = SDL_AllocRW();
  // Collect the encoder's output through a growing string.
  rw->hidden.unknown.data1 = &out;
  rw->write = [](SDL_RWops* ctx, const void* p, size_t size, size_t num) -> size_t {
    static_cast<std::string*>(ctx->hidden.unknown.data1)->append(static_cast<const char*>(p), size * num);
    return num;
  };
  rw->close = [](SDL_RWops* ctx) -> int {
    SDL_FreeRW(ctx);
    return 0;
  };
  rw->seek = [](SDL_RWops*, Sint64, int) -> Sint64 { return -1; };
  rw->size = [](SDL_RWops*) -> Sint64 { return -1; };
  rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  const int rc = IMG_SavePNG_RW(surface, rw, 1);
  SDL_FreeSurface(surface);
  if (rc != 0) return {};
  return out;
}

}  // namespace serenade::platform::gfx
