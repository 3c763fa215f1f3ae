// The drawing layer over OpenGL 3.3 core.
//
// Render targets are stored top row first: the vertex shader flips Y, so a
// target's row 0 is the top of the picture, exactly like an uploaded image.
// The same shader moves every vertex by half a pixel so that the engine's
// pixel-centre convention (centres on integers) lands on GL's (centres on
// halves), and maps clip z from 0..1 to GL's -1..1.
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/debug_output.h"
#include "platform/graphics.h"
#include "platform/user_cache.h"
#include "platform/window.h"

#if defined(__SANITIZE_ADDRESS__)
// Mesa's software rasteriser keeps allocations until the process ends, and
// LeakSanitizer's exit-time scan can crash on its worker threads. Programs
// that draw therefore skip the leak check in sanitizer builds; every module
// is still leak-checked by the test programs that do not draw.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

namespace serenade::platform::gfx {
namespace {

// Texture units that one program, and so one sprite batch, can sample; KeyOf clamps to this, and
// SpriteBatch::Draw flushes when all are taken.
constexpr int kUnits = 8;
// Quads per batch draw. The index buffer built in Init covers exactly this many, and
// SpriteBatch::Draw flushes before exceeding it.
constexpr std::size_t kMaxBatchQuads = 4096;

// Steps after the transform keep p.w, so the perspective divide still applies to them. x moves
// half a pixel (p.w / width is half of one pixel's 2 / width in clip space). y is negated so that
// rows are stored top first, then moved the same half pixel. Together these put engine pixel (x,
// y) at window coordinates (x + 0.5, y + 0.5), that is, stored row y. The unit arrives as a float,
// is rounded, and is passed flat so it is not interpolated.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUv;
layout(location = 3) in float aUnit;
uniform mat4 uTransform;
uniform vec2 uTargetSize;
out vec4 vColor;
out vec2 vUv;
flat out int vUnit;
void main() {
  vec4 p = uTransform * vec4(aPos, 1.0);
  p.x += p.w / uTargetSize.x;
  p.y = -p.y + p.w / uTargetSize.y;
  p.z = 2.0 * p.z - p.w;
  gl_Position = p;
  vColor = aColor;
  vUv = aUv;
  vUnit = int(aUnit + 0.5);
}
)";

// The fragment program of a combination (see Device::ProgramKey): the
// texture units it samples, its colour and alpha operations and whether it
// tests alpha, written out rather than chosen by uniforms, since a software
// rasteriser runs every branch of a program for every pixel.
std::string FragmentShader(int units, ColorOp colorOp, AlphaOp alphaOp, bool alphaTest) {
  // For 3 units, sampleUnit tests u == 0 and u == 1 and falls through to uTex[2], so any other
  // unit value samples the last sampler.
  std::string s = R"(#version 330 core
in vec4 vColor;
in vec2 vUv;
flat in int vUnit;
)";
  // GLSL 3.30 only indexes a sampler array by a constant expression, hence the chain of ifs with
  // literal indices.
  s += "uniform sampler2D uTex[" + std::to_string(units) + "];\nvec4 sampleUnit(int u) {\n";
  for (int i = 0; i + 1 < units; ++i)
    s += "  if (u == " + std::to_string(i) + ") return texture(uTex[" + std::to_string(i) + "], vUv);\n";
  s += "  return texture(uTex[" + std::to_string(units - 1) + "], vUv);\n}\n";
  s += "uniform vec4 uFactor;\nout vec4 fragColor;\n";
  if (alphaTest) {
    // uAlphaFunc picks the comparison: 0 never passes, 1 to 6 compare, and any other value passes.
    s += R"(uniform float uAlphaRef;
uniform int uAlphaFunc;
bool passes(float a, float r, int f) {
  if (f == 0) return false;
  if (f == 1) return a < r;
  if (f == 2) return a == r;
  if (f == 3) return a <= r;
  if (f == 4) return a > r;
  if (f == 5) return a != r;
  if (f == 6) return a >= r;
  return true;
}
)";
  }
  s += "void main() {\n  vec4 t = sampleUnit(vUnit);\n";
  switch (colorOp) {
    case ColorOp::TextureTimesVertex:
      s += "  vec3 c = t.rgb * vColor.rgb;\n";
      break;
    case ColorOp::TextureTimesFactor:
      s += "  vec3 c = t.rgb * uFactor.rgb;\n";
      break;
    case ColorOp::LerpByTextureAlpha:
      s += "  vec3 c = mix(vColor.rgb, t.rgb, t.a);\n";
      break;
    case ColorOp::Texture:
      s += "  vec3 c = t.rgb;\n";
      break;
    case ColorOp::Vertex:
      s += "  vec3 c = vColor.rgb;\n";
      break;
  }
  switch (alphaOp) {
    case AlphaOp::TextureTimesVertex:
      s += "  float a = t.a * vColor.a;\n";
      break;
    case AlphaOp::TextureTimesFactor:
      s += "  float a = t.a * uFactor.a;\n";
      break;
    case AlphaOp::Texture:
      s += "  float a = t.a;\n";
      break;
    case AlphaOp::Vertex:
      s += "  float a = vColor.a;\n";
      break;
  }
  // Alpha is taken to 0..255 and rounded before the test, so the reference is compared with whole
  // byte values. A discarded fragment writes no colour, depth or stencil.
  if (alphaTest) s += "  if (!passes(floor(a * 255.0 + 0.5), uAlphaRef, uAlphaFunc)) discard;\n";
  s += "  fragColor = vec4(c, a);\n}\n";
  return s;
}

// Blend::Factor maps to GL's constant colour, which ApplyState sets from blendFactor on every
// blended draw.
GLenum BlendOf(Blend b) {
  switch (b) {
    case Blend::Zero:
      return GL_ZERO;
    case Blend::One:
      return GL_ONE;
    case Blend::SrcColor:
      return GL_SRC_COLOR;
    case Blend::InvSrcColor:
      return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha:
      return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha:
      return GL_DST_ALPHA;
    case Blend::InvDestAlpha:
      return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor:
      return GL_DST_COLOR;
    case Blend::InvDestColor:
      return GL_ONE_MINUS_DST_COLOR;
    case Blend::Factor:
      return GL_CONSTANT_COLOR;
    case Blend::InvFactor:
      return GL_ONE_MINUS_CONSTANT_COLOR;
  }
  return GL_ONE;
}

GLenum CompareOf(Compare c) {
  switch (c) {
    case Compare::Never:
      return GL_NEVER;
    case Compare::Less:
      return GL_LESS;
    case Compare::Equal:
      return GL_EQUAL;
    case Compare::LessEqual:
      return GL_LEQUAL;
    case Compare::Greater:
      return GL_GREATER;
    case Compare::NotEqual:
      return GL_NOTEQUAL;
    case Compare::GreaterEqual:
      return GL_GEQUAL;
    case Compare::Always:
      return GL_ALWAYS;
  }
  return GL_ALWAYS;
}

