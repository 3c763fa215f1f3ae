// The command line and the automation's input files and captures.
#include <gtest/gtest.h>

#include "app/automation.h"
#include "app/command_line.h"
#include "app/hosts.h"
#include "fake_host.h"
#include "app/random.h"
#include "platform/events.h"

namespace serenade::app {
namespace {

// Prepends a program name so each test lists only its arguments, because ParseCommandLine reads
// the vector argv-style with the first entry included; error receives the reason when parsing
// fails.
std::optional<CommandLine> Parse(std::vector<std::string> args, std::string* error) {
  args.insert(args.begin(), "serenade");
  return ParseCommandLine(args, error);
}

// The game folder defaults to "." and can be given as the single positional argument or through
// --game; a second positional argument is refused with a message containing "more than one".
TEST(CommandLine, GameFolderIsPositionalWithTheOldOptionAsAlias) {
  std::string error;
  auto cl = Parse({}, &error);
  ASSERT_TRUE(cl);
  EXPECT_EQ(cl->gameDir, ".");
  // --headless takes no value, so "demo" that follows it is read as the positional folder.
  cl = Parse({"--headless", "demo"}, &error);
  ASSERT_TRUE(cl);
  EXPECT_EQ(cl->gameDir, "demo");
  cl = Parse({"--game", "other"}, &error);
  ASSERT_TRUE(cl);
  EXPECT_EQ(cl->gameDir, "other");
  EXPECT_FALSE(Parse({"a", "b"}, &error));
  EXPECT_NE(error.find("more than one"), std::string::npos);
}

TEST(CommandLine, OptionsAndTheirValues) {
  std::string error;
  // Every option in one command line. "--frames=60" shows that the joined form is accepted
  // alongside a separate value, and the two captures are kept in the order given (frame 59 first),
  // not sorted by frame.
  auto cl = Parse({"--size", "1000x562", "--fullscreen", "--pkg-mask", "0x1234abcd", "--frames=60", "--fixed-step",
                   "5", "--seed", "42", "--input", "in.txt", "--capture", "59:out.png", "--capture", "0:a.png",
                   "--dump-state", "s.json", "--dump-at", "30:mid.json", "--trace", "t.log", "--scene", "sandbox",
                   "--save-dir", "my saves", "--save-scramble", "0x10", "--lua-full-library", "--draw-every-frame",
                   "game"},
                  &error);
  ASSERT_TRUE(cl) << error;
  EXPECT_TRUE(cl->drawEveryFrame);
  EXPECT_EQ(cl->width, 1000);
  EXPECT_EQ(cl->height, 562);
  EXPECT_TRUE(cl->fullscreen);
  // "0x1234abcd" is read as hex with lower-case digits and comes back as 0x1234ABCD.
  EXPECT_EQ(cl->scrambleMask, 0x1234ABCDu);
  EXPECT_EQ(cl->frames, 60);
  EXPECT_EQ(cl->EffectiveFixedStep(), 5);
  EXPECT_EQ(cl->seed, 42u);
  EXPECT_EQ(cl->inputFile, "in.txt");
  ASSERT_EQ(cl->captures.size(), 2u);
  EXPECT_EQ(cl->captures[0].frame, 59);
  EXPECT_EQ(cl->captures[0].file, "out.png");
  EXPECT_EQ(cl->dumpStateFile, "s.json");
  ASSERT_EQ(cl->dumps.size(), 1u);
  EXPECT_EQ(cl->dumps[0].frame, 30);
  EXPECT_EQ(cl->dumps[0].file, "mid.json");
  // This parse result is discarded, so the checks below still read the large command line parsed
  // above.
  EXPECT_FALSE(Parse({"--dump-at", "mid.json"}, &error)) << "a dump needs its frame";
  EXPECT_EQ(cl->saveDir, "my saves");
  EXPECT_EQ(cl->saveScramble, 0x10u);
  EXPECT_EQ(cl->gameDir, "game");
  EXPECT_TRUE(cl->sandbox);
  EXPECT_TRUE(cl->luaFullLibrary);
  // automated() is true when automation options are given; the bare parse further down shows it is
  // false with none.
  EXPECT_TRUE(cl->automated());
  // Hex without a prefix; the old option keeps its decimal form.
  cl = Parse({"--pkg-mask", "ff"}, &error);
  ASSERT_TRUE(cl);
  EXPECT_EQ(cl->scrambleMask, 0xFFu);
  cl = Parse({"--scramble-mask", "255"}, &error);
  ASSERT_TRUE(cl);
  EXPECT_EQ(cl->scrambleMask, 255u);
  // Headless runs step 17 ms unless told otherwise; windowed runs use the clock.
  cl = Parse({"--headless"}, &error);
  // 17 is the default step for --headless alone, an explicit 0 turns the fixed step off, and a
  // windowed run without the option also reports 0.
  EXPECT_EQ(cl->EffectiveFixedStep(), 17);
  cl = Parse({"--headless", "--fixed-step", "0"}, &error);
  EXPECT_EQ(cl->EffectiveFixedStep(), 0);
  cl = Parse({}, &error);
  EXPECT_EQ(cl->EffectiveFixedStep(), 0);
  EXPECT_FALSE(cl->automated());
  EXPECT_FALSE(cl->drawEveryFrame);
}

TEST(CommandLine, BadValuesAreRefused) {
  // Each entry must fail with a non-empty error. Cases include a size without an "x", a zero
  // dimension or a trailing "x", a mask above 32 bits (12345678901 > 4294967295), zero or negative
  // frame counts, a capture without a numeric frame or without a file, an option missing its
  // value, an unknown option, a scene name other than the one accepted, an empty save folder and a
  // scramble of 0x100000000, one above the 32-bit range.
  const std::vector<std::vector<std::string>> bad = {
      {"--size", "1280"},        {"--size", "0x720"},     {"--size", "1280x720x"}, {"--pkg-mask", "12345678901"},
      {"--pkg-mask", "xyz"},     {"--frames", "0"},       {"--frames", "-3"},      {"--fixed-step", "ten"},
      {"--seed", "-1"},          {"--capture", "out.png"}, {"--capture", "x:out.png"}, {"--capture", "3:"},
      {"--frames"},              {"--bogus"},             {"--scramble-mask", "nope"}, {"--scene", "game"},
      {"--save-dir", ""},        {"--save-dir"},          {"--save-scramble", "0x100000000"},
  };
  for (const auto& args : bad) {
    std::string error;
    // The failure message names the option and, when there is one, its value.
    EXPECT_FALSE(Parse(args, &error)) << args[0] << (args.size() > 1 ? " " + args[1] : "");
    EXPECT_FALSE(error.empty());
  }
}

// Of the eleven lines, the whole-line comment and the blank line are dropped, leaving nine
// actions. The text also covers a trailing "#" comment, a CRLF line end, an upper-case keyword
// ("KEY") and key names in several spellings.
TEST(InputScript, ParsesEveryActionAndSkipsComments) {
  std::string error;
  const auto script = ParseInputScript(
      "# a comment\n"
      "10 click 640 360\n"
      "\n"
      "12 rclick 0 719   # trailing comment\n"
      "15 move 1 2\r\n"
      "20 key Enter\n"
      "21 key f5\n"
      "22 KEY z\n"
      "30 wheel -2\n"
      "31 press 5 6\n"
      "33 release 7 8",
      &error);
  ASSERT_TRUE(script) << error;
  // Nine actions from eleven lines: the comment line and the blank line add nothing.
  ASSERT_EQ(script->size(), 9u);
  EXPECT_EQ((*script)[0].frame, 10);
  EXPECT_EQ((*script)[0].kind, ScriptedInput::Kind::Click);
  EXPECT_EQ((*script)[0].x, 640);
  EXPECT_EQ((*script)[1].kind, ScriptedInput::Kind::RightClick);
  EXPECT_EQ((*script)[1].y, 719);
  EXPECT_EQ((*script)[2].kind, ScriptedInput::Kind::Move);
  EXPECT_EQ((*script)[3].key, platform::vk::kReturn);
  // "f5" is counted from F1, so it gives kF1 + 4; "z" becomes the upper-case 'Z'.
  EXPECT_EQ((*script)[4].key, platform::vk::kF1 + 4);
  EXPECT_EQ((*script)[5].key, 'Z');
  EXPECT_EQ((*script)[6].wheel, -2);
  EXPECT_EQ((*script)[7].kind, ScriptedInput::Kind::Press);
  EXPECT_EQ((*script)[8].kind, ScriptedInput::Kind::Release);
  EXPECT_EQ((*script)[8].y, 8);
}

TEST(InputScript, BadLinesNameTheirLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"1 click 5", "line 1"},          {"\n\nx click 1 2", "line 3"}, {"1 jump 1 2", "line 1"},
      {"1 key NoSuchKey", "line 1"},    {"-1 move 1 2", "line 1"},     {"1 wheel", "line 1"},
      {"1 click 1 2 3", "line 1"},      {"5", "line 1"},               {"1 press 4", "line 1"},
  };
  for (const auto& [text, where] : cases) {
    std::string error;
    EXPECT_FALSE(ParseInputScript(text, &error)) << text;
    EXPECT_NE(error.find(where), std::string::npos) << text << " -> " << error;
  }
}

