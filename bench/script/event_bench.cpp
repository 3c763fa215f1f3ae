// Event script benchmarks, each beside its baseline in the same run:
//  - loading a 200 KB script (read and translate) against reading the file
//    and splitting it at line feeds (goal: within 3x);
//  - running command lines of flag arithmetic and jumps (goal: at least
//    1,000,000 lines per second, see items_per_second);
//  - running one-line Lua chunks through the executor against bare
//    luaL_loadbuffer + lua_resume of the same text (goal: within 1.2x).
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "platform/debug_output.h"
#include "platform/file.h"
#include "script/event_main.h"
#include "script/flag_functions.h"
#include "script/lua_api.h"
#include "script/lua_host.h"

using namespace serenade;

namespace {

// A scene that lets everything pass.
class NullScene final : public script::C_EventScene {
 public:
  // Only the state number is stored, starting at 0, so SetState and state round-trip. Every other
  // query returns a fixed answer, and every request is ignored, so nothing ever waits on skip,
  // menu, fade or key input.
  int state() const override { return state_; }
  void SetState(int state) override { state_ = state; }
  void RequestSaveStateCapture() override {}
  bool skipMode() const override { return false; }
  void SetSkipMode(bool) override {}
  bool ctrlSkipHeld() const override { return false; }
  int autoAdvanceCountdown() const override { return -1; }
  void SetAutoAdvanceCountdown(int) override {}
  void ClearClickConsumed() override {}
  bool menuMode() const override { return false; }
  void EnterMenuMode() override {}
  void LeaveMenuMode() override {}
  void SetSavePermission(bool) override {}
  bool TakeSavePermissionRestore() override { return false; }
  void ApplyMessageSettings() override {}
  void ResetRightClickEvent() override {}
  void PostMessage(std::string_view) override {}
  void HandleMessages() override {}
  bool IsKeyDown(int) const override { return false; }
  void StartFadeIn(int, std::uint32_t) override {}
  void StartFadeOut(int, std::uint32_t) override {}
  bool fadeActive() const override { return false; }
  void FinishAnimations() override {}
  void BeginTextDefine() override {}
  void EndTextDefine() override {}

