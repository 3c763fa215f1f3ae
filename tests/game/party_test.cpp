// The party: members read from their settings files, experience and
// level-ups, caps, skills by level, resistances, the status flags and their
// restoration, and the affection values.
#include <gtest/gtest.h>

#include <cmath>

#include "game/party.h"
#include "party_fixture.h"

namespace serenade::testing {
namespace {

using game::SkillEntry;
using game::SkillList;

// Each skill takes fourteen fields. The last group, 'Half', has only four, so only two skills are
// kept.
TEST(SkillTable, ReadsGroupsOfFourteenAndDropsAShortLastGroup) {
  game::SkillTable table;
  // A 45-byte name is cut at 40 bytes, on a character boundary: the last
  // full-width character would straddle it.
  const std::string source =
      "g_SkillState = {\n"
      "  'Wind', 3, 7, 5, 1.5, 2.5, 4, 6, 0.25, 0.75, 1, 2, 3, 141,\n"
      "  '" +
      std::string(39, 'a') +
      "\x82\xA0zzzz', 70000, 1, 0, 0, 0, -40000, 0, 0, 0, 300, 0, 0, 0,\n"
      "  'Half', 1, 2, 3\n"
      "}\n"
      "g_SkillText = { 'Blows.' }\n";
  // The second name is 39 'a's, a two-byte character and four 'z's, 45 bytes in all. A cut at 40
  // would split the character, so the name keeps 39 bytes.
  LoadFixtureSkills(table, source.c_str());
  ASSERT_EQ(table.count(), 2);
  const game::SkillRecord& wind = *table.Find(0);
  EXPECT_EQ(wind.name, "Wind");
  EXPECT_EQ(wind.group, 3);
  EXPECT_EQ(wind.type, 7);
  EXPECT_EQ(wind.second, 5);
  // Counting the name as field 1, value6 is the second float (2.5), learnCost is field 7, mpCost
  // field 8, and value13 the third byte.
  EXPECT_FLOAT_EQ(wind.value6, 2.5f);
  EXPECT_EQ(wind.learnCost, 4);
  EXPECT_EQ(wind.mpCost, 6);
  EXPECT_EQ(wind.value13, 3);
  EXPECT_EQ(wind.effectCode, 141);
  const game::SkillRecord& second = *table.Find(1);
  EXPECT_EQ(second.name, std::string(39, 'a'));
  EXPECT_EQ(second.number, 1);
  // Out-of-range numbers are held at the edges of their field.
  EXPECT_EQ(second.group, 32767);
  EXPECT_EQ(second.learnCost, -32768);
  EXPECT_EQ(second.value11, 127);
  // Only one text is given, so skill 1's text is empty; names outside 0 and 1 are empty too.
  EXPECT_EQ(table.Text(0), "Blows.");
  EXPECT_EQ(table.Text(1), "");
  EXPECT_EQ(table.Name(-1), "");
  EXPECT_EQ(table.Name(2), "");
}

TEST_F(PartyTest, MembersComeFromTheirSettingsFilesOrTakeTheDefaults) {
  GameFolder game({}, {{"cha00.lua",
                        "g_ChaInit_Level = 4; g_ChaInit_Exp = 25; g_ChaInit_MaxLife = 120; g_ChaInit_MaxMP = 40\n"
                        "g_ChaInit_Power = 11.5; g_ChaInit_Defense = 9; g_ChaInit_Quickness = 7\n"
                        "g_ChaInit_Speed = 6; g_ChaInit_Spilit = 8\n"
                        "g_ChaInit_Exp_Add_Min = 20; g_ChaInit_Exp_Add_Max = 30\n"
                        "g_ChaInit_MaxLife_Add_Min = 9; g_ChaInit_MaxLife_Add_Max = 12\n"
                        "g_ChaInit_MaxMP_Add_Min = 2; g_ChaInit_MaxMP_Add_Max = 4\n"
                        "g_ChaInit_Power_Add_Min = 1; g_ChaInit_Power_Add_Max = 2\n"
                        "g_ChaInit_Defense_Add_Min = 1; g_ChaInit_Defense_Add_Max = 2\n"
                        "g_ChaInit_Quickness_Add_Min = 1; g_ChaInit_Quickness_Add_Max = 2\n"
                        "g_ChaInit_Speed_Add_Min = 1; g_ChaInit_Speed_Add_Max = 2\n"
                        "g_ChaInit_Spilit_Add_Min = 0.5; g_ChaInit_Spilit_Add_Max = 1.5\n"
                        // skill, learned, level required; the last triple is incomplete
                        "g_UsableSkillNo = { 2, 1, 0,  3, 0, 4,  6, 0, 9,  7 }\n"},
                       // No g_ChaInit_Spilit: the starting values fall back, and the
                       // growth ranges keep their defaults (one is missing).
                       {"cha01.lua",
                        "g_ChaInit_Level = 30; g_ChaInit_Exp = 5; g_ChaInit_MaxLife = 500; g_ChaInit_MaxMP = 50\n"
                        "g_ChaInit_Power = 1; g_ChaInit_Defense = 1; g_ChaInit_Quickness = 1; g_ChaInit_Speed = 1\n"
                        "g_ChaInit_Exp_Add_Min = 1\n"}});
  // Member 2 names a file that does not exist, and member 3 gets no name at all, since the map
  // gives an empty string.
  host_.files = {{0, "cha00.lua"}, {1, "cha01.lua"}, {2, "missing.lua"}};
  ::testing::internal::CaptureStdout();  // the failing file's Lua message
  // With both switches on, statuses and skill lists come from the files. The unreadable file's Lua
  // message goes to standard output and is captured here.
  party_.Initialise(true, true);
  ::testing::internal::GetCapturedStdout();

  const game::StatusRecord& read = Member(0);
  EXPECT_EQ(read.level, 4);
  // g_ChaInit_Exp sets both the experience left and the experience for the level, 25 each.
  EXPECT_EQ(read.expLeft, 25);
  EXPECT_EQ(read.expForLevel, 25);
  EXPECT_EQ(read.hp, 120);
  EXPECT_EQ(read.maxMp, 40);
  EXPECT_FLOAT_EQ(read.power, 11.5f);
  EXPECT_FLOAT_EQ(read.spirit, 8);
  EXPECT_EQ(party_.growth(0)->expMin, 20);
  EXPECT_EQ(party_.growth(0)->hpMax, 12);
  EXPECT_FLOAT_EQ(party_.growth(0)->spiritMin, 0.5f);
  // File triples are skill, learned, required level, while list entries hold skill, level,
  // learned. The lone trailing 7 is dropped.
  EXPECT_EQ(party_.skillList(0), (SkillList{{2, 0, true}, {3, 4, false}, {6, 9, false}}));

  // Member 0's values and skill list reach the flags.
  EXPECT_EQ(Flag("E_S_Ally_level[0]"), 4);
  // Member 0's values are written under E_S_Ally_ names with index [0]. Resistance flags such as
  // bEnFreeze are written even though no ward is learned.
  EXPECT_EQ(Flag("E_S_Ally_maxHP[0]"), 120);
  EXPECT_EQ(Flag("E_S_Ally_bPower[0]"), 11.5);
  EXPECT_TRUE(flags_.FlagExists("E_S_Ally_bEnFreeze[0]"));
  // Cnt is the list length and No[i] the skill numbers. Learn[i] is written for learned and
  // unlearned entries alike, as 1 or 0.
  EXPECT_EQ(Flag("E_SKL_Able_Cha0_Cnt"), 3);
  EXPECT_EQ(Flag("E_SKL_Able_Cha0_No[2]"), 6);
  EXPECT_EQ(Flag("E_SKL_Able_Cha0_Learn[0]"), 1);
  EXPECT_TRUE(flags_.FlagExists("E_SKL_Able_Cha0_Learn[1]"));
  EXPECT_EQ(Flag("E_SKL_Able_Cha0_Learn[1]"), 0);
  // Only member 0's values are copied.
  EXPECT_FALSE(flags_.FlagExists("E_S_Ally_level[1]"));

  // A file without all nine starting values, and one that cannot be read,
  // start at level 1 with 30 hit points; a member without a file is new.
  const game::GrowthRecord defaults;
  // cha01 lacks g_ChaInit_Spilit, so none of its starting values and none of its growth values are
  // taken. Members 1 and 2 both start at level 1 with 30 hit points, 10 magic points and power 3.
  for (int m : {1, 2}) {
    SCOPED_TRACE(m);
    EXPECT_EQ(Member(m).level, 1);
    EXPECT_EQ(Member(m).maxHp, 30);
    EXPECT_EQ(Member(m).mp, 10);
    EXPECT_FLOAT_EQ(Member(m).power, 3);
    EXPECT_EQ(party_.growth(m)->expMin, defaults.expMin);
  }
  const game::StatusRecord fresh;
  // Member 3, with an empty file name, is checked against a fresh record and is not marked as
  // existing.
  EXPECT_EQ(Member(3).maxHp, fresh.maxHp);
  EXPECT_EQ(Member(3).mp, 5);
  EXPECT_EQ(Member(3).scut[2], -1);
  EXPECT_EQ(Member(3).actionPattern, 1);
  EXPECT_FALSE(Member(3).exists);

  // Without the usable-skills switch the lists stay as they are.
  party_.Initialise(true, false);
  // Initialise(true, false) rereads statuses but keeps the three-entry list.
  EXPECT_EQ(party_.skillList(0).size(), 3u);
}

// Each level-up makes eight draws, all equal to r here. Integer gains run from the bottom of their
// range at r = 0 to the top at 32767. Float gains are their minimum plus r / 32768 times their
// span, as the third case's expressions show.
TEST_F(PartyTest, ALevelUpDrawsEachIncreaseFromItsRange) {
  // Draws in order: hit points, magic points, experience, then power,
  // defence, quickness, speed and spirit.
  struct Case {
    int r;
    int maxHp, maxMp, expForLevel;
    float power, defence, quickness, speed, spirit;
  } cases[] = {
      {0, 15, 6, 10, 5, 3, 1, 1, 3},
      {16384, 17, 7, 13, 6.5f, 4.5f, 2, 2, 4},
      {32767, 18, 8, 15, 3 + 2 + 32767 / 32768.0f * 3, 2 + 1 + 32767 / 32768.0f * 3, 1 + 32767 / 32768.0f * 2,
       1 + 32767 / 32768.0f * 2, 2 + 1 + 32767 / 32768.0f * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    Create();
    host_.scripted.assign(8, c.r);
    party_.LevelUp(0);
    const game::StatusRecord& s = Member(0);
    // A new member 0 starts at 10 hit points and 5 magic points: r = 0 adds 5 and 1, and r = 32767
    // adds 8 and 3. Current values are refilled to the new maxima, and the experience left is set
    // to the new requirement.
    EXPECT_EQ(s.level, 2);
    EXPECT_EQ(s.maxHp, c.maxHp);
    EXPECT_EQ(s.hp, c.maxHp);
    EXPECT_EQ(s.maxMp, c.maxMp);
    EXPECT_EQ(s.mp, c.maxMp);
    EXPECT_EQ(s.expForLevel, c.expForLevel);
    EXPECT_EQ(s.expLeft, c.expForLevel);
    EXPECT_FLOAT_EQ(s.power, c.power);
    EXPECT_FLOAT_EQ(s.defence, c.defence);
    EXPECT_FLOAT_EQ(s.quickness, c.quickness);
    EXPECT_FLOAT_EQ(s.speed, c.speed);
    EXPECT_FLOAT_EQ(s.spirit, c.spirit);
  }
}

// The seeded generator makes runs repeatable: seed 7 twice gives the same 40 level-ups, and seed 8
// gives different ones.
TEST_F(PartyTest, ASeedRepeatsTheLevelUpsAndEveryGainStaysInItsRange) {
  auto run = [&](std::uint32_t seed) {
    Create();
    host_.Seed(seed);
    std::vector<game::StatusRecord> steps{Member(0)};
    for (int i = 0; i < 40; ++i) {
      party_.LevelUp(0);
      steps.push_back(Member(0));
    }
    return steps;
  };
  const auto first = run(7);
  const game::GrowthRecord g;
  // Each step's gains must lie in the default growth ranges. Integer gains may reach their
  // maximum; float gains stay below theirs.
  for (std::size_t i = 1; i < first.size(); ++i) {
    const game::StatusRecord &a = first[i - 1], &b = first[i];
    EXPECT_GE(b.maxHp - a.maxHp, g.hpMin);
    EXPECT_LE(b.maxHp - a.maxHp, g.hpMax);
    EXPECT_GE(b.maxMp - a.maxMp, g.mpMin);
    EXPECT_LE(b.maxMp - a.maxMp, g.mpMax);
    EXPECT_GE(b.expForLevel - a.expForLevel, g.expMin);
    EXPECT_LE(b.expForLevel - a.expForLevel, g.expMax);
    // Once power reaches kMaxAbility the gain is cut, so its range is checked only below the cap.
    // The 1e-4 allows for float rounding.
    if (b.power < game::kMaxAbility) {
      EXPECT_GE(b.power - a.power, g.powerMin - 1e-4f);
      EXPECT_LT(b.power - a.power, g.powerMax);
    }
    // Quickness is checked only against its upper bound.
    EXPECT_LT(b.quickness - a.quickness, g.quicknessMax);
  }
  const auto again = run(7);
  const auto other = run(8);
  bool same = true, differs = false;
  for (std::size_t i = 0; i < first.size(); ++i) {
    same = same && first[i].maxHp == again[i].maxHp && first[i].power == again[i].power &&
           first[i].expForLevel == again[i].expForLevel;
    differs = differs || first[i].maxHp != other[i].maxHp || first[i].power != other[i].power;
  }
  EXPECT_TRUE(same);
  EXPECT_TRUE(differs);
}

// From level 98, one level-up with top draws reaches 99 and the experience needed drops to 0. 9995
// + 8 hit points is held at 9999, power 98 plus its gain is held at 99, and speed already at 99
// stays there.
TEST_F(PartyTest, LevelUpsStopAtTheCaps) {
  Create();
  game::StatusRecord& s = Member(0);
  s.level = 98;
  s.maxHp = s.hp = 9995;
  s.maxMp = s.mp = 9999;
  s.power = 98;
  s.speed = 99;
  host_.scripted.assign(8, 32767);
  party_.LevelUp(0);
  EXPECT_EQ(s.level, 99);
  EXPECT_EQ(s.expLeft, 0);
  EXPECT_EQ(s.expForLevel, 0);
  EXPECT_EQ(s.maxHp, 9999);
  EXPECT_EQ(s.hp, 9999);
  EXPECT_EQ(s.mp, 9999);
  EXPECT_FLOAT_EQ(s.power, 99);
  EXPECT_FLOAT_EQ(s.speed, 99);
  // At the top level experience changes nothing.
  EXPECT_EQ(party_.AddExperience(0, 1000), 0);
  EXPECT_EQ(s.level, 99);
  // Still the 8 draws of the single level-up: experience at level 99 draws nothing.
  EXPECT_EQ(host_.draws, 8);
}

// With draws of 0, each level needs 10 more experience than the last. Exactly 20 reaches level 2,
// which needs 30, all left. With 45, the surplus of 25 leaves 5. With 65, the surplus of 45 clears
// level 2's 30, then leaves 25 of level 3's 40.
TEST_F(PartyTest, ExperienceCountsDownAndCarriesTheSurplusOver) {
  // Every draw is 0, so each level needs 10 more experience than the last.
  struct Case {
    const char* what;
    int level, expLeft, expForLevel, amount;
    int gained, levelAfter, expLeftAfter, expForLevelAfter;
  } cases[] = {
      {"short of the level", 1, 20, 20, 5, 0, 1, 15, 20},
      {"exactly the experience left", 1, 20, 20, 20, 1, 2, 30, 30},
      {"a surplus carries over", 1, 20, 20, 45, 1, 2, 5, 30},
      {"two levels at once", 1, 20, 20, 65, 2, 3, 25, 40},
      {"98 to the top level", 98, 10, 500, 500, 1, 99, 0, 0},
      {"nothing for no experience", 1, 20, 20, 0, 0, 1, 20, 20},
      {"nothing for negative experience", 1, 20, 20, -5, 0, 1, 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Create();
    // Member 2 is used, so these sums do not depend on member 0's flag handling.
    game::StatusRecord& s = Member(2);
    s.level = c.level, s.expLeft = c.expLeft, s.expForLevel = c.expForLevel;
    EXPECT_EQ(party_.AddExperience(2, c.amount), c.gained);
    EXPECT_EQ(s.level, c.levelAfter);
    EXPECT_EQ(s.expLeft, c.expLeftAfter);
    EXPECT_EQ(s.expForLevel, c.expForLevelAfter);
  }
}

// With an all-zero growth record every level needs 0 experience, so a single point carries member
// 1 through 98 level-ups to 99.
TEST_F(PartyTest, GrowthWithoutExperienceStillEndsAtTheTopLevel) {
  Create();
  *party_.growth(1) = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Member(1).expLeft = Member(1).expForLevel = 0;
  EXPECT_EQ(party_.AddExperience(1, 1), 98);
  EXPECT_EQ(Member(1).level, 99);
  EXPECT_EQ(Member(1).expLeft, 0);
}

TEST_F(PartyTest, LevelsLearnTheirSkillsAndMember0EarnsCappedBonusPoints) {
  Create();
  // Required levels 2, 3, 0 and -1 test both sides of the rule: only levels actually reached are
  // learned.
  SetList(0, {{kSlash, 2, false}, {kSlash2, 3, false}, {kHeal, 0, false}, {kSlash3, -1, false}});
  flags_.SetNumber("T_DEF_STATUSPOINT_PER", 3);
  flags_.SetNumber("T_DEF_STATUSPOINT_MAX", 10);
  flags_.SetNumber("E_Status_Bonus", 6);
  Member(0).expLeft = Member(0).expForLevel = 10;
  // 10 to reach level 2, 20 more for level 3: two levels.
  EXPECT_EQ(party_.AddExperience(0, 30), 2);
  EXPECT_EQ(Flag("E_Status_Bonus"), 10);  // 6 + 2 x 3, held at 10
  // Level 3 reached: entries of levels 2 and 3; never those of level 0 or
  // below.
  EXPECT_EQ(party_.skillList(0),
            (SkillList{{kSlash, 2, true}, {kSlash2, 3, true}, {kHeal, 0, false}, {kSlash3, -1, false}}));
}

// Member 3 levels up with bonus settings present, and CopyToFlags is asked for every part. Even
// so, not one event flag is written: no values, no skills, no bonus points.
TEST_F(PartyTest, OnlyMember0ReachesTheFlags) {
  Create();
  flags_.SetNumber("T_DEF_STATUSPOINT_PER", 3);
  flags_.SetNumber("T_DEF_STATUSPOINT_MAX", 10);
  Member(3).expLeft = 1;
  EXPECT_EQ(party_.AddExperience(3, 1), 1);
  party_.CopyToFlags(3, game::kCopyValues | game::kCopyResistances | game::kCopyLearned);
  EXPECT_EQ(Member(3).level, 2);
  for (const auto& entry : flags_.numbers(script::FlagKind::Event)) ADD_FAILURE() << "flag written: " << entry.key;
}

TEST_F(PartyTest, RaisingToALevelRunsTheMissingLevelUpsOnly) {
  Create();
  SetList(0, {{kSlash, 4, false}});
  // Raising to the current level or below draws nothing and writes no flags.
  party_.RaiseToLevel(0, 1);
  party_.RaiseToLevel(0, -3);
  EXPECT_EQ(host_.draws, 0);
  EXPECT_FALSE(flags_.FlagExists("E_S_Ally_level[0]"));

  // Four level-ups of eight draws each. With draws of 0, each adds 5 hit points to the starting
  // 10, and Slash at level 4 is learned. Member 0's result is copied to its flags.
  party_.RaiseToLevel(0, 5);
  EXPECT_EQ(Member(0).level, 5);
  EXPECT_EQ(host_.draws, 4 * 8);
  EXPECT_EQ(Flag("E_S_Ally_level[0]"), 5);
  EXPECT_EQ(Flag("E_S_Ally_maxHP[0]"), 10 + 4 * 5);
  EXPECT_EQ(Flag("E_SKL_Able_Cha0_Learn[0]"), 1);
  // No T_DEF_STATUSPOINT flags are set here, and the bonus reads 0.
  EXPECT_EQ(Flag("E_Status_Bonus"), 0);

  // A level past the top one stops there, after as many level-ups as it takes.
  party_.RaiseToLevel(0, 2000000000);
  // The huge target stops at 99: 94 more level-ups bring the total to 98 × 8 draws.
  EXPECT_EQ(Member(0).level, 99);
  EXPECT_EQ(host_.draws, 98 * 8);
}

// Learned type-7 skills each add 33 to the slot their effect code picks. Filling with 7 first
// shows that old values are cleared before the sums.
TEST_F(PartyTest, ResistancesComeFromLearnedType7Skills) {
  struct Case {
    const char* what;
    SkillList list;
    std::array<int, game::kResistances> expected;
  } cases[] = {
      {"poison from code 123", {{kPoisonWard, 0, true}}, {0, 0, 33}},
      {"two of them", {{kPoisonWard, 0, true}, {kPoisonWard, 0, true}}, {0, 0, 66}},
      {"fire and freeze", {{kFireWard, 0, true}, {kFreezeWard, 0, true}}, {33, 0, 0, 0, 0, 0, 0, 0, 33}},
      {"not learned", {{kPoisonWard, 0, false}}, {}},
      {"another type, whatever its code", {{kOddGuard, 0, true}}, {}},
      {"the list ends at a skill outside the table",
       {{kFireWard, 0, true}, {99, 0, true}, {kPoisonWard, 0, true}},
       {33}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Create();
    Member(0).resistances.fill(7);
    SetList(0, c.list);
    SetList(5, c.list);
    // Members 0 and 5 are both computed, but only member 0's resistances reach the flags.
    party_.RecomputeResistances();
    EXPECT_EQ(Member(0).resistances, c.expected);
    EXPECT_EQ(Member(5).resistances, c.expected);
    EXPECT_EQ(Flag("E_S_Ally_bEnFire[0]"), c.expected[0]);
    EXPECT_EQ(Flag("E_S_Ally_bEnPoison[0]"), c.expected[2]);
    EXPECT_EQ(Flag("E_S_Ally_bEnFreeze[0]"), c.expected[8]);
    EXPECT_FALSE(flags_.FlagExists("E_S_Ally_bEnPoison[5]"));
  }
  // Before the tables exist nothing happens.
  script::C_FlagStore flags;
  // A party that was never initialised has no tables, so recomputing writes nothing.
  game::Party early(flags, host_);
  early.RecomputeResistances();
  EXPECT_TRUE(flags.numbers(script::FlagKind::Event).empty());
}

TEST_F(PartyTest, ANegativeSkillNumberEndsAList) {
  // Negative numbers are below the count too; they must not index the table.
  Create();
  // The -1 in the second entry hides Heal and Poison Ward behind it from every query.
  SetList(0, {{kSlash, 0, true}, {-1, 0, true}, {kHeal, 0, true}, {kPoisonWard, 0, true}});
  EXPECT_EQ(party_.LearnedCount(0), 1);
  EXPECT_TRUE(party_.IsLearned(0, kSlash));
  EXPECT_FALSE(party_.IsLearned(0, kHeal));
  EXPECT_FALSE(party_.IsLearned(0, -1));
  EXPECT_EQ(party_.LearnedSkillName(0, 0), "Slash");
  EXPECT_EQ(party_.LearnedSkillName(0, 1), "");
  party_.RecomputeResistances();
  EXPECT_EQ(Member(0).resistances[2], 0);
  // Learned flags are written only up to the end marker: entry 0 gets one, entry 2 does not.
  party_.CopyToFlags(0, game::kCopyLearned);
  EXPECT_TRUE(flags_.FlagExists("E_SKL_Able_Cha0_Learn[0]"));
  EXPECT_FALSE(flags_.FlagExists("E_SKL_Able_Cha0_Learn[2]"));
  // The cost queries take the entry's own skill: 0 outside the table.
  EXPECT_EQ(party_.EntryLearnCost(1), 0);
  EXPECT_EQ(party_.EntryLearnCost(2), 2);
}

TEST_F(PartyTest, SkillQueries) {
  Create();
  SetList(0, {{kSlash, 0, false}, {kSlash2, 0, true}, {kSlash, 0, false}, {kHeal, 0, true}});
  party_.LearnSkill(0, kSlash);  // the first entry of that skill only
  EXPECT_EQ(party_.skillList(0)[0].learned, true);
  EXPECT_EQ(party_.skillList(0)[2].learned, false);
  // Slash, Slash II and Heal are learned. Learned names are indexed from 0, so 2 is Heal and 3 is
  // past the end.
  EXPECT_EQ(party_.LearnedCount(0), 3);
  EXPECT_EQ(party_.LearnedSkillName(0, 2), "Heal");
  EXPECT_EQ(party_.LearnedSkillName(0, 3), "");
  EXPECT_EQ(party_.LearnedSkillName(0, -1), "");
  // Entry 1 is Slash II, with learning cost 2 and 6 magic points; entry 4 lies past the list.
  EXPECT_EQ(party_.EntryLearnCost(1), 2);
  EXPECT_EQ(party_.EntryMpCost(1), 6);
  EXPECT_EQ(party_.EntryMpCost(4), 0);
  EXPECT_EQ(party_.EntryLearnCost(-1), 0);
  // Members outside 0 to 10 have nothing and change nothing.
  party_.LearnSkill(11, kSlash);
  EXPECT_FALSE(party_.IsLearned(-1, kSlash2));
  EXPECT_EQ(party_.LearnedCount(11), 0);
  EXPECT_EQ(party_.AddExperience(11, 100), 0);
  // Valid members run from 0 to 10, so status(11) is null.
  EXPECT_EQ(party_.status(11), nullptr);
}

TEST_F(PartyTest, ReadingBackTakesTheTwelveValuesButNoResistances) {
  Create();
  const char* names[] = {"level", "nowExp", "maxExp",   "nowHP",      "maxHP",  "nowMP",
                         "maxMP", "bPower", "bDefense", "bQuickness", "bSplit", "bSpeed"};
  double value = 10;
  // Values 10.75 to 21.75 follow the order of the names. Integer fields drop the .75 and float
  // fields keep it; bSplit feeds spirit and bSpeed feeds speed.
  for (const char* name : names) flags_.SetNumber(game::StatusFlag(name, 6), value++ + 0.75);
  flags_.SetNumber("E_S_Ally_bEnFire[6]", 50);
  party_.ReadBackFromFlags(6);
  const game::StatusRecord& s = Member(6);
  EXPECT_EQ(s.level, 10);
  EXPECT_EQ(s.expLeft, 11);
  EXPECT_EQ(s.expForLevel, 12);
  EXPECT_EQ(s.hp, 13);
  EXPECT_EQ(s.maxHp, 14);
  EXPECT_EQ(s.mp, 15);
  EXPECT_EQ(s.maxMp, 16);
  EXPECT_FLOAT_EQ(s.power, 17.75f);
  EXPECT_FLOAT_EQ(s.defence, 18.75f);
  EXPECT_FLOAT_EQ(s.quickness, 19.75f);
  EXPECT_FLOAT_EQ(s.spirit, 20.75f);
  EXPECT_FLOAT_EQ(s.speed, 21.75f);
  // The fire resistance flag is not read back, so the resistance stays 0.
  EXPECT_EQ(s.resistances[0], 0);
}

TEST_F(PartyTest, RestoringAfterALoadRebuildsMember0AndTheLearnedMarks) {
  for (bool savedStatus : {true, false}) {
    SCOPED_TRACE(savedStatus);
    // The loop runs with and without saved status flags; Clear empties the store between passes.
    flags_.Clear();
    Create();
    Member(0).level = 7;
    SetList(0, {{kSlash, 0, true}, {kHeal, 0, false}});
    SetList(4, {{kFireWard, 0, false}});
    if (savedStatus) {
      flags_.SetNumber("E_S_Ally_level[0]", 12);
      flags_.SetNumber("E_S_Ally_maxHP[0]", 80.9);
      flags_.SetNumber("E_S_Ally_bEnBlood[0]", 33);
      flags_.SetNumber("E_S_Ally_scut02[0]", 5);
      flags_.SetNumber("E_S_Ally_actionPat[0]", 3);
      flags_.SetNumber("E_S_Ally_isExist[0]", 1);
      flags_.SetNumber("E_S_Ally_Feel[0]", 42);
    }
    flags_.SetNumber("E_SKL_Able_Cha0_Learn[0]", 0);
    flags_.SetNumber("E_SKL_Able_Cha0_Learn[1]", 1);
    flags_.SetNumber("E_SKL_Able_Cha4_Learn[0]", 1);
    // Member 0 is rebuilt from its flags only when they were saved. The learned marks of members 0
    // and 4 are reset from their Learn flags either way.
    party_.RestoreAfterLoad();
    const game::StatusRecord& s = Member(0);
    if (savedStatus) {
      EXPECT_EQ(s.level, 12);
      // 80.9 is cut to 80. bEnBlood fills resistance slot 1, and scut02 fills shortcut slot 1.
      EXPECT_EQ(s.maxHp, 80);
      EXPECT_EQ(s.resistances[1], 33);
      EXPECT_EQ(s.scut[1], 5);
      EXPECT_EQ(s.actionPattern, 3);
      EXPECT_TRUE(s.exists);
      EXPECT_EQ(s.affection, 42);
    } else {
      EXPECT_EQ(s.level, 7);  // kept as it was before the load
    }
    // Learn[0] = 0 clears Slash's mark and Learn[1] = 1 sets Heal's. Member 4's list is restored
    // as well, not only member 0's.
    EXPECT_EQ(party_.skillList(0), (SkillList{{kSlash, 0, false}, {kHeal, 0, true}}));
    EXPECT_TRUE(party_.skillList(4)[0].learned);
  }
}

// Adding is held only at 100 and subtracting only at 0. The stored value's integer part is taken
// before the change, so 10.9 + 0.5 gives 10.5.
TEST(Affection, AddAndSubtractKeepTheirBounds) {
  struct Case {
    const char* what;
    bool add;
    int member;
    double before, value, after;
  } cases[] = {
      {"85 + 30 is held at 100", true, 3, 85, 30, 100},
      {"20 - 30 is held at 0", false, 3, 20, 30, 0},
      {"the integer part is taken first", true, 16, 10.9, 0.5, 10.5},
      {"no lower bound when adding", true, 0, 5, -20, -15},
      {"no upper bound when subtracting", false, 1, 90, -40, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script::C_FlagStore flags;
    const std::string name = game::StatusFlag("Feel", c.member);
    flags.SetNumber(name, c.before);
    (c.add ? game::AddAffection : game::SubtractAffection)(flags, c.member, c.value);
    EXPECT_DOUBLE_EQ(flags.GetNumber(name), c.after);
  }
  script::C_FlagStore flags;
  // Member 17 and member -1 lie outside the accepted range (16 is inside), so nothing is written.
  game::AddAffection(flags, 17, 10);
  game::SubtractAffection(flags, -1, 10);
  EXPECT_TRUE(flags.numbers(script::FlagKind::Event).empty());
}

// Member 4 takes the highest when within 0.1 of the best value. Otherwise the first of equal
// members wins the highest and the later one the lowest, and members below the base value cannot
// be highest.
TEST(Affection, TheHighestAndTheLowestMember) {
  struct Case {
    const char* what;
    std::map<int, double> feel;  // members not named are at 10
    double base;
    int most, worst;
  } cases[] = {
      {"member 4 wins a tie", {{2, 80}, {4, 80}}, -1, 4, 10},
      {"not within 0.1 of member 4", {{2, 80}, {4, 79.5}}, -1, 2, 10},
      {"the first of equals", {{3, 50}, {7, 50}, {4, 20}}, -1, 3, 10},
      {"a tie for the lowest goes to the later member", {{5, 1}, {8, 1}, {4, 30}}, -1, 4, 8},
      {"below the base value", {{4, 30}, {6, 40}}, 50, -1, 10},
      {"none qualifies, member 4 matches the missing flag", {{4, 0}}, 50, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script::C_FlagStore flags;
    // Only members 1 to 10 are set; member 0's flag is left unset.
    for (int m = 1; m <= 10; ++m) flags.SetNumber(game::StatusFlag("Feel", m), c.feel.count(m) ? c.feel.at(m) : 10);
    const game::AffectionExtremes found = game::CompareAffection(flags, c.base);
    EXPECT_EQ(found.most, c.most);
    EXPECT_EQ(found.worst, c.worst);
  }
}

}  // namespace
}  // namespace serenade::testing
