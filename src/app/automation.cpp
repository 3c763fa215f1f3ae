/*
 * Turns the automation's text into engine input and the engine's state into JSON. ParseInputScript
 * reads one "frame action arguments" line per ScriptedInput, and EventsFor expands each into the
 * platform events a host delivers, scaled to the screen. ParseCapture reads "frame:file" requests,
 * and DumpStateJson gathers flags, scene, windows, history, media and settings into one JSON
 * object. Lower, ParseInt and Words are shared by the parsers.
 */
#include "app/automation.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/game_prog.h"
#include "audio/sound_player.h"
#include "base/json.h"
#include "effects/effect_layer.h"
#include "game/calendar.h"
#include "game/flow_map_view.h"
#include "game/catalogue.h"
#include "game/party.h"
#include "movie/movie_player.h"
#include "picture/scene_pictures.h"
#include "window/message_history.h"
#include "window/dialogs.h"
#include "window/window_set.h"

namespace serenade::app {
namespace {

namespace vk = platform::vk;

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char keeps bytes above 127 within tolower's domain, and only ASCII
  // letters change.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Accepts only text that is wholly a number: "12" gives 12, but "12x" fails because from_chars
// stops before the end, and "" fails at once. A value that overflows int also fails with
// out_of_range.
bool ParseInt(std::string_view text, int* out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, *out);
  return ec == std::errc() && p == end;
}

// Splits on runs of whitespace, so leading, trailing or doubled spaces give no empty words. The
// views point into line, so the caller's text must outlive them.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    const std::size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// The store's maps hand out (name, value) pairs or entries with a key and a
// value, depending on how they are kept; both read the same here.
template <typename E>
auto NameOf(const E& e) -> decltype((e.first)) {
  // The doubled parentheses in decltype make the return type a const reference to the member, so
  // nothing is copied. For a type without first, substitution fails and only the key overload
  // remains.
  return e.first;
}
template <typename E>
auto NameOf(const E& e) -> decltype((e.key)) {
  return e.key;
}
template <typename E>
auto ValueOf(const E& e) -> decltype((e.second)) {
  return e.second;
}
template <typename E>
auto ValueOf(const E& e) -> decltype((e.value)) {
  return e.value;
}

std::string FlagsJson(const script::C_FlagStore& flags, script::FlagKind kind) {
  // One object per kind, sorted by name; a name holds a number or a string,
  // never both.
  std::map<std::string, std::string> entries;
  // The std::map orders the names, and the strings are written second, so one would replace a
  // number of the same name.
  for (const auto& e : flags.numbers(kind)) entries[NameOf(e)] = JsonNumber(ValueOf(e));
  for (const auto& e : flags.strings(kind)) entries[NameOf(e)] = JsonString(ValueOf(e));
  // A comma goes before every entry but the first, giving for example {"a":1,"b":"x"}.
  std::string out = "{";
  bool first = true;
  for (const auto& [name, value] : entries) {
    if (!first) out += ",";
    first = false;
    out += JsonString(name) + ":" + value;
  }
  return out + "}";
}

}  // namespace

// Matching ignores case. The named keys come first, then a single letter or digit relative to kA
// or k0, then "f1" to "f12" and "numpad0" to "numpad9". For example, "F5" becomes "f5" and then
// kF1 + 4. Anything else gives 0, which the parser reports as an unknown key.
int KeyFromName(std::string_view name) {
  const std::string n = Lower(name);
  static const std::map<std::string, int> kNames = {
      {"enter", vk::kReturn}, {"return", vk::kReturn}, {"esc", vk::kEscape}, {"escape", vk::kEscape},
      {"space", vk::kSpace},  {"tab", vk::kTab},       {"backspace", vk::kBack}, {"up", vk::kUp},
      {"down", vk::kDown},    {"left", vk::kLeft},     {"right", vk::kRight}, {"ctrl", vk::kControl},
      {"control", vk::kControl}, {"shift", vk::kShift}, {"alt", vk::kMenu}, {"pageup", vk::kPrior},
      {"pagedown", vk::kNext}, {"home", vk::kHome}, {"end", vk::kEnd}, {"insert", vk::kInsert},
      {"delete", vk::kDelete},
  };
  if (auto it = kNames.find(n); it != kNames.end()) return it->second;
  if (n.size() == 1 && std::isalpha(static_cast<unsigned char>(n[0]))) return vk::kA + (n[0] - 'a');
  if (n.size() == 1 && std::isdigit(static_cast<unsigned char>(n[0]))) return vk::k0 + (n[0] - '0');
  int k = 0;
  // ParseInt rejects trailing text, so "f1x" and "f13" both return 0.
  if (n.size() >= 2 && n[0] == 'f' && ParseInt(std::string_view(n).substr(1), &k) && k >= 1 && k <= 12)
    return vk::kF1 + k - 1;
  // rfind at position 0 is a prefix test.
  if (n.rfind("numpad", 0) == 0 && ParseInt(std::string_view(n).substr(6), &k) && k >= 0 && k <= 9)
    return vk::kNumpad0 + k;
  return 0;
}

