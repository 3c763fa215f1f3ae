// serenade-lint's checks: the game's files are listed and read through the
// engine's file layer, scripts translated by the engine's loader, command
// lines split and looked up in the command table every module fills, Lua
// compiled by the engine's chunk loader, dialogue measured against the
// default message font.
#include "tools/serenade-lint/lint.h"

#include <lua.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "app/command_line.h"
#include "app/modules.h"
#include "app/startup.h"
#include "archive/archive.h"
#include "base/json.h"
#include "base/sjis.h"
#include "platform/debug_output.h"
#include "platform/file.h"
#include "platform/font_face.h"
#include "platform/text_codec.h"
#include "script/command_table.h"
#include "script/event_main.h"
#include "script/lua_host.h"
#include "script/script_loader.h"
#include "script/value_eval.h"
#include "window/font_cache.h"

namespace serenade::lint {

namespace {

using script::AttributeKind;

// Every file name and message stored in a Finding passes through here, because Finding holds UTF-8
// while the engine's names and script text are Shift-JIS.
std::string Utf8(std::string_view sjis) { return platform::Cp932ToUtf8Lossy(sjis); }

// Only the name's ASCII capitals are lowered, so the suffix must be given in lower case; for
// example "MAIN.EVT" matches ".evt", and a name shorter than the suffix never matches.
bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = name[name.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// The physical line (1-based) of each logical line: every physical line
// keeps one entry except those that begin with "/", which the loader drops.
std::vector<int> PhysicalLineNumbers(std::string_view content, std::size_t logicalCount) {
  std::vector<int> numbers;
  numbers.reserve(logicalCount);
  int physical = 0;
  std::size_t pos = 0;
  // Stops once `logicalCount` entries exist or the content runs out, so a file with more physical
  // lines than logical ones is not walked to its end.
  while (pos < content.size() && numbers.size() < logicalCount) {
    const std::size_t end = content.find('\n', pos);
    ++physical;
    // An empty physical line still counts, since its first byte is '\n'; for "x\n/c\ny" with two
    // logical lines the result is {1, 3}.
    if (content[pos] != '/') numbers.push_back(physical);
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  while (numbers.size() < logicalCount) numbers.push_back(physical);
  return numbers;
}

// The label text a target names, as FindLabel looks it up.
std::string LabelLine(std::string_view label) {
  std::string line;
  if (label.empty() || label.front() != '*') line.push_back('*');
  line.append(label);
  return line;
}

// Whether the engine uses an attribute's text as it is written: a value it
// would compute (flag references, LVAR, arithmetic) is not checked.
bool IsLiteral(std::string_view value) {
  // Evaluated with an empty context: any text the evaluator would change counts as computed and is
  // left unchecked.
  return script::EvaluateValue(value, script::ValueContext{}) == value;
}

bool IsScriptFile(AttributeKind kind) {
  return kind == AttributeKind::kScriptFile || kind == AttributeKind::kTestedScriptFile;
}

// Per-script state filled by Translate and read by CheckScript and by the label checks of commands
// in other scripts; `physical` maps logical line index to physical line, `labels` holds whole
// label lines including the '*', and `read` stays false when the file could not be read.
struct Script {
  std::string name;  // Shift-JIS
  script::LineTable table;
  std::vector<int> physical;
  std::unordered_set<std::string> labels;
  script::TranslateResult result;
  bool read = false;
};

// One pass over the whole game: Run gathers the file names, translates every event script, then
// checks each one, then compiles the Lua files, writing every finding into the shared Report.
class Linter {
 public:
  // One Lua state serves every compile of the run; the references passed in must outlive the
  // Linter, and `font` may be null to skip the dialogue check.
  Linter(const archive::C_Archive& files, const script::CommandTable& commands, platform::fonts::FontFace* font,
         Report& report)
      : files_(files), commands_(commands), font_(font), report_(report), lua_(luaL_newstate()) {}
  ~Linter() {
    if (lua_) lua_close(lua_);
  }

  void Run() {
    // Sets, so a name listed both in a package and as a loose file is checked once, and in sorted
    // order.
    std::set<std::string> evt, lua;
    auto offer = [&](std::string_view name) {
      if (EndsWithNoCase(name, ".evt")) evt.emplace(name);
      else if (EndsWithNoCase(name, ".lua")) lua.emplace(name);
    };
    files_.directory().ForEach([&](std::string_view key, const archive::EntryLocation&) { offer(key); });
    for (const auto& [name, file] : files_.looseIndex().files()) offer(name);

    // Every script is translated before any is checked, because a command's label check looks into
    // the target script's labels in scripts_.
    for (const std::string& name : evt) Translate(name);
    for (auto& [name, script] : scripts_) CheckScript(script);
    for (const std::string& name : lua) CompileLuaFile(name);
    report_.scripts = evt.size();
    report_.luaFiles = lua.size();
    std::stable_sort(report_.findings.begin(), report_.findings.end(), [](const Finding& a, const Finding& b) {
      return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
  }

 private:
  void Add(const Script& script, int line, FindingKind kind, std::string message) {
    report_.findings.push_back({Utf8(script.name), line, kind, std::move(message)});
  }
  // Returns 0, meaning the whole file, when the index lies past the mapped lines, as for a script
  // whose line table was never mapped.
  int LineOf(const Script& script, std::size_t logical) const {
    return logical < script.physical.size() ? script.physical[logical] : 0;
  }

  void Translate(const std::string& name) {
    // The entry is made even when reading fails, so commands naming this script find it and see it
    // as not runnable rather than as missing.
    Script& script = scripts_[name];
    script.name = name;
    std::optional<ByteBuffer> data = files_.ReadFile(name);
    if (!data) {
      Add(script, 0, FindingKind::kUnreadable, "the file cannot be read");
      return;
    }
    script.read = true;
    const std::string_view content = data->view();
    if (content.size() > script::kScriptBufferSize) {
      Add(script, 0, FindingKind::kFileTooLarge,
          std::to_string(content.size()) + " bytes, more than the " + std::to_string(script::kScriptBufferSize) +
              " a script may have; the engine does not run it");
      // Recorded as the translation's error, so CheckScript and other scripts' label checks skip
      // this file like one the loader refused.
      script.result.error = script::TranslateError::kFileTooLarge;
      return;
    }
    script.result = script::TranslateEventScript(content, script.table);
    // Only this translation error is reported here, and for it no physical line numbers are
    // mapped.
    if (script.result.error == script::TranslateError::kLineTooLong) {
      Add(script, script.result.physicalLine, FindingKind::kLineTooLong,
          "the line is longer than " + std::to_string(script::kMaxPhysicalLineBytes) +
              " bytes; the engine does not run the file");
      return;
    }
    // When the result records a NUL line, only the bytes before the first NUL are counted for line
    // numbers.
    const std::size_t stop = script.result.nulLine > 0 ? content.find('\0') : content.size();
    script.physical = PhysicalLineNumbers(content.substr(0, stop), script.table.scriptLines.size());
    // Every logical line starting with '*' is a label, kept whole for LabelLine lookups.
    for (const std::string& line : script.table.scriptLines)
      if (!line.empty() && line.front() == '*') script.labels.insert(line);
  }

  void CheckScript(const Script& script) {
    // Unread or refused scripts were already reported in Translate and are not checked further.
    if (!script.read || !script.result.ok()) return;
    struct Open {
      bool loop;
      int line;
    };
    // Stack of open If and Loop blocks with the physical line each was opened on, kept by Balance.
    std::vector<Open> blocks;
    const auto& lines = script.table.scriptLines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      // Labels, '!' lines and "ScEnd()" are skipped; "@[" lines are commands, text-marker lines
      // dialogue, and every other line is compiled as Lua.
      if (line.empty() || line.front() == '*' || line.front() == '!' || line == "ScEnd()") continue;
      const int at = LineOf(script, i);
      if (line.compare(0, 2, "@[") == 0) {
        CheckCommand(script, line, at, blocks);
      } else if (line.compare(0, script::kTextMarker.size(), script::kTextMarker) == 0) {
        CheckDialogue(script, line, at);
      } else {
        CompileLine(script, line, at);
      }
    }
    // Blocks still open at the end of the file are reported at the line that opened them.
    for (const Open& open : blocks)
      Add(script, open.line, FindingKind::kUnbalancedBlock,
          open.loop ? "Loop without EndLoop" : "If without Endif");
  }

  template <typename Blocks>
  void CheckCommand(const Script& script, const std::string& line, int at, Blocks& blocks) {
    const script::CommandTokens tokens = script::SplitCommandLine(line);
    if (tokens.empty()) return;
    const std::string& name = tokens[0];
    // An unknown command gets no block or attribute checks.
    if (!commands_.Contains(name)) {
      Add(script, at, FindingKind::kUnknownCommand, "unknown command " + Utf8(name));
      return;
    }
    Balance(script, name, at, blocks);
    // A command with no declared attributes is checked by name only.
    const script::CommandAttributes* declared = commands_.Attributes(name);
    if (!declared) return;

    // Last one wins, as the handlers read them.
    std::map<std::string, std::pair<AttributeKind, std::string>> named;
    // A token without '=' yields the whole token as the attribute name and an empty value; plain
    // attributes are not kept.
    for (std::size_t t = 1; t < tokens.size(); ++t) {
      const std::string& token = tokens[t];
      const std::size_t eq = token.find('=');
      std::string attribute = token.substr(0, eq);
      const script::AttributeSpec* spec = declared->Find(attribute);
      // Unknown attributes are reported only when the command's declared list is complete.
      if (!spec && declared->complete && !attribute.empty())
        Add(script, at, FindingKind::kUnknownAttribute,
            Utf8(name) + " has no attribute " + Utf8(attribute) + "; the engine ignores it");
      if (spec && spec->kind != AttributeKind::kPlain)
        named[std::move(attribute)] = {spec->kind, eq == std::string::npos ? std::string() : token.substr(eq + 1)};
    }
    // A script target: the file named (none: the current one), then its labels.
    const Script* target = &script;
    // The map is walked in attribute-name order, so when several script-file attributes are
    // present the one sorting last decides the target; a computed one clears it, but a later
    // literal one can set it again.
    for (const auto& [attribute, kindValue] : named) {
      const auto& [kind, value] = kindValue;
      // An empty value names nothing and is skipped.
      if (value.empty()) continue;
      if (!IsLiteral(value)) {
        // Computed pictures and sounds are simply not checked; a computed script file also turns
        // the label check off.
        if (IsScriptFile(kind)) target = nullptr;  // computed: its labels cannot be known
        continue;
      }
      if (kind == AttributeKind::kPicture && !files_.Exists(value))
        Add(script, at, FindingKind::kMissingPicture, "the picture " + Utf8(value) + " is not in the game");
      if (kind == AttributeKind::kSound && !files_.Exists(value))
        Add(script, at, FindingKind::kMissingSound, "the sound " + Utf8(value) + " is not in the game");
      if (!IsScriptFile(kind)) continue;
      // Only kScriptFile values are reported as missing; kTestedScriptFile values are never
      // reported as missing but still decide the label target.
      const bool mustExist = kind == AttributeKind::kScriptFile;
      // Labels are not checked against a Lua file, since the target is cleared here.
      if (EndsWithNoCase(value, ".lua")) {  // a Lua program: the label names one of its functions
        if (mustExist && !files_.Exists(value))
          Add(script, at, FindingKind::kMissingScript, Utf8(name) + ": the script " + Utf8(value) + " is not in the game");
        target = nullptr;
        continue;
      }
      // scripts_ is keyed by the exact listed name, so a value spelled another way or naming a
      // non-event file falls back to the file layer's Exists check and turns the label check off.
      const auto it = scripts_.find(value);
      if (it == scripts_.end()) {
        if (mustExist && !files_.Exists(value))
          Add(script, at, FindingKind::kMissingScript, Utf8(name) + ": the script " + Utf8(value) + " is not in the game");
        target = nullptr;
        continue;
      }
      // A file the engine refuses is reported with that file.
      target = it->second.read && it->second.result.ok() ? &it->second : nullptr;
    }
    // With no known target (computed, Lua, missing or refused script) no label is checked.
    if (!target) return;
    for (const auto& [attribute, kindValue] : named) {
      const auto& [kind, value] = kindValue;
      // Only literal, non-empty label values are looked up, in the target's label set through
      // LabelLine.
      if (kind != AttributeKind::kLabel || value.empty() || !IsLiteral(value)) continue;
      if (!target->labels.count(LabelLine(value)))
        Add(script, at, FindingKind::kMissingLabel,
            Utf8(name) + ": the label " + Utf8(value) + " is not in " + Utf8(target->name));
    }
  }

  // If and Loop push a block; ElseIf and Else need an open If on top but leave it; Endif pops an
  // If and EndLoop pops a Loop.
  template <typename Blocks>
  void Balance(const Script& script, const std::string& name, int at, Blocks& blocks) {
    const bool isIf = name == "If", isLoop = name == "Loop";
    if (isIf || isLoop) {
      blocks.push_back({isLoop, at});
      return;
    }
    const bool inIf = name == "ElseIf" || name == "Else", endIf = name == "Endif", endLoop = name == "EndLoop";
    if (!inIf && !endIf && !endLoop) return;
    const bool wantLoop = endLoop;
    // The wrong kind on top, or nothing open, is a fault.
    if (blocks.empty() || blocks.back().loop != wantLoop) {
      // Crossed blocks (an EndLoop inside an If opened after the Loop) are
      // one fault: the block it closes is taken off, so it is not also
      // reported as never closed.
      auto open = std::find_if(blocks.rbegin(), blocks.rend(), [&](const auto& b) { return b.loop == wantLoop; });
      std::string message = name + (wantLoop ? " without an open Loop" : " without an open If");
      if (open != blocks.rend()) {
        message = name + " closes the " + (wantLoop ? "Loop" : "If") + " of line " + std::to_string(open->line) +
                  " across the " + (blocks.back().loop ? "Loop" : "If") + " of line " +
                  std::to_string(blocks.back().line);
        // `std::next(open).base()` is the forward iterator to the element the reverse iterator
        // `open` refers to; ElseIf and Else remove nothing.
        if (!inIf) blocks.erase(std::next(open).base());
      }
      Add(script, at, FindingKind::kUnbalancedBlock, message);
      return;
    }
    if (!inIf) blocks.pop_back();
  }

  void CheckDialogue(const Script& script, const std::string& line, int at) {
    // Without a font the check is skipped; the report then carries fontChecked false.
    if (!font_) return;
    std::string_view body(line);
    body.remove_prefix(script::kTextMarker.size());
    // Strips a closing `")` from the end before unescaping.
    if (body.size() >= 2 && body.substr(body.size() - 2) == "\")") body.remove_suffix(2);
    const std::string text = script::UnescapeDialogue(body);
    std::string missing;
    // Walked one Shift-JIS character at a time so that a trail byte is never taken for a lead byte
    // or a '<'.
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t len = sjis::CharLength(text, pos);
      const auto lead = static_cast<unsigned char>(text[pos]);
      if (len == 1 && lead == '<') {  // a tag: not shown as text
        const std::size_t close = sjis::Find(text, ">", pos + 1);
        // An unclosed tag ends the scan, so characters after it are not checked.
        if (close == std::string::npos) break;
        pos = close + 1;
        continue;
      }
      // A two-byte character becomes lead << 8 | trail, so bytes 0x82 0xA0 give 0x82A0; a single
      // byte is its own code.
      const std::uint16_t code =
          len == 2 ? static_cast<std::uint16_t>(lead << 8 | static_cast<unsigned char>(text[pos + 1])) : lead;
      // Codes below 0x20 are control characters and are never looked up; missing characters are
      // joined with single spaces.
      if (code >= 0x20 && !Shown(code)) missing += (missing.empty() ? "" : " ") + DescribeCharacter(text.substr(pos, len));
      pos += len;
    }
    if (!missing.empty())
      Add(script, at, FindingKind::kUnshownCharacter, "the default font cannot show " + missing);
  }

  // Cache over all 65536 codes: 0 not yet asked, 1 has a glyph, -1 lacks one, so HasGlyph is
  // called at most once per code per run.
  bool Shown(std::uint16_t code) {
    std::int8_t& known = shown_[code];
    if (known == 0) known = font_->HasGlyph(code) ? 1 : -1;
    return known > 0;
  }

  // For example two bytes 0x82 0xA0 give "0x82A0", shown with the converted character in front
  // unless the conversion comes out empty or as "?".
  static std::string DescribeCharacter(std::string_view bytes) {
    char hex[16];
    if (bytes.size() == 2) {
      std::snprintf(hex, sizeof hex, "0x%02X%02X", static_cast<unsigned char>(bytes[0]),
                    static_cast<unsigned char>(bytes[1]));
    } else {
      std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(bytes[0]));
    }
    const std::string shown = Utf8(bytes);
    return shown.empty() || shown == "?" ? std::string(hex) : shown + " (" + hex + ")";
  }

  void CompileLine(const Script& script, const std::string& line, int at) {
    // The stack height is saved so that whatever the load leaves, compiled chunk or error message,
    // is dropped again at the end.
    const int top = lua_gettop(lua_);
    // The chunk name "=line" makes error messages begin "line:1:", which is cut off so the message
    // reads alone.
    if (script::LoadGameChunk(lua_, line, "=line") != 0) {
      const char* message = lua_tostring(lua_, -1);
      std::string text = message ? message : "";
      if (text.compare(0, 7, "line:1:") == 0) text.erase(0, 7);
      while (!text.empty() && text.front() == ' ') text.erase(0, 1);
      Add(script, at, FindingKind::kLuaLine, "the Lua line does not compile: " + Utf8(text));
    }
    lua_settop(lua_, top);
  }

  void CompileLuaFile(const std::string& name) {
    std::optional<ByteBuffer> data = files_.ReadFile(name);
    // Prepared as a whole-file finding; the line is filled in only when the compiler message
    // carries one.
    Finding finding{Utf8(name), 0, FindingKind::kLuaFile, {}};
    if (!data) {
      finding.kind = FindingKind::kUnreadable;
      finding.message = "the file cannot be read";
      report_.findings.push_back(std::move(finding));
      return;
    }
    const int top = lua_gettop(lua_);
    const std::string chunk = "=" + name;
    if (script::LoadGameChunk(lua_, data->view(), chunk.c_str()) != 0) {
      const char* message = lua_tostring(lua_, -1);
      std::string text = message ? message : "";
      // "name:LINE: message"
      if (text.compare(0, name.size() + 1, name + ":") == 0) {
        std::size_t pos = name.size() + 1, digits = pos;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
        if (digits > pos && digits < text.size() && text[digits] == ':') {
          finding.line = std::atoi(text.c_str() + pos);
          text.erase(0, digits + 1);
        }
      }
      while (!text.empty() && text.front() == ' ') text.erase(0, 1);
      finding.message = "the Lua file does not compile: " + Utf8(text);
      report_.findings.push_back(std::move(finding));
    }
    lua_settop(lua_, top);
  }

  const archive::C_Archive& files_;
  const script::CommandTable& commands_;
  platform::fonts::FontFace* font_;
  Report& report_;
  lua_State* lua_;
  std::map<std::string, Script> scripts_;
  std::array<std::int8_t, 65536> shown_{};
};

// The folder the engine would run in for the duration of the check, so
// that names resolve against the game folder as they do in play.
class InFolder {
 public:
  // The current folder is recorded before changing, and the destructor goes back to it only if the
  // change succeeded.
  explicit InFolder(const std::string& folder) : previous_(platform::CurrentDirectory()) {
    changed_ = platform::ChangeDirectory(folder);
  }
  ~InFolder() {
    if (changed_) platform::ChangeDirectory(previous_);
  }
  bool changed() const { return changed_; }

 private:
  std::string previous_;
  bool changed_ = false;
};

}  // namespace

// One report name per kind; "unknown" is returned only for a value outside the enumeration.
const char* KindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::kUnknownCommand: return "unknown-command";
    case FindingKind::kUnknownAttribute: return "unknown-attribute";
    case FindingKind::kMissingScript: return "missing-script";
    case FindingKind::kMissingLabel: return "missing-label";
    case FindingKind::kUnbalancedBlock: return "unbalanced-block";
    case FindingKind::kLineTooLong: return "line-too-long";
    case FindingKind::kFileTooLarge: return "file-too-large";
    case FindingKind::kLuaLine: return "lua-line";
    case FindingKind::kLuaFile: return "lua-file";
    case FindingKind::kUnshownCharacter: return "unshown-character";
    case FindingKind::kMissingPicture: return "missing-picture";
    case FindingKind::kMissingSound: return "missing-sound";
    case FindingKind::kUnreadable: return "unreadable";
  }
  return "unknown";
}

