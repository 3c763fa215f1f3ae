// Solid character layers on the headless device: loading (with the flat
// fallback), the hit test, clicks against drags and the flags they set,
// cross-fades, deletion, the event holder and the Lua functions.
#include <gtest/gtest.h>

#include <cmath>
#include <lua.hpp>

#include "layers/fake_layer_host.h"
#include "render/render_support.h"
#include "solid/solid_scene.h"
#include "solid/solid_test_host.h"
#include "script/flag_store.h"
#include "script/lua_api.h"

namespace serenade::render {
namespace {

using testing::FakeLayerHost;
using testing::FakeSolidHost;
using testing::GridModelText;
using testing::PictureFolder;
using testing::SolidImage;
using testing::World;

// 64 x 96, opaque except the right quarter (x >= 48) and the top 12 rows.
gfx::Image BodyImage() {
  // Starts fully opaque in one colour, so the loop below alone decides which pixels are clear:
  // columns 48 to 63 and rows 0 to 11.
  gfx::Image img = SolidImage(64, 96, 200, 120, 90, 255);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 64; ++x)
      if (x >= 48 || y < 12) img.Pixel(x, y)[3] = 0;
  return img;
}

// An 8-bit mask, 4 x 4: the top half region 2, the bottom half region 1.
std::string MaskBmp() {
  // Width 4 at 8 bits is 4 bytes, already a multiple of four, so rows need no padding; the offset
  // is 14 file-header bytes, 40 info-header bytes and a 256-entry, 4-byte palette, 1078 in all.
  const int w = 4, h = 4, stride = 4;
  const int offset = 14 + 40 + 256 * 4;
  // 1078 + 16 pixel bytes = 1094, zero-filled, so every header field not written below and the
  // whole palette stay 0.
  std::string b(static_cast<std::size_t>(offset + stride * h), '\0');
  // Writes v little-endian, lowest byte first, as the BMP header fields are stored.
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  // The file-size field at byte 2 and the pixel-data offset at byte 10 must match the buffer, or a
  // reader could look for the pixels in the wrong place.
  put32(2, static_cast<std::uint32_t>(b.size()));
  put32(10, offset);
  // Info header size 40, then width and a positive height; a positive height means the rows are
  // stored bottom-up.
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  // One plane and 8 bits per pixel; compression at byte 30 stays 0 from the fill.
  b[26] = 1;
  b[28] = 8;
  // File row 0 is the bottom picture row, so rows 0 and 1 (the lower half) get region 1 and rows 2
  // and 3 get region 2, matching the mask comment above.
  for (int row = 0; row < h; ++row)  // bottom-up
    for (int x = 0; x < w; ++x) b[offset + row * stride + x] = static_cast<char>(row < 2 ? 1 : 2);
  return b;
}

// Each test gets a fresh host, scene, settings, scene state and picture folder, so nothing that
// one test records reaches the next.
class SolidLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT in SetUp ends the test at once when the shared headless device is absent, before any
    // layer is built on a null device.
    ASSERT_TRUE(World().device);
    host.scale = World().device->screenScale();
    host.drawingDevice = World().device.get();
    // Solid drawing is on by default; a test that wants it off must clear it before MakeLayer or
    // Load.
    settings.useSolid = true;
    // st01_a is the 64 x 96 body with clear areas and st01_b a 96 x 64 opaque picture; their
    // models are a 5 x 5 grid with return rates and a 3 x 3 grid without.
    folder.AddPng("st01_a.png", BodyImage());
    folder.AddPng("st01_b.png", SolidImage(96, 64, 10, 200, 30, 255));
    folder.AddRaw("st01_a.sldt", GridModelText(5, 5, "st01_a.png", 1.0f, -1.0f, true));
    folder.AddRaw("st01_b.sldt", GridModelText(3, 3, "st01_b.png", 1.0f, -1.0f, false));
  }
  // Page 2 by default, which is why the click tests expect T_CLICK_EVENT_PAGE_NO to be 2.
  std::unique_ptr<C_SolidCharaLayer> MakeLayer(int page = 2) {
    auto layer = std::make_unique<C_SolidCharaLayer>(host, scene, settings, sceneState, page);
    return layer;
  }
  // A loaded, clickable character with the standard click link.
  std::unique_ptr<C_SolidCharaLayer> Clickable(const char* model = "st01_a.sldt") {
    // Clickability is set after Load, because Load itself resets it from the start-up settings
    // (the first test expects false straight after loading).
    auto layer = MakeLayer();
    EXPECT_TRUE(layer->Load(model, "", 0, 0, nullptr));
    layer->characterClickable = true;
    // The lambda captures the fixture rather than the scene, so it reaches whatever scene is
    // current when it runs, including one reassigned later in a test.
    layer->clickCallback = [this](std::string_view f, std::string_view l) {
      scene.CallScene(f, l);
    };
    // One link, the one that ClickOutcomesByRegionLinksAndScene expects only region 1 to fire.
    layer->links = {"eventMacro.evt?*lbl_clickclick"};
    return layer;
  }
  static PointerState At(float x, float y, bool press = false, bool release = false) {
    PointerState p;
    p.x = x, p.y = y, p.leftPressed = press, p.leftReleased = release;
    return p;
  }
  // Moves the host clock 17 ms before each update, about one 60 Hz frame, so timed fades, forces
  // and drag checks see time pass.
  void Frame(C_SolidCharaLayer& layer) {
    host.now += 17;
    layer.FrameUpdate();
  }

  FakeLayerHost host;
  FakeSolidHost scene;
  SolidSettings settings;
  SolidSceneState sceneState;
  PictureFolder folder;
};

