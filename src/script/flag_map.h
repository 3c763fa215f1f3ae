#pragma once
// The table behind each of the flag store's six maps: name -> value with
// open addressing over a power-of-two slot array (linear probing, deletion
// by backward shift, so no tombstones) and the entries kept densely in a
// vector. Scripts read and write flags on nearly every line, and the
// engine reads several per frame; this keeps a look-up to one hash of the
// name and, as a rule, one comparison.
//
// Iteration visits entries in no particular order; the store sorts when
// an order is needed. Any change may move entries: pointers, references
// and views into the table last until the next insertion or erasure.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace serenade::script {

// Hash of a flag name (defined in flag_store.cpp).
std::uint64_t HashFlagName(std::string_view name);

template <typename V>
class FlagMap {
 public:
  struct Entry {
    std::string key;
    V value;
    std::uint64_t hash;
  };

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  const V* find(std::string_view key) const {
    const std::size_t slot = FindSlot(key, HashFlagName(key));
    return slot == kNone ? nullptr : &entries_[slots_[slot].index - 1].value;
  }
  V* find(std::string_view key) {
    const std::size_t slot = FindSlot(key, HashFlagName(key));
    return slot == kNone ? nullptr : &entries_[slots_[slot].index - 1].value;
  }
  std::size_t count(std::string_view key) const { return find(key) ? 1 : 0; }
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // The value of an existing key (the caller knows it is there).
  const V& at(std::string_view key) const { return *find(key); }

  // Inserts or replaces; returns the stored value.
  template <typename T>
  V& set(std::string_view key, T&& value) {
    const std::uint64_t hash = HashFlagName(key);
    const std::size_t slot = FindSlot(key, hash);
    if (slot != kNone) {
      V& stored = entries_[slots_[slot].index - 1].value;
      stored = std::forward<T>(value);
      return stored;
    }
    if ((entries_.size() + 1) * 4 > slots_.size() * 3) Grow();
    entries_.push_back(Entry{std::string(key), V(std::forward<T>(value)), hash});
    Place(static_cast<std::uint32_t>(entries_.size()), hash);
    return entries_.back().value;
  }

  // Removes the key; false when it was not there.
  bool erase(std::string_view key) {
    if (entries_.empty()) return false;
    const std::size_t slot = FindSlot(key, HashFlagName(key));
    if (slot == kNone) return false;
    const std::uint32_t index = slots_[slot].index - 1;
    RemoveSlot(slot);
    // Keep the entries dense: the last one moves into the hole, and its
    // slot is pointed at the new position.
    const std::uint32_t last = static_cast<std::uint32_t>(entries_.size() - 1);
    if (index != last) {
      slots_[SlotOfIndex(last)].index = index + 1;
      entries_[index] = std::move(entries_[last]);
    }
    entries_.pop_back();
    return true;
  }

  void clear() {
    entries_.clear();
    slots_.clear();
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  std::size_t mask() const { return slots_.size() - 1; }

  std::size_t FindSlot(std::string_view key, std::uint64_t hash) const {
    if (slots_.empty()) return kNone;
    const std::uint32_t tag = Tag(hash);
    for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
      const Slot s = slots_[i];
      if (s.index == 0) return kNone;
      if (s.tag == tag && entries_[s.index - 1].key == key) return i;
    }
  }

  // The slot that holds entry `index` (which is in the table).
  std::size_t SlotOfIndex(std::uint32_t index) const {
    for (std::size_t i = entries_[index].hash & mask();; i = (i + 1) & mask()) {
      if (slots_[i].index == index + 1) return i;
    }
  }

  void Place(std::uint32_t slotIndex, std::uint64_t hash) {
    std::size_t i = hash & mask();
    while (slots_[i].index != 0) i = (i + 1) & mask();
    slots_[i] = Slot{slotIndex, Tag(hash)};
  }

  // Empties slot `hole` and shifts later members of its probe run back,
  // so that every remaining entry stays reachable from its home slot.
  void RemoveSlot(std::size_t hole) {
    slots_[hole] = Slot{};
    for (std::size_t i = (hole + 1) & mask();; i = (i + 1) & mask()) {
      const Slot s = slots_[i];
      if (s.index == 0) return;
      const std::size_t home = entries_[s.index - 1].hash & mask();
      // Move it when its home is not within (hole, i].
      if (((i - home) & mask()) >= ((i - hole) & mask())) {
        slots_[hole] = s;
        slots_[i] = Slot{};
        hole = i;
      }
    }
  }

  void Grow() {
    const std::size_t capacity = slots_.empty() ? 16 : slots_.size() * 2;
    slots_.assign(capacity, Slot{});
    for (std::uint32_t k = 0; k < entries_.size(); ++k) Place(k + 1, entries_[k].hash);
  }

  std::vector<Entry> entries_;
  // index 0 = empty, else entry index + 1; tag = the hash's high half, so
  // a probe rarely has to look at an entry that is not the one sought.
  struct Slot {
    std::uint32_t index = 0;
    std::uint32_t tag = 0;
  };
  static std::uint32_t Tag(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

  std::vector<Slot> slots_;
};

}  // namespace serenade::script
