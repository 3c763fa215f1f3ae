// serenade-lint on a generated game of 2,000 event scripts of 200 lines
// each (commands with jumps, calls, pictures and sounds, labels, Lua lines,
// dialogue, comments), as loose files:
//  - Lint/Game: the whole check (listing, reading, translating, the command
//    table, labels across files, Lua compiling, the font);
//  - Lint/ReadFiles: the baseline of the same run, opening the game's file
//    layer and reading every script through it.
// The goal is a game of this size in under 2 s. The game is written below
// the system's temporary folder and removed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "archive/archive.h"
#include "platform/debug_output.h"
#include "tools/serenade-lint/lint.h"

using namespace serenade;

namespace {

constexpr int kFiles = 2000;
constexpr int kLines = 200;

std::string ScriptName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "scene%04d.evt", i);
  return name;
}

// One script: ten labelled sections of twenty lines.
std::string Script(int i) {
  std::string text;
  for (int section = 0; section < kLines / 20; ++section) {
    const std::string label = "*lbl_" + std::to_string(section);
    const std::string next = ScriptName((i + 1) % kFiles);
    text += label + "\n";
    text += "; section " + std::to_string(section) + " of a generated scene\n";
    text += "@[SimpleBG file=\"bg_school.png\" width=\"1280\" height=\"720\" time=\"500\"]\n";
    text += "@[PlayBGM file=\"bgm_morning.ogg\" time=\"1000\"]\n";
    text += "@[DrawName name=\"\x83\x6E\x83\x8B\x83\x4A\"]\n";  // ハルカ
    // Dialogue: 「おはよう、今日もいい天気だね」
    text += "\x81\x75\x82\xA8\x82\xCD\x82\xE6\x82\xA4\x81\x41\x8D\xA1\x93\xFA\x82\xE0\x82\xA2\x82\xA2\x93\x56\x8B"
            "\x43\x82\xBE\x82\xCB\x81\x76\n";
    text += "@[PageBreak]\n";
    text += "ScSetTempFlag(\"T_Count\", ScGetTempFlagNum(\"T_Count\") + 1)\n";
    text += "@[If exp=\"&T_Count>3\"]\n";
    text += "@[Call file=\"" + next + "\" label=\"*lbl_" + std::to_string((section + 1) % (kLines / 20)) + "\"]\n";
    text += "@[Else]\n";
    text += "@[Jump label=\"" + label + "\"]\n";
    text += "@[Endif]\n";
    text += "@[PlaySE file=\"se_chime.wav\" buf=\"1\"]\n";
    text += "@[Wait time=\"100\" cancel=\"true\"]\n";
    text += "@[Loop count=\"2\"]\n";
    text += "local x = 1 + 2\n";
    text += "@[EndLoop]\n";
    text += "@[WaitClick]\n";
    text += "@[AllFadeIn time=\"300\"]\n";
  }
  return text;
}

struct Game {
  std::filesystem::path folder;
  Game() {
    folder = std::filesystem::temp_directory_path() / ("serenade-lint-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "script");
    for (int i = 0; i < kFiles; ++i) std::ofstream(folder / "script" / ScriptName(i), std::ios::binary) << Script(i);
    for (const char* name : {"bg_school.png", "bgm_morning.ogg", "se_chime.wav"})
      std::ofstream(folder / name, std::ios::binary) << "data";
  }
  ~Game() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

Game& TheGame() {
  static Game game;
  return game;
}

void Lint_Game(benchmark::State& state) {
  lint::Options options;
  options.gameDir = TheGame().folder.string();
  std::size_t findings = 0;
  for (auto _ : state) {
    const lint::Report report = lint::LintGame(options);
    findings = report.findings.size();
    if (report.scripts != kFiles) state.SkipWithError("not every script was checked");
  }
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["scripts"] = kFiles;
}

void Lint_ReadFiles(benchmark::State& state) {
  const std::string dir = TheGame().folder.string();
  std::size_t bytes = 0;
  for (auto _ : state) {
    archive::C_Archive files;
    files.OpenPackages(dir);
    files.ScanLooseFiles(dir);
    bytes = 0;
    for (const auto& [name, file] : files.looseIndex().files())
      if (auto data = files.ReadFile(name)) bytes += data->size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(Lint_Game)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Lint_ReadFiles)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
  platform::SetDebugOutputToStderr(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
