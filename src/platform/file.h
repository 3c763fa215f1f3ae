#pragma once
// Host file access for the engine: read-only files with positional reads,
// directory listing and a few path helpers. Paths here are host paths
// (UTF-8 or raw bytes on Linux), never Shift-JIS game names.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace serenade::platform {

// A file opened for reading. ReadAt uses positional reads, so one object
// may be read from several threads at once.
class ReadOnlyFile {
 public:
  // Only regular files open: a folder, a device or a named pipe is refused
  // without waiting (a pipe nobody writes to would block the open).
  static std::unique_ptr<ReadOnlyFile> Open(const std::string& path);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  std::uint64_t Size() const { return size_; }
  // Reads exactly `length` bytes at `offset`; false when the file is shorter
  // or the read fails.
  bool ReadAt(std::uint64_t offset, void* out, std::size_t length) const;

 private:
  ReadOnlyFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::uint64_t size_;
};

struct DirEntry {
  std::string name;
  bool isDirectory = false;  // a folder, or a link to one
  bool isRegular = false;    // a regular file, or a link to one
};

// The entries of a folder without "." and "..", sorted byte-wise so that
// every run sees the same order. nullopt when the folder cannot be read.
std::optional<std::vector<DirEntry>> ListDirectory(const std::string& path);

std::string CurrentDirectory();
bool ChangeDirectory(const std::string& path);
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);

// What tells two names of the same folder or file apart from two different
// ones (links followed): the device and the inode.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator<(const FileIdentity& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
  bool operator==(const FileIdentity& other) const = default;
};
std::optional<FileIdentity> IdentityOf(const std::string& path);

// The absolute path with every link, "." and ".." resolved; nullopt when
// the path does not exist.
std::optional<std::string> CanonicalPath(const std::string& path);
// Whether `path` (canonical) is `folder` (canonical) or lies below it.
bool IsInsideFolder(const std::string& path, const std::string& folder);
// Creates one folder; true when it exists afterwards.
bool MakeDirectory(const std::string& path);
// Creates a folder and its missing parents.
bool MakeDirectories(const std::string& path);

// Reads a whole file; nullopt when it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path);

// Writes a whole file, replacing it; false on any failure.
bool WriteWholeFile(const std::string& path, const void* data, std::size_t length);

// How far ReplaceFile waits for the disk.
enum class FileSync {
  Durable,  // the data and the rename reach the disk before it returns
  None,     // the page cache is enough (the same steps, no fsync)
};

// Replaces a file so that, whatever happens meanwhile (a crash, a kill, a
// full disk), `path` holds either its old contents or all of `data`, never
// a mix or nothing: the data goes to a new file in the same folder, which
// is flushed and then renamed over `path`, and the folder is flushed so
// that the rename itself survives a power loss. False on any failure; the
// old file is then left as it was. A process killed in the middle may leave
// its temporary file ("<name>.tmp-...") behind.
bool ReplaceFile(const std::string& path, const void* data, std::size_t length, FileSync sync = FileSync::Durable);

// True when the folder exists and this process may create files in it.
bool IsWritableDirectory(const std::string& path);

// A variable of the process environment; nullopt when it is not set.
std::optional<std::string> EnvironmentVariable(const char* name);

}  // namespace serenade::platform
