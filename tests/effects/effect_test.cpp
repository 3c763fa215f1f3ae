// Screen effects without a device: rain streaks placed, moved and reused
// at a fixed seed, the three rain levels, fog sheets scrolling and
// wrapping, fading in and out through the layer's alpha, the place in the
// open-window list, "Quake" over the scene's groups, the do-nothing Lua
// functions and the record a game save keeps.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>

#include "audio/audio_fixtures.h"
#include "effects/effect_record.h"
#include "effects/scene_effects.h"
#include "layers/fake_layer_host.h"
#include "picture/scene_pictures.h"
#include "script/command_table.h"
#include "script/flag_store.h"
#include "script/lua_api.h"
#include "solid/solid_test_host.h"
#include "support/scratch_dir.h"
#include "window/recording_services.h"
#include "window/window_set.h"

namespace serenade::render {
namespace {

namespace gfx = platform::gfx;

constexpr float kPi = 3.14159265f;

// A layer host whose random numbers are the classic generator at a seed,
// after any values a test queues, and whose draw list is the windows'.
class SceneHost : public testing::FakeLayerHost {
 public:
  int Random() override {
    if (!queued.empty()) {
      const int v = queued.front();
      queued.pop_front();
      return v;
    }
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) & 0x7FFF);
  }
  void RemoveFromDrawList(C_BaseCharaLayer* layer) override {
    ++removed;
    if (windows) windows->RemoveFromOpenList(layer);
  }
  std::deque<int> queued;
  std::uint32_t seed = 1;
  window::C_SceneWindows* windows = nullptr;
};

// A scene: windows, standing characters, pictures and the effect layer,
// with the stage context that holds them and the effects' commands.
class EffectScene : public ::testing::Test {
 protected:
  EffectScene() {
    stage.flags = &flags;
    host.windows = &windows;
    stage.windows = &windows;
    solids.Init(2);
    stage.solids = &solids;
    stage.pictures = &pictures;
    stage.effect = effect.get();
    effects::registerCommands(table);
  }
  ~EffectScene() override { effect.reset(); }

  void Run(const std::string& line) {
    const script::CommandTokens tokens = script::SplitCommandLine(line);
    ASSERT_FALSE(tokens.empty());
    const script::CommandHandler* handler = table.Find(tokens[0]);
    ASSERT_TRUE(handler) << tokens[0];
    script::CommandArgs args(tokens, script::ValueContext{&flags, nullptr}, &stage);
    (*handler)(args);
  }
  void Frame(std::uint32_t ms = 17) {
    host.now += ms;
    effect->FrameUpdate();
  }
  bool InOpenList(const C_BaseCharaLayer* layer) const {
    const auto& open = windows.openList();
    return std::find(open.begin(), open.end(), layer) != open.end();
  }
  const EffectParticle& Streak(int j) const { return effect->particles()[static_cast<std::size_t>(j)]; }
  const gfx::Vertex* Corners(int j) const { return &effect->vertices()[static_cast<std::size_t>(j) * 6]; }

  SceneHost host;
  testing::FakeSolidHost solidHost;
  testing::RecordingServices services;
  script::C_FlagStore flags;
  script::StageContext stage;
  window::C_SceneWindows windows{host, services, stage};
  SolidSettings solidSettings;
  C_SolidCharaSet solids{host, solidHost, solidSettings};
  C_ScenePictures pictures{host, &solids, stage};
  std::unique_ptr<C_2DFXLayer> effect = std::make_unique<C_2DFXLayer>(host);
  script::CommandTable table;
};

