#pragma once
// The player's settings as a scene puts them in force: the parts of the
// scene they act on (the sound player, the message windows, the executor's
// skip rules, the window mode, the pad), handed in by the scene.
#include "save/user_settings.h"

namespace serenade::audio {
class C_SoundPlayer;
}
namespace serenade::script {
class C_EventMain;
}
namespace serenade::window {
class C_SceneWindows;
}

namespace serenade::app {

class C_PadConfig;
struct SceneShared;

class SceneSettingsTarget final : public save::SettingsTarget {
 public:
  struct Parts {
    audio::C_SoundPlayer* sound = nullptr;     // null: the program plays no sound
    window::C_SceneWindows* windows = nullptr;
    script::C_EventMain* executor = nullptr;   // null: a runner without one
    SceneShared* shared = nullptr;             // takes the window-mode request
    C_PadConfig* pad = nullptr;
    int* autoWaitMs = nullptr;                 // the scene's auto-advance wait
  };
  explicit SceneSettingsTarget(Parts parts) : parts_(parts) {}

  double MasterFactor() const override;
  void SetMasterFactor(double factor) override;
  double MusicVolume() const override;
  void SetMusicVolume(double percent) override;
  double EffectVolume() const override;
  void SetEffectVolume(double percent) override;
  double VoiceFactor() const override;
  void SetVoiceFactor(double factor) override;
  void SetCharacterVoiceVolume(int character, double percent) override;
  void SetTypingSpeed(double secondsPerCharacter) override;
  void SetMessageTransparency(double rate) override;
  void SetAutoWait(int milliseconds) override;
  void SetSkipRules(bool onlyAlreadyRead, bool stopAtSpecialText) override;
  void RequestWindowMode(bool windowed) override;
  void SetPadButtonMap(const std::array<int, save::kPadButtons>& physicalOfLogical) override;
  void SetStickReversal(const std::array<int, 4>& factors) override;
  void SetReadingAids(const save::ReadingAids& aids) override;

 private:
  void ApplyTransparency();

  Parts parts_;
  float transparency_ = 1.0f;  // the game's rate; a high-contrast window is opaque
  bool highContrast_ = false;
};

}  // namespace serenade::app
