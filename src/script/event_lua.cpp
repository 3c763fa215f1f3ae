// The Lua functions of the executor: waits (which yield the calling line
// so that the wait takes effect between lines), fades, jumps, calls,
// loops, skip mode, read marks and the scene's message queue.
//
// Each lua_CFunction reads and checks its arguments first and keeps only
// trivially destructible locals: liblua raises errors with longjmp, which
// would skip destructors. The C++ work happens in the called functions.
#include <lua.hpp>

#include <cmath>

#include "script/event_main.h"
#include "script/lua_api.h"
#include "script/value_eval.h"

namespace serenade::script::event {

namespace {

// Negative numbers, zero and NaN give 0, since !(value > 0) is also true for NaN. Values at or
// above 4294967295 saturate, and others are truncated: 4278190080.7 gives 0xFF000000.
std::uint32_t ColorFromNumber(double value) {
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(value);
}

// When isNumber is false the value is in text, a view of the Lua argument's bytes; CompJump copies
// it into a std::string.
struct LuaValue {
  bool isNumber;
  double number;
  std::string_view text;
};

LuaValue ReadComparable(lua_State* L, int index) {
  // Only a real Lua number counts as a number, so a numeric string such as "5" is compared as
  // text.
  if (lua_type(L, index) == LUA_TNUMBER) return {true, lua_tonumber(L, index), {}};
  return {false, 0, CheckStringViewArg(L, index)};
}

// The std::string copies are made here, outside the lua_CFunction, so their destructors are not
// skipped by a Lua error. Without an executor nothing happens.
void CompJump(C_EventMain* e, const LuaValue& left, std::string_view op, const LuaValue& right,
              std::string_view labelTrue, std::string_view labelFalse) {
  if (!e) return;
  auto toOperand = [](const LuaValue& v) {
    Operand operand;
    operand.isNumber = v.isNumber;
    operand.number = v.number;
    if (!v.isNumber) operand.text = std::string(v.text);
    return operand;
  };
  e->CompareJump(CompareOperands(toOperand(left), op, toOperand(right)), labelTrue, labelFalse);
}

void SendMessage(C_EventMain* e, std::string_view text, bool execute) {
  if (!e || !e->scene) return;
  e->scene->PostMessage(text);
  // With execute the message is handled within this call, not left in the queue.
  if (execute) e->scene->HandleMessages();
}

int ScWaitClick(lua_State* L) {
  // The wait is set before the yield. Even without an executor the line still yields.
  if (C_EventMain* e = StageOf(L).executor) e->SetWaitClick();
  return lua_yield(L, 0);
}

int ScWaitKey(lua_State* L) {
  const int key = CheckIntArg(L, ArgFromLast(L, 1, 1));
  if (C_EventMain* e = StageOf(L).executor) e->SetWaitKey(key);
  return lua_yield(L, 0);
}

int ScWait(lua_State* L) {
  const int ms = CheckIntArg(L, ArgFromLast(L, 1, 1));
  if (C_EventMain* e = StageOf(L).executor) e->SetWaitTime(ms, false);
  return lua_yield(L, 0);
}

int ScFadeIn(lua_State* L) {
  const double color = CheckNumberArg(L, ArgFromLast(L, 2, 1));
  const int time = CheckIntArg(L, ArgFromLast(L, 2, 2));
  // A fade started from Lua leaves a running fade alone.
  C_EventMain* e = StageOf(L).executor;
  // The executor's FadeIn has no fade check, so this test is the only one for Lua callers. FadeOut
  // makes its own check.
  if (e && e->scene && !e->scene->fadeActive()) e->FadeIn(time, ColorFromNumber(color));
  return PushZero(L);
}

int ScFadeOut(lua_State* L) {
  const double color = CheckNumberArg(L, ArgFromLast(L, 2, 1));
  const int time = CheckIntArg(L, ArgFromLast(L, 2, 2));
  if (C_EventMain* e = StageOf(L).executor) e->FadeOut(time, ColorFromNumber(color));
  return PushZero(L);
}

int ScEventJump(lua_State* L) {
  const std::string_view file = CheckStringViewArg(L, ArgFromLast(L, 2, 1));
  const std::string_view label = CheckStringViewArg(L, ArgFromLast(L, 2, 2));
  if (C_EventMain* e = StageOf(L).executor) e->Jump(file, label);
  return PushZero(L);
}

int ScEventCall(lua_State* L) {
  const std::string_view file = CheckStringViewArg(L, ArgFromLast(L, 2, 1));
  const std::string_view label = CheckStringViewArg(L, ArgFromLast(L, 2, 2));
  if (C_EventMain* e = StageOf(L).executor) e->Call(file, label, false);
  return PushZero(L);
}

int ScReturn(lua_State* L) {
  // The offset is the last argument, or 0 when there are none. Return adds it to the saved line.
  const int offset = lua_gettop(L) >= 1 ? CheckIntArg(L, lua_gettop(L)) : 0;
  if (C_EventMain* e = StageOf(L).executor) e->Return(offset);
  return PushZero(L);
}

int ScLoop(lua_State* L) {
  const int count = CheckIntArg(L, ArgFromLast(L, 1, 1));
  if (C_EventMain* e = StageOf(L).executor) e->LoopOpen(count);
  return PushZero(L);
}

int ScEndLoop(lua_State* L) {
  if (C_EventMain* e = StageOf(L).executor) e->LoopEnd();
  return PushZero(L);
}

int ScCompJump(lua_State* L) {
  const LuaValue left = ReadComparable(L, ArgFromLast(L, 5, 1));
  const std::string_view op = CheckStringViewArg(L, ArgFromLast(L, 5, 2));
  const LuaValue right = ReadComparable(L, ArgFromLast(L, 5, 3));
  const std::string_view labelTrue = CheckStringViewArg(L, ArgFromLast(L, 5, 4));
  const std::string_view labelFalse = CheckStringViewArg(L, ArgFromLast(L, 5, 5));
  CompJump(StageOf(L).executor, left, op, right, labelTrue, labelFalse);
  return PushZero(L);
}

int ScSkipModeOn(lua_State* L) {
  C_EventMain* e = StageOf(L).executor;
  if (e && e->scene) e->scene->SetSkipMode(true);
  return PushZero(L);
}

int ScSkipModeOff(lua_State* L) {
  C_EventMain* e = StageOf(L).executor;
  if (e && e->scene) e->scene->SetSkipMode(false);
  return PushZero(L);
}

int ScGetSkipMode(lua_State* L) {
  C_EventMain* e = StageOf(L).executor;
  // On when skip mode is set or the skip key is held, the same test AdvanceWaits uses.
  const bool on = e && e->scene && (e->scene->skipMode() || e->scene->ctrlSkipHeld());
  return PushNumber(L, on ? 1 : 0);
}

int ScGetNowScrFile(lua_State* L) {
  C_EventMain* e = StageOf(L).executor;
  // Without an executor the result is an empty string.
  return e ? PushString(L, e->currentFile) : PushString(L, {});
}

int ScCheckAlreadyReadEvent(lua_State* L) {
  const std::string_view file = CheckStringViewArg(L, ArgFromLast(L, 1, 1));
  C_EventMain* e = StageOf(L).executor;
  // 1 once any line of the file has been stepped, since UpdateReadMarks creates the file's entry.
  return PushNumber(L, e && e->HasReadMarks(file) ? 1 : 0);
}

int ScSetSaveName(lua_State* L) {
  const std::string_view text = CheckStringViewArg(L, ArgFromLast(L, 1, 1));
  if (C_EventMain* e = StageOf(L).executor) e->saveName.assign(text);
  return PushZero(L);
}

int ScSendMessage(lua_State* L) {
  const std::string_view text = CheckStringViewArg(L, ArgFromLast(L, 1, 1));
  SendMessage(StageOf(L).executor, text, false);
  return PushZero(L);
}

int ScSendMessageExecute(lua_State* L) {
  const std::string_view text = CheckStringViewArg(L, ArgFromLast(L, 1, 1));
  SendMessage(StageOf(L).executor, text, true);
  return PushZero(L);
}

int ScExecuteEVTCommnad(lua_State* L) {
  const std::string_view line = CheckStringViewArg(L, ArgFromLast(L, 1, 1));
  // The result is not passed to Lua; an unknown command is only traced.
  if (C_EventMain* e = StageOf(L).executor) e->DispatchCommand(line);
  return PushZero(L);
}

// These strings are the global names Lua scripts call, so renaming one breaks the scripts that use
// it.
constexpr LuaFunctionEntry kFunctions[] = {
    {"ScSendMessage", ScSendMessage},
    {"ScSendMessageExecute", ScSendMessageExecute},
    {"ScExecuteEVTCommnad", ScExecuteEVTCommnad},
    {"ScCheckAlreadyReadEvent", ScCheckAlreadyReadEvent},
    {"ScGetNowScrFile", ScGetNowScrFile},
    {"ScSetSaveName", ScSetSaveName},
    {"ScSkipModeOff", ScSkipModeOff},
    {"ScSkipModeOn", ScSkipModeOn},
    {"ScGetSkipMode", ScGetSkipMode},
    {"ScWaitClick", ScWaitClick},
    {"ScWaitKey", ScWaitKey},
    {"ScWait", ScWait},
    {"ScFadeIn", ScFadeIn},
    {"ScFadeOut", ScFadeOut},
    {"ScEventJump", ScEventJump},
    {"ScEventCall", ScEventCall},
    {"ScReturn", ScReturn},
    {"ScLoop", ScLoop},
    {"ScEndLoop", ScEndLoop},
    {"ScCompJump", ScCompJump},
};

}  // namespace

void registerLuaFunctions(LuaApi& api) { api.Add(kFunctions); }

}  // namespace serenade::script::event
