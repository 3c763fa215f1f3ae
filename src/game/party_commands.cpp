// The party's event commands: learning skills and asking about them, and
// the members' affection values. A missing number attribute counts as 0.
#include "game/party.h"
#include "game/party_api.h"
#include "script/command_table.h"
#include "script/flag_store.h"

namespace serenade::game {

void registerCommands(script::CommandTable& table, Party& party) {
  // @[LearnSkill battleChara="0" skillNo="3"]
  table.Add("LearnSkill", [&party](script::CommandArgs& args) {
    party.LearnSkill(args.Int("battleChara", 0), args.Int("skillNo", 0));
    return true;
  });
  // @[GetLearnedSkill battleChara="0" skillNo="3" variant="T_Learned"]: 1 or 0
  table.Add("GetLearnedSkill", [&party](script::CommandArgs& args) {
    const bool learned = party.IsLearned(args.Int("battleChara", 0), args.Int("skillNo", 0));
    if (script::C_FlagStore* flags = args.context().flags) flags->SetNumber(args.String("variant"), learned ? 1 : 0);
    return true;
  });
  table.Add("AddFeel", [](script::CommandArgs& args) {
    if (script::C_FlagStore* flags = args.context().flags)
      AddAffection(*flags, args.Int("chara", 0), args.Number("value", 0));
    return true;
  });
  table.Add("SubFeel", [](script::CommandArgs& args) {
    if (script::C_FlagStore* flags = args.context().flags)
      SubtractAffection(*flags, args.Int("chara", 0), args.Number("value", 0));
    return true;
  });
  // @[CheckFeel most_chara="T_Most" worst_chara="T_Worst" base_value="50"]
  table.Add("CheckFeel", [](script::CommandArgs& args) {
    script::C_FlagStore* flags = args.context().flags;
    if (!flags) return true;
    const AffectionExtremes found = CompareAffection(*flags, args.Number("base_value", -1));
    const std::string most = args.String("most_chara");
    const std::string worst = args.String("worst_chara");
    if (!most.empty()) flags->SetNumber(most, found.most);
    if (!worst.empty()) flags->SetNumber(worst, found.worst);
    return true;
  });
}

}  // namespace serenade::game
