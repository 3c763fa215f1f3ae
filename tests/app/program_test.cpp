// The game program and its scenes without a display: service set-up, scene
// switches at the next update, the entry files, the object count; the
// start-up settings; the single-instance lock.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/base_object.h"
#include "app/game_prog.h"
#include "app/scene_stage.h"
#include "app/start_settings.h"
#include "app/automation.h"
#include "window/history_window.h"
#include "window/message_history.h"
#include "window/dialogs.h"
#include "window/select_window.h"
#include "window/slide_layer.h"
#include "archive/archive.h"
#include "fake_host.h"
#include "game/party.h"
#include "picture/scene_pictures.h"
#include "window/window_layer.h"
#include "movie/movie_player.h"
#include "platform/instance_lock.h"
#include "save/system_data.h"
#include "script/lua_host.h"
#include "script/settings_script.h"
#include "support/movie_fixtures.h"
#include "support/scratch_dir.h"
#include "window/window_layer.h"
#include "window/window_set.h"

namespace serenade::app {
namespace {

using serenade::testing::FakeHost;

// Records what the scenes ask of the executor.
class RecordingRunner : public ScriptRunner {
 public:
  explicit RecordingRunner(std::vector<std::string>* starts) : starts_(starts) {}
  void Initialise() override {}
  void ApplySceneSettings(const script::SceneScriptSettings&) override { ++settingsApplied; }
  void Start(std::string_view file, std::string_view label, script::C_EventScene*) override {
    starts_->push_back(std::string(file) + "|" + std::string(label));
  }
  void Frame(const ScriptFrameInput& in) override {
    ++frames;
    last = in;
    clicks.push_back(in.click);
    if (onFrame) onFrame();
  }
  std::vector<bool> clicks;
  ScriptFrameInput last;
  void Call(std::string_view file, std::string_view label) override {
    starts_->push_back("call " + std::string(file) + "|" + std::string(label));
  }
  void RunCommandLines(std::string_view lines, std::string_view) override {
    starts_->push_back("cmd " + std::string(lines));
  }
  void CallFunction(const char* name) override { starts_->push_back("function " + std::string(name)); }
  void Stop() override { starts_->push_back("stop"); }
  bool running() const override { return false; }
  script::C_FlagStore& flags() override { return flags_; }
  script::C_EventMain* executor() override { return nullptr; }
  void BindStage(const script::StageContext* context) override { bound = context; }
  const script::StageContext* bound = nullptr;
  int settingsApplied = 0;
  std::string DumpJson() const override { return "{}"; }
  int frames = 0;
  // What the frame's events do.
  std::function<void()> onFrame;

 private:
  std::vector<std::string>* starts_;
  script::C_FlagStore flags_;
};

class TestProgram : public C_GameProg {
 public:
  TestProgram(AppHost& host, C_FrameClock& clock, std::vector<std::string>* starts, std::string saveFolder = "")
      : C_GameProg(host, clock, Options(std::move(saveFolder))), starts_(starts) {}
  static GameProgOptions Options(std::string saveFolder) {
    GameProgOptions o;
    o.sound = false;
    o.pads = false;
    o.saveFolder = std::move(saveFolder);
    return o;
  }

 protected:
  std::unique_ptr<ScriptRunner> CreateRunner() override { return std::make_unique<RecordingRunner>(starts_); }