 private:
  int state_ = 0;
};

// Serves a single in-memory script. Read and Exists answer only for fileName; any other name gives
// nullopt and false.
class MemoryScripts final : public script::ScriptFileSource {
 public:
  // Each call copies content into a fresh ByteBuffer. Empty content yields an empty buffer, not
  // nullopt.
  std::optional<ByteBuffer> Read(std::string_view name) const override {
    if (name != fileName) return std::nullopt;
    ByteBuffer data(content.size());
    std::memcpy(data.data(), content.data(), content.size());
    return data;
  }
  bool Exists(std::string_view name) const override { return name == fileName; }
  std::string fileName;
  std::string content;
};

// A script of about 200 KB mixing what stories hold: dialogue blocks with
// tags and Shift-JIS text, commands, labels, conditional blocks, Lua lines
// and comments.
std::string MakeLargeScript() {
  const std::string a = "\x82\xA0\x82\xA2\x82\xA4\x95\x5C\x8E\xA6";  // あいう表示
  std::string out;
  // The size is checked before each round, so the last round starts below 204,200 bytes and ends
  // past it by up to one round. The number n makes every label and flag name unique, such as
  // *lbl_scene0 and *lbl_scene1.
  for (int i = 0; out.size() < 200 * 1024 - 600; ++i) {
    const std::string n = std::to_string(i);
    // Lines end in CRLF, so the baseline's split at line feeds keeps each carriage return in its
    // line.
    out += "*lbl_scene" + n + "\r\n";
    out += "-- scene " + n + "\r\n";
    out += "@[DrawName name=\"" + a + "\"]\r\n";
    out += "<V_voice" + n + ">" + a + a + "\r\n" + a + "\xA1\xA2" + a + "\r\n\r\n";
    out += "@[If exp=\"&E_Count" + n + ">=3\"]\r\n";
    out += "\tScSetFlag(\"E_Count" + n + "\", ScGetFlagNum(\"E_Count" + n + "\") + 1) ; note\r\n";
    out += "@[Else]\r\n";
    out += "@[PlayBGM file=\"bgm" + n + ".ogg\" time=\"1000\"]\r\n";
    out += "@[Endif]\r\n";
    out += "@[WaitClick]\r\n";
  }
  return out;
}

// Written once to a per-process folder named after the pid, so concurrent runs do not share files.
struct LoadFixture {
  LoadFixture() {
    platform::SetDebugOutputToStderr(false);
    dir = std::filesystem::temp_directory_path() / ("serenade_event_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    content = MakeLargeScript();
    path = (dir / "large.evt").string();
    platform::WriteWholeFile(path, content.data(), content.size());
    // Empty program files, run at every load of a script with a Lua host.
    for (const char* program : script::kProgramFiles) platform::WriteWholeFile((dir / program).string(), "", 0);
    // Indexes the folder and installs this archive as the process-wide file layer. The executor
    // loads by the bare name "large.evt"; the baseline reads by full path.
    archive.ScanLooseFiles(dir.string());
    archive::SetFileLayer(&archive);
  }
  // The layer is unset in the body, which runs before the archive member it points to is
  // destroyed.
  ~LoadFixture() {
    archive::SetFileLayer(nullptr);
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
  std::string path;
  std::string content;
  archive::C_Archive archive;
};

// This is a function-local static: it is built by whichever benchmark first calls it, then shared,
// and destroyed at exit.
LoadFixture& Load() {
  static LoadFixture fixture;
  return fixture;
}

void BM_Baseline_ReadAndSplitLines(benchmark::State& state) {
  LoadFixture& f = Load();
  std::vector<std::string> lines;
  // Capacity is reserved outside the timed loop, so iterations do not pay for vector growth.
  lines.reserve(script::kReservedScriptLines);
  for (auto _ : state) {
    // The file is reread each iteration, so the baseline pays the same file access as the load.
    const auto data = archive::ReadLooseFile(f.path);
    const std::string_view text = data->view();
    lines.clear();
    // Splitting only at '\n' gives "ab\r\ncd" → "ab\r", "cd". A final piece without a line feed is
    // kept, and a trailing line feed adds no empty line because pos then equals the size.
    for (std::size_t pos = 0; pos < text.size();) {
      std::size_t lf = text.find('\n', pos);
      if (lf == std::string_view::npos) lf = text.size();
      lines.emplace_back(text.substr(pos, lf - pos));
      pos = lf + 1;
    }
    benchmark::DoNotOptimize(lines.data());
  }
  // Bytes are counted as iterations × script size, the same measure BM_LoadEventScript uses, so
  // the two bytes-per-second figures compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.content.size()));
  // This is the line count from the last iteration only.
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_Baseline_ReadAndSplitLines);

void BM_LoadEventScript(benchmark::State& state) {
  LoadFixture& f = Load();
  // One executor is reused, so each LoadEventScript replaces the table left by the previous
  // iteration.
  script::C_EventMain exec(nullptr);  // no program files: the load itself
  NullScene scene;
  for (auto _ : state) {
    exec.LoadEventScript("large.evt", &scene);
    benchmark::DoNotOptimize(exec.lineTable.scriptLines.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.content.size()));
  state.counters["lines"] = static_cast<double>(exec.lineTable.scriptLines.size());
}
BENCHMARK(BM_LoadEventScript);

// The same two without the file: translation against splitting alone.
void BM_Baseline_SplitLinesOnly(benchmark::State& state) {
  LoadFixture& f = Load();
  std::vector<std::string> lines;
  lines.reserve(script::kReservedScriptLines);
  for (auto _ : state) {
    // This works on the in-memory copy, with no file access.
    const std::string_view text = f.content;
    lines.clear();
    for (std::size_t pos = 0; pos < text.size();) {
      std::size_t lf = text.find('\n', pos);
      if (lf == std::string_view::npos) lf = text.size();
      lines.emplace_back(text.substr(pos, lf - pos));
      pos = lf + 1;
    }
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_Baseline_SplitLinesOnly);

void BM_TranslateOnly(benchmark::State& state) {
  LoadFixture& f = Load();
  script::LineTable table;
  for (auto _ : state) {
    // The same table is refilled each iteration.
    script::TranslateEventScript(f.content, table);
    benchmark::DoNotOptimize(table.scriptLines.data());
  }
}
BENCHMARK(BM_TranslateOnly);

// 100,000 command lines: a loop whose body evaluates flag arithmetic in
// conditions and attributes and jumps between labels. Each round runs eight
// lines (CompareJump, *lbl_t, BackupIfStack, If, Jump, *lbl_end,
// RestoreIfStack, EndLoop); 12,500 rounds and the Loop line itself.
constexpr std::int64_t kCommandLinesRun = 8 * 12500 + 1;

void BM_CommandLines(benchmark::State& state) {
  platform::SetDebugOutputToStderr(false);
  script::C_EventMain exec(nullptr);
  // Without the command table, the @[...] lines have nothing to dispatch to.
  script::event::registerCommands(exec.commandTable());
  MemoryScripts scripts;
  scripts.fileName = "bench.evt";
  scripts.content =
      "@[Loop count=\"&E_Rounds*2+0\"]\n"                                        // 1
      "@[CompareJump exp=\"&E_A<&E_B*2+1\" label_true=\"*lbl_t\" label_false=\"*lbl_f\"]\n"  // 2
      "*lbl_f\n"
      "*lbl_t\n"                                                                    // 3
      "@[BackupIfStack no=\"&E_A-&E_B+1\"]\n"                                       // 4
      "@[If exp=\"&E_A>=&E_B\"]\n"                                                  // 5
      "@[Jump label=\"*lbl_end\"]\n"
      "@[Endif]\n"
      "*lbl_end\n"                                                                  // 6-8 as taken
      "@[RestoreIfStack no=\"1\" isErase=\"false\"]\n"                              // 9
      "@[EndLoop]\n";                                                               // 10
  exec.SetScriptSource(&scripts);
  // E_Rounds 6250 gives a loop count of 6250*2+0 = 12,500. With E_A=3 and E_B=2, CompareJump tests
  // 3 < 5 and goes to *lbl_t, BackupIfStack gets no=3-2+1=2, and If 3>=2 takes the Jump past
  // Endif.
  exec.flags().SetNumber("E_Rounds", 6250);
  exec.flags().SetNumber("E_A", 3);
  exec.flags().SetNumber("E_B", 2);
  NullScene scene;
  std::int64_t lines = 0;
  for (auto _ : state) {
    // The script restarts from the top each iteration. It changes none of the three flags, so
    // every iteration runs the same number of lines.
    exec.StartScript("bench.evt", "", &scene);
    int frames = 0;
    while (exec.running) {
      // Each call advances 17 ms. The loop repeats until the script clears running.
      exec.FrameUpdate(17);
      ++frames;
    }
    benchmark::DoNotOptimize(frames);
    // The line count is a fixed figure, not counted while running.
    lines += kCommandLinesRun;
  }
  // Items per second is the figure checked against the one-million-lines goal.
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_CommandLines)->Unit(benchmark::kMillisecond);

struct LuaFixture {
  LuaFixture() {
    // This runs in the body, after host and api are already constructed, but before functions are
    // registered and threads created.
    Load();  // the file layer, with the program files
    platform::SetDebugOutputToStderr(false);
    script::flags::registerLuaFunctions(api);
    script::event::registerLuaFunctions(api);
    // Functions go into the main state before CreateThreads, so threads made from it see them.
    api.RegisterScriptFunctions(host.mainState());
    host.CreateThreads();
  }
  script::C_LuaHost host;
  script::LuaApi api;
};

constexpr int kLuaLines = 1000;
const char kLuaLine[] = "g_Value = g_Count + 1";

void BM_Baseline_LoadBufferResume(benchmark::State& state) {
  // A function-local static, separate from BM_ExecutorLuaLines' own, so each benchmark has its own
  // host.
  static LuaFixture f;
  lua_State* L = f.host.mainState();
  // lua_newthread pushes the thread on L; luaL_ref pops it into the registry so it is not
  // collected while in use, and unref releases it.
  lua_State* T = lua_newthread(L);
  const int anchor = luaL_ref(L, LUA_REGISTRYINDEX);
  // Sets the global read by each chunk, so g_Count + 1 adds to a number.
  luaL_dostring(L, "g_Count = 1");
  for (auto _ : state) {
    for (int i = 0; i < kLuaLines; ++i) {
      // Clears what the previous chunk left on T's stack, so it does not grow across 1,000
      // resumes.
      lua_settop(T, 0);
      // The chunk name is the line's own text.
      luaL_loadbuffer(T, kLuaLine, sizeof(kLuaLine) - 1, kLuaLine);
      benchmark::DoNotOptimize(lua_resume(T, 0));
    }
  }
  luaL_unref(L, LUA_REGISTRYINDEX, anchor);
  state.SetItemsProcessed(state.iterations() * kLuaLines);
}
BENCHMARK(BM_Baseline_LoadBufferResume);

void BM_ExecutorLuaLines(benchmark::State& state) {
  static LuaFixture f;
  script::C_EventMain exec(&f.host);
  MemoryScripts scripts;
  scripts.fileName = "lua.evt";
  // There are 1,000 identical lines, matching the baseline's loop of kLuaLines chunks.
  for (int i = 0; i < kLuaLines; ++i) scripts.content += std::string(kLuaLine) + "\n";
  exec.SetScriptSource(&scripts);
  luaL_dostring(f.host.mainState(), "g_Count = 1");
  NullScene scene;
  // Loaded once; each iteration runs the table from the top.
  exec.StartScript("lua.evt", "", &scene);
  for (auto _ : state) {
    // Rewinding the line and setting running reruns the loaded table without reloading, so only
    // execution is timed.
    exec.currentLine = 0;
    exec.running = true;
    while (exec.running) exec.FrameUpdate(17);
  }
  state.SetItemsProcessed(state.iterations() * kLuaLines);
}
BENCHMARK(BM_ExecutorLuaLines);

}  // namespace

BENCHMARK_MAIN();
