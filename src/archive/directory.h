#pragma once
// The archive directory: entry key (the last component of the stored name)
// -> where its data lies. Built once at start-up, read-only afterwards, so
// any thread may look names up without locking. The first insertion of a
// key wins. Keys compare byte by byte, case-sensitively.
//
// A game may ship several packages of 77,101 entries each, so the table is a
// flat open-addressing index over one arena of key bytes: no allocation per
// entry while the directory is built.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace serenade::archive {

struct EntryLocation {
  std::uint32_t package = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

class ArchiveDirectory {
 public:
  // Makes room for `count` more keys without rehashing.
  void Reserve(std::size_t count);
  // False (and nothing changes) when the key is already present.
  bool Insert(std::string_view key, const EntryLocation& location);
  const EntryLocation* Find(std::string_view key) const;
  std::size_t size() const { return entries_.size(); }

  // Calls f(key, location) for every entry in insertion order.
  template <typename F>
  void ForEach(F&& f) const {
    for (const Entry& e : entries_) f(Key(e), e.location);
  }

 private:
  struct Entry {
    std::uint32_t keyOffset;
    std::uint32_t keyLength;
    std::uint64_t hash;
    EntryLocation location;
  };
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

  std::string_view Key(const Entry& e) const { return {keys_.data() + e.keyOffset, e.keyLength}; }
  void Rehash(std::size_t capacity);
  std::size_t Probe(std::string_view key, std::uint64_t hash) const;

  std::string keys_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_;  // index into entries_, or kEmpty
};

}  // namespace serenade::archive
