// The message history without a device: the store fed through the message
// windows (pieces of several pages make one entry, the newest hundred are
// kept, the pending text is bounded), and the history window driven frame
// by frame as the scene drives it (input, then update) with the wheel, the
// right button and the voice buttons, over a fake scene whose state word
// the history pauses.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "layers/fake_layer_host.h"
#include "script/command_table.h"
#include "script/event_harness.h"
#include "script/lua_api.h"
#include "window/button_layer.h"
#include "window/choices.h"
#include "window/history_window.h"
#include "window/message_history.h"
#include "window/recording_services.h"
#include "window/slide_layer.h"
#include "window/window_set.h"

namespace serenade::window {
namespace {

using render::Which;
using testing::RecordingServices;

const std::string A = "\x82\xa0";  // あ
const std::string I = "\x82\xa2";  // い
const std::string U = "\x82\xa4";  // う
// "ハルカ（はるか）": the name window drops the reading.
const std::string kHaruka = "\x83\x6e\x83\x8b\x83\x4a";
const std::string kHarukaWithReading = kHaruka + "\x81\x69\x82\xcd\x82\xe9\x82\xa9\x81\x6a";

// The trace lines that contain `word`.
int CountLines(const testing::TraceCapture& trace, const std::string& word) {
  int n = 0;
  for (const std::string& line : trace.Lines()) n += line.find(word) != std::string::npos;
  return n;
}

// What one frame brings besides the pointer's place.
struct Input {
  float x = 0, y = 0;
  bool click = false;         // left press and release in the frame
  bool rightRelease = false;  // a right click's release
  int wheel = 0;
  bool tab = false;
};

// Public: the tables of cases arrange the fixture from outside.
class History : public ::testing::Test {
 public:
  void SetUp() override {
    flags_.SetNumber("T_NameWinNo", 1);
    stage_.flags = &flags_;
    stage_.scene = &scene_;
    stage_.windows = &windows_;
    stage_.history = &history_;
    registerCommands(table_);
    history_.SetAdd(true);
    history_.SetLock(false);
    scene_.state_ = script::kSceneWaitingForPlayer;
    Run("@[SetWindow type=\"MES\" page=\"0\" width=\"400\" height=\"100\"]");
    Run("@[SetWindow type=\"MES\" page=\"1\" width=\"100\" height=\"40\"]");
    Run("@[SetWindow type=\"MES\" page=\"2\" width=\"100\" height=\"40\"]");
  }
  void Run(const std::string& line) {
    const script::CommandTokens tokens = script::SplitCommandLine(line);
    ASSERT_FALSE(tokens.empty());
    const script::CommandHandler* handler = table_.Find(tokens[0]);
    ASSERT_TRUE(handler) << tokens[0];
    script::CommandArgs args(tokens, script::ValueContext{&flags_, nullptr}, &stage_);
    (*handler)(args);
  }
  void Say(int page, const std::string& text) { windows_.SetWindowText("MES", page, text, false); }
  void DeclareHistory() { Run("@[SetWindow type=\"HIST\" page=\"0\" width=\"-1\" height=\"-1\"]"); }
  C_HistoryWindowLayer& H() { return *HistoryWindow(windows_); }

  // One frame as the scene runs it; what the windows' input gave.
  int Step(const Input& in = {}) {
    render::PointerState p;
    p.x = in.x, p.y = in.y;
    p.leftPressed = p.leftReleased = in.click;
    p.rightReleased = in.rightRelease;
    ChoiceInput choice;
    choice.frameMs = 17;
    choice.keys.wheel = in.wheel;
    choice.keys.tab = in.tab;
    windows_.choices().BeginFrame(choice);
    const int taken = windows_.HandleInput(p);
    host_.now += 17;
    WindowFrame f;
    f.frameMs = 17;
    f.totalMs = host_.now;
    f.runState = scene_.state_;
    windows_.Update(f, &p);
    return taken;
  }
  // Long enough for any 200 ms fade.
  void Settle() {
    for (int i = 0; i < 15; ++i) Step();
  }
  // The text entry window k shows, tags removed.
  std::string Shown(int k) { return RemoveTags(H().entryWindow(k).text()); }
  std::vector<std::string> AllShown() { return {Shown(0), Shown(1), Shown(2), Shown(3)}; }
  void OpenAndSettle() {
    Step({.wheel = 1});
    Settle();
    ASSERT_TRUE(H().ready());
  }

