#pragma once
// Where the characters are: for each month, day and time of day,
// charaPlaceTable.lua holds a list of integers (g_ChaPlace_<month>_<day>_after
// for daytime, ..._night for night). The list of the current day and time is
// kept here for scripts to read and change entry by entry (1-based), beside
// one free place number that only scripts use.
#include <functional>
#include <string>
#include <vector>

namespace serenade::game {

inline constexpr char kPlaceTableFile[] = "charaPlaceTable.lua";

// "g_ChaPlace_%d_%d_" with the month and the day, then "night" when the time
// is above 0 and "after" otherwise.
std::string PlaceTableName(int month, int day, double time);

// The integer value of every entry of the named global table, in the order
// of the table walk (list order for a plain list); empty when the file or
// the global is missing or not a table. Every call runs the file in a fresh
// settings state.
std::vector<int> ReadPlaceTable(const std::string& globalName);

// How a rebuild finds a table (tests count or fake the reading).
using PlaceTableReader = std::function<std::vector<int>(const std::string& globalName)>;

class CharaPlaces {
 public:
  explicit CharaPlaces(PlaceTableReader reader = ReadPlaceTable) : reader_(std::move(reader)) {}

  // Empties the list and fills it from the table of that month, day and time.
  void Rebuild(int month, int day, double time);

  // Entry `number` (1-based); -1 when it is below 1 or beyond the list.
  int Get(long long number) const;
  // Replaces entry `number`; false (nothing changes) when there is none.
  bool Set(long long number, int value);

  int placeNo() const { return placeNo_; }
  void SetPlaceNo(int value) { placeNo_ = value; }

  const std::vector<int>& list() const { return list_; }
  // The table the list was last built from ("" before the first rebuild).
  const std::string& tableName() const { return tableName_; }

 private:
  PlaceTableReader reader_;
  std::vector<int> list_;
  std::string tableName_;
  int placeNo_ = 0;
};

}  // namespace serenade::game
