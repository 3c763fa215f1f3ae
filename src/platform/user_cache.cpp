/*
 * Stores blobs as files under the user's cache folder, one file per kind and key, each named by
 * the 64-bit FNV-1a hash of its key. Each file holds the eight magic bytes, the key's length and
 * bytes, the data's length and bytes, and the data's FNV-1a hash, with every length and hash as a
 * little-endian 64-bit number. ReadCacheEntry checks every part against the file's size and the
 * key asked for, so a hash collision, a truncated or padded file, or a corrupted payload reads as
 * absent. WriteCacheEntry builds the same layout and moves it into place by rename.
 */
#include "platform/user_cache.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file.h"

namespace serenade::platform {
namespace {

constexpr char kMagic[8] = {'S', 'R', 'N', 'D', 'C', 'A', 'C', 'H'};
// A cached blob larger than this is not believed (nor read whole).
constexpr std::uint64_t kMaxEntryBytes = 64ull << 20;

void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool GetU64(const std::vector<std::uint8_t>& in, std::size_t* pos, std::uint64_t* v) {
  // pos never exceeds in.size() here, so the subtraction cannot wrap.
  if (in.size() - *pos < 8) return false;
  *v = 0;
  for (int i = 0; i < 8; ++i) *v |= static_cast<std::uint64_t>(in[*pos + i]) << (8 * i);
  *pos += 8;
  return true;
}

std::string EntryPath(std::string_view kind, std::string_view key) {
  const std::string folder = UserCacheFolder();
  if (folder.empty()) return {};
  char hex[17];
  // Sixteen hex digits plus the terminating NUL fill hex exactly.
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a64(key)));
  return folder + "/" + std::string(kind) + "-" + hex + ".bin";
}

std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace

std::uint64_t Fnv1a64(std::string_view bytes, std::uint64_t hash) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string UserCacheFolder() {
  // Only absolute paths are used; an unset or relative variable falls through, and with neither
  // set the cache is disabled.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') return std::string(xdg) + "/serenade";
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::string(home) + "/.cache/serenade";
  return {};
}

std::optional<std::vector<std::uint8_t>> ReadCacheEntry(std::string_view kind, std::string_view key) {
  const std::string path = EntryPath(kind, key);
  if (path.empty()) return std::nullopt;
  auto file = ReadOnlyFile::Open(path);
  // The size cap is checked before allocating; it allows the largest payload plus the key and the
  // header.
  if (!file || file->Size() > kMaxEntryBytes + key.size() + 64) return std::nullopt;
  std::vector<std::uint8_t> in(static_cast<std::size_t>(file->Size()));
  if (in.empty() || !file->ReadAt(0, in.data(), in.size())) return std::nullopt;
  std::size_t pos = sizeof kMagic;
  std::uint64_t keySize = 0, dataSize = 0, sum = 0;
  if (in.size() < pos || std::memcmp(in.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
  // The stored key must equal the one asked for byte for byte, since different keys can share a
  // file name.
  if (!GetU64(in, &pos, &keySize) || keySize != key.size() || in.size() - pos < keySize) return std::nullopt;
  if (Bytes(in.data() + pos, keySize) != key) return std::nullopt;
  pos += keySize;
  if (!GetU64(in, &pos, &dataSize) || dataSize > kMaxEntryBytes || in.size() - pos < dataSize + 8)
    return std::nullopt;
  const std::size_t dataAt = pos;
  pos += dataSize;
  // pos must land exactly on the end, so trailing bytes also reject the entry.
  if (!GetU64(in, &pos, &sum) || pos != in.size() || sum != Fnv1a64(Bytes(in.data() + dataAt, dataSize)))
    return std::nullopt;
  return std::vector<std::uint8_t>(in.begin() + static_cast<std::ptrdiff_t>(dataAt),
                                   in.begin() + static_cast<std::ptrdiff_t>(dataAt + dataSize));
}

bool WriteCacheEntry(std::string_view kind, std::string_view key, const std::uint8_t* data, std::size_t size) {
  const std::string path = EntryPath(kind, key);
  if (path.empty() || size > kMaxEntryBytes) return false;
  if (!MakeDirectories(UserCacheFolder())) return false;
  std::vector<std::uint8_t> out(kMagic, kMagic + sizeof kMagic);
  out.reserve(out.size() + key.size() + size + 24);
  PutU64(out, key.size());
  out.insert(out.end(), key.begin(), key.end());
  PutU64(out, size);
  out.insert(out.end(), data, data + size);
  PutU64(out, Fnv1a64(Bytes(data, size)));
  // Writing to a process-specific temporary file and then renaming it means a reader sees either
  // the old entry or the whole new one.
  const std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
  if (!WriteWholeFile(temporary, out.data(), out.size())) {
    std::remove(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace serenade::platform
