// Story pictures: placement of the picture commands, standing-character
// naming and difference positions, event-picture groups and the gallery
// records, and the commands and Lua functions over a scene.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "picture/picture_test_support.h"
#include "script/lua_api.h"
#include "script/settings_script.h"

namespace serenade::render {
namespace {

using testing::PatternImage;
using testing::PictureFolder;
using testing::PictureScene;
using testing::SolidImage;

// Splits the command text, reads its placement attributes with an empty value context and places a
// w x h picture.
Placed PlaceLine(const char* line, float w, float h) {
  const script::CommandTokens tokens = script::SplitCommandLine(line);
  script::CommandArgs args(tokens, script::ValueContext{});
  return Place(ReadPlacement(args), w, h);
}

// --- Placement -------------------------------------------------------------------------

struct PlacementCase {
  // The command text whose attributes are read.
  const char* line;
  // Picture size in pixels.
  float w, h;
  // Expected position relative to the screen centre, and the expected scales.
  float x, y, scaleW, scaleH;
};

// Positions are measured from the centre of a 1280 x 720 screen, with y growing downward. With the
// default anchors, left gives x = left + w × scale / 2 − 640 and top gives y = top + h / 2 − 360.
// Bottom gives y = 360 − bottom − h / 2.
TEST(PicturePlacement, AttributesBecomeCentreAndScale) {
  const PlacementCase cases[] = {
      // A 1280-wide picture at left=0 is centred.
      {"@[X left=0 top=0]", 1280, 720, 0, 0, 1, 1},
      // width replaces the scale.
      {"@[X width=640 height=180]", 1280, 720, 0, 0, 0.5f, 0.25f},
      // A right anchor at left=100: the right edge 100 px from the left.
      {"@[X left=100 center_h=r]", 200, 100, 100 - 100 - 640, 0, 1, 1},
      {"@[X left=100 center_h=1]", 200, 100, -640, 0, 1, 1},
      {"@[X left=100 center_h=c]", 200, 100, 100 - 640, 0, 1, 1},
      // right anchors the right edge unless told otherwise.
      {"@[X right=0]", 200, 100, 540, 0, 1, 1},
      {"@[X right=0 center_h=L]", 200, 100, 740, 0, 1, 1},
      // The scale counts in the anchor offset.
      {"@[X left=0 scale_w=2]", 200, 100, 200 - 640, 0, 2, 1},
      {"@[X top=10 bottom=99]", 200, 100, 0, 10 + 50 - 360, 1, 1},
      {"@[X bottom=10]", 200, 100, 0, 360 - 10 - 50, 1, 1},
      {"@[X bottom=10 center_v=T]", 200, 100, 0, 360 - 10 + 50, 1, 1},
      {"@[X top=0 center_v=-]", 200, 100, 0, 50 - 360, 1, 1},
      {"@[X top=0 center_v=b]", 200, 100, 0, -50 - 360, 1, 1},
      // Edges win over pos_x and pos_y, which apply without them.
      {"@[X left=0 pos_x=300]", 200, 100, 100 - 640, 0, 1, 1},
      {"@[X pos_x=-300 pos_y=25.5 scale_h=3]", 200, 100, -300, 25.5f, 1, 3},
      // -99999 is "not given"; -99998 is a value.
      {"@[X left=-99999 pos_x=7]", 200, 100, 7, 0, 1, 1},
      {"@[X left=-99998]", 200, 100, -99998 + 100 - 640, 0, 1, 1},
  };
  for (const PlacementCase& c : cases) {
    const Placed p = PlaceLine(c.line, c.w, c.h);
    EXPECT_FLOAT_EQ(p.x, c.x) << c.line;
    EXPECT_FLOAT_EQ(p.y, c.y) << c.line;
    EXPECT_FLOAT_EQ(p.scaleW, c.scaleW) << c.line;
    EXPECT_FLOAT_EQ(p.scaleH, c.scaleH) << c.line;
  }
  // The angle is given in degrees and comes back in radians: 90 degrees is close to π / 2.
  EXPECT_NEAR(PlaceLine("@[X angle=90]", 10, 10).angle, 1.5707960f, 1e-6);
}

// The second argument selects vertical reading. Horizontally T is centre; vertically L is centre
// and 1 is the end. Empty text is centre, and "Right" is accepted with a capital.
TEST(PicturePlacement, AnchorLetters) {
  EXPECT_EQ(AnchorFromText("left", false), Anchor::Start);
  EXPECT_EQ(AnchorFromText("Right", false), Anchor::End);
  EXPECT_EQ(AnchorFromText("T", false), Anchor::Centre);  // T is vertical only
  EXPECT_EQ(AnchorFromText("top", true), Anchor::Start);
  EXPECT_EQ(AnchorFromText("L", true), Anchor::Centre);
  EXPECT_EQ(AnchorFromText("1", true), Anchor::End);
  EXPECT_EQ(AnchorFromText("", true), Anchor::Centre);
}

// --- Standing-character names ----------------------------------------------------------------

TEST(StandNames, PoseDigitAndBasePicture) {
  // The pose is the last digit of the third number group of the st name: st10_04_17 gives 7. A
  // folder named stand is not mistaken for the name. Short names or a non-digit give −1.
  EXPECT_EQ(StandPoseDigit("st03_01_02_B.sldt"), 2);
  EXPECT_EQ(StandPoseDigit("chara/st10_04_17_B.sldt"), 7);
  EXPECT_EQ(StandPoseDigit("stand/st10_04_13_B.sldt"), 3);  // not the folder's "st"
  EXPECT_EQ(StandPoseDigit("st03_01"), -1);
  EXPECT_EQ(StandPoseDigit("st03_01_"), -1);
  EXPECT_EQ(StandPoseDigit("st03_01_0x_B.sldt"), -1);
  // The second and third groups become 00. The folder and extension are kept, and .sldt is added
  // when there is no extension.
  EXPECT_EQ(BaseStandName("chara/st03_01_02_B.sldt", 3), "chara/st03_00_00_B.sldt");
  EXPECT_EQ(BaseStandName("st99_05_01_B", 99), "st99_00_00_B.sldt");
  EXPECT_EQ(BaseStandName("stand/st01_05_01_B.png", 1), "stand/st01_00_00_B.png");
  EXPECT_TRUE(IsNamedCharacter(10));
  EXPECT_TRUE(IsNamedCharacter(99));
  EXPECT_FALSE(IsNamedCharacter(11));
}

// Each row holds x, y pairs by pose, so row 3 pose 2 reads its fifth and sixth values, (5, 6).
// Values missing from a row read as 0, as row 5 pose 1 gives (12, 0). Character 12 has no row and
// uses the default, so pose 1 gives (42, 43). Pose 4 of row 3, pose 2 of the default and pose −1
// are not found.
TEST(StandNames, DifferencePositionTable) {
  PictureSettings s;
  s.diffPosRows[3] = {1, 2, 3, 4, 5, 6, 7, 8};
  s.diffPosRows[9] = {90, 91};
  s.diffPosRows[5] = {10, 11, 12};  // a short row
  s.diffPosDefault = {40, 41, 42, 43};
  struct Case {
    int character, pose;
    bool found;
    int x, y;
  } cases[] = {
      {3, 2, true, 5, 6},      {3, 0, true, 1, 2},   {9, 0, true, 90, 91}, {99, 0, true, 90, 91},
      {99, 1, true, 0, 0},     {5, 1, true, 12, 0},  {0, 3, true, 0, 0},   {3, 4, false, 0, 0},
      {12, 1, true, 42, 43},   {12, 2, false, 0, 0}, {3, -1, false, 0, 0},
  };
  for (const Case& c : cases) {
    int x = -1, y = -1;
    EXPECT_EQ(LookUpDiffPosition(s, c.character, c.pose, &x, &y), c.found) << c.character << " " << c.pose;
    if (c.found) {
      EXPECT_EQ(x, c.x) << c.character << " " << c.pose;
      EXPECT_EQ(y, c.y) << c.character << " " << c.pose;
    }
  }
}

// Character 2's row lands in the table, so pose 1 reads (88, 127). After the call with true the
// settings force base standing characters. The BaseChara window base 70 becomes the plain sequence
// base, while the solid base reads 100.
TEST(StandNames, SceneSettingsFillTheTables) {
  script::SceneScriptSettings scene;
  scene.charaDiffPosRows[2] = {0, 0, 88, 127};
  scene.charaDiffPos = {5, 6};
  scene.windowSequenceBase["BaseChara"] = 70;
  PictureScene s;
  s.pictures->ApplySceneSettings(scene, true);
  int x = 0, y = 0;
  EXPECT_TRUE(LookUpDiffPosition(s.pictures->settings(), 2, 1, &x, &y));
  EXPECT_EQ(x, 88);
  EXPECT_EQ(y, 127);
  EXPECT_TRUE(s.pictures->settings().baseStandCharaByForce);
  EXPECT_EQ(s.pictures->settings().plainSequenceBase, 70u);
  EXPECT_EQ(s.pictures->settings().solidSequenceBase, 100u);
}

// --- Event pictures ----------------------------------------------------------------------------

TEST(EventPictures, GroupsEntriesAndSlots) {
  // The group is the number after vg, with or without an underscore or a folder. Names without
  // such a number give −1.
  EXPECT_EQ(EventGroupOf("ev_vg_12a.sldt"), 12);
  EXPECT_EQ(EventGroupOf("event/vg03_a.png"), 3);
  EXPECT_EQ(EventGroupOf("bg01.png"), -1);
  EXPECT_EQ(EventGroupOf("vgx_01.png"), -1);

  // Entries read name:x,y,layer; spaces, tabs and the name's extension are dropped.
  auto e = ParseEcgEntry(" face1.png :\t10, -20,\t2");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "face1");
  EXPECT_EQ(e->x, 10);
  EXPECT_EQ(e->y, -20);
  EXPECT_EQ(e->layer, 2);
  EXPECT_FALSE(ParseEcgEntry("nocolon"));

