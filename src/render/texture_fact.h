#pragma once
// Pictures shared by file name with reference counts, each with the size
// record layout code reads, and the pixel compositions that build a picture
// from a base image and part images.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics.h"

namespace serenade::render {

namespace gfx = platform::gfx;

struct SizeRecord {
  std::uint16_t imageWidth = 32;
  std::uint16_t imageHeight = 32;
  std::uint16_t textureWidth = 32;
  std::uint16_t textureHeight = 32;
  float ratioX = 1.0f;  // image width / texture width
  float ratioY = 1.0f;  // image height / texture height
};

struct TextureEntry {
  std::unique_ptr<gfx::Texture> texture;
  int count = 0;
  SizeRecord size;
};

// A picture built by composition. It owns its texture: a composed picture
// never writes into a texture that the factory shares with other users.
struct ComposedPicture {
  std::unique_ptr<gfx::Texture> texture;
  SizeRecord size;
  gfx::Rect source;      // the whole image
  std::string baseName;  // whose click mask the target loads
};

// Decodes a picture file of the game (through the file layer); false when
// it cannot be read or decoded, with the reason in `error`. Safe on any
// thread: the file layer is read-only once built.
bool DecodeGamePicture(const std::string& name, gfx::Image* out, std::string* error = nullptr);

// Pictures decoded before they are asked for (at start-up, while the window
// and the device are made): the factory takes each one instead of decoding
// it, and the memory goes once the texture is made.
class DecodedPictures {
 public:
  void Add(std::string name, gfx::Image image) { images_.emplace(std::move(name), std::move(image)); }
  // The picture, no longer kept; nullopt when it was not decoded ahead.
  std::optional<gfx::Image> Take(const std::string& name);
  const gfx::Image* Find(const std::string& name) const;
  std::size_t size() const { return images_.size(); }
  void Clear() { images_.clear(); }

 private:
  std::map<std::string, gfx::Image> images_;
};

class C_TextureFact {
 public:
  explicit C_TextureFact(gfx::Device& device);
  virtual ~C_TextureFact();
  C_TextureFact(const C_TextureFact&) = delete;
  C_TextureFact& operator=(const C_TextureFact&) = delete;

  virtual void Initialise() {}
  virtual void Finish() {}
  // Pictures decoded ahead, taken before decoding (null: none). They stay
  // the caller's, who clears them when start-up is over.
  void UseDecodedAhead(DecodedPictures* pictures) { ahead_ = pictures; }

  // Shares the picture by name; null when it cannot be read or decoded (a
  // failed request holds no reference, the next one tries again).
  TextureEntry* GetTexture(const std::string& name, int mipLevels = 1);
  void ReleaseTexture(const std::string& name);
  // The entry's record, or the default 32 x 32 record for a name never loaded.
  const SizeRecord& GetSizeRecord(const std::string& name) const;
  bool ImageInfo(const std::string& name, int* width, int* height) const;
  // A new texture from the picture file; width and height 0 mean the
  // file's size, others scale the picture (nearest pixel).
  std::unique_ptr<gfx::Texture> CreateTexture(const std::string& name, int width, int height, int mipLevels);

  // One part over the base at (x, y); false (nothing changes) when the part
  // does not fit inside the base or a picture cannot be read.
  bool ComposePart(const std::string& baseName, const std::string& partName, int x, int y, ComposedPicture* target);
  // Parts over the base in list order; parts that do not fit or cannot be
  // read are skipped. Returns base image height / base texture height, or
  // 1.0 with `target` unchanged when the base cannot be read.
  float ComposeParts(const std::string& baseName, const std::vector<std::string>& partNames,
                     const std::vector<std::pair<int, int>>& positions, ComposedPicture* target);

  // The picture's pixels on the CPU, for code that reads them (click
  // masks); no texture is made. False when it cannot be read or decoded.
  bool ReadPicture(const std::string& name, gfx::Image* out) const { return LoadImage(name, out, false); }

  // Reference count of a name (0 when unknown); for diagnostics and tests.
  int Count(const std::string& name) const;
  const SizeRecord& defaultRecord() const { return default_; }
  gfx::Device& device() { return device_; }

 private:
  // Decodes the picture, or takes (`take`) or copies it from the pictures
  // decoded ahead.
  bool LoadImage(const std::string& name, gfx::Image* out, bool take) const;
  bool MakeComposed(const std::string& baseName, const gfx::Image& image, ComposedPicture* target);

  gfx::Device& device_;
  DecodedPictures* ahead_ = nullptr;
  std::unique_ptr<gfx::Texture> reserved_[6];
  std::map<std::string, TextureEntry> entries_;
  SizeRecord default_;
};

// The pixel rules of the compositions, on CPU images (RGBA8, top first).
// Exposed for tests; callers go through C_TextureFact.
bool PartFits(const gfx::Image& base, const gfx::Image& part, int x, int y);
void BlendPartOnce(gfx::Image& base, const gfx::Image& part, int x, int y);
void BlendPartLayered(gfx::Image& base, const gfx::Image& part, int x, int y);

}  // namespace serenade::render
