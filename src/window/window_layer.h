#pragma once
// Windows: layers with a frame (stretched, or a nine-slice frame described
// by a ".tip.lua" file), a text area with typewriter text, open and close
// fades, binding to a parent, click, drag and hover handling, and a place
// in the scene's open-window list. Windows are addressed by a type name and
// a page; C_SceneWindows (window_set.h) keeps them.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics.h"
#include "layers/layer.h"
#include "render/sprite.h"
#include "window/font_cache.h"
#include "window/text_layout.h"
#include "window/text_raster.h"

namespace serenade::window {

class C_SceneWindows;
class C_WindowLayer;

// A reference to a window that the window's destruction invalidates. What
// outlives a frame (a drag, a held slide knob, a tab stop, the popup's
// owner) keeps one of these, never a raw pointer: grid items are destroyed
// when their grid's fade-out ends, whoever still points at them.
class WindowHandle {
 public:
  WindowHandle() = default;
  C_WindowLayer* get() const {
    const std::shared_ptr<C_WindowLayer* const> alive = life_.lock();
    return alive ? *alive : nullptr;
  }
  template <typename T>
  T* as() const {
    return dynamic_cast<T*>(get());
  }
  void reset() { life_.reset(); }
  bool operator==(const C_WindowLayer* window) const { return get() == window; }

 private:
  friend class C_WindowLayer;
  explicit WindowHandle(std::weak_ptr<C_WindowLayer* const> life) : life_(std::move(life)) {}
  std::weak_ptr<C_WindowLayer* const> life_;
};

// Window kinds (set by Setup).
enum WindowKind : int {
  kKindNone = -1,
  kKindMessage = 0,
  kKindSelect = 1,
  kKindDialog = 2,
  kKindPlain = 3,
  kKindButton = 4,
  kKindHistory = 5,
  kKindSlide = 6,
  kKindCheck = 7,
  kKindSpecial = 8,
  kKindSelectButtons = 9,
  kKindSelectChecks = 10,
  kKindTable = 11,
};

// Nine-slice frame definition, in screen pixels (values x screen scale).
struct FrameDefinition {
  float width = 64, height = 64, left = 24, top = 24, right = 24, bottom = 24;
};
// Runs "<image>.tip.lua" ("win_h.png" -> "win_h.tip.lua") in a fresh state;
// the defaults when it is missing or any of the six is not a number.
FrameDefinition ReadFrameDefinition(const std::string& imageName, float screenScale);
// The 54 vertices (centre quad first) of a nine-slice frame covering the
// rectangle (left, top, width, height in target pixels), each moved by
// -0.5; u and v of the image scaled by uScale/vScale (padded textures).
std::vector<platform::gfx::Vertex> NineSliceVertices(float left, float top, float width, float height,
                                                     const FrameDefinition& def, std::uint32_t color,
                                                     float uScale = 1, float vScale = 1);

class C_WindowLayer : public render::C_BaseCharaLayer {
 public:
  C_WindowLayer(render::LayerHost& host, C_SceneWindows* owner);
  ~C_WindowLayer() override;

  // --- Per frame ---
  virtual int Update(const render::PointerState* input);
  int UpdateWithoutInput() { return Update(nullptr); }
  void Draw() override;
  virtual int ComputeBusyFlags();
  // 0 not consumed, 1 consumed by a press, 2 by a release.
  virtual int HandleInput(const render::PointerState& pointer);
  virtual bool IsActive() const { return active_; }
  virtual void SetActive(bool on) { active_ = on; }
  virtual void LoadImage(const std::string& file);

  // --- Text surface ---
  virtual void ReleaseTextSurface();
  virtual void RestoreTextSurface();
  virtual void RestoreTextSurfaceKeep();
  virtual void SetCurrent(bool on) { current_ = on; }
  virtual void AdvanceText();
  virtual bool IsTyping() const { return typist_.typing(); }
  virtual void ShowAllText() { redrawAll_ = true; }

  // --- Geometry and setup ---
  virtual void BuildFrameVertices();
  virtual void ComputeDrawOrder();
  virtual void SetPositionSize(float width, float height, float x, float y);
  virtual void Setup(int kind, float width, float height, float x, float y, bool draggable, bool reuse);
  virtual void SetTextArea(float left, float top, float right, float bottom);
  virtual void SetFont(int fontType, int size, const std::string& name, int ruby, int weight);
  virtual void SetMargin(int horizontal, int vertical);
  virtual void Open(std::uint32_t ms);
  virtual void Close(std::uint32_t ms);
  virtual void SetText(std::string_view text, bool keywordFlag);
  virtual void SetFontColor(std::uint32_t color, std::uint32_t outline, int outlineWidth);
  virtual int GetResult() { return 0; }
  virtual void UpdateHover(const render::PointerState& pointer);
  // The typewriter into `target` (the text picture or a label's).
  virtual void TypeText(platform::gfx::Image* target, bool all);
  virtual void DrawText(render::Which which);

  bool HitTest(float x, float y) const;
  // Shown: alpha above 0, visible and the current picture in use.
  bool Shown() const;
  WindowHandle handle() const { return WindowHandle(life_); }
  // Every handle to the window reads null from now on (a window taken out
  // of the scene before it is destroyed).
  void ExpireHandles() { life_.reset(); }
  C_SceneWindows* owner() const { return owner_; }
  // Fields of the automation dump beyond the common ones (",\"name\":value"
  // pairs, UTF-8), for windows with state of their own.
  virtual std::string DumpFields() const { return {}; }

