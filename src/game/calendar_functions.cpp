#include "game/calendar_functions.h"

// Each function reads and checks all its arguments first (a failed check
// longjmps out), keeps only trivially destructible locals, and pushes
// results that outlive its frame. Arguments are counted from the last one.

namespace serenade::game {

void RegisterWithContext(lua_State* L, std::span<const script::LuaFunctionEntry> functions, void* context) {
  for (const script::LuaFunctionEntry& entry : functions) {
    lua_pushstring(L, entry.name);
    lua_pushlightuserdata(L, context);
    lua_pushcclosure(L, entry.function, 1);
    lua_rawset(L, LUA_GLOBALSINDEX);
  }
}

}  // namespace serenade::game

namespace serenade::game::calendar {
namespace {

using script::ArgFromLast;
using script::CheckIntArg;
using script::CheckNumberArg;
using script::CheckStringViewArg;
using script::PushNumber;
using script::PushString;
using script::PushZero;

Calendar& Cal(lua_State* L) { return *static_cast<Calendar*>(lua_touserdata(L, lua_upvalueindex(1))); }

template <Calendar::Field field>
int GetField(lua_State* L) {
  const int dayNumber = CheckIntArg(L, ArgFromLast(L, 1, 1));
  return PushNumber(L, Cal(L).Get(field, dayNumber));
}

template <Calendar::Field field>
int GetNowField(lua_State* L) {
  return PushNumber(L, Cal(L).GetNow(field));
}

int ScGetNowYoubiStr(lua_State* L) {
  const CalendarDate* today = Cal(L).Today();
  return PushString(L, WeekdayKanji(today ? today->weekday : -1));
}

int ScGetPeriodFromDate(lua_State* L) {
  const int year = CheckIntArg(L, ArgFromLast(L, 3, 1));
  const int month = CheckIntArg(L, ArgFromLast(L, 3, 2));
  const int day = CheckIntArg(L, ArgFromLast(L, 3, 3));
  return PushNumber(L, Cal(L).PeriodFromDate(year, month, day));
}

int ScSetDate(lua_State* L) {
  const int year = CheckIntArg(L, ArgFromLast(L, 3, 1));
  const int month = CheckIntArg(L, ArgFromLast(L, 3, 2));
  const int day = CheckIntArg(L, ArgFromLast(L, 3, 3));
  return PushNumber(L, Cal(L).SetDate(year, month, day));
}

int ScSetDateNo(lua_State* L) {
  const int dayNumber = CheckIntArg(L, ArgFromLast(L, 1, 1));
  return PushNumber(L, Cal(L).SetDateNo(dayNumber));
}

// Named for going back, but the offset may go either way.
int ScPrevDay(lua_State* L) {
  const int offset = CheckIntArg(L, ArgFromLast(L, 1, 1));
  return PushNumber(L, Cal(L).MoveDay(offset));
}

int ScChangeTime(lua_State* L) {
  const int time = CheckIntArg(L, ArgFromLast(L, 1, 1));
  Cal(L).ChangeTime(time);
  return PushZero(L);
}

int ScCheckDay(lua_State* L) {
  const int year = CheckIntArg(L, ArgFromLast(L, 5, 1));
  const int month = CheckIntArg(L, ArgFromLast(L, 5, 2));
  const int day = CheckIntArg(L, ArgFromLast(L, 5, 3));
  const int time = CheckIntArg(L, ArgFromLast(L, 5, 4));
  const std::string_view flag = CheckStringViewArg(L, ArgFromLast(L, 5, 5));
  return PushNumber(L, Cal(L).CheckDay(year, month, day, time, flag) ? 1 : 0);
}

int ScCompDay(lua_State* L) {
  const int year = CheckIntArg(L, ArgFromLast(L, 3, 1));
  const int month = CheckIntArg(L, ArgFromLast(L, 3, 2));
  const int day = CheckIntArg(L, ArgFromLast(L, 3, 3));
  return PushNumber(L, static_cast<double>(Cal(L).CompDay(year, month, day)));
}

int ScCheckRangeDay(lua_State* L) {
  int v[6];
  for (int k = 0; k < 6; ++k) v[k] = CheckIntArg(L, ArgFromLast(L, 6, k + 1));
  return PushNumber(L, Cal(L).CheckRangeDay(v[0], v[1], v[2], v[3], v[4], v[5]) ? 1 : 0);
}

int ScUpdateCharaPlaceTodayData(lua_State* L) {
  Cal(L).RebuildPlacesForToday();
  return PushZero(L);
}

int ScUpdateCharaPlaceSelDayData(lua_State* L) {
  const int month = CheckIntArg(L, ArgFromLast(L, 3, 1));
  const int day = CheckIntArg(L, ArgFromLast(L, 3, 2));
  const int time = CheckIntArg(L, ArgFromLast(L, 3, 3));
  Cal(L).places().Rebuild(month, day, time);
  return PushZero(L);
}

int ScGetStayCharaNoInPlace(lua_State* L) {
  const int number = CheckIntArg(L, ArgFromLast(L, 1, 1));
  return PushNumber(L, Cal(L).places().Get(number));
}

int ScSetCharaPlace(lua_State* L) {
  const int number = CheckIntArg(L, ArgFromLast(L, 2, 1));
  const int value = CheckIntArg(L, ArgFromLast(L, 2, 2));
  return PushNumber(L, Cal(L).places().Set(number, value) ? 0 : -1);
}

int ScGetPlaceNo(lua_State* L) { return PushNumber(L, Cal(L).places().placeNo()); }

int ScSetPlaceNo(lua_State* L) {
  const int number = CheckIntArg(L, ArgFromLast(L, 1, 1));
  Cal(L).places().SetPlaceNo(number);
  return PushZero(L);
}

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

std::span<const script::LuaFunctionEntry> LuaFunctions() { return kFunctions; }

void registerCommands(script::CommandTable& table, Calendar& calendar) {
  // CheckDay year="11" month="4" day="1" time="0" get_value="T_IsToday"
  table.Add("CheckDay", [&calendar](script::CommandArgs& args) {
    calendar.CheckDay(args.Int("year", 11), args.Int("month", 4), args.Int("day", 1), args.Int("time", 0),
                      args.String("get_value", "T_IsToday"));
    return true;
  });
}

}  // namespace serenade::game::calendar
