#pragma once
// Multi-window sets: a screen made of four page arrays of child windows
// (plain windows, buttons, slides, check buttons). The scene's "MULTI" set
// is driven by the scene (its own input, update and drawing, above the
// open windows) and holds the engine's three built-in screens: the
// configuration page, the sound page and the operation help. The
// configuration and sound pages change the player's settings as their
// slides and checks move; closing them stores the settings (the system
// file) and puts the message settings in force. The "STATUS" set of the
// same class is built only by scripts and its pages are ordinary windows.
#include <cstdint>
#include <string>
#include <vector>

#include "window/window_layer.h"

namespace serenade::window {

class C_CheckButtonLayer;
class C_SlideLayer;

// What the configuration and sound pages change: the scene's player
// settings, through their setters (app/scene_dialogs.cpp).
class SettingsPageHost {
 public:
  enum class Flag { SkipOnlyAlready, SkipStopSpecialText, SkipEffect, SkipVoice, Shake, UseSampleMessage };
  // Message numbers 0..100, the transparency 0..1; master and voice
  // factors 0..1, music and effect volumes 0..100.
  enum class Number {
    MessageSpeed,
    MessageAutoWait,
    MessageAutoSpeed,
    MessageTransparentRate,
    VolumeAll,
    VolumeBgm,
    VolumeSe,
    VoiceVolumeAll,
  };
  virtual ~SettingsPageHost() = default;
  virtual bool GetFlag(Flag flag) = 0;
  virtual void SetFlag(Flag flag, bool value) = 0;
  virtual double GetNumber(Number number) = 0;
  virtual void SetNumber(Number number, double value) = 0;
  // A character's voice volume, 0..100 (characters 0 to 11).
  virtual double GetVoiceVolume(int character) = 0;
  virtual void SetVoiceVolume(int character, double value) = 0;
  virtual bool Windowed() = 0;
  virtual void SetWindowed(bool windowed) = 0;
  virtual bool FullScreenPermitted() = 0;
  // The pages closed: the system file is written and the message settings
  // are put in force.
  virtual void StoreSettings() = 0;
};

// The built-in screens.
enum MultiScreen : int { kScreenNone = -1, kScreenHelp = 0, kScreenConfig = 1, kScreenSound = 2 };

class C_MultiWindowSet : public C_WindowLayer {
 public:
  // `prefix` is "MULTI" or "STATUS": its pages are prefix + "_PLN", "_BTN",
  // "_SLIDE", "_CHECK". Only the "MULTI" set is driven by the scene.
  C_MultiWindowSet(render::LayerHost& host, C_SceneWindows* owner, std::string prefix);

  void SetSettingsHost(SettingsPageHost* host) { settings_ = host; }
  void SetSampleMessage(const std::string* text) { builtInSample_ = text; }
  void SetFontName(const std::string* name) { fontName_ = name; }

  // --- The built-in screens: each does nothing (false) while the set is
  // shown or opened. Opening one first deletes every page of the set,
  // script pages included. ---
  bool OpenConfigScreen(std::uint32_t ms);
  bool OpenSoundScreen(std::uint32_t ms);
  bool OpenHelpScreen();
  // "HideConfig", "HideSound" and "CloseWindow MULTI": on the configuration
  // and sound pages the settings are stored first.
  void CloseMultiSet(std::uint32_t ms) { Close(ms); }

  // --- Every frame (the scene, for the "MULTI" set) ---
  // While shown and no window took the pointer: the pages, then the set's
  // rectangle. `taker` receives the page (or the set) that took it.
  int Input(const render::PointerState& pointer, C_WindowLayer** taker);
  // The pages, and on the built-in screens the settings they show.
  int Update(const render::PointerState* pointer) override;
  // The set's frame and text, then its declared and shown pages.
  void DrawSet();

  // --- C_WindowLayer ---
  void Draw() override;
  void Setup(int kind, float width, float height, float x, float y, bool draggable, bool reuse) override;
  void Open(std::uint32_t ms) override;
  void Close(std::uint32_t ms) override;
  std::string DumpFields() const override;

  // --- State ---
  int screen() const { return screen_; }
  bool opened() const { return opened_; }
  // Button page 0 of the configuration or sound page was released this
  // frame (the scene treats it as a right click).
  bool closeRequested() const { return closeRequest_; }
  const std::string& sampleText() const { return sampleText_; }
  bool sampleOn() const { return sampleFlag_; }
  bool sceneDriven() const { return sceneDriven_; }
  // Deletes every page of the four arrays (they leave every list first).
  void DeletePages();
  // The page arrays' type names.
  std::string PageType(const char* suffix) const { return prefix_ + suffix; }
  // The pages of one array that exist, in page order.
  std::vector<C_WindowLayer*> Pages(const char* suffix) const;

  // The open screen and its pages for the automation dump (UTF-8).
  std::string DumpJson() const;

 private:
  // The page, created (with the pages below it) when missing, set up as a
  // page of this set: bound to it, its click hook off, out of the
  // open-window list.
  C_WindowLayer* MakePage(const char* suffix, int page, const char* picture, int kind, float width, float height,
                          float x, float y);
  C_SlideLayer* MakeSlide(int page, float width, float x, float y, int value);
  void PrepareScreen(int screen, const char* picture, float width, float height, float x, float y);
  void ApplyConfigSlides();
  void ApplySoundSlides();
  int ConfigChecks(const render::PointerState& pointer, C_WindowLayer** taker);
  int SoundChecks(const render::PointerState& pointer, C_WindowLayer** taker);
  void ApplySoundSlide(int index, int value);
  void StepSlideForButton(int buttonPage);
  const std::string& FontName() const;

  std::string prefix_;
  bool sceneDriven_ = false;
  SettingsPageHost* settings_ = nullptr;
  const std::string* builtInSample_ = nullptr;
  const std::string* fontName_ = nullptr;
  bool opened_ = false;
  bool closeRequest_ = false;
  bool sampleFlag_ = true;
  int screen_ = kScreenNone;
  std::string sampleText_;
  // The values the sound page's slides last applied.
  std::vector<int> applied_;
};

}  // namespace serenade::window
