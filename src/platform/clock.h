#pragma once
// A monotonic millisecond clock for code below the window layer (the Lua
// limits measure runaway scripts with it), and random bytes from the host
// for keys that must differ between runs.
#include <cstddef>
#include <cstdint>

namespace serenade::platform {

// Milliseconds of a monotonic clock (never goes back, unaffected by changes
// of the wall-clock time).
std::uint64_t MonotonicMs();

// Fills `out` with random bytes from the host. Never fails: when the host
// has no entropy to give, the clock and the address space layout are mixed
// in instead (still different between runs).
void FillRandom(void* out, std::size_t size);

}  // namespace serenade::platform
