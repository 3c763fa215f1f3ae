#pragma once
// The headless automation: a scripted input file, frame captures and the
// state dump, for tests, benchmarks and authors' regression runs.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/events.h"

namespace serenade::app {

class C_GameProg;

// One line of an input file: "FRAME click X Y", "FRAME rclick X Y",
// "FRAME move X Y", "FRAME press X Y", "FRAME release X Y", "FRAME key
// NAME", "FRAME wheel N". A press holds the left button down until its
// release, so that the moves between them drag. Positions are pixels of
// the 1280 x 720 design screen from its top-left corner.
struct ScriptedInput {
  enum class Kind { Click, RightClick, Move, Press, Release, Key, Wheel };
  int frame = 0;
  Kind kind = Kind::Click;
  int x = 0, y = 0;  // design pixels
  int key = 0;       // virtual-key code
  int wheel = 0;
};

// Parses an input file ("#" starts a comment). nullopt with `error`
// ("line N: ...") on the first bad line.
std::optional<std::vector<ScriptedInput>> ParseInputScript(std::string_view text, std::string* error);

// The virtual-key code of a key name ("Enter", "Esc", "Space", "A", "F5",
// "Up", "Ctrl", ...), case-insensitive; 0 when unknown.
int KeyFromName(std::string_view name);

// The host events one scripted input becomes, in back-buffer pixels of a
// screen of the given scale.
std::vector<platform::Event> EventsFor(const ScriptedInput& input, float screenScale);

// "FRAME:FILE.png".
struct CaptureRequest {
  int frame = 0;
  std::string file;
};
std::optional<CaptureRequest> ParseCapture(std::string_view text);

// The dump written at exit: flags, script, sound, all strings UTF-8.
std::string DumpStateJson(C_GameProg& program);

}  // namespace serenade::app
