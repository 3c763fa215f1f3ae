/*
 * Checks how a command line such as @[Wait time="500"] is cut into a name and name=value tokens,
 * how attribute values are evaluated against a flag store and a Lua state, and how CommandArgs
 * converts them. EvaluationTest gives each test one C_FlagStore and one lua_State, and every
 * evaluation reaches both through context(). Values go through flag references (& and $), LVAR{}
 * reads of Lua globals and arithmetic, and conditions compare two such operands around one
 * operator. The last tests cover result-flag prefixes, the exact-name CommandTable, and a
 * fixed-seed run over random lines that must leave the Lua stack as it was.
 */
#include "script/command_table.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <random>
#include <string>
#include <vector>

#include "script/flag_store.h"
#include "script/value_eval.h"

namespace serenade::script {
namespace {

using Tokens = std::vector<std::string>;

// The cases fix the line format: the leading @[ and the quote marks go, spaces around = are
// joined, and a quoted value keeps only one space, so a second space spills the rest into its own
// token.
TEST(CommandTest, SplittingFollowsTheLineFormat) {
  struct Case {
    const char* what;
    std::string line;
    Tokens expected;
  };
  const Case cases[] = {
      {"plain", "@[Wait time=\"500\"]", {"Wait", "time=500"}},
      {"spaces around =", "@[Wait time = \"500\" cancel= \"true\"]", {"Wait", "time=500", "cancel=true"}},
      {"one space in a quoted value is kept", "@[PlayBGM file=\"a b.ogg\" time=\"10\"]",
       {"PlayBGM", "file=a b.ogg", "time=10"}},
      {"a second space cuts the value", "@[X text=\"a b c\" n=\"1\"]", {"X", "text=a b", "c", "n=1"}},
      {"a braced list loses its spaces", "@[X list={1, 2, 3} y=\"1\"]", {"X", "list={1,2,3}", "y=1"}},
      {"every ] becomes a space", "@[X a=\"[1]\" b=\"2\"]", {"X", "a=[1 ", "b=2"}},
      {"single quotes stay", "@[If exp=\"$E_S=='a b'\"]", {"If", "exp=$E_S=='a b'"}},
      {"three spaces leave an empty token", "@[X   a=\"1\"]", {"X", "", "a=1"}},
      {"no closing bracket drops the last attribute", "@[Wait time=\"5\"", {"Wait"}},
      {"no attributes", "@[WaitClick]", {"WaitClick"}},
      {"a trail byte ] (0x5D) stays", "@[X t=\"\x83\x5D\"]", {"X", "t=\x83\x5D"}},
      {"a trail byte @ (0x40) before [ stays", "@[X t=\"\x81\x40[1\"]", {"X", "t=\x81\x40[1"}},
  };
  // Each case prints its description on failure, so a broken rule is named in the output.
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.expected) << c.what;
}

// ParseAttribute cuts at the first separator only, so an == inside the value survives; a true
// fourth argument keeps the value raw, and false evaluates it, turning "2+3" into "5.000000".
TEST(CommandTest, ParseAttributeSplitsAtTheFirstSeparator) {
  const ValueContext none;
  Attribute a = ParseAttribute("exp=&E_A==1", '=', true, none);
  EXPECT_EQ(a.name, "exp");
  EXPECT_EQ(a.value, "&E_A==1");
  // A token without the separator becomes a name with an empty value.
  a = ParseAttribute("flag", '=', false, none);
  EXPECT_EQ(a.name, "flag");
  EXPECT_EQ(a.value, "");
  a = ParseAttribute("n=2+3", '=', false, none);
  EXPECT_EQ(a.value, "5.000000");
  a = ParseAttribute("n=2+3", '=', true, none);
  EXPECT_EQ(a.value, "2+3");
}

// The fixture flags cover negative, whole, near-whole and half numbers plus a number-like string
// and plain text; the Lua globals give LVAR a number, a string and a table to read.
class EvaluationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    flags_.SetNumber("E_X", -3);
    flags_.SetNumber("E_Count", 3);
    flags_.SetNumber("E_Count2", 3);
    flags_.SetNumber("E_Almost", 2.999999);
    flags_.SetNumber("E_Half", 2.5);
    flags_.SetString("E_A", "12");
    flags_.SetString("T_S", "abc");
    L_ = luaL_newstate();
    luaL_openlibs(L_);
    ASSERT_EQ(luaL_dostring(L_, "g_Speed = 1.5 g_Name = 'fast' g_Table = {}"), 0);
  }
  // Each test gets a fresh state, so the metatable one test sets on _G does not reach the others.
  void TearDown() override { lua_close(L_); }

  // Pairs the fixture's store and state; both must outlive every call that uses the context.
  ValueContext context() { return {&flags_, L_}; }

  C_FlagStore flags_;
  lua_State* L_ = nullptr;
};

