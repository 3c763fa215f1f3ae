/*
 * Builds the engine's start-up work on a worker thread and scans the first script for what its
 * first frame draws. StartupReadAhead's constructor starts a thread that runs DoReadAhead.
 * DoReadAhead builds the Lua host, the function registry and the script runner, then reads the
 * scene settings and catalogues, taking the held trace after each stage. It then translates the
 * first title entry script and passes it to ReadFirstFrameNeeds, opening fonts and making their
 * glyphs before decoding pictures. Take and the destructor join the thread before result_ is read,
 * so only the worker writes it.
 */
#include "app/read_ahead.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "app/game_prog.h"
#include "app/modules.h"
#include "app/scene.h"
#include "app/script_runner.h"
#include "archive/archive.h"
#include "base/sjis.h"
#include "base/trace.h"
#include "script/command_table.h"
#include "script/lua_api.h"
#include "script/lua_host.h"
#include "script/script_loader.h"
#include "window/font_cache.h"

namespace serenade::app {
namespace {

// Bounds on the work: a first frame needs a handful of pictures and fonts.
constexpr std::size_t kMaxPictures = 16;
constexpr std::size_t kMaxFonts = 4;
constexpr std::size_t kMaxCharacters = 512;
// 64 << 20 is 64 MiB of decoded RGBA in total across the first frame's pictures.
constexpr std::size_t kMaxDecodedBytes = 64u << 20;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// "bg.PNG" gives "png" and passes; ".png" (dot at 0) and "a." (empty extension) fail.
bool IsPictureName(std::string_view value) {
  const std::size_t dot = value.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string ext(value.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "png" || ext == "bmp" || ext == "jpg" || ext == "jpeg" || ext == "tga";
}

// Commands after which the script waits, or may go elsewhere.
bool EndsReadAhead(std::string_view command) {
  // "Wait" must open the name, the flow words may appear anywhere in it, and the last list must
  // match the whole name.
  if (StartsWith(command, "Wait")) return true;
  for (std::string_view flow : {"Jump", "Call", "Return", "Menu", "Loop"})
    if (command.find(flow) != std::string_view::npos) return true;
  for (std::string_view stop : {"PageBreak", "If", "ElseIf", "Else", "Endif", "Stop", "End"})
    if (command == stop) return true;
  return false;
}

// "24px" gives 24; "", "abc", " 24", "+24" or an out-of-range number give the fallback, because
// from_chars skips no spaces and takes no plus sign.
int LeadingInt(std::string_view value, int fallback) {
  int v = 0;
  const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  return ec == std::errc() && p != value.data() ? v : fallback;
}

// The characters a text block types: tags ("<n>", "<C>", "<#...>") are not
// text.
void AddCharacters(std::string_view block, std::vector<std::uint16_t>& out) {
  // The marker is stripped first; min keeps remove_prefix in range if the block were shorter than
  // it.
  block.remove_prefix(std::min(block.size(), script::kTextMarker.size()));
  // The call the block was made into closes after the text.
  if (block.size() >= 2 && block.substr(block.size() - 2) == "\")") block.remove_suffix(2);
  // inTag carries across characters. It is set before the test and cleared after it, so '<' and
  // '>' are dropped with what lies between: "a<n>b" adds 'a' and 'b'.
  bool inTag = false;
  sjis::ForEachChar(block, [&](std::size_t pos, std::size_t len) {
    // Returning false ends the walk; the cap counts every block's characters, since all share
    // `out`.
    if (out.size() >= kMaxCharacters) return false;
    const auto c = static_cast<unsigned char>(block[pos]);
    if (len == 1) {
      if (c == '<') inTag = true;
      // Control bytes, quote, backslash and DEL are not typed text.
      const bool text = !inTag && c >= 0x20 && c != '"' && c != '\\' && c != 0x7F;
      if (c == '>') inTag = false;
      if (!text) return true;
    } else if (inTag) {
      return true;
    }
    // A two-byte character packs its lead byte high and its trail byte low: 0x82 0xA0 becomes
    // 0x82A0.
    const std::uint16_t code =
        len == 2 ? static_cast<std::uint16_t>(c << 8 | static_cast<unsigned char>(block[pos + 1])) : c;
    // The linear search stays cheap because `out` never passes 512 entries.
    if (std::find(out.begin(), out.end(), code) == out.end()) out.push_back(code);
    return true;
  });
}

}  // namespace

FirstFrameNeeds ReadFirstFrameNeeds(const script::LineTable& table, int line) {
  FirstFrameNeeds needs;
  const auto& lines = table.scriptLines;
  const int end = std::min(static_cast<int>(lines.size()), std::max(line, 0) + kReadAheadLines);
  for (int i = std::max(line, 0); i < end; ++i) {
    const std::string& text = lines[static_cast<std::size_t>(i)];
    if (text.empty() || text.front() == '*' || text.front() == '!') continue;
    if (text == "ScEnd()") break;
    if (StartsWith(text, script::kTextMarker)) {
      AddCharacters(text, needs.characters);
      continue;
    }
    if (!StartsWith(text, "@[")) continue;  // a Lua line: what it does is not known ahead
    const script::CommandTokens tokens = script::SplitCommandLine(text);
    if (tokens.empty()) continue;
    // The stop is tested before the attributes, so a stopping command's pictures are not taken.
    if (EndsReadAhead(tokens[0])) break;
    const bool setFont = tokens[0] == "SetFont";
    FirstFrameNeeds::Font font;
    bool labelFont = false;
    for (std::size_t t = 1; t < tokens.size(); ++t) {
      // Every attribute of every command is tested as a picture; at most 16 are kept, repeats
      // dropped.
      const script::Attribute a = script::ParseAttribute(tokens[t], '=', true, script::ValueContext{});
      if (IsPictureName(a.value) && needs.pictures.size() < kMaxPictures &&
          std::find(needs.pictures.begin(), needs.pictures.end(), a.value) == needs.pictures.end())
        needs.pictures.push_back(a.value);
      if (!setFont) continue;
      if (a.name == "fontname") font.face = a.value;
      // The fallbacks 20 and 400 equal Font's defaults, so a bad value leaves the font as if
      // unset.
      if (a.name == "size") font.size = LeadingInt(a.value, 20);
      if (a.name == "bold") font.weight = LeadingInt(a.value, 400);
      // A font of type DEF is not kept.
      if (a.name == "type" && a.value == "DEF") labelFont = true;
    }
    // Text labels make their glyphs elsewhere; windows open theirs here.
    if (setFont && !labelFont && needs.fonts.size() < kMaxFonts &&
        std::find(needs.fonts.begin(), needs.fonts.end(), font) == needs.fonts.end())
      needs.fonts.push_back(font);
  }
  return needs;
}

ReadAhead::ReadAhead() = default;
ReadAhead::~ReadAhead() = default;

std::unique_ptr<ReadAhead> DoReadAhead(const std::string& entryFile, const std::vector<std::string>& heldPictures,
                                       bool fullLibrary, std::thread::id eventsThread) {
  auto ahead = std::make_unique<ReadAhead>();
  // Each Take collects the trace written since the previous one, so each stage's lines land in
  // their own field.
  TraceHold hold;
  // The script engine, as the program's initialisation builds it (the
  // program gives the executor its frame clock when it takes it over).
  ahead->fullLibrary = fullLibrary;
  ahead->lua = std::make_unique<script::C_LuaHost>(ProgramLuaLimits(fullLibrary, eventsThread));
  ahead->api = std::make_unique<script::LuaApi>();
  RegisterAllLuaFunctions(*ahead->api);
  ahead->api->RegisterScriptFunctions(ahead->lua->mainState());
  ahead->runner = MakeScriptRunner(ahead->lua.get());
  ahead->runner->Initialise();
  ahead->engineTrace = hold.Take();
  // The first scene's settings, then its catalogues.
  ahead->sceneSettings = script::ReadSceneScriptSettings();
  ahead->settingsTrace = hold.Take();
  ahead->catalogues = game::LoadCatalogues();
  ahead->cataloguesTrace = hold.Take();

  // The first frame. Whatever fails here is left for the ordinary load to
  // find and report, so nothing of it is traced.
  const archive::C_Archive* files = archive::FileLayer();
  // Without a file layer the engine, settings and catalogues are still handed over, with no
  // pictures or fonts.
  if (!files) return ahead;
  std::vector<std::string> pictures = heldPictures;
  FirstFrameNeeds needs;
  // A script over the buffer size or failing translation leaves `needs` empty; the held pictures
  // are still decoded.
  if (auto data = files->ReadFile(entryFile); data && data->size() <= script::kScriptBufferSize) {
    script::LineTable table;
    if (script::TranslateEventScript(data->view(), table).ok()) needs = ReadFirstFrameNeeds(table, 0);
  }
  // Held pictures come first, then the script's in the order named, each once.
  for (const std::string& name : needs.pictures)
    if (std::find(pictures.begin(), pictures.end(), name) == pictures.end()) pictures.push_back(name);
  // Fonts first: opening the first face starts the font configuration,
  // which costs more than a picture.
  for (const FirstFrameNeeds::Font& f : needs.fonts) {
    auto font = window::OpenFontAhead(f.face, f.size, f.weight);
    if (!font) continue;
    // Glyph is called once per character on each opened font; its result is not kept.
    for (std::uint16_t code : needs.characters) font->Glyph(code);
    ahead->fonts.push_back(std::move(font));
  }
  std::size_t decoded = 0;
  for (const std::string& name : pictures) {
    if (!files->Exists(name)) continue;
    platform::gfx::Image image;
    if (!render::DecodeGamePicture(name, &image)) continue;
    decoded += image.rgba.size();
    // The picture that takes the total past the bound is not added, and none after it; earlier
    // ones stay.
    if (decoded > kMaxDecodedBytes) break;
    ahead->pictures.Add(name, std::move(image));
  }
  // This last Take drops the first frame's trace lines.
  hold.Take();
  return ahead;
}

StartupReadAhead::StartupReadAhead(bool fullLibrary) {
  // The shared pictures plus the scene frame picture, matching what scenes hold at start.
  std::vector<std::string> held(std::begin(kSharedPictures), std::end(kSharedPictures));
  held.emplace_back(kSceneFramePicture);
  // The events thread's id is read here, on the constructing thread; inside the lambda it would be
  // the worker's. The lambda keeps `this`, which stays valid because the destructor joins first.
  worker_ = std::thread([this, held = std::move(held), fullLibrary, eventsThread = std::this_thread::get_id()] {
    result_ = DoReadAhead(kFirstTitleEntryFile, held, fullLibrary, eventsThread);
  });
}

StartupReadAhead::~StartupReadAhead() {
  if (worker_.joinable()) worker_.join();
}

// A second call finds the thread joined and result_ already moved out, so it returns null.
std::unique_ptr<ReadAhead> StartupReadAhead::Take() {
  if (worker_.joinable()) worker_.join();
  return std::move(result_);
}

}  // namespace serenade::app