  // Slots are resolved in order. A slot matches by name with the extension stripped, or by index;
  // "-" is empty and an unknown name is skipped. A given layer or position replaces the entry's
  // own: face1 keeps x 10 but takes layer 7.
  const std::vector<std::string> group = {"face1:10,20,1", "arm2:-5,40,2", "eyes:1,2,3"};
  std::vector<EventSlot> slots(5);
  slots[0].part = "arm2.png";  // by name, extension stripped
  slots[1].part = "0";         // by index
  slots[1].layerGiven = true, slots[1].layer = 7;
  slots[2].part = "-";         // empty slot
  slots[3].part = "missing";   // not in the group: skipped
  slots[4].part = "eyes";
  slots[4].posGiven = true, slots[4].x = 100, slots[4].y = 200;
  const std::vector<EventPart> parts = ResolveEventSlots(slots, group, "test");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].name, "arm2");
  EXPECT_EQ(parts[1].name, "face1");
  EXPECT_EQ(parts[1].layer, 7);
  EXPECT_EQ(parts[1].x, 10);
  EXPECT_EQ(parts[2].x, 100);
  EXPECT_EQ(parts[2].y, 200);
  EXPECT_EQ(parts[2].layer, 3);
}

TEST(EventPictures, GalleryRecordsAreWrittenOnceInTheFirstFreeFlag) {
  const std::vector<EventPart> parts = {{"face1", 10, 20, 1}, {"arm2", -5, 40, 2}};
  // A record is the picture name without its extension, then @name for each part, then :x,y,layer
  // for each part.
  EXPECT_EQ(GalleryRecordText("vg03_a.sldt", parts), "vg03_a@face1@arm2:10,20,1:-5,40,2");
  EXPECT_EQ(GalleryRecordText("vg03_b.png", {}), "vg03_b");

  script::C_FlagStore flags;
  // Slots 0 and 2 are taken, so slot 1 is the first free one. A record already present in any slot
  // of the group is not written again, so the next new record skips to slot 3.
  flags.SetString(script::FlagKind::System, "S_PicShow_3_0", "vg03_z");
  flags.SetString(script::FlagKind::System, "S_PicShow_3_2", "after a hole");
  EXPECT_EQ(WriteGalleryRecord(&flags, 3, "vg03_a"), "S_PicShow_3_1");
  EXPECT_EQ(WriteGalleryRecord(&flags, 3, "vg03_a"), "");  // seen in an earlier game
  EXPECT_EQ(WriteGalleryRecord(&flags, 3, "vg03_b"), "S_PicShow_3_3");
  EXPECT_EQ(flags.GetString(script::FlagKind::System, "S_PicShow_3_1"), "vg03_a");
  // A negative group, or no flag store at all, writes nothing and returns empty.
  EXPECT_EQ(WriteGalleryRecord(&flags, -1, "x"), "");
  EXPECT_EQ(WriteGalleryRecord(nullptr, 3, "x"), "");
}

