// Feeds arbitrary bytes to the click-mask readers: as the mask picture
// (a BMP of region numbers), probed at the corners, the centre and outside,
// and as the text of an action file.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/debug_output.h"
#include "layers/click_mask.h"

using namespace serenade;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (platform::SetDebugOutputToStderr(false), true);
  (void)quiet;
  std::string error;
  if (const auto mask = render::ClickMask::Parse({data, size}, &error)) {
    if (mask->width() <= 0 || mask->height() <= 0) __builtin_trap();
    const float probes[] = {0.0f, 0.25f, 0.5f, 0.999f, 1.0f, -0.5f, 1.5f};
    for (float u : probes)
      for (float v : probes) {
        const int region = mask->RegionAt(u, v);
        if (region < -1 || region > 255) __builtin_trap();
        if ((u < 0 || u > 1 || v < 0 || v > 1) && region != -1) __builtin_trap();
      }
    mask->Pixel(mask->width() - 1, mask->height() - 1);
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto actions = render::ParseClickActions(text);
  for (const auto& [region, lists] : actions)
    if (lists.enter.size() + lists.leave.size() + lists.click.size() > 2 * size + 8) __builtin_trap();
  render::ClickMaskName(text);
  render::ClickActionName(text);
  return 0;
}