TEST_F(EvaluationTest, ValuesAreEvaluated) {
  struct Case {
    const char* value;
    const char* expected;
  };
  // Arithmetic results print with six decimals, while a lone "-5" comes back as written; a
  // reference is replaced by its number text before the arithmetic runs, and an unknown flag reads
  // as 0, so &E_None+1 gives 1.
  const Case cases[] = {
      {"2+3*4", "14.000000"},
      {"1+2*3-4/2", "5.000000"},
      {"8/2/2", "2.000000"},
      {"10-5", "5.000000"},
      {"-5", "-5"},
      {"plain", "plain"},
      {"&E_Count", "3.000000"},
      {"&E_Count+1", "4.000000"},
      {"&E_X+1", "-2.000000"},   // the reference becomes "-3"
      {"5-&E_X", "8.000000"},    // "5--3"
      {"2*&E_X", "-6.000000"},   // "2*-3"
      {"&E_Almost*1", "3.000000"},  // rounded, not truncated to 2
      {"&E_Half*2", "5.000000"},
      {"&E_None+1", "1.000000"},
      {"$T_S", "abc"},
      {"&T_S", "abc"},
      {"$E_None", ""},
      {"a-b.evt", "0.000000"},   // file names must avoid operators
      {"{1,2}-3", "{1,2}-3"},    // braces are never arithmetic
      {"LVAR{g_Speed}", "1.500000"},
      {"LVAR{g_Name}", "fast"},
      {"LVAR{g_Table}", ""},
      {"LVAR{g_Missing}", ""},
      {"LVAR{g_Speed", "1.500000"},  // no closing brace: the rest is the name
      {"x LVAR{g_Name} y", "fast"},
  };
  // LVAR{} yields only a number or string global; a table or an absent global gives empty text,
  // and text around the LVAR is dropped.
  for (const Case& c : cases) EXPECT_EQ(EvaluateValue(c.value, context()), c.expected) << c.value;
}

// The text inside LVAR{} is looked up as a name, never executed, so g_Side=1 gives empty text and
// no global g_Side appears.
TEST_F(EvaluationTest, LvarReadsAGlobalAndNeverRunsCode) {
  EXPECT_EQ(EvaluateValue("LVAR{g_Side=1}", context()), "");
  lua_getglobal(L_, "g_Side");
  EXPECT_TRUE(lua_isnil(L_, -1));
  lua_pop(L_, 1);
  // A global table whose __index fails cannot unwind through the reader.
  ASSERT_EQ(luaL_dostring(L_, "setmetatable(_G, {__index = function() error('boom') end})"), 0);
  EXPECT_EQ(EvaluateValue("LVAR{g_Missing}", context()), "");
  EXPECT_EQ(EvaluateValue("LVAR{g_Speed}", context()), "1.500000");
  // None of the reads above, including the one whose __index raised, leaves anything on the Lua
  // stack.
  EXPECT_EQ(lua_gettop(L_), 0);
  // Without a state an LVAR value is empty.
  EXPECT_EQ(EvaluateValue("LVAR{g_Speed}", ValueContext{&flags_, nullptr}), "");
}

// A number within about 1e-6 of a whole number prints as that whole number, so 2.999999 compares
// equal to 3 and -0.000001 prints as "0" without a sign; 2.5 keeps six decimals.
TEST_F(EvaluationTest, ReferenceNumbersRoundWhenNearAWholeNumber) {
  EXPECT_EQ(FormatReferenceNumber(2.999999), "3");
  EXPECT_EQ(FormatReferenceNumber(-2.999999), "-3");
  EXPECT_EQ(FormatReferenceNumber(-0.000001), "0");
  EXPECT_EQ(FormatReferenceNumber(2.5), "2.500000");
  EXPECT_EQ(FormatReferenceNumber(1e20), "100000000000000000000");  // no int overflow
}

