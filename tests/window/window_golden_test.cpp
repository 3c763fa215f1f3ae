// Windows drawn for real: the message window's text picture half and fully
// typed (two colours, ruby), the name window, nine-slice frames, a selection
// window with its second line highlighted, a button grid, the exit question
// and the configuration page on the headless device. References live in tests/data/window; run with
// SERENADE_UPDATE_GOLDEN=1 to rewrite them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/file.h"
#include "platform/image_decode.h"
#include "layers/fake_layer_host.h"
#include "render/render_support.h"
#include "script/command_table.h"
#include "script/flag_store.h"
#include "support/trace_lines.h"
#include "window/check_button_layer.h"
#include "window/choices.h"
#include "window/dialogs.h"
#include "window/recording_services.h"
#include "window/select_grid.h"
#include "window/select_window.h"
#include "window/window_set.h"

namespace serenade::window {
namespace {

namespace gfx = platform::gfx;
using render::Which;

// Glyph edges may round differently with another FreeType build.
::testing::AssertionResult MatchesWindowGolden(const gfx::Image& actual, const std::string& name) {
  // The reference is the compile-time data directory plus window/<name>.png, so "nine_slice" is
  // read from .../window/nine_slice.png.
  const std::string path = std::string(SERENADE_TEST_DATA) + "/window/" + name + ".png";
  const char* update = std::getenv("SERENADE_UPDATE_GOLDEN");
  // Only the exact value "1" switches to rewriting; any other value, or an unset variable,
  // compares against the stored reference.
  if (update && std::string(update) == "1") {
    // Rewriting stores the actual picture and reports success, so a run with the variable set
    // checks nothing; an empty encoding counts as a failed write.
    const std::string png = gfx::EncodePng(actual);
    if (png.empty() || !platform::WriteWholeFile(path, png.data(), png.size()))
      return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess();
  }
  gfx::Image expected;
  // A reference that cannot be read or decoded fails the check instead of passing it.
  if (!testing::LoadPng(path, &expected)) return ::testing::AssertionFailure() << "no reference " << path;
  if (expected.width != actual.width || expected.height != actual.height)
    return ::testing::AssertionFailure() << name << ": size differs";
  // A pixel counts as differing when any one of its four channels, alpha included, is more than 8
  // away from the reference; smaller steps from rounded glyph edges are tolerated.
  std::size_t differing = 0;
  for (std::size_t i = 0; i < actual.rgba.size(); i += 4) {
    int d = 0;
    for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(actual.rgba[i + c] - expected.rgba[i + c]));
    if (d > 8) ++differing;
  }
  // Up to one percent of the pixels may differ. rgba.size() / 4 is the pixel count, so a 1280 by
  // 720 picture allows 9216 differing pixels, and one under 100 pixels allows none.
  if (differing <= actual.rgba.size() / 4 / 100) return ::testing::AssertionSuccess();
  // On failure the actual picture is written to the scratch directory as <name>.actual.png so it
  // can be compared by eye; the result of that write is ignored.
  std::filesystem::create_directories(SERENADE_TEST_SCRATCH);
  const std::string dump = std::string(SERENADE_TEST_SCRATCH) + "/" + name + ".actual.png";
  const std::string png = gfx::EncodePng(actual);
  platform::WriteWholeFile(dump, png.data(), png.size());
  return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ; actual in " << dump;
}

// A text picture over an opaque background, so the reference can be looked at.
gfx::Image OnBackground(const gfx::Image& text) {
  gfx::Image out = testing::SolidImage(text.width, text.height, 40, 44, 70, 255);
  // Each colour channel gets a straight alpha blend, (text * a + bg * (255 - a)) / 255, while the
  // output alpha stays 255. For example, a = 128 with text 255 over background 40 gives (32640 +
  // 5080) / 255 = 147.
  for (std::size_t i = 0; i < text.rgba.size(); i += 4) {
    const int a = text.rgba[i + 3];
    for (int c = 0; c < 3; ++c) out.rgba[i + c] = static_cast<std::uint8_t>((text.rgba[i + c] * a + out.rgba[i + c] * (255 - a)) / 255);
  }
  return out;
}

// A 48 x 48 frame: red corners, green edges, a translucent blue centre.
gfx::Image FramePicture() {
  // The translucent blue fill (alpha 200) survives only in the middle. The 12-pixel bands are
  // painted over, and those 12 pixels match the left, top, right and bottom values in the .tip.lua
  // files written in SetUp.
  gfx::Image img = testing::SolidImage(48, 48, 40, 60, 160, 200);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      // A pixel is a corner when both its column and its row fall in a 12-pixel band, and an edge
      // when only one of them does.
      const bool edgeX = x < 12 || x >= 36, edgeY = y < 12 || y >= 36;
      std::uint8_t* p = img.Pixel(x, y);
      if (edgeX && edgeY) p[0] = 220, p[1] = 40, p[2] = 40, p[3] = 255;
      else if (edgeX || edgeY) p[0] = 40, p[1] = 200, p[2] = 60, p[3] = 255;
    }
  return img;
}

