// The party's records and the operations on them: initialisation from the
// members' settings files, experience and level-ups, skills, resistances,
// the status flags and their restoration after a load.
#include "game/party.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/json.h"
#include "base/sjis.h"
#include "base/trace.h"
#include "script/flag_store.h"
#include "script/settings_script.h"

namespace serenade::game {
namespace {

using script::FlagKind;

// Integer fields saturate instead of overflowing: values come from settings
// files and flags that scripts write.
std::int32_t Saturate(long long value) {
  // Example: adding 10 to 2147483647 stays at 2147483647 instead of wrapping negative.
  return static_cast<std::int32_t>(
      std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

float ToFloat(double value) {
  // NaN becomes 0, and values beyond float's range, infinities included, clamp to the largest
  // float, so the narrowing cast is always in range.
  if (std::isnan(value)) return 0;
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(value, -kMax, kMax));
}

template <typename T>
T ClampTo(double value) {
  // ClampToInt first, then the range of T, so 40000 read for an int16_t field becomes 32767 rather
  // than wrapping.
  return static_cast<T>(
      std::clamp<int>(script::ClampToInt(value), std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// The status flags in record order: the twelve values, then the nine
// resistances.
constexpr const char* kValueFields[] = {"level", "nowExp", "maxExp",   "nowHP",      "maxHP",  "nowMP",
                                        "maxMP", "bPower", "bDefense", "bQuickness", "bSplit", "bSpeed"};
// Position k in this list is the flag for resistances[k].
constexpr const char* kResistanceFields[kResistances] = {"bEnFire",   "bEnBlood", "bEnPoison", "bEnFear",  "bEnSlow",
                                                         "bEnNomove", "bEnPara",  "bEnBreak",  "bEnFreeze"};

// The twelve values of a record as flag values, in kValueFields order.
std::array<double, 12> ValuesOf(const StatusRecord& s) {
  // The order must match kValueFields. expLeft is stored under "nowExp", expForLevel under
  // "maxExp" and spirit under "bSplit".
  return {double(s.level), double(s.expLeft), double(s.expForLevel),
          double(s.hp),    double(s.maxHp),   double(s.mp),
          double(s.maxMp), s.power,           s.defence,
          s.quickness,     s.spirit,          s.speed};
}

// The inverse of ValuesOf: integer slots go through ClampToInt and ability slots through ToFloat.
void StoreValues(StatusRecord& s, const std::array<double, 12>& v) {
  s.level = script::ClampToInt(v[0]);
  s.expLeft = script::ClampToInt(v[1]);
  s.expForLevel = script::ClampToInt(v[2]);
  s.hp = script::ClampToInt(v[3]);
  s.maxHp = script::ClampToInt(v[4]);
  s.mp = script::ClampToInt(v[5]);
  s.maxMp = script::ClampToInt(v[6]);
  s.power = ToFloat(v[7]);
  s.defence = ToFloat(v[8]);
  s.quickness = ToFloat(v[9]);
  s.spirit = ToFloat(v[10]);
  s.speed = ToFloat(v[11]);
}

std::string SkillListFlag(const char* field, int member) {
  char name[64];
  // Example: ("Cnt", 0) gives "E_SKL_Able_Cha0_Cnt", and the entry form ("No", 0, 2) gives
  // "E_SKL_Able_Cha0_No[2]".
  std::snprintf(name, sizeof name, "E_SKL_Able_Cha%d_%s", member, field);
  return name;
}

std::string SkillListFlag(const char* field, int member, std::size_t entry) {
  char name[80];
  std::snprintf(name, sizeof name, "E_SKL_Able_Cha%d_%s[%zu]", member, field, entry);
  return name;
}

// The longest prefix of at most `limit` bytes ending on a character boundary.
std::string CutText(std::string_view text, std::size_t limit) {
  // Stops at the first character that would end past the limit, so a double-byte character is
  // never split.
  std::size_t end = 0;
  sjis::ForEachChar(text, [&](std::size_t pos, std::size_t len) {
    if (pos + len > limit) return false;
    end = pos + len;
    return true;
  });
  return std::string(text.substr(0, end));
}

// An empty list handed back by reference for an invalid member, so callers can iterate without a
// null check.
const SkillList kNoList;

}  // namespace

// Example: ("level", 0) gives "E_S_Ally_level[0]".
std::string StatusFlag(std::string_view field, int member) {
  std::string name = "E_S_Ally_";
  name += field;
  name += '[';
  name += std::to_string(member);
  name += ']';
  return name;
}

// --- Records -------------------------------------------------------------------------

const StatusRecord* Party::status(int member) const {
  // Null before Initialise, or for a member that ValidMember rejects.
  return created_ && ValidMember(member) ? &status_[member] : nullptr;
}
StatusRecord* Party::status(int member) {
  return created_ && ValidMember(member) ? &status_[member] : nullptr;
}
const GrowthRecord* Party::growth(int member) const {
  return created_ && ValidMember(member) ? &growth_[member] : nullptr;
}
GrowthRecord* Party::growth(int member) {
  return created_ && ValidMember(member) ? &growth_[member] : nullptr;
}

const SkillList& Party::skillList(int member) const {
  // Does not test created_, so the lists can be read before Initialise.
  return ValidMember(member) ? lists_[member] : kNoList;
}
SkillList* Party::mutableSkillList(int member) {
  return ValidMember(member) ? &lists_[member] : nullptr;
}

std::size_t Party::UsableEntries(const SkillList& list) const {
  std::size_t n = 0;
  while (n < list.size() && skills_.Valid(list[n].skill)) ++n;
  return n;
}

// --- Initialisation ------------------------------------------------------------------

void Party::Initialise(bool startingValues, bool usableSkills) {
  created_ = true;
  // Every Initialise starts the records over, while lists_ is replaced only for a member whose
  // file supplies g_UsableSkillNo.
  status_.fill(StatusRecord{});
  growth_.fill(GrowthRecord{});
  for (int member = 0; member < kPartyMembers; ++member) {
    const std::string fileName = CutText(host_.MemberFileName(member), kMemberFileNameBytes);
    // An empty name leaves that member's records at their zeroed defaults.
    if (!fileName.empty()) ReadMemberFile(member, fileName, startingValues, usableSkills);
  }
}

void Party::ReadMemberFile(int member, const std::string& fileName, bool startingValues, bool usableSkills) {
  // A file that is missing or fails is reported by the file layer; the
  // member then reads as if the file had set nothing.
  script::C_SettingsState file;
  file.RunFile(fileName);
  if (startingValues) {
    StatusRecord& s = status_[member];
    static constexpr const char* kStart[] = {"g_ChaInit_Level",     "g_ChaInit_Exp",   "g_ChaInit_MaxLife",
                                             "g_ChaInit_MaxMP",     "g_ChaInit_Power", "g_ChaInit_Defense",
                                             "g_ChaInit_Quickness", "g_ChaInit_Speed", "g_ChaInit_Spilit"};
    // All nine values must be numbers; if any is missing, the whole set falls back to the built-in
    // defaults below rather than a mix.
    if (std::all_of(std::begin(kStart), std::end(kStart), [&](const char* n) { return file.IsNumber(n); })) {
      s.level = file.Integer(kStart[0]);
      // Both counters start at the file's Exp value, so the first level needs that much
      // experience. HP and MP likewise start full.
      s.expLeft = s.expForLevel = file.Integer(kStart[1]);
      s.hp = s.maxHp = file.Integer(kStart[2]);
      s.mp = s.maxMp = file.Integer(kStart[3]);
      s.power = ToFloat(file.Number(kStart[4]));
      s.defence = ToFloat(file.Number(kStart[5]));
      s.quickness = ToFloat(file.Number(kStart[6]));
      s.speed = ToFloat(file.Number(kStart[7]));
      s.spirit = ToFloat(file.Number(kStart[8]));
    } else {
      s.level = 1;
      s.expLeft = s.expForLevel = 0;
      s.hp = s.maxHp = 30;
      s.mp = s.maxMp = 10;
      s.power = 3, s.defence = 2, s.quickness = 1, s.speed = 1, s.spirit = 2;
    }
    static constexpr const char* kGrowth[] = {
        "g_ChaInit_Exp_Add_Min",     "g_ChaInit_Exp_Add_Max",       "g_ChaInit_MaxLife_Add_Min",
        "g_ChaInit_MaxLife_Add_Max", "g_ChaInit_MaxMP_Add_Min",     "g_ChaInit_MaxMP_Add_Max",
        "g_ChaInit_Power_Add_Min",   "g_ChaInit_Power_Add_Max",     "g_ChaInit_Defense_Add_Min",
        "g_ChaInit_Defense_Add_Max", "g_ChaInit_Quickness_Add_Min", "g_ChaInit_Quickness_Add_Max",
        "g_ChaInit_Speed_Add_Min",   "g_ChaInit_Speed_Add_Max",     "g_ChaInit_Spilit_Add_Min",
        "g_ChaInit_Spilit_Add_Max"};
    // Without all sixteen numbers the growth record stays zeroed, so every level-up adds 0, since
    // RandomInt(0, 0) returns its minimum.
    if (std::all_of(std::begin(kGrowth), std::end(kGrowth), [&](const char* n) { return file.IsNumber(n); })) {
      GrowthRecord& g = growth_[member];
      // Follows the kGrowth pairs: the first six names are the 16-bit bounds, and the remaining
      // ten are the float bounds in the same pair order.
      std::int16_t* ints[] = {&g.expMin, &g.expMax, &g.hpMin, &g.hpMax, &g.mpMin, &g.mpMax};
      for (int i = 0; i < 6; ++i) *ints[i] = ClampTo<std::int16_t>(file.Number(kGrowth[i]));
      float* floats[] = {&g.powerMin,     &g.powerMax, &g.defenceMin, &g.defenceMax, &g.quicknessMin,
                         &g.quicknessMax, &g.speedMin, &g.speedMax,   &g.spiritMin,  &g.spiritMax};
      for (int i = 0; i < 10; ++i) *floats[i] = ToFloat(file.Number(kGrowth[6 + i]));
    }
    // CopyToFlags writes only for member 0, so other members' starting values reach no flag.
    CopyToFlags(member, kCopyValues | kCopyResistances);
  }
  if (usableSkills && file.IsTable("g_UsableSkillNo")) {
    const std::vector<double> values = ReadNumberSequence(file.state(), "g_UsableSkillNo");
    SkillList& list = lists_[member];
    list.clear();
    // Values come in threes, and the middle one is the learned mark when non-zero. A trailing
    // group of one or two values is dropped, so 8 values give 2 entries.
    for (std::size_t i = 0; i + 3 <= values.size(); i += 3) {
      list.push_back({script::ClampToInt(values[i]), script::ClampToInt(values[i + 2]), values[i + 1] != 0});
    }
    WriteSkillListFlags(member);
  }
}

void Party::WriteSkillListFlags(int member) {
  const SkillList& list = lists_[member];
  // Unlike the status flags, these are written for every member: the count, then each entry's
  // skill and learned mark as 0 or 1.
  flags_.SetNumber(FlagKind::Event, SkillListFlag("Cnt", member), static_cast<double>(list.size()));
  for (std::size_t i = 0; i < list.size(); ++i) {
    flags_.SetNumber(FlagKind::Event, SkillListFlag("No", member, i), list[i].skill);
    flags_.SetNumber(FlagKind::Event, SkillListFlag("Learn", member, i), list[i].learned ? 1 : 0);
  }
}

// --- Experience and levels --------------------------------------------------------------

int Party::RandomInt(int minimum, int maximum) {
  // Reversed or equal bounds give the minimum. Otherwise r is scaled by the span: min 2, max 5 and
  // r 16384 give 2 + 16384 * 4 / 32768 = 4. For r in 0 to 32767 the result stays within min to
  // max.
  if (maximum <= minimum) return minimum;
  const long long r = host_.Random();
  return Saturate(minimum + r * (static_cast<long long>(maximum) - minimum + 1) / 32768);
}

float Party::RandomFloat(float minimum, float maximum) {
  // The negated test also catches NaN bounds. Example: min 1, max 2 and r 16384 give 1.5.
  if (!(maximum > minimum)) return minimum;
  const float r = static_cast<float>(host_.Random());
  return minimum + r / 32768.0f * (maximum - minimum);
}

int Party::AddExperience(int member, int amount) {
  StatusRecord* s = status(member);
  // No experience is taken at or above the top level, and a non-positive amount is ignored.
  if (!s || amount <= 0 || s->level >= kMaxLevel) return 0;
  s->expLeft = Saturate(static_cast<long long>(s->expLeft) - amount);
  int gained = 0;
  while (s->expLeft < 1) {
    // The surplus is non-positive: with 5 left and 12 gained it is -7. LevelUp resets expLeft to
    // the new requirement, and the -7 is then taken off it. A result still below 1 loops into
    // another level.
    const std::int32_t remainder = s->expLeft;
    LevelUp(member);
    ++gained;
    // At the top level both counters are zeroed, which also stops later AddExperience calls at its
    // first check.
    if (s->level > kMaxLevel - 1) {
      s->expLeft = s->expForLevel = 0;
      break;
    }
    // An exact hit leaves the fresh requirement from LevelUp as it is.
    if (remainder == 0) break;
    // The surplus carries over into the next level.
    s->expLeft = Saturate(static_cast<long long>(s->expLeft) + remainder);
  }
  if (gained > 0) LearnSkillsByLevel(member);
  if (member == 0) {
    const double per = flags_.GetNumber(FlagKind::Temporary, "T_DEF_STATUSPOINT_PER");
    const double maximum = flags_.GetNumber(FlagKind::Temporary, "T_DEF_STATUSPOINT_MAX");
    // The bonus grows by trunc(gained * per) and is capped at the maximum: 4 + trunc(2 * 3) = 10
    // with a maximum of 8 stores 8. The flag is written for member 0 even when no level was
    // gained.
    double bonus = flags_.GetNumber(FlagKind::Event, "E_Status_Bonus") + std::trunc(gained * per);
    if (maximum < bonus) bonus = maximum;
    flags_.SetNumber(FlagKind::Event, "E_Status_Bonus", bonus);
  }
  return gained;
}

void Party::LevelUp(int member) {
  StatusRecord* s = status(member);
  if (!s) return;
  const GrowthRecord& g = growth_[member];
  // HP and MP are refilled as each maximum grows. The new requirement becomes the full count left
  // for the next level.
  s->level = Saturate(static_cast<long long>(s->level) + 1);
  s->maxHp = Saturate(static_cast<long long>(s->maxHp) + RandomInt(g.hpMin, g.hpMax));
  s->hp = s->maxHp;
  s->maxMp = Saturate(static_cast<long long>(s->maxMp) + RandomInt(g.mpMin, g.mpMax));
  s->mp = s->maxMp;
  s->expForLevel = Saturate(static_cast<long long>(s->expForLevel) + RandomInt(g.expMin, g.expMax));
  s->expLeft = s->expForLevel;
  s->power = ToFloat(double(s->power) + RandomFloat(g.powerMin, g.powerMax));
  s->defence = ToFloat(double(s->defence) + RandomFloat(g.defenceMin, g.defenceMax));
  s->quickness = ToFloat(double(s->quickness) + RandomFloat(g.quicknessMin, g.quicknessMax));
  s->speed = ToFloat(double(s->speed) + RandomFloat(g.speedMin, g.speedMax));
  s->spirit = ToFloat(double(s->spirit) + RandomFloat(g.spiritMin, g.spiritMax));
  // Reaching the top level zeroes both experience counters.
  if (s->level >= kMaxLevel) {
    s->level = kMaxLevel;
    s->expLeft = s->expForLevel = 0;
  }
  // Caps apply after the growth is added, and HP and MP are then refilled to the capped maxima.
  s->maxHp = std::min(s->maxHp, kMaxPoints);
  s->hp = std::min(s->hp, kMaxPoints);
  s->maxMp = std::min(s->maxMp, kMaxPoints);
  s->mp = std::min(s->mp, kMaxPoints);
  for (float* ability : {&s->power, &s->defence, &s->quickness, &s->speed, &s->spirit})
    *ability = std::min(*ability, kMaxAbility);
  s->hp = s->maxHp;
  s->mp = s->maxMp;
}

void Party::LearnSkillsByLevel(int member) {
  const StatusRecord* s = status(member);
  if (!s) return;
  SkillList& list = lists_[member];
  const std::size_t usable = UsableEntries(list);
  for (std::size_t i = 0; i < usable; ++i) {
    SkillEntry& e = list[i];
    // Only entries with a required level above 0 are learned by level; an entry requiring 0 needs
    // LearnSkill or a file mark.
    if (!e.learned && e.levelRequired > 0 && e.levelRequired <= s->level) e.learned = true;
  }
}

void Party::RaiseToLevel(int member, int level) {
  StatusRecord* s = status(member);
  // Never lowers a level.
  if (!s || s->level >= level) return;
  // No level lies above the top one: at most that many level-ups, and none
  // once it is reached (a script asking for level 100000 gets 99).
  const long long missing = std::min<long long>(static_cast<long long>(level) - s->level, kMaxLevel);
  for (long long i = 0; i < missing && s->level < kMaxLevel; ++i) LevelUp(member);
  LearnSkillsByLevel(member);
  // Learned marks are copied too, but CopyToFlags writes only for member 0.
  CopyToFlags(member, kCopyValues | kCopyResistances | kCopyLearned);
}

// --- Flags -----------------------------------------------------------------------------

void Party::CopyToFlags(int member, unsigned what) {
  const StatusRecord* s = status(member);
  // Only member 0 is mirrored into the status flags; any other member returns without writing.
  if (!s || member != 0) return;
  if (what & kCopyValues) {
    const std::array<double, 12> values = ValuesOf(*s);
    for (std::size_t i = 0; i < values.size(); ++i)
      flags_.SetNumber(FlagKind::Event, StatusFlag(kValueFields[i], member), values[i]);
  }
  if (what & kCopyResistances) {
    for (int k = 0; k < kResistances; ++k)
      flags_.SetNumber(FlagKind::Event, StatusFlag(kResistanceFields[k], member), s->resistances[k]);
  }
  if (what & kCopyLearned) {
    const SkillList& list = lists_[member];
    const std::size_t usable = UsableEntries(list);
    for (std::size_t i = 0; i < usable; ++i)
      if (list[i].learned) flags_.SetNumber(FlagKind::Event, SkillListFlag("Learn", member, i), 1);
  }
}

void Party::RecomputeResistances() {
  // Before Initialise the records are not in use, so nothing is recomputed.
  if (!created_) return;
  for (int member = 0; member < kPartyMembers; ++member) {
    StatusRecord& s = status_[member];
    // Rebuilt from zero on each call, so repeated calls do not add up.
    s.resistances.fill(0);
    const SkillList& list = lists_[member];
    const std::size_t usable = UsableEntries(list);
    for (std::size_t i = 0; i < usable; ++i) {
      if (!list[i].learned) continue;
      // Entries within UsableEntries have passed skills_.Valid before being looked up here.
      const SkillRecord& skill = *skills_.Find(list[i].skill);
      if (skill.type != kResistanceSkillType) continue;
      // Codes 101 + 10k, 102 + 10k and 103 + 10k raise resistance k.
      const long long code = static_cast<long long>(skill.effectCode) - 101;
      // Example: code 123 gives 22, so k = 2 and 2 is at most 2, and resistance 2 gains 33. Code
      // 104 gives 3, whose last digit 3 is rejected. Three matching learned skills make 99.
      if (code < 0 || code % 10 > 2) continue;
      const long long k = code / 10;
      // A k beyond the nine resistances is skipped.
      if (k < kResistances) s.resistances[k] = Saturate(static_cast<long long>(s.resistances[k]) + 33);
    }
  }
  CopyToFlags(0, kCopyResistances);
}

void Party::ReadBackFromFlags(int member) {
  StatusRecord* s = status(member);
  if (!s) return;
  std::array<double, 12> values{};
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = flags_.GetNumber(FlagKind::Event, StatusFlag(kValueFields[i], member));
  StoreValues(*s, values);
}

void Party::RestoreAfterLoad() {
  // Only member 0 is restored, and only when its level flag exists, so a save without status flags
  // leaves the records untouched.
  if (StatusRecord* s = status(0); s && flags_.FlagExists(StatusFlag("level", 0))) {
    ReadBackFromFlags(0);
    for (int k = 0; k < kResistances; ++k)
      s->resistances[k] = script::ClampToInt(flags_.GetNumber(FlagKind::Event, StatusFlag(kResistanceFields[k], 0)));
    static constexpr const char* kScut[] = {"scut01", "scut02", "scut03"};
    for (int i = 0; i < 3; ++i)
      s->scut[i] = ClampTo<std::int16_t>(flags_.GetNumber(FlagKind::Event, StatusFlag(kScut[i], 0)));
    s->actionPattern = ClampTo<std::int8_t>(flags_.GetNumber(FlagKind::Event, StatusFlag("actionPat", 0)));
    s->exists = flags_.GetNumber(FlagKind::Event, StatusFlag("isExist", 0)) > 0;
    s->affection = script::ClampToInt(flags_.GetNumber(FlagKind::Event, StatusFlag("Feel", 0)));
  }
  // Learned marks are restored for every member even when member 0's flags are absent.
  RestoreLearnedMarks();
}

void Party::RestoreLearnedMarks() {
  for (int member = 0; member < kPartyMembers; ++member) {
    SkillList& list = lists_[member];
    // Covers every entry, not only the usable run, and any flag above 0 counts as learned.
    for (std::size_t i = 0; i < list.size(); ++i)
      list[i].learned = flags_.GetNumber(FlagKind::Event, SkillListFlag("Learn", member, i)) > 0;
  }
}

// --- Skills ----------------------------------------------------------------------------

void Party::LearnSkill(int member, int skill) {
  SkillList* list = mutableSkillList(member);
  if (!list) return;
  // Marks the first matching usable entry and writes no flag; CopyToFlags with kCopyLearned
  // mirrors it.
  const std::size_t usable = UsableEntries(*list);
  for (std::size_t i = 0; i < usable; ++i) {
    if ((*list)[i].skill == skill) {
      (*list)[i].learned = true;
      return;
    }
  }
}

bool Party::IsLearned(int member, int skill) const {
  const SkillList& list = skillList(member);
  const std::size_t usable = UsableEntries(list);
  for (std::size_t i = 0; i < usable; ++i)
    if (list[i].skill == skill && list[i].learned) return true;
  return false;
}

int Party::LearnedCount(int member) const {
  const SkillList& list = skillList(member);
  const std::size_t usable = UsableEntries(list);
  int count = 0;
  for (std::size_t i = 0; i < usable; ++i) count += list[i].learned ? 1 : 0;
  return count;
}

std::string_view Party::LearnedSkillName(int member, int k) const {
  const SkillList& list = skillList(member);
  const std::size_t usable = UsableEntries(list);
  for (std::size_t i = 0; i < usable; ++i) {
    if (!list[i].learned) continue;
    // k counts learned entries from 0. A negative or too large k matches none and gives an empty
    // view.
    if (k-- == 0) return skills_.Name(list[i].skill);
  }
  return {};
}

int Party::EntryLearnCost(int entry) const {
  // Uses member 0's list and indexes the whole list, not only the usable run. An unknown skill
  // costs 0.
  const SkillList& list = lists_[0];
  if (entry < 0 || static_cast<std::size_t>(entry) >= list.size()) return 0;
  const SkillRecord* skill = skills_.Find(list[entry].skill);
  return skill ? skill->learnCost : 0;
}

int Party::EntryMpCost(int entry) const {
  const SkillList& list = lists_[0];
  if (entry < 0 || static_cast<std::size_t>(entry) >= list.size()) return 0;
  const SkillRecord* skill = skills_.Find(list[entry].skill);
  return skill ? skill->mpCost : 0;
}

// --- Dump --------------------------------------------------------------------------------

std::string Party::DumpJson() const {
  // Dumps the records even before Initialise, when they are still zeroed.
  std::string out = "{\"created\":";
  out += created_ ? "true" : "false";
  out += ",\"skills\":" + std::to_string(skills_.count());
  out += ",\"statusBonus\":" + JsonNumber(flags_.GetNumber(FlagKind::Event, "E_Status_Bonus"));
  out += ",\"members\":[";
  for (int member = 0; member < kPartyMembers; ++member) {
    const StatusRecord& s = status_[member];
    if (member > 0) out += ',';
    out += "\n    {\"member\":" + std::to_string(member);
    out += ",\"level\":" + std::to_string(s.level) + ",\"expLeft\":" + std::to_string(s.expLeft) +
           ",\"expForLevel\":" + std::to_string(s.expForLevel);
    out += ",\"hp\":" + std::to_string(s.hp) + ",\"maxHp\":" + std::to_string(s.maxHp) +
           ",\"mp\":" + std::to_string(s.mp) + ",\"maxMp\":" + std::to_string(s.maxMp);
    out += ",\"power\":" + JsonNumber(s.power, 3) + ",\"defence\":" + JsonNumber(s.defence, 3) +
           ",\"quickness\":" + JsonNumber(s.quickness, 3) + ",\"spirit\":" + JsonNumber(s.spirit, 3) +
           ",\"speed\":" + JsonNumber(s.speed, 3);
    out += ",\"resistances\":[";
    for (int k = 0; k < kResistances; ++k) out += (k ? "," : "") + std::to_string(s.resistances[k]);
    // Affection comes from the flag, not from the record's affection field.
    out += "],\"affection\":" + JsonNumber(flags_.GetNumber(FlagKind::Event, StatusFlag("Feel", member)));
    out += ",\"learned\":[";
    const SkillList& list = lists_[member];
    const std::size_t usable = UsableEntries(list);
    bool first = true;
    for (std::size_t i = 0; i < usable; ++i) {
      if (!list[i].learned) continue;
      if (!first) out += ',';
      first = false;
      out += JsonText(skills_.Name(list[i].skill));
    }
    // Counts every entry, including those past the usable run.
    out += "],\"entries\":" + std::to_string(list.size()) + "}";
  }
  out += "]}";
  return out;
}

// --- Affection -------------------------------------------------------------------------

void AddAffection(script::C_FlagStore& flags, int member, double value) {
  if (member < 0 || member >= kAffectionMembers) return;
  const std::string name = StatusFlag("Feel", member);
  // The stored value is truncated before adding, and only the upper cap is applied, so a negative
  // value can take it below 0.
  double feel = std::trunc(flags.GetNumber(FlagKind::Event, name)) + value;
  if (feel > kMaxAffection) feel = kMaxAffection;
  flags.SetNumber(FlagKind::Event, name, feel);
}

void SubtractAffection(script::C_FlagStore& flags, int member, double value) {
  if (member < 0 || member >= kAffectionMembers) return;
  const std::string name = StatusFlag("Feel", member);
  // Truncated the same way and floored at 0, with no upper cap.
  double feel = std::trunc(flags.GetNumber(FlagKind::Event, name)) - value;
  if (feel < 0) feel = 0;
  flags.SetNumber(FlagKind::Event, name, feel);
}

AffectionExtremes CompareAffection(const script::C_FlagStore& flags, double baseValue) {
  // Member 4 takes the highest place from any member whose value is within
  // 0.1 of hers.
  constexpr int kFavoured = 4;
  AffectionExtremes result;
  double highest = -1;
  double lowest = std::numeric_limits<double>::infinity();
  for (int member = 1; member <= 10; ++member) {
    const double feel = flags.GetNumber(FlagKind::Event, StatusFlag("Feel", member));
    // The strict > keeps the earlier member on a tie for most, and a member below baseValue can
    // never be most.
    if (feel > highest && feel >= baseValue) {
      highest = feel;
      result.most = member;
    }
    // The <= gives a tie for worst to the later member: two lowest members 2 and 3 both at 5 give
    // worst 3.
    if (feel <= lowest) {
      lowest = feel;
      result.worst = member;
    }
  }
  if (result.most != kFavoured) {
    // With no highest member this compares the flag of index -1 (normally
    // absent, so 0).
    const double mostFeel = flags.GetNumber(FlagKind::Event, StatusFlag("Feel", result.most));
    const double favouredFeel = flags.GetNumber(FlagKind::Event, StatusFlag("Feel", kFavoured));
    // baseValue is not checked here: with member 7 at 50.05 as most and member 4 at 50.0, the gap
    // of 0.05 makes member 4 most.
    if (std::fabs(mostFeel - favouredFeel) < 0.1) result.most = kFavoured;
  }
  return result;
}

}  // namespace serenade::game
