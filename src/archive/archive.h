#pragma once
// The file layer: every game file is named by a Shift-JIS bare name and
// served from the packages, else from the loose-file index, else from the
// path as given, relative to the game folder.
//
// Built once at start-up before any thread starts; read-only afterwards, so
// every const member may be called from any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/directory.h"
#include "archive/loose_index.h"
#include "archive/package.h"
#include "archive/scramble.h"
#include "base/byte_buffer.h"

namespace serenade::archive {

struct OpenFailure {
  PackageError error = PackageError::None;
  std::string packagePath;  // host path of the package that failed
};

// One archive entry read in pieces at any offset, unscrambled, for files
// too large to read whole (movies stream from their package this way).
// Valid while the archive that made it lives; any thread may read.
class EntryReader {
 public:
  std::uint64_t size() const { return location_.size; }
  // Reads exactly `length` bytes at `offset`; false outside the entry or
  // when the read fails.
  bool ReadAt(std::uint64_t offset, void* out, std::size_t length) const {
    return package_->ReadEntryPart(location_.offset, location_.size, offset, out, length);
  }

 private:
  friend class C_Archive;
  EntryReader(const Package* package, const EntryLocation& location) : package_(package), location_(location) {}
  const Package* package_;
  EntryLocation location_;
};

class C_Archive {
 public:
  explicit C_Archive(std::uint32_t mask = kDefaultScrambleMask) : mask_(mask) {}

  // Opens every "*.pkg" of the game folder in byte-wise name order (the
  // order gives the package numbers) and builds the directory. Stops at the
  // first package that cannot be used and reports it.
  OpenFailure OpenPackages(const std::string& gameDir);
  // Opens one package as the next package number.
  OpenFailure AddPackage(const std::string& hostPath);
  // Builds the loose-file index from the game folder tree.
  void ScanLooseFiles(const std::string& gameDir);

  // The name with every "/" turned into "\" must equal a key exactly, so
  // only bare names are found.
  const EntryLocation* FindEntry(std::string_view name) const;
  // The loose file's host path for a bare name that no package holds; in
  // every other case the name itself.
  std::string ResolveLoosePath(std::string_view name) const;
  bool Exists(std::string_view name) const;
  // An archive entry, unscrambled; nullopt when no package holds the name or
  // the read fails.
  std::optional<ByteBuffer> ReadEntry(std::string_view name) const;
  // A reader of the entry's bytes at any offset; nullopt when no package
  // holds the name.
  std::optional<EntryReader> OpenEntry(std::string_view name) const;
  // The entry, else the loose file (loose files are never scrambled).
  std::optional<ByteBuffer> ReadFile(std::string_view name) const;

  std::uint32_t mask() const { return mask_; }
  std::size_t PackageCount() const { return packages_.size(); }
  const ArchiveDirectory& directory() const { return directory_; }
  const LooseIndex& looseIndex() const { return loose_; }

 private:
  std::uint32_t mask_;
  std::vector<std::unique_ptr<Package>> packages_;
  ArchiveDirectory directory_;
  LooseIndex loose_;
};

// Turns a Shift-JIS path from game data ("bgm\\a.ogg", a loose-index path)
// into one the host can open: separators become "/" (a 0x5C trail byte is
// left alone) and, where the bytes do not name a file as they are, the name
// is tried in UTF-8.
std::string HostPathFor(std::string_view path);

// Reads a loose file by a path from game data; nullopt when it cannot be read.
std::optional<ByteBuffer> ReadLooseFile(std::string_view path);

// The process-wide file layer, installed by the start-up code (and by tests).
void SetFileLayer(const C_Archive* archive);
const C_Archive* FileLayer();

}  // namespace serenade::archive
