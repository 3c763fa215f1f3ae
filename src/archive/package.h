#pragma once
// One "*.pkg" package: its header and directory checks, and entry reads.
//
// Layout (little-endian 32-bit words, all scrambled):
//   0  size word: the whole file's size in bytes
//   4  entry count (signed; 0 or less means no entries)
//   8  count records of 136 bytes: 128-byte NUL-terminated Shift-JIS name,
//      data offset from the start of the file, data size
//   then the entries' data.
// The directory must lie within the first 10 MiB of the file.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_buffer.h"
#include "platform/file.h"

namespace serenade::archive {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kRecordSize = 136;
constexpr std::size_t kNameFieldSize = 128;
constexpr std::uint64_t kDirectoryLimit = 10485760;  // 10 MiB
constexpr std::int32_t kMaxEntries =
    static_cast<std::int32_t>((kDirectoryLimit - kHeaderSize) / kRecordSize);  // 77101
constexpr std::uint64_t kMaxPackageSize = 0xFFFFFFFFull;

enum class PackageError {
  None,
  OpenFailed,         // the file cannot be opened for reading
  TooLarge,           // 4 GiB or more: the size word cannot describe it
  Truncated,          // shorter than the 8-byte header
  SizeMismatch,       // the size word differs from the file size
  DirectoryTooLarge,  // more records than fit in the first 10 MiB
  DirectoryPastEnd,   // the directory runs past the end of the file
  ReadFailed,         // the host refused a read
};

const char* PackageErrorText(PackageError error);

// Called once per usable record, in directory order. `name` is the stored
// name (folder parts included) and is valid only during the call.
using RecordVisitor = std::function<void(std::string_view name, std::uint32_t offset, std::uint32_t size)>;
// Receives one line per record that was skipped (UTF-8).
using ProblemSink = std::function<void(const std::string& line)>;

// Checks the 8 scrambled header bytes against the file size; on success
// stores the entry count (0 for a count of 0 or less).
PackageError CheckHeader(const std::uint8_t* header, std::uint64_t fileSize, std::uint32_t mask,
                         std::int32_t* count);

// Reads `count` scrambled records at `records` and visits the usable ones. A record whose name has no NUL, or whose data runs past the end of
// the file, is skipped and reported. `firstIndex` numbers the records in
// the reports when the directory is parsed in batches.
void ParseRecords(const std::uint8_t* records, std::int32_t count, std::uint64_t fileSize, std::uint32_t mask,
                  const RecordVisitor& visit, const ProblemSink& problem, std::int32_t firstIndex = 0);

// The whole check on a package held in memory (used by the fuzzer and the
// package tool's tests).
PackageError ParsePackageImage(std::span<const std::uint8_t> image, std::uint32_t mask,
                               const RecordVisitor& visit, const ProblemSink& problem);

class Package {
 public:
  // Opens the file and checks its header; nullptr with `error` set on failure.
  static std::unique_ptr<Package> Open(const std::string& hostPath, std::uint32_t mask, PackageError* error);

  std::uint64_t FileSize() const { return file_->Size(); }
  std::int32_t Count() const { return count_; }

  // Reads and checks the directory.
  PackageError ReadDirectory(const RecordVisitor& visit, const ProblemSink& problem) const;

  // Reads an entry and unscrambles it. False when the range is outside the
  // file or the read fails. Safe to call from several threads at once.
  bool ReadEntry(std::uint32_t offset, std::uint32_t size, ByteBuffer* out) const;
  // Reads `length` bytes `at` bytes into the entry and unscrambles them.
  // False when the piece lies outside the entry or the file, or the read
  // fails. Safe to call from several threads at once.
  bool ReadEntryPart(std::uint32_t offset, std::uint32_t size, std::uint64_t at, void* out,
                     std::size_t length) const;

 private:
  Package(std::unique_ptr<platform::ReadOnlyFile> file, std::uint32_t mask, std::int32_t count)
      : file_(std::move(file)), mask_(mask), count_(count) {}
  std::unique_ptr<platform::ReadOnlyFile> file_;
  std::uint32_t mask_;
  std::int32_t count_;
};

}  // namespace serenade::archive