// Page 13 is passed so that the draw key shows the page taken mod 10.
TEST_F(SolidLayerTest, LoadsTheTextModelAndScalesTheMeshToThePicture) {
  auto layer = MakeLayer(13);
  EXPECT_TRUE(layer->Load("st01_a.sldt", "", 0, 0, nullptr));
  const SolidMesh& m = layer->mesh(Which::Current);
  // A 5 x 5 grid has 25 vertices and 4 x 4 cells of two triangles, 4 * 4 * 2 * 3 = 96 indices.
  EXPECT_EQ(m.vertexCount, 25);
  EXPECT_EQ(m.indexCount, 96);
  // The picture is 64 x 96, so both scales are half of the longer side: 96 / 2 = 48.
  EXPECT_FLOAT_EQ(m.meshScaleH, 48.0f);  // taller than wide: half the height
  EXPECT_FLOAT_EQ(m.meshScaleV, 48.0f);
  EXPECT_TRUE(layer->modelFound());
  EXPECT_EQ(layer->PictureName(), "st01_a.png");
  EXPECT_EQ(layer->characterNumber(), 1);
  EXPECT_TRUE(layer->fromCharacterName());
  // 13 mod 10 = 3, plus 10 x 100 = 1003.
  EXPECT_EQ(layer->drawKey, 3u + 10u * 100u);  // page mod 10 + 10 x base
  EXPECT_EQ(scene.joined, 1);
  EXPECT_EQ(layer->family, LayerFamily::Solid);
  // The start-up settings decide clickability on every load.
  EXPECT_FALSE(layer->characterClickable);
  EXPECT_FALSE(layer->clickSuppressed);
}

// No bg_tree.sldt is added, only the picture with the same stem, so Load must fail yet still show
// that picture.
TEST_F(SolidLayerTest, MissingModelFallsBackToTheFlatPicture) {
  folder.AddPng("bg_tree.png", SolidImage(80, 40, 1, 2, 3, 255));
  auto layer = MakeLayer();
  EXPECT_FALSE(layer->Load("bg_tree.sldt", "", 0, 0, nullptr));
  EXPECT_FALSE(layer->modelFound());
  EXPECT_EQ(layer->PictureName(), "bg_tree.png");
  const SolidMesh& m = layer->mesh(Which::Current);
  EXPECT_EQ(m.vertexCount, 4);
  // The picture is 80 x 40, wider than tall, so the flat quad's corner is at x 1 and y -40 / 80 =
  // -0.5, and the scale is half the width, 40.
  EXPECT_FLOAT_EQ(m.rest[0], 1.0f);
  EXPECT_FLOAT_EQ(m.rest[1], -0.5f);
  EXPECT_FLOAT_EQ(m.meshScaleH, 40.0f);
  // "bg_tree" has no stNN_ form, so no character number: 255.
  EXPECT_EQ(layer->characterNumber(), 255);
}

TEST_F(SolidLayerTest, BadModelIsRefusedAndDrawnFlat) {
  std::string text = GridModelText(3, 3, "st01_a.png", 1.0f, -1.0f, true);
  // Turns an index 4 into 40 in a 3 x 3 grid whose indices only run 0..8, so validation must
  // refuse the model.
  text.replace(text.find("0, 1, 4,"), 8, "0, 1, 40,");
  folder.AddRaw("broken.sldt", text);
  auto layer = MakeLayer();
  EXPECT_FALSE(layer->Load("broken.sldt", "", 0, 0, nullptr));
  EXPECT_EQ(layer->PictureName(), "st01_a.png");  // the model's picture, on a flat quad
  EXPECT_EQ(layer->mesh(Which::Current).vertexCount, 4);
  // The model's picture is 64 x 96, taller than wide, so the flat corner's x is 64 / 96 and its y
  // -1.
  EXPECT_FLOAT_EQ(layer->mesh(Which::Current).rest[0], 64.0f / 96.0f);
}

TEST_F(SolidLayerTest, OversizedLooseTextModelIsRefused) {
  std::string text = GridModelText(3, 3, "st01_a.png", 1.0f, -1.0f, true);
  // Pads the text to one byte over kMaxSolidTextBytes; this must be refused and drawn flat.
  text.append(kMaxSolidTextBytes + 1 - text.size(), ' ');
  folder.AddRaw("big.sldt", text);
  auto layer = MakeLayer();
  EXPECT_FALSE(layer->Load("big.sldt", "", 0, 0, nullptr));
  EXPECT_EQ(layer->mesh(Which::Current).vertexCount, 4);  // flat
  // Cut to exactly the limit, the same text loads on the same layer as the 3 x 3 grid: 9 vertices.
  text.resize(kMaxSolidTextBytes);
  folder.AddRaw("big.sldt", text);
  EXPECT_TRUE(layer->Load("big.sldt", "", 0, 0, nullptr));
  EXPECT_EQ(layer->mesh(Which::Current).vertexCount, 9);
}

