#include "game/char_place.h"

#include <cstdio>

#include "script/settings_script.h"

namespace serenade::game {

std::string PlaceTableName(int month, int day, double time) {
  char name[64];
  std::snprintf(name, sizeof(name), "g_ChaPlace_%d_%d_%s", month, day, time > 0 ? "night" : "after");
  return name;
}

std::vector<int> ReadPlaceTable(const std::string& globalName) {
  script::C_SettingsState state;
  state.RunFile(kPlaceTableFile);
  std::vector<int> entries;
  // Every entry counts, converted as an integer (a value that is not a
  // number reads as 0), so entry numbers match the author's list.
  for (const script::SettingsValue& value : script::ReadGlobalValueList(state.state(), globalName.c_str()))
    entries.push_back(script::ClampToInt(value.number));
  return entries;
}

void CharaPlaces::Rebuild(int month, int day, double time) {
  tableName_ = PlaceTableName(month, day, time);
  list_.clear();
  if (reader_) list_ = reader_(tableName_);
}

int CharaPlaces::Get(long long number) const {
  if (number < 1 || number > static_cast<long long>(list_.size())) return -1;
  return list_[static_cast<std::size_t>(number - 1)];
}

bool CharaPlaces::Set(long long number, int value) {
  if (number < 1 || number > static_cast<long long>(list_.size())) return false;
  list_[static_cast<std::size_t>(number - 1)] = value;
  return true;
}

}  // namespace serenade::game
