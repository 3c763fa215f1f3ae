#pragma once
// Loop points of a piece of music: a small Lua script named after the music
// file plus ".lua" sets the globals LoopStartTime and LoopEndTime (seconds).
#include <string>
#include <string_view>

#include "audio/music_stream.h"

namespace serenade::audio {

// Runs the script in a fresh, bounded Lua state and reads both globals; a
// missing or non-numeric value gives -1. On a script error both are -1 and
// `error` holds Lua's message.
LoopPoints ReadLoopPoints(std::string_view script, std::string_view chunkName, std::string* error);

}  // namespace serenade::audio