 private:
  std::vector<std::string>* starts_;
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetInput(&input);
  }
  void TearDown() override { SetInput(nullptr); }
  FakeHost host;
  C_FrameClock clock;
  C_InputState input;
  std::vector<std::string> starts;
};

TEST_F(ProgramTest, InitialisationEntersTheTitleWithItsFirstScript) {
  TestProgram program(host, clock, &starts);
  EXPECT_EQ(program.currentSceneId(), SCENE_NONE);
  program.Initialise();
  EXPECT_EQ(program.currentSceneId(), SCENE_TITLE);
  ASSERT_NE(program.scene(), nullptr);
  EXPECT_STREQ(program.scene()->kindName(), "title");
  EXPECT_EQ(program.nextSceneId(), SCENE_NONE);
  ASSERT_FALSE(starts.empty());
  EXPECT_EQ(starts[0], "0first.evt|");
  EXPECT_TRUE(program.shared().firstSceneStarted);
  ASSERT_NE(program.luaHost(), nullptr);
  // The pad's functions are in the script state.
  lua_State* L = program.luaHost()->mainState();
  lua_getglobal(L, "ScSetKeyPadBtnConfData");
  EXPECT_TRUE(lua_isfunction(L, -1));
  lua_pop(L, 1);
}

TEST_F(ProgramTest, ASceneSwitchTakesEffectAtTheNextUpdate) {
  TestProgram program(host, clock, &starts);
  program.Initialise();
  program.scene()->nextSceneRequest = SCENE_SANDBOX;
  clock.Update(34);
  program.Update();
  // Requested in this frame: the title is still drawn and presented.
  EXPECT_EQ(program.currentSceneId(), SCENE_TITLE);
  EXPECT_EQ(program.nextSceneId(), SCENE_SANDBOX);
  EXPECT_EQ(program.scene()->nextSceneRequest, SCENE_NONE);
  program.Draw();
  host.now += 50;
  const std::uint32_t switchTime = host.now;
  program.Update();
  EXPECT_EQ(program.currentSceneId(), SCENE_SANDBOX);
  EXPECT_STREQ(program.scene()->kindName(), "sandbox");
  EXPECT_FLOAT_EQ(clock.frameFactor(), 1.0f);
  EXPECT_EQ(clock.lastFrameTime, switchTime);
  // The sandbox yields a millisecond per frame.
  EXPECT_EQ(host.sleeps, std::vector<int>{1});
  // The title finished (executor stopped) before the sandbox started.
  const std::vector<std::string> expected = {"0first.evt|", "stop", "2dfirst.evt|",
                                             "call eventMacro.evt|*lbl_HideStatus"};
  EXPECT_EQ(starts, expected);
}

// Each scene's stage builds the context of its parts and binds it while it
// lives; the next scene's stage binds its own.
TEST_F(ProgramTest, EachStageBindsTheContextOfItsParts) {
  TestProgram program(host, clock, &starts);
  program.Initialise();
  auto& runner = static_cast<RecordingRunner&>(*program.runner());
  const script::StageContext* title = &program.scene()->stage().context();
  EXPECT_EQ(runner.bound, title);
  EXPECT_EQ(title->scene, program.scene());
  EXPECT_EQ(title->flags, &runner.flags());
  EXPECT_EQ(title->fast, &program.scene()->fastVariables());
  EXPECT_EQ(title->windows, &program.scene()->stage().windows());
  EXPECT_EQ(title->pictures, &program.scene()->stage().pictures());
  EXPECT_NE(title->solids, nullptr);
  EXPECT_EQ(title->sound, nullptr);  // this program makes no sound player
  EXPECT_EQ(title->history, &program.history());
  program.scene()->nextSceneRequest = SCENE_SANDBOX;
  program.Update();
  program.Update();
  ASSERT_STREQ(program.scene()->kindName(), "sandbox");
  EXPECT_EQ(runner.bound, &program.scene()->stage().context());
  EXPECT_EQ(runner.bound->scene, program.scene());
}

// A layer on the open-window list whose draw key moves it to another group
// takes its new place at once, not when it is next opened; a layer off the
// list stays off it.
TEST_F(ProgramTest, ALayerWhoseDrawKeyChangesIsSortedAgain) {
  TestProgram program(host, clock, &starts);
  program.Initialise();
  window::C_SceneWindows& windows = program.scene()->stage().windows();
  window::C_WindowLayer* mes = windows.DeclareWindow("MES", 0, "", 100, 100, 0, 0, false, true, -1);     // 1000
  window::C_WindowLayer* plain = windows.DeclareWindow("PLN", 0, "", 100, 100, 0, 0, false, true, -1);   // 3000
  window::C_WindowLayer* select = windows.DeclareWindow("SEL", 0, "", 100, 100, 0, 0, false, true, -1);  // 7000
  using List = std::vector<render::C_BaseCharaLayer*>;
  ASSERT_EQ(windows.openList(), (List{mes, plain, select}));
  mes->SetDrawKey(50000);
  EXPECT_EQ(windows.openList(), (List{plain, mes, select}));
  select->SetDrawKey(2);
  EXPECT_EQ(windows.openList(), (List{select, plain, mes}));
  windows.RemoveFromOpenList(plain);
  plain->SetDrawKey(90000);
  EXPECT_EQ(windows.openList(), (List{select, mes}));
}

TEST_F(ProgramTest, ReturningToTheTitleStartsTheDebugMenu) {
  TestProgram program(host, clock, &starts);
  program.Initialise();
  program.scene()->nextSceneRequest = SCENE_SANDBOX;
  program.Update();
  program.Update();
  program.scene()->nextSceneRequest = SCENE_TITLE;
  program.Update();
  program.Update();
  EXPECT_EQ(program.currentSceneId(), SCENE_TITLE);
  EXPECT_EQ(starts.back(), "debugMenu.evt|");
  // Only the first scene of the run read scriptSettings.lua.
  EXPECT_EQ(static_cast<RecordingRunner&>(*program.runner()).settingsApplied, 1);
  EXPECT_TRUE(program.shared().sceneSettings.has_value());
}

TEST_F(ProgramTest, TheGameSceneIsASandboxAndUnknownIdsLeaveTheSceneAlone) {
  TestProgram program(host, clock, &starts);
  program.Initialise();
  program.scene()->nextSceneRequest = SCENE_GAME;
  program.Update();
  program.Update();
  EXPECT_EQ(program.currentSceneId(), SCENE_GAME);
  ASSERT_NE(program.scene(), nullptr);
  EXPECT_STREQ(program.scene()->kindName(), "sandbox");
  C_BaseScene* before = program.scene();
  program.scene()->nextSceneRequest = 7;
  program.Update();
  program.Update();
  EXPECT_EQ(program.currentSceneId(), SCENE_GAME);
  EXPECT_EQ(program.scene(), before);
}

// The history's switches are the sandbox's again when the game scene hands
// back to it, whatever the game scene did with them.
TEST_F(ProgramTest, TheHistorySwitchesComeBackFromTheGameScene) {
  TestProgram program(host, clock, &starts);
  program.Initialise();
  window::C_MessageHistory& history = program.history();
  program.scene()->nextSceneRequest = SCENE_SANDBOX;
  program.Update();
  program.Update();
  ASSERT_EQ(program.currentSceneId(), SCENE_SANDBOX);
  history.SetAdd(true);
  history.SetLock(false);
  program.scene()->nextSceneRequest = SCENE_GAME;
  program.Update();
  program.Update();
  ASSERT_EQ(program.currentSceneId(), SCENE_GAME);
  history.SetAdd(false);
  history.SetLock(true);
  program.scene()->nextSceneRequest = SCENE_SANDBOX;
  program.Update();
  program.Update();
  ASSERT_EQ(program.currentSceneId(), SCENE_SANDBOX);
  EXPECT_TRUE(history.add());
  EXPECT_FALSE(history.lock());
  EXPECT_FALSE(history.remembered());
}

// While the history is shown the scene does not run the script (it waits
// paused under the history); closed, the scene is as it was and goes on.
TEST_F(ProgramTest, TheScriptWaitsWhileTheHistoryIsShown) {
  TestProgram program(host, clock, &starts);
  program.Initialise();
  auto& runner = static_cast<RecordingRunner&>(*program.runner());
  C_BaseScene& scene = *program.scene();
  window::C_SceneWindows& windows = scene.stage().windows();
  windows.DeclareWindow("HIST", 0, "", -1, -1, 0, 0, false, true, -1);
  window::C_HistoryWindowLayer* history = window::HistoryWindow(windows);
  ASSERT_NE(history, nullptr);
  program.history().SetLock(false);
  scene.SetState(script::kSceneWaitingForPlayer);
  auto frame = [&] {
    clock.lastPresentTime += 17;
    clock.Update(17);
    program.Update();
  };
  ASSERT_TRUE(history->OpenHistory());
  const int frames = runner.frames;
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_EQ(runner.frames, frames) << "the script waits under the history";
  ASSERT_TRUE(history->ready());
  ASSERT_TRUE(history->CloseHistory());
  EXPECT_EQ(scene.state(), script::kSceneWaitingForPlayer);
  frame();
  EXPECT_EQ(runner.frames, frames + 1);
}

TEST_F(ProgramTest, TheSandboxShowsTheStatusWhenTheFlagAsks) {
  TestProgram program(host, clock, &starts);
  program.Initialise();
  program.runner()->flags().SetNumber(script::FlagKind::Event, "E_STATUS_ISDISP", 1);
  program.scene()->nextSceneRequest = SCENE_SANDBOX;
  program.Update();
  program.Update();
  EXPECT_EQ(starts.back(), "call eventMacro.evt|*lbl_DispStatus");
}

// While a movie plays the scene runs no script and shows the movie; a
// click ends one that may be skipped, a movie left alone ends by itself and
// the script goes on; the close request ends any before the exit question.
TEST_F(ProgramTest, ScriptsWaitWhileAMoviePlays) {
  serenade::testing::ScratchDir dir;
  const std::string clip = dir.str() + "/clip.mpg";
  ASSERT_EQ(serenade::testing::WriteClip(clip), "");
  host.step = 17;  // a fixed step: the movie follows the program's clock
  TestProgram program(host, clock, &starts);
  program.Initialise();
  auto& runner = static_cast<RecordingRunner&>(*program.runner());
  movie::C_MoviePlayer& movie = *program.moviePlayer();
  auto frame = [&] {
    host.now += 17;
    program.Update();
    program.Draw();
    Input().messages.EndFrame();
  };

  ASSERT_TRUE(movie.Start(clip, true));
  const int before = runner.frames;
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(runner.frames, before) << "no script line ran";
  EXPECT_TRUE(program.scene()->movieDrawing());
  EXPECT_TRUE(movie.frameReady());
  EXPECT_NE(DumpStateJson(program).find("\"movie\": {\"file\":"), std::string::npos);
  Input().messages.OnButton(true, 0, 1, 0, 0);
  frame();
  EXPECT_FALSE(movie.playing()) << "a click skips it";
  EXPECT_EQ(runner.frames, before) << "the click went to the movie, not to the script";
  frame();
  EXPECT_EQ(runner.frames, before + 1);
  EXPECT_FALSE(program.scene()->movieDrawing());

  ASSERT_TRUE(movie.Start(clip, false));
  frame();
  Input().messages.OnButton(true, 0, 1, 0, 0);
  Input().messages.OnKey(true, platform::vk::kSpace);
  frame();
  EXPECT_TRUE(movie.playing()) << "neither a click nor a key skips this one";
  for (int i = 0; i < 200 && movie.playing(); ++i) frame();
  EXPECT_FALSE(movie.playing()) << "two seconds of movie end by themselves";
  const int after = runner.frames;
  frame();
  EXPECT_EQ(runner.frames, after + 1);

  ASSERT_TRUE(movie.Start(clip, false));
  frame();
  EXPECT_FALSE(program.RequestClose()) << "the scene asks the exit question";
  EXPECT_FALSE(movie.playing()) << "the close request stops the movie first";
  EXPECT_EQ(program.scene()->stage().windows().dialogs().dialogSet()->mode(), window::DialogMode::Exit);
}

// The first scene builds the party; every new scene recomputes its
// resistances from the learned skills.
TEST_F(ProgramTest, ThePartyIsBuiltOnceAndItsResistancesAtEveryScene) {
  TestProgram program(host, clock, &starts);
  program.Initialise();
  game::Party& party = *program.party();
  EXPECT_TRUE(party.created());
  game::SkillRecord ward;
  ward.type = game::kResistanceSkillType;
  ward.effectCode = 102;
  party.skills().Add(ward);
  *party.mutableSkillList(0) = {{0, 0, true}};
  program.scene()->nextSceneRequest = SCENE_SANDBOX;
  program.Update();
  program.Update();
  EXPECT_EQ(party.status(0)->resistances[0], 33);
  EXPECT_EQ(program.runner()->flags().GetNumber("E_S_Ally_bEnFire[0]"), 33);
  EXPECT_EQ(party.skills().count(), 1);  // not read again
}

// The status screen's settings go through the player's setters, as the
// sound page's do: the copy the scene keeps, the flags the system file
// stores, and the program's window mode.
TEST_F(ProgramTest, TheSandboxSettingsGoThroughThePlayersSetters) {
  TestProgram program(host, clock, &starts);
  program.Initialise();
  program.scene()->nextSceneRequest = SCENE_SANDBOX;
  program.Update();
  program.Update();
  C_BaseScene* scene = program.scene();
  ASSERT_STREQ(scene->kindName(), "sandbox");
  save::C_UserSettings& settings = *scene->userSettings();
  script::C_FlagStore& flags = program.runner()->flags();
  // Music, effects and voices: three slides of 0..100.
  const int values[3] = {30, 0, 60};
  for (int i = 0; i < 3; ++i) {
    auto* slide = dynamic_cast<window::C_SlideLayer*>(
        scene->stage().windows().DeclareWindow("SLIDE", i, "", 200, 20, 0, 40.0f * i, false, false, -1));
    ASSERT_NE(slide, nullptr);
    slide->SetRange(10, 20, 0, 100, values[i], false);
  }
  scene->PostMessage("GET_CONFDATA");
  scene->HandleMessages();
  program.Update();
  EXPECT_EQ(settings.number(save::Setting::VolumeBgm), 30);
  EXPECT_EQ(flags.GetNumber(script::FlagKind::System, "S_Volume_BGM"), 30);
  EXPECT_EQ(settings.voiceVolume(11), 60);
  EXPECT_EQ(flags.GetNumber(script::FlagKind::System, "S_Volume_Voice_11"), 60);
  scene->PostMessage("EFFECT_ON");
  scene->PostMessage("FULL_SCREEN");
  scene->HandleMessages();
  EXPECT_TRUE(settings.boolean(save::Setting::SkipEffect));
  EXPECT_EQ(flags.GetString(script::FlagKind::System, "S_IsSkipEffect"), "t");
  EXPECT_FALSE(settings.boolean(save::Setting::WindowScreen));
  EXPECT_EQ(program.shared().windowModeRequest, std::optional<bool>(false)) << "full screen asked of the program";
}

// What the frame's events send reaches the sandbox after them, and each
// message runs once: one handled at once (ScSendMessageExecute) is not run
// again by the frame's own pass, which would charge a bought skill twice.
TEST_F(ProgramTest, TheSandboxHandlesEachMessageOnceAfterTheEvents) {
  TestProgram program(host, clock, &starts);
  program.Initialise();
  game::Party& party = *program.party();
  game::SkillRecord slash;
  slash.name = "Slash";
  slash.learnCost = 3;
  party.skills().Add(slash);
  *party.mutableSkillList(0) = {{0, 0, false}};
  script::C_FlagStore& flags = program.runner()->flags();
  flags.SetNumber("T_NowStatus_Bonus", 10);
  flags.SetNumber("E_S_Ally_level[0]", 12);
  auto& runner = static_cast<RecordingRunner&>(*program.runner());

  // The title ignores them.
  C_BaseScene* scene = program.scene();
  scene->PostMessage("STATUS_GETPARAM");
  scene->HandleMessages();
  program.Update();
  EXPECT_EQ(scene->fastVariables().GetInt(27), 0);

  program.scene()->nextSceneRequest = SCENE_SANDBOX;
  program.Update();
  program.Update();
  scene = program.scene();
  // A status window for the hit points.
  scene->stage().windows().DeclareWindow("PLN", 12, "", 200, 40, 0, 0, false, false, -1);
  script::C_FastVariables& fast = scene->fastVariables();
  int levelDuringEvents = -1;
  runner.onFrame = [&] {
    scene->PostMessage("STATUS_COPY_LEARNSKILL");
    scene->HandleMessages();
    fast.SetInt(0, 0);
    fast.SetInt(1, 1);
    scene->PostMessage("STATUS_LEARNSKILL_SELNO");
    scene->HandleMessages();
    scene->PostMessage("STATUS_GETPARAM");
    levelDuringEvents = fast.GetInt(27);
  };
  program.Update();
  EXPECT_EQ(flags.GetNumber("T_NowStatus_Bonus"), 7);
  EXPECT_EQ(levelDuringEvents, 0);
  EXPECT_EQ(fast.GetInt(27), 12);
  EXPECT_EQ(scene->pendingMessages(), 0u);
  // The status screen reached the scene: the hit points in their window
  // ("　　０"), the level's units and tens digits cut from the digit picture.
  const std::string& hp = scene->stage().windows().FindWindow("PLN", 12)->text();
  EXPECT_TRUE(hp.ends_with("\x81\x40\x81\x40\x82\x4F")) << hp;  // after the window's colour tag
  const render::PictureState& units =
      scene->stage().pictures().Plain(0, false)->layer->state(render::Which::Current);
  const render::PictureState& tens = scene->stage().pictures().Plain(1, false)->layer->state(render::Which::Current);
  EXPECT_TRUE(units.subRect);
  EXPECT_FLOAT_EQ(units.uOffset, 2 * 0.109375f);
  EXPECT_FLOAT_EQ(tens.uOffset, 0.109375f);
  EXPECT_FLOAT_EQ(tens.vScale, 0.171875f);
}

TEST_F(ProgramTest, SceneStartAndFinishSetTheirFlags) {
  TestProgram program(host, clock, &starts);
  program.Initialise();
  script::C_FlagStore& flags = program.runner()->flags();
  EXPECT_TRUE(flags.HasNumber(script::FlagKind::Temporary, "T__DEBUG_MODE__"));
  EXPECT_TRUE(flags.HasNumber(script::FlagKind::Temporary, "T__3DEXIST_MODE__"));
  program.scene()->nextSceneRequest = SCENE_SANDBOX;
  program.Update();
  program.Update();
  EXPECT_EQ(flags.GetString(script::FlagKind::System, "S_IsWindowScreen"), "t");
}

TEST_F(ProgramTest, TheSceneRunsTheScriptEveryUpdateAndKeepsThePreviousInput) {
  TestProgram program(host, clock, &starts);
  program.Initialise();
  host.keys.insert('Z');
  program.Update();
  EXPECT_TRUE(ButtonPressed(input.snapshot, 0));
  EXPECT_TRUE(ButtonPressed(program.scene()->previousInput(), 0));
  EXPECT_TRUE(ButtonPressed(input.previous, 0));
  // The pointer is kept relative to the screen centre.
  host.pointerX = 650;
  host.pointerY = 300;
  program.Update();
  EXPECT_EQ(input.pointer.x, 10);
  EXPECT_EQ(input.pointer.y, -60);
}

TEST_F(ProgramTest, ClicksReachTheFrameAndAreClearedAfterIt) {
  TestProgram program(host, clock, &starts);
  program.Initialise();
  platform::Event e;
  e.type = platform::EventType::ButtonDown;
  e.x = 1280;
  e.y = 0;
  program.OnInputEvent(e);
  EXPECT_TRUE(input.messages.leftClicked());
  EXPECT_EQ(input.messages.x, 640);
  EXPECT_EQ(input.messages.y, -360);
  host.leftDown = true;
  program.Update();
  EXPECT_FALSE(input.messages.leftClicked());
  EXPECT_TRUE(input.messages.leftHeld);
  // The button went up outside the window: the next sample lets it go.
  host.leftDown = false;
  program.Update();
  EXPECT_FALSE(input.messages.leftHeld);
}

TEST_F(ProgramTest, CloseAsksTheExitQuestionInTheFormTheGameIsIn) {
  TestProgram program(host, clock, &starts);
  // Nothing to ask before there is a scene.
  EXPECT_TRUE(program.RequestClose());
  program.Initialise();
  EXPECT_FALSE(program.RequestClose());
  const window::C_DialogSet* dialog = program.scene()->stage().windows().dialogs().dialogSet();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->mode(), window::DialogMode::Exit);
  EXPECT_EQ(dialog->exitForm(), window::kExitPlain);
  EXPECT_EQ(dialog->number, -1) << "the close box names no slot";
  // A second close while it is open asks nothing new.
  EXPECT_FALSE(program.RequestClose());
  EXPECT_EQ(dialog->mode(), window::DialogMode::Exit);

