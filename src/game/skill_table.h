#pragma once
// The skill table of skillSettings.lua (`g_SkillState`) and the skill texts
// of skillText.lua (`g_SkillText`), read once per run at the first scene's
// initialisation. Skills are numbered from 0 in the order read.
#include <lua.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace serenade::game {

// One skill: fourteen consecutive values of `g_SkillState`, in this order.
struct SkillRecord {
  std::string name;        // at most kSkillNameBytes
  std::int16_t group = 0;  // consecutive skills of one type and group share a grid column
  std::int32_t type = 0;   // kResistanceSkillType marks a resistance skill
  std::int32_t second = 0;
  float value5 = 0, value6 = 0;
  std::int16_t learnCost = 0;
  std::int16_t mpCost = 0;
  float value9 = 0, value10 = 0;
  std::int8_t value11 = 0, value12 = 0, value13 = 0;
  std::int32_t effectCode = 0;  // for resistance skills: 101 + 10k to 103 + 10k raise resistance k
  std::int16_t number = 0;      // its own position in the table
};

inline constexpr int kSkillValues = 14;
inline constexpr std::size_t kSkillNameBytes = 40;
inline constexpr int kResistanceSkillType = 7;

class SkillTable {
 public:
  // Builds the table from the global `g_SkillState` of a settings state
  // (a flat list walked in table order; a last group of fewer than fourteen
  // values is dropped) and the texts from `g_SkillText`. Either may be
  // missing: the table or the texts are then empty.
  void ReadFrom(lua_State* skillSettings, lua_State* skillTexts);
  // Reads skillSettings.lua and skillText.lua, each in a settings state of
  // its own. A missing file leaves its part empty (the file layer reports it).
  void ReadFiles(const char* settingsFile = "skillSettings.lua", const char* textFile = "skillText.lua");

  int count() const { return static_cast<int>(skills_.size()); }
  // A skill number that indexes the table: 0 <= number < count().
  bool Valid(int number) const { return number >= 0 && number < count(); }
  // The skill, or null for a number outside the table.
  const SkillRecord* Find(int number) const { return Valid(number) ? &skills_[number] : nullptr; }
  // The skill's name; "" outside the table.
  std::string_view Name(int number) const;
  // The i-th text of `g_SkillText`; "" when there is none.
  std::string_view Text(int number) const;

  // For tests and tools.
  void Add(SkillRecord record);
  void SetTexts(std::vector<std::string> texts) { texts_ = std::move(texts); }
  void Clear();

 private:
  std::vector<SkillRecord> skills_;
  std::vector<std::string> texts_;
};

// Every value of the global table `name` in the order of the table walk,
// as a number (0 for a value that is not one); empty when it is not a table.
std::vector<double> ReadNumberSequence(lua_State* L, const char* name);

}  // namespace serenade::game
