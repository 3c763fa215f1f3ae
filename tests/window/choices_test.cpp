// Buttons, check buttons, slides, tab stops, selection windows and grids
// without a device: driven through their commands and functions with a
// hand-made pointer, frame by frame as the scene drives them (input, then
// update), with services that record the targets the controls run.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "layers/fake_layer_host.h"
#include "script/command_table.h"
#include "script/flag_store.h"
#include "script/lua_api.h"
#include "window/button_layer.h"
#include "window/check_button_layer.h"
#include "window/choices.h"
#include "window/select_grid.h"
#include "window/select_window.h"
#include "window/slide_layer.h"
#include "window/window_set.h"

namespace serenade::window {
namespace {

using render::Which;
using TargetMode = WindowServices::TargetMode;

// Stands in for the scene: each target a control runs is kept as "file?label how" in order,
// selection waits, choices and drag effects are counted, and the last pointer move is held until
// Step applies it.
class RecordingServices : public WindowServices {
 public:
  void RunLink(std::string_view, std::string_view, bool) override {}
  void PlayVoice(std::string_view, bool) override {}
  void RunTarget(std::string_view file, std::string_view label, TargetMode mode) override {
    // Any mode other than Jump and Call is written as "call-auto"; a button set with call="true"
    // gives that mode in these tests.
    const char* how = mode == TargetMode::Jump ? "jump" : mode == TargetMode::Call ? "call" : "call-auto";
    targets.push_back(std::string(file) + "?" + std::string(label) + " " + how);
  }
  void SelectionWaitBegins() override { ++waits; }
  void ChoiceMade() override { ++choices; }
  // Only the latest move is kept; Step moves mouse_ there at the start of the next frame, as a
  // real cursor would be found.
  void MovePointer(float x, float y) override {
    moved = true;
    movedX = x, movedY = y;
  }
  void StartDragEffect() override { ++dragEffects; }
  std::vector<std::string> targets;
  int waits = 0, choices = 0, dragEffects = 0;
  bool moved = false;
  float movedX = 0, movedY = 0;
};

// The pointer as the scene sees it: position and this frame's edges.
struct Mouse {
  // Coordinates are centred: a control at pos (0, 0) is hit at (0, 0). held carries the button's
  // state between frames, since the pointer state only holds this frame's press and release edges.
  float x = 0, y = 0;
  bool held = false;
};

// One flag store, stage, fake layer host, recording services, window set and command table wired
// together. SetUp points the stage at the flags and windows before commands run, so every handler
// reaches them through its arguments.
class Choices : public ::testing::Test {
 protected:
  void SetUp() override {
    stage_.flags = &flags_;
    stage_.windows = &windows_;
    registerCommands(table_);
  }
  // Splits a script line, finds the handler for its first token and calls it with arguments bound
  // to flags_ and stage_. A failed ASSERT here leaves only this helper, so a test goes on after an
  // unknown command unless it checks for itself.
  void Run(const std::string& line) {
    const script::CommandTokens tokens = script::SplitCommandLine(line);
    ASSERT_FALSE(tokens.empty());
    const script::CommandHandler* handler = table_.Find(tokens[0]);
    ASSERT_TRUE(handler) << tokens[0];
    script::CommandArgs args(tokens, script::ValueContext{&flags_, nullptr}, &stage_);
    (*handler)(args);
  }
  // One frame as the scene runs it. A pointer that navigation moved is where
  // the next frame finds it.
  int Step(bool press = false, bool release = false, WindowKeys keys = {}, int ms = 17) {
    if (services_.moved) {
      mouse_.x = services_.movedX, mouse_.y = services_.movedY;
      services_.moved = false;
    }
    if (press) mouse_.held = true;
    if (release) mouse_.held = false;
    render::PointerState p;
    p.x = mouse_.x, p.y = mouse_.y;
    p.leftPressed = press, p.leftReleased = release;
    ChoiceInput in;
    in.frameMs = ms;
    in.leftHeld = mouse_.held;
    in.skipMode = skip_;
    in.keys = keys;
    windows_.choices().BeginFrame(in);
    const int taken = windows_.HandleInput(p);
    // The clock moves before Update, so totalMs counts this frame; after three default steps it
    // reads 51.
    host_.now += static_cast<std::uint32_t>(ms);
    WindowFrame f;
    f.frameMs = ms;
    f.totalMs = host_.now;
    // runState_ is handed to the windows each frame; CheckButtonToggles sets it to 2 to show a
    // control ignoring input then.
    f.runState = runState_;
    windows_.Update(f, &p);
    return taken;
  }
  // Press and release in the same frame at (x, y): a click without movement.
  int Click(float x, float y) {
    mouse_.x = x, mouse_.y = y;
    return Step(true, true);
  }
  void MoveTo(float x, float y) {
    mouse_.x = x, mouse_.y = y;
    Step();
  }
  // Turns on one key through a member pointer, e.g. Key(&WindowKeys::tab) for a frame with only
  // tab down.
  WindowKeys Key(bool WindowKeys::*key) {
    WindowKeys k;
    k.*key = true;
    return k;
  }
  template <typename T>
  T* W(const char* type, int page) {
    // dynamic_cast gives null when the window is missing or of another class, so callers that go
    // on must check.
    return dynamic_cast<T*>(windows_.FindWindow(type, page));
  }
  // A window of `type` page `page`, 100 x 40 at (x, y), opened at once.
  void Control(const std::string& type, int page, float x, float y, const std::string& extra = "") {
    // std::to_string writes floats with six decimals, so pos_x arrives as e.g. "-200.000000";
    // extra is placed inside the brackets as further attributes.
    Run("@[SetWindow type=\"" + type + "\" page=\"" + std::to_string(page) + "\" width=\"100\" height=\"40\" pos_x=\"" +
        std::to_string(x) + "\" pos_y=\"" + std::to_string(y) + "\" " + extra + "]");
    Run("@[OpenWindow type=\"" + type + "\" page=\"" + std::to_string(page) + "\"]");
  }