// --- Commands over a scene ---------------------------------------------------------------------

class PictureCommands : public ::testing::Test {
 protected:
  // pc_bg1 is 1280 x 90 and pc_bg2 is 640 x 90. Row 3 gives pose 2 the position (40, 60), and
  // event group 3 lists face1 and arm2.
  void SetUp() override {
    ASSERT_TRUE(testing::World().device);
    folder.AddPng("pc_bg1.png", PatternImage(1280, 720 / 8, 1));
    folder.AddPng("pc_bg2.png", PatternImage(640, 90, 2));
    folder.AddPng("st03_01_02_B.png", PatternImage(96, 128, 3));
    folder.AddPng("st03_01_02_a.png", SolidImage(16, 8, 250, 10, 10, 255));
    folder.AddPng("st03_00_00_B.png", PatternImage(64, 128, 4));
    folder.AddPng("st11_01_02_B.png", PatternImage(64, 64, 5));
    folder.AddPng("ev_vg03_a.png", PatternImage(320, 180, 6));
    folder.AddPng("face1.png", SolidImage(20, 10, 0, 0, 255, 255));
    folder.AddPng("arm2.png", SolidImage(8, 8, 0, 255, 0, 255));
    folder.AddPng("pc_plain.png", PatternImage(100, 50, 7));
    scene.pictures->SetSettings([] {
      PictureSettings s;
      s.diffPosRows[3] = {0, 0, 1, 1, 40, 60, 3, 3};
      s.ecgGroupCount = 10;
      s.ecgDiffLists.resize(10);
      s.ecgDiffLists[3] = {"face1:10,20,1", "arm2:30,40,2"};
      return s;
    }());
  }
  PictureScene& S() { return scene; }
  // The host's screen scale; the expectations below multiply design pixels by it.
  float Scale() const { return scene.host.scale; }
  PictureFolder folder;
  PictureScene scene;
};

