#pragma once
// The archive directory: entry key (the last component of the stored name)
// -> where its data lies. Built once at start-up, read-only afterwards, so
// any thread may look names up without locking. The first insertion of a
// key wins. Keys compare byte by byte, case-sensitively.
//
// A package holds up to 77,101 entries and the directory is built at every
// start, so the table is kept small enough to stay in cache while it is
// built: a flat open-addressing index of 8-byte slots, entries appended in
// order, and one arena of key bytes.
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
  // Draws the key of the table's hash (different in every run).
  ArchiveDirectory();
  // Makes room for `count` more keys.
  void Reserve(std::size_t count);
  // False (and nothing changes) when the key is already present.
  bool Insert(std::string_view key, const EntryLocation& location);

  // The same for many keys: they are queued and placed a few hundred at a
  // time, with the slots they need fetched ahead, so that a full package's
  // directory is not built one cache miss at a time. Queued keys are placed
  // in order (the first of equal keys wins) at the latest by CommitBatch.
  void AddToBatch(std::string_view key, const EntryLocation& location);
  void CommitBatch();
  const EntryLocation* Find(std::string_view key) const;
  std::size_t size() const { return entries_.size(); }
  // The slot where the key's probe starts (diagnostics and tests: it moves
  // with the directory's key).
  std::size_t HomeSlot(std::string_view key) const;

  // Calls f(key, location) for every entry in insertion order.
  template <typename F>
  void ForEach(F&& f) const {
    for (const Entry& e : entries_) f(Key(e), e.location);
  }

 private:
  struct Entry {
    std::uint32_t keyOffset;
    std::uint32_t keyLength;
    EntryLocation location;
  };
  // A slot keeps the upper half of the key's hash, so a probe touches an
  // entry only when the key very probably matches.
  struct Slot {
    std::uint32_t index;
    std::uint32_t tag;
  };
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

  std::string_view Key(const Entry& e) const { return {keys_.data() + e.keyOffset, e.keyLength}; }
  void EnsureCapacity(std::size_t entries);
  std::size_t Probe(std::string_view key, std::uint64_t hash) const;

  struct Pending {
    Entry entry;
    std::uint64_t hash;
  };
  static constexpr std::size_t kBatchSize = 256;

  std::uint64_t key_[2] = {0, 0};
  std::string keys_;
  std::vector<Entry> entries_;
  std::vector<Pending> batch_;
  std::vector<Slot> slots_;
};

}  // namespace serenade::archive
