/*
 * Runs the scene's dialogs each frame and serves as the settings pages' store and the stage's
 * pad-assignment hook. The constructor registers the driver with the stage's dialogs and pad hook,
 * and the destructor clears both. Each frame, `Frame` converts the input with `DialogInputOf`,
 * lets the dialog set step, then acts on the answer for the dialog's mode. Its return value tells
 * the scene whether to stop its update. The settings getters and setters read and write the
 * scene's user settings, falling back to defaults or program state before the scene has started.
 */
#include "app/scene_dialogs.h"

#include "app/input.h"
#include "app/scene.h"
#include "app/scene_services.h"
#include "app/scene_stage.h"
#include "app/script_runner.h"
#include "app/start_settings.h"
#include "base/trace.h"
#include "script/flag_store.h"

namespace serenade::app {

using window::C_DialogSet;
using window::DialogMode;
using Flag = window::SettingsPageHost::Flag;
using Number = window::SettingsPageHost::Number;

namespace {

// Maps a page flag to its stored setting. `UseSampleMessage` breaks out of the switch to the final
// return, so it maps there too.
save::Setting SettingOf(Flag flag) {
  switch (flag) {
    case Flag::SkipOnlyAlready: return save::Setting::SkipOnlyAlready;
    case Flag::SkipStopSpecialText: return save::Setting::SkipStopSpecialText;
    case Flag::SkipEffect: return save::Setting::SkipEffect;
    case Flag::SkipVoice: return save::Setting::SkipVoice;
    case Flag::Shake: return save::Setting::Shake;
    case Flag::UseSampleMessage: break;
  }
  return save::Setting::UseSampleMessage;
}

// The same mapping for numbers: `VoiceVolumeAll` reaches the final return through the break.
save::Setting SettingOf(Number number) {
  switch (number) {
    case Number::MessageSpeed: return save::Setting::MessageSpeed;
    case Number::MessageAutoWait: return save::Setting::MessageAutoWait;
    case Number::MessageAutoSpeed: return save::Setting::MessageAutoSpeed;
    case Number::MessageTransparentRate: return save::Setting::MessageTransparentRate;
    case Number::VolumeAll: return save::Setting::VolumeAll;
    case Number::VolumeBgm: return save::Setting::VolumeBgm;
    case Number::VolumeSe: return save::Setting::VolumeSe;
    case Number::VoiceVolumeAll: break;
  }
  return save::Setting::VoiceVolumeAll;
}

// The scene state while a dialog waits: waiting for the player.
constexpr int kWaitingForPlayer = 3;

}  // namespace

window::DialogInput DialogInputOf(const C_InputState& input) {
  window::DialogInput in;
  const C_MessageInput& messages = input.messages;
  in.pointer.x = static_cast<float>(input.pointer.x);
  in.pointer.y = static_cast<float>(input.pointer.y);
  // A left button down and a double click both count as a press.
  in.pointer.leftPressed = (messages.bits & (C_MessageInput::kLeftDown | C_MessageInput::kLeftDouble)) != 0;
  in.pointer.leftReleased = (messages.bits & C_MessageInput::kLeftUp) != 0;
  in.pointer.rightPressed = messages.rightClicked();
  in.pointer.rightReleased = (messages.bits & C_MessageInput::kRightUp) != 0;
  in.enter = messages.enterPressed;
  in.tab = messages.tabPressed;
  const auto& now = input.snapshot.values;
  const auto& before = input.previous.values;
  // An edge, not a level: true only when the button is down this frame and was up the last, so a
  // held button fires once.
  const auto pressed = [&](int logical) {
    return ButtonPressed(input.snapshot, logical) && !ButtonPressed(input.previous, logical);
  };
  in.decide = pressed(0);
  // Stick edges on either axis: moving from 0 to -1 sets back, from 0 to 1 sets forward, and a
  // stick held at 1 sets nothing after its first frame.
  for (int axis : {kStick1Vertical, kStick1Horizontal}) {
    if (now[axis] < 0 && before[axis] >= 0) in.back = true;
    if (now[axis] >= 1 && before[axis] <= 0) in.forward = true;
  }
  // Only a pad button assigns: a key that stands for a logical button
  // does not.
  if (input.snapshot.padUsed && !input.snapshot.keyboardUsed) {
    // The lowest-numbered logical button pressed this frame wins and is reported as its physical
    // button through the pad map.
    for (int logical = 0; logical < 10; ++logical) {
      if (!pressed(logical)) continue;
      in.padButton = input.pad.PhysicalOf(logical);
      break;
    }
  }
  in.typedDigit = messages.typedDigit;
  in.erase = messages.erasePressed;
  return in;
}

C_SceneDialogDriver::C_SceneDialogDriver(C_BaseScene& scene, C_SceneStage& stage, const SceneServices& services)
    : scene_(scene), stage_(stage), services_(services) {
  window::C_SceneDialogs& dialogs = stage_.windows().dialogs();
  dialogs.SetSettingsHost(this);
  stage_.SetPadDialog(this);
}

C_SceneDialogDriver::~C_SceneDialogDriver() {
  stage_.windows().dialogs().SetSettingsHost(nullptr);
  stage_.SetPadDialog(nullptr);
}

bool C_SceneDialogDriver::Frame(const C_InputState& input) {
  window::C_SceneDialogs& dialogs = stage_.windows().dialogs();
  // Sampled before the dialog frame, so a dialog that closes during this frame still counts as
  // having taken its input.
  tookInput_ = dialogs.DialogShown();
  dialogs.DialogFrame(DialogInputOf(input));
  C_DialogSet* d = dialogs.dialogSet();
  if (!d) return false;
  const int answer = d->result();
  // Only 0 and 1 are answers; any other value means the dialog is still waiting.
  const bool answered = answer == 0 || answer == 1;
  switch (d->mode()) {
    case DialogMode::Exit:
      if (answer == 0) return ExitConfirmed(*d);
      if (answer == 1) {
        // "No" to the interrupt-save question ends the game unsaved.
        if (d->exitForm() == window::kExitInterruptSave) {
          EndProgram();
          return true;
        }
        d->ClearMode();
        d->CloseWithButtons(50);
        return false;
      }
      return true;
    case DialogMode::Save:
      if (!answered) return true;
      // Only answer 0 saves, to the slot the dialog holds. Either answer closes the dialog and
      // lets the scene's update continue.
      if (answer == 0) scene_.SaveGame(d->number);
      d->ClearMode();
      d->CloseWithButtons(50);
      return false;
    case DialogMode::Digit:
      if (!answered) return true;
      // The entered number is kept on the dialogs for the script to read after the dialog has
      // closed.
      dialogs.lastDigitNumber = d->lastNumber();
      d->CloseWithButtons(0);
      return false;
    case DialogMode::Pad:
      if (answered) {
        // The button is assigned only on answer 1 and when a pad button was chosen (0 or more).
        // The assignment is written into the runner's flags.
        if (answer == 1 && d->padChoice() >= 0)
          AssignPadButton(&services_.runner.flags(), d->padTarget(), d->padChoice());
        d->CloseWithButtons(0);
        return false;
      }
      // The state is set only when it differs, because `SetState` copies the old state into the
      // previous state. Setting it every frame would make the previous state 3 as well.
      if (scene_.state() != kWaitingForPlayer) scene_.SetState(kWaitingForPlayer);
      return true;
    case DialogMode::Script:
      // The script reads its answer with CheckDialog; until there is one
      // (a click inside or beside the frame counts), it stands still.
      if (answer <= -1 && answer >= -998) {
        if (scene_.state() != kWaitingForPlayer) scene_.SetState(kWaitingForPlayer);
        return true;
      }
      return false;
    // With no dialog mode, the scene's update continues.
    case DialogMode::None:
    case DialogMode::Spare:
      break;
  }
  return false;
}

// When the start-up option is off, the program ends unsaved. When it is on, an interrupt-form exit
// with `T_IsAbleDisContinuedSave` above 0 turns into the interrupt-save question for slot
// `T_DISCONTINUED_SAVE_NO`, and the program does not end yet. Otherwise the game is saved to the
// dialog's slot when that slot is 0 or more, and the program ends.
bool C_SceneDialogDriver::ExitConfirmed(C_DialogSet& dialog) {
  const int form = dialog.exitForm();
  const int slot = dialog.number;
  if (Startup().continuedSaveAfterExitDialog) {
    script::C_FlagStore& flags = services_.runner.flags();
    if (form == window::kExitInterruptForm && flags.GetNumber(script::FlagKind::Temporary, "T_IsAbleDisContinuedSave") > 0) {
      // The interrupted game's slot is offered before the program ends.
      const int interruptSlot =
          static_cast<int>(flags.GetNumber(script::FlagKind::Temporary, "T_DISCONTINUED_SAVE_NO"));
      dialog.OpenInterruptSaveQuestion(interruptSlot);
      return true;
    }
    if (slot >= 0) scene_.SaveGame(slot);
  }
  EndProgram();
  return true;
}

// Only raises the shared quit request; the program ends once the frame is done.
void C_SceneDialogDriver::EndProgram() {
  Trace("the player ended the game from the exit question");
  services_.shared.quitRequest = true;
}

void C_SceneDialogDriver::OpenExitQuestionOnClose(bool interruptForm) {
  // The close box names no slot: a confirmed exit saves nothing of its own.
  stage_.windows().dialogs().OpenExitQuestion({}, interruptForm ? window::kExitInterruptForm : window::kExitPlain, -1);
}

// --- The settings the pages change -----------------------------------------------------------

bool C_SceneDialogDriver::GetFlag(Flag flag) {
  // Before the scene has started there are no settings, and every flag reads false.
  save::C_UserSettings* s = scene_.userSettings();
  return s && s->GetBoolean(SettingOf(flag));
}

void C_SceneDialogDriver::SetFlag(Flag flag, bool value) {
  if (save::C_UserSettings* s = scene_.userSettings()) s->SetBoolean(SettingOf(flag), value);
}

double C_SceneDialogDriver::GetNumber(Number number) {
  save::C_UserSettings* s = scene_.userSettings();
  // With no settings, the setting's declared default is returned.
  return s ? s->GetNumber(SettingOf(number)) : save::InfoOf(SettingOf(number)).defaultValue;
}

// Each group of numbers goes through its own setter: message timings, window transparency or
// volumes. Without settings the change is dropped.
void C_SceneDialogDriver::SetNumber(Number number, double value) {
  save::C_UserSettings* s = scene_.userSettings();
  if (!s) return;
  switch (number) {
    case Number::MessageSpeed:
    case Number::MessageAutoWait:
    case Number::MessageAutoSpeed:
      s->SetMessageNumber(SettingOf(number), value);
      break;
    case Number::MessageTransparentRate:
      s->SetTransparency(value);
      break;
    case Number::VolumeAll:
    case Number::VolumeBgm:
    case Number::VolumeSe:
    case Number::VoiceVolumeAll:
      s->SetVolume(SettingOf(number), value);
      break;
  }
}

double C_SceneDialogDriver::GetVoiceVolume(int character) {
  save::C_UserSettings* s = scene_.userSettings();
  // Before Start every character's voice volume reads 100.
  return s ? s->GetVoiceVolume(character) : 100;
}

void C_SceneDialogDriver::SetVoiceVolume(int character, double value) {
  if (save::C_UserSettings* s = scene_.userSettings()) s->SetVoiceVolume(character, value);
}

bool C_SceneDialogDriver::Windowed() {
  save::C_UserSettings* s = scene_.userSettings();
  // Without settings, the answer is whether the program's window is windowed now.
  return s ? s->GetBoolean(save::Setting::WindowScreen) : services_.shared.windowed;
}

void C_SceneDialogDriver::SetWindowed(bool windowed) {
  if (save::C_UserSettings* s = scene_.userSettings()) s->SetWindowMode(windowed);
}

bool C_SceneDialogDriver::FullScreenPermitted() { return services_.shared.fullscreenPermitted; }

void C_SceneDialogDriver::StoreSettings() {
  // The system data file is written only when the program supplied a writer, and its result is
  // ignored. The scene then puts the message settings in force again.
  if (services_.shared.writeSystemData) services_.shared.writeSystemData();
  scene_.ApplyMessageSettings();
}

// --- The pad-assignment dialog ----------------------------------------------------------------

bool C_SceneDialogDriver::exitDialogOpen() const {
  const C_DialogSet* d = stage_.windows().dialogs().dialogSet();
  // True only while a dialog exists and is the exit question.
  return d && d->mode() == DialogMode::Exit;
}

void C_SceneDialogDriver::OpenPadAssignDialog(int logicalButton, std::string_view message, std::string_view second) {
  stage_.windows().dialogs().OpenPadAssignment(logicalButton, message, second);
}

}  // namespace serenade::app
