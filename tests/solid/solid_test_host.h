#pragma once
// Pieces shared by the solid-character tests: a scene host that records
// what the characters asked of it, one that hands the script's part to an
// executor, and generators of model files.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "script/event_main.h"
#include "solid/solid_chara_layer.h"
#include "solid/solid_scene.h"

namespace serenade::testing {

class FakeSolidHost : public render::SolidSceneHost {
 public:
  bool ShakeEnabled() const override { return shake; }
  bool CtrlHeld() const override { return ctrl; }
  bool ClickLocked() const override { return clickLock; }
  bool WindowDragged() const override { return windowDragged; }
  int DraggedWindowPage() const override { return 3; }
  int DraggedWindowContainer() const override { return 7; }
  void MarkDrop(int number) override { drops.push_back(number); }
  void CallScriptFunction(const char* name) override { called.emplace_back(name); }
  void SetTemporaryFlag(std::string_view name, double value) override { flags[std::string(name)] = value; }
  void RunClickHook(std::string_view text) override { hooks.emplace_back(text); }
  void ShowHandCursor() override { ++handCursor; }
  void JoinDrawList(render::C_BaseCharaLayer*) override { ++joined; }
  float PointerX() const override { return pointerX; }
  float PointerY() const override { return pointerY; }
  void CallScene(std::string_view file, std::string_view label) override {
    calls.push_back(std::string(file) + "?" + std::string(label));
  }

  bool shake = true, ctrl = false, clickLock = false, windowDragged = false;
  float pointerX = 0, pointerY = 0;
  std::vector<int> drops;
  std::vector<std::string> called, hooks, calls;
  std::map<std::string, double> flags;
  int handCursor = 0, joined = 0;
};

// A scene host whose script-facing half is an executor's, through the
// operations the scene's stage uses too (the S_IsShake reading, command
// lines, global functions, the call); the rest answers as a still scene.
class ExecutorSolidHost : public render::SolidSceneHost {
 public:
  explicit ExecutorSolidHost(script::C_EventMain& executor) : executor_(executor) {}
  bool ShakeEnabled() const override { return render::ShakeSettingOn(&executor_.flags()); }
  bool CtrlHeld() const override { return false; }
  bool ClickLocked() const override { return false; }
  bool WindowDragged() const override { return false; }
  void MarkDrop(int) override {}
  void CallScriptFunction(const char* name) override { executor_.CallGlobalFunction(name); }
  void SetTemporaryFlag(std::string_view name, double value) override {
    executor_.flags().SetNumber(script::FlagKind::Temporary, name, value);
  }
  void RunClickHook(std::string_view text) override { executor_.RunCommandLines(text, "click hook"); }
  void ShowHandCursor() override {}
  void JoinDrawList(render::C_BaseCharaLayer*) override {}
  void CallScene(std::string_view file, std::string_view label) override { executor_.Call(file, label, false); }

 private:
  script::C_EventMain& executor_;
};

// A text model of a cols x rows grid over the square -1..1 (top row first,
// v = 0 at the top), triangles clockwise as seen. The bottom row is
// anchored (weight 0); every other vertex has `weight`.
inline std::string GridModelText(int cols, int rows, const std::string& picture, float shakeRate, float weight,
                                 bool returnRates) {
  std::string out;
  char buf[96];
  const int n = cols * rows;
  const int cells = (cols - 1) * (rows - 1);
  std::snprintf(buf, sizeof buf, "vertexCount = %d;\nindexCount = %d;\nshakeRate = %g;\n", n, cells * 6, shakeRate);
  out += buf;
  out += "picFileName = \"" + picture + "\";\n";
  out += "position = {\n";
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      std::snprintf(buf, sizeof buf, " %gf, %gf, 0.0f,\n", -1.0 + 2.0 * c / (cols - 1), 1.0 - 2.0 * r / (rows - 1));
      out += buf;
    }
  out += "};\nindex = {\n";
  for (int r = 0; r + 1 < rows; ++r)
    for (int c = 0; c + 1 < cols; ++c) {
      const int tl = r * cols + c, tr = tl + 1, bl = tl + cols, br = bl + 1;
      std::snprintf(buf, sizeof buf, " %d, %d, %d, %d, %d, %d,\n", tl, tr, br, tl, br, bl);
      out += buf;
    }
  out += "};\nuv = {\n";
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      std::snprintf(buf, sizeof buf, " %gf, %gf,\n", 1.0 * c / (cols - 1), 1.0 * r / (rows - 1));
      out += buf;
    }
  out += "};\nshakeWeights = {\n";
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) out += r == rows - 1 ? " 0.0f," : (std::snprintf(buf, sizeof buf, " %gf,", weight), buf);
  out += "\n};\n";
  if (returnRates) {
    out += "shakeReturnRates = {\n";
    for (int i = 0; i < n; ++i) out += " 1.0f,";
    out += "\n};\n";
  }
  return out;
}

// A binary model: vertex i at (i, i, 0) with weight -i and return rate i / 4.
inline std::vector<std::uint8_t> BinaryModel(int n, const std::vector<std::uint16_t>& indices, const std::string& picture,
                                             float shakeRate, bool returnRates) {
  std::vector<std::uint8_t> out(276, 0);
  auto put16 = [&](std::size_t at, std::uint16_t v) { out[at] = v & 0xFF, out[at + 1] = v >> 8; };
  auto putFloat = [&](std::size_t at, float f) { std::memcpy(&out[at], &f, 4); };
  auto pushFloat = [&](float f) {
    out.resize(out.size() + 4);
    std::memcpy(&out[out.size() - 4], &f, 4);
  };
  put16(0, static_cast<std::uint16_t>(n));
  put16(8, static_cast<std::uint16_t>(indices.size()));
  putFloat(16, shakeRate);
  std::memcpy(&out[60], picture.data(), picture.size());
  for (int i = 0; i < n; ++i) pushFloat(static_cast<float>(i)), pushFloat(static_cast<float>(i)), pushFloat(0);
  for (std::uint16_t i : indices) out.push_back(i & 0xFF), out.push_back(i >> 8);
  for (int i = 0; i < 2 * n; ++i) pushFloat(0.5f);
  for (int i = 0; i < n; ++i) pushFloat(-static_cast<float>(i));
  if (returnRates)
    for (int i = 0; i < n; ++i) pushFloat(i / 4.0f);
  return out;
}

}  // namespace serenade::testing
