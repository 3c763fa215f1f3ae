#include "archive/directory.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace serenade::archive {
namespace {

// Eight bytes per step with a multiply-xorshift mix: names are short, and
// a byte-wise hash was a third of the cost of building a full directory.
std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ull;
  h ^= h >> 32;
  return h;
}

std::uint64_t HashKey(std::string_view key) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size();
  std::size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, key.data() + i, 8);
    h = Mix(h ^ w);
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, key.data() + i, key.size() - i);
  return Mix(h ^ tail ^ 0xFF51AFD7ED558CCDull);
}

}  // namespace

void ArchiveDirectory::Reserve(std::size_t count) {
  entries_.reserve(entries_.size() + count);
  keys_.reserve(keys_.size() + count * 24);  // typical key length
  const std::size_t needed = std::bit_ceil((entries_.size() + count) * 2 + 1);
  if (needed > slots_.size()) Rehash(needed);
}

void ArchiveDirectory::Rehash(std::size_t capacity) {
  slots_.assign(capacity, kEmpty);
  const std::size_t maskBits = capacity - 1;
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    std::size_t slot = entries_[i].hash & maskBits;
    while (slots_[slot] != kEmpty) slot = (slot + 1) & maskBits;
    slots_[slot] = i;
  }
}

std::size_t ArchiveDirectory::Probe(std::string_view key, std::uint64_t hash) const {
  const std::size_t maskBits = slots_.size() - 1;
  std::size_t slot = hash & maskBits;
  while (slots_[slot] != kEmpty) {
    const Entry& e = entries_[slots_[slot]];
    if (e.hash == hash && Key(e) == key) return slot;
    slot = (slot + 1) & maskBits;
  }
  return slot;
}

bool ArchiveDirectory::Insert(std::string_view key, const EntryLocation& location) {
  if ((entries_.size() + 1) * 2 > slots_.size()) Rehash(std::max<std::size_t>(64, slots_.size() * 2));
  const std::uint64_t hash = HashKey(key);
  const std::size_t slot = Probe(key, hash);
  if (slots_[slot] != kEmpty) return false;
  slots_[slot] = static_cast<std::uint32_t>(entries_.size());
  entries_.push_back({static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(key.size()), hash, location});
  keys_.append(key);
  return true;
}

const EntryLocation* ArchiveDirectory::Find(std::string_view key) const {
  if (slots_.empty()) return nullptr;
  const std::size_t slot = Probe(key, HashKey(key));
  return slots_[slot] == kEmpty ? nullptr : &entries_[slots_[slot]].location;
}

}  // namespace serenade::archive