TEST_F(PictureCommands, BackgroundsCrossFadeAndArePlaced) {
  // With left 0, a 1280-wide picture has its centre at x 0. E_SimpleEventBG records the picture's
  // name.
  S().Run("@[SimpleBG file=\"pc_bg1.png\" left=\"0\"]");
  S().Frame();
  C_BaseCharaLayer* bg = S().pictures->background();
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->state(Which::Current).name, "pc_bg1.png");
  EXPECT_FLOAT_EQ(bg->state(Which::Current).x, 0);
  EXPECT_EQ(bg->state(Which::Current).color >> 24, 255u);
  EXPECT_EQ(S().flags.GetString(script::FlagKind::Event, "E_SimpleEventBG"), "pc_bg1.png");

  S().Run("@[SimpleBG file=\"pc_bg2.png\" width=\"320\" time=\"400\"]");
  // A reference into the layer, so later reads see each update's values.
  const PictureState& now = bg->state(Which::Current);
  EXPECT_EQ(now.name, "pc_bg2.png");
  EXPECT_FLOAT_EQ(now.scaleH, 0.5f * Scale());  // 320 of 640 pixels
  EXPECT_EQ(bg->state(Which::Other).name, "pc_bg1.png");
  // The first update starts the 400 ms fade; after 200 ms the alpha is about half of 255.
  S().Frame(0);
  S().Frame(200);
  EXPECT_NEAR(static_cast<int>(now.color >> 24), 127, 2);
  EXPECT_TRUE(bg->CrossFading());
  S().Frame(200);
  S().Frame();
  EXPECT_EQ(now.color >> 24, 255u);
  EXPECT_TRUE(bg->state(Which::Other).name.empty());  // the old picture is given back
  EXPECT_EQ(S().flags.GetString(script::FlagKind::Event, "E_SimpleEventBG"), "pc_bg2.png");
}

TEST_F(PictureCommands, StandingCharacterTakesItsDifferencePositionAndFlags) {
  // Character 3, pose 2 uses row 3's pair (40, 60). The composed key names the base picture
  // together with the part's offset.
  S().Run("@[SimpleStandChara page=\"1\" file=\"st03_01_02_B.sldt\" diff=\"a\" pos_x=\"-200\"]");
  C_SolidCharaLayer* l = S().pictures->Stand(1);
  ASSERT_NE(l, nullptr);
  // Row 3, pose 2 of the table.
  EXPECT_EQ(l->composedKey(), "st03_01_02_B.png,40,60");
  EXPECT_FLOAT_EQ(l->state(Which::Current).x, -200 * Scale());
  EXPECT_FLOAT_EQ(l->state(Which::Current).scaleH, Scale());
  EXPECT_EQ(S().flags.GetNumber(script::FlagKind::Event, "E_ExistChara_3"), 1);
  EXPECT_TRUE(S().flags.HasString(script::FlagKind::Event, "E_SOLID1_CLICKABLECNT_VAL"));
  EXPECT_EQ(S().flags.GetNumber(script::FlagKind::Event, "E_SOLID1_ISCLICKABLE"), 0);
  EXPECT_EQ(S().scene.list.size(), 1u);
  // The red difference part was composed into the picture at (40, 60).
  const gfx::Image* pixels = l->state(Which::Current).texture->cpuCopy();
  ASSERT_NE(pixels, nullptr);
  EXPECT_NEAR(pixels->Pixel(45, 62)[0], 250, 2);

  // Given positions win over the table.
  S().Run("@[SimpleStandChara page=\"1\" file=\"st03_01_02_B.sldt\" diff=\"a\" dif_left=\"2\"]");
  // When only dif_left is given, the position is (2, 0) and the table is not used.
  EXPECT_EQ(l->composedKey(), "st03_01_02_B.png,2,0");

  // Characters without a table row are shown without the part.
  S().Run("@[SimpleStandChara page=\"2\" file=\"st11_01_02_B.sldt\" diff=\"a\"]");
  // Character 11 has no table row, so no part is added and no E_ExistChara_11 flag is set.
  EXPECT_EQ(S().pictures->Stand(2)->composedKey(), "st11_01_02_B.png");
  EXPECT_FALSE(S().flags.HasNumber(script::FlagKind::Event, "E_ExistChara_11"));

  // A page outside the array does nothing.
  S().Run("@[SimpleStandChara page=\"7\" file=\"st03_01_02_B.sldt\"]");
}

