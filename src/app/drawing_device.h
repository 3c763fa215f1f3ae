#pragma once
// What the game program and its scenes draw with, in their own terms: the
// graphics device with the program's texture and sprite factories, or a
// null device that draws nothing. The null device stands in before the
// graphics device exists and in tests without a display, so the program
// and the scenes never ask whether there is a device.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace serenade::render {
class C_BaseCharaLayer;
class C_GraphicsDevice;
class DecodedPictures;
class C_ScenePictures;
class DeviceResetHooks;
}  // namespace serenade::render

namespace serenade::app {

class DrawingDevice {
 public:
  virtual ~DrawingDevice() = default;

  // The device layers draw on and take pictures from; null for the null
  // device (the layers then load and draw nothing).
  virtual render::C_GraphicsDevice* graphics() = 0;
  // min(width / 1280, height / 720).
  virtual float screenScale() const = 0;

  // The texture and sprite factories of the run (the program's start-up
  // makes them, its end gives them back).
  virtual void CreateFactories() = 0;
  virtual void ReleaseFactories() = 0;
  // Pictures decoded ahead of their first use, which the texture factory
  // takes instead of decoding them (null: none; the caller keeps them).
  virtual void UsePicturesDecodedAhead(render::DecodedPictures* pictures) = 0;
  // A picture shared by name for as long as it is held; false when it
  // cannot be read.
  virtual bool HoldPicture(const std::string& name) = 0;
  virtual void ReleasePicture(const std::string& name) = 0;

  // Device loss and the window mode. The hooks are the current scene's
  // part in a reset.
  virtual void SetResetHooks(render::DeviceResetHooks* hooks) = 0;
  virtual bool lost() const = 0;
  virtual void Reset() = 0;
  virtual bool ApplyWindowMode(bool windowed) = 0;

  // A frame of a scene: false from BeginFrame while the device is lost.
  virtual bool BeginFrame() = 0;
  virtual void Clear(unsigned flags, std::uint32_t color) = 0;
  // The render states and projection of 2D drawing.
  virtual void Set2DStates() = 0;
  // The background, then the open-window list in order, then `overlays`
  // (windows above every open one).
  virtual void ComposeScene(render::C_ScenePictures& pictures,
                            const std::vector<render::C_BaseCharaLayer*>& openList,
                            const std::function<void()>& overlays) = 0;
  virtual void DrawFadeOverlay() = 0;
  // Drawing in the 2D mode after everything else (the dialog set above the
  // full-screen fade).
  virtual void DrawOnTop(const std::function<void()>& draw) = 0;
  virtual void EndFrame() = 0;
  virtual void CaptureThumbnail(int rows) = 0;
  // Shows the frame; false when nothing was shown.
  virtual bool Present() = 0;
  // The window was uncovered: the next Present shows the frame again.
  virtual void RequestRepaint() = 0;

  // The full-screen fade (RGB colours).
  virtual void StartFadeIn(int timeMs, std::uint32_t rgb) = 0;
  virtual void StartFadeOut(int timeMs, std::uint32_t rgb) = 0;
  // A fade is running (not one that has ended on its colour).
  virtual bool fadeRunning() const = 0;
  virtual void AdvanceFade(int ms) = 0;
};

// The program's drawing over the graphics device (which outlives it).
std::unique_ptr<DrawingDevice> MakeDeviceDrawing(render::C_GraphicsDevice& device);
// Draws nothing, needs no picture (holding one always succeeds), is never
// lost; screen scale 1.
std::unique_ptr<DrawingDevice> MakeNullDrawing();

}  // namespace serenade::app