// The first streaks with queued random values: where each starts, how it
// moves, when it waits and starts again, and where waiting ones are parked.
TEST_F(EffectScene, RainStreaksStartInTurnMoveAndAreReused) {
  Run("@[Set2DEffect type=\"RAIN\" angle_base=\"0\" angle_variate=\"0\"]");
  ASSERT_EQ(effect->kind(), EffectKind::Rain);
  ASSERT_EQ(effect->count(), 200);
  EXPECT_EQ(effect->pictureName(), "cell_rain.png");

  Frame();  // 17 ms: streak 1 (due at 30 ms) still waits
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(Corners(1)[i].x, -9999.9f);
    EXPECT_FLOAT_EQ(Corners(1)[i].y, -9999.9f);
    EXPECT_EQ(Corners(1)[i].color, 0xFFFFFFFFu);
  }
  // Streak 1 starts in the next frame and draws, in order: x, y, height,
  // the two speeds (no angle draw: the variation is 0).
  host.queued = {16384, 19661, 16384, 0, 16384};  // 0.5, 0.6, 0.5, 0, 0.5
  Frame();
  const float w = 1280, h = 720;
  const float x = w / 2 + (0.5f * 1.4f * w - 0.7f * w) - (w / 2) * std::cos(kPi / 2);
  const float y = h / 2 + (19661 / 32768.0f * 1.4f * w - 0.7f * w) - (w / 2) * std::sin(kPi / 2);
  EXPECT_NEAR(Streak(1).x, x, 0.01);
  EXPECT_NEAR(Streak(1).y, y, 0.01);
  EXPECT_FLOAT_EQ(Streak(1).width, 4);
  EXPECT_FLOAT_EQ(Streak(1).height, 2.5f * 128);
  EXPECT_FLOAT_EQ(Streak(1).angle, 0);
  EXPECT_NEAR(Streak(1).velocityX, 0, 1e-5);
  EXPECT_NEAR(Streak(1).velocityY, 12, 1e-5);
  // Quad corners: vertex 0 at the bottom right with (u, v) = (0, 0),
  // vertex 4 at the top left with (1, 1).
  EXPECT_NEAR(Corners(1)[0].x, x + 2, 0.01);
  EXPECT_NEAR(Corners(1)[0].y, y + 160, 0.01);
  EXPECT_NEAR(Corners(1)[4].x, x - 2, 0.01);
  EXPECT_NEAR(Corners(1)[4].y, y - 160, 0.01);
  EXPECT_EQ(Corners(1)[0].u, 0);
  EXPECT_EQ(Corners(1)[4].v, 1);
  EXPECT_EQ(Corners(1)[0].color, 0xFFFFFFFFu) << "white, and the effect came in at once";

  // Each frame the streak falls by the frame factor times its speed.
  for (int f = 1; f <= 3; ++f) {
    Frame();
    EXPECT_NEAR(Streak(1).y, y + 12.0f * f, 0.01) << "frame " << f;
    EXPECT_NEAR(Corners(1)[0].y, y + 12.0f * f + 160, 0.01);
  }
  // After 500 ms of running it waits 30 ms and starts again elsewhere.
  int frames = 0;
  while (Streak(1).timer >= 0 && frames < 40) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 27) << "it started at 4 ms and runs until past 500 ms";
  EXPECT_EQ(Streak(1).timer, -30);
  Frame();  // -13 ms: still waiting
  host.queued = {0, 0, 0, 0, 0};
  Frame();
  EXPECT_NEAR(Streak(1).x, w / 2 - 0.7f * w, 0.01) << "a new start with new random values";
}

// Two runs at one seed give the same rain; every streak that has started
// keeps to the sizes, speeds and angles the design allows.
TEST_F(EffectScene, RainAtAFixedSeedRepeatsAndStaysInItsBounds) {
  auto run = [&](std::uint32_t seed) {
    host.seed = seed;
    Run("@[Set2DEffect type=\"RAIN\" level=\"3\" angle_base=\"10\" angle_variate=\"5\"]");
    for (int f = 0; f < 40; ++f) Frame();
    return effect->vertices();
  };
  const auto first = run(7);
  const auto again = run(7);
  const auto other = run(8);
  ASSERT_EQ(first.size(), 6000u);
  EXPECT_EQ(0, std::memcmp(first.data(), again.data(), first.size() * sizeof(gfx::Vertex)));
  EXPECT_NE(0, std::memcmp(first.data(), other.data(), first.size() * sizeof(gfx::Vertex)));

  int started = 0;
  for (const EffectParticle& p : effect->particles()) {
    if (p.width == 0) continue;  // never started yet
    ++started;
    EXPECT_FLOAT_EQ(p.width, 4);
    EXPECT_GE(p.height, 128);
    EXPECT_LE(p.height, 512);
    EXPECT_GE(p.angle, 5 * 0.017453289f - 1e-6f);
    EXPECT_LE(p.angle, 15 * 0.017453289f + 1e-6f);
    // Each component has its own random factor between 10 and 14.
    const float speed = std::hypot(p.velocityX, p.velocityY);
    EXPECT_GE(speed, 10 - 1e-3f);
    EXPECT_LE(speed, 14 + 1e-3f);
  }
  EXPECT_GT(started, 600) << "1 ms apart: most streaks run after 40 frames";
}

