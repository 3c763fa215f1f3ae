/*
 * Draws textured rectangles through the device that their render target or picture came from, and
 * guards the process's single sprite batch. C_SpriteFact records whether it opened the device's
 * batch and closes it on device loss. A C_Sprite holds an owned render target, a picture shared
 * through C_TextureFact, or both, and texture_ points at whichever was set last. Sprites draw
 * either through the batch with a scale-rotate-translate matrix, or directly as vertex quads with
 * alpha blending.
 */
#include "render/sprite.h"

#include <cstdio>
#include <cstdlib>

#include "render/texture_fact.h"

namespace serenade::render {
namespace {
// Only one factory may ever be made in a process (the batch it binds is
// the device's only one).
bool g_spriteFactMade = false;

[[noreturn]] void Abort(const char* why) {
  std::fprintf(stderr, "sprite factory: %s\n", why);
  std::abort();
}
}  // namespace

C_SpriteFact::C_SpriteFact() {
  // The flag is never cleared, not even by the destructor, so any later construction aborts.
  if (g_spriteFactMade) Abort("a second sprite factory was constructed");
  g_spriteFactMade = true;
}

C_SpriteFact::~C_SpriteFact() = default;

void C_SpriteFact::Initialise(gfx::Device& device) {
  if (device_) Abort("initialised twice");
  device_ = &device;
}

void C_SpriteFact::BeginBatch() {
  // batchOpen_ only becomes true once a device is bound, which is why EndBatch can call batch()
  // without checking device_.
  if (batchOpen_ || !device_) return;
  batch().Begin();
  batchOpen_ = true;
}

void C_SpriteFact::EndBatch() {
  if (!batchOpen_) return;
  batch().End();
  batchOpen_ = false;
}

void C_SpriteFact::OnDeviceLost() {
  EndBatch();
}

C_Sprite::C_Sprite() = default;

C_Sprite::~C_Sprite() {
  ReleasePicture();
  ReleaseRenderTarget();
}

bool C_Sprite::MakeRenderTarget(gfx::Device& device, int w, int h) {
  // Only the old target is released. A loaded picture stays referenced, and ReleasePicture will
  // then leave texture_ pointing at this target.
  ReleaseRenderTarget();
  target_ = device.CreateRenderTarget(w, h);
  if (!target_) return false;
  device_ = &device;
  texture_ = &target_->texture();
  width = target_->width();
  height = target_->height();
  source = gfx::Rect{0, 0, width, height};
  color = 0xFFFFFFFF;
  return true;
}

void C_Sprite::ReleaseRenderTarget() {
  if (!target_) return;
  if (texture_ == &target_->texture()) texture_ = nullptr;
  target_.reset();
}

bool C_Sprite::LoadPicture(C_TextureFact& textures, const std::string& name) {
  ReleasePicture();
  TextureEntry* e = textures.GetTexture(name, 1);
  if (!e || !e->texture) return false;
  device_ = &textures.device();
  textures_ = &textures;
  name_ = name.substr(0, 127);
  texture_ = e->texture.get();
  width = texture_->width();
  height = texture_->height();
  source = gfx::Rect{0, 0, width, height};
  color = 0xFFFFFFFF;
  return true;
}

void C_Sprite::ReleasePicture() {
  if (name_.empty()) return;
  if (textures_) textures_->ReleaseTexture(name_);
  textures_ = nullptr;
  if (!target_ || texture_ != &target_->texture()) texture_ = nullptr;
  name_.clear();
}

void C_Sprite::DrawTransformed(const Matrix& transform, bool insideBatch) {
  if (!texture_ || !device_) return;
  gfx::SpriteBatch& batch = device_->sprites();
  // The sprite opens and closes the batch itself only when the caller is outside one and the batch
  // is not already open, so a batch opened elsewhere is never ended here.
  const bool own = !insideBatch && !batch.open();
  if (own) batch.Begin();
  batch.Draw(*texture_, &source, width / 2.0f, height / 2.0f, 0.0f, color, transform);
  if (own) batch.End();
}

// Scale applies first, then rotation by angle about Z, then the move: with sx = 2, angle 0 and
// offsetX 10, x = 100 takes the point (1, 0) to (112, 0).
void C_Sprite::Draw(float x, float y, float sx, float sy, bool insideBatch, float z) {
  DrawTransformed(MatrixScaling(sx, sy, 1.0f) * MatrixRotationZ(angle) * MatrixTranslation(offsetX + x, offsetY + y, z),
                  insideBatch);
}

void C_Sprite::DrawCentredInArea(int areaWidth, int areaHeight, bool insideBatch, float z) {
  // Integer halving: an area 801 wide centres at 400.
  Draw(static_cast<float>(areaWidth / 2), static_cast<float>(areaHeight / 2), scaleX, scaleY, insideBatch, z);
}

void C_Sprite::DrawCentredOnScreen(bool insideBatch, float z) {
  if (!device_) return;
  // The back buffer is the screen.
  const gfx::RenderTarget& screen = device_->backBuffer();
  DrawCentredInArea(screen.width(), screen.height(), insideBatch, z);
}

gfx::DrawState C_Sprite::DirectState() const {
  // Every state is set here, whatever drew before.
  gfx::DrawState s;
  s.blend = true;
  s.srcColor = gfx::Blend::SrcAlpha;
  s.dstColor = gfx::Blend::InvSrcAlpha;
  s.blendFactor = color;
  s.textureFactor = color;
  s.colorOp = gfx::ColorOp::TextureTimesVertex;
  s.alphaOp = gfx::AlphaOp::TextureTimesFactor;
  return s;
}

void C_Sprite::SetCornersAndDraw(float left, float top, float right, float bottom) {
  if (!device_ || !texture_) return;
  // The half-pixel shift matches MakeVertexBuffer. The six vertices are two triangles whose UVs
  // cover the whole texture, whatever source says.
  const float l = left - 0.5f, t = top - 0.5f, r = right - 0.5f, b = bottom - 0.5f;
  vertices_ = {gfx::Vertex{l, t, 0, color, 0, 0}, gfx::Vertex{r, t, 0, color, 1, 0}, gfx::Vertex{r, b, 0, color, 1, 1},
               gfx::Vertex{l, b, 0, color, 0, 1}, gfx::Vertex{l, t, 0, color, 0, 0}, gfx::Vertex{r, b, 0, color, 1, 1}};
  gfx::Device& d = *device_;
  d.Draw(DirectState(), texture_, d.PixelToClip(), gfx::Primitive::TriangleList, vertices_.data(), vertices_.size());
}

void C_Sprite::MakeVertexBuffer(float left, float top, float right, float bottom) {
  const float l = left - 0.5f, t = top - 0.5f, r = right - 0.5f, b = bottom - 0.5f;
  // Strip order TL, TR, BL, BR yields the triangles (TL, TR, BL) and (TR, BL, BR). The vertex
  // colour is fixed now; a later change of color reaches only DirectState's factors.
  vertexBuffer_ = std::array<gfx::Vertex, 4>{gfx::Vertex{l, t, 0, color, 0, 0}, gfx::Vertex{r, t, 0, color, 1, 0},
                                             gfx::Vertex{l, b, 0, color, 0, 1}, gfx::Vertex{r, b, 0, color, 1, 1}};
}

void C_Sprite::DrawFromVertexBuffer() {
  if (!device_ || !texture_ || !vertexBuffer_) return;
  gfx::Device& d = *device_;
  d.Draw(DirectState(), texture_, d.PixelToClip(), gfx::Primitive::TriangleStrip, vertexBuffer_->data(),
         vertexBuffer_->size());
}

}  // namespace serenade::render
