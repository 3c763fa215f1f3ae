/*
 * Builds, lists, extracts and checks package files: the header begins with two little-endian words
 * (total size, entry count), followed by fixed-size records of a name field, an offset word and a
 * size word, then the entry data. Header and directory are scrambled word by word with the mask,
 * and each entry's data with ScrambleEntry. Pack collects a folder's files, checks the layout's
 * limits and writes through a temporary file that is renamed into place. List, Extract and Verify
 * all start from Open, which reads the directory through archive::Package and collects the entries
 * and any problem lines; List and Extract pass those problems on as warnings, Verify as errors.
 */
#include "tools/serenade-pkg/pkg_tool.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "archive/package.h"
#include "archive/scramble.h"
#include "base/sjis.h"
#include "platform/file.h"
#include "platform/text_codec.h"

namespace fs = std::filesystem;

namespace serenade::pkgtool {
namespace {

// Little-endian: 0x12345678 is stored as 78 56 34 12.
void PutWord(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

struct SourceFile {
  fs::path path;
  std::string storedName;  // Shift-JIS, "\"-separated
  std::uint64_t size = 0;
};

// Collects the files below `dir` in byte-wise order of their relative paths.
void Collect(const fs::path& dir, const std::string& prefix, std::vector<SourceFile>* files, Report* report) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) entries.push_back(e);
  // A folder that cannot be listed is recorded as an error and its contents are skipped.
  if (ec) {
    report->errors.push_back(dir.string() + ": " + ec.message());
    return;
  }
  // Sorted within each folder and walked depth-first, so the directory order is reproducible from
  // run to run.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename().string() < b.path().filename().string(); });
  for (const auto& e : entries) {
    const std::string hostName = e.path().filename().string();
    const auto converted = platform::Utf8ToCp932(hostName);
    // A name Shift-JIS cannot hold is an error, but the rest is still collected so every such name
    // is reported in one run.
    if (!converted) {
      report->errors.push_back(e.path().string() + ": the name has characters that Shift-JIS cannot hold");
      continue;
    }
    const std::string stored = prefix.empty() ? *converted : prefix + "\\" + *converted;
    if (e.is_directory(ec)) {
      Collect(e.path(), stored, files, report);
    } else if (e.is_regular_file(ec)) {
      files->push_back({e.path(), stored, e.file_size(ec)});
    } else {
      // Anything neither folder nor regular file is left out with a warning only.
      report->warnings.push_back(e.path().string() + ": not a regular file; left out");
    }
  }
}

std::string Display(std::string_view sjisName) { return platform::Cp932ToUtf8Lossy(sjisName); }

struct Parsed {
  archive::PackageError error = archive::PackageError::None;
  std::uint64_t fileSize = 0;
  std::int32_t count = 0;
  std::vector<ListedEntry> entries;  // names still Shift-JIS
  std::vector<std::string> problems;
  std::unique_ptr<archive::Package> package;
};

Parsed Open(const std::string& file, std::uint32_t mask) {
  Parsed p;
  p.package = archive::Package::Open(file, mask, &p.error);
  // A package that fails to open returns with the error set and no entries; otherwise the error is
  // the directory read's.
  if (!p.package) return p;
  p.fileSize = p.package->FileSize();
  p.count = p.package->Count();
  p.error = p.package->ReadDirectory(
      [&](std::string_view name, std::uint32_t offset, std::uint32_t size) {
        p.entries.push_back({std::string(name), offset, size});
      },
      [&](const std::string& line) { p.problems.push_back(line); });
  return p;
}

std::string OpenError(const std::string& file, archive::PackageError error) {
  return file + ": " + archive::PackageErrorText(error);
}

}  // namespace

