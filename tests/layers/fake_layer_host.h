#pragma once
// A layer host with a hand-driven clock, a seeded random generator and a
// record of what the layers asked of it.
#include <map>
#include <random>
#include <string>
#include <vector>

#include "layers/layer.h"

namespace serenade::testing {

class FakeLayerHost : public render::LayerHost {
 public:
  std::uint32_t Now() const override { return now; }
  float FrameFactor() const override { return 1.0f; }
  float ScreenScale() const override { return scale; }
  int Random() override { return static_cast<int>(rng() % 32768); }
  void ClearSkipRequest() override { ++skipClears; }
  void RunCommandLines(std::string_view lines, std::string_view) override { ran.emplace_back(lines); }
  void SetFlagNumber(std::string_view name, double value) override { flags[std::string(name)] = value; }
  void RemoveFromDrawList(render::C_BaseCharaLayer*) override { ++removed; }
  render::C_GraphicsDevice* device() const override { return drawingDevice; }

  std::uint32_t now = 1000;
  float scale = 1.0f;
  // The device the layers draw on (the render tests' headless one), or none.
  render::C_GraphicsDevice* drawingDevice = nullptr;
  std::mt19937 rng{42};
  int skipClears = 0;
  int removed = 0;
  std::vector<std::string> ran;
  std::map<std::string, double> flags;
};

}  // namespace serenade::testing