// Text after '#' is dropped and blank lines are skipped. The first bad line ends the parse with
// its 1-based number in error. The loop also reads a last line without a newline. For "10 click 5
// 6\n" (13 bytes), the first pass ends at 12 and sets pos to 13; the second finds an empty line at
// the end and breaks.
std::optional<std::vector<ScriptedInput>> ParseInputScript(std::string_view text, std::string* error) {
  std::vector<ScriptedInput> out;
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const auto words = Words(line);
    if (words.empty()) {
      if (end == text.size()) break;
      continue;
    }
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(lineNo) + ": " + why;
      return std::nullopt;
    };
    ScriptedInput in;
    // Frames are counted from 0, so a negative frame is refused.
    if (!ParseInt(words[0], &in.frame) || in.frame < 0) return fail("the frame must be a number of 0 or more");
    if (words.size() < 2) return fail("an action is missing");
    const std::string action = Lower(words[1]);
    // The five pointer actions all take the same X and Y, in the script's own pixels.
    if (action == "click" || action == "rclick" || action == "move" || action == "press" || action == "release") {
      in.kind = action == "click"     ? ScriptedInput::Kind::Click
                : action == "rclick"  ? ScriptedInput::Kind::RightClick
                : action == "press"   ? ScriptedInput::Kind::Press
                : action == "release" ? ScriptedInput::Kind::Release
                                      : ScriptedInput::Kind::Move;
      // Exactly four words are required, so an extra argument is an error and not ignored.
      if (words.size() != 4 || !ParseInt(words[2], &in.x) || !ParseInt(words[3], &in.y))
        return fail(action + " takes X and Y");
    } else if (action == "key") {
      in.kind = ScriptedInput::Kind::Key;
      if (words.size() != 3) return fail("key takes one key name");
      in.key = KeyFromName(words[2]);
      if (!in.key) return fail("unknown key '" + std::string(words[2]) + "'");
    } else if (action == "wheel") {
      in.kind = ScriptedInput::Kind::Wheel;
      if (words.size() != 3 || !ParseInt(words[2], &in.wheel)) return fail("wheel takes a number of steps");
    } else {
      return fail("unknown action '" + std::string(words[1]) + "'");
    }
    out.push_back(in);
    if (end == text.size()) break;
  }
  return out;
}

// Coordinates are multiplied by the screen scale and rounded, so x 100 at scale 1.5 gives 150,
// marked as screen pixels.
std::vector<platform::Event> EventsFor(const ScriptedInput& in, float scale) {
  using platform::EventType;
  platform::Event e;
  e.screenPixels = true;
  e.x = static_cast<int>(std::lround(in.x * scale));
  e.y = static_cast<int>(std::lround(in.y * scale));
  std::vector<platform::Event> out;
  switch (in.kind) {
    // A click moves the pointer first, so the press and release land where the script says.
    case ScriptedInput::Kind::Click:
    case ScriptedInput::Kind::RightClick:
      e.button = in.kind == ScriptedInput::Kind::Click ? platform::kButtonLeft : platform::kButtonRight;
      e.type = EventType::MouseMove;
      out.push_back(e);
      e.type = EventType::ButtonDown;
      out.push_back(e);
      e.type = EventType::ButtonUp;
      out.push_back(e);
      break;
    case ScriptedInput::Kind::Move:
      e.type = EventType::MouseMove;
      out.push_back(e);
      break;
    // Press and release each move first and send one half of a click, so a drag is press at A then
    // release at B.
    case ScriptedInput::Kind::Press:
    case ScriptedInput::Kind::Release:
      e.button = platform::kButtonLeft;
      e.type = EventType::MouseMove;
      out.push_back(e);
      e.type = in.kind == ScriptedInput::Kind::Press ? EventType::ButtonDown : EventType::ButtonUp;
      out.push_back(e);
      break;
    // Key down and up go out in the same frame's batch.
    case ScriptedInput::Kind::Key:
      e.key = in.key;
      e.type = EventType::KeyDown;
      out.push_back(e);
      e.type = EventType::KeyUp;
      out.push_back(e);
      break;
    // The whole step count travels in one wheel event.
    case ScriptedInput::Kind::Wheel:
      e.type = EventType::Wheel;
      e.wheel = in.wheel;
      out.push_back(e);
      break;
  }
  return out;
}

