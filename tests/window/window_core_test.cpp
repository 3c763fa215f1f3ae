// The window table without a device: declaration and placement through the
// commands, pages, draw order, the open-window list, opening and closing,
// binding, text hand-over, and the Lua functions.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "layers/fake_layer_host.h"
#include "script/command_table.h"
#include "script/flag_store.h"
#include "script/lua_api.h"
#include "window/message_history.h"
#include "window/recording_services.h"
#include "window/text_layout.h"
#include "window/window_layer.h"
#include "window/window_set.h"

namespace serenade::window {
namespace {

using render::Which;
using testing::RecordingServices;

const std::string A = "\x82\xa0";  // あ

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp points the stage context at the fixture's flag store, window set and history before
    // any command runs, because command handlers and the Lua bindings reach those objects through
    // the stage. Turning history adding on is what lets VoiceCuesAndHistory see an entry after
    // SetWindowText.
    stage_.flags = &flags_;
    stage_.windows = &windows_;
    stage_.history = &history_;
    history_.SetAdd(true);
    registerCommands(table_);
  }
  // Runs one script command line the way the script would: split into tokens, look the first token
  // up in the command table, then call the handler with arguments that read values from the
  // fixture's flag store. The ASSERTs only leave this helper, so a test keeps running after an
  // unknown command and fails on its later checks.
  void Run(const std::string& line) {
    const script::CommandTokens tokens = script::SplitCommandLine(line);
    ASSERT_FALSE(tokens.empty());
    const script::CommandHandler* handler = table_.Find(tokens[0]);
    ASSERT_TRUE(handler) << tokens[0];
    script::CommandArgs args(tokens, script::ValueContext{&flags_, nullptr}, &stage_);
    (*handler)(args);
  }
  // Advances the fake host clock by ms and runs one update, so totalMs always equals the host's
  // time. The returned value is a bit mask; AWindowWithoutAFontStillFinishesTyping reads bit 8 as
  // "typing is busy".
  int Frame(int ms = 17, const render::PointerState* pointer = nullptr) {
    host_.now += static_cast<std::uint32_t>(ms);
    WindowFrame f;
    f.frameMs = ms;
    f.totalMs = host_.now;
    return windows_.Update(f, pointer);
  }
  // Returns nullptr for a type or page that was never created, which the page-bound tests compare
  // against.
  C_WindowLayer* W(const char* type, int page) { return windows_.FindWindow(type, page); }
  // Lists the open windows in the set's own order; the last entry is the one drawn on top and
  // asked about clicks first.
  std::vector<C_WindowLayer*> Open() {
    std::vector<C_WindowLayer*> out;
    for (auto* layer : windows_.openList()) out.push_back(dynamic_cast<C_WindowLayer*>(layer));
    return out;
  }

  script::C_FlagStore flags_;
  script::StageContext stage_;
  C_MessageHistory history_;
  testing::FakeLayerHost host_;
  RecordingServices services_;
  // Declared after host_, services_ and stage_, so it is built after the objects it is handed and
  // destroyed before them.
  C_SceneWindows windows_{host_, services_, stage_};
  script::CommandTable table_;
};

// One placement row: name becomes the test-name suffix, attributes are appended to a SetWindow
// line, and x and y are the expected centre. Coordinates are centred on the screen, with y growing
// downwards.
struct PlacementCase {
  const char* name;
  const char* attributes;
  float x, y;
};

class Placement : public Windows, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(Placement, CentreFromAttributes) {
  // The attributes are appended to a fixed type and page, so every row declares the same PLN page
  // 0 window.
  Run(std::string("@[SetWindow type=\"PLN\" page=\"0\" ") + GetParam().attributes + "]");
  C_WindowLayer* w = W("PLN", 0);
  ASSERT_TRUE(w);
  EXPECT_FLOAT_EQ(w->state(Which::Current).x, GetParam().x);
  EXPECT_FLOAT_EQ(w->state(Which::Current).y, GetParam().y);
}

