#pragma once
// The history window ("HIST", one per scene, made by its first "SetWindow"):
// four entry windows that show four consecutive entries of the message
// history, a vertical scroll bar over all entries and, beside each entry
// with voices, a button that plays them again. The player opens it with the
// wheel (away from the player), scrolls with the wheel or the bar, and
// leaves it with a right-button release or by wheeling toward the player
// past the newest entry; scripts open and close it with "DispHistory",
// ScOpenHistory and ScCloseHistory. While it is shown the scene's state word
// is kSceneHistoryShown (the script does not advance), the message windows
// are hidden and no other window takes input.
//
// The scene's windows offer it the input before every other window and
// update it each frame; while the history's lock is on it neither takes
// input nor animates (it still types and draws). Its children are its own:
// they are in no page array and not in the open-window list, and it draws
// them after its frame.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "window/window_layer.h"

namespace serenade::window {

class C_ButtonLayer;
class C_MessageHistory;
class C_SlideLayer;

class C_HistoryWindowLayer final : public C_WindowLayer {
 public:
  static constexpr int kEntryWindows = 4;
  // Base pixels: the bar's place and the knob's least height, the entry
  // windows' size and spacing, the voice buttons' column.
  static constexpr float kBarX = 602, kBarWidth = 32, kBarHeight = 672;
  static constexpr float kKnobMinHeight = 32, kKnobSpan = 688;
  static constexpr float kEntryWidth = 796, kEntryHeight = 160, kEntryStep = 166, kEntryTop = -250;
  static constexpr float kButtonX = -470, kButtonTop = -316, kButtonWidth = 32, kButtonHeight = 30;
  static constexpr std::uint32_t kFadeMs = 200;

  C_HistoryWindowLayer(render::LayerHost& host, C_SceneWindows* owner);
  ~C_HistoryWindowLayer() override;

  int Update(const render::PointerState* input) override;
  void Draw() override;
  int HandleInput(const render::PointerState& pointer) override;
  void ReleaseTextSurface() override;
  void RestoreTextSurface() override;
  void AdvanceText() override;
  // Text area, font and margins restyle the four entry windows.
  void SetTextArea(float left, float top, float right, float bottom) override;
  void SetFont(int fontType, int size, const std::string& name, int ruby, int weight) override;
  void SetMargin(int horizontal, int vertical) override;
  void SetFontColor(std::uint32_t color, std::uint32_t outline, int outlineWidth) override;
  void Open(std::uint32_t ms) override;
  void Close(std::uint32_t ms) override;
  std::string DumpFields() const override;

  // Shows the history over the scene. Refused (false) unless the scene
  // waits for the player or runs no script, the history is not ready
  // already and its lock is off (a locked history would never finish
  // opening, and the scene would stay paused for good).
  bool OpenHistory();
  // Puts the scene back as it was and fades the history out; false unless
  // it is ready.
  bool CloseHistory();
  // The scene came back from the game scene: closed at once, not ready.
  void CloseAtOnce();

  bool ready() const { return ready_; }
  // The entry shown in the first entry window.
  int topIndex() const { return top_; }
  C_WindowLayer& entryWindow(int k) { return *entries_[static_cast<std::size_t>(k)]; }
  C_ButtonLayer& voiceButton(int k) { return *buttons_[static_cast<std::size_t>(k)]; }
  C_SlideLayer& scrollBar() { return *bar_; }

 private:
  C_MessageHistory* store() const;
  int EntryCount() const;
  void FillEntries();
  void UpdateVoiceButtons();
  void PlaceBar();
  // Scrolls to `top`, filling the entry windows and moving the bar.
  void ScrollTo(int top);
  void ReplayVoices(int entry);
  bool SelectionGridShown() const;
  std::uint32_t alpha() const { return state(render::Which::Current).color >> 24; }

  bool ready_ = false;
  int top_ = 0;
  // The scene's state word before OpenHistory paused it.
  int previousState_ = 0;
  std::unique_ptr<C_SlideLayer> bar_;
  std::array<std::unique_ptr<C_ButtonLayer>, kEntryWindows> buttons_;
  std::array<std::unique_ptr<C_WindowLayer>, kEntryWindows> entries_;
};

// The scene's history window, or null.
C_HistoryWindowLayer* HistoryWindow(C_SceneWindows& windows);

}  // namespace serenade::window