struct LevelCase {
  int level;
  int count;
  int spacing;
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << "level " << c.level; }
class RainLevels : public EffectScene, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(RainLevels, LevelChoosesCountAndSpacing) {
  Run("@[Set2DEffect type=\"RAIN\" level=\"" + std::to_string(GetParam().level) + "\"]");
  EXPECT_EQ(effect->count(), GetParam().count);
  EXPECT_EQ(effect->vertices().size(), static_cast<std::size_t>(GetParam().count) * 6);
  EXPECT_EQ(Streak(3).timer, -3 * GetParam().spacing);
  EXPECT_FLOAT_EQ(effect->Record().level, static_cast<float>(GetParam().level));
}

INSTANTIATE_TEST_SUITE_P(Levels, RainLevels,
                         ::testing::Values(LevelCase{-2, 200, 30}, LevelCase{0, 200, 30}, LevelCase{1, 200, 30},
                                           LevelCase{2, 500, 10}, LevelCase{3, 1000, 1}, LevelCase{7, 1000, 1}));

TEST_F(EffectScene, FogSheetsScrollAndWrap) {
  Run("@[Set2DEffect type=\"FOG\" speed_rate=\"100\" angle=\"90\" color_LT=\"FF102030\" color_RT=\"80405060\" "
      "color_LD=\"40708090\" color_RD=\"20A0B0C0\"]");
  ASSERT_EQ(effect->kind(), EffectKind::Fog);
  EXPECT_EQ(effect->pictureName(), "cell_clouds.png");
  ASSERT_EQ(effect->count(), 2);
  const EffectParticle& a = effect->particles()[0];
  const EffectParticle& b = effect->particles()[1];
  EXPECT_FLOAT_EQ(a.width, 1280);
  EXPECT_FLOAT_EQ(a.height, 720);
  EXPECT_NEAR(a.velocityY, 0.1f, 1e-6);
  EXPECT_NEAR(b.velocityY, -0.09f, 1e-6);
  EXPECT_NEAR(b.velocityX, a.velocityX * 0.9f, 1e-9);
  const std::vector<gfx::Vertex> start = effect->vertices();
  // The second sheet is mirrored, 1.25 times larger and a quarter on.
  EXPECT_FLOAT_EQ(start[6].u, 0.8f);
  EXPECT_FLOAT_EQ(start[7].u, 0.0f);
  EXPECT_FLOAT_EQ(start[8].v, 1.25f);

  for (int f = 0; f < 10; ++f) Frame();
  const std::vector<gfx::Vertex>& v = effect->vertices();
  EXPECT_NEAR(v[0].v - start[0].v, 1.0f, 1e-4);
  EXPECT_NEAR(v[6].v - start[6].v, -0.9f, 1e-4);
  // Corner colours: left-down, right-down, left-top, right-down, right-top,
  // left-top, each alpha scaled by the layer's (255 here).
  const std::uint32_t want[6] = {0x40708090, 0x20A0B0C0, 0xFF102030, 0x20A0B0C0, 0x80405060, 0xFF102030};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i].color, want[i]) << i;

  // Left on for a long time, the coordinates come back near 0 by whole
  // units (which wrap addressing draws the same) and keep their shape.
  for (int f = 0; f < 2000; ++f) Frame();
  for (int i = 0; i < 12; ++i) {
    EXPECT_LE(std::fabs(v[i].v), 66.0f) << i;
    const float shape = v[i].v - v[i < 6 ? 0 : 6].v;
    const float startShape = start[i].v - start[i < 6 ? 0 : 6].v;
    EXPECT_NEAR(shape, startShape, 1e-3) << i;
    const float travelled = 2010 * (i < 6 ? 0.1f : -0.09f);
    const float offset = v[i].v - (start[i].v + travelled);
    EXPECT_NEAR(offset, std::round(offset), 2e-2) << "moved by the speed, less whole units";
  }
}

