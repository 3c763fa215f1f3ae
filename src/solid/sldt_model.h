#pragma once
// Solid-character model files (".sldt"): a textured triangle mesh in
// normalised coordinates with a shake weight and a return rate per vertex.
// Three forms exist: the full text form, the reduced text form read when
// solid drawing is off (picture size only: the mesh becomes a flat quad),
// and a binary form for any name that does not end in "t".
//
// Every reader checks the counts against the data actually present and
// every index against the vertex count; a model that fails is refused with
// a reason, never read past its end.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace serenade::render {

// Model files are 16-bit indexed: no more vertices than an index can name.
inline constexpr std::size_t kMaxSolidVertices = 65535;
inline constexpr std::size_t kMaxSolidIndices = 65535;
// Loose text models are read into a buffer of this size.
inline constexpr std::size_t kMaxSolidTextBytes = 420000;
// The binary header, and where the picture name sits in it.
inline constexpr std::size_t kSolidBinaryHeader = 276;
inline constexpr std::size_t kSolidBinaryNameAt = 60;

struct SolidModel {
  std::vector<float> positions;  // x, y, z per vertex (y up)
  std::vector<std::uint16_t> indices;  // three per triangle
  std::vector<float> uvs;        // u, v per vertex (v = 0 at the picture's top)
  std::vector<float> weights;    // shake weight per vertex
  std::vector<float> returnRates;  // per vertex, as stored in the file
  float shakeRate = 0;
  std::string pictureName;       // Shift-JIS; empty when the file names none

  std::size_t vertexCount() const { return weights.size(); }
  std::size_t indexCount() const { return indices.size(); }
};

// The full text form. Entries are looked up in file order, each searched
// from the end of the previous one found. A missing "shakeReturnRates"
// gives -1.0 per vertex and a missing "shakeWeights" 0.0; the counts, the
// positions, the indices and the texture coordinates are required.
std::optional<SolidModel> ParseSolidText(std::string_view text, std::string* error);

// The reduced text form: the picture and its size (0 when an entry is
// absent).
struct SolidPictureInfo {
  std::string pictureName;
  float width = 0, height = 0;
};
SolidPictureInfo ParseSolidReduced(std::string_view text);

// The binary form. `folder` is prefixed to the picture name (the model
// file's folder with its separator, or empty). Return rates missing at the
// end of the file read as 1.0.
std::optional<SolidModel> ParseSolidBinary(std::span<const std::uint8_t> bytes, std::string_view folder,
                                           std::string* error);

// The flat quad of a W x H picture: four corners at (+-W/m, +-H/m) with
// m = max(W, H), two triangles, weights and return rates 0, shake rate 0.
SolidModel FlatQuadModel(float width, float height, std::string pictureName);

// Checks the arrays of a model against each other and its indices against
// the vertex count (the parsers call it; exposed for tests).
bool ValidateSolidModel(const SolidModel& model, std::string* error);

}  // namespace serenade::render
