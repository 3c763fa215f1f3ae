/*
 * Backs the Lua functions scripts use for flags: plain, temporary, event and system flags, flags
 * of saved games, the fast variables, and numbers written in full-width characters. Each Lua
 * function checks and reads its arguments first, then hands the work to a helper of the first
 * section, which acts on the flag store, saved-flag reader or fast variables that StageOf(L)
 * gives. Every helper tests that object for null: reads then give 0 or an empty string, and writes
 * do nothing. String results pass through StringResult, and the setters return zero through
 * PushZero.
 */
#include "script/flag_functions.h"

#include "base/trace.h"
#include "script/flag_store.h"
#include "script/stage_context.h"

// Every function below reads and checks its arguments before anything else
// (a failed check longjmps out), keeps only trivially destructible locals,
// and leaves the C++ work with strings to the helpers of the first
// namespace, whose frames are gone before anything is pushed.

namespace serenade::script::flags {
namespace {

// --- C++ side (may own strings; never calls into Lua) -------------------------

std::string_view StringResult(std::string value) {
  // The result is moved into the string ResultScratch returns instead of being returned by value,
  // so the view stays valid after this helper's frame is gone, as the rule above requires.
  std::string& scratch = ResultScratch();
  scratch = std::move(value);
  return scratch;
}

std::string_view FlagString(const C_FlagStore* store, std::string_view name) {
  return StringResult(store ? store->GetString(name) : std::string());
}

std::string_view FlagStringOfKind(const C_FlagStore* store, FlagKind kind, std::string_view name) {
  return StringResult(store ? store->GetString(kind, name) : std::string());
}

double FlagNumber(const C_FlagStore* store, std::string_view name) {
  return store ? store->GetNumber(name) : 0;
}

double FlagNumberOfKind(const C_FlagStore* store, FlagKind kind, std::string_view name) {
  return store ? store->GetNumber(kind, name) : 0;
}

// ScSetFlag's string form: "$name" copies that flag's string, "&name" its
// number; anything else is stored as it is.
void SetFlagFromText(C_FlagStore* store, std::string_view name, std::string_view value) {
  if (!store) return;
  // Example: value "$b" copies flag b's string, and "&b" copies b's number, so name becomes a
  // number flag. "x$" is stored as written, and an empty value is stored as an empty string.
  if (!value.empty() && value[0] == '$') {
    const std::string copied = store->GetString(value.substr(1));
    store->SetString(name, copied);
  } else if (!value.empty() && value[0] == '&') {
    store->SetNumber(name, store->GetNumber(value.substr(1)));
  } else {
    store->SetString(name, value);
  }
}

void SetFlagNumber(C_FlagStore* store, std::string_view name, double value) {
  if (store) store->SetNumber(name, value);
}

void SetKindNumber(C_FlagStore* store, FlagKind kind, std::string_view name, double value, bool onlyWhenAbsent) {
  // Used by the NotExist variants. Only an existing number of the same kind keeps its value, so an
  // existing string with that name does not stop a number from being set.
  if (!store || (onlyWhenAbsent && store->HasNumber(kind, name))) return;
  store->SetNumber(kind, name, value);
}

void SetKindString(C_FlagStore* store, FlagKind kind, std::string_view name, std::string_view value,
                   bool onlyWhenAbsent) {
  // Same rule for strings: only an existing string of this kind blocks the write.
  if (!store || (onlyWhenAbsent && store->HasString(kind, name))) return;
  store->SetString(kind, name, value);
}

bool FlagExists(const C_FlagStore* store, std::string_view name) {
  return store && store->FlagExists(name);
}

void EraseFlag(C_FlagStore* store, std::string_view name) {
  if (store) store->EraseFlag(name);
}

// Fills name[0] .. name[count-1]; `text` is used when `isText`, else
// `number`. Without "OverWrite" an existing element keeps its value.
void CreateArrayFlag(C_FlagStore* store, std::string_view name, int count, bool isText, double number,
                     std::string_view text, bool overwrite) {
  if (!store) return;
  std::string element;
  // A count of zero or less creates nothing. Example: name "hp" with count 3 sets "hp[0]", "hp[1]"
  // and "hp[2]", reusing one buffer for the element names.
  for (int i = 0; i < count; ++i) {
    element.assign(name);
    element += '[';
    element += std::to_string(i);
    element += ']';
    if (!overwrite && store->FlagExists(element)) continue;
    if (isText) {
      store->SetString(element, text);
    } else {
      store->SetNumber(element, number);
    }
  }
}

// Shift-JIS full-width forms of the characters a number is written with.
void AppendFullWidth(std::string& out, char c) {
  // Digits get lead byte 0x82 and a trail byte counted from 0x4F. Example: '7' gives 0x82 0x56.
  if (c >= '0' && c <= '9') {
    out += '\x82';  // "０" .. "９" are 0x824F .. 0x8258
    out += static_cast<char>(0x4F + (c - '0'));
  } else if (c == '-') {
    out += "\x81\x7C";  // "－"
  } else if (c == '.') {
    out += "\x81\x44";  // "．"
  }
  // anything else (the letters of inf and nan) is dropped
}

std::string_view FullWidthInteger(int n) {
  // Example: -12 gives the three characters "－１２", six bytes in all.
  const std::string digits = std::to_string(n);
  std::string out;
  for (char c : digits) AppendFullWidth(out, c);
  return StringResult(std::move(out));
}

// x in "%f" with `decimals` digits kept after the point (cut, not rounded);
// no point at all when none are kept.
std::string_view FullWidthDecimal(double x, int decimals) {
  // Trace with decimals 2 and text "3.141593": kept stays -1 up to the point, becomes 0 at '.',
  // then rises to 1 at '1' and 2 at '4'. The next digit stops the loop, giving "３．１４". With
  // decimals 0 or below, the output stops before the point.
  const std::string text = FormatFlagNumber(x);
  std::string out;
  int kept = -1;  // digits after the point so far; -1 before the point
  for (char c : text) {
    if (c == '.') {
      if (decimals <= 0) break;
      kept = 0;
    } else if (kept >= 0) {
      if (kept >= decimals) break;
      ++kept;
    }
    AppendFullWidth(out, c);
  }
  return StringResult(std::move(out));
}

double SavedNumber(SavedFlagReader* saved, int slot, std::string_view name) {
  // A null reader gives 0; the slot is passed through unchecked.
  return saved ? saved->Number(slot, name) : 0;
}

std::string_view SavedString(SavedFlagReader* saved, int slot, std::string_view name) {
  return StringResult(saved ? saved->String(slot, name) : std::string());
}

void SetFastStr(C_FastVariables* fast, int index, std::string_view text, bool sub) {
  if (fast) {
    // sub chooses the sub-string table over the main string table.
    if (sub) {
      fast->SetSubStr(index, text);
    } else {
      fast->SetStr(index, text);
    }
  }
}

std::string_view FastStr(const C_FastVariables* fast, int index, bool sub) {
  // A null object gives an empty view. Otherwise the view comes straight from the fast variables
  // and not through the scratch.
  if (!fast) return {};
  return sub ? fast->GetSubStr(index) : fast->GetStr(index);
}

// --- Lua side ----------------------------------------------------------------

int ScSetFlag(lua_State* L) {
  // The name is read at `at` and the value at the slot after it. A value that is neither a number
  // nor a string is ignored, and the call still returns zero.
  const int at = ArgFromLast(L, 2, 1);
  const std::string_view name = CheckStringViewArg(L, at);
  // Dispatch follows the Lua type, so a numeric string such as "5" takes the string path and is
  // stored as text.
  switch (lua_type(L, at + 1)) {
    case LUA_TNUMBER:
      SetFlagNumber(StageOf(L).flags, name, lua_tonumber(L, at + 1));
      break;
    case LUA_TSTRING: {
      std::size_t length = 0;
      const char* text = lua_tolstring(L, at + 1, &length);
      SetFlagFromText(StageOf(L).flags, name, std::string_view(text, length));
      break;
    }
    default:
      break;
  }
  return PushZero(L);
}

int ScGetFlagNum(lua_State* L) {
  const std::string_view name = CheckStringViewArg(L, ArgFromLast(L, 1, 1));
  return PushNumber(L, FlagNumber(StageOf(L).flags, name));
}

int ScGetFlagStr(lua_State* L) {
  const std::string_view name = CheckStringViewArg(L, ArgFromLast(L, 1, 1));
  return PushString(L, FlagString(StageOf(L).flags, name));
}

// kKind picks the flag kind, and kOnlyWhenAbsent makes the NotExist variants that keep an existing
// value.
template <FlagKind kKind, bool kOnlyWhenAbsent>
int SetKindFlag(lua_State* L) {
  const int at = ArgFromLast(L, 2, 1);
  const std::string_view name = CheckStringViewArg(L, at);
  switch (lua_type(L, at + 1)) {
    case LUA_TNUMBER:
      SetKindNumber(StageOf(L).flags, kKind, name, lua_tonumber(L, at + 1), kOnlyWhenAbsent);
      break;
    case LUA_TSTRING: {
      std::size_t length = 0;
      const char* text = lua_tolstring(L, at + 1, &length);
      SetKindString(StageOf(L).flags, kKind, name, std::string_view(text, length), kOnlyWhenAbsent);
      break;
    }
    default:
      break;
  }
  return PushZero(L);
}

template <FlagKind kKind>
int GetKindFlagNum(lua_State* L) {
  const std::string_view name = CheckStringViewArg(L, ArgFromLast(L, 1, 1));
  return PushNumber(L, FlagNumberOfKind(StageOf(L).flags, kKind, name));
}

template <FlagKind kKind>
int GetKindFlagStr(lua_State* L) {
  const std::string_view name = CheckStringViewArg(L, ArgFromLast(L, 1, 1));
  return PushString(L, FlagStringOfKind(StageOf(L).flags, kKind, name));
}

int ScCheckExistFlag(lua_State* L) {
  const std::string_view name = CheckStringViewArg(L, ArgFromLast(L, 1, 1));
  // Returns the number 1 or 0, not a Lua boolean.
  return PushNumber(L, FlagExists(StageOf(L).flags, name) ? 1 : 0);
}

int ScEraseFlag(lua_State* L) {
  const std::string_view name = CheckStringViewArg(L, ArgFromLast(L, 1, 1));
  EraseFlag(StageOf(L).flags, name);
  return PushZero(L);
}

// More elements than any game's array: each is a flag of its own, so a
// count from a broken script could take gigabytes.
constexpr int kMaxArrayFlagElements = 100000;

void TraceRefusedArray(lua_State* L, std::string_view name, int count) {
  // luaL_where pushes the calling script's position. It is popped after the trace so the stack is
  // left as it was.
  luaL_where(L, 1);
  Trace("Lua: %sScCreateArrayFlag(%s, %d): more than %d elements; the array is not created",
        LogText(lua_tostring(L, -1)).c_str(), LogText(name).c_str(), count, kMaxArrayFlagElements);
  lua_pop(L, 1);
}

int ScCreateArrayFlag(lua_State* L) {
  const int at = ArgFromLast(L, 4, 1);
  const std::string_view name = CheckStringViewArg(L, at);
  const int count = CheckIntArg(L, at + 1);
  // Only the upper bound is tested; a count of zero or less passes on and creates no elements.
  if (count > kMaxArrayFlagElements) {
    TraceRefusedArray(L, name, count);
    return PushZero(L);
  }
  const int valueType = lua_type(L, at + 2);
  std::size_t modeLength = 0;
  // The mode is read only when it is a string. Any other mode, or anything but exactly
  // "OverWrite", keeps existing elements.
  const char* mode = lua_type(L, at + 3) == LUA_TSTRING ? lua_tolstring(L, at + 3, &modeLength) : nullptr;
  const bool overwrite = mode && std::string_view(mode, modeLength) == "OverWrite";
  // A value that is neither a number nor a string creates nothing.
  if (valueType == LUA_TNUMBER) {
    CreateArrayFlag(StageOf(L).flags, name, count, false, lua_tonumber(L, at + 2), {}, overwrite);
  } else if (valueType == LUA_TSTRING) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, at + 2, &length);
    CreateArrayFlag(StageOf(L).flags, name, count, true, 0, std::string_view(text, length), overwrite);
  }
  return PushZero(L);
}

