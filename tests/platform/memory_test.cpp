// The allocator setting: a large block gets pages of its own, so freeing it
// gives the memory back at once.
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>

namespace {

// Whether a block of this size, allocated now, has pages of its own.
bool GetsOwnPages(std::size_t size) {
  const std::size_t before = mallinfo2().hblks;
  void* block = std::malloc(size);
  // Kept opaque, or the compiler drops the unused block altogether.
  asm volatile("" : : "r"(block) : "memory");
  const bool own = mallinfo2().hblks == before + 1;
  std::free(block);
  return own;
}

}  // namespace

TEST(Memory, LargeBlocksKeepPagesOfTheirOwnAfterABiggerOneIsFreed) {
  serenade::platform::KeepLargeAllocationsSeparate();
  const std::size_t large = serenade::platform::kLargeAllocationBytes;
  // Left to itself the library raises its threshold to the size of a large
  // block freed, and keeps every smaller picture after it in its heap.
  EXPECT_TRUE(GetsOwnPages(large * 16));
  EXPECT_TRUE(GetsOwnPages(large * 2));
  EXPECT_TRUE(GetsOwnPages(large));
  EXPECT_FALSE(GetsOwnPages(large / 4));
}
#endif