Report LintGame(const Options& options) {
  Report report;
  if (!platform::IsDirectory(options.gameDir)) {
    report.error = options.gameDir + ": not a folder";
    return report;
  }
  const std::optional<std::string> absolute = platform::CanonicalPath(options.gameDir);
  // Falls back to the folder as given when no canonical path can be formed.
  const std::string gameDir = absolute ? *absolute : options.gameDir;
  app::CommandLine cl;
  if (options.hasScrambleMask) cl.scrambleMask = options.scrambleMask;
  std::string maskError;
  // A mask from the command line is passed in when given; a non-empty error stops the run, and no
  // mask with no error means the archive default.
  const std::optional<std::uint32_t> mask = app::ResolveScrambleMask(cl, gameDir, &maskError);
  if (!maskError.empty()) {
    report.error = maskError;
    return report;
  }
  // Packages are opened first and loose files scanned after, the order in which the file layer
  // serves names.
  archive::C_Archive files(mask.value_or(archive::kDefaultScrambleMask));
  const archive::OpenFailure failure = files.OpenPackages(gameDir);
  if (failure.error != archive::PackageError::None) {
    report.error = failure.packagePath + ": " + archive::PackageErrorText(failure.error);
    return report;
  }
  files.ScanLooseFiles(gameDir);

  script::CommandTable commands;
  app::RegisterAllCommands(commands);

  std::unique_ptr<platform::fonts::FontFace> font;
  if (options.checkFont) {
    std::string error;
    font = platform::fonts::FontFace::Open(platform::Cp932ToUtf8Lossy(window::kDefaultFaceName), 24, 400, &error);
    // Stays false when the font check is turned off or the font cannot be opened.
    report.fontChecked = font != nullptr;
  }

  // The game folder stays current for the whole run and is left when `inGame` goes out of scope.
  InFolder inGame(gameDir);
  Linter(files, commands, font.get(), report).Run();
  return report;
}

}  // namespace serenade::lint

