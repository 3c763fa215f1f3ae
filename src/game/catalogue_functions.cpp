/*
 * Exposes the item and keyword catalogues to Lua. Each function reads its arguments, fetches the
 * catalogues and flag stores through Ctx, and pushes one number, string or table. Table results
 * pass through one static list: a helper clears and fills it, then PushList copies it into a new
 * Lua table, so the two must run in that order within a call. Work that builds a std::vector
 * happens in small helpers, so that vector is gone before anything is pushed. Keyword learning is
 * judged from the live flag store, or from a saved-flag reader for a save slot.
 */
#include "game/catalogue_functions.h"

#include <vector>

#include "game/catalogue.h"
#include "script/flag_functions.h"
#include "script/flag_store.h"

// Each function reads and checks all its arguments first (a failed check
// longjmps out), keeps only trivially destructible locals, and pushes
// results from memory that outlives its frame (the catalogue's own strings,
// ResultScratch, ListScratch). Arguments are counted from the
// last one. An index or id a catalogue does not hold gives the neutral
// result (0, "", -1 or an empty list), never a read outside the catalogue.

namespace serenade::game::catalogue {
namespace {

using script::ArgFromLast;
using script::CheckIntArg;
using script::CheckNumberArg;
using script::CheckStringViewArg;
using script::PushNumber;
using script::PushString;
using script::PushZero;

// What the functions read: the parts of the stage context they use, with
// an empty catalogue and an empty flag store standing in for missing ones.
struct Parts {
  // These references may point at the function statics in Ctx, which stay valid after Ctx returns.
  const ItemCatalogue& items;
  const KeywordCatalogue& keywords;
  const script::C_FlagStore& flags;
  script::C_FlagStore* writableFlags;  // null without a flag store
  // Passed through unchanged, null included, to LearnedCountInSave.
  script::flags::SavedFlagReader* savedFlags;
};

Parts Ctx(lua_State* L) {
  // Built once on first use and kept for the program's life, which keeps the references Ctx
  // returns valid.
  static const Catalogues kNoCatalogues;
  static const script::C_FlagStore kNoFlags;
  const script::StageContext& stage = script::StageOf(L);
  const Catalogues& c = stage.catalogues ? *stage.catalogues : kNoCatalogues;
  // flags is bound to the store or to the empty fallback for reading. writableFlags keeps the raw
  // pointer so that writers can skip when it is null.
  return {c.items, c.keywords, stage.flags ? *stage.flags : kNoFlags, stage.flags, stage.savedFlags};
}

// A list result while it is pushed, like ResultScratch for strings.
std::vector<double>& ListScratch() {
  // One list shared by every table-returning function. Each filler clears it first, so no results
  // carry over between calls.
  static std::vector<double> scratch;
  return scratch;
}

const Item* ItemArg(lua_State* L) {
  const int index = CheckIntArg(L, ArgFromLast(L, 1, 1));
  return Ctx(L).items.At(index);
}

// Pushes ListScratch as a table {v1, v2, ...}.
int PushList(lua_State* L) {
  const std::vector<double>& list = ListScratch();
  const int n = static_cast<int>(list.size());
  // Preallocates n array slots. Keys run from 1 to n as Lua arrays do, and the table is left on
  // top as the one result.
  lua_createtable(L, n, 0);
  for (int i = 0; i < n; ++i) {
    lua_pushnumber(L, list[static_cast<std::size_t>(i)]);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

// {count, index1, amount1, index2, amount2, ...} into the list scratch.
void CountedAmounts(const std::vector<ItemAmount>& found) {
  // Example: the found entries {3, 2} and {7, 1} give {2, 3, 2, 7, 1}; no entries give {0}.
  std::vector<double>& list = ListScratch();
  list.clear();
  list.push_back(static_cast<double>(found.size()));
  for (const ItemAmount& a : found) {
    list.push_back(a.index);
    list.push_back(a.amount);
  }
}

// --- Items --------------------------------------------------------------------

int ScGetAllItemCount(lua_State* L) {
  return PushNumber(L, Ctx(L).items.count());
}

int ScGetItemNoFromName(lua_State* L) {
  const std::string_view name = CheckStringViewArg(L, ArgFromLast(L, 1, 1));
  return PushNumber(L, Ctx(L).items.IndexOfName(name));
}

int ScGetItemName(lua_State* L) {
  const Item* item = ItemArg(L);
  // An unknown index gives an empty string.
  return item ? PushString(L, item->name) : PushString(L, "");
}

// Writes into ResultScratch so the string outlives this frame; the caller pushes it afterwards.
void NameInColumns(const ItemCatalogue& items, int index, int width) {
  script::ResultScratch() = items.NameInColumns(index, width);
}

int ScGetItemNameLength(lua_State* L) {
  const int index = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int width = CheckIntArg(L, ArgFromLast(L, 2, 2));
  NameInColumns(Ctx(L).items, index, width);
  return PushString(L, script::ResultScratch());
}

int ScGetItemSetumei(lua_State* L) {
  const Item* item = ItemArg(L);
  return item ? PushString(L, item->description) : PushString(L, "");
}

// Member is a pointer to an Item field. Each field gets its own instantiation in the table below,
// and its value is pushed as a double.
template <auto Member>
int ItemValue(lua_State* L) {
  const Item* item = ItemArg(L);
  return PushNumber(L, item ? static_cast<double>(item->*Member) : 0);
}

template <ItemStatus status>
int ItemStatusValue(lua_State* L) {
  const Item* item = ItemArg(L);
  // The status enum's value is the index into the item's status array.
  return PushNumber(L, item ? item->status[static_cast<std::size_t>(status)] : 0);
}

int ScCheckItemSelectType(lua_State* L) {
  const int index = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int type = CheckIntArg(L, ArgFromLast(L, 2, 2));
  // Pushes 1 or 0 from InSelectType, which is handed the raw index.
  return PushNumber(L, Ctx(L).items.InSelectType(index, type) ? 1 : 0);
}

// The vector that CollectedAt returns lives only in this frame, so the Lua function calling this
// keeps only trivially destructible locals.
void CollectedAt(const ItemCatalogue& items, int point) {
  CountedAmounts(items.CollectedAt(point));
}

int ScGetItemColectItem(lua_State* L) {
  const int point = CheckIntArg(L, ArgFromLast(L, 1, 1));
  CollectedAt(Ctx(L).items, point);
  return PushList(L);
}

// The same split as CollectedAt, applied to an item's ingredients.
void Ingredients(const ItemCatalogue& items, int index) {
  CountedAmounts(items.Ingredients(index));
}

int ScGetItemUnionItem(lua_State* L) {
  const int index = CheckIntArg(L, ArgFromLast(L, 1, 1));
  Ingredients(Ctx(L).items, index);
  return PushList(L);
}

// ownedOnly is true for ScGetItemNoFromSelect and false for ScGetItemNoFromSelectIncludeZero. The
// flag store is passed along with it.
template <bool ownedOnly>
int ItemFromSelect(lua_State* L) {
  const int type = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int position = CheckIntArg(L, ArgFromLast(L, 2, 2));
  const Parts c = Ctx(L);
  return PushNumber(L, c.items.IndexFromSelect(type, position, ownedOnly, c.flags));
}

// --- Keywords -----------------------------------------------------------------

const Keyword* KeywordArg(lua_State* L) {
  const int id = CheckIntArg(L, ArgFromLast(L, 1, 1));
  return Ctx(L).keywords.FindId(id);
}

int ScGetKeyWordName(lua_State* L) {
  const Keyword* k = KeywordArg(L);
  return k ? PushString(L, k->name) : PushString(L, "");
}

int ScGetKeyWordSetumei(lua_State* L) {
  const Keyword* k = KeywordArg(L);
  return k ? PushString(L, k->description) : PushString(L, "");
}

// Copies a group's learned ids into the list scratch as doubles; the returned vector is destroyed
// here.
void LearnedIds(const Parts& c, int group) {
  std::vector<double>& list = ListScratch();
  list.clear();
  for (int id : c.keywords.LearnedIds(group, c.flags)) list.push_back(id);
}

int ScGetKeyWardIDFromFiftyList(lua_State* L) {
  const int group = CheckIntArg(L, ArgFromLast(L, 1, 1));
  LearnedIds(Ctx(L), group);
  return PushList(L);
}

int ScGetKeyWordIDFromFiftyListRenban(lua_State* L) {
  const int group = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int position = CheckIntArg(L, ArgFromLast(L, 2, 2));
  const Parts c = Ctx(L);
  return PushNumber(L, c.keywords.LearnedId(group, position, c.flags));
}

int ScGetKeyWordTextCountFromFiftyList(lua_State* L) {
  const int group = CheckIntArg(L, ArgFromLast(L, 1, 1));
  return PushNumber(L, Ctx(L).keywords.LongestNameOfGroup(group));
}

int ScGetKeyWordTextCountAll(lua_State* L) {
  return PushNumber(L, Ctx(L).keywords.longestName());
}

int ScSetKeyWordFlagAll(lua_State* L) {
  const double value = CheckNumberArg(L, ArgFromLast(L, 1, 1));
  const Parts c = Ctx(L);
  // Without a flag store nothing is written; 0 is pushed either way.
  if (c.writableFlags) c.keywords.SetAllFlags(*c.writableFlags, value);
  return PushZero(L);
}

int ScGetLearnedKWordCountPlaying(lua_State* L) {
  const Parts c = Ctx(L);
  // Counts from the live flags, whereas ScGetLearnedKWordCount reads a save slot.
  return PushNumber(L, c.keywords.LearnedCount(c.flags));
}

int ScGetLearnedKWordCount(lua_State* L) {
  const int slot = CheckIntArg(L, ArgFromLast(L, 1, 1));
  const Parts c = Ctx(L);
  // The slot and the reader go to LearnedCountInSave as given, a null reader included.
  return PushNumber(L, c.keywords.LearnedCountInSave(c.savedFlags, slot));
}

// Maps script names to functions. ItemValue and ItemStatusValue are instantiated once per field or
// status, and the two select entries differ only in ownedOnly.
constexpr script::LuaFunctionEntry kFunctions[] = {
    {"ScGetAllItemCount", ScGetAllItemCount},
    {"ScGetItemNoFromName", ScGetItemNoFromName},
    {"ScGetItemName", ScGetItemName},
    {"ScGetItemNameLength", ScGetItemNameLength},
    {"ScGetItemSetumei", ScGetItemSetumei},
    {"ScGetItemBuyGold", ItemValue<&Item::buyGold>},
    {"ScGetItemSellGold", ItemValue<&Item::sellGold>},
    {"ScCheckItemSelectType", ScCheckItemSelectType},
    {"ScGetItemUseEffectType", ItemValue<&Item::useEffectType>},
    {"ScGetItemBasePower", ItemValue<&Item::basePower>},
    {"ScGetItemRate", ItemValue<&Item::rate>},
    {"ScGetItemRange", ItemValue<&Item::range>},
    {"ScGetItemActiveTime", ItemValue<&Item::activeTime>},
    {"ScGetItemEndurance", ItemValue<&Item::endurance>},
    {"ScGetItemStatusHP", ItemStatusValue<ItemStatus::HP>},
    {"ScGetItemStatusMP", ItemStatusValue<ItemStatus::MP>},
    {"ScGetItemStatusAtk", ItemStatusValue<ItemStatus::Atk>},
    {"ScGetItemStatusDef", ItemStatusValue<ItemStatus::Def>},
    {"ScGetItemStatusSpd", ItemStatusValue<ItemStatus::Spd>},
    {"ScGetItemStatusMgc", ItemStatusValue<ItemStatus::Mgc>},
    {"ScGetItemStatusDex", ItemStatusValue<ItemStatus::Dex>},
    {"ScGetItemColectItem", ScGetItemColectItem},
    {"ScGetItemUnionItem", ScGetItemUnionItem},
    {"ScGetItemNoFromSelect", ItemFromSelect<true>},
    {"ScGetItemNoFromSelectIncludeZero", ItemFromSelect<false>},
    {"ScGetKeyWordName", ScGetKeyWordName},
    {"ScGetKeyWordSetumei", ScGetKeyWordSetumei},
    {"ScGetKeyWordIDFromFiftyListRenban", ScGetKeyWordIDFromFiftyListRenban},
    {"ScGetKeyWardIDFromFiftyList", ScGetKeyWardIDFromFiftyList},
    {"ScGetLearnedKWordCount", ScGetLearnedKWordCount},
    {"ScGetKeyWordTextCountFromFiftyList", ScGetKeyWordTextCountFromFiftyList},
    {"ScGetKeyWordTextCountAll", ScGetKeyWordTextCountAll},
    {"ScSetKeyWordFlagAll", ScSetKeyWordFlagAll},
    {"ScGetLearnedKWordCountPlaying", ScGetLearnedKWordCountPlaying},
};

}  // namespace

void registerLuaFunctions(script::LuaApi& api) {
  // Adds every entry of the table above.
  api.Add(kFunctions);
}

}  // namespace serenade::game::catalogue
