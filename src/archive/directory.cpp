#include "archive/directory.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/clock.h"

namespace serenade::archive {
namespace {

// SipHash-1-3 under a key drawn for each directory: package names come
// from outside, and with a hash anyone can compute, names can be chosen so
// that they all land in one probe run (start-up then grows quadratically
// with the number of entries). The directory's contents do not depend on
// the key, only where entries sit in the table.
constexpr std::uint64_t Rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void Round() {
    v0 += v1;
    v1 = Rotl(v1, 13);
    v1 ^= v0;
    v0 = Rotl(v0, 32);
    v2 += v3;
    v3 = Rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = Rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = Rotl(v1, 17);
    v1 ^= v2;
    v2 = Rotl(v2, 32);
  }
  void Absorb(std::uint64_t m) {
    v3 ^= m;
    Round();
    v0 ^= m;
  }
};

std::uint64_t HashKey(std::string_view key, const std::uint64_t (&k)[2]) {
  SipState s{k[0] ^ 0x736f6d6570736575ull, k[1] ^ 0x646f72616e646f6dull, k[0] ^ 0x6c7967656e657261ull,
             k[1] ^ 0x7465646279746573ull};
  std::size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, key.data() + i, 8);
    s.Absorb(w);
  }
  // The last 0-7 bytes: when the key is long enough, one load of its last
  // eight bytes shifted down (a variable-length copy into a word stalls on
  // store forwarding); short keys go byte by byte.
  const std::size_t rest = key.size() - i;
  std::uint64_t tail = 0;
  if (rest > 0 && key.size() >= 8) {
    std::memcpy(&tail, key.data() + key.size() - 8, 8);
    tail >>= 8 * (8 - rest);
  } else {
    for (std::size_t b = 0; b < rest; ++b) tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(key[i + b])) << (8 * b);
  }
  s.Absorb(tail | static_cast<std::uint64_t>(key.size()) << 56);
  s.v2 ^= 0xFF;
  s.Round();
  s.Round();
  s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint32_t Tag(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

}  // namespace

ArchiveDirectory::ArchiveDirectory() { platform::FillRandom(key_, sizeof(key_)); }

void ArchiveDirectory::Reserve(std::size_t count) {
  EnsureCapacity(entries_.size() + count);
  entries_.reserve(entries_.size() + count);
  keys_.reserve(keys_.size() + count * 24);  // a typical key length
}

void ArchiveDirectory::EnsureCapacity(std::size_t entries) {
  // At most about 60% full keeps probe runs short and the table small.
  const std::size_t needed = std::bit_ceil(std::max<std::size_t>(64, entries + entries / 2 + entries / 8));
  if (needed <= slots_.size()) return;
  slots_.assign(needed, Slot{kEmpty, 0});
  const std::size_t maskBits = needed - 1;
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    const std::uint64_t hash = HashKey(Key(entries_[i]), key_);
    std::size_t slot = hash & maskBits;
    while (slots_[slot].index != kEmpty) slot = (slot + 1) & maskBits;
    slots_[slot] = {i, Tag(hash)};
  }
}

std::size_t ArchiveDirectory::Probe(std::string_view key, std::uint64_t hash) const {
  const std::size_t maskBits = slots_.size() - 1;
  const std::uint32_t tag = Tag(hash);
  std::size_t slot = hash & maskBits;
  while (slots_[slot].index != kEmpty) {
    if (slots_[slot].tag == tag && Key(entries_[slots_[slot].index]) == key) return slot;
    slot = (slot + 1) & maskBits;
  }
  return slot;
}

bool ArchiveDirectory::Insert(std::string_view key, const EntryLocation& location) {
  EnsureCapacity(entries_.size() + 1);
  const std::uint64_t hash = HashKey(key, key_);
  const std::size_t slot = Probe(key, hash);
  if (slots_[slot].index != kEmpty) return false;
  slots_[slot] = {static_cast<std::uint32_t>(entries_.size()), Tag(hash)};
  entries_.push_back({static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(key.size()), location});
  keys_.append(key);
  return true;
}

void ArchiveDirectory::AddToBatch(std::string_view key, const EntryLocation& location) {
  const std::uint64_t hash = HashKey(key, key_);
  batch_.push_back({{static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(key.size()), location}, hash});
  keys_.append(key);
  if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  if (batch_.size() == kBatchSize) CommitBatch();
}

void ArchiveDirectory::CommitBatch() {
  if (batch_.empty()) return;
  const std::size_t before = slots_.size();
  EnsureCapacity(entries_.size() + batch_.size());
  if (slots_.size() != before) {
    for (const Pending& p : batch_) __builtin_prefetch(&slots_[p.hash & (slots_.size() - 1)]);
  }
  for (const Pending& p : batch_) {
    const std::size_t slot = Probe(Key(p.entry), p.hash);
    if (slots_[slot].index != kEmpty) continue;  // an earlier key of the same name wins
    slots_[slot] = {static_cast<std::uint32_t>(entries_.size()), Tag(p.hash)};
    entries_.push_back(p.entry);
  }
  batch_.clear();
}

std::size_t ArchiveDirectory::HomeSlot(std::string_view key) const {
  return slots_.empty() ? 0 : HashKey(key, key_) & (slots_.size() - 1);
}

const EntryLocation* ArchiveDirectory::Find(std::string_view key) const {
  if (slots_.empty()) return nullptr;
  const std::size_t slot = Probe(key, HashKey(key, key_));
  return slots_[slot].index == kEmpty ? nullptr : &entries_[slots_[slot].index].location;
}

}  // namespace serenade::archive
