/*
 * Runs event scripts: a script file is read through the archive file layer, translated into a line
 * table and kept in a small least-recently-used cache, then stepped from FrameUpdate each frame.
 * StepLines sends each line to a label update, a "@[" command, a text block or a Lua line, and it
 * stops when a line sets a wait, a per-frame budget runs out or the script ends. Jumps, calls,
 * menu calls, the if stack and the loop stack all move the shared currentLine, and GoOnAt corrects
 * for the step that follows a running line. The constructor aborts if a second executor is made.
 * Initialise creates the Lua threads, which Lua programs and text blocks need, and FrameUpdate,
 * called each frame, does the stepping.
 */
#include "script/event_main.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "archive/archive.h"
#include "base/json.h"
#include "base/sjis.h"
#include "base/trace.h"
#include "script/lua_api.h"
#include "script/lua_host.h"
#include "script/text_search.h"
#include "script/value_eval.h"

namespace serenade::script {

namespace {

// One executor at a time: a second one is a start-up mistake.
bool g_executorAlive = false;

// Reads scripts from the archive file layer. Because StableDuringRun is true, LoadEventScript may
// cache the tables it translates from these files.
class FileLayerSource final : public ScriptFileSource {
 public:
  std::optional<ByteBuffer> Read(std::string_view name) const override {
    const archive::C_Archive* layer = archive::FileLayer();
    if (!layer) return std::nullopt;
    return layer->ReadFile(name);
  }
  bool Exists(std::string_view name) const override {
    const archive::C_Archive* layer = archive::FileLayer();
    // An empty name counts as missing even when a file layer exists.
    return layer && !name.empty() && layer->Exists(name);
  }
  bool StableDuringRun() const override { return true; }
};

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

void AppendSjisJson(std::string& out, std::string_view sjisText) { out += JsonText(sjisText); }

const char* JsonBool(bool value) { return value ? "true" : "false"; }

}  // namespace

// A function-local static, so all callers share one source, built on first use.
const ScriptFileSource& FileLayerScriptSource() {
  static const FileLayerSource source;
  return source;
}

// The own_ context points back at this executor and its flags, so Lua functions that reach it
// through StageOf find both. BindStage(nullptr) then binds that context to the main state when a
// host exists.
C_EventMain::C_EventMain(C_LuaHost* host) : host_(host), source_(&FileLayerScriptSource()) {
  if (g_executorAlive) {
    Trace("event executor: a second executor was created");
    std::abort();
  }
  g_executorAlive = true;
  own_.executor = this;
  own_.flags = &flags_;
  scriptBuffer.reserve(kScriptBufferSize + 1);
  lineTable.scriptLines.reserve(kReservedScriptLines);
  callFiles.reserve(99);
  callLines.reserve(99);
  BindStage(nullptr);
}

C_EventMain::~C_EventMain() {
  // Passes null to BindStageContext, so the main state no longer refers to this object's context
  // once it is gone.
  if (host_ && host_->mainState()) BindStageContext(host_->mainState(), nullptr);
  g_executorAlive = false;
}

void C_EventMain::BindStage(const StageContext* context) {
  // A null context falls back to own_, so stage_ is never null after this.
  stage_ = context ? context : &own_;
  if (host_ && host_->mainState()) BindStageContext(host_->mainState(), stage_);
}

// Must run before scripts start: StartScript and RunTextBlock only work once the host has threads,
// and the carry lists come from the settings read here.
void C_EventMain::Initialise() {
  if (host_) host_->CreateThreads();
  executorSettings_ = ReadExecutorSettings();
  flags_.SetCarryLists(executorSettings_.carryNumberNames, executorSettings_.carryStringNames);
}

lua_State* C_EventMain::EvaluationState() const {
  if (!host_) return nullptr;
  // Prefers the line thread and falls back to the main state; with no host the result is null.
  if (lua_State* line = host_->lineThread()) return line;
  return host_->mainState();
}

std::string C_EventMain::Where() const {
  return LogText(currentFile) + " line " + std::to_string(currentLine + 1);
}

void C_EventMain::SetSceneState(int state) {
  // Leaves the state alone when it already matches, so calling this every frame costs nothing.
  if (scene && scene->state() != state) scene->SetState(state);
}

// --- Loading and starting ----------------------------------------------------

void C_EventMain::LoadEventScript(std::string_view fileName, C_EventScene* owner) {
  // The scene, file name, buffer and table are set or cleared before any early return. A missing,
  // oversize or empty script therefore leaves an empty table, and StepLines ends that script at
  // its first step.
  const std::string name(fileName);
  scene = owner;
  currentFile = name;
  scriptBuffer.clear();
  lineTable.Clear();
  if (name.empty()) return;  // an empty script, which ends at once

  // Program files run before every load while threads exist, even when the table then comes from
  // the cache.
  if (host_ && host_->HasThreads()) RunProgramFiles(*host_);

  if (const LineTable* cached = CachedScript(name)) {
    // The table is copied out of the cache, because a later CacheScript may overwrite the entry
    // the pointer refers to.
    lineTable = *cached;
    return;
  }
  std::optional<ByteBuffer> data = source_->Read(name);
  if (!data) {
    Trace("event script %s was not found; it runs as an empty script", LogText(name).c_str());
    return;
  }
  if (data->size() > kScriptBufferSize) {
    Trace("event script %s has %zu bytes, more than the %zu an event script may have; it is not run",
          LogText(name).c_str(), data->size(), kScriptBufferSize);
    return;
  }
  scriptBuffer.assign(data->view());
  const TranslateResult result = TranslateEventScript(scriptBuffer, lineTable);
  // A NUL byte only ends the script at that line; the table up to there is still used.
  if (result.nulLine > 0)
    Trace("event script %s: line %d holds a NUL byte; the script ends there", LogText(name).c_str(), result.nulLine);
  if (result.error == TranslateError::kLineTooLong) {
    Trace("event script %s: line %d is longer than %zu bytes; the script is not run", LogText(name).c_str(),
          result.physicalLine, kMaxPhysicalLineBytes);
  }
  // Only a translation without errors is cached, and only from a source whose files cannot change
  // while the game runs.
  if (result.ok() && source_->StableDuringRun()) CacheScript(name, lineTable);
}

// Linear search by exact name. A hit stamps the entry with the next value of the use counter, so
// the least recently used entry has the smallest lastUse.
const LineTable* C_EventMain::CachedScript(const std::string& name) {
  for (CachedTable& entry : scriptCache_) {
    if (entry.name == name) {
      entry.lastUse = ++cacheUses_;
      return &entry.table;
    }
  }
  return nullptr;
}

// Below kCachedScripts entries it appends; after that it overwrites the entry with the smallest
// lastUse. For example, with lastUse 3, 7 and 5 the first entry is replaced. LoadEventScript calls
// this only after a miss, so a name is not stored twice.
void C_EventMain::CacheScript(const std::string& name, const LineTable& table) {
  if (scriptCache_.size() < kCachedScripts) {
    scriptCache_.push_back({name, table, ++cacheUses_});
    return;
  }
  auto oldest = std::min_element(scriptCache_.begin(), scriptCache_.end(),
                                 [](const CachedTable& a, const CachedTable& b) { return a.lastUse < b.lastUse; });
  *oldest = {name, table, ++cacheUses_};
}

int C_EventMain::FindLabel(std::string_view name) const {
  std::string target;
  // "start" and "*start" both look for the line "*start"; an empty name looks for "*". Only an
  // exact whole-line match counts, the first one wins, and -1 means none was found.
  if (name.empty() || name.front() != '*') target.push_back('*');
  target.append(name);
  const auto& lines = lineTable.scriptLines;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == target) return static_cast<int>(i);
  return -1;
}

