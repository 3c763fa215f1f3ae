// The story calendar and the character places as scripts use them: a month
// of dates walked with its times of day, the place tables of daytime and
// night, and the date arithmetic against the season day numbers.
#include "game/calendar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "game/calendar_functions.h"
#include "game_lua_fixture.h"
#include "script/command_table.h"
#include "script/flag_store.h"
#include "script/host_test_support.h"

namespace serenade::testing {
namespace {

using game::Calendar;
using game::CalendarDate;
using game::DateTable;

// October of year 10, whose first day was a Friday.
DateTable October() {
  DateTable dates{};
  for (int i = 0; i < game::kDateTableEntries; ++i)
    dates[static_cast<std::size_t>(i)] = {10, 10, static_cast<std::int8_t>(i + 1),
                                          static_cast<std::int8_t>((5 + i) % 7)};
  return dates;
}

std::string Sjis(const char* utf8Kanji) {
  static const std::map<std::string, std::string> kBytes = {{"日", "\x93\xfa"}, {"月", "\x8c\x8e"}, {"火", "\x89\xce"},
                                                            {"水", "\x90\x85"}, {"木", "\x96\xd8"}, {"金", "\x8b\xe0"},
                                                            {"土", "\x93\x79"}, {"？", "\x81\x48"}};
  return kBytes.at(utf8Kanji);
}

// A calendar over October whose place tables are kept in memory: on day d
// the daytime list is {d, 1, 100 + d} and the night list {d, 2}.
class CalendarFixture : public ::testing::Test {
 protected:
  CalendarFixture()
      : calendar_(October(), flags_, [this](const std::string& name) {
          asked_.push_back(name);
          const auto found = tables_.find(name);
          return found == tables_.end() ? std::vector<int>() : found->second;
        }) {
    for (int d = 1; d <= 31; ++d) {
      tables_[game::PlaceTableName(10, d, 0)] = {d, 1, 100 + d};
      tables_[game::PlaceTableName(10, d, 1)] = {d, 2};
    }
    stage_.flags = &flags_;
    stage_.calendar = &calendar_;
    lua_.Register(game::calendar::registerLuaFunctions, stage_);
  }

  double Num(const std::string& expression) { return lua_.Number(expression); }