// Worked numbers for a 1280x720 screen centred on 0: left 0 and width 200 give -640+0+100 = -540;
// right 0 gives 640-0-100 = 540; with center_h C, left 100 is the centre itself, -640+100 = -540;
// with R it is the right edge, -540-100 = -640. Top 0 and height 100 give -360+50 = -310, bottom
// 20 gives 360-20-50 = 290, and with center_v T it gives 290+100 = 390. Left 10 with width 20
// gives -620, and pos_x 99 is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    ::testing::Values(PlacementCase{"LeftAnchorsLeft", "left=\"0\" width=\"200\" height=\"100\"", -540, 0},
                      PlacementCase{"RightAnchorsRight", "right=\"0\" width=\"200\"", 540, 0},
                      PlacementCase{"LeftCentred", "left=\"100\" width=\"200\" center_h=\"C\"", -540, 0},
                      PlacementCase{"LeftAnchoredRight", "left=\"100\" width=\"200\" center_h=\"R\"", -640, 0},
                      PlacementCase{"RightAnchoredLeft", "right=\"100\" width=\"200\" center_h=\"-\"", 640, 0},
                      PlacementCase{"TopAnchorsTop", "top=\"0\" height=\"100\"", 0, -310},
                      PlacementCase{"BottomAnchorsBottom", "bottom=\"20\" height=\"100\"", 0, 290},
                      PlacementCase{"BottomAnchoredTop", "bottom=\"20\" height=\"100\" center_v=\"T\"", 0, 390},
                      PlacementCase{"PositionGiven", "pos_x=\"12.5\" pos_y=\"-3\"", 12.5f, -3},
                      PlacementCase{"LeftBeatsPosition", "left=\"10\" pos_x=\"99\" width=\"20\"", -620, 0}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST_F(Windows, ChildIsPlacedAgainstItsParent) {
  Run("@[SetWindow type=\"PLN\" page=\"0\" width=\"400\" height=\"200\" pos_x=\"100\"]");
  Run("@[SetWindow type=\"PLN\" page=\"1\" width=\"100\" height=\"50\" left=\"0\" parent_type=\"PLN\" parent_page=\"0\"]");
  Frame();
  // The parent's left edge is 100-200 = -100, so a child with left 0 and width 100 lands at
  // -100+50 = -50. The same sum is written as 100 + (0+50-200).
  EXPECT_FLOAT_EQ(W("PLN", 1)->state(Which::Current).x, 100 + (0 + 50 - 200));
  EXPECT_EQ(W("PLN", 1)->parent(), W("PLN", 0));
  // A parent that does not exist: placed against the screen, unbound.
  Run("@[SetWindow type=\"PLN\" page=\"2\" width=\"100\" left=\"0\" parent_type=\"BTN\" parent_page=\"9\"]");
  // Without a parent the screen's left edge is used: -640+50 = -590.
  EXPECT_FLOAT_EQ(W("PLN", 2)->state(Which::Current).x, -590);
  EXPECT_EQ(W("PLN", 2)->parent(), nullptr);
}

TEST_F(Windows, ColourAndTruthAttributes) {
  struct Case {
    const char* attributes;
    std::uint32_t color;
    bool clickable;
  };
  // Each case redeclares the same PLN page 0 window, so every row starts again from the attributes
  // it gives. No row opens the window.
  const Case cases[] = {
      {"colorA=\"50\" color=\"FF0000FF\"", 0x7FFFFFFF, true},  // white at 127, not blue
      {"", 0x00FFFFFF, true},                                 // invisible until opened
      {"color=\"FF0000FF\"", 0xFF0000FF, true},
      {"color=\"0000FF\"", 0x000000FF, true},                 // six digits: alpha 0
      {"clickable=\"TRUE\"", 0x00FFFFFF, false},              // only "true" counts
      {"clickable=\"true\"", 0x00FFFFFF, true},
  };
  for (const Case& c : cases) {
    Run(std::string("@[SetWindow type=\"PLN\" page=\"0\" width=\"10\" height=\"10\" ") + c.attributes + "]");
    Frame();
    EXPECT_EQ(W("PLN", 0)->state(Which::Current).color, c.color) << c.attributes;
    EXPECT_EQ(W("PLN", 0)->clickable, c.clickable) << c.attributes;
  }
}

TEST_F(Windows, PagesAreCreatedUpToTheDeclaredOne) {
  Run("@[SetWindow type=\"MES\" page=\"3\" width=\"10\" height=\"10\"]");
  // Declaring page 3 fills pages 0 to 3, so the count is 4; the pages below have no kind until
  // they are declared.
  EXPECT_EQ(windows_.PageCount("MES"), 4);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(W("MES", p)->kind(), kKindNone) << "exists but unconfigured";
  EXPECT_EQ(W("MES", 3)->kind(), kKindMessage);
  EXPECT_EQ(W("MES", 4), nullptr);
}

