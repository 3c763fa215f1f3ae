// The screen-size choice, the frame clock and the frame loop.
#include <gtest/gtest.h>

#include "app/frame_clock.h"
#include "app/main_loop.h"
#include "app/screen_size.h"
#include "fake_host.h"

namespace serenade::app {
namespace {

using serenade::testing::FakeHost;

// The scale is the smaller of width/1280 and height/720. For 1000x562, 1000/1280 = 0.78125 but
// 562/720 ≈ 0.7806, so the height decides; 1280x1024 gives min(1.0, 1.42) = 1.0.
TEST(ScreenSize, ScaleIsTheSmallerRatio) {
  EXPECT_EQ(ScreenScale(1280, 720), 1.0f);
  // 1000 x 562 is not quite 16:9: the height decides.
  EXPECT_FLOAT_EQ(ScreenScale(1000, 562), 562.0f / 720.0f);
  EXPECT_FLOAT_EQ(ScreenScale(1600, 900), 1.25f);
  EXPECT_FLOAT_EQ(ScreenScale(1280, 1024), 1.0f);
}

// Each offered size is followed by a smaller one that is not in the list: 1000x562, 800x450 and
// 480x270. In the expected text, [*] appears on exactly those three, [!] on every size except 1280
// x 720, and the width is right-aligned to four characters (" 800").
TEST(ScreenSize, DialogLinesMarkRecommendedAndUnofferedSizes) {
  const std::vector<DisplaySize> offered = {{1280, 720}, {1600, 900}, {640, 360}};
  const auto lines = SizeDialogLines(offered);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "        1280 * 720 (16: 9)");
  EXPECT_EQ(lines[1], "[*]     1000 * 562 (16: 9)");
  EXPECT_EQ(lines[2], "    [!] 1600 * 900 (16: 9)");
  EXPECT_EQ(lines[3], "[*] [!]  800 * 450 (16: 9)");
  EXPECT_EQ(lines[4], "    [!]  640 * 360 (16: 9)");
  EXPECT_EQ(lines[5], "[*] [!]  480 * 270 (16: 9)");
}

// ChooseSizeLine takes the line's index and its text. An offered line keeps full screen allowed,
// while a starred line gives its size and a scale of 562/720 with full screen refused.
TEST(ScreenSize, ChoosingAStarredLineForbidsFullScreen) {
  const auto lines = SizeDialogLines({{1280, 720}});
  const ScreenChoice offered = ChooseSizeLine(0, lines[0]);
  EXPECT_EQ(offered.width, 1280);
  EXPECT_EQ(offered.height, 720);
  EXPECT_TRUE(offered.fullscreenPermitted);
  const ScreenChoice starred = ChooseSizeLine(1, lines[1]);
  EXPECT_EQ(starred.width, 1000);
  EXPECT_EQ(starred.height, 562);
  EXPECT_FLOAT_EQ(starred.scale, 562.0f / 720.0f);
  EXPECT_FALSE(starred.fullscreenPermitted);
}

// frameFactor is delta over 17 ms (17 gives 1.0, 34 gives 2.0). totalTime sums every update (17 +
// 34 + 10 = 61), while playTime counts only the 34 ms between StartPlayTime and StopPlayTime.
TEST(FrameClock, CountsDeltasTotalAndPlayTimeOnlyWhileCounting) {
  C_FrameClock clock;
  clock.Update(17);
  EXPECT_EQ(clock.delta(), 17);
  EXPECT_FLOAT_EQ(clock.frameFactor(), 1.0f);
  EXPECT_EQ(clock.playTime(), 0);
  clock.StartPlayTime();
  clock.Update(34);
  EXPECT_FLOAT_EQ(clock.frameFactor(), 2.0f);
  EXPECT_FLOAT_EQ(clock.frameFactorCopy(), 2.0f);
  clock.StopPlayTime();
  clock.Update(10);
  EXPECT_EQ(clock.totalTime(), 61u);
  EXPECT_EQ(clock.playTime(), 34);
  clock.ResetPlayTime();
  EXPECT_EQ(clock.playTime(), 0);
}

TEST(FrameClock, TotalTimeWrapsAsAnUnsigned32BitCount) {
  C_FrameClock clock;
  for (int i = 0; i < 3; ++i) clock.Update(0x7FFFFFFF);
  // 3 * 0x7FFFFFFF exceeds 32 bits and wraps to 0x7FFFFFFD; the expected value is computed in
  // unsigned arithmetic, so it wraps the same way.
  EXPECT_EQ(clock.totalTime(), 0x7FFFFFFFu * 3u);
}

// A program that records what the loop asks of it.
class RecordingProgram : public FrameProgram {
 public:
  void Update() override { ++updates; }
  void Draw() override { ++draws; }
  bool Present() override {
    ++presents;
    return presentChanged;
  }
  bool RequestClose() override {
    ++closeRequests;
    return closeEnds;
  }
  void OnInputEvent(const platform::Event& e) override { inputEvents.push_back(e); }
  void ToggleWindowMode() override { ++toggles; }
  int cursor() const override { return kCursorArrow; }
  bool quitRequested() const override { return false; }

