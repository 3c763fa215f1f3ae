#pragma once
// Click masks: a picture N.ext may come with N_c.bmp, whose pixel values
// (1, 4 or 8 bits per pixel, palette index = region number, 0 = none) mark
// clickable regions, and N_c.clk, the event command lines each region runs
// when the pointer enters or leaves it or clicks it.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace serenade::render {

class ClickMask {
 public:
  // Parses a BMP file image. nullopt with `error` set when the file is not
  // a BMP, has another bit depth, is compressed, or its pixel rows do not
  // fit in the file.
  static std::optional<ClickMask> Parse(std::span<const std::uint8_t> file, std::string* error);

  int width() const { return width_; }
  int height() const { return height_; }
  // The region at (u, v): u from the left edge (0) to the right (1), v from
  // the bottom row (0) to the top (1); -1 outside. u or v of exactly 1
  // is the last column or row.
  int RegionAt(float u, float v) const;
  // The region of a pixel, row 0 being the bottom row.
  int Pixel(int column, int rowFromBottom) const {
    return pixels_[static_cast<std::size_t>(rowFromBottom) * width_ + column];
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;  // bottom row first
};

struct RegionActions {
  std::string enter;  // event command lines, each ended by "\n"
  std::string leave;
  std::string click;
};

// Parses the action file text (Shift-JIS): "*N" opens region N's block,
// "!MOUSE_ENTER" / "!MOUSE_LEAVE" / any other "!..." choose the list, "}"
// stores the block, other lines are command lines.
std::map<int, RegionActions> ParseClickActions(std::string_view text);

// The mask and action file names for a picture name: "bg/a.png" ->
// "bg/a_c.bmp" and "bg/a_c.clk". Empty when the name has no extension.
std::string ClickMaskName(std::string_view pictureName);
std::string ClickActionName(std::string_view pictureName);

}  // namespace serenade::render