// A five-frame button strip of 5 x 40 by 16: grey (inactive), blue, light
// blue (hovered), dark blue (pressed), yellow (clicked), each with a darker
// one-pixel border.
gfx::Image ButtonStrip() {
  static const std::uint8_t kColors[5][3] = {
      {120, 120, 120}, {40, 90, 200}, {110, 170, 250}, {20, 40, 110}, {240, 200, 40}};
  gfx::Image img = testing::SolidImage(200, 16, 0, 0, 0, 255);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 200; ++x) {
      // f is the frame index from 0 to 4 and fx is the column inside that frame; for example x =
      // 85 gives f = 2 and fx = 5.
      const int f = x / 40, fx = x % 40;
      const bool border = fx == 0 || fx == 39 || y == 0 || y == 15;
      std::uint8_t* p = img.Pixel(x, y);
      // Border pixels take half of each channel of their frame's colour, so the blue frame (40,
      // 90, 200) gets a (20, 45, 100) border.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(border ? kColors[f][c] / 2 : kColors[f][c]);
    }
  return img;
}

// A four-frame check strip of 4 x 25 by 25: grey (inactive), white, light
// yellow (hovered), and a red mark drawn over the frame while checked.
gfx::Image CheckStrip() {
  static const std::uint8_t kColors[4][3] = {{120, 120, 120}, {235, 235, 235}, {250, 240, 170}, {210, 30, 50}};
  // The base is transparent black, so pixels that are neither border nor mark stay see-through.
  gfx::Image img = testing::SolidImage(100, 25, 0, 0, 0, 0);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 100; ++x) {
      const int f = x / 25, fx = x % 25;
      const bool border = fx == 0 || fx == 24 || y == 0 || y == 24;
      // Frames 0 to 2 are filled completely. Frame 3 fills only the 11 by 11 square from 7 to 17,
      // leaving it transparent around the mark.
      const bool mark = f < 3 || (fx > 6 && fx < 18 && y > 6 && y < 18);
      if (!mark && !border) continue;
      std::uint8_t* p = img.Pixel(x, y);
      // Borders are grey 60 in every frame, whatever the frame's colour.
      for (int c = 0; c < 3; ++c) p[c] = border ? 60 : kColors[f][c];
      p[3] = 255;
    }
  return img;
}

