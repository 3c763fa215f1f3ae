/*
 * Provides the two DrawingDevice implementations behind the two factory functions. DeviceDrawing
 * forwards each call to a C_GraphicsDevice it refers to but does not own. It also owns the texture
 * and sprite factories it builds, registers them with that device, and unregisters them before
 * destroying them. NullDrawing keeps no state and answers every call with a fixed value, so
 * callers need no checks for a missing device.
 */
#include "app/drawing_device.h"

#include "picture/scene_pictures.h"
#include "render/device.h"
#include "render/sprite.h"
#include "render/texture_fact.h"

namespace serenade::app {
namespace {

class DeviceDrawing final : public DrawingDevice {
 public:
  explicit DeviceDrawing(render::C_GraphicsDevice& device) : device_(device) {}
  // Gives the factories back first, so the device, which outlives this object, keeps no pointers
  // to freed factories.
  ~DeviceDrawing() override { ReleaseFactories(); }

  render::C_GraphicsDevice* graphics() override { return &device_; }
  float screenScale() const override { return device_.screenScale(); }

  void CreateFactories() override {
    // Builds the factories once: a repeat call while they exist does nothing. After
    // ReleaseFactories clears textures_, a later call builds fresh ones.
    if (textures_) return;
    textures_ = std::make_unique<render::C_TextureFact>(device_.device());
    textures_->Initialise();
    // Hands over any pictures named before the factory existed, which UsePicturesDecodedAhead kept
    // in ahead_.
    textures_->UseDecodedAhead(ahead_);
    sprites_ = std::make_unique<render::C_SpriteFact>();
    sprites_->Initialise(device_.device());
    device_.SetFactories(textures_.get(), sprites_.get());
  }
  void ReleaseFactories() override {
    if (!textures_) return;
    // The device forgets the factories before they are destroyed, and sprites go before textures,
    // the reverse of their creation.
    device_.SetFactories(nullptr, nullptr);
    sprites_.reset();
    textures_.reset();
  }
  void UsePicturesDecodedAhead(render::DecodedPictures* pictures) override {
    // Stored even with no factory, so a later CreateFactories can still pass it on.
    ahead_ = pictures;
    if (textures_) textures_->UseDecodedAhead(pictures);
  }
  // False when no factories exist. Otherwise true only when GetTexture gives a texture for the
  // name.
  bool HoldPicture(const std::string& name) override { return textures_ && textures_->GetTexture(name); }
  void ReleasePicture(const std::string& name) override {
    if (textures_) textures_->ReleaseTexture(name);
  }

  void SetResetHooks(render::DeviceResetHooks* hooks) override { device_.SetResetHooks(hooks); }
  bool lost() const override { return device_.deviceLost(); }
  void Reset() override { device_.ResetDevice(); }
  bool ApplyWindowMode(bool windowed) override { return device_.ApplyWindowMode(windowed); }

  bool BeginFrame() override { return device_.BeginFrame(); }
  void Clear(unsigned flags, std::uint32_t color) override { device_.Clear(flags, color); }
  void Set2DStates() override {
    device_.SetRenderStates(render::RenderMode::Mode2D);
    device_.SetProjection(false, false);
  }
  void ComposeScene(render::C_ScenePictures& pictures, const std::vector<render::C_BaseCharaLayer*>& openList,
                    const std::function<void()>& overlays) override {
    render::ComposeScenePictures(device_, pictures, openList, overlays);
  }
  void DrawFadeOverlay() override { device_.DrawFadeOverlay(); }
  // Draws in 2D, then always leaves the device in the 3D mode, whatever mode it was in before.
  void DrawOnTop(const std::function<void()>& draw) override {
    device_.SetRenderStates(render::RenderMode::Mode2D);
    device_.SetProjection(false, false);
    draw();
    device_.SetRenderStates(render::RenderMode::Mode3D);
  }
  void EndFrame() override { device_.EndFrame(); }
  void CaptureThumbnail(int rows) override { device_.CaptureThumbnail(rows); }
  bool Present() override { return device_.Present(); }
  void RequestRepaint() override { device_.device().RequestRepaint(); }

  void StartFadeIn(int timeMs, std::uint32_t rgb) override { device_.StartFadeIn(timeMs, rgb); }
  void StartFadeOut(int timeMs, std::uint32_t rgb) override { device_.StartFadeOut(timeMs, rgb); }
  // A fade that is active but has direction 0 does not count as running.
  bool fadeRunning() const override { return device_.fadeActive() && device_.fadeDirection() != 0; }
  void AdvanceFade(int ms) override { device_.AdvanceFade(ms); }

 private:
  render::C_GraphicsDevice& device_;
  render::DecodedPictures* ahead_ = nullptr;
  std::unique_ptr<render::C_TextureFact> textures_;
  std::unique_ptr<render::C_SpriteFact> sprites_;
};

class NullDrawing final : public DrawingDevice {
 public:
  render::C_GraphicsDevice* graphics() override { return nullptr; }
  float screenScale() const override { return 1.0f; }
  void CreateFactories() override {}
  void ReleaseFactories() override {}
  void UsePicturesDecodedAhead(render::DecodedPictures*) override {}
  // Reports success, so callers carry on as if every picture could be read.
  bool HoldPicture(const std::string&) override { return true; }
  void ReleasePicture(const std::string&) override {}
  void SetResetHooks(render::DeviceResetHooks*) override {}
  bool lost() const override { return false; }
  void Reset() override {}
  bool ApplyWindowMode(bool) override { return false; }
  bool BeginFrame() override { return true; }
  void Clear(unsigned, std::uint32_t) override {}
  void Set2DStates() override {}
  void ComposeScene(render::C_ScenePictures&, const std::vector<render::C_BaseCharaLayer*>&,
                    const std::function<void()>&) override {}
  void DrawFadeOverlay() override {}
  void DrawOnTop(const std::function<void()>&) override {}
  void EndFrame() override {}
  void CaptureThumbnail(int) override {}
  // False: no frame is ever shown.
  bool Present() override { return false; }
  void RequestRepaint() override {}
  void StartFadeIn(int, std::uint32_t) override {}
  void StartFadeOut(int, std::uint32_t) override {}
  bool fadeRunning() const override { return false; }
  void AdvanceFade(int) override {}
};

}  // namespace

// Keeps only a reference, so `device` must outlive the returned object.
std::unique_ptr<DrawingDevice> MakeDeviceDrawing(render::C_GraphicsDevice& device) {
  return std::make_unique<DeviceDrawing>(device);
}

std::unique_ptr<DrawingDevice> MakeNullDrawing() { return std::make_unique<NullDrawing>(); }

}  // namespace serenade::app