Report Pack(const std::string& dir, const std::string& outFile, std::uint32_t mask) {
  Report report;
  if (!fs::is_directory(dir)) {
    report.errors.push_back(dir + ": not a folder");
    return report;
  }
  std::vector<SourceFile> files;
  Collect(dir, "", &files, &report);
  if (!report.ok()) return report;

  // Checked before anything is built so that an over-full folder fails early.
  if (files.size() > static_cast<std::size_t>(archive::kMaxEntries)) {
    report.errors.push_back(std::to_string(files.size()) + " files: a package holds at most " +
                            std::to_string(archive::kMaxEntries));
    return report;
  }
  // Keyed by the last path component, the key Verify also checks duplicates by: for "a\x.png" and
  // "b\x.png" the second is warned about as unreachable.
  std::map<std::string, std::string> firstByKey;
  // Header, all records and all data together; checked against kMaxPackageSize before being cut to
  // 32 bits for the header word.
  std::uint64_t total = archive::kHeaderSize + files.size() * archive::kRecordSize;
  for (const SourceFile& f : files) {
    // The name must be shorter than its field, so at least one zero byte of the zero-filled record
    // follows it.
    if (f.storedName.size() >= archive::kNameFieldSize) {
      report.errors.push_back(f.path.string() + ": the stored name is " + std::to_string(f.storedName.size()) +
                              " bytes; it must be under " + std::to_string(archive::kNameFieldSize));
    }
    const std::string key(sjis::LastPathComponent(f.storedName));
    auto [it, inserted] = firstByKey.emplace(key, f.storedName);
    if (!inserted) {
      report.warnings.push_back("duplicate name " + Display(key) + ": " + Display(f.storedName) +
                                " is unreachable, " + Display(it->second) + " is served");
    }
    total += f.size;
  }
  if (total > archive::kMaxPackageSize) {
    report.errors.push_back("the package would be " + std::to_string(total) +
                            " bytes; the layout holds at most 4 GiB - 1");
  }
  if (!report.ok()) return report;

  // Header and directory first, then the data in directory order.
  std::vector<std::uint8_t> head(archive::kHeaderSize + files.size() * archive::kRecordSize, 0);
  PutWord(head.data(), static_cast<std::uint32_t>(total));
  PutWord(head.data() + 4, static_cast<std::uint32_t>(files.size()));
  // Data starts right after the directory and each offset is the running sum: with a 100-byte head
  // and sizes 10 and 5, the offsets are 100 and 110.
  std::uint64_t offset = head.size();
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::uint8_t* record = head.data() + archive::kHeaderSize + i * archive::kRecordSize;
    std::memcpy(record, files[i].storedName.data(), files[i].storedName.size());
    PutWord(record + archive::kNameFieldSize, static_cast<std::uint32_t>(offset));
    PutWord(record + archive::kNameFieldSize + 4, static_cast<std::uint32_t>(files[i].size));
    offset += files[i].size;
  }
  archive::ScrambleWords(head.data(), head.size() / 4, mask);

  // Written under a temporary name and renamed, so a failed run never
  // leaves a half-written package behind.
  const std::string temp = outFile + ".partial";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      report.errors.push_back(outFile + ": cannot be written");
      return report;
    }
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    for (const SourceFile& f : files) {
      auto data = platform::ReadWholeFile(f.path.string());
      // The size is compared with the one collected, so a file changed since Collect fails the
      // pack instead of breaking the offsets already written.
      if (!data || data->size() != f.size) {
        report.errors.push_back(f.path.string() + ": cannot be read (or changed while packing)");
        break;
      }
      archive::ScrambleEntry(data->data(), data->size(), mask);
      out.write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
    }
    out.flush();
    // The stream's state after the flush catches any failed write in the loop above.
    if (!out) report.errors.push_back(outFile + ": write failed");
  }
  std::error_code ec;
  // On any error the temporary file is removed and the output name is left untouched.
  if (!report.ok()) {
    fs::remove(temp, ec);
    return report;
  }
  fs::rename(temp, outFile, ec);
  // A failed rename is an error, and the temporary file is removed.
  if (ec) {
    report.errors.push_back(outFile + ": " + ec.message());
    fs::remove(temp, ec);
  }
  return report;
}

Report List(const std::string& packageFile, std::uint32_t mask, std::vector<ListedEntry>* entries) {
  Report report;
  Parsed p = Open(packageFile, mask);
  if (p.error != archive::PackageError::None) {
    report.errors.push_back(OpenError(packageFile, p.error));
    return report;
  }
  for (const std::string& line : p.problems) report.warnings.push_back(line);
  // Names are converted to UTF-8 for printing only.
  for (ListedEntry& e : p.entries) entries->push_back({Display(e.name), e.offset, e.size});
  return report;
}

