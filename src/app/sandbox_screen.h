#pragma once
// What the sandbox scene's messages drive, over the scene's stage and the
// program's services: the status windows ("PLN" pages) and the level
// digits (plain characters), the player's music and voice volumes, window
// mode and skip-effect switch (through the scene's settings, as the
// configuration and sound pages change them), and the scene's slides.
#include "game/sandbox_messages.h"

namespace serenade::app {

class C_BaseScene;
class C_SceneStage;
struct SceneServices;

class SandboxStageScreen final : public game::SandboxScreen {
 public:
  // All three outlive the screen (the scene holds them).
  SandboxStageScreen(C_BaseScene& scene, C_SceneStage& stage, const SceneServices& services)
      : scene_(scene), stage_(stage), services_(services) {}

  void SetPlainText(int page, std::string_view text) override;
  void SetSkillLine(int page, std::string_view text, std::string_view popup) override;
  void SetPlainCharaUV(int page, float u, float v, float uScale, float vScale) override;
  // The player's music volume (S_Volume_BGM) and its setter, which the
  // sound page uses too.
  double MusicVolume() const override;
  void SetMusicVolume(double volume) override;
  // The player's voice volume of a character (its setter: the sound
  // player's voice category and the flag "S_Volume_Voice_%d").
  void SetVoiceVolume(int character, double volume) override;
  bool FullScreenPermitted() const override;
  bool Windowed() const override;
  // The player's window-mode setter (windowed when full screen is not
  // permitted); the draw step carries the change out.
  void SetWindowMode(bool windowed) override;
  // The player's S_IsSkipEffect setter, and the scene's field.
  void SetSkipEffect(bool on) override;
  void TakeSkipEffect(bool on) override { skipEffect_ = on; }
  // The scene's "SLIDE" pages and their knob positions.
  int SlideCount() const override;
  double SlideFraction(int slide) const override;

  // The scene's skip-effect field.
  bool skipEffect() const { return skipEffect_; }

 private:
  C_BaseScene& scene_;
  C_SceneStage& stage_;
  const SceneServices& services_;
  bool skipEffect_ = false;
};

}  // namespace serenade::app
