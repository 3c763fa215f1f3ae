#pragma once
// The engine's one random generator, used wherever the game draws a random
// number. Seeded from the time at start, or from --seed for repeatable
// runs; yields 0..32767 like the classic C generator.
#include <cstdint>

namespace serenade::app {

void SeedRandom(std::uint32_t seed);
int Random();  // 0..32767

}  // namespace serenade::app
