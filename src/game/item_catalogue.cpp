/*
 * Reads the item table from a settings Lua state into Item records and answers look-ups on them.
 * ReadItemCatalogue cuts the flat value list into blocks of kItemValues, narrows each value to its
 * field's width, and marks an item collectable or combinable when any of its amounts is above 0.
 * Every look-up by index goes through At, so a bad index gives null, -1, false or an empty list
 * instead of reading outside the vector. What the player holds is read from the flag store:
 * IndexFromSelect builds each flag name with HasItemFlagName.
 */
#include "game/item_catalogue.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/sjis.h"
#include "base/trace.h"
#include "script/flag_store.h"
#include "script/settings_script.h"

namespace serenade::game {
namespace {

// Lua's integer conversion, then kept in the field's width as a plain cast
// would keep it.
template <typename T>
T Whole(const script::SettingsValue& value) {
  // The narrowing cast keeps the low bits rather than clamping, so 300 read for an int8_t field is
  // stored as 44, not 127.
  return static_cast<T>(script::ClampToInt64(value.number));
}

// Two bytes, so each pad in NameInColumns fills exactly one double-byte column.
constexpr std::string_view kFullWidthSpace = "\x81\x40";

}  // namespace

// Walks whole characters and stops at the first one whose end would pass the limit. Example: three
// double-byte characters and a limit of 5 give 4 bytes, because the third ends at byte 6. An empty
// text or a limit of 0 gives "".
std::string CutToCharBoundary(std::string_view text, std::size_t limit) {
  std::size_t end = 0;
  sjis::ForEachChar(text, [&](std::size_t pos, std::size_t len) {
    if (pos + len > limit) return false;
    end = pos + len;
    return true;
  });
  return std::string(text.substr(0, end));
}

const Item* ItemCatalogue::At(long long index) const {
  // The sign is tested before the cast, so a negative index cannot wrap to a huge size_t and pass
  // the bound.
  if (index < 0 || index >= static_cast<long long>(items_.size())) return nullptr;
  return &items_[static_cast<std::size_t>(index)];
}

int ItemCatalogue::IndexOfName(std::string_view name) const {
  // Linear scan that returns the first match, so a duplicate name later in the list is never
  // found.
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].name == name) return static_cast<int>(i);
  return -1;
}

std::string ItemCatalogue::NameInColumns(long long index, long long width) const {
  const Item* item = At(index);
  if (!item || item->name.size() <= 1 || width < 1) return {};
  // The width is capped before doubling, so a huge width cannot overflow and the result is at most
  // 512 bytes.
  const std::size_t bytes = static_cast<std::size_t>(std::min<long long>(width, kNameColumnLimit)) * 2;
  std::string out = CutToCharBoundary(item->name, bytes);
  while (out.size() + kFullWidthSpace.size() <= bytes) out += kFullWidthSpace;
  // Example: width 3 gives 6 bytes. A 3-byte name of single-byte characters takes one pad to reach
  // 5 bytes, a second pad would make 7, so one ' ' brings it to exactly 6.
  if (out.size() < bytes) out += ' ';  // a single-byte character left one byte over
  return out;
}

bool ItemCatalogue::InSelectType(long long index, long long type) const {
  const Item* item = At(index);
  // Shifting the 32-bit mask by 32 or more is undefined, hence the 0 to 31 range.
  if (!item || type < 0 || type > 31) return false;
  return (item->selectMask >> type) & 1u;
}

std::vector<ItemAmount> ItemCatalogue::CollectedAt(long long point) const {
  std::vector<ItemAmount> found;
  if (point < 1 || point > kCollectionPoints) return found;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const Item& item = items_[i];
    // Collection points are 1-based, and the array slot is point - 1.
    const int amount = item.collect[static_cast<std::size_t>(point - 1)];
    if (item.collectable && amount > 0) found.push_back({static_cast<int>(i), amount});
  }
  return found;
}

std::vector<ItemAmount> ItemCatalogue::Ingredients(long long index) const {
  std::vector<ItemAmount> found;
  const Item* item = At(index);
  if (!item || !item->combinable) return found;
  for (int i = 0; i < kCombinationItems; ++i) {
    const int amount = item->combination[static_cast<std::size_t>(i)];
    // The slot number is itself the ingredient's item index, so only items 0 to 19 can be
    // ingredients.
    if (amount > 0) found.push_back({i, amount});
  }
  return found;
}