TEST_F(Windows, PageNumbersAreBounded) {
  // A page of 100000 and a page of -1 are both refused, so neither creates a BTN page and the
  // count stays 0.
  Run("@[SetWindow type=\"BTN\" page=\"100000\"]");
  Run("@[SetWindow type=\"BTN\" page=\"-1\"]");
  EXPECT_EQ(windows_.PageCount("BTN"), 0);
  // A TABLE_ELM number as large as 99999999 is refused outright, while TABLE_ELM3 creates elements
  // 0 to 3, and only on page 0.
  Run("@[SetWindow type=\"TABLE\" page=\"0\"]");
  Run("@[SetWindow type=\"TABLE_ELM99999999\" page=\"0\"]");
  EXPECT_EQ(W("TABLE_ELM0", 0), nullptr);
  Run("@[SetWindow type=\"TABLE_ELM3\" page=\"0\"]");
  EXPECT_NE(W("TABLE_ELM0", 0), nullptr);
  EXPECT_NE(W("TABLE_ELM3", 0), nullptr);
  EXPECT_EQ(W("TABLE_ELM3", 1), nullptr) << "no table on page 1";
  EXPECT_EQ(W("TABLE_ELM-1", 0), nullptr);
  // A 12-byte type name is a type like any other; status pages are made one at a time.
  Run("@[SetWindow type=\"STATUS_CHECK\" page=\"2\"]");
  EXPECT_NE(W("STATUS_CHECK", 2), nullptr);
  EXPECT_EQ(W("STATUS_CHECK", 1), nullptr);
  // These names only come close to MES. Nothing was declared under them, so the lookup finds no
  // window.
  EXPECT_EQ(W("MESS", 0), nullptr);
  EXPECT_EQ(W("MES ", 0), nullptr);
}

TEST_F(Windows, DrawOrderKeys) {
  // The expected keys are a base for each type plus a small offset; for SELCHK page 13 the offset
  // is 3, not the page.
  Run("@[SetWindow type=\"SELCHK\" page=\"13\"]");
  EXPECT_EQ(W("SELCHK", 13)->drawKey, 3u + 80000u);
  Run("@[SetWindow type=\"MES\" page=\"1\"]");
  EXPECT_EQ(W("MES", 1)->drawKey, 1u + 10000u);
  // HIST is declared on page 2 but found on page 0, and a negative width falls back to the
  // 1280-pixel screen width.
  Run("@[SetWindow type=\"HIST\" page=\"2\" width=\"-1\" height=\"-1\"]");
  EXPECT_EQ(W("HIST", 0)->drawKey, 2u + 10000000u);
  EXPECT_EQ(W("HIST", 0)->widthBase(), 1280) << "negative size replaced";
}

TEST_F(Windows, LastOpenedIsOnTopAndGetsTheClickFirst) {
  Run("@[SetWindow type=\"PLN\" page=\"3\" width=\"200\" height=\"200\" draggable=\"true\"]");
  Run("@[SetWindow type=\"PLN\" page=\"1\" width=\"200\" height=\"200\" draggable=\"true\"]");
  Run("@[SetWindow type=\"MES\" page=\"0\" width=\"200\" height=\"200\"]");
  // The list holds declared windows even before they are opened. MES comes first although it was
  // declared last.
  EXPECT_EQ(Open(), (std::vector<C_WindowLayer*>{W("MES", 0), W("PLN", 3), W("PLN", 1)}))
      << "message windows lie below plain windows whatever the order";
  Run("@[OpenWindow type=\"PLN\" page=\"3\"]");
  Run("@[OpenWindow type=\"PLN\" page=\"1\"]");
  // Reopening PLN 3 moves it back to the top, even though PLN 1 was opened after it.
  Run("@[OpenWindow type=\"PLN\" page=\"3\"]");
  EXPECT_EQ(Open().back(), W("PLN", 3));
  // A default pointer sits at (0, 0), which is inside both 200x200 windows. Only the top one
  // starts dragging, and HandleInput reports 1.
  render::PointerState press;
  press.leftPressed = true;
  EXPECT_EQ(windows_.HandleInput(press), 1);
  EXPECT_TRUE(W("PLN", 3)->dragging());
  EXPECT_FALSE(W("PLN", 1)->dragging());
}

TEST_F(Windows, AClosedWindowLeavesTheListAndLosesItsText) {
  Run("@[SetWindow type=\"MES\" page=\"1\" width=\"400\" height=\"100\"]");
  Run("@[SetTextArea type=\"MES\" page=\"1\" left=\"0\" top=\"0\" right=\"400\" bottom=\"100\"]");
  Run("@[OpenWindow type=\"MES\" page=\"1\"]");
  windows_.SetWindowText("MES", 1, A, false);
  Frame();
  EXPECT_FALSE(W("MES", 1)->text().empty());
  // The close fades over 100 ms; the frames after it add up 50+60 = 110 ms, past the fade, and
  // only then does the window leave the list.
  Run("@[CloseWindow type=\"MES\" page=\"1\" time=\"100\"]");
  Frame(10);  // the fade starts
  Frame(50);
  EXPECT_EQ(Open().size(), 1u) << "still fading";
  Frame(60);
  EXPECT_TRUE(Open().empty());
  EXPECT_TRUE(W("MES", 1)->text().empty());
  // Reopening does not bring back the text that was dropped when the window closed.
  Run("@[OpenWindow type=\"MES\" page=\"1\"]");
  EXPECT_TRUE(W("MES", 1)->text().empty());
  EXPECT_EQ(Open().size(), 1u);
}