TEST(InputScript, PositionsAreDesignPixelsScaledToTheScreen) {
  ScriptedInput click;
  click.kind = ScriptedInput::Kind::Click;
  click.x = 1280;
  click.y = 720;
  // Design coordinates are multiplied by the scale: 1280 * 0.5 = 640 and 720 * 0.5 = 360.
  const auto events = EventsFor(click, 0.5f);
  // A click expands into three events (the automation test below shows MouseMove, ButtonDown,
  // ButtonUp), all at the same scaled point and all flagged as screen pixels.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].type, platform::EventType::ButtonDown);
  EXPECT_EQ(events[2].type, platform::EventType::ButtonUp);
  for (const platform::Event& e : events) {
    EXPECT_TRUE(e.screenPixels);
    EXPECT_EQ(e.x, 640);
    EXPECT_EQ(e.y, 360);
  }
  ScriptedInput key;
  key.kind = ScriptedInput::Kind::Key;
  key.key = platform::vk::kTab;
  const auto keyEvents = EventsFor(key, 1.0f);
  // A key is a KeyDown followed by a KeyUp in the same batch.
  ASSERT_EQ(keyEvents.size(), 2u);
  EXPECT_EQ(keyEvents[0].type, platform::EventType::KeyDown);
  EXPECT_EQ(keyEvents[1].type, platform::EventType::KeyUp);
}