  script::C_FlagStore flags_;
  testing::FakeScene scene_;
  C_MessageHistory history_;
  script::StageContext stage_;
  testing::FakeLayerHost host_;
  RecordingServices services_;
  C_SceneWindows windows_{host_, services_, stage_};
  script::CommandTable table_;
};

// --- The store -----------------------------------------------------------------------

TEST(MessageHistory, KeepsTheNewestHundredEntries) {
  C_MessageHistory history;
  history.SetAdd(true);
  for (int i = 0; i <= 100; ++i) history.Add("m" + std::to_string(i), {}, true);
  ASSERT_EQ(history.size(), 100u);
  EXPECT_EQ(history.Entry(0)->text, "m1<n>") << "the 101st message dropped the oldest";
  EXPECT_EQ(history.Entry(99)->text, "m100<n>");
  EXPECT_EQ(history.Entry(100), nullptr);
  EXPECT_EQ(history.Entry(-1), nullptr);
}

TEST_F(History, PagesBeforePageZeroMakeOneEntryWithTheSpeaker) {
  windows_.DrawName(kHarukaWithReading);
  Say(2, A);
  EXPECT_TRUE(history_.empty()) << "pages other than 0 wait for page 0";
  Say(0, "<voice buf='20' file='v1.ogg'><n>" + I + "<RB'" + U + "'>" + A + "<RB>");
  ASSERT_EQ(history_.size(), 1u);
  const HistoryEntry& e = *history_.Entry(0);
  EXPECT_EQ(e.text, kHaruka + "<n>" + A + "<n>" + I + "<RB'" + U + "'>" + A + "<RB><n>");
  EXPECT_EQ(e.voices, "<voice buf='20' file='v1.ogg'>");
  EXPECT_EQ(e.name, kHaruka);
  EXPECT_EQ(e.PlainText(), kHaruka + "\n" + A + "\n" + I + A);
  ASSERT_EQ(e.Ruby().size(), 1u);
  EXPECT_EQ(e.Ruby()[0].base, A);
  EXPECT_EQ(e.Ruby()[0].reading, U);
  EXPECT_EQ(e.VoiceFiles(), std::vector<std::string>{"v1.ogg"});

  // An empty name adds nothing: the next entry is the page alone.
  windows_.DrawName("");
  Say(0, U);
  ASSERT_EQ(history_.size(), 2u);
  EXPECT_EQ(history_.Entry(1)->text, U + "<n>");
  EXPECT_EQ(history_.Entry(1)->name, "");
}

TEST_F(History, VoiceOnlyPageMakesAnEntryWithAReplayButton) {
  Say(1, A);
  Say(0, "<voice buf='20' file='v1.ogg'><n>");
  ASSERT_EQ(history_.size(), 1u);
  EXPECT_EQ(history_.Entry(0)->text, A + "<n><n>") << "what was pending, then the empty page";
  EXPECT_EQ(history_.Entry(0)->voices, "<voice buf='20' file='v1.ogg'>");
  Say(0, "");  // neither text nor cues: no entry
  EXPECT_EQ(history_.size(), 1u);

  DeclareHistory();
  OpenAndSettle();
  EXPECT_TRUE(H().voiceButton(0).visible);
  services_.voices.clear();
  Step({.x = -470, .y = -316, .click = true});
  EXPECT_EQ(services_.voices, std::vector<std::string>{"<voice buf='20' file='v1.ogg'> stop"});
}

TEST_F(History, RecordingOffKeepsWhatWaits) {
  Say(1, A);
  history_.SetAdd(false);
  Say(0, I);
  Say(1, U);
  EXPECT_TRUE(history_.empty());
  history_.SetAdd(true);
  Say(0, I);
  ASSERT_EQ(history_.size(), 1u);
  EXPECT_EQ(history_.Entry(0)->text, A + "<n>" + I + "<n>") << "the name added before recording stopped";
}

TEST_F(History, PendingTextIsBoundedOldestFirst) {
  testing::TraceCapture trace;
  const int count = static_cast<int>(C_MessageHistory::kMaxPendingPieces) + 8;
  for (int i = 0; i < count; ++i) Say(2, "p" + std::to_string(i));
  EXPECT_EQ(history_.pendingPieces(), C_MessageHistory::kMaxPendingPieces);
  EXPECT_EQ(CountLines(trace, "oldest piece"), 8) << "one trace line per dropped piece";
  Say(0, A);
  ASSERT_EQ(history_.size(), 1u);
  const std::string& text = history_.Entry(0)->text;
  EXPECT_EQ(text.rfind("p8<n>", 0), 0u) << "the eight oldest went: " << text;
  EXPECT_EQ(history_.pendingPieces(), 0u);

  // One long text stays whole; the pieces before it make room.
  Say(2, "x");
  Say(2, std::string(C_MessageHistory::kMaxPendingBytes + 10, 'y'));
  EXPECT_EQ(history_.pendingPieces(), 1u);
  EXPECT_EQ(history_.pendingText().size(), C_MessageHistory::kMaxPendingBytes + 13);
}

struct SettingCase {
  const char* attributes;
  bool add, lock;  // from add off and lock on
};

class HistorySettingCases : public History, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(HistorySettingCases, EachAttributePresentSetsItsSwitch) {
  history_.SetAdd(false);
  history_.SetLock(true);
  Run(std::string("@[HistorySetting ") + GetParam().attributes + "]");
  EXPECT_EQ(history_.add(), GetParam().add);
  EXPECT_EQ(history_.lock(), GetParam().lock);
}

INSTANTIATE_TEST_SUITE_P(Attributes, HistorySettingCases,
                         ::testing::Values(SettingCase{"lock=\"false\" add=\"true\"", true, false},
                                           SettingCase{"add=\"TRUE\"", true, true},
                                           SettingCase{"add=\"True\" lock=\"True\"", true, true},
                                           SettingCase{"add=\"yes\"", false, true},
                                           SettingCase{"lock=\"FALSE\"", false, false},
                                           SettingCase{"", false, true}));

// --- The window ----------------------------------------------------------------------

TEST_F(History, WheelAndRightReleaseStateMachine) {
  Say(0, A);
  Say(0, "<voice buf='20' file='v1.ogg'>" + I);
  Say(0, U);
  DeclareHistory();
  Settle();
  EXPECT_FALSE(H().Shown());

  // A wheel step away from the player opens it: the scene waits, the
  // messages hide, the newest entry is on top and the rest is empty.
  Step({.wheel = 1});
  EXPECT_EQ(scene_.state_, script::kSceneHistoryShown);
  EXPECT_FALSE(windows_.messageDisplay);
  EXPECT_EQ(H().topIndex(), 2);
  EXPECT_EQ(AllShown(), (std::vector<std::string>{U, "", "", ""}));
  const std::vector<render::C_BaseCharaLayer*> drawn = windows_.DrawList();
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), windows_.FindWindow("MES", 0)), 0) << "messages are not drawn";

  // Not ready while it fades in: a right release does nothing yet.
  Step({.rightRelease = true});
  EXPECT_EQ(scene_.state_, script::kSceneHistoryShown);
  Settle();
  ASSERT_TRUE(H().ready());

  // One entry older per wheel message, whatever its size, down to the oldest.
  Step({.wheel = 3});
  EXPECT_EQ(AllShown(), (std::vector<std::string>{I, U, "", ""}));
  EXPECT_TRUE(H().voiceButton(0).visible) << "the voiced entry is in window 0";
  EXPECT_FALSE(H().voiceButton(1).visible);
  Step({.wheel = 1});
  Step({.wheel = 1});
  EXPECT_EQ(H().topIndex(), 0);
  EXPECT_EQ(AllShown(), (std::vector<std::string>{A, I, U, ""}));
  EXPECT_EQ(H().scrollBar().value(), 0);

  // Toward the player: newer, and past the newest it closes.
  Step({.wheel = -1});
  Step({.wheel = -1});
  EXPECT_EQ(H().topIndex(), 2);
  EXPECT_TRUE(H().ready());
  Step({.wheel = -1});
  EXPECT_FALSE(H().ready());
  EXPECT_EQ(scene_.state_, script::kSceneWaitingForPlayer) << "the scene is back as it was";
  EXPECT_TRUE(windows_.messageDisplay);
  Settle();
  EXPECT_FALSE(H().Shown());

  // Opened again, a right release closes it at any place.
  OpenAndSettle();
  Step({.wheel = 1});
  Step({.rightRelease = true});
  EXPECT_FALSE(H().ready());
  EXPECT_EQ(scene_.state_, script::kSceneWaitingForPlayer);
}

