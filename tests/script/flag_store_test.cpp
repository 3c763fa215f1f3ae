/*
 * Tests C_FlagStore and C_FastVariables directly, without Lua. The cases cover how a name's first
 * bracketed index is rewritten, how the E_ or S_ prefix picks a kind with T_ and everything else
 * going to temporary, and that each kind holds a name as either a number or a string. They also
 * check locale-independent conversion between text and numbers, carrying temporary flags through
 * event carriers across a save, sorted views and raw restores for saving, and bounds on the fast
 * arrays.
 */
#include "script/flag_store.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace serenade::script {
namespace {

struct IndexCase {
  const char* name;
  const char* expected;
};

TEST(FlagStoreIndex, NormalisesTheFirstBracketedIndex) {
  C_FlagStore store;
  store.SetNumber("T_I", 3);
  store.SetNumber("T_N", -2);
  store.SetString("T_S", "12abc");
  // Only the first [...] pair is rewritten. Digits give their value without leading zeros, &name
  // gives that flag's number, and anything else gives 0. A ten-byte index and unclosed or empty
  // brackets stay as written. The scan steps over two-byte characters, so a trail byte equal to
  // '[' does not open an index.
  const IndexCase cases[] = {
      {"A[007]", "A[7]"},
      {"A[7]", "A[7]"},
      {"A[12abc]", "A[12]"},           // trailing junk after the digits is ignored
      {"A[x]", "A[0]"},
      {"A[-1]", "A[0]"},               // not a digit: index 0
      {"A[&T_I]", "A[3]"},
      {"A[&T_N]", "A[-2]"},            // a negative value read through & stays negative
      {"A[&T_S]", "A[12]"},            // a string flag's numeric value
      {"A[&T_None]", "A[0]"},
      {"A[123456789]", "A[123456789]"},
      {"A[1234567890]", "A[1234567890]"},  // ten bytes: left as it is
      {"A[0000000007]", "A[0000000007]"},
      {"A[]", "A[]"},
      {"A", "A"},
      {"A[3", "A[3"},
      {"A]1[2", "A]1[2"},
      {"E_T[2][x]", "E_T[2][x]"},      // only the first pair counts
      {"A[ 5]", "A[0]"},
      {"T_\x83\x5B" "1]", "T_\x83\x5B" "1]"},  // "ゼ" ends in 0x5B: not a bracket
      {"T_\x83\x5B[02]", "T_\x83\x5B[2]"},
  };
  for (const IndexCase& c : cases) EXPECT_EQ(store.NormaliseIndex(c.name), c.expected) << c.name;
}

TEST(FlagStoreIndex, GetAndSetUseTheNormalisedNameButExistenceDoesNot) {
  C_FlagStore store;
  store.SetNumber("T_I", 3);
  // Set resolves &T_I, so the stored name is E_Item[3]; Get normalises as well, so 003 finds it,
  // but FlagExists and EraseFlag match the text exactly.
  store.SetNumber("E_Item[&T_I]", 42);
  EXPECT_EQ(store.GetNumber("E_Item[3]"), 42);
  EXPECT_EQ(store.GetNumber("E_Item[003]"), 42);
  EXPECT_TRUE(store.FlagExists("E_Item[3]"));
  EXPECT_FALSE(store.FlagExists("E_Item[&T_I]"));
  store.EraseFlag("E_Item[003]");  // exact name: nothing of that name
  EXPECT_TRUE(store.FlagExists("E_Item[3]"));
  store.SetNumber("T_N", -1);
  store.SetString("E_Item[&T_N]", "neg");
  EXPECT_TRUE(store.FlagExists("E_Item[-1]"));
  EXPECT_EQ(store.GetString("E_Item[&T_N]"), "neg");
  // &T_N yields index -1 and stores E_Item[-1], but a typed -1 is not digits, so it normalises to
  // E_Item[0], which is absent.
  EXPECT_EQ(store.GetString("E_Item[-1]"), "");  // "-1" typed directly reads element 0
}

TEST(FlagStoreKinds, PrefixChoosesTheStore) {
  struct KindCase {
    const char* name;
    FlagKind kind;
  };
  // Only the exact, case-sensitive two-byte prefixes E_ and S_ pick event or system; every other
  // name, including the empty one and a bare 'E', goes to the temporary kind.
  const KindCase cases[] = {
      {"E_A", FlagKind::Event}, {"S_A", FlagKind::System}, {"T_A", FlagKind::Temporary},
      {"X_A", FlagKind::Temporary}, {"E", FlagKind::Temporary}, {"EA", FlagKind::Temporary},
      {"e_A", FlagKind::Temporary}, {"", FlagKind::Temporary}, {"E_", FlagKind::Event},
  };
  for (const KindCase& c : cases) {
    EXPECT_EQ(KindOfName(c.name), c.kind) << c.name;
    C_FlagStore store;
    store.SetNumber(c.name, 1);
    EXPECT_EQ(store.numbers(c.kind).count(c.name), 1u) << c.name;
  }
}

TEST(FlagStoreKinds, KindSpecificOperationsIgnoreThePrefix) {
  C_FlagStore store;
  // The given kind overrides the T_ prefix; the prefix-routed GetNumber looks in the temporary
  // kind and misses, while FlagExists scans all kinds.
  store.SetNumber(FlagKind::Event, "T_X", 1);
  EXPECT_EQ(store.GetNumber("T_X"), 0);
  EXPECT_EQ(store.GetNumber(FlagKind::Event, "T_X"), 1);
  EXPECT_TRUE(store.FlagExists("T_X"));
}

TEST(FlagStoreValues, ANameHoldsEitherANumberOrAString) {
  C_FlagStore store;
  store.SetString("E_A", "abc");
  store.SetNumber("E_A", 5);
  EXPECT_EQ(store.strings(FlagKind::Event).count("E_A"), 0u);
  EXPECT_EQ(store.GetString("E_A"), "5.000000");
  store.SetString("E_A", "xyz");
  EXPECT_EQ(store.numbers(FlagKind::Event).count("E_A"), 0u);
  // Setting one type removes the other type's entry of that name in the same kind; 'xyz' read as a
  // number is 0.
  EXPECT_EQ(store.GetNumber("E_A"), 0);
  // The same name in another kind is another flag.
  store.SetNumber(FlagKind::System, "E_A", 9);
  EXPECT_EQ(store.GetString("E_A"), "xyz");
}

TEST(FlagStoreValues, StringsReadAsNumbersAndNumbersAsStrings) {
  struct NumberCase {
    const char* text;
    double expected;
  };
  // Leading space, sign, exponent and 0x hex are read, trailing text is ignored, and text with no
  // number gives 0.
  const NumberCase numbers[] = {
      {"12abc", 12}, {"abc", 0}, {"", 0}, {" 3.5", 3.5}, {"-2.25x", -2.25}, {"+4", 4}, {"1e3", 1000}, {"0x10", 16},
  };
  C_FlagStore store;
  for (const NumberCase& c : numbers) {
    store.SetString("T_V", c.text);
    EXPECT_EQ(store.GetNumber("T_V"), c.expected) << c.text;
  }
  struct StringCase {
    double value;
    const char* expected;
  };
  // Numbers become text with six decimals and never an exponent, so 1e20 prints all 21 digits.
  const StringCase strings[] = {
      {5, "5.000000"}, {-0.5, "-0.500000"}, {1.0 / 3, "0.333333"}, {1e20, "100000000000000000000.000000"},
  };
  for (const StringCase& c : strings) {
    store.SetNumber("T_V", c.value);
    EXPECT_EQ(store.GetString("T_V"), c.expected) << c.value;
  }
  EXPECT_EQ(store.GetString("T_Absent"), "");
  EXPECT_EQ(store.GetNumber("T_Absent"), 0);
}

TEST(FlagStoreValues, NumbersIgnoreTheProcessLocale) {
  const char* german = nullptr;
  // Any one of these locales, which use a decimal comma, is enough; the store must still write and
  // read a point while it is active.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    if (std::setlocale(LC_NUMERIC, name)) {
      german = name;
      break;
    }
  }
  if (!german) GTEST_SKIP() << "no locale with a decimal comma is installed";
  C_FlagStore store;
  store.SetNumber("T_V", 2.5);
  store.SetString("T_S", "1.25");
  const std::string written = store.GetString("T_V");
  const double read = store.GetNumber("T_S");
  // The locale goes back to "C" before the checks, so the rest of the process runs under it either
  // way.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(written, "2.500000");
  EXPECT_EQ(read, 1.25);
}

