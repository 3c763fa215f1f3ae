/*
 * Unit tests of C_BaseCharaLayer driven by the fake host, whose clock moves only when a test adds
 * to it. The fixture's Frame helper advances that clock and then calls FrameUpdate, so the time
 * between updates is exact. The tests cover motion keys, splines, colour fades, shakes, cross
 * fades, skipping, click regions, dragging and draw-order sorting. ClickRegionTest writes a bitmap
 * mask and a click script to a scratch folder, then installs that folder as the archive's file
 * layer until TearDown removes it.
 */
#include "layers/layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "archive/archive.h"
#include "layers/fake_layer_host.h"
#include "support/scratch_dir.h"

namespace serenade::render {
namespace {

using FakeHost = serenade::testing::FakeLayerHost;

class LayerTest : public ::testing::Test {
 protected:
  // Advances the clock and runs one frame update.
  void Frame(std::uint32_t ms) {
    host.now += ms;
    layer.FrameUpdate();
  }
  PictureState& cur() { return layer.state(Which::Current); }

  FakeHost host;
  // Declared after host because members are initialised in declaration order, so host already
  // exists when the layer is built from it.
  C_BaseCharaLayer layer{host};
};

TEST_F(LayerTest, MotionKeys) {
  // Keys run in the order added. The first moves to x 100, y 50 at scales 2 over 100 ms. The
  // second returns to the origin at scale 1 over 0 ms.
  layer.AddMotionKey(false, 100, 50, 0, 2, 2, 100, true, Which::Current);
  layer.AddMotionKey(false, 0, 0, 0, 1, 1, 0, true, Which::Current);  // lands on its first update
  layer.StartMotion(Which::Current);
  Frame(0);
  EXPECT_FLOAT_EQ(cur().x, 0);
  // 4 is the motion bit of the busy mask; it drops to 0 once the last key has landed.
  EXPECT_EQ(layer.busyMask(), 4);
  Frame(50);
  EXPECT_FLOAT_EQ(cur().x, 50);
  // The scale is linear across the key: 1 + (2 − 1) × 50 / 100 = 1.5.
  EXPECT_FLOAT_EQ(cur().scaleH, 1.5f);
  Frame(50);
  EXPECT_FLOAT_EQ(cur().x, 100);
  EXPECT_FLOAT_EQ(cur().y, 50);
  // No time passes, yet the 0 ms key completes on this update.
  Frame(0);
  EXPECT_FLOAT_EQ(cur().x, 0);
  EXPECT_EQ(layer.busyMask(), 0);
  EXPECT_FALSE(cur().motion.active());
}

TEST_F(LayerTest, RelativeKeysCountFromWhenTheyAreAddedAndScaleToTheScreen) {
  host.scale = 0.5f;
  cur().x = 10;  // screen units: 20 design pixels
  layer.AddMotionKey(true, 100, 0, 0, 0, 0, 0, true, Which::Current);
  layer.AddMotionKey(true, 100, 0, 0, 0, 0, 0, true, Which::Current);
  EXPECT_FLOAT_EQ(cur().motion.keys[0].x, 60);  // (20 + 100) x 0.5
  EXPECT_FLOAT_EQ(cur().motion.keys[1].x, 60);  // not 110: the position had not moved yet
}

TEST_F(LayerTest, TheSeventeenthKeyIsIgnored) {
  // Seventeen keys, x = 0 to 16, each taking 0 ms. Only the first sixteen are kept, so the run
  // ends at x 15, not 16.
  for (int i = 0; i < 17; ++i) layer.AddMotionKey(false, static_cast<float>(i), 0, 0, 1, 1, 0, true, Which::Current);
  layer.StartMotion(Which::Current);
  // Twenty updates are enough to pass every kept key, even if each update finishes only one key.
  for (int i = 0; i < 20; ++i) Frame(1);
  EXPECT_FLOAT_EQ(cur().x, 15);
}

TEST_F(LayerTest, FinishNowCompletesOneKeyPerCallUnlessNotSkippable) {
  layer.AddMotionKey(false, 10, 0, 0, 1, 1, 1000, true, Which::Current);
  layer.AddMotionKey(false, 20, 0, 0, 1, 1, 1000, true, Which::Current);
  layer.StartMotion(Which::Current);
  // Each FinishNow call jumps the running key to its end. The second call lands the last key,
  // which ends the motion.
  layer.FinishNow();
  EXPECT_FLOAT_EQ(cur().x, 10);
  layer.FinishNow();
  EXPECT_FLOAT_EQ(cur().x, 20);
  EXPECT_FALSE(cur().motion.active());

  // A non-skippable move keeps running, and so does the fade after it.
  layer.AddMotionKey(false, 100, 0, 0, 1, 1, 1000, false, Which::Current);
  layer.StartMotion(Which::Current);
  layer.FadeAlpha(0, 1000, Which::Current);
  // This update starts both the non-skippable move and the fade before FinishNow is tried.
  Frame(0);
  layer.FinishNow();
  EXPECT_FLOAT_EQ(cur().x, 20);
  EXPECT_TRUE(cur().fade.running);
  EXPECT_GT(host.skipClears, 0);
  // A fixed layer reports no busy bits even while its motion and fade are still running.
  layer.fixed = true;
  EXPECT_EQ(layer.ComputeBusyMask(), 0);
}

TEST_F(LayerTest, SplineThroughTwoPointsIsAStraightLineAtSteadySpeed) {
  // The start is the layer's own position, the origin, so with one added point the path is a
  // straight line. At step k of 10 the layer is at x = 300 k / 10 and y = 400 k / 10.
  layer.ClearSpline(Which::Current);
  layer.AddSplinePoint(false, 300, 400, 3, 1, true, Which::Current);
  layer.StartSpline(1000, Which::Current);
  for (int step = 1; step < 10; ++step) {
    Frame(100);
    const float t = step / 10.0f;
    EXPECT_NEAR(cur().x, 300 * t, 1e-3) << step;
    EXPECT_NEAR(cur().y, 400 * t, 1e-3) << step;
    // The third spline argument is the horizontal scale, which goes linearly from 1 to 3: at t =
    // 0.5 it is 2.
    EXPECT_NEAR(cur().scaleH, 1 + 2 * t, 1e-4) << step;
  }
  // The tenth 100 ms step reaches the 1000 ms duration, so the layer lands exactly on the end
  // point and the spline stops.
  Frame(100);
  EXPECT_FLOAT_EQ(cur().x, 300);
  EXPECT_FALSE(cur().spline.running);
}

// Repeated points make zero-length segments. The layer must still move through finite positions
// and arrive at the last point.
TEST_F(LayerTest, SplineWithRepeatedPointsStaysFinite) {
  layer.ClearSpline(Which::Current);
  layer.AddSplinePoint(false, 0, 0, 1, 1, true, Which::Current);  // same as the start
  layer.AddSplinePoint(false, 100, 0, 1, 1, true, Which::Current);
  layer.AddSplinePoint(false, 100, 0, 1, 1, true, Which::Current);
  layer.AddSplinePoint(false, 100, 100, 1, 1, true, Which::Current);
  layer.StartSpline(400, Which::Current);
  for (int i = 0; i < 5; ++i) {
    // Five 90 ms steps add up to 450 ms, which passes the 400 ms duration, so the end is reached.
    Frame(90);
    EXPECT_TRUE(std::isfinite(cur().x) && std::isfinite(cur().y)) << i;
  }
  EXPECT_FLOAT_EQ(cur().x, 100);
  EXPECT_FLOAT_EQ(cur().y, 100);

  // Only one distinct point: the layer stays where it is.
  layer.ClearSpline(Which::Current);
  layer.AddSplinePoint(false, 100, 100, 1, 1, true, Which::Current);
  // The layer already sits at (100, 100), so the single point adds no distinct second point and
  // StartSpline does not run.
  layer.StartSpline(100, Which::Current);
  EXPECT_FALSE(cur().spline.running);
}

TEST_F(LayerTest, ColourFades) {
  // The RGB channels are set at once; only the alpha fades, from 0 up to 0xFF over 100 ms.
  layer.SetColor(0xFF204080, 100, Which::Current);
  EXPECT_EQ(cur().color, 0x00204080u);  // starts from transparent
  Frame(0);                             // the first update sets the start time
  Frame(50);
  EXPECT_EQ(cur().color, 0x7F204080u);  // 127.5 truncated
  // 2 is the colour-fade bit of the busy mask.
  EXPECT_EQ(layer.busyMask(), 2);
  Frame(50);
  EXPECT_EQ(cur().color, 0xFF204080u);

  layer.SetColor(0x80112233, 0, Which::Current);
  EXPECT_EQ(cur().color, 0xFF204080u);  // duration 0: at the next update
  Frame(0);
  EXPECT_EQ(cur().color, 0x80112233u);
}

TEST_F(LayerTest, ShakeStaysWithinItsPowerAndStops) {
  // A 100 ms shake with horizontal power 8 and vertical power 3; the offsets must stay within
  // ±power on each axis.
  layer.StartShake(100, 8, 3, Which::Current);
  bool moved = false;
  for (int i = 0; i < 9; ++i) {
    Frame(10);
    EXPECT_GE(cur().shake.offsetX, -8);
    EXPECT_LE(cur().shake.offsetX, 8);
    EXPECT_GE(cur().shake.offsetY, -3);
    EXPECT_LE(cur().shake.offsetY, 3);
    moved = moved || cur().shake.offsetX != 0;
  }
  EXPECT_TRUE(moved);
  // 90 ms have passed; 20 more carry the clock past the 100 ms duration, so the shake stops and
  // its offset returns to 0.
  Frame(20);
  EXPECT_FALSE(cur().shake.running);
  EXPECT_EQ(cur().shake.offsetX, 0);
}

TEST_F(LayerTest, CrossFadeOfZeroSwapsAndReleasesOnTheNextUpdate) {
  layer.ChangePicture("old.png");
  cur().shown = true;
  // With a duration of 0 the swap happens at once. The new picture becomes current and the old one
  // moves to Other, which the next update empties and gives back.
  layer.CrossFadeTo("new.png", 0);
  EXPECT_EQ(layer.PictureName(), "new.png");
  EXPECT_EQ(layer.state(Which::Other).name, "old.png");
  Frame(0);
  EXPECT_EQ(cur().color >> 24, 255u);
  EXPECT_TRUE(layer.state(Which::Other).name.empty());
}

TEST_F(LayerTest, AFadeOutWithDrawingDisabledLeavesTheDrawList) {
  // With drawing disabled, the layer is taken off the host's draw list exactly once, at the update
  // that completes the fade to alpha 0.
  cur().drawEnable = false;
  layer.FadeAlpha(0, 10, Which::Current);
  Frame(0);
  EXPECT_EQ(host.removed, 0);
  Frame(10);
  EXPECT_EQ(host.removed, 1);
}

// A layer whose picture has a mask of regions 3 and 5 side by side.
class ClickRegionTest : public LayerTest {
 protected:
  void SetUp() override {
    // 4 x 1 mask (8 bits): regions 3, 3, 5, 0.
    std::string bmp(54 + 1024 + 4, '\0');
    // Writes v little-endian at byte offset at, the byte order of BMP header fields.
    auto put32 = [&](int at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>(v >> (8 * i));
    };
    bmp[0] = 'B', bmp[1] = 'M';
    // Pixel data starts after the 54-byte header and the 1024-byte palette of 256 four-byte
    // entries. The single 4-pixel row needs no padding.
    put32(10, 54 + 1024);
    put32(18, 4);
    put32(22, 1);
    bmp[28] = 8;
    // Pixel values are region numbers: columns 0 and 1 are region 3, column 2 is region 5 and
    // column 3 is region 0.
    bmp[54 + 1024] = 3, bmp[55 + 1024] = 3, bmp[56 + 1024] = 5;
    dir.Write("pic_c.bmp", bmp);
    // One section per region. Each event name is followed by the command line it runs, and the
    // host records that line in ran. Region 3 has no CLICK action.
    dir.Write("pic_c.clk", "*3\n!MOUSE_ENTER\n@[Enter3]\n!MOUSE_LEAVE\n@[Leave3]\n}\n"
                           "*5\n!MOUSE_ENTER\n@[Enter5]\n!MOUSE_LEAVE\n@[Leave5]\n!CLICK\n@[Click5]\n}\n");
    // ChangePicture on pic.png is expected to find pic_c.bmp and pic_c.clk through this file
    // layer.
    files.ScanLooseFiles(dir.str());
    archive::SetFileLayer(&files);
    layer.ChangePicture("pic.png");  // no picture file: the default 32 x 32 size
    layer.clickMaskEnabled = true;
  }
  void TearDown() override { archive::SetFileLayer(nullptr); }
  // The picture spans -16..16; mask columns are 8 pixels wide.
  int Move(float x, bool press = false) {
    PointerState p;
    p.x = x;
    p.leftPressed = press;
    return layer.PointerInput(p);
  }
  serenade::testing::ScratchDir dir;
  archive::C_Archive files;
};

TEST_F(ClickRegionTest, EnterAndLeaveActions) {
  ASSERT_TRUE(cur().mask);
  // x −12 falls in column 0 (−16 to −8), which is region 3.
  Move(-12);
  EXPECT_EQ(layer.region(), 3);
  Move(2);  // straight from 3 to 5: enter 5, no leave of 3
  Move(12);  // to region 0: leave 5
  Move(40);  // outside: nothing more
  EXPECT_EQ(host.ran, (std::vector<std::string>{"@[Enter3]\n", "@[Enter5]\n", "@[Leave5]\n"}));
  // Outside the picture the region reads −1, not the mask's 0.
  EXPECT_EQ(layer.region(), -1);
}

TEST_F(ClickRegionTest, ClickRunsTheHookThenTheActions) {
  std::string gotFile, gotLabel;
  // The link holds a file and a label joined by '?'; the callback receives the two parts
  // separately.
  layer.links = {"room.evt?lbl_door"};
  // The hook flag receives the number of the region that was clicked.
  layer.hookFlagName = "T_REGION";
  layer.clickCallback = [&](std::string_view file, std::string_view label) {
    gotFile = file;
    gotLabel = label;
  };
  // x 2 falls in column 2 (0 to 8), region 5. A press there is taken and returns 1.
  EXPECT_EQ(Move(2, true), 1);
  EXPECT_EQ(host.flags["T_REGION"], 5);
  EXPECT_EQ(gotFile, "room.evt");
  EXPECT_EQ(gotLabel, "lbl_door");
  // The region's CLICK line is the last thing recorded, after the flag and the callback.
  EXPECT_EQ(host.ran.back(), "@[Click5]\n");
}

TEST_F(LayerTest, DraggingFollowsThePointerUntilRelease) {
  layer.ChangePicture("missing.png");  // the default 32 x 32 size
  layer.draggable = true;
  PointerState p;
  p.x = 5, p.y = 5, p.leftPressed = true;
  // A press at (5, 5), inside the 32 x 32 picture, starts the drag.
  EXPECT_EQ(layer.PointerInput(p), 1);
  EXPECT_TRUE(layer.dragging());
  p = PointerState();
  p.x = 205, p.y = -95;  // far outside the picture: still dragged
  layer.PointerInput(p);
  Frame(16);
  // The grab offset is kept. The pointer moved by (200, −100) from the press at (5, 5), so the
  // layer moves from (0, 0) to (200, −100).
  EXPECT_FLOAT_EQ(cur().x, 200);
  EXPECT_FLOAT_EQ(cur().y, -100);
  // Releasing ends the drag, so the later move to x 300 leaves the layer at 200.
  p.leftReleased = true;
  layer.PointerInput(p);
  Frame(16);
  EXPECT_FALSE(layer.dragging());
  p = PointerState();
  p.x = 300;
  layer.PointerInput(p);
  Frame(16);
  EXPECT_FLOAT_EQ(cur().x, 200);
}

// Layers are ordered by drawKey / 10 and keep their insertion order within each tens group. 5 has
// base 0 and comes first; 12 stays before 10 and 31 before 35.
TEST(LayerOrderTest, SortedStablyByTensOfTheDrawKey) {
  FakeHost host;
  std::vector<std::unique_ptr<C_BaseCharaLayer>> owned;
  std::vector<C_BaseLayer*> list;
  for (unsigned key : {31u, 12u, 35u, 10u, 5u}) {
    owned.push_back(std::make_unique<C_BaseCharaLayer>(host));
    owned.back()->drawKey = key;
    list.push_back(owned.back().get());
  }
  SortByDrawKey(list);
  std::vector<unsigned> keys;
  for (auto* l : list) keys.push_back(l->drawKey);
  // 12 and 10 share a base (1), as do 31 and 35 (3): their order is kept.
  EXPECT_EQ(keys, (std::vector<unsigned>{5, 12, 10, 31, 35}));
}

}  // namespace
}  // namespace serenade::render
