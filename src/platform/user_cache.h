#pragma once
// Files the engine keeps between runs in the user's cache folder
// ($XDG_CACHE_HOME/serenade, else ~/.cache/serenade). Each file holds one
// blob under a key and is believed only when the key stored in it is the
// one asked for and its checksum holds, so a file written for another
// driver or build, or cut short by a crash, is simply not used. Losing the
// folder costs time, never correctness.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace serenade::platform {

// The folder, or empty when neither variable names a home for it.
std::string UserCacheFolder();

// The blob stored for `key` under `kind` (a file-name prefix such as
// "program"); nullopt when there is none or it does not check out.
std::optional<std::vector<std::uint8_t>> ReadCacheEntry(std::string_view kind, std::string_view key);

// Stores the blob (replacing any), through a temporary file renamed into
// place so that a reader never sees half a file. False when the folder or
// the file cannot be written.
bool WriteCacheEntry(std::string_view kind, std::string_view key, const std::uint8_t* data, std::size_t size);

// 64-bit FNV-1a, for cache keys.
std::uint64_t Fnv1a64(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ull);

}  // namespace serenade::platform
