/*
 * Names the executor's script file and line, shown as currentLine + 1, in the player's trace lines
 * until the destructor clears them.
 */
#include "audio/script_context.h"

#include "base/trace.h"
#include "script/event_main.h"

namespace serenade::audio {

ScriptLineContext::ScriptLineContext(C_SoundPlayer& player, const script::C_EventMain* executor) : player_(player) {
  if (executor && !executor->currentFile.empty())
    player_.SetTraceContext(LogText(executor->currentFile) + " line " + std::to_string(executor->currentLine + 1));
}

}  // namespace serenade::audio
