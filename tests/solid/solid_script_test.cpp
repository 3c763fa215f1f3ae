// The demo's standing character driven the whole way without the app: the
// executor runs the demo script, which puts the character up through the
// Lua functions; a scripted click and a drag on it set the click flags in
// the flag store and run the click label of eventMacro.evt.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "layers/fake_layer_host.h"
#include "render/matrix.h"
#include "render/render_support.h"
#include "script/event_harness.h"
#include "solid/solid_scene.h"
#include "solid/solid_test_host.h"

namespace serenade::render {
namespace {

std::string ReadDemo(const std::string& relative) {
  std::ifstream in(std::string(SERENADE_DEMO_DATA) + "/" + relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_FALSE(s.str().empty()) << relative;
  return s.str();
}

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
    layerHost_.drawingDevice = testing::World().device.get();
    stage_.solids = &set_;
  }

  // One frame of the scene: pointer, characters, then the executor.
  void SceneFrame(const PointerState& pointer) {
    set_.PointerInput(pointer);
    layerHost_.now += kStepMs;
    set_.FrameUpdate();
    Frame();
  }
  // The pointer at (dx, dy) design pixels from the character's centre.
  PointerState At(float dx, float dy, bool press = false, bool release = false) {
    const PictureState& s = set_.charas().at(0)->state(Which::Current);
    PointerState p;
    p.x = s.x + dx * layerHost_.scale, p.y = s.y + dy * layerHost_.scale;
    p.leftPressed = press, p.leftReleased = release;
    return p;
  }

  testing::PictureFolder folder_;
  testing::FakeLayerHost layerHost_;
  testing::ExecutorSolidHost scene_{*exec_};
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

// A character's drawn rectangle in screen pixels follows the screen scale
// S like its position does: a picture without a model (a flat quad of its
// size) is drawn image size x S, as a standing picture is, on every screen.
struct SizeCase {
  const char* name;
  float scale;
  const char* script;  // Lua run after ScInitSceneSolidChara(1)
  float width, height;  // expected drawn size in design pixels (x S on screen)
  float x, y;           // expected centre in design pixels
};

class SolidScreenScale : public SolidScriptTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SolidScreenScale, DrawnSizeFollowsTheScreen) {
  const SizeCase& c = GetParam();
  folder_.AddPng("flat_a.png", testing::PatternImage(96, 128));
  folder_.AddPng("flat_b.png", testing::PatternImage(64, 64));
  layerHost_.scale = c.scale;
  Lua("ScInitSceneSolidChara(1)");
  Lua(c.script);
  layerHost_.now += kStepMs;
  set_.FrameUpdate();  // the world matrix of the new place
  const C_SolidCharaLayer& chara = *set_.charas().at(0);
  const SolidMesh& m = chara.mesh(Which::Current);
  ASSERT_TRUE(m.loaded());
  const Vec3 low = TransformCoord({m.minX, m.minY, 0}, m.world);
  const Vec3 high = TransformCoord({m.maxX, m.maxY, 0}, m.world);
  const float tolerance = 0.01f;
  EXPECT_NEAR(high.x - low.x, c.width * c.scale, tolerance);
  EXPECT_NEAR(high.y - low.y, c.height * c.scale, tolerance);
  // The mesh world has y upwards and sits half a pixel off, as every layer.
  EXPECT_NEAR((low.x + high.x) / 2, c.x * c.scale - 0.5f, tolerance);
  EXPECT_NEAR((low.y + high.y) / 2, -c.y * c.scale + 0.5f, tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SolidScreenScale,
    ::testing::Values(
        SizeCase{"SetAtDesignSize", 1.0f, "ScSetSolidChara(0, 'flat_a.sldt', -320, 40, 0, 0)", 96, 128, -320, 40},
        SizeCase{"SetAtHalf", 0.5f, "ScSetSolidChara(0, 'flat_a.sldt', -320, 40, 0, 0)", 96, 128, -320, 40},
        SizeCase{"SetAtQuarter", 0.25f, "ScSetSolidChara(0, 'flat_a.sldt', 200, -80, 0, 300)", 96, 128, 200, -80},
        SizeCase{"SetWithDifferencePart", 0.5f, "ScSetSolidChara(0, 'flat_a.sldt', 100, 0, 0, 0, 'b', 4, 4)", 96, 128,
                 100, 0},
        // Another model keeps the place and the size of the character.
        SizeCase{"ChangeAfterSet", 0.5f,
                 "ScSetSolidChara(0, 'flat_a.sldt', -320, 40, 0, 0) ScChangeSolidChara(0, 'flat_b.sldt', 0)", 64, 64,
                 -320, 40},
        SizeCase{"ChangeAfterReScale", 0.5f,
                 "ScSetSolidChara(0, 'flat_a.sldt', 0, 0, 0, 0) ScReScaleSolidChara(0, 2, 1) "
                 "ScChangeSolidChara(0, 'flat_b.sldt', 0)",
                 128, 64, 0, 0},
        // A page that had no character yet shows the new one at its size.
        SizeCase{"ChangeOnAnEmptyPage", 0.5f, "ScChangeSolidChara(0, 'flat_b.sldt', 0)", 64, 64, 0, 0}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// The event picture, too, is drawn image size x S on the screen, widened
// by (screen width / S) / 1280: 1 on a 16:9 screen, more on a wider one,
// whose S comes from its height. The test device is 320 pixels wide.
TEST_F(SolidScriptTest, EventPictureDrawnSizeFollowsTheScreen) {
  folder_.AddPng("ev_flat.png", testing::PatternImage(160, 90));
  struct Case {
    float scale;
    float widen;
  };
  for (const Case& c : {Case{0.25f, 1.0f},      // 320 x 180
                        Case{0.125f, 2.0f}}) {  // 320 x 90
    SCOPED_TRACE(c.scale);
    layerHost_.scale = c.scale;
    Lua("ScSetSolidEvent('ev_flat.sldt', 100, -40, 0, 0)");
    layerHost_.now += kStepMs;
    set_.FrameUpdate();
    const C_SolidCharaLayer& sub = *set_.event().subLayers().at(0);
    const SolidMesh& m = sub.mesh(Which::Current);
    ASSERT_TRUE(m.loaded());
    const Vec3 low = TransformCoord({m.minX, m.minY, 0}, m.world);
    const Vec3 high = TransformCoord({m.maxX, m.maxY, 0}, m.world);
    const float tolerance = 0.01f;
    EXPECT_NEAR(high.x - low.x, 160 * c.scale * c.widen, tolerance);
    EXPECT_NEAR(high.y - low.y, 90 * c.scale * c.widen, tolerance);
    EXPECT_NEAR((low.x + high.x) / 2, 100 * c.scale - 0.5f, tolerance);
    EXPECT_NEAR((low.y + high.y) / 2, 40 * c.scale + 0.5f, tolerance);
  }
}

}  // namespace
}  // namespace serenade::render