void C_EventMain::SetLabelFromLine(int line) {
  const auto& lines = lineTable.scriptLines;
  currentLabel.clear();
  currentLabelLine = 0;
  // Scans back from the line, clamped to the last index, to the nearest line that begins with '*'.
  // With none, the label stays empty and its line is 0. A line of -1 skips the loop.
  for (int i = std::min(line, static_cast<int>(lines.size()) - 1); i >= 0; --i) {
    if (!lines[i].empty() && lines[i].front() == '*') {
      currentLabel = lines[i];
      currentLabelLine = i;
      break;
    }
  }
  lineFromLabel = std::max(0, line - currentLabelLine);
}

void C_EventMain::StartScript(std::string_view fileName, std::string_view label, C_EventScene* owner) {
  const std::string name(fileName);
  const std::string labelText(label);
  scene = owner;
  SetSceneState(kSceneScriptRunning);
  // Any name containing ".lua" runs as a Lua program. The file runs on a fresh ScriptFile thread
  // with its stack restored afterwards, and the label becomes the function FrameUpdate resumes
  // each frame.
  if (ContainsText(name, ".lua")) {
    if (!host_ || !host_->HasThreads()) {
      Trace("Lua program %s cannot run: no Lua threads", LogText(name).c_str());
      return;
    }
    lua_State* T = host_->FreshThread(LuaThread::ScriptFile);
    const int base = lua_gettop(T);
    RunLuaFile(T, name);
    lua_settop(T, base);
    luaFunctionName = labelText;
    luaFileMode = true;
    return;
  }
  StartEventScript(labelText, owner, name);
}

void C_EventMain::StartEventScript(std::string_view label, C_EventScene* owner, std::string_view fileName) {
  const std::string name(fileName);
  const std::string labelText(label);
  scene = owner;
  // The flag is set only when EventFileType gives a type for the name.
  if (const auto type = EventFileType(name)) flags_.SetFlagByPrefix("T_EVENTFILE_TYPE", static_cast<double>(*type));
  LoadEventScript(name, owner);
  const int labelLine = labelText.empty() ? -1 : FindLabel(labelText);
  if (!labelText.empty() && labelLine < 0 && !lineTable.scriptLines.empty())
    Trace("event script %s: label %s not found; starting at the top", LogText(name).c_str(), LogText(labelText).c_str());
  currentLine = std::max(labelLine, 0);
  running = true;
  SetLabelFromLine(currentLine);
  // Starting inside an @[If block rebuilds the if stack, so the block's @[Endif] lines have
  // entries to pop.
  RebuildIfStack(currentLine);
  if (WantsAutoHistoryMark(name, autoHistoryMarkFileName_, autoHistoryMarkFileExt_)) {
    DispatchCommand(kAutoHistoryMarkCommand);
    if (scene) scene->ResetRightClickEvent();
  }
  if (scene) scene->RequestSaveStateCapture();
}

// Return uses this to go back to a saved line.
void C_EventMain::StartAtLine(C_EventScene* owner, int line, std::string_view fileName) {
  const std::string name(fileName);
  scene = owner;
  if (const auto type = EventFileType(name)) flags_.SetFlagByPrefix("T_EVENTFILE_TYPE", static_cast<double>(*type));
  LoadEventScript(name, owner);
  // -1 is a valid start (the caller's step adds one); anything outside the
  // table simply ends the script when it is reached.
  const int size = static_cast<int>(lineTable.scriptLines.size());
  // For example, with 10 lines a line of 25 becomes 10, which StepLines ends at once, and -5
  // becomes -1, which StepLines turns into 0.
  currentLine = std::clamp(line, -1, size);
  running = true;
  SetLabelFromLine(currentLine);
  RebuildIfStack(currentLine);
}

