#pragma once
// The event executor: runs the line table of an event script a frame at a
// time. Each frame the scene first applies the wait-advance rules
// (AdvanceWaits) and then calls FrameUpdate, which interprets lines until one
// waits, the script ends, or the frame's line budget is spent. Control flow
// lives here: labels, jumps, calls and returns across files, conditional
// blocks, counted loops, menu scripts, and the read marks skip mode and the
// history use.
//
// One executor exists for the whole run. Commands and Lua functions reach
// it, and the rest of the scene, through the stage context bound to it
// (BindStage). Its members carry the names the save system and the dump
// read them by.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_buffer.h"
#include "script/command_table.h"
#include "script/event_scene.h"
#include "script/flag_store.h"
#include "script/script_loader.h"
#include "script/settings_script.h"
#include "script/stage_context.h"

struct lua_State;

namespace serenade::script {

class C_LuaHost;
class LuaApi;

// Where event scripts come from. The default reads through the file layer
// (packages, then loose files); tests serve scripts from memory.
class ScriptFileSource {
 public:
  virtual ~ScriptFileSource() = default;
  virtual std::optional<ByteBuffer> Read(std::string_view name) const = 0;
  virtual bool Exists(std::string_view name) const = 0;
  // Whether a file read once stays the same for the rest of the run, so
  // that its translation may be kept (the game's files do).
  virtual bool StableDuringRun() const { return false; }
};
const ScriptFileSource& FileLayerScriptSource();

// Lines run per frame before the executor gives the frame back: a jump loop
// without a wait must not freeze the game. Where the executor has a clock
// (SetFrameClock), a frame also ends once its lines have run this long.
inline constexpr int kLineBudgetPerFrame = 100000;
inline constexpr int kTimeBudgetPerFrameMs = 100;
// Open calls (Call without Return) a script may have; far above any real
// script, it stops a label that calls itself from growing without bound.
inline constexpr std::size_t kMaxCallDepth = 10000;
// Translated scripts kept for the run, from a source whose files do not
// change while the engine runs, so that a Return or a Call back into a
// recent file does not read and translate it again.
inline constexpr std::size_t kCachedScripts = 16;

struct IfEntry {
  bool inBlock = false;
  bool taken = false;
  bool done = false;
};
struct IfStack {
  static constexpr int kDepth = 10;
  int top = -1;  // -1 = empty
  std::array<IfEntry, kDepth> entries{};
  void Clear() { *this = IfStack{}; }
};
struct LoopEntry {
  int count = 0;
  int line = 0;
};
struct LoopStack {
  static constexpr int kDepth = 4;
  int top = -1;
  std::array<LoopEntry, kDepth> entries{};
};

// What the scene knows each frame that the wait-advance rules need.
struct WaitAdvanceInput {
  int elapsedMs = 0;
  bool click = false;            // a click (or Enter) this frame
  bool blockingEffect = false;   // a fade or another blocking effect runs
  bool autoMode = false;
  bool messageTyped = false;     // a message window has finished typing
  bool voicePlaying = false;
  int autoWaitMs = 0;            // the auto-advance wait from the user settings
};

class C_EventMain {
 public:
  // Creates the executor over the host (which may be null in tests of pure
  // control flow), with an empty command table: the application registers
  // every module's commands, this module's own among them
  // (event::registerCommands). A second live executor aborts the process.
  explicit C_EventMain(C_LuaHost* host);
  ~C_EventMain();
  C_EventMain(const C_EventMain&) = delete;
  C_EventMain& operator=(const C_EventMain&) = delete;

  // Creates the host's threads and reads scriptSettings.lua for the carried
  // flags and the event-picture groups.
  void Initialise();

  // The scene's parts that commands and Lua functions act on: the stage
  // binds its context while it lives (null unbinds). Unbound, the context
  // holds only the executor and its flags. The binding reaches the host's
  // Lua state too (StageOf).
  void BindStage(const StageContext* context);
  const StageContext& stage() const { return *stage_; }