GLenum StencilOf(StencilOp s) {
  switch (s) {
    case StencilOp::Keep:
      return GL_KEEP;
    case StencilOp::Zero:
      return GL_ZERO;
    case StencilOp::Replace:
      return GL_REPLACE;
    case StencilOp::Increment:
      return GL_INCR;
    case StencilOp::Decrement:
      return GL_DECR;
    case StencilOp::Invert:
      return GL_INVERT;
  }
  return GL_KEEP;
}

// ARGB word to RGBA floats: 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128/255 ≈ 0.502.
void ArgbToFloats(std::uint32_t argb, float out[4]) {
  out[0] = ((argb >> 16) & 0xFF) / 255.0f;
  out[1] = ((argb >> 8) & 0xFF) / 255.0f;
  out[2] = (argb & 0xFF) / 255.0f;
  out[3] = (argb >> 24) / 255.0f;
}

// The smallest power of two not below v: 300 gives 512, 512 stays 512, and v of 1 or less gives 1.
int NextPowerOfTwo(int v) {
  int p = 1;
  while (p < v) p <<= 1;
  return p;
}

// Returns 0 on failure, with the compile log (cut at 1023 characters) in error. The shader object
// is deleted then, so callers only ever delete a successful result.
GLuint Compile(GLenum kind, const char* source, std::string* error) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    if (error) *error = log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Adds the steady-clock time from construction to destruction to a counter; at the top of a
// function, it covers the whole call.
class DriverTimer {
 public:
  explicit DriverTimer(std::uint64_t& sink) : sink_(sink), start_(std::chrono::steady_clock::now()) {}
  ~DriverTimer() {
    sink_ += static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count());
  }

 private:
  std::uint64_t& sink_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

// --- Texture, RenderTarget -------------------------------------------------

Texture::~Texture() {
  // Settles before anything else, so any recorded draw that samples this texture is replayed
  // before the GL name changes hands.
  device_->sprites_.Flush();  // a queued quad may still sample it
  device_->Settle();          // and so may a recorded draw
  // The name goes back to the device, which may keep it as a spare for a later texture of the same
  // size.
  device_->Recycle(name_, width_, height_, mipmaps_);
}

