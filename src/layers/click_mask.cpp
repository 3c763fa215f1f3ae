/*
 * Turns a click-mask BMP into a grid of region numbers stored bottom row first. It maps normalised
 * pointer coordinates to a region and parses the action text into per-region enter, leave and
 * click command lists. Parse checks the headers, and that every pixel row lies inside the file,
 * before it reads any pixel; RegionAt and Pixel rely on that grid. The name helpers derive the
 * mask and action file names from a picture name by replacing its extension.
 */
#include "layers/click_mask.h"

#include <cstdlib>

#include "base/sjis.h"

namespace serenade::render {
namespace {

// Little-endian 32-bit read. The top byte is cast before shifting so that a value of 0x80 or more
// does not land in the sign bit of an int. The caller must ensure at + 3 is in range; Parse's
// 34-byte check covers its largest read at 30.
std::uint32_t Read32(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t Read16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Returns empty when there is no dot or the last dot comes before the last path separator, as in
// "dir.v/a". Otherwise it drops everything from the last dot on: "bg/a.png" with "_c.bmp" gives
// "bg/a_c.bmp".
std::string SwapExtension(std::string_view name, std::string_view suffix) {
  const std::size_t dot = sjis::FindLast(name, ".");
  const std::size_t sep = sjis::FindLastOf(name, "\\/");
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return {};
  return std::string(name.substr(0, dot)) + std::string(suffix);
}

}  // namespace

std::optional<ClickMask> ClickMask::Parse(std::span<const std::uint8_t> file, std::string* error) {
  // Sets the error text only when a pointer is given and yields nullopt, so each check can simply
  // return it.
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return std::nullopt;
  };
  // File header (14 bytes) and the start of the info header up to the
  // compression field (byte 34).
  if (file.size() < 34 || file[0] != 'B' || file[1] != 'M') return fail("not a BMP file");
  // Standard BITMAPINFOHEADER offsets: pixel data offset at 10, width at 18, signed height at 22,
  // bits per pixel at 28, compression at 30.
  const std::uint32_t dataOffset = Read32(file, 10);
  const auto width = static_cast<std::int32_t>(Read32(file, 18));
  const auto rawHeight = static_cast<std::int32_t>(Read32(file, 22));
  const std::uint16_t bits = Read16(file, 28);
  const std::uint32_t compression = Read32(file, 30);
  if (bits != 1 && bits != 4 && bits != 8) return fail("bit depth is not 1, 4 or 8");
  if (compression != 0) return fail("compressed BMP");
  // INT32_MIN is refused because std::abs of it overflows. The 65536 caps keep width x height and
  // stride x height well inside 64 bits.
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || width > 65536) return fail("bad size");
  const bool topDown = rawHeight < 0;
  const std::int32_t height = std::abs(rawHeight);
  if (height > 65536) return fail("bad size");
  // Rows are padded to a multiple of 4 bytes. For example, width 10 at 4 bits is 40 bits, (40 +
  // 31) / 32 = 2 words, so the stride is 8 bytes.
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
  // dataOffset is compared with the size first, so file.size() - dataOffset cannot wrap. An offset
  // below 34 would place pixels inside the headers read above.
  if (dataOffset < 34 || dataOffset > file.size() || stride * static_cast<std::uint64_t>(height) > file.size() - dataOffset) {
    return fail("pixel rows run past the end of the file");
  }
  ClickMask mask;
  mask.width_ = width;
  mask.height_ = height;
  mask.pixels_.resize(static_cast<std::size_t>(width) * height);
  for (std::int32_t row = 0; row < height; ++row) {
    // Stored rows run bottom-up unless the height is negative.
    const std::int32_t fromBottom = topDown ? height - 1 - row : row;
    const std::uint8_t* src = file.data() + dataOffset + stride * static_cast<std::uint64_t>(row);
    // File row `row` is written to mask row fromBottom, so pixels_ holds the bottom row first
    // whatever the file's order.
    std::uint8_t* dst = mask.pixels_.data() + static_cast<std::size_t>(fromBottom) * width;
    for (std::int32_t x = 0; x < width; ++x) {
      // Pixels are packed most significant first: at 4 bits an even x takes the high nibble, and
      // at 1 bit x = 3 reads bit 4 of byte 0. The palette is never read; the raw indices are the
      // region numbers.
      if (bits == 8) dst[x] = src[x];
      else if (bits == 4) dst[x] = (x & 1) ? (src[x / 2] & 0x0F) : (src[x / 2] >> 4);
      else dst[x] = (src[x / 8] >> (7 - (x & 7))) & 1;
    }
  }
  return mask;
}

