#pragma once
// Process-wide allocator settings.
#include <cstddef>

namespace serenade::platform {

// Blocks of at least this size are "large" below.
inline constexpr std::size_t kLargeAllocationBytes = 256 * 1024;

// Large blocks (decoded pictures, sound buffers) get pages of their own that
// go back to the system when freed. By default the C library learns from
// the first such block freed to keep later ones in its heap, where a picture
// decoded at start-up keeps its memory for the whole run.
void KeepLargeAllocationsSeparate();

}  // namespace serenade::platform
