#pragma once
// The scene's windows: the page arrays of every type name, the single
// windows, the open-window list (drawing order and input order), the text
// labels of "DEF", the popup and hover-panel windows, the page break and
// the kept messages. The scene's stage owns one C_SceneWindows and puts it
// in its stage context, where the window commands and Lua functions find
// it; the windows read the flags and the executor from the same context.
//
// Wiring in a scene (each frame, in this order):
//   windows.HandleInput(pointer)         // topmost first, until one consumes
//   windows.Update(frame, &pointer)      // fades, typing, closing, page break
//   ... event execution ...
//   windows.Draw()                       // the open-window list, first to last
// A click while a message is typing should become ShowAllMessages()
// instead of reaching the executor (TakeClickForTyping does both checks).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "layers/layer.h"
#include "script/stage_context.h"
#include "window/text_layout.h"
#include "window/window_layer.h"

namespace serenade::script {
struct SceneScriptSettings;
class CommandTable;
class LuaApi;
}  // namespace serenade::script

namespace serenade::window {

// What windows ask of the game around them besides the layer services.
class WindowServices {
 public:
  virtual ~WindowServices() = default;
  // A clicked message link or keyword: call or jump to file and label.
  virtual void RunLink(std::string_view file, std::string_view label, bool call) = 0;
  // A voice cue of a message ("<voice ...>"); the first of a text stops the
  // voices that play.
  virtual void PlayVoice(std::string_view cue, bool stopOthers) = 0;
  virtual bool VoiceSuppressed() const { return false; }

  // --- Controls and selections ---
  // How a control's target runs: a jump, a call, or (buttons of
  // "SetButtonEvent") a call that also clears the auto-advance request.
  enum class TargetMode { Jump, Call, CallClearingAuto };
  virtual void RunTarget(std::string_view file, std::string_view label, TargetMode mode) {
    RunLink(file, label, mode != TargetMode::Jump);
  }
  // A selection became the one the script waits on: skip and auto mode go
  // off, the script line is remembered as the selection point and the save
  // state is captured.
  virtual void SelectionWaitBegins() {}
  // A selection window's line was chosen (after its jump): the save state
  // is captured.
  virtual void ChoiceMade() {}
  // Keyboard and pad navigation puts the pointer on a row, an item or a tab
  // stop (screen pixels from the centre), so the pointer logic sees it there.
  virtual void MovePointer(float /*x*/, float /*y*/) {}
  // A dragged button has moved: the game's drag effect starts.
  virtual void StartDragEffect() {}
  // A number flag (by the name's prefix), 0 when unset.
  virtual double FlagNumber(std::string_view /*name*/) const { return 0; }
};

// What the scene knows of this frame.
struct WindowFrame {
  int frameMs = 0;
  std::uint32_t totalMs = 0;
  int runState = 0;
  int previousRunState = 0;  // filled in by Update: the run state of the previous frame
  bool subScreen = false;       // a sub-screen (menu script) runs
  bool clickableMode = false;   // the clickable-character mode is on
  bool overlayShown = false;    // a dialog, multi-window set, flow map or history is shown
};

// A text label ("DEF" page n): its own font, area and picture.
struct TextLabel {
  float left = 0, top = 0, right = 0, bottom = 0;
  int weight = 400;
  std::string fontName;
  int fontType = 0, size = 30, marginH = 2, marginV = 2, ruby = 0;
  bool keywordFlag = false;
  platform::gfx::Image image;
  std::unique_ptr<platform::gfx::Texture> texture;
  bool dirty = false;
  std::string text;
};

// Caps on what scripts can make the engine allocate.
inline constexpr int kMaxPage = 511;
inline constexpr int kMaxTableElement = 511;
inline constexpr int kMaxTextLabel = 511;

using WindowFactory = std::function<std::unique_ptr<C_WindowLayer>(render::LayerHost&, C_SceneWindows&)>;

class C_SceneChoices;
class C_SceneDialogs;

class C_SceneWindows {
 public:
  // `stage` is the context of the scene the windows belong to (its flags
  // and executor); it outlives them.
  C_SceneWindows(render::LayerHost& host, WindowServices& services, const script::StageContext& stage);
  ~C_SceneWindows();
  C_SceneWindows(const C_SceneWindows&) = delete;
  C_SceneWindows& operator=(const C_SceneWindows&) = delete;

