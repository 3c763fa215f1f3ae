#pragma once
// The item catalogue of itemSettings.lua: g_ItemInitData is one flat list of
// values, 56 per item, item after item; an item's position in the list is
// its index. What the player holds is not kept here but in the event flags
// E_HasItem[<index>], so it travels with game saves.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

namespace serenade::script {
class C_FlagStore;
}

namespace serenade::game {

inline constexpr int kItemValues = 56;
inline constexpr std::size_t kItemNameLimit = 30;  // bytes of Shift-JIS text
inline constexpr int kCollectionPoints = 16;       // points 1 to 16
inline constexpr int kCombinationItems = 20;       // items 0 to 19
inline constexpr char kItemFile[] = "itemSettings.lua";
inline constexpr char kHasItemFlag[] = "E_HasItem";  // E_HasItem[<index>]: the number held

enum class ItemStatus { HP, MP, Atk, Def, Spd, Mgc, Dex };
inline constexpr int kItemStatusCount = 7;

struct Item {
  std::int16_t id = 0;  // kept; look-ups go by index
  std::string name;     // at most 30 bytes, cut on a character boundary
  std::int8_t kind = 0;
  std::string description;
  std::int32_t buyGold = 0;
  std::int32_t sellGold = 0;
  std::uint32_t selectMask = 0;  // bit n: listed in selection lists of type n
  std::int32_t useEffectType = 0;
  float basePower = 0;
  float rate = 0;
  float range = 0;
  std::int32_t activeTime = 0;
  std::int8_t endurance = 0;
  std::array<std::int16_t, kItemStatusCount> status{};       // HP MP Atk Def Spd Mgc Dex
  std::array<std::int8_t, kCollectionPoints> collect{};      // amount found at point 1 + i
  std::array<std::int8_t, kCombinationItems> combination{};  // amount of item i needed
  bool collectable = false;                                  // some collection amount is above 0
  bool combinable = false;                                   // some combination amount is above 0
};

// One found item with its amount (collection or combination lists).
struct ItemAmount {
  int index = 0;
  int amount = 0;
};

class ItemCatalogue {
 public:
  ItemCatalogue() = default;
  explicit ItemCatalogue(std::vector<Item> items) : items_(std::move(items)) {}

  int count() const { return static_cast<int>(items_.size()); }
  const std::vector<Item>& items() const { return items_; }
  // The item at an index; null when the index is below 0 or beyond the list.
  const Item* At(long long index) const;

  // The first item whose name equals the text byte for byte; -1 when none.
  int IndexOfName(std::string_view name) const;
  // The name fitted to exactly `width` double-byte columns (2 × width
  // bytes): whole characters while they fit, then full-width spaces (and a
  // single space when one byte is left). "" for an unknown index, a name of
  // at most one byte, or a width below 1. Widths above kNameColumnLimit are
  // taken as that limit.
  static constexpr int kNameColumnLimit = 256;
  std::string NameInColumns(long long index, long long width) const;
  // Whether bit `type` of the item's selection mask is set (false for an
  // unknown index or a type outside 0 to 31).
  bool InSelectType(long long index, long long type) const;

  // The items found at collection point `point` (1 to 16), in catalogue
  // order, with their amounts there; empty for any other point.
  std::vector<ItemAmount> CollectedAt(long long point) const;
  // The ingredients of an item (items 0 to 19 with an amount above 0);
  // empty when it is not combinable or unknown.
  std::vector<ItemAmount> Ingredients(long long index) const;

  // The index of the `position`-th item (0-based, catalogue order) listed in
  // selection type `type`; with `ownedOnly`, only items whose
  // E_HasItem[<index>] is above 0 count. -1 when there is none or the
  // position is outside 0 to the item count - 1.
  int IndexFromSelect(long long type, long long position, bool ownedOnly, const script::C_FlagStore& flags) const;

  // E_HasItem[<index>] for an index: the number the player holds.
  static std::string HasItemFlagName(int index);

 private:
  std::vector<Item> items_;
};

// Reads g_ItemInitData from a settings state. Values convert as Lua
// converts them and are stored in their field's width; a name longer than
// 30 bytes is cut on a character boundary, and a last item whose values are
// incomplete is dropped; each with a trace line naming `source`.
ItemCatalogue ReadItemCatalogue(lua_State* L, const char* source = kItemFile);
// The same from the file, run in a fresh settings state.
ItemCatalogue LoadItemCatalogue(const char* fileName = kItemFile);

// Cuts Shift-JIS text to at most `limit` bytes without splitting a
// double-byte character.
std::string CutToCharBoundary(std::string_view text, std::size_t limit);

}  // namespace serenade::game