// What the configuration page shows: fixed settings, nothing recorded.
class FixedSettings : public SettingsPageHost {
 public:
  // Only these two flags read as on; every other flag reads as off.
  bool GetFlag(Flag f) override { return f == Flag::UseSampleMessage || f == Flag::SkipOnlyAlready; }
  void SetFlag(Flag, bool) override {}
  // Each number except the transparent rate is 25 times one more than its enum value, so the first
  // three give 25, 50 and 75. Because the setters do nothing, the page always reads back the same
  // values.
  double GetNumber(Number n) override { return n == Number::MessageTransparentRate ? 0.8 : 25.0 * (1 + static_cast<int>(n)); }
  void SetNumber(Number, double) override {}
  double GetVoiceVolume(int) override { return 100; }
  void SetVoiceVolume(int, double) override {}
  bool Windowed() override { return true; }
  void SetWindowed(bool) override {}
  bool FullScreenPermitted() override { return true; }
  void StoreSettings() override {}
};

class WindowGolden : public ::testing::Test {
 protected:
  // SetUp registers the pictures, a frame definition and the flags that every test relies on,
  // before any command runs.
  void SetUp() override {
    // The shared test world must hold a drawing device; an ASSERT here stops the test before any
    // window is built.
    ASSERT_TRUE(testing::World().device);
    folder_.AddPng("mes_win_h.png", FramePicture());
    // A definition sits beside its picture as <picture>.tip.lua. plain.png gets none, which is why
    // NineSliceFrame expects it not to be sliced.
    folder_.AddRaw("mes_win_h.tip.lua", "width = 48 height = 48 left = 12 top = 12 right = 12 bottom = 12\n");
    folder_.AddPng("plain.png", FramePicture());
    folder_.AddPng("gridbtn.png", ButtonStrip());
    // The built-in dialogs' and pages' pictures.
    folder_.AddPng("win_h.png", FramePicture());
    folder_.AddRaw("win_h.tip.lua", "width = 48 height = 48 left = 12 top = 12 right = 12 bottom = 12\n");
    folder_.AddPng("winBtn00.png", ButtonStrip());
    folder_.AddPng("bg_2dconf.png", testing::SolidImage(64, 32, 90, 70, 120, 230));
    folder_.AddPng("messConfWin.png", FramePicture());
    folder_.AddPng("checkBtn2.png", CheckStrip());
    folder_.AddPng("slide_switch3.png", testing::SolidImage(12, 24, 250, 200, 60, 255));
    // The scale and the device come from the shared world, so layer geometry and drawing agree
    // with the device's screen scale.
    host_.scale = testing::World().device->screenScale();
    host_.drawingDevice = testing::World().device.get();
    stage_.flags = &flags_;
    stage_.windows = &windows_;
    // Message window number 0 and name window number 1. The message test reads the name's text
    // picture from MES page 1.
    flags_.SetNumber("T_MesWinNo", 0);
    flags_.SetNumber("T_NameWinNo", 1);
    // Commands must be in the table before Run looks them up.
    registerCommands(table_);
  }
  void Run(const std::string& line) {
    // The first token of the split line names the command, which is looked up in the table and
    // called with the remaining arguments.
    const script::CommandTokens tokens = script::SplitCommandLine(line);
    script::CommandArgs args(tokens, script::ValueContext{&flags_, nullptr}, &stage_);
    (*table_.Find(tokens[0]))(args);
  }
  // Advances the host clock by ms and hands the windows the same step and the new total. The run
  // state is 3 both now and before. Dialogs get an empty input ahead of the window update.
  void Frame(int ms = 17) {
    host_.now += static_cast<std::uint32_t>(ms);
    WindowFrame f;
    f.frameMs = ms;
    f.totalMs = host_.now;
    f.runState = 3;
    f.previousRunState = 3;
    windows_.dialogs().DialogFrame(DialogInput{});
    windows_.Update(f, nullptr);
  }
  // Draws the windows first, then the multi-window set, then the dialog set on top, and reads back
  // the back buffer as the picture to compare.
  gfx::Image DrawScreen() {
    render::C_GraphicsDevice* gd = testing::World().device.get();
    EXPECT_TRUE(gd->BeginFrame());
    gd->SetRenderStates(render::RenderMode::Mode2D);
    gd->SetProjection(false, false);
    gd->Clear(gfx::kClearTarget | gfx::kClearDepth, 0xFF303848);
    windows_.Draw();
    windows_.dialogs().DrawMultiSet();
    windows_.dialogs().DrawDialogSet();
    gd->EndFrame();
    return gd->device().ReadPixels(gd->device().backBuffer());
  }