  TestProgram suspended(host, clock, &starts);
  suspended.Initialise();
  suspended.runner()->flags().SetNumber(script::FlagKind::Temporary, "T_DISCONTINUED_SAVE_NO", 0);
  EXPECT_FALSE(suspended.RequestClose());
  EXPECT_EQ(suspended.scene()->stage().windows().dialogs().dialogSet()->exitForm(), window::kExitInterruptForm);
}

TEST_F(ProgramTest, TheSystemDataIsReadAtStartAndWrittenAtExit) {
  serenade::testing::ScratchDir dir;
  const std::string path = dir.str() + "/sysdata.d";
  {
    save::SystemData data;
    data.musicVolume = 33;
    data.readMarks["a.evt"]["*x"] = 4;
    script::C_FlagStore flags;
    flags.SetNumber(script::FlagKind::System, "S_MessageSpeed", 80);
    flags.SetString(script::FlagKind::System, "S_IsWindowScreen", "f");
    ASSERT_TRUE(save::SaveSystemData(path, save::kDefaultRecordScramble, data, flags));
  }
  {
    TestProgram program(host, clock, &starts, dir.str());
    program.Initialise();
    // The title scene started with the stored settings in force.
    ASSERT_NE(program.scene()->userSettings(), nullptr);
    EXPECT_EQ(program.scene()->userSettings()->number(save::Setting::MessageSpeed), 80);
    EXPECT_EQ(program.shared().windowModeRequest, std::optional<bool>(false));
    EXPECT_EQ(program.runner()->flags().GetNumber(script::FlagKind::System, "S_Volume_BGM"), 70);
    program.runner()->flags().SetNumber(script::FlagKind::System, "S_Volume_BGM", 20);
  }
  // Leaving wrote the file: the change, the volumes and marks it held.
  save::SystemData data;
  script::C_FlagStore flags;
  ASSERT_EQ(save::LoadSystemData(path, save::kDefaultRecordScramble, &data, &flags), save::SystemLoadResult::Loaded);
  EXPECT_EQ(flags.GetNumber(script::FlagKind::System, "S_Volume_BGM"), 20);
  EXPECT_EQ(flags.GetNumber(script::FlagKind::System, "S_MessageSpeed"), 80);
  EXPECT_EQ(data.musicVolume, 33);
  EXPECT_EQ(data.readMarks.at("a.evt").at("*x"), 4);

  // Without a save folder nothing is read or written.
  TestProgram program(host, clock, &starts);
  program.Initialise();
  EXPECT_FALSE(program.WriteSystemData());
}

