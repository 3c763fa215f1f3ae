// The scene's dialogs in a whole program without a display: the close box
// asks the exit question and the scene stands still until it is answered;
// a confirmed exit saves where the game asks and ends the program; the
// pad-button assignment takes only a pad button and keeps the map whole;
// the settings pages reach the player's settings, and the sound page's
// music volume survives into the next run through the system file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game_prog.h"
#include "app/input_functions.h"
#include "app/scene_stage.h"
#include "app/start_settings.h"
#include "fake_host.h"
#include "save/system_data.h"
#include "support/scratch_dir.h"
#include "support/trace_capture.h"
#include "window/dialogs.h"
#include "window/slide_layer.h"

namespace serenade::app {
namespace {

using serenade::testing::FakeHost;
using window::DialogMode;
using Flag = window::SettingsPageHost::Flag;
using Number = window::SettingsPageHost::Number;

// A runner without an executor that counts the frames the scene runs.
class CountingRunner : public ScriptRunner {
 public:
  void Initialise() override {}
  void ApplySceneSettings(const script::SceneScriptSettings&) override {}
  void Start(std::string_view, std::string_view, script::C_EventScene*) override {}
  // Counts every frame the scene hands to the script and every frame that carries a click. The
  // tests use these counts to tell whether the scene moved and whether a click reached the script.
  void Frame(const ScriptFrameInput& in) override {
    ++frames;
    if (in.click) ++clicks;
  }
  void Call(std::string_view, std::string_view) override {}
  void RunCommandLines(std::string_view, std::string_view) override {}
  void CallFunction(const char*) override {}
  void Stop() override {}
  // Always reports a running script, so only the dialogs can hold the scene still.
  bool running() const override { return true; }
  script::C_FlagStore& flags() override { return flags_; }
  script::C_EventMain* executor() override { return nullptr; }
  void BindStage(const script::StageContext*) override {}
  std::string DumpJson() const override { return "{}"; }
  // Public so the tests can read them through counting().
  int frames = 0, clicks = 0;

 private:
  script::C_FlagStore flags_;
};

// Runs a real C_GameProg with sound and pads turned off and an optional save folder. CreateRunner
// swaps the script engine for a CountingRunner.
class Program : public C_GameProg {
 public:
  Program(AppHost& host, C_FrameClock& clock, std::string saveFolder = "")
      : C_GameProg(host, clock, Options(std::move(saveFolder))) {}
  static GameProgOptions Options(std::string saveFolder) {
    GameProgOptions o;
    o.sound = false;
    o.pads = false;
    o.saveFolder = std::move(saveFolder);
    return o;
  }
  // The static_cast relies on CreateRunner below always returning a CountingRunner.
  CountingRunner& counting() { return *static_cast<CountingRunner*>(runner()); }
  // The dialogs live in the scene's stage windows, so the scene must exist, which means Initialise
  // has already run.
  window::C_SceneDialogs& dialogs() { return scene()->stage().windows().dialogs(); }
  window::C_DialogSet& dialog() { return *dialogs().dialogSet(); }

