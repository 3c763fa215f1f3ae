// Feeds arbitrary bytes to the record reader: split into lines, looked up
// by name, walked as a system file, checked as the tool does. What was read
// is then written: the writer's text always passes the check, and once
// written and read back it is stable (a second round gives the same text;
// the first may differ, since names holding a lone CR or LF lose it when
// written and so change their order).
#include <cstdint>
#include <string>

#include "platform/debug_output.h"
#include "save/record_check.h"
#include "save/record_file.h"
#include "save/system_data.h"

using namespace serenade;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (platform::SetDebugOutputToStderr(false), true);
  (void)quiet;
  // The first byte picks a scramble word, so the fuzzer meets the text both
  // plain and scrambled.
  std::uint32_t word = 0;
  if (size >= 1) {
    word = data[0] & 1 ? 0x5A3C96E1u : 0u;
    ++data;
    --size;
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  save::ScrambleWords(reinterpret_cast<std::uint8_t*>(text.data()), text.size(), word);

  const save::RecordLines lines = save::RecordLines::FromText(text);
  for (const char* name : {"saveID", "bgmvolume", "sevolume", "saveName", "messData"}) {
    const std::string found = save::FindRecordText(lines, name);
    if (found.size() > text.size()) __builtin_trap();
  }
  for (std::size_t i = 0; i < lines.size() && i < 64; ++i) {
    (void)save::ParseRecordInt(lines[i]);
    (void)save::ParseRecordReal(lines[i]);
    (void)save::SplitRecordList(lines[i]);
    (void)save::ReplaceDoubleByteAware(lines[i], "<n>", "\n");
  }
  (void)save::CheckRecordText(text);

  save::SystemData first;
  script::C_FlagStore firstFlags;
  save::ReadSystemRecords(lines, &first, &firstFlags);
  const std::string written = save::FormatSystemData(first, firstFlags);
  if (!save::CheckRecordText(written).ok()) __builtin_trap();

  save::SystemData second;
  script::C_FlagStore secondFlags;
  save::ReadSystemRecords(save::RecordLines::FromText(written), &second, &secondFlags);
  const std::string rewritten = save::FormatSystemData(second, secondFlags);

  save::SystemData third;
  script::C_FlagStore thirdFlags;
  save::ReadSystemRecords(save::RecordLines::FromText(rewritten), &third, &thirdFlags);
  if (save::FormatSystemData(third, thirdFlags) != rewritten) __builtin_trap();
  if (second.readMarks != third.readMarks || second.musicVolume != third.musicVolume) __builtin_trap();
  return 0;
}