TEST_F(EvaluationTest, ConditionsOfEveryOperandType) {
  struct Case {
    const char* exp;
    bool expected;
  };
  // Each side is evaluated like a value before comparing, so in &E_Count!=&E_Count2+1 the right
  // side becomes 4 and the condition holds; an unknown flag compares as 0.
  const Case cases[] = {
      {"&E_A>=10", true},          // the string 12 read as a number
      {"&E_A>=13", false},
      {"&E_X==-3", true},
      {"&E_X<-2", true},
      {"&E_Count==&E_Count2", true},  // the right side evaluates to 3.000000
      {"&E_Count!=&E_Count2+1", true},
      {"&E_Count<=3", true},          // "<=" is found before "<"
      {"{&E_Count}==3", true},        // braces are deleted
      {"$T_S=='abc'", true},
      {"$T_S=='abd'", false},
      {"$T_S<'abd'", true},
      {"'ab'>'a'", true},             // a prefix is smaller
      {"'\x82\xA0'>'z'", true},       // bytes compare unsigned
      {"abc==abc", true},             // bare text is a string
      {"abc!=abd", true},
      {"&E_Count>=abc", true},        // number against text: the text reads as 0
      {"+5>4", true},
      {"&E_Count", false},            // no operator
      {"", false},
      {"&E_None==0", true},
  };
  for (const Case& c : cases) EXPECT_EQ(EvaluateCondition(c.exp, context()), c.expected) << c.exp;
}

// CompareOperands takes the operator as text; a number operand and a text operand holding "4"
// compare equal to the number 4.
TEST_F(EvaluationTest, OperandComparisonWithEveryOperator) {
  const Operand three{true, 3, {}};
  const Operand four{true, 4, {}};
  const Operand text4{false, 0, "4"};
  EXPECT_TRUE(CompareOperands(three, "<", four));
  EXPECT_TRUE(CompareOperands(three, "<=", four));
  EXPECT_FALSE(CompareOperands(three, ">", four));
  EXPECT_FALSE(CompareOperands(three, ">=", four));
  EXPECT_TRUE(CompareOperands(three, "!=", four));
  EXPECT_TRUE(CompareOperands(four, "==", text4));
  EXPECT_FALSE(CompareOperands(three, "=>", four));  // not an operator
}

// When a name appears twice the last token wins, so n reads "12abc" and Int keeps only the leading
// 12.
TEST_F(EvaluationTest, AttributesReadTheLastTokenAndConvert) {
  const Tokens tokens = {"X", "n=1", "n=12abc", "flag=True", "bad=yes", "color=FF000000", "real=2.5", "sum=&E_Count+1"};
  CommandArgs args(tokens, context());
  EXPECT_EQ(args.name(), "X");
  EXPECT_EQ(args.Int("n", 0), 12);
  EXPECT_EQ(args.Int("missing", 7), 7);
  EXPECT_TRUE(args.Bool("flag", false));
  EXPECT_TRUE(args.Bool("bad", true));   // not a truth word: the default stays
  EXPECT_FALSE(args.Bool("bad", false));
  // Colors are read as hexadecimal.
  EXPECT_EQ(args.Color("color", 0), 0xFF000000u);
  EXPECT_DOUBLE_EQ(args.Number("real", 0), 2.5);
  // String returns the evaluated value, GetRaw the text as written, and Int reads the evaluated
  // "4.000000" as 4.
  EXPECT_EQ(args.String("sum"), "4.000000");
  EXPECT_EQ(args.GetRaw("sum"), "&E_Count+1");
  EXPECT_EQ(args.Int("sum", 0), 4);
  EXPECT_FALSE(args.Get("X").has_value());  // the command name is not an attribute
  EXPECT_EQ(ParseTruth("True", TruthWords::kLowerAndUpper), std::nullopt);
  EXPECT_EQ(ParseTruth("TRUE", TruthWords::kLowerOnly), std::nullopt);
  EXPECT_EQ(ParseTruth("true", TruthWords::kLowerOnly), true);
  // Out-of-range input clamps instead of wrapping: an int to 2147483647 and a color to 0xFFFFFFFF.
  EXPECT_EQ(ParseIntValue("99999999999"), 2147483647);
  EXPECT_EQ(ParseColorValue("1FFFFFFFF"), 0xFFFFFFFFu);
}