int ScGetSavedFlagNum(lua_State* L) {
  const int at = ArgFromLast(L, 2, 1);
  const int slot = CheckIntArg(L, at);
  const std::string_view name = CheckStringViewArg(L, at + 1);
  return PushNumber(L, SavedNumber(StageOf(L).savedFlags, slot, name));
}

int ScGetSavedFlagStr(lua_State* L) {
  const int at = ArgFromLast(L, 2, 1);
  const int slot = CheckIntArg(L, at);
  const std::string_view name = CheckStringViewArg(L, at + 1);
  return PushString(L, SavedString(StageOf(L).savedFlags, slot, name));
}

int ScResetSubquestFlag(lua_State* L) { return PushZero(L); }

int ScCulcNumberDigit(lua_State* L) {
  const int at = ArgFromLast(L, 2, 1);
  const int n = CheckIntArg(L, at);
  const int d = CheckIntArg(L, at + 1);
  // Returns the decimal digit at place d. Example: n=345, d=10 gives 34 % 10 = 4. When n < d, as
  // with n=5 and d=10, or when d is not positive, the result is -1.
  if (n < d || d <= 0) return PushNumber(L, -1);
  return PushNumber(L, (n / d) % 10);
}

int ScGetMutiByteFromNo(lua_State* L) {
  // With at most one argument the integer form is used; more arguments select the decimal form
  // with a digit count.
  if (lua_gettop(L) <= 1) {
    const int n = CheckIntArg(L, ArgFromLast(L, 1, 1));
    return PushString(L, FullWidthInteger(n));
  }
  const int at = ArgFromLast(L, 2, 1);
  const double x = CheckNumberArg(L, at);
  const int decimals = CheckIntArg(L, at + 1);
  return PushString(L, FullWidthDecimal(x, decimals));
}