// Clears the waits, Lua program mode and the position. The call stack, loop stack, if stack, read
// marks and scene are kept, so a Jump or Call into another file still finds them.
void C_EventMain::ResetExecutor() {
  waitTime = 0;
  waitTimeCancelable = false;
  waitClick = false;
  waitKey = 0;
  waitChara = false;
  waitCharaCancelable = false;
  skipFrame = false;
  luaFileMode = false;
  luaFunctionName.clear();
  if (host_) {
    host_->ClearStack(LuaThread::Line);
    host_->ClearStack(LuaThread::ScriptFile);
  }
  currentLine = -1;
  running = false;
  currentFile.clear();
  currentLabel.clear();
  currentLabelLine = 0;
  lineFromLabel = 0;
}

bool C_EventMain::EnterMenuScript(C_EventScene* owner, std::string_view fileName, std::string_view label) {
  // Refuses when the scene is already in a menu, when another scene's script runs, or when its own
  // script runs but is not waiting for the player.
  if (!owner || owner->menuMode()) return false;
  if (running && owner != scene) return false;  // another scene's script is running
  scene = owner;
  if (running && scene->state() != kSceneWaitingForPlayer) return false;
  const std::string name(fileName);
  const std::string labelText(label);
  scene->EnterMenuMode();
  // Resuming goes one line back, so a click wait that was interrupted runs
  // (and waits) again. With no script running there is nothing to resume:
  // an empty file makes the menu's Return end in the idle state.
  callFiles.push_back(running ? currentFile : std::string());
  callLines.push_back(currentLine - 1);
  callDepth = static_cast<int>(callFiles.size());
  // menuCallDepth equals the depth just pushed, so the Return at that depth leaves menu mode and
  // restores the if stack saved on the next line.
  menuCallDepth = callDepth;
  menuIfStack = ifStack;
  waitTime = 0;
  waitClick = false;
  waitKey = 0;
  waitChara = false;
  skipFrame = false;
  StartScript(name, labelText, scene);
  // Steps the menu script's first lines at once without advancing any timed wait.
  FrameUpdate(0);
  return true;
}

// --- Every frame ---------------------------------------------------------------

void C_EventMain::EndClickWait() {
  // Setting the auto-advance countdown to -1 means it has not started, so auto mode starts a new
  // one at the next wait.
  waitChara = false;
  waitClick = false;
  if (scene) {
    scene->ClearClickConsumed();
    scene->SetAutoAdvanceCountdown(-1);
  }
  SetSceneState(kSceneScriptRunning);
}

void C_EventMain::EndTimedWait() {
  waitTime = 0;
  if (scene) scene->SetAutoAdvanceCountdown(-1);
  SetSceneState(kSceneScriptRunning);
}

// First the scene state is synced: a blocking effect or a fade forces the waiting state back to
// running, and otherwise a running scene with no timed wait left becomes waiting. Then the input
// is handled against the resulting state.
void C_EventMain::AdvanceWaits(const WaitAdvanceInput& input) {
  if (!scene) return;
  const bool fade = scene->fadeActive();
  if (input.blockingEffect || fade) {
    if (scene->state() == kSceneWaitingForPlayer) SetSceneState(kSceneScriptRunning);
  } else if (scene->state() == kSceneScriptRunning && waitTime <= 0) {
    SetSceneState(kSceneWaitingForPlayer);
  }

  const int state = scene->state();
  const bool skipping = scene->skipMode() || scene->ctrlSkipHeld();
  if (input.click && state == kSceneScriptRunning) {
    if (waitTime > 0 && waitTimeCancelable) EndTimedWait();
    // A click while lines run finishes animations, unless a character wait is running that cannot
    // be cancelled.
    if (!(waitChara && !waitCharaCancelable)) scene->FinishAnimations();
  } else if ((input.click || skipping) && state == kSceneWaitingForPlayer) {
    // A click or skip mode ends a click wait, and when skipWaitTime_ is set it also ends a timed
    // wait.
    if (skipWaitTime_) EndTimedWait();
    EndClickWait();
  } else if (input.autoMode && !input.click && state == kSceneWaitingForPlayer) {
    // Below 0 the countdown has not started: it starts at autoWaitMs once the message has been
    // typed and no voice plays. It counts down only while no voice plays and no fade runs. For
    // example, 1500 ms at 16 ms per frame ends after 94 frames.
    int countdown = scene->autoAdvanceCountdown();
    if (countdown < 0) {
      if (input.messageTyped && !input.voicePlaying) scene->SetAutoAdvanceCountdown(input.autoWaitMs);
    } else {
      if (!input.voicePlaying && !fade) countdown -= input.elapsedMs;
      scene->SetAutoAdvanceCountdown(countdown);
      if (countdown <= 0) EndClickWait();
    }
  }
}

// The checks run in order and each can stop the frame. A character wait holds until the scene
// reaches the waiting state, and skipFrame uses up one frame.
void C_EventMain::FrameUpdate(int elapsedMs) {
  if (waitChara) {
    if (scene && scene->state() == kSceneWaitingForPlayer) waitChara = false;
    return;
  }
  if (skipFrame) {
    skipFrame = false;
    return;
  }
  if (waitTime > 0) {
    // The wait may overshoot. For example, 30 ms with 16 ms frames leaves 14 and then -2, which
    // ends the wait, and lines step in that same frame.
    waitTime -= elapsedMs;
    if (waitTime > 0) return;
    EndTimedWait();
  }
  // The click wait is released only by EndClickWait, which AdvanceWaits calls.
  if (waitClick) return;
  // 0 and -1 both mean no key wait.
  if (waitKey != 0 && waitKey != -1) {
    if (scene && scene->IsKeyDown(waitKey)) {
      waitKey = 0;
      EndClickWait();
    }
    return;
  }
  // A Lua program is resumed each frame until it stops yielding. Lines also step in the same frame
  // when an event script is running.
  if (luaFileMode && host_) {
    std::string error;
    const ResumeStatus status = host_->ResumeScriptFunction(luaFunctionName.c_str(), &error);
    if (status != ResumeStatus::Yielded) {
      // A failed program is not retried: resuming it again would only fail
      // (and trace) every frame from now on.
      if (status == ResumeStatus::Failed)
        Trace("Lua program function %s failed and was stopped: %s", LogText(luaFunctionName).c_str(),
              LogText(error).c_str());
      luaFunctionName.clear();
      luaFileMode = false;
      host_->ClearStack(LuaThread::ScriptFile);
      SetSceneState(kSceneNoScript);
    }
  }
  if (running) StepLines();
}

