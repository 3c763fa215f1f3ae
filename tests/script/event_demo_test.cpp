// A small story packed into a package as a game ships it: the executor
// loads it through the file layer (unscrambling the entries), runs the
// program file eventProg.lua at each load, and the story's labels, blocks,
// loop, dialogue and call into a second file run to the end.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "script/event_harness.h"

namespace serenade::testing {
namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(SERENADE_TEST_DATA) + "/script/event/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class EventDemoTest : public EventFixture {};

TEST_F(EventDemoTest, APackedStoryRunsToItsEnd) {
  GameFolder game({{"demo_main.evt", Fixture("demo_main.evt")},
                   {"demo_sub.evt", Fixture("demo_sub.evt")},
                   {"eventProg.lua", Fixture("demo_eventProg.lua")}},
                  {});
  exec_->SetScriptSource(nullptr);  // the file layer
  TraceCapture trace;
  Start("demo_main.evt");
  Frame();
  ASSERT_TRUE(exec_->waitClick);
  EXPECT_EQ(Num("E_Visits"), 1);
  // The dialogue block reached the text window whole, trail bytes included.
  const std::string hyoji = "\x95\x5C\x8E\xA6";  // 表示
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_NE(Texts()[0].find(hyoji), std::string::npos);
  EXPECT_EQ(Texts()[0].substr(0, 6), "MES|0|");

  Frame(true);
  RunToEnd();

  EXPECT_EQ(Num("T_Laps"), 3);
  EXPECT_EQ(exec_->flags().GetString("E_Name"), hyoji);
  EXPECT_EQ(Num("E_NameOk"), 1);
  EXPECT_EQ(Num("E_FromProg"), 42);  // defined by the program file
  EXPECT_EQ(Num("E_Done"), 1);
  EXPECT_EQ(Num("T_Wrong"), 0);
  EXPECT_EQ(Texts().size(), 2u);  // the second file's line of dialogue

  const std::string json = exec_->DumpScriptJson();
  EXPECT_NE(json.find("\"file\": \"demo_main.evt\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"line\": -1"), std::string::npos) << json;
  EXPECT_NE(json.find("\"state\": 0"), std::string::npos) << json;
  EXPECT_NE(json.find("\"callDepth\": 0, \"callStack\": []"), std::string::npos) << json;
  EXPECT_NE(json.find("\"ifStack\": []"), std::string::npos) << json;
  EXPECT_EQ(CountTraces(trace, "Lua error"), 0);
  EXPECT_EQ(CountTraces(trace, "unknown command"), 0);
  // Both files were read up to their last line.
  EXPECT_EQ(exec_->readMarks.at("demo_main.evt").at("*lbl_start"), 21);
  EXPECT_EQ(exec_->readMarks.at("demo_sub.evt").at("*lbl_sub"), 3);  // its Return counts in the caller
}

}  // namespace
}  // namespace serenade::testing