TEST(FlagStoreErase, ExistenceAndEraseCoverAllSixMaps) {
  C_FlagStore store;
  store.SetNumber(FlagKind::Event, "N", 1);
  store.SetString(FlagKind::System, "N", "s");
  store.SetNumber(FlagKind::Temporary, "N", 2);
  EXPECT_TRUE(store.FlagExists("N"));
  // One EraseFlag call removes the name from every kind and both types.
  store.EraseFlag("N");
  EXPECT_FALSE(store.FlagExists("N"));
  for (FlagKind kind : {FlagKind::Event, FlagKind::System, FlagKind::Temporary}) {
    EXPECT_TRUE(store.numbers(kind).empty());
    EXPECT_TRUE(store.strings(kind).empty());
  }
}

TEST(FlagStorePrefixSetter, AcceptsOnlyTEAndSNames) {
  struct PrefixCase {
    const char* name;
    bool accepted;
    FlagKind kind;
  };
  // SetFlagByPrefix accepts only names starting exactly with T_, E_ or S_ and returns whether it
  // did; a rejected name stores nothing anywhere, unlike SetNumber, which sends unknown prefixes
  // to the temporary kind.
  const PrefixCase cases[] = {
      {"T_A", true, FlagKind::Temporary}, {"E_A", true, FlagKind::Event}, {"S_A", true, FlagKind::System},
      {"X_A", false, FlagKind::Temporary}, {"T", false, FlagKind::Temporary}, {"TA", false, FlagKind::Temporary},
      {"t_A", false, FlagKind::Temporary},
  };
  for (const PrefixCase& c : cases) {
    C_FlagStore store;
    EXPECT_EQ(store.SetFlagByPrefix(c.name, 7.0), c.accepted) << c.name;
    EXPECT_EQ(store.SetFlagByPrefix(std::string(c.name) + "s", std::string_view("v")), c.accepted) << c.name;
    EXPECT_EQ(store.numbers(c.kind).count(c.name), c.accepted ? 1u : 0u) << c.name;
    EXPECT_EQ(store.FlagExists(c.name), c.accepted) << c.name;
  }
}