  // --- Settings ---
  // Page reserves, draw-order bases and table colours of scriptSettings.lua.
  void ApplySettings(const script::SceneScriptSettings& settings);
  void SetTextSettings(const TextSettings& settings) { textSettings_ = settings; }
  const TextSettings& textSettings() const { return textSettings_; }
  // The keyword and tips names of scriptSettings.lua (colours come with
  // ApplySettings).
  static TextSettings ReadTextSettings(const char* fileName = "scriptSettings.lua");
  unsigned SequenceBase(int kind) const;
  // The class created for a type name (subclasses of later modules).
  void SetFactory(const std::string& typeName, WindowFactory factory);
  // The windows created with the scene by other modules.
  void SetSingle(const std::string& typeName, std::unique_ptr<C_WindowLayer> window);

  // --- Look-up and declaration ---
  C_WindowLayer* FindWindow(std::string_view type, int page);
  C_WindowLayer* DeclareWindow(std::string_view type, int page, const std::string& file, float width, float height,
                               float x, float y, bool draggable, bool clickable, int defText);
  // The window, created (unconfigured) with the pages below it when missing;
  // null for a page out of range or a type that is not created on demand.
  C_WindowLayer* FindOrCreateWindow(std::string_view type, int page);
  // How many pages a page-array type holds (0 for others).
  int PageCount(std::string_view type) const;
  // Every window of the scene, in a stable order (for updates and saves).
  std::vector<C_WindowLayer*> AllWindows() const;

  // --- The open-window list ---
  void MoveToEnd(render::C_BaseCharaLayer* layer);
  void RemoveFromOpenList(render::C_BaseCharaLayer* layer);
  // A layer's draw key changed group: when it is on the list, the list is
  // sorted again (stably, so the others keep their order).
  void DrawKeyChanged(render::C_BaseCharaLayer* layer);
  const std::vector<render::C_BaseCharaLayer*>& openList() const { return open_; }
  // What is drawn: the open-window list without the message windows while
  // they are hidden (messageDisplay).
  std::vector<render::C_BaseCharaLayer*> DrawList() const;
  // A window going away: out of every list that points at it.
  void Forget(C_WindowLayer* window);
  // Takes a window out of the scene now (every list, its parent and
  // children, its handles) and destroys it at the next input or update,
  // so code still running for it (its click commands) finds it alive.
  void Retire(std::unique_ptr<C_WindowLayer> window);
  // Every page of a page-array type, retired; the array is empty after.
  void DestroyPages(std::string_view type);
  // The elements of the table on `page` (null where none was made), and
  // retiring them all.
  std::vector<C_WindowLayer*> TableElements(int page) const;
  void DestroyTableElements(int page);

  // --- Per frame ---
  int Update(const WindowFrame& frame, const render::PointerState* pointer);
  int HandleInput(const render::PointerState& pointer);
  // The open-window list, the overlays and the dialog set (tests and
  // tools; the scene draws the list through its composition).
  void Draw();
  // Above the open windows: the multi-window set and the popup.
  void DrawOverlays();
  const WindowFrame& frame() const { return frame_; }
  // A message window still typing: the click shows all its text and is
  // used up (true); otherwise false and the click goes on to the script.
  bool TakeClickForTyping();
  bool AnyMessageTyping() const;
  void ShowAllMessages();
  // Device loss and reset.
  void ReleaseDeviceResources();
  void RestoreDeviceResources();