TEST_F(ProgramTest, ObjectsAreNumberedFromTheLiveCount) {
  const int live = C_BaseObject::LiveObjects();
  {
    TestProgram program(host, clock, &starts);
    EXPECT_EQ(program.objectNumber(), live + 1);
    program.Initialise();
    EXPECT_EQ(program.scene()->objectNumber(), live + 2);
    EXPECT_EQ(C_BaseObject::LiveObjects(), live + 2);
  }
  EXPECT_EQ(C_BaseObject::LiveObjects(), live);
}

// Counts the frames a scene draws and the thumbnails it reads back.
class CountingDrawing final : public DrawingDevice {
 public:
  render::C_GraphicsDevice* graphics() override { return nullptr; }
  float screenScale() const override { return 1.0f; }
  void CreateFactories() override {}
  void ReleaseFactories() override {}
  void UsePicturesDecodedAhead(render::DecodedPictures*) override {}
  bool HoldPicture(const std::string&) override { return true; }
  void ReleasePicture(const std::string&) override {}
  void SetResetHooks(render::DeviceResetHooks*) override {}
  bool lost() const override { return false; }
  void Reset() override {}
  bool ApplyWindowMode(bool) override { return false; }
  bool BeginFrame() override {
    ++frames;
    return true;
  }
  void Clear(unsigned, std::uint32_t) override {}
  void Set2DStates() override {}
  void ComposeScene(render::C_ScenePictures&, const std::vector<render::C_BaseCharaLayer*>&,
                    const std::function<void()>&) override {}
  void DrawFadeOverlay() override {}
  void DrawOnTop(const std::function<void()>&) override {}
  void EndFrame() override {}
  void CaptureThumbnail(int) override { ++thumbnails; }
  bool Present() override { return false; }
  void RequestRepaint() override {}
  void StartFadeIn(int, std::uint32_t) override {}
  void StartFadeOut(int, std::uint32_t) override {}
  bool fadeRunning() const override { return false; }
  void AdvanceFade(int) override {}
  int frames = 0;
  int thumbnails = 0;
};