// With solid drawing off, only size and picture are read, so a file with no mesh data at all still
// loads.
TEST_F(SolidLayerTest, ReducedFormWhenSolidDrawingIsOff) {
  settings.useSolid = false;
  folder.AddRaw("flat.sldt", "picWidth = 30;\npicHeight = 60;\npicFileName = \"st01_b.png\";\n");
  auto layer = MakeLayer();
  EXPECT_TRUE(layer->Load("flat.sldt", "", 0, 0, nullptr));
  const SolidMesh& m = layer->mesh(Which::Current);
  EXPECT_EQ(m.vertexCount, 4);
  // 30 x 60 is taller than wide: x is 30 / 60 and y -1.
  EXPECT_FLOAT_EQ(m.rest[0], 0.5f);  // 30 / 60
  EXPECT_FLOAT_EQ(m.rest[1], -1.0f);
  // Without solid drawing a push leaves the mesh rigid.
  layer->state(Which::Current).x += 30;
  Frame(*layer);
  EXPECT_FALSE(layer->mesh(Which::Current).Displaced());
}

// The binary model is written as a real file under the folder, so Load is given a full path
// instead of a name.
TEST_F(SolidLayerTest, BinaryModelReadFromItsPath) {
  const std::string path = folder.dir().Write(
      "models/body.sld", [] {
        const auto bytes = testing::BinaryModel(4, {0, 1, 2, 0, 2, 3}, "pic.png", 1.0f, true);
        return std::string(bytes.begin(), bytes.end());
      }());
  folder.AddPng("models/pic.png", SolidImage(16, 16, 9, 9, 9, 255));
  auto layer = MakeLayer();
  EXPECT_TRUE(layer->Load(path, "", 0, 0, nullptr));
  // The picture name in the model is read relative to the model's own folder, which gives the full
  // path under models/.
  EXPECT_EQ(layer->PictureName(), folder.dir().str() + "/models/pic.png");
  EXPECT_EQ(layer->mesh(Which::Current).vertexCount, 4);
  // A path with no file behind it makes Load return false.
  EXPECT_FALSE(MakeLayer()->Load(folder.dir().str() + "/models/none.sld", "", 0, 0, nullptr));
}

// Without a mask file, an opaque hit reports region 1 and a miss -1.
TEST_F(SolidLayerTest, HitTestFollowsTheMeshAndThePictureAlpha) {
  auto layer = MakeLayer();
  layer->Load("st01_a.sldt", "", 0, 0, nullptr);
  Frame(*layer);
  // The mesh spans +-48 pixels; the picture's right quarter and top rows
  // are transparent (v runs from the bottom of the box to its top).
  const struct {
    float x, y;
    int region;
  } cases[] = {{0, 0, 1}, {0, 44, 1}, {-44, 0, 1}, {40, 0, -1}, {0, -44, -1}, {100, 0, -1}, {0, 60, -1}};
  for (const auto& c : cases) EXPECT_EQ(layer->HitTest(c.x, c.y), c.region) << c.x << "," << c.y;
  // Moved and rotated, the test follows the world matrix.
  layer->state(Which::Current).x = 60;
  layer->state(Which::Current).y = -20;
  Frame(*layer);
  EXPECT_EQ(layer->HitTest(60, -20), 1);
  EXPECT_EQ(layer->HitTest(0, 0), -1);
  // A half turn puts the clear top rows at the bottom: -20 + 44 now misses and -20 - 44 hits.
  layer->state(Which::Current).roll = 3.14159265f;  // upside down: the clear rows are now at the bottom
  Frame(*layer);
  EXPECT_EQ(layer->HitTest(60, -20 + 44), -1);
  EXPECT_EQ(layer->HitTest(60, -20 - 44), 1);
}

TEST_F(SolidLayerTest, HitTestReportsMaskRegionsAndTheGrabPoint) {
  // The mask is found by the model name with "_c.bmp", with no explicit call.
  folder.AddRaw("st01_a_c.bmp", MaskBmp());
  auto layer = MakeLayer();
  layer->Load("st01_a.sldt", "", 0, 0, nullptr);
  Frame(*layer);
  // No grab point exists until a hit test has found one on the character.
  EXPECT_FALSE(layer->grabKnown());
  EXPECT_EQ(layer->HitTest(0, 20), 1);   // lower half
  EXPECT_TRUE(layer->grabKnown());
  EXPECT_EQ(layer->HitTest(0, -20), 2);  // upper half
  // Once the automatic shake runs, a hit inside the character reports 0 instead of a mask region.
  layer->mesh(Which::Current).SetAutoShake(500, 10, 0);
  EXPECT_EQ(layer->HitTest(0, -20), 0);  // no regions while the automatic shake runs
}