  // Members are built in declaration order, so host_, services_ and stage_ already exist when
  // windows_ takes them in its initialiser.
  testing::PictureFolder folder_;
  script::C_FlagStore flags_;
  script::StageContext stage_;
  testing::FakeLayerHost host_;
  testing::RecordingServices services_;
  C_SceneWindows windows_{host_, services_, stage_};
  script::CommandTable table_;
};

TEST_F(WindowGolden, MessageWithNameColoursAndRuby) {
  // Page 0 is the 1000 by 200 message window 20 from the bottom; page 1 is the small window that
  // the name is drawn in.
  Run("@[SetWindow type=\"MES\" page=\"0\" file=\"mes_win_h.png\" width=\"1000\" height=\"200\" bottom=\"20\"]");
  Run("@[SetTextArea type=\"MES\" page=\"0\" left=\"20\" top=\"16\" right=\"980\" bottom=\"184\"]");
  // ruby="1" gives page 0 room for readings above the text; the name window on page 1 is set up
  // without it.
  Run("@[SetFont type=\"MES\" page=\"0\" size=\"28\" ruby=\"1\"]");
  Run("@[SetFontSpeed type=\"MES\" page=\"0\" speed=\"30\"]");
  Run("@[SetWindow type=\"MES\" page=\"1\" file=\"mes_win_h.png\" width=\"240\" height=\"56\" left=\"140\" "
      "bottom=\"230\"]");
  Run("@[SetTextArea type=\"MES\" page=\"1\" left=\"12\" top=\"10\" right=\"228\" bottom=\"50\"]");
  Run("@[SetFont type=\"MES\" page=\"1\" size=\"28\"]");
  Run("@[DrawWindow type=\"MES\" page=\"0\"]");
  Run("@[OpenWindow type=\"MES\" page=\"0\"]");
  // The name is written into MES page 1, whose text picture is checked against "name" further on.
  windows_.DrawName("\x83\x6e\x83\x8b\x83\x4a");  // ハルカ
  // Markup in the text: <RB'reading'>base<RB> puts a reading above its base, <n> breaks the line,
  // and <C#80c0ff> colours the second line.
  const std::string text = std::string("\x8f\x74\x82\xcc") +                 // 春の
                           "<RB'\x82\xb3\x82\xad\x82\xe7'>\x8d\xf7<RB>" +      // 桜 (さくら)
                           "\x82\xaa\x8d\xe7\x82\xa2\x82\xbd\x81\x42<n>" +     // が咲いた。
                           "<C#80c0ff>\x93\xf1\x8d\x73\x96\xda\x82\xcd\x90\xc2\x82\xa2"
                           "\x95\xb6\x8e\x9a\x82\xc5\x82\xb7\x81\x42";          // 二行目は青い文字です。
  windows_.SetWindowText("MES", 0, text, false);
  // Frames run until the typist's index passes half the stored text's size, or becomes negative,
  // so the text is caught partly typed.
  C_WindowLayer* mes = windows_.FindWindow("MES", 0);
  while (mes->typist().index >= 0 && mes->typist().index < static_cast<int>(mes->text().size()) / 2) Frame();
  EXPECT_TRUE(mes->IsTyping());
  EXPECT_TRUE(MatchesWindowGolden(OnBackground(mes->textImage()), "message_half"));
  EXPECT_TRUE(MatchesWindowGolden(DrawScreen(), "message_screen_half"));
  // ShowAllMessages completes the typing, and one frame lets the window draw the whole text.
  windows_.ShowAllMessages();
  Frame();
  EXPECT_FALSE(mes->IsTyping());
  EXPECT_TRUE(MatchesWindowGolden(OnBackground(mes->textImage()), "message_full"));
  EXPECT_TRUE(MatchesWindowGolden(OnBackground(windows_.FindWindow("MES", 1)->textImage()), "name"));
  EXPECT_TRUE(MatchesWindowGolden(DrawScreen(), "message_screen_full"));
}