TEST_F(EffectScene, FadesInAndOutAndLeavesTheListAtTheEnd) {
  Run("@[Set2DEffect type=\"RAIN\" time=\"200\" color=\"80FFFFFF\"]");
  EXPECT_TRUE(InOpenList(effect.get()));
  Frame();  // the fade starts
  Frame(100);
  EXPECT_NEAR(effect->alpha(), 127, 2);
  Frame(100);
  EXPECT_EQ(effect->alpha(), 255);
  const std::uint32_t startedDuringTheFade = Corners(1)[0].color;
  // A streak starting now takes colour 1 with its alpha scaled by the
  // layer's (0x80 of 255); the ones that started during the fade keep
  // the fainter colour they started with.
  int next = 0;
  while (Streak(next).width != 0 || Streak(next).timer >= 0) ++next;
  while (Streak(next).width == 0) Frame();
  EXPECT_EQ(Corners(next)[0].color, 0x80FFFFFFu);
  EXPECT_EQ(startedDuringTheFade, 0x3FFFFFFFu) << "started at alpha 127: 127 / 255 x 0x80";

  Run("@[Stop2DEffect time=\"300\"]");
  Frame();
  Frame(150);
  EXPECT_NEAR(effect->alpha(), 127, 2);
  EXPECT_EQ(effect->kind(), EffectKind::Rain);
  Frame(150);
  EXPECT_EQ(effect->kind(), EffectKind::None);
  EXPECT_EQ(effect->count(), 0);
  EXPECT_FALSE(InOpenList(effect.get()));

  // Stopped with no time, the effect ends at the next frame.
  Run("@[Set2DEffect type=\"FOG\"]");
  Frame();
  Run("@[Stop2DEffect]");
  Frame();
  EXPECT_EQ(effect->kind(), EffectKind::None);
  EXPECT_FALSE(InOpenList(effect.get()));
}

TEST_F(EffectScene, TheDrawingGroupPlacesTheLayerInTheOpenWindowList) {
  Run("@[Set2DEffect type=\"RAIN\"]");
  EXPECT_EQ(effect->drawKey, 8999u) << "the default group 900, less one";
  Run("@[Set2DEffect type=\"RAIN\" seq_id=\"100\"]");
  EXPECT_EQ(effect->drawKey, 999u);
  Run("@[Set2DEffect type=\"RAIN\" seq_id=\"0\"]");
  EXPECT_EQ(effect->drawKey, 4294967295u) << "above every window";
  window::C_WindowLayer* mes = windows.DeclareWindow("MES", 0, "", 100, 100, 0, 0, false, false, -1);
  ASSERT_TRUE(mes);
  windows.MoveToEnd(mes);
  ASSERT_EQ(windows.openList().back(), effect.get());
  effect->sequenceBase = 3;
  Run("@[Set2DEffect type=\"FOG\"]");
  EXPECT_EQ(effect->drawKey, 29u);
  EXPECT_EQ(windows.openList().front(), effect.get()) << "group 2 sorts before the message window";
  EXPECT_EQ(std::count(windows.openList().begin(), windows.openList().end(), effect.get()), 1);
  Run("@[Set2DEffect type=\"RAIN\" seq_id=\"429496730\"]");
  EXPECT_EQ(effect->drawKey, 3u) << "10 x group wraps in 32 bits instead of overflowing";
}

TEST_F(EffectScene, AttributesThatShareAStoreTakeTheLaterOne) {
  Run("@[Set2DEffect type=\"FOG\" angle_base=\"90\" speed_rate=\"5\"]");
  EXPECT_FLOAT_EQ(effect->Record().firstParameter, 5);
  Run("@[Set2DEffect type=\"FOG\" speed_rate=\"5\" angle_base=\"90\"]");
  EXPECT_NEAR(effect->Record().firstParameter, 90 * 0.017453289f, 1e-6);
  Run("@[Set2DEffect type=\"RAIN\" angle=\"10\" angle_variate=\"20\"]");
  EXPECT_NEAR(effect->Record().secondParameter, 20 * 0.017453289f, 1e-6);
  Run("@[Set2DEffect type=\"RAIN\" color_LT=\"FF00FF00\" color=\"FFFF0000\"]");
  EXPECT_EQ(effect->colors()[0], 0xFFFF0000u);
}