TEST_F(SolidLayerTest, AClickSetsTheFlagsAndCallsTheLink) {
  auto layer = Clickable();
  Frame(*layer);
  // A press on the character returns 1 and shows the hand cursor; the release then returns 2.
  EXPECT_EQ(layer->PointerInput(At(0, 10, true)), 1);
  EXPECT_GT(scene.handCursor, 0);
  Frame(*layer);
  EXPECT_EQ(layer->PointerInput(At(0, 10, false, true)), 2);
  // The flags carry the page (2 from MakeLayer), the region hit (1, with no mask) and 1 for a
  // click.
  EXPECT_EQ(scene.flags["T_CLICK_EVENT_PAGE_NO"], 2);
  EXPECT_EQ(scene.flags["T_CLICK_EVENT_CLICKMAP_NO"], 1);
  EXPECT_EQ(scene.flags["T_CLICK_EVENT_CLKorDRG"], 1);
  EXPECT_EQ(scene.calls, std::vector<std::string>{"eventMacro.evt?*lbl_clickclick"});
}

TEST_F(SolidLayerTest, ADragBendsTheMeshAndReportsMinusOne) {
  auto layer = Clickable();
  Frame(*layer);
  layer->PointerInput(At(0, 10, true));
  Frame(*layer);
  // From (0, 10) to (12, 14) is hypot(12, 4), about 12.6 pixels, well over the 2-pixel drag
  // threshold checked below.
  layer->PointerInput(At(12, 14));  // moved 12.6 pixels while held
  Frame(*layer);
  EXPECT_GT(layer->dragDistance(), 2.0f);
  EXPECT_TRUE(layer->mesh(Which::Current).Displaced());
  EXPECT_FLOAT_EQ(layer->state(Which::Current).x, 0.0f);  // the character stays: its mesh is pushed
  layer->PointerInput(At(12, 14, false, true));
  // A drag sets CLKorDRG to -1 instead of 1, but the link still runs once.
  EXPECT_EQ(scene.flags["T_CLICK_EVENT_CLKorDRG"], -1);
  EXPECT_EQ(scene.calls.size(), 1u);  // a drag that ends on the character still runs its link
}

// The pointer moves 6 pixels and then holds still for a whole frame; that still frame resets the
// drag distance to 0, so the release counts as a click.
TEST_F(SolidLayerTest, AReleaseAfterAStillFrameIsAClick) {
  auto layer = Clickable();
  Frame(*layer);
  layer->PointerInput(At(0, 10, true));
  Frame(*layer);
  layer->PointerInput(At(6, 10));
  Frame(*layer);
  layer->PointerInput(At(6, 10));
  Frame(*layer);
  EXPECT_EQ(layer->dragDistance(), 0.0f);
  layer->PointerInput(At(6, 10, false, true));
  EXPECT_EQ(scene.flags["T_CLICK_EVENT_CLKorDRG"], 1);
}

TEST_F(SolidLayerTest, APressRightAfterThePointerArrivesIsStillAClick) {
  auto layer = Clickable();
  // The pointer sits off the character first, then jumps 200 pixels and presses in one call; the
  // jump must not count as drag distance.
  layer->PointerInput(At(200, 0));
  Frame(*layer);
  layer->PointerInput(At(0, 10, true));  // arrived and pressed in one frame (scripted input)
  Frame(*layer);
  EXPECT_EQ(layer->dragDistance(), 0.0f);
  layer->PointerInput(At(0, 10, false, true));
  EXPECT_EQ(scene.flags["T_CLICK_EVENT_CLKorDRG"], 1);
}

// st01_c is an 8 x 8 part added for the composed picture.
TEST_F(SolidLayerTest, DifferencePartIsComposedOntoThePicture) {
  folder.AddPng("st01_c.png", SolidImage(8, 8, 0, 0, 255, 255));
  auto layer = MakeLayer();
  // Part "c" at (4, 20): the part ends at x 12 and y 28, inside the 64 x 96 body, so it is
  // composed and keyed by picture name and offsets.
  layer->Load("st01_a.sldt", "c", 4, 20, nullptr);  // "st01_a.png" with its last character replaced
  const PictureState& s = layer->state(Which::Current);
  EXPECT_EQ(layer->composedKey(), "st01_a.png,4,20");
  EXPECT_FALSE(s.fromFactory);  // a private composed texture
  ASSERT_TRUE(s.texture);
  EXPECT_EQ(s.imageWidth, 64);
  auto other = MakeLayer();
  // At x 60 the 8-pixel part would end at 68, past the 64-pixel width, so the factory's plain
  // picture is used instead.
  other->Load("st01_a.sldt", "st01_c.png", 60, 0, nullptr);  // does not fit: the plain picture
  EXPECT_TRUE(other->state(Which::Current).fromFactory);
}

// With followPointer the character's x follows the pointer and its mesh sways, but the move is not
// counted as a drag.
TEST_F(SolidLayerTest, FollowPointerCarriesTheCharacterAndItSways) {
  auto layer = Clickable();
  layer->followPointer = true;
  Frame(*layer);
  layer->PointerInput(At(0, 10, true));
  Frame(*layer);
  layer->PointerInput(At(30, 10));
  Frame(*layer);
  EXPECT_FLOAT_EQ(layer->state(Which::Current).x, 30.0f);
  EXPECT_TRUE(layer->mesh(Which::Current).Displaced());
  EXPECT_EQ(layer->dragDistance(), 0.0f);  // carrying is not a drag across the character
  // With Ctrl held, the 10-pixel move down takes 0.2 off scaleH instead of moving the character.
  scene.ctrl = true;  // Ctrl and a vertical move resize instead
  layer->PointerInput(At(30, 20));
  Frame(*layer);
  EXPECT_FLOAT_EQ(layer->state(Which::Current).scaleH, 1.0f - 0.2f);
}

