#pragma once
// The story calendar: a fixed run of at most 31 days from datesTable.lua,
// each with a daytime and a night. The current day and time of day are the
// event flags E_COMMON_DATE_NO and E_COMMON_TIME, so they travel with game
// saves; every change of either rebuilds the character place list.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "game/char_place.h"

struct lua_State;

namespace serenade::script {
class C_FlagStore;
}

namespace serenade::game {

inline constexpr char kDateNoFlag[] = "E_COMMON_DATE_NO";
inline constexpr char kTimeFlag[] = "E_COMMON_TIME";

struct CalendarDate {
  std::int8_t year = 0;  // two digits, signed 8-bit as stored
  std::int8_t month = 0;
  std::int8_t day = 0;
  std::int8_t weekday = 0;  // 0 Sunday .. 6 Saturday
  bool operator==(const CalendarDate&) const = default;
};
inline constexpr int kDateTableEntries = 31;
using DateTable = std::array<CalendarDate, kDateTableEntries>;

// g_DatesTable of a settings state: a flat list of integers, four per entry,
// at most 31 entries; further values are ignored and a trailing partial
// group is dropped. Entries not given stay all zero.
DateTable ReadDateTable(lua_State* L);
// The same from the file, run in a fresh settings state (a missing file
// gives an all-zero table; the failure is traced).
DateTable LoadDateTable(const char* fileName = "datesTable.lua");

// The season day number of a date: day 0 is 1 October of year 10, and the
// calendar knows the months from October of year 10 to September of year 11.
// Any other year and month has none. The day of the month is not checked
// (the 40th of October is day 39), as scripts count with it.
std::optional<std::int64_t> SeasonDayNumber(int year, int month, int day);

// The weekday as one Shift-JIS kanji (日 for 0 .. 土 for 6), "？" otherwise.
std::string_view WeekdayKanji(int weekday);

// The calendar's operations on the flag store, and the character place
// list it keeps up to date. The date table is copied in; the flag store
// belongs to the executor and outlives this.
class Calendar {
 public:
  Calendar(const DateTable& dates, script::C_FlagStore& flags, PlaceTableReader placeReader = ReadPlaceTable)
      : dates_(dates), flags_(flags), places_(std::move(placeReader)) {}

  const DateTable& dates() const { return dates_; }
  CharaPlaces& places() { return places_; }
  const CharaPlaces& places() const { return places_; }

  // The entry of a day number; null outside 0 to 30.
  const CalendarDate* Entry(std::int64_t dayNumber) const;
  // E_COMMON_DATE_NO truncated to a whole number.
  std::int64_t CurrentDayNumber() const;
  // The current entry, or null when the day number is not valid.
  const CalendarDate* Today() const { return Entry(CurrentDayNumber()); }
  // E_COMMON_TIME: 0 or less is daytime, above 0 night.
  double CurrentTime() const;
  bool IsNight() const { return CurrentTime() > 0; }

  // A field of an entry; -1 for a day number outside 0 to 30.
  enum class Field { Year, Month, Day, Weekday };
  int Get(Field field, std::int64_t dayNumber) const;
  int GetNow(Field field) const { return Get(field, CurrentDayNumber()); }

  // The index of the first entry with exactly that date; 0 when none.
  int PeriodFromDate(int year, int month, int day) const;
  // Makes the matching entry current and returns its index, or -1 (the day
  // is unchanged). The place list is rebuilt either way.
  int SetDate(int year, int month, int day);
  // For 0 to 30: the day becomes current (places rebuilt), the number is
  // returned; otherwise -1 and nothing changes.
  int SetDateNo(std::int64_t dayNumber);
  // Moves the current day by `offset` (negative goes back); as SetDateNo.
  int MoveDay(std::int64_t offset) { return SetDateNo(CurrentDayNumber() + offset); }
  // Sets the time of day and rebuilds the places, unless the flag already
  // holds the value (then nothing happens, not even a re-read).
  void ChangeTime(double time);
  // The next time of day: E_COMMON_TIME goes up by one and the places are
  // rebuilt (the main menu's time advance).
  void AdvanceTimeOfDay();

  // True when today's year, month and day and the time equal the given
  // ones. The result is also written as a number (1 or 0) into the flag
  // named, of the kind its prefix gives, when the name is not empty.
  bool CheckDay(int year, int month, int day, double time, std::string_view resultFlag);
  // The current day number minus the date's season day number; 0 when the
  // date has none.
  std::int64_t CompDay(int year, int month, int day) const;
  // Whether the current day number lies between the two dates' season day
  // numbers, both included, in either order; a date without one counts
  // as -1.
  bool CheckRangeDay(int year1, int month1, int day1, int year2, int month2, int day2) const;

  // Rebuilds the place list for today's month and day (-1 each when the day
  // is not valid) and the current time of day. Also what a loaded game
  // needs once its event flags are back.
  void RebuildPlacesForToday();

 private:
  DateTable dates_;
  script::C_FlagStore& flags_;
  CharaPlaces places_;
};

// The dump's "calendar" section: the day number, its date (null when the
// day is not valid), the time of day, and the place list with the table it
// was built from and the place number.
std::string DumpCalendarJson(const Calendar& calendar);

}  // namespace serenade::game
