// Writing and reading back a system file with 5,000 read marks and 2,000
// flags (1,000 numbers, 1,000 texts):
//  - SystemFile/RecordLayer: formatting, scrambling, the atomic replace
//    without fsync, reading, unscrambling, splitting and parsing into a
//    fresh flag store;
//  - SystemFile/PlainBytes: the same file operations on the same bytes
//    (replace without fsync, read whole), the baseline of the same run;
//  - SystemFile/PlainTruncatingWrite: the old way, opening the file with
//    truncation and writing, then reading;
//  - the fsyncs apart: the durable replace against the same replace
//    without them, and the formatting and parsing alone.
// Files are written below the system's temporary folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/debug_output.h"
#include "platform/file.h"
#include "save/system_data.h"

using namespace serenade;

namespace {

// Passed to every scramble, save and load here; ParseOnly recovers the text by scrambling the
// stored bytes again with this same value.
constexpr std::uint32_t kWord = 0x5A3C96E1;

// Built once by Data(): the records, the flags, their formatted text and its scrambled bytes, and
// the folder that every benchmark writes into.
struct Fixture {
  save::SystemData data;
  script::C_FlagStore flags;
  std::string text;   // the record text
  std::string bytes;  // as stored (scrambled)
  std::string folder;

  Fixture() {
    // 250 files with 20 marks each make the 5,000 read marks; file 7, mark 3 gives
    // "ev007_scene.evt", "*lbl_03_7" with value 28.
    for (int file = 0; file < 250; ++file) {
      char name[32];
      std::snprintf(name, sizeof name, "ev%03d_scene.evt", file);
      auto& group = data.readMarks[name];
      for (int mark = 0; mark < 20; ++mark) {
        char label[32];
        std::snprintf(label, sizeof label, "*lbl_%02d_%d", mark, file);
        group[label] = mark * 7 + file;
      }
    }
    // Each i adds one number and one text: i = 123 sets S_PicShow_12_3 to 61.5, and odd i get the
    // short text "t" while even i get the longer title.
    for (int i = 0; i < 1000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "S_PicShow_%d_%d", i / 10, i % 10);
      flags.SetNumber(script::FlagKind::System, name, i * 0.5);
      std::snprintf(name, sizeof name, "S_Text_%04d", i);
      flags.SetString(script::FlagKind::System, name, i % 2 ? "t" : "chapter title text");
    }
    // Formatted and scrambled once here, so PlainBytes and the sync benchmarks write exactly what
    // the record layer stores.
    text = save::FormatSystemData(data, flags);
    bytes = text;
    save::ScrambleWords(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), kWord);
    folder = (std::filesystem::temp_directory_path() / "serenade-save-bench").string();
    std::filesystem::create_directories(folder);
  }
  std::string Path(const char* name) const { return folder + "/" + name; }
};

const Fixture& Data() {
  static const Fixture f;
  return f;
}

// Bytes processed count each file twice, once written and once read: 1,000 iterations of a
// 300,000-byte file report 600,000,000 bytes.
void Counters(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(Data().bytes.size()) * 2);
  state.counters["file_bytes"] = static_cast<double>(Data().bytes.size());
}

void RecordLayer(benchmark::State& state) {
  const Fixture& f = Data();
  const std::string path = f.Path("sysdata.d");
  for (auto _ : state) {
    // FileSync::None keeps fsync out of this run; its cost is measured apart under Fsync/.
    if (!save::SaveSystemData(path, kWord, f.data, f.flags, platform::FileSync::None)) state.SkipWithError("write");
    // Read into empty parts, as at start-up; emptying them is not timed.
    state.PauseTiming();
    // Building the fresh stores is paused, so only the load is timed.
    auto data = std::make_unique<save::SystemData>();
    auto flags = std::make_unique<script::C_FlagStore>();
    state.ResumeTiming();
    // Any result other than Loaded is counted as a failure.
    if (save::LoadSystemData(path, kWord, data.get(), flags.get()) != save::SystemLoadResult::Loaded)
      state.SkipWithError("read");
    benchmark::DoNotOptimize(flags->numbers(script::FlagKind::System).size());
    state.PauseTiming();
    // Destroying the stores is also kept out of the timing.
    data.reset();
    flags.reset();
    state.ResumeTiming();
  }
  Counters(state);
}

