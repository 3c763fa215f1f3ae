/*
 * Builds the start-up size dialog's lines from the fixed table of six sizes and turns a chosen
 * line back into a size, a scale and whether full screen may be used.
 */
#include "app/screen_size.h"

#include <algorithm>
#include <cstdio>

namespace serenade::app {

std::string FormatSizeLine(const ScreenSizeRow& row, bool offered) {
  char line[64];
  // For example, 1600 x 900, when the display does not offer it, gives "[*] [!] 1600 *  900 (16:
  // 9)".
  std::snprintf(line, sizeof line, offered ? "    %s%4d * %3d (%2d:%2d)" : "[*] %s%4d * %3d (%2d:%2d)",
                row.recommended ? "    " : "[!] ", row.width, row.height, row.ratioWidth, row.ratioHeight);
  return line;
}

std::vector<std::string> SizeDialogLines(const std::vector<DisplaySize>& offered) {
  std::vector<std::string> lines;
  for (const ScreenSizeRow& row : kScreenSizes) {
    const bool has = std::any_of(offered.begin(), offered.end(), [&](const DisplaySize& d) {
      return d.width == row.width && d.height == row.height;
    });
    lines.push_back(FormatSizeLine(row, has));
  }
  return lines;
}

ScreenChoice ChooseSizeLine(int row, const std::string& line) {
  ScreenChoice choice;
  // The row is clamped to 0..5, so an out-of-range row picks the first or the last size.
  const ScreenSizeRow& r = kScreenSizes[static_cast<std::size_t>(std::clamp(row, 0, 5))];
  choice.width = r.width;
  choice.height = r.height;
  choice.scale = ScreenScale(r.width, r.height);
  // Permission is read from the line's text rather than from the row, so the line passed in must
  // be the one the dialog showed.
  choice.fullscreenPermitted = line.find("[*]") == std::string::npos;
  return choice;
}

float ScreenScale(int width, int height) {
  if (width == 1280 && height == 720) return 1.0f;
  // For example, 1000 x 562 gives min(0.78125, 0.78056), which is about 0.78056.
  return std::min(static_cast<float>(width) / 1280.0f, static_cast<float>(height) / 720.0f);
}

}  // namespace serenade::app
