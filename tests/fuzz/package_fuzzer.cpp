// Feeds arbitrary bytes to the package reader: as a whole image, and as a
// file on disk opened, listed and read entry by entry like the engine does.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "archive/archive.h"
#include "archive/package.h"
#include "platform/debug_output.h"

using namespace serenade;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/serenade-fuzz-" + std::to_string(getpid()) + ".pkg";
  static const bool quiet = (platform::SetDebugOutputToStderr(false), true);
  (void)quiet;
  // The first four bytes pick the mask so the fuzzer can also reach a
  // matching size word with its own choice of mask.
  std::uint32_t mask = 0;
  if (size >= 4) {
    mask = data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    data += 4;
    size -= 4;
  }
  std::size_t visited = 0;
  archive::ParsePackageImage({data, size}, mask, [&](std::string_view, std::uint32_t, std::uint32_t) { ++visited; },
                             nullptr);

  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  archive::C_Archive files(mask);
  if (files.AddPackage(path).error == archive::PackageError::None) {
    files.directory().ForEach([&](std::string_view key, const archive::EntryLocation&) {
      auto entry = files.ReadEntry(key);
      if (entry && entry->size() > size) __builtin_trap();
    });
  }
  return 0;
}
