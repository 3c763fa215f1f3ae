#pragma once
// What the sandbox scene's messages drive, over the scene's stage and the
// program's services: the status windows ("PLN" pages) and the level
// digits (plain characters), the music and voice volumes, the window mode
// and the skip-effect switch.
#include "game/sandbox_messages.h"

namespace serenade::app {

class C_SceneStage;
struct SceneServices;

class SandboxStageScreen final : public game::SandboxScreen {
 public:
  // Both outlive the screen (the scene holds them).
  SandboxStageScreen(C_SceneStage& stage, const SceneServices& services) : stage_(stage), services_(services) {}

  void SetPlainText(int page, std::string_view text) override;
  void SetSkillLine(int page, std::string_view text, std::string_view popup) override;
  void SetPlainCharaUV(int page, float u, float v, float uScale, float vScale) override;
  // The music category of the sound player (S_Volume_BGM); 0 without one.
  double MusicVolume() const override;
  void SetMusicVolume(double volume) override;
  // The player's voice volume of a character: the sound player's voice
  // category and the flag "S_Volume_Voice_%d".
  void SetVoiceVolume(int character, double volume) override;
  bool FullScreenPermitted() const override;
  bool Windowed() const override;
  // Asks the program for the mode (windowed when full screen is not
  // permitted); the draw step carries it out and writes S_IsWindowScreen.
  void SetWindowMode(bool windowed) override;
  // S_IsSkipEffect "t" or "f", and the scene's field.
  void SetSkipEffect(bool on) override;
  void TakeSkipEffect(bool on) override { skipEffect_ = on; }
  // The slides of the configuration page come with the slide windows'
  // module; until then the scene has none and the volumes step waits.
  int SlideCount() const override { return 0; }
  double SlideFraction(int) const override { return 0; }

  // The scene's skip-effect field.
  bool skipEffect() const { return skipEffect_; }

 private:
  C_SceneStage& stage_;
  const SceneServices& services_;
  bool skipEffect_ = false;
};

}  // namespace serenade::app
