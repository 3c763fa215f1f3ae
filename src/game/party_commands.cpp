// The party's event commands: learning skills and asking about them, and
// the members' affection values. A missing number attribute counts as 0.
#include "game/party.h"
#include "game/party_api.h"
#include "script/command_table.h"
#include "script/flag_store.h"
#include "script/stage_context.h"

namespace serenade::game {
namespace {

// @[LearnSkill battleChara="0" skillNo="3"]
bool LearnSkill(script::CommandArgs& args) {
  if (Party* party = args.stage().party) party->LearnSkill(args.Int("battleChara", 0), args.Int("skillNo", 0));
  return true;
}

// @[GetLearnedSkill battleChara="0" skillNo="3" variant="T_Learned"]: 1 or 0
// into the flag named by variant (its kind by its name).
bool GetLearnedSkill(script::CommandArgs& args) {
  const Party* party = args.stage().party;
  const bool learned = party && party->IsLearned(args.Int("battleChara", 0), args.Int("skillNo", 0));
  if (script::C_FlagStore* flags = args.stage().flags) flags->SetNumber(args.String("variant"), learned ? 1 : 0);
  return true;
}

bool AddFeel(script::CommandArgs& args) {
  if (script::C_FlagStore* flags = args.stage().flags)
    AddAffection(*flags, args.Int("chara", 0), args.Number("value", 0));
  return true;
}

bool SubFeel(script::CommandArgs& args) {
  if (script::C_FlagStore* flags = args.stage().flags)
    SubtractAffection(*flags, args.Int("chara", 0), args.Number("value", 0));
  return true;
}

// @[CheckFeel most_chara="T_Most" worst_chara="T_Worst" base_value="50"]
bool CheckFeel(script::CommandArgs& args) {
  script::C_FlagStore* flags = args.stage().flags;
  if (!flags) return true;
  const AffectionExtremes found = CompareAffection(*flags, args.Number("base_value", -1));
  const std::string most = args.String("most_chara");
  const std::string worst = args.String("worst_chara");
  if (!most.empty()) flags->SetNumber(most, found.most);
  if (!worst.empty()) flags->SetNumber(worst, found.worst);
  return true;
}

}  // namespace

void party::registerCommands(script::CommandTable& table) {
  table.Add("LearnSkill", &LearnSkill);
  table.Add("GetLearnedSkill", &GetLearnedSkill);
  table.Add("AddFeel", &AddFeel);
  table.Add("SubFeel", &SubFeel);
  table.Add("CheckFeel", &CheckFeel);
}

}  // namespace serenade::game
