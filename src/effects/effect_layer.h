#pragma once
// The screen-effect layer every scene owns: rain (up to 1000 falling
// streaks) or fog (two screen-sized cloud sheets scrolling past each
// other), faded in and out through the layer's own alpha and drawn from
// its place in the scene's open-window list. All streaks or both sheets go
// to the device in one draw from a vertex list rewritten on the processor
// every frame; streaks that wait are parked off screen, so the list keeps
// its size while the effect runs.
//
// Positions are back-buffer pixels (top-left origin); random numbers come
// from the host, so a seeded run repeats.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "layers/layer.h"

namespace serenade::render {

enum class EffectKind : int { None = -1, Rain = 0, Fog = 2 };

// One streak of rain or one sheet of fog.
struct EffectParticle {
  float x = 0, y = 0;           // centre
  float width = 0, height = 0;  // pixels
  float velocityX = 0, velocityY = 0;  // rain: pixels, fog: texture units, per 60 Hz frame
  float angle = 0;              // radians
  float spare = 0;
  int timer = 0;                // rain: ms, below 0 while the streak waits to start
  bool active = false;
  // The angle's cosine and sine, kept so a frame does not recompute them.
  float cosAngle = 1, sinAngle = 0;
};

// The effect as a game save keeps it, value by value in the record's
// order: kind, spacing or speed, count, the four colours, the first and
// second parameter, the rain level, five spare values, the picture, the
// layer's draw-order key, and whether an effect is active.
struct EffectRecord {
  int kind = -1;
  float spacingOrSpeed = 0;
  int count = 0;
  std::array<std::uint32_t, 4> colors = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  float firstParameter = 0;   // rain: base angle (radians); fog: speed rate
  float secondParameter = 0;  // rain: angle variation (radians); fog: direction (radians)
  float level = 0;            // rain level as given
  std::array<float, 5> spare = {};
  std::string picture;
  unsigned drawKey = 0;
  bool active = false;
};

// Picture names of this many bytes or more are refused.
inline constexpr std::size_t kMaxEffectPictureName = 255;
inline constexpr const char* kRainPicture = "cell_rain.png";
inline constexpr const char* kFogPicture = "cell_clouds.png";
// The drawing group when scriptSettings.lua names none.
inline constexpr int kDefaultEffectSequenceBase = 900;

class C_2DFXLayer final : public C_BaseCharaLayer {
 public:
  explicit C_2DFXLayer(LayerHost& host);
  ~C_2DFXLayer() override;

  // Rain: level 1 or less 200 streaks 30 ms apart, 2: 500 streaks 10 ms
  // apart, 3 or more: 1000 streaks 1 ms apart. Angles in radians; fades in
  // over `time` ms.
  void StartRain(int level, float baseAngle, float variation, std::uint32_t time, std::uint32_t color);
  // Fog with the picture (the default clouds when `picture` is one byte or
  // shorter; refused with a trace line at kMaxEffectPictureName bytes or
  // more), a speed rate, a direction in radians and the colours left-top,
  // right-top, left-down, right-down.
  bool StartFog(const std::string& picture, float speedRate, float direction, std::uint32_t time,
                const std::array<std::uint32_t, 4>& colors);
  // Fades the effect out; it ends in the frame update when the fade is over.
  void Stop(std::uint32_t time);

  // The draw-order key of a drawing group: page mod 10 + 10 x group with
  // the page -1, so the layer sorts with group - 1.
  static unsigned DrawKeyFor(int group);
  // The group used when a command gives none (g_Lua_WindowSequenceBase_Effect).
  int sequenceBase = kDefaultEffectSequenceBase;

  void FrameUpdate() override;
  void Draw() override;
  // The effect takes no pointer input.
  int PointerInput(const PointerState& pointer) override;

  EffectKind kind() const { return static_cast<EffectKind>(kind_); }
  int count() const { return count_; }
  int alpha() const { return static_cast<int>(state(Which::Current).color >> 24); }
  const std::string& pictureName() const { return pictureName_; }
  bool hasTexture() const { return texture_ != nullptr; }
  const std::vector<EffectParticle>& particles() const { return particles_; }
  const std::vector<platform::gfx::Vertex>& vertices() const { return vertices_; }
  const std::array<std::uint32_t, 4>& colors() const { return colors_; }

  // The record a game save keeps; Restore starts the effect again from one
  // (with a 100 ms fade-in) and puts its draw-order key back.
  EffectRecord Record() const;
  void Restore(const EffectRecord& record);

  // The automation dump's "effect" section.
  std::string DumpJson() const;

 private:
  void CommonStart();
  void ReleaseEffectTexture();
  void ResetEffect();
  void TakeTexture(const std::string& name);
  void FadeIn(std::uint32_t time);
  void UpdateRain(float factor, int elapsedMs, std::uint32_t dropColor, float width, float height);
  void UpdateFog(float factor, std::uint32_t alpha);
  float RandomUnit();

  // The effect state (reset values as in ResetEffect).
  int kind_ = -1;
  float spacingOrSpeed_ = 0;
  int count_ = 0;
  int spareInt_ = 0;
  std::array<std::uint32_t, 4> colors_ = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  float firstParameter_ = 0;
  float secondParameter_ = 0;
  float level_ = 0;
  std::array<float, 5> spareFloats_ = {};
  std::vector<EffectParticle> particles_;
  std::vector<platform::gfx::Vertex> vertices_;
  std::string pictureName_;
  const platform::gfx::Texture* texture_ = nullptr;
  // The frame time of the previous update (the elapsed time of a frame).
  std::uint32_t lastUpdate_ = 0;
};

}  // namespace serenade::render
