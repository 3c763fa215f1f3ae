#include "game/catalogue_functions.h"

#include <cstdio>

#include "base/json.h"
#include "script/flag_store.h"

// Each function reads and checks all its arguments first (a failed check
// longjmps out), keeps only trivially destructible locals, and pushes
// results from memory that outlives its frame (the catalogue's own strings,
// ResultScratch, the context's list scratch). Arguments are counted from the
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

LuaContext& Ctx(lua_State* L) { return *static_cast<LuaContext*>(lua_touserdata(L, lua_upvalueindex(1))); }

const Item* ItemArg(lua_State* L) {
  const int index = CheckIntArg(L, ArgFromLast(L, 1, 1));
  const LuaContext& c = Ctx(L);
  return c.items ? c.items->At(index) : nullptr;
}

// Pushes the context's list scratch as a table {v1, v2, ...}.
int PushList(lua_State* L) {
  const std::vector<double>& list = Ctx(L).listScratch;
  const int n = static_cast<int>(list.size());
  lua_createtable(L, n, 0);
  for (int i = 0; i < n; ++i) {
    lua_pushnumber(L, list[static_cast<std::size_t>(i)]);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

// {count, index1, amount1, index2, amount2, ...} into the list scratch.
void CountedAmounts(LuaContext& c, const std::vector<ItemAmount>& found) {
  c.listScratch.clear();
  c.listScratch.push_back(static_cast<double>(found.size()));
  for (const ItemAmount& a : found) {
    c.listScratch.push_back(a.index);
    c.listScratch.push_back(a.amount);
  }
}

// --- Items --------------------------------------------------------------------

int ScGetAllItemCount(lua_State* L) {
  const LuaContext& c = Ctx(L);
  return PushNumber(L, c.items ? c.items->count() : 0);
}

int ScGetItemNoFromName(lua_State* L) {
  const std::string_view name = CheckStringViewArg(L, ArgFromLast(L, 1, 1));
  const LuaContext& c = Ctx(L);
  return PushNumber(L, c.items ? c.items->IndexOfName(name) : -1);
}

int ScGetItemName(lua_State* L) {
  const Item* item = ItemArg(L);
  return item ? PushString(L, item->name) : PushString(L, "");
}

void NameInColumns(const LuaContext& c, int index, int width) {
  script::ResultScratch() = c.items ? c.items->NameInColumns(index, width) : std::string();
}

int ScGetItemNameLength(lua_State* L) {
  const int index = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int width = CheckIntArg(L, ArgFromLast(L, 2, 2));
  NameInColumns(Ctx(L), index, width);
  return PushString(L, script::ResultScratch());
}

int ScGetItemSetumei(lua_State* L) {
  const Item* item = ItemArg(L);
  return item ? PushString(L, item->description) : PushString(L, "");
}

template <auto Member>
int ItemValue(lua_State* L) {
  const Item* item = ItemArg(L);
  return PushNumber(L, item ? static_cast<double>(item->*Member) : 0);
}

template <ItemStatus status>
int ItemStatusValue(lua_State* L) {
  const Item* item = ItemArg(L);
  return PushNumber(L, item ? item->status[static_cast<std::size_t>(status)] : 0);
}

int ScCheckItemSelectType(lua_State* L) {
  const int index = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int type = CheckIntArg(L, ArgFromLast(L, 2, 2));
  const LuaContext& c = Ctx(L);
  return PushNumber(L, c.items && c.items->InSelectType(index, type) ? 1 : 0);
}

void CollectedAt(LuaContext& c, int point) {
  CountedAmounts(c, c.items ? c.items->CollectedAt(point) : std::vector<ItemAmount>());
}

int ScGetItemColectItem(lua_State* L) {
  const int point = CheckIntArg(L, ArgFromLast(L, 1, 1));
  CollectedAt(Ctx(L), point);
  return PushList(L);
}

void Ingredients(LuaContext& c, int index) {
  CountedAmounts(c, c.items ? c.items->Ingredients(index) : std::vector<ItemAmount>());
}

int ScGetItemUnionItem(lua_State* L) {
  const int index = CheckIntArg(L, ArgFromLast(L, 1, 1));
  Ingredients(Ctx(L), index);
  return PushList(L);
}

template <bool ownedOnly>
int ItemFromSelect(lua_State* L) {
  const int type = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int position = CheckIntArg(L, ArgFromLast(L, 2, 2));
  const LuaContext& c = Ctx(L);
  if (!c.items || !c.flags) return PushNumber(L, -1);
  return PushNumber(L, c.items->IndexFromSelect(type, position, ownedOnly, *c.flags));
}

// --- Keywords -----------------------------------------------------------------

const Keyword* KeywordArg(lua_State* L) {
  const int id = CheckIntArg(L, ArgFromLast(L, 1, 1));
  const LuaContext& c = Ctx(L);
  return c.keywords ? c.keywords->FindId(id) : nullptr;
}

int ScGetKeyWordName(lua_State* L) {
  const Keyword* k = KeywordArg(L);
  return k ? PushString(L, k->name) : PushString(L, "");
}

int ScGetKeyWordSetumei(lua_State* L) {
  const Keyword* k = KeywordArg(L);
  return k ? PushString(L, k->description) : PushString(L, "");
}

void LearnedIds(LuaContext& c, int group) {
  c.listScratch.clear();
  if (!c.keywords || !c.flags) return;
  for (int id : c.keywords->LearnedIds(group, *c.flags)) c.listScratch.push_back(id);
}

int ScGetKeyWardIDFromFiftyList(lua_State* L) {
  const int group = CheckIntArg(L, ArgFromLast(L, 1, 1));
  LearnedIds(Ctx(L), group);
  return PushList(L);
}

int ScGetKeyWordIDFromFiftyListRenban(lua_State* L) {
  const int group = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int position = CheckIntArg(L, ArgFromLast(L, 2, 2));
  const LuaContext& c = Ctx(L);
  if (!c.keywords || !c.flags) return PushNumber(L, -1);
  return PushNumber(L, c.keywords->LearnedId(group, position, *c.flags));
}

int ScGetKeyWordTextCountFromFiftyList(lua_State* L) {
  const int group = CheckIntArg(L, ArgFromLast(L, 1, 1));
  const LuaContext& c = Ctx(L);
  return PushNumber(L, c.keywords ? c.keywords->LongestNameOfGroup(group) : 0);
}

int ScGetKeyWordTextCountAll(lua_State* L) {
  const LuaContext& c = Ctx(L);
  return PushNumber(L, c.keywords ? c.keywords->longestName() : 0);
}

int ScSetKeyWordFlagAll(lua_State* L) {
  const double value = CheckNumberArg(L, ArgFromLast(L, 1, 1));
  const LuaContext& c = Ctx(L);
  if (c.keywords && c.flags) c.keywords->SetAllFlags(*c.flags, value);
  return PushZero(L);
}

int ScGetLearnedKWordCountPlaying(lua_State* L) {
  const LuaContext& c = Ctx(L);
  return PushNumber(L, c.keywords && c.flags ? c.keywords->LearnedCount(*c.flags) : 0);
}

int ScGetLearnedKWordCount(lua_State* L) {
  const int slot = CheckIntArg(L, ArgFromLast(L, 1, 1));
  const LuaContext& c = Ctx(L);
  return PushNumber(L, c.keywords ? c.keywords->LearnedCountInSave(c.savedFlags, slot) : 0);
}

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

std::span<const script::LuaFunctionEntry> LuaFunctions() { return kFunctions; }

std::string DumpCatalogueJson(const ItemCatalogue& items, const KeywordCatalogue& keywords,
                              const script::C_FlagStore& flags) {
  std::string out = "{\"itemCount\":" + std::to_string(items.count()) + ",\"ownedItems\":[";
  bool first = true;
  for (int i = 0; i < items.count(); ++i) {
    const double held = flags.GetNumber(ItemCatalogue::HasItemFlagName(i));
    if (!(held > 0)) continue;
    char number[32];
    std::snprintf(number, sizeof(number), "%.17g", held);
    out += first ? "" : ",";
    out += "{\"index\":" + std::to_string(i) + ",\"name\":" + JsonText(items.items()[static_cast<std::size_t>(i)].name) +
           ",\"held\":" + number + "}";
    first = false;
  }
  out += "],\"keywordCount\":" + std::to_string(keywords.count()) + ",\"learnedKeywords\":[";
  first = true;
  for (const Keyword& k : keywords.keywords()) {
    if (!(flags.GetNumber(keywords.FlagName(k.id)) >= 1)) continue;
    out += first ? "" : ",";
    out += "{\"id\":" + std::to_string(k.id) + ",\"name\":" + JsonText(k.name) + "}";
    first = false;
  }
  out += "],\"learnedKeywordCount\":" + std::to_string(keywords.LearnedCount(flags)) + "}";
  return out;
}

}  // namespace serenade::game::catalogue
