#include "platform/memory.h"

// <cstdlib> first: it defines __GLIBC__, which the test below depends on.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace serenade::platform {

void KeepLargeAllocationsSeparate() {
#if defined(__GLIBC__)
  // A fixed threshold also turns off the library's dynamic adjustment.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeAllocationBytes));
#endif
}

}  // namespace serenade::platform
