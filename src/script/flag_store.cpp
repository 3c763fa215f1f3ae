#include "script/flag_store.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

#include "base/sjis.h"
#include "script/settings_script.h"

namespace serenade::script {
namespace {

constexpr std::size_t kMaxIndexText = 9;

C_FlagStore* g_store = nullptr;
C_FastVariables* g_fast = nullptr;

const std::string& EmptyString() {
  static const std::string empty;
  return empty;
}

template <typename Map>
void EraseKey(Map& map, std::string_view key) {
  const auto it = map.find(key);
  if (it != map.end()) map.erase(it);
}

template <typename Map, typename Value>
void Assign(Map& map, std::string_view key, Value&& value) {
  const auto it = map.find(key);
  if (it != map.end()) {
    it->second = std::forward<Value>(value);
  } else {
    map.emplace(std::string(key), std::forward<Value>(value));
  }
}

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

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

FlagKind KindOfName(std::string_view name) {
  if (name.size() >= 2 && name[1] == '_') {
    if (name[0] == 'E') return FlagKind::Event;
    if (name[0] == 'S') return FlagKind::System;
  }
  return FlagKind::Temporary;
}

std::string FormatFlagNumber(double value) {
  char buffer[400];  // the widest double in "%f" needs 317 bytes
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

double ParseFlagNumber(std::string_view text) {
  // strtod wants a terminated text; flag values are short.
  const std::string copy(text);
  return strtod_l(copy.c_str(), nullptr, CLocale());
}

// --- Index normalisation ----------------------------------------------------

std::string_view C_FlagStore::KeyFor(std::string_view name, std::string& storage) const {
  if (name.find('[') == std::string_view::npos) return name;  // nearly every name: no copy
  const std::size_t open = sjis::FindFirstOf(name, "[");
  if (open == std::string_view::npos) return name;
  const std::size_t close = sjis::FindFirstOf(name, "]");
  if (close == std::string_view::npos || close < open) return name;
  const std::string_view inner = name.substr(open + 1, close - open - 1);
  if (inner.empty() || inner.size() > kMaxIndexText) return name;

  int index = 0;
  if (inner[0] >= '0' && inner[0] <= '9') {
    const char* end = std::from_chars(inner.data(), inner.data() + inner.size(), index).ptr;  // <= 9 digits
    // Already in "%d" form ("E_Tbl[3]"): the name is its own key.
    if (end == inner.data() + inner.size() && (inner.size() == 1 || inner[0] != '0')) return name;
  } else if (inner[0] == '&') {
    index = ClampToInt(GetNumber(inner.substr(1)));
  }
  char digits[16];
  char* digitsEnd = std::to_chars(digits, digits + sizeof(digits), index).ptr;
  storage.clear();
  storage.append(name.substr(0, open + 1));
  storage.append(digits, static_cast<std::size_t>(digitsEnd - digits));
  storage.append(name.substr(close));
  return storage;
}

std::string C_FlagStore::NormaliseIndex(std::string_view name) const {
  std::string storage;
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
  if (const auto it = nums.find(key); it != nums.end()) return it->second;
  const StringMap& strs = strings(kind);
  if (const auto it = strs.find(key); it != strs.end()) return ParseFlagNumber(it->second);
  return 0;
}

std::string C_FlagStore::GetString(FlagKind kind, std::string_view name) const {
  std::string storage;
  return GetStringExact(kind, KeyFor(name, storage));
}

std::string C_FlagStore::GetStringExact(FlagKind kind, std::string_view key) const {
  const StringMap& strs = strings(kind);
  if (const auto it = strs.find(key); it != strs.end()) return it->second;
  const NumberMap& nums = numbers(kind);
  if (const auto it = nums.find(key); it != nums.end()) return FormatFlagNumber(it->second);
  return std::string();
}

void C_FlagStore::SetNumber(FlagKind kind, std::string_view name, double value) {
  std::string storage;
  SetRawNumber(kind, KeyFor(name, storage), value);
}

void C_FlagStore::SetRawNumber(FlagKind kind, std::string_view key, double value) {
  EraseKey(stringMap(kind), key);
  Assign(numberMap(kind), key, value);
}

void C_FlagStore::SetString(FlagKind kind, std::string_view name, std::string_view value) {
  std::string storage;
  SetRawString(kind, KeyFor(name, storage), value);
}

void C_FlagStore::SetRawString(FlagKind kind, std::string_view key, std::string_view value) {
  EraseKey(numberMap(kind), key);
  StringMap& map = stringMap(kind);
  if (const auto it = map.find(key); it != map.end()) {
    it->second.assign(value);
  } else {
    map.emplace(std::string(key), std::string(value));
  }
}

bool C_FlagStore::HasNumber(FlagKind kind, std::string_view name) const {
  std::string storage;
  return numbers(kind).find(KeyFor(name, storage)) != numbers(kind).end();
}

bool C_FlagStore::HasString(FlagKind kind, std::string_view name) const {
  std::string storage;
  return strings(kind).find(KeyFor(name, storage)) != strings(kind).end();
}

bool C_FlagStore::FlagExists(std::string_view name) const {
  for (int k = 0; k < 3; ++k) {
    if (numbers_[k].find(name) != numbers_[k].end()) return true;
    if (strings_[k].find(name) != strings_[k].end()) return true;
  }
  return false;
}

void C_FlagStore::EraseFlag(std::string_view name) {
  for (int k = 0; k < 3; ++k) {
    EraseKey(numbers_[static_cast<std::size_t>(k)], name);
    EraseKey(strings_[static_cast<std::size_t>(k)], name);
  }
}

bool C_FlagStore::SetFlagByPrefix(std::string_view name, double value) {
  FlagKind kind;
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
  for (const auto& [key, value] : map) out.emplace_back(key, value);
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

std::size_t FlagNameHash::operator()(std::string_view name) const noexcept {
  // FNV-1a: flag names are short, and this beats a general-purpose hash
  // on them.
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : name) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return static_cast<std::size_t>(h);
}

// --- Carrying temporary flags through a save ----------------------------------

void C_FlagStore::SetCarryLists(std::vector<std::string> numberNames, std::vector<std::string> stringNames) {
  carryNumbers_ = std::move(numberNames);
  carryStrings_ = std::move(stringNames);
}

std::string C_FlagStore::CarrierName(std::string_view name) {
  std::string carrier(name);
  carrier += "_FromT_BK";
  carrier[0] = 'E';
  return carrier;
}

void C_FlagStore::CarryTemporaryFlags() {
  for (const std::string& name : carryNumbers_) {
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
  return InRange(index) ? strs_[static_cast<std::size_t>(index)] : EmptyString();
}
void C_FastVariables::SetSubStr(int index, std::string_view value) {
  if (InRange(index)) subStrs_[static_cast<std::size_t>(index)].assign(value);
}
const std::string& C_FastVariables::GetSubStr(int index) const {
  return InRange(index) ? subStrs_[static_cast<std::size_t>(index)] : EmptyString();
}

void SetFlagStore(C_FlagStore* store) { g_store = store; }
C_FlagStore* FlagStore() { return g_store; }
void SetFastVariables(C_FastVariables* variables) { g_fast = variables; }
C_FastVariables* FastVariables() { return g_fast; }

}  // namespace serenade::script
