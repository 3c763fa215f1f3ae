// The event commands of the executor itself: waits, fades, jumps, calls,
// returns, loops, conditional blocks and their stacks.
#include "base/trace.h"
#include "script/event_main.h"
#include "script/value_eval.h"

namespace serenade::script::event {

namespace {

// Colour of a fade written without one.
constexpr std::uint32_t kDefaultFadeColor = 0xFF000000u;

// Every handler below reaches the executor through this call, which dereferences it with no check.
// The CommandArgs must therefore carry a stage whose executor is set.
C_EventMain& Exec(CommandArgs& args) { return *args.executor(); }

bool CmdWait(CommandArgs& args) {
  // Missing attributes give a wait of 0 that cannot be cancelled.
  Exec(args).SetWaitTime(args.Int("time", 0), args.Bool("cancel", false));
  return true;
}

bool CmdWaitClick(CommandArgs& args) {
  Exec(args).SetWaitClick();
  return true;
}

bool CmdWaitChara(CommandArgs& args) {
  C_EventMain& e = Exec(args);
  e.waitChara = true;
  e.continueLines = false;
  // Unlike Wait, cancel defaults to true here. The executor's fields are set directly, with
  // continueLines cleared alongside waitChara.
  e.waitCharaCancelable = args.Bool("cancel", true);
  return true;
}

bool CmdAllFadeIn(CommandArgs& args) {
  // Without a color attribute the fade uses kDefaultFadeColor, but a bare "color" token reads as
  // 0.
  Exec(args).FadeIn(args.Int("time", 0), args.Color("color", kDefaultFadeColor));
  return true;
}

bool CmdAllFadeOut(CommandArgs& args) {
  Exec(args).FadeOut(args.Int("time", 0), args.Color("color", kDefaultFadeColor));
  return true;
}

bool CmdJump(CommandArgs& args) {
  // A missing file or label is passed on as an empty string; the executor decides what that means.
  Exec(args).Jump(args.String("file"), args.String("label"));
  return true;
}

bool CmdCall(CommandArgs& args) {
  // notsave defaults to false, as it does for CallEnable.
  Exec(args).Call(args.String("file"), args.String("label"), args.Bool("notsave", false));
  return true;
}

bool CmdReturn(CommandArgs& args) {
  Exec(args).Return(0);
  return true;
}

bool FileExists(CommandArgs& args, const std::string& file) {
  const ScriptFileSource* source = Exec(args).scriptSource();
  // An empty name, or an executor without a script source, counts as missing, so the Enable
  // commands then do nothing.
  return !file.empty() && source && source->Exists(file);
}

bool CmdJumpEnable(CommandArgs& args) {
  const std::string file = args.String("file");
  // The file name is read once and reused, so its value is evaluated only one time.
  if (FileExists(args, file)) Exec(args).Jump(file, args.String("label"));
  return true;
}

bool CmdCallEnable(CommandArgs& args) {
  const std::string file = args.String("file");
  if (FileExists(args, file)) Exec(args).Call(file, args.String("label"), args.Bool("notsave", false));
  return true;
}

bool CmdLoop(CommandArgs& args) {
  Exec(args).LoopOpen(args.Int("count", 0));
  return true;
}

bool CmdEndLoop(CommandArgs& args) {
  Exec(args).LoopEnd();
  return true;
}

bool CmdCompareJump(CommandArgs& args) {
  C_EventMain& e = Exec(args);
  // exp is read raw, so EvaluateCondition sees the expression text itself rather than an already
  // evaluated value. A missing exp passes an empty string.
  const bool outcome = EvaluateCondition(args.GetRaw("exp").value_or(""), args.context());
  e.CompareJump(outcome, args.String("label_true"), args.String("label_false"));
  return true;
}

bool CmdCompareJumpJoinedParty(CommandArgs& args) {
  C_EventMain& e = Exec(args);
  const int chara = args.Int("chara", -1);
  bool joined = false;
  // A chara above 16 never counts as joined, so label_false is used. The default of -1 is compared
  // like any other number.
  if (chara <= 16) {
    for (const char* flag : {"T_PartyChara_0", "T_PartyChara_1", "T_PartyChara_2"})
      joined = joined || e.flags().GetNumber(flag) == static_cast<double>(chara);
  }
  const std::string label = args.String(joined ? "label_true" : "label_false");
  // An empty or missing label means no jump for that outcome.
  if (!label.empty()) e.GoToLabel(label);
  return true;
}

bool CmdCompareReturn(CommandArgs& args) {
  C_EventMain& e = Exec(args);
  const bool outcome = EvaluateCondition(args.GetRaw("exp").value_or(""), args.context());
  // result chooses which outcome returns: with result=false, the call returns when exp is false.
  if (outcome == args.Bool("result", true)) e.Return(0);
  return true;
}

bool CmdResetCallStack(CommandArgs& args) {
  C_EventMain& e = Exec(args);
  // Both lists and the depth are reset together so they stay in step.
  e.callFiles.clear();
  e.callLines.clear();
  e.callDepth = 0;
  return true;
}

bool CmdDeleteCallStack(CommandArgs& args) {
  C_EventMain& e = Exec(args);
  // Nothing is popped at depth 0 or when the file list is empty.
  if (e.callDepth > 0 && !e.callFiles.empty()) {
    e.callFiles.pop_back();
    e.callLines.pop_back();
    // The depth is taken from the remaining file count rather than decremented, so it matches the
    // list size.
    e.callDepth = static_cast<int>(e.callFiles.size());
  }
  return true;
}

bool CmdResetIfStack(CommandArgs& args) {
  C_EventMain& e = Exec(args);
  // Both the plain and the menu if-stacks are emptied.
  e.ifStack.Clear();
  e.menuIfStack.Clear();
  return true;
}

// The backup slot named by "no", or null (with a trace) when out of range.
IfStack* BackupSlot(CommandArgs& args) {
  C_EventMain& e = Exec(args);
  const int no = args.Int("no", 0);
  // The valid range is the size of ifBackups, and no defaults to 0. An out-of-range number only
  // produces a trace.
  if (no < 0 || no >= static_cast<int>(e.ifBackups.size())) {
    Trace("%s: If-stack backup slot %d does not exist (0 to 2)", LogText(e.currentFile).c_str(), no);
    return nullptr;
  }
  return &e.ifBackups[no];
}

bool CmdBackupIfStack(CommandArgs& args) {
  // Copies the current if-stack into the slot by value.
  if (IfStack* slot = BackupSlot(args)) *slot = Exec(args).ifStack;
  return true;
}

bool CmdRestoreIfStack(CommandArgs& args) {
  if (IfStack* slot = BackupSlot(args)) {
    Exec(args).ifStack = *slot;
    // isErase defaults to true, so the slot is emptied after a restore unless isErase=false is
    // given.
    if (args.Bool("isErase", true)) slot->Clear();
  }
  return true;
}

bool CmdIf(CommandArgs& args) {
  Exec(args).CommandIf(false, args.GetRaw("exp").value_or(""));
  return true;
}

bool CmdElseIf(CommandArgs& args) {
  // ElseIf goes through the same CommandIf as If, with its first argument true. exp stays raw for
  // the executor to evaluate.
  Exec(args).CommandIf(true, args.GetRaw("exp").value_or(""));
  return true;
}

bool CmdElse(CommandArgs& args) {
  Exec(args).CommandElse();
  return true;
}

bool CmdEndif(CommandArgs& args) {
  Exec(args).CommandEndif();
  return true;
}

bool CmdStartTextDefine(CommandArgs& args) {
  // Without a scene, the text-define markers are ignored.
  if (C_EventScene* scene = Exec(args).scene) scene->BeginTextDefine();
  return true;
}

bool CmdEndTextDefine(CommandArgs& args) {
  if (C_EventScene* scene = Exec(args).scene) scene->EndTextDefine();
  return true;
}

}  // namespace

void registerCommands(CommandTable& table) {
  // The attributes each command reads (a JumpEnable's file may be missing:
  // the command tests for it).
  constexpr AttributeKind kFile = AttributeKind::kScriptFile;
  constexpr AttributeKind kTestedFile = AttributeKind::kTestedScriptFile;
  constexpr AttributeKind kLabel = AttributeKind::kLabel;
  // Each {{...}} builds a CommandAttributes whose complete flag keeps its default of true, and an
  // attribute without a kind is kPlain. {{}} declares that the command reads no attributes.
  // Calling this twice on one table aborts at the first repeated name.
  table.Add("If", CmdIf, {{{"exp"}}});
  table.Add("ElseIf", CmdElseIf, {{{"exp"}}});
  table.Add("Else", CmdElse, {{}});
  table.Add("Endif", CmdEndif, {{}});
  table.Add("Wait", CmdWait, {{{"time"}, {"cancel"}}});
  table.Add("WaitClick", CmdWaitClick, {{}});
  table.Add("WaitChara", CmdWaitChara, {{{"cancel"}}});
  table.Add("AllFadeIn", CmdAllFadeIn, {{{"time"}, {"color"}}});
  table.Add("AllFadeOut", CmdAllFadeOut, {{{"time"}, {"color"}}});
  table.Add("Jump", CmdJump, {{{"file", kFile}, {"label", kLabel}}});
  table.Add("Call", CmdCall, {{{"file", kFile}, {"label", kLabel}, {"notsave"}}});
  table.Add("Return", CmdReturn, {{}});
  // file is marked kTestedFile because the handler checks first that the file exists.
  table.Add("JumpEnable", CmdJumpEnable, {{{"file", kTestedFile}, {"label", kLabel}}});
  table.Add("CallEnable", CmdCallEnable, {{{"file", kTestedFile}, {"label", kLabel}, {"notsave"}}});
  table.Add("Loop", CmdLoop, {{{"count"}}});
  table.Add("EndLoop", CmdEndLoop, {{}});
  table.Add("CompareJump", CmdCompareJump, {{{"exp"}, {"label_true", kLabel}, {"label_false", kLabel}}});
  table.Add("CompareJumpJoinedParty", CmdCompareJumpJoinedParty, {{{"chara"}, {"label_true", kLabel}, {"label_false", kLabel}}});
  table.Add("CompareReturn", CmdCompareReturn, {{{"exp"}, {"result"}}});
  table.Add("ResetCallStack", CmdResetCallStack, {{}});
  table.Add("DeleteCallStack", CmdDeleteCallStack, {{}});
  table.Add("ResetIfStack", CmdResetIfStack, {{}});
  table.Add("BackupIfStack", CmdBackupIfStack, {{{"no"}}});
  table.Add("RestoreIfStack", CmdRestoreIfStack, {{{"no"}, {"isErase"}}});
  table.Add("StartTextDefine", CmdStartTextDefine, {{}});
  table.Add("EndTextDefine", CmdEndTextDefine, {{}});
}

}  // namespace serenade::script::event
