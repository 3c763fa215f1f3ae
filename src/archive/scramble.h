#pragma once
// The package scramble: a 32-bit mask XOR-ed over the header and directory
// words and over every entry's data. Scrambling and unscrambling are the
// same operation.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace serenade::archive {

// The mask this build packs and reads with unless a setting names another.
constexpr std::uint32_t kDefaultScrambleMask = SERENADE_DEFAULT_SCRAMBLE_MASK;

// Name of the optional settings file in the game folder that names the mask
// of a game packed with another one ("scramble_mask = 0x1234ABCD").
constexpr const char* kArchiveSettingsFile = "serenade.cfg";

// XORs `words` little-endian 32-bit words at `data` with the mask.
void ScrambleWords(std::uint8_t* data, std::size_t words, std::uint32_t mask);

// Entry data: n >= 5 bytes: byte k ^= mask byte (k mod 4); 2..4 bytes: byte 0
// kept, byte k ^= mask byte (k - 1); 0 or 1 byte: unchanged. `data` points at
// the entry's first byte, `n` is the entry's whole size.
void ScrambleEntry(std::uint8_t* data, std::size_t n, std::uint32_t mask);

// The same rule applied to a piece of an entry of `entrySize` bytes that
// starts `offsetInEntry` bytes into it, so that large entries can be
// unscrambled chunk by chunk.
void ScrambleEntryPart(std::uint8_t* data, std::size_t length, std::size_t offsetInEntry,
                       std::size_t entrySize, std::uint32_t mask);

// Parses a mask written in decimal or with a 0x prefix; nullopt when the
// text is not a 32-bit number.
std::optional<std::uint32_t> ParseScrambleMask(std::string_view text);

// Reads "KEY = VALUE" from the settings file text, VALUE a 32-bit number
// as ParseScrambleMask reads it (the last line naming the key wins).
// Returns the value, nullopt when the file does not name the key, or sets
// `error` when the value is not such a number.
std::optional<std::uint32_t> ReadNumberSetting(std::string_view fileText, std::string_view key, std::string* error);

// Reads "scramble_mask = VALUE" from the settings file text. Returns the
// mask, nullopt when the file does not name one, or sets `error`.
std::optional<std::uint32_t> ReadScrambleMaskSetting(std::string_view fileText, std::string* error);

}  // namespace serenade::archive
