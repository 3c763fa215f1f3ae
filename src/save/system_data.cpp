#include "save/system_data.h"

#include <algorithm>

#include "base/trace.h"

namespace serenade::save {
namespace {

bool StartsWith(std::string_view line, char c) { return !line.empty() && line[0] == c; }

// The count line of the record whose header is at `header`.
std::int32_t CountAt(const RecordLines& lines, std::size_t header) {
  return header + 1 < lines.size() ? ParseRecordInt(lines[header + 1]) : 0;
}

// The value lines a simple record really has: its count, but no further
// than the end of the file or the record's closing "}".
std::size_t PresentValueLines(const RecordLines& lines, std::size_t header, std::int32_t count) {
  std::size_t n = 0;
  for (std::size_t i = header + 3; i < lines.size() && n < static_cast<std::size_t>(std::max(count, 0)); ++i, ++n)
    if (StartsWith(lines[i], '}')) break;
  return n;
}

// Reads "name=value" lines from `from` up to the first line beginning with
// "}" (or the end); returns that line's index.
template <typename F>
std::size_t ReadPairs(const RecordLines& lines, std::size_t from, F&& take) {
  std::size_t i = from;
  for (; i < lines.size() && !StartsWith(lines[i], '}'); ++i)
    if (auto pair = SplitRecordPair(lines[i])) take(pair->first, pair->second);
  return i;
}

// Reads `count` groups ("@name", "{", values, "}") from `from`; `open`
// starts a group and `value` takes each of its lines. A line beginning with
// "}" while a group is looked for is the record's end: a count larger than
// the groups present stops there. Returns the line to go on after.
template <typename Open, typename Value>
std::size_t ReadGroups(const RecordLines& lines, std::size_t from, std::int32_t count, Open&& open, Value&& value) {
  std::size_t i = from;
  for (std::int32_t g = 0; g < count; ++g) {
    while (i < lines.size() && !StartsWith(lines[i], '@') && !StartsWith(lines[i], '}')) ++i;
    if (i >= lines.size() || StartsWith(lines[i], '}')) break;
    open(lines[i].substr(1));
    ++i;
    if (i < lines.size() && StartsWith(lines[i], '{')) ++i;
    for (; i < lines.size() && !StartsWith(lines[i], '}'); ++i) value(lines[i]);
    if (i < lines.size()) ++i;  // the group's "}"
  }
  return i;
}

}  // namespace

std::size_t CountReadMarks(const ReadMarks& marks) {
  std::size_t n = 0;
  for (const auto& [file, group] : marks) n += group.size();
  return n;
}

std::string FormatSystemData(const SystemData& data, const script::C_FlagStore& flags) {
  const auto numbers = flags.SortedNumbers(script::FlagKind::System);
  const auto strings = flags.SortedStrings(script::FlagKind::System);

  RecordWriter w;
  w.Reserve(512 + 40 * CountReadMarks(data.readMarks) + 32 * data.readMarks.size() + 48 * numbers.size() +
            48 * strings.size());
  w.BeginRecord("saveID", 1);
  w.Text(kSaveId);
  w.EndRecord();
  w.BeginRecord("bgmvolume", 1);
  w.Int(data.musicVolume);
  w.EndRecord();
  w.BeginRecord("sevolume", kEffectChannels);
  for (int v : data.effectVolumes) w.Int(v);
  w.EndRecord();
  if (!data.readMarks.empty()) {
    w.BeginRecord("already", static_cast<long long>(data.readMarks.size()));
    for (const auto& [file, group] : data.readMarks) {
      w.BeginGroup(file);
      for (const auto& [mark, value] : group) w.GroupPair(mark, value);
      w.EndGroup();
    }
    w.EndRecord();
  }
  // The count must match the lines written: names the writer leaves out
  // are not counted.
  auto writable = [](const auto& entries) {
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const auto& e) {
      return RecordWriter::PairNameWritable(e.first);
    }));
  };
  w.BeginRecord("sysflag_number", static_cast<long long>(writable(numbers)));
  for (const auto& [name, value] : numbers) w.NumberPair(name, value);
  w.EndRecord();
  w.BeginRecord("sysflag_string", static_cast<long long>(writable(strings)));
  for (const auto& [name, value] : strings) w.TextPair(name, value);
  w.EndRecord();
  return w.Take();
}