  script::C_FlagStore flags_;
  std::map<std::string, std::vector<int>> tables_;
  std::vector<std::string> asked_;
  Calendar calendar_;
  script::StageContext stage_;
  LuaState lua_;
};

TEST(DateTable, ReadsFourIntegersAnEntryAndAtMost31Entries) {
  struct Case {
    const char* table;
    int entries;  // entries filled
    CalendarDate last;
  };
  const Case cases[] = {
      // 35 entries: the 31st is the last kept.
      {"local t = {} for i = 1, 35 do t[#t+1]=10 t[#t+1]=10 t[#t+1]=i t[#t+1]=i%7 end g_DatesTable = t",
       31,
       {10, 10, 31, 3}},
      // Two entries and a trailing partial group, which is dropped.
      {"g_DatesTable = {10, 12, 30, 4, 11, 1, 1, 6, 11, 1}", 2, {11, 1, 1, 6}},
      // Values are truncated, then kept in 8 bits.
      {"g_DatesTable = {10.9, '12', 200, -1}", 1, {10, 12, -56, -1}},
      {"g_DatesTable = 5", 0, {}},
  };
  for (const Case& c : cases) {
    LuaState lua;
    ASSERT_EQ(lua.Run(c.table), "");
    const DateTable dates = game::ReadDateTable(lua.get());
    for (int i = 0; i < game::kDateTableEntries; ++i) {
      const CalendarDate& d = dates[static_cast<std::size_t>(i)];
      if (i + 1 == c.entries) {
        EXPECT_EQ(d, c.last) << c.table;
      } else if (i >= c.entries) {
        EXPECT_EQ(d, CalendarDate{}) << c.table << " entry " << i;
      }
    }
  }
}

TEST(DateTable, SeasonDayNumbersCountFromTheFirstOfOctoberOfYear10) {
  EXPECT_EQ(game::SeasonDayNumber(10, 10, 1), 0);
  EXPECT_EQ(game::SeasonDayNumber(10, 11, 1), 31);
  EXPECT_EQ(game::SeasonDayNumber(11, 1, 1), 92);
  EXPECT_EQ(game::SeasonDayNumber(11, 9, 30), 364);
  EXPECT_EQ(game::SeasonDayNumber(10, 10, 40), 39);  // the day is not checked
  EXPECT_FALSE(game::SeasonDayNumber(10, 9, 1));
  EXPECT_FALSE(game::SeasonDayNumber(11, 10, 1));
  EXPECT_FALSE(game::SeasonDayNumber(12, 1, 1));
}

TEST_F(CalendarFixture, AMonthWalkedDayByDayWithItsTimesOfDay) {
  ASSERT_EQ(Num("ScSetDateNo(0)"), 0);
  const char* weekdays[] = {"日", "月", "火", "水", "木", "金", "土"};
  for (int d = 1; d <= 31; ++d) {
    SCOPED_TRACE("day " + std::to_string(d));
    EXPECT_EQ(Num("ScChangeTime(0)"), 0);
    EXPECT_EQ(Num("ScGetNowYear()"), 10);
    EXPECT_EQ(Num("ScGetNowMonth()"), 10);
    EXPECT_EQ(Num("ScGetNowDay()"), d);
    EXPECT_EQ(Num("ScGetNowYoubi()"), (4 + d) % 7);
    EXPECT_EQ(lua_.Text("ScGetNowYoubiStr()"), Sjis(weekdays[(4 + d) % 7]));
    // Daytime places, then night.
    EXPECT_EQ(Num("ScGetStayCharaNoInPlace(1)"), d);
    EXPECT_EQ(Num("ScGetStayCharaNoInPlace(2)"), 1);
    EXPECT_EQ(Num("ScGetStayCharaNoInPlace(3)"), 100 + d);
    EXPECT_EQ(Num("ScChangeTime(1)"), 0);
    EXPECT_EQ(flags_.GetNumber("E_COMMON_TIME"), 1);
    EXPECT_EQ(Num("ScGetStayCharaNoInPlace(2)"), 2);
    EXPECT_EQ(Num("ScGetStayCharaNoInPlace(3)"), -1);
    EXPECT_EQ(calendar_.places().tableName(), "g_ChaPlace_10_" + std::to_string(d) + "_night");
    EXPECT_EQ(Num("ScPrevDay(1)"), d < 31 ? d : -1);
  }
  // The last step went past the table: the day stays the 31st.
  EXPECT_EQ(flags_.GetNumber("E_COMMON_DATE_NO"), 30);
  EXPECT_EQ(Num("ScPrevDay(-30)"), 0);
  EXPECT_EQ(Num("ScPrevDay(-1)"), -1);
  EXPECT_EQ(flags_.GetNumber("E_COMMON_DATE_NO"), 0);

  // The main menu's time advance moves to the next time of day.
  EXPECT_EQ(Num("ScChangeTime(0)"), 0);
  calendar_.AdvanceTimeOfDay();
  EXPECT_EQ(flags_.GetNumber("E_COMMON_TIME"), 1);
  EXPECT_EQ(calendar_.places().tableName(), "g_ChaPlace_10_1_night");
}

TEST_F(CalendarFixture, OnlyAChangeOfDayOrTimeReadsThePlaceTableAgain) {
  Num("ScSetDateNo(2)");
  ASSERT_EQ(asked_, std::vector<std::string>{"g_ChaPlace_10_3_after"});
  Num("ScChangeTime(0)");  // already daytime (an absent flag reads as 0)
  EXPECT_EQ(asked_.size(), 1u);
  Num("ScChangeTime(1)");
  Num("ScChangeTime(1)");
  EXPECT_EQ(asked_.size(), 2u);
  // Refused day numbers change nothing and read nothing.
  for (const char* call : {"ScSetDateNo(31)", "ScSetDateNo(-1)", "ScPrevDay(29)", "ScPrevDay(-3)"}) {
    EXPECT_EQ(Num(call), -1) << call;
    EXPECT_EQ(flags_.GetNumber("E_COMMON_DATE_NO"), 2) << call;
  }
  EXPECT_EQ(asked_.size(), 2u);
  // A date the table lacks leaves the day but still rebuilds the places.
  EXPECT_EQ(Num("ScSetDate(10, 11, 1)"), -1);
  EXPECT_EQ(flags_.GetNumber("E_COMMON_DATE_NO"), 2);
  EXPECT_EQ(asked_.size(), 3u);
  EXPECT_EQ(Num("ScSetDate(10, 10, 20)"), 19);
  EXPECT_EQ(asked_.back(), "g_ChaPlace_10_20_night");
}

TEST_F(CalendarFixture, PlaceListEntriesAndThePlaceNumber) {
  Num("ScSetDateNo(4)");
  // {5, 1, 105}: entries count from 1.
  for (const char* out : {"ScGetStayCharaNoInPlace(0)", "ScGetStayCharaNoInPlace(4)", "ScGetStayCharaNoInPlace(-1)",
                          "ScSetCharaPlace(0, 9)", "ScSetCharaPlace(4, 9)"})
    EXPECT_EQ(Num(out), -1) << out;
  EXPECT_EQ(Num("ScSetCharaPlace(3, 9)"), 0);
  EXPECT_EQ(calendar_.places().list(), (std::vector<int>{5, 1, 9}));

  // Another day's table, without touching the flags.
  EXPECT_EQ(Num("ScUpdateCharaPlaceSelDayData(10, 20, 1)"), 0);
  EXPECT_EQ(calendar_.places().list(), (std::vector<int>{20, 2}));
  EXPECT_EQ(flags_.GetNumber("E_COMMON_DATE_NO"), 4);
  EXPECT_EQ(Num("ScUpdateCharaPlaceTodayData()"), 0);
  EXPECT_EQ(calendar_.places().list(), (std::vector<int>{5, 1, 105}));

  EXPECT_EQ(Num("ScSetPlaceNo(7)"), 0);
  EXPECT_EQ(Num("ScGetPlaceNo()"), 7);

  // No valid day: month and day -1 find no table, so the list is empty.
  flags_.SetNumber("E_COMMON_DATE_NO", 31);
  Num("ScUpdateCharaPlaceTodayData()");
  EXPECT_EQ(asked_.back(), "g_ChaPlace_-1_-1_after");
  EXPECT_EQ(Num("ScGetStayCharaNoInPlace(1)"), -1);
}

TEST_F(CalendarFixture, DatesOutsideTheTableReadAsMinusOne) {
  flags_.SetNumber("E_COMMON_DATE_NO", 31);
  for (const char* call : {"ScGetNowYear()", "ScGetNowMonth()", "ScGetNowDay()", "ScGetNowYoubi()", "ScGetYear(31)",
                           "ScGetMonth(-1)", "ScGetDay(1000000)", "ScGetYoubi(-2147483648)"})
    EXPECT_EQ(Num(call), -1) << call;
  EXPECT_EQ(lua_.Text("ScGetNowYoubiStr()"), Sjis("？"));
  EXPECT_EQ(Num("ScGetDay(30)"), 31);
  // A weekday value outside 0 to 6 has no kanji either.
  EXPECT_EQ(std::string(game::WeekdayKanji(7)), Sjis("？"));
  // Too few arguments are a Lua error of the calling line, not a crash.
  EXPECT_NE(lua_.Run("ScGetYear()"), "");
  EXPECT_NE(lua_.Run("ScCheckRangeDay(10, 10, 1)"), "");
}

TEST_F(CalendarFixture, DateArithmeticAgainstSeasonDayNumbers) {
  EXPECT_EQ(Num("ScGetPeriodFromDate(10, 10, 7)"), 6);
  EXPECT_EQ(Num("ScGetPeriodFromDate(10, 11, 7)"), 0);  // absent reads as the first entry
  flags_.SetNumber("E_COMMON_DATE_NO", 0);
  EXPECT_EQ(Num("ScCompDay(10, 10, 1)"), 0);
  EXPECT_EQ(Num("ScCompDay(11, 1, 1)"), -92);
  EXPECT_EQ(Num("ScCompDay(12, 1, 1)"), 0);  // no season day number
  flags_.SetNumber("E_COMMON_DATE_NO", 12);
  EXPECT_EQ(Num("ScCompDay(10, 10, 1)"), 12);
  EXPECT_EQ(Num("ScCompDay(10, 10, 20)"), -7);

  // Both orders of the range, both ends included.
  for (int day = 0; day <= 30; ++day) {
    flags_.SetNumber("E_COMMON_DATE_NO", day);
    const double inside = day <= 4 ? 1 : 0;
    EXPECT_EQ(Num("ScCheckRangeDay(10, 10, 5, 10, 10, 1)"), inside) << day;
    EXPECT_EQ(Num("ScCheckRangeDay(10, 10, 1, 10, 10, 5)"), inside) << day;
  }
  // A date without a season day number counts as -1.
  flags_.SetNumber("E_COMMON_DATE_NO", 0);
  EXPECT_EQ(Num("ScCheckRangeDay(9, 1, 1, 10, 10, 1)"), 1);
  EXPECT_EQ(Num("ScCheckRangeDay(9, 1, 1, 9, 2, 1)"), 0);
}

TEST_F(CalendarFixture, CheckDayWritesItsResultAsTheFunctionAndAsTheCommand) {
  Num("ScSetDateNo(2)");
  Num("ScChangeTime(1)");
  EXPECT_EQ(Num("ScCheckDay(10, 10, 3, 1, 'E_Today')"), 1);
  EXPECT_EQ(flags_.GetNumber("E_Today"), 1);
  EXPECT_EQ(Num("ScCheckDay(10, 10, 3, 0, 'Mine')"), 0);  // any name: kind by prefix
  EXPECT_TRUE(flags_.HasNumber(script::FlagKind::Temporary, "Mine"));

  script::CommandTable table;
  game::calendar::registerCommands(table);
  auto run = [&](const std::string& line) {
    const script::CommandTokens tokens = script::SplitCommandLine(line);
    script::CommandArgs args(tokens, script::ValueContext{&flags_, nullptr}, &stage_);
    (*table.Find("CheckDay"))(args);
  };
  flags_.SetNumber("T_IsToday", 5);
  run("@[CheckDay]");  // the defaults ask for 1 April of year 11, daytime
  EXPECT_EQ(flags_.GetNumber("T_IsToday"), 0);
  run("@[CheckDay year=\"10\" month=\"10\" day=\"3\" time=\"1\" get_value=\"E_Hit\"]");
  EXPECT_EQ(flags_.GetNumber("E_Hit"), 1);
  flags_.SetNumber("T_Day", 3);
  run("@[CheckDay year=\"10\" month=\"10\" day=\"&T_Day\" time=\"0\" get_value=\"E_Hit\"]");
  EXPECT_EQ(flags_.GetNumber("E_Hit"), 0);
}

TEST(CharaPlaceTable, ReadFromTheGameFolderEveryEntryInListOrder) {
  GameFolder game({}, {{"charaPlaceTable.lua",
                        "g_ChaPlace_10_3_after = { 4, 'x', 7, '12' }\n"
                        "g_ChaPlace_10_3_night = 5\n"}});
  EXPECT_EQ(game::ReadPlaceTable("g_ChaPlace_10_3_after"), (std::vector<int>{4, 0, 7, 12}));
  EXPECT_TRUE(game::ReadPlaceTable("g_ChaPlace_10_3_night").empty());
  EXPECT_TRUE(game::ReadPlaceTable("g_ChaPlace_10_4_after").empty());
}

TEST(CharaPlaceTable, AMissingFileLeavesTheListEmpty) {
  GameFolder game({}, {});
  TraceCapture trace;
  ::testing::internal::CaptureStdout();
  game::CharaPlaces places;
  places.Rebuild(10, 3, 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(places.list().empty());
  EXPECT_EQ(trace.Lines().size(), 1u);
}

}  // namespace
}  // namespace serenade::testing