TEST_F(Windows, RedeclarationKeepsFontClearsText) {
  Run("@[SetWindow type=\"MES\" page=\"1\" width=\"400\" height=\"100\"]");
  Run("@[SetTextArea type=\"MES\" page=\"1\" left=\"0\" top=\"0\" right=\"400\" bottom=\"100\"]");
  Run("@[SetFont type=\"MES\" page=\"1\" size=\"24\" font_type=\"1\"]");
  Run("@[SetFontMargin type=\"MES\" page=\"1\" marginW=\"5\" marginH=\"7\"]");
  Run("@[SetTextColor type=\"MES\" page=\"1\" color=\"FF0000\" line_width=\"2\"]");
  Run("@[SetWindow type=\"PLN\" page=\"0\"]");
  windows_.SetWindowText("MES", 1, A, false);
  Run("@[SetWindow type=\"MES\" page=\"1\" width=\"400\" height=\"100\"]");
  C_WindowLayer* w = W("MES", 1);
  EXPECT_EQ(w->style().fontSize, 24);
  EXPECT_EQ(w->style().marginH, 5);
  EXPECT_EQ(w->style().marginV, 7);
  // Six hex digits for a text colour give alpha FF here. The window colour case "0000FF" gave
  // alpha 0.
  EXPECT_EQ(w->textColor(), 0xFFFF0000u);
  EXPECT_EQ(w->outlineWidth(), 2);
  EXPECT_TRUE(w->text().empty());
  EXPECT_FALSE(w->hasTextSurface()) << "no text shows until the area is set again";
}

TEST_F(Windows, OpeningAParentSkipsTheNameWindow) {
  // T_NameWinNo 1 makes MES page 1 the name window; it stays closed even though it is a child of
  // the opened parent, while the plain child PLN 0 opens.
  flags_.SetNumber("T_NameWinNo", 1);
  Run("@[SetWindow type=\"MES\" page=\"0\" width=\"400\" height=\"100\"]");
  Run("@[SetWindow type=\"MES\" page=\"1\" width=\"100\" height=\"40\" parent_type=\"MES\" parent_page=\"0\"]");
  Run("@[SetWindow type=\"PLN\" page=\"0\" width=\"100\" height=\"40\" parent_type=\"MES\" parent_page=\"0\"]");
  Run("@[OpenWindow type=\"MES\" page=\"0\"]");
  EXPECT_EQ(W("MES", 0)->state(Which::Current).color >> 24, 255u);
  EXPECT_EQ(W("PLN", 0)->state(Which::Current).color >> 24, 255u);
  EXPECT_EQ(W("MES", 1)->state(Which::Current).color >> 24, 0u);
}

TEST_F(Windows, DrawNameCutsTheReadingAndClosesOnEmpty) {
  flags_.SetNumber("T_NameWinNo", 1);
  Run("@[SetWindow type=\"MES\" page=\"1\" width=\"100\" height=\"40\"]");
  windows_.DrawName("\x8e\x52\x93\x63\x81\x69\x82\xe2\x82\xdc\x82\xbe\x81\x6a");  // 山田（やまだ）
  // The name is shown after a white colour tag, and the bracketed reading is cut off. Drawing a
  // name also opens the name window, so its alpha becomes 255.
  EXPECT_EQ(W("MES", 1)->text(), "<C#ffffff>\x8e\x52\x93\x63");
  EXPECT_EQ(W("MES", 1)->state(Which::Current).color >> 24, 255u);
  // An empty name closes the name window; the alpha only drops after the next frame.
  windows_.DrawName("");
  Frame();
  EXPECT_EQ(W("MES", 1)->state(Which::Current).color >> 24, 0u);
  // 0x81 0x69 across two characters (a trail byte, then "i") is no bracket.
  windows_.DrawName("\x84\x81i\x82\xa0");
  EXPECT_EQ(W("MES", 1)->text(), "<C#ffffff>\x84\x81i\x82\xa0");
}

