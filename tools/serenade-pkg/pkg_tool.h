#pragma once
// The package tool's operations, kept apart from its command line so that
// tests can call them directly. Host names are UTF-8; names inside a
// package are Shift-JIS with "\" between folder parts.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace serenade::pkgtool {

struct Report {
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  bool ok() const { return errors.empty(); }
};

struct ListedEntry {
  std::string name;  // UTF-8 for display
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

// Packs every file below `dir` into `outFile`. Nothing is written when the
// folder cannot be packed (errors in the report).
Report Pack(const std::string& dir, const std::string& outFile, std::uint32_t mask);

// The usable entries of a package in directory order.
Report List(const std::string& packageFile, std::uint32_t mask, std::vector<ListedEntry>* entries);

// Writes every entry under `outDir`, recreating its folder parts. An entry
// whose name would lead outside `outDir` is refused.
Report Extract(const std::string& packageFile, const std::string& outDir, std::uint32_t mask);

// Every check the engine makes, and more: records skipped by the engine,
// data overlapping the header or directory, duplicate names, names that are
// not valid Shift-JIS, unreadable entries.
Report Verify(const std::string& packageFile, std::uint32_t mask);

// Splits a stored name at its "\" and "/" separators (not at 0x5C trail
// bytes) and checks that every part is a plain name. Empty on refusal.
std::vector<std::string> SafeNameParts(const std::string& storedName);

}  // namespace serenade::pkgtool