void C_EventMain::EndScript() {
  currentLine = -1;
  running = false;
  SetSceneState(kSceneNoScript);
}

void C_EventMain::StepLines() {
  int budget = kLineBudgetPerFrame;
  // When frameClock_ is set, the time since started is measured in unsigned 32-bit arithmetic, so
  // a clock that wraps still gives the right difference.
  const std::uint32_t started = frameClock_ ? frameClock_() : 0;
  // The time the frame's lines have taken, when it is over the budget.
  auto overTime = [&](std::uint32_t* ms) {
    if (!frameClock_) return false;
    *ms = frameClock_() - started;
    return *ms >= static_cast<std::uint32_t>(kTimeBudgetPerFrameMs);
  };
  std::uint32_t spentMs = 0;
  while (running) {
    // These flags are reset for each line, so a command or Lua function run by the line can set
    // them to steer the step below.
    continueLines = true;
    rerunLine = false;
    endRequested = false;
    if (currentLine < 0) currentLine = 0;
    // SkipBlocks may move currentLine past a skipped branch or past the end of the table, so the
    // end test comes after it.
    SkipBlocks();
    if (currentLine >= static_cast<int>(lineTable.scriptLines.size())) {
      EndScript();
      return;
    }
    // A copy: a jump or call into another file replaces the table under it.
    const std::string line = lineTable.scriptLines[currentLine];
    // The line's own value is restored afterwards, so GoOnAt inside a menu entered from this line
    // still sees a running line.
    const bool outerLineRunning = lineRunning_;  // a menu entered from a line steps inside it
    lineRunning_ = true;
    if (!line.empty()) {
      if (line == "ScEnd()" || line == "@[Stop]") {
        endRequested = true;
        // Outside a menu call the if stack is cleared, so open blocks do not carry into the next
        // script.
        if (menuCallDepth < 0) ifStack.Clear();
      } else if (line.front() == '*') {
        currentLabel = line;
        currentLabelLine = currentLine;
      } else if (line.front() == '!') {
        // ignored line
      } else if (StartsWith(line, "@[")) {
        DispatchCommand(line);
      } else if (StartsWith(line, kTextMarker)) {
        RunTextBlock(line);
      } else {
        RunLuaLine(line);
      }
    }
    lineRunning_ = outerLineRunning;
    // A Jump, Call or MenuCall into a file already put currentLine at the new start line. The step
    // must not add one or mark anything read, and it counts against the budget.
    if (rerunLine) {
      if (--budget <= 0) return BudgetSpent();
      if (overTime(&spentMs)) return TimeBudgetSpent(spentMs);
      continue;
    }
    if (!running) return;  // the line ended the script (a Return with nothing to resume)
    // The mark records the line just run, so it comes before the increment.
    UpdateReadMarks();
    ++currentLine;
    if (endRequested || currentLine >= static_cast<int>(lineTable.scriptLines.size())) {
      EndScript();
      return;
    }
    // A line that set a wait or RunLineAgain stops stepping for this frame, and the next line runs
    // on a later frame.
    if (!continueLines) return;
    // When a budget runs out, currentLine already points at the next line, which runs next frame.
    if (--budget <= 0) return BudgetSpent();
    if (overTime(&spentMs)) return TimeBudgetSpent(spentMs);
  }
}

void C_EventMain::BudgetSpent() {
  Trace("%s: %d lines ran in one frame without waiting; the rest runs next frame", Where().c_str(),
        kLineBudgetPerFrame);
}

void C_EventMain::TimeBudgetSpent(std::uint32_t ms) {
  Trace("%s: lines ran for %u ms in one frame without waiting; the rest runs next frame", Where().c_str(), ms);
}

void C_EventMain::RunLuaLine(const std::string& line) {
  if (!host_) {
    Trace("%s: no Lua host for the line", Where().c_str());
    return;
  }
  std::string error;
  // A Lua error only traces; the script goes on with the next line.
  if (host_->RunLine(line, &error) == ResumeStatus::Failed)
    Trace("%s: Lua error: %s", Where().c_str(), LogText(error).c_str());
}

