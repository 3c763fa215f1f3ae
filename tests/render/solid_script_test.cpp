// The demo's standing character driven the whole way without the app: the
// executor runs the demo script, which puts the character up through the
// Lua functions; a scripted click and a drag on it set the click flags in
// the flag store and run the click label of eventMacro.evt.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "render/fake_layer_host.h"
#include "render/render_support.h"
#include "render/solid_scene.h"
#include "script/event_harness.h"

namespace serenade::render {
namespace {

std::string ReadDemo(const std::string& relative) {
  std::ifstream in(std::string(SERENADE_DEMO_DATA) + "/" + relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_FALSE(s.str().empty()) << relative;
  return s.str();
}

class ExecutorScene : public C_ScriptSolidSceneHost {
 public:
  explicit ExecutorScene(script::C_EventMain& executor) : executor_(executor) {}
  bool CtrlHeld() const override { return false; }
  bool ClickLocked() const override { return false; }
  bool WindowDragged() const override { return false; }
  void MarkDrop(int) override {}
  void ShowHandCursor() override {}
  void JoinDrawList(C_BaseCharaLayer*) override {}
  // The scene's call operation.
  void CallScene(std::string_view file, std::string_view label) override { executor_.Call(file, label, false); }

 private:
  script::C_EventMain& executor_;
};

class SolidScriptTest : public testing::EventFixture {
 protected:
  SolidScriptTest() {
    solid::registerLuaFunctions(api_);
    api_.RegisterScriptFunctions(host_.mainState());
    Add("solid_demo.evt", ReadDemo("script/solid_demo.evt"));
    Add("eventMacro.evt", ReadDemo("script/eventMacro.evt"));
    folder_.AddRaw("st01_a.sldt", ReadDemo("chara/st01_a.sldt"));
    folder_.AddRaw("st01_a.png", ReadDemo("chara/st01_a.png"));
    layerHost_.scale = testing::World().device->screenScale();
    SetSolidCharaSet(&set_);
  }
  ~SolidScriptTest() override { SetSolidCharaSet(nullptr); }

  // One frame of the scene: pointer, characters, then the executor.
  void SceneFrame(const PointerState& pointer) {
    set_.PointerInput(pointer);
    layerHost_.now += kStepMs;
    set_.FrameUpdate();
    Frame();
  }
  PointerState At(float dx, float dy, bool press = false, bool release = false) {
    const PictureState& s = set_.charas().at(0)->state(Which::Current);
    PointerState p;
    p.x = s.x + dx, p.y = s.y + dy, p.leftPressed = press, p.leftReleased = release;
    return p;
  }

  testing::PictureFolder folder_;
  testing::FakeLayerHost layerHost_;
  ExecutorScene scene_{*exec_};
  SolidSettings settings_ = MakeSolidSettings(true, false, true, {});
  C_SolidCharaSet set_{layerHost_, scene_, settings_};
};

TEST_F(SolidScriptTest, DemoCharacterSwaysAndAnswersClicksAndDrags) {
  Start("solid_demo.evt", "*lbl_solid_demo");
  Frame();
  ASSERT_EQ(set_.charas().size(), 1u);
  C_SolidCharaLayer& chara = *set_.charas()[0];
  EXPECT_EQ(chara.PictureName(), "st01_a.png");
  EXPECT_EQ(chara.mesh(Which::Current).vertexCount, 91);
  EXPECT_TRUE(chara.characterClickable);
  EXPECT_TRUE(chara.mesh(Which::Current).autoShake);
  for (int i = 0; i < 30; ++i) SceneFrame(At(300, 0));  // the automatic sway, pointer away
  EXPECT_TRUE(chara.mesh(Which::Current).Displaced());
  EXPECT_NE(set_.DumpJson().find("\"displaced\":true"), std::string::npos);

  // A click on the blouse.
  SceneFrame(At(0, -10, true));
  SceneFrame(At(0, -10, false, true));
  EXPECT_EQ(Num("T_CLICK_EVENT_PAGE_NO"), 0);
  EXPECT_EQ(Num("T_CLICK_EVENT_CLICKMAP_NO"), 1);
  EXPECT_EQ(Num("T_CLICK_EVENT_CLKorDRG"), 1);
  EXPECT_EQ(Num("T_DemoSolidClicked"), 1);  // the click label ran and returned
  SceneFrame(At(0, -10));
  chara.mesh(Which::Current).StopAutoShake();  // a still character for the drag
  for (int i = 0; i < 200; ++i) SceneFrame(At(300, 0));

  // A drag across the character bends it and reports -1.
  SceneFrame(At(0, -10, true));
  SceneFrame(At(6, -6));
  SceneFrame(At(14, 0));
  EXPECT_GE(chara.dragDistance(), 2.0f);
  EXPECT_TRUE(chara.mesh(Which::Current).Displaced());
  SceneFrame(At(14, 0, false, true));
  EXPECT_EQ(Num("T_CLICK_EVENT_CLKorDRG"), -1);
  EXPECT_EQ(Num("T_DemoSolidClicked"), 2);
}

}  // namespace
}  // namespace serenade::render
