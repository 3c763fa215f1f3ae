#include "platform/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace serenade::platform {

void KeepLargeAllocationsSeparate() {
#if defined(__GLIBC__)
  // A fixed threshold also turns off the library's dynamic adjustment.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

}  // namespace serenade::platform
