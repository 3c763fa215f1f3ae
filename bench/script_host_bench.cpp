// The Lua host's two hot paths against plain Lua doing the same work:
//  - flag set and get through ScSetFlag / ScGetFlagNum against assigning and
//    reading a field of a plain Lua table (goal: within 3x), with a store
//    holding a few hundred flags as a game does;
//  - one event line compiled and run on the line thread (RunLine) against
//    luaL_loadbuffer + lua_pcall of the same text (goal: within 1.2x).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/debug_output.h"
#include "script/flag_functions.h"
#include "script/flag_store.h"
#include "script/lua_api.h"
#include "script/lua_host.h"

using namespace serenade;

namespace {

constexpr int kLoop = 1000;  // flag operations per benchmark iteration

struct Engine {
  Engine() {
    platform::SetDebugOutputToStderr(false);
    script::flags::registerLuaFunctions(api);
    api.RegisterScriptFunctions(host.mainState());
    host.CreateThreads();
    stage.flags = &store;
    script::BindStageContext(host.mainState(), &stage);
    // A game's store: a few hundred flags of each kind, some of them
    // strings, and the same keys in the plain table.
    std::string fill = "Flags = {} ";
    for (int i = 0; i < 300; ++i) {
      const std::string n = std::to_string(i);
      store.SetNumber("E_Story" + n, i);
      store.SetNumber("S_Config" + n, i);
      store.SetNumber("T_Work" + n, i);
      if (i < 100) {
        store.SetString("E_Text" + n, "text");
        store.SetString("T_Text" + n, "text");
      }
      fill += "Flags['T_Work" + n + "'] = " + n + " ";
    }
    host.RunLine(fill);
  }
  script::C_LuaHost host;
  script::LuaApi api;
  script::C_FlagStore store;
  script::StageContext stage;
};

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

// Compiles `body` once as a function and calls it per iteration, so only
// the loop itself is measured.
void RunCompiledLoop(benchmark::State& state, const std::string& body) {
  lua_State* L = TheEngine().host.mainState();
  if (luaL_loadstring(L, body.c_str()) != 0) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_settop(L, 0);
    return;
  }
  const int fn = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
    if (lua_pcall(L, 0, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      lua_settop(L, 0);
      break;
    }
  }
  luaL_unref(L, LUA_REGISTRYINDEX, fn);
  state.SetItemsProcessed(state.iterations() * kLoop);
}

const std::string kLoopHead = "for i = 1, " + std::to_string(kLoop) + " do ";

void BM_FlagSetGet_LuaApi(benchmark::State& state) {
  RunCompiledLoop(state, kLoopHead + "ScSetFlag('T_Work150', i) local v = ScGetFlagNum('T_Work150') end");
}
BENCHMARK(BM_FlagSetGet_LuaApi);

void BM_FlagSetGet_PlainTable(benchmark::State& state) {
  RunCompiledLoop(state, kLoopHead + "Flags['T_Work150'] = i local v = Flags['T_Work150'] end");
}
BENCHMARK(BM_FlagSetGet_PlainTable);

// The floor under the API figure: the same two calls into C functions that
// only check their arguments and return 0.
int CheckedSetNothing(lua_State* L) {
  const int at = script::ArgFromLast(L, 2, 1);
  script::CheckStringViewArg(L, at);
  benchmark::DoNotOptimize(lua_type(L, at + 1) == LUA_TNUMBER ? lua_tonumber(L, at + 1) : 0);
  return script::PushZero(L);
}

int CheckedGetNothing(lua_State* L) {
  script::CheckStringViewArg(L, script::ArgFromLast(L, 1, 1));
  return script::PushZero(L);
}

void BM_FlagSetGet_EmptyCFunctions(benchmark::State& state) {
  lua_State* L = TheEngine().host.mainState();
  lua_register(L, "NoSet", CheckedSetNothing);
  lua_register(L, "NoGet", CheckedGetNothing);
  RunCompiledLoop(state, kLoopHead + "NoSet('T_Work150', i) local v = NoGet('T_Work150') end");
}
BENCHMARK(BM_FlagSetGet_EmptyCFunctions);

// An array element: the index is normalised on every access.
void BM_FlagSetGet_LuaApiArrayElement(benchmark::State& state) {
  RunCompiledLoop(state, kLoopHead + "ScSetFlag('E_Tbl[3]', i) local v = ScGetFlagNum('E_Tbl[3]') end");
}
BENCHMARK(BM_FlagSetGet_LuaApiArrayElement);

const std::string kLine = "ScSetFlag('T_Line', 1 + 2)";
// The same line with "表示" in a string: the Shift-JIS pre-pass has work.
const std::string kSjisLine = "ScSetFlag('T_Line', '\x95\x5C\x8E\xA6')";

void RunOnLineThread(benchmark::State& state, const std::string& line) {
  script::C_LuaHost& host = TheEngine().host;
  for (auto _ : state) {
    if (host.RunLine(line) != script::ResumeStatus::Finished) {
      state.SkipWithError("line failed");
      break;
    }
  }
}

void RunBare(benchmark::State& state, const std::string& line) {
  lua_State* L = TheEngine().host.mainState();
  for (auto _ : state) {
    if (luaL_loadbuffer(L, line.data(), line.size(), line.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      lua_settop(L, 0);
      break;
    }
  }
}

void BM_OneLine_LineThread(benchmark::State& state) { RunOnLineThread(state, kLine); }
BENCHMARK(BM_OneLine_LineThread);
void BM_OneLine_BareLoadAndCall(benchmark::State& state) { RunBare(state, kLine); }
BENCHMARK(BM_OneLine_BareLoadAndCall);
void BM_OneSjisLine_LineThread(benchmark::State& state) { RunOnLineThread(state, kSjisLine); }
BENCHMARK(BM_OneSjisLine_LineThread);
void BM_OneSjisLine_BareLoadAndCall(benchmark::State& state) { RunBare(state, kSjisLine); }
BENCHMARK(BM_OneSjisLine_BareLoadAndCall);

}  // namespace

BENCHMARK_MAIN();
