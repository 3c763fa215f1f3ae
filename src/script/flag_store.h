#pragma once
// The flag store: named numbers and strings in three kinds (event flags
// saved with a game, system flags saved in the system data, temporary
// flags), and the scene's indexed "fast" variables.
//
// Flag names are Shift-JIS bytes compared byte-wise. A name holds either a
// number or a string in its kind, never both. Every get and set first
// normalises an array index in the name ("A[007]" -> "A[7]",
// "A[&T_I]" -> "A[<value of T_I>]", "A[x]" -> "A[0]"); existence checks and
// erasing take the name exactly as given.
//
// The executor owns the store; the Lua functions and other modules reach it
// through the stage context (StageContext::flags).
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "script/flag_map.h"

namespace serenade::script {

enum class FlagKind { Event = 0, System = 1, Temporary = 2 };

// "E_..." event, "S_..." system, anything else temporary.
FlagKind KindOfName(std::string_view name);

class C_FlagStore {
 public:
  // Hashed for speed (see flag_map.h); saves get the byte-wise name order
  // from the Sorted* views.
  using NumberMap = FlagMap<double>;
  using StringMap = FlagMap<std::string>;

  // Number value; else the string value read as a decimal number (C
  // locale, leading part, 0 when it does not parse); else 0.
  double GetNumber(FlagKind kind, std::string_view name) const;
  // String value; else the number written with "%f" (C locale, so 5 reads
  // as "5.000000"); else "".
  std::string GetString(FlagKind kind, std::string_view name) const;
  // Writing one type removes the other type's value of that name and kind.
  void SetNumber(FlagKind kind, std::string_view name, double value);
  void SetString(FlagKind kind, std::string_view name, std::string_view value);

  // The same with the kind chosen by the name's prefix.
  double GetNumber(std::string_view name) const { return GetNumber(KindOfName(name), name); }
  std::string GetString(std::string_view name) const { return GetString(KindOfName(name), name); }
  void SetNumber(std::string_view name, double value) { SetNumber(KindOfName(name), name, value); }
  void SetString(std::string_view name, std::string_view value) { SetString(KindOfName(name), name, value); }

  // Whether the kind's number (string) map holds the name, after index
  // normalisation.
  bool HasNumber(FlagKind kind, std::string_view name) const;
  bool HasString(FlagKind kind, std::string_view name) const;

  // The name exactly as given (no normalisation) in any of the six maps.
  bool FlagExists(std::string_view name) const;
  // Removes the name exactly as given from all six maps.
  void EraseFlag(std::string_view name);

  // The engine's own setter: "T_", "E_" or "S_" names go to the temporary,
  // event or system store; any other name is ignored (returns false).
  bool SetFlagByPrefix(std::string_view name, double value);
  bool SetFlagByPrefix(std::string_view name, std::string_view value);

  // The name with its array index normalised (the name itself when it has
  // none or the index text is empty or over 9 bytes).
  std::string NormaliseIndex(std::string_view name) const;

  // Read-only access to the maps.
  const NumberMap& numbers(FlagKind kind) const { return numbers_[static_cast<int>(kind)]; }
  const StringMap& strings(FlagKind kind) const { return strings_[static_cast<int>(kind)]; }
  // A kind's flags in byte-wise name order, as the records of a save list
  // them. The views point into the store: valid until it next changes.
  std::vector<std::pair<std::string_view, double>> SortedNumbers(FlagKind kind) const;
  std::vector<std::pair<std::string_view, std::string_view>> SortedStrings(FlagKind kind) const;
  // For restoring saved flags: the name is stored exactly as given (it was
  // normalised when first set), replacing the other type's value.
  void SetRawNumber(FlagKind kind, std::string_view name, double value);
  void SetRawString(FlagKind kind, std::string_view name, std::string_view value);
  // Empties one kind's two maps (a save's event flags replace the old).
  void ClearKind(FlagKind kind);
  // Empties one kind's number map or string map alone (the saved records
  // of numbers and of strings each replace their own map).
  void ClearNumbers(FlagKind kind) { numberMap(kind).clear(); }
  void ClearStrings(FlagKind kind) { stringMap(kind).clear(); }
  // Empties every map (the carrying lists stay).
  void Clear();

  // Temporary flags carried through a game save in event flags: the lists
  // come from scriptSettings.lua (g_FlagAdjustTempToEventNum / ...Str).
  void SetCarryLists(std::vector<std::string> numberNames, std::vector<std::string> stringNames);
  const std::vector<std::string>& carryNumberNames() const { return carryNumbers_; }
  const std::vector<std::string>& carryStringNames() const { return carryStrings_; }
  // "T_Mood" -> "E_Mood_FromT_BK": the name, "_FromT_BK", first byte 'E'.
  static std::string CarrierName(std::string_view name);
  // Before a save is written: every listed temporary flag into its carrier.
  void CarryTemporaryFlags();
  // After a save is loaded: every carrier that exists back into its flag.
  void RestoreCarriedFlags();

 private:
  // The key to look `name` up by: the name itself when normalising changes
  // nothing, else the normalised name built in `storage`.
  std::string_view KeyFor(std::string_view name, std::string& storage) const;
  double GetNumberExact(FlagKind kind, std::string_view key) const;
  std::string GetStringExact(FlagKind kind, std::string_view key) const;
  NumberMap& numberMap(FlagKind kind) { return numbers_[static_cast<int>(kind)]; }
  StringMap& stringMap(FlagKind kind) { return strings_[static_cast<int>(kind)]; }

  std::array<NumberMap, 3> numbers_;
  std::array<StringMap, 3> strings_;
  std::vector<std::string> carryNumbers_;
  std::vector<std::string> carryStrings_;
};

// The scene's fast variables: five arrays of 210 slots. An index outside
// 0-209 is ignored on set and reads as 0 or "".
class C_FastVariables {
 public:
  static constexpr int kSlots = 210;

  void SetInt(int index, std::int32_t value);
  std::int32_t GetInt(int index) const;
  void SetDouble(int index, double value);
  double GetDouble(int index) const;
  void SetChar(int index, std::int8_t value);
  std::int8_t GetChar(int index) const;
  void SetStr(int index, std::string_view value);
  const std::string& GetStr(int index) const;
  void SetSubStr(int index, std::string_view value);
  const std::string& GetSubStr(int index) const;

 private:
  static bool InRange(int index) { return index >= 0 && index < kSlots; }
  std::array<std::int32_t, kSlots> ints_{};
  std::array<double, kSlots> doubles_{};
  std::array<std::int8_t, kSlots> chars_{};
  std::array<std::string, kSlots> strs_;
  std::array<std::string, kSlots> subStrs_;
};

// "%f" in the C locale, whatever the process locale.
std::string FormatFlagNumber(double value);
// The leading decimal number of the text in the C locale (strtod rules:
// leading spaces, sign, hex, inf/nan); 0 when nothing parses.
double ParseFlagNumber(std::string_view text);

}  // namespace serenade::script
