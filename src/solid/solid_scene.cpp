/*
 * Holds a scene's solid character layers, one per page, beside one event layer, and runs them each
 * frame. Pointer input goes from the last page back, the update sums busy masks, and each layer is
 * drawn into a cleared capture target composited over the screen. While the event layer is shown,
 * it is drawn in place of all characters. The file also builds the JSON dump of loaded layers and
 * the settings from start-up values, and reads the shake flag from the flag store.
 */
#include "solid/solid_scene.h"

#include <cstdio>

#include "base/json.h"
#include "base/trace.h"
#include "render/device.h"
#include "script/flag_store.h"

namespace serenade::render {
namespace {

// Arrays beyond this are a script mistake, not a scene: refusing keeps a
// wild count from allocating thousands of layers.
constexpr int kMaxSolidPages = 64;


void AppendLayer(std::string& out, const C_SolidCharaLayer& layer, bool event) {
  const SolidMesh& m = layer.mesh(Which::Current);
  // Only the opening "[" means no object yet, so the first object gets no comma.
  if (out.size() > 1) out += ',';
  out += "{\"kind\":";
  out += event ? "\"solid_event\"" : "\"solid\"";
  out += ",\"page\":" + std::to_string(layer.layerPage) + ",\"model\":";
  AppendJsonString(out, LogText(layer.modelName()));
  out += ",\"vertices\":" + std::to_string(m.vertexCount);
  out += ",\"displaced\":";
  out += m.Displaced() ? "true" : "false";
  out += '}';
}

}  // namespace

// event_ receives settings_ and sceneState_, which are declared before it and so already exist.
C_SolidCharaSet::C_SolidCharaSet(LayerHost& host, SolidSceneHost& scene, const SolidSettings& settings)
    : host_(host), scene_(scene), settings_(settings), event_(host, scene, settings_, sceneState_) {}

C_SolidCharaSet::~C_SolidCharaSet() {
  // Layers leave the host's draw list before the owning pointers destroy them.
  for (auto& layer : charas_) host_.RemoveFromDrawList(layer.get());
}

void C_SolidCharaSet::Init(int count) {
  // Out-of-range counts are clamped with a trace: -3 gives 0 pages, 100 gives 64.
  if (count < 0 || count > kMaxSolidPages) {
    Trace("solid: %d character pages asked for; %d at most", count, kMaxSolidPages);
    count = count < 0 ? 0 : kMaxSolidPages;
  }
  // Old layers are unregistered before they are freed.
  for (auto& layer : charas_) host_.RemoveFromDrawList(layer.get());
  charas_.clear();
  for (int i = 0; i < count; ++i) {
    charas_.push_back(std::make_unique<C_SolidCharaLayer>(host_, scene_, settings_, sceneState_, i));
  }
  // Set even for zero pages, so hasArray tells Init(0) apart from no Init.
  initialised_ = true;
}

C_SolidCharaLayer* C_SolidCharaSet::Page(int page) {
  if (page < 0 || static_cast<std::size_t>(page) >= charas_.size()) return nullptr;
  return charas_[static_cast<std::size_t>(page)].get();
}

int C_SolidCharaSet::PointerInput(const PointerState& pointer) {
  for (auto it = charas_.rbegin(); it != charas_.rend(); ++it) {
    // A click handler may run a script that rebuilds the array: stop there.
    const std::size_t size = charas_.size();
    const int result = (*it)->PointerInput(pointer);
    // A changed size means the iterator may be invalid, so the loop returns at once.
    if (charas_.size() != size || result != 0) return result;
  }
  return 0;
}

int C_SolidCharaSet::FrameUpdate() {
  int busy = 0;
  for (auto& layer : charas_) {
    layer->FrameUpdate();
    busy += layer->busyMask();
  }
  // The event holder's mask is added after the characters'.
  busy += event_.FrameUpdate();
  return busy;
}

void C_SolidCharaSet::Draw() {
  // While the event holder is shown, no character is drawn, and nothing is drawn without a device.
  if (event_.shown) {
    C_GraphicsDevice* gd = host_.device();
    if (!gd) return;
    gd->SetProjection(true, true);
    gd->Clear(platform::gfx::kClearTarget | platform::gfx::kClearDepth, 0x00000000);
    gd->SetProjection(true, false);
    event_.Draw();
    gd->EndRedirection(0xFFFFFFFF);
    return;
  }
  for (auto& layer : charas_) {
    // A layer is drawn if either of its meshes has buffers.
    if (layer->mesh(Which::Current).buffersLive || layer->mesh(Which::Other).buffersLive)
      DrawSolidComposited(host_.device(), *layer);
  }
}

std::string C_SolidCharaSet::DumpJson() const {
  std::string out = "[";
  for (const auto& layer : charas_) {
    if (layer->mesh(Which::Current).loaded()) AppendLayer(out, *layer, false);
  }
  // Event sub-layers are listed after the characters, with kind solid_event.
  for (const auto& layer : const_cast<C_SolidEventLayer&>(event_).subLayers()) {
    if (layer->mesh(Which::Current).loaded()) AppendLayer(out, *layer, true);
  }
  out += ']';
  return out;
}

void DrawSolidComposited(C_GraphicsDevice* gd, C_SolidCharaLayer& layer) {
  if (!gd) return;
  gd->SetProjection(true, true);
  gd->Clear(platform::gfx::kClearTarget | platform::gfx::kClearDepth, 0x00000000);
  gd->SetProjection(true, false);
  layer.Draw();
  gd->EndRedirection(0xFFFFFFFF);
}

SolidSettings MakeSolidSettings(bool useSolid, bool initUseClickMap, bool resetChangeFile,
                                const std::map<std::string, int>& sequenceBases) {
  SolidSettings s;
  s.useSolid = useSolid;
  s.initUseClickMap = initUseClickMap;
  s.resetChangeFile = resetChangeFile;
  // A missing or negative base keeps the default.
  if (auto it = sequenceBases.find("SolidChara"); it != sequenceBases.end() && it->second >= 0) {
    s.windowSequenceBase = static_cast<unsigned>(it->second);
  }
  return s;
}

bool ShakeSettingOn(const script::C_FlagStore* flags) {
  if (!flags) return true;
  // A string flag wins over a number, and only exactly "f" turns the shake off.
  if (flags->HasString(script::FlagKind::System, "S_IsShake")) {
    return flags->GetString(script::FlagKind::System, "S_IsShake") != "f";
  }
  if (flags->HasNumber(script::FlagKind::System, "S_IsShake")) {
    return flags->GetNumber(script::FlagKind::System, "S_IsShake") != 0;
  }
  return true;
}

}  // namespace serenade::render