// Reseeding with 7 replays the same 100 values, each within 0..32767; seed 8 gives a different
// first value.
TEST(Random, ASeedGivesTheSameSequenceInRange) {
  SeedRandom(7);
  std::vector<int> first;
  for (int i = 0; i < 100; ++i) first.push_back(Random());
  SeedRandom(7);
  for (int i = 0; i < 100; ++i) {
    const int v = Random();
    EXPECT_EQ(v, first[static_cast<std::size_t>(i)]);
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 32767);
  }
  SeedRandom(8);
  EXPECT_NE(Random(), first[0]);
}

}  // namespace
}  // namespace serenade::app

namespace serenade::app {
namespace {

// A headless host with a 17 ms step. The desktop's held key Q and its queued W event must never
// reach the game. The script lists frame 2 before frame 1 to show that each action is still
// delivered in its own frame.
TEST(AutomationHost, ScriptedInputArrivesInItsFrameOnAFixedClock) {
  serenade::testing::FakeHost desktop;
  desktop.keys.insert('Q');  // the desktop's keyboard is ignored when headless
  platform::Event stray;
  stray.type = platform::EventType::KeyDown;
  stray.key = 'W';
  desktop.events.push_back(stray);
  AutomationOptions options;
  options.headless = true;
  options.fixedStepMs = 17;
  options.frames = 3;
  options.screenScale = 0.5f;
  std::string error;
  options.input = *ParseInputScript("2 key Enter\n1 click 100 200\n", &error);
  // The folder does not exist, so this capture is expected to end up in failedCaptures.
  options.captures.push_back({1, "/no/such/folder/out.png"});
  // The null second argument is what the comment at AfterDraw calls "no device", so the capture
  // cannot be written.
  C_AutomationHost host(desktop, nullptr, options);

  host.BeforeFrame(0);
  // Now() reads (frame + 1) * step on the fixed clock: 17 for frame 0 and 34 for frame 1.
  EXPECT_EQ(host.Now(), 17u);
  platform::Event e;
  EXPECT_FALSE(host.PollEvent(&e));  // the stray desktop key is dropped
  int x = 0, y = 0;
  bool left = true, right = true;
  // No scripted pointer action has happened yet, so ReadPointer reports no pointer; the preset
  // true values are not relied on.
  EXPECT_FALSE(host.ReadPointer(&x, &y, &left, &right));
  EXPECT_FALSE(host.IsDown('Q'));
  EXPECT_TRUE(host.WindowActive());
  // FrameDone returns true while frames remain: it is true after frame 0 and false after frame 2,
  // the last of the three.
  EXPECT_TRUE(host.FrameDone(0));

  host.BeforeFrame(1);
  EXPECT_EQ(host.Now(), 34u);
  std::vector<platform::EventType> types;
  while (host.PollEvent(&e)) {
    types.push_back(e.type);
    // The click at 100,200 scaled by 0.5 gives 50,100 for every event in the frame.
    EXPECT_EQ(e.x, 50);
    EXPECT_EQ(e.y, 100);
  }
  EXPECT_EQ(types, (std::vector<platform::EventType>{platform::EventType::MouseMove, platform::EventType::ButtonDown,
                                                     platform::EventType::ButtonUp}));
  ASSERT_TRUE(host.ReadPointer(&x, &y, &left, &right));
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 100);
  // The click's release arrives in the same frame, so the button reads as up by the time the
  // pointer is sampled.
  EXPECT_FALSE(left);
  host.AfterDraw(1);  // no device: the capture cannot be written
  EXPECT_EQ(host.failedCaptures(), std::vector<std::string>{"/no/such/folder/out.png"});

