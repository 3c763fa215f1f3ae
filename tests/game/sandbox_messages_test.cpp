// The sandbox scene's messages against a fixed party: what each writes into
// the fast variables and the status windows, the learning grid with its
// working list and bonus points, and the configuration exchange.
#include "game/sandbox_messages.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

#include "party_fixture.h"

namespace serenade::testing {
namespace {

using game::SkillList;

// Shift-JIS: full-width digits and space, and the magic-point label.
std::string W(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ') {
      out += "\x81\x40";
    } else {
      out += '\x82';
      out += static_cast<char>(0x4F + (c - '0'));
    }
  }
  return out;
}
const std::string kMpLabel = "\n\n\x8F\xC1\x94\xEF\x82\x6C\x82\x6F:";  // "\n\n消費ＭＰ:"
const std::string kNone = "\x82\xC8\x82\xB5";                          // "なし"

class FakeScreen : public game::SandboxScreen {
 public:
  struct Line {
    std::string text, popup;
  };
  void SetPlainText(int page, std::string_view text) override { texts[page] = std::string(text); }
  void SetSkillLine(int page, std::string_view text, std::string_view popup) override {
    lines[page] = {std::string(text), std::string(popup)};
  }
  void SetPlainCharaUV(int page, float u, float v, float us, float vs) override { uv[page] = {u, v, us, vs}; }
  double MusicVolume() const override { return music; }
  void SetMusicVolume(double volume) override { music = volume; }
  void SetVoiceVolume(int character, double volume) override { voices.emplace_back(character, volume); }
  bool FullScreenPermitted() const override { return fullScreenPermitted; }
  bool Windowed() const override { return windowed; }
  void SetWindowMode(bool w) override { windowModes.push_back(w); }
  void SetSkipEffect(bool on) override { skipEffects.push_back(on); }
  void TakeSkipEffect(bool on) override { takenSkipEffect = on; }
  int SlideCount() const override { return static_cast<int>(slides.size()); }
  double SlideFraction(int slide) const override { return slides[slide]; }

  std::map<int, std::string> texts;
  std::map<int, Line> lines;
  std::map<int, std::array<float, 4>> uv;
  double music = 100;
  std::vector<std::pair<int, double>> voices;
  bool fullScreenPermitted = true;
  bool windowed = true;
  std::vector<bool> windowModes, skipEffects;
  bool takenSkipEffect = false;
  std::vector<double> slides;
};

class SandboxTest : public PartyTest {
 protected:
  SandboxTest() { Create(); }

  void Send(std::initializer_list<const char*> texts) {
    std::deque<std::string> queue(texts.begin(), texts.end());
    messages_.HandleQueue(queue);
    EXPECT_TRUE(queue.empty());
  }
  void SetInts(std::initializer_list<int> values) {
    int i = 0;
    for (int v : values) fast_.SetInt(i++, v);
  }
  void SetBonus(double bonus) { flags_.SetNumber("T_NowStatus_Bonus", bonus); }
  double Bonus() const { return flags_.GetNumber("T_NowStatus_Bonus"); }
  std::vector<int> Ints(int from, int count) const {
    std::vector<int> out;
    for (int i = from; i < from + count; ++i) out.push_back(fast_.GetInt(i));
    return out;
  }

  script::C_FastVariables fast_;
  FakeScreen screen_;
  game::SandboxMessages messages_{party_, flags_, fast_, screen_};
};