// A frame nobody looks at is not drawn; a thumbnail asked for a save reads
// the frame back, so that frame is drawn whether or not anybody looks.
TEST_F(ProgramTest, AFrameNobodyLooksAtIsDrawnOnlyForAThumbnail) {
  CountingDrawing drawing;
  RecordingRunner runner(&starts);
  SceneShared shared;
  struct NoPartyHost final : game::PartyHost {
    int Random() override { return 0; }
    std::string MemberFileName(int) override { return {}; }
  } partyHost;
  game::Party party(runner.flags(), partyHost);
  C_SceneTitle scene(SceneServices{drawing, runner, host, clock, nullptr, nullptr, shared, party, nullptr});
  EXPECT_TRUE(scene.DrawFrame(false));
  EXPECT_EQ(drawing.frames, 0);
  EXPECT_TRUE(scene.DrawFrame(true));
  EXPECT_EQ(drawing.frames, 1);
  scene.RequestScreenCapture();
  EXPECT_TRUE(scene.DrawFrame(false));
  EXPECT_EQ(drawing.frames, 2);
  EXPECT_EQ(drawing.thumbnails, 1);
  EXPECT_TRUE(scene.DrawFrame(false));
  EXPECT_EQ(drawing.frames, 2);
  EXPECT_EQ(drawing.thumbnails, 1);
}

