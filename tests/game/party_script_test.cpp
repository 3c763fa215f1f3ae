// The party as scripts see it: the Lua functions on an interpreter with the
// game's member-file function, and the event commands through the table.
#include <gtest/gtest.h>

#include "game/party_api.h"
#include "party_fixture.h"
#include "script/command_table.h"
#include "script/lua_api.h"
#include "script/lua_host.h"
#include "script/stage_context.h"

namespace serenade::testing {
namespace {

// The party's member files come from the script's
// Get3DCharaInitFileNameFromNo, as in the game.
class ScriptPartyHost : public FakePartyHost {
 public:
  // Keeps a reference to the fixture's interpreter and inherits FakePartyHost's random numbers
  // unchanged. With nothing scripted and no seed, every draw is 0, which the experience sums below
  // rely on.
  explicit ScriptPartyHost(script::C_LuaHost& lua) : lua_(lua) {}
  // Asks the script for the file name. The tests below show three outcomes: an undefined function
  // traces "not defined", a Lua error is traced with its message, and a result that is not a file
  // name, such as 42, leaves the member without a file.
  std::string MemberFileName(int member) override { return game::MemberFileNameFromScript(lua_, member); }

 private:
  script::C_LuaHost& lua_;
};

// Ties one interpreter, flag store, party, function registry and command table together. The stage
// context carries the flags and the party to both the Lua functions and the event commands.
class PartyScriptTest : public ::testing::Test {
 protected:
  // The skill table is read first so that skill numbers 0 to 7 resolve. stage_ gets its flags and
  // party before its address is bound, so later changes to stage_, as in
  // WithoutAPartyNothingChanges, reach the functions.
  PartyScriptTest() {
    LoadFixtureSkills(party_.skills());
    game::party::registerLuaFunctions(api_);
    api_.RegisterScriptFunctions(lua_.mainState());
    lua_.CreateThreads();
    game::party::registerCommands(commands_);
    stage_.flags = &flags_;
    stage_.party = &party_;
    script::BindStageContext(lua_.mainState(), &stage_);
  }

  // A line that does not run to Finished is reported with its text, and the test goes on.
  void Run(const std::string& line) { EXPECT_EQ(lua_.RunLine(line), script::ResumeStatus::Finished) << line; }
  // The value of a Lua expression as Lua writes it.
  std::string Eval(const std::string& expression) {
    // The value goes through a global and lua_tostring. Numbers come out as Lua formats them, 2 as
    // "2", and nil or any value that is neither a number nor a string reads as "nil".
    Run("__result = " + expression);
    lua_State* L = lua_.mainState();
    lua_getglobal(L, "__result");
    const char* text = lua_tostring(L, -1);
    std::string value = text ? text : "nil";
    lua_pop(L, 1);
    return value;
  }
  // tokens[0] is the command name. ASSERT_TRUE leaves only this helper on an unknown name, so the
  // calling test carries on.
  void Command(std::string_view line) {
    const script::CommandTokens tokens = script::SplitCommandLine(line);
    const script::CommandHandler* handler = commands_.Find(tokens[0]);
    ASSERT_TRUE(handler) << tokens[0];
    // The handler gets the flag store, a null second slot and the stage context, through which it
    // reaches the party.
    script::CommandArgs args(tokens, {&flags_, nullptr}, &stage_);
    (*handler)(args);
  }

