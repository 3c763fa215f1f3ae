#pragma once
// The shared sprite batch (C_SpriteFact) and small textured rectangles
// (C_Sprite): render targets such as the screen capture and window
// surfaces, and a few simple pictures. A sprite draws on the device its
// target or picture came from; it knows nothing of the graphics device
// above it.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics.h"
#include "render/matrix.h"

namespace serenade::render {

namespace gfx = platform::gfx;

class C_TextureFact;

class C_SpriteFact {
 public:
  // A second sprite factory in one process aborts it.
  C_SpriteFact();
  virtual ~C_SpriteFact();
  C_SpriteFact(const C_SpriteFact&) = delete;
  C_SpriteFact& operator=(const C_SpriteFact&) = delete;

  // Binds the shared batch of the device; a second call aborts.
  void Initialise(gfx::Device& device);
  void BeginBatch();
  void EndBatch();
  bool batchOpen() const { return batchOpen_; }
  // The batch holds no device resources of its own; a loss only closes it.
  void OnDeviceLost();
  void OnDeviceReset() {}
  gfx::SpriteBatch& batch() { return device_->sprites(); }
  gfx::Device& device() { return *device_; }

 private:
  gfx::Device* device_ = nullptr;
  bool batchOpen_ = false;
};

class C_Sprite {
 public:
  C_Sprite();
  virtual ~C_Sprite();
  C_Sprite(const C_Sprite&) = delete;
  C_Sprite& operator=(const C_Sprite&) = delete;

  virtual void Draw(float x, float y, float scaleX, float scaleY, bool insideBatch, float z);
  virtual void DrawCentredInArea(int areaWidth, int areaHeight, bool insideBatch, float z);
  virtual void DrawCentredOnScreen(bool insideBatch, float z);
  virtual void SetCornersAndDraw(float left, float top, float right, float bottom);
  virtual void DrawFromVertexBuffer();

  // A target of the given size on the device, with its own depth-stencil;
  // false on failure.
  bool MakeRenderTarget(gfx::Device& device, int width, int height);
  void ReleaseRenderTarget();
  // Takes the picture from the texture factory (and draws on the factory's
  // device); false when it has none. The factory gets it back on release.
  bool LoadPicture(C_TextureFact& textures, const std::string& name);
  void ReleasePicture();
  // Fills the four-vertex buffer as a strip over (left, top, right, bottom).
  void MakeVertexBuffer(float left, float top, float right, float bottom);

  const gfx::Texture* texture() const { return texture_; }
  gfx::RenderTarget* renderTarget() { return target_.get(); }
  const std::string& name() const { return name_; }

  gfx::Rect source;
  float anchorX = 0.5f, anchorY = 0.5f;
  float offsetX = 0, offsetY = 0;
  float angle = 0;
  float scaleX = 1.0f, scaleY = 1.0f;
  int width = 0, height = 0;
  std::uint32_t color = 0xFFFFFFFF;

 private:
  void DrawTransformed(const Matrix& transform, bool insideBatch);
  gfx::DrawState DirectState() const;

  std::array<gfx::Vertex, 6> vertices_{};
  std::optional<std::array<gfx::Vertex, 4>> vertexBuffer_;
  gfx::Device* device_ = nullptr;
  C_TextureFact* textures_ = nullptr;  // the picture's factory
  std::string name_;
  const gfx::Texture* texture_ = nullptr;
  std::unique_ptr<gfx::RenderTarget> target_;
};

}  // namespace serenade::render