using ProgramDeathTest = ProgramTest;
TEST_F(ProgramDeathTest, ASecondInitialisationAborts) {
  EXPECT_DEATH(
      {
        TestProgram program(host, clock, &starts);
        program.Initialise();
        program.Initialise();
      },
      "initialised twice");
}

// --- Start-up settings ---------------------------------------------------------------

class SettingsTest : public ::testing::Test {
 protected:
  void Publish() {
    files_ = archive::C_Archive();
    files_.ScanLooseFiles(dir_.str());
    archive::SetFileLayer(&files_);
  }
  void TearDown() override { archive::SetFileLayer(nullptr); }
  serenade::testing::ScratchDir dir_;
  archive::C_Archive files_;
};

TEST_F(SettingsTest, RequiredKeysReadZeroUnlessNumbersOptionalKeysKeepDefaults) {
  dir_.Write("globalData.lua",
             "g_Lua_ScreenWidth = 1000\n"
             "g_Lua_ScreenHeight = '562'\n"  // a string is not a number here
             "g_Lua_UseGamePad = 1\n"
             "g_Lua_GamePadType = 2.9\n"
             "g_Lua_SolidCharaResetChangeFile = 'no'\n"
             "g_Lua_ContinuedSaveAfterExitDialog = 1\n"
             "g_AutoHistoryMarkFileName = 'mark'\n"
             "g_AutoHistoryMarkFileExt = 5\n");
  Publish();
  const StartupSettings s = ReadStartupSettings();
  EXPECT_EQ(s.screenWidth, 1000);
  EXPECT_EQ(s.screenHeight, 0);
  EXPECT_TRUE(s.useGamePad);
  EXPECT_EQ(s.gamePadType, 2);
  EXPECT_FALSE(s.useSolid);
  EXPECT_TRUE(s.solidCharaResetChangeFile);
  EXPECT_TRUE(s.continuedSaveAfterExitDialog);
  EXPECT_EQ(s.autoHistoryMarkFileName, "mark");
  EXPECT_EQ(s.autoHistoryMarkFileExt, "");
}