// Splits on either '\' or '/'; any empty, "." or ".." part makes the whole result empty, so
// "a\b.png" gives {"a", "b.png"} while "..\x", "a\\b" and a trailing separator give nothing.
std::vector<std::string> SafeNameParts(const std::string& storedName) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t sep = sjis::FindFirstOf(storedName, "\\/", start);
    const std::string part = storedName.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
    if (part.empty() || part == "." || part == "..") return {};
    parts.push_back(part);
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
  return parts;
}

Report Extract(const std::string& packageFile, const std::string& outDir, std::uint32_t mask) {
  Report report;
  Parsed p = Open(packageFile, mask);
  if (p.error != archive::PackageError::None) {
    report.errors.push_back(OpenError(packageFile, p.error));
    return report;
  }
  for (const std::string& line : p.problems) report.warnings.push_back(line);
  std::error_code ec;
  // Errors here are not reported directly; a folder that cannot be made shows up later as a failed
  // entry.
  fs::create_directories(outDir, ec);
  const fs::path root = fs::weakly_canonical(outDir, ec);
  for (const ListedEntry& e : p.entries) {
    const std::vector<std::string> parts = SafeNameParts(e.name);
    if (parts.empty()) {
      report.errors.push_back(Display(e.name) + ": the name leads outside the output folder; not extracted");
      continue;
    }
    fs::path target = root;
    bool safe = true;
    for (std::size_t i = 0; i < parts.size() && safe; ++i) {
      // Strict conversion: a part that is not valid Shift-JIS stops that entry rather than being
      // written under a lossy name.
      const auto utf8 = platform::Cp932ToUtf8(parts[i]);
      if (!utf8) {
        report.errors.push_back(Display(e.name) + ": not valid Shift-JIS; not extracted");
        safe = false;
        break;
      }
      target /= *utf8;
      // A symbolic link already in the output folder could lead elsewhere.
      if (fs::is_symlink(fs::symlink_status(target, ec))) {
        report.errors.push_back(target.string() + ": is a symbolic link; not followed");
        safe = false;
      } else if (i + 1 < parts.size()) {
        // Creating a folder that already exists is harmless; only the is_directory check that
        // follows decides.
        fs::create_directory(target, ec);
        if (!fs::is_directory(target, ec)) {
          report.errors.push_back(target.string() + ": cannot create the folder");
          safe = false;
        }
      }
    }
    // A rejected entry is skipped; the others are still extracted.
    if (!safe) continue;
    ByteBuffer data;
    if (!p.package->ReadEntry(e.offset, e.size, &data)) {
      report.errors.push_back(Display(e.name) + ": cannot be read");
      continue;
    }
    if (!platform::WriteWholeFile(target.string(), data.data(), data.size())) {
      report.errors.push_back(target.string() + ": cannot be written");
    }
  }
  return report;
}

Report Verify(const std::string& packageFile, std::uint32_t mask) {
  Report report;
  Parsed p = Open(packageFile, mask);
  if (p.error != archive::PackageError::None) {
    report.errors.push_back(OpenError(packageFile, p.error));
    return report;
  }
  // Unlike List and Extract, directory problems count as errors here.
  for (const std::string& line : p.problems) report.errors.push_back(line);
  // Computed from the header's entry count, so an offset below it points into the header or
  // directory.
  const std::uint64_t dataStart = archive::kHeaderSize + static_cast<std::uint64_t>(p.count) * archive::kRecordSize;
  std::set<std::string> keys;
  for (const ListedEntry& e : p.entries) {
    const std::string shown = Display(e.name);
    // Empty entries are exempt, as they hold no data to overlap.
    if (e.size > 0 && e.offset < dataStart) {
      report.errors.push_back(shown + ": data overlaps the header or directory");
    }
    if (!platform::Cp932ToUtf8(e.name)) report.warnings.push_back(shown + ": name is not valid Shift-JIS");
    if (SafeNameParts(e.name).empty()) report.warnings.push_back(shown + ": name has an empty, \".\" or \"..\" part");
    const std::string key(sjis::LastPathComponent(e.name));
    // The first entry with a given last component is the one kept; each later one is warned about.
    if (!keys.insert(key).second) {
      report.warnings.push_back(shown + ": duplicate name " + Display(key) + "; only the first is reachable");
    }
    ByteBuffer data;
    // Every entry is read in full to confirm its data can actually be read from the file.
    if (!p.package->ReadEntry(e.offset, e.size, &data)) report.errors.push_back(shown + ": cannot be read");
  }
  return report;
}

}  // namespace serenade::pkgtool
