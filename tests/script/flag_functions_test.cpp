// The flag and fast-variable functions as scripts call them: each case runs
// real Lua lines on the line thread.
#include <gtest/gtest.h>

#include "host_test_support.h"

namespace serenade::testing {
namespace {

using script::FlagKind;
using script::ResumeStatus;

// Adds nothing to HostFixture; every case below works through its store_, fast_ and stage_ members
// and its Run, Eval and EvalNumber helpers, with Eval giving the result as text and EvalNumber as
// a number.
class FlagFunctions : public HostFixture {};

TEST_F(FlagFunctions, SetFlagChoosesKindAndReplacesTheOtherType) {
  // ScSetFlag answers 0 to the script. The E_ prefix sends this flag to the event kind, which is
  // where the check on FlagKind::Event looks.
  EXPECT_EQ(Eval("ScSetFlag('E_A', 'abc')"), "0");
  Run("ScSetFlag('E_A', 5)");
  // The number replaced the string, and reading a number as text formats it with six decimals, so
  // 5 becomes 5.000000.
  EXPECT_EQ(Eval("ScGetFlagStr('E_A')"), "5.000000");
  EXPECT_EQ(store_.strings(FlagKind::Event).count("E_A"), 0u);
  // Two calls in one line: S_ routes to the system kind and T_ to the temporary kind, and 1.5 is
  // stored as a number.
  Run("ScSetFlag('S_B', 'text') ScSetFlag('T_C', 1.5)");
  EXPECT_EQ(store_.GetString(FlagKind::System, "S_B"), "text");
  EXPECT_EQ(store_.GetNumber(FlagKind::Temporary, "T_C"), 1.5);
  // Values of other types set nothing.
  Run("ScSetFlag('T_D', {}) ScSetFlag('T_D', nil) ScSetFlag('T_D', true)");
  // FlagExists looks in every kind and both types, so false means none of the three calls wrote
  // anything.
  EXPECT_FALSE(store_.FlagExists("T_D"));
  // A numeric text stays a string.
  Run("ScSetFlag('T_E', '12')");
  EXPECT_EQ(store_.strings(FlagKind::Temporary).count("T_E"), 1u);
}

TEST_F(FlagFunctions, SetFlagCopiesThroughDollarAndAmpersand) {
  // With no kind given, the E_ prefix puts E_Src in the event kind, where the $ and & references
  // below find it.
  store_.SetString("E_Src", "12abc");
  Run("ScSetFlag('T_Str', '$E_Src')");
  Run("ScSetFlag('T_Num', '&E_Src')");
  EXPECT_EQ(store_.strings(FlagKind::Temporary).at("T_Str"), "12abc");
  // A leading $ copies the source's text and a leading & copies its numeric value, so '12abc'
  // arrives as 12.
  EXPECT_EQ(store_.numbers(FlagKind::Temporary).at("T_Num"), 12);
  Run("ScSetFlag('T_None', '&E_Absent')");
  // & on a flag that does not exist still writes T_None, holding the number 0.
  EXPECT_EQ(store_.numbers(FlagKind::Temporary).at("T_None"), 0);
  // The kind-specific setters take the text as it is.
  Run("ScSetTempFlag('T_Raw', '$E_Src')");
  EXPECT_EQ(store_.GetString("T_Raw"), "$E_Src");
}

TEST_F(FlagFunctions, GettersReadNumbersAndStringsEitherWay) {
  store_.SetString("T_S", "12abc");
  store_.SetString("T_W", "abc");
  // A string read as a number keeps only its leading numeric part: '12abc' gives 12 and 'abc'
  // gives 0.
  EXPECT_EQ(EvalNumber("ScGetFlagNum('T_S')"), 12);
  EXPECT_EQ(EvalNumber("ScGetFlagNum('T_W')"), 0);
  // An absent flag reads as empty text and as 0, not as nil or an error.
  EXPECT_EQ(Eval("ScGetFlagStr('T_Absent')"), "");
  EXPECT_EQ(EvalNumber("ScGetFlagNum('T_Absent')"), 0);
}

TEST_F(FlagFunctions, KindSpecificFunctionsUseTheirOwnStore) {
  Run("ScSetEventFlag('T_X', 1)");
  // The event setter stored T_X in the event kind despite its T_ prefix; the generic getter routes
  // by prefix to the temporary kind, finds nothing and answers 0.
  EXPECT_EQ(EvalNumber("ScGetFlagNum('T_X')"), 0);
  EXPECT_EQ(EvalNumber("ScGetEventFlagNum('T_X')"), 1);
  Run("ScSetSystemFlag('E_Y', 'sys') ScSetTempFlag('S_Z', 3)");
  EXPECT_EQ(Eval("ScGetSystemFlagStr('E_Y')"), "sys");
  // E_Y lives only in the system kind, so the event getter finds nothing there.
  EXPECT_EQ(Eval("ScGetEventFlagStr('E_Y')"), "");
  EXPECT_EQ(EvalNumber("ScGetTempFlagNum('S_Z')"), 3);
  // The number 3 read as text gives '3.000000'; the system kind has no S_Z, hence the 0 below.
  EXPECT_EQ(Eval("ScGetTempFlagStr('S_Z')"), "3.000000");
  EXPECT_EQ(EvalNumber("ScGetSystemFlagNum('S_Z')"), 0);
}

TEST_F(FlagFunctions, NotExistSettersLookOnlyAtTheValuesOwnType) {
  store_.SetNumber(FlagKind::Event, "E_N", 1);
  // The not-exist setter looks only in the event number map, where E_N already holds 1, so 2 is
  // dropped.
  Run("ScSetEventFlagNotExist('E_N', 2)");
  EXPECT_EQ(store_.GetNumber("E_N"), 1);
  Run("ScSetEventFlagNotExist('E_N', 'text')");  // no string of that name: written, replacing the number
  EXPECT_EQ(store_.GetString("E_N"), "text");
  EXPECT_EQ(store_.numbers(FlagKind::Event).count("E_N"), 0u);
  // A string E_N now exists, so 'other' is ignored.
  Run("ScSetEventFlagNotExist('E_N', 'other')");
  EXPECT_EQ(store_.GetString("E_N"), "text");
  Run("ScSetSystemFlagNotExist('S_New', 4)");
  EXPECT_EQ(store_.GetNumber(FlagKind::System, "S_New"), 4);
  // The answer is 0 even though nothing was written.
  EXPECT_EQ(Eval("ScSetSystemFlagNotExist('S_New', 5)"), "0");
  EXPECT_EQ(store_.GetNumber(FlagKind::System, "S_New"), 4);
}

TEST_F(FlagFunctions, ExistenceAndEraseTakeTheNameAsGiven) {
  store_.SetNumber("T_I", 3);
  // The setter resolves &T_I inside the brackets, so the flag is stored as E_Item[3].
  Run("ScSetFlag('E_Item[&T_I]', 1)");
  // ScCheckExistFlag matches the text unresolved, so the & form is not found; it answers 1 or 0 as
  // a number.
  EXPECT_EQ(EvalNumber("ScCheckExistFlag('E_Item[&T_I]')"), 0);
  EXPECT_EQ(EvalNumber("ScCheckExistFlag('E_Item[3]')"), 1);
  // ScEraseFlag also takes the exact name, and answers 0.
  EXPECT_EQ(Eval("ScEraseFlag('E_Item[3]')"), "0");
  EXPECT_EQ(EvalNumber("ScCheckExistFlag('E_Item[3]')"), 0);
}

TEST_F(FlagFunctions, CreateArrayFlagKeepsExistingElementsUnlessOverwriting) {
  store_.SetNumber("E_B[1]", 7);
  // Size 3 fills indices 0 to 2 with the initial value 0; without 'OverWrite' the existing E_B[1]
  // = 7 is kept, and index 3 is past the end.
  Run("ScCreateArrayFlag('E_B', 3, 0, '')");
  EXPECT_EQ(store_.GetNumber("E_B[0]"), 0);
  EXPECT_EQ(store_.GetNumber("E_B[1]"), 7);
  EXPECT_TRUE(store_.FlagExists("E_B[2]"));
  EXPECT_FALSE(store_.FlagExists("E_B[3]"));
  // With 'OverWrite', indices 0 and 1 get 'x', replacing the number 7 with a string; E_B[2] lies
  // beyond the new size 2 and keeps its 0.
  Run("ScCreateArrayFlag('E_B', 2, 'x', 'OverWrite')");
  EXPECT_EQ(store_.GetString("E_B[1]"), "x");
  EXPECT_EQ(store_.GetNumber("E_B[2]"), 0);
  Run("ScCreateArrayFlag('S_C', 2, 'v', 'overwrite')");  // not exactly "OverWrite": still a fresh create
  EXPECT_EQ(store_.GetString(FlagKind::System, "S_C[1]"), "v");
  // A size of 0 or below creates no elements.
  Run("ScCreateArrayFlag('T_None', 0, 1, '') ScCreateArrayFlag('T_None', -5, 1, '')");
  EXPECT_FALSE(store_.FlagExists("T_None[0]"));
}

TEST_F(FlagFunctions, CulcNumberDigit) {
  struct DigitCase {
    const char* args;
    double expected;
  };
  // Each row is a value and a place: the answer is that place's digit, e.g. 345 at place 10 gives
  // 345 / 10 = 34, then 34 % 10 = 4. A place that is not positive, or larger than the value as
  // with 5 at 10, gives -1. The clamped 2147483647 at place 10 gives 4.
  const DigitCase cases[] = {
      {"345, 10", 4}, {"5, 10", -1}, {"345, 1", 5}, {"345, 100", 3}, {"345, 1000", -1},
      {"345, 0", -1}, {"345, -1", -1}, {"10, 10", 1}, {"1e300, 10", 4},  // clamped to 2147483647
  };
  for (const DigitCase& c : cases) {
    EXPECT_EQ(EvalNumber(std::string("ScCulcNumberDigit(") + c.args + ")"), c.expected) << c.args;
  }
}

TEST_F(FlagFunctions, MutiByteFromNoWritesFullWidthText) {
  struct WideCase {
    const char* args;
    const char* expected;
  };
  // Each row is a number and an optional count of decimals. Every output character takes two
  // bytes, decimals are cut rather than rounded, and a count above six still gives six.
  const WideCase cases[] = {
      {"0", "\x82\x4F"},                                   // "０"
      {"-12", "\x81\x7C\x82\x50\x82\x51"},                 // "－１２"
      {"3.14159, 2", "\x82\x52\x81\x44\x82\x50\x82\x53"},  // "３．１４" (cut, not rounded)
      {"2.5, 0", "\x82\x51"},                              // "２"
      {"-0.5, 1", "\x81\x7C\x82\x4F\x81\x44\x82\x54"},     // "－０．５"
      {"1.5, 9", "\x82\x50\x81\x44\x82\x54\x82\x4F\x82\x4F\x82\x4F\x82\x4F\x82\x4F"},  // all six decimals
  };
  for (const WideCase& c : cases) {
    EXPECT_EQ(Eval(std::string("ScGetMutiByteFromNo(") + c.args + ")"), c.expected) << c.args;
  }
  // Longer than the 32 bytes a fixed buffer held: 21 digits, 42 bytes.
  const std::string wide = Eval("ScGetMutiByteFromNo(1e20, 0)");
  EXPECT_EQ(wide.size(), 42u);
  // These two bytes open the 1.5 row as well, so the leading digit 1 comes first.
  EXPECT_EQ(wide.substr(0, 2), "\x82\x50");
}

TEST_F(FlagFunctions, FastVariablesThroughLua) {
  // Index 209 is accepted and 210 is not, so each fast array has slots 0 to 209; the string and
  // sub-string arrays are separate, so slot 3 keeps both values.
  Run("ScSetFastIntVar(0, 12) ScSetFastDblVar(209, 0.5) ScSetFastStrVar(3, 'main') ScSetFastSubStrVar(3, 'sub')");
  EXPECT_EQ(EvalNumber("ScGetFastIntVar(0)"), 12);
  EXPECT_EQ(EvalNumber("ScGetFastDblVar(209)"), 0.5);
  EXPECT_EQ(Eval("ScGetFastStrVar(3)"), "main");
  EXPECT_EQ(Eval("ScGetFastSubStrVar(3)"), "sub");
  // Writes out of range are dropped, and reads out of range answer 0 or empty.
  Run("ScSetFastIntVar(210, 1) ScSetFastStrVar(-1, 'x')");
  EXPECT_EQ(EvalNumber("ScGetFastIntVar(210)"), 0);
  EXPECT_EQ(Eval("ScGetFastStrVar(-1)"), "");
  // Characters keep the low byte, read back signed.
  struct CharCase {
    const char* value;
    double expected;
  };
  // 300 keeps its low byte, 300 - 256 = 44; 200 reads back signed as 200 - 256 = -56.
  for (const CharCase& c : {CharCase{"65", 65}, CharCase{"300", 44}, CharCase{"200", -56}, CharCase{"-1", -1}}) {
    Run(std::string("ScSetFastCharVar(1, ") + c.value + ")");
    EXPECT_EQ(EvalNumber("ScGetFastCharVar(1)"), c.expected) << c.value;
  }
  // Huge numbers are clamped, not converted with undefined behaviour.
  Run("ScSetFastIntVar(5, 1e12) ScSetFastIntVar(6, -1e12) ScSetFastIntVar(7, 0/0)");
  // 1e12 clamps to the int maximum, -1e12 to the int minimum, and 0/0, a NaN, to 0.
  EXPECT_EQ(fast_.GetInt(5), 2147483647);
  EXPECT_EQ(fast_.GetInt(6), -2147483647 - 1);
  EXPECT_EQ(fast_.GetInt(7), 0);
  // 1e12 used as an index is out of range, so the read answers 0.
  EXPECT_EQ(EvalNumber("ScGetFastIntVar(1e12)"), 0);
}

TEST_F(FlagFunctions, SavedFlagsComeFromTheInstalledReader) {
  // With no reader in stage_.savedFlags, the number getter answers 0 and the string getter an
  // empty string rather than nil.
  EXPECT_EQ(Eval("ScGetSavedFlagNum(1, 'E_A')"), "0");
  EXPECT_EQ(Eval("type(ScGetSavedFlagStr(1, 'E_A'))"), "string");
  EXPECT_EQ(Eval("ScGetSavedFlagStr(1, 'E_A')"), "");
  EXPECT_EQ(Eval("ScResetSubquestFlag()"), "0");

  // The stub makes answers traceable: slot 3 and 'E_Four', six bytes long, give 3 * 100 + 6 = 306.
  struct Reader : script::flags::SavedFlagReader {
    double Number(int slot, std::string_view name) override { return slot * 100 + static_cast<double>(name.size()); }
    std::string String(int slot, std::string_view name) override {
      return std::to_string(slot) + ":" + std::string(name);
    }
  } reader;
  stage_.savedFlags = &reader;
  EXPECT_EQ(EvalNumber("ScGetSavedFlagNum(3, 'E_Four')"), 306);
  EXPECT_EQ(Eval("ScGetSavedFlagStr(2, 'E_A')"), "2:E_A");
  // The reader is a local, so the pointer is cleared before it goes out of scope.
  stage_.savedFlags = nullptr;
}

TEST_F(FlagFunctions, ShiftJisTextInALineSurvivesIntact) {
  // "表示" and "十" both end in the byte 0x5C.
  ASSERT_EQ(Run("ScSetFlag('T_Msg', '\x95\x5C\x8E\xA6\x8F\x5C')"), ResumeStatus::Finished);
  EXPECT_EQ(store_.GetString("T_Msg"), "\x95\x5C\x8E\xA6\x8F\x5C");
  ASSERT_EQ(Run("ScSetFlag(\"T_Ten\", \"\x8F\x5C\")"), ResumeStatus::Finished);
  EXPECT_EQ(store_.GetString("T_Ten"), "\x8F\x5C");
  // A Shift-JIS flag name works the same.
  ASSERT_EQ(Run("ScSetFlag('T_\x95\x5C', 1)"), ResumeStatus::Finished);
  EXPECT_EQ(store_.GetNumber("T_\x95\x5C"), 1);
}

TEST_F(FlagFunctions, WithoutAStoreFunctionsAnswerEmpty) {
  // With both pointers cleared, each function still answers a value of its usual type.
  stage_.flags = nullptr;
  stage_.fast = nullptr;
  EXPECT_EQ(Eval("ScSetFlag('T_A', 1)"), "0");
  EXPECT_EQ(EvalNumber("ScGetFlagNum('T_A')"), 0);
  EXPECT_EQ(Eval("ScGetFlagStr('T_A')"), "");
  EXPECT_EQ(EvalNumber("ScGetFastIntVar(0)"), 0);
  EXPECT_EQ(Eval("ScGetFastStrVar(0)"), "");
  EXPECT_EQ(Eval("ScCreateArrayFlag('T_B', 2, 1, '')"), "0");
}

}  // namespace
}  // namespace serenade::testing