  host.BeforeFrame(2);
  // The scripted key is held during frame 2 and is no longer down in frame 3.
  EXPECT_TRUE(host.IsDown(platform::vk::kReturn));
  ASSERT_TRUE(host.PollEvent(&e));
  EXPECT_EQ(e.type, platform::EventType::KeyDown);
  EXPECT_FALSE(host.FrameDone(2));  // three frames: 0, 1, 2
  host.BeforeFrame(3);
  EXPECT_FALSE(host.IsDown(platform::vk::kReturn));
  // The fixed step never sleeps.
  host.Sleep(16);
  EXPECT_TRUE(desktop.sleeps.empty());
}

// A headless run draws only the frames it captures; a run in a window, or
// one asked to draw every frame, draws them all.
TEST(AutomationHost, HeadlessRunsLookOnlyAtTheFramesTheyCapture) {
  // Captures are listed out of order ({3, ...} before {1, ...}); headless frames 1 and 3 are still
  // the ones looked at.
  struct Case {
    bool headless;
    bool drawEveryFrame;
    std::vector<bool> lookedAt;  // frames 0 to 4, captures at 1 and 3
  };
  const Case cases[] = {
      {true, false, {false, true, false, true, false}},
      {true, true, {true, true, true, true, true}},
      {false, false, {true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    serenade::testing::FakeHost desktop;
    AutomationOptions options;
    options.headless = c.headless;
    options.drawEveryFrame = c.drawEveryFrame;
    options.fixedStepMs = 17;
    options.captures = {{3, "b.png"}, {1, "a.png"}};
    C_AutomationHost host(desktop, nullptr, options);
    std::vector<bool> lookedAt;
    for (int frame = 0; frame < 5; ++frame) {
      host.BeforeFrame(frame);
      lookedAt.push_back(host.FrameLookedAt());
    }
    EXPECT_EQ(lookedAt, c.lookedAt) << "headless " << c.headless << ", every frame " << c.drawEveryFrame;
  }
}

// A press holds the button down through the frames until its release, so
// the moves between them drag; the sampler must not see it let go.
TEST(AutomationHost, APressIsHeldUntilItsRelease) {
  serenade::testing::FakeHost desktop;
  AutomationOptions options;
  options.headless = true;
  options.fixedStepMs = 17;
  std::string error;
  options.input = *ParseInputScript("1 press 10 20\n2 move 30 20\n3 release 40 20\n", &error);
  C_AutomationHost host(desktop, nullptr, options);
  std::vector<bool> held;
  std::vector<platform::EventType> types;
  for (int frame = 1; frame <= 4; ++frame) {
    host.BeforeFrame(frame);
    platform::Event e;
    while (host.PollEvent(&e)) types.push_back(e.type);
    int x = 0, y = 0;
    bool left = false, right = false;
    host.ReadPointer(&x, &y, &left, &right);
    held.push_back(left);
  }
  EXPECT_EQ(held, (std::vector<bool>{true, true, false, false}));
  using T = platform::EventType;
  EXPECT_EQ(types, (std::vector<T>{T::MouseMove, T::ButtonDown, T::MouseMove, T::MouseMove, T::ButtonUp}));
  // Keys and pads that move the pointer move the scripted one.
  host.MovePointer(300, 200);
  int x = 0, y = 0;
  bool left = false, right = false;
  ASSERT_TRUE(host.ReadPointer(&x, &y, &left, &right));
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 200);
}

}  // namespace
}  // namespace serenade::app