namespace serenade::lint {

namespace {

constexpr const char* kUsage =
    "usage: serenade-lint [--json] [--scramble-mask N] [GAME_DIR]\n"
    "Checks the game's event scripts and Lua files (packages and loose files) without running them.\n"
    "Exit status: 0 clean, 1 findings (or the game cannot be opened), 2 usage error.\n";

// One line per finding, "file:line: kind: message", with the line left out when it is 0, then one
// summary line.
void WriteText(const Report& report, const std::string& gameDir, std::ostream& out) {
  for (const Finding& f : report.findings) {
    out << f.file;
    if (f.line > 0) out << ':' << f.line;
    out << ": " << KindName(f.kind) << ": " << f.message << '\n';
  }
  out << gameDir << ": " << report.scripts << " scripts, " << report.luaFiles << " Lua files, "
      << report.findings.size() << (report.findings.size() == 1 ? " finding" : " findings");
  if (!report.fontChecked) out << " (the default font was not found: dialogue not checked)";
  out << '\n';
}

// The whole document is built in one string and written at once; each finding goes on its own
// line, and no findings give an empty array.
void WriteJson(const Report& report, const std::string& gameDir, std::ostream& out) {
  std::string text = "{\"game\": ";
  AppendJsonString(text, gameDir);
  text += ", \"scripts\": " + std::to_string(report.scripts);
  text += ", \"luaFiles\": " + std::to_string(report.luaFiles);
  text += std::string(", \"fontChecked\": ") + (report.fontChecked ? "true" : "false");
  text += ", \"findings\": [";
  for (std::size_t i = 0; i < report.findings.size(); ++i) {
    const Finding& f = report.findings[i];
    text += i ? ",\n  {\"file\": " : "\n  {\"file\": ";
    AppendJsonString(text, f.file);
    text += ", \"line\": " + std::to_string(f.line) + ", \"kind\": ";
    AppendJsonString(text, KindName(f.kind));
    text += ", \"message\": ";
    AppendJsonString(text, f.message);
    text += "}";
  }
  text += report.findings.empty() ? "]}\n" : "\n]}\n";
  out << text;
}

}  // namespace

int LintMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options;
  bool json = false;
  bool haveDir = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--json") {
      json = true;
    } else if (a == "--help" || a == "-h") {
      out << kUsage;
      return 0;
    } else if (a == "--scramble-mask" || a == "--pkg-mask") {
      if (i + 1 >= args.size()) {
        err << "serenade-lint: " << a << " needs a value\n" << kUsage;
        return 2;
      }
      const std::string value = a == "--pkg-mask" && args[i + 1].rfind("0x", 0) != 0 ? "0x" + args[i + 1] : args[i + 1];
      const auto mask = archive::ParseScrambleMask(value);
      if (!mask) {
        err << "serenade-lint: " << args[i + 1] << " is not a 32-bit number\n";
        return 2;
      }
      options.scrambleMask = *mask;
      options.hasScrambleMask = true;
      ++i;
    } else if (!a.empty() && a[0] == '-') {
      err << "serenade-lint: unknown option " << a << '\n' << kUsage;
      return 2;
    } else if (haveDir) {
      err << "serenade-lint: one game folder only\n" << kUsage;
      return 2;
    } else {
      options.gameDir = a;
      haveDir = true;
    }
  }
  // Without a folder argument the current folder is checked.
  if (!haveDir) options.gameDir = ".";

  const Report report = LintGame(options);
  // A game that cannot be opened exits with 1 before any report is written.
  if (!report.error.empty()) {
    err << "serenade-lint: " << report.error << '\n';
    return 1;
  }
  if (json) {
    WriteJson(report, options.gameDir, out);
  } else {
    WriteText(report, options.gameDir, out);
  }
  return report.findings.empty() ? 0 : 1;
}

}  // namespace serenade::lint