// "120:shot.png" gives frame 120 and file "shot.png". The split is at the first colon, so the file
// name may hold more colons. A missing colon, a negative frame or an empty name gives nullopt.
std::optional<CaptureRequest> ParseCapture(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  CaptureRequest r;
  if (!ParseInt(text.substr(0, colon), &r.frame) || r.frame < 0) return std::nullopt;
  r.file = std::string(text.substr(colon + 1));
  if (r.file.empty()) return std::nullopt;
  return r;
}

// The flags, scene, frameClock, windows, history and system keys are always written. Calendar,
// catalogue, dialogs, layers, flowMap, effect, movie, sound and party appear only when their
// object exists.
std::string DumpStateJson(C_GameProg& program) {
  std::string out = "{\n  \"flags\": ";
  if (ScriptRunner* runner = program.runner()) {
    const script::C_FlagStore& flags = runner->flags();
    out += "{\"event\":" + FlagsJson(flags, script::FlagKind::Event) +
           ",\"system\":" + FlagsJson(flags, script::FlagKind::System) +
           ",\"temp\":" + FlagsJson(flags, script::FlagKind::Temporary) + "}";
    out += ",\n  \"script\": " + runner->DumpJson();
  } else {
    // Without a runner the flag kinds are empty objects and script is null, so readers find the
    // same keys.
    out += "{\"event\":{},\"system\":{},\"temp\":{}},\n  \"script\": null";
  }
  C_BaseScene* scene = program.scene();
  out += ",\n  \"scene\": {\"id\":";
  out += std::to_string(program.currentSceneId());
  out += ",\"kind\":";
  // Without a scene, kind is null and no menu is written.
  out += scene ? JsonString(scene->kindName()) : std::string("null");
  if (scene) out += ",\"menu\":" + scene->DumpMenuJson();
  out += "}";
  out += ",\n  \"frameClock\": {\"totalTime\":" + std::to_string(program.clock().totalTime()) +
         ",\"playTime\":" + std::to_string(program.clock().playTime()) + "}";
  if (game::Calendar* calendar = program.calendar()) out += ",\n  \"calendar\": " + game::DumpCalendarJson(*calendar);
  if (ScriptRunner* runner = program.runner())
    out += ",\n  \"catalogue\": " + game::DumpCataloguesJson(program.shared().catalogues, runner->flags());
  out += ",\n  \"windows\": " + (scene ? scene->stage().windows().DumpJson() : std::string("[]"));
  // The open dialog with its buttons and the number being entered, the
  // settings pages, and every table's cells.
  if (scene) out += ",\n  \"dialogs\": " + scene->stage().windows().dialogs().DumpJson();
  if (scene) out += ",\n  \"layers\": " + scene->stage().pictures().DumpJson();
  if (scene) out += ",\n  \"flowMap\": " + scene->stage().flowMap().DumpJson();
  // The history gets the scene's windows when there is a scene, and null otherwise.
  out += ",\n  \"history\": " + program.history().DumpJson(scene ? &scene->stage().windows() : nullptr);
  if (scene) out += ",\n  \"effect\": " + scene->stage().effect().DumpJson();
  if (const movie::C_MoviePlayer* movie = program.moviePlayer()) out += ",\n  \"movie\": " + movie->DumpJson();
  if (const audio::C_SoundPlayer* sound = program.soundPlayer()) out += ",\n  \"sound\": " + sound->DumpJson();
  if (const game::Party* party = program.party()) out += ",\n  \"party\": " + party->DumpJson();
  // The player's settings in force in the scene, and the read marks the
  // system data will keep.
  out += ",\n  \"system\": {\"settings\":";
  save::C_UserSettings* settings = scene ? scene->userSettings() : nullptr;
  out += settings ? settings->DumpJson() : std::string("null");
  // readMarks is the count held by the program, not the marks themselves.
  out += ",\"readMarks\":" + std::to_string(program.ReadMarkCount()) + ",\"saveFolder\":";
  AppendJsonString(out, program.saveFolder());
  if (const audio::C_SoundPlayer* sound = program.soundPlayer()) {
    // The levels the settings handed to the sound player.
    out += ",\"player\":{\"master\":" + JsonNumber(sound->masterFactor()) +
           ",\"music\":" + JsonNumber(sound->MusicCategory()) +
           ",\"voice\":" + JsonNumber(sound->voiceFactor()) + "}";
  }
  out += "}";
  // The output ends with a newline so a dump file ends as a text line.
  out += "\n}\n";
  return out;
}

}  // namespace serenade::app