TEST_F(EffectScene, UnknownTypesAndBadFilesLeaveTheEffectAlone) {
  testing::ScratchDir dir;
  testing::TraceCapture trace(dir.path() / "trace.txt");
  Run("@[Set2DEffect type=\"rain\"]");
  EXPECT_EQ(effect->kind(), EffectKind::None);
  EXPECT_FALSE(InOpenList(effect.get()));
  Run("@[Set2DEffect type=\"FOG\" file=\"m\"]");
  EXPECT_EQ(effect->pictureName(), "cell_clouds.png") << "a one-byte name means the default clouds";
  Run("@[Set2DEffect type=\"FOG\" file=\"" + std::string(251, 'f') + ".png\"]");
  EXPECT_EQ(effect->pictureName(), "cell_clouds.png") << "255 bytes are refused";
  EXPECT_NE(trace.Text().find("a fog picture name of 255 bytes is refused (at most 254)"), std::string::npos)
      << trace.Text();
  Run("@[Set2DEffect type=\"FOG\" file=\"" + std::string(250, 'f') + ".png\"]");
  EXPECT_EQ(effect->pictureName().size(), 254u) << "254 bytes are taken";
}

TEST_F(EffectScene, QuakeShakesEveryGroupButThoseLeftOut) {
  pictures.SetBackground("bg.png", 1280, 720, 0, 0, 0, 0);
  pictures.LoadPlain(0, "plain.png", 0xFFFFFFFF, 0);
  window::C_WindowLayer* mes = windows.DeclareWindow("MES", 0, "", 100, 100, 0, 0, false, false, -1);
  window::C_WindowLayer* btn = windows.DeclareWindow("BTN", 1, "", 100, 100, 0, 0, false, false, -1);
  ASSERT_TRUE(pictures.background() && pictures.Plain(0, false) && mes && btn);
  Run("@[Quake time=\"100\" rangeH=\"8\" rangeV=\"2\" rem=\"BG\" rem=\"MES\" rem=\"NOTHING\"]");
  auto shake = [](const C_BaseLayer* l) { return l->state(Which::Current).shake; };
  EXPECT_FALSE(shake(pictures.background()).running);
  EXPECT_FALSE(shake(mes).running);
  EXPECT_TRUE(shake(btn).running);
  EXPECT_TRUE(shake(pictures.Plain(0, false)->layer.get()).running);
  for (auto& chara : solids.charas()) EXPECT_TRUE(shake(chara.get()).running);

  // While it runs, every update draws new offsets within the powers; at
  // the end the offsets are 0 again.
  C_BaseCharaLayer* plain = pictures.Plain(0, false)->layer.get();
  for (int f = 0; f < 5; ++f) {
    host.now += 17;
    plain->FrameUpdate();
    const auto s = shake(plain);
    EXPECT_TRUE(s.running);
    EXPECT_GE(s.offsetX, -8);
    EXPECT_LE(s.offsetX, 6);
    EXPECT_EQ(static_cast<int>(s.offsetX) % 2, 0);
    EXPECT_GE(s.offsetY, -2);
    EXPECT_LE(s.offsetY, 0);
  }
  host.now += 40;  // 108 ms after the first update
  plain->FrameUpdate();
  EXPECT_FALSE(shake(plain).running);
  EXPECT_EQ(shake(plain).offsetX, 0);

  // No attributes: every group, for 0 ms with powers 4; over at the next update.
  Run("@[Quake]");
  EXPECT_TRUE(shake(pictures.background()).running);
  EXPECT_EQ(shake(mes).powerH, 4);
  host.now += 17;
  plain->FrameUpdate();
  EXPECT_FALSE(shake(plain).running);
}