void C_EventMain::RunTextBlock(const std::string& line) {
  std::string_view body(line);
  body.remove_prefix(kTextMarker.size());
  // The marker and a trailing "\")" are stripped to leave the dialogue body.
  if (body.size() >= 2 && body.substr(body.size() - 2) == "\")") body.remove_suffix(2);
  // Skip mode stops at text containing "<K_" when skipStopSpecialText_ is set, and at an unread
  // line when skipOnlyRead_ is set.
  if (scene && scene->skipMode() && skipStopSpecialText_ && ContainsText(body, "<K_")) scene->SetSkipMode(false);
  if (scene && scene->skipMode() && skipOnlyRead_ && !IsCurrentLineRead()) scene->SetSkipMode(false);
  if (!host_ || !host_->HasThreads()) {
    Trace("%s: no Lua host for the text", Where().c_str());
    return;
  }
  const std::string text = UnescapeDialogue(body);

  // The text goes to ScSetTextWindow as an argument, never spliced into Lua
  // source, so quotes in dialogue cannot break or inject code; a game that
  // replaces ScSetTextWindow in Lua still gets the call.
  lua_State* T = host_->FreshThread(LuaThread::Line);
  lua_Debug frame;
  // The text block may run while a Lua line on the line thread is still inside a call. In that
  // case a new thread is made from the main state, and its registry reference keeps it from being
  // collected while it runs.
  const bool nested = lua_getstack(T, 0, &frame) == 1;  // a Lua line is running on it
  lua_State* runOn = T;
  int anchor = LUA_NOREF;
  if (nested) {
    runOn = lua_newthread(host_->mainState());
    anchor = luaL_ref(host_->mainState(), LUA_REGISTRYINDEX);
  }
  lua_pushstring(runOn, "ScSetTextWindow");
  // lua_rawget reads the global table without metamethods.
  lua_rawget(runOn, LUA_GLOBALSINDEX);
  lua_pushlstring(runOn, textWindowKind.data(), textWindowKind.size());
  lua_pushnumber(runOn, textWindowNo);
  lua_pushlstring(runOn, text.data(), text.size());

  std::string error;
  bool failed = false;
  if (nested) {
    // The call gets three arguments. If it yields once it is resumed once more with none, so a
    // single yield inside ScSetTextWindow does not leave the text half done.
    int status = LimitedResume(runOn, 3);
    if (status == LUA_YIELD) status = LimitedResume(runOn, 0);
    if (status != 0 && status != LUA_YIELD) {
      failed = true;
      const char* message = lua_tostring(runOn, -1);
      error = message ? message : "(error object is not a string)";
    }
    luaL_unref(host_->mainState(), LUA_REGISTRYINDEX, anchor);
  } else {
    ResumeStatus status = host_->Resume(LuaThread::Line, 3, &error);
    if (status == ResumeStatus::Yielded) status = host_->Resume(LuaThread::Line, 0, &error);
    failed = status == ResumeStatus::Failed;
    // On the shared line thread, the stack is put back in order and cleared after the call, so the
    // next line starts on a fresh thread.
    host_->MendThread(LuaThread::Line);
    host_->ClearStack(LuaThread::Line);
  }
  if (failed) Trace("%s: Lua error in the text: %s", Where().c_str(), LogText(error).c_str());
}

void C_EventMain::UpdateReadMarks() {
  // Each file and label pair keeps the furthest distance from the label ever run. For example,
  // after reading 3 lines past "*a" and jumping back to 1, the mark stays 3. Lines before any
  // label use the empty label as their key.
  lineFromLabel = std::max(0, currentLine - currentLabelLine);
  auto file = readMarks.find(currentFile);
  if (file == readMarks.end()) file = readMarks.emplace(currentFile, std::map<std::string, int, std::less<>>{}).first;
  auto& labels = file->second;
  auto mark = labels.find(currentLabel);
  if (mark == labels.end()) {
    labels.emplace(currentLabel, lineFromLabel);
  } else if (mark->second < lineFromLabel) {
    mark->second = lineFromLabel;
  }
}

bool C_EventMain::IsCurrentLineRead() const {
  const auto file = readMarks.find(currentFile);
  if (file == readMarks.end()) return false;
  const auto mark = file->second.find(currentLabel);
  // True only when a mark exists for the current file and label and lineFromLabel is below it.
  return mark != file->second.end() && lineFromLabel < mark->second;
}

// The string_view is looked up directly without building a std::string.
bool C_EventMain::HasReadMarks(std::string_view fileName) const { return readMarks.find(fileName) != readMarks.end(); }

// --- Conditional blocks ----------------------------------------------------------

void C_EventMain::PushIf(IfEntry entry) {
  // A top of -1 means an empty stack, as the "top < 0" tests throughout show.
  if (ifStack.top < IfStack::kDepth - 1) ++ifStack.top;  // a full stack reuses its last entry
  ifStack.entries[ifStack.top] = entry;
}

// Runs before each line. The entries hold inBlock, taken and done. A taken branch runs normally
// until some entry in the stack is marked done.
void C_EventMain::SkipBlocks() {
  const auto& lines = lineTable.scriptLines;
  const int size = static_cast<int>(lines.size());
  if (ifStack.top < 0 || currentLine >= size) return;
  const IfEntry& top = ifStack.entries[ifStack.top];
  if (!top.inBlock) return;
  if (top.taken) {
    bool anyDone = false;
    for (int i = ifStack.top; i >= 0; --i) anyDone = anyDone || ifStack.entries[i].done;
    if (!anyDone) return;
    // The branch ran: skip the rest of the block up to its "@[Endif]",
    // keeping count of blocks opened on the way.
    while (currentLine < size && !ContainsText(lines[currentLine], "@[Endif]")) {
      if (ContainsText(lines[currentLine], "@[If")) PushIf({true, false, false});
      ++currentLine;
    }
    return;
  }
  // An @[If inside a branch that is not taken still runs, so CommandIf pushes an entry for it and
  // the nesting count stays right.
  if (ContainsText(lines[currentLine], "@[If")) return;
  // In a branch that is not taken, lines are skipped up to the next @[Endif], @[ElseIf, @[Else] or
  // @[If, which then runs as a command.
  while (currentLine < size) {
    const std::string& line = lines[currentLine];
    if (ContainsText(line, "@[Endif]") || ContainsText(line, "@[ElseIf") || ContainsText(line, "@[Else]") ||
        ContainsText(line, "@[If"))
      return;
    ++currentLine;
  }
}

