#pragma once
// Evaluation of command attribute values and of the conditions of If,
// ElseIf, CompareJump and CompareReturn.
//
// A value is, in this order of tests: LVAR{name} (a Lua global read on the
// given state, never by compiling text); arithmetic, when it has no "{" and
// an operator after its first byte (numbers, "&" flag references, + - * /
// with the usual precedence, no parentheses), written with "%f"; a flag
// reference "&name" or "$name" (the flag's string form); or the text itself.
#include <string>
#include <string_view>

#include "script/command_table.h"

namespace serenade::script {

std::string EvaluateValue(std::string_view value, const ValueContext& context);

// The arithmetic of a value: "&" references become numbers, then products
// bind before sums, left to right. Malformed text reads left to right as far
// as it goes; it never fails.
double EvaluateArithmetic(std::string_view text, const C_FlagStore* flags);

// How a flag's number is written into arithmetic text: as a whole number
// (rounded, so 2.999999 gives 3) when within 0.00001 of one, else "%f".
std::string FormatReferenceNumber(double value);

// The value of a Lua global: a number in "%f" form, a string as it is,
// anything else (or no state) empty. Read under protection, so a failing
// __index of the global table cannot unwind through the caller.
std::string ReadLuaGlobalText(lua_State* L, const std::string& name);

// One side of a comparison.
struct Operand {
  bool isNumber = false;
  double number = 0;
  std::string text;
};
// "&name" the flag's number; "$name" its string; "'text'" the text without
// its quotes; a digit, or a sign and a digit, a number; anything else text.
Operand TypeOperand(std::string_view text, const C_FlagStore* flags);
// Two numbers compare numerically, two texts byte-wise (unsigned, a prefix
// is smaller), a number and a text numerically. An unknown operator is false.
bool CompareOperands(const Operand& left, std::string_view op, const Operand& right);

// The condition of an exp attribute, read raw from the line: the first of
// "==", "!=", ">=", "<=", ">", "<" that occurs is the operator; braces are
// deleted; the right side is evaluated as a value. No operator is false.
bool EvaluateCondition(std::string_view exp, const ValueContext& context);

}  // namespace serenade::script