TEST(FlagStoreCarry, TemporaryFlagsSurviveASaveInTheirCarriers) {
  C_FlagStore store;
  // The carrier is E_ + the name after its first two bytes + _FromT_BK; for 'X' that remainder is
  // empty.
  EXPECT_EQ(C_FlagStore::CarrierName("T_Mood"), "E_Mood_FromT_BK");
  EXPECT_EQ(C_FlagStore::CarrierName("X"), "E_FromT_BK");
  const std::string longName = "T_" + std::string(80, 'L');  // longer than the 50 bytes a fixed buffer held
  // The first list is carried as numbers, the second as strings. & is resolved when carrying, so
  // T_Num[&T_I] reads T_Num[2], because T_I is 2 by then.
  store.SetCarryLists({"T_Mood", "T_Missing", longName}, {"T_Name", "T_Num[&T_I]"});
  store.SetNumber("T_I", 2);
  store.SetNumber("T_Mood", 3);
  store.SetNumber(longName, 8);
  store.SetString("T_Name", "\x95\x5C\x8E\xA6");  // "表示"
  store.SetNumber("T_Num[2]", 4);

  // Each listed flag is copied into its event carrier; a missing one still gets a carrier holding
  // 0.
  store.CarryTemporaryFlags();
  EXPECT_EQ(store.GetNumber("E_Mood_FromT_BK"), 3);
  EXPECT_EQ(store.GetNumber("E_Missing_FromT_BK"), 0);
  EXPECT_TRUE(store.FlagExists("E_Missing_FromT_BK"));  // an absent flag is carried as 0
  EXPECT_EQ(store.GetString("E_Name_FromT_BK"), "\x95\x5C\x8E\xA6");
  // A number carried through the string list arrives as its text form.
  EXPECT_EQ(store.GetString("E_Num[2]_FromT_BK"), "4.000000");

  // A load replaces the event flags and keeps the temporary ones: model a
  // fresh run whose temporary flags differ, restoring the saved event flags
  // (all but one carrier) as a save reader does.
  C_FlagStore loaded;
  // RestoreCarriedFlags copies each carrier that is present back to its temporary name;
  // T_Missing's carrier is left out here, so its 99 stays.
  loaded.SetCarryLists(store.carryNumberNames(), store.carryStringNames());
  for (const auto& [name, value] : store.SortedNumbers(FlagKind::Event)) {
    if (name != "E_Missing_FromT_BK") loaded.SetRawNumber(FlagKind::Event, name, value);
  }
  for (const auto& [name, value] : store.SortedStrings(FlagKind::Event)) {
    loaded.SetRawString(FlagKind::Event, name, value);
  }
  loaded.SetNumber("T_Missing", 99);
  loaded.RestoreCarriedFlags();
  EXPECT_EQ(loaded.GetNumber("T_Mood"), 3);
  EXPECT_EQ(loaded.GetNumber(longName), 8);
  EXPECT_EQ(loaded.GetString("T_Name"), "\x95\x5C\x8E\xA6");
  EXPECT_EQ(loaded.GetNumber("T_Missing"), 99);  // no carrier: left alone
}

