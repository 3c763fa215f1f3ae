// A hostile script cannot hold the executor: a runaway line is stopped and
// the script goes on with the next one; calls that never return stop at the
// call limit; huge arrays are refused; a frame ends after its time budget;
// scripts are translated once for the run; a NUL byte is reported. Time is
// a counting clock, so each case takes a bounded number of steps.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "event_harness.h"
#include "script/lua_limits.h"

namespace serenade::testing {
namespace {

// Scripts served from memory, counting reads, that stay as they are for the
// run (as the game's files do).
class StableScripts : public MemoryScripts {
 public:
  std::optional<ByteBuffer> Read(std::string_view name) const override {
    ++reads[std::string(name)];
    return MemoryScripts::Read(name);
  }
  bool StableDuringRun() const override { return true; }
  mutable std::map<std::string, int> reads;
};

class EventLimitsTest : public ::testing::Test {
 protected:
  EventLimitsTest() : host_(LuaRules()) {
    script::flags::registerLuaFunctions(api_);
    script::event::registerLuaFunctions(api_);
    api_.RegisterScriptFunctions(host_.mainState());
    host_.CreateThreads();
    exec_ = std::make_unique<script::C_EventMain>(&host_);
    script::event::registerCommands(exec_->commandTable());
    exec_->SetScriptSource(&scripts_);
    stage_.executor = exec_.get();
    stage_.flags = &exec_->flags();
    stage_.scene = &scene_;
    exec_->BindStage(&stage_);
  }
  ~EventLimitsTest() override { exec_.reset(); }

  script::LuaLimitSettings LuaRules() {
    script::LuaLimitSettings s;
    s.clock = [this] { return luaMs_ += 10; };
    s.memoryLimit = kMemoryLimit;
    return s;
  }
  void Frame() {
    script::WaitAdvanceInput input;
    input.elapsedMs = 17;
    exec_->AdvanceWaits(input);
    exec_->FrameUpdate(17);
  }
  double Num(const std::string& name) const { return exec_->flags().GetNumber(name); }

