// The item and keyword catalogues as scripts query them: every item field
// read back from a small catalogue, the lists of collection points,
// ingredients and owned items, keyword groups, the two learned thresholds,
// truncated tables and indices the catalogue does not hold.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/calendar_functions.h"
#include "game/catalogue.h"
#include "game/catalogue_functions.h"
#include "game/item_catalogue.h"
#include "game/keyword_catalogue.h"
#include "game_lua_fixture.h"
#include "script/flag_functions.h"
#include "script/flag_store.h"
#include "script/host_test_support.h"

namespace serenade::testing {
namespace {

// Shift-JIS: 薬 草.
const std::string kKusuri = "\x96\xf2";
const std::string kKusa = "\x91\x90";
const std::string kSpace = "\x81\x40";  // full-width space

// One item as the 56 Lua values of g_ItemInitData; `set` replaces values by
// their position (1-based, as the catalogue's layout counts them).
std::string ItemRow(int id, const std::string& name, const std::map<int, std::string>& set = {}) {
  // Every value starts as "0", so a field the row does not set reads as zero. The set map counts
  // positions from 1: for example, {3, "4"} lands in v[2], and the herb reads back with kind 4.
  std::vector<std::string> v(game::kItemValues, "0");
  v[0] = std::to_string(id);
  v[1] = "'" + name + "'";
  v[3] = "'about " + std::to_string(id) + "'";
  for (const auto& [position, value] : set) v[static_cast<std::size_t>(position - 1)] = value;
  std::string row;
  // Each value, the last included, is followed by ", ". Rows can therefore be concatenated into
  // one flat Lua table constructor, with each item taking kItemValues consecutive values.
  for (const std::string& value : v) row += value + ", ";
  return row;
}

// Four items: 0 has every field set; 1 and 2 are found at collection
// point 3; 2 is made of items 0 and 1; 3 has a name over 30 bytes.
std::string ItemTable() {
  // Position 7 is the selection mask. The herb's 5 is bits 0 and 2, so ScCheckItemSelectType(0, 0)
  // and (0, 2) give 1 while (0, 1) gives 0. Rope's 2 is type 1 and Lamp's 3 is types 0 and 1.
  std::map<int, std::string> herb = {{3, "4"},     {5, "1200"}, {6, "600"},   {7, "5"},   {8, "3"},   {9, "1.5"},
                                     {10, "0.25"}, {11, "2.5"}, {12, "3000"}, {13, "9"},  {14, "10"}, {15, "20"},
                                     {16, "-3"},   {17, "40"},  {18, "50"},   {19, "60"}, {20, "70"}};
  std::string longName = "A";
  for (int i = 0; i < 15; ++i) longName += kKusuri;  // 31 bytes
  // Items take indices 0 to 3 in row order. The script functions take that index, not the id:
  // ScGetItemNoFromName('Lamp') gives 2, not 102.
  return "g_ItemInitData = {\n" + ItemRow(100, kKusuri + kKusa, herb) + "\n" +
         ItemRow(101, "Rope", {{7, "2"}, {23, "2"}}) + "\n" +
         ItemRow(102, "Lamp", {{7, "3"}, {23, "1"}, {36, "4"}, {37, "2"}, {38, "1"}}) + "\n" + ItemRow(103, longName) +
         "\n}\n";
}

// Keywords of groups 0, 0, 1, 3 with ids 0, 2, 5, 7 (1, 3, 4, 6 have none).
const char kKeywordTable[] =
    "g_KeywordInitData = {\n"
    "  0, 1, 'AB', 'x', 'first', 0,\n"
    "  2, 1, '\x8c\x8e\x89\xce\x90\x85', 'x', 'second', 0,\n"  // three kanji
    "  5, 2, 'ABCDE', 'x', 'third', 1,\n"
    "  7, 2, '\x96\xd8\x8b\xe0\x93\x79\x93\xfa', 'x', 'fourth', 3,\n"  // four kanji
    "}\n";

// Fixture holding one item catalogue and one keyword catalogue, with the catalogue and flag
// functions registered against a stage that points at its own members.
class Catalogues : public ::testing::Test {
 protected:
  // Both catalogues are read from one throwaway Lua state and copied into catalogues_. Calling
  // Load again, as the keyword settings test does, replaces them in place.
  void Load(const std::string& items, const std::string& keywords) {
    LuaState settings;
    ASSERT_EQ(settings.Run(items + keywords), "");
    catalogues_.items = game::ReadItemCatalogue(settings.get());
    catalogues_.keywords = game::ReadKeywordCatalogue(settings.get());
    // stage_ keeps raw pointers into this fixture, so lua_ must not outlive it. Declaring lua_
    // last makes it the first member destroyed.
    stage_.catalogues = &catalogues_;
    stage_.flags = &flags_;
    lua_.Register(game::catalogue::registerLuaFunctions, stage_);
  }
  // Every test starts from the four-item table and the four-keyword table unless it calls Load
  // itself.
  void SetUp() override { Load(ItemTable(), kKeywordTable); }

