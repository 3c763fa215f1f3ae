/*
 * Builds a package image in memory: a header whose first two words are the total size and the
 * entry count, one fixed-size record per entry with its name, data offset and size, then the data
 * of every entry in order. Each entry's bytes are scrambled with the mask, and then the header and
 * directory are scrambled as words.
 */
#pragma once
// Builds package images in memory for tests, including deliberately broken
// ones (PatchWord writes any header or directory word).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/package.h"
#include "archive/scramble.h"

namespace serenade::testing {

struct TestEntry {
  std::string name;  // Shift-JIS, may hold folder parts
  std::string data;
};

// Stores the word least significant byte first; offset + 4 must lie inside the image.
inline void PutWordLE(std::string& image, std::size_t offset, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<char>(v >> (8 * i));
}

// Writes `value` scrambled at `offset` (a header or directory word).
inline void PatchWord(std::string& image, std::size_t offset, std::uint32_t value, std::uint32_t mask) {
  PutWordLE(image, offset, value ^ mask);
}

// Record i starts right after the header, so the directory ends at RecordOffset(entries.size()).
inline std::size_t RecordOffset(std::size_t index) { return archive::kHeaderSize + index * archive::kRecordSize; }

inline std::string BuildPackage(const std::vector<TestEntry>& entries, std::uint32_t mask) {
  // The data follows the last record directly; with two entries it begins at kHeaderSize + 2 *
  // kRecordSize.
  std::size_t dataStart = RecordOffset(entries.size());
  std::size_t total = dataStart;
  for (const auto& e : entries) total += e.data.size();
  std::string image(total, '\0');
  PutWordLE(image, 0, static_cast<std::uint32_t>(total));
  PutWordLE(image, 4, static_cast<std::uint32_t>(entries.size()));
  std::size_t offset = dataStart;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t r = RecordOffset(i);
    // Longer names are cut to the field size; shorter ones stay zero-padded because the image
    // starts as zeros.
    std::memcpy(&image[r], entries[i].name.data(), std::min(entries[i].name.size(), archive::kNameFieldSize));
    PutWordLE(image, r + archive::kNameFieldSize, static_cast<std::uint32_t>(offset));
    PutWordLE(image, r + archive::kNameFieldSize + 4, static_cast<std::uint32_t>(entries[i].data.size()));
    std::memcpy(&image[offset], entries[i].data.data(), entries[i].data.size());
    // Only this entry's bytes are scrambled, and that happens after they are copied in place.
    archive::ScrambleEntry(reinterpret_cast<std::uint8_t*>(&image[offset]), entries[i].data.size(), mask);
    offset += entries[i].data.size();
  }
  // This covers the header and every record as 4-byte words, and it runs last so that the words
  // above are written in plain form first.
  archive::ScrambleWords(reinterpret_cast<std::uint8_t*>(image.data()), dataStart / 4, mask);
  return image;
}

}  // namespace serenade::testing