 protected:
  std::unique_ptr<ScriptRunner> CreateRunner() override { return std::make_unique<CountingRunner>(); }
};

class SceneDialogs : public ::testing::Test {
 protected:
  // Installs the test's own input state and keeps the startup settings. TearDown restores those
  // settings after tests that change them with SetStartup.
  void SetUp() override {
    SetInput(&input_);
    saved_ = Startup();
  }
  void TearDown() override {
    SetStartup(saved_);
    SetInput(nullptr);
  }
  // Moves host time, the clock's last present time and the clock forward by 17 ms each, then runs
  // one update. Six frames therefore span about 102 ms.
  void Frame(C_GameProg& program) {
    host_.now += 17;
    clock_.lastPresentTime += 17;
    clock_.Update(17);
    program.Update();
  }
  void Frames(C_GameProg& program, int n) {
    for (int i = 0; i < n; ++i) Frame(program);
  }
  // The pointer to (x, y) from the screen centre, with a button edge.
  void Pointer(C_GameProg& program, float x, float y, int edge) {
    // Coordinates are relative to the centre (640, 360), so (-70, 80) lands at (570, 440). An edge
    // of +1 presses and holds the left button, -1 releases it, and 0 only moves the pointer, as in
    // a drag step.
    host_.pointerX = 640 + static_cast<int>(x);
    host_.pointerY = 360 + static_cast<int>(y);
    if (edge != 0) {
      platform::Event e;
      e.type = edge > 0 ? platform::EventType::ButtonDown : platform::EventType::ButtonUp;
      e.button = platform::kButtonLeft;
      e.x = host_.pointerX;
      e.y = host_.pointerY;
      e.screenPixels = true;
      program.OnInputEvent(e);
      host_.leftDown = edge > 0;
    }
    Frame(program);
  }
  // Sends both press and release before a single frame and leaves host_.leftDown untouched, so the
  // frame sees one complete click.
  void Click(C_GameProg& program, float x, float y) {
    host_.pointerX = 640 + static_cast<int>(x);
    host_.pointerY = 360 + static_cast<int>(y);
    for (auto type : {platform::EventType::ButtonDown, platform::EventType::ButtonUp}) {
      platform::Event e;
      e.type = type;
      e.button = platform::kButtonLeft;
      e.x = host_.pointerX;
      e.y = host_.pointerY;
      e.screenPixels = true;
      program.OnInputEvent(e);
    }
    Frame(program);
  }