TEST_F(WindowGolden, NineSliceFrame) {
  // A negative pos_x moves page 0 left. Page 1 uses plain.png, which has no definition, so it is
  // drawn without slicing.
  Run("@[SetWindow type=\"PLN\" page=\"0\" file=\"mes_win_h.png\" width=\"1000\" height=\"500\" pos_x=\"-60\"]");
  Run("@[SetWindow type=\"PLN\" page=\"1\" file=\"plain.png\" width=\"200\" height=\"200\" pos_x=\"500\" "
      "pos_y=\"200\"]");
  Run("@[OpenWindow type=\"PLN\" page=\"0\"]");
  Run("@[OpenWindow type=\"PLN\" page=\"1\"]");
  Frame();
  const C_WindowLayer* w = windows_.FindWindow("PLN", 0);
  // Page 0 is sliced because mes_win_h.png has a .tip.lua definition; page 1 is not.
  ASSERT_TRUE(w->frameSliced());
  EXPECT_FALSE(windows_.FindWindow("PLN", 1)->frameSliced());
  // 54 vertices are nine quads of six vertices, that is two triangles per quad.
  ASSERT_EQ(w->frameVertices().size(), 54u);
  // The expected corner combines pos_x -60 with half of the 1000 by 500 size, both multiplied by
  // the scale. The first vertex sits 12 scaled pixels inside it, less half a pixel, at u = 12 / 48
  // = 0.25.
  const float scale = host_.scale;
  // The centre quad comes first: from (left + 12 s, top + 12 s), u = 12 / 48.
  const float left = 160 - 60 * scale - 500 * scale, top = 90 - 250 * scale;
  EXPECT_FLOAT_EQ(w->frameVertices()[0].x, left + 12 * scale - 0.5f);
  EXPECT_FLOAT_EQ(w->frameVertices()[0].y, top + 12 * scale - 0.5f);
  EXPECT_FLOAT_EQ(w->frameVertices()[0].u, 0.25f);
  EXPECT_TRUE(MatchesWindowGolden(DrawScreen(), "nine_slice"));
}

TEST_F(WindowGolden, MissingFrameDefinitionGivesDefaults) {
  folder_.AddPng("other_win_h.png", FramePicture());
  // other_win_h.png has no .tip.lua beside it, so the defaults apply. They scale with the
  // argument: left is 24 at scale 1.0 and 48 at scale 2.0.
  const FrameDefinition def = ReadFrameDefinition("other_win_h.png", 2.0f);
  EXPECT_FLOAT_EQ(def.width, 128);
  EXPECT_FLOAT_EQ(def.left, 48);
  // A single value that is not a number makes the whole definition fall back, so left reads 24
  // rather than anything taken from the file.
  folder_.AddRaw("half_win_h.tip.lua", "width = 48 height = 48 left = 'x'\n");
  EXPECT_FLOAT_EQ(ReadFrameDefinition("half_win_h.png", 1.0f).left, 24) << "one value not a number: all defaults";
  // The definition written in SetUp is read as given, so left is 12.
  EXPECT_FLOAT_EQ(ReadFrameDefinition("mes_win_h.png", 1.0f).left, 12);
}

