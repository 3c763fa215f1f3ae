#pragma once
// The graphics device of the game: creation, the fixed render states and
// projections of 2D and 3D drawing, the screen-sized capture target that
// redirected passes draw into, the full-screen fade, thumbnails for saves,
// the lost-device recovery and the window-mode change.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics.h"
#include "platform/window.h"
#include "render/matrix.h"
#include "render/sprite.h"

namespace serenade::render {

namespace gfx = platform::gfx;

class C_TextureFact;

enum class RenderMode { Mode2D, Mode3D };

// The full-screen fade: pure arithmetic, advanced by the update step and
// read by the overlay draw.
struct FadeState {
  bool active = false;
  std::uint32_t color = 0;  // RGB
  int duration = 0;
  int remaining = 0;
  int direction = 0;  // 1 fading out, -1 fading in, 0 idle
  bool started = false;

  void StartOut(int durationMs, std::uint32_t rgb);
  void StartIn(int durationMs, std::uint32_t rgb);
  void FinishNow();
  void Advance(int delta);
  // The overlay's alpha (0..255) for the current state.
  int Alpha() const;
};

// What the current scene does around a device reset (its slots 1, 3, 2).
class DeviceResetHooks {
 public:
  virtual ~DeviceResetHooks() = default;
  virtual void ReleaseDeviceResources() = 0;
  virtual void SetRenderStates() = 0;
  virtual void RecreateDeviceResources() = 0;
};

// What scene composition needs of a layer: its family (0 picture, 1 2.5D
// character, 2 window, 3 screen effect) and its two ways of drawing.
class ComposedLayer {
 public:
  virtual ~ComposedLayer() = default;
  virtual int family() const = 0;
  virtual void DrawLayer() = 0;          // its own drawing (picture layers, characters, effects)
  virtual void DrawThroughSprite() = 0;  // drawing through the shared sprite (windows)
};

// What scene composition needs of a scene.
class ComposedScene {
 public:
  virtual ~ComposedScene() = default;
  // Windows bring their text up to date before anything is drawn.
  virtual void UpdateWindowTexts() {}
  virtual ComposedLayer* background() { return nullptr; }
  // The open-window list in draw order; composition removes layers of an
  // unknown family from it after the walk.
  virtual std::vector<ComposedLayer*>& openWindows() = 0;
  virtual bool eventHolderShown() const { return false; }
  virtual void DrawEventHolder() {}
  virtual void DrawExtra() {}
  // The flow map, the history, the multi-window set and the pop-up.
  virtual void DrawOverlays() {}
};

class C_GraphicsDevice {
 public:
  // Creates the device for the window; on failure shows the start-up
  // message and returns null. The screen size is the back buffer's.
  static std::unique_ptr<C_GraphicsDevice> Create(gfx::Window& window, int screenWidth, int screenHeight);
  ~C_GraphicsDevice();
  C_GraphicsDevice(const C_GraphicsDevice&) = delete;
  C_GraphicsDevice& operator=(const C_GraphicsDevice&) = delete;

  gfx::Device& device() { return *device_; }
  gfx::Window& window() { return window_; }
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }
  // min(width / 1280, height / 720); exactly 1.0 at 1280 x 720.
  float screenScale() const { return screenScale_; }

  // The texture and sprite factories the game program made for this device
  // (null before and after): everything that draws through the device
  // takes its pictures from them. Changing them gives back the fade's
  // picture first.
  void SetFactories(C_TextureFact* textures, C_SpriteFact* sprites);
  C_TextureFact* textures() const { return textures_; }
  C_SpriteFact* sprites() const { return sprites_; }

  // The state draws of the current mode start from; each draw sets what it
  // needs on a copy, so no draw inherits another's settings.
  void SetRenderStates(RenderMode mode);
  const gfx::DrawState& renderState() const { return renderState_; }
  RenderMode renderMode() const { return mode_; }

  // View and projection for 2D (pixels from the screen centre, Y down) or
  // 3D; with `redirect`, drawing goes into the capture target (made on its
  // first use), cleared to transparent black.
  void SetProjection(bool is3D, bool redirect);
  const Matrix& view() const { return view_; }
  const Matrix& projection() const { return projection_; }
  Matrix viewProjection() const { return view_ * projection_; }
  // Back to the saved target, then the capture sprite drawn over it.
  void EndRedirection(std::uint32_t color = 0xFFFFFFFF);
  bool redirecting() const { return redirected_; }
  C_Sprite& captureSprite() { return capture_; }