TEST_F(PictureCommands, StandingCharacterIsForcedToItsBaseAndNotReloadedWhenUnchanged) {
  PictureSettings s = S().pictures->settings();
  s.baseStandCharaByForce = true;
  S().pictures->SetSettings(s);
  S().Run("@[SimpleStandChara file=\"st03_01_02_B.sldt\" time=\"100\"]");
  C_SolidCharaLayer* l = S().pictures->Stand(0);
  // With forcing on, pose st03_01_02 loads the base picture st03_00_00.
  EXPECT_EQ(l->modelName(), "st03_00_00_B.sldt");
  for (int i = 0; i < 10; ++i) S().Frame();
  const gfx::Texture* texture = l->state(Which::Current).texture;
  S().Run("@[SimpleStandChara file=\"st03_01_02_B.sldt\" pos_x=\"50\"]");
  // Same picture, part and scale: it only moves.
  EXPECT_EQ(l->state(Which::Current).texture, texture);
  EXPECT_TRUE(l->state(Which::Other).name.empty());
  EXPECT_FLOAT_EQ(l->state(Which::Current).x, 50 * Scale());
  S().Run("@[SimpleStandChara file=\"st03_01_02_B.sldt\" scale_w=\"2\"]");
  // A new scale reloads the picture, and the old one moves to Other while the new one fades in.
  EXPECT_EQ(l->state(Which::Other).name, "st03_00_00_B.png");  // reloaded: the old one gives way
}

TEST_F(PictureCommands, MotionKeysFromAttributes) {
  S().Run("@[SimpleStandChara file=\"st03_01_02_B.sldt\" pos_x=\"-100\" pos_y=\"10\"]");
  C_SolidCharaLayer* l = S().pictures->Stand(0);
  S().Frame();
  S().Run("@[MoveStandCharaReset]");
  // Absolute: y stays where it is; then a relative key of +50 from there.
  S().Run("@[MoveStandCharaData type=\"ABS\" time=\"100\" pos_x=\"200\"]");
  // The relative key counts from the position when it was added, (−100, 10), not from the absolute
  // key's 200, so it ends at (−50, 0). Halfway through the absolute key, x is −100 + 300 / 2 = 50
  // while y stays 10.
  S().Run("@[MoveStandCharaData type=\"REL\" time=\"100\" pos_x=\"50\" pos_y=\"-10\"]");
  S().Run("@[MoveStandCharaStart]");
  S().Frame(0);
  S().Frame(50);
  EXPECT_NEAR(l->state(Which::Current).x, 50 * Scale(), 0.01);
  EXPECT_NEAR(l->state(Which::Current).y, 10 * Scale(), 0.01);
  EXPECT_EQ(l->busyMask() & 4, 4);
  S().Frame(50);
  // Eight 17 ms updates leave time for the 100 ms relative key to finish.
  for (int i = 0; i < 8; ++i) S().Frame(17);
  // The relative key counted from the position when it was added.
  EXPECT_NEAR(l->state(Which::Current).x, -50 * Scale(), 0.01);
  EXPECT_NEAR(l->state(Which::Current).y, 0, 0.01);

  // Plain pages: left places the picture's top-left corner.
  S().Run("@[SimplePlainChara page=\"1\" file=\"pc_plain.png\"]");
  S().Run("@[MovePlainCharaData page=\"1\" time=\"0\" left=\"0\" top=\"0\"]");
  S().Run("@[MovePlainCharaStart page=\"1\"]");
  S().Frame();
  const PictureState& p = S().pictures->Plain(1, false)->layer->state(Which::Current);
  // For a 100 x 50 picture with top-left at (0, 0), the centre is (50 − 640, 25 − 360).
  EXPECT_NEAR(p.x, (50 - 640) * Scale(), 0.01);
  EXPECT_NEAR(p.y, (25 - 360) * Scale(), 0.01);
}

TEST_F(PictureCommands, PlainPagesGrowAndFadeOut) {
  S().Run("@[SimplePlainChara page=\"2\" file=\"pc_plain.png\" color=\"80FFFFFF\" visible=\"True\" Upper=\"TRUE\" "
          "mask_click=\"true\" time=\"0\" right=\"0\" bottom=\"0\"]");
  EXPECT_EQ(S().pictures->plainCount(), 3);
  PlainPage* pp = S().pictures->Plain(2, false);
  C_BaseCharaLayer& l = *pp->layer;
  // The colour is alpha-first hex. visible="True" does not count as true, while Upper="TRUE" does.
  EXPECT_FALSE(l.visible);  // only "true" and "TRUE" are true
  EXPECT_TRUE(pp->upper);
  EXPECT_TRUE(l.clickMaskEnabled);
  // Page 2 gives plainCount 3 and a draw key of 2 + 10 × (window base + 1).
  EXPECT_EQ(l.drawKey, 2u + 10 * (S().solidSettings.windowSequenceBase + 1));
  S().Frame();
  EXPECT_EQ(l.state(Which::Current).color, 0x80FFFFFFu);
  EXPECT_FLOAT_EQ(l.state(Which::Current).x, (640 - 50) * Scale());
  EXPECT_FLOAT_EQ(l.state(Which::Current).y, (360 - 25) * Scale());
  ASSERT_EQ(S().scene.list.size(), 1u);

  // Deleting fades the page out over 100 ms, with bit 2 set in FrameUpdate's mask meanwhile. By
  // 120 ms the page is hidden, its name is cleared and it has left the scene list.
  S().Run("@[SimpleDeletePlainChara page=\"2\" time=\"100\"]");
  S().Frame(0);
  EXPECT_EQ(S().pictures->FrameUpdate() & 2, 2);
  S().Frame(120);
  EXPECT_FALSE(l.state(Which::Current).shown);
  EXPECT_TRUE(l.state(Which::Current).name.empty());
  EXPECT_TRUE(S().scene.list.empty());
}