  CommandTable& commandTable() { return commandTable_; }
  C_FlagStore& flags() { return flags_; }
  const C_FlagStore& flags() const { return flags_; }
  C_LuaHost* host() const { return host_; }
  const ExecutorSettings& executorSettings() const { return executorSettings_; }
  const ScriptFileSource* scriptSource() const { return source_; }
  void SetScriptSource(const ScriptFileSource* source) {
    source_ = source ? source : &FileLayerScriptSource();
    scriptCache_.clear();
  }
  // The clock (milliseconds) the frame's time budget is measured with; the
  // program hands in its own. Without one only the line budget applies.
  void SetFrameClock(std::function<std::uint32_t()> clock) { frameClock_ = std::move(clock); }

  // Settings of scriptSettings.lua and globalData.lua the executor obeys.
  void SetPacing(bool skipWaitTime, bool skipStopSpecialText) {
    skipWaitTime_ = skipWaitTime;
    skipStopSpecialText_ = skipStopSpecialText;
  }
  // The player's skip rules (S_IsSkipOnlyAlready, S_IsSkipStopSpecialText):
  // skip mode switches itself off before a text it has not read, or before
  // a text with a "<K_" tag.
  void SetSkipRules(bool onlyAlreadyRead, bool stopAtSpecialText) {
    skipOnlyRead_ = onlyAlreadyRead;
    skipStopSpecialText_ = stopAtSpecialText;
  }
  void SetAutoHistoryMark(std::string fileName, std::string fileExt) {
    autoHistoryMarkFileName_ = std::move(fileName);
    autoHistoryMarkFileExt_ = std::move(fileExt);
  }

  // --- Starting and stopping -------------------------------------------------
  void StartScript(std::string_view fileName, std::string_view label, C_EventScene* scene);
  void StartEventScript(std::string_view label, C_EventScene* scene, std::string_view fileName);
  void StartAtLine(C_EventScene* scene, int line, std::string_view fileName);
  // Loads and translates a file into the line table (no start).
  void LoadEventScript(std::string_view fileName, C_EventScene* scene);
  int FindLabel(std::string_view name) const;
  void ResetExecutor();
  // Enters a menu script (the system menu and the like). Refused (false)
  // when the scene is already in menu mode or the executor is busy.
  bool EnterMenuScript(C_EventScene* owner, std::string_view fileName, std::string_view label);

  // --- Every frame -------------------------------------------------------------
  // The scene's wait-advance rules, applied before FrameUpdate.
  void AdvanceWaits(const WaitAdvanceInput& input);
  void FrameUpdate(int elapsedMs);
  void EndClickWait();
  void EndTimedWait();

  // Dispatches one command line (also for ScExecuteEVTCommnad and engine
  // code). False when the command is unknown.
  bool DispatchCommand(std::string_view line);
  // Dispatches each line of a text at once (click-region actions, click
  // hooks): lines end at line feeds, trailing CR and spaces are dropped,
  // and a line that cannot run is traced with `origin`.
  void RunCommandLines(std::string_view lines, std::string_view origin);
  // Calls a global Lua function without arguments or results (a drag
  // effect); a failure is traced.
  void CallGlobalFunction(const char* name);

  // --- Control flow used by commands and Lua functions --------------------------
  void Jump(std::string_view file, std::string_view label);
  void Call(std::string_view file, std::string_view label, bool notSave);
  // A menu call (CallMenu): pushes the place to come back to and starts the
  // target as a jump would. Issued while the script waits (a button, a
  // right click), the place is the line before the one the step moved to,
  // so the menu's Return reaches the wait again and waits again; issued
  // from a line, it is the line after it, as for a Call.
  void MenuCall(std::string_view file, std::string_view label);
  void Return(int offset);
  void RebuildIfStack(int line);
  void LoopOpen(int count);
  void LoopEnd();
  // Goes to a label of the current file; false (next line) when absent.
  bool GoToLabel(std::string_view label);
  // If and ElseIf with their raw exp, Else, Endif.
  void CommandIf(bool isElseIf, std::string_view exp);
  void CommandElse();
  void CommandEndif();
  // Goes to the label the outcome chooses (CompareJump, ScCompJump).
  void CompareJump(bool outcome, std::string_view labelTrue, std::string_view labelFalse);
  void SetWaitClick();
  void SetWaitTime(int ms, bool cancelable);
  void SetWaitKey(int virtualKey);
  // The running line runs again at the next frame (a command that waits
  // for an answer without a wait state of its own): the step stays on it
  // and the frame's steps end.
  void RunLineAgain();
  void FadeIn(int timeMs, std::uint32_t argb);
  void FadeOut(int timeMs, std::uint32_t argb);