TEST_F(Windows, SelectionActivationGoesToTheSelectionModule) {
  Run("@[SetWindow type=\"SEL\" page=\"0\"]");
  Run("@[SetWindow type=\"BTN\" page=\"0\"]");
  std::vector<std::string> calls;
  // With this callback set, WindowNotActive on SEL is handed to it and leaves the SEL window
  // itself active; BTN has no such hand-off and is deactivated directly.
  windows_.selectActivation = [&](std::string_view type, int page, bool on) {
    calls.push_back(std::string(type) + std::to_string(page) + (on ? "+" : "-"));
  };
  Run("@[WindowNotActive type=\"SEL\" page=\"0\"]");
  Run("@[WindowNotActive type=\"BTN\" page=\"0\"]");
  EXPECT_EQ(calls, std::vector<std::string>{"SEL0-"});
  EXPECT_TRUE(W("SEL", 0)->IsActive());
  EXPECT_FALSE(W("BTN", 0)->IsActive());
}

TEST_F(Windows, AWindowWithoutAFontStillFinishesTyping) {
  Run("@[SetWindow type=\"MES\" page=\"0\" width=\"400\" height=\"100\"]");
  Run("@[SetTextArea type=\"MES\" page=\"0\" left=\"0\" top=\"0\" right=\"400\" bottom=\"100\"]");
  std::string text;
  // 40 two-byte characters with no font set; typing still has to end, here within six one-second
  // frames.
  for (int i = 0; i < 40; ++i) text += A;
  windows_.SetWindowText("MES", 0, text, false);
  EXPECT_EQ(Frame(1000) & 8, 8) << "typing is busy";
  for (int i = 0; i < 5; ++i) Frame(1000);
  EXPECT_FALSE(W("MES", 0)->IsTyping());
  EXPECT_EQ(Frame() & 8, 0);
}

TEST_F(Windows, ClickWhileTypingShowsEverything) {
  Run("@[SetWindow type=\"MES\" page=\"0\" width=\"400\" height=\"100\"]");
  Run("@[SetTextArea type=\"MES\" page=\"0\" left=\"0\" top=\"0\" right=\"400\" bottom=\"100\"]");
  Run("@[SetFontSpeed type=\"MES\" page=\"0\" speed=\"100\"]");
  windows_.SetWindowText("MES", 0, A + A + A + A, false);
  Frame();
  // The first click while typing is taken to finish the text at once; after that, typing is done
  // and the click is no longer taken.
  EXPECT_TRUE(windows_.TakeClickForTyping());
  Frame();
  EXPECT_FALSE(W("MES", 0)->IsTyping());
  EXPECT_FALSE(windows_.TakeClickForTyping()) << "the next click goes on to the script";
}

TEST_F(Windows, VoiceCuesAndHistory) {
  Run("@[SetWindow type=\"MES\" page=\"0\" width=\"400\" height=\"100\"]");
  // The voice tags are taken out of the text: each goes to the voice service, the first with "
  // stop" added, and both are stored in the history entry, joined by a newline.
  windows_.SetWindowText("MES", 0, "<voice a><n>" + A + "<voice b>", false);
  EXPECT_EQ(services_.voices, (std::vector<std::string>{"<voice a> stop", "<voice b>"}));
  ASSERT_EQ(history_.size(), 1u);
  EXPECT_EQ(history_.Entry(0)->text, A + "<n>");
  EXPECT_EQ(history_.Entry(0)->voices, "<voice a>\n<voice b>");
  EXPECT_EQ(W("MES", 0)->text(), "<C#ffffff>" + A);
  // Text for a window that does not exist is dropped, cues and history too.
  windows_.SetWindowText("MES", 7, "<voice c>" + A, false);
  EXPECT_EQ(services_.voices.size(), 2u);
  EXPECT_EQ(history_.size(), 1u);
}

TEST_F(Windows, PageBreakClearsMessagesAfterTheWait) {
  flags_.SetNumber("T_NameWinNo", 1);
  Run("@[SetWindow type=\"MES\" page=\"0\" width=\"400\" height=\"100\"]");
  Run("@[SetWindow type=\"MES\" page=\"1\" width=\"100\" height=\"40\"]");
  windows_.SetWindowText("MES", 0, A, false);
  windows_.DrawName(A);
  // The page break clears the message text and closes the name window that DrawName opened.
  windows_.RequestPageBreak();  // no executor here: the wait counts as over
  Frame();
  Frame();  // the name window's close lands
  EXPECT_TRUE(W("MES", 0)->text().empty());
  EXPECT_EQ(W("MES", 1)->state(Which::Current).color >> 24, 0u);
}

