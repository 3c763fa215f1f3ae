// Feeds arbitrary bytes to the model readers: as the full text form, the
// reduced text form and the binary form. Whatever a reader accepts must
// hold together: every index names a vertex and the arrays agree.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/debug_output.h"
#include "solid/sldt_model.h"
#include "solid/solid_mesh.h"

using namespace serenade;

namespace {

void Check(const render::SolidModel& model) {
  std::string error;
  if (!render::ValidateSolidModel(model, &error)) __builtin_trap();
  // Loading and stepping touch every array through the indices.
  render::SolidMesh mesh;
  mesh.Load(model);
  mesh.SetForce(1.0f, -1.0f);
  mesh.SpringStep(1.0f, 17, 0xFFFFFFFF);
  mesh.BuildTriangles();
  if (mesh.triangles.size() != model.indices.size() / 3 * 3) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (platform::SetDebugOutputToStderr(false), true);
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (auto model = render::ParseSolidText(text, &error)) Check(*model);
  const render::SolidPictureInfo info = render::ParseSolidReduced(text);
  if (info.pictureName.size() > size) __builtin_trap();
  if (auto model = render::ParseSolidBinary({data, size}, "dir/", &error)) Check(*model);
  return 0;
}