  double Num(const std::string& expression) { return lua_.Number(expression); }
  std::string Text(const std::string& expression) { return lua_.Text(expression); }
  std::vector<double> List(const std::string& expression) { return lua_.List(expression); }

  script::C_FlagStore flags_;
  game::Catalogues catalogues_;
  // These references are bound to members of catalogues_, which is declared earlier and so is
  // constructed first. Reassigning the members in Load changes what they see without rebinding
  // them.
  const game::ItemCatalogue& items_ = catalogues_.items;
  const game::KeywordCatalogue& keywords_ = catalogues_.keywords;
  script::StageContext stage_;
  LuaState lua_;
};

TEST_F(Catalogues, EveryItemFieldIsReadBack) {
  ASSERT_EQ(Num("ScGetAllItemCount()"), 4);
  // Index 0 is the row with id 100, the herb with every field set.
  const game::Item& herb = items_.items()[0];
  EXPECT_EQ(herb.id, 100);
  EXPECT_EQ(herb.kind, 4);
  EXPECT_EQ(Text("ScGetItemName(0)"), kKusuri + kKusa);
  EXPECT_EQ(Text("ScGetItemSetumei(0)"), "about 100");
  const std::pair<const char*, double> numbers[] = {
      {"ScGetItemBuyGold(0)", 1200},      {"ScGetItemSellGold(0)", 600},       {"ScGetItemUseEffectType(0)", 3},
      {"ScGetItemBasePower(0)", 1.5},     {"ScGetItemRate(0)", 0.25},          {"ScGetItemRange(0)", 2.5},
      {"ScGetItemActiveTime(0)", 3000},   {"ScGetItemEndurance(0)", 9},        {"ScGetItemStatusHP(0)", 10},
      {"ScGetItemStatusMP(0)", 20},       {"ScGetItemStatusAtk(0)", -3},       {"ScGetItemStatusDef(0)", 40},
      {"ScGetItemStatusSpd(0)", 50},      {"ScGetItemStatusMgc(0)", 60},       {"ScGetItemStatusDex(0)", 70},
      {"ScCheckItemSelectType(0, 0)", 1}, {"ScCheckItemSelectType(0, 1)", 0},  {"ScCheckItemSelectType(0, 2)", 1},
      {"ScGetItemNoFromName('Lamp')", 2}, {"ScGetItemNoFromName('lamp')", -1},
  };
  for (const auto& [call, value] : numbers) EXPECT_EQ(Num(call), value) << call;
  // The herb sets none of positions 23 or 36 to 38, while item 2 sets all of them; the two flags
  // follow from that.
  EXPECT_FALSE(herb.collectable);
  EXPECT_FALSE(herb.combinable);
  EXPECT_TRUE(items_.items()[2].collectable);
  EXPECT_TRUE(items_.items()[2].combinable);
}

TEST_F(Catalogues, IndicesTheCatalogueDoesNotHoldGiveTheNeutralResult) {
  // The list covers below zero, one past the last item, both ends of int, and 1e12, which lies
  // beyond int.
  for (const char* index : {"-1", "4", "2147483647", "-2147483648", "1e12"}) {
    SCOPED_TRACE(index);
    const std::string i(index);
    for (const char* f :
         {"ScGetItemBuyGold", "ScGetItemSellGold", "ScGetItemUseEffectType", "ScGetItemBasePower", "ScGetItemRate",
          "ScGetItemRange", "ScGetItemActiveTime", "ScGetItemEndurance", "ScGetItemStatusHP", "ScGetItemStatusMP",
          "ScGetItemStatusAtk", "ScGetItemStatusDef", "ScGetItemStatusSpd", "ScGetItemStatusMgc", "ScGetItemStatusDex"})
      EXPECT_EQ(Num(std::string(f) + "(" + i + ")"), 0) << f;
    EXPECT_EQ(Text("ScGetItemName(" + i + ")"), "");
    EXPECT_EQ(Text("ScGetItemSetumei(" + i + ")"), "");
    EXPECT_EQ(Text("ScGetItemNameLength(" + i + ", 4)"), "");
    EXPECT_EQ(Num("ScCheckItemSelectType(" + i + ", 0)"), 0);
    // A list whose only element is 0 is an empty counted list, not item 0.
    EXPECT_EQ(List("ScGetItemUnionItem(" + i + ")"), std::vector<double>{0});
    EXPECT_EQ(Text("ScGetKeyWordName(" + i + ")"), "");
    EXPECT_EQ(Text("ScGetKeyWordSetumei(" + i + ")"), "");
  }
  // Selection types and bits outside the mask's 32 bits.
  for (const char* call : {"ScCheckItemSelectType(0, 32)", "ScCheckItemSelectType(0, -1)"})
    EXPECT_EQ(Num(call), 0) << call;
  // Keyword ids between the known ones have no keyword either.
  EXPECT_EQ(Text("ScGetKeyWordName(1)"), "");
  // Id 8 is one past the largest id, 7.
  EXPECT_EQ(Text("ScGetKeyWordName(8)"), "");
  // Keywords are found by id, not by position: id 5 is the third entry.
  EXPECT_EQ(Text("ScGetKeyWordSetumei(5)"), "third");
}

// Each column is two bytes. Width 4 on the 4-byte herb name adds two full-width spaces, for 8
// bytes. Rope at width 3 has 4 bytes plus one space, 6 in all. At width 1 it is cut to 2 bytes,
// "Ro".
TEST_F(Catalogues, ItemNamesFittedToColumns) {
  struct Case {
    const char* call;
    std::string expected;
  };
  const Case cases[] = {
      {"ScGetItemNameLength(0, 1)", kKusuri},                            // cut after one character
      {"ScGetItemNameLength(0, 2)", kKusuri + kKusa},                    // exact
      {"ScGetItemNameLength(0, 4)", kKusuri + kKusa + kSpace + kSpace},  // padded with full-width spaces
      {"ScGetItemNameLength(1, 3)", "Rope" + kSpace},
      {"ScGetItemNameLength(1, 1)", "Ro"},
      {"ScGetItemNameLength(0, 0)", ""},
      {"ScGetItemNameLength(0, -5)", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.call), c.expected) << c.call;
  // An odd byte left over is a single space, so the width stays exact.
  EXPECT_EQ(Text("ScGetItemNameLength(3, 1)"), "A ");
  // A width past any list column is bounded.
  EXPECT_EQ(Text("ScGetItemNameLength(1, 2147483647)").size(), 2u * game::ItemCatalogue::kNameColumnLimit);
}

TEST_F(Catalogues, ANameOver30BytesIsCutOnACharacterBoundary) {
  // "A" and fifteen kanji: a cut at 30 bytes would split the last kanji.
  std::string expected = "A";
  for (int i = 0; i < 14; ++i) expected += kKusuri;
  // 29 bytes: "A" plus fourteen two-byte kanji.
  EXPECT_EQ(Text("ScGetItemName(3)"), expected);
  EXPECT_EQ(expected.size(), 29u);
  // The lookup finds item 3 by the cut name, so the catalogue stores the name already truncated.
  EXPECT_EQ(Num("ScGetItemNoFromName('" + expected + "')"), 3);
}

TEST_F(Catalogues, CollectionPointsAndIngredientsAreCountedLists) {
  // The first number counts the pairs that follow, and each pair starts with an item index. Point
  // 3 gives two pairs, (1, 2) and (2, 1), holding items 1 and 2.
  EXPECT_EQ(List("ScGetItemColectItem(3)"), (std::vector<double>{2, 1, 2, 2, 1}));
  EXPECT_EQ(List("ScGetItemColectItem(16)"), (std::vector<double>{1, 2, 4}));
  // Points 1, 0, 17 (one past 16) and -1 all give a zero count.
  for (const char* call :
       {"ScGetItemColectItem(1)", "ScGetItemColectItem(0)", "ScGetItemColectItem(17)", "ScGetItemColectItem(-1)"})
    EXPECT_EQ(List(call), std::vector<double>{0}) << call;
  // Two pairs: items 0 and 1, the ingredients of item 2.
  EXPECT_EQ(List("ScGetItemUnionItem(2)"), (std::vector<double>{2, 0, 2, 1, 1}));
  EXPECT_EQ(List("ScGetItemUnionItem(0)"), std::vector<double>{0});
}

TEST_F(Catalogues, SelectionListsCountOwnedItemsOnlyWhenAsked) {
  // Masks: item 0 types 0 and 2, item 1 type 1, item 2 types 0 and 1.
  EXPECT_EQ(Num("ScGetItemNoFromSelect(0, 0)"), -1);  // nothing owned yet
  // Item 2 is owned. Item 0 has its flag present but 0, and item 1 has no flag at all.
  flags_.SetNumber("E_HasItem[2]", 1);
  flags_.SetNumber("E_HasItem[0]", 0);
  struct Case {
    const char* call;
    double index;
  };
  // The second argument is the position among matches, counting from 0. Among the owned items of
  // type 0 only item 2 counts, so (0, 1) is -1. The IncludeZero form lists every item of the type
  // whatever its flag: type 1 gives items 1 and 2, so (1, 2) is -1.
  const Case cases[] = {
      {"ScGetItemNoFromSelect(0, 0)", 2},
      {"ScGetItemNoFromSelect(0, 1)", -1},
      {"ScGetItemNoFromSelect(1, 0)", 2},
      {"ScGetItemNoFromSelect(2, 0)", -1},
      {"ScGetItemNoFromSelectIncludeZero(0, 0)", 0},
      {"ScGetItemNoFromSelectIncludeZero(0, 1)", 2},
      {"ScGetItemNoFromSelectIncludeZero(1, 0)", 1},
      {"ScGetItemNoFromSelectIncludeZero(1, 2)", -1},
      {"ScGetItemNoFromSelectIncludeZero(0, -1)", -1},
      {"ScGetItemNoFromSelectIncludeZero(0, 4)", -1},
      {"ScGetItemNoFromSelectIncludeZero(32, 0)", -1},
      {"ScGetItemNoFromSelectIncludeZero(-1, 0)", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Num(c.call), c.index) << c.call;
}

TEST_F(Catalogues, KeywordGroupsWalkTheSortedList) {
  flags_.SetNumber("E_KWordFlag_0", 1);
  flags_.SetNumber("E_KWordFlag_2", 0.7);  // counted as learned, not listed
  flags_.SetNumber("E_KWordFlag_5", 1);
  flags_.SetNumber("E_KWordFlag_7", 2);
  // Group 0 holds ids 0 and 2, but only 0 is listed because its flag is 1. Passing -1 walks every
  // group in sorted order.
  EXPECT_EQ(List("ScGetKeyWardIDFromFiftyList(0)"), std::vector<double>{0});
  EXPECT_EQ(List("ScGetKeyWardIDFromFiftyList(1)"), std::vector<double>{5});
  EXPECT_EQ(List("ScGetKeyWardIDFromFiftyList(2)"), std::vector<double>{});
  EXPECT_EQ(List("ScGetKeyWardIDFromFiftyList(-1)"), (std::vector<double>{0, 5, 7}));
  struct Case {
    const char* call;
    double value;
  };
  const Case cases[] = {
      {"ScGetKeyWordIDFromFiftyListRenban(0, 0)", 0},
      {"ScGetKeyWordIDFromFiftyListRenban(0, 1)", -1},
      {"ScGetKeyWordIDFromFiftyListRenban(3, 0)", 7},
      {"ScGetKeyWordIDFromFiftyListRenban(-1, 2)", 7},
      {"ScGetKeyWordIDFromFiftyListRenban(-1, -1)", -1},
      {"ScGetKeyWordIDFromFiftyListRenban(2, 0)", -1},
      {"ScGetKeyWordTextCountFromFiftyList(0)", 3},
      {"ScGetKeyWordTextCountFromFiftyList(1)", 2},
      {"ScGetKeyWordTextCountFromFiftyList(2)", 0},
      {"ScGetKeyWordTextCountFromFiftyList(-1)", 4},
      {"ScGetKeyWordTextCountAll()", 4},
      {"ScGetLearnedKWordCountPlaying()", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(Num(c.call), c.value) << c.call;

  flags_.SetNumber("E_KWordFlag_7", 0.5);  // not above 0.5
  EXPECT_EQ(Num("ScGetLearnedKWordCountPlaying()"), 3);
  // Setting every flag to 0 clears both the learned count and the listing.
  EXPECT_EQ(Num("ScSetKeyWordFlagAll(0)"), 0);
  EXPECT_EQ(Num("ScGetLearnedKWordCountPlaying()"), 0);
  EXPECT_EQ(List("ScGetKeyWardIDFromFiftyList(-1)"), std::vector<double>{});
}

// Save reader that reports keywords 0 and 7 as learned in slot 3 only; every other slot and name
// reads 0.
class FakeSave : public script::flags::SavedFlagReader {
 public:
  double Number(int slot, std::string_view name) override {
    return slot == 3 && (name == "E_KWordFlag_0" || name == "E_KWordFlag_7") ? 1 : 0;
  }
  std::string String(int, std::string_view) override { return {}; }
};

TEST_F(Catalogues, LearnedKeywordsOfASaveAreReadThroughTheSaveReader) {
  // stage_.savedFlags is still unset here, so the count falls back to 0 rather than failing.
  EXPECT_EQ(Num("ScGetLearnedKWordCount(3)"), 0);  // no save system yet
  FakeSave save;
  stage_.savedFlags = &save;
  EXPECT_EQ(Num("ScGetLearnedKWordCount(3)"), 2);
  EXPECT_EQ(Num("ScGetLearnedKWordCount(4)"), 0);
}

TEST_F(Catalogues, KeywordSettingsNameTheFlags) {
  // The keyword settings rename the flags: the flag name becomes the prefix followed directly by
  // the id.
  Load(ItemTable(), std::string(kKeywordTable) +
                        "g_Lua_KWordFlagName = 'T_Known'\n"
                        "g_Lua_FlgName_KWordCount = 'E_KWordCount'\n"
                        "g_Lua_NotUseIDList = { 1, 3 }\n"
                        "g_Lua_TipsMainFile = 'tips.evt'\n"
                        "g_Lua_TipsMainLabel = 5\n");
  EXPECT_EQ(keywords_.settings().tipsMainFile, "tips.evt");
  // The numeric label 5 is kept as the text "5".
  EXPECT_EQ(keywords_.settings().tipsMainLabel, "5");
  Num("ScSetKeyWordFlagAll(1)");
  EXPECT_EQ(flags_.GetNumber("T_Known5"), 1);
  EXPECT_FALSE(flags_.FlagExists("E_KWordFlag_5"));
  keywords_.PublishCount(flags_);
  EXPECT_EQ(flags_.GetNumber("E_KWordCount"), 2);  // four keywords, two ids not in use
}

TEST(CatalogueReading, AnIncompleteLastEntryIsLeftOutWithATraceLine) {
  LuaState settings;
  ASSERT_EQ(
      settings.Run(ItemTable().substr(0, ItemTable().rfind('}')) + "1, 'Cut', 0 }\n" +
                   std::string(kKeywordTable).substr(0, std::string(kKeywordTable).rfind('}')) + "9, 1, 'Cut' }\n"),
      "");
  TraceCapture trace;
  const game::ItemCatalogue items = game::ReadItemCatalogue(settings.get());
  const game::KeywordCatalogue keywords = game::ReadKeywordCatalogue(settings.get());
  // The partial entries are dropped, so both counts stay at the four complete rows.
  EXPECT_EQ(items.count(), 4);
  EXPECT_EQ(items.IndexOfName("Cut"), -1);
  EXPECT_EQ(keywords.count(), 4);
  EXPECT_EQ(keywords.FindId(9), nullptr);
  // One line for each table, and one for the long name of item 3.
  const std::vector<std::string> lines = trace.Lines();
  // The lines come in order: the item table's cut, the long name of item 3 found while reading
  // items, then the keyword table's cut.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("g_ItemInitData ends inside item 4 (3 of 56 values)"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("item 3"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("g_KeywordInitData ends inside keyword 4 (3 of 6 values)"), std::string::npos) << lines[2];
}

TEST(CatalogueReading, CataloguesFromTheGameFolderOrNone) {
  {
    GameFolder game({}, {{"itemSettings.lua", ItemTable()}, {"keywordSettings.lua", kKeywordTable}});
    EXPECT_EQ(game::LoadItemCatalogue().count(), 4);
    EXPECT_EQ(game::LoadKeywordCatalogue().count(), 4);
  }
  GameFolder game({}, {});
  ::testing::internal::CaptureStdout();
  const game::ItemCatalogue items = game::LoadItemCatalogue();
  const game::KeywordCatalogue keywords = game::LoadKeywordCatalogue();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(items.count(), 0);
  EXPECT_EQ(keywords.count(), 0);
  // With no settings file, the keyword catalogue still carries the default flag prefix.
  EXPECT_EQ(keywords.settings().flagPrefix, "E_KWordFlag_");
}

TEST(GameFunctions, AStageWithoutCalendarOrCataloguesGivesNotFoundAnswers) {
  // Every pointer in the stage is null. Each function must answer "not found" or a neutral value
  // from that, as the table lists.
  script::StageContext stage;  // no calendar, no catalogues, no flags
  LuaState lua;
  lua.Register(game::calendar::registerLuaFunctions, stage);
  lua.Register(game::catalogue::registerLuaFunctions, stage);
  const std::pair<const char*, double> numbers[] = {
      {"ScGetNowDay()", -1},
      {"ScSetDateNo(0)", -1},
      {"ScPrevDay(1)", -1},
      {"ScChangeTime(1)", 0},
      {"ScCheckDay(10, 10, 1, 0, 'T_X')", 0},
      {"ScGetStayCharaNoInPlace(1)", -1},
      {"ScGetPlaceNo()", 0},
      {"ScGetAllItemCount()", 0},
      {"ScGetItemNoFromName('x')", -1},
      {"ScGetItemNoFromSelect(0, 0)", -1},
      {"ScSetKeyWordFlagAll(1)", 0},
      {"ScGetLearnedKWordCountPlaying()", 0},
      {"ScGetLearnedKWordCount(1)", 0},
  };
  for (const auto& [call, value] : numbers) EXPECT_EQ(lua.Number(call), value) << call;
  EXPECT_EQ(lua.Text("ScGetItemName(0)"), "");
  EXPECT_EQ(lua.List("ScGetItemColectItem(1)"), std::vector<double>{0});
  EXPECT_EQ(lua.List("ScGetKeyWardIDFromFiftyList(-1)"), std::vector<double>{});
}

}  // namespace
}  // namespace serenade::testing
