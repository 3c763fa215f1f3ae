#pragma once
// The event command table: the map from command name to handler that every
// "@[Name attr="value" ...]" line is dispatched through.
//
// Each module registers the commands it owns from where it lives:
//
//   namespace serenade::audio {
//   void registerCommands(script::CommandTable& table) {
//     table.Add("PlayBGM", [](script::CommandArgs& args) {
//       C_SoundPlayer* player = args.stage().sound;
//       if (!player) return true;
//       player->PlayMusic(args.String("file"), args.Int("time", 0), ...);
//       return true;
//     });
//   }
//   }
//
// The application (app/modules.cpp) calls every module's registerCommands
// on the executor's table (C_EventMain::commandTable()) once, when the
// executor is built. A name that is not registered is an unknown command:
// the line does nothing (one trace line names the file and line).
//
// A handler finds the scene's parts in the stage context its arguments
// carry (args.stage(), script/stage_context.h), never through a
// process-wide look-up.
//
// Handler conventions: attributes are read through CommandArgs, which
// evaluates values (flag references, LVAR{name}, arithmetic) and applies
// "last one wins" for repeated attributes; a missing attribute gives the
// handler's default. Results go into flags named by attribute values
// (WriteResult). The handler's return value is ignored by the dispatcher.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/stage_context.h"

struct lua_State;

namespace serenade::script {

class C_EventMain;
class C_FlagStore;

// Token 0 is the command name; every further token is name=value.
using CommandTokens = std::vector<std::string>;

// Normalises and splits a command line: "@[" removed, every "]" a space,
// spaces inside the first "{...}" deleted, the first space of each quoted
// value protected, doubled spaces and spaces around "=" removed, double
// quotes deleted, then cut at every space (text after the last space is not
// a token).
CommandTokens SplitCommandLine(std::string_view line);

// What attribute values are evaluated against: the flag store and the Lua
// state LVAR{...} reads globals from (null: LVAR values are empty).
struct ValueContext {
  C_FlagStore* flags = nullptr;
  lua_State* lua = nullptr;
};

// Splits a token at the first `separator`; the value is evaluated unless
// `raw`. A token without the separator is all name with an empty value.
struct Attribute {
  std::string name;
  std::string value;
};
Attribute ParseAttribute(std::string_view token, char separator, bool raw, const ValueContext& context);

// Truth words. Most commands take "true"/"TRUE"/"True" and
// "false"/"FALSE"/"False"; some owning features take fewer true words.
enum class TruthWords { kAllCases, kLowerAndUpper, kLowerOnly };
// True / false for a recognised word of the set, nullopt for anything else.
std::optional<bool> ParseTruth(std::string_view value, TruthWords words = TruthWords::kAllCases);

// The attributes of one command line, as a handler sees them, and the
// stage context the line runs in.
class CommandArgs {
 public:
  CommandArgs(const CommandTokens& tokens, const ValueContext& context, const StageContext* stage = nullptr)
      : tokens_(tokens), context_(context), stage_(stage ? stage : &NoStage()) {}

  std::string_view name() const { return tokens_.empty() ? std::string_view() : std::string_view(tokens_[0]); }
  const CommandTokens& tokens() const { return tokens_; }
  const ValueContext& context() const { return context_; }
  // The scene's parts the command acts on.
  const StageContext& stage() const { return *stage_; }
  // The executor running the line (null only in tests of the table).
  C_EventMain* executor() const { return stage_->executor; }

  bool Has(std::string_view attribute) const;
  // The evaluated value of the last token with that name; nullopt if absent.
  std::optional<std::string> Get(std::string_view attribute) const;
  // The same without evaluation (conditions read their exp this way).
  std::optional<std::string> GetRaw(std::string_view attribute) const;

  std::string String(std::string_view attribute, std::string_view fallback = {}) const;
  // Leading decimal digits (with sign), trailing text ignored, no digits 0;
  // clamped to the int range.
  int Int(std::string_view attribute, int fallback) const;
  // strtod rules in the C locale.
  double Number(std::string_view attribute, double fallback) const;
  // A truth word of the set; any other text keeps the fallback.
  bool Bool(std::string_view attribute, bool fallback, TruthWords words = TruthWords::kAllCases) const;
  // Hexadecimal ("FF000000"), clamped to 32 bits.
  std::uint32_t Color(std::string_view attribute, std::uint32_t fallback) const;

  // Writes a result into the flag named by the attribute's value. Nothing is
  // written when the attribute is absent, its value is one byte or shorter,
  // or the name does not begin with "T_", "E_" or "S_". True when written.
  bool WriteResult(std::string_view attribute, double value) const;
  bool WriteResult(std::string_view attribute, std::string_view value) const;

 private:
  const std::string* Find(std::string_view attribute) const;  // the value part of the last match

  const CommandTokens& tokens_;
  ValueContext context_;
  const StageContext* stage_;
};

using CommandHandler = std::function<bool(CommandArgs&)>;

// What an attribute's value names, for tools that check scripts without
// running them (serenade-lint): a script file (one the command first
// tests for may be missing), a label in it, a picture or a sound of the game.
enum class AttributeKind { kPlain, kScriptFile, kTestedScriptFile, kLabel, kPicture, kSound };
struct AttributeSpec {
  std::string_view name;  // a literal: specs are declared with static names
  AttributeKind kind = AttributeKind::kPlain;
};
// The attributes a command reads. `complete` says the list holds every one
// (anything else on the line is ignored by the handler); an incomplete list
// only marks the attributes that name files.
struct CommandAttributes {
  std::vector<AttributeSpec> attributes;
  bool complete = true;
  const AttributeSpec* Find(std::string_view name) const;
};

class CommandTable {
 public:
  // Adds one command. A name added twice aborts: two owners for one name is
  // a build mistake, not a run-time condition.
  void Add(std::string_view name, CommandHandler handler);
  // The same with the attributes the handler reads, declared where the
  // handler lives so that a checker agrees with the engine.
  void Add(std::string_view name, CommandHandler handler, CommandAttributes attributes);
  // The declared attributes of a command, or null when it declares none.
  const CommandAttributes* Attributes(std::string_view name) const;
  // The handler of a name (compared byte-wise, case-sensitive), or null.
  const CommandHandler* Find(std::string_view name) const;
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }
  std::size_t size() const { return handlers_.size(); }
  std::vector<std::string> Names() const;
  void Clear() {
    handlers_.clear();
    attributes_.clear();
  }

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
  std::map<std::string, CommandAttributes, std::less<>> attributes_;
};

// Common integer and hexadecimal readings used by handlers.
int ParseIntValue(std::string_view text);
std::uint32_t ParseColorValue(std::string_view text);

}  // namespace serenade::script
