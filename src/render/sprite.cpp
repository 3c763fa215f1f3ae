#include "render/sprite.h"

#include <cstdio>
#include <cstdlib>

#include "render/device.h"
#include "render/texture_fact.h"

namespace serenade::render {
namespace {
C_SpriteFact* g_spriteFact = nullptr;
bool g_spriteFactMade = false;

[[noreturn]] void Abort(const char* why) {
  std::fprintf(stderr, "sprite factory: %s\n", why);
  std::abort();
}
}  // namespace

C_SpriteFact::C_SpriteFact() {
  if (g_spriteFactMade) Abort("a second sprite factory was constructed");
  g_spriteFactMade = true;
  g_spriteFact = this;
}

C_SpriteFact::~C_SpriteFact() {
  if (g_spriteFact == this) g_spriteFact = nullptr;
}

C_SpriteFact* C_SpriteFact::Instance() {
  return g_spriteFact;
}

void C_SpriteFact::Initialise(gfx::Device& device) {
  if (device_) Abort("initialised twice");
  device_ = &device;
}

void C_SpriteFact::BeginBatch() {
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

bool C_Sprite::MakeRenderTarget(int w, int h) {
  C_GraphicsDevice* gd = C_GraphicsDevice::Instance();
  if (!gd) return false;
  ReleaseRenderTarget();
  target_ = gd->device().CreateRenderTarget(w, h);
  if (!target_) return false;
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

bool C_Sprite::LoadPicture(const std::string& name) {
  C_TextureFact* tf = C_TextureFact::Instance();
  if (!tf) return false;
  ReleasePicture();
  TextureEntry* e = tf->GetTexture(name, 1);
  if (!e || !e->texture) return false;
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
  if (C_TextureFact* tf = C_TextureFact::Instance()) tf->ReleaseTexture(name_);
  if (!target_ || texture_ != &target_->texture()) texture_ = nullptr;
  name_.clear();
}

void C_Sprite::DrawTransformed(const Matrix& transform, bool insideBatch) {
  C_SpriteFact* sf = C_SpriteFact::Instance();
  if (!texture_ || !sf) return;
  gfx::SpriteBatch& batch = sf->batch();
  const bool own = !insideBatch && !batch.open();
  if (own) batch.Begin();
  batch.Draw(*texture_, &source, width / 2.0f, height / 2.0f, 0.0f, color, transform);
  if (own) batch.End();
}

void C_Sprite::Draw(float x, float y, float sx, float sy, bool insideBatch, float z) {
  DrawTransformed(MatrixScaling(sx, sy, 1.0f) * MatrixRotationZ(angle) * MatrixTranslation(offsetX + x, offsetY + y, z),
                  insideBatch);
}

void C_Sprite::DrawCentredInArea(int areaWidth, int areaHeight, bool insideBatch, float z) {
  Draw(static_cast<float>(areaWidth / 2), static_cast<float>(areaHeight / 2), scaleX, scaleY, insideBatch, z);
}

void C_Sprite::DrawCentredOnScreen(bool insideBatch, float z) {
  C_GraphicsDevice* gd = C_GraphicsDevice::Instance();
  if (!gd) return;
  DrawCentredInArea(gd->screenWidth(), gd->screenHeight(), insideBatch, z);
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
  C_GraphicsDevice* gd = C_GraphicsDevice::Instance();
  if (!gd || !texture_) return;
  const float l = left - 0.5f, t = top - 0.5f, r = right - 0.5f, b = bottom - 0.5f;
  vertices_ = {gfx::Vertex{l, t, 0, color, 0, 0}, gfx::Vertex{r, t, 0, color, 1, 0}, gfx::Vertex{r, b, 0, color, 1, 1},
               gfx::Vertex{l, b, 0, color, 0, 1}, gfx::Vertex{l, t, 0, color, 0, 0}, gfx::Vertex{r, b, 0, color, 1, 1}};
  gfx::Device& d = gd->device();
  d.Draw(DirectState(), texture_, d.PixelToClip(), gfx::Primitive::TriangleList, vertices_.data(), vertices_.size());
}

void C_Sprite::MakeVertexBuffer(float left, float top, float right, float bottom) {
  const float l = left - 0.5f, t = top - 0.5f, r = right - 0.5f, b = bottom - 0.5f;
  vertexBuffer_ = std::array<gfx::Vertex, 4>{gfx::Vertex{l, t, 0, color, 0, 0}, gfx::Vertex{r, t, 0, color, 1, 0},
                                             gfx::Vertex{l, b, 0, color, 0, 1}, gfx::Vertex{r, b, 0, color, 1, 1}};
}

void C_Sprite::DrawFromVertexBuffer() {
  C_GraphicsDevice* gd = C_GraphicsDevice::Instance();
  if (!gd || !texture_ || !vertexBuffer_) return;
  gfx::Device& d = gd->device();
  d.Draw(DirectState(), texture_, d.PixelToClip(), gfx::Primitive::TriangleStrip, vertexBuffer_->data(),
         vertexBuffer_->size());
}

}  // namespace serenade::render
