#pragma once
// Start-up work done ahead on a worker thread while the main thread makes
// the window and the graphics device: the script engine (the Lua host with
// every module's functions, the executor with its settings), the first
// scene's settings and catalogues, and a read through the first script up
// to its first wait, whose pictures are decoded and whose fonts are opened
// with the glyphs of its text made.
//
// The Lua state and the executor are not for two threads at once: the
// worker builds them and the main thread touches them only after joining
// it. The worker runs no command and draws nothing; the program still
// loads everything the ordinary way and only finds part of it done, so a
// script that does something else than what was read ahead loses nothing
// but the work. What was read ahead and not used is dropped once the first
// frame has run. Trace lines the worker writes are held and written where
// the same work would have written them, so the trace reads as before.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/catalogue.h"
#include "render/texture_fact.h"
#include "script/settings_script.h"

namespace serenade::script {
class C_LuaHost;
class LuaApi;
struct LineTable;
}  // namespace serenade::script
namespace serenade::window {
class FontGlyphs;
}

namespace serenade::app {

class ScriptRunner;

// What a script's first lines ask to be drawn with.
struct FirstFrameNeeds {
  struct Font {
    std::string face;  // Shift-JIS, as the script names it
    int size = 20;
    int weight = 400;
    bool operator==(const Font&) const = default;
  };
  std::vector<std::string> pictures;       // each once, in the order named
  std::vector<Font> fonts;                 // each once
  std::vector<std::uint16_t> characters;   // of the text, each once (code-page-932 codes)
};

// At most this many lines are read ahead.
inline constexpr int kReadAheadLines = 200;

// Reads the script's lines from `line` up to the first that waits (a wait
// of any kind, a page break) or leaves the straight path (a jump, a call, a
// return, a condition or a loop): the pictures its commands name (values
// that end in a picture file's extension), the fonts SetFont asks for and
// the characters of its text.
FirstFrameNeeds ReadFirstFrameNeeds(const script::LineTable& table, int line);

struct ReadAhead {
  ReadAhead();
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The script engine, initialised; `engineTrace` holds what building it
  // wrote.
  // The library set the Lua state was made with.
  bool fullLibrary = false;
  std::unique_ptr<script::C_LuaHost> lua;
  std::unique_ptr<script::LuaApi> api;
  std::unique_ptr<ScriptRunner> runner;
  std::vector<std::string> engineTrace;
  // The first scene's settings and catalogues, with what reading each wrote.
  std::optional<script::SceneScriptSettings> sceneSettings;
  std::vector<std::string> settingsTrace;
  std::optional<game::Catalogues> catalogues;
  std::vector<std::string> cataloguesTrace;
  // The first frame's pictures, decoded, and its fonts, open (held until
  // the windows have taken them).
  render::DecodedPictures pictures;
  std::vector<std::shared_ptr<window::FontGlyphs>> fonts;
};

// Does the work of ReadAhead for a run whose first scene starts
// `entryFile` and which holds `heldPictures` from the start; the Lua state
// gets the program's limits (ProgramLuaLimits) with `fullLibrary`, its
// window's events looked at from `eventsThread`. Run on the worker; the
// archive's file layer and the start-up settings must be in place (they
// are read-only from then on).
std::unique_ptr<ReadAhead> DoReadAhead(const std::string& entryFile, const std::vector<std::string>& heldPictures,
                                       bool fullLibrary, std::thread::id eventsThread);

// The worker: starts at construction, joined by Take or the destructor.
class StartupReadAhead {
 public:
  // The first run's read-ahead: the first title's entry file and the
  // pictures the program and its scenes hold from the start. Made on the
  // thread that will own the window; `fullLibrary` as the player asked.
  explicit StartupReadAhead(bool fullLibrary);
  ~StartupReadAhead();
  StartupReadAhead(const StartupReadAhead&) = delete;
  StartupReadAhead& operator=(const StartupReadAhead&) = delete;

  // Waits for the worker and hands its work over (null the second time).
  std::unique_ptr<ReadAhead> Take();

 private:
  std::thread worker_;
  std::unique_ptr<ReadAhead> result_;
};

}  // namespace serenade::app