void Texture::Upload(const Image& image) {
  device_->sprites_.Flush();
  device_->Settle();  // recorded draws sample the old pixels
  // A fresh contents number makes recorded draws that sample the new pixels differ from earlier
  // ones, so such a frame is not mistaken for the one already shown.
  contents_ = device_->NewContents();
  glBindTexture(GL_TEXTURE_2D, name_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Only the overlap is written: a larger image is cut at the texture's edges, and a smaller one
  // leaves the rest of the texture as it was.
  const int w = std::min(image.width, width_), h = std::min(image.height, height_);
  // The row length is the image's width, so a clipped copy still steps through whole source rows.
  // It is reset to 0 afterwards because it is global unpack state.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, image.width);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // Mipmaps are rebuilt from the new level 0.
  if (mipmaps_) glGenerateMipmap(GL_TEXTURE_2D);
}

RenderTarget::~RenderTarget() {
  device_->sprites_.Flush();
  device_->Settle();  // a recorded frame may draw into it
  // A later draw falls back to the back buffer when current_ is null, so it is cleared rather than
  // left dangling.
  if (device_->current_ == this) device_->current_ = nullptr;
  GLuint fb = framebuffer_, rb = depth_;
  glDeleteFramebuffers(1, &fb);
  if (rb) glDeleteRenderbuffers(1, &rb);
  // The back buffer is not counted, so destroying it leaves liveTargets_ alone.
  if (counted_) --device_->liveTargets_;
}

// --- Device ------------------------------------------------------------------

std::unique_ptr<Device> Device::Create(Window& window, int screenWidth, int screenHeight, std::string* error) {
  // A device whose Init fails is destroyed here, and its destructor releases whatever Init had
  // made.
  std::unique_ptr<Device> device(new Device(window));
  if (!device->Init(screenWidth, screenHeight, error)) return nullptr;
  return device;
}

bool Device::Init(int screenWidth, int screenHeight, std::string* error) {
  SDL_Window* w = static_cast<SDL_Window*>(window_.sdlWindow());
  // The context is made current at once: every GL call below, and epoxy's version check, needs it.
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  if (!ctx) {
    if (error) *error = SDL_GetError();
    return false;
  }
  context_ = ctx;
  SDL_GL_MakeCurrent(w, ctx);
  // epoxy reports the version as major * 10 + minor, so 33 is 3.3.
  if (epoxy_gl_version() < 33) {
    if (error) *error = "OpenGL 3.3 is not available";
    return false;
  }
  SDL_GL_SetSwapInterval(1);  // one frame per display refresh

  const auto text = [](GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
  };
  // Describes the driver; cached program binaries are keyed with it, so only the same vendor,
  // renderer and version are offered them.
  driverKey_ = text(GL_VENDOR) + "\n" + text(GL_RENDERER) + "\n" + text(GL_VERSION) + "\n" +
               text(GL_SHADING_LANGUAGE_VERSION);
  GLint formats = 0;
  // Program binaries are core from 4.1, and an extension before that. Zero formats means the
  // driver cannot save binaries, and the disk cache is then never touched.
  if (epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_get_program_binary"))
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  binaries_ = formats > 0;
  if (epoxy_has_gl_extension("GL_KHR_parallel_shader_compile")) {
    glMaxShaderCompilerThreadsKHR(0xFFFFFFFFu);  // as many as the driver likes
    parallelCompile_ = true;
  } else if (epoxy_has_gl_extension("GL_ARB_parallel_shader_compile")) {
    glMaxShaderCompilerThreadsARB(0xFFFFFFFFu);
    parallelCompile_ = true;
  }
  // Every frame is presented with the program that copies a texture: it is
  // started now and, where the driver builds in the background, finished at
  // its first use while start-up goes on. Every other program waits for the
  // first draw that needs it.
  if (!StartProgram(PresentProgram(), error)) return false;
  // Without parallel compilation, the link is awaited here, so a broken present program stops
  // Create rather than the first frame.
  if (!parallelCompile_ && !FinishProgram(PresentProgram(), error)) return false;

  // Plain vertices: position, BGRA-ordered colour bytes (an ARGB word in
  // memory), texture coordinates; the unit attribute stays 0.
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
  glEnableVertexAttribArray(1);
  // Normalised, so the colour bytes reach the shader as 0..1.
  glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, color)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
  glDisableVertexAttribArray(3);
  // A disabled attribute's current value is context state, not per-VAO state; plain draws read
  // this 0, while the batch VAO supplies its own unit values.
  glVertexAttrib1f(3, 0.0f);

  using QV = SpriteBatch::QuadVertex;
  glGenVertexArrays(1, &batchVao_);
  glGenBuffers(1, &batchVbo_);
  glGenBuffers(1, &batchIbo_);
  glBindVertexArray(batchVao_);
  glBindBuffer(GL_ARRAY_BUFFER, batchVbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QV), reinterpret_cast<void*>(offsetof(QV, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(QV),
                        reinterpret_cast<void*>(offsetof(QV, color)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(QV), reinterpret_cast<void*>(offsetof(QV, u)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(QV), reinterpret_cast<void*>(offsetof(QV, unit)));
  // One fixed index buffer serves every batch: quad q uses vertices 4q to 4q+3 as triangles (0, 1,
  // 2) and (2, 1, 3). With the corner order SpriteBatch::Draw writes (top-left, top-right,
  // bottom-left, bottom-right), both triangles have the same winding.
  std::vector<GLuint> indices(kMaxBatchQuads * 6);
  for (std::size_t q = 0; q < kMaxBatchQuads; ++q) {
    const GLuint b = static_cast<GLuint>(q * 4);
    const GLuint quad[6] = {b, b + 1, b + 2, b + 2, b + 1, b + 3};
    std::memcpy(&indices[q * 6], quad, sizeof quad);
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, batchIbo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * sizeof(GLuint), indices.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);

  // An unbound stage samples opaque white, as a fixed-function stage does.
  glGenTextures(1, &whiteTexture_);
  glBindTexture(GL_TEXTURE_2D, whiteTexture_);
  const std::uint8_t white[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  // The back buffer is an ordinary render target of the game's screen size; the window only sees
  // it when ShowBackBuffer scales it into the letterbox.
  backBuffer_ = CreateRenderTarget(screenWidth, screenHeight);
  if (!backBuffer_) {
    if (error) *error = "cannot create the back buffer";
    return false;
  }
  // Kept out of the live-target count that CreateRenderTarget raised, so a strict Reset only waits
  // for targets the game made.
  backBuffer_->counted_ = false;
  --liveTargets_;
  SetRenderTarget(nullptr);
  // Not recording yet, so the clear happens now: the colour becomes opaque black, while depth and
  // stencil are only remembered, since no such buffer exists yet.
  Clear(kClearTarget | kClearDepth | kClearStencil, 0xFF000000);
  return true;
}

Device::~Device() {
  // A device whose context was never made has no GL objects to delete.
  if (!context_) return;
  // The back buffer goes first, because its destructor still makes GL calls.
  backBuffer_.reset();
  for (const Program& p : programs_)
    if (p.id) glDeleteProgram(p.id);
  if (vertexShader_) glDeleteShader(vertexShader_);
  glDeleteVertexArrays(1, &vao_);
  glDeleteVertexArrays(1, &batchVao_);
  glDeleteBuffers(1, &vbo_);
  glDeleteBuffers(1, &batchVbo_);
  glDeleteBuffers(1, &batchIbo_);
  glDeleteTextures(1, &whiteTexture_);
  // Spare texture names kept for reuse are still owned by the device.
  for (const Spare& spare : spares_) glDeleteTextures(1, &spare.name);
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
}

// Zero-filled, so a new target starts transparent black; sizes below 1 become 1.
std::unique_ptr<Texture> Device::CreateEmptyTexture(int width, int height) {
  Image blank;
  blank.width = std::max(1, width);
  blank.height = std::max(1, height);
  blank.rgba.assign(static_cast<std::size_t>(blank.width) * blank.height * 4, 0);
  return CreateTexture(blank);
}

std::unique_ptr<Texture> Device::CreateTexture(const Image& image, bool mipmaps) {
  sprites_.Flush();
  if (image.empty()) return nullptr;
  // With powerOfTwo_ set, storage is rounded up (300x200 becomes 512x256) and the image fills the
  // top-left corner, with the rest left at zero.
  const int w = powerOfTwo_ ? NextPowerOfTwo(image.width) : image.width;
  const int h = powerOfTwo_ ? NextPowerOfTwo(image.height) : image.height;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // A spare is reused only for an exact size without mipmaps; the first spare that fits is taken
  // and overwritten in full.
  if (!mipmaps && w == image.width && h == image.height) {
    for (auto it = spares_.begin(); it != spares_.end(); ++it) {
      if (it->width != w || it->height != h) continue;
      const GLuint name = it->name;
      // The iterator is not used after the erase, because the loop ends with the return.
      spares_.erase(it);
      glBindTexture(GL_TEXTURE_2D, name);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
      std::unique_ptr<Texture> texture(new Texture(this, name, w, h, false));
      texture->contents_ = NewContents();
      return texture;
    }
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  if (w == image.width && h == image.height) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  } else {
    // Rounded-up storage is zeroed first, so the padding never shows leftover memory.
    std::vector<std::uint8_t> zero(static_cast<std::size_t>(w) * h * 4, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero.data());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  }
  if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
  // MAX_LEVEL 0 keeps a texture without mipmaps complete under any minification filter;
  // BindTexture sets the filters on each draw.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mipmaps ? 1000 : 0);
  std::unique_ptr<Texture> texture(new Texture(this, name, w, h, mipmaps));
  // Every new texture gets a fresh contents number.
  texture->contents_ = NewContents();
  return texture;
}

std::unique_ptr<RenderTarget> Device::CreateRenderTarget(int width, int height) {
  sprites_.Flush();
  if (width <= 0 || height <= 0) return nullptr;
  const bool saved = powerOfTwo_;
  powerOfTwo_ = false;  // targets always have the size asked for
  auto texture = CreateEmptyTexture(width, height);
  powerOfTwo_ = saved;
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  // The target's colour buffer is the texture itself, so after drawing into it, it can be sampled
  // like any texture.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->name_, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // Counted before the completeness check: an incomplete target is still built and then destroyed
  // on return, and its destructor lowers the count again and deletes the framebuffer.
  ++liveTargets_;
  std::unique_ptr<RenderTarget> target(new RenderTarget(this, std::move(texture), fb, true, ++targetSerials_));
  // Binding the new framebuffer changed GL state, so the current target is bound again.
  BindTarget(current_);
  if (!complete) return nullptr;
  return target;
}

// Mipmapped names are deleted at once, since CreateTexture only reuses names without mipmaps.
// Other names join the spares; once four are kept, a fifth pushes out the oldest.
void Device::Recycle(unsigned name, int width, int height, bool mipmaps) {
  constexpr std::size_t kMaxSpares = 4;
  GLuint n = name;
  if (mipmaps) {
    glDeleteTextures(1, &n);
    return;
  }
  if (spares_.size() == kMaxSpares) {
    GLuint oldest = spares_.front().name;
    glDeleteTextures(1, &oldest);
    spares_.erase(spares_.begin());
  }
  spares_.push_back(Spare{n, width, height});
}

// A null target means the back buffer. While Init is still making the back buffer, there is
// nothing to bind.
void Device::BindTarget(RenderTarget* target) {
  RenderTarget* t = target ? target : backBuffer_.get();
  if (!t) return;
  glBindFramebuffer(GL_FRAMEBUFFER, t->framebuffer_);
  // Every switch of target goes through here, so the viewport always matches the bound target's
  // size.
  glViewport(0, 0, t->width(), t->height());
}

// Depth and stencil storage is made only when a draw first tests them on a target, so targets that
// never do keep just their colour texture.
void Device::NeedDepthStencil() {
  RenderTarget* t = current_ ? current_ : backBuffer_.get();
  if (!t || t->depth_) return;
  GLuint rb = 0;
  glGenRenderbuffers(1, &rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  // One packed buffer of 24-bit depth and 8-bit stencil, the size of the target.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, t->width(), t->height());
  glBindFramebuffer(GL_FRAMEBUFFER, t->framebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
  t->depth_ = rb;
  // No draw has tested or written depth or stencil here yet (it would have
  // made the buffer), so both hold what the last clears asked for.
  glDisable(GL_SCISSOR_TEST);
  // glClear obeys the depth and stencil write masks a draw may have left off, so both are opened
  // first.
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  glClearDepth(t->clearedDepth_);
  glClearStencil(t->clearedStencil_);
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// While recording, the binding waits for Replay: the target is only noted, and Record adds a
// Target op when the next clear or draw arrives.
void Device::SetRenderTarget(RenderTarget* target) {
  sprites_.Flush();
  current_ = target ? target : backBuffer_.get();
  if (!recording_) BindTarget(current_);
}

// --- Frame recording -----------------------------------------------------------

bool Device::FrameOp::SameAs(const FrameOp& o) const {
  // Two ops match when replaying either gives the same pixels: the same target, clear values,
  // state, primitive, transform, vertex byte count and texture contents numbers. Textures are
  // compared by contents number, not by pointer, and the vertex bytes themselves are compared by
  // FrameRecord::SameAs.
  if (kind != o.kind) return false;
  switch (kind) {
    case Kind::Target:
      return targetSerial == o.targetSerial;
    case Kind::Clear:
      return clearFlags == o.clearFlags && clearColor == o.clearColor && clearDepth == o.clearDepth &&
             clearStencil == o.clearStencil;
    case Kind::Draw:
    case Kind::Batch:
      if (!(state == o.state) || primitive != o.primitive || textureCount != o.textureCount || count != o.count ||
          dataSize != o.dataSize || std::memcmp(&transform, &o.transform, sizeof transform) != 0)
        return false;
      for (int i = 0; i < textureCount; ++i)
        if (contents[i] != o.contents[i]) return false;
      return true;
  }
  return false;
}

// True when each target the frame touches has its colour cleared before anything else is done to
// it, so the frame's result does not depend on earlier contents. E.g. Clear, Draw, Target(7),
// Clear passes; Target(7), Draw fails; and a frame that clears nothing fails.
bool Device::FrameRecord::SelfContained() const {
  std::vector<std::uint64_t> cleared;  // targets whose colour the frame cleared first
  std::uint64_t target = 0;           // the back buffer
  bool first = true;
  for (const FrameOp& op : ops) {
    if (op.kind == FrameOp::Kind::Target) {
      target = op.targetSerial;
      first = std::find(cleared.begin(), cleared.end(), target) == cleared.end();
      continue;
    }
    if (!first) continue;
    // A depth or stencil clear alone does not count, since the colour could still hold older
    // pixels.
    if (op.kind != FrameOp::Kind::Clear || !(op.clearFlags & kClearTarget)) return false;
    cleared.push_back(target);
    first = false;
  }
  return !cleared.empty();
}

// The ops are compared in order, then all vertex bytes at once; the sizes are checked equal first,
// so memcmp's length fits both records.
bool Device::FrameRecord::SameAs(const FrameRecord& o) const {
  if (ops.size() != o.ops.size() || data.size() != o.data.size()) return false;
  for (std::size_t i = 0; i < ops.size(); ++i)
    if (!ops[i].SameAs(o.ops[i])) return false;
  return data.empty() || std::memcmp(data.data(), o.data.data(), data.size()) == 0;
}

// Appends one op and its vertex bytes to frame_, first adding a Target op when the current target
// is not the one last recorded. The returned reference lasts only until the next emplace_back, so
// callers fill it in at once.
Device::FrameOp& Device::Record(FrameOp::Kind kind, const void* data, std::size_t size) {
  if (current_ != recordedTarget_) {
    FrameOp& t = frame_.ops.emplace_back();
    t.kind = FrameOp::Kind::Target;
    t.target = current_;
    // The back buffer is always serial 0, even after Reset replaces it, so frames drawn to a new
    // back buffer still compare with earlier ones.
    t.targetSerial = current_ == backBuffer_.get() ? 0 : current_->serial_;
    recordedTarget_ = current_;
  }
  FrameOp& op = frame_.ops.emplace_back();
  op.kind = kind;
  // An offset rather than a pointer, because inserting later ops' bytes can reallocate
  // frame_.data.
  op.dataOffset = frame_.data.size();
  op.dataSize = size;
  if (size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    frame_.data.insert(frame_.data.end(), bytes, bytes + size);
  }
  return op;
}

void Device::BeginFrame() {
  sprites_.Flush();
  // A frame drawn but never presented still reaches the back buffer.
  Settle();
  frame_.Clear();
  // Recording starts on the back buffer, noted as already recorded, so ops before any
  // SetRenderTarget need no Target op.
  current_ = recordedTarget_ = backBuffer_.get();
  BindTarget(current_);
  recording_ = true;
}

// Ends recording. When the shown frame was self-contained, and this frame is too and matches it op
// for op and byte for byte, the frame is dropped as already drawn. Otherwise its ops are replayed
// and it becomes shown_, with the old record's buffers swapped into frame_ for reuse.
void Device::Settle() {
  if (!recording_) return;
  recording_ = false;
  // An empty frame replays nothing, leaves shown_ as it was and does not mark the back buffer
  // changed.
  if (frame_.ops.empty()) return;
  if (shownKnown_ && frame_.SelfContained() && frame_.SameAs(shown_)) {
    frame_.Clear();
    BindTarget(current_);  // the rest of the frame draws directly
    return;
  }
  Replay(frame_);
  std::swap(frame_, shown_);
  frame_.Clear();
  // Only a self-contained frame can be matched next time.
  shownKnown_ = shown_.SelfContained();
  // Present will show the new back buffer.
  backBufferChanged_ = true;
}

// Draws recorded ops for real, starting on the back buffer just as recording does, and restores
// the target that was current before. op.target pointers stay valid because the RenderTarget and
// Texture destructors Settle before they release anything.
void Device::Replay(const FrameRecord& record) {
  RenderTarget* saved = current_;
  current_ = backBuffer_.get();
  BindTarget(current_);
  for (const FrameOp& op : record.ops) {
    // Target and Clear ops carry no data, so this pointer is not read for them.
    const std::uint8_t* data = record.data.data() + op.dataOffset;
    switch (op.kind) {
      case FrameOp::Kind::Target:
        current_ = op.target;
        BindTarget(current_);
        break;
      case FrameOp::Kind::Clear:
        ClearNow(op.clearFlags, op.clearColor, op.clearDepth, op.clearStencil);
        break;
      case FrameOp::Kind::Draw:
        DrawNow(op.state, op.textures[0], op.transform, op.primitive, reinterpret_cast<const Vertex*>(data),
                op.count);
        break;
      case FrameOp::Kind::Batch:
        DrawBatchNow(data, op.count, op.textures, op.textureCount, op.transform);
        break;
    }
  }
  current_ = saved;
  BindTarget(current_);
}

// Runs after an immediate clear or draw. A change to the back buffer means the shown record no
// longer matches it and Present must show it. A change to another target gives its texture a new
// contents number, so recorded draws that sample it compare as different.
void Device::Touched() {
  if (current_ == backBuffer_.get()) {
    shownKnown_ = false;
    backBufferChanged_ = true;
  } else if (current_) {
    current_->texture_->contents_ = NewContents();
  }
}

void Device::Clear(unsigned flags, std::uint32_t color, float depth, int stencil) {
  // Queued sprites go first, so they land before the clear, in call order.
  sprites_.Flush();
  if (recording_) {
    FrameOp& op = Record(FrameOp::Kind::Clear, nullptr, 0);
    op.clearFlags = flags;
    op.clearColor = color;
    op.clearDepth = depth;
    op.clearStencil = stencil;
    return;
  }
  ClearNow(flags, color, depth, stencil);
  Touched();
}

void Device::ClearNow(unsigned flags, std::uint32_t color, float depth, int stencil) {
  RenderTarget* t = current_ ? current_ : backBuffer_.get();
  if (t && !t->depth_) {
    // Nothing to clear yet: the buffer starts from these when it is made.
    if (flags & kClearDepth) t->clearedDepth_ = depth;
    if (flags & kClearStencil) t->clearedStencil_ = stencil;
    flags &= ~(kClearDepth | kClearStencil);
  }
  GLbitfield bits = 0;
  if (flags & kClearTarget) {
    float c[4];
    ArgbToFloats(color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    // Write masks limit glClear, so each buffer's mask is opened before it is cleared.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & kClearDepth) {
    glClearDepth(depth);
    glDepthMask(GL_TRUE);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & kClearStencil) {
    glClearStencil(stencil);
    glStencilMask(0xFF);
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  // A depth-only or stencil-only clear on a target without that buffer ends here, as remembered
  // values.
  if (!bits) return;
  // The scissor test also limits glClear, so it is turned off.
  glDisable(GL_SCISSOR_TEST);
  glClear(bits);
}

Mat4 Device::PixelToClip() const {
  const RenderTarget* t = current_ ? current_ : backBuffer_.get();
  return PixelToClipFor(t->width(), t->height());
}

// Maps pixels (y down) to clip space with the top-left at (-1, 1): x' = 2x / width - 1 and y' = 1
// - 2y / height. For 640x480, pixel (320, 240) gives (0, 0) and (640, 480) gives (1, -1). The
// translation sits in m[3]; the vertex shader then adds the half-pixel offset.
Mat4 Device::PixelToClipFor(int width, int height) {
  Mat4 m;
  m.m[0][0] = 2.0f / width;
  m.m[1][1] = -2.0f / height;
  m.m[3][0] = -1.0f;
  m.m[3][1] = 1.0f;
  return m;
}

Device::ProgramKey Device::KeyOf(int units, const DrawState& state) {
  // Units are clamped to 1..kUnits, so any unit count maps to a program slot.
  return ProgramKey{std::clamp(units, 1, kUnits), state.colorOp, state.alphaOp, state.alphaTest};
}

Device::ProgramKey Device::PresentProgram() {
  return ProgramKey{1, ColorOp::Texture, AlphaOp::Texture, false};
}

// A mixed-radix index over units, colour op, alpha op and alpha test, giving each combination its
// own slot in programs_. E.g. 2 units, colour op 1, alpha op 3 with the test on gives ((1 *
// kColorOps + 1) * kAlphaOps + 3) * 2 + 1.
int Device::ProgramKey::Index() const {
  return (((units - 1) * kColorOps + static_cast<int>(colorOp)) * kAlphaOps + static_cast<int>(alphaOp)) * 2 +
         (alphaTest ? 1 : 0);
}

// Starts a program without waiting for its link: a binary from the disk cache when the driver
// accepts it, otherwise a compile and link from source. FinishProgram later checks the link and
// looks up the uniforms. A slot that already has an id is left as it is.
bool Device::StartProgram(const ProgramKey& key, std::string* error) {
  Program& p = programs_[key.Index()];
  if (p.id) return true;
  const std::string fragmentSource = FragmentShader(key.units, key.colorOp, key.alphaOp, key.alphaTest);
  char sources[40];
  // The cache key is the driver description plus the Fnv1a64 hashes of both sources as 32 hex
  // digits, so a change to either shader or to the driver misses the cache.
  std::snprintf(sources, sizeof sources, "%016llx%016llx", static_cast<unsigned long long>(Fnv1a64(kVertexShader)),
                static_cast<unsigned long long>(Fnv1a64(fragmentSource)));
  p.cacheKey = driverKey_ + "\n" + sources;
  GLuint id = glCreateProgram();
  if (binaries_) {
    // A binary the driver refuses (another driver build, a damaged file)
    // leaves the program unlinked: it is then built from its source.
    const auto blob = ReadCacheEntry("program", p.cacheKey);
    // The first four bytes hold the binary format, least significant first, as FinishProgram
    // writes it; a blob of four bytes or fewer holds no program.
    if (blob && blob->size() > 4) {
      const GLenum format = static_cast<GLenum>((*blob)[0] | (*blob)[1] << 8 | (*blob)[2] << 16 |
                                                static_cast<std::uint32_t>((*blob)[3]) << 24);
      glProgramBinary(id, format, blob->data() + 4, static_cast<GLsizei>(blob->size() - 4));
      GLint linked = 0;
      glGetProgramiv(id, GL_LINK_STATUS, &linked);
      // A cached binary is linked already; it counts as from cache and is not written back.
      if (linked) {
        p.id = id;
        p.fromSource = false;
        ++stats_.programsFromCache;
        return true;
      }
      glDeleteProgram(id);
      // A new program object is made for the build from source.
      id = glCreateProgram();
    }
  }
  // A single vertex shader is compiled once and attached to every program.
  if (!vertexShader_) {
    vertexShader_ = Compile(GL_VERTEX_SHADER, kVertexShader, error);
    if (!vertexShader_) {
      glDeleteProgram(id);
      return false;
    }
  }
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource.c_str(), error);
  if (!fs) {
    glDeleteProgram(id);
    return false;
  }
  glAttachShader(id, vertexShader_);
  glAttachShader(id, fs);
  // Asks the driver to keep the binary retrievable, so FinishProgram can save it.
  if (binaries_) glProgramParameteri(id, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  // With parallel compilation, the link may still be running when this returns; its status is read
  // only in FinishProgram.
  glLinkProgram(id);
  // Detached and deleted now; the driver keeps what the link needs.
  glDetachShader(id, vertexShader_);
  glDetachShader(id, fs);
  glDeleteShader(fs);
  p.id = id;
  p.fromSource = true;
  ++stats_.programsCompiled;
  return true;
}

// Waits for the link, since reading GL_LINK_STATUS blocks until it is known, then looks up the
// uniforms and fixes the sampler units; ready marks the program done. A failed link deletes the
// program and clears its id.
bool Device::FinishProgram(const ProgramKey& key, std::string* error) {
  Program& p = programs_[key.Index()];
  if (p.ready) return true;
  if (!p.id && !StartProgram(key, error)) return false;
  const GLuint id = p.id;
  GLint linked = 0;
  glGetProgramiv(id, GL_LINK_STATUS, &linked);
  if (!linked) {
    if (error) {
      char log[1024] = {};
      glGetProgramInfoLog(id, sizeof log, nullptr, log);
      *error = std::string("shader link failed: ") + log;
    }
    glDeleteProgram(id);
    p.id = 0;
    return false;
  }
  // A uniform the program does not use has location -1 (for instance the alpha-test ones without a
  // test), and ApplyState checks for that before setting it.
  p.uTransform = glGetUniformLocation(id, "uTransform");
  p.uTargetSize = glGetUniformLocation(id, "uTargetSize");
  p.uFactor = glGetUniformLocation(id, "uFactor");
  p.uAlphaRef = glGetUniformLocation(id, "uAlphaRef");
  p.uAlphaFunc = glGetUniformLocation(id, "uAlphaFunc");
  // Sampler uniforms are set on the bound program, so it is made current first; sampler i reads
  // texture unit i.
  glUseProgram(id);
  GLint unitNumbers[kUnits];
  for (int i = 0; i < kUnits; ++i) unitNumbers[i] = i;
  glUniform1iv(glGetUniformLocation(id, "uTex"), key.units, unitNumbers);
  p.ready = true;
  // Only programs built from source are saved; a binary from the cache is stored already.
  if (p.fromSource && binaries_) {
    GLint length = 0;
    glGetProgramiv(id, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length > 0) {
      std::vector<std::uint8_t> blob(4 + static_cast<std::size_t>(length));
      GLenum format = 0;
      GLsizei written = 0;
      glGetProgramBinary(id, length, &written, &format, blob.data() + 4);
      if (written > 0) {
        // The format goes into the four-byte header that StartProgram reads back.
        for (int i = 0; i < 4; ++i) blob[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(format >> (8 * i));
        blob.resize(4 + static_cast<std::size_t>(written));
        // Losing it only costs the next start its compile.
        WriteCacheEntry("program", p.cacheKey, blob.data(), blob.size());
      }
    }
  }
  return true;
}

const Device::Program* Device::UseProgram(const ProgramKey& key, std::string* error) {
  Program& p = programs_[key.Index()];
  // A key that failed stays failed for the device's life, and draws needing it return without
  // drawing.
  if (p.failed) return nullptr;
  std::string why;
  if (!p.ready && !FinishProgram(key, &why)) {
    // Said once; the draws that need it are left out rather than retried.
    p.failed = true;
    DebugOutput("drawing layer: the program for " + std::to_string(key.units) +
                " texture unit(s) cannot be built: " + why);
    if (error) *error = why;
    return nullptr;
  }
  glUseProgram(p.id);
  return &p;
}

void Device::ApplyState(const DrawState& s, const Program& p) {
  if (s.blend) {
    glEnable(GL_BLEND);
    // Without separateAlpha, the colour factors apply to alpha as well.
    if (s.separateAlpha)
      glBlendFuncSeparate(BlendOf(s.srcColor), BlendOf(s.dstColor), BlendOf(s.srcAlpha), BlendOf(s.dstAlpha));
    else
      glBlendFunc(BlendOf(s.srcColor), BlendOf(s.dstColor));
    float f[4];
    ArgbToFloats(s.blendFactor, f);
    glBlendColor(f[0], f[1], f[2], f[3]);
  } else {
    glDisable(GL_BLEND);
  }
  // The operations are the program's own; only their values are set.
  if (p.uFactor >= 0) {
    float factor[4];
    ArgbToFloats(s.textureFactor, factor);
    glUniform4fv(p.uFactor, 1, factor);
  }
  if (p.uAlphaRef >= 0) {
    glUniform1f(p.uAlphaRef, s.alphaRef);
    glUniform1i(p.uAlphaFunc, static_cast<int>(s.alphaFunc));
  }
  if (s.depthTest) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(CompareOf(s.depthFunc));
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthMask(s.depthTest && s.depthWrite ? GL_TRUE : GL_FALSE);
  if (s.stencil) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(CompareOf(s.stencilFunc), s.stencilRef, s.stencilMask);
    glStencilOp(StencilOf(s.stencilFail), StencilOf(s.stencilDepthFail), StencilOf(s.stencilPass));
    glStencilMask(0xFF);
  } else {
    glDisable(GL_STENCIL_TEST);
  }
  // Targets hold screen rows top first, so a face that looks clockwise on
  // screen has positive area in GL's window coordinates (GL's front face).
  glFrontFace(GL_CCW);
  if (s.cull == Cull::None) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    // With GL_CCW as the front face, a face counter-clockwise on screen is a GL back face, so
    // Cull::CounterClockwise culls GL_BACK.
    glCullFace(s.cull == Cull::CounterClockwise ? GL_BACK : GL_FRONT);
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Filter and wrap modes are texture-object state, so they are set from the draw's state on every
// bind. A null texture binds the white texture and leaves its parameters alone.
void Device::BindTexture(int unit, const Texture* texture, const DrawState& s) {
  glActiveTexture(GL_TEXTURE0 + unit);
  if (!texture) {
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    return;
  }
  glBindTexture(GL_TEXTURE_2D, texture->name_);
  const bool linear = s.filter == Filter::Linear;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  texture->mipmaps_ ? (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST)
                                    : (linear ? GL_LINEAR : GL_NEAREST));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s.addressU == Address::Wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, s.addressV == Address::Wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE);
}

void Device::Draw(const DrawState& state, const Texture* texture, const Mat4& transform, Primitive primitive,
                  const Vertex* vertices, std::size_t count) {
  sprites_.Flush();
  // Null vertices, or fewer than three, draw nothing and are not recorded.
  if (!vertices || count < 3) return;
  if (recording_) {
    // The vertices are copied into the record, so the caller's array need not outlive the call.
    FrameOp& op = Record(FrameOp::Kind::Draw, vertices, count * sizeof(Vertex));
    op.state = state;
    op.transform = transform;
    op.primitive = primitive;
    op.count = count;
    op.textureCount = 1;
    op.textures[0] = texture;
    // A null texture records contents 0.
    op.contents[0] = texture ? texture->contents_ : 0;
    return;
  }
  DrawNow(state, texture, transform, primitive, vertices, count);
  Touched();
}

void Device::DrawNow(const DrawState& state, const Texture* texture, const Mat4& transform, Primitive primitive,
                     const Vertex* vertices, std::size_t count) {
  DriverTimer timer(stats_.driverNanoseconds);
  const RenderTarget* t = current_ ? current_ : backBuffer_.get();
  // Counted only when a program was available and the draw was issued.
  if (SubmitVertices(state, texture, transform, t->width(), t->height(), primitive, vertices, count)) ++stats_.drawCalls;
}

bool Device::SubmitVertices(const DrawState& state, const Texture* texture, const Mat4& transform, int targetWidth,
                            int targetHeight, Primitive primitive, const Vertex* vertices, std::size_t count) {
  const Program* program = UseProgram(KeyOf(1, state));
  if (!program) return false;
  // Done before ApplyState, because making the buffer rebinds the framebuffer, changes the depth
  // and stencil masks and clears them.
  if (state.depthTest || state.stencil) NeedDepthStencil();
  ApplyState(state, *program);
  // The array is uploaded without transposing, so GL reads m[3] as the fourth column, and
  // m[3][0..2] translate.
  glUniformMatrix4fv(program->uTransform, 1, GL_FALSE, &transform.m[0][0]);
  glUniform2f(program->uTargetSize, static_cast<float>(targetWidth), static_cast<float>(targetHeight));
  BindTexture(0, texture, state);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // The vertex buffer is refilled for each draw and holds only this draw's vertices.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(Vertex)), vertices, GL_STREAM_DRAW);
  glDrawArrays(primitive == Primitive::TriangleStrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES, 0,
               static_cast<GLsizei>(count));
  glBindVertexArray(0);
  return true;
}

// Called from SpriteBatch::Flush. SpriteBatch::Draw has already applied each sprite's own matrix,
// so only the current target's pixel-to-clip transform is left.
void Device::DrawBatch(const void* vertices, std::size_t quads, const Texture* const* units, int unitCount) {
  if (recording_) {
    // The quads' vertex bytes are copied; textures are recorded by pointer, along with their
    // contents numbers.
    FrameOp& op = Record(FrameOp::Kind::Batch, vertices, quads * 4 * sizeof(SpriteBatch::QuadVertex));
    op.transform = PixelToClip();
    op.count = quads;
    op.textureCount = unitCount;
    for (int i = 0; i < unitCount; ++i) {
      op.textures[i] = units[i];
      op.contents[i] = units[i] ? units[i]->contents_ : 0;
    }
    return;
  }
  DrawBatchNow(vertices, quads, units, unitCount, PixelToClip());
  Touched();
}

void Device::DrawBatchNow(const void* vertices, std::size_t quads, const Texture* const* units, int unitCount,
                          const Mat4& pixel) {
  DriverTimer timer(stats_.driverNanoseconds);
  // The state of an alpha-blended sprite batch: blending source alpha over
  // inverse source alpha, texture x vertex colour, no depth, no culling.
  DrawState s;
  s.cull = Cull::None;
  const Program* program = UseProgram(KeyOf(unitCount, s));
  if (!program) return;
  ApplyState(s, *program);
  const RenderTarget* t = current_ ? current_ : backBuffer_.get();
  glUniformMatrix4fv(program->uTransform, 1, GL_FALSE, &pixel.m[0][0]);
  glUniform2f(program->uTargetSize, static_cast<float>(t->width()), static_cast<float>(t->height()));
  for (int i = 0; i < unitCount; ++i) BindTexture(i, units[i], s);
  glBindVertexArray(batchVao_);
  glBindBuffer(GL_ARRAY_BUFFER, batchVbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads * 4 * sizeof(SpriteBatch::QuadVertex)), vertices,
               GL_STREAM_DRAW);
  // Six indices per quad from the shared index buffer.
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT, nullptr);
  glBindVertexArray(0);
  // Unit 0 is left active, which is where texture creation and uploads bind.
  glActiveTexture(GL_TEXTURE0);
  ++stats_.drawCalls;
}

// Settles first, so recorded draws reach the target before it is read. Rows come back as stored,
// which is top first, so no flip is needed.
Image Device::ReadPixels(RenderTarget& target) {
  sprites_.Flush();
  Settle();
  Image out;
  out.width = target.width();
  out.height = target.height();
  out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
  // Restores the binding that the read changed.
  BindTarget(current_);
  return out;
}

// glReadPixels reads only from a framebuffer, so a temporary one is wrapped around the texture; a
// rounded-up texture is read at its storage size.
Image Device::ReadTexture(const Texture& texture) {
  sprites_.Flush();
  Settle();
  Image out;
  out.width = texture.width();
  out.height = texture.height();
  out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.name_, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
  glDeleteFramebuffers(1, &fb);
  BindTarget(current_);
  return out;
}

DeviceCaps Device::Capabilities() const {
  DeviceCaps caps;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &caps.maxTextureSize);
  // Reports the device's own setting, not a driver query.
  caps.nonPowerOfTwo = !powerOfTwo_;
  // Only some drivers report their memory; the values are in KiB.
  if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
    GLint kib = 0;
    glGetIntegerv(GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX, &kib);
    caps.textureMemory = static_cast<long long>(kib) * 1024;
  } else if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
    GLint info[4] = {};
    glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, info);
    // The first of the four values is the total free memory.
    caps.textureMemory = static_cast<long long>(info[0]) * 1024;
  }
  return caps;
}

// The largest rectangle with the back buffer's shape that fits the drawable, centred. E.g. 640x480
// in 1920x1080: the scale is min(3, 2.25) = 2.25, giving 1440x1080 at left 240, top 0.
Rect Device::LetterboxRect() const {
  int dw = 0, dh = 0;
  window_.DrawableSize(&dw, &dh);
  const int sw = backBuffer_->width(), sh = backBuffer_->height();
  const double scale = std::min(static_cast<double>(dw) / sw, static_cast<double>(dh) / sh);
  const int w = static_cast<int>(std::lround(sw * scale));
  const int h = static_cast<int>(std::lround(sh * scale));
  Rect r;
  r.left = (dw - w) / 2;
  r.top = (dh - h) / 2;
  r.right = r.left + w;
  r.bottom = r.top + h;
  return r;
}

// The inverse of the letterbox mapping, rounding toward negative infinity so that points left of
// or above the picture become negative. E.g. for 640x480 in 1920x1080, window x 1000 gives (1000 -
// 240) * 640 / 1440 = 337, and x 239 gives -1 rather than 0. An empty extent returns the value
// unchanged.
void Device::WindowToBackBuffer(int wx, int wy, int* x, int* y) const {
  const Rect r = LetterboxRect();
  const auto map = [](int v, int origin, int extent, int size) {
    if (extent <= 0) return v;
    const long long d = static_cast<long long>(v - origin) * size;
    return static_cast<int>(d >= 0 ? d / extent : -((-d + extent - 1) / extent));
  };
  *x = map(wx, r.left, r.width(), backBuffer_->width());
  *y = map(wy, r.top, r.height(), backBuffer_->height());
}

// The back buffer is drawn into the window as one quad through the
// engine's own program rather than blitted: a flipping blit makes a software
// rasteriser build shaders of its own, which cost more at start-up than the
// whole first frame.
void Device::ShowBackBuffer() {
  int dw = 0, dh = 0;
  window_.DrawableSize(&dw, &dh);
  const Rect r = LetterboxRect();
  const int sw = backBuffer_->width(), sh = backBuffer_->height();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, dw, dh);
  // Bars are cleared to black only when the picture does not fill the window.
  if (r.left > 0 || r.top > 0 || r.right < dw || r.bottom < dh) {
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  DrawState s;
  s.blend = false;
  s.colorOp = ColorOp::Texture;
  s.alphaOp = AlphaOp::Texture;
  s.cull = Cull::None;
  // Point filtering at exactly 1:1 keeps pixels sharp; any other scale filters linearly.
  s.filter = (r.width() == sw && r.height() == sh) ? Filter::Point : Filter::Linear;
  // The window's rows run bottom first, the back buffer's top first: the
  // quad's top edge (in window rows) takes the image's last row.
  const float l = r.left - 0.5f, rt = r.right - 0.5f;
  // Window rows counted from the bottom, less the half pixel that the vertex shader adds back, so
  // the quad's edges fall exactly on the letterbox's pixel edges.
  const float top = (dh - r.bottom) - 0.5f, bottom = (dh - r.top) - 0.5f;
  const Vertex quad[4] = {{l, top, 0, 0xFFFFFFFF, 0, 1},
                          {rt, top, 0, 0xFFFFFFFF, 1, 1},
                          {l, bottom, 0, 0xFFFFFFFF, 0, 0},
                          {rt, bottom, 0, 0xFFFFFFFF, 1, 0}};
  // Drawn straight into framebuffer 0, outside recording, with the window's size for the
  // half-pixel shift.
  SubmitVertices(s, backBuffer_->texture_.get(), PixelToClipFor(dw, dh), dw, dh, Primitive::TriangleStrip, quad, 4);
}

// Returns whether a new picture was swapped in; when nothing changed and no repaint was asked for,
// nothing is drawn and there is no swap.
bool Device::Present() {
  sprites_.Flush();
  Settle();
  if (!backBufferChanged_ && !repaint_) return false;
  ShowBackBuffer();
  SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_.sdlWindow()));
  // Drawing into the window left framebuffer 0 bound, so the current target is bound again.
  BindTarget(current_);
  backBufferChanged_ = repaint_ = false;
  return true;
}

// Draws the back buffer into the window without swapping, then reads the window back. GL returns
// rows bottom first, so row y of the result is GL row dh - 1 - y.
Image Device::ReadWindow() {
  sprites_.Flush();
  Settle();
  ShowBackBuffer();
  int dw = 0, dh = 0;
  window_.DrawableSize(&dw, &dh);
  Image out;
  out.width = dw;
  out.height = dh;
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(dw) * dh * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, dw, dh, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  out.rgba.resize(rows.size());
  const std::size_t stride = static_cast<std::size_t>(dw) * 4;
  for (int y = 0; y < dh; ++y) std::memcpy(out.rgba.data() + y * stride, rows.data() + (dh - 1 - y) * stride, stride);
  BindTarget(current_);
  return out;
}

// Whatever the outcome, the shown record is forgotten and the next Present repaints. Each
// failResets_ count makes one call fail, and under strictReset_ a reset fails while any game-made
// target is alive. A size change makes a new back buffer, without copying the old pixels.
bool Device::Reset(int screenWidth, int screenHeight) {
  sprites_.Flush();
  Settle();
  shownKnown_ = false;
  repaint_ = true;
  if (failResets_ > 0) {
    --failResets_;
    return false;
  }
  if (strictReset_ && liveTargets_ > 0) return false;
  if (screenWidth != backBuffer_->width() || screenHeight != backBuffer_->height()) {
    auto fresh = CreateRenderTarget(screenWidth, screenHeight);
    if (!fresh) return false;
    // As in Init, the back buffer is kept out of the live count.
    fresh->counted_ = false;
    --liveTargets_;
    backBuffer_ = std::move(fresh);
  }
  // Any target the game had set is replaced by the back buffer.
  current_ = backBuffer_.get();
  BindTarget(current_);
  status_ = DeviceStatus::Ok;
  strictReset_ = false;
  return true;
}

// --- SpriteBatch ---------------------------------------------------------------

void SpriteBatch::Begin() {
  open_ = true;
}

void SpriteBatch::End() {
  Flush();
  open_ = false;
}

// Finds or assigns a unit for the texture, flushing when all kUnits units are taken or the batch
// already holds kMaxBatchQuads quads, then appends four transformed corners.
void SpriteBatch::Draw(const Texture& texture, const Rect* source, float centreX, float centreY, float centreZ,
                       std::uint32_t color, const Mat4& m) {
  int unit = -1;
  for (int i = 0; i < unitCount_; ++i)
    if (units_[i] == &texture) unit = i;
  if (unit < 0) {
    // A flush empties the unit table, so the texture then takes unit 0.
    if (unitCount_ == kUnits || vertices_.size() / 4 >= kMaxBatchQuads) Flush();
    unit = unitCount_;
    units_[unitCount_++] = &texture;
  } else if (vertices_.size() / 4 >= kMaxBatchQuads) {
    Flush();
    unit = 0;
    units_[unitCount_++] = &texture;
  }
  Rect r = source ? *source : Rect{0, 0, texture.width(), texture.height()};
  const float tw = static_cast<float>(texture.width()), th = static_cast<float>(texture.height());
  // Corner offsets from the centre, in pixels: a 32x16 source with centre (16, 8) spans x from -16
  // to 16 and y from -8 to 8.
  const float xs[2] = {-centreX, r.width() - centreX};
  const float ys[2] = {-centreY, r.height() - centreY};
  // Texture coordinates divide by the texture's stored size, so a rounded-up texture still maps
  // its source pixels exactly.
  const float us[2] = {r.left / tw, r.right / tw};
  const float vs[2] = {r.top / th, r.bottom / th};
  for (int corner = 0; corner < 4; ++corner) {
    const int cx = corner & 1, cy = corner >> 1;
    const float x = xs[cx], y = ys[cy], z = -centreZ;
    QuadVertex v;
    // A row vector times the matrix, with the translation taken from m[3].
    v.x = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
    v.y = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
    v.z = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
    const float w = x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + m.m[3][3];
    // Divides only when w is neither 0 nor 1; a w of 0 leaves the point undivided.
    if (w != 0.0f && w != 1.0f) {
      v.x /= w;
      v.y /= w;
      v.z /= w;
    }
    v.color = color;
    v.u = us[cx];
    v.v = vs[cy];
    v.unit = static_cast<float>(unit);
    vertices_.push_back(v);
  }
  // Counts each quad added, not each draw call.
  ++device_->stats_.spriteQuads;
}

// Hands the queued quads to the device as one DrawBatch, which does not flush again, then empties
// the queue and the unit table. With nothing queued, only the unit table is reset.
void SpriteBatch::Flush() {
  if (vertices_.empty()) {
    unitCount_ = 0;
    return;
  }
  device_->DrawBatch(vertices_.data(), vertices_.size() / 4, units_, unitCount_);
  vertices_.clear();
  unitCount_ = 0;
}

}  // namespace serenade::platform::gfx
