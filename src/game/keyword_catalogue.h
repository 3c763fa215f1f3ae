#pragma once
// The keyword catalogue of keywordSettings.lua, the game's glossary:
// g_KeywordInitData is a flat list of six values per keyword (id, kind,
// name, an unused value, description, index group), kept in table order,
// which the author sorts by index group (the row of the syllabary index the
// keyword is listed under). Whether the player knows a keyword is an event
// flag: the keyword flag prefix followed by the id in decimal.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

namespace serenade::script {
class C_FlagStore;
}
namespace serenade::script::flags {
class SavedFlagReader;
}

namespace serenade::game {

inline constexpr int kKeywordValues = 6;
inline constexpr char kKeywordFile[] = "keywordSettings.lua";

struct Keyword {
  std::int16_t id = 0;
  std::int8_t kind = 0;  // kept
  std::string name;
  std::string description;
  std::int8_t group = 0;  // index group
};

// The glossary settings of the same file, each taken when present.
struct KeywordSettings {
  std::string flagPrefix = "E_KWordFlag_";  // g_Lua_KWordFlagName
  std::string tipsMainFile;                 // g_Lua_TipsMainFile: the glossary screen's event file
  std::string tipsMainLabel;                // g_Lua_TipsMainLabel: and its label
  std::string activeKWordIdFlag;            // g_Lua_FlgName_ActiveKWordID
  std::string activeFiftyListFlag;          // g_Lua_FlgName_ActiveFiftyList
  std::string kwordCountFlag;               // g_Lua_FlgName_KWordCount
  std::vector<int> notUseIds;               // g_Lua_NotUseIDList: ids not in use
};

class KeywordCatalogue {
 public:
  KeywordCatalogue() = default;
  KeywordCatalogue(std::vector<Keyword> keywords, KeywordSettings settings);

  const std::vector<Keyword>& keywords() const { return keywords_; }
  const KeywordSettings& settings() const { return settings_; }
  int count() const { return static_cast<int>(keywords_.size()); }

  // The keyword of an id; null when the id is negative, beyond the largest
  // id, or has no keyword. With two keywords of one id, the first counts.
  const Keyword* FindId(long long id) const;
  // The flag that tells whether keyword `id` is known.
  std::string FlagName(int id) const;

  // Group queries walk the list from its start: with a group of 0 or more
  // they skip keywords of a smaller group and stop at the first of a
  // greater one; a negative group takes every keyword. A keyword counts as
  // learned here when its flag is at least 1.
  std::vector<int> LearnedIds(long long group, const script::C_FlagStore& flags) const;
  // The id of the `position`-th (0-based) learned keyword of the group; -1
  // when there is none.
  int LearnedId(long long group, long long position, const script::C_FlagStore& flags) const;
  // The length in characters (bytes / 2) of the longest keyword name of the
  // group, or of all keywords.
  int LongestNameOfGroup(long long group) const;
  int longestName() const { return longestName_; }

  // Writes `value` into the flag of every keyword.
  void SetAllFlags(script::C_FlagStore& flags, double value) const;
  // Keywords whose flag is above 0.5.
  int LearnedCount(const script::C_FlagStore& flags) const;
  // The same counted in the event flags of a game save, without loading it;
  // 0 without a reader (the save system not ready).
  int LearnedCountInSave(script::flags::SavedFlagReader* reader, int slot) const;

  // The number of keywords in use: all of them minus the ids listed as not
  // in use.
  int CountInUse() const { return count() - static_cast<int>(settings_.notUseIds.size()); }
  // Sets the keyword count flag, when the settings name one, to CountInUse.
  void PublishCount(script::C_FlagStore& flags) const;

 private:
  // Calls f(keyword) for every keyword of the group (see the group walk).
  template <typename F>
  void ForEachOfGroup(long long group, F&& f) const;

  std::vector<Keyword> keywords_;
  KeywordSettings settings_;
  std::vector<int> byId_;  // id -> index in keywords_, -1 for none
  int longestName_ = 0;
};

// Reads g_KeywordInitData and the glossary settings from a settings state.
// A last keyword whose values are incomplete is dropped with a trace line
// naming `source`.
KeywordCatalogue ReadKeywordCatalogue(lua_State* L, const char* source = kKeywordFile);
// The same from the file, run in a fresh settings state.
KeywordCatalogue LoadKeywordCatalogue(const char* fileName = kKeywordFile);

}  // namespace serenade::game
