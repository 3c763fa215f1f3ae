#pragma once
// The party: eleven members with their role-playing values (level,
// experience, hit and magic points, abilities, resistances, affection),
// their growth ranges, and their skill lists over the skill table.
//
// The values live here; the story sees them through event flags that the
// party writes (member 0 only, "E_S_Ally_*[0]" and the skill-list flags) and
// reads back after a game is loaded. Level-ups draw from the engine's random
// generator, which the program hands in, so a fixed seed repeats them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/skill_table.h"

namespace serenade::script {
class C_FlagStore;
}

namespace serenade::game {

inline constexpr int kPartyMembers = 11;
inline constexpr int kResistances = 9;  // fire, blood, poison, fear, slow, immobility, paralysis, break, freeze
inline constexpr int kMaxLevel = 99;
inline constexpr int kMaxPoints = 9999;   // hit and magic points after a level-up
inline constexpr float kMaxAbility = 99;  // abilities after a level-up
inline constexpr std::size_t kMemberFileNameBytes = 254;

struct StatusRecord {
  std::int32_t level = 1;
  std::int32_t expLeft = 0;      // experience still needed for the next level; counts down
  std::int32_t expForLevel = 0;  // what the current level needed in total
  std::int32_t hp = 10, maxHp = 10;
  std::int32_t mp = 5, maxMp = 5;
  float power = 3, defence = 2, quickness = 1, spirit = 2, speed = 1;
  std::array<std::int32_t, kResistances> resistances{};
  std::int32_t affection = 0;
  std::int32_t further1 = 1, further2 = 0;  // kept for the game's scripts; unused here
  std::array<std::int16_t, 3> scut{-1, -1, -1};
  std::int8_t actionPattern = 1;
  std::int8_t further8 = 0;
  bool exists = false;
};

// The range of each increase at a level-up.
struct GrowthRecord {
  std::int16_t expMin = 10, expMax = 15;
  std::int16_t hpMin = 5, hpMax = 8;
  std::int16_t mpMin = 1, mpMax = 3;
  float powerMin = 2, powerMax = 5;
  float defenceMin = 1, defenceMax = 4;
  float quicknessMin = 0, quicknessMax = 2;
  float speedMin = 0, speedMax = 2;
  float spiritMin = 1, spiritMax = 3;
};

// One entry of a member's skill list.
struct SkillEntry {
  std::int32_t skill = 0;
  std::int32_t levelRequired = 0;
  bool learned = false;
  bool operator==(const SkillEntry&) const = default;
};
using SkillList = std::vector<SkillEntry>;

// What the party needs from the program around it.
class PartyHost {
 public:
  virtual ~PartyHost() = default;
  // The engine's random generator: 0 to 32767.
  virtual int Random() = 0;
  // The settings file of a member as the game's script function
  // Get3DCharaInitFileNameFromNo names it; "" for none.
  virtual std::string MemberFileName(int member) = 0;
};

// What CopyToFlags writes.
enum FlagCopy : unsigned {
  kCopyValues = 1u,       // level, experience, hit and magic points, abilities
  kCopyResistances = 2u,  // the nine resistances
  kCopyLearned = 4u,      // a 1 for every learned entry of the skill list
};

class Party {
 public:
  Party(script::C_FlagStore& flags, PartyHost& host) : flags_(flags), host_(host) {}
  Party(const Party&) = delete;
  Party& operator=(const Party&) = delete;

  SkillTable& skills() { return skills_; }
  const SkillTable& skills() const { return skills_; }

  // Whether the status and growth tables exist (after the first Initialise).
  bool created() const { return created_; }
  static bool ValidMember(int member) { return member >= 0 && member < kPartyMembers; }

  // Discards the status and growth tables, creates them anew and reads each
  // member's settings file: with `startingValues` its starting values and
  // growth ranges (then copied to the flags), with `usableSkills` its skill
  // list (then written to the skill-list flags).
  void Initialise(bool startingValues, bool usableSkills);