TEST_F(WindowGolden, AFrameDefinitionRunsInTheSafeSetAndItsFailureIsTraced) {
  // The marker lives one directory above the picture folder, outside the pictures themselves.
  const std::string marker = folder_.dir().str() + "/../marker.txt";
  { std::ofstream(marker) << "untouched"; }
  // Every value in this definition is valid, but it also calls os.remove on the marker, which
  // makes the whole file fail.
  folder_.AddRaw("evil_win_h.tip.lua", "width = 48 height = 48 left = 1 top = 1 right = 1 bottom = 1\n"
                                       "os.remove('" + marker + "')\n");
  // TraceLines collects the trace output that is written while it lives.
  testing::TraceLines trace;
  // Because the file fails, left is the default 24, not the 1 the file sets.
  EXPECT_FLOAT_EQ(ReadFrameDefinition("evil_win_h.png", 1.0f).left, 24) << "a failed file gives the defaults";
  // Exactly one trace line mentions both the failed file and the unavailable os.remove.
  EXPECT_EQ(trace.With({"evil_win_h.tip.lua failed", "os.remove is not available"}).size(), 1u);
  // The marker still reads "untouched", so the removal never happened.
  std::ifstream in(marker);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "untouched");
}

TEST_F(WindowGolden, SelectionWithTheSecondLineHighlighted) {
  Run("@[SetWindow type=\"SEL\" page=\"0\" file=\"mes_win_h.png\" width=\"800\" height=\"360\"]");
  Run("@[SetTextArea type=\"SEL\" page=\"0\" left=\"60\" top=\"60\" right=\"740\" bottom=\"320\"]");
  Run("@[SetFont type=\"SEL\" page=\"0\" size=\"56\"]");
  // marginH puts 24 pixels between the lines of the 56-pixel font.
  Run("@[SetFontMargin type=\"SEL\" page=\"0\" marginW=\"0\" marginH=\"24\"]");
  Run("@[SetFontSpeed type=\"SEL\" page=\"0\" speed=\"0\"]");
  // Each choice pairs its text with a label in a.evt to jump to.
  Run("@[SelectAdd text=\"\x8d\xb6\x82\xcc\x93\xb9\" file=\"a.evt\" label=\"*left\"]");   // 左の道
  Run("@[SelectAdd text=\"\x89\x45\x82\xcc\x93\xb9\" file=\"a.evt\" label=\"*right\"]");  // 右の道
  Run("@[SelectAdd text=\"\x96\xdf\x82\xe9\" file=\"a.evt\" label=\"*back\"]");              // 戻る
  // CommitSelect places the added choices into SEL page 0, and SelectActive then lets that window
  // take input.
  Run("@[CommitSelect page=\"0\"]");
  Run("@[OpenWindow type=\"SEL\" page=\"0\"]");
  Run("@[SelectActive type=\"SEL\" page=\"0\"]");
  Frame();
  auto* sel = dynamic_cast<C_SelWindowLayer*>(windows_.FindWindow("SEL", 0));
  ASSERT_TRUE(sel);
  float x = 0, y = 0;
  // Rows are counted from zero, so row 1 is the second line. The pointer is moved to that row's
  // centre, and the following frame shows the hover.
  sel->RowCentre(1, &x, &y);
  render::PointerState over;
  over.x = x;
  over.y = y;
  windows_.HandleInput(over);
  Frame();
  ASSERT_EQ(sel->hovered(), 1);
  EXPECT_TRUE(MatchesWindowGolden(DrawScreen(), "select_second_line"));
}

