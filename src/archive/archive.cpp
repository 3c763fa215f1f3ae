/*
 * Serves game files by name, from the packages first and loose files second. OpenPackages feeds
 * each package's records through AddPackage into one directory, keyed by what
 * sjis::LastPathComponent returns for each stored name; ScanLooseFiles then builds the loose
 * index. Reads try FindEntry first. Then ResolveLoosePath maps a bare name to the loose index's
 * host path, and HostPathFor turns whatever path remains into one the host can open. One
 * process-wide pointer, set by SetFileLayer, lets other code reach the archive.
 */
#include "archive/archive.h"

#include "base/sjis.h"
#include "base/trace.h"
#include "platform/file.h"
#include "platform/text_codec.h"

namespace serenade::archive {
namespace {

const C_Archive* g_fileLayer = nullptr;

bool EndsWithPkg(const std::string& name) {
  // At least one character must come before the suffix, and the match is case-sensitive, so
  // "A.PKG" is not opened.
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".pkg") == 0;
}

}  // namespace

OpenFailure C_Archive::OpenPackages(const std::string& gameDir) {
  const auto entries = platform::ListDirectory(gameDir);
  // A folder that cannot be listed reports no failure; the archive then has no packages.
  if (!entries) return {};
  for (const platform::DirEntry& entry : *entries) {
    if (entry.isDirectory || !EndsWithPkg(entry.name)) continue;
    if (!entry.isRegular) {
      Trace("%s/%s is not a regular file; not opened as a package", gameDir.c_str(), entry.name.c_str());
      continue;
    }
    OpenFailure failure = AddPackage(gameDir + "/" + entry.name);
    // Packages opened before the failing one stay in the archive.
    if (failure.error != PackageError::None) return failure;
  }
  return {};
}

OpenFailure C_Archive::AddPackage(const std::string& hostPath) {
  PackageError error = PackageError::None;
  auto package = Package::Open(hostPath, mask_, &error);
  if (!package) return {error, hostPath};
  // The package's number is its index in packages_, which EntryLocation::package later indexes.
  const auto number = static_cast<std::uint32_t>(packages_.size());
  directory_.Reserve(static_cast<std::size_t>(package->Count()));
  error = package->ReadDirectory(
      [&](std::string_view name, std::uint32_t offset, std::uint32_t size) {
        directory_.AddToBatch(sjis::LastPathComponent(name), {number, offset, size});
      },
      [&](const std::string& line) { Trace("%s: %s", hostPath.c_str(), line.c_str()); });
  // The batch is committed before the error check, so records queued before a failed read stay in
  // the directory under a number that is never pushed. The size checks in ReadEntry and OpenEntry
  // cover them.
  directory_.CommitBatch();
  if (error != PackageError::None) return {error, hostPath};
  packages_.push_back(std::move(package));
  return {};
}

void C_Archive::ScanLooseFiles(const std::string& gameDir) { loose_.Scan(gameDir); }

const EntryLocation* C_Archive::FindEntry(std::string_view name) const {
  if (directory_.size() == 0) return nullptr;
  // Keys never hold a separator, so a name with one cannot match; the
  // "/" -> "\" rewrite only matters for that, and needs no copy.
  if (sjis::FindFirstOf(name, "\\/") != std::string_view::npos) return nullptr;
  return directory_.Find(name);
}

std::string C_Archive::ResolveLoosePath(std::string_view name) const {
  // A name with a separator keeps its path as given, and a bare name that a package also holds
  // stays unchanged.
  if (!name.empty() && sjis::FindFirstOf(name, "\\/") == std::string_view::npos && !FindEntry(name) &&
      !loose_.empty()) {
    if (const LooseFile* file = loose_.Find(name)) return file->hostPath;
  }
  return std::string(name);
}

bool C_Archive::Exists(std::string_view name) const {
  if (FindEntry(name)) return true;
  // Only regular files count, so a folder of that name makes this false.
  return platform::IsRegularFile(HostPathFor(ResolveLoosePath(name)));
}

std::optional<ByteBuffer> C_Archive::ReadEntry(std::string_view name) const {
  const EntryLocation* location = FindEntry(name);
  if (!location) return std::nullopt;
  ByteBuffer data;
  // Entries of a package that failed while its directory was read are
  // never served.
  if (location->package >= packages_.size()) return std::nullopt;
  if (!packages_[location->package]->ReadEntry(location->offset, location->size, &data)) {
    Trace("archive: reading %s failed", LogText(name).c_str());
    return std::nullopt;
  }
  return data;
}

std::optional<EntryReader> C_Archive::OpenEntry(std::string_view name) const {
  const EntryLocation* location = FindEntry(name);
  if (!location || location->package >= packages_.size()) return std::nullopt;
  return EntryReader(packages_[location->package].get(), *location);
}

std::optional<ByteBuffer> C_Archive::ReadFile(std::string_view name) const {
  // If an entry's read fails the result is nullopt; the loose file is not tried in its place.
  if (FindEntry(name)) return ReadEntry(name);
  return ReadLooseFile(ResolveLoosePath(name));
}

std::string HostPathFor(std::string_view path) {
  std::string host = sjis::ReplaceAll(path, "\\", "/");
  if (host.empty() || platform::IsRegularFile(host) || platform::IsDirectory(host)) return host;
  // Reached only when the slash-converted bytes name nothing on the host; the converted name is
  // returned without checking that it exists.
  if (auto utf8 = platform::Cp932ToUtf8(host)) return *utf8;
  return host;
}

std::optional<ByteBuffer> ReadLooseFile(std::string_view path) {
  auto file = platform::ReadOnlyFile::Open(HostPathFor(path));
  if (!file) return std::nullopt;
  ByteBuffer data(static_cast<std::size_t>(file->Size()));
  // An empty file comes back as an empty buffer without any read.
  if (!data.empty() && !file->ReadAt(0, data.data(), data.size())) return std::nullopt;
  return data;
}

// Only the pointer is kept, so the archive must outlive every caller of FileLayer.
void SetFileLayer(const C_Archive* archive) { g_fileLayer = archive; }
const C_Archive* FileLayer() { return g_fileLayer; }

}  // namespace serenade::archive
