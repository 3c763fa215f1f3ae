/*
 * MonotonicMs reads CLOCK_MONOTONIC and converts it to milliseconds. FillRandom asks getrandom for
 * bytes without blocking, adds up partial reads and retries when interrupted. Any bytes still
 * missing come from a mixing generator seeded with the wall clock, the process id and a stack
 * address.
 */
#include "platform/clock.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace serenade::platform {

std::uint64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // 2 s and 999,999,999 ns give 2999, because the nanoseconds are truncated.
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void FillRandom(void* out, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::getrandom(bytes + done, size - done, GRND_NONBLOCK);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      // A zero return or any error other than EINTR ends the loop; the fallback then fills from
      // `done` onward and keeps the bytes already read.
      break;
    }
  }
  if (done == size) return;
  // No entropy yet (very early boot) or no getrandom: a weaker key that
  // still changes from run to run.
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  std::uint64_t state = static_cast<std::uint64_t>(ts.tv_nsec) ^ (static_cast<std::uint64_t>(ts.tv_sec) << 30) ^
                        (static_cast<std::uint64_t>(::getpid()) << 48) ^ reinterpret_cast<std::uintptr_t>(&state);
  for (; done < size; ++done) {
    // Each byte advances the state once and keeps the low 8 bits of the mixed value.
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    bytes[done] = static_cast<unsigned char>(z ^ (z >> 31));
  }
}

}  // namespace serenade::platform