TEST_F(SandboxTest, TheStatusScreenShowsAMembersFlagsAndLearnedSkills) {
  const std::map<std::string, double> values = {
      {"level", 37},    {"nowHP", 5},      {"maxHP", 120},   {"nowMP", 40.7}, {"maxMP", 1234},
      {"bPower", 1200}, {"bDefense", 12},  {"bSpeed", 3},    {"bSplit", 45},  {"bQuickness", 8},
      {"bEnFire", 33},  {"bEnFreeze", 66}, {"nowExp", 1234}, {"Feel", 55}};
  for (const auto& [field, value] : values) flags_.SetNumber(game::StatusFlag(field, 2), value);
  SetList(2, {{kSlash, 0, true}, {kSlash2, 0, false}, {kHeal, 0, true}, {-1, 0, true}, {kFireWard, 0, true}});
  fast_.SetStr(5, "old");
  SetInts({2});
  Send({"STATUS_GETPARAM"});

  EXPECT_EQ(Ints(9, 19), (std::vector<int>{5, 120, 40, 1234, 99, 12, 3, 45, 8, 33, 0, 0, 0, 0, 0, 0, 0, 66, 37}));
  EXPECT_EQ(fast_.GetInt(29), 1234);
  EXPECT_EQ(fast_.GetInt(31), 55);
  // Hit and magic points in three places, the rest in two.
  EXPECT_EQ(screen_.texts[12], W("  5"));
  EXPECT_EQ(screen_.texts[13], W("120"));
  EXPECT_EQ(screen_.texts[14], W(" 40"));
  EXPECT_EQ(screen_.texts[15], W("1234"));
  EXPECT_EQ(screen_.texts[16], W("99"));  // power 1200
  EXPECT_EQ(screen_.texts[18], W(" 3"));
  EXPECT_EQ(screen_.texts[22], W(" 0"));
  EXPECT_EQ(screen_.texts[30], W("37"));
  EXPECT_EQ(screen_.texts[47], W("    1234"));
  // Level 37: the units digit 7 and the tens digit 3 from the first row.
  EXPECT_EQ(screen_.uv[0], (std::array<float, 4>{0.765625f, 0.1875f, 0.109375f, 0.171875f}));
  EXPECT_EQ(screen_.uv[1], (std::array<float, 4>{0.328125f, 0.1875f, 0.109375f, 0.171875f}));
  // The learned skills up to the entry outside the table.
  EXPECT_EQ(fast_.GetInt(30), 2);
  EXPECT_EQ(fast_.GetInt(28), 2);
  EXPECT_EQ(fast_.GetStr(0), "Slash");
  EXPECT_EQ(fast_.GetStr(1), "Heal");
  EXPECT_EQ(fast_.GetStr(5), "");
  EXPECT_EQ(screen_.lines[31].text, "Slash");
  EXPECT_EQ(screen_.lines[31].popup, "A cut." + kMpLabel + W("4"));
  EXPECT_EQ(screen_.lines[32].popup, "Mends." + kMpLabel + kNone);
  EXPECT_EQ(screen_.lines[33].text, "");
  EXPECT_EQ(screen_.lines[33].popup, "");
  EXPECT_EQ(screen_.lines.size(), 16u);
}

