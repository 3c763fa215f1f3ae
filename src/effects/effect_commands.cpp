// The commands and Lua functions of screen effects: "Set2DEffect",
// "Stop2DEffect", "Quake", and the magic-eye functions that do nothing.
#include <string>
#include <string_view>
#include <vector>

#include "base/trace.h"
#include "effects/scene_effects.h"
#include "picture/scene_pictures.h"
#include "script/command_table.h"
#include "script/lua_api.h"
#include "script/stage_context.h"
#include "solid/solid_chara_layer.h"
#include "solid/solid_scene.h"
#include "window/window_set.h"

namespace serenade::render::effects {
namespace {

using script::CommandArgs;

// The factor that turns degrees into radians: 90 gives about 1.5708.
constexpr float kDegreesToRadians = 0.017453289f;

// The index of the last token naming `attribute`, -1 when none does.
int LastToken(const CommandArgs& args, std::string_view attribute) {
  // The search runs from the last token down to index 1 and never looks at token 0. A token
  // without '=' is compared whole, because find returns npos and substr then keeps everything.
  const script::CommandTokens& tokens = args.tokens();
  for (int i = static_cast<int>(tokens.size()) - 1; i >= 1; --i) {
    const std::string_view token = tokens[i];
    if (token.substr(0, token.find('=')) == attribute) return i;
  }
  return -1;
}

// Two attributes that share one store: the one written later in the
// command wins. `scaleFirst` and `scaleSecond` convert each.
float SharedValue(const CommandArgs& args, std::string_view first, float scaleFirst, std::string_view second,
                  float scaleSecond) {
  // With "angle_base=30 speed_rate=2", a = 1 and b = 2, so speed_rate wins and the value is 2.
  // With only angle_base=30, b is -1, and the result is 30 × 0.01745, about 0.5236.
  const int a = LastToken(args, first), b = LastToken(args, second);
  if (a < 0 && b < 0) return 0;
  if (a > b) return static_cast<float>(args.Number(first, 0)) * scaleFirst;
  return static_cast<float>(args.Number(second, 0)) * scaleSecond;
}

std::uint32_t SharedColor(const CommandArgs& args, std::string_view first, std::string_view second) {
  const int a = LastToken(args, first), b = LastToken(args, second);
  // When neither attribute is given, the colour is opaque white.
  if (a < 0 && b < 0) return 0xFFFFFFFF;
  return args.Color(a > b ? first : second, 0xFFFFFFFF);
}

bool Set2DEffect(CommandArgs& args) {
  const script::StageContext& stage = args.stage();
  C_2DFXLayer* layer = stage.effect;
  // This is the only path that returns false. An unknown type or a refused fog still returns true.
  if (!layer) return false;
  const std::string type = args.String("type");
  const std::string file = args.String("file", kFogPicture);
  const int level = args.Int("level", 1);
  // Without seq_id, the group is the layer's own sequenceBase.
  const int group = args.Int("seq_id", layer->sequenceBase);
  const int time = args.Int("time", 0);
  // angle_base (degrees) and speed_rate (as given) share the first
  // parameter; angle_variate and angle (degrees) the second.
  const float first = SharedValue(args, "angle_base", kDegreesToRadians, "speed_rate", 1.0f);
  const float second = SharedValue(args, "angle_variate", kDegreesToRadians, "angle", kDegreesToRadians);
  const std::array<std::uint32_t, 4> colors = {SharedColor(args, "color", "color_LT"),
                                               args.Color("color_RT", 0xFFFFFFFF), args.Color("color_LD", 0xFFFFFFFF),
                                               args.Color("color_RD", 0xFFFFFFFF)};
  // A negative time is clamped to 0 before the unsigned cast, so -5 becomes 0 rather than a huge
  // duration.
  const auto duration = static_cast<std::uint32_t>(std::max(time, 0));
  if (type == "RAIN") {
    // Rain uses only the first colour.
    layer->StartRain(level, first, second, duration, colors[0]);
  } else if (type == "FOG") {
    // StartFog refuses before CommonStart, so a refused fog leaves the running effect, its draw
    // key and its window position unchanged.
    if (!layer->StartFog(file, first, second, duration, colors)) return true;
  } else {
    return true;  // an unknown type does nothing
  }
  // This must come after the start, which resets drawKey from sequenceBase. Here seq_id overrides
  // it: seq_id=5 gives key 49.
  layer->drawKey = C_2DFXLayer::DrawKeyFor(group);
  JoinOpenWindows(stage, *layer);
  return true;
}

bool Stop2DEffect(CommandArgs& args) {
  C_2DFXLayer* layer = args.stage().effect;
  if (!layer) return false;
  layer->Stop(static_cast<std::uint32_t>(std::max(args.Int("time", 0), 0)));
  return true;
}

// The window types "Quake" shakes, in this order after the pictures.
constexpr const char* kShakenWindowTypes[] = {"BTN", "CHECK", "MES", "SEL", "PLN", "SLIDE", "SELBTN", "SELCHK", "TABLE"};

bool Quake(CommandArgs& args) {
  const script::StageContext& stage = args.stage();
  const auto time = static_cast<std::uint32_t>(std::max(args.Int("time", 0), 0));
  const int powerH = args.Int("rangeH", 4);
  const int powerV = args.Int("rangeV", 4);
  std::vector<std::string> left;
  // Every "rem" attribute names a group to leave still. Token 0 is skipped, as in LastToken.
  for (std::size_t i = 1; i < args.tokens().size(); ++i) {
    const script::Attribute a = script::ParseAttribute(args.tokens()[i], '=', false, args.context());
    if (a.name == "rem") left.push_back(a.value);
  }
  // Returns true when the group is not listed. "rem=BG rem=MES" leaves the background and the
  // message windows still.
  auto shaken = [&](std::string_view group) { return std::find(left.begin(), left.end(), group) == left.end(); };
  auto shake = [&](C_BaseLayer* layer) {
    // Null layers are skipped, and every layer shakes with the same time and ranges.
    if (layer) layer->StartShake(time, powerH, powerV, Which::Current);
  };
  if (C_ScenePictures* pictures = stage.pictures) {
    if (shaken("BG")) shake(pictures->background());
  }
  if (shaken("STAND")) {
    if (C_SolidCharaSet* solids = stage.solids)
      for (auto& chara : solids->charas()) shake(chara.get());
  }
  // CHARA covers the plain picture pages; STAND covers the solid characters.
  if (C_ScenePictures* pictures = stage.pictures; pictures && shaken("CHARA")) {
    for (int page = 0; page < pictures->plainCount(); ++page)
      if (PlainPage* p = pictures->Plain(page, false)) shake(p->layer.get());
  }
  if (window::C_SceneWindows* windows = stage.windows) {
    for (const char* type : kShakenWindowTypes) {
      if (!shaken(type)) continue;
      // Every page of the window type, from 0 up to its page count, is shaken.
      for (int page = 0; page < windows->PageCount(type); ++page) shake(windows->FindWindow(type, page));
    }
  }
  // Returns true even when the stage has no pictures, solids or windows.
  return true;
}

// ScSetMagicEyeEnable, ScToggleMagicEye, ScSetMagicEyeState: the feature
// they were named for does not exist; each hands back its last argument.
int ScMagicEye(lua_State* L) {
  // With no arguments it returns nil. ScToggleMagicEye(1, true) returns true.
  const int top = lua_gettop(L);
  if (top == 0) {
    lua_pushnil(L);
  } else {
    lua_pushvalue(L, top);
  }
  return 1;
}

}  // namespace

void JoinOpenWindows(const script::StageContext& stage, C_2DFXLayer& layer) {
  // Without a window set, the layer's place is left as it is.
  if (window::C_SceneWindows* windows = stage.windows) windows->MoveToEnd(&layer);
}

EffectRecord CaptureEffect(const script::StageContext& stage) {
  // Without a layer, the record is the default: kind -1 and not active.
  return stage.effect ? stage.effect->Record() : EffectRecord{};
}

void RestoreEffect(const script::StageContext& stage, const EffectRecord& record) {
  C_2DFXLayer* layer = stage.effect;
  // A missing layer or an inactive record leaves the current effect as it is.
  if (!layer || !record.active) return;
  layer->Restore(record);
  // The layer rejoins the window list only when it holds an effect after Restore.
  if (layer->kind() != EffectKind::None) JoinOpenWindows(stage, *layer);
}

void registerCommands(script::CommandTable& table) {
  table.Add("Set2DEffect", &Set2DEffect);
  table.Add("Stop2DEffect", &Stop2DEffect);
  table.Add("Quake", &Quake);
}

void registerLuaFunctions(script::LuaApi& api) {
  api.Add("ScSetMagicEyeEnable", &ScMagicEye);
  api.Add("ScToggleMagicEye", &ScMagicEye);
  api.Add("ScSetMagicEyeState", &ScMagicEye);
}

}  // namespace serenade::render::effects
