/*
 * Wraps POSIX calls for the engine's host file access. ReadOnlyFile accepts only regular files and
 * serves exact-length positional reads, which ReadWholeFile builds on. The directory helpers list,
 * test, create and resolve folders through opendir, stat, mkdir and realpath. Writes come in two
 * forms: WriteWholeFile truncates and rewrites in place, while ReplaceFile writes a uniquely named
 * temporary file beside the target, optionally fsyncs it, renames it over the target and then
 * fsyncs the containing folder. Failure is reported through false, nullptr or nullopt.
 */
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace serenade::platform {

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::Open(const std::string& path) {
  // Non-blocking, so that a named pipe is refused at once instead of
  // waiting for a writer; reads of a regular file never block anyway.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st;
  // The type is taken from the descriptor that later reads use, not from the path, so a rename
  // after the open cannot swap in another file. Anything but a regular file is closed and refused
  // here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // The constructor is private, so make_unique cannot reach it. The size is fixed at this moment,
  // and ReadAt checks against this snapshot rather than the live file.
  return std::unique_ptr<ReadOnlyFile>(new ReadOnlyFile(fd, static_cast<std::uint64_t>(st.st_size)));
}

// Each object owns its descriptor, and copying is deleted, so the descriptor is closed exactly
// once.
ReadOnlyFile::~ReadOnlyFile() { ::close(fd_); }

bool ReadOnlyFile::ReadAt(std::uint64_t offset, void* out, std::size_t length) const {
  // offset is checked first so that size_ - offset cannot wrap, and no sum is formed that could
  // overflow. E.g. size 100, offset 90, length 20: 20 > 10, so it is refused. A zero length at
  // offset == size_ passes and returns true without reading.
  if (offset > size_ || length > size_ - offset) return false;
  auto* dst = static_cast<char*>(out);
  while (length > 0) {
    // Each pread asks for at most 1u << 30 bytes; a longer request takes several turns of the
    // loop.
    const std::size_t chunk = std::min<std::size_t>(length, 1u << 30);
    const ssize_t got = ::pread(fd_, dst, chunk, static_cast<off_t>(offset));
    if (got < 0) {
      // An interrupted call read nothing, so it is retried at the same offset.
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return false;  // the file shrank under us
    // A short read is not an error: the pointer, offset and remaining count all advance by what
    // arrived, and the loop asks for the rest.
    dst += got;
    offset += static_cast<std::uint64_t>(got);
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

std::optional<std::vector<DirEntry>> ListDirectory(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return std::nullopt;
  std::vector<DirEntry> entries;
  // readdir returns null both at the end and on an error; either way, the entries gathered so far
  // are sorted and returned.
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool isDir = false;
    bool isRegular = false;
    // d_type saves a stat per entry when the file system fills it in. DT_UNKNOWN and DT_LNK fall
    // back to stat, which follows links, so a link to a folder counts as a folder.
    if (e->d_type == DT_DIR) {
      isDir = true;
    } else if (e->d_type == DT_REG) {
      isRegular = true;
    } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      // A failed stat (a dangling link, or an entry removed meanwhile) leaves both flags false.
      // The entry is still listed, as are pipes and sockets.
      if (::stat((path + "/" + name).c_str(), &st) == 0) {
        isDir = S_ISDIR(st.st_mode);
        isRegular = S_ISREG(st.st_mode);
      }
    }
    entries.push_back({name, isDir, isRegular});
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  // When getcwd fails (the path is longer than PATH_MAX, or the folder was removed), the relative
  // "." is returned instead of an error.
  if (!::getcwd(buffer, sizeof(buffer))) return ".";
  return buffer;
}

bool ChangeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// stat follows links, so a link and its target give equal identities.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<std::string> CanonicalPath(const std::string& path) {
  // With a null buffer, realpath allocates the result with malloc, so it is freed once it has been
  // copied.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
  // An empty folder contains nothing, and a path that is shorter or does not start with the folder
  // byte for byte is outside. No "." or ".." is resolved here, so both arguments must already be
  // canonical.
  if (folder.empty() || path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  // "/game" holds "/game/a" but not "/game2/a"; "/" holds everything.
  return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

bool MakeDirectory(const std::string& path) {
  // The mode 0777 is narrowed by the process umask. A name that already exists counts as success
  // only when it is a folder.
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  return errno == EEXIST && IsDirectory(path);
}

bool MakeDirectories(const std::string& path) {
  if (path.empty()) return false;
  // Each '/' after the first character ends a parent prefix: "/a/b/c" checks "/a", then "/a/b",
  // then makes "/a/b/c". Starting at 1 skips the root slash, so an empty prefix is never tried.
  for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    const std::string parent = path.substr(0, pos);
    if (!IsDirectory(parent) && !MakeDirectory(parent)) return false;
  }
  return MakeDirectory(path);
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path) {
  auto file = ReadOnlyFile::Open(path);
  if (!file) return std::nullopt;
  // Sized from the size recorded at open: if the file has grown since, only that many bytes are
  // read; if it has shrunk, ReadAt fails.
  std::vector<std::uint8_t> data(static_cast<std::size_t>(file->Size()));
  // An empty file skips the read and gives an empty vector, not nullopt.
  if (!data.empty() && !file->ReadAt(0, data.data(), data.size())) return std::nullopt;
  return data;
}

bool WriteWholeFile(const std::string& path, const void* data, std::size_t length) {
  // O_TRUNC empties an existing file before any data goes in, so unlike ReplaceFile, a failure
  // part-way leaves it short.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const char* src = static_cast<const char*>(data);
  while (length > 0) {
    // write may accept fewer bytes than asked; the loop resumes at the first byte not yet written.
    const ssize_t put = ::write(fd, src, length);
    if (put < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    src += put;
    length -= static_cast<std::size_t>(put);
  }
  // close can report a write error that was deferred, so its result decides success.
  return ::close(fd) == 0;
}

namespace {

// The same loop as WriteWholeFile's, but the descriptor stays open so the caller can fsync and
// close it.
bool WriteAll(int fd, const char* src, std::size_t length) {
  while (length > 0) {
    const ssize_t put = ::write(fd, src, length);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    src += put;
    length -= static_cast<std::size_t>(put);
  }
  return true;
}

bool SyncFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // The folder part of the path: "save.dat" gives ".", "/save.dat" gives "/", and "a/b/save.dat"
  // gives "a/b".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  // A folder opened read-only can be fsynced, which flushes its entries, the new name among them.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

bool ReplaceFile(const std::string& path, const void* data, std::size_t length, FileSync sync) {
  // A name of our own beside the target: rename only replaces atomically
  // within one file system, and the process id with a counter keeps two
  // writers (two threads, or a tool beside a running game) apart.
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  // O_EXCL fails on a name that is already taken, for instance a file left by an earlier process
  // with the same id. Up to 100 counter values are tried, and any other error ends the call at
  // once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  // Each step runs only if the one before succeeded, except close, which always runs so the
  // descriptor is not left open.
  bool ok = WriteAll(fd, static_cast<const char*>(data), length);
  // Durable makes the data reach the disk before the rename can make it visible under the real
  // name.
  if (ok && sync == FileSync::Durable) ok = ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  // rename swaps the name in one step: a reader opening path sees the whole old file or the whole
  // new one.
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The new contents are in place; without this the rename could still be
  // lost with the folder's metadata on a power cut.
  return sync != FileSync::Durable || SyncFolderOf(path);
}

bool IsWritableDirectory(const std::string& path) {
  // On a folder, X_OK is search permission, which creating a file inside it also needs.
  return IsDirectory(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::optional<std::string> EnvironmentVariable(const char* name) {
  // The value is copied into a std::string at once, rather than keeping getenv's pointer.
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace serenade::platform
