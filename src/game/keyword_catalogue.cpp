/*
 * Builds the glossary from a settings Lua state and answers glossary queries against event flags.
 * The constructor maps ids to list positions in byId_ and records the longest name. The group
 * queries share ForEachOfGroup, which relies on the list being in non-decreasing group order.
 * Every learned check reads the flag that FlagName builds from the prefix and the id. Reading cuts
 * g_KeywordInitData into six-value records and takes each optional setting only when its global is
 * a string or a number, so an absent setting keeps its KeywordSettings default.
 */
#include "game/keyword_catalogue.h"

#include <algorithm>

#include "base/trace.h"
#include "script/flag_functions.h"
#include "script/flag_store.h"
#include "script/settings_script.h"

namespace serenade::game {
namespace {

template <typename T>
T Whole(const script::SettingsValue& value) {
  // Same conversion as for items: clamp into 64 bits, then a narrowing cast that keeps the low
  // bits.
  return static_cast<T>(script::ClampToInt64(value.number));
}

// A settings string, taken only when the global is a string or a number.
void TakeString(lua_State* L, const char* name, std::string* out) {
  lua_pushstring(L, name);
  lua_rawget(L, LUA_GLOBALSINDEX);  // raw: reading never runs script code
  // A number also counts because Lua converts it to a string. Any other type leaves *out at its
  // default, so a missing g_Lua_KWordFlagName keeps "E_KWordFlag_".
  const bool present = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER;
  lua_pop(L, 1);
  if (present) *out = script::ReadGlobalString(L, name);
}

int NameLength(const Keyword& keyword) {
  // Counts two bytes as one character, so a 5-byte name counts as 2.
  return static_cast<int>(keyword.name.size() / 2);
}

}  // namespace

KeywordCatalogue::KeywordCatalogue(std::vector<Keyword> keywords, KeywordSettings settings)
    : keywords_(std::move(keywords)), settings_(std::move(settings)) {
  // Starting at -1 means an empty list, or one with only negative ids, gives an empty byId_, and
  // then FindId returns null for every id.
  int largest = -1;
  for (const Keyword& k : keywords_) {
    largest = std::max<int>(largest, k.id);
    longestName_ = std::max(longestName_, NameLength(k));
  }
  // Sized by the largest id, which is at most 32767 for an int16 id, so the table holds at most
  // 32768 slots.
  byId_.assign(static_cast<std::size_t>(largest + 1), -1);
  for (std::size_t i = 0; i < keywords_.size(); ++i) {
    const int id = keywords_[i].id;
    // Negative ids get no slot. A later keyword with the same id finds its slot filled, so the
    // first one wins.
    if (id >= 0 && byId_[static_cast<std::size_t>(id)] < 0) byId_[static_cast<std::size_t>(id)] = static_cast<int>(i);
  }
}

const Keyword* KeywordCatalogue::FindId(long long id) const {
  // Range check before the cast, so a negative or huge id never indexes byId_.
  if (id < 0 || id >= static_cast<long long>(byId_.size())) return nullptr;
  const int index = byId_[static_cast<std::size_t>(id)];
  return index < 0 ? nullptr : &keywords_[static_cast<std::size_t>(index)];
}

std::string KeywordCatalogue::FlagName(int id) const {
  return settings_.flagPrefix + std::to_string(id);
}

template <typename F>
void KeywordCatalogue::ForEachOfGroup(long long group, F&& f) const {
  for (const Keyword& k : keywords_) {
    if (group >= 0) {
      // Relies on group order: a keyword of the wanted group placed after one of a larger group is
      // never reached. The walk also ends as soon as f returns false.
      if (k.group < group) continue;
      if (k.group > group) return;
    }
    if (!f(k)) return;
  }
}

std::vector<int> KeywordCatalogue::LearnedIds(long long group, const script::C_FlagStore& flags) const {
  std::vector<int> ids;
  ForEachOfGroup(group, [&](const Keyword& k) {
    // The threshold here is 1, while LearnedCount uses > 0.5, so a flag of 0.75 counts there but
    // not here.
    if (flags.GetNumber(FlagName(k.id)) >= 1) ids.push_back(k.id);
    return true;
  });
  return ids;
}

int KeywordCatalogue::LearnedId(long long group, long long position, const script::C_FlagStore& flags) const {
  int found = -1;
  long long seen = 0;
  // Returns before the walk, so a negative position never matches through seen.
  if (position < 0) return -1;
  ForEachOfGroup(group, [&](const Keyword& k) {
    // && short-circuits, so an unlearned keyword does not advance seen. Position 0 gives the first
    // learned id of the group.
    if (flags.GetNumber(FlagName(k.id)) >= 1 && seen++ == position) {
      found = k.id;
      return false;
    }
    return true;
  });
  return found;
}

int KeywordCatalogue::LongestNameOfGroup(long long group) const {
  int longest = 0;
  ForEachOfGroup(group, [&](const Keyword& k) {
    longest = std::max(longest, NameLength(k));
    return true;
  });
  return longest;
}

void KeywordCatalogue::SetAllFlags(script::C_FlagStore& flags, double value) const {
  for (const Keyword& k : keywords_) flags.SetNumber(FlagName(k.id), value);
}

int KeywordCatalogue::LearnedCount(const script::C_FlagStore& flags) const {
  int learned = 0;
  for (const Keyword& k : keywords_)
    if (flags.GetNumber(FlagName(k.id)) > 0.5) ++learned;
  return learned;
}

int KeywordCatalogue::LearnedCountInSave(script::flags::SavedFlagReader* reader, int slot) const {
  // A null reader means there is no save to read, so nothing is counted.
  if (!reader) return 0;
  int learned = 0;
  for (const Keyword& k : keywords_)
    if (reader->Number(slot, FlagName(k.id)) > 0.5) ++learned;
  return learned;
}

void KeywordCatalogue::PublishCount(script::C_FlagStore& flags) const {
  // Nothing is written when the settings name no count flag.
  if (!settings_.kwordCountFlag.empty()) flags.SetNumber(settings_.kwordCountFlag, CountInUse());
}

KeywordCatalogue ReadKeywordCatalogue(lua_State* L, const char* source) {
  const std::vector<script::SettingsValue> values = script::ReadGlobalValueList(L, "g_KeywordInitData");
  const std::size_t whole = values.size() / kKeywordValues;
  // Example: 20 values give 3 keywords, and the trace reports 2 of 6 values for keyword 3.
  if (values.size() % kKeywordValues != 0) {
    Trace("%s: g_KeywordInitData ends inside keyword %zu (%zu of %d values); the keyword is left out", source, whole,
          values.size() % kKeywordValues, kKeywordValues);
  }
  std::vector<Keyword> keywords;
  keywords.reserve(whole);
  for (std::size_t n = 0; n < whole; ++n) {
    const script::SettingsValue* v = &values[n * kKeywordValues];
    // v[3] is not used by the engine.
    keywords.push_back(
        {Whole<std::int16_t>(v[0]), Whole<std::int8_t>(v[1]), v[2].text, v[4].text, Whole<std::int8_t>(v[5])});
  }

  KeywordSettings settings;
  TakeString(L, "g_Lua_KWordFlagName", &settings.flagPrefix);
  TakeString(L, "g_Lua_TipsMainFile", &settings.tipsMainFile);
  TakeString(L, "g_Lua_TipsMainLabel", &settings.tipsMainLabel);
  TakeString(L, "g_Lua_FlgName_ActiveKWordID", &settings.activeKWordIdFlag);
  TakeString(L, "g_Lua_FlgName_ActiveFiftyList", &settings.activeFiftyListFlag);
  TakeString(L, "g_Lua_FlgName_KWordCount", &settings.kwordCountFlag);
  // Each id is converted with ClampToInt. CountInUse subtracts the length of this list, duplicates
  // included.
  for (double id : script::ReadGlobalNumberList(L, "g_Lua_NotUseIDList"))
    settings.notUseIds.push_back(script::ClampToInt(id));
  return KeywordCatalogue(std::move(keywords), std::move(settings));
}

KeywordCatalogue LoadKeywordCatalogue(const char* fileName) {
  // Runs the file in a fresh state, the same way the item catalogue is loaded.
  script::C_SettingsState state;
  state.RunFile(fileName);
  return ReadKeywordCatalogue(state.state(), fileName);
}

}  // namespace serenade::game