int ScSetFastIntVar(lua_State* L) {
  const int at = ArgFromLast(L, 2, 1);
  const int index = CheckIntArg(L, at);
  const int value = CheckIntArg(L, at + 1);
  if (C_FastVariables* fast = StageOf(L).fast) fast->SetInt(index, value);
  return PushZero(L);
}

int ScGetFastIntVar(lua_State* L) {
  const int index = CheckIntArg(L, ArgFromLast(L, 1, 1));
  const C_FastVariables* fast = StageOf(L).fast;
  return PushNumber(L, fast ? fast->GetInt(index) : 0);
}

int ScSetFastDblVar(lua_State* L) {
  const int at = ArgFromLast(L, 2, 1);
  const int index = CheckIntArg(L, at);
  const double value = CheckNumberArg(L, at + 1);
  if (C_FastVariables* fast = StageOf(L).fast) fast->SetDouble(index, value);
  return PushZero(L);
}

int ScGetFastDblVar(lua_State* L) {
  const int index = CheckIntArg(L, ArgFromLast(L, 1, 1));
  const C_FastVariables* fast = StageOf(L).fast;
  return PushNumber(L, fast ? fast->GetDouble(index) : 0);
}

int ScSetFastCharVar(lua_State* L) {
  const int at = ArgFromLast(L, 2, 1);
  const int index = CheckIntArg(L, at);
  const int value = CheckIntArg(L, at + 1);
  if (C_FastVariables* fast = StageOf(L).fast)
    fast->SetChar(index, static_cast<std::int8_t>(static_cast<unsigned>(value) & 0xFFu));
  return PushZero(L);
}