TEST(FlagStoreSaves, SortedViewsAndRawRestore) {
  C_FlagStore store;
  store.SetNumber("E_b", 2);
  store.SetNumber("E_B", 1);
  store.SetNumber("E_\x82\xA0", 4);  // "あ": high bytes sort after ASCII
  store.SetNumber("E_a", 3);
  store.SetString("E_s", "text");
  store.SetNumber("T_x", 9);
  // Names sort by byte, so E_B comes before E_a and E_b; T_x is temporary and absent from the
  // event view.
  const auto numbers = store.SortedNumbers(FlagKind::Event);
  ASSERT_EQ(numbers.size(), 4u);
  EXPECT_EQ(numbers[0].first, "E_B");
  EXPECT_EQ(numbers[1].first, "E_a");
  EXPECT_EQ(numbers[2].first, "E_b");
  EXPECT_EQ(numbers[3].first, "E_\x82\xA0");
  EXPECT_EQ(store.SortedStrings(FlagKind::Event).at(0).second, "text");

  // Raw restore keeps a stored name as it is, and one type per name.
  store.ClearKind(FlagKind::Event);
  EXPECT_TRUE(store.SortedNumbers(FlagKind::Event).empty());
  EXPECT_EQ(store.GetNumber("T_x"), 9);
  // The raw setter skips index normalisation and keeps -1, which a normal Set would turn into 0.
  store.SetRawNumber(FlagKind::Event, "E_A[-1]", 5);
  EXPECT_TRUE(store.FlagExists("E_A[-1]"));
  store.SetRawString(FlagKind::Event, "E_A[-1]", "s");
  EXPECT_EQ(store.numbers(FlagKind::Event).count("E_A[-1]"), 0u);
}

TEST(FastVariables, IndicesOutsideTheArraysAreIgnored) {
  C_FastVariables fast;
  // Indices below 0 or above 209 leave every array unchanged, and reads answer zero or empty.
  for (int index : {-1, 210, 100000, -2147483647 - 1}) {
    fast.SetInt(index, 5);
    fast.SetDouble(index, 5);
    fast.SetChar(index, 5);
    fast.SetStr(index, "x");
    fast.SetSubStr(index, "y");
    EXPECT_EQ(fast.GetInt(index), 0);
    EXPECT_EQ(fast.GetDouble(index), 0);
    EXPECT_EQ(fast.GetChar(index), 0);
    EXPECT_EQ(fast.GetStr(index), "");
    EXPECT_EQ(fast.GetSubStr(index), "");
  }
  // Both ends of the 0 to 209 range hold and return each type.
  for (int index : {0, 209}) {
    fast.SetInt(index, -7);
    fast.SetDouble(index, 0.25);
    fast.SetChar(index, -3);
    fast.SetStr(index, "main");
    fast.SetSubStr(index, "sub");
    EXPECT_EQ(fast.GetInt(index), -7);
    EXPECT_EQ(fast.GetDouble(index), 0.25);
    EXPECT_EQ(fast.GetChar(index), -3);
    EXPECT_EQ(fast.GetStr(index), "main");
    EXPECT_EQ(fast.GetSubStr(index), "sub");
  }
}

}  // namespace
}  // namespace serenade::script
