#pragma once
// A small party for the game module's tests: a skill table read from a Lua
// fixture, a host whose random numbers are scripted (or drawn from a seeded
// generator), and member settings files served from a scratch game folder.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "game/party.h"
#include "script/flag_store.h"
#include "script/host_test_support.h"
#include "script/settings_script.h"

namespace serenade::testing {

// name, group, type, second, two floats, learning cost, magic-point cost,
// two floats, three bytes, effect code
inline const char kSkillFixture[] = R"(
g_SkillState = {
  "Fire Ward",   1, 7, 0, 0, 0, 2, 0,  0, 0, 0, 0, 0, 101,
  "Poison Ward", 2, 7, 0, 0, 0, 3, 0,  0, 0, 0, 0, 0, 123,
  "Slash",       3, 1, 0, 0, 0, 1, 4,  0, 0, 0, 0, 0, 0,
  "Slash II",    3, 1, 0, 0, 0, 2, 6,  0, 0, 0, 0, 0, 0,
  "Slash III",   3, 1, 0, 0, 0, 3, 12, 0, 0, 0, 0, 0, 0,
  "Heal",        4, 1, 0, 0, 0, 2, 0,  0, 0, 0, 0, 0, 0,
  "Freeze Ward", 5, 7, 0, 0, 0, 1, 0,  0, 0, 0, 0, 0, 183,
  "Odd Guard",   6, 2, 0, 0, 0, 1, 0,  0, 0, 0, 0, 0, 123,
}
g_SkillText = { "Wards off fire.", "Wards off poison.", "A cut.", "Two cuts.", "Three cuts.", "Mends.",
                "Wards off cold.", "Guards oddly." }
)";
enum FixtureSkill { kFireWard, kPoisonWard, kSlash, kSlash2, kSlash3, kHeal, kFreezeWard, kOddGuard };

// Random numbers in a given order (then 0), or from a seeded generator of
// the classic kind when none are given.
class FakePartyHost : public game::PartyHost {
 public:
  int Random() override {
    ++draws;
    if (!scripted.empty()) {
      const int r = scripted.front();
      scripted.pop_front();
      return r;
    }
    if (!seeded) return 0;
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
  std::string MemberFileName(int member) override {
    const auto it = files.find(member);
    return it == files.end() ? std::string() : it->second;
  }
  void Seed(std::uint32_t seed) {
    seeded = true;
    state = seed;
  }

  std::deque<int> scripted;
  std::map<int, std::string> files;
  bool seeded = false;
  std::uint32_t state = 1;
  int draws = 0;
};

// Reads the skill fixture into a table.
inline void LoadFixtureSkills(game::SkillTable& table, const char* source = kSkillFixture) {
  script::C_SettingsState state;
  ASSERT_EQ(luaL_dostring(state.state(), source), 0) << lua_tostring(state.state(), -1);
  table.ReadFrom(state.state(), state.state());
}

class PartyTest : public ::testing::Test {
 protected:
  PartyTest() { LoadFixtureSkills(party_.skills()); }

  // Creates the tables without settings files (every member new).
  void Create() { party_.Initialise(false, false); }
  game::StatusRecord& Member(int m) { return *party_.status(m); }
  void SetList(int member, game::SkillList list) { *party_.mutableSkillList(member) = std::move(list); }
  double Flag(const std::string& name) const { return flags_.GetNumber(name); }

  script::C_FlagStore flags_;
  FakePartyHost host_;
  game::Party party_{flags_, host_};
};

}  // namespace serenade::testing
