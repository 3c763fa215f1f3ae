/*
 * Holds the behaviour that all controls share. SetEvent stores a "file?label" target in the links
 * and installs a callback that passes each split target to the owning scene's services in jump or
 * call mode. RunClick and RunMouseOver split the stored targets and call that callback. Usable
 * decides whether a control takes input, from its activity, visibility and current alpha. The free
 * helpers fade a colour by a window's alpha and draw a quad placed from the screen centre with
 * alpha blending, with or without a texture.
 */
#include "window/control_layer.h"

#include <algorithm>
#include <vector>

#include "base/sjis.h"
#include "render/device.h"
#include "window/choices.h"

namespace serenade::window {

namespace gfx = platform::gfx;
using render::Which;

// Example: "scene?start" gives ("scene", "start") and "scene" gives ("scene", ""). Only the first
// "?" cuts, so "a?b?c" gives ("a", "b?c").
std::pair<std::string_view, std::string_view> SplitTarget(std::string_view target) {
  const std::size_t q = sjis::Find(target, "?");
  if (q == std::string_view::npos) return {target, {}};
  return {target.substr(0, q), target.substr(q + 1)};
}

void C_ControlLayer::SetEvent(std::string_view file, std::string_view label, std::string_view mouseFile,
                              std::string_view mouseLabel, TargetMode mode) {
  // Each call appends to the links, so they grow with repeated setups until ResetEvent; RunClick
  // only ever uses the front one.
  links.push_back(std::string(file) + "?" + std::string(label));
  if (!mouseFile.empty() || !mouseLabel.empty()) mouseOver_ = std::string(mouseFile) + "?" + std::string(mouseLabel);
  mode_ = mode;
  C_SceneWindows* windows = owner_;
  // The lambda captures the scene pointer and the mode, not this control, so a copy of it can
  // still run after the control changes.
  clickCallback = [windows, mode](std::string_view f, std::string_view l) {
    if (windows) windows->services().RunTarget(f, l, mode);
  };
}

void C_ControlLayer::ResetEvent() {
  links.clear();
  mouseOver_.clear();
  mode_ = TargetMode::Jump;
  clickCallback = nullptr;
}

C_SceneChoices& C_ControlLayer::choices() const { return owner_->choices(); }
const ChoiceInput& C_ControlLayer::input() const { return owner_->choices().input(); }

bool C_ControlLayer::Usable() const {
  const render::PictureState& s = state(Which::Current);
  // The top byte of the current colour is its alpha, so a fully transparent control takes no input
  // even while shown.
  return owner_ && active_ && visible && s.shown && (s.color >> 24) > 0;
}

void C_ControlLayer::RunClick() {
  // Copies: the target may change what this control holds.
  const std::string target = links.empty() ? std::string() : links.front();
  if (clickCallback && !hookDisabled) {
    const auto [file, label] = SplitTarget(target);
    // The callback and the commands are copied before they run because the target they start may
    // replace clickCallback or clickCommands on this control.
    ClickCallback callback = clickCallback;
    callback(file, label);
  }
  const std::vector<std::string> commands = clickCommands;
  for (const std::string& line : commands) host_.RunCommandLines(line, typeName);
}

void C_ControlLayer::RunMouseOver() {
  if (mouseOver_.empty() || !clickCallback || hookDisabled) return;
  const std::string target = mouseOver_;
  const auto [file, label] = SplitTarget(target);
  ClickCallback callback = clickCallback;
  callback(file, label);
}

std::uint32_t FadeColor(std::uint32_t color, std::uint32_t windowAlpha) {
  // Alpha is scaled, not replaced: colour alpha 200 with window alpha 128 gives 200*128/255 = 100,
  // and window alphas above 255 count as 255.
  const std::uint32_t alpha = (color >> 24) * std::min<std::uint32_t>(windowAlpha, 255) / 255;
  return (color & 0x00FFFFFFu) | alpha << 24;
}

std::uint32_t C_ControlLayer::Faded(std::uint32_t color) const {
  return FadeColor(color, state(Which::Current).color >> 24);
}

void DrawWindowRect(render::C_GraphicsDevice* gd, float left, float top, float right, float bottom, std::uint32_t color,
                    const gfx::Texture* texture, float u0, float v0, float u1, float v1) {
  if (!gd || (color >> 24) == 0) return;
  const float cx = gd->screenWidth() / 2.0f, cy = gd->screenHeight() / 2.0f;
  // Corners are in strip order top-left, top-right, bottom-left, bottom-right, moved from
  // centre-based to corner-based screen pixels by adding half the screen size.
  const gfx::Vertex quad[4] = {{cx + left - 0.5f, cy + top - 0.5f, 0, color, u0, v0},
                               {cx + right - 0.5f, cy + top - 0.5f, 0, color, u1, v0},
                               {cx + left - 0.5f, cy + bottom - 0.5f, 0, color, u0, v1},
                               {cx + right - 0.5f, cy + bottom - 0.5f, 0, color, u1, v1}};
  gfx::DrawState st = gd->renderState();
  st.blend = true;
  st.separateAlpha = true;
  st.srcColor = gfx::Blend::SrcAlpha;
  st.dstColor = gfx::Blend::InvSrcAlpha;
  // Colour blends over what lies below, while the alpha channel adds source and destination alpha
  // (One, One).
  st.srcAlpha = gfx::Blend::One;
  st.dstAlpha = gfx::Blend::One;
  st.colorOp = texture ? gfx::ColorOp::TextureTimesVertex : gfx::ColorOp::Vertex;
  st.alphaOp = texture ? gfx::AlphaOp::TextureTimesVertex : gfx::AlphaOp::Vertex;
  st.cull = gfx::Cull::None;
  st.depthTest = false;
  gd->device().Draw(st, texture, gd->device().PixelToClip(), gfx::Primitive::TriangleStrip, quad, 4);
}

}  // namespace serenade::window
