// Story pictures composed on the headless device the way the scene composes
// them (background through the capture target, then the characters or the
// event picture), compared with references.
#include "picture/picture_test_support.h"

namespace serenade::render {
namespace {

using testing::MatchesGolden;
using testing::PatternImage;
using testing::PictureFolder;
using testing::PictureScene;
using testing::SolidImage;
using testing::World;

// Publishes a background, two standing characters, one difference part, an event picture and a
// smile part. Event group 1's difference list places smile at (600, 300) on layer 1.
class PictureGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(World().device);
    folder.AddPng("gd_bg.png", PatternImage(1280, 720, 11));
    folder.AddPng("st01_00_00_B.png", PatternImage(256, 512, 12));
    folder.AddPng("st02_00_00_B.png", PatternImage(192, 480, 13));
    folder.AddPng("st02_00_00_a.png", SolidImage(48, 24, 240, 240, 20, 255));
    folder.AddPng("ev_vg01_a.png", PatternImage(1280, 720, 14));
    folder.AddPng("smile.png", SolidImage(160, 80, 250, 40, 120, 220));
    PictureSettings s;
    // Group 1's list is set below, so the vector must first hold two groups.
    s.ecgDiffLists.resize(2);
    s.ecgDiffLists[1] = {"smile:600,300,1"};
    scene.pictures->SetSettings(s);
  }
  // Clears to opaque black, composes the scene's pictures in list order and reads back the back
  // buffer after EndFrame.
  gfx::Image Draw() {
    C_GraphicsDevice* gd = World().device.get();
    EXPECT_TRUE(gd->BeginFrame());
    gd->Clear(gfx::kClearTarget | gfx::kClearDepth, 0xFF000000);
    ComposeScenePictures(*gd, *scene.pictures, scene.scene.list);
    gd->EndFrame();
    return gd->device().ReadPixels(gd->device().backBuffer());
  }
  PictureFolder folder;
  PictureScene scene;
};

TEST_F(PictureGolden, BackgroundWithTwoStandingCharacters) {
  scene.Run("@[SimpleBG file=\"gd_bg.png\"]");
  scene.Run("@[SimpleStandChara page=\"0\" file=\"st01_00_00_B.sldt\" left=\"120\" bottom=\"0\"]");
  scene.Run("@[SimpleStandChara page=\"1\" file=\"st02_00_00_B.sldt\" diff=\"a\" dif_left=\"72\" dif_top=\"100\" "
            "right=\"160\" bottom=\"-40\" scale_w=\"1.2\" scale_h=\"1.2\"]");
  // Two frame updates run before drawing. The scene list then holds only the two characters; the
  // background is not counted in it.
  scene.Frame();
  scene.Frame();
  ASSERT_EQ(scene.scene.list.size(), 2u);
  EXPECT_TRUE(MatchesGolden(Draw(), "picture_bg_two_charas"));
}

TEST_F(PictureGolden, EventPictureWithOneDifferencePart) {
  scene.Run("@[SimpleBG file=\"gd_bg.png\"]");
  scene.Run("@[SimpleStandChara page=\"0\" file=\"st01_00_00_B.sldt\"]");
  // ev_vg01_a belongs to event group 1, whose list supplies smile's position and layer.
  scene.Run("@[SimpleEvent file=\"ev_vg01_a.png\" df1=\"smile\"]");
  scene.Frame();
  scene.Frame();
  EXPECT_TRUE(scene.pictures->eventShown());
  EXPECT_TRUE(MatchesGolden(Draw(), "picture_event_part"));
}

}  // namespace
}  // namespace serenade::render