// Finds the first recorded block range holding the line, counts @[If minus @[Endif from the block
// start up to the line (never below 0), and rebuilds that many entries as taken. For example, Ifs
// at 10 and 12, an Endif at 13 and a line of 15 give depth 1. With depth 0 the stack is left as it
// was.
void C_EventMain::RebuildIfStack(int line) {
  const auto& starts = lineTable.ifBlockStarts;
  const auto& ends = lineTable.ifBlockEnds;
  const auto& lines = lineTable.scriptLines;
  const int size = static_cast<int>(lines.size());
  int start = -1;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    // An unclosed last block runs to the end of the table.
    const int end = k < ends.size() ? ends[k] : size - 1;
    if (starts[k] <= line && line <= end) {
      start = starts[k];
      break;
    }
  }
  if (start < 0) return;
  int depth = 0;
  for (int i = start; i < line && i < size; ++i) {
    if (ContainsText(lines[i], "@[If")) {
      ++depth;
    } else if (ContainsText(lines[i], "@[Endif")) {
      depth = std::max(0, depth - 1);
    }
  }
  if (depth <= 0) return;
  ifStack.Clear();
  // Deeper nesting than the stack holds is capped at kDepth entries.
  const int count = std::min(depth, IfStack::kDepth);
  for (int i = 0; i < count; ++i) ifStack.entries[i] = {true, true, false};
  ifStack.top = count - 1;
}

void C_EventMain::CommandIf(bool isElseIf, std::string_view exp) {
  if (!isElseIf) {
    // An @[If always pushes, even inside a branch that is not taken, so its @[Endif] pops its own
    // entry. An ElseIf with an empty stack is ignored.
    PushIf({true, false, false});
  } else if (ifStack.top < 0) {
    return;
  }
  const int top = ifStack.top;
  IfEntry& entry = ifStack.entries[top];
  if (top > 0 && !ifStack.entries[top - 1].taken) return;  // inside a branch that is not taken
  // An ElseIf after a branch that was taken marks it done, so SkipBlocks skips to the @[Endif].
  // Otherwise the condition is evaluated, and true takes this branch.
  if (isElseIf && entry.taken) {
    entry.done = true;
    return;
  }
  if (EvaluateCondition(exp, valueContext())) entry.taken = true;
}

void C_EventMain::CommandElse() {
  if (ifStack.top < 0) return;
  const int top = ifStack.top;
  IfEntry& entry = ifStack.entries[top];
  // After a taken branch, Else marks the block done. Otherwise Else is taken when it is outermost
  // or its enclosing branch is taken.
  if (entry.taken) {
    entry.done = true;
  } else if (top == 0 || ifStack.entries[top - 1].taken) {
    entry.taken = true;
  }
}

void C_EventMain::CommandEndif() {
  if (ifStack.top < 0) return;
  // The entry is reset to default before the pop. With an empty stack nothing happens.
  ifStack.entries[ifStack.top] = {};
  --ifStack.top;
}

// --- Jumps, calls, returns, loops ----------------------------------------------------

void C_EventMain::GoOnAt(int line) {
  // Inside a line the step that follows it adds one.
  currentLine = lineRunning_ ? line - 1 : line;
}

bool C_EventMain::GoToLabel(std::string_view label) {
  const int line = FindLabel(label);
  // On a missing label currentLine is left alone, so the step goes on with the next line.
  if (line < 0) {
    Trace("%s: label %s not found; going on with the next line", Where().c_str(), LogText(label).c_str());
    return false;
  }
  GoOnAt(line);
  // The if stack is rebuilt for the target, so jumping into a block still pairs its @[Endif]
  // lines.
  RebuildIfStack(line);
  return true;
}

void C_EventMain::Jump(std::string_view file, std::string_view label) {
  const std::string fileName(file);
  const std::string labelText(label);
  // Leaving "0first.evt" applies the message settings first.
  if (scene && ContainsText(currentFile, "0first.evt")) scene->ApplyMessageSettings();
  if (menuCallDepth < 0) ifStack.Clear();
  if (!fileName.empty()) {
    C_EventScene* owner = scene;
    ResetExecutor();
    StartScript(fileName, labelText, owner);
    // StartScript already placed currentLine on the new file's start line. rerunLine keeps the
    // step from adding one, and the jump takes effect at once.
    rerunLine = true;
  } else {
    GoToLabel(labelText);
  }
}

void C_EventMain::Call(std::string_view file, std::string_view label, bool notSave) {
  const std::string fileName(file);
  const std::string labelText(label);
  if (callFiles.size() >= kMaxCallDepth) {
    Trace("%s: Call (file \"%s\", label \"%s\") refused: %zu calls are open (a call that never returns?); going "
          "on with the next line",
          Where().c_str(), LogText(fileName).c_str(), LogText(labelText).c_str(), callFiles.size());
    return;
  }
  // Save permission is turned off for the call, and Return turns it back on when the scene reports
  // it should be restored.
  if (notSave && scene) scene->SetSavePermission(false);
  // The return line is the line the caller goes on with. A call the scene
  // makes while the script waits comes after the step has passed the wait;
  // one made while no script runs has nothing to resume (an empty file),
  // so a script that had ended is not started again.
  callFiles.push_back(running ? currentFile : std::string());
  callLines.push_back(NextLine());
  callDepth = static_cast<int>(callFiles.size());
  // A file restarts the executor on that file; an empty file jumps by label in the current one,
  // with the same rerunLine rule as Jump.
  if (!fileName.empty()) {
    C_EventScene* owner = scene;
    ResetExecutor();
    StartScript(fileName, labelText, owner);
    rerunLine = true;
  } else {
    GoToLabel(labelText);
  }
}

