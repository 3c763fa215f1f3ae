#include "app/random.h"

namespace serenade::app {
namespace {
std::uint32_t g_state = 1;
}  // namespace

void SeedRandom(std::uint32_t seed) { g_state = seed; }

int Random() {
  // The classic linear congruential step: the same seed gives the same
  // sequence on every platform and compiler.
  g_state = g_state * 1103515245u + 12345u;
  return static_cast<int>((g_state >> 16) & 0x7FFF);
}

}  // namespace serenade::app
