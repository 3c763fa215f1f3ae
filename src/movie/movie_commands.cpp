// "PlayMovie": starts a movie and ends the frame's run of script lines with
// a short wait that no click cuts; the scene then runs no script until the
// movie is over (app/scene.cpp).
#include <string>

#include "base/trace.h"
#include "movie/movie_player.h"
#include "script/command_table.h"
#include "script/event_main.h"

namespace serenade::movie {
namespace {

using script::CommandArgs;

// The wait after the start, in ms.
constexpr int kWaitAfterStartMs = 10;

std::string ScriptLine(const script::C_EventMain* executor) {
  if (!executor || executor->currentFile.empty()) return std::string();
  return LogText(executor->currentFile) + " line " + std::to_string(executor->currentLine + 1);
}

// @[PlayMovie file="name" cancel="true"]: a movie that cannot be played
// is traced and the script goes on as if it had ended.
bool PlayMovie(CommandArgs& args) {
  const std::string file = args.String("file");
  const bool cancel = args.Bool("cancel", false);
  const std::string where = ScriptLine(args.executor());
  if (C_MoviePlayer* player = args.stage().movie) {
    player->Start(file, cancel, where);
  } else {
    Trace("PlayMovie: no movie player in this scene (%s)", where.c_str());
  }
  if (script::C_EventMain* executor = args.executor()) executor->SetWaitTime(kWaitAfterStartMs, false);
  return true;
}

}  // namespace

void registerCommands(script::CommandTable& table) { table.Add("PlayMovie", &PlayMovie); }

}  // namespace serenade::movie