TEST_F(PictureCommands, PlainPagesStandBehindCharactersUnlessRaised) {
  S().Run("@[SimpleStandChara file=\"st03_01_02_B.sldt\"]");
  S().Run("@[SimplePlainChara page=\"1\" file=\"pc_plain.png\"]");
  C_BaseCharaLayer* plain = S().pictures->Plain(1, false)->layer.get();
  const std::vector<C_BaseCharaLayer*> behind = {plain, S().pictures->Stand(0)};
  // The plain page comes first in the list, behind the standing character, until Upper=true puts
  // it after.
  EXPECT_EQ(S().scene.list, behind);
  S().Run("@[SimplePlainChara page=\"1\" file=\"pc_plain.png\" Upper=\"true\"]");
  const std::vector<C_BaseCharaLayer*> above = {S().pictures->Stand(0), plain};
  EXPECT_EQ(S().scene.list, above);
}

TEST_F(PictureCommands, EventPicturesRecordEachCombinationOnce) {
  S().Run("@[SimpleBG file=\"pc_bg1.png\"]");
  // df2_pos and df2_layer replace arm2's listed 30,40,2 with 5,6,0. Sending the same picture and
  // parts again writes no second record.
  S().Run("@[SimpleEvent file=\"ev_vg03_a.png\" df1=\"face1\" df2=\"arm2\" df2_pos=\"5,6\" df2_layer=\"0\"]");
  EXPECT_TRUE(S().pictures->eventShown());
  ASSERT_EQ(S().pictures->eventParts().size(), 2u);
  EXPECT_EQ(S().flags.GetString(script::FlagKind::System, "S_PicShow_3_0"), "ev_vg03_a@face1@arm2:10,20,1:5,6,0");
  // The same picture and parts again adds nothing; other parts add a record.
  S().Run("@[SimpleEvent file=\"ev_vg03_a.png\" df1=\"face1\" df2=\"arm2\" df2_pos=\"5,6\" df2_layer=\"0\"]");
  EXPECT_FALSE(S().flags.FlagExists("S_PicShow_3_1"));
  // df1="1" picks entry 1 of the list by index, so arm2 is recorded with its listed values.
  S().Run("@[SimpleEvent file=\"ev_vg03_a.png\" df1=\"1\"]");
  EXPECT_EQ(S().flags.GetString(script::FlagKind::System, "S_PicShow_3_1"), "ev_vg03_a@arm2:30,40,2");
  // The blue part (face1 at 10,20) is in the composed picture.
  S().Run("@[SimpleEvent file=\"ev_vg03_a.png\" df1=\"face1\"]");
  C_SolidCharaLayer& sub = *S().solids->event().subLayers()[0];
  const gfx::Image* pixels = sub.state(Which::Current).texture->cpuCopy();
  ASSERT_NE(pixels, nullptr);
  // face1, the blue 20 x 10 part at (10, 20), covers pixel (15, 25).
  EXPECT_NEAR(pixels->Pixel(15, 25)[2], 255, 2);
  EXPECT_FLOAT_EQ(sub.state(Which::Current).scaleH, Scale());
}

TEST_F(PictureCommands, RemovingTheEventPictureRestoresTheBackground) {
  S().Run("@[SimpleBG file=\"pc_bg2.png\"]");
  S().Frame();
  S().Run("@[SimpleEvent file=\"ev_vg03_a.png\" time=\"0\"]");
  S().Frame();
  S().Run("@[SimpleDeleteEvent time=\"500\"]");
  C_BaseCharaLayer* bg = S().pictures->background();
  EXPECT_EQ(bg->state(Which::Current).name, "pc_bg2.png");
  // The background is in both Current and Other, and Current fades in over 500 ms. The event
  // picture counts as shown until that fade ends.
  EXPECT_EQ(bg->state(Which::Other).name, "pc_bg2.png");  // fading back in over 500 ms
  EXPECT_EQ(bg->state(Which::Current).fade.duration, 500u);
  S().Frame(0);
  S().Frame(250);
  EXPECT_NEAR(static_cast<int>(bg->state(Which::Current).color >> 24), 127, 2);
  EXPECT_TRUE(S().pictures->eventShown());
  S().Frame(250);
  S().Frame();
  EXPECT_FALSE(S().pictures->eventShown());
  EXPECT_EQ(bg->state(Which::Current).color >> 24, 255u);
}

// A background named with two spaces and quotes (set from Lua, which takes
// any text) comes back whole: it is not re-read as command text.
TEST_F(PictureCommands, TheRestoredBackgroundKeepsItsNameWhole) {
  // Two spaces and quotes in the name; the restored background must still find the file and its
  // texture.
  const std::string name = "pc  \"bg\" 2.png";
  folder.AddPng(name, PatternImage(640, 90, 2));
  S().pictures->SetBackground(name, -1, -1, 0, 0, 0, 0);
  S().Run("@[SimpleEvent file=\"ev_vg03_a.png\" time=\"0\"]");
  S().Frame();
  S().Run("@[SimpleDeleteEvent time=\"0\"]");
  const PictureState& bg = S().pictures->background()->state(Which::Current);
  EXPECT_EQ(bg.name, name);
  EXPECT_NE(bg.texture, nullptr);
  EXPECT_FLOAT_EQ(bg.scaleH, Scale());
}

