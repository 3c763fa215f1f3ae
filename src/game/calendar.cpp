/*
 * Implements the story calendar over a 31-entry date table and two event flags. The current day
 * number indexes the table and the time flag splits day from night. Every setter writes its flag
 * and then rebuilds the character place list from the result. Comparisons across the season use a
 * separate table of month first-day numbers, not the date table. DumpCalendarJson reads the same
 * state back as one JSON object.
 */
#include "game/calendar.h"

#include <cstdio>

#include "base/json.h"
#include "script/flag_store.h"
#include "script/settings_script.h"

namespace serenade::game {
namespace {

// First-day numbers of the months the calendar knows, counted from
// 1 October of year 10.
struct MonthStart {
  int year;
  int month;
  int firstDay;
};
// Each firstDay adds the previous month's length. October has 31 days, so November starts at 31;
// February starts at 123 and March at 151, which gives February 28 days.
constexpr MonthStart kMonthStarts[] = {
    {10, 10, 0},  {10, 11, 31}, {10, 12, 61}, {11, 1, 92},  {11, 2, 123}, {11, 3, 151},
    {11, 4, 182}, {11, 5, 212}, {11, 6, 243}, {11, 7, 273}, {11, 8, 304}, {11, 9, 335},
};

// Shift-JIS: 日 月 火 水 木 金 土, and the full-width question mark.
constexpr std::string_view kWeekdayKanji[] = {"\x93\xfa", "\x8c\x8e", "\x89\xce", "\x90\x85",
                                              "\x96\xd8", "\x8b\xe0", "\x93\x79"};
constexpr std::string_view kUnknownWeekday = "\x81\x48";

}  // namespace

DateTable ReadDateTable(lua_State* L) {
  DateTable table{};
  const std::vector<double> values = script::ReadGlobalNumberList(L, "g_DatesTable");
  // The test entry * 4 + 3 < size admits only full groups: with 10 values, entries 0 and 1 are
  // read and the last two values are ignored.
  for (std::size_t entry = 0; entry < table.size() && entry * 4 + 3 < values.size(); ++entry) {
    // Truncated to an integer, then stored in 8 bits as the table holds it.
    auto at = [&](std::size_t k) { return static_cast<std::int8_t>(script::ClampToInt(values[entry * 4 + k])); };
    table[entry] = {at(0), at(1), at(2), at(3)};
  }
  return table;
}

DateTable LoadDateTable(const char* fileName) {
  script::C_SettingsState state;
  // The settings state is destroyed on return, after the table has been copied out of it.
  state.RunFile(fileName);
  return ReadDateTable(state.state());
}

std::optional<std::int64_t> SeasonDayNumber(int year, int month, int day) {
  for (const MonthStart& start : kMonthStarts) {
    // Example: 1 April of year 11 is 182 + 1 - 1 = 182.
    if (start.year == year && start.month == month) return std::int64_t{start.firstDay} + day - 1;
  }
  return std::nullopt;
}

std::string_view WeekdayKanji(int weekday) {
  // Bounds check before indexing the seven-entry array; -1 is what callers pass when there is no
  // day.
  if (weekday < 0 || weekday > 6) return kUnknownWeekday;
  return kWeekdayKanji[weekday];
}

const CalendarDate* Calendar::Entry(std::int64_t dayNumber) const {
  // Checked before the cast, so negative and large numbers never index dates_. The returned
  // pointer stays valid while the Calendar lives.
  if (dayNumber < 0 || dayNumber >= kDateTableEntries) return nullptr;
  return &dates_[static_cast<std::size_t>(dayNumber)];
}

std::int64_t Calendar::CurrentDayNumber() const {
  return script::ClampToInt(flags_.GetNumber(kDateNoFlag));
}

double Calendar::CurrentTime() const {
  return flags_.GetNumber(kTimeFlag);
}

int Calendar::Get(Field field, std::int64_t dayNumber) const {
  const CalendarDate* date = Entry(dayNumber);
  if (!date) return -1;
  switch (field) {
    case Field::Year:
      return date->year;
    case Field::Month:
      return date->month;
    case Field::Day:
      return date->day;
    case Field::Weekday:
      return date->weekday;
  }
  // Reached only for a Field value outside the four enumerators.
  return -1;
}

int Calendar::PeriodFromDate(int year, int month, int day) const {
  for (int i = 0; i < kDateTableEntries; ++i) {
    const CalendarDate& d = dates_[static_cast<std::size_t>(i)];
    if (d.year == year && d.month == month && d.day == day) return i;
  }
  return 0;
}

int Calendar::SetDate(int year, int month, int day) {
  int found = -1;
  // The found < 0 condition stops the loop at the first match, so duplicate dates resolve to the
  // earliest index.
  for (int i = 0; i < kDateTableEntries && found < 0; ++i) {
    const CalendarDate& d = dates_[static_cast<std::size_t>(i)];
    if (d.year == year && d.month == month && d.day == day) found = i;
  }
  if (found >= 0) flags_.SetNumber(kDateNoFlag, found);
  // Runs whether or not a date matched.
  RebuildPlacesForToday();
  return found;
}

int Calendar::SetDateNo(std::int64_t dayNumber) {
  if (!Entry(dayNumber)) return -1;
  flags_.SetNumber(kDateNoFlag, static_cast<double>(dayNumber));
  RebuildPlacesForToday();
  return static_cast<int>(dayNumber);
}

void Calendar::ChangeTime(double time) {
  // An absent flag reads as 0, so asking for daytime before any time was
  // set changes nothing either.
  if (CurrentTime() == time) return;
  flags_.SetNumber(kTimeFlag, time);
  RebuildPlacesForToday();
}

void Calendar::AdvanceTimeOfDay() {
  // There is no upper bound. From 0 the flag becomes 1 (night), and a second call gives 2, which
  // IsNight still treats as night.
  flags_.SetNumber(kTimeFlag, CurrentTime() + 1);
  RebuildPlacesForToday();
}

bool Calendar::CheckDay(int year, int month, int day, double time, std::string_view resultFlag) {
  const CalendarDate* today = Today();
  // A day number outside the table gives no today and so no match. The time is compared exactly as
  // a double.
  const bool match =
      today && today->year == year && today->month == month && today->day == day && CurrentTime() == time;
  // An empty name skips the write. Otherwise the flag gets 0 on a mismatch as well, so a 1 left by
  // an earlier call is cleared.
  if (!resultFlag.empty()) flags_.SetNumber(resultFlag, match ? 1 : 0);
  return match;
}

std::int64_t Calendar::CompDay(int year, int month, int day) const {
  const std::optional<std::int64_t> season = SeasonDayNumber(year, month, day);
  // Example: with day number 185, 1 April of year 11 (day 182) gives 3; a date before today gives
  // a positive number.
  return season ? CurrentDayNumber() - *season : 0;
}

bool Calendar::CheckRangeDay(int year1, int month1, int day1, int year2, int month2, int day2) const {
  std::int64_t a = SeasonDayNumber(year1, month1, day1).value_or(-1);
  std::int64_t b = SeasonDayNumber(year2, month2, day2).value_or(-1);
  // The swap lets the dates come in either order. An unknown date counting as -1 widens the range
  // downward: unknown to 1 April of year 11 accepts every day from 0 to 182.
  if (a > b) std::swap(a, b);
  const std::int64_t today = CurrentDayNumber();
  return today >= a && today <= b;
}

void Calendar::RebuildPlacesForToday() {
  const CalendarDate* today = Today();
  // For an invalid day, -1 is passed for month and day, so the place list is rebuilt even then.
  places_.Rebuild(today ? today->month : -1, today ? today->day : -1, CurrentTime());
}

std::string DumpCalendarJson(const Calendar& calendar) {
  std::string out = "{\"dayNumber\":" + std::to_string(calendar.CurrentDayNumber()) + ",\"date\":";
  if (const CalendarDate* d = calendar.Today()) {
    out += "{\"year\":" + std::to_string(d->year) + ",\"month\":" + std::to_string(d->month) +
           ",\"day\":" + std::to_string(d->day) + ",\"weekday\":" + std::to_string(d->weekday) + "}";
  } else {
    out += "null";
  }
  char time[32];
  // %.17g prints enough digits for the double to read back unchanged, and 32 bytes cover its
  // longest form.
  std::snprintf(time, sizeof(time), "%.17g", calendar.CurrentTime());
  // The labels follow IsNight: any time above 0 is "night", everything else "after".
  out += std::string(",\"time\":") + time + ",\"timeOfDay\":" + (calendar.IsNight() ? "\"night\"" : "\"after\"");
  const CharaPlaces& places = calendar.places();
  out += ",\"placeTable\":";
  AppendJsonString(out, places.tableName());
  out += ",\"places\":[";
  // A comma goes before every element but the first.
  for (std::size_t i = 0; i < places.list().size(); ++i) out += (i ? "," : "") + std::to_string(places.list()[i]);
  out += "],\"placeNo\":" + std::to_string(places.placeNo()) + "}";
  return out;
}

}  // namespace serenade::game