  // Call counts the tests compare after RunOnce; closeEnds decides what RequestClose answers.
  int updates = 0, draws = 0, presents = 0, closeRequests = 0, toggles = 0;
  bool closeEnds = false;
  bool presentChanged = true;  // what Present reports: the frame changed
  std::vector<platform::Event> inputEvents;
};

class LoopTest : public ::testing::Test {
 protected:
  FakeHost host;
  RecordingProgram program;
  C_FrameClock clock;
};

// An inactive window draws but neither updates nor presents. It also moves lastFrameTime up to
// now, so the 500 ms away adds nothing to delta, totalTime or playTime.
TEST_F(LoopTest, AnInactiveWindowOnlyDrawsAndNoTimePasses) {
  C_MainLoop loop(host, program, clock, false);
  loop.SetMeasuredPresent(16);
  clock.lastFrameTime = clock.lastPresentTime = host.now;
  clock.StartPlayTime();
  host.active = false;
  host.now += 500;
  ASSERT_TRUE(loop.RunOnce());
  EXPECT_EQ(program.updates, 0);
  EXPECT_EQ(program.draws, 1);
  EXPECT_EQ(program.presents, 0);
  EXPECT_EQ(clock.delta(), 0);
  EXPECT_EQ(clock.totalTime(), 0u);
  EXPECT_EQ(clock.playTime(), 0);
  EXPECT_EQ(clock.lastFrameTime, host.now);
  // Back in front: the next frame is short, not the half second spent away.
  host.active = true;
  host.now += 5;
  ASSERT_TRUE(loop.RunOnce());
  EXPECT_EQ(program.updates, 1);
  EXPECT_EQ(program.presents, 1);
  // Only the 5 ms since the inactive frame count, because that frame reset lastFrameTime; without
  // that reset the delta would be 505.
  EXPECT_EQ(clock.delta(), 5);
  EXPECT_EQ(clock.playTime(), 5);
}

TEST_F(LoopTest, AnInactiveWindowStillRunsWhenTheGameAsksForIt) {
  // The last constructor argument set to true keeps updating and presenting while the window is
  // inactive.
  C_MainLoop loop(host, program, clock, true);
  loop.SetMeasuredPresent(16);
  host.active = false;
  ASSERT_TRUE(loop.RunOnce());
  EXPECT_EQ(program.updates, 1);
  EXPECT_EQ(program.presents, 1);
}

// A WindowMoved event is passed to RecordWindowPosition and restarts the timers, so the 2000 ms
// the drag held the loop does not become one huge frame, and totalTime holds only this short
// frame.
TEST_F(LoopTest, MovingTheWindowResetsTheTimers) {
  C_MainLoop loop(host, program, clock, false);
  loop.SetMeasuredPresent(16);
  clock.lastFrameTime = clock.lastPresentTime = host.now;
  // A drag that held the loop for two seconds.
  host.now += 2000;
  platform::Event moved;
  moved.type = platform::EventType::WindowMoved;
  moved.x = 40;
  moved.y = 60;
  host.events.push_back(moved);
  host.now += 0;
  ASSERT_TRUE(loop.RunOnce());
  EXPECT_LT(clock.delta(), 17);
  EXPECT_EQ(clock.totalTime(), static_cast<std::uint32_t>(clock.delta()));
  EXPECT_EQ(host.windowX, 40);
  EXPECT_EQ(host.windowY, 60);
}

// Start takes lastPresentTime from the host clock (1000). Frames that present nothing sleep a full
// kFramePeriodMs and are not timed. The next kMeasuredPresents changed frames each spend 16 ms in
// Present, giving a measured present of 16 ms, and run without sleeping while they are measured.
TEST_F(LoopTest, PresentingIsTimedOverTheFirstPresentedFrames) {
  host.advancePerRead = 0;
  struct SlowPresent : RecordingProgram {
    FakeHost* host = nullptr;
    bool Present() override {
      RecordingProgram::Present();
      if (presentChanged) host->now += 16;  // waits for the display
      return presentChanged;
    }
  } slow;
  slow.host = &host;
  C_MainLoop loop(host, slow, clock, false);
  loop.Start();
  EXPECT_EQ(clock.lastPresentTime, 1000u);
  // Frames that show nothing new are not timed, and sleep out their frame.
  slow.presentChanged = false;
  ASSERT_TRUE(loop.RunOnce());
  ASSERT_EQ(host.sleeps.size(), 1u);
  EXPECT_EQ(host.sleeps[0], kFramePeriodMs);
  slow.presentChanged = true;
  for (int i = 0; i < kMeasuredPresents; ++i) {
    EXPECT_FALSE(loop.presentMeasured());
    ASSERT_TRUE(loop.RunOnce());
  }
  EXPECT_TRUE(loop.presentMeasured());
  EXPECT_EQ(loop.measuredPresentMs(), 16);
  auto slept = [&] {
    int total = 0;
    for (int ms : host.sleeps) total += ms;
    return total;
  };
  // While measuring, presented frames ran back to back.
  EXPECT_EQ(slept(), kFramePeriodMs);
  // Presenting waits for the display: a presented frame is not paced, a
  // frame that presents nothing still lasts a frame.
  ASSERT_TRUE(loop.RunOnce());
  // With a measured present, a presented frame adds no sleep, as PaceTable shows for a nonzero
  // measurement.
  EXPECT_EQ(slept(), kFramePeriodMs);
  slow.presentChanged = false;
  ASSERT_TRUE(loop.RunOnce());
  EXPECT_EQ(slept(), 2 * kFramePeriodMs);
}

// After kStillFramesBeforeIdle unchanged frames in a row, the loop waits kIdleExtraMs for input on
// each further still frame. Because the fake host adds the wait to its clock, delta grows by that
// amount. One changed frame stops the waits at once.
TEST_F(LoopTest, AStillSceneSlowsDownAndAChangeSpeedsItUp) {
  C_MainLoop loop(host, program, clock, false);
  loop.SetMeasuredPresent(0);
  clock.lastFrameTime = clock.lastPresentTime = host.now;
  program.presentChanged = false;
  for (int i = 1; i < kStillFramesBeforeIdle; ++i) ASSERT_TRUE(loop.RunOnce());
  EXPECT_TRUE(host.inputWaits.empty());
  ASSERT_TRUE(loop.RunOnce());
  ASSERT_EQ(host.inputWaits.size(), 1u);
  EXPECT_EQ(host.inputWaits[0], kIdleExtraMs);
  EXPECT_EQ(clock.delta(), kFramePeriodMs + kIdleExtraMs);  // time still runs on the real clock
  ASSERT_TRUE(loop.RunOnce());
  EXPECT_EQ(host.inputWaits.size(), 2u);
  // Something changed: back to full speed at once.
  program.presentChanged = true;
  ASSERT_TRUE(loop.RunOnce());
  ASSERT_TRUE(loop.RunOnce());
  EXPECT_EQ(host.inputWaits.size(), 2u);
}

// With no measured present the loop tops the frame up to 16 ms: 3 ms of work plus a 13 ms sleep
// makes the 16 ms delta.
TEST_F(LoopTest, PacesItselfWhenPresentingDoesNotWait) {
  C_MainLoop loop(host, program, clock, false);
  loop.SetMeasuredPresent(0);  // no vsync, as headless or with a compositor that drops it
  clock.lastFrameTime = clock.lastPresentTime = host.now;
  host.now += 3;  // the frame's own work
  ASSERT_TRUE(loop.RunOnce());
  ASSERT_EQ(host.sleeps.size(), 1u);
  EXPECT_EQ(host.sleeps[0], 13);
  EXPECT_EQ(clock.delta(), 16);
  // A slow frame is not made slower.
  host.now += 40;
  ASSERT_TRUE(loop.RunOnce());
  // After 40 ms of work the sleep is clamped to 0 instead of going negative.
  EXPECT_EQ(host.sleeps.back(), 0);
}

// With a measured present of 0, the sleep is 16 minus the time since the last present, floored at
// 0 (0 → 16, 5 → 11, 16 → 0). Every nonzero measurement shown gives 0.
TEST_F(LoopTest, PaceTable) {
  struct Case {
    std::uint32_t sinceLastPresent;
    int measured;
    int sleep;
  } cases[] = {{0, 0, 16}, {5, 0, 11}, {16, 0, 0}, {100, 7, 0}, {3, 16, 0}, {0, 8, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(PaceSleepMs(1000 + c.sinceLastPresent, 1000, c.measured), c.sleep)
        << c.sinceLastPresent << " ms, measured " << c.measured;
  // Across the timer's wrap.
  EXPECT_EQ(PaceSleepMs(3, 0xFFFFFFFEu, 0), 11);
}

// A fixed 17 ms step gives each frame exactly 17 ms (five frames make 85) and never sleeps, even
// though each clock read advances the fake host by 3 ms.
TEST_F(LoopTest, FixedStepFramesLastExactlyTheStepAndDoNotSleep) {
  host.step = 17;
  host.advancePerRead = 3;  // the real work takes time, the game's clock does not see it
  C_MainLoop loop(host, program, clock, false);
  loop.Start();
  EXPECT_TRUE(loop.presentMeasured());  // nothing to pace, so presenting is not timed
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(loop.RunOnce());
  EXPECT_TRUE(host.sleeps.empty());
  EXPECT_EQ(clock.delta(), 17);
  EXPECT_EQ(clock.totalTime(), 85u);
}

// Close and Esc each call RequestClose; since it answers false, the loop keeps running. Alt with
// kF1 + 3 makes RunOnce return false without asking the program.
TEST_F(LoopTest, CloseAndEscAskTheProgramAltF4EndsAtOnce) {
  C_MainLoop loop(host, program, clock, false);
  platform::Event e;
  e.type = platform::EventType::Close;
  host.events.push_back(e);
  // Cleared so that no field of the Close event carries over into the key event.
  e = {};
  e.type = platform::EventType::KeyDown;
  e.key = platform::vk::kEscape;
  host.events.push_back(e);
  ASSERT_TRUE(loop.RunOnce());
  EXPECT_EQ(program.closeRequests, 2);

  e.key = platform::vk::kF1 + 3;
  e.alt = true;
  host.events.push_back(e);
  EXPECT_FALSE(loop.RunOnce());
  EXPECT_EQ(program.closeRequests, 2);
}

// Alt+Enter and kF1 + 10 each toggle the window mode and are not forwarded; only the plain Enter
// reaches OnInputEvent.
TEST_F(LoopTest, AltEnterAndF11ToggleFullScreenOtherKeysGoToTheProgram) {
  C_MainLoop loop(host, program, clock, false);
  platform::Event e;
  e.type = platform::EventType::KeyDown;
  e.key = platform::vk::kReturn;
  e.alt = true;
  host.events.push_back(e);
  e.alt = false;
  host.events.push_back(e);  // plain Enter
  e.key = platform::vk::kF1 + 10;
  host.events.push_back(e);
  ASSERT_TRUE(loop.RunOnce());
  EXPECT_EQ(program.toggles, 2);
  ASSERT_EQ(program.inputEvents.size(), 1u);
  EXPECT_EQ(program.inputEvents[0].key, platform::vk::kReturn);
}

TEST_F(LoopTest, QuitEventEndsTheLoop) {
  C_MainLoop loop(host, program, clock, false);
  platform::Event e;
  e.type = platform::EventType::Quit;
  host.events.push_back(e);
  // A Quit event ends RunOnce before any Update happens.
  EXPECT_FALSE(loop.RunOnce());
  EXPECT_EQ(program.updates, 0);
}

}  // namespace
}  // namespace serenade::app
