#include <string>

#include "audio/script_context.h"
#include "audio/sound_api.h"
#include "audio/sound_player.h"
#include "script/command_table.h"

namespace serenade::audio {
namespace {

using script::CommandArgs;

C_SoundPlayer* Player(const CommandArgs& args) { return args.stage().sound; }

// @[PlayBGM file="..." time="0" volume="100" re_start="true"]. "loop" and
// "cross_fade" are accepted and change nothing: music always loops and
// always switches channel.
bool PlayBGM(CommandArgs& args) {
  C_SoundPlayer* p = Player(args);
  if (!p) return true;
  const std::string file = args.String("file");
  const int time = args.Int("time", 0);
  const double volume = args.Number("volume", 100);
  const bool restart = args.Bool("re_start", false, script::TruthWords::kLowerOnly);
  ScriptLineContext context(*p, args.executor());
  p->PlayMusic(file, time, volume, restart);
  return true;
}

bool StopBGM(CommandArgs& args) {
  if (C_SoundPlayer* p = Player(args)) p->StopMusic(args.Int("time", 0));
  return true;
}

bool PropBGM(CommandArgs& args) {
  if (C_SoundPlayer* p = Player(args)) p->FadeMusic(args.Int("time", 0), args.Number("volume", 100));
  return true;
}

// Writes the current music's name and volume into the flags named by
// variant_file and valiant_volume; no music gives "" and 100.
bool GetPlayingBGMState(CommandArgs& args) {
  const C_SoundPlayer* p = Player(args);
  const bool playing = p && !p->musicName().empty();
  args.WriteResult("variant_file", playing ? std::string_view(p->musicName()) : std::string_view());
  args.WriteResult("valiant_volume", playing ? p->MusicVolume(p->currentChannel()) : 100.0);
  return true;
}

// @[PlaySE file="..." buf="0" volume="100"]. A negative buffer loads and
// plays nothing; loop_count is accepted and changes nothing.
bool PlaySE(CommandArgs& args) {
  C_SoundPlayer* p = Player(args);
  if (!p) return true;
  const std::string file = args.String("file");
  const int buffer = args.Int("buf", 0);
  const double volume = args.Number("volume", 100);
  if (buffer < 0) return true;
  ScriptLineContext context(*p, args.executor());
  // The volume is set before the sound starts, so it never begins at the
  // buffer's previous volume.
  const bool loaded = !file.empty() && p->LoadEffect(buffer, file);
  p->SetEffectVolume(buffer, volume);
  if (loaded) p->PlayEffect(buffer);
  return true;
}

bool StopSE(CommandArgs& args) {
  C_SoundPlayer* p = Player(args);
  if (!p) return true;
  const int buffer = args.Int("buf", 0);
  ScriptLineContext context(*p, args.executor());
  p->StopEffect(buffer);
  return true;
}

bool StopAllSE(CommandArgs& args) {
  if (C_SoundPlayer* p = Player(args)) p->StopAllEffects();
  return true;
}

bool PropSE(CommandArgs& args) {
  C_SoundPlayer* p = Player(args);
  if (!p) return true;
  const int buffer = args.Int("buf", 0);
  const double volume = args.Number("volume", 100);
  ScriptLineContext context(*p, args.executor());
  p->SetEffectVolume(buffer, volume);
  return true;
}

}  // namespace

void registerCommands(script::CommandTable& table) {
  // The attributes each command reads; the sounds a game must hold.
  constexpr script::AttributeKind kSound = script::AttributeKind::kSound;
  table.Add("PlayBGM", &PlayBGM, {{{"file", kSound}, {"time"}, {"volume"}, {"re_start"}}});
  table.Add("StopBGM", &StopBGM, {{{"time"}}});
  table.Add("PropBGM", &PropBGM, {{{"time"}, {"volume"}}});
  table.Add("GetPlayingBGMState", &GetPlayingBGMState, {{{"variant_file"}, {"valiant_volume"}}});
  table.Add("PlaySE", &PlaySE, {{{"file", kSound}, {"buf"}, {"volume"}}});
  table.Add("StopSE", &StopSE, {{{"buf"}}});
  table.Add("StopAllSE", &StopAllSE, {{}});
  table.Add("PropSE", &PropSE, {{{"buf"}, {"volume"}}});
}

}  // namespace serenade::audio