  static constexpr std::size_t kMemoryLimit = 16u << 20;
  std::uint64_t luaMs_ = 0;
  script::C_LuaHost host_;
  script::LuaApi api_;
  StableScripts scripts_;
  FakeScene scene_;
  script::StageContext stage_;
  std::unique_ptr<script::C_EventMain> exec_;
};

TEST_F(EventLimitsTest, ARunawayLineIsStoppedAndTheScriptGoesOnWithTheNext) {
  scripts_.files["l.evt"] =
      "while true do end\n"
      "local t = {} while true do t[#t + 1] = {} end\n"
      "ScSetFlag(\"T_After\", 1)\n";
  TraceCapture trace;
  exec_->StartScript("l.evt", "", &scene_);
  Frame();
  EXPECT_EQ(Num("T_After"), 1);
  EXPECT_FALSE(exec_->running);
  EXPECT_EQ(CountTraces(trace, "l.evt line 1: Lua error"), 1);
  EXPECT_EQ(CountTraces(trace, "ran for more than 1000 ms and was stopped"), 1);
  EXPECT_EQ(CountTraces(trace, "l.evt line 2: Lua error: not enough memory"), 1);
  EXPECT_LE(host_.limits().peakBytes(), kMemoryLimit + kMemoryLimit / 16);
}

TEST_F(EventLimitsTest, ARunawayLuaProgramIsStoppedOnce) {
  GameFolder folder({{"prog.lua", "function Main() while true do end end"}}, {});
  TraceCapture trace;
  exec_->StartScript("prog.lua", "Main", &scene_);
  ASSERT_TRUE(exec_->luaFileMode);
  Frame();
  EXPECT_FALSE(exec_->luaFileMode);
  Frame();  // not retried
  EXPECT_EQ(CountTraces(trace, "Lua program function Main failed and was stopped"), 1);
}

TEST_F(EventLimitsTest, ALabelThatCallsItselfStopsAtTheCallLimit) {
  scripts_.files["c.evt"] =
      "*self\n"
      "@[Call label=\"self\"]\n"
      "ScSetFlag(\"T_After\", ScGetFlagNum(\"T_After\") + 1)\n";
  TraceCapture trace;
  exec_->StartScript("c.evt", "", &scene_);
  for (int i = 0; i < 3 && exec_->running; ++i) Frame();
  EXPECT_EQ(exec_->callFiles.size(), script::kMaxCallDepth);
  EXPECT_EQ(CountTraces(trace, "calls are open"), 1);
  // The refused Call went on with the next line, which ran once; the
  // script then ended with its calls still open.
  EXPECT_EQ(Num("T_After"), 1);
  EXPECT_FALSE(exec_->running);
}

TEST_F(EventLimitsTest, ArraysOfMoreThanAHundredThousandFlagsAreRefused) {
  scripts_.files["a.evt"] =
      "ScCreateArrayFlag(\"T_Huge\", 2147483647, 0, \"\")\n"
      "ScCreateArrayFlag(\"T_Over\", 100001, 0, \"\")\n"
      "ScCreateArrayFlag(\"T_Fine\", 3, 7, \"\")\n"
      "ScSetFlag(\"T_After\", 1)\n";
  TraceCapture trace;
  exec_->StartScript("a.evt", "", &scene_);
  Frame();
  EXPECT_EQ(CountTraces(trace, "ScCreateArrayFlag(T_Huge, 2147483647): more than 100000 elements"), 1);
  EXPECT_EQ(CountTraces(trace, "ScCreateArrayFlag(T_Over, 100001)"), 1);
  EXPECT_FALSE(exec_->flags().FlagExists("T_Huge[0]"));
  EXPECT_FALSE(exec_->flags().FlagExists("T_Over[0]"));
  EXPECT_EQ(Num("T_Fine[2]"), 7);
  EXPECT_EQ(Num("T_After"), 1);
}

TEST_F(EventLimitsTest, AWaitlessCallReturnLoopIsTranslatedOnceAndAFrameEndsAfterItsTime) {
  scripts_.files["main.evt"] =
      "*top\n"
      "@[Call file=\"sub.evt\" label=\"s\"]\n"
      "@[Jump label=\"top\"]\n";
  scripts_.files["sub.evt"] = "*s\n@[Return]\n";
  std::uint32_t frameMs = 0;
  int clockReads = 0;
  exec_->SetFrameClock([&] {
    ++clockReads;
    return frameMs += 1;  // one millisecond a reading: one per line
  });
  TraceCapture trace;
  exec_->StartScript("main.evt", "", &scene_);
  Frame();
  // The frame gave up after 100 ms of lines, with one trace line...
  EXPECT_EQ(CountTraces(trace, "lines ran for 100 ms in one frame without waiting"), 1);
  EXPECT_LE(clockReads, 102);
  EXPECT_TRUE(exec_->running);
  Frame();
  EXPECT_EQ(CountTraces(trace, "in one frame without waiting"), 2);
  // ...and every Return went back into main.evt without reading it again.
  EXPECT_EQ(scripts_.reads["main.evt"], 1);
  EXPECT_EQ(scripts_.reads["sub.evt"], 1);
}

TEST_F(EventLimitsTest, ANulByteEndsTheScriptWithATraceLine) {
  scripts_.files["n.evt"] = std::string("ScSetFlag(\"T_A\", 1)\nScSetFlag(\"T_B\", 1)\0ScSetFlag(\"T_C\", 1)\n", 60);
  TraceCapture trace;
  exec_->StartScript("n.evt", "", &scene_);
  Frame();
  EXPECT_EQ(Num("T_A"), 1);
  EXPECT_EQ(Num("T_C"), 0);
  EXPECT_FALSE(exec_->running);
  EXPECT_EQ(CountTraces(trace, "n.evt: line 2 holds a NUL byte; the script ends there"), 1);
}

}  // namespace
}  // namespace serenade::testing
