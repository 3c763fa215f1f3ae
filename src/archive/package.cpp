/*
 * Checks and reads scrambled packages. Package::Open reads the header and lets CheckHeader accept
 * or refuse the file from its unscrambled size and count words. ReadDirectory then reads the
 * records in batches, and ParseRecords unscrambles each name and its two numbers, passing good
 * records to the visitor and bad ones to the problem sink. ReadEntry and ReadEntryPart read entry
 * data and unscramble it by its position inside the entry. ParsePackageImage runs the same header
 * and record checks on a package already in memory.
 */
#include "archive/package.h"

#include <bit>
#include <cstring>

#include "archive/scramble.h"
#include "base/trace.h"

namespace serenade::archive {
namespace {

// Reads little-endian whatever the host's byte order.
std::uint32_t LoadWord(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::size_t DirectoryBytes(std::int32_t count) {
  return static_cast<std::size_t>(count) * kRecordSize;
}

// Entry reads go through the cache in pieces of this size: each piece is
// unscrambled while it is still hot.
constexpr std::size_t kReadChunk = 256 * 1024;

}  // namespace

const char* PackageErrorText(PackageError error) {
  switch (error) {
    case PackageError::None: return "no error";
    case PackageError::OpenFailed: return "cannot be opened";
    case PackageError::TooLarge: return "is 4 GiB or larger";
    case PackageError::Truncated: return "is shorter than its header";
    case PackageError::SizeMismatch: return "size word differs from the file size";
    case PackageError::DirectoryTooLarge: return "directory does not fit in the first 10 MiB";
    case PackageError::DirectoryPastEnd: return "directory runs past the end of the file";
    case PackageError::ReadFailed: return "read failed";
  }
  return "unknown error";
}

PackageError CheckHeader(const std::uint8_t* header, std::uint64_t fileSize, std::uint32_t mask,
                         std::int32_t* count) {
  *count = 0;
  // The size limits come first, so the header words are never looked at for a file that is too
  // large or too short.
  if (fileSize > kMaxPackageSize) return PackageError::TooLarge;
  if (fileSize < kHeaderSize) return PackageError::Truncated;
  std::uint8_t words[kHeaderSize];
  std::memcpy(words, header, kHeaderSize);
  ScrambleWords(words, 2, mask);
  if (LoadWord(words) != fileSize) return PackageError::SizeMismatch;
  const auto signedCount = static_cast<std::int32_t>(LoadWord(words + 4));
  // A zero or negative count is accepted as an empty package, with *count left at 0.
  if (signedCount <= 0) return PackageError::None;
  if (signedCount > kMaxEntries) return PackageError::DirectoryTooLarge;
  // For example, a count of 3 needs at least kHeaderSize + 3 * kRecordSize bytes in the file.
  if (kHeaderSize + DirectoryBytes(signedCount) > fileSize) return PackageError::DirectoryPastEnd;
  *count = signedCount;
  return PackageError::None;
}

void ParseRecords(const std::uint8_t* records, std::int32_t count, std::uint64_t fileSize, std::uint32_t mask,
                  const RecordVisitor& visit, const ProblemSink& problem, std::int32_t firstIndex) {
  // Records are 136 bytes and start on a word boundary, so the mask repeats
  // every 4 bytes through them. Only the name up to its NUL and the two
  // numbers are unscrambled: a full directory is 10 MiB, and most of each
  // name field is padding.
  const std::uint64_t wide = static_cast<std::uint64_t>(mask) << 32 | mask;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  alignas(8) char name[kNameFieldSize];
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t* record = records + static_cast<std::size_t>(i) * kRecordSize;
    std::size_t length = kNameFieldSize;  // no NUL found
    for (std::size_t k = 0; k < kNameFieldSize; k += 8) {
      std::uint64_t w;
      std::memcpy(&w, record + k, 8);
      w ^= wide;
      std::memcpy(name + k, &w, 8);
      // A zero byte of w sets its high bit in this result. On a little-endian host the lowest set
      // bit marks the first NUL: bytes 'a','b',0 give bit 23, and 23 / 8 = 2 is the name's length
      // within this word.
      if (const std::uint64_t zero = (w - kOnes) & ~w & kHighs) {
        length = k + static_cast<std::size_t>(std::countr_zero(zero)) / 8;
        break;
      }
    }
    if (length == kNameFieldSize) {
      // A bad record is skipped and reported, and the rest of the directory is still parsed;
      // firstIndex turns the batch index into the record's number in the whole directory.
      if (problem) problem("record " + std::to_string(firstIndex + i) + ": name has no terminating NUL; skipped");
      continue;
    }
    const std::string_view entryName(name, length);
    const std::uint32_t offset = LoadWord(record + kNameFieldSize) ^ mask;
    const std::uint32_t size = LoadWord(record + kNameFieldSize + 4) ^ mask;
    // The sum is taken in 64 bits so that an offset near 4 GiB cannot wrap: offset 0xFFFFFF00 plus
    // size 0x200 would be 0x100 in 32 bits.
    if (static_cast<std::uint64_t>(offset) + size > fileSize) {
      if (problem) {
        problem("record " + std::to_string(firstIndex + i) + " (" + LogText(entryName) + "): data at " +
                std::to_string(offset) + " + " + std::to_string(size) + " runs past the end of the file; skipped");
      }
      continue;
    }
    visit(entryName, offset, size);
  }
}

PackageError ParsePackageImage(std::span<const std::uint8_t> image, std::uint32_t mask, const RecordVisitor& visit,
                               const ProblemSink& problem) {
  if (image.size() < kHeaderSize) {
    return image.size() > kMaxPackageSize ? PackageError::TooLarge : PackageError::Truncated;
  }
  std::int32_t count = 0;
  const PackageError error = CheckHeader(image.data(), image.size(), mask, &count);
  if (error != PackageError::None) return error;
  std::vector<std::uint8_t> records(image.begin() + kHeaderSize, image.begin() + kHeaderSize + DirectoryBytes(count));
  ParseRecords(records.data(), count, image.size(), mask, visit, problem);
  return PackageError::None;
}

std::unique_ptr<Package> Package::Open(const std::string& hostPath, std::uint32_t mask, PackageError* error) {
  auto file = platform::ReadOnlyFile::Open(hostPath);
  if (!file) {
    *error = PackageError::OpenFailed;
    return nullptr;
  }
  std::uint8_t header[kHeaderSize] = {};
  const std::uint64_t size = file->Size();
  // The header is read only for a size CheckHeader could accept; otherwise it stays zeroed and
  // CheckHeader refuses the file by its size alone.
  if (size >= kHeaderSize && size <= kMaxPackageSize && !file->ReadAt(0, header, kHeaderSize)) {
    *error = PackageError::ReadFailed;
    return nullptr;
  }
  std::int32_t count = 0;
  *error = CheckHeader(header, size, mask, &count);
  if (*error != PackageError::None) return nullptr;
  return std::unique_ptr<Package>(new Package(std::move(file), mask, count));
}

PackageError Package::ReadDirectory(const RecordVisitor& visit, const ProblemSink& problem) const {
  if (count_ <= 0) return PackageError::None;
  // Records are read a cache-sized batch at a time: a full directory is
  // 10 MiB, and parsing it while it is still hot halves the start-up cost.
  constexpr std::int32_t kBatch = static_cast<std::int32_t>(kReadChunk / kRecordSize);
  // kBatch is 262144 / kRecordSize records, which is 1927 with 136-byte records, so 5000 records
  // are read as 1927, 1927 and 1146. The buffer is sized once and reused.
  ByteBuffer records(DirectoryBytes(std::min(count_, kBatch)));
  for (std::int32_t first = 0; first < count_; first += kBatch) {
    const std::int32_t n = std::min(kBatch, count_ - first);
    // A failed read ends with ReadFailed after the earlier batches have already been passed to the
    // visitor.
    if (!file_->ReadAt(kHeaderSize + DirectoryBytes(first), records.data(), DirectoryBytes(n))) {
      return PackageError::ReadFailed;
    }
    ParseRecords(records.data(), n, FileSize(), mask_, visit, problem, first);
  }
  return PackageError::None;
}

bool Package::ReadEntry(std::uint32_t offset, std::uint32_t size, ByteBuffer* out) const {
  // The bounds are checked before allocating, so a location past the end never costs a buffer.
  if (static_cast<std::uint64_t>(offset) + size > FileSize()) return false;
  ByteBuffer buffer(size);
  for (std::size_t done = 0; done < size;) {
    const std::size_t piece = std::min<std::size_t>(kReadChunk, size - done);
    if (!file_->ReadAt(offset + done, buffer.data() + done, piece)) return false;
    // Each piece is unscrambled knowing its offset within the entry and the entry's size. out is
    // assigned only after every piece has succeeded.
    ScrambleEntryPart(buffer.data() + done, piece, done, size, mask_);
    done += piece;
  }
  *out = std::move(buffer);
  return true;
}

bool Package::ReadEntryPart(std::uint32_t offset, std::uint32_t size, std::uint64_t at, void* out,
                            std::size_t length) const {
  // Written as length > size - at so that no sum can overflow: with size 100 and at 90, a length
  // of 20 exceeds the remaining 10 and fails.
  if (at > size || length > size - at) return false;
  if (static_cast<std::uint64_t>(offset) + size > FileSize()) return false;
  // A zero-length read inside the entry succeeds without touching the file.
  if (length == 0) return true;
  auto* bytes = static_cast<std::uint8_t*>(out);
  if (!file_->ReadAt(offset + at, bytes, length)) return false;
  ScrambleEntryPart(bytes, length, static_cast<std::size_t>(at), size, mask_);
  return true;
}

}  // namespace serenade::archive
