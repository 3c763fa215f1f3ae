// Reading the skill table and the skill texts from their settings files.
#include "game/skill_table.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/sjis.h"
#include "script/settings_script.h"

namespace serenade::game {
namespace {

// One value of a flat settings list: strings and numbers as Lua converts
// them; any other value reads as 0 and "".
struct ListValue {
  double number = 0;
  std::string text;
};

// Every value of the global table `name`, in the order of the table walk.
std::vector<ListValue> ReadFlatList(lua_State* L, const char* name) {
  std::vector<ListValue> values;
  if (!L) return values;
  lua_pushstring(L, name);
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (lua_istable(L, -1)) {
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      ListValue value;
      const int type = lua_type(L, -1);
      if (type == LUA_TNUMBER || type == LUA_TSTRING) {
        value.number = lua_tonumber(L, -1);  // 0 for a string that is not a number
        // Converting the value (never the key) in place keeps the walk intact.
        std::size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        value.text.assign(text, length);
      }
      values.push_back(std::move(value));
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  return values;
}

template <typename T>
T ClampTo(double value) {
  const int whole = script::ClampToInt(value);
  return static_cast<T>(std::clamp<int>(whole, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

float ToFloat(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<float>(std::clamp(value, -static_cast<double>(std::numeric_limits<float>::max()),
                                       static_cast<double>(std::numeric_limits<float>::max())));
}

// The longest prefix of at most `limit` bytes that ends on a character
// boundary.
std::string CutText(std::string_view text, std::size_t limit) {
  std::size_t end = 0;
  sjis::ForEachChar(text, [&](std::size_t pos, std::size_t len) {
    if (pos + len > limit) return false;
    end = pos + len;
    return true;
  });
  return std::string(text.substr(0, end));
}

}  // namespace

std::vector<double> ReadNumberSequence(lua_State* L, const char* name) {
  std::vector<double> numbers;
  for (const ListValue& value : ReadFlatList(L, name)) numbers.push_back(value.number);
  return numbers;
}

void SkillTable::ReadFrom(lua_State* skillSettings, lua_State* skillTexts) {
  Clear();
  const std::vector<ListValue> values = ReadFlatList(skillSettings, "g_SkillState");
  const std::size_t groups = values.size() / kSkillValues;
  skills_.reserve(groups);
  for (std::size_t g = 0; g < groups; ++g) {
    const ListValue* v = &values[g * kSkillValues];
    SkillRecord r;
    r.name = CutText(v[0].text, kSkillNameBytes);
    r.group = ClampTo<std::int16_t>(v[1].number);
    r.type = script::ClampToInt(v[2].number);
    r.second = script::ClampToInt(v[3].number);
    r.value5 = ToFloat(v[4].number);
    r.value6 = ToFloat(v[5].number);
    r.learnCost = ClampTo<std::int16_t>(v[6].number);
    r.mpCost = ClampTo<std::int16_t>(v[7].number);
    r.value9 = ToFloat(v[8].number);
    r.value10 = ToFloat(v[9].number);
    r.value11 = ClampTo<std::int8_t>(v[10].number);
    r.value12 = ClampTo<std::int8_t>(v[11].number);
    r.value13 = ClampTo<std::int8_t>(v[12].number);
    r.effectCode = script::ClampToInt(v[13].number);
    Add(std::move(r));
  }
  for (ListValue& text : ReadFlatList(skillTexts, "g_SkillText")) texts_.push_back(std::move(text.text));
}

void SkillTable::ReadFiles(const char* settingsFile, const char* textFile) {
  script::C_SettingsState settings;
  settings.RunFile(settingsFile);
  script::C_SettingsState texts;
  texts.RunFile(textFile);
  ReadFrom(settings.state(), texts.state());
}

std::string_view SkillTable::Name(int number) const {
  const SkillRecord* skill = Find(number);
  return skill ? std::string_view(skill->name) : std::string_view();
}

std::string_view SkillTable::Text(int number) const {
  if (number < 0 || number >= static_cast<int>(texts_.size())) return {};
  return texts_[number];
}

void SkillTable::Add(SkillRecord record) {
  record.number = static_cast<std::int16_t>(skills_.size());
  skills_.push_back(std::move(record));
}

void SkillTable::Clear() {
  skills_.clear();
  texts_.clear();
}

}  // namespace serenade::game
