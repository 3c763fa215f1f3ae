// A script's own yes/no dialog through the executor: "CheckDialog" waits on
// its line until the dialog is answered, then jumps to (or calls) the label
// of the answer; a click kind the script has no label for keeps it waiting.
#include <gtest/gtest.h>

#include <string>

#include "layers/fake_layer_host.h"
#include "script/event_harness.h"
#include "window/choices.h"
#include "window/dialogs.h"
#include "window/recording_services.h"
#include "window/window_set.h"

namespace serenade::window {
namespace {

constexpr const char* kScript = R"(*lbl_start
@[SetWindow type="DIALOG" page="0" width="400" height="200"]
@[SetWindow type="D_BTN" page="0" width="100" height="30" pos_x="-60" pos_y="60"]
@[SetWindow type="D_BTN" page="1" width="100" height="30" pos_x="60" pos_y="60"]
@[SetDialogCheck outside_win="true"]
@[OpenWindow type="DIALOG" page="0"]
@[CheckDialog button_0="*lbl_yes" button_1="*lbl_no" outside_win_click="*lbl_out" inside_win_click="*lbl_in" call="CALL"]
ScSetFlag("E_After", 1)
@[Jump label="*lbl_end"]
*lbl_yes
ScSetFlag("E_Answer", 1)
@[Jump label="*lbl_end"]
*lbl_no
ScSetFlag("E_Answer", 2)
@[Jump label="*lbl_end"]
*lbl_out
ScSetFlag("E_Answer", 3)
@[Jump label="*lbl_end"]
*lbl_in
ScSetFlag("E_Answer", 4)
@[Jump label="*lbl_end"]
*lbl_called
ScSetFlag("E_Answer", 5)
@[Return]
*lbl_call
@[OpenWindow type="DIALOG" page="0"]
@[CheckDialog button_0="*lbl_called" call="True"]
ScSetFlag("E_After", 1)
*lbl_end
)";

class CheckDialogScript : public testing::EventFixture {
 protected:
  CheckDialogScript() {
    registerLuaFunctions(windowApi_);
    windowApi_.RegisterScriptFunctions(host_.mainState());
    registerCommands(exec_->commandTable());
    stage_.windows = &windows_;
    Add("dialog.evt", kScript);
  }
  // One frame as the scene runs it: the dialog set first, then the script.
  void Step(float x = 0, float y = 0, bool click = false) {
    DialogInput in;
    in.pointer.x = x, in.pointer.y = y;
    in.pointer.leftPressed = in.pointer.leftReleased = click;
    windows_.choices().BeginFrame(ChoiceInput{});
    windows_.dialogs().DialogFrame(in);
    Frame();
    layerHost_.now += kStepMs;
    WindowFrame f;
    f.frameMs = kStepMs;
    f.runState = scene_.state();
    windows_.Update(f, &in.pointer);
  }

  script::LuaApi windowApi_;
  testing::FakeLayerHost layerHost_;
  testing::RecordingServices services_;
  C_SceneWindows windows_{layerHost_, services_, stage_};
};

TEST_F(CheckDialogScript, TheAnswerChoosesTheLabel) {
  const struct {
    const char* what;
    float x, y;
    double answer;
  } cases[] = {{"the first button", -60, 60, 1}, {"the second button", 60, 60, 2}, {"beside the frame", 600, 300, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec_->flags().SetNumber("E_Answer", 0);
    Start("dialog.evt", "*lbl_start");
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(Num("E_After"), 0) << "CheckDialog waits on its line";
    EXPECT_EQ(Num("E_Answer"), 0);
    // Inside the frame: the script did not switch that answer on.
    Step(0, -40, true);
    Step();
    EXPECT_EQ(Num("E_Answer"), 0);
    Step(c.x, c.y, true);
    EXPECT_EQ(Num("E_Answer"), c.answer);
    EXPECT_EQ(Num("E_After"), 0) << "a jump (call is \"CALL\", not a true word)";
    EXPECT_FALSE(exec_->running) << "the label's branch ran to the end";
    windows_.dialogs().dialogSet()->CloseWithButtons(0);
    Step();
  }
}

TEST_F(CheckDialogScript, ACalledLabelReturnsAfterTheLine) {
  Start("dialog.evt", "*lbl_start");
  Step();
  windows_.dialogs().dialogSet()->CloseWithButtons(0);
  Step();
  exec_->Jump("", "*lbl_call");
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(Num("E_After"), 0);
  Step(-60, 60, true);
  EXPECT_EQ(Num("E_Answer"), 5);
  EXPECT_EQ(Num("E_After"), 1) << "the call returned to the line after CheckDialog";
}

}  // namespace
}  // namespace serenade::window
