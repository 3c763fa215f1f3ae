// The archive's two hot paths against a plain read of the same file:
//  - building the directory of a full package (77,101 entries) vs reading
//    the first 10 MiB of it;
//  - reading every entry of a 200 MB package vs reading the whole file.
// Packages are generated once below the system's temporary folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "archive/archive.h"
#include "platform/debug_output.h"
#include "platform/file.h"
#include "support/package_builder.h"

using namespace serenade;

namespace {

// The same value goes to BuildPackage when a package is generated and to every C_Archive that
// opens one, so the writer and the reader of each package agree on it.
constexpr std::uint32_t kMask = 0x5EED1234;

// Writes a package of `count` entries below the temporary folder and returns its path. If a file
// of that name already exists it is returned as it is, unchecked, so only the first run on a
// machine pays for generation. Entries are named in groups of eight: i = 10 gives
// "cg\event\ev000001_02.png".
std::string Generate(const std::string& name, std::size_t count, std::size_t (*sizeOf)(std::size_t)) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  if (std::filesystem::exists(path)) return path;
  std::vector<testing::TestEntry> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char entryName[64];
    std::snprintf(entryName, sizeof(entryName), "cg\\event\\ev%06zu_%02zu.png", i / 8, i % 8);
    std::string data(sizeOf(i), '\0');
    // Only every 97th byte is set, to the low byte of i + k, so entries differ from one another:
    // in entry 3, byte 97 is 100. All other bytes stay zero.
    for (std::size_t k = 0; k < data.size(); k += 97) data[k] = static_cast<char>(i + k);
    entries.push_back({entryName, std::move(data)});
  }
  const std::string image = testing::BuildPackage(entries, kMask);
  // The temporary stream writes the whole image and closes the file at the end of the statement.
  std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
  return path;
}

// The function-local static generates the package once per process. Entry sizes run from 16 to 63
// bytes (16 + i % 48), so the cost is in the directory, not in the data.
const std::string& FullDirectoryPackage() {
  static const std::string path =
      Generate("serenade-bench-77101.pkg", archive::kMaxEntries, [](std::size_t i) { return 16 + i % 48; });
  return path;
}

const std::string& LargePackage() {
  // 200 MB in 1,600 entries of 64 KiB to 192 KiB.
  static const std::string path = Generate("serenade-bench-200mb.pkg", 1600, [](std::size_t i) {
    // Entry i = 1 gives 65536 + 40503 = 106039 bytes. Every size lies between 65536 and 196607.
    return std::size_t{65536} + (i * 40503) % 131072;
  });
  return path;
}

// The file is opened once, outside the timing. Each iteration allocates a fresh buffer and reads
// min(file size, limit) bytes from offset 0, so the allocation is timed along with the read.
void PlainRead(benchmark::State& state, const std::string& path, std::uint64_t limit) {
  auto file = platform::ReadOnlyFile::Open(path);
  const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(file->Size(), limit));
  for (auto _ : state) {
    ByteBuffer buffer(size);
    if (!file->ReadAt(0, buffer.data(), size)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_PlainReadFirst10MiB(benchmark::State& state) {
  // This is the plain-read counterpart of BM_BuildDirectory77101, reading kDirectoryLimit bytes of
  // the same package.
  PlainRead(state, FullDirectoryPackage(), archive::kDirectoryLimit);
}

void BM_BuildDirectory77101(benchmark::State& state) {
  const std::string& path = FullDirectoryPackage();
  for (auto _ : state) {
    // A new archive is made in each iteration, so every iteration builds the directory from
    // scratch.
    archive::C_Archive files(kMask);
    if (files.AddPackage(path).error != archive::PackageError::None) state.SkipWithError("open failed");
    // Comparing the count with kMaxEntries confirms that every generated entry reached the
    // directory.
    if (files.directory().size() != static_cast<std::size_t>(archive::kMaxEntries)) state.SkipWithError("count");
  }
}

void BM_PlainReadWhole200MB(benchmark::State& state) { PlainRead(state, LargePackage(), UINT64_MAX); }

void BM_ReadEveryEntry200MB(benchmark::State& state) {
  archive::C_Archive files(kMask);
  // Opening the archive and collecting the keys happen before the timed loop, so only ReadEntry is
  // measured.
  files.AddPackage(LargePackage());
  std::vector<std::string> keys;
  files.directory().ForEach([&](std::string_view key, const archive::EntryLocation&) { keys.emplace_back(key); });
  // The byte count accumulates over all iterations, so SetBytesProcessed receives the total.
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& key : keys) {
      auto data = files.ReadEntry(key);
      benchmark::DoNotOptimize(data->data());
      bytes += static_cast<std::int64_t>(data->size());
    }
  }
  state.SetBytesProcessed(bytes);
}

}  // namespace

BENCHMARK(BM_PlainReadFirst10MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildDirectory77101)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadWhole200MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEveryEntry200MB)->Unit(benchmark::kMillisecond);

// Both packages are generated before any benchmark runs, so generation time never lands in the
// first benchmark's measurement.
int main(int argc, char** argv) {
  platform::SetDebugOutputToStderr(false);
  benchmark::Initialize(&argc, argv);
  FullDirectoryPackage();
  LargePackage();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