// Each row sets clickability, suppression and the window-drag state, then presses and releases at
// y; 20 is the mask's lower half (region 1) and -20 its upper half (region 2).
TEST_F(SolidLayerTest, ClickOutcomesByRegionLinksAndScene) {
  folder.AddRaw("st01_a_c.bmp", MaskBmp());
  struct Case {
    const char* what;
    float y;
    bool suppressed, windowDragged, clickable;
    int release;
    bool clicked;
    std::size_t drops;
  };
  const Case cases[] = {
      {"region 1 click", 20, false, false, true, 2, true, 0},
      {"region 2 with one link: nothing", -20, false, false, true, 2, false, 0},
      {"suppressed: bit 2 toggled, no click", 20, true, false, true, 0, false, 0},
      {"window dropped on a named character", 20, false, true, true, 2, true, 1},
      {"not clickable", 20, false, false, false, 0, false, 0},
  };
  for (const Case& c : cases) {
    // A fresh scene for each case, so flags, calls and drops from the previous case are not
    // counted.
    scene = FakeSolidHost();
    auto layer = Clickable();
    layer->characterClickable = c.clickable;
    layer->clickSuppressed = c.suppressed;
    scene.windowDragged = c.windowDragged;
    Frame(*layer);
    layer->PointerInput(At(0, c.y, true));
    Frame(*layer);
    EXPECT_EQ(layer->PointerInput(At(0, c.y, false, true)), c.release) << c.what;
    EXPECT_EQ(scene.flags.count("T_CLICK_EVENT_CLICKMAP_NO"), c.clicked ? 1u : 0u) << c.what;
    EXPECT_EQ(scene.calls.size(), c.clicked ? 1u : 0u) << c.what;
    EXPECT_EQ(scene.drops.size(), c.drops) << c.what;
    // A window dropped on the character reports region 1 and calls DispDragEffect on the scene.
    if (c.drops) {
      EXPECT_EQ(scene.drops[0], 1);
      EXPECT_EQ(scene.called, std::vector<std::string>{"DispDragEffect"});
    }
  }
}

TEST_F(SolidLayerTest, ClickLockAndPressOffTheCharacter) {
  auto layer = Clickable();
  Frame(*layer);
  // With the click lock the press returns 0 and starts no drag, yet the release still runs the
  // link.
  scene.clickLock = true;
  EXPECT_EQ(layer->PointerInput(At(0, 10, true)), 0);
  EXPECT_TRUE(layer->dragDistance() == 0);
  layer->PointerInput(At(0, 10, false, true));
  EXPECT_EQ(scene.calls.size(), 1u);  // the lock only hides the press from the layers below
  scene.clickLock = false;
  // A press at (200, 0) misses the character: it returns 0, and the later move leaves the mesh at
  // rest.
  EXPECT_EQ(layer->PointerInput(At(200, 0, true)), 0);  // off the character: no drag starts
  layer->PointerInput(At(210, 0));
  Frame(*layer);
  EXPECT_FALSE(layer->mesh(Which::Current).Displaced());
}

TEST_F(SolidLayerTest, ScriptShakeWithTimeZeroActsOnceAndSettles) {
  auto layer = Clickable();
  Frame(*layer);
  // A force with time 0 acts for one frame only and is cleared after it.
  layer->mesh(Which::Current).AddForce(20, 0, 0, 0.5f, 0);
  Frame(*layer);
  EXPECT_TRUE(layer->mesh(Which::Current).Displaced());
  EXPECT_EQ(layer->mesh(Which::Current).force[0], 0.0f);
  // The vertices drawn moved too: an empty other picture (alpha 255 by
  // default) must not count as a cross-fade that freezes the mesh.
  EXPECT_NE(layer->mesh(Which::Current).vertices[0].x, layer->mesh(Which::Current).rest[0]);
  // 600 frames of 17 ms, about 10 seconds, must bring every displacement under 1e-3.
  for (int i = 0; i < 600; ++i) Frame(*layer);
  float worst = 0;
  for (float d : layer->mesh(Which::Current).displacement) worst = std::max(worst, std::fabs(d));
  EXPECT_LT(worst, 1e-3f);
  // With the player's shake setting off, the same force leaves every drawn x equal to its rest x,
  // rest[3 * i].
  scene.shake = false;  // the player's setting off: no sway at all
  layer->mesh(Which::Current).AddForce(20, 0, 0, 0.5f, 0);
  Frame(*layer);
  const SolidMesh& m = layer->mesh(Which::Current);
  for (std::size_t i = 0; i < m.vertices.size(); ++i) EXPECT_EQ(m.vertices[i].x, m.rest[3 * i]);
}