TEST_F(SandboxTest, TheStatusScreenOfAnInvalidMemberShowsMember0) {
  struct Case {
    int member;
    double level;
    std::array<float, 2> units, tens;  // u and v of each digit
  } cases[] = {
      {12, 9, {0, 0.359375f}, {0, 0.1875f}},  // 9 starts the second row
      {-3, 80, {0, 0.1875f}, {0.875f, 0.1875f}},
      {0, 99, {0, 0.359375f}, {0, 0.359375f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    flags_.SetNumber("E_S_Ally_level[0]", c.level);
    flags_.SetNumber("E_S_Ally_Feel[0]", 70);
    flags_.SetNumber("E_S_Ally_level[12]", 55);
    SetInts({c.member});
    Send({"STATUS_GETPARAM"});
    EXPECT_EQ(fast_.GetInt(27), c.level);
    EXPECT_EQ(fast_.GetInt(31), 0);  // member 0 shows no affection
    EXPECT_FLOAT_EQ(screen_.uv[0][0], c.units[0]);
    EXPECT_FLOAT_EQ(screen_.uv[0][1], c.units[1]);
    EXPECT_FLOAT_EQ(screen_.uv[1][0], c.tens[0]);
    EXPECT_FLOAT_EQ(screen_.uv[1][1], c.tens[1]);
  }
}

TEST_F(SandboxTest, LearnedSkillPages) {
  // Ten entries, five learned: Slash, Slash III, Heal, Poison Ward, Odd Guard.
  SetList(0, {{kSlash, 0, true},
              {kSlash2, 0, false},
              {kSlash3, 0, true},
              {kHeal, 0, true},
              {kFireWard, 0, false},
              {kPoisonWard, 0, true},
              {kFreezeWard, 0, false},
              {kSlash, 0, false},
              {kOddGuard, 0, true},
              {kSlash2, 0, false}});
  struct Case {
    int perPage, page;
    std::vector<std::string> names;
  } cases[] = {
      {2, 0, {"Slash", "Slash III"}},
      {2, 1, {"Heal", "Poison Ward"}},
      {4, 1, {"Odd Guard", "", "", ""}},
      // Fewer learned entries than the first ordinal: from that position.
      {3, 2, {"Odd Guard", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.perPage << " per page, page " << c.page);
    screen_.lines.clear();
    SetInts({0, c.perPage, c.page});
    Send({"STATUS_DISPLEARNEDSKILLNAME"});
    int taken = 0;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(fast_.GetStr(static_cast<int>(i)), c.names[i]);
      EXPECT_EQ(screen_.lines[31 + static_cast<int>(i)].text, c.names[i]);
      taken += c.names[i].empty() ? 0 : 1;
    }
    EXPECT_EQ(fast_.GetInt(28), taken);
    EXPECT_EQ(screen_.lines.size(), c.names.size());
  }
  EXPECT_EQ(screen_.lines[31].popup, "Guards oddly." + kMpLabel + kNone);
}

TEST_F(SandboxTest, APagePastTheListEndsTheFramesHandling) {
  SetList(0, SkillList(10, {kSlash, 0, true}));
  SetInts({0, 4, 3});  // entries 12 and on of 10
  fast_.SetStr(0, "kept");
  std::deque<std::string> queue = {"STATUS_DISPLEARNEDSKILLNAME", "STATUS_COPY_LEARNSKILL"};
  messages_.HandleQueue(queue);
  EXPECT_TRUE(queue.empty());
  EXPECT_TRUE(messages_.workingList().empty());  // the copy was dropped
  EXPECT_EQ(fast_.GetStr(0), "kept");
  EXPECT_TRUE(screen_.lines.empty());
  // A negative page stops it too.
  SetInts({0, 4, -1});
  EXPECT_FALSE(messages_.Handle("STATUS_DISPLEARNEDSKILLNAME"));
}

TEST_F(SandboxTest, TheGridMarksWhatTheBonusCannotPayAndWhatNeedsTheSkillAbove) {
  SetList(0, {{kSlash, 1, true},
              {kSlash2, 2, false},
              {kSlash3, 3, false},
              {kHeal, 0, false},
              {kFireWard, 0, false},
              {kPoisonWard, 0, false}});
  Send({"STATUS_COPY_LEARNSKILL"});
  SetBonus(2);
  SetInts({0, 1, 2, 0});  // type 1, two columns, page 0
  Send({"STATUS_GETCHARA_LEARNSKILL"});
  // Slash (learned by both), Slash II (the skill above is learned), Slash III
  // (costs 3), then Heal in a column of its own.
  EXPECT_EQ(Ints(0, 6), (std::vector<int>{3, 1, 0, 1, -1, -1}));
  EXPECT_EQ(Ints(6, 6), (std::vector<int>{0, 1, 2, 3, -1, -1}));
  EXPECT_EQ(fast_.GetStr(2), "Slash III");
  EXPECT_EQ(fast_.GetSubStr(3), "Mends.");
  EXPECT_EQ(fast_.GetSubStr(4), "");

  // Enough bonus, but Slash II above it is not learned: still 0.
  SetBonus(10);
  SetInts({0, 1, 2, 0});
  Send({"STATUS_GETCHARA_LEARNSKILL"});
  EXPECT_EQ(fast_.GetInt(2), 0);

  // Resistance skills: Poison Ward costs 3, which a bonus of 2 cannot pay;
  // buying it anyway marks it and leaves the bonus at -1.
  // Each is a column of its own.
  SetBonus(2);
  SetInts({0, 7, 2, 0});
  Send({"STATUS_GETCHARA_LEARNSKILL"});
  EXPECT_EQ(Ints(0, 4), (std::vector<int>{1, -1, -1, 0}));
  SetInts({5, 1});
  Send({"STATUS_LEARNSKILL_SELNO"});
  EXPECT_TRUE(messages_.workingList()[5].learned);
  EXPECT_EQ(Bonus(), -1);
  SetInts({0, 7, 2, 0});
  Send({"STATUS_GETCHARA_LEARNSKILL"});
  EXPECT_EQ(fast_.GetInt(3), 2);  // learned in the working list only
}

TEST_F(SandboxTest, BuyingAndReturningSkills) {
  SetList(0, {{kSlash, 0, false}, {kSlash2, 0, false}, {kSlash3, 0, false}, {kHeal, 0, false}});
  // Nothing to buy from before the list is copied.
  SetInts({0, 1});
  Send({"STATUS_LEARNSKILL_SELNO"});
  EXPECT_FALSE(flags_.FlagExists("T_NowStatus_Bonus"));

  Send({"STATUS_COPY_LEARNSKILL"});
  SetBonus(10.5);
  for (int entry : {0, 1, 2, 0}) {  // buying a learned skill again costs nothing
    SetInts({entry, 1});
    Send({"STATUS_LEARNSKILL_SELNO"});
  }
  EXPECT_EQ(Bonus(), 10 - 1 - 2 - 3);
  for (int entry : {-1, 4}) {  // not entries of the list
    SetInts({entry, 1});
    Send({"STATUS_LEARNSKILL_SELNO"});
  }
  EXPECT_EQ(Bonus(), 4);

  struct Case {
    const char* what;
    int nextOne, nextTwo;
    std::array<bool, 3> learnedAfter;
    double bonusAfter;
  } cases[] = {
      {"one", 0, 0, {false, true, true}, 5},
      {"and the next", 1, 0, {false, false, true}, 7},
      {"and the next two", 1, 1, {false, false, false}, 10},
      {"the one after next without the next", 0, 1, {false, true, false}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Send({"STATUS_RESET_LEARNSKILL"});
    SetBonus(4);
    for (int entry : {0, 1, 2}) {
      SetInts({entry, 1});
      Send({"STATUS_LEARNSKILL_SELNO"});
    }
    SetBonus(4);
    SetInts({0, 0, c.nextOne, c.nextTwo});
    Send({"STATUS_LEARNSKILL_SELNO"});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(messages_.workingList()[i].learned, c.learnedAfter[i]) << i;
    EXPECT_EQ(Bonus(), c.bonusAfter);
  }
}

TEST_F(SandboxTest, CommittingTheWorkingList) {
  SetList(0, {{kSlash, 0, true}, {kFireWard, 0, false}, {kHeal, 0, false}});
  // Never copied: nothing changes, but the resistances are recomputed.
  Member(0).resistances[0] = 99;
  Send({"STATUS_REFLECT_LEARNSKILL"});
  EXPECT_EQ(Member(0).resistances[0], 0);
  EXPECT_FALSE(flags_.FlagExists("E_LearndSkill"));
  EXPECT_FALSE(flags_.FlagExists("E_SKL_Able_Cha0_Learn[0]"));

  Send({"STATUS_COPY_LEARNSKILL"});
  SetBonus(5);
  SetInts({1, 1});
  Send({"STATUS_LEARNSKILL_SELNO"});
  SetInts({0, 0});
  Send({"STATUS_LEARNSKILL_SELNO", "STATUS_REFLECT_LEARNSKILL"});
  EXPECT_EQ(party_.skillList(0), (SkillList{{kSlash, 0, false}, {kFireWard, 0, true}, {kHeal, 0, false}}));
  EXPECT_EQ(Flag("E_LearndSkill"), 1);
  EXPECT_EQ(Flag("E_SKL_Able_Cha0_Learn[0]"), 0);
  EXPECT_EQ(Flag("E_SKL_Able_Cha0_Learn[1]"), 1);
  EXPECT_TRUE(flags_.FlagExists("E_SKL_Able_Cha0_Learn[2]"));
  EXPECT_EQ(Member(0).resistances[0], 33);
  EXPECT_EQ(Flag("E_S_Ally_bEnFire[0]"), 33);

  // A list that changed size since the copy is not committed.
  flags_.EraseFlag("E_LearndSkill");
  SetList(0, {{kSlash, 0, false}});
  Send({"STATUS_REFLECT_LEARNSKILL"});
  EXPECT_FALSE(party_.skillList(0)[0].learned);
}

TEST_F(SandboxTest, TheGridLaysOutColumnsOfOneGroupOnPages) {
  // Type 1 only; Fire Ward (type 7) is passed over. Columns: [Slash, Slash II]
  // [Heal] | [Slash III] [Heal, level below 0] | [Slash, Slash II, Slash III]
  // [Slash] with two columns a page.
  SetList(0, {{kSlash, 0, false},
              {kSlash2, 0, false},
              {kFireWard, 0, false},
              {kHeal, 0, false},
              {kSlash3, 0, false},
              {kHeal, -1, false},
              {kSlash, 0, false},
              {kSlash2, 0, false},
              {kSlash3, 0, false},
              {kSlash, 0, false}});
  Send({"STATUS_COPY_LEARNSKILL"});
  SetBonus(10);
  struct Case {
    int page;
    std::vector<int> states, positions;
    double pagesAfter;
  } cases[] = {
      {0, {1, 0, -1, 1, -1, -1}, {0, 1, -1, 3, -1, -1}, 2},
      {1, {1, -1, -1, -1, -1, -1}, {4, -1, -1, -1, -1, -1}, 1},
      // The top of a column continues the group of the column before.
      {2, {1, 0, 0, 0, -1, -1}, {6, 7, 8, 9, -1, -1}, 0},
      {3, {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    for (int i = 0; i < 20; ++i) fast_.SetInt(i, 77);
    SetInts({0, 1, 2, c.page});
    Send({"STATUS_GETCHARA_LEARNSKILL"});
    EXPECT_EQ(Ints(0, 6), c.states);
    EXPECT_EQ(Ints(6, 6), c.positions);
    EXPECT_EQ(fast_.GetInt(12), 77);
    EXPECT_EQ(fast_.GetDouble(0), c.pagesAfter);
    EXPECT_EQ(fast_.GetDouble(1), c.page);
  }
}

TEST_F(SandboxTest, AGridWiderThanTheFastVariablesWritesWhatFits) {
  SetList(0, {{kSlash, 0, false}, {kHeal, 0, false}});
  Send({"STATUS_COPY_LEARNSKILL"});
  SetBonus(10);
  for (int columns : {80, 2000000000, 0, -5}) {
    SCOPED_TRACE(columns);
    TraceCapture trace;
    for (int i = 0; i < script::C_FastVariables::kSlots; ++i) fast_.SetInt(i, 77);
    SetInts({0, 1, columns, 0});
    Send({"STATUS_GETCHARA_LEARNSKILL"});
    if (columns < 1) {
      EXPECT_EQ(fast_.GetInt(4), 77);  // no grid
    } else {
      // Every slot holds a state (Slash, two empty cells, Heal, empty ones);
      // the positions, from 3 x columns on, had nowhere to go.
      EXPECT_EQ(Ints(0, 5), (std::vector<int>{1, -1, -1, 1, -1}));
      EXPECT_EQ(fast_.GetInt(209), -1);
      EXPECT_EQ(fast_.GetStr(209), "");
    }
    ASSERT_EQ(trace.Lines().size(), 1u);
    EXPECT_NE(trace.Lines()[0].find("learning grid"), std::string::npos);
  }
}

TEST_F(SandboxTest, TheConfigurationExchange) {
  flags_.SetNumber("S_Volume_BGM", 70.6);
  flags_.SetNumber("S_3D_Volume_SE", 55);
  flags_.SetNumber("S_3D_Volume_VOICE", 80);
  flags_.SetString("S_IsSkipEffect", "t");
  screen_.fullScreenPermitted = false;
  screen_.slides = {0.456, 0.559, 0.999};
  // Closed: the slides are not read.
  messages_.UpdateConfigVolumes();
  EXPECT_EQ(screen_.music, 100);

  Send({"GET_CONFDATA"});
  EXPECT_EQ(Ints(0, 6), (std::vector<int>{70, 55, 80, 0, 1, 1}));
  EXPECT_EQ(screen_.music, 70);
  EXPECT_TRUE(screen_.takenSkipEffect);
  EXPECT_EQ(messages_.configMarker(), 0);

  messages_.UpdateConfigVolumes();
  EXPECT_EQ(screen_.music, 45);
  EXPECT_EQ(flags_.GetNumber("S_Volume_BGM"), 45);
  // Effects unchanged at 55; the voices of all twelve characters at 99.
  ASSERT_EQ(screen_.voices.size(), 12u);
  EXPECT_EQ(screen_.voices[11], (std::pair<int, double>{11, 99}));
  EXPECT_EQ(flags_.GetNumber("S_3D_Volume_VOICE"), 99);
  screen_.voices.clear();
  screen_.slides[1] = 0.3;
  messages_.UpdateConfigVolumes();
  ASSERT_EQ(screen_.voices.size(), 10u);  // effects: characters 0 to 9
  EXPECT_EQ(flags_.GetNumber("S_3D_Volume_SE"), 30);

  // Fewer than three slides, or the exchange closed: nothing.
  screen_.voices.clear();
  screen_.slides = {0.1, 0.1};
  messages_.UpdateConfigVolumes();
  screen_.slides = {0.1, 0.1, 0.1};
  Send({"END_CONFDATA"});
  messages_.UpdateConfigVolumes();
  EXPECT_EQ(messages_.configMarker(), -1);
  EXPECT_TRUE(screen_.voices.empty());
  EXPECT_EQ(screen_.music, 45);

  Send({"FULL_SCREEN", "WINDOW_SCREEN", "EFFECT_ON", "EFFECT_OFF", "NO_SUCH_MESSAGE", "full_screen"});
  EXPECT_EQ(screen_.windowModes, (std::vector<bool>{false, true}));
  EXPECT_EQ(screen_.skipEffects, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace serenade::testing
