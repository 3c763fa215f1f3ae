// Compares a frame captured by a whole-program run with a reference of
// tests/data/render, with the tolerance of the render tests (and rewrites
// the reference when SERENADE_UPDATE_GOLDEN=1).
//   picture_golden_compare FRAME.png NAME
#include <cstdio>

#include "render/render_support.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FRAME.png NAME\n", argv[0]);
    return 2;
  }
  serenade::platform::gfx::Image frame;
  if (!serenade::testing::LoadPng(argv[1], &frame)) {
    std::fprintf(stderr, "%s: not a readable PNG\n", argv[1]);
    return 2;
  }
  const ::testing::AssertionResult result = serenade::testing::MatchesGolden(frame, argv[2]);
  std::fprintf(result ? stdout : stderr, "%s %s\n", result ? "match" : "MISMATCH", result.message());
  return result ? 0 : 1;
}