TEST(EffectLua, MagicEyeFunctionsHandBackTheirLastArgument) {
  script::LuaApi api;
  effects::registerLuaFunctions(api);
  lua_State* L = luaL_newstate();
  api.RegisterScriptFunctions(L);
  ASSERT_EQ(luaL_dostring(L, "return ScToggleMagicEye(1, 'last'), ScSetMagicEyeEnable(), ScSetMagicEyeState(3)"), 0);
  EXPECT_STREQ(lua_tostring(L, -3), "last");
  EXPECT_TRUE(lua_isnil(L, -2));
  EXPECT_EQ(lua_tonumber(L, -1), 3);
  lua_close(L);
}

TEST_F(EffectScene, TheRecordStartsTheSameEffectAgain) {
  EXPECT_FALSE(effects::CaptureEffect(stage).active);
  EXPECT_EQ(effects::CaptureEffect(stage).kind, -1);
  Run("@[Set2DEffect type=\"FOG\" file=\"mist.png\" speed_rate=\"30\" angle=\"45\" seq_id=\"120\" "
      "color_RD=\"40FFFFFF\"]");
  const EffectRecord saved = effects::CaptureEffect(stage);
  EXPECT_TRUE(saved.active);
  EXPECT_EQ(saved.kind, 2);
  EXPECT_EQ(saved.picture, "mist.png");
  EXPECT_EQ(saved.drawKey, 1199u);

  // A new scene: the record brings the fog back, fading in over 100 ms,
  // in its drawing group.
  effect = std::make_unique<C_2DFXLayer>(host);
  stage.effect = effect.get();
  effects::RestoreEffect(stage, saved);
  EXPECT_EQ(effect->kind(), EffectKind::Fog);
  EXPECT_EQ(effect->pictureName(), "mist.png");
  EXPECT_EQ(effect->drawKey, 1199u);
  EXPECT_TRUE(InOpenList(effect.get()));
  const EffectRecord again = effect->Record();
  EXPECT_FLOAT_EQ(again.firstParameter, saved.firstParameter);
  EXPECT_FLOAT_EQ(again.secondParameter, saved.secondParameter);
  EXPECT_EQ(again.colors, saved.colors);
  Frame();
  Frame(50);
  EXPECT_NEAR(effect->alpha(), 127, 3);

  // An inactive record changes nothing.
  EffectRecord none;
  effects::RestoreEffect(stage, none);
  EXPECT_EQ(effect->kind(), EffectKind::Fog);
}

// The record's value lines as a game save writes them, read back into a
// fresh scene: the same fog in the same drawing group.
TEST_F(EffectScene, TheRecordsLinesBringTheEffectBackInItsGroup) {
  // No effect: the record's empty form, with the layer's drawing group.
  EXPECT_EQ(effects::WriteEffectRecord(effects::CaptureEffect(stage)),
            (std::vector<std::string>{"-1", "0.000000", "0", "-1", "-1", "-1", "-1", "0.000000", "0.000000",
                                      "0.000000", "0.000000", "0.000000", "0.000000", "0.000000", "0.000000", "",
                                      "900", "0"}));

  Run("@[Set2DEffect type=\"FOG\" file=\"mist.png\" speed_rate=\"30\" angle=\"45\" seq_id=\"120\" "
      "color_LT=\"80FF0000\" color_RD=\"40FFFFFF\"]");
  const std::vector<std::string> lines = effects::WriteEffectRecord(effects::CaptureEffect(stage));
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[0], "2");
  EXPECT_EQ(lines[1], "30.000000");
  EXPECT_EQ(lines[2], "2");
  EXPECT_EQ(lines[3], "-2130771968") << "0x80FF0000 as a signed 32-bit value";
  EXPECT_EQ(lines[6], "1090519039");
  EXPECT_EQ(lines[8], "0.785398");
  EXPECT_EQ(lines[15], "mist.png");
  EXPECT_EQ(lines[16], "120") << "the group the effect was started in, not the key / 10";
  EXPECT_EQ(lines[17], "1");

  const std::vector<std::string_view> views(lines.begin(), lines.end());
  EffectRecord read;
  std::string error;
  ASSERT_TRUE(effects::ReadEffectRecord(views, &read, &error)) << error;
  effect = std::make_unique<C_2DFXLayer>(host);
  stage.effect = effect.get();
  effects::RestoreEffect(stage, read);
  EXPECT_EQ(effect->kind(), EffectKind::Fog);
  EXPECT_EQ(effect->pictureName(), "mist.png");
  EXPECT_EQ(effect->drawKey, 1199u);
  EXPECT_EQ(effect->colors()[0], 0x80FF0000u);
  EXPECT_EQ(effect->colors()[3], 0x40FFFFFFu);
  // Saved again, the lines are the same: a second load does not move it.
  EXPECT_EQ(effects::WriteEffectRecord(effects::CaptureEffect(stage)), lines);

  // Group 0 (the largest key) comes back as itself.
  Run("@[Set2DEffect type=\"RAIN\" seq_id=\"0\"]");
  const std::vector<std::string> top = effects::WriteEffectRecord(effects::CaptureEffect(stage));
  EXPECT_EQ(top[16], "0");
  ASSERT_TRUE(effects::ReadEffectRecord(std::vector<std::string_view>(top.begin(), top.end()), &read));
  EXPECT_EQ(read.drawKey, 4294967295u);
  EXPECT_EQ(read.kind, 0);
  EXPECT_FLOAT_EQ(read.level, 1);
}