TEST_F(History, WhileShownNoOtherWindowTakesInput) {
  Say(0, A);
  Run("@[SetWindow type=\"BTN\" page=\"0\" width=\"100\" height=\"40\" pos_x=\"0\" pos_y=\"300\"]");
  Run("@[OpenWindow type=\"BTN\" page=\"0\"]");
  DeclareHistory();
  Settle();
  EXPECT_NE(Step({.x = 0, .y = 300, .click = true}), 0) << "the button takes the click";
  Settle();
  OpenAndSettle();
  Step({.x = 0, .y = 300, .click = true});
  auto* button = dynamic_cast<C_ButtonLayer*>(windows_.FindWindow("BTN", 0));
  ASSERT_TRUE(button);
  EXPECT_NE(button->controlState(), kButtonClicked) << "the history kept the click";
  // Nor do the tab stops move under it.
  windows_.choices().AddTabStop("BTN", 0);
  windows_.choices().SetTabStopKeys(true, false, false, false);
  Step({.tab = true});
  EXPECT_EQ(windows_.choices().currentTabStop(), -1);
  Step({.rightRelease = true});
  Settle();
  Step({.tab = true});
  EXPECT_EQ(windows_.choices().currentTabStop(), 0) << "closed, the keys are the tab stops' again";
}