void C_EventMain::MenuCall(std::string_view file, std::string_view label) {
  const std::string fileName(file);
  const std::string labelText(label);
  if (callFiles.size() >= kMaxCallDepth) {
    Trace("%s: menu call (file \"%s\", label \"%s\") refused: %zu calls are open; going on with the next line",
          Where().c_str(), LogText(fileName).c_str(), LogText(labelText).c_str(), callFiles.size());
    return;
  }
  // Saving the line before a running CallMenu line would bring the Return
  // back to that line and then to the CallMenu again: the menu would open
  // after every click. From a line, the script goes on after it instead.
  callFiles.push_back(running ? currentFile : std::string());
  // For example, a CallMenu line at 30 saves 31; Return from a line targets 30, and the step lands
  // on 31. Outside a line the saved value is currentLine - 1.
  callLines.push_back(lineRunning_ ? currentLine + 1 : currentLine - 1);
  callDepth = static_cast<int>(callFiles.size());
  waitTime = 0;
  waitClick = false;
  waitKey = 0;
  waitChara = false;
  skipFrame = false;
  // A target in the current file only jumps by label and puts the scene back to running lines.
  if (!fileName.empty() && fileName != currentFile) {
    C_EventScene* owner = scene;
    ResetExecutor();
    StartScript(fileName, labelText, owner);
    rerunLine = true;
  } else {
    SetSceneState(kSceneScriptRunning);
    GoToLabel(labelText);
  }
}

void C_EventMain::Return(int offset) {
  // Menu mode is left before the empty check, so a Return at the menu's depth always leaves the
  // menu and restores its if stack.
  if (scene && scene->menuMode() && callDepth == menuCallDepth) {
    scene->LeaveMenuMode();
    menuCallDepth = -1;
    ifStack = menuIfStack;
  }
  if (callFiles.empty()) {
    Trace("%s: Return without an open Call; ignored", Where().c_str());
    return;
  }
  const std::string file = callFiles.back();
  const int line = callLines.back();
  callFiles.pop_back();
  callLines.pop_back();
  callDepth = static_cast<int>(callFiles.size());
  if (file.empty()) {
    // Back to a menu entered while no script ran: nothing to resume.
    lineTable.Clear();
    currentFile.clear();
    currentLabel.clear();
    EndScript();
  } else {
    // 64-bit: an offset from a script may be anything in the int range.
    // A Return issued outside a line (by the scene) has no step after it.
    const long long target = static_cast<long long>(line) + offset - (lineRunning_ ? 1 : 0);
    StartAtLine(scene, static_cast<int>(std::clamp<long long>(target, -1, INT_MAX)), file);
  }
  // Save permission comes back only when the scene reports that a call took it away.
  if (scene && scene->TakeSavePermissionRestore()) scene->SetSavePermission(true);
}

// Records the count and the Loop line itself. The last stack slot is never used: at top kDepth - 1
// the Loop is refused.
void C_EventMain::LoopOpen(int count) {
  if (loopStack.top >= LoopStack::kDepth - 1) {
    Trace("%s: more than %d nested loops; this Loop is ignored", Where().c_str(), LoopStack::kDepth);
    return;
  }
  ++loopStack.top;
  loopStack.entries[loopStack.top] = {count, currentLine};
}

void C_EventMain::LoopEnd() {
  if (loopStack.top < 0) return;
  LoopEntry& entry = loopStack.entries[loopStack.top];
  if (entry.count > 1) {  // (never decremented below 1, so a count of INT_MIN cannot wrap)
    --entry.count;
    // Set directly, not through GoOnAt. From a line the step adds one, so the body restarts after
    // the Loop. A count of 3 runs the body three times, and a count of 0 or less runs it once.
    currentLine = entry.line;  // the body runs again from the line after the Loop
  } else {
    --loopStack.top;
  }
}

void C_EventMain::CompareJump(bool outcome, std::string_view labelTrue, std::string_view labelFalse) {
  const std::string label(outcome ? labelTrue : labelFalse);
  // Like Jump, the if stack is cleared outside a menu call; a missing label goes on with the next
  // line.
  if (menuCallDepth < 0) ifStack.Clear();
  GoToLabel(label);
}

// --- Waits and fades ---------------------------------------------------------------

void C_EventMain::RunLineAgain() {
  // The step after the line lands on this same line again, and stepping stops, so the line runs
  // again next frame.
  GoOnAt(currentLine);
  continueLines = false;
}

// Stepping stops and the scene waits for the player until AdvanceWaits calls EndClickWait.
void C_EventMain::SetWaitClick() {
  continueLines = false;
  waitClick = true;
  SetSceneState(kSceneWaitingForPlayer);
  clickLine = currentLine - 1;
  if (scene) scene->RequestSaveStateCapture();
}

// The scene state is not changed; FrameUpdate counts the milliseconds down.
void C_EventMain::SetWaitTime(int ms, bool cancelable) {
  continueLines = false;
  waitTime = ms;
  waitTimeCancelable = cancelable;
}

// FrameUpdate polls IsKeyDown for the key. A key of 0 or -1 is not waited on, so it only stops
// stepping for this frame.
void C_EventMain::SetWaitKey(int virtualKey) {
  waitKey = virtualKey;
  continueLines = false;
  SetSceneState(kSceneWaitingForPlayer);
}

void C_EventMain::FadeIn(int timeMs, std::uint32_t argb) {
  // Unlike FadeOut there is no fade check here; ScFadeIn makes that check for Lua callers.
  if (scene) scene->StartFadeIn(timeMs, argb);
}

void C_EventMain::FadeOut(int timeMs, std::uint32_t argb) {
  if (scene && !scene->fadeActive()) scene->StartFadeOut(timeMs, argb);
}

// --- Commands ----------------------------------------------------------------------