int ScGetFastCharVar(lua_State* L) {
  const int index = CheckIntArg(L, ArgFromLast(L, 1, 1));
  const C_FastVariables* fast = StageOf(L).fast;
  return PushNumber(L, fast ? fast->GetChar(index) : 0);
}

template <bool kSub>
int SetFastString(lua_State* L) {
  const int at = ArgFromLast(L, 2, 1);
  const int index = CheckIntArg(L, at);
  const std::string_view text = CheckStringViewArg(L, at + 1);
  SetFastStr(StageOf(L).fast, index, text, kSub);
  return PushZero(L);
}

template <bool kSub>
int GetFastString(lua_State* L) {
  const int index = CheckIntArg(L, ArgFromLast(L, 1, 1));
  return PushString(L, FastStr(StageOf(L).fast, index, kSub));
}

// Each Lua name maps to its function. All three flag kinds share the templated setters and
// getters, with the kind and the NotExist rule fixed as template arguments.
constexpr LuaFunctionEntry kFunctions[] = {
    {"ScSetFastIntVar", ScSetFastIntVar},
    {"ScGetFastIntVar", ScGetFastIntVar},
    {"ScSetFastDblVar", ScSetFastDblVar},
    {"ScGetFastDblVar", ScGetFastDblVar},
    {"ScSetFastStrVar", SetFastString<false>},
    {"ScGetFastStrVar", GetFastString<false>},
    {"ScSetFastSubStrVar", SetFastString<true>},
    {"ScGetFastSubStrVar", GetFastString<true>},
    {"ScSetFastCharVar", ScSetFastCharVar},
    {"ScGetFastCharVar", ScGetFastCharVar},
    {"ScSetTempFlag", SetKindFlag<FlagKind::Temporary, false>},
    {"ScGetTempFlagNum", GetKindFlagNum<FlagKind::Temporary>},
    {"ScGetTempFlagStr", GetKindFlagStr<FlagKind::Temporary>},
    {"ScSetEventFlag", SetKindFlag<FlagKind::Event, false>},
    {"ScSetEventFlagNotExist", SetKindFlag<FlagKind::Event, true>},
    {"ScGetEventFlagNum", GetKindFlagNum<FlagKind::Event>},
    {"ScGetEventFlagStr", GetKindFlagStr<FlagKind::Event>},
    {"ScSetSystemFlag", SetKindFlag<FlagKind::System, false>},
    {"ScSetSystemFlagNotExist", SetKindFlag<FlagKind::System, true>},
    {"ScGetSystemFlagNum", GetKindFlagNum<FlagKind::System>},
    {"ScGetSystemFlagStr", GetKindFlagStr<FlagKind::System>},
    {"ScSetFlag", ScSetFlag},
    {"ScGetFlagNum", ScGetFlagNum},
    {"ScGetFlagStr", ScGetFlagStr},
    {"ScGetSavedFlagNum", ScGetSavedFlagNum},
    {"ScGetSavedFlagStr", ScGetSavedFlagStr},
    {"ScCheckExistFlag", ScCheckExistFlag},
    {"ScCreateArrayFlag", ScCreateArrayFlag},
    {"ScEraseFlag", ScEraseFlag},
    {"ScCulcNumberDigit", ScCulcNumberDigit},
    {"ScGetMutiByteFromNo", ScGetMutiByteFromNo},
    {"ScResetSubquestFlag", ScResetSubquestFlag},
};

}  // namespace

// Adds every entry of the table above to the API.
void registerLuaFunctions(LuaApi& api) { api.Add(kFunctions); }


}  // namespace serenade::script::flags