TEST_F(SolidLayerTest, ReloadCrossFadesAndCarriesTheAutomaticShake) {
  auto layer = Clickable();
  // An automatic shake is started before the reload, to check that Load carries it over.
  layer->mesh(Which::Current).SetAutoShake(800, 5, 0.5f);
  Frame(*layer);
  layer->Load("st01_b.sldt", "", 0, 0, nullptr);
  EXPECT_EQ(layer->PictureName(), "st01_b.png");
  EXPECT_TRUE(layer->mesh(Which::Current).autoShake);
  // The period is kept as 800 times 0.15915498, which is 1 / (2 * pi).
  EXPECT_FLOAT_EQ(layer->mesh(Which::Current).autoPeriod, 800 * 0.15915498f);
  EXPECT_EQ(layer->mesh(Which::Other).vertexCount, 25);  // the old picture stays for the fade
  // Current fades to alpha 255 over 100 ms; 50 ms later both alphas are partway and sum to 255.
  layer->SetColor(0xFFFFFFFF, 100, Which::Current);
  Frame(*layer);  // the fade starts
  host.now += 50;
  layer->FrameUpdate();
  const int cur = layer->state(Which::Current).color >> 24;
  const int other = layer->state(Which::Other).color >> 24;
  EXPECT_GT(cur, 0);
  EXPECT_EQ(cur + other, 255);
  // Only once the old picture is shown does the layer report a cross-fading mesh.
  layer->state(Which::Other).shown = true;
  EXPECT_TRUE(layer->CrossFadingMesh());
}

TEST_F(SolidLayerTest, DeleteFadesOutThenReleasesTheMesh) {
  auto layer = Clickable();
  Frame(*layer);
  // The character number is cleared at once; three frames are 51 ms, past the 34 passed to Delete,
  // after which the mesh is released, the host has removed the layer once and hits miss.
  layer->Delete(34);
  EXPECT_EQ(layer->characterNumber(), 255);
  Frame(*layer);
  Frame(*layer);
  Frame(*layer);
  EXPECT_FALSE(layer->mesh(Which::Current).loaded());
  EXPECT_EQ(host.removed, 1);
  EXPECT_EQ(layer->HitTest(0, 0), -1);
}

// Numbers come from an "st", digits, "_" pattern in the last path part; anything else gives 255.
TEST(SolidNames, CharacterNumbersAndCompanions) {
  const struct {
    const char* name;
    int number;
  } cases[] = {{"st01_a.sldt", 1}, {"chara/st12_b.sldt", 12}, {"stand.sldt", 255},
               {"st3x_.sldt", 255}, {"test/st07_x.sldt", 7}, {"st999_z.sldt", 255}, {"st_a.sldt", 255},
               // "st05_表b.sldt": the trail byte 0x5C of 表 is no folder separator.
               {"st05_\x95\x5C" "b.sldt", 5}};
  for (const auto& c : cases) {
    bool fromName = false;
    EXPECT_EQ(CharacterNumberFromName(c.name, &fromName), c.number) << c.name;
    // fromName is true for each parsed number and for st999_z, whose pattern is read even though
    // 255 is reported.
    EXPECT_EQ(fromName, c.number != 255 || std::string(c.name) == "st999_z.sldt") << c.name;
  }
  // CompanionName puts "_lN" before the extension; a dot in a folder name is not taken for one, so
  // "_l2" goes at the end.
  EXPECT_EQ(CompanionName("ev/ev01.sldt", 1), "ev/ev01_l1.sldt");
  EXPECT_EQ(CompanionName("ev.d/ev01", 2), "ev.d/ev01_l2");
}

TEST_F(SolidLayerTest, EventHolderLoadsCompanionsAndFadesTheMissing) {
  // ev01 has only companion _l1, so of the three sub-layers the third has no model.
  folder.AddRaw("ev01.sldt", GridModelText(3, 3, "st01_b.png", 1.0f, -1.0f, true));
  folder.AddRaw("ev01_l1.sldt", GridModelText(3, 3, "st01_a.png", 1.0f, -1.0f, true));
  C_SolidEventLayer holder(host, scene, settings, sceneState);
  // The third sub-layer, with no model, is not shown; 200 ms later, past the 100 given to Load,
  // its fade is done.
  EXPECT_TRUE(holder.Load("ev01.sldt", nullptr, 100));
  ASSERT_EQ(holder.subLayers().size(), 3u);
  EXPECT_TRUE(holder.shown);
  EXPECT_TRUE(holder.subShown[0] && holder.subShown[1]);
  EXPECT_FALSE(holder.subShown[2]);
  EXPECT_EQ(holder.subLayers()[1]->PictureName(), "st01_a.png");
  EXPECT_EQ(holder.subLayers()[1]->drawKey, holder.subLayers()[0]->drawKey);
  // Rest positions scale by the design width / 1280 (here exactly 1).
  EXPECT_FLOAT_EQ(holder.subLayers()[0]->mesh(Which::Current).rest[0], -1.0f);
  EXPECT_EQ(holder.FrameUpdate(), 2);  // sub-layer 2 fades out
  host.now += 200;
  EXPECT_EQ(holder.FrameUpdate(), 0);  // and is done, mesh or not
}