TEST_F(Windows, DestroyedWindowsAreUnlinkedEverywhere) {
  Run("@[SetWindow type=\"MES\" page=\"1\" width=\"10\" height=\"10\"]");
  // A window made outside the set, handed to it as the single window FLOW and moved into the open
  // list, so that destroying it has to clear every link.
  auto flow = std::make_unique<C_WindowLayer>(host_, &windows_);
  C_WindowLayer* raw = flow.get();
  windows_.SetSingle("FLOW", std::move(flow));
  windows_.MoveToEnd(raw);
  raw->BindTo(W("MES", 0));
  raw->BindTo(W("MES", 1));  // listed by two parents
  // Binding MES 1 to FLOW as well makes each the parent of the other, so the unlinking has to cope
  // with a loop.
  W("MES", 1)->BindTo(raw);
  // Handing in nullptr destroys the window; after that no child list, parent pointer or open-list
  // entry may still point at it.
  windows_.SetSingle("FLOW", nullptr);
  EXPECT_TRUE(W("MES", 0)->children().empty());
  EXPECT_TRUE(W("MES", 1)->children().empty());
  EXPECT_EQ(W("MES", 1)->parent(), nullptr);
  for (auto* layer : windows_.openList()) EXPECT_NE(layer, raw);
  Frame();  // nothing touches the destroyed window
}

TEST_F(Windows, OpenAllAndCloseAllRanges) {
  for (int p = 0; p < 4; ++p)
    Run("@[SetWindow type=\"BTN\" page=\"" + std::to_string(p) + "\" width=\"10\" height=\"10\"]");
  // The range is inclusive at both ends, so pages 1 and 2 open and pages 0 and 3 stay at alpha 0.
  Run("@[OpenAllWindow type=\"BTN\" low_page=\"1\" high_page=\"2\"]");
  std::vector<unsigned> alpha;
  for (int p = 0; p < 4; ++p) alpha.push_back(W("BTN", p)->state(Which::Current).color >> 24);
  EXPECT_EQ(alpha, (std::vector<unsigned>{0, 255, 255, 0}));
  Run("@[CloseAllWindow type=\"BTN\" low_page=\"3\" high_page=\"1\"]");  // high below low: nothing
  Frame();
  EXPECT_EQ(W("BTN", 1)->state(Which::Current).color >> 24, 255u);
  // With only a low page given, every page from there upward closes, and a negative low page
  // covers page 0.
  Run("@[CloseAllWindow type=\"BTN\" low_page=\"-5\"]");  // everything
  Frame();
  for (int p = 0; p < 4; ++p) EXPECT_EQ(W("BTN", p)->state(Which::Current).color >> 24, 0u);
}

TEST_F(Windows, DumpHasTypedText) {
  Run("@[SetWindow type=\"MES\" page=\"0\" width=\"400\" height=\"100\"]");
  Run("@[SetFontSpeed type=\"MES\" page=\"0\" speed=\"50\"]");
  windows_.SetWindowText("MES", 0, A + A, false);
  // At speed 50, 10 ms only gets through the 10-byte tag "<C#ffffff>", which is why typedBytes is
  // 10 and typing is still true.
  Frame(10);  // the colour tag only
  const std::string json = windows_.DumpJson();
  EXPECT_NE(json.find("\"text\":\"\xe3\x81\x82\xe3\x81\x82\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"typedBytes\":10"), std::string::npos) << json;
  EXPECT_NE(json.find("\"typing\":true"), std::string::npos) << json;
}

TEST_F(Windows, PopupShowsAfterHalfASecondAndGoesOnLeaving) {
  Run("@[SetWindow type=\"PLN\" page=\"0\" width=\"200\" height=\"100\"]");
  Run("@[OpenWindow type=\"PLN\" page=\"0\"]");
  Run("@[SetPopupText type=\"PLN\" page=\"0\" text=\"hint\"]");
  // A default pointer is at (0, 0), the centre of the 200x100 window.
  render::PointerState over;  // the window's centre
  for (int i = 0; i < 4; ++i) {
    Frame(100);
    windows_.HandleInput(over);
  }
  // Four frames of 100 ms add up to 400 ms, under the half-second delay; the fifth frame reaches
  // 500 ms and the popup shows.
  EXPECT_EQ(windows_.popupOwner(), nullptr) << "400 ms: not yet";
  Frame(100);
  windows_.HandleInput(over);
  ASSERT_EQ(windows_.popupOwner(), W("PLN", 0));
  EXPECT_EQ(RemoveTags(windows_.popupWindow()->text()), "hint");
  render::PointerState away;
  // x = 500 is outside the window, which reaches only to 100.
  away.x = 500;
  Frame(100);
  windows_.HandleInput(away);
  EXPECT_EQ(windows_.popupOwner(), nullptr);
  // A click over the window also hides it and starts the count again.
  for (int i = 0; i < 5; ++i) {
    Frame(100);
    windows_.HandleInput(over);
  }
  ASSERT_EQ(windows_.popupOwner(), W("PLN", 0));
  render::PointerState click = over;
  click.leftPressed = true;
  Frame(100);
  windows_.HandleInput(click);
  EXPECT_EQ(windows_.popupOwner(), nullptr);
}

