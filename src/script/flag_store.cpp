/*
 * Implements the flag store's lookups and writes, the name hash that FlagMap uses, the carrying of
 * temporary flags through a save, and the fast variables' bounds-checked accessors. Each public
 * get or set normalises the name once through KeyFor, then hands the key to an exact or raw form
 * that touches the maps. The raw setters keep one rule: a key lives in only one of its kind's two
 * maps. Number text is always produced and parsed in the C locale. Carrying and restoring do
 * nothing until SetCarryLists has supplied the name lists.
 */
#include "script/flag_store.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "base/sjis.h"
#include "script/settings_script.h"

namespace serenade::script {
namespace {

// Nine digits always fit an int (999999999 < 2147483647), so from_chars on the index text cannot
// overflow.
constexpr std::size_t kMaxIndexText = 9;


// A static, so GetStr and GetSubStr can return a reference that outlives the call for an
// out-of-range index.
const std::string& EmptyString() {
  static const std::string empty;
  return empty;
}


// Unlike KindOfName, this requires an explicit "T_": "X_a" or "A" gives false and leaves *kind
// unset.
bool IsPrefixedName(std::string_view name, FlagKind* kind) {
  if (name.size() < 2 || name[1] != '_') return false;
  switch (name[0]) {
    case 'T':
      *kind = FlagKind::Temporary;
      return true;
    case 'E':
      *kind = FlagKind::Event;
      return true;
    case 'S':
      *kind = FlagKind::System;
      return true;
    default:
      return false;
  }
}

// Made once on first use and kept for the process; strtod_l with it reads "1.5" the same whatever
// setlocale has chosen.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

// Anything else is temporary, including "T_a", "e_a" and "".
FlagKind KindOfName(std::string_view name) {
  if (name.size() >= 2 && name[1] == '_') {
    if (name[0] == 'E') return FlagKind::Event;
    if (name[0] == 'S') return FlagKind::System;
  }
  return FlagKind::Temporary;
}

std::string FormatFlagNumber(double value) {
  char buffer[400];  // the widest double in "%f" needs 317 bytes
  // Fixed notation with precision 6 matches "%f": 5 gives "5.000000", -0.5 gives "-0.500000".
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

double ParseFlagNumber(std::string_view text) {
  // strtod wants a terminated text; flag values are short.
  const std::string copy(text);
  // Only the leading number counts: "12abc" gives 12, "abc" gives 0.
  return strtod_l(copy.c_str(), nullptr, CLocale());
}

// --- Index normalisation ----------------------------------------------------

std::string_view C_FlagStore::KeyFor(std::string_view name, std::string& storage) const {
  bool hasBracket = false;  // nearly every name has none and needs no copy
  for (char c : name) hasBracket |= c == '[';
  if (!hasBracket) return name;
  // The byte scan only screens; the positions come from the Shift-JIS search, and when that finds
  // no bracket the name is used unchanged.
  const std::size_t open = sjis::FindFirstOf(name, "[");
  if (open == std::string_view::npos) return name;
  const std::size_t close = sjis::FindFirstOf(name, "]");
  // The first ']' anywhere is taken, so "A]b[2]" has close before open and stays unchanged.
  if (close == std::string_view::npos || close < open) return name;
  const std::string_view inner = name.substr(open + 1, close - open - 1);
  // "A[]" and "A[1234567890]" (ten bytes) are left as given.
  if (inner.empty() || inner.size() > kMaxIndexText) return name;

  // Text that starts with neither a digit nor '&' keeps index 0: "A[x]" becomes "A[0]".
  int index = 0;
  if (inner[0] >= '0' && inner[0] <= '9') {
    // Parses the leading digits: "A[007]" gives 7 and is rebuilt as "A[7]"; "A[3x]" stops early
    // and becomes "A[3]"; "A[0]" and "A[12]" return at once.
    const char* end = std::from_chars(inner.data(), inner.data() + inner.size(), index).ptr;  // <= 9 digits
    // Already in "%d" form ("E_Tbl[3]"): the name is its own key.
    if (end == inner.data() + inner.size() && (inner.size() == 1 || inner[0] != '0')) return name;
  } else if (inner[0] == '&') {
    // The referenced flag is read by its own prefix kind and is itself normalised, then passed
    // through ClampToInt; "A[&T_I]" with T_I set to 4 becomes "A[4]".
    index = ClampToInt(GetNumber(inner.substr(1)));
  }
  char digits[16];
  // Sixteen bytes hold any int, the widest being "-2147483648" at eleven.
  char* digitsEnd = std::to_chars(digits, digits + sizeof(digits), index).ptr;
  // The result views `storage`, so the caller must keep `storage` alive while it uses the key.
  storage.clear();
  storage.append(name.substr(0, open + 1));
  storage.append(digits, static_cast<std::size_t>(digitsEnd - digits));
  storage.append(name.substr(close));
  return storage;
}

std::string C_FlagStore::NormaliseIndex(std::string_view name) const {
  std::string storage;
  // Copied out because the key may point into the local storage.
  return std::string(KeyFor(name, storage));
}

// --- Store operations -------------------------------------------------------
// Normalisation happens once, at the public entry; the private *Exact forms
// take the key as it is (normalising "A[-1]" again would give "A[0]").

double C_FlagStore::GetNumber(FlagKind kind, std::string_view name) const {
  std::string storage;
  return GetNumberExact(kind, KeyFor(name, storage));
}

double C_FlagStore::GetNumberExact(FlagKind kind, std::string_view key) const {
  const NumberMap& nums = numbers(kind);
  // Only one of the two maps can hold the key, so the order only decides which conversion applies.
  if (const double* value = nums.find(key)) return *value;
  const StringMap& strs = strings(kind);
  if (const std::string* value = strs.find(key)) return ParseFlagNumber(*value);
  return 0;
}

std::string C_FlagStore::GetString(FlagKind kind, std::string_view name) const {
  std::string storage;
  return GetStringExact(kind, KeyFor(name, storage));
}

std::string C_FlagStore::GetStringExact(FlagKind kind, std::string_view key) const {
  const StringMap& strs = strings(kind);
  if (const std::string* value = strs.find(key)) return *value;
  const NumberMap& nums = numbers(kind);
  if (const double* value = nums.find(key)) return FormatFlagNumber(*value);
  return std::string();
}

void C_FlagStore::SetNumber(FlagKind kind, std::string_view name, double value) {
  std::string storage;
  SetRawNumber(kind, KeyFor(name, storage), value);
}

void C_FlagStore::SetRawNumber(FlagKind kind, std::string_view key, double value) {
  // Every write goes through here or SetRawString, so a name is never in
  // both maps of a kind: a number found means no string to remove.
  NumberMap& nums = numberMap(kind);
  // Overwriting in place leaves the map's entries where they are.
  if (double* stored = nums.find(key)) {
    *stored = value;
    return;
  }
  // A new number must first drop any string of the same key to keep the one-map rule.
  stringMap(kind).erase(key);
  nums.set(key, value);
}

void C_FlagStore::SetString(FlagKind kind, std::string_view name, std::string_view value) {
  std::string storage;
  SetRawString(kind, KeyFor(name, storage), value);
}

void C_FlagStore::SetRawString(FlagKind kind, std::string_view key, std::string_view value) {
  StringMap& strs = stringMap(kind);
  if (std::string* stored = strs.find(key)) {
    stored->assign(value);
    return;
  }
  // The mirror of the number case: a new string drops any number of that key.
  numberMap(kind).erase(key);
  strs.set(key, value);
}

bool C_FlagStore::HasNumber(FlagKind kind, std::string_view name) const {
  std::string storage;
  // No fallback to the other map: a name holding a string answers false here.
  return numbers(kind).contains(KeyFor(name, storage));
}

bool C_FlagStore::HasString(FlagKind kind, std::string_view name) const {
  std::string storage;
  return strings(kind).contains(KeyFor(name, storage));
}

// The name is not normalised, so "A[007]" is false even when "A[7]" is set; the loop covers the
// three kinds.
bool C_FlagStore::FlagExists(std::string_view name) const {
  for (int k = 0; k < 3; ++k) {
    if (numbers_[static_cast<std::size_t>(k)].contains(name)) return true;
    if (strings_[static_cast<std::size_t>(k)].contains(name)) return true;
  }
  return false;
}

void C_FlagStore::EraseFlag(std::string_view name) {
  for (int k = 0; k < 3; ++k) {
    numbers_[static_cast<std::size_t>(k)].erase(name);
    strings_[static_cast<std::size_t>(k)].erase(name);
  }
}

bool C_FlagStore::SetFlagByPrefix(std::string_view name, double value) {
  FlagKind kind;
  // The name's index is still normalised, inside SetNumber.
  if (!IsPrefixedName(name, &kind)) return false;
  SetNumber(kind, name, value);
  return true;
}

bool C_FlagStore::SetFlagByPrefix(std::string_view name, std::string_view value) {
  FlagKind kind;
  if (!IsPrefixedName(name, &kind)) return false;
  SetString(kind, name, value);
  return true;
}

void C_FlagStore::Clear() {
  // The carry lists are left as they are.
  for (auto& m : numbers_) m.clear();
  for (auto& m : strings_) m.clear();
}

void C_FlagStore::ClearKind(FlagKind kind) {
  numberMap(kind).clear();
  stringMap(kind).clear();
}

namespace {

template <typename Map, typename Value>
std::vector<std::pair<std::string_view, Value>> Sorted(const Map& map) {
  std::vector<std::pair<std::string_view, Value>> out;
  out.reserve(map.size());
  // The views point into the map's entries and last only until it next changes.
  for (const auto& entry : map) out.emplace_back(entry.key, entry.value);
  // string_view compares byte-wise as unsigned char, as the records sort.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

}  // namespace

std::vector<std::pair<std::string_view, double>> C_FlagStore::SortedNumbers(FlagKind kind) const {
  return Sorted<NumberMap, double>(numbers(kind));
}

std::vector<std::pair<std::string_view, std::string_view>> C_FlagStore::SortedStrings(FlagKind kind) const {
  return Sorted<StringMap, std::string_view>(strings(kind));
}

namespace {

std::uint64_t Load64(const unsigned char* p) {
  std::uint64_t v;
  // memcpy reads unaligned bytes in host byte order.
  std::memcpy(&v, p, sizeof(v));
  return v;
}

std::uint32_t Load32(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

std::uint64_t Mix(std::uint64_t a, std::uint64_t b) {
  // Folds the 128-bit product by xoring its halves; __int128 is a GCC and Clang extension.
  const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

}  // namespace

std::uint64_t HashFlagName(std::string_view name) {
  // Flag names are short: hash them a word at a time (two overlapping
  // loads cover up to 16 bytes) instead of byte by byte.
  constexpr std::uint64_t k0 = 0xa0761d6478bd642full, k1 = 0xe7037ed1a0b428dbull, k2 = 0x8ebc6af09c88c6e3ull;
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  std::size_t n = name.size();
  std::uint64_t seed = k0 ^ n;
  std::uint64_t a = 0, b = 0;
  if (n <= 16) {
    if (n >= 8) {
      a = Load64(p);
      b = Load64(p + n - 8);
    } else if (n >= 4) {
      a = Load32(p);
      b = Load32(p + n - 4);
    } else if (n > 0) {
      // One to three bytes take the first, middle and last byte: for "AB" these are 'A', 'B', 'B'.
      a = (std::uint64_t{p[0]} << 16) | (std::uint64_t{p[n >> 1]} << 8) | p[n - 1];
    }
  } else {
    // Blocks are consumed while more than 16 bytes remain, and the final two loads overlap the
    // tail: for 20 bytes, one block covers 0-15, then the loads read bytes 4-11 and 12-19.
    while (n > 16) {
      seed = Mix(Load64(p) ^ k1, Load64(p + 8) ^ seed);
      p += 16;
      n -= 16;
    }
    a = Load64(p + n - 16);
    b = Load64(p + n - 8);
  }
  // The length enters both the seed and the final mix, so names whose loaded bytes coincide still
  // differ by length.
  return Mix(k1 ^ name.size(), Mix(a ^ k1, b ^ seed) ^ k2);
}

// --- Carrying temporary flags through a save ----------------------------------

void C_FlagStore::SetCarryLists(std::vector<std::string> numberNames, std::vector<std::string> stringNames) {
  carryNumbers_ = std::move(numberNames);
  carryStrings_ = std::move(stringNames);
}

std::string C_FlagStore::CarrierName(std::string_view name) {
  std::string carrier(name);
  carrier += "_FromT_BK";
  // The first byte is replaced whatever it was, which gives the carrier the "E_" prefix when the
  // name is "T_...".
  carrier[0] = 'E';
  return carrier;
}

void C_FlagStore::CarryTemporaryFlags() {
  for (const std::string& name : carryNumbers_) {
    // The source is read by its own prefix kind, so a missing flag carries 0; the carrier's "E_"
    // prefix sends it to the event store.
    if (!name.empty()) SetFlagByPrefix(CarrierName(name), GetNumber(name));
  }
  for (const std::string& name : carryStrings_) {
    if (!name.empty()) SetFlagByPrefix(CarrierName(name), std::string_view(GetString(name)));
  }
}

void C_FlagStore::RestoreCarriedFlags() {
  for (const std::string& name : carryNumbers_) {
    if (name.empty()) continue;
    const std::string carrier = CarrierName(name);
    // Only a carrier that exists under its exact name is restored; SetFlagByPrefix ignores a
    // listed name without a "T_", "E_" or "S_" prefix.
    if (FlagExists(carrier)) SetFlagByPrefix(name, GetNumber(carrier));
  }
  for (const std::string& name : carryStrings_) {
    if (name.empty()) continue;
    const std::string carrier = CarrierName(name);
    if (FlagExists(carrier)) SetFlagByPrefix(name, std::string_view(GetString(carrier)));
  }
}

// --- Fast variables -----------------------------------------------------------

void C_FastVariables::SetInt(int index, std::int32_t value) {
  // Writes outside 0-209 are dropped without notice, as in each setter below.
  if (InRange(index)) ints_[static_cast<std::size_t>(index)] = value;
}
std::int32_t C_FastVariables::GetInt(int index) const {
  return InRange(index) ? ints_[static_cast<std::size_t>(index)] : 0;
}
void C_FastVariables::SetDouble(int index, double value) {
  if (InRange(index)) doubles_[static_cast<std::size_t>(index)] = value;
}
double C_FastVariables::GetDouble(int index) const {
  return InRange(index) ? doubles_[static_cast<std::size_t>(index)] : 0;
}
void C_FastVariables::SetChar(int index, std::int8_t value) {
  if (InRange(index)) chars_[static_cast<std::size_t>(index)] = value;
}
std::int8_t C_FastVariables::GetChar(int index) const {
  return InRange(index) ? chars_[static_cast<std::size_t>(index)] : 0;
}
void C_FastVariables::SetStr(int index, std::string_view value) {
  if (InRange(index)) strs_[static_cast<std::size_t>(index)].assign(value);
}
const std::string& C_FastVariables::GetStr(int index) const {
  // An out-of-range index gets the shared empty string, never a slot.
  return InRange(index) ? strs_[static_cast<std::size_t>(index)] : EmptyString();
}
void C_FastVariables::SetSubStr(int index, std::string_view value) {
  if (InRange(index)) subStrs_[static_cast<std::size_t>(index)].assign(value);
}
const std::string& C_FastVariables::GetSubStr(int index) const {
  return InRange(index) ? subStrs_[static_cast<std::size_t>(index)] : EmptyString();
}


}  // namespace serenade::script
