/*
 * Binds the calendar to scripts. Each Lua function reads its integer and string arguments, fetches
 * the calendar from the stage context and pushes one number, string or zero. One event command
 * runs CheckDay with defaults for missing attributes. The field getters come from two templates
 * instantiated once per date field, and the table at the end maps script names to these functions.
 * The place functions reach the calendar's CharaPlaces, so they work on whatever list the last
 * rebuild left.
 */
#include "game/calendar_functions.h"

#include "game/calendar.h"

// Each function reads and checks all its arguments first (a failed check
// longjmps out), keeps only trivially destructible locals, and pushes
// results that outlive its frame. Arguments are counted from the last one.
// Without a calendar in the stage context they change nothing and give
// their answers for a day that is not in the table (-1, 0 or "？").

namespace serenade::game::calendar {
namespace {

using script::ArgFromLast;
using script::CheckIntArg;
using script::CheckStringViewArg;
using script::PushNumber;
using script::PushString;
using script::PushZero;

Calendar* Cal(lua_State* L) {
  // Null when the scene has no calendar; every caller tests the result before using it.
  return script::StageOf(L).calendar;
}

// One instantiation per field. The day-number argument is read even when there is no calendar, so
// a bad argument fails the same way either way.
template <Calendar::Field field>
int GetField(lua_State* L) {
  const int dayNumber = CheckIntArg(L, ArgFromLast(L, 1, 1));
  const Calendar* c = Cal(L);
  return PushNumber(L, c ? c->Get(field, dayNumber) : -1);
}

template <Calendar::Field field>
int GetNowField(lua_State* L) {
  const Calendar* c = Cal(L);
  return PushNumber(L, c ? c->GetNow(field) : -1);
}

int ScGetNowYoubiStr(lua_State* L) {
  const Calendar* c = Cal(L);
  const CalendarDate* today = c ? c->Today() : nullptr;
  // A missing calendar and an invalid day both pass -1, which WeekdayKanji turns into its unknown
  // sign.
  return PushString(L, WeekdayKanji(today ? today->weekday : -1));
}

int ScGetPeriodFromDate(lua_State* L) {
  const int year = CheckIntArg(L, ArgFromLast(L, 3, 1));
  const int month = CheckIntArg(L, ArgFromLast(L, 3, 2));
  const int day = CheckIntArg(L, ArgFromLast(L, 3, 3));
  const Calendar* c = Cal(L);
  // The 0 here matches PeriodFromDate's own no-match result.
  return PushNumber(L, c ? c->PeriodFromDate(year, month, day) : 0);
}

int ScSetDate(lua_State* L) {
  const int year = CheckIntArg(L, ArgFromLast(L, 3, 1));
  const int month = CheckIntArg(L, ArgFromLast(L, 3, 2));
  const int day = CheckIntArg(L, ArgFromLast(L, 3, 3));
  Calendar* c = Cal(L);
  return PushNumber(L, c ? c->SetDate(year, month, day) : -1);
}

int ScSetDateNo(lua_State* L) {
  const int dayNumber = CheckIntArg(L, ArgFromLast(L, 1, 1));
  Calendar* c = Cal(L);
  return PushNumber(L, c ? c->SetDateNo(dayNumber) : -1);
}

// Named for going back, but the offset may go either way.
int ScPrevDay(lua_State* L) {
  const int offset = CheckIntArg(L, ArgFromLast(L, 1, 1));
  Calendar* c = Cal(L);
  // MoveDay adds the offset to the current day number, so -1 goes back a day and 2 goes forward
  // two. A result outside 0..30 returns -1 and leaves the day as it was.
  return PushNumber(L, c ? c->MoveDay(offset) : -1);
}

int ScChangeTime(lua_State* L) {
  const int time = CheckIntArg(L, ArgFromLast(L, 1, 1));
  // The argument is read as an integer, so script times arrive as whole numbers. Nothing changes
  // when the flag already holds the value.
  if (Calendar* c = Cal(L)) c->ChangeTime(time);
  return PushZero(L);
}

int ScCheckDay(lua_State* L) {
  const int year = CheckIntArg(L, ArgFromLast(L, 5, 1));
  const int month = CheckIntArg(L, ArgFromLast(L, 5, 2));
  const int day = CheckIntArg(L, ArgFromLast(L, 5, 3));
  const int time = CheckIntArg(L, ArgFromLast(L, 5, 4));
  const std::string_view flag = CheckStringViewArg(L, ArgFromLast(L, 5, 5));
  Calendar* c = Cal(L);
  // Without a calendar the result flag is not written at all; a mismatch with a calendar writes 0.
  return PushNumber(L, c && c->CheckDay(year, month, day, time, flag) ? 1 : 0);
}

int ScCompDay(lua_State* L) {
  const int year = CheckIntArg(L, ArgFromLast(L, 3, 1));
  const int month = CheckIntArg(L, ArgFromLast(L, 3, 2));
  const int day = CheckIntArg(L, ArgFromLast(L, 3, 3));
  const Calendar* c = Cal(L);
  // CompDay's 64-bit result goes out as a double for Lua.
  return PushNumber(L, c ? static_cast<double>(c->CompDay(year, month, day)) : 0);
}

int ScCheckRangeDay(lua_State* L) {
  int v[6];
  // Fills year1, month1, day1, year2, month2 and day2 in argument order.
  for (int k = 0; k < 6; ++k) v[k] = CheckIntArg(L, ArgFromLast(L, 6, k + 1));
  const Calendar* c = Cal(L);
  return PushNumber(L, c && c->CheckRangeDay(v[0], v[1], v[2], v[3], v[4], v[5]) ? 1 : 0);
}

int ScUpdateCharaPlaceTodayData(lua_State* L) {
  if (Calendar* c = Cal(L)) c->RebuildPlacesForToday();
  return PushZero(L);
}

int ScUpdateCharaPlaceSelDayData(lua_State* L) {
  const int month = CheckIntArg(L, ArgFromLast(L, 3, 1));
  const int day = CheckIntArg(L, ArgFromLast(L, 3, 2));
  const int time = CheckIntArg(L, ArgFromLast(L, 3, 3));
  // Rebuilds for any month, day and time without touching the date or time flags. The next date or
  // time change rebuilds for today again and replaces this list.
  if (Calendar* c = Cal(L)) c->places().Rebuild(month, day, time);
  return PushZero(L);
}

int ScGetStayCharaNoInPlace(lua_State* L) {
  const int number = CheckIntArg(L, ArgFromLast(L, 1, 1));
  const Calendar* c = Cal(L);
  return PushNumber(L, c ? c->places().Get(number) : -1);
}

int ScSetCharaPlace(lua_State* L) {
  const int number = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int value = CheckIntArg(L, ArgFromLast(L, 2, 2));
  Calendar* c = Cal(L);
  // 0 when Set accepts the change; -1 when it refuses or there is no calendar.
  return PushNumber(L, c && c->places().Set(number, value) ? 0 : -1);
}

int ScGetPlaceNo(lua_State* L) {
  const Calendar* c = Cal(L);
  return PushNumber(L, c ? c->places().placeNo() : 0);
}

int ScSetPlaceNo(lua_State* L) {
  const int number = CheckIntArg(L, ArgFromLast(L, 1, 1));
  if (Calendar* c = Cal(L)) c->places().SetPlaceNo(number);
  return PushZero(L);
}

// Maps script names to functions. ScGetYoubi and ScGetNowYoubi push the weekday number, while
// ScGetNowYoubiStr pushes its character.
constexpr script::LuaFunctionEntry kFunctions[] = {
    {"ScGetYear", GetField<Calendar::Field::Year>},
    {"ScGetMonth", GetField<Calendar::Field::Month>},
    {"ScGetDay", GetField<Calendar::Field::Day>},
    {"ScGetYoubi", GetField<Calendar::Field::Weekday>},
    {"ScGetNowYear", GetNowField<Calendar::Field::Year>},
    {"ScGetNowMonth", GetNowField<Calendar::Field::Month>},
    {"ScGetNowDay", GetNowField<Calendar::Field::Day>},
    {"ScGetNowYoubi", GetNowField<Calendar::Field::Weekday>},
    {"ScGetNowYoubiStr", ScGetNowYoubiStr},
    {"ScGetPeriodFromDate", ScGetPeriodFromDate},
    {"ScSetDate", ScSetDate},
    {"ScSetDateNo", ScSetDateNo},
    {"ScPrevDay", ScPrevDay},
    {"ScCheckDay", ScCheckDay},
    {"ScCompDay", ScCompDay},
    {"ScCheckRangeDay", ScCheckRangeDay},
    {"ScChangeTime", ScChangeTime},
    {"ScGetPlaceNo", ScGetPlaceNo},
    {"ScSetPlaceNo", ScSetPlaceNo},
    {"ScUpdateCharaPlaceTodayData", ScUpdateCharaPlaceTodayData},
    {"ScUpdateCharaPlaceSelDayData", ScUpdateCharaPlaceSelDayData},
    {"ScGetStayCharaNoInPlace", ScGetStayCharaNoInPlace},
    {"ScSetCharaPlace", ScSetCharaPlace},
};

}  // namespace

void registerLuaFunctions(script::LuaApi& api) {
  // Adds every entry of the table above.
  api.Add(kFunctions);
}

void registerCommands(script::CommandTable& table) {
  // CheckDay year="11" month="4" day="1" time="0" get_value="T_IsToday"
  table.Add("CheckDay", [](script::CommandArgs& args) {
    // Missing attributes fall back to year 11, month 4, day 1, time 0 and the flag T_IsToday. With
    // no calendar, nothing is checked or written.
    if (Calendar* c = args.stage().calendar)
      c->CheckDay(args.Int("year", 11), args.Int("month", 4), args.Int("day", 1), args.Int("time", 0),
                  args.String("get_value", "T_IsToday"));
    // Returns true whether or not a calendar was there.
    return true;
  });
}

}  // namespace serenade::game::calendar
