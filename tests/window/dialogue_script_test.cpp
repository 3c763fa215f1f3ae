// The demo's dialogue script through the executor into the message windows:
// dialogue is typed out, a click during typing shows the rest, a click at
// the page break clears the page, the name window shows a speaker without
// the reading.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/text_codec.h"
#include "layers/fake_layer_host.h"
#include "script/event_harness.h"
#include "window/recording_services.h"
#include "window/window_set.h"

namespace serenade::window {
namespace {

std::string DemoScript(const std::string& name) {
  std::ifstream in(std::string(SERENADE_TEST_DATA) + "/../../demo/data/script/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto sjis = platform::Utf8ToCp932(utf8);
  EXPECT_TRUE(sjis) << name << " is not convertible to Shift-JIS";
  return sjis ? *sjis : std::string();
}

std::string Sjis(const char* utf8) { return platform::Utf8ToCp932(utf8).value_or(""); }

class Dialogue : public testing::EventFixture {
 protected:
  Dialogue() {
    registerLuaFunctions(windowApi_);
    windowApi_.RegisterScriptFunctions(host_.mainState());  // the real ScSetTextWindow
    registerCommands(exec_->commandTable());
    stage_.windows = &windows_;
    Add("dialogue_demo.evt", DemoScript("dialogue_demo.evt"));
  }

  // One frame as a scene runs it: a click first finishes typing; only a
  // click that finds nothing typing reaches the script.
  void Step(bool click = false) {
    if (click && windows_.TakeClickForTyping()) click = false;
    Frame(click);
    layerHost_.now += kStepMs;
    WindowFrame f;
    f.frameMs = kStepMs;
    f.totalMs = layerHost_.now;
    f.runState = scene_.state();
    windows_.Update(f, nullptr);
  }
  void StepUntilTyped(int limit = 2000) {
    for (int i = 0; i < limit && windows_.AnyMessageTyping(); ++i) Step();
    ASSERT_FALSE(windows_.AnyMessageTyping());
  }
  std::string Visible(const char* type, int page) {
    const C_WindowLayer* w = windows_.FindWindow(type, page);
    return w ? RemoveTags(w->text()) : std::string("<none>");
  }

  script::LuaApi windowApi_;
  testing::FakeLayerHost layerHost_;
  testing::RecordingServices services_;
  C_SceneWindows windows_{layerHost_, services_, stage_};
};

TEST_F(Dialogue, DemoPagesTypeAndBreak) {
  Start("dialogue_demo.evt", "*lbl_dialogue_demo");
  Step();
  Step();
  C_WindowLayer* mes = windows_.FindWindow("MES", 0);
  ASSERT_TRUE(mes);
  EXPECT_TRUE(mes->IsTyping()) << "typed out at the script's speed, not at once";
  EXPECT_TRUE(exec_->waitClick) << "the page break waits while the text types";
  StepUntilTyped();
  EXPECT_EQ(Visible("MES", 0), Sjis("春の朝、校門の前で。"));

  Step(true);  // ends the page break
  Step();
  EXPECT_EQ(Visible("MES", 1), Sjis("ハルカ")) << "the reading in brackets is dropped";
  EXPECT_EQ(windows_.FindWindow("MES", 1)->state(render::Which::Current).color >> 24, 255u);
  EXPECT_TRUE(mes->IsTyping());
  EXPECT_EQ(mes->text().find(Sjis("春の朝")), std::string::npos) << "the old page was cleared";

  Step(true);  // during typing: shows the rest, the script still waits
  EXPECT_TRUE(exec_->waitClick);
  Step();
  EXPECT_FALSE(mes->IsTyping());
  EXPECT_EQ(Visible("MES", 0), Sjis("「おはよう！　今日から新学期だね」胸が高鳴る。"));
  ASSERT_TRUE(mes->typist().finished);

  Step(true);
  StepUntilTyped();
  EXPECT_EQ(Visible("MES", 0), Sjis("桜の花びらが――風に舞っている。"));
  Step();
  EXPECT_EQ(windows_.FindWindow("MES", 1)->state(render::Which::Current).color >> 24, 0u) << "no speaker";

  Step(true);
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_FALSE(exec_->running);
  const std::string json = windows_.DumpJson();
  EXPECT_NE(json.find("\"type\":\"MES\",\"page\":0"), std::string::npos) << json;
}

}  // namespace
}  // namespace serenade::window