  // --- The scene's party operations ------------------------------------------
  // Experience for a member; the number of levels gained. Member 0's status
  // bonus points grow with the levels (E_Status_Bonus).
  int AddExperience(int member, int amount);
  // One level-up from the member's growth ranges.
  void LevelUp(int member);
  // Every entry whose level has been reached becomes learned.
  void LearnSkillsByLevel(int member);
  // Writes member 0's values to the status flags (other members: nothing).
  void CopyToFlags(int member, unsigned what);
  // Every member's resistances from its learned resistance skills; then
  // member 0's resistance flags. Nothing before the tables exist.
  void RecomputeResistances();

  // --- What scripts ask ------------------------------------------------------
  // Level-ups until the member reaches `level` (at most kMaxLevel), then
  // the skills of the level and the flags; no status bonus points.
  void RaiseToLevel(int member, int level);
  // Marks the member's first entry of that skill as learned.
  void LearnSkill(int member, int skill);
  bool IsLearned(int member, int skill) const;
  int LearnedCount(int member) const;
  // The name of the skill of the k-th learned entry (from 0); "" for none.
  std::string_view LearnedSkillName(int member, int k) const;
  // The learning or magic-point cost of member 0's entry; 0 outside the list.
  int EntryLearnCost(int entry) const;
  int EntryMpCost(int entry) const;
  // Level, experience, hit and magic points and abilities of the member
  // from its status flags.
  void ReadBackFromFlags(int member);

  // --- After a game load -----------------------------------------------------
  // Member 0's record from the flags (when E_S_Ally_level[0] exists), then
  // the learned marks of every skill list.
  void RestoreAfterLoad();
  // The learned marks alone (a succession load).
  void RestoreLearnedMarks();

  // --- Records ----------------------------------------------------------------
  // Null for a number outside 0..10 or before the tables exist.
  const StatusRecord* status(int member) const;
  StatusRecord* status(int member);
  const GrowthRecord* growth(int member) const;
  GrowthRecord* growth(int member);
  // Empty for a number outside 0..10.
  const SkillList& skillList(int member) const;
  SkillList* mutableSkillList(int member);
  // Operations walk a list up to its first entry whose skill is outside the
  // table (a number below 0 or not below the count): how many come before.
  std::size_t UsableEntries(const SkillList& list) const;

  // The automation dump's "party" section: every member's values, level,
  // experience and learned skills (UTF-8 names).
  std::string DumpJson() const;

 private:
  int RandomInt(int minimum, int maximum);
  float RandomFloat(float minimum, float maximum);
  void ReadMemberFile(int member, const std::string& fileName, bool startingValues, bool usableSkills);
  void WriteSkillListFlags(int member);

  script::C_FlagStore& flags_;
  PartyHost& host_;
  SkillTable skills_;
  bool created_ = false;
  std::array<StatusRecord, kPartyMembers> status_{};
  std::array<GrowthRecord, kPartyMembers> growth_{};
  std::array<SkillList, kPartyMembers> lists_{};
};

// --- Affection -----------------------------------------------------------------
// Affection lives in the flags E_S_Ally_Feel[n]; these accept members 0 to 16.
inline constexpr int kAffectionMembers = 17;
inline constexpr int kMaxAffection = 100;
// E_S_Ally_Feel[n] = its integer part + value, at most 100.
void AddAffection(script::C_FlagStore& flags, int member, double value);
// E_S_Ally_Feel[n] = its integer part - value, at least 0.
void SubtractAffection(script::C_FlagStore& flags, int member, double value);
// The members 1 to 10 with the highest and the lowest affection (-1: none).
struct AffectionExtremes {
  int most = -1;
  int worst = -1;
};
AffectionExtremes CompareAffection(const script::C_FlagStore& flags, double baseValue);

// "E_S_Ally_<field>[n]".
std::string StatusFlag(std::string_view field, int member);

}  // namespace serenade::game