TEST_F(Windows, HoverPanelWithPicture) {
  Run("@[SetWindow type=\"BTN\" page=\"0\" width=\"100\" height=\"50\" pos_x=\"-300\"]");
  Run("@[OpenWindow type=\"BTN\" page=\"0\"]");
  // A Lua state without the standard libraries is enough, since only the registered script
  // functions are called.
  lua_State* L = luaL_newstate();
  script::LuaApi api;
  registerLuaFunctions(api);
  api.RegisterScriptFunctions(L);
  script::BindStageContext(L, &stage_);
  ASSERT_EQ(luaL_dostring(L, "ScSetPickupData('BTN', 0, 'panel.png', 'about', 3)"), 0);
  lua_close(L);
  ASSERT_EQ(W("BTN", 0)->hoverPanels.size(), 1u);
  // The stored picture name is built from the number 3, not from the 'panel.png' argument.
  EXPECT_EQ(W("BTN", 0)->hoverPanels[0].picture, "pickChara_3.png");
  render::PointerState over;
  over.x = -300;
  // Six frames of 100 ms take the hover past the half-second delay.
  for (int i = 0; i < 6; ++i) {
    Frame(100);
    windows_.HandleInput(over);
  }
  ASSERT_EQ(windows_.popupOwner(), W("BTN", 0));
  const C_WindowLayer* panel = windows_.popupWindow();
  EXPECT_EQ(RemoveTags(panel->text()), "about");
  // To the right of an owner left of centre, 16 pixels apart.
  EXPECT_FLOAT_EQ(panel->state(Which::Current).x, -300 + 50 + 16 + 128);
}

TEST_F(Windows, MessageLinksReactOnlyWhileActive) {
  Run("@[SetWindow type=\"MES\" page=\"2\" width=\"400\" height=\"100\"]");
  Run("@[SetTextArea type=\"MES\" page=\"2\" left=\"0\" top=\"0\" right=\"400\" bottom=\"100\"]");
  Run("@[SetFont type=\"MES\" page=\"2\" size=\"20\" font_type=\"1\"]");
  Run("@[OpenWindow type=\"MES\" page=\"2\"]");
  windows_.SetWindowText("MES", 2, "<A file='a.evt' label='*x'>" + A + A + "<A>", false);
  // Speed 0 is set after the text, and one frame is enough to finish typing.
  Run("@[SetFontSpeed type=\"MES\" page=\"2\" speed=\"0\"]");
  Frame();
  ASSERT_TRUE(W("MES", 2)->typingFinished());
  render::PointerState press;
  // The text area's top-left corner is (-200, -50), so this press is 10 pixels right and 5 down
  // from it.
  press.x = -190;  // 10 pixels into the link's 44-pixel span
  press.y = -45;
  press.leftPressed = true;
  auto click = [&] {
    Frame();
    return windows_.HandleInput(press);
  };
  // The flag is cleared directly, and the click that follows must not reach the link service.
  W("MES", 2)->linkActive = false;  // ScNotActiveMessageLink
  click();
  EXPECT_TRUE(services_.links.empty());
  // Redeclaring clears the text and the text surface, so the area, the open state and the text all
  // have to be set again.
  Run("@[SetWindow type=\"MES\" page=\"2\" width=\"400\" height=\"100\"]");  // sets the flag again
  Run("@[SetTextArea type=\"MES\" page=\"2\" left=\"0\" top=\"0\" right=\"400\" bottom=\"100\"]");
  Run("@[OpenWindow type=\"MES\" page=\"2\"]");
  windows_.SetWindowText("MES", 2, "<A file='a.evt' label='*x'>" + A + A + "<A>", false);
  Frame();
  EXPECT_EQ(click(), 1);
  // The link is reported as file?label with " jump" added.
  EXPECT_EQ(services_.links, std::vector<std::string>{"a.evt?*x jump"});
  // x = -150 is 50 pixels into the area, past the 44-pixel link, so no second link is recorded.
  press.x = -150;  // past the link
  click();
  EXPECT_EQ(services_.links.size(), 1u);
}