int ItemCatalogue::IndexFromSelect(long long type, long long position, bool ownedOnly,
                                   const script::C_FlagStore& flags) const {
  if (position < 0 || position >= static_cast<long long>(items_.size()) || type < 0 || type > 31) return -1;
  long long seen = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (!((items_[i].selectMask >> type) & 1u)) continue;
    if (ownedOnly && !(flags.GetNumber(HasItemFlagName(static_cast<int>(i))) > 0)) continue;
    // seen counts only items that passed both filters, and the post-increment compares before
    // counting. Position 1 therefore returns the second qualifying item.
    if (seen++ == position) return static_cast<int>(i);
  }
  return -1;
}

std::string ItemCatalogue::HasItemFlagName(int index) {
  char name[32];
  // The prefix, the brackets and any int fit well inside 32 bytes.
  std::snprintf(name, sizeof(name), "%s[%d]", kHasItemFlag, index);
  return name;
}

ItemCatalogue ReadItemCatalogue(lua_State* L, const char* source) {
  const std::vector<script::SettingsValue> values = script::ReadGlobalValueList(L, "g_ItemInitData");
  const std::size_t whole = values.size() / kItemValues;
  // Example: 115 values give 2 whole items, and the trace reports 3 of 56 values for item 2.
  if (values.size() % kItemValues != 0) {
    Trace("%s: g_ItemInitData ends inside item %zu (%zu of %d values); the item is left out", source, whole,
          values.size() % kItemValues, kItemValues);
  }
  std::vector<Item> items;
  items.reserve(whole);
  for (std::size_t n = 0; n < whole; ++n) {
    // Value layout of one item: 0 id, 1 name, 2 kind, 3 description, 4 to 5 prices, 6 mask, 7 use
    // effect, 8 to 10 floats, 11 active time, 12 endurance, 13 to 19 status, 20 to 35 collection
    // points, 36 to 55 combination amounts.
    const script::SettingsValue* v = &values[n * kItemValues];
    Item item;
    item.id = Whole<std::int16_t>(v[0]);
    item.name = CutToCharBoundary(v[1].text, kItemNameLimit);
    // A cut name is shorter than its source, and that length difference alone triggers the trace.
    if (item.name.size() < v[1].text.size()) {
      Trace("%s: the name of item %zu is longer than %zu bytes and is cut to \"%s\"", source, n, kItemNameLimit,
            LogText(item.name).c_str());
    }
    item.kind = Whole<std::int8_t>(v[2]);
    item.description = v[3].text;
    item.buyGold = Whole<std::int32_t>(v[4]);
    item.sellGold = Whole<std::int32_t>(v[5]);
    item.selectMask = Whole<std::uint32_t>(v[6]);
    item.useEffectType = Whole<std::int32_t>(v[7]);
    // Float fields are cast directly from the number and do not go through Whole.
    item.basePower = static_cast<float>(v[8].number);
    item.rate = static_cast<float>(v[9].number);
    item.range = static_cast<float>(v[10].number);
    item.activeTime = Whole<std::int32_t>(v[11]);
    item.endurance = Whole<std::int8_t>(v[12]);
    for (int s = 0; s < kItemStatusCount; ++s)
      item.status[static_cast<std::size_t>(s)] = Whole<std::int16_t>(v[13 + s]);
    for (int p = 0; p < kCollectionPoints; ++p) {
      item.collect[static_cast<std::size_t>(p)] = Whole<std::int8_t>(v[20 + p]);
      // The test runs after narrowing, so an amount of 256 stores as 0 and does not make the item
      // collectable.
      if (item.collect[static_cast<std::size_t>(p)] > 0) item.collectable = true;
    }
    for (int c = 0; c < kCombinationItems; ++c) {
      item.combination[static_cast<std::size_t>(c)] = Whole<std::int8_t>(v[36 + c]);
      if (item.combination[static_cast<std::size_t>(c)] > 0) item.combinable = true;
    }
    items.push_back(std::move(item));
  }
  return ItemCatalogue(std::move(items));
}

ItemCatalogue LoadItemCatalogue(const char* fileName) {
  // Each call runs the file in its own state, so nothing carries over from an earlier load.
  script::C_SettingsState state;
  state.RunFile(fileName);
  return ReadItemCatalogue(state.state(), fileName);
}

}  // namespace serenade::game