  script::C_LuaHost lua_;
  script::C_FlagStore flags_;
  // Built from lua_, which is declared above it and so is constructed first.
  ScriptPartyHost host_{lua_};
  game::Party party_{flags_, host_};
  script::LuaApi api_;
  script::CommandTable commands_;
  script::StageContext stage_;
};

// Each Sc name must be a Lua function, and the command table must hold exactly these five names in
// this order.
TEST_F(PartyScriptTest, EveryFunctionAndCommandIsRegistered) {
  for (const char* name :
       {"ScLearnSkill", "ScIsLearnedSkill", "ScGetSkillName", "ScGetLearnedSkillCount", "ScGetSkillNameFromLearnedNo",
        "ScGetLearnSkillUseMP", "ScGetLearnSkillLearnCost", "ScAddExpChara", "ScCompelAllyLevelUp", "ScInitAllyStatus",
        "ScUpdateCharaStateProgramFromEventFlag"}) {
    EXPECT_EQ(Eval("type(" + std::string(name) + ")"), "function") << name;
  }
  EXPECT_EQ(commands_.Names(),
            (std::vector<std::string>{"AddFeel", "CheckFeel", "GetLearnedSkill", "LearnSkill", "SubFeel"}));
}

TEST_F(PartyScriptTest, AScriptBuildsThePartyAndRaisesIt) {
  // The list holds four triples of skill, learned and required level: Slash learned from the
  // start, Slash II at level 3, Poison Ward at 0 and Fire Ward at 5.
  GameFolder game({}, {{"hero.lua",
                        "g_ChaInit_Level = 2; g_ChaInit_Exp = 10; g_ChaInit_MaxLife = 40; g_ChaInit_MaxMP = 12\n"
                        "g_ChaInit_Power = 5; g_ChaInit_Defense = 4; g_ChaInit_Quickness = 3\n"
                        "g_ChaInit_Speed = 2; g_ChaInit_Spilit = 6\n"
                        "g_UsableSkillNo = { 2, 1, 0,  3, 0, 3,  1, 0, 0,  0, 0, 5 }\n"}});
  // Only member 0 gets a file; every other member gets an empty name.
  Run("function Get3DCharaInitFileNameFromNo(n) if n == 0 then return 'hero.lua' end return '' end");
  // Each switch is on above 0.1.
  Run("ScInitAllyStatus(0.1, 1)");
  // With the status switch off the member keeps 10 maximum hit points, but the skill switch still
  // reads the four triples.
  EXPECT_EQ(party_.status(0)->maxHp, 10);
  EXPECT_EQ(party_.skillList(0).size(), 4u);
  // 0.2 counts as on, so this time the file's 40 hit points and level 2 are taken, and member 0's
  // level reaches the flags.
  Run("ScInitAllyStatus(1, 0.2)");
  EXPECT_EQ(party_.status(0)->maxHp, 40);
  EXPECT_EQ(flags_.GetNumber("E_S_Ally_level[0]"), 2);

  // 10 for level 3, 20 for level 4 (every draw is 0), 5 carried over.
  EXPECT_EQ(Eval("ScAddExpChara(0, 35)"), "2");
  // 35 experience: 10 finishes level 2 and leaves 25, then 20 finishes level 3 and leaves 5. Level
  // 4 needs 30, so 25 remain.
  EXPECT_EQ(flags_.GetNumber("E_S_Ally_level[0]"), 4);
  EXPECT_EQ(flags_.GetNumber("E_S_Ally_nowExp[0]"), 25);
  // Learn[1] is the second entry, Slash II, whose required level 3 has now been passed.
  EXPECT_EQ(flags_.GetNumber("E_SKL_Able_Cha0_Learn[1]"), 1);  // Slash II, level 3
  EXPECT_EQ(Eval("ScIsLearnedSkill(0, 3)"), "1");
  EXPECT_EQ(Eval("ScIsLearnedSkill(0, 1)"), "0");
  // Slash from the file plus Slash II. Learned numbers count from 0, so 2 is past the end.
  EXPECT_EQ(Eval("ScGetLearnedSkillCount(0)"), "2");
  EXPECT_EQ(Eval("ScGetSkillNameFromLearnedNo(0, 1)"), "Slash II");
  EXPECT_EQ(Eval("ScGetSkillNameFromLearnedNo(0, 2)"), "");

  // Skill 1 is Poison Ward, the third entry of member 0's list.
  Run("ScLearnSkill(0, 1)");
  EXPECT_EQ(Eval("ScIsLearnedSkill(0, 1)"), "1");
  // These cost queries take an entry of member 0's list, not a skill number: entry 2 is Poison
  // Ward, entry 1 is Slash II, and entry 4 is past the four entries.
  EXPECT_EQ(Eval("ScGetLearnSkillLearnCost(2)"), "3");  // Poison Ward
  EXPECT_EQ(Eval("ScGetLearnSkillUseMP(1)"), "6");      // Slash II
  EXPECT_EQ(Eval("ScGetLearnSkillUseMP(4)"), "0");

  // Raises member 0 from 4 to 5 and returns 0; the fourth entry, Fire Ward at level 5, becomes
  // learned.
  EXPECT_EQ(Eval("ScCompelAllyLevelUp(0, 5)"), "0");
  EXPECT_EQ(flags_.GetNumber("E_S_Ally_level[0]"), 5);
  EXPECT_EQ(flags_.GetNumber("E_SKL_Able_Cha0_Learn[3]"), 1);  // Fire Ward, level 5

  // Members other than 0 keep their values out of the flags.
  EXPECT_EQ(Eval("ScAddExpChara(3, 1)"), "1");
  // Member 3 still gains its level, but nothing of it is written to the flags.
  EXPECT_FALSE(flags_.FlagExists("E_S_Ally_level[3]"));
  flags_.SetNumber("E_S_Ally_level[3]", 40);
  flags_.SetNumber("E_S_Ally_maxHP[3]", 300);
  // Reading back from the flags works for any member, even though only member 0's values are
  // written there.
  Run("ScUpdateCharaStateProgramFromEventFlag(3)");
  EXPECT_EQ(party_.status(3)->level, 40);
  EXPECT_EQ(party_.status(3)->maxHp, 300);
}

TEST_F(PartyScriptTest, ArgumentsCountFromTheLastAndWrongTypesAbandonTheLine) {
  party_.Initialise(false, false);
  // Skill numbers run from 0 to 7, so -1 and 8 give empty names. Arguments are taken from the end,
  // so the leading '99' is ignored and 5 names Heal.
  EXPECT_EQ(Eval("ScGetSkillName(-1)"), "");
  EXPECT_EQ(Eval("ScGetSkillName(8)"), "");
  EXPECT_EQ(Eval("ScGetSkillName('99', 5)"), "Heal");  // an extra argument in front
  // A table argument, or a missing one, fails the whole line, and the failed experience call
  // leaves the level at 1.
  EXPECT_EQ(lua_.RunLine("__result = ScGetSkillName({})"), script::ResumeStatus::Failed);
  EXPECT_EQ(lua_.RunLine("__result = ScAddExpChara(0)"), script::ResumeStatus::Failed);
  EXPECT_EQ(party_.status(0)->level, 1);
}

TEST_F(PartyScriptTest, AMissingOrFailingMemberFunctionLeavesMembersWithoutAFile) {
  {
    TraceCapture trace;
    party_.Initialise(true, true);  // before the program files define it
    ASSERT_EQ(trace.Lines().size(), 1u);
    EXPECT_NE(trace.Lines()[0].find("not defined"), std::string::npos);
  }
  TraceCapture trace;
  // Member 1's call raises a Lua error; every other member gets 42, a number rather than a name.
  Run("function Get3DCharaInitFileNameFromNo(n) if n == 1 then error('no member') end return 42 end");
  party_.Initialise(true, true);
  // Members without a usable file keep 10 maximum hit points, and only the error is traced, once.
  EXPECT_EQ(party_.status(0)->maxHp, 10);  // 42 is not a file name
  EXPECT_EQ(party_.status(1)->maxHp, 10);
  ASSERT_EQ(trace.Lines().size(), 1u);
  EXPECT_NE(trace.Lines()[0].find("no member"), std::string::npos);
}

TEST_F(PartyScriptTest, WithoutAPartyNothingChanges) {
  // With a null party the functions return their empty results, and the command still writes 0 to
  // its variable.
  stage_.party = nullptr;
  EXPECT_EQ(Eval("ScAddExpChara(0, 100)"), "0");
  EXPECT_EQ(Eval("ScGetSkillName(2)"), "");
  Command(R"(@[GetLearnedSkill battleChara="0" skillNo="2" variant="T_Has"])");
  EXPECT_EQ(flags_.GetNumber("T_Has"), 0);
  EXPECT_TRUE(flags_.FlagExists("T_Has"));
}

TEST_F(PartyScriptTest, SkillCommands) {
  party_.Initialise(false, false);
  *party_.mutableSkillList(2) = {{kHeal, 0, false}, {kSlash, 0, false}};
  // The skill number is an expression: 1+4 is 5, Heal.
  Command(R"(@[LearnSkill battleChara="2" skillNo="1+4"])");
  EXPECT_TRUE(party_.IsLearned(2, kHeal));
  Command(R"(@[GetLearnedSkill battleChara="2" skillNo="5" variant="T_Has"])");
  Command(R"(@[GetLearnedSkill battleChara="2" skillNo="2" variant="E_Has"])");
  // A T_ name lands among the temporary flags and an E_ name among the event flags. Heal is in
  // member 2's list and learned; skill 2 is not in the list, so it reads 0.
  EXPECT_EQ(flags_.GetNumber(script::FlagKind::Temporary, "T_Has"), 1);
  EXPECT_TRUE(flags_.HasNumber(script::FlagKind::Event, "E_Has"));
  EXPECT_EQ(flags_.GetNumber("E_Has"), 0);
  // A missing member attribute is member 0.
  Command(R"(@[LearnSkill skillNo="2"])");
  // Without battleChara the command acts on member 0, so member 2's Slash stays unlearned.
  EXPECT_FALSE(party_.IsLearned(2, kSlash));
}

TEST_F(PartyScriptTest, AffectionCommands) {
  flags_.SetNumber("E_S_Ally_Feel[2]", 85);
  flags_.SetNumber("E_S_Ally_Feel[5]", 20);
  flags_.SetNumber("T_Gift", 30);
  // &T_Gift takes that flag's value, 30. So 85 + 30 is held at 100 and 20 - 30 at 0, while member
  // 16 is accepted and 17 is ignored.
  Command(R"(@[AddFeel chara="2" value="&T_Gift"])");
  Command(R"(@[SubFeel chara="5" value="30"])");
  Command(R"(@[AddFeel chara="16" value="7"])");
  Command(R"(@[AddFeel chara="17" value="7"])");
  EXPECT_EQ(flags_.GetNumber("E_S_Ally_Feel[2]"), 100);
  EXPECT_EQ(flags_.GetNumber("E_S_Ally_Feel[5]"), 0);
  EXPECT_EQ(flags_.GetNumber("E_S_Ally_Feel[16]"), 7);
  EXPECT_FALSE(flags_.FlagExists("E_S_Ally_Feel[17]"));

  // Members 1 to 10 are compared; all but 2 (at 100) and 5 (at 0) are set to 40.
  for (int m = 1; m <= 10; ++m)
    if (m != 2 && m != 5) flags_.SetNumber(game::StatusFlag("Feel", m), 40);
  Command(R"(@[CheckFeel most_chara="T_Most" worst_chara="E_Worst"])");
  EXPECT_EQ(flags_.GetNumber("T_Most"), 2);
  EXPECT_EQ(flags_.GetNumber("E_Worst"), 5);
  // No member reaches the base value of 101, so the highest is -1. Without a worst_chara
  // attribute, no lowest is written.
  Command(R"(@[CheckFeel most_chara="T_Most2" base_value="101"])");
  EXPECT_EQ(flags_.GetNumber("T_Most2"), -1);
  EXPECT_FALSE(flags_.FlagExists("E_Worst2"));
}

}  // namespace
}  // namespace serenade::testing