TEST_F(WindowGolden, ButtonGrid) {
  Run("@[SetWindow type=\"SELBTN\" page=\"0\" file=\"mes_win_h.png\" width=\"1000\" height=\"420\"]");
  // The buttons are laid out 3 per row and 2 rows deep, 40 pixels from the window's top-left, with
  // spaces of 30 and 40 between them.
  Run("@[SetSelButtonlayout type=\"SELBTN\" page=\"0\" margin_left=\"40\" margin_top=\"40\" row_count=\"3\" "
      "line_count=\"2\" row_space=\"30\" line_space=\"40\"]");
  Run("@[SetSelButtonParts type=\"SELBTN\" page=\"0\" file=\"gridbtn.png\" width=\"280\" height=\"150\"]");
  Run("@[SetTextArea type=\"SELBTN\" page=\"0\" left=\"20\" top=\"45\" right=\"260\" bottom=\"110\"]");
  Run("@[SetFont type=\"SELBTN\" page=\"0\" size=\"56\"]");
  Run("@[SetFontSpeed type=\"SELBTN\" page=\"0\" speed=\"0\"]");
  // Seven items whose text is their number from 1 to 7, and whose info_no runs from 0 to 6.
  for (int i = 0; i < 7; ++i)
    Run("@[AddSelectButtonsItem type=\"SELBTN\" page=\"0\" text=\"<C>" + std::to_string(i + 1) +
        "\" file=\"a.evt\" label=\"*item\" info_no=\"" + std::to_string(i) + "\"]");
  Run("@[OpenWindow type=\"SELBTN\" page=\"0\"]");
  Run("@[SelectActive type=\"SELBTN\" page=\"0\"]");
  auto* grid = dynamic_cast<C_SelGridLayer*>(windows_.FindWindow("SELBTN", 0));
  ASSERT_TRUE(grid);
  // Items count from zero, so this greys the third item.
  grid->SetItemActive(2, false);  // grey text, the inactive frame
  Frame();
  float x = 0, y = 0;
  // The pointer is moved to the centre of item 4, the fifth item, and the frame after the input
  // shows its hovered picture.
  grid->ItemCentre(4, &x, &y);
  render::PointerState over;
  over.x = x;
  over.y = y;
  windows_.HandleInput(over);  // item 4 hovered
  Frame();
  // The grid must report ready before its picture is compared.
  ASSERT_TRUE(grid->ready());
  EXPECT_TRUE(MatchesWindowGolden(DrawScreen(), "button_grid"));
}

// The built-in exit question over a message window: the frame, the question
// and the two captions on their buttons.
TEST_F(WindowGolden, ExitQuestion) {
  Run("@[SetWindow type=\"MES\" page=\"0\" file=\"mes_win_h.png\" width=\"1000\" height=\"200\" bottom=\"20\"]");
  Run("@[OpenWindow type=\"MES\" page=\"0\"]");
  // The exit question opens over the message window with an empty first argument and kExitPlain.
  ASSERT_TRUE(windows_.dialogs().OpenExitQuestion({}, kExitPlain));
  // Six frames let the dialog appear before its picture is taken.
  for (int i = 0; i < 6; ++i) Frame();
  const C_DialogSet* d = windows_.dialogs().dialogSet();
  ASSERT_TRUE(d->Shown());
  ASSERT_EQ(d->mode(), DialogMode::Exit);
  EXPECT_TRUE(MatchesWindowGolden(DrawScreen(), "exit_question"));
}

// The configuration page as the settings give it: the sample message, the
// checks of windowed, skip-only-read and the sample switched on, the four
// slides at 25, 50, 75 and 80.
TEST_F(WindowGolden, ConfigurationPage) {
  // The settings object is local, so the host is detached again at the end of the test.
  FixedSettings settings;
  windows_.dialogs().SetSettingsHost(&settings);
  ASSERT_TRUE(windows_.dialogs().OpenConfigScreen(0));
  // ShowAllMessages lets the page's sample message show fully typed.
  windows_.ShowAllMessages();
  for (int i = 0; i < 6; ++i) Frame();
  C_MultiWindowSet* m = windows_.dialogs().multiSet();
  ASSERT_EQ(m->screen(), kScreenConfig);
  // The page holds nine check pages; the second of them is expected to be checked by the fixed
  // settings.
  ASSERT_EQ(m->Pages("_CHECK").size(), 9u);
  EXPECT_TRUE(static_cast<C_CheckButtonLayer*>(m->Pages("_CHECK")[1])->checked());
  EXPECT_TRUE(MatchesWindowGolden(DrawScreen(), "configuration_page"));
  windows_.dialogs().SetSettingsHost(nullptr);
}

}  // namespace
}  // namespace serenade::window