  // The Lua state attribute values read LVAR globals on.
  lua_State* EvaluationState() const;
  ValueContext valueContext() { return {&flags_, EvaluationState()}; }

  // Whether the current line was already read (skip mode, history).
  bool IsCurrentLineRead() const;
  // Whether any read mark exists for the file (ScCheckAlreadyReadEvent).
  bool HasReadMarks(std::string_view fileName) const;
  // The script part of the automation dump, as a JSON object (UTF-8).
  std::string DumpScriptJson() const;

  // --- State (names as the save system and the dump read them) ------------------
  std::string scriptBuffer;  // capacity kScriptBufferSize + 1, allocated once
  LineTable lineTable;
  std::string currentFile;

  C_EventScene* scene = nullptr;
  bool running = false;
  int currentLine = -1;
  bool continueLines = false;
  bool rerunLine = false;
  bool endRequested = false;
  std::string textWindowKind = "MES";
  int textWindowNo = 0;
  bool luaFileMode = false;
  std::string luaFunctionName;

  int waitTime = 0;
  bool waitTimeCancelable = false;
  bool waitClick = false;
  int waitKey = 0;
  bool waitChara = false;
  bool waitCharaCancelable = false;
  bool skipFrame = false;
  int clickLine = 0;

  IfStack ifStack;
  IfStack menuIfStack;
  std::array<IfStack, 3> ifBackups;
  LoopStack loopStack;

  std::vector<std::string> callFiles;
  std::vector<int> callLines;
  int callDepth = 0;
  int menuCallDepth = -1;

  std::string currentLabel;
  int currentLabelLine = 0;
  int lineFromLabel = 0;
  std::map<std::string, std::map<std::string, int, std::less<>>, std::less<>> readMarks;
  std::string saveName;
  // Pictures and sounds a script reserved (ScReserveBuffer) until it
  // releases them.
  std::vector<std::string> reservedImages;
  std::vector<std::string> reservedSounds;
  // The message texts "CaptureMessage" keeps (pages 0 and 1).
  std::array<std::string, 2> capturedMessages;

  const std::vector<std::string>& scriptLines() const { return lineTable.scriptLines; }

 private:
  void StepLines();
  void SkipBlocks();
  void RunLuaLine(const std::string& line);
  void RunTextBlock(const std::string& line);
  void UpdateReadMarks();
  void SetLabelFromLine(int line);
  void EndScript();
  void BudgetSpent();
  void TimeBudgetSpent(std::uint32_t ms);
  const LineTable* CachedScript(const std::string& name);
  void CacheScript(const std::string& name, const LineTable& table);
  void SetSceneState(int state);
  void PushIf(IfEntry entry);
  // The line the script goes on with once the current control flow is
  // done: inside a line it is the next one; anywhere else (the scene's
  // clicks, window links, a waiting script) the step has already moved
  // there.
  int NextLine() const { return lineRunning_ ? currentLine + 1 : currentLine; }
  // Makes `line` the next line to run.
  void GoOnAt(int line);
  std::string Where() const;  // "file line N" for trace lines

  C_LuaHost* host_;
  C_FlagStore flags_;
  StageContext own_;
  const StageContext* stage_ = &own_;
  CommandTable commandTable_;
  ExecutorSettings executorSettings_;
  const ScriptFileSource* source_;
  bool skipWaitTime_ = false;
  bool skipStopSpecialText_ = false;
  bool skipOnlyRead_ = false;
  std::string autoHistoryMarkFileName_;
  std::string autoHistoryMarkFileExt_;
  bool lineRunning_ = false;  // StepLines is executing a line
  std::function<std::uint32_t()> frameClock_;
  struct CachedTable {
    std::string name;
    LineTable table;
    std::uint64_t lastUse = 0;
  };
  std::vector<CachedTable> scriptCache_;
  std::uint64_t cacheUses_ = 0;
};

// The commands and Lua functions of the executor itself.
namespace event {
void registerCommands(CommandTable& table);
void registerLuaFunctions(LuaApi& api);
}  // namespace event

// Lua string escapes of a dialogue text as the Lua lexer would read them in
// a double-quoted literal ("\"" a quote, "\\" a backslash, "\n" a line
// feed...); double-byte characters are copied whole.
std::string UnescapeDialogue(std::string_view text);

}  // namespace serenade::script