// What keeps the wheel from opening the history.
struct RefusalCase {
  const char* name;
  void (*arrange)(History&);
  int wheel = 1;
};

class WheelDoesNotOpen : public History, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(WheelDoesNotOpen, Case) {
  Say(0, A);
  DeclareHistory();
  Settle();
  GetParam().arrange(*this);
  const int before = scene_.state_;
  Step({.wheel = GetParam().wheel});
  Settle();
  EXPECT_EQ(scene_.state_, before);
  EXPECT_FALSE(H().Shown());
  EXPECT_TRUE(windows_.messageDisplay);
}

INSTANTIATE_TEST_SUITE_P(
    History, WheelDoesNotOpen,
    ::testing::Values(
        RefusalCase{"ScriptBusy", [](History& t) { t.scene_.state_ = script::kSceneScriptRunning; }},
        RefusalCase{"FadeActive", [](History& t) { t.scene_.fading = true; }},
        RefusalCase{"Locked", [](History& t) { t.history_.SetLock(true); }},
        RefusalCase{"WheelTowardThePlayer", [](History&) {}, -1},
        RefusalCase{"GridShown",
                    [](History& t) {
                      t.Run("@[SetWindow type=\"SELBTN\" page=\"0\" width=\"200\" height=\"200\"]");
                      t.Run("@[OpenWindow type=\"SELBTN\" page=\"0\"]");
                    }}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(History, OpeningWhileLockedIsRefused) {
  Say(0, A);
  DeclareHistory();
  Settle();
  history_.SetLock(true);
  {
    testing::TraceCapture trace;
    Run("@[DispHistory]");
    EXPECT_EQ(CountLines(trace, "locked"), 1);
  }
  Settle();
  EXPECT_EQ(scene_.state_, script::kSceneWaitingForPlayer) << "the scene is not left paused";
  EXPECT_TRUE(windows_.messageDisplay);
  EXPECT_FALSE(H().Shown());

  // Unlocked, the same command opens it; a lock that comes while it is
  // shown freezes it (no input, no animation) until it is lifted.
  history_.SetLock(false);
  Run("@[DispHistory]");
  EXPECT_EQ(scene_.state_, script::kSceneHistoryShown);
  Settle();
  ASSERT_TRUE(H().ready());
  history_.SetLock(true);
  Step({.rightRelease = true});
  EXPECT_TRUE(H().ready());
  history_.SetLock(false);
  Step({.rightRelease = true});
  EXPECT_FALSE(H().ready());
  EXPECT_EQ(scene_.state_, script::kSceneWaitingForPlayer);
}

// "OpenWindow" shows the history without pausing the scene; the right
// release that closes it must then leave the scene's state alone (putting
// back a state it never saved would tell a running script it has ended).
TEST_F(History, OpenedByOpenWindowClosesWithoutTouchingTheScene) {
  Say(0, A);
  DeclareHistory();
  Settle();
  scene_.state_ = script::kSceneScriptRunning;
  Run("@[OpenWindow type=\"HIST\" page=\"0\"]");
  Settle();
  ASSERT_TRUE(H().ready());
  EXPECT_EQ(scene_.state_, script::kSceneScriptRunning);
  EXPECT_TRUE(windows_.messageDisplay);
  const auto& open = windows_.openList();
  EXPECT_EQ(std::count(open.begin(), open.end(), &H().scrollBar()), 0) << "the bar is the history's own";
  Step({.rightRelease = true});
  EXPECT_FALSE(H().ready());
  EXPECT_EQ(scene_.state_, script::kSceneScriptRunning);
  Settle();
  EXPECT_FALSE(H().Shown());
}

TEST_F(History, OpenAndCloseFromLua) {
  Say(0, A);
  DeclareHistory();
  lua_State* L = luaL_newstate();
  script::LuaApi api;
  registerLuaFunctions(api);
  api.RegisterScriptFunctions(L);
  script::BindStageContext(L, &stage_);
  ASSERT_EQ(luaL_dostring(L, "r = ScOpenHistory()"), 0);
  EXPECT_EQ(scene_.state_, script::kSceneHistoryShown);
  Settle();
  ASSERT_EQ(luaL_dostring(L, "r2 = ScCloseHistory()"), 0);
  EXPECT_EQ(scene_.state_, script::kSceneWaitingForPlayer);
  lua_getglobal(L, "r2");
  EXPECT_EQ(lua_tonumber(L, -1), 0);
  lua_close(L);
}

TEST_F(History, ReplayPlaysEveryCueFirstStoppingTheOthers) {
  Say(0, "<voice buf='20' file='a.ogg'><voice buf='21' file='b.ogg'>" + I);
  Say(0, A);
  DeclareHistory();
  OpenAndSettle();
  EXPECT_FALSE(H().voiceButton(0).visible) << "the newest entry has no voice";
  Step({.wheel = 1});
  services_.voices.clear();
  Step({.x = -470, .y = -316, .click = true});
  EXPECT_EQ(services_.voices, (std::vector<std::string>{"<voice buf='20' file='a.ogg'>\n stop",
                                                        "<voice buf='21' file='b.ogg'>"}));
  // The button of window 1 is for the entry below it.
  services_.voices.clear();
  Step({.x = -470, .y = 166 - 316, .click = true});
  EXPECT_TRUE(services_.voices.empty());
}

// The knob is 688 / entries high, never below 32; the bar runs over all
// entries with the top entry as its value.
class KnobHeight : public History, public ::testing::WithParamInterface<int> {};

TEST_P(KnobHeight, FollowsTheEntryCount) {
  const int count = GetParam();
  for (int i = 0; i < count; ++i) Say(0, "m" + std::to_string(i));
  DeclareHistory();
  OpenAndSettle();
  const C_SlideLayer& bar = H().scrollBar();
  EXPECT_FLOAT_EQ(bar.knobHeight(), std::max(32.0f, 688.0f / static_cast<float>(count)));
  EXPECT_GE(bar.knobHeight(), 32.0f);
  EXPECT_FLOAT_EQ(bar.knobWidth(), 32.0f);
  EXPECT_TRUE(bar.vertical());
  EXPECT_EQ(bar.max(), count - 1);
  EXPECT_EQ(bar.value(), count - 1);
}

INSTANTIATE_TEST_SUITE_P(Counts, KnobHeight, ::testing::Values(1, 2, 21, 22, 100));

TEST_F(History, ScrollBarMovesTheEntries) {
  for (int i = 0; i < 10; ++i) Say(0, "m" + std::to_string(i));
  DeclareHistory();
  OpenAndSettle();
  // A press on the track above the knob steps one entry older.
  const C_SlideLayer::Rect knob = H().scrollBar().KnobRect();
  Step({.x = 602, .y = knob.top - 40, .click = true});
  EXPECT_EQ(H().topIndex(), 8);
  EXPECT_EQ(Shown(0), "m8");
  EXPECT_EQ(Shown(1), "m9");
}

TEST_F(History, EmptyHistoryOpensWithEmptyWindows) {
  DeclareHistory();
  OpenAndSettle();
  EXPECT_EQ(AllShown(), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(H().scrollBar().max(), 0);
  Step({.wheel = -1});
  EXPECT_FALSE(H().ready()) << "toward the player closes it";
}

TEST_F(History, DumpShowsEntriesAndTheWindow) {
  windows_.DrawName(kHaruka);
  Say(0, "<voice buf='20' file='v1.ogg'>" + A);
  DeclareHistory();
  EXPECT_NE(history_.DumpJson(&windows_).find("\"open\":false"), std::string::npos);
  OpenAndSettle();
  const std::string dump = history_.DumpJson(&windows_);
  EXPECT_NE(dump.find("\"name\":\"\xe3\x83\x8f\xe3\x83\xab\xe3\x82\xab\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"text\":\"\xe3\x83\x8f\xe3\x83\xab\xe3\x82\xab\\n\xe3\x81\x82\""), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("\"voices\":[\"v1.ogg\"]"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"open\":true"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"firstShown\":0"), std::string::npos) << dump;
}

}  // namespace
}  // namespace serenade::window