TEST_F(SettingsTest, AMissingOrFailingFileGivesTheDefaults) {
  Publish();
  StartupSettings s = ReadStartupSettings();
  EXPECT_EQ(s.screenWidth, 0);
  EXPECT_TRUE(s.solidCharaResetChangeFile);
  dir_.Write("globalData.lua", "g_Lua_ScreenWidth = 640\nerror('broken')\n");
  Publish();
  s = ReadStartupSettings();
  EXPECT_TRUE(s.solidCharaResetChangeFile);
}

TEST_F(SettingsTest, TheDateTableTakesGroupsOfFourUpTo31Entries) {
  std::string table = "g_DatesTable = {";
  for (int i = 0; i < 33 * 4; ++i) table += std::to_string(i % 100) + ",";
  table += "7, 8 }";  // a partial group at the end
  dir_.Write("datesTable.lua", table);
  Publish();
  const DateTable dates = game::LoadDateTable();
  EXPECT_EQ(dates[0].year, 0);
  EXPECT_EQ(dates[0].weekday, 3);
  EXPECT_EQ(dates[30].year, static_cast<std::int8_t>(120 % 100));
  EXPECT_EQ(dates[30].weekday, static_cast<std::int8_t>(123 % 100));

  dir_.Write("datesTable.lua", "g_DatesTable = { 2026, 4, 6, 1, 300, -2 }");
  Publish();
  const DateTable few = game::LoadDateTable();
  // Each value is a signed 8-bit number, as the calendar stores it.
  EXPECT_EQ(few[0].year, static_cast<std::int8_t>(2026));
  EXPECT_EQ(few[0].month, 4);
  EXPECT_EQ(few[1].year, 0);
}

// --- Single instance -----------------------------------------------------------------

TEST(InstanceLock, ASecondInstanceIsRefusedUntilTheFirstEnds) {
  serenade::testing::ScratchDir dir;
  platform::LockResult result;
  std::string why;
  auto first = platform::InstanceLock::Acquire("RQ118", &result, &why, dir.str());
  ASSERT_TRUE(first) << why;
  EXPECT_EQ(result, platform::LockResult::Acquired);
  auto second = platform::InstanceLock::Acquire("RQ118", &result, &why, dir.str());
  EXPECT_FALSE(second);
  EXPECT_EQ(result, platform::LockResult::AlreadyHeld);
  first.reset();
  auto third = platform::InstanceLock::Acquire("RQ118", &result, &why, dir.str());
  EXPECT_TRUE(third);
  auto missing = platform::InstanceLock::Acquire("RQ118", &result, &why, dir.str() + "/no/such/folder");
  EXPECT_FALSE(missing);
  EXPECT_EQ(result, platform::LockResult::Failed);
}