// Writes the same scrambled bytes with no formatting, scrambling or parsing, so it is the record
// layer's file-only baseline.
void PlainBytes(benchmark::State& state) {
  const Fixture& f = Data();
  const std::string path = f.Path("plain.d");
  for (auto _ : state) {
    if (!platform::ReplaceFile(path, f.bytes.data(), f.bytes.size(), platform::FileSync::None))
      state.SkipWithError("write");
    auto back = platform::ReadWholeFile(path);
    if (!back) state.SkipWithError("read");
    benchmark::DoNotOptimize(back->data());
  }
  Counters(state);
}

void PlainTruncatingWrite(benchmark::State& state) {
  const Fixture& f = Data();
  const std::string path = f.Path("truncating.d");
  for (auto _ : state) {
    // WriteWholeFile opens the target and writes over it in place, with no separate replace step.
    if (!platform::WriteWholeFile(path, f.bytes.data(), f.bytes.size())) state.SkipWithError("write");
    auto back = platform::ReadWholeFile(path);
    if (!back) state.SkipWithError("read");
    benchmark::DoNotOptimize(back->data());
  }
  Counters(state);
}

// The only difference from ReplaceWithoutSync is FileSync::Durable, so the gap between the two is
// the fsyncs.
void ReplaceDurable(benchmark::State& state) {
  const Fixture& f = Data();
  const std::string path = f.Path("durable.d");
  for (auto _ : state)
    if (!platform::ReplaceFile(path, f.bytes.data(), f.bytes.size(), platform::FileSync::Durable))
      state.SkipWithError("write");
}

void ReplaceWithoutSync(benchmark::State& state) {
  const Fixture& f = Data();
  const std::string path = f.Path("nosync.d");
  for (auto _ : state)
    if (!platform::ReplaceFile(path, f.bytes.data(), f.bytes.size(), platform::FileSync::None))
      state.SkipWithError("write");
}

// Formatting and scrambling only, with no file access.
void FormatOnly(benchmark::State& state) {
  const Fixture& f = Data();
  for (auto _ : state) {
    std::string text = save::FormatSystemData(f.data, f.flags);
    save::ScrambleWords(reinterpret_cast<std::uint8_t*>(text.data()), text.size(), kWord);
    benchmark::DoNotOptimize(text.data());
  }
}

// The copy of the stored bytes is timed with the unscrambling, splitting and parsing; only the
// creation and destruction of the fresh stores are paused.
void ParseOnly(benchmark::State& state) {
  const Fixture& f = Data();
  for (auto _ : state) {
    std::string copy = f.bytes;
    save::ScrambleWords(reinterpret_cast<std::uint8_t*>(copy.data()), copy.size(), kWord);
    const save::RecordLines lines = save::RecordLines::FromText(std::move(copy));
    state.PauseTiming();
    auto data = std::make_unique<save::SystemData>();
    auto flags = std::make_unique<script::C_FlagStore>();
    state.ResumeTiming();
    save::ReadSystemRecords(lines, data.get(), flags.get());
    benchmark::DoNotOptimize(flags->numbers(script::FlagKind::System).size());
    state.PauseTiming();
    data.reset();
    flags.reset();
    state.ResumeTiming();
  }
}

}  // namespace

// Name sets the reported name, which differs from the function name for FormatOnly and ParseOnly.
BENCHMARK(RecordLayer)->Name("SystemFile/RecordLayer")->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainBytes)->Name("SystemFile/PlainBytes")->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainTruncatingWrite)->Name("SystemFile/PlainTruncatingWrite")->Unit(benchmark::kMicrosecond);
BENCHMARK(FormatOnly)->Name("SystemFile/FormatAndScramble")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParseOnly)->Name("SystemFile/UnscrambleAndParse")->Unit(benchmark::kMicrosecond);
BENCHMARK(ReplaceWithoutSync)->Name("Fsync/ReplaceWithoutSync")->Unit(benchmark::kMicrosecond);
BENCHMARK(ReplaceDurable)->Name("Fsync/ReplaceDurable")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  platform::SetDebugOutputToStderr(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Calling Data() here builds the fixture and its folder even when no benchmark ran, and then the
  // folder and everything written into it are removed.
  std::filesystem::remove_all(Data().folder);
  return 0;
}