int ClickMask::RegionAt(float u, float v) const {
  if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)) return -1;  // NaN included
  // Scaling by the size and clamping maps u in [0, 1] to columns 0..width-1. With width 100, u
  // 0.999 gives 99, and u 1.0 gives 100, clamped to 99.
  const int column = std::min(static_cast<int>(static_cast<float>(width_) * u), width_ - 1);
  const int row = std::min(static_cast<int>(static_cast<float>(height_) * v), height_ - 1);
  return Pixel(column, row);
}

// Keeps one working block and a pointer to the list that command lines go into. A block reaches
// the map only at "}", so a "}" seen before any "*N", or after a negative N, stores nothing, and a
// repeated *N replaces the earlier entry.
std::map<int, RegionActions> ParseClickActions(std::string_view text) {
  std::map<int, RegionActions> regions;
  RegionActions block;
  int blockRegion = -1;
  std::string* list = &block.click;
  std::size_t pos = 0;
  // Using <= reads a final line that has no newline. Text ending in "\n" yields one extra empty
  // line, which is skipped.
  while (pos <= text.size()) {
    std::size_t nl = sjis::Find(text, "\n", pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string line(text.substr(pos, nl - pos));
    pos = nl + 1;
    // Normalises spacing: CR is dropped, tabs become spaces, runs of spaces collapse to one, " @["
    // joins the preceding word, and the single leading space left after collapsing is stripped.
    line = sjis::ReplaceAll(line, "\r", "");
    line = sjis::ReplaceAll(line, "\t", " ");
    while (sjis::Contains(line, "  ")) line = sjis::ReplaceAll(line, "  ", " ");
    line = sjis::ReplaceAll(line, " @[", "@[");
    if (!line.empty() && line[0] == ' ') line.erase(0, 1);
    // Blank lines and lines starting with ";" or "--" are comments.
    if (line.empty() || line[0] == ';' || line.rfind("--", 0) == 0) continue;
    if (line[0] == '*') {
      // atoi reads the number after '*'; text that is not numeric gives 0. A new block resets all
      // three lists and selects click.
      blockRegion = std::atoi(line.c_str() + 1);
      block = RegionActions();
      list = &block.click;
    } else if (line.rfind("!MOUSE_ENTER", 0) == 0) {
      list = &block.enter;
    } else if (line.rfind("!MOUSE_LEAVE", 0) == 0) {
      list = &block.leave;
    } else if (line[0] == '!') {
      // Any "!" heading other than the two mouse ones selects the click list.
      list = &block.click;
    } else if (line[0] == '{') {
      // "{" carries no meaning and is skipped.
      continue;
    } else if (line[0] == '}') {
      if (blockRegion >= 0) regions[blockRegion] = block;
    } else {
      // Each command line keeps its normalised text and gets a trailing "\n", in the form later
      // passed to RunCommandLines.
      list->append(line);
      list->push_back('\n');
    }
  }
  return regions;
}

std::string ClickMaskName(std::string_view pictureName) { return SwapExtension(pictureName, "_c.bmp"); }
std::string ClickActionName(std::string_view pictureName) { return SwapExtension(pictureName, "_c.clk"); }

}  // namespace serenade::render