// The player's S_IsShake as every scene host reads it, and the start-up
// values of the characters.
TEST(SolidSettings, ShakeSettingAndStartUpValues) {
  // Only text "f" and number 0 among the cases turn the setting off; "t" and 1 leave it on.
  EXPECT_TRUE(ShakeSettingOn(nullptr));  // no store: on
  script::C_FlagStore store;
  EXPECT_TRUE(ShakeSettingOn(&store));  // absent: on
  struct Case {
    const char* text;  // nullptr: the number below
    double number;
    bool on;
  };
  const Case cases[] = {{"f", 0, false}, {"t", 0, true}, {nullptr, 0, false}, {nullptr, 1, true}, {"", 0, true}};
  // One store is reused, each case overwriting S_IsShake, switching between text and number.
  for (const Case& c : cases) {
    if (c.text) store.SetString(script::FlagKind::System, "S_IsShake", c.text);
    else store.SetNumber(script::FlagKind::System, "S_IsShake", c.number);
    EXPECT_EQ(ShakeSettingOn(&store), c.on) << (c.text ? c.text : std::to_string(c.number));
  }
  // windowSequenceBase comes from the "SolidChara" entry (30); an empty table gives 100.
  const SolidSettings s = MakeSolidSettings(true, true, false, {{"SolidChara", 30}, {"Button", 5}});
  EXPECT_TRUE(s.useSolid && s.initUseClickMap && !s.resetChangeFile);
  EXPECT_EQ(s.windowSequenceBase, 30u);
  EXPECT_EQ(MakeSolidSettings(false, false, true, {}).windowSequenceBase, 100u);
}

// --- Lua functions ---------------------------------------------------------------

class SolidLuaTest : public SolidLayerTest {
 protected:
  // The set is built on the fixture's host, scene and settings and hung on the stage before
  // binding, so the Lua functions reach it through the stage.
  void SetUp() override {
    SolidLayerTest::SetUp();
    set = std::make_unique<C_SolidCharaSet>(host, scene, settings);
    stage.solids = set.get();
    L = luaL_newstate();
    script::LuaApi api;
    solid::registerLuaFunctions(api);
    // The count guards against a registration being added or dropped unnoticed.
    EXPECT_EQ(api.size(), 31u);
    api.RegisterScriptFunctions(L);
    script::BindStageContext(L, &stage);
  }
  // The Lua state is closed before the members are destroyed, while set is still alive.
  void TearDown() override { lua_close(L); }
  // Runs a chunk and returns its first result as a number (or NaN).
  double Run(const char* chunk) {
    // On a load or run error the message is on the stack top: it is reported and popped so the
    // stack stays balanced.
    if (luaL_loadstring(L, chunk) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
      ADD_FAILURE() << lua_tostring(L, -1);
      lua_pop(L, 1);
      return NAN;
    }
    // A chunk that returns nothing leaves nil, which becomes NaN; calls whose result is unchecked
    // ignore it.
    const double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : NAN;
    lua_pop(L, 1);
    return v;
  }
  std::unique_ptr<C_SolidCharaSet> set;
  script::StageContext stage;
  lua_State* L = nullptr;
};

TEST_F(SolidLuaTest, PagesAreLoadedPlacedShakenAndClicked) {
  // Before ScInitSceneSolidChara there is no page array, so a set returns 0 and loads nothing.
  EXPECT_EQ(Run("return ScSetSolidChara(0, 'st01_a.sldt', 0, 0, 0, 0)"), 0);  // no array yet: nothing
  EXPECT_EQ(Run("return ScInitSceneSolidChara(2)"), 0);
  ASSERT_EQ(set->charas().size(), 2u);
  Run("ScSetSolidChara(1, 'st01_a.sldt', 40, -20, 0, 0)");
  C_SolidCharaLayer* layer = set->Page(1);
  EXPECT_EQ(layer->PictureName(), "st01_a.png");
  // Script positions are in design pixels and are stored times host.scale.
  EXPECT_FLOAT_EQ(layer->state(Which::Current).x, 40 * host.scale);
  EXPECT_FLOAT_EQ(layer->state(Which::Current).y, -20 * host.scale);
  EXPECT_EQ(layer->links, std::vector<std::string>{"eventMacro.evt?*lbl_clickclick"});
  Run("ScSetSoildClickableFlag(1)");
  EXPECT_TRUE(layer->characterClickable);
  Run("ScShakeSolidChara(1, 30, 0, 0, 0.5, 0)");
  EXPECT_EQ(layer->mesh(Which::Current).force[0], 30.0f);
  set->FrameUpdate();
  EXPECT_NE(set->DumpJson().find("\"displaced\":true"), std::string::npos);
  EXPECT_NE(set->DumpJson().find("\"model\":\"st01_a.sldt\""), std::string::npos);

  // 5 pixels below the centre at (40, -20) lands on the opaque body, so the press and release make
  // a click on page 1.
  const float x = 40 * host.scale, y = -20 * host.scale + 5;
  set->PointerInput(At(x, y, true));
  set->FrameUpdate();
  set->PointerInput(At(x, y, false, true));
  EXPECT_EQ(scene.calls, std::vector<std::string>{"eventMacro.evt?*lbl_clickclick"});
  EXPECT_EQ(scene.flags["T_CLICK_EVENT_PAGE_NO"], 1);

  Run("ScReScaleSolidChara(1, 2, 3)");
  // ScReScaleSolidChara(1, 2, 3) sets scaleV to 3 * scale.
  EXPECT_FLOAT_EQ(layer->state(Which::Current).scaleV, 3 * host.scale);
  Run("ScReSizeSolidChara(1, 128, 48)");
  // ScReSizeSolidChara asks for 128 pixels across a 64-pixel picture: scale / 64 * 128, twice the
  // scale.
  EXPECT_FLOAT_EQ(layer->state(Which::Current).scaleH, host.scale / 64 * 128);
  Run("ScSetMouseOperate(1)");
  EXPECT_TRUE(layer->followPointer);
  Run("ScSetAutoShakeParam(1, 1000, 50, 0)");
  EXPECT_TRUE(layer->mesh(Which::Current).autoShake);
  Run("ScResetAutoShakeParam(1)");
  EXPECT_FALSE(layer->mesh(Which::Current).autoShake);
  Run("ScChangeSolidChara(1, 'st01_b.sldt', 0)");
  EXPECT_EQ(layer->PictureName(), "st01_b.png");
  EXPECT_FLOAT_EQ(layer->state(Which::Current).x, 40 * host.scale);  // keeps its place
  Run("ScDelSolidChara(1, 0)");
  EXPECT_TRUE(layer->mesh(Which::Current).fadingOut);
  // Page 9 is outside the two-page array, so the call returns 0.
  EXPECT_EQ(Run("return ScPutSolidChara(9, 1, 2, 3)"), 0);  // a page outside the array
}