TEST_F(PictureCommands, ShakesClicksAndDrag) {
  S().Run("@[SimpleStandChara page=\"0\" file=\"st03_01_02_B.sldt\"]");
  S().Run("@[SimpleEvent file=\"ev_vg03_a.png\"]");
  C_SolidCharaLayer* l = S().pictures->Stand(0);
  // Shake powers 8 and 4 with a 300 ms range. The auto shake's 90-degree angle is stored as π / 2.
  S().Run("@[ShakeStandChara page=\"0\" power_horizon=\"8\" power_vertical=\"4\" delay_rate=\"3\" rangetime=\"300\"]");
  EXPECT_TRUE(l->state(Which::Current).shake.running);
  S().Run("@[AutoShakeStart page=\"0\" power=\"30\" angle=\"90\" round_time=\"2000\"]");
  EXPECT_TRUE(l->mesh(Which::Current).autoShake);
  EXPECT_NEAR(l->mesh(Which::Current).autoAngle, 1.5707963f, 1e-5);
  S().Run("@[AutoShakeEnd page=\"0\"]");
  EXPECT_FALSE(l->mesh(Which::Current).autoShake);

  S().Run("@[ShakeEventLayer power_horizon=\"5,6\" power_vertical=\"1\" rangetime=\"100\"]");
  C_SolidCharaLayer& sub = *S().solids->event().subLayers()[0];
  // The first value of power_horizon="5,6" goes to event sub-layer 0.
  EXPECT_EQ(sub.state(Which::Current).shake.powerH, 5);
  S().Run("@[AutoShakeEventStart power=\"20\" angle=\"45\" round_time=\"1500\"]");
  EXPECT_TRUE(sub.mesh(Which::Current).autoShake);
  EXPECT_EQ(S().flags.GetNumber(script::FlagKind::Event, "E_IsNowAutoShakeEvent"), 1);
  EXPECT_EQ(S().flags.GetNumber(script::FlagKind::Event, "E_AutoShakeEventTime"), 1500);
  S().Run("@[AutoShakeEventEnd]");
  EXPECT_FALSE(sub.mesh(Which::Current).autoShake);
  // Ending the event auto shake removes its power flag.
  EXPECT_FALSE(S().flags.FlagExists("E_AutoShakeEventPower"));

  S().Run("@[ClickableJumpChara page=\"0\" file=\"a.evt\" label=\"*l\" area_count=\"3\" get_number=\"T_N\"]");
  // area_count=3 gives three links, each in file?label form, and the clickable-count flag holds
  // "3".
  EXPECT_EQ(l->links.size(), 3u);
  EXPECT_EQ(l->links[2], "a.evt?*l");
  EXPECT_TRUE(l->clickCallback);
  EXPECT_EQ(S().flags.GetNumber(script::FlagKind::Event, "E_SOLID0_ISCLICKABLE"), 1);
  EXPECT_EQ(S().flags.GetString(script::FlagKind::Event, "E_SOLID0_CLICKABLECNT_VAL"), "3");
  EXPECT_TRUE(S().pictures->clickableJumpState);
  S().Run("@[ResetClickableJumpChara page=\"0\"]");
  EXPECT_TRUE(l->links.empty());
  EXPECT_EQ(S().flags.GetNumber(script::FlagKind::Event, "E_SOLID0_ISCLICKABLE"), 0);
  EXPECT_FALSE(S().pictures->clickableJumpState);

  S().Run("@[CharaMouseDragOn]");
  // Dragging is switched on for stand pages, page 2 included, and switched off again for page 0.
  EXPECT_TRUE(S().pictures->Stand(2)->followPointer);
  S().Run("@[CharaMouseDragOff]");
  EXPECT_FALSE(S().pictures->Stand(0)->followPointer);
  S().Run("@[CharaClickEventAble enabled=\"False\"]");
  EXPECT_FALSE(l->clickCallbackEnabled);
}

TEST_F(PictureCommands, EveryCommandOfTheModuleIsRegistered) {
  // 35 commands are registered. Each one runs with unusable page and window attributes on an empty
  // scene, then with no picture set bound to the stage.
  EXPECT_EQ(S().table.size(), 35u);
  // Commands on an empty scene find nothing to act on and do nothing.
  for (const std::string& name : S().table.Names()) S().Run("@[" + name + " page=\"5\" win=\"MES\"]");
  S().stage.pictures = nullptr;
  for (const std::string& name : S().table.Names()) S().Run("@[" + name + "]");
}

// --- Lua functions ----------------------------------------------------------------------------