  // --- Text ---
  // To the window (nothing when it does not exist); for "MES" the voice
  // cues play and the message history (the stage context's) records it.
  void SetWindowText(std::string_view type, int page, std::string_view text, bool keywordFlag);
  void DrawName(std::string_view name);
  void RequestPageBreak() { pageBreakPending_ = true; }
  void ClearMessagePages();
  void CaptureMessages();
  void ResumeMessages();
  TextLabel* Label(int number, bool create);
  void RenderLabel(int number);
  // "MES" typing speed from the player's setting (0..100).
  void ApplyMessageSpeed(double setting);
  int mesWinNo() const;
  int nameWinNo() const;
  // Message windows are drawn only while this is set (the history clears
  // it while it is shown).
  bool messageDisplay = true;
  bool clickableMode = false;
  C_WindowLayer* popupOwner() const { return popupOwner_.get(); }
  // Shows the popup (or hover panel) of `owner`; null hides it.
  void ShowPopup(C_WindowLayer* owner);
  C_WindowLayer* popupWindow() const { return popup_.get(); }
  // "OpenWindow": the window, then its bound children except the name
  // window; each moves to the end of the open-window list unless its type
  // keeps its place.
  void OpenWithChildren(C_WindowLayer* window, std::uint32_t ms);
  // "WindowActive"/"WindowNotActive" on "SEL" and "SELBTN" act as the
  // selection module's activation (which also registers the selection the
  // script waits for); without it they only set the active flag.
  std::function<void(std::string_view type, int page, bool active)> selectActivation;
  // Sets the active flag, or hands "SEL"/"SELBTN" to selectActivation.
  void Activate(std::string_view type, int page, bool active);
  // The dialog set's two buttons ("D_BTN" pages 0 and 1), when it exists.
  std::function<C_WindowLayer*(int page)> dialogButton;

  // The automation dump's "windows" array (UTF-8 texts).
  std::string DumpJson() const;

  // Buttons, check buttons, slides, selections and grids: the state the
  // scene keeps for them (pending choices, the waited selection, tab stops,
  // the held slide knob and the dragged button).
  C_SceneChoices& choices() { return *choices_; }
  const C_SceneChoices& choices() const { return *choices_; }
  // The dialog set, the multi-window and status sets and the tables.
  C_SceneDialogs& dialogs() { return *dialogs_; }
  const C_SceneDialogs& dialogs() const { return *dialogs_; }

  render::LayerHost& host() { return host_; }
  WindowServices& services() { return services_; }
  const script::StageContext& stage() const { return stage_; }

 private:
  struct TypeInfo;
  static const TypeInfo* Type(std::string_view name);
  std::vector<std::unique_ptr<C_WindowLayer>>* PageArray(std::string_view name);
  std::unique_ptr<C_WindowLayer> Create(const std::string& typeName, int kind);
  C_WindowLayer* FindOrCreate(std::string_view type, int page, bool* existed);
  void ClearAfterPageBreak();
  void FlushRetired();

  render::LayerHost& host_;
  WindowServices& services_;
  const script::StageContext& stage_;
  TextSettings textSettings_;
  std::map<std::string, int> reserve_;
  std::map<std::string, int> sequenceBase_;
  std::map<std::string, WindowFactory> factories_;
  std::map<std::string, std::vector<std::unique_ptr<C_WindowLayer>>, std::less<>> pages_;
  std::map<std::string, std::unique_ptr<C_WindowLayer>, std::less<>> singles_;
  std::map<int, std::vector<std::unique_ptr<C_WindowLayer>>> tableElements_;
  std::vector<std::unique_ptr<TextLabel>> labels_;
  std::vector<render::C_BaseCharaLayer*> open_;
  std::unique_ptr<C_WindowLayer> popup_;
  std::unique_ptr<C_WindowLayer> panelPicture_;  // the hover panel's picture
  WindowHandle popupOwner_;
  bool popupShownForOwner_ = false;
  WindowFrame frame_;
  bool pageBreakPending_ = false;
  bool destroying_ = false;
  std::unique_ptr<C_SceneChoices> choices_;
  std::unique_ptr<C_SceneDialogs> dialogs_;
  std::vector<std::unique_ptr<C_WindowLayer>> retired_;
};

void registerCommands(script::CommandTable& table);
void registerLuaFunctions(script::LuaApi& api);
// The message history's (history_commands.cpp; the two above add them).
void registerHistoryCommands(script::CommandTable& table);
void registerHistoryLuaFunctions(script::LuaApi& api);

}  // namespace serenade::window