TEST_F(SolidLuaTest, MotionsEventsAndQueries) {
  Run("ScInitSceneSolidChara(1) ScSetSolidChara(0, 'st01_a.sldt', 0, 0, 0, 0)");
  // The absolute move to x 100 is in place after one update, times host.scale.
  Run("ScMoveSolidCharaReset(0) ScMoveSolidCharaAdd_ABS(0, 100, 0, 0, 1, 1, 0) ScMoveSolidCharaSet(0)");
  set->FrameUpdate();
  EXPECT_FLOAT_EQ(set->Page(0)->state(Which::Current).x, 100 * host.scale);
  Run("ScMoveSplineSolidCharaReset(0) ScMoveSplineSolidCharaAdd_ABS(0, 0, 40, 1, 1) ScMoveSplineSolidCharaSet(0, 0)");
  set->FrameUpdate();
  EXPECT_FLOAT_EQ(set->Page(0)->state(Which::Current).y, 40 * host.scale);

  folder.AddRaw("ev02.sldt", GridModelText(3, 3, "st01_b.png", 1.0f, -1.0f, true));
  Run("ScSetSolidEvent('ev02.sldt', 8, 0, 0, 0)");
  EXPECT_TRUE(set->event().shown);
  // Sub-layer 0 takes the event's x, 8 * scale.
  EXPECT_FLOAT_EQ(set->event().subLayers()[0]->state(Which::Current).x, 8 * host.scale);
  Run("ScShakeSolidEvent(5, 5, 0, 0.5, 0) ScSetAutoShakeParamEvent(100, 1, 0)");
  // ScShakeSolidEvent's second argument lands in force[1].
  EXPECT_EQ(set->event().subLayers()[0]->mesh(Which::Current).force[1], 5.0f);
  EXPECT_TRUE(set->event().subLayers()[0]->mesh(Which::Current).autoShake);
  Run("ScResetAutoShakeParamEvent() ScDelSolidEvent(0)");
  EXPECT_TRUE(set->event().subLayers()[0]->mesh(Which::Current).fadingOut);

  // The stack is cleared so the string returned by luaL_dostring is the only value; these two
  // event calls return their last argument.
  lua_settop(L, 0);
  luaL_dostring(L, "return ScChangeSolidEvent(1, 2, 'last')");
  EXPECT_STREQ(lua_tostring(L, -1), "last");
  EXPECT_EQ(Run("return ScReScaleSolidEvent(4, 5)"), 5);
  // Both queries come from the scene's window-drag state: 0 and -1 without a drag, 1, 3 and 7 with
  // one.
  EXPECT_EQ(Run("return ScCheckIsPartsDrag()"), 0);
  EXPECT_EQ(Run("return ScGetDragButtonNo()"), -1);
  scene.windowDragged = true;
  EXPECT_EQ(Run("return ScCheckIsPartsDrag()"), 1);
  EXPECT_EQ(Run("return ScGetDragButtonNo()"), 3);
  EXPECT_EQ(Run("return ScGetDragButtonContainWinNo()"), 7);

  // The page count is clamped: 100000 gives 64 pages and -3 gives none.
  Run("ScInitSceneSolidChara(100000)");  // a wild count is cut, not allocated
  EXPECT_EQ(set->charas().size(), 64u);
  Run("ScInitSceneSolidChara(-3)");
  EXPECT_TRUE(set->charas().empty());
}

}  // namespace
}  // namespace serenade::render
