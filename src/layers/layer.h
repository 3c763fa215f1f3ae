#pragma once
// Layers: one picture on screen that can be placed, scaled, rotated,
// tinted, faded, moved along straight segments or a spline, shaken,
// cross-faded to another picture, partly overdrawn by a part image, dragged
// and clicked through a region mask.
//
// Positions and scales are kept in screen units (design value x screen
// scale), positions being the picture's centre measured from the screen
// centre, Y downwards. Times are milliseconds of the frame clock's last
// present time, read through the host, so that a fixed frame step gives
// the same animation run after run.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics.h"
#include "layers/click_mask.h"
#include "layers/layer_spline.h"
#include "render/texture_fact.h"

namespace serenade::render {

class C_BaseCharaLayer;
class C_GraphicsDevice;

// What a layer needs from the game around it. The scene provides it; tests
// provide a fake.
class LayerHost {
 public:
  virtual ~LayerHost() = default;
  // The frame clock's last present time (ms).
  virtual std::uint32_t Now() const = 0;
  // The last frame's length / 17 ms.
  virtual float FrameFactor() const = 0;
  // min(width / 1280, height / 720).
  virtual float ScreenScale() const = 0;
  // The engine's random generator: 0..32767.
  virtual int Random() = 0;
  // A non-skippable animation cancels the player's skip request.
  virtual void ClearSkipRequest() = 0;
  // Runs event command lines at once (click-region actions).
  virtual void RunCommandLines(std::string_view lines, std::string_view origin) = 0;
  // Stores a number in a flag (the click hook's flag).
  virtual void SetFlagNumber(std::string_view name, double value) = 0;
  // A layer whose fade-out ended with drawing disabled leaves the draw list.
  virtual void RemoveFromDrawList(C_BaseCharaLayer* layer) = 0;
  // A layer took a draw key of another group (key / 10): the draw list, if
  // it holds the layer, is sorted again.
  virtual void DrawKeyChanged(C_BaseCharaLayer* /*layer*/) {}
  // The device layers draw on and take their pictures from (its texture
  // factory); null where nothing is drawn: layers then load no pictures.
  virtual C_GraphicsDevice* device() const = 0;
};

// The texture factory of the host's device, or null.
C_TextureFact* TexturesOf(const LayerHost& host);

enum class Which { Current, Other };

// Families decide how the scene's composition draws a layer.
enum class LayerFamily : std::uint8_t { Picture = 0, Solid = 1, Window = 2, Effect = 3 };

struct MotionKey {
  bool relative = false;
  float x = 0, y = 0, z = 0;
  float scaleH = 1, scaleV = 1;
  std::uint32_t duration = 0;
  bool inUse = false;
  bool skippable = true;
};

// One of a layer's two picture states.
struct PictureState {
  bool shown = false;
  bool fromFactory = false;
  std::string name;
  const platform::gfx::Texture* texture = nullptr;
  // A picture changed in place (part overlay) owns a private copy.
  std::unique_ptr<platform::gfx::Texture> ownTexture;
  SizeRecord size;
  platform::gfx::Rect source;         // image pixels
  platform::gfx::Rect textureSource;  // texture pixels

  float x = 0, y = 0, z = 0;
  float pitch = 0, yaw = 0, roll = 0;
  float scaleH = 1, scaleV = 1;
  std::uint16_t imageWidth = 0, imageHeight = 0;
  std::uint32_t color = 0xFFFFFFFF;
  bool drawEnable = true;
  bool subRect = false;
  float uOffset = 0, vOffset = 0, uScale = 1, vScale = 1;

  struct Motion {
    int playing = -1, next = -1;
    MotionKey keys[16];
    float targetX = 0, targetY = 0, targetZ = 0, targetH = 1, targetV = 1;
    float startX = 0, startY = 0, startZ = 0, startH = 1, startV = 1;
    std::uint32_t startTime = 0;
    bool active() const { return playing != -1 || next != -1; }
  } motion;

  struct ColorFade {
    std::uint32_t target = 0, start = 0;
    std::uint32_t duration = 0, startTime = 0;
    bool running = false, started = false, skippable = true;
  } fade;

  struct Spline {
    C_LayerSpline spline;
    std::vector<int> kept;  // which entries of the lists the spline kept
    std::uint32_t duration = 0, startTime = 0;
    std::vector<SplinePoint> points;
    std::vector<SplinePoint> scales;  // (horizontal, vertical)
    bool running = false, skippable = true;
  } spline;

  struct Overlay {
    platform::gfx::Image part;   // the part at the area's size
    platform::gfx::Image saved;  // the picture's pixels under the area
    std::uint32_t duration = 0, startTime = 0;
    int areaX = 0, areaY = 0;
    bool pending = false, started = false, skippable = true;
  } overlay;

  struct Shake {
    std::uint32_t duration = 0, startTime = 0;
    std::int16_t powerH = 0, powerV = 0;
    float offsetX = 0, offsetY = 0;
    bool running = false, started = false, skippable = true;
  } shake;

  std::optional<ClickMask> mask;
  std::map<int, RegionActions> actions;
  std::string maskName;
};

class C_BaseLayer {
 public:
  explicit C_BaseLayer(LayerHost& host);
  virtual ~C_BaseLayer();
  C_BaseLayer(const C_BaseLayer&) = delete;
  C_BaseLayer& operator=(const C_BaseLayer&) = delete;