  // Frame: false from BeginFrame while the device is lost and cannot be
  // reset yet; the caller then skips updates and drawing.
  bool BeginFrame();
  void Clear(unsigned flags, std::uint32_t color, float depth = 1.0f, int stencil = 0);
  void EndFrame();
  // False when nothing was shown (the frame did not change, or presenting is off).
  bool Present();
  bool presentEnabled = true;

  void SetResetHooks(DeviceResetHooks* hooks) { hooks_ = hooks; }
  // Up to 5 attempts; false leaves it for the next frame.
  bool ResetDevice();
  bool deviceLost() const { return device_->status() != gfx::DeviceStatus::Ok; }
  // Windowed or full screen (desktop size, letterboxed), then a reset.
  bool ApplyWindowMode(bool windowed);
  // A window position (pixels) to back-buffer pixels, through the letterbox.
  void MapWindowToScreen(int windowX, int windowY, int* screenX, int* screenY) const;

  // The layer drawing of a frame: the background through the capture
  // target, then the open windows in order, each family in its mode.
  void ComposeScene(ComposedScene& scene);
  // The character states of 2.5D layers: vertex colour, separate alpha,
  // colour = texture over vertex colour by texture alpha.
  void SetCharacterStates(bool on);

  FadeState& fade() { return fade_; }
  void StartFadeOut(int durationMs, std::uint32_t rgb) { fade_.StartOut(durationMs, rgb); }
  void StartFadeIn(int durationMs, std::uint32_t rgb) { fade_.StartIn(durationMs, rgb); }
  void FinishFade() { fade_.FinishNow(); }
  bool fadeActive() const { return fade_.active; }
  int fadeDirection() const { return fade_.direction; }
  void AdvanceFade(int delta) { fade_.Advance(delta); }
  // The overlay, over the design area of the current target.
  void DrawFadeOverlay();

  // Captures the back buffer into a 320-wide 24-bit BMP of `rows` rows and
  // keeps it; returns its byte size.
  std::size_t CaptureThumbnail(int rows);
  const std::vector<std::uint8_t>& thumbnail() const { return thumbnail_; }

 private:
  C_GraphicsDevice(gfx::Window& window, std::unique_ptr<gfx::Device> device, int w, int h);
  // Makes the capture target on its first use; false when it cannot be made.
  bool MakeCaptureTarget();

  gfx::Window& window_;
  std::unique_ptr<gfx::Device> device_;
  int screenWidth_, screenHeight_;
  float screenScale_;
  RenderMode mode_ = RenderMode::Mode3D;
  gfx::DrawState renderState_;
  Matrix view_, projection_;
  C_Sprite capture_;
  bool captureFailed_ = false;
  bool redirected_ = false;
  gfx::RenderTarget* savedTarget_ = nullptr;
  DeviceResetHooks* hooks_ = nullptr;
  C_TextureFact* textures_ = nullptr;
  C_SpriteFact* sprites_ = nullptr;
  FadeState fade_;
  C_Sprite fadeSprite_;
  std::unique_ptr<gfx::Texture> fadeWhite_;
  // The fade's picture is looked for once per device, not every frame.
  bool fadePictureSought_ = false;
  std::vector<std::uint8_t> thumbnail_;
};

// The thumbnail BMP file image from a frame (RGBA8, top row first): the
// design area (1280 x 720 times the scale) stretched nearest-neighbour into
// 320 x rows, stored bottom-up as BGR.
std::vector<std::uint8_t> MakeThumbnailBmp(const gfx::Image& frame, float screenScale, int rows);

// True when the device cannot show pictures faithfully: power-of-two
// textures only, or less than 160 MiB of texture memory where the driver
// reports it. Start-up warns and continues.
bool WeakGraphics(const gfx::DeviceCaps& caps);

// The screen scale for a screen size.
float ScreenScaleFor(int width, int height);

}  // namespace serenade::render