  // --- Binding ---
  void BindTo(C_WindowLayer* parent);
  void UnbindFrom(C_WindowLayer* parent);
  C_WindowLayer* parent() const { return parent_; }
  const std::vector<C_WindowLayer*>& children() const { return children_; }
  void DropChildren();
  // Another window is going away: no pointer to it stays here.
  void ForgetWindow(const C_WindowLayer* gone);
  void PlaceRelativeToParent();

  // --- State read by commands, the dump and the save system ---
  int kind() const { return kind_; }
  const std::string& text() const { return typist_.text(); }
  const TextTypist& typist() const { return typist_; }
  TextTypist& typist() { return typist_; }
  bool typingFinished() const { return typist_.finished; }
  bool hasTextSurface() const { return textSurface_; }
  const platform::gfx::Image& textImage() const { return textImage_; }
  const TextStyle& style() const { return style_; }
  // The height typing would give `text` at `width` in this window's font.
  int EstimateTextHeight(std::string_view text, int width);
  bool frameSliced() const { return frameSliced_; }
  const std::vector<platform::gfx::Vertex>& frameVertices() const { return frameVertices_; }
  const FrameDefinition& frameDefinition() const { return frameDef_; }
  bool current() const { return current_; }
  bool defaultTextSettings() const { return defaultTextSettings_; }
  float areaLeft() const { return areaLeft_; }
  float areaTop() const { return areaTop_; }
  float areaRight() const { return areaRight_; }
  float areaBottom() const { return areaBottom_; }
  bool hasCursor() const { return hasCursor_; }
  const std::string& fontName() const { return fontName_; }
  int fontWeight() const { return weight_; }
  std::uint32_t outlineColor() const { return outlineColor_; }
  int outlineWidth() const { return outlineWidth_; }
  std::uint32_t textColor() const { return style_.defaultColor; }
  float widthBase() const { return static_cast<float>(state(render::Which::Current).imageWidth); }
  float heightBase() const { return static_cast<float>(state(render::Which::Current).imageHeight); }

  bool saveWithGame = true;
  bool shownFlag = false;
  bool clickable = true;
  bool dragReturn = false;
  bool acceptDrag = false;
  bool upper = true;
  float dragHomeX = 0, dragHomeY = 0;
  float offsetX = 0, offsetY = 0;  // from the parent (screen units)
  int defText = -1;
  int cursorType = -1;
  float alphaMultiplier = 1.0f, redMultiplier = 1.0f, greenMultiplier = 1.0f, blueMultiplier = 1.0f;
  bool linkActive = true;
  bool linkClicked = false;
  std::string popupText;
  std::uint32_t hoverMs = 0;
  struct HoverPanel {
    std::string frame, text, picture;
  };
  std::vector<HoverPanel> hoverPanels;
  std::vector<std::string> clickCommands;
  std::string typeName;  // the name it was declared under
  // Updated, drawn and given input by the set or table that holds it (the
  // dialog set's buttons, the multi-window set's pages, table elements),
  // never through the scene's loop or the open-window list.
  bool drivenByContainer = false;

 protected:
  void ApplyStyleFont();
  TypeContext MakeTypeContext(TextCanvas* canvas);
  void DrawFrame(const render::PictureState& s, bool isCurrent);
  void DrawCursor();
  void DrawLinkHighlight();
  float ScreenScale() const { return host_.ScreenScale(); }

  C_SceneWindows* owner_;
  int kind_ = kKindNone;
  bool textSurfaceLost_ = false;
  bool redrawAll_ = false;
  bool current_ = false;
  bool active_ = true;
  bool defaultTextSettings_ = true;
  bool frameSliced_ = false;
  FrameDefinition frameDef_;
  std::vector<platform::gfx::Vertex> frameVertices_;

  C_WindowLayer* parent_ = nullptr;
  std::vector<C_WindowLayer*> children_;

  float areaLeft_ = 0, areaTop_ = 0, areaRight_ = 0, areaBottom_ = 0;
  float areaOffsetX_ = 0, areaOffsetY_ = 0;
  bool areaSet_ = false;

  TextStyle style_;
  TextTypist typist_;
  std::string fontName_;
  int weight_ = 400;
  bool fontSet_ = false;
  std::uint32_t outlineColor_ = 0xFF000000;
  int outlineWidth_ = 1;
  std::shared_ptr<FontGlyphs> font_, rubyFont_;

  bool textSurface_ = false;
  platform::gfx::Image textImage_;
  std::unique_ptr<platform::gfx::Texture> textTexture_;
  bool textDirty_ = false;

  bool hasCursor_ = false;
  std::array<std::unique_ptr<render::C_Sprite>, 6> cursors_;
  float cursorOffsetX_ = 0, cursorOffsetY_ = 0;
  float pointerX_ = 0, pointerY_ = 0;

 private:
  // Handles watch this; it goes with the window.
  std::shared_ptr<C_WindowLayer* const> life_ = std::make_shared<C_WindowLayer* const>(this);
};

}  // namespace serenade::window