// The attribute's value names the flag to write; its prefix T_, E_ or S_ picks the Temporary,
// Event or System kind, and a bare T, an empty value, another prefix or an absent attribute writes
// nothing and returns false.
TEST_F(EvaluationTest, ResultFlagsAreWrittenOnlyToPrefixedNames) {
  const Tokens tokens = {"GetX", "t=T_R", "e=E_R", "s=S_R", "one=T", "empty=", "other=Q_R", "str=T_Str"};
  CommandArgs args(tokens, context());
  EXPECT_TRUE(args.WriteResult("t", 5.0));
  EXPECT_TRUE(args.WriteResult("e", 6.0));
  EXPECT_TRUE(args.WriteResult("s", 7.0));
  EXPECT_TRUE(args.WriteResult("str", std::string_view("ok")));
  EXPECT_FALSE(args.WriteResult("one", 1.0));
  EXPECT_FALSE(args.WriteResult("empty", 1.0));
  EXPECT_FALSE(args.WriteResult("other", 1.0));
  EXPECT_FALSE(args.WriteResult("absent", 1.0));
  EXPECT_EQ(flags_.GetNumber(FlagKind::Temporary, "T_R"), 5);
  EXPECT_EQ(flags_.GetNumber(FlagKind::Event, "E_R"), 6);
  EXPECT_EQ(flags_.GetNumber(FlagKind::System, "S_R"), 7);
  EXPECT_EQ(flags_.GetString("T_Str"), "ok");
  EXPECT_FALSE(flags_.FlagExists("T"));
  EXPECT_FALSE(flags_.FlagExists("Q_R"));
}

// Lookup is by exact, case-sensitive name with no prefix matching; adding a name twice aborts the
// process, which EXPECT_DEATH runs in a child process.
TEST(CommandTableTest, NamesAreExactAndRegisteredOnce) {
  CommandTable table;
  int calls = 0;
  table.Add("Wait", [&](CommandArgs&) { return ++calls > 0; });
  EXPECT_TRUE(table.Contains("Wait"));
  EXPECT_FALSE(table.Contains("wait"));
  EXPECT_FALSE(table.Contains("Wai"));
  const Tokens tokens = {"Wait"};
  // A default ValueContext carries neither flags nor a Lua state; this handler never evaluates
  // anything.
  CommandArgs args(tokens, ValueContext{});
  (*table.Find("Wait"))(args);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(table.Names(), std::vector<std::string>{"Wait"});
  EXPECT_DEATH(table.Add("Wait", [](CommandArgs&) { return true; }), "");
}

}  // namespace
}  // namespace serenade::script

namespace serenade::script {
namespace {

// Malformed command lines and values of random bytes: splitting, evaluation
// and conditions read them as far as they go and never fail.
TEST_F(EvaluationTest, RandomCommandLinesNeverFail) {
  // A fixed seed makes every run test the same 2000 lines.
  std::mt19937 random(7);
  // The alphabet mixes the characters the splitter and evaluator treat specially with high bytes.
  const std::string alphabet = "@[]{} =\"'&$+-*/<>!=LVAR{}E_X0123456789.e\x81\x5B\x95\x5C\x40\xFC";
  for (int round = 0; round < 2000; ++round) {
    std::string line = "@[";
    // Lengths run from 0 to 59, so some lines are only "@[".
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) line.push_back(alphabet[random() % alphabet.size()]);
    const Tokens tokens = SplitCommandLine(line);
    CommandArgs args(tokens, context());
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      // Each token is split into name and value, evaluating the value, and the value is then read
      // again as a condition.
      const Attribute attribute = ParseAttribute(tokens[i], '=', false, context());
      (void)args.Int(attribute.name, 0);
      (void)EvaluateCondition(attribute.value, context());
    }
    (void)EvaluateValue(line, context());
    (void)EvaluateArithmetic(line, &flags_);
  }
  // Nothing any of the calls pushed is left on the Lua stack.
  EXPECT_EQ(lua_gettop(L_), 0);
}

}  // namespace
}  // namespace serenade::script