// A selection the script waits on: skip mode and the Ctrl key's skip stay
// off while it waits and after the choice; presses on its lines are not
// clicks for the script, presses elsewhere are; the arrow keys and Enter
// choose through the scene's keys and the pointer they move.
TEST_F(ProgramTest, ASelectionKeepsSkipOffAndTakesItsOwnClicks) {
  TestProgram program(host, clock, &starts);
  program.Initialise();
  C_BaseScene& scene = *program.scene();
  window::C_SceneWindows& windows = scene.stage().windows();
  window::C_WindowLayer* sel = windows.DeclareWindow("SEL", 0, "", 400, 200, 0, 0, false, true, -1);
  ASSERT_NE(sel, nullptr);
  sel->SetTextArea(0, 0, 400, 200);
  sel->SetFont(0, 20, "", 0, 400);
  sel->SetMargin(0, 20);  // lines of 40 pixels from y = -100 (host y 260)
  windows.choices().AddPending("a", "s.evt", "*a");
  windows.choices().AddPending("b", "s.evt", "*b");
  windows.choices().CommitSelect(0);
  windows.OpenWithChildren(sel, 0);
  auto& runner = static_cast<RecordingRunner&>(*program.runner());
  auto click = [&](int x, int y) {
    host.pointerX = x, host.pointerY = y;
    platform::Event e;
    e.type = platform::EventType::ButtonDown;
    e.x = x, e.y = y;
    program.OnInputEvent(e);
    e.type = platform::EventType::ButtonUp;
    program.OnInputEvent(e);
    program.Update();
  };
  auto key = [&](int vk) {
    host.keys = {vk};
    platform::Event e;
    e.type = platform::EventType::KeyDown;
    e.key = vk;
    program.OnInputEvent(e);
    program.Update();
    host.keys.clear();
    e.type = platform::EventType::KeyUp;
    program.OnInputEvent(e);
    program.Update();
  };
  scene.SetSkipMode(true);
  windows.choices().SelectActive("SEL", 0, true);
  EXPECT_FALSE(scene.skipMode());
  scene.SetSkipMode(true);  // a script asks for skip mode again
  host.keys = {platform::vk::kControl};
  program.Update();
  EXPECT_FALSE(scene.skipMode());
  EXPECT_FALSE(scene.ctrlSkipHeld());
  host.keys.clear();
  click(1200, 700);  // away from the lines: a click for the script
  EXPECT_TRUE(runner.clicks.back());
  click(640, 280);  // on the first line: the selection's
  EXPECT_FALSE(runner.clicks.back());
  // Down selects the first line and moves the pointer there, down again
  // the second; Enter chooses it at the next frame.
  host.pointerX = 1200, host.pointerY = 700;
  program.Update();
  windows.choices().SelectActive("SEL", 0, true);
  key(platform::vk::kDown);
  EXPECT_EQ(host.pointerY, 280);
  key(platform::vk::kDown);
  EXPECT_EQ(host.pointerY, 320);
  key(platform::vk::kReturn);
  program.Update();
  auto* selection = dynamic_cast<window::C_SelWindowLayer*>(sel);
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->lastChosen(), 1);
  EXPECT_FALSE(selection->IsActive());
  host.keys = {platform::vk::kControl};
  program.Update();
  EXPECT_TRUE(scene.ctrlSkipHeld()) << "the wait is over: Ctrl skips again";
  EXPECT_FALSE(scene.skipMode()) << "the skip mode the selection switched off stays off";
}


// What the system commands ask of the scene reaches the program and the
// executor's wait rules: auto mode (from the scene's settings, then
// ToggleAuto) goes into every frame's input, ExitGame ends the program as
// the close box does, and the viewer, which has no scene, switches nothing.
TEST_F(ProgramTest, TheSystemCommandsRequestsReachTheProgramAndTheFrame) {
  TestProgram program(host, clock, &starts);
  program.Initialise();
  auto* runner = static_cast<RecordingRunner*>(program.runner());
  C_BaseScene& scene = *program.scene();
  ASSERT_NE(runner->bound, nullptr);
  EXPECT_EQ(runner->bound->system, &scene);

  program.Update();
  EXPECT_FALSE(runner->last.autoMode);
  EXPECT_TRUE(runner->last.messageTyped) << "no message window types";
  EXPECT_FALSE(runner->last.voicePlaying);
  scene.SetAutoMode(true);
  program.Update();
  EXPECT_TRUE(runner->last.autoMode);
  scene.SetAutoMode(false);
  program.Update();
  EXPECT_FALSE(runner->last.autoMode);

  scene.RequestNextScene(system::kSceneViewer);
  program.Update();
  EXPECT_EQ(program.currentSceneId(), SCENE_TITLE);

  EXPECT_FALSE(program.quitRequested());
  scene.RequestExit();
  EXPECT_TRUE(program.quitRequested());
}


// A right click shows message windows a script hid; over the message
// history (which hides them while it is shown) it does nothing.
TEST_F(ProgramTest, ARightClickShowsHiddenMessagesButNotOverTheHistory) {
  TestProgram program(host, clock, &starts);
  program.Initialise();
  C_BaseScene& scene = *program.scene();
  window::C_SceneWindows& windows = scene.stage().windows();
  auto rightClick = [&] {
    platform::Event e;
    e.type = platform::EventType::ButtonDown;
    e.button = platform::kButtonRight;
    e.x = 640;
    e.y = 360;
    program.OnInputEvent(e);
    program.Update();
  };
  windows.messageDisplay = false;
  scene.SetState(script::kSceneHistoryShown);
  rightClick();
  EXPECT_FALSE(windows.messageDisplay) << "the history keeps them hidden";
  scene.SetState(script::kSceneWaitingForPlayer);
  rightClick();
  EXPECT_TRUE(windows.messageDisplay);
}

}  // namespace
}  // namespace serenade::app
