#pragma once
// The drawing layer: the operations the renderer needs, implemented over
// OpenGL 3.3 core. Engine code describes every draw completely (DrawState),
// so no draw inherits blend factors or combiner settings from the one before.
//
// Conventions seen by the engine (the backend converts to GL):
// - matrices take row vectors (v' = v * M), left-handed, clip z from 0 to 1;
// - pixel centres lie on integer coordinates, so a quad whose corners sit at
//   -0.5 covers pixels exactly (the engine bakes that offset in its maths);
// - images and textures are RGBA8 with the top row first, v = 0 at the top;
// - colours are 32-bit ARGB (0xAARRGGBB).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace serenade::platform::gfx {

// 4x4 matrix, m[row][col], used with row vectors.
struct Mat4 {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// An RGBA8 picture in memory, top row first, rows packed.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  bool empty() const { return width <= 0 || height <= 0; }
  std::uint8_t* Pixel(int x, int y) { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
  const std::uint8_t* Pixel(int x, int y) const { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
};

enum class Blend : std::uint8_t {
  Zero,
  One,
  SrcColor,
  InvSrcColor,
  SrcAlpha,
  InvSrcAlpha,
  DestAlpha,
  InvDestAlpha,
  DestColor,
  InvDestColor,
  Factor,
  InvFactor
};

// The colour combiner of the single texture stage.
enum class ColorOp : std::uint8_t {
  TextureTimesVertex,  // texture x vertex colour
  TextureTimesFactor,  // texture x texture factor
  LerpByTextureAlpha,  // texture blended over vertex colour by texture alpha
  Texture,
  Vertex,
};
enum class AlphaOp : std::uint8_t { TextureTimesVertex, TextureTimesFactor, Texture, Vertex };

enum class Compare : std::uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class StencilOp : std::uint8_t { Keep, Zero, Replace, Increment, Decrement, Invert };
// Which faces are dropped; winding as seen on screen with Y downwards.
enum class Cull : std::uint8_t { None, Clockwise, CounterClockwise };
enum class Address : std::uint8_t { Clamp, Wrap };
enum class Filter : std::uint8_t { Linear, Point };
enum class Primitive : std::uint8_t { TriangleList, TriangleStrip };

// Everything one draw call depends on besides its vertices and texture.
struct DrawState {
  bool blend = true;
  Blend srcColor = Blend::SrcAlpha;
  Blend dstColor = Blend::InvSrcAlpha;
  bool separateAlpha = false;  // when false, alpha uses the colour factors
  Blend srcAlpha = Blend::One;
  Blend dstAlpha = Blend::Zero;
  std::uint32_t blendFactor = 0xFFFFFFFF;

  ColorOp colorOp = ColorOp::TextureTimesVertex;
  AlphaOp alphaOp = AlphaOp::TextureTimesVertex;
  std::uint32_t textureFactor = 0xFFFFFFFF;

  bool alphaTest = false;
  std::uint8_t alphaRef = 250;
  Compare alphaFunc = Compare::Greater;

  bool depthTest = false;
  bool depthWrite = false;
  Compare depthFunc = Compare::LessEqual;

  bool stencil = false;
  Compare stencilFunc = Compare::Always;
  std::uint8_t stencilRef = 0;
  std::uint8_t stencilMask = 0xFF;
  StencilOp stencilFail = StencilOp::Keep;
  StencilOp stencilDepthFail = StencilOp::Keep;
  StencilOp stencilPass = StencilOp::Keep;

  Cull cull = Cull::CounterClockwise;
  Address addressU = Address::Clamp;
  Address addressV = Address::Clamp;
  Filter filter = Filter::Linear;

  bool operator==(const DrawState&) const = default;
};

struct Vertex {
  float x, y, z;
  std::uint32_t color;  // ARGB
  float u, v;
};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

enum ClearFlags : unsigned { kClearTarget = 1, kClearDepth = 2, kClearStencil = 4 };

class Device;

// A texture on the device. Its CPU copy (when kept) is what pixel-reading
// code looks at, so it never needs a read-back.
class Texture {
 public:
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  // Replaces the whole level-0 contents (top row first).
  void Upload(const Image& image);
  const Image* cpuCopy() const { return cpu_.empty() ? nullptr : &cpu_; }
  void KeepCpuCopy(Image image) { cpu_ = std::move(image); }

 private:
  friend class Device;
  friend class SpriteBatch;
  Texture(Device* device, unsigned name, int width, int height, bool mipmaps)
      : device_(device), name_(name), width_(width), height_(height), mipmaps_(mipmaps) {}
  Device* device_;
  unsigned name_;
  int width_, height_;
  bool mipmaps_;
  // Changes whenever the pixels may have changed (upload, drawing into it),
  // never repeats: equal numbers mean equal pixels.
  std::uint64_t contents_ = 0;
  Image cpu_;
};

// A colour texture that draws can target. Its depth-stencil buffer is made
// when a draw first tests depth or stencil on it, holding what the clears
// before asked for: most targets never need one.
class RenderTarget {
 public:
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  int width() const { return texture_->width(); }
  int height() const { return texture_->height(); }
  const Texture& texture() const { return *texture_; }
  bool hasDepthStencil() const { return depth_ != 0; }

 private:
  friend class Device;
  RenderTarget(Device* device, std::unique_ptr<Texture> texture, unsigned framebuffer, bool counted,
               std::uint64_t serial)
      : device_(device), texture_(std::move(texture)), framebuffer_(framebuffer), counted_(counted), serial_(serial) {}
  Device* device_;
  std::unique_ptr<Texture> texture_;
  unsigned framebuffer_;
  unsigned depth_ = 0;  // made on first use
  // What the depth and stencil clears since the last use asked for: the
  // buffer, when it is made, starts from these.
  float clearedDepth_ = 1.0f;
  int clearedStencil_ = 0;
  bool counted_;
  std::uint64_t serial_;  // never repeats, unlike addresses
};

// Batches textured quads given in pixel space of the current target (top
// left origin, pixel centres on integers) and draws them in call order with
// as few GL draws as possible. The device flushes it before any other draw,
// clear, target change or read-back.
class SpriteBatch {
 public:
  void Begin();
  void End();
  bool open() const { return open_; }
  // Draws `source` of the texture (whole texture when null) with its corner
  // (0, 0) moved to -centre, then through `transform`, in `color`.
  void Draw(const Texture& texture, const Rect* source, float centreX, float centreY, float centreZ,
            std::uint32_t color, const Mat4& transform);
  void Flush();

 private:
  friend class Device;
  explicit SpriteBatch(Device* device) : device_(device) {}
  struct QuadVertex {
    float x, y, z;
    std::uint32_t color;
    float u, v, unit;
  };
  Device* device_;
  bool open_ = false;
  std::vector<QuadVertex> vertices_;
  const Texture* units_[8] = {};
  int unitCount_ = 0;
};

// Counters for tests and benchmarks.
struct DeviceStats {
  std::uint64_t drawCalls = 0;
  std::uint64_t spriteQuads = 0;
  std::uint64_t driverNanoseconds = 0;  // time spent inside GL calls of draws
  std::uint64_t programsCompiled = 0;   // built from their source
  std::uint64_t programsFromCache = 0;  // taken from a kept program binary
};

enum class DeviceStatus { Ok, Lost, NotReset };

struct DeviceCaps {
  int maxTextureSize = 0;
  bool nonPowerOfTwo = true;  // always with OpenGL 3.3
  // Memory for textures in bytes where the driver tells it, else -1.
  long long textureMemory = -1;
};

class Window;

// The GL context, the screen-sized back buffer every frame is drawn into,
// and the drawing operations. One per window; all calls on the main thread.
class Device {
 public:
  // Creates a GL 3.3 core context on the window and a back buffer of the
  // screen size. On failure returns null with a reason in `error`.
  static std::unique_ptr<Device> Create(Window& window, int screenWidth, int screenHeight, std::string* error);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Textures: RGBA8 top row first. With power-of-two sizing on, a texture
  // is rounded up (as older hardware did) and the image sits at its top left.
  std::unique_ptr<Texture> CreateTexture(const Image& image, bool mipmaps = false);
  std::unique_ptr<Texture> CreateEmptyTexture(int width, int height);
  void SetPowerOfTwoTextures(bool on) { powerOfTwo_ = on; }
  bool powerOfTwoTextures() const { return powerOfTwo_; }

  // Render targets the engine creates must be released before a reset,
  // exactly as default-pool surfaces must.
  std::unique_ptr<RenderTarget> CreateRenderTarget(int width, int height);

  RenderTarget& backBuffer() { return *backBuffer_; }
  // Null selects the back buffer.
  void SetRenderTarget(RenderTarget* target);
  RenderTarget* renderTarget() { return current_; }

  void Clear(unsigned flags, std::uint32_t color, float depth = 1.0f, int stencil = 0);
  void Draw(const DrawState& state, const Texture* texture, const Mat4& transform, Primitive primitive,
            const Vertex* vertices, std::size_t count);
  SpriteBatch& sprites() { return sprites_; }

  // Maps the current target's pixel coordinates to clip space (the
  // transform for pre-transformed vertices and for the sprite batch).
  Mat4 PixelToClip() const;

  Image ReadPixels(RenderTarget& target);
  Image ReadTexture(const Texture& texture);

  // A frame: from BeginFrame to Present, target changes, clears and draws
  // are recorded rather than carried out. At Present (or earlier, when
  // something needs the pixels: a read-back, a texture or target the frame
  // uses being changed or released) the recording is carried out only when
  // it differs from the one that made the pictures on show. A still scene
  // then costs the software rasteriser nothing.
  void BeginFrame();
  // Scales the back buffer into the window, centred with black bars when
  // the aspects differ, and shows it. Does nothing and returns false when
  // the back buffer is what the window already shows and no repaint was
  // asked for.
  bool Present();
  // The window's contents were lost or resized: the next Present shows
  // the back buffer again even when it did not change.
  void RequestRepaint() { repaint_ = true; }
  // The window's pixels as last presented (top row first).
  Image ReadWindow();
  // Where the back buffer lands in the window: x, y, width, height.
  Rect LetterboxRect() const;
  // A window pixel position to back-buffer pixels through the letterbox;
  // positions on the bars map outside the back buffer.
  void WindowToBackBuffer(int windowX, int windowY, int* x, int* y) const;

  // A GL context is never lost; the renderer's lost-device path is kept and
  // driven by these, as the drivers that do lose surfaces would drive it.
  DeviceStatus status() const { return status_; }
  // After a simulated loss a reset succeeds only once every render target
  // the engine made is released, as surface-losing drivers demand, so the
  // release path is exercised for real.
  void SimulateLoss() {
    status_ = DeviceStatus::NotReset;
    strictReset_ = true;
  }
  void FailNextResets(int count) { failResets_ = count; }
  // Resizes the back buffer; fails while an injected failure is pending or
  // (after a simulated loss) while engine render targets are alive.
  bool Reset(int screenWidth, int screenHeight);
  int liveRenderTargets() const { return liveTargets_; }

  DeviceCaps Capabilities() const;

  const DeviceStats& stats() const { return stats_; }
  void ResetStats() { stats_ = {}; }
  Window& window() { return window_; }

 private:
  friend class Texture;
  friend class RenderTarget;
  friend class SpriteBatch;
  explicit Device(Window& window) : window_(window), sprites_(this) {}
  bool Init(int screenWidth, int screenHeight, std::string* error);
  void BindTarget(RenderTarget* target);
  // Gives the current target its depth-stencil buffer before a draw that
  // tests depth or stencil.
  void NeedDepthStencil();
  void DrawBatch(const void* vertices, std::size_t count, const Texture* const* units, int unitCount);
  void BindTexture(int unit, const Texture* texture, const DrawState& state);
  void Recycle(unsigned name, int width, int height, bool mipmaps);

  // The frame recording (see BeginFrame).
  struct FrameOp {
    enum class Kind : std::uint8_t { Target, Clear, Draw, Batch };
    Kind kind = Kind::Clear;
    RenderTarget* target = nullptr;  // Target
    std::uint64_t targetSerial = 0;
    unsigned clearFlags = 0;
    std::uint32_t clearColor = 0;
    float clearDepth = 1.0f;
    int clearStencil = 0;
    DrawState state;
    Mat4 transform;
    Primitive primitive = Primitive::TriangleList;
    int textureCount = 0;
    const Texture* textures[8] = {};
    std::uint64_t contents[8] = {};
    std::size_t dataOffset = 0, dataSize = 0, count = 0;

    bool SameAs(const FrameOp& o) const;
  };
  struct FrameRecord {
    std::vector<FrameOp> ops;
    std::vector<std::uint8_t> data;  // vertices, back to back

    // Whether carrying it out gives the same pictures whatever the targets
    // held before: each target's first operation clears its colour.
    bool SelfContained() const;
    bool SameAs(const FrameRecord& o) const;
    void Clear() {
      ops.clear();
      data.clear();
    }
  };
  FrameOp& Record(FrameOp::Kind kind, const void* data, std::size_t size);
  // Carries out what the frame recorded so far (unless the back buffer
  // already shows it) and draws directly for the rest of the frame.
  void Settle();
  void Replay(const FrameRecord& record);
  void ClearNow(unsigned flags, std::uint32_t color, float depth, int stencil);
  void DrawNow(const DrawState& state, const Texture* texture, const Mat4& transform, Primitive primitive,
               const Vertex* vertices, std::size_t count);
  void DrawBatchNow(const void* vertices, std::size_t quads, const Texture* const* units, int unitCount,
                    const Mat4& transform);
  // Direct drawing changed the current target.
  void Touched();
  std::uint64_t NewContents() { return ++contentsCounter_; }
  std::uint64_t targetSerials_ = 0;

  FrameRecord frame_, shown_;
  bool recording_ = false;
  RenderTarget* recordedTarget_ = nullptr;  // the target the recording draws into
  bool shownKnown_ = false;          // shown_ made the back buffer's picture
  bool backBufferChanged_ = true;    // since the last Present
  bool repaint_ = true;
  std::uint64_t contentsCounter_ = 0;

  // Storage of recently released textures, reused by the next texture of
  // the same size: pictures of one size (backgrounds, event pictures) are
  // released and loaded over and over, and fresh storage costs more than
  // the upload itself.
  struct Spare {
    unsigned name;
    int width, height;
  };
  std::vector<Spare> spares_;

  Window& window_;
  void* context_ = nullptr;
  std::unique_ptr<RenderTarget> backBuffer_;
  RenderTarget* current_ = nullptr;
  SpriteBatch sprites_;
  bool powerOfTwo_ = false;
  DeviceStatus status_ = DeviceStatus::Ok;
  int failResets_ = 0;
  bool strictReset_ = false;
  int liveTargets_ = 0;
  DeviceStats stats_;
  // One program per combination a draw needs: the number of texture units
  // it samples (1 for plain draws, up to 8 for sprite batches), its colour
  // and alpha operations, and whether it tests alpha. A software rasteriser
  // runs every branch of a program for every pixel and compiles every
  // sampling path, so each draw gets a program with nothing else in it.
  // Programs are built when first needed. A program's binary is kept in the
  // user's cache folder where the driver hands it out, and taken from there
  // on later runs; where the driver compiles in the background, the program
  // every frame needs is started with the device and waited for at its
  // first use.
  struct ProgramKey {
    int units = 1;
    ColorOp colorOp = ColorOp::TextureTimesVertex;
    AlphaOp alphaOp = AlphaOp::TextureTimesVertex;
    bool alphaTest = false;
    int Index() const;
  };
  static constexpr int kColorOps = 5, kAlphaOps = 4;
  static constexpr int kPrograms = 8 * kColorOps * kAlphaOps * 2;
  static ProgramKey KeyOf(int units, const DrawState& state);
  // The program that shows the back buffer (a plain copy).
  static ProgramKey PresentProgram();
  struct Program {
    unsigned id = 0;
    bool ready = false;        // linked and its uniforms found
    bool fromSource = false;   // its binary is worth keeping
    bool failed = false;       // cannot be built: not tried again
    std::string cacheKey;
    int uTransform = -1, uTargetSize = -1, uFactor = -1, uAlphaRef = -1, uAlphaFunc = -1;
  };
  // Starts building the program (from its kept binary, else its source).
  bool StartProgram(const ProgramKey& key, std::string* error);
  // Waits for it, finds its uniforms and keeps its binary.
  bool FinishProgram(const ProgramKey& key, std::string* error);
  const Program* UseProgram(const ProgramKey& key, std::string* error = nullptr);
  void ApplyState(const DrawState& state, const Program& program);
  void ShowBackBuffer();
  // One draw of plain vertices into the bound framebuffer of that size.
  bool SubmitVertices(const DrawState& state, const Texture* texture, const Mat4& transform, int targetWidth,
                      int targetHeight, Primitive primitive, const Vertex* vertices, std::size_t count);
  static Mat4 PixelToClipFor(int width, int height);
  Program programs_[kPrograms];
  unsigned vertexShader_ = 0;
  std::string driverKey_;           // the driver's names, for the kept binaries
  bool binaries_ = false;           // the driver hands out program binaries
  bool parallelCompile_ = false;    // and builds programs in the background
  unsigned vao_ = 0, vbo_ = 0;
  unsigned batchVao_ = 0, batchVbo_ = 0, batchIbo_ = 0;
  unsigned whiteTexture_ = 0;
};

}  // namespace serenade::platform::gfx