  FakeHost host_;
  C_FrameClock clock_;
  C_InputState input_;
  StartupSettings saved_;
};

TEST_F(SceneDialogs, TheExitQuestionStopsTheSceneUntilAnswered) {
  Program program(host_, clock_);
  program.Initialise();
  Frames(program, 2);
  // Returning false means the close does not happen at once; the exit question opens in its place.
  EXPECT_FALSE(program.RequestClose());
  // The frame count is taken after the question is open, so any later frame the script runs would
  // show up as a difference.
  const int before = program.counting().frames;
  Frames(program, 6);
  EXPECT_EQ(program.counting().frames, before) << "the script stands still while the question waits";
  EXPECT_TRUE(program.dialogs().DialogShown());
  // "No": the question closes and the scene goes on; the answering click
  // is the dialog's, not a click the script waits for.
  Click(program, 70, 80);
  EXPECT_EQ(program.dialog().mode(), DialogMode::None);
  // The answering click's own frame is the one frame the scene runs, giving before + 1, and none
  // of the script's clicks is counted.
  EXPECT_EQ(program.counting().frames, before + 1);
  EXPECT_EQ(program.counting().clicks, 0);
  // DialogShown is only checked after more frames, so the question may still be showing in the
  // frame right after the answer.
  Frames(program, 4);
  EXPECT_FALSE(program.dialogs().DialogShown());
  EXPECT_FALSE(program.quitRequested());
  // "Yes": the program ends.
  program.RequestClose();
  Frames(program, 4);
  // (-70, 80) is where "Yes" is clicked and (70, 80) where "No" is clicked.
  Click(program, -70, 80);
  EXPECT_TRUE(program.quitRequested());
}

struct ExitCase {
  const char* what;
  bool continuedSave;
  bool interruptForm;
  int ableFlag;
  int slot;                // the exit question's slot
  // When true, the first "Yes" brings up the interrupt-save question instead of ending the
  // program.
  bool turnsIntoQuestion;  // the interrupt-save question comes first
  int secondAnswer;        // its answer
  int savedSlot;           // -1: nothing saved
};

TEST_F(SceneDialogs, AConfirmedExitSavesWhereTheGameAsks) {
  // Taken together: no save without continuedSave, and the plain form saves to the question's slot
  // unless that slot is -1. The interrupt form offers slot 9 only when the able flag is 1;
  // otherwise it falls back to the question's slot.
  const ExitCase cases[] = {
      {"without the setting nothing is saved", false, false, 0, 4, false, 0, -1},
      {"the plain form saves to its slot", true, false, 0, 4, false, 0, 4},
      {"the plain form without a slot saves nothing", true, false, 0, -1, false, 0, -1},
      {"an interrupted game is offered its slot first", true, true, 1, 4, true, 0, 9},
      {"no to that question ends without saving", true, true, 1, 4, true, 1, -1},
      {"an interrupted game that cannot be saved uses the slot", true, true, 0, 4, false, 0, 4},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the saved startup settings with only continuedSave changed, and builds
    // a fresh program.
    StartupSettings settings = saved_;
    settings.continuedSaveAfterExitDialog = c.continuedSave;
    SetStartup(settings);
    // The trace capture is set up before the program exists, so lines from Initialise onwards are
    // caught.
    serenade::testing::TraceLines trace;
    Program program(host_, clock_);
    program.Initialise();
    script::C_FlagStore& flags = program.runner()->flags();
    // T_IsAbleDisContinuedSave decides whether the interrupt form turns into the save question,
    // and T_DISCONTINUED_SAVE_NO gives that question's slot, 9.
    flags.SetNumber(script::FlagKind::Temporary, "T_IsAbleDisContinuedSave", c.ableFlag);
    flags.SetNumber(script::FlagKind::Temporary, "T_DISCONTINUED_SAVE_NO", 9);
    ASSERT_TRUE(program.dialogs().OpenExitQuestion(
        {}, c.interruptForm ? window::kExitInterruptForm : window::kExitPlain, c.slot));
    Frames(program, 4);
    Click(program, -70, 80);
    if (c.turnsIntoQuestion) {
      EXPECT_FALSE(program.quitRequested());
      EXPECT_EQ(program.dialog().exitForm(), window::kExitInterruptSave);
      EXPECT_EQ(program.dialog().number, 9);
      Frames(program, 4);
      Click(program, c.secondAnswer == 0 ? -70 : 70, 80);
    }
    EXPECT_TRUE(program.quitRequested());
    // The saved slot is read from the trace. Any line containing "is not saved" supplies the
    // number after "slot ": a line with "slot 4" gives 4. With no such line the result stays -1.
    int saved = -1;
    for (const std::string& line : trace.Lines())
      if (line.find("is not saved") != std::string::npos) saved = std::stoi(line.substr(line.find("slot ") + 5));
    EXPECT_EQ(saved, c.savedSlot);
  }
}

TEST_F(SceneDialogs, ThePadAssignmentTakesOnlyAPadButtonAndKeepsTheMapWhole) {
  StartupSettings settings = saved_;
  settings.useGamePad = true;
  SetStartup(settings);
  Program program(host_, clock_);
  program.Initialise();
  // The pad-assignment hook comes from the stage context and is expected to be present because
  // useGamePad is on.
  PadDialogHook* hook = program.scene()->stage().context().padDialog;
  ASSERT_NE(hook, nullptr);
  hook->OpenPadAssignDialog(0, "press", "");
  Frames(program, 2);
  EXPECT_EQ(program.dialog().mode(), DialogMode::Pad);
  // The scene sits in state 3 while the pad dialog waits for the player.
  EXPECT_EQ(program.scene()->state(), 3) << "the scene waits for the player";
  // Z stands for logical button 0 on the keyboard: it assigns nothing.
  host_.keys.insert('Z');
  Frames(program, 2);
  host_.keys.clear();
  Frames(program, 1);
  EXPECT_EQ(program.dialog().mode(), DialogMode::Pad);
  // Physical button 3 goes to logical button 0; logical 3 takes button 0.
  host_.pad.kind = platform::PadKind::Controller;
  // The button is held for one frame and released on the next; the assignment shows up after the
  // release frame.
  host_.pad.buttons[3] = true;
  Frames(program, 1);
  host_.pad.buttons[3] = false;
  Frames(program, 1);
  EXPECT_EQ(program.dialog().mode(), DialogMode::None);
  // Assigning swaps: logical 0 takes physical 3, and logical 3 takes the physical 0 that logical 0
  // gave up, so no button is lost.
  EXPECT_EQ(input_.pad.PhysicalOf(0), 3);
  EXPECT_EQ(input_.pad.PhysicalOf(3), 0);
  script::C_FlagStore& flags = program.runner()->flags();
  // The flags are 1-based: physical 3 is stored as 4 in S_ConfPadBtn1, and physical 0 as 1 in
  // S_ConfPadBtn4.
  EXPECT_EQ(flags.GetNumber(script::FlagKind::System, "S_ConfPadBtn1"), 4);
  EXPECT_EQ(flags.GetNumber(script::FlagKind::System, "S_ConfPadBtn4"), 1);
  // The same button for logical 1: it moves there, never held twice.
  hook->OpenPadAssignDialog(1, "press", "");
  Frames(program, 2);
  host_.pad.buttons[3] = true;
  Frames(program, 1);
  host_.pad.buttons[3] = false;
  Frames(program, 1);
  EXPECT_EQ(input_.pad.PhysicalOf(1), 3);
  // Logical 0 takes physical 1, which logical 1 held before taking 3.
  EXPECT_EQ(input_.pad.PhysicalOf(0), 1);
  std::vector<int> seen(12, 0);
  // Counts how many logical buttons map to each physical index. All twelve counts being 1 means
  // the map is a one-to-one permutation.
  for (int logical = 0; logical < 12; ++logical) ++seen[static_cast<std::size_t>(input_.pad.PhysicalOf(logical))];
  EXPECT_EQ(seen, std::vector<int>(12, 1)) << "every physical button once";
  // "変更しない" leaves the map as it is.
  hook->OpenPadAssignDialog(2, "press", "");
  Frames(program, 2);
  // (0, 80) is the middle button, "変更しない".
  Click(program, 0, 80);
  EXPECT_EQ(program.dialog().mode(), DialogMode::None);
  EXPECT_EQ(input_.pad.PhysicalOf(2), 2);
  // Not while the exit question is open.
  Frames(program, 1);
  program.RequestClose();
  // The free function is given the same hook while the exit question is open. The mode stays Exit,
  // so no pad dialog replaces the question.
  OpenPadAssignDialog(hook, 5, "press", "");
  EXPECT_EQ(program.dialog().mode(), DialogMode::Exit);
}

TEST_F(SceneDialogs, EachPageSettingReachesThePlayersSetting) {
  serenade::testing::ScratchDir dir;
  Program program(host_, clock_, dir.str());
  program.Initialise();
  window::SettingsPageHost* host = program.dialogs().settingsHost();
  ASSERT_NE(host, nullptr);
  script::C_FlagStore& flags = program.runner()->flags();
  // Each page flag is stored as the string "t" or "f" under its system flag and reads back as the
  // bool that was set.
  const struct {
    Flag flag;
    const char* name;
  } booleans[] = {{Flag::SkipOnlyAlready, "S_IsSkipOnlyAlready"}, {Flag::SkipStopSpecialText, "S_IsSkipStopSpecialText"},
                  {Flag::SkipEffect, "S_IsSkipEffect"},           {Flag::SkipVoice, "S_IsSkipVoice"},
                  {Flag::Shake, "S_IsShake"},                     {Flag::UseSampleMessage, "S_IsUseSampleMessage"}};
  for (const auto& b : booleans) {
    for (bool on : {false, true}) {
      host->SetFlag(b.flag, on);
      EXPECT_EQ(flags.GetString(script::FlagKind::System, b.name), on ? "t" : "f") << b.name;
      EXPECT_EQ(host->GetFlag(b.flag), on) << b.name;
    }
  }
  // Number settings are stored as given, fractional values included, and read back unchanged.
  const struct {
    Number number;
    const char* name;
    double value;
  } numbers[] = {{Number::MessageSpeed, "S_MessageSpeed", 90},     {Number::MessageAutoWait, "S_MessageAutoWait", 10},
                 {Number::MessageAutoSpeed, "S_MessageAutoSpeed", 30}, {Number::MessageTransparentRate, "S_MessageTransparentRate", 0.4},
                 {Number::VolumeAll, "S_Volume_ALL", 0.6},          {Number::VolumeBgm, "S_Volume_BGM", 25},
                 {Number::VolumeSe, "S_Volume_SE", 55},             {Number::VoiceVolumeAll, "S_VoiceVolume_ALL", 0.3}};
  for (const auto& n : numbers) {
    host->SetNumber(n.number, n.value);
    EXPECT_DOUBLE_EQ(flags.GetNumber(script::FlagKind::System, n.name), n.value) << n.name;
    EXPECT_DOUBLE_EQ(host->GetNumber(n.number), n.value) << n.name;
  }
  // A voice volume is stored per index: index 3 goes to S_Volume_Voice_3.
  host->SetVoiceVolume(3, 45);
  EXPECT_EQ(flags.GetNumber(script::FlagKind::System, "S_Volume_Voice_3"), 45);
  host->SetWindowed(false);
  // Turning windowed mode off is recorded as a request in the shared state and as "f" in
  // S_IsWindowScreen.
  EXPECT_EQ(program.shared().windowModeRequest, std::optional<bool>(false));
  EXPECT_EQ(flags.GetString(script::FlagKind::System, "S_IsWindowScreen"), "f");
  // Storing writes the system file and puts the message settings in force.
  host->StoreSettings();
  // Before StoreSettings the page values exist only as flags. Storing is what makes MessageSpeed
  // 90 take effect in the user settings.
  EXPECT_DOUBLE_EQ(program.scene()->userSettings()->number(save::Setting::MessageSpeed), 90);
  save::SystemData data;
  script::C_FlagStore stored;
  // The system file is sysdata.d in the save folder, read back here with the default record
  // scramble.
  ASSERT_EQ(save::LoadSystemData(dir.str() + "/sysdata.d", save::kDefaultRecordScramble, &data, &stored),
            save::SystemLoadResult::Loaded);
  EXPECT_EQ(stored.GetNumber(script::FlagKind::System, "S_Volume_BGM"), 25);
  EXPECT_EQ(stored.GetNumber(script::FlagKind::System, "S_MessageAutoWait"), 10);
}

TEST_F(SceneDialogs, TheSoundPagesMusicVolumeIsStillThereInTheNextRun) {
  serenade::testing::ScratchDir dir;
  {
    Program program(host_, clock_, dir.str());
    program.Initialise();
    ASSERT_TRUE(program.dialogs().OpenSoundScreen(100));
    Frames(program, 8);
    auto* music = dynamic_cast<window::C_SlideLayer*>(program.scene()->stage().windows().FindWindow("MULTI_SLIDE", 1));
    ASSERT_NE(music, nullptr);
    // The music slider starts at 70 on a fresh save folder.
    ASSERT_EQ(music->value(), 70);
    // Its knob runs from x -97 to 221 at y -164: drag it from 70 to 40.
    const float from = -97 + 0.7f * 318, to = -97 + 0.4f * 318 + 1;
    // The drag is a press at the start point, four moves at quarter steps with the button held,
    // and a release at the end point.
    Pointer(program, from, -164, +1);
    for (int i = 1; i <= 4; ++i) Pointer(program, from + (to - from) * i / 4, -164, 0);
    Pointer(program, to, -164, -1);
    EXPECT_EQ(music->value(), 40);
    // The drag is handled by the page and never reaches the script as a click.
    EXPECT_EQ(program.counting().clicks, 0) << "the drag is the page's, not a click of the script";
    EXPECT_EQ(program.scene()->userSettings()->number(save::Setting::VolumeBgm), 40);
    // Closing the multi-setting page with the same 100 and waiting eight frames is what writes the
    // system file.
    program.dialogs().CloseMultiSet(100);
    Frames(program, 8);
    EXPECT_FALSE(program.dialogs().multiSet()->opened());
    save::SystemData data;
    script::C_FlagStore stored;
    ASSERT_EQ(save::LoadSystemData(dir.str() + "/sysdata.d", save::kDefaultRecordScramble, &data, &stored),
              save::SystemLoadResult::Loaded)
        << "closing the page wrote the system file";
    EXPECT_EQ(stored.GetNumber(script::FlagKind::System, "S_Volume_BGM"), 40);
  }
  // The next program uses the same folder, so its settings come only from the stored system file.
  Program next(host_, clock_, dir.str());
  next.Initialise();
  EXPECT_EQ(next.scene()->userSettings()->number(save::Setting::VolumeBgm), 40);
  ASSERT_TRUE(next.dialogs().OpenSoundScreen(0));
  // One frame after opening is enough for the slider to show the stored value of 40.
  Frames(next, 1);
  EXPECT_EQ(dynamic_cast<window::C_SlideLayer*>(next.scene()->stage().windows().FindWindow("MULTI_SLIDE", 1))->value(),
            40);
}

}  // namespace
}  // namespace serenade::app