// Lines the writer never makes are refused whole, naming the line, and the
// record is left as it was.
TEST(EffectRecordLines, DamagedLinesAreRefused) {
  EffectRecord rain;
  rain.kind = 0;
  rain.count = 200;
  rain.spacingOrSpeed = 30;
  rain.level = 1;
  rain.picture = "cell_rain.png";
  rain.drawKey = C_2DFXLayer::DrawKeyFor(900);
  rain.active = true;
  const std::vector<std::string> good = effects::WriteEffectRecord(rain);
  struct Case {
    const char* what;
    std::size_t line;  // from 0; 18 drops the last line
    std::string text;
  };
  const Case cases[] = {
      {"a line short", 18, ""},
      {"kind 1", 0, "1"},
      {"kind 3", 0, "3"},
      {"a word for a number", 1, "fast"},
      {"a number with more after it", 1, "30.0 ms"},
      {"infinity", 8, "inf"},
      {"a number too large for a float", 9, "1e39"},
      {"an integer too large", 2, "2147483648"},
      {"a colour that is no integer", 4, "ffffffff"},
      {"a picture of 255 bytes", 15, std::string(255, 'p')},
      {"a negative group", 16, "-1"},
      {"active 2", 17, "2"},
      {"an empty active flag", 17, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = good;
    if (c.line == 18) {
      lines.pop_back();
    } else {
      lines[c.line] = c.text;
    }
    EffectRecord record;
    record.picture = "untouched";
    std::string error;
    EXPECT_FALSE(effects::ReadEffectRecord(std::vector<std::string_view>(lines.begin(), lines.end()), &record,
                                           &error))
        << c.what;
    EXPECT_EQ(record.picture, "untouched") << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  EffectRecord record;
  ASSERT_TRUE(effects::ReadEffectRecord(std::vector<std::string_view>(good.begin(), good.end()), &record));
  EXPECT_EQ(record.drawKey, 8999u);
  EXPECT_EQ(record.picture, "cell_rain.png");
}

// A rain level outside what a rain start reads (a save file may hold any
// float) restarts as the nearest level.
TEST_F(EffectScene, ARestoredRainLevelOfAnySizeStartsTheNearestLevel) {
  const struct {
    float level;
    int count;
  } cases[] = {{-1e30f, 200}, {1.5f, 200}, {2.9f, 500}, {7, 1000}, {3e38f, 1000}};
  for (const auto& c : cases) {
    EffectRecord record;
    record.kind = 0;
    record.active = true;
    record.level = c.level;
    record.drawKey = C_2DFXLayer::DrawKeyFor(900);
    effects::RestoreEffect(stage, record);
    EXPECT_EQ(effect->count(), c.count) << c.level;
  }
}

}  // namespace
}  // namespace serenade::render