bool C_EventMain::DispatchCommand(std::string_view line) {
  // The first token picks the handler. An empty line or an unknown name is traced and returns
  // false.
  const CommandTokens tokens = SplitCommandLine(line);
  const CommandHandler* handler = tokens.empty() ? nullptr : commandTable_.Find(tokens[0]);
  if (!handler) {
    Trace("%s: unknown command %s", Where().c_str(), LogText(tokens.empty() ? line : tokens[0]).c_str());
    return false;
  }
  CommandArgs args(tokens, valueContext(), stage_);
  (*handler)(args);
  return true;
}

// Splits on '\n', trims trailing '\r' and spaces, and skips blank lines. A last line with no
// newline still runs through npos. A failing command is traced with its origin, and the rest still
// run.
void C_EventMain::RunCommandLines(std::string_view lines, std::string_view origin) {
  std::size_t pos = 0;
  while (pos < lines.size()) {
    std::size_t end = lines.find('\n', pos);
    if (end == std::string_view::npos) end = lines.size();
    std::string_view line = lines.substr(pos, end - pos);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (!line.empty() && !DispatchCommand(line))
      Trace("%s: the command cannot run: %s", LogText(origin).c_str(), LogText(line).c_str());
    pos = end + 1;
  }
}

void C_EventMain::CallGlobalFunction(const char* name) {
  // Nothing happens if the host is missing or BeginCall fails. EndCall follows only a successful
  // FinishCall, and a failure is traced with the function's name.
  if (!host_ || !host_->BeginCall(name)) return;
  std::string error;
  if (host_->FinishCall(0, 0, &error)) {
    host_->EndCall();
  } else {
    Trace("%s: %s", name, error.c_str());
  }
}

// --- Dump --------------------------------------------------------------------------

std::string C_EventMain::DumpScriptJson() const {
  // The JSON is built by hand. Strings go through JsonText, and the state is 0 when there is no
  // scene.
  std::string out = "{\"file\": ";
  AppendSjisJson(out, currentFile);
  out += ", \"line\": " + std::to_string(currentLine);
  out += ", \"label\": ";
  AppendSjisJson(out, currentLabel);
  out += ", \"state\": " + std::to_string(scene ? scene->state() : 0);
  out += std::string(", \"running\": ") + JsonBool(running);
  out += ", \"callDepth\": " + std::to_string(callDepth);
  out += ", \"callStack\": [";
  for (std::size_t i = 0; i < callFiles.size(); ++i) {
    if (i) out += ", ";
    out += "{\"file\": ";
    AppendSjisJson(out, callFiles[i]);
    out += ", \"line\": " + std::to_string(i < callLines.size() ? callLines[i] : 0) + "}";
  }
  out += "], \"menuCallDepth\": " + std::to_string(menuCallDepth);
  out += ", \"ifStack\": [";
  for (int i = 0; i <= ifStack.top; ++i) {
    const IfEntry& e = ifStack.entries[i];
    if (i) out += ", ";
    out += std::string("{\"inBlock\": ") + JsonBool(e.inBlock) + ", \"taken\": " + JsonBool(e.taken) +
           ", \"done\": " + JsonBool(e.done) + "}";
  }
  out += "], \"loops\": [";
  for (int i = 0; i <= loopStack.top; ++i) {
    if (i) out += ", ";
    out += "{\"count\": " + std::to_string(loopStack.entries[i].count) +
           ", \"line\": " + std::to_string(loopStack.entries[i].line) + "}";
  }
  out += "], \"waits\": {\"time\": " + std::to_string(waitTime);
  out += std::string(", \"timeCancelable\": ") + JsonBool(waitTimeCancelable);
  out += std::string(", \"click\": ") + JsonBool(waitClick);
  out += ", \"key\": " + std::to_string(waitKey);
  out += std::string(", \"chara\": ") + JsonBool(waitChara);
  out += std::string(", \"charaCancelable\": ") + JsonBool(waitCharaCancelable);
  out += std::string(", \"skipFrame\": ") + JsonBool(skipFrame) + "}";
  out += std::string(", \"luaFileMode\": ") + JsonBool(luaFileMode);
  out += ", \"luaFunction\": ";
  AppendSjisJson(out, luaFunctionName);
  out += ", \"clickLine\": " + std::to_string(clickLine) + "}";
  return out;
}

// --- Dialogue escapes ------------------------------------------------------------

std::string UnescapeDialogue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The loop moves by Shift JIS character length, so a trail byte equal to '\\' inside a
  // double-byte character is never read as an escape. A backslash at the very end is kept.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = sjis::CharLength(text, pos);
    if (len != 1 || text[pos] != '\\' || pos + 1 >= text.size()) {
      out.append(text.substr(pos, len));
      pos += len;
      continue;
    }
    const char next = text[pos + 1];
    if (sjis::CharLength(text, pos + 1) == 2) {  // "\" before a double-byte character: the character
      out.append(text.substr(pos + 1, 2));
      pos += 3;
      continue;
    }
    pos += 2;
    switch (next) {
      case 'a': out.push_back('\a'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'v': out.push_back('\v'); break;
      default:
        // Up to three decimal digits make one byte: "\65" gives 'A', and "\0651" gives 'A'
        // followed by '1'.
        if (next >= '0' && next <= '9') {
          int value = next - '0';
          std::size_t digits = 1;
          while (digits < 3 && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + (text[pos] - '0');
            ++pos;
            ++digits;
          }
          if (value <= 255) {
            out.push_back(static_cast<char>(value));
          } else {  // out of range for a byte: keep the text as written
            // For example, "\300" stays as the four characters it was written with.
            out.push_back('\\');
            out.append(text.substr(pos - digits, digits));
          }
        } else {
          out.push_back(next);  // "\\", "\"", "\'" and any other character stand for themselves
        }
    }
  }
  return out;
}

}  // namespace serenade::script
