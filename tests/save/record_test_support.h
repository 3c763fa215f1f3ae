#pragma once
// Helpers shared by the record-file tests.
#include <cstdint>
#include <string>

namespace serenade::testing {

// The stored form of a record text, worked out byte by byte from the
// layout (independently of the engine's word loop): byte k of the complete
// words is XOR-ed with byte k mod 4 of the little-endian word, the last
// length mod 4 bytes stay plain.
inline std::string ScrambledByHand(const std::string& text, std::uint32_t word) {
  std::string out = text;
  const std::size_t whole = text.size() - text.size() % 4;
  for (std::size_t k = 0; k < whole; ++k)
    out[k] = static_cast<char>(static_cast<unsigned char>(out[k]) ^ ((word >> (8 * (k % 4))) & 0xFF));
  return out;
}

}  // namespace serenade::testing
