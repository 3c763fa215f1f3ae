#pragma once
// The system data file (sysdata.d): what belongs to the player rather than
// to one story: the sound volumes, the read marks of the event scripts and
// the system flags (which carry the user settings). Records, in the order
// written:
//
//   saveID          1        "SERENADE"
//   bgmvolume       1        music volume, integer
//   sevolume        30       the 30 effect channels' volumes, integers
//   already         groups   one group per event file: "@file" { mark=value ... }
//                            (written only when there is a group)
//   sysflag_number  flags    "name=%f" per system number flag
//   sysflag_string  flags    "name=text" per system text flag
//
// Groups, marks and flags are written in byte-wise name order. A reader
// also accepts "already_picture" (groups of hex values), which is never
// written.
//
// These functions work on the parts they are handed (the flag store, the
// volumes and read marks copied out of the sound player and the executor);
// the program decides when to read and write.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/file.h"
#include "save/record_file.h"
#include "script/flag_store.h"

namespace serenade::save {

constexpr int kEffectChannels = 30;
// "already_picture" is filled up to this many groups after reading.
constexpr std::size_t kAlreadyPictureGroups = 80;

// Event file name -> (mark name -> value), as the executor keeps them.
using ReadMarks = std::map<std::string, std::map<std::string, int, std::less<>>, std::less<>>;

struct SystemData {
  int musicVolume = 100;
  std::array<int, kEffectChannels> effectVolumes = FilledVolumes();
  ReadMarks readMarks;
  std::vector<std::vector<std::uint32_t>> alreadyPicture;

  static std::array<int, kEffectChannels> FilledVolumes() {
    std::array<int, kEffectChannels> v;
    v.fill(100);
    return v;
  }
};

// The number of marks over all groups.
std::size_t CountReadMarks(const ReadMarks& marks);

// The file's text (before scrambling) for these volumes and marks and the
// store's system flags.
std::string FormatSystemData(const SystemData& data, const script::C_FlagStore& flags);

// Reads the records of a system file into `data` and the store's system
// flags, as far as they make sense: a record that is absent leaves its part
// as it was; "already" replaces the read marks, "sysflag_number" the system
// number flags, "sysflag_string" the system text flags. Counts are clamped
// to the lines present. Does not look at saveID.
void ReadSystemRecords(const RecordLines& lines, SystemData* data, script::C_FlagStore* flags);

enum class SystemLoadResult {
  Loaded,   // saveID matched; the records were read
  Missing,  // no file (a first run)
  Foreign,  // no lines, another game's file or a damaged one: ignored
};

// At start-up: when the file's saveID is this game's, reads it whole;
// otherwise changes nothing (one trace line unless the file is missing).
SystemLoadResult LoadSystemData(const std::string& path, std::uint32_t word, SystemData* data,
                                script::C_FlagStore* flags);

// Writes the file atomically; false (the old file kept, one trace line)
// when it cannot be written.
bool SaveSystemData(const std::string& path, std::uint32_t word, const SystemData& data,
                    const script::C_FlagStore& flags, platform::FileSync sync = platform::FileSync::Durable);

}  // namespace serenade::save
