/*
 * Wraps the platform device with the game's drawing rules. A frame runs BeginFrame (which may
 * reset the device), ComposeScene, EndFrame and Present. Redirected passes draw into one
 * screen-sized capture sprite, made lazily, and are composited back onto the target saved at the
 * first redirect. A reset or window-mode change releases the capture target and the scene's
 * resources through the hooks before the device reset and rebuilds them after.
 */
#include "render/device.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/archive.h"
#include "base/trace.h"
#include "platform/message_box.h"
#include "render/texture_fact.h"

namespace serenade::render {
namespace {

// ResetDevice calls Reset up to this many times per call; if all fail it returns false and leaves
// it to a later frame.
constexpr int kResetAttempts = 5;
constexpr const char* kFadePicture = "white.bmp";

// Little-endian writers for the BMP header: Put32(p, 0x12345) stores 45 23 01 00.
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

// --- Fade ----------------------------------------------------------------------

void FadeState::StartOut(int durationMs, std::uint32_t rgb) {
  color = rgb & 0xFFFFFF;
  duration = remaining = durationMs;
  started = false;
  active = true;
  direction = 1;
}

void FadeState::StartIn(int durationMs, std::uint32_t rgb) {
  StartOut(durationMs, rgb);
  direction = -1;
}

void FadeState::FinishNow() {
  started = true;
  remaining = 0;
  // A finished fade-out stays active with direction 0, so Alpha gives 255 and the overlay keeps
  // covering the screen; a finished fade-in is switched off.
  if (direction == -1) active = false;
  direction = 0;
}

void FadeState::Advance(int delta) {
  if (direction == 0) return;
  if (!started) {
    remaining = duration;
    started = true;
  }
  // Subtracted in 64 bits: a fade time from a script may be anything in the
  // int range, INT_MIN included.
  remaining = static_cast<int>(std::clamp<long long>(static_cast<long long>(remaining) - delta, INT_MIN, INT_MAX));
  // Example: a 500 ms fade-out after Advance(200) has 300 left and Alpha gives 102; a further
  // Advance(400) reaches -100, ends the fade and leaves it active at full cover.
  if (remaining <= 0) {
    if (direction == -1) active = false;
    direction = 0;
  }
}

int FadeState::Alpha() const {
  if (direction == 0) return 255;
  // A fade of no length is already at its end: guard the division.
  if (duration <= 0) return direction == 1 ? 255 : 0;
  // Fading in, the part falls from 1 to 0 as remaining falls; fading out, it rises from 0 to 1.
  // Fading in with 125 of 500 left gives 0.25 * 255, truncated to 63.
  const int left = std::clamp(remaining, 0, duration);
  const float part =
      direction == -1 ? static_cast<float>(left) / duration : static_cast<float>(duration - left) / duration;
  return std::clamp(static_cast<int>(part * 255.0f), 0, 255);
}

// --- Device ----------------------------------------------------------------------

float ScreenScaleFor(int width, int height) {
  // Fits 1280 x 720 inside the screen keeping its aspect: 1920 x 1080 gives 1.5, 1024 x 768 gives
  // min(0.8, 1.067) = 0.8.
  if (width == 1280 && height == 720) return 1.0f;
  return std::min(width / 1280.0f, height / 720.0f);
}

bool WeakGraphics(const gfx::DeviceCaps& caps) {
  constexpr long long kEnoughTextureMemory = 167772160;  // 160 MiB
  // A negative textureMemory means the driver did not report it, so only the non-power-of-two test
  // decides.
  return !caps.nonPowerOfTwo || (caps.textureMemory >= 0 && caps.textureMemory < kEnoughTextureMemory);
}

std::unique_ptr<C_GraphicsDevice> C_GraphicsDevice::Create(gfx::Window& window, int screenWidth, int screenHeight) {
  std::string error;
  auto device = gfx::Device::Create(window, screenWidth, screenHeight, &error);
  if (!device) {
    Trace("device: %s", error.c_str());
    platform::ShowMessageBox("DirectX3Dの初期化に失敗しました", "ERROR", platform::MessageIcon::Error);
    return nullptr;
  }
  std::unique_ptr<C_GraphicsDevice> gd(new C_GraphicsDevice(window, std::move(device), screenWidth, screenHeight));
  gd->Clear(gfx::kClearTarget | gfx::kClearDepth, 0xFF000000);
  const gfx::DeviceCaps caps = gd->device_->Capabilities();
  if (WeakGraphics(caps)) {
    window.Hide();
    platform::ShowMessageBox(
        "このPCのグラフィック環境では、正しく画像が表示されない可能性があります\nスペックを確認してください", "警告",
        platform::MessageIcon::Warning);
    window.Show();
  }
  gd->SetRenderStates(RenderMode::Mode3D);
  // The capture target is made when a pass first redirects into it: a
  // scene without backgrounds or characters never needs its memory.
  return gd;
}

C_GraphicsDevice::C_GraphicsDevice(gfx::Window& window, std::unique_ptr<gfx::Device> device, int w, int h)
    : window_(window),
      device_(std::move(device)),
      screenWidth_(w),
      screenHeight_(h),
      screenScale_(ScreenScaleFor(w, h)) {}

C_GraphicsDevice::~C_GraphicsDevice() {
  // Everything on the GL context goes before the context itself.
  fadeSprite_.ReleasePicture();
  fadeWhite_.reset();
  capture_.ReleaseRenderTarget();
  device_.reset();
}

void C_GraphicsDevice::SetFactories(C_TextureFact* textures, C_SpriteFact* sprites) {
  if (textures != textures_) {
    // The fade's picture goes back to the factory it came from, and is
    // looked for again in the new one.
    fadeSprite_.ReleasePicture();
    fadePictureSought_ = false;
    fadeWhite_.reset();
  }
  textures_ = textures;
  sprites_ = sprites;
}

bool C_GraphicsDevice::MakeCaptureTarget() {
  // Once a make fails, captureFailed_ blocks further attempts until ResetDevice clears it.
  if (capture_.renderTarget()) return true;
  if (captureFailed_) return false;
  if (capture_.MakeRenderTarget(*device_, screenWidth_, screenHeight_)) return true;
  // Said once; passes then draw straight onto their target.
  captureFailed_ = true;
  Trace("device: the %dx%d capture target cannot be made; redirected passes draw directly", screenWidth_,
        screenHeight_);
  return false;
}

void C_GraphicsDevice::SetRenderStates(RenderMode mode) {
  mode_ = mode;
  // Built from a fresh DrawState on every call, so whatever SetCharacterStates or ComposeScene
  // changed on renderState_ is dropped.
  gfx::DrawState s;
  s.cull = gfx::Cull::CounterClockwise;
  s.stencil = false;  // enabled per draw by the passes that use it
  s.blend = true;
  s.srcColor = gfx::Blend::SrcAlpha;
  // The destination factor is part of the mode's state, so effect and glyph
  // draws that start from it never pick up a factor a previous draw left.
  s.dstColor = gfx::Blend::InvSrcAlpha;
  s.alphaRef = 250;
  s.alphaTest = false;
  s.alphaFunc = gfx::Compare::Greater;
  s.filter = gfx::Filter::Linear;
  s.addressU = s.addressV = gfx::Address::Clamp;
  // 2D draws ignore depth and take alpha from texture times textureFactor; 3D draws test and write
  // depth and take alpha from the vertex colour.
  if (mode == RenderMode::Mode2D) {
    s.depthTest = s.depthWrite = false;
    s.colorOp = gfx::ColorOp::TextureTimesVertex;
    s.alphaOp = gfx::AlphaOp::TextureTimesFactor;
  } else {
    s.depthTest = s.depthWrite = true;
    s.colorOp = gfx::ColorOp::TextureTimesVertex;
    s.alphaOp = gfx::AlphaOp::TextureTimesVertex;
  }
  renderState_ = s;
}

// With redirect false an ongoing redirection is not ended; drawing stays in the capture target
// until EndRedirection.
void C_GraphicsDevice::SetProjection(bool is3D, bool redirect) {
  if (redirect && MakeCaptureTarget()) {
    // The target is saved only on the first redirect, so a second one never saves the capture
    // target itself; each redirect clears the capture target again.
    if (!redirected_) savedTarget_ = device_->renderTarget();
    redirected_ = true;
    device_->SetRenderTarget(capture_.renderTarget());
    device_->Clear(gfx::kClearTarget | gfx::kClearDepth, 0x00000000, 1.0f);
  }
  view_ = MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
  const float w = static_cast<float>(screenWidth_), h = static_cast<float>(screenHeight_);
  if (is3D) {
    // Near 1 and far 30 from an eye at z = -10 keep z from -9 to 20 visible.
    projection_ = MatrixOrthoLH(w, h, 1.0f, 30.0f);
  } else {
    const float depth = std::max(w, h);
    // Top and bottom are passed as h/2 and -h/2, which flips Y; depth spans plus and minus the
    // larger side, 1280 at 1280 x 720.
    projection_ = MatrixOrthoOffCenterLH(-w / 2, w / 2, h / 2, -h / 2, -depth, depth);
  }
  renderState_.srcColor = gfx::Blend::SrcAlpha;
}

void C_GraphicsDevice::EndRedirection(std::uint32_t color) {
  // Does nothing when nothing was redirected, including passes that drew directly because the
  // capture target could not be made.
  if (!redirected_) return;
  redirected_ = false;
  device_->SetRenderTarget(savedTarget_);
  savedTarget_ = nullptr;
  capture_.color = color;
  capture_.DrawCentredOnScreen(false, 0.0f);
}

bool C_GraphicsDevice::BeginFrame() {
  // A lost device is left alone; one that reports NotReset is reset here before drawing.
  if (device_->status() == gfx::DeviceStatus::Lost) return false;
  if (device_->status() == gfx::DeviceStatus::NotReset && !ResetDevice()) return false;
  device_->BeginFrame();
  return true;
}

void C_GraphicsDevice::Clear(unsigned flags, std::uint32_t color, float depth, int stencil) {
  device_->Clear(flags, color, depth, stencil);
}

void C_GraphicsDevice::EndFrame() {
  // The factory's sprite batch closes first, then a still-open redirection is composited, then the
  // device's own sprite batch is flushed.
  if (sprites_) sprites_->EndBatch();
  if (redirected_) EndRedirection();
  device_->sprites().Flush();
}

bool C_GraphicsDevice::Present() {
  if (!presentEnabled || deviceLost()) return false;
  return device_->Present();
}

bool C_GraphicsDevice::ResetDevice() {
  C_SpriteFact* sf = sprites_;
  // Everything on the device is released first; the redirection is dropped without restoring its
  // saved target.
  if (sf) sf->OnDeviceLost();
  // Render targets live outside the textures that survive a reset.
  if (redirected_) {
    redirected_ = false;
    savedTarget_ = nullptr;
  }
  capture_.ReleaseRenderTarget();
  if (hooks_) hooks_->ReleaseDeviceResources();
  bool done = false;
  for (int attempt = 0; attempt < kResetAttempts && !done; ++attempt)
    done = device_->Reset(screenWidth_, screenHeight_);
  if (!done) return false;
  if (sf) sf->OnDeviceReset();
  // The capture target comes back when a pass next redirects.
  captureFailed_ = false;
  if (hooks_) {
    hooks_->SetRenderStates();
    hooks_->RecreateDeviceResources();
  }
  return true;
}

bool C_GraphicsDevice::ApplyWindowMode(bool windowed) {
  int dw = 0, dh = 0;
  if (!gfx::DesktopSize(&dw, &dh)) {
    std::fprintf(stderr, "device: the desktop display mode cannot be read\n");
    std::abort();
  }
  if (windowed) {
    window_.SetFullscreen(false);
    window_.SetClientSize(screenWidth_, screenHeight_);
  } else if (!window_.SetFullscreen(true)) {
    Trace("device: full screen refused");
  }
  // The scene releases and recreates its targets around the reset, exactly
  // as after a loss.
  return ResetDevice();
}

void C_GraphicsDevice::MapWindowToScreen(int wx, int wy, int* sx, int* sy) const {
  device_->WindowToBackBuffer(wx, wy, sx, sy);
}

void C_GraphicsDevice::SetCharacterStates(bool on) {
  renderState_.separateAlpha = on;
  // Turning off restores separate alpha and the colour operation but leaves alphaOp as it is.
  renderState_.colorOp = on ? gfx::ColorOp::LerpByTextureAlpha : gfx::ColorOp::TextureTimesVertex;
  if (on) renderState_.alphaOp = gfx::AlphaOp::TextureTimesVertex;
}

void C_GraphicsDevice::ComposeScene(ComposedScene& scene) {
  C_SpriteFact* sf = sprites_;
  const auto beginBatch = [sf] {
    if (sf) sf->BeginBatch();
  };
  const auto endBatch = [sf] {
    if (sf) sf->EndBatch();
  };
  SetRenderStates(RenderMode::Mode2D);
  renderState_.textureFactor = 0xFFFFFFFF;
  renderState_.alphaOp = gfx::AlphaOp::TextureTimesFactor;
  scene.UpdateWindowTexts();

  ComposedLayer* background = scene.background();
  if (background) {
    // The background is drawn into the capture target and composited in white, then skipped when
    // the walk meets it among the open windows.
    SetProjection(false, true);
    beginBatch();
    background->DrawLayer();
    endBatch();
    EndRedirection(0xFFFFFFFF);
  }

  // mode records what the last layer set up, so consecutive 2D layers share one projection and one
  // sprite batch.
  enum class Mode { Undecided, TwoD, ThreeD, Effect } mode = Mode::Undecided;
  const auto enter2D = [&] {
    if (mode == Mode::TwoD) return;
    SetProjection(false, false);
    beginBatch();
    mode = Mode::TwoD;
  };
  std::vector<ComposedLayer*>& list = scene.openWindows();
  bool unknown = false;
  bool holderDrawn = false;
  for (ComposedLayer* layer : list) {
    switch (layer->family()) {
      case 0:
        enter2D();
        if (layer != background) layer->DrawLayer();
        break;
      case 1:
        // While the event holder is shown it stands in for every character layer and is drawn
        // once, at the first of them.
        if (scene.eventHolderShown()) {
          if (!holderDrawn) scene.DrawEventHolder();
          holderDrawn = true;
          break;
        }
        endBatch();
        SetProjection(true, true);
        device_->Clear(gfx::kClearTarget | gfx::kClearDepth, 0x00000000);
        SetProjection(true, false);
        SetCharacterStates(true);
        layer->DrawLayer();
        SetCharacterStates(false);
        EndRedirection(0xFFFFFFFF);
        // The capture target is cleared for its next user.
        if (gfx::RenderTarget* target = capture_.renderTarget()) {
          gfx::RenderTarget* back = device_->renderTarget();
          device_->SetRenderTarget(target);
          device_->Clear(gfx::kClearTarget | gfx::kClearDepth, 0x00000000);
          device_->SetRenderTarget(back);
        }
        mode = Mode::ThreeD;
        break;
      case 2:
        enter2D();
        layer->DrawThroughSprite();
        break;
      case 3:
        // An effect draws outside the sprite batch, so an open 2D batch is ended first; after a 2D
        // layer the projection is already 2D.
        if (mode == Mode::TwoD) endBatch();
        if (mode == Mode::ThreeD || mode == Mode::Undecided) SetProjection(false, false);
        layer->DrawLayer();
        mode = Mode::Effect;
        break;
      default:
        unknown = true;
        break;
    }
  }
  // Unknown families are removed only after the loop, since erasing from list inside the range-for
  // would invalidate its iterators.
  if (unknown)
    list.erase(
        std::remove_if(list.begin(), list.end(), [](ComposedLayer* l) { return l->family() < 0 || l->family() > 3; }),
        list.end());

  endBatch();
  SetProjection(false, false);
  beginBatch();
  scene.DrawExtra();
  scene.DrawOverlays();
  endBatch();
  if (redirected_) EndRedirection(0xFFFFFFFF);
  SetRenderStates(RenderMode::Mode3D);
}

void C_GraphicsDevice::DrawFadeOverlay() {
  if (!fade_.active) return;
  const int alpha = fade_.Alpha();
  if (alpha <= 0) return;
  if (!fadePictureSought_) {
    fadePictureSought_ = true;
    // Asked only when it is there: a missing picture is said once, here,
    // not by the factory on every frame of every fade.
    const archive::C_Archive* files = archive::FileLayer();
    if (textures_ && files && files->Exists(kFadePicture)) fadeSprite_.LoadPicture(*textures_, kFadePicture);
    if (!fadeSprite_.texture()) {
      Trace("device: no usable %s; the fade uses a plain white picture", kFadePicture);
      gfx::Image white;
      white.width = white.height = 4;
      white.rgba.assign(64, 255);
      fadeWhite_ = device_->CreateTexture(white);
    }
  }
  // A loaded picture wins; the generated white texture is used only when none loaded, and without
  // either nothing is drawn.
  const gfx::Texture* texture = fadeSprite_.texture() ? fadeSprite_.texture() : fadeWhite_.get();
  if (!texture) return;
  const float s = screenScale_;
  const float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
  // With the 4 x 4 white texture at scale 1 the scaling is 320 x 180 and the centre lands at 640,
  // 360, covering 0..1280 by 0..720.
  const Matrix m = MatrixScaling(1280.0f * s / w, 720.0f * s / h, 1.0f) * MatrixTranslation(640.0f * s, 360.0f * s, 0);
  gfx::SpriteBatch& batch = device_->sprites();
  // Draws into the current pass's open batch when there is one; otherwise it opens and closes its
  // own.
  const bool own = !batch.open();
  if (own) batch.Begin();
  batch.Draw(*texture, nullptr, w / 2, h / 2, 0, (static_cast<std::uint32_t>(alpha) << 24) | fade_.color, m);
  if (own) batch.End();
}

std::vector<std::uint8_t> MakeThumbnailBmp(const gfx::Image& frame, float scale, int rows) {
  constexpr int kWidth = 320;
  // 54 header bytes (14 file, 40 info) plus 960 bytes a row; 960 is a multiple of 4, so rows need
  // no padding. 180 rows give 172854 bytes.
  const std::size_t size = static_cast<std::size_t>(rows) * kWidth * 3 + 54;
  std::vector<std::uint8_t> bmp(size, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  Put32(&bmp[2], static_cast<std::uint32_t>(size));
  Put32(&bmp[10], 54);
  Put32(&bmp[14], 40);
  Put32(&bmp[18], kWidth);
  Put32(&bmp[22], static_cast<std::uint32_t>(rows));
  Put16(&bmp[26], 1);
  Put16(&bmp[28], 24);
  if (frame.empty() || rows <= 0) return bmp;
  // The design area, rounded so that a scale just below a whole size still
  // takes the full last row and column.
  const float designW = 1280.0f * scale, designH = 720.0f * scale;
  const int srcW = std::min(frame.width, static_cast<int>(std::lround(designW)));
  const int srcH = std::min(frame.height, static_cast<int>(std::lround(designH)));
  if (srcW <= 0 || srcH <= 0) return bmp;
  const int offX = static_cast<int>(((designW - frame.width) * kWidth / designW) / 2);
  const int offY = static_cast<int>((rows / designH) * (designH - frame.height) / 2);
  for (int y = 0; y < rows; ++y) {
    const int dy = y - offY;
    if (dy < 0 || dy >= rows) continue;
    // Nearest-neighbour sampling in 64 bits: with srcH 720 and 180 rows, row dy reads source row 4
    // * dy.
    const int sy = static_cast<int>(static_cast<long long>(dy) * srcH / rows);
    // Output row y goes to BMP row rows - 1 - y because the file stores the bottom row first.
    std::uint8_t* out = &bmp[54 + static_cast<std::size_t>(rows - 1 - y) * kWidth * 3];
    for (int x = 0; x < kWidth; ++x) {
      const int dx = x - offX;
      if (dx < 0 || dx >= kWidth) continue;
      const int sx = static_cast<int>(static_cast<long long>(dx) * srcW / kWidth);
      const std::uint8_t* p = frame.Pixel(sx, sy);
      out[x * 3 + 0] = p[2];
      out[x * 3 + 1] = p[1];
      out[x * 3 + 2] = p[0];
    }
  }
  return bmp;
}

std::size_t C_GraphicsDevice::CaptureThumbnail(int rows) {
  const gfx::Image frame = device_->ReadPixels(device_->backBuffer());
  thumbnail_ = MakeThumbnailBmp(frame, screenScale_, rows);
  return thumbnail_.size();
}

}  // namespace serenade::render