  // Pictures.
  void LoadPicture(const std::string& name, const platform::gfx::Rect* source, Which which);
  void ReleasePicture(Which which);
  virtual void ChangePicture(const std::string& name);
  void CrossFadeTo(const std::string& name, std::uint32_t time);
  void SwapPictures() { current_ ^= 1; }
  // The other picture is shown and still visible: a cross-fade runs.
  bool CrossFading() const;
  const std::string& PictureName() const { return state(Which::Current).name; }

  // Motion (design pixels and scales), splines (screen units), colour.
  void ClearMotion(Which which);
  void AddMotionKey(bool relative, float x, float y, float z, float scaleH, float scaleV, std::uint32_t duration,
                    bool skippable, Which which);
  void StartMotion(Which which);
  void ClearSpline(Which which);
  void AddSplinePoint(bool relative, float x, float y, float scaleH, float scaleV, bool skippable, Which which);
  void StartSpline(std::uint32_t duration, Which which);
  void SetColor(std::uint32_t color, std::uint32_t duration, Which which);
  void FadeAlpha(int alpha, std::uint32_t duration, Which which);
  void PreparePartOverlay(const std::string& partName, int x, int y, std::uint32_t duration, Which which);
  void StartShake(std::uint32_t duration, int powerH, int powerV, Which which);
  void SetShakeOffset(float x, float y, Which which);
  void StopShake(Which which);
  void SetRotationSpeed(float x, float y, float z) { rotSpeed_[0] = x, rotSpeed_[1] = y, rotSpeed_[2] = z; }

  // Finishes every animation of both pictures now (a fixed layer ignores it).
  void FinishNow();
  // 2 while a colour fade or part overlay runs, + 4 while a motion or
  // spline runs; 0 for a fixed layer.
  int ComputeBusyMask();
  int busyMask() const { return busyMask_; }

  PictureState& state(Which which) { return pictures_[which == Which::Current ? current_ : current_ ^ 1]; }
  const PictureState& state(Which which) const {
    return pictures_[which == Which::Current ? current_ : current_ ^ 1];
  }

  bool visible = true;
  bool characterClickable = true;
  bool fixed = false;
  LayerFamily family = LayerFamily::Picture;
  unsigned drawKey = 0;
  int page = -1;
  int linkFirst = -1, linkLast = -1;
  // The sequence id scripts give a layer (ScSetSeqID); -1 until set.
  int sequenceId = -1;
  const int serial;

 protected:
  // Update of one picture state; `finish` completes what is skippable.
  void UpdateState(PictureState& s, bool finish);
  void ApplyOverlay(PictureState& s, float fraction);
  void ReleaseOverlay(PictureState& s);
  void LoadClickMask(PictureState& s, const std::string& pictureName);

  LayerHost& host_;
  PictureState pictures_[2];
  int current_ = 0;
  float rotSpeed_[3] = {0, 0, 0};
  int busyMask_ = 0;
  int region_ = -1;
};

// What the pointer did this frame, in screen pixels from the screen centre.
struct PointerState {
  float x = 0, y = 0;
  bool leftPressed = false, leftReleased = false;
  bool rightPressed = false, rightReleased = false;
};

class C_BaseCharaLayer : public C_BaseLayer {
 public:
  explicit C_BaseCharaLayer(LayerHost& host) : C_BaseLayer(host) {}

  virtual void FrameUpdate();
  // Draws through the device (other picture first, then the current one).
  virtual void Draw();
  // 0 nothing, 1 pressed on the layer (or consumed), 2 released on it.
  virtual int PointerInput(const PointerState& pointer);
  void StopDragging();
  // Sets the draw key; the host re-sorts its draw list when the group
  // changes, so a layer already on it takes its new place at once.
  void SetDrawKey(unsigned key);

  bool Contains(float x, float y) const;
  int region() const { return region_; }
  // The pointer is over a clickable region: the scene shows the hand cursor.
  bool OverClickableRegion() const { return clickMaskEnabled && region_ > 0; }
  bool dragging() const { return dragging_; }

  // The click hook: link texts "file?label", a flag to receive the region,
  // and a callback given the first link's file and label.
  using ClickCallback = std::function<void(std::string_view file, std::string_view label)>;
  std::vector<std::string> links;
  std::string hookFlagName;
  ClickCallback clickCallback;
  bool hookDisabled = false;

  bool clickCallbackEnabled = true;
  bool clickSuppressed = true;
  bool clickMaskEnabled = false;
  bool clickBlocking = false;
  bool draggable = false;
  bool clickConsumed = true;
  bool followPointer = false;

 protected:
  // Subclasses that draw their picture their own way (window frames) still
  // draw plain pictures through this.
  void DrawPicture(const PictureState& s, bool isCurrent);

 private:
  bool dragging_ = false;
  bool rightDragging_ = false;
  float grabX_ = 0, grabY_ = 0, rightGrabX_ = 0, rightGrabY_ = 0;
  float pointerX_ = 0, pointerY_ = 0;
  bool leftReleasedThisFrame_ = false;
};

// Layers that join the scene's draw list are kept sorted, stably, by draw
// key / 10, and drawn first to last.
void SortByDrawKey(std::vector<C_BaseLayer*>& layers);

}  // namespace serenade::render