// --- Lua functions -------------------------------------------------------------------------

TEST_F(Windows, LuaFunctions) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  script::LuaApi api;
  registerLuaFunctions(api);
  api.RegisterScriptFunctions(L);
  script::BindStageContext(L, &stage_);
  // A failing chunk is reported with its Lua error message, which is then popped so the stack
  // stays balanced for the reads below.
  auto run = [&](const char* code) {
    if (luaL_dostring(L, code) != 0) {
      ADD_FAILURE() << lua_tostring(L, -1);
      lua_pop(L, 1);
    }
  };
  run("ScSetWindow('MES', 0, '', 400, 100, 0, 0, 0, 1)");
  // 0 before opening and 1 after. A page that does not exist gives -1 for ScActiveMessageLink.
  run("shown = ScCheckDispWindow('MES', 0)");
  run("ScSetTextAreaWindow('MES', 0, 0, 0, 400, 100)");
  run("ScOpenWindow('MES', 0, 0)");
  run("shown2 = ScCheckDispWindow('MES', 0)");
  run("ScSetFontSpeedWindow('MES', 0, 0)");
  run("ScSetTextWindow('MES', 0, 'abc')");
  run("text = GetWindowText('MES', 0)");
  run("missing = ScActiveMessageLink('MES', 9)");
  // 'abcd' fits on one line at width 1000, so the height is one line: 20 plus the 4 passed in
  // gives 24.
  run("h = ScGetTextAreaWithFontData_Height(20, 2, 4, 'abcd', 1000)");
  lua_getglobal(L, "shown");
  EXPECT_EQ(lua_tonumber(L, -1), 0);
  lua_getglobal(L, "shown2");
  EXPECT_EQ(lua_tonumber(L, -1), 1);
  lua_getglobal(L, "text");
  EXPECT_STREQ(lua_tostring(L, -1), "<C#ffffff>abc");
  lua_getglobal(L, "missing");
  EXPECT_EQ(lua_tonumber(L, -1), -1);
  lua_getglobal(L, "h");
  EXPECT_EQ(lua_tonumber(L, -1), 24);
  // Too few arguments is a Lua error, never a read below the frame.
  EXPECT_NE(luaL_dostring(L, "ScOpenWindow('MES')"), 0);
  lua_close(L);
}

// ScGetTextArea_Height measures in the window's font as typing does: the
// lines typing makes of the text in an area of that width, proportional
// half-width characters taking less than half a cell each.
TEST_F(Windows, TextHeightEstimateInTheWindowsFont) {
  Run("@[SetWindow type=\"MES\" page=\"0\" width=\"400\" height=\"400\"]");
  Run("@[SetTextArea type=\"MES\" page=\"0\" left=\"0\" top=\"0\" right=\"300\" bottom=\"400\"]");
  Run("@[SetFont type=\"MES\" page=\"0\" size=\"20\"]");  // font type 0: proportional
  Run("@[SetFontSpeed type=\"MES\" page=\"0\"]");
  Run("@[OpenWindow type=\"MES\" page=\"0\"]");
  // 60 narrow 'i' would overflow 300 pixels if each took half of a 20-pixel cell; measured in
  // proportional widths they take fewer lines.
  const std::string text = std::string(60, 'i') + "<n>" + A + A + std::string(40, 'l');
  lua_State* L = luaL_newstate();
  script::LuaApi api;
  registerLuaFunctions(api);
  api.RegisterScriptFunctions(L);
  script::BindStageContext(L, &stage_);
  // The text is passed as a Lua global, so the raw bytes reach the function without being quoted
  // in the chunk.
  lua_pushstring(L, text.c_str());
  lua_setglobal(L, "text");
  ASSERT_EQ(luaL_dostring(L, "h = ScGetTextArea_Height('MES', 0, text, 300)"), 0) << lua_tostring(L, -1);
  lua_getglobal(L, "h");
  const int estimate = static_cast<int>(lua_tonumber(L, -1));
  lua_close(L);
  windows_.SetWindowText("MES", 0, text, false);
  Frame();
  const C_WindowLayer* mes = W("MES", 0);
  ASSERT_FALSE(mes->IsTyping());
  // The estimate has to match the typist's last line index plus one, at 22 pixels a line, after
  // the same text has been typed in full.
  EXPECT_EQ(estimate, (mes->typist().line + 1) * 22);
  // EstimateTextHeight counts every half-width character as a full half cell, so it finds more
  // lines and a larger height.
  EXPECT_LT(estimate, EstimateTextHeight(text, 20, 2, 2, 300)) << "full cells count more lines";
}

}  // namespace
}  // namespace serenade::window
