#pragma once
// The start-up choice of the screen size: the six 16:9 rows, the lines the
// size dialog shows for them, and the rule that a size the display does not
// offer ("[*]") keeps the game windowed for the run.
#include <array>
#include <string>
#include <vector>

namespace serenade::app {

struct ScreenSizeRow {
  int width;
  int height;
  int ratioWidth;
  int ratioHeight;
  bool recommended;
};

inline constexpr std::array<ScreenSizeRow, 6> kScreenSizes = {{
    {1280, 720, 16, 9, true},
    {1000, 562, 16, 9, true},
    {1600, 900, 16, 9, false},
    {800, 450, 16, 9, false},
    {640, 360, 16, 9, false},
    {480, 270, 16, 9, false},
}};

struct DisplaySize {
  int width = 0;
  int height = 0;
};

// One dialog line: "    %s%4d * %3d (%2d:%2d)" when the display offers the
// size, "[*] %s%4d * %3d (%2d:%2d)" otherwise; %s is four spaces for a
// recommended row and "[!] " for the others.
std::string FormatSizeLine(const ScreenSizeRow& row, bool offered);
// The six lines for the sizes the display offers.
std::vector<std::string> SizeDialogLines(const std::vector<DisplaySize>& offered);

// What choosing a line gives.
struct ScreenChoice {
  int width = 0;
  int height = 0;
  float scale = 1.0f;
  bool fullscreenPermitted = true;
};
// The row's size and scale; a line holding "[*]" forbids full screen.
ScreenChoice ChooseSizeLine(int row, const std::string& line);

// min(width / 1280, height / 720); exactly 1.0 at 1280 x 720.
float ScreenScale(int width, int height);

}  // namespace serenade::app