  script::C_FlagStore flags_;
  script::StageContext stage_;
  testing::FakeLayerHost host_;
  RecordingServices services_;
  C_SceneWindows windows_{host_, services_, stage_};
  script::CommandTable table_;
  Mouse mouse_;
  bool skip_ = false;
  int runState_ = 3;
};

// --- Buttons ------------------------------------------------------------------------------

struct StripCase {
  const char* picture;
  int frames;
  bool narrow;
  int frame;
  float offset, width;
};

class FrameStrips : public ::testing::TestWithParam<StripCase> {};

// The picture name sets the frame count, and each frame maps to a horizontal share of the picture.
// With five strips, frame 3 starts at 3/5 = 0.6 and spans 0.2; with three strips, frames 2 and 4
// both land on the last strip at 0.6666; with two, frame 1 is the left half and frame 3 the right.
// Names such as btn_sep9.png and btn_sep.png fall back to five strips.
TEST_P(FrameStrips, PictureNameChoosesTheStrip) {
  const StripCase& c = GetParam();
  EXPECT_EQ(ButtonFrameCount(c.picture), c.frames);
  const FrameStrip strip = ButtonFrameStrip(c.frames, c.narrow, c.frame);
  EXPECT_FLOAT_EQ(strip.offset, c.offset);
  EXPECT_FLOAT_EQ(strip.width, c.width);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameStrips,
    ::testing::Values(StripCase{"btn.png", 5, false, 3, 0.6f, 0.2f}, StripCase{"btn.png", 5, false, 4, 0.8f, 0.2f},
                      StripCase{"btn_sep4.png", 4, false, 4, 0.75f, 0.25f},
                      StripCase{"btn_sep3.png", 3, false, 2, 0.6666f, 0.33333f},
                      StripCase{"btn_sep3.png", 3, false, 4, 0.6666f, 0.33333f},
                      StripCase{"btn_sep2.png", 2, false, 1, 0, 0.5f},
                      StripCase{"btn_sep2.png", 2, false, 3, 0.5f, 0.5f},
                      StripCase{"btn_sep2_minimum.png", 2, true, 2, 0.51f, 0.49f},
                      StripCase{"btn_sep1.png", 1, false, 4, 0, 1},
                      StripCase{"btn_sep9.png", 5, false, 1, 0.2f, 0.2f},
                      StripCase{"btn_sep.png", 5, false, 0, 0, 0.2f}));

// The target and the click command run on the release over the button, not on the press. The
// clicked frame shows for one frame, then hovering resumes.
TEST_F(Choices, ButtonFramesFollowPressAndClick) {
  Control("BTN", 0, 0, 0);
  Run("@[SetButtonEvent type=\"BTN\" page=\"0\" file=\"a.evt\" label=\"*go\"]");
  W<C_WindowLayer>("BTN", 0)->clickCommands = {"@[SetFlag name=\"T_A\" value=\"1\"]"};
  auto* b = W<C_ButtonLayer>("BTN", 0);
  MoveTo(10, 5);
  EXPECT_EQ(b->shownFrame(), kButtonHovered);
  EXPECT_EQ(Step(true), 1) << "a press is taken";
  EXPECT_EQ(b->shownFrame(), kButtonPressed);
  Step();  // held
  EXPECT_EQ(b->shownFrame(), kButtonPressed);
  EXPECT_TRUE(services_.targets.empty());
  EXPECT_EQ(Step(false, true), 2);
  EXPECT_EQ(b->shownFrame(), kButtonClicked) << "the fifth frame for one frame after the click";
  EXPECT_EQ(services_.targets, std::vector<std::string>{"a.evt?*go jump"});
  // Click commands run through the layer host, which records each line it was given.
  EXPECT_EQ(host_.ran, std::vector<std::string>{"@[SetFlag name=\"T_A\" value=\"1\"]"});
  Step();
  EXPECT_EQ(b->shownFrame(), kButtonHovered);
  // Released away from the button: no click.
  Step(true);
  // The press began on the button but the release lands at (300, 0), so no target runs and the
  // button returns to normal.
  MoveTo(300, 0);
  Step(false, true);
  EXPECT_EQ(services_.targets.size(), 1u);
  EXPECT_EQ(b->controlState(), kButtonNormal);
}

// An inactive button takes no input (Click returns 0). Once active again, the call="true" set
// earlier gives the call-auto mode.
TEST_F(Choices, InactiveButtonTakesNothing) {
  Control("BTN", 0, 0, 0);
  Run("@[SetButtonEvent type=\"BTN\" page=\"0\" file=\"a.evt\" label=\"*go\" call=\"true\"]");
  Run("@[WindowNotActive type=\"BTN\" page=\"0\"]");
  EXPECT_EQ(Click(0, 0), 0);
  EXPECT_TRUE(services_.targets.empty());
  Run("@[WindowActive type=\"BTN\" page=\"0\"]");
  Click(0, 0);
  EXPECT_EQ(services_.targets, std::vector<std::string>{"a.evt?*go call-auto"});
}

// onmouse_time is 1000 ms at 17 ms a frame. Time spent in skip mode does not count toward it:
// after skip ends, 58 frames (986 ms) still give nothing, and the 59th (1003 ms) clicks.
TEST_F(Choices, RestingPointerClicksOnceAndNotDuringSkip) {
  Control("BTN", 0, 0, 0);
  Run("@[SetButtonEvent type=\"BTN\" page=\"0\" file=\"a.evt\" label=\"*rest\" onmouse_time=\"1000\"]");
  skip_ = true;
  for (int i = 0; i < 80; ++i) MoveTo(0, 0);
  EXPECT_TRUE(services_.targets.empty()) << "not while skip mode runs";
  skip_ = false;
  for (int i = 0; i < 58; ++i) MoveTo(0, 0);  // 986 ms
  EXPECT_TRUE(services_.targets.empty());
  MoveTo(0, 0);
  EXPECT_EQ(services_.targets.size(), 1u) << "after a second";
  for (int i = 0; i < 120; ++i) MoveTo(0, 0);
  EXPECT_EQ(services_.targets.size(), 1u) << "once per rest";
  // Moving off the button ends the rest, so a new rest may click again. With onmouse_skip_check,
  // 60 frames (1020 ms) during skip are enough.
  MoveTo(300, 0);
  Run("@[SetButtonEvent type=\"BTN\" page=\"0\" file=\"a.evt\" label=\"*rest\" onmouse_time=\"1000\" "
      "onmouse_skip_check=\"true\"]");
  skip_ = true;
  for (int i = 0; i < 60; ++i) MoveTo(0, 0);
  EXPECT_EQ(services_.targets.size(), 2u) << "the skip check lets it click during skip";
}

TEST_F(Choices, DraggedButtonReturnsHome) {
  Control("BTN", 0, 100, 50, "draggable=\"true\" drag_return=\"true\"");
  Run("@[SetButtonEvent type=\"BTN\" page=\"0\" file=\"a.evt\" label=\"*go\"]");
  auto* b = W<C_ButtonLayer>("BTN", 0);
  // A click without movement clicks and starts no drag effect.
  Click(100, 50);
  EXPECT_EQ(services_.dragEffects, 0);
  EXPECT_EQ(services_.targets.size(), 1u);
  // Pressed 10 pixels right of and below the button's centre at (100, 50).
  mouse_ = {110, 60, false};
  Step(true);
  // One pixel of movement does not start a drag, and the button stays put.
  MoveTo(111, 60);  // one pixel: not yet
  EXPECT_EQ(services_.dragEffects, 0);
  EXPECT_FLOAT_EQ(b->state(Which::Current).x, 100);
  MoveTo(200, 80);
  EXPECT_EQ(services_.dragEffects, 1);
  EXPECT_EQ(windows_.choices().dragged.get(), b);
  // The grab offset is kept: the pointer at (200, 80) minus (10, 10) puts the button at (190, 70).
  EXPECT_FLOAT_EQ(b->state(Which::Current).x, 190);
  EXPECT_FLOAT_EQ(b->state(Which::Current).y, 70);
  // drag_return sends the button back to (100, 50) on release; the release ends the drag and runs
  // no target.
  Step(false, true);
  EXPECT_FLOAT_EQ(b->state(Which::Current).x, 100) << "home again";
  EXPECT_EQ(windows_.choices().dragged.get(), nullptr);
  EXPECT_EQ(services_.targets.size(), 1u) << "a drop is not a click";
}

// --- Check buttons ------------------------------------------------------------------------

TEST_F(Choices, CheckButtonToggles) {
  Control("CHECK", 0, 0, 0);
  Run("@[SetButtonEvent type=\"CHECK\" page=\"0\" file=\"c.evt\" label=\"*changed\"]");
  auto* c = W<C_CheckButtonLayer>("CHECK", 0);
  // One click toggles the check on and runs its target as a jump, since no call attribute was
  // given.
  EXPECT_EQ(Click(0, 0), 2) << "a quick click reports its release";
  EXPECT_TRUE(c->checked());
  EXPECT_EQ(services_.targets, std::vector<std::string>{"c.evt?*changed jump"});
  Run("@[GetCheckButtonChecked page=\"0\" valiant=\"&E_Checked\"]");
  EXPECT_EQ(flags_.GetNumber(script::FlagKind::Event, "E_Checked"), 1);
  Click(0, 0);
  // "&E_Checked" and plain "E_Checked" both name the same event flag.
  Run("@[GetCheckButtonChecked page=\"0\" valiant=\"E_Checked\"]");
  EXPECT_EQ(flags_.GetNumber(script::FlagKind::Event, "E_Checked"), 0);
  // Kept across closing and opening; the script's value words.
  Run("@[SetCheckButtonChecked page=\"0\" value=\"TRUE\"]");
  Run("@[CloseWindow type=\"CHECK\" page=\"0\"]");
  // Two frames let the close finish before the window opens again with its check still set.
  Step();
  Step();
  Run("@[OpenWindow type=\"CHECK\" page=\"0\"]");
  EXPECT_TRUE(c->checked());
  // "yes" is not taken as true and unchecks, while "TRUE" checked.
  Run("@[SetCheckButtonChecked page=\"0\" value=\"yes\"]");
  EXPECT_FALSE(c->checked());
  // Nothing while the script runs.
  runState_ = 2;
  Step();
  EXPECT_EQ(Click(0, 0), 0);
  EXPECT_FALSE(c->checked());
}

// --- Slides -------------------------------------------------------------------------------

TEST_F(Choices, SlideDraggedToItsMiddle) {
  // 200 wide, knob 20: the knob's centre runs from -90 to 90.
  Run("@[SetSlideData page=\"0\" width=\"200\" height=\"20\" switch=\"20,20\" min=\"10\" max=\"20\" init=\"10\" "
      "left_mid=\"-100\" top_mid=\"-10\"]");
  // Opening the slide with its init of 10 reports that value once on the first frame, since it is
  // not 0.
  Run("@[OpenWindow type=\"SLIDE\" page=\"0\"]");
  Run("@[SetButtonEvent type=\"SLIDE\" page=\"0\" file=\"s.evt\" label=\"*value\" call=\"true\"]");
  auto* s = W<C_SlideLayer>("SLIDE", 0);
  ASSERT_TRUE(s);
  EXPECT_FLOAT_EQ(s->trackStart(), -90);
  EXPECT_FLOAT_EQ(s->trackEnd(), 90);
  Step();
  EXPECT_EQ(services_.targets.size(), 1u) << "a first value other than 0 is reported";
  mouse_ = {-90, 0, false};
  Step(true);
  EXPECT_EQ(windows_.choices().heldKnob.get(), s);
  EXPECT_EQ(s->controlState(), kSlideDragging);
  // Travel is 180 pixels from -90; at -45 the fraction is 45/180 = 0.25, so the value is 10 + 0.25
  // * 10 = 12.5, shown as 12. At 0 it is exactly 15.
  MoveTo(-45, 3);
  EXPECT_EQ(s->value(), 12);
  MoveTo(0, 3);
  EXPECT_EQ(s->value(), 15);
  MoveTo(0, 3);
  Step(false, true);
  EXPECT_EQ(s->value(), 15);
  EXPECT_EQ(windows_.choices().heldKnob.get(), nullptr);
  // The target ran once for each frame whose value changed.
  EXPECT_EQ(services_.targets.size(), 3u);
  Run("@[GetSlideValue page=\"0\" valiant=\"T_Value\"]");
  EXPECT_EQ(flags_.GetNumber("T_Value"), 15);
  // Far past the end: clamped.
  Step(true);
  // The value is clamped to max 20, however far past the track's end the pointer goes.
  MoveTo(500, 0);
  Step(false, true);
  EXPECT_EQ(s->value(), 20);
}

// Pressing on the track away from the knob moves the value one step toward the pointer each frame
// while held: 1 on the press frame, 5 after four more. It stops at release.
TEST_F(Choices, HoldingOnTheTrackStepsOncePerFrame) {
  Run("@[SetSlideData page=\"0\" width=\"200\" height=\"20\" switch=\"20,20\" min=\"0\" max=\"100\" init=\"0\" "
      "left_mid=\"-100\" top_mid=\"-10\"]");
  Run("@[OpenWindow type=\"SLIDE\" page=\"0\"]");
  auto* s = W<C_SlideLayer>("SLIDE", 0);
  mouse_ = {60, 0, false};
  Step(true);
  EXPECT_EQ(s->value(), 1);
  for (int i = 0; i < 4; ++i) Step();
  EXPECT_EQ(s->value(), 5);
  Step(false, true);
  Step();
  EXPECT_EQ(s->value(), 5);
  // With the value at 5, the knob's centre is near -81, so -95 lies before it and a single click
  // steps the value down to 4.
  mouse_.x = -95;  // before the knob
  Step(true, true);
  EXPECT_EQ(s->value(), 4);
}

struct SlideFaultCase {
  const char* name;
  const char* data;
  int value;
};

class SlideFaults : public Choices, public ::testing::WithParamInterface<SlideFaultCase> {};

// Each case leaves the slide no travel or no range: min equal to max keeps 5; max below min ends
// at 9 even after value 7 is set; a knob as long as the track keeps 7. The fraction must still lie
// in [0, 1].
TEST_P(SlideFaults, AFixedSlideNeverDividesByZero) {
  Run(std::string("@[SetSlideData page=\"0\" left_mid=\"-100\" top_mid=\"-10\" ") + GetParam().data + "]");
  Run("@[OpenWindow type=\"SLIDE\" page=\"0\"]");
  auto* s = W<C_SlideLayer>("SLIDE", 0);
  Run("@[SetSlideValue page=\"0\" value=\"7\"]");
  // -100 + 100 is the slide's middle, where the press lands before dragging to 60.
  mouse_ = {-100 + 100, 0, false};
  Step(true);
  MoveTo(60, 0);
  Step(false, true);
  EXPECT_EQ(s->value(), GetParam().value);
  EXPECT_TRUE(s->fraction() >= 0 && s->fraction() <= 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlideFaults,
    ::testing::Values(SlideFaultCase{"MinEqualsMax", "width=\"200\" height=\"20\" switch=\"20,20\" min=\"5\" max=\"5\"", 5},
                      SlideFaultCase{"MaxBelowMin", "width=\"200\" height=\"20\" switch=\"20,20\" min=\"9\" max=\"3\"", 9},
                      SlideFaultCase{"KnobAsLongAsTrack",
                                     "width=\"200\" height=\"20\" switch=\"200,20\" min=\"0\" max=\"10\" init=\"4\"", 7}),
    [](const ::testing::TestParamInfo<SlideFaultCase>& info) { return std::string(info.param.name); });

// --- Tab stops ----------------------------------------------------------------------------

TEST_F(Choices, TabStopsWrapBothWaysAndEnterActivates) {
  // Three buttons at x = -200, 0 and 200, each added as a tab stop in page order; the PLN window
  // added after them is not a button and gets no stop.
  for (int p = 0; p < 3; ++p) {
    Control("BTN", p, -200.0f + 200 * p, 0);
    Run("@[SetButtonEvent type=\"BTN\" page=\"" + std::to_string(p) + "\" file=\"t.evt\" label=\"*b" +
        std::to_string(p) + "\"]");
    Run("@[AddButtonKeyOperate type=\"BTN\" page=\"" + std::to_string(p) + "\"]");
  }
  Run("@[AddButtonKeyOperate type=\"PLN\" page=\"0\"]");  // not a button: ignored
  Run("@[SetButtonKeyOperate tab=\"true\" up_down=\"true\" enter=\"true\"]");
  // The pointer rests at (0, 300), away from every button, so only keys choose the stop.
  mouse_ = {0, 300, false};
  std::vector<int> order;
  for (int i = 0; i < 4; ++i) {
    Step(false, false, Key(&WindowKeys::tab));
    order.push_back(windows_.choices().currentTabStop());
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0}));
  Step(false, false, Key(&WindowKeys::up));
  Step(false, false, Key(&WindowKeys::up));
  // The four tabs ended at stop 0; one up wraps to 2 and the second reaches 1.
  EXPECT_EQ(windows_.choices().currentTabStop(), 1) << "up from the first wraps to the last";
  // The key move asked the services to move the pointer onto stop 1; this frame applies it,
  // putting mouse_ at x = 0.
  Step();  // the pointer is on stop 1 now
  EXPECT_FLOAT_EQ(mouse_.x, 0);
  Step(false, false, Key(&WindowKeys::enter));
  EXPECT_EQ(services_.targets, std::vector<std::string>{"t.evt?*b1 jump"});
  // Left and right are off: nothing moves.
  Step(false, false, Key(&WindowKeys::right));
  EXPECT_EQ(windows_.choices().currentTabStop(), 1);
  Run("@[ClearButtonKeyOperate]");
  // Clearing drops every stop, so the count is zero.
  EXPECT_EQ(windows_.choices().tabStopCount(), 0);
}

// --- Selection windows --------------------------------------------------------------------

class Selection : public Choices {
 protected:
  // "SEL" page 0: 400 x 200 at the centre, lines of 20 + 4 pixels from y = -80.
  void Declare() {
    // The window spans y -100 to 100 when centred; a text area from top 20 and 20-pixel text with
    // a 4-pixel margin give rows 24 apart. Speed 0 shows the text at once.
    Run("@[SetWindow type=\"SEL\" page=\"0\" width=\"400\" height=\"200\"]");
    Run("@[SetTextArea type=\"SEL\" page=\"0\" left=\"10\" top=\"20\" right=\"390\" bottom=\"190\"]");
    Run("@[SetFont type=\"SEL\" page=\"0\" size=\"20\"]");
    Run("@[SetFontMargin type=\"SEL\" page=\"0\" marginW=\"0\" marginH=\"4\"]");
    Run("@[SetFontSpeed type=\"SEL\" page=\"0\" speed=\"0\"]");
  }
  void Offer(const std::vector<std::string>& labels) {
    // SelectAdd queues text and target, CommitSelect hands them to page 0, and opening plus
    // SelectActive starts the wait the services count.
    for (const std::string& l : labels) Run("@[SelectAdd text=\"" + l + "\" file=\"b.evt\" label=\"*" + l + "\"]");
    Run("@[CommitSelect page=\"0\"]");
    Run("@[OpenWindow type=\"SEL\" page=\"0\"]");
    Run("@[SelectActive type=\"SEL\" page=\"0\"]");
  }
  // The window top (-100), the text-area top (+20), 24 pixels per row and half a row (+12); row 1
  // gives -44.
  static float RowY(int row) { return -100 + 20 + 24.0f * row + 12; }
  C_SelWindowLayer* Sel() { return W<C_SelWindowLayer>("SEL", 0); }
};

// The click is taken on release (2). It jumps to "*two", counts one choice, deactivates the window
// and ends the wait. GetResult gives 1 once and -1 after.
TEST_F(Selection, ClickOnTheSecondLineJumpsToItsTarget) {
  Declare();
  Offer({"one", "two", "three"});
  EXPECT_EQ(Sel()->itemCount(), 3);
  EXPECT_EQ(services_.waits, 1);
  EXPECT_EQ(windows_.choices().waitedSelection(), 0);
  EXPECT_TRUE(windows_.choices().SelectionWaiting());
  MoveTo(0, RowY(1));
  EXPECT_EQ(Sel()->hovered(), 1);
  EXPECT_EQ(Click(0, RowY(1)), 2);
  EXPECT_EQ(services_.targets, std::vector<std::string>{"b.evt?*two jump"});
  EXPECT_EQ(services_.choices, 1);
  EXPECT_FALSE(Sel()->IsActive());
  EXPECT_FALSE(windows_.choices().SelectionWaiting()) << "the choice ends the wait";
  EXPECT_EQ(Sel()->GetResult(), 1);
  EXPECT_EQ(Sel()->GetResult(), -1) << "read once";
  Click(0, RowY(2));
  EXPECT_EQ(services_.targets.size(), 1u) << "inactive after the choice";
}

TEST_F(Selection, CommitTwiceKeepsTextsButNotTargets) {
  Declare();
  Run("@[SelectAdd text=\"a\" file=\"b.evt\" label=\"*a\"]");
  Run("@[CommitSelect page=\"0\"]");
  Run("@[SelectAdd text=\"b\" file=\"b.evt\" label=\"*b\"]");
  Run("@[CommitSelect page=\"0\"]");
  EXPECT_EQ(Sel()->itemCount(), 2);
  EXPECT_EQ(Sel()->links, std::vector<std::string>{"b.evt?*b"});
  Run("@[OpenWindow type=\"SEL\" page=\"0\"]");
  Run("@[SelectActive type=\"SEL\" page=\"0\"]");
  // The second line has no target: it does nothing and stays active.
  Click(0, RowY(1));
  EXPECT_TRUE(services_.targets.empty());
  EXPECT_TRUE(Sel()->IsActive());
  Click(0, RowY(0));
  EXPECT_EQ(services_.targets, std::vector<std::string>{"b.evt?*b jump"});
  // SelectClear empties the window and the pending choices.
  Run("@[SelectClear page=\"0\"]");
  EXPECT_EQ(Sel()->itemCount(), 0);
  EXPECT_TRUE(windows_.choices().pendingTexts().empty());
  // With nothing pending, a commit leaves the cleared window empty.
  Run("@[CommitSelect page=\"0\"]");  // nothing pending: nothing changes
  EXPECT_EQ(Sel()->itemCount(), 0);
}

TEST_F(Selection, KeyboardDownThenEnterDecides) {
  Declare();
  Offer({"one", "two"});
  // The pointer starts far off at (500, 300), so no line is hovered until a key picks one.
  mouse_ = {500, 300, false};
  Step(false, false, Key(&WindowKeys::down));
  EXPECT_EQ(Sel()->hovered(), 0) << "down with no line selects the first";
  // Selecting by key also moves the pointer to that row's centre through the services.
  EXPECT_FLOAT_EQ(services_.movedY, RowY(0));
  Step(false, false, Key(&WindowKeys::down));
  Step(false, false, Key(&WindowKeys::down));
  EXPECT_EQ(Sel()->hovered(), 1) << "not past the last";
  Step(false, false, Key(&WindowKeys::up));
  // Enter decides, but the target runs only on the following frame.
  Step(false, false, Key(&WindowKeys::enter));
  EXPECT_TRUE(services_.targets.empty());
  Step();
  EXPECT_EQ(services_.targets, std::vector<std::string>{"b.evt?*one jump"});
}

TEST_F(Selection, DeclaringEmptiesPendingChoices) {
  Run("@[SelectAdd text=\"a\" file=\"b.evt\" label=\"*a\"]");
  // Declaring the window drops the "a" queued before it.
  Declare();
  EXPECT_TRUE(windows_.choices().pendingTexts().empty());
  // Both "<n>" and "\n" break a line, so "a<n>b\nc" counts 3; an empty text counts none.
  EXPECT_EQ(CountChoiceLines("a<n>b\nc"), 3);
  EXPECT_EQ(CountChoiceLines(""), 0);
}

// --- Grids --------------------------------------------------------------------------------

class Grid : public Choices {
 protected:
  // "SELBTN" page 0: 400 x 200 centred; items 100 x 40, 3 per line, 2
  // lines shown, 10 pixels apart from (10, 10).
  void Declare(int items, const char* type = "SELBTN", const char* layout = "") {
    // The grid window, its layout of three per line and two lines shown with margins and spacing
    // of 10, 100 x 40 items whose labels are *iN and whose info numbers are 100 + N, then opening
    // and one Step so the items are laid out.
    const std::string t = type;
    Run("@[SetWindow type=\"" + t + "\" page=\"0\" width=\"400\" height=\"200\"]");
    Run("@[SetSelButtonlayout type=\"" + t +
        "\" page=\"0\" margin_left=\"10\" margin_top=\"10\" row_count=\"3\" line_count=\"2\" row_space=\"10\" "
        "line_space=\"10\" " + layout + "]");
    Run("@[SetSelButtonParts type=\"" + t + "\" page=\"0\" width=\"100\" height=\"40\"]");
    for (int i = 0; i < items; ++i)
      Run("@[AddSelectButtonsItem type=\"" + t + "\" page=\"0\" text=\"i" + std::to_string(i) +
          "\" file=\"g.evt\" label=\"*i" + std::to_string(i) + "\" info_no=\"" + std::to_string(100 + i) + "\"]");
    Run("@[OpenWindow type=\"" + t + "\" page=\"0\"]");
    Step();
  }
  C_SelGridLayer* G(const char* type = "SELBTN") { return W<C_SelGridLayer>(type, 0); }
  // Asks the grid where item number `item` is drawn, so clicks need not repeat the layout
  // arithmetic.
  void Centre(int item, float* x, float* y) { G()->ItemCentre(item, x, y); }
};

TEST_F(Grid, SevenItemsInThreesScrollOneLineAtATime) {
  Declare(7);
  // Seven items in threes need three lines; with two shown, the scroll bar runs from 0 to 1.
  EXPECT_EQ(G()->TotalLines(), 3);
  EXPECT_TRUE(G()->ready());
  EXPECT_EQ(G()->scrollBar().max(), 1) << "the scroll bar runs from 0 to 1";
  WindowKeys wheel;
  wheel.wheel = -1;  // toward the player: down
  Step(false, false, wheel);
  EXPECT_EQ(G()->firstLine(), 1);
  Step(false, false, wheel);
  EXPECT_EQ(G()->firstLine(), 1) << "not past the last lines";
  wheel.wheel = 1;
  Step(false, false, wheel);
  EXPECT_EQ(G()->firstLine(), 0);
  Step(false, false, wheel);
  EXPECT_EQ(G()->firstLine(), 0);
}

TEST_F(Grid, ClickedItemsAreRememberedWithTheirNumbers) {
  Declare(7);
  float x = 0, y = 0;
  Centre(4, &x, &y);
  Click(x, y);
  Centre(1, &x, &y);
  Click(x, y);
  EXPECT_EQ(services_.targets, (std::vector<std::string>{"g.evt?*i4 jump", "g.evt?*i1 jump"}));
  // lastNo and beforeLastNo follow click order, 1 then 4; item 1's info number is 100 + 1.
  EXPECT_EQ(G()->lastNo(), 1);
  EXPECT_EQ(G()->beforeLastNo(), 4);
  EXPECT_EQ(G()->lastInfoNo(), 101);
  // A deactivated item is grey and takes no input.
  G()->SetItemActive(2, false);
  // A deactivated item is drawn in the grey colour and ignores the click that follows.
  EXPECT_EQ(G()->item(2)->textColor(), 0xFF888888u);
  Centre(2, &x, &y);
  Click(x, y);
  EXPECT_EQ(services_.targets.size(), 2u);
  // Reopened: the memory starts again.
  Run("@[OpenWindow type=\"SELBTN\" page=\"0\"]");
  // Opening again resets the remembered numbers to -1.
  EXPECT_EQ(G()->lastNo(), -1);
}

TEST_F(Grid, KeysMoveTheFocusAndScroll) {
  // The pointer is kept off the grid so hovering cannot move the focus.
  mouse_ = {600, 300, false};
  Declare(7);
  Step(false, false, Key(&WindowKeys::down));
  EXPECT_EQ(G()->focused(), 0);
  Step(false, false, Key(&WindowKeys::right));
  Step(false, false, Key(&WindowKeys::down));
  Step(false, false, Key(&WindowKeys::down));
  // From item 1, down reaches 4, and down again has no item 7, so it stops on 6, the only item of
  // the last line, scrolling by one line.
  EXPECT_EQ(G()->focused(), 6) << "the last line holds item 6 only";
  EXPECT_EQ(G()->firstLine(), 1) << "scrolled to show it";
  Step(false, false, Key(&WindowKeys::up));
  Step(false, false, Key(&WindowKeys::up));
  // Up moves 6 to 3 to 0, scrolling back to the first line.
  EXPECT_EQ(G()->focused(), 0);
  EXPECT_EQ(G()->firstLine(), 0);
  Step(false, false, Key(&WindowKeys::enter));
  Step();
  EXPECT_EQ(services_.targets, std::vector<std::string>{"g.evt?*i0 jump"});
  EXPECT_EQ(G()->lastNo(), 0);
}

TEST_F(Grid, OpenGridKeepsClicksFromWindowsBelowAndClosesOnOutsidePress) {
  Control("BTN", 0, 0, 300);
  Run("@[SetButtonEvent type=\"BTN\" page=\"0\" file=\"a.evt\" label=\"*below\"]");
  Declare(3, "SELBTN", "outside_close=\"true\"");
  // The button lies below the grid (y = 300, outside its 200-pixel height), yet the open grid
  // takes the click. With outside_close, that press starts its closing.
  Click(0, 300);
  EXPECT_TRUE(services_.targets.empty()) << "the grid is on top and takes the click";
  Step();
  Step();
  // Two frames finish the fade: the alpha byte (color >> 24) is 0, and the items are gone with it.
  EXPECT_EQ(G()->state(Which::Current).color >> 24, 0u) << "the outside press closed the grid";
  EXPECT_EQ(G()->itemCount(), 0) << "items go with the fade";
  Click(0, 300);
  // Once the grid is closed, the same click reaches the button.
  EXPECT_EQ(services_.targets, std::vector<std::string>{"a.evt?*below jump"});
}

TEST_F(Grid, ChecksCountTheirTicks) {
  Declare(4, "SELCHK");
  float x = 0, y = 0;
  G("SELCHK")->ItemCentre(1, &x, &y);
  Click(x, y);
  G("SELCHK")->ItemCentre(3, &x, &y);
  Click(x, y);
  EXPECT_EQ(G("SELCHK")->FirstChecked(), 1);
  // Items 1 and 3 are ticked, so the first ticked is 1 and the count 2, while lastNo is the last
  // clicked, 3.
  EXPECT_EQ(G("SELCHK")->CheckedCount(), 2);
  EXPECT_EQ(G("SELCHK")->lastNo(), 3);
}

TEST_F(Grid, ZeroCountsAreRefused) {
  Declare(5);
  // Zero counts are refused and the layout keeps 3 and 2, but the command still empties the item
  // list.
  Run("@[SetSelButtonlayout type=\"SELBTN\" page=\"0\" row_count=\"0\" line_count=\"0\"]");
  EXPECT_EQ(G()->layout().rowCount, 3);
  EXPECT_EQ(G()->layout().lineCount, 2);
  EXPECT_EQ(G()->itemCount(), 0);
  Run("@[AddSelectButtonsItem type=\"SELBTN\" page=\"0\" text=\"x\" file=\"g.evt\" label=\"*x\"]");
  Run("@[OpenWindow type=\"SELBTN\" page=\"0\"]");
  Step();
  // One item on a reopened grid fills a single line.
  EXPECT_EQ(G()->TotalLines(), 1);
}

// Items destroyed at the end of the grid's fade while a drag, a held knob
// or the popup still refer to them: the references go with them.
TEST_F(Grid, ItemsDestroyedUnderADragAKnobAndThePopup) {
  Run("@[SetWindow type=\"SELBTN\" page=\"0\" width=\"400\" height=\"200\"]");
  // One item per line and one line shown, so three items need a scroll bar with a knob to hold.
  Run("@[SetSelButtonlayout type=\"SELBTN\" page=\"0\" row_count=\"1\" line_count=\"1\"]");
  Run("@[SetSelButtonParts type=\"SELBTN\" page=\"0\" width=\"100\" height=\"40\" draggable=\"true\"]");
  for (int i = 0; i < 3; ++i) Run("@[AddSelectButtonsItem type=\"SELBTN\" page=\"0\" text=\"x\" file=\"g.evt\"]");
  Run("@[SetPopupTextSelButton page=\"0\" number=\"0\" text=\"tip\"]");
  Run("@[OpenWindow type=\"SELBTN\" page=\"0\"]");
  Step();
  float x = 0, y = 0;
  G()->ItemCentre(0, &x, &y);
  // Resting on item 0 for 32 frames (544 ms) shows its popup text.
  for (int i = 0; i < 32; ++i) MoveTo(x, y);  // the popup shows
  ASSERT_EQ(windows_.popupOwner(), G()->item(0));
  // Knob of the scroll bar held, then an item dragged.
  const C_SlideLayer::Rect knob = G()->scrollBar().KnobRect();
  // Pressing at the centre of the knob's rectangle holds the scroll bar's knob.
  mouse_.x = (knob.left + knob.right) / 2, mouse_.y = (knob.top + knob.bottom) / 2;
  Step(true);
  ASSERT_EQ(windows_.choices().heldKnob.get(), &G()->scrollBar());
  Step(false, true);
  mouse_.x = x, mouse_.y = y;
  Step(true);
  MoveTo(x + 30, y + 5);
  ASSERT_EQ(windows_.choices().dragged.get(), G()->item(0));
  // The held-knob reference is set to an item by hand, so destroying the items has to clear it as
  // well.
  windows_.choices().heldKnob = G()->item(1)->handle();  // as if an item were a held knob
  // A handle to item 0, read again after the close, must turn null once the item is destroyed.
  WindowHandle popup = G()->item(0)->handle();
  // Closing starts the grid's fade; the moves that follow keep the drag going until the fade ends
  // and the items are destroyed.
  Run("@[CloseWindow type=\"SELBTN\" page=\"0\"]");
  MoveTo(x + 40, y);
  MoveTo(x + 50, y);
  MoveTo(x + 50, y);
  EXPECT_EQ(G()->itemCount(), 0);
  EXPECT_EQ(windows_.choices().dragged.get(), nullptr);
  EXPECT_EQ(windows_.choices().heldKnob.get(), nullptr);
  EXPECT_EQ(popup.get(), nullptr);
  EXPECT_EQ(windows_.popupOwner(), nullptr);
  Step(false, true);
  // A release and a draw after the items are gone must find no reference to them.
  windows_.Draw();
}

// --- Dump and functions -------------------------------------------------------------------

TEST_F(Choices, DumpShowsStates) {
  Control("BTN", 0, 0, 0);
  Control("CHECK", 0, 0, 100);
  Run("@[SetCheckButtonChecked page=\"0\" value=\"true\"]");
  Run("@[SetSlideData page=\"0\" min=\"0\" max=\"10\" init=\"7\"]");
  Run("@[SetWindow type=\"SEL\" page=\"0\" width=\"400\" height=\"200\"]");
  Run("@[SelectAdd text=\"left\" file=\"b.evt\" label=\"*l\"]");
  Run("@[SelectAdd text=\"right\" file=\"b.evt\" label=\"*r\"]");
  Run("@[CommitSelect page=\"0\"]");
  MoveTo(0, 0);
  // The dump carries each window's type and state, the check, the slide value, and the selection's
  // texts and targets. The selection was never opened, so its hovered and chosen lines read -1.
  const std::string json = windows_.DumpJson();
  for (const char* part : {"\"type\":\"BTN\"", "\"state\":2", "\"checked\":true", "\"value\":7",
                           "\"items\":[\"left\",\"right\"]", "\"targets\":[\"b.evt?*l\",\"b.evt?*r\"]",
                           "\"hovered\":-1", "\"chosen\":-1"})
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
}

TEST_F(Choices, LuaFunctions) {
  // A fresh Lua state with the window functions registered and the stage bound, so the functions
  // reach the same windows and flags as the commands.
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  script::LuaApi api;
  registerLuaFunctions(api);
  api.RegisterScriptFunctions(L);
  script::BindStageContext(L, &stage_);
  // A Lua error becomes a test failure carrying its message, which is then popped so the stack
  // stays balanced.
  auto run = [&](const char* code) {
    if (luaL_dostring(L, code) != 0) {
      ADD_FAILURE() << lua_tostring(L, -1);
      lua_pop(L, 1);
    }
  };
  auto number = [&](const char* name) {
    lua_getglobal(L, name);
    // lua_tonumber gives 0 for a global that is nil or not a number.
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
  };
  run("noGrid = ScGetSelectButtonLastNo(0)");
  run("noTicks = ScGetSelectCheckNoTable(0)");
  run("noInfo = ScGetSelectButtonInfoNo(0, 0)");
  // Before any grid exists, the last number and the info number read -1, and the tick table reads
  // 0.
  EXPECT_EQ(number("noGrid"), -1);
  EXPECT_EQ(number("noTicks"), 0);
  EXPECT_EQ(number("noInfo"), -1);
  run("ScSetWindow('SELBTN', 0, '', 400, 200, 0, 0, 0, 1)");
  run("ScSetSelectButtonLayout(0, 2, 2, 2, 2, 2, 2)");
  run("ScSetSelectButtonParts(0, '', 50, 20)");
  run("ScAddSelectButtonsItem(0, 'a', 'g.evt', '*a')");
  run("info = ScGetSelectButtonInfoNo(0, 0)");
  run("beyond = ScGetSelectButtonInfoNo(0, 5)");
  run("missing = ScSetSelectCheckIsActive(0, 0, 1)");
  // An item added without an info number gives -1, an index past the items gives 0, and setting
  // activity on a check grid that was never declared returns -1.
  EXPECT_EQ(number("info"), -1);
  EXPECT_EQ(number("beyond"), 0);
  EXPECT_EQ(number("missing"), -1);
  run("ScSetSlideData(1, 200, 20, 0, 0, 0, 20, 20, 0, 50, 30)");
  run("ScSetSlideColor(1, '0x11223344', '0x55667788', '0xFF0000FF', '4278190335')");
  run("ScGetSlideValue(1, 'T_Slide')");
  // The Lua functions write flags through the layer host, which records them, so the value 30 is
  // read there and not from flags_.
  EXPECT_EQ(host_.flags["T_Slide"], 30);
  EXPECT_EQ(W<C_SlideLayer>("SLIDE", 1)->colors().trackNormal, 0x11223344u);
  // Colours are accepted both as hex strings and as decimal strings: '4278190335' is 0xFF0000FF.
  EXPECT_EQ(W<C_SlideLayer>("SLIDE", 1)->colors().knobActive, 4278190335u);
  run("ScSetWindow('CHECK', 0, '', 50, 20, 0, 0, 0, 1)");
  run("ScSetCheckButtonChecked('CHECK', 0, 'True')");
  run("checked = ScGetCheckButtonChecked('CHECK', 0, 'E_Ticked')");
  // 'True' checks the button; the getter returns 1 and also writes it to E_Ticked.
  EXPECT_EQ(number("checked"), 1);
  EXPECT_EQ(host_.flags["E_Ticked"], 1);
  run("ScAddSelect(0, 'x', 'b.evt', '*x')");
  // ScAddSelect queues its target as "file?label", as SelectAdd does.
  EXPECT_EQ(windows_.choices().pendingTargets(), std::vector<std::string>{"b.evt?*x"});
  run("ScAddTabStopButton('BTN', 0)");
  // Too few arguments raise a Lua error, which luaL_dostring returns as non-zero.
  EXPECT_NE(luaL_dostring(L, "ScSetSlideData(1, 2, 3)"), 0) << "too few arguments is a Lua error";
  // Every name of the controls and selections is registered.
  for (const char* name :
       {"ScSetButtonEvent", "ScAddClickCommand", "ScSetButtonState", "ScClearTabStopButton", "ScAddTabStopButton",
        "ScSetTabStopButtonKey", "ScSetCheckButtonChecked", "ScGetCheckButtonChecked", "ScSetSlideData",
        "ScSetSlideColor", "ScSetSlideValue", "ScGetSlideValue", "ScClearSelect", "ScAddSelect", "ScCommitSelect",
        "ScSelectActive", "ScSelectNotActive", "ScSetSelectButtonLayout", "ScSetSelectCheckLayout",
        "ScSetSelectButtonParts", "ScSetSelectCheckParts", "ScAddSelectButtonsItem", "ScAddSelectChecksItem",
        "ScSetSelectButtonIsActive", "ScSetSelectCheckIsActive", "ScGetSelectButtonLastNo",
        "ScGetSelectButtonBeforeLastNo", "ScGetSelectCheckLastNo", "ScGetSelectCheckBeforeLastNo",
        "ScGetSelectButtonInfoNo", "ScGetSelectButtonInfoNoLastSel", "ScGetSelectCheckNo", "ScGetSelectCheckNoTable",
        "ScSetPopupTextSelButton"})
    EXPECT_TRUE(api.Contains(name)) << name;
  // The script commands of the same controls must be registered in the command table as well.
  for (const char* name : {"SetButtonEvent", "ClearButtonKeyOperate", "AddButtonKeyOperate", "SetButtonKeyOperate",
                           "SetSlideData", "SetSlideColor", "GetSlideValue", "SetSlideValue", "SetCheckButtonChecked",
                           "GetCheckButtonChecked", "SelectClear", "SelectAdd", "CommitSelect", "SelectActive",
                           "SelectNotActive", "SetSelButtonlayout", "SetSelButtonParts", "AddSelectButtonsItem",
                           "SetPopupTextSelButton"})
    EXPECT_TRUE(table_.Contains(name)) << name;
  // The state is closed by hand, since a failed ASSERT above would leave the test before reaching
  // this line.
  lua_close(L);
}

}  // namespace
}  // namespace serenade::window