void ReadSystemRecords(const RecordLines& lines, SystemData* data, script::C_FlagStore* flags) {
  using script::FlagKind;
  const std::size_t n = lines.size();
  std::size_t i = 0;
  while (i + 1 < n) {
    const std::string_view line = lines[i];
    if (!StartsWith(line, '@')) {
      ++i;
      continue;
    }
    const std::string_view name = line.substr(1);
    if (name == "bgmvolume") {
      const std::int32_t count = CountAt(lines, i);
      const std::size_t present = PresentValueLines(lines, i, count);
      if (present > 0) data->musicVolume = ParseRecordInt(lines[i + 3]);
      i += 3 + present;
    } else if (name == "sevolume") {
      const std::size_t present = PresentValueLines(lines, i, CountAt(lines, i));
      for (std::size_t k = 0; k < present && k < data->effectVolumes.size(); ++k)
        data->effectVolumes[k] = ParseRecordInt(lines[i + 3 + k]);
      i += 3 + present;
    } else if (name == "already") {
      data->readMarks.clear();
      std::map<std::string, int, std::less<>>* group = nullptr;
      // Files hold groups and marks in name order, so each goes in at the end
      // (the hint makes that constant time); any order still reads right.
      i = ReadGroups(
          lines, i + 3, CountAt(lines, i),
          [&](std::string_view groupName) {
            group = &data->readMarks.insert_or_assign(data->readMarks.end(), std::string(groupName),
                                                      std::map<std::string, int, std::less<>>())->second;
          },
          [&](std::string_view pairLine) {
            if (auto pair = SplitRecordPair(pairLine))
              group->insert_or_assign(group->end(), std::string(pair->first), ParseRecordInt(pair->second));
          });
    } else if (name == "already_picture") {
      data->alreadyPicture.clear();
      i = ReadGroups(
          lines, i + 3, CountAt(lines, i), [&](std::string_view) { data->alreadyPicture.emplace_back(); },
          [&](std::string_view value) { data->alreadyPicture.back().push_back(ParseRecordHex(value)); });
      if (data->alreadyPicture.size() < kAlreadyPictureGroups) data->alreadyPicture.resize(kAlreadyPictureGroups);
    } else if (name == "sysflag_number" || name == "sysflag_string") {
      const bool numbers = name == "sysflag_number";
      if (numbers) flags->ClearNumbers(FlagKind::System);
      else flags->ClearStrings(FlagKind::System);
      if (CountAt(lines, i) < 1) {
        i += 3;
        continue;
      }
      i = ReadPairs(lines, i + 3, [&](std::string_view key, std::string_view value) {
        if (numbers) flags->SetRawNumber(FlagKind::System, key, ParseRecordReal(value));
        else flags->SetRawString(FlagKind::System, key, value);
      });
    } else {
      ++i;
    }
  }
}

SystemLoadResult LoadSystemData(const std::string& path, std::uint32_t word, SystemData* data,
                                script::C_FlagStore* flags) {
  RecordReadStatus status;
  const RecordLines lines = LoadRecordLines(path, word, &status);
  if (status == RecordReadStatus::Missing) return SystemLoadResult::Missing;
  if (status != RecordReadStatus::Ok) return SystemLoadResult::Foreign;  // traced by the reader
  if (lines.empty()) {
    Trace("%s: holds no records; the system data keeps its defaults", path.c_str());
    return SystemLoadResult::Foreign;
  }
  const std::string id = FindRecordText(lines, "saveID");
  if (id != kSaveId) {
    Trace("%s: saveID is \"%s\", not \"%s\" (another game's file, or a damaged one); ignored", path.c_str(),
          LogText(CutText(id, 64)).c_str(), kSaveId);
    return SystemLoadResult::Foreign;
  }
  if (lines.trailingBytes() > 0)
    Trace("%s: %zu bytes after the last line end (a cut-off file?); read as far as it goes", path.c_str(),
          lines.trailingBytes());
  ReadSystemRecords(lines, data, flags);
  return SystemLoadResult::Loaded;
}

bool SaveSystemData(const std::string& path, std::uint32_t word, const SystemData& data,
                    const script::C_FlagStore& flags, platform::FileSync sync) {
  return SaveRecordText(path, FormatSystemData(data, flags), word, sync);
}

}  // namespace serenade::save
