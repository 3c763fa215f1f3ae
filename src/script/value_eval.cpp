/*
 * Turns script attribute text into values and conditions. EvaluateValue tries these forms in
 * order: an LVAR{name} read through ReadLuaGlobalText, then arithmetic through EvaluateArithmetic
 * (which first rewrites "&" references as numbers), then a flag reference, and otherwise the text
 * itself. EvaluateCondition splits at its operator, types the left side directly with TypeOperand,
 * evaluates the right side with EvaluateValue and types that, and CompareOperands decides. A null
 * flag store makes every flag read as 0 or empty.
 */
#include "script/value_eval.h"

#include <lua.hpp>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include "script/flag_store.h"
#include "script/lua_limits.h"
#include "script/text_search.h"

namespace serenade::script {

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::string_view kOperators = "+-*/";

// strtod in the C locale whatever the process locale, with its end position.
double ReadNumberC(const char* text, const char** end) {
  // Made once, on the first call; strtod_l then reads "1.5" with a dot whatever decimal mark the
  // process locale uses.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char* stop = nullptr;
  const double value = strtod_l(text, &stop, cLocale);
  *end = stop;
  return value;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

double FlagNumber(const C_FlagStore* flags, std::string_view name) { return flags ? flags->GetNumber(name) : 0.0; }
std::string FlagString(const C_FlagStore* flags, std::string_view name) {
  return flags ? flags->GetString(name) : std::string();
}

struct GlobalRead {
  const char* name;
  std::string* out;
};

// Runs inside the protected call, with the pointer arriving as the light userdata at index 1, so
// an erroring __index unwinds only as far as LimitedCPCall. Strings keep embedded zero bytes; nil,
// tables and other types give empty text.
int ReadGlobalProtected(lua_State* L) {
  auto* read = static_cast<GlobalRead*>(lua_touserdata(L, 1));
  lua_getfield(L, LUA_GLOBALSINDEX, read->name);
  switch (lua_type(L, -1)) {
    case LUA_TNUMBER:
      *read->out = FormatFlagNumber(lua_tonumber(L, -1));
      break;
    case LUA_TSTRING: {
      std::size_t length = 0;
      const char* text = lua_tolstring(L, -1, &length);
      read->out->assign(text, length);
      break;
    }
    default:
      read->out->clear();
  }
  return 0;
}

}  // namespace

std::string ReadLuaGlobalText(lua_State* L, const std::string& name) {
  std::string out;
  if (!L) return out;
  GlobalRead read{name.c_str(), &out};
  const int top = lua_gettop(L);
  // The stack top is restored whether or not the call failed, and a failure discards any partial
  // output.
  if (LimitedCPCall(L, ReadGlobalProtected, &read) != 0) out.clear();
  lua_settop(L, top);
  return out;
}

std::string FormatReferenceNumber(double value) {
  const double nearest = std::nearbyint(value);
  // Example: 2.999999 gives "3" and -4.000002 gives "-4", while 2.5 keeps its fraction. The buffer
  // fits "%.0f" of the largest double, which runs past 300 digits.
  if (std::fabs(value - nearest) < 0.00001) {
    char buffer[400];
    std::snprintf(buffer, sizeof(buffer), "%.0f", nearest + 0.0);  // + 0.0 turns -0 into 0
    return buffer;
  }
  return FormatFlagNumber(value);
}

double EvaluateArithmetic(std::string_view text, const C_FlagStore* flags) {
  // Flag references first: "&name" up to the next "&", "*", "+", "-", "/".
  std::string expr;
  expr.reserve(text.size() + 8);
  for (std::size_t pos = 0; pos < text.size();) {
    // FindAnyOf steps over double-byte characters, so a trail byte equal to "-" never ends a name.
    // Example: "&a*2+1" with a = 4 becomes "4*2+1".
    const std::size_t amp = FindText(text, "&", pos);
    if (amp == npos) {
      expr.append(text.substr(pos));
      break;
    }
    expr.append(text.substr(pos, amp - pos));
    std::size_t end = FindAnyOf(text, "&*+-/", amp + 1);
    if (end == npos) end = text.size();
    expr += FormatReferenceNumber(FlagNumber(flags, text.substr(amp + 1, end - amp - 1)));
    pos = end;
  }

  // Sums of products, left to right. Each number is read with strtod (which
  // takes a sign, so "2*-3" and "5--3" work); text that is not a number
  // reads as 0 and is skipped up to the next operator.
  const char* p = expr.c_str();
  const char* const end = p + expr.size();
  // Text that is not a number reads as 0 and is skipped up to the next operator, so "abc+2" gives
  // 2 and the empty tail of "3+" adds 0.
  auto readNumber = [&]() {
    const char* stop = p;
    const double value = ReadNumberC(p, &stop);
    p = stop;
    while (p < end && kOperators.find(*p) == npos) ++p;
    return value;
  };
  // sum holds the finished terms, product the term being built and sumOp its sign; each + or -
  // closes the term. Tracing "4*2+1": product is 4, then 8; the "+" moves 8 into sum and starts a
  // new term of 1, and the end gives 9. Dividing by zero gives infinity or NaN rather than a
  // failure.
  double sum = 0;
  double product = readNumber();
  char sumOp = '+';
  while (p < end) {
    const char op = *p++;
    const double next = readNumber();
    if (op == '*') {
      product *= next;
    } else if (op == '/') {
      product /= next;
    } else {
      sum = sumOp == '+' ? sum + product : sum - product;
      sumOp = op;
      product = next;
    }
  }
  return sumOp == '+' ? sum + product : sum - product;
}

std::string EvaluateValue(std::string_view value, const ValueContext& context) {
  if (const std::size_t lvar = FindText(value, "LVAR{"); lvar != npos) {
    const std::size_t start = lvar + 5;
    std::size_t close = FindText(value, "}", start);
    if (close == npos) close = value.size();
    return ReadLuaGlobalText(context.lua, std::string(value.substr(start, close - start)));
  }
  if (!value.empty() && !ContainsText(value, "{")) {
    // The search starts after the whole first character, so "-5" and "&a" stay out of arithmetic
    // while "&a+1" is evaluated; a bare "&a" then yields the flag's string form, not its number.
    const std::size_t first = sjis::CharLength(value, 0);
    if (FindAnyOf(value, kOperators, first) != npos) return FormatFlagNumber(EvaluateArithmetic(value, context.flags));
  }
  if (!value.empty() && (value.front() == '&' || value.front() == '$')) return FlagString(context.flags, value.substr(1));
  return std::string(value);
}

Operand TypeOperand(std::string_view text, const C_FlagStore* flags) {
  Operand out;
  if (text.empty()) return out;
  const char c = text.front();
  if (c == '&') {
    out.isNumber = true;
    out.number = FlagNumber(flags, text.substr(1));
  } else if (c == '$') {
    out.text = FlagString(flags, text.substr(1));
  } else if (c == '\'') {
    // Every quote is dropped, not only the outer pair: "'it''s'" gives "its".
    for (char ch : text)
      if (ch != '\'') out.text.push_back(ch);
  } else if (IsDigit(c) || ((c == '+' || c == '-') && text.size() > 1 && IsDigit(text[1]))) {
    out.isNumber = true;
    out.number = ParseFlagNumber(text);
  } else {
    out.text = std::string(text);
  }
  return out;
}

bool CompareOperands(const Operand& left, std::string_view op, const Operand& right) {
  int order;  // <0, 0, >0; 2 for unordered (NaN)
  if (!left.isNumber && !right.isNumber) {
    const int c = std::string_view(left.text).compare(right.text);  // unsigned bytes
    order = c < 0 ? -1 : (c > 0 ? 1 : 0);
  } else {
    const double l = left.isNumber ? left.number : ParseFlagNumber(left.text);
    const double r = right.isNumber ? right.number : ParseFlagNumber(right.text);
    order = l < r ? -1 : (l > r ? 1 : (l == r ? 0 : 2));
  }
  if (op == "==") return order == 0;
  if (op == "!=") return order != 0;
  // A NaN leaves order at 2, which "==" and "!=" have already handled; every ordering fails.
  if (order == 2) return false;
  if (op == ">=") return order >= 0;
  if (op == "<=") return order <= 0;
  if (op == ">") return order > 0;
  if (op == "<") return order < 0;
  return false;
}

bool EvaluateCondition(std::string_view exp, const ValueContext& context) {
  static constexpr std::string_view kConditionOperators[] = {"==", "!=", ">=", "<=", ">", "<"};
  std::string_view op;
  // Operators are tried in list order, not by position in the text, and the two-byte ones come
  // first so ">=" is never taken as ">". So "a<b==c" splits at "==". Operands are not trimmed.
  for (std::string_view candidate : kConditionOperators) {
    if (ContainsText(exp, candidate)) {
      op = candidate;
      break;
    }
  }
  if (op.empty()) return false;
  std::string text(exp);
  ReplaceText(text, "{", "");
  ReplaceText(text, "}", "");
  const std::size_t at = FindText(text, op);
  if (at == npos) return false;
  const std::string_view whole(text);
  // Example: "&x>={&y+1}" loses its braces; &x types as a number, and "&y+1" is evaluated, its
  // text typed as a number when it starts with a digit, or with a sign and a digit.
  const Operand left = TypeOperand(whole.substr(0, at), context.flags);
  const std::string right = EvaluateValue(whole.substr(at + op.size()), context);
  return CompareOperands(left, op, TypeOperand(right, context.flags));
}

}  // namespace serenade::script