class PictureLua : public PictureCommands {
 protected:
  void SetUp() override {
    PictureCommands::SetUp();
    L = luaL_newstate();
    script::LuaApi api;
    picture::registerLuaFunctions(api);
    // 22 Lua functions are registered. Binding the stage lets them reach this fixture's scene.
    EXPECT_EQ(api.size(), 22u);
    api.RegisterScriptFunctions(L);
    script::BindStageContext(L, &S().stage);
  }
  void TearDown() override { lua_close(L); }
  // Runs a chunk; the number it returns, or NaN after an error.
  double Do(const char* chunk) {
    // A load error or a runtime error leaves one message on the stack, which is popped before
    // returning NaN.
    if (luaL_loadstring(L, chunk) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
      lua_pop(L, 1);
      return NAN;
    }
    // A result that is not a number also reads as NaN.
    const double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : NAN;
    lua_pop(L, 1);
    return v;
  }
  lua_State* L = nullptr;
};

TEST_F(PictureLua, BackgroundPlainPagesAndSequenceIds) {
  // Width 320 of the 640-pixel picture gives scaleH 0.5; a height of −1 keeps the vertical scale.
  // x is 10 and 0.5 becomes the roll.
  EXPECT_EQ(Do("return ScSetBG('pc_bg2.png', 320, -1, 10, 20, 0.5, 0)"), 0);
  const PictureState& bg = S().pictures->background()->state(Which::Current);
  EXPECT_FLOAT_EQ(bg.scaleH, 0.5f * Scale());
  EXPECT_FLOAT_EQ(bg.scaleV, Scale());
  EXPECT_FLOAT_EQ(bg.x, 10 * Scale());
  EXPECT_FLOAT_EQ(bg.roll, 0.5f);
  // Height 45 of 90 pixels gives scaleV 0.5.
  Do("ScReSizeBG(1280, 45)");
  EXPECT_FLOAT_EQ(bg.scaleV, 0.5f * Scale());

  Do("ScSetPlainChara(1, 'pc_plain.png', -30, 40, 0)");
  const PictureState& p = S().pictures->Plain(1, false)->layer->state(Which::Current);
  EXPECT_FLOAT_EQ(p.y, 40 * Scale());
  // A 100 x 50 picture resized to 50 x 100 gives scales 0.5 and 2.
  Do("ScReSizePlainChara(1, 50, 100)");
  EXPECT_FLOAT_EQ(p.scaleH, 0.5f * Scale());
  EXPECT_FLOAT_EQ(p.scaleV, 2.0f * Scale());
  // The U range 0.25 to 0.75 spans half the texture, so uScale is 0.5.
  Do("ScUseUVPlainChara(1, 0.25, 0, 0.75, 0.5)");
  EXPECT_FLOAT_EQ(p.uScale, 0.5f);
  Do("ScNoUseUVPlainChara(1)");
  EXPECT_FLOAT_EQ(p.vScale, static_cast<float>(p.textureSource.height()) / p.size.textureHeight);
  // A relative key of +100 from x −30 ends at x 70.
  Do("ScMovePlainCharaReset(1, '') ScMovePlainCharaAdd_REL(1, 100, 0, 0, 0, 0, 100, '') ScMovePlainCharaSet(1, '')");
  S().Frame(0);
  S().Frame(100);
  S().Frame();
  EXPECT_NEAR(p.x, 70 * Scale(), 0.01);
  Do("ScSetContinueRotateValue('', 1, 0, 0, 0.1)");
  S().Frame();
  EXPECT_GT(p.roll, 0.0f);

  // Group ids 0 to 2 all get sequence id 7, which is read back on id 2; id 0 records 2 as its
  // linkLast.
  EXPECT_EQ(Do("ScSetGroupSeqID('', 0, 2, 7) return ScGetSeqID('', 2)"), 7);
  EXPECT_EQ(S().pictures->Plain(0, false)->layer->linkLast, 2);
  EXPECT_EQ(Do("ScSetSeqID('STAND', 1, 9) return ScGetSeqID('STAND', 1)"), 9);
  EXPECT_EQ(Do("return ScGetSeqID('MES', 0)"), -1);  // no such window in this scene
  // Ranges at the ends of the int range step no further than their end.
  EXPECT_EQ(Do("return ScSetSeqID('', 2147483647, 1)"), 0);
  EXPECT_EQ(Do("return ScSetGroupSeqID('', 2147483640, 2147483647, 3)"), 0);
  EXPECT_EQ(Do("return ScSetGroupSeqID('', -2147483648, 2147483647, 4)"), 0);
  Do("ScSetViewStandUnder(1)");
  // ScSetViewStandUnder(1) turns on the solid scene's reveal.
  EXPECT_TRUE(S().solids->sceneState().revealOn);
  // A call with too few arguments is an error of that line only.
  EXPECT_TRUE(std::isnan(Do("return ScSetBG('x.png')")));
  EXPECT_TRUE(std::isnan(Do("return ScPutPlainChara(1, 'a', 2)")));
}

}  // namespace
}  // namespace serenade::render
