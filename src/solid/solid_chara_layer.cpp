/*
 * Draws a character picture as a soft mesh that sways under drags and shakes, and turns clicks on
 * its regions into script links. C_SolidCharaLayer keeps two slots, Current and Other, each with a
 * picture state, a mesh and an alpha snapshot. Load moves the old current picture into Other so
 * the two can cross-fade, then reads the model, loads or composes the picture and builds the mesh.
 * Each frame, FrameUpdate steps both slots and turns pointer movement into spring forces;
 * PointerInput hit-tests by unprojecting the pointer onto the mesh, and Draw either blends the
 * slots or shows a reveal picture through the stencil. C_SolidEventLayer drives three such layers.
 */
#include "solid/solid_chara_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "archive/archive.h"
#include "base/sjis.h"
#include "base/trace.h"
#include "platform/file.h"
#include "render/device.h"
#include "render/matrix.h"

namespace serenade::render {
namespace {

namespace gfx = platform::gfx;

constexpr std::size_t npos = std::string_view::npos;
// The circle is looked up by name each time it is needed: PrepareReveal holds one reference until
// ReleaseReveal, and Draw takes and returns one per frame.
constexpr const char* kRevealCircle = "stencil_circle.png";

int Alpha(std::uint32_t color) { return static_cast<int>(color >> 24); }

// Chooses the text reader: ".sldt" ends in "t", and any other name is read as binary.
bool EndsWithT(std::string_view name) { return !name.empty() && name.back() == 't'; }

// "dir/a.sldt" -> "dir/a.png"; a name without ".sldt" has its extension
// replaced (or ".png" added).
std::string PngNameFor(std::string_view model) {
  // The last ".sldt" anywhere in the name is cut, so "a.sldt_b" gives "a.png". For "dir.x/a" the
  // dot lies before the slash, so ".png" is appended to give "dir.x/a.png".
  std::size_t at = sjis::FindLast(model, ".sldt");
  if (at == npos) {
    const std::size_t dot = sjis::FindLast(model, ".");
    const std::size_t slash = sjis::FindLastOf(model, "/\\");
    at = (dot != npos && (slash == npos || dot > slash)) ? dot : model.size();
  }
  return std::string(model.substr(0, at)) + ".png";
}

// The position of the extension's "." in the last path component, or npos.
std::size_t ExtensionDot(std::string_view name) {
  const std::size_t dot = sjis::FindLast(name, ".");
  const std::size_t slash = sjis::FindLastOf(name, "/\\");
  // A dot inside a folder name, as in "dir.v/name", is not an extension.
  if (dot == npos || (slash != npos && dot < slash)) return npos;
  return dot;
}

// The 3D projection of the solid pass, whatever projection is set now.
Matrix SolidViewProjection(float width, float height) {
  return MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0}) * MatrixOrthoLH(width, height, 1.0f, 30.0f);
}

// Without a device, the size is 1280 x 720 scaled by ScreenScale.
void ScreenSize(const LayerHost& host, float* w, float* h) {
  if (C_GraphicsDevice* gd = host.device()) {
    *w = static_cast<float>(gd->screenWidth());
    *h = static_cast<float>(gd->screenHeight());
  } else {
    *w = 1280.0f * host.ScreenScale();
    *h = 720.0f * host.ScreenScale();
  }
}

}  // namespace

// Examples: "chara/st12_a.sldt" gives 12, and "st999_x" is capped at 255. "st_a" and "st12" (no
// "_" after the digits) are passed over for the next "st". With no match the result is 255 and
// *fromName stays false.
int CharacterNumberFromName(std::string_view modelName, bool* fromName) {
  *fromName = false;
  const std::string_view base = sjis::LastPathComponent(modelName);
  for (std::size_t at = sjis::Find(base, "st"); at != npos; at = sjis::Find(base, "st", at + 1)) {
    std::size_t end = at + 2;
    while (end < base.size() && base[end] >= '0' && base[end] <= '9') ++end;
    if (end == at + 2 || end >= base.size() || base[end] != '_') continue;
    int number = 0;
    // Capping at each digit keeps a long run of digits from overflowing int.
    for (std::size_t i = at + 2; i < end; ++i) number = std::min(255, number * 10 + (base[i] - '0'));
    *fromName = true;
    return number;
  }
  return 255;
}

std::string CompanionName(std::string_view modelName, int index) {
  const std::size_t dot = ExtensionDot(modelName);
  const std::string suffix = "_l" + std::to_string(index);
  // "a/b.sldt" with index 1 gives "a/b_l1.sldt"; a name without an extension just gets "_l1"
  // appended.
  if (dot == npos) return std::string(modelName) + suffix;
  return std::string(modelName.substr(0, dot)) + suffix + std::string(modelName.substr(dot));
}

bool SolidFileExists(std::string_view name) {
  if (name.empty()) return false;
  const archive::C_Archive* files = archive::FileLayer();
  // When an archive layer is mounted it answers; otherwise the host file system is asked for a
  // regular file.
  if (files) return files->Exists(name);
  return platform::IsRegularFile(archive::HostPathFor(name));
}

// --- C_SolidCharaLayer ---------------------------------------------------------

C_SolidCharaLayer::C_SolidCharaLayer(LayerHost& host, SolidSceneHost& scene, const SolidSettings& settings,
                                     const SolidSceneState& sceneState, int page)
    : C_BaseCharaLayer(host), layerPage(page), scene_(scene), settings_(settings), sceneState_(sceneState) {
  family = LayerFamily::Solid;
  this->page = page;
}

C_SolidCharaLayer::~C_SolidCharaLayer() {
  meshes_[0].Release();
  meshes_[1].Release();
  ReleaseReveal();
}

void C_SolidCharaLayer::SwapPicturesAndMeshes() {
  const SolidMesh& from = mesh(Which::Current);
  SolidMesh& to = mesh(Which::Other);
  // The auto-shake settings are copied into Other before the swap, so the slot that becomes
  // Current takes them over while the old picture moves to Other.
  to.autoShake = from.autoShake;
  to.autoPeriod = from.autoPeriod;
  to.autoPower = from.autoPower;
  to.autoAngle = from.autoAngle;
  std::copy(std::begin(from.autoForce), std::end(from.autoForce), std::begin(to.autoForce));
  // Picture states and meshes are indexed alike: one swap turns both.
  SwapPictures();
}

bool C_SolidCharaLayer::CrossFadingMesh() const {
  const PictureState& other = state(Which::Other);
  // This is the same test Draw uses to choose its two-slot cross-fade path.
  return other.shown && Alpha(other.color) != 0 && mesh(Which::Other).buffersLive;
}

void C_SolidCharaLayer::RewriteRigid() {
  for (Which w : {Which::Other, Which::Current}) {
    if (mesh(w).buffersLive) mesh(w).WriteRigid(state(w).color);
  }
}

void C_SolidCharaLayer::ReleaseReveal() {
  // Textures are released only when revealTexture_ is set, and PrepareReveal sets it only after
  // both textures were obtained, so each release matches one GetTexture.
  if (revealTexture_) {
    if (C_TextureFact* factory = TexturesOf(host_)) {
      factory->ReleaseTexture(revealName_);
      factory->ReleaseTexture(kRevealCircle);
    }
  }
  revealTexture_ = nullptr;
  revealName_.clear();
  revealReady_ = false;
}

void C_SolidCharaLayer::ReleaseDeviceBuffers() {
  meshes_[0].ReleaseBuffers();
  meshes_[1].ReleaseBuffers();
}

void C_SolidCharaLayer::RecreateDeviceBuffers() {
  for (Which w : {Which::Other, Which::Current}) {
    // Only slots with a loaded model get buffers again, and their vertex colours are rewritten
    // from each slot's current colour.
    if (mesh(w).loaded()) {
      mesh(w).CreateBuffers();
      mesh(w).WriteRigid(state(w).color);
    }
  }
}

void C_SolidCharaLayer::Delete(std::uint32_t time) {
  // The mesh is only marked here; once the fade reaches alpha 0, UpdatePicture releases it and
  // drops the layer from the draw list. 255 is also the number given to a name without "stNN_".
  FadeAlpha(0, time, Which::Current);
  mesh(Which::Current).fadingOut = true;
  characterNumber_ = 255;
}

void C_SolidCharaLayer::ReleaseMeshAndPicture(Which which) {
  mesh(which).Release();
  mesh(which).compositionRatio = 1.0f;
  // These defaults hold until Load sets the scale from the picture's size. The alpha snapshot for
  // Current is alpha_[current_]; Other uses the other element.
  mesh(which).meshScaleH = mesh(which).meshScaleV = 512.0f;
  ReleasePicture(which);
  AlphaMap& a = alpha_[which == Which::Current ? current_ : current_ ^ 1];
  a = AlphaMap();
}

bool C_SolidCharaLayer::Load(const std::string& modelName, const std::string& difference, int partX, int partY,
                             const SolidPartList* parts, Which which) {
  // Example: page 13 with a window sequence base of 2 gives 3 + 20 = 23.
  SetDrawKey(static_cast<unsigned>(layerPage % 10) + 10 * settings_.windowSequenceBase);
  scene_.JoinDrawList(this);
  characterNumber_ = CharacterNumberFromName(modelName, &fromCharaName_);
  // Only named characters take a dropped window: the drop hands their
  // number over to the script.
  dropFlag = fromCharaName_;
  if (settings_.resetChangeFile) {
    characterClickable = settings_.initUseClickMap;
    clickSuppressed = false;
  }
  // A slot still fading out from Delete is dropped first. Loading into Current then moves the old
  // picture and mesh into Other so they can cross-fade, and the target slot is cleared.
  if (mesh(which).fadingOut) ReleaseMeshAndPicture(which);
  if (which == Which::Current) SwapPicturesAndMeshes();
  ReleaseMeshAndPicture(which);
  modelName_ = modelName;
  differenceText_ = difference;

  SolidModel model;
  bool read = false;
  std::string picture;
  float flatW = 0, flatH = 0;
  bool flat = false;
  bool usable = true;
  // The result is true when a full text model was parsed, when reduced mode read the file at all,
  // or when a binary model was parsed. Every fallback still shows a flat picture; only a binary
  // file that cannot be opened returns before any picture is loaded.
  if (EndsWithT(modelName)) {
    if (SolidFileExists(modelName)) {
      modelFound_ = true;
      std::optional<ByteBuffer> bytes;
      const archive::C_Archive* files = archive::FileLayer();
      const bool entry = files && files->FindEntry(modelName);
      // Only loose files are size-checked before reading; an oversized one leaves bytes empty, so
      // the model falls back to a flat picture.
      if (!entry) {
        const std::string path =
            archive::HostPathFor(files ? files->ResolveLoosePath(modelName) : modelName);
        auto file = platform::ReadOnlyFile::Open(path);
        if (file && file->Size() > kMaxSolidTextBytes) {
          Trace("solid: model %s is over %zu bytes; refused", LogText(modelName).c_str(), kMaxSolidTextBytes);
        } else {
          bytes = files ? files->ReadFile(modelName) : archive::ReadLooseFile(modelName);
        }
      } else {
        bytes = files->ReadFile(modelName);
      }
      const std::string_view text = bytes ? bytes->view() : std::string_view();
      if (settings_.useSolid) {
        std::string error;
        if (auto parsed = bytes ? ParseSolidText(text, &error) : std::nullopt) {
          model = std::move(*parsed);
          picture = model.pictureName;
          read = true;
        } else {
          if (bytes) Trace("solid: model %s refused: %s", LogText(modelName).c_str(), error.c_str());
          // A refused or unread model can still give its picture name through the reduced entries;
          // failing that, the picture is named after the model.
          picture = ParseSolidReduced(text).pictureName;
          if (picture.empty()) picture = PngNameFor(modelName);
          flat = true;
        }
      } else {
        // With solid drawing off, only the reduced entries are read, and the mesh is always a flat
        // quad of the recorded size.
        const SolidPictureInfo info = ParseSolidReduced(text);
        picture = info.pictureName;
        flatW = info.width, flatH = info.height;
        flat = true;
        read = bytes.has_value();
      }
    } else {
      modelFound_ = false;
      Trace("solid: no model %s; flat picture instead", LogText(modelName).c_str());
      picture = PngNameFor(modelName);
      flat = true;
    }
  } else {
    auto bytes = archive::ReadLooseFile(modelName);
    if (!bytes) {
      Trace("solid: cannot open model %s", LogText(modelName).c_str());
      usable = false;
    } else {
      const std::size_t slash = sjis::FindLastOf(modelName, "/\\");
      // A binary model's picture is relative to the model's folder, kept with its separator:
      // "chars/a.bin" gives "chars/".
      const std::string folder = slash == npos ? std::string() : modelName.substr(0, slash + 1);
      std::string error;
      if (auto parsed = ParseSolidBinary(bytes->bytes(), folder, &error)) {
        model = std::move(*parsed);
        picture = model.pictureName;
        read = true;
      } else {
        Trace("solid: model %s refused: %s", LogText(modelName).c_str(), error.c_str());
        picture = PngNameFor(modelName);
        flat = true;
      }
    }
  }
  if (!usable) return false;

  LoadPictureFor(picture, difference, partX, partY, parts, which);
  PictureState& s = state(which);
  SolidMesh& m = mesh(which);
  if (s.texture) {
    // Both axes take half the longer image side, so the normalised model keeps the picture's
    // aspect. An 800 x 600 picture scales by 400, turning a flat quad's (+-1, +-0.75) into 800 x
    // 600. Without a texture the scale stays at 512.
    const float w = s.imageWidth, h = s.imageHeight;
    if (w > h) m.meshScaleH = m.meshScaleV = w / 2;
    else if (h > w) m.meshScaleH = m.meshScaleV = h / 2;
    else m.meshScaleH = w / 2, m.meshScaleV = h / 2;
  }
  if (flat) {
    // The reduced sizes are used only when both are positive; otherwise the loaded image's size
    // shapes the quad.
    if (flatW <= 0 || flatH <= 0) flatW = s.imageWidth, flatH = s.imageHeight;
    model = FlatQuadModel(flatW, flatH, picture);
  }
  ClearMotion(which);
  ClearSpline(which);
  m.Load(model);
  m.WriteRigid(s.color);
  ComputeWorld(which);
  StopShake(which);
  return read;
}

void C_SolidCharaLayer::LoadPictureFor(const std::string& pictureName, const std::string& difference, int partX,
                                       int partY, const SolidPartList* parts, Which which) {
  LoadPicture(pictureName, nullptr, which);
  PictureState& s = state(which);
  SolidMesh& m = mesh(which);
  composedKey_ = pictureName;
  C_TextureFact* factory = TexturesOf(host_);
  ComposedPicture composed;
  bool made = false;
  // A part list composes every named part and joins the names with commas to form the key. A
  // difference composes one part at partX, partY, with the key "name,x,y". With neither, the key
  // is the picture name.
  if (factory && !pictureName.empty() && parts && !parts->names.empty()) {
    m.compositionRatio = factory->ComposeParts(pictureName, parts->names, parts->positions, &composed);
    made = composed.texture != nullptr;
    composedKey_.clear();
    for (const std::string& n : parts->names) composedKey_ += (composedKey_.empty() ? "" : ",") + n;
  } else if (factory && !pictureName.empty() && !difference.empty()) {
    std::string partName = difference;
    // A difference without a dot replaces the last character of the picture's stem and keeps the
    // extension: "a/ch01.png" with "5" gives "a/ch05.png". ForEachChar makes a double-byte last
    // character be replaced whole.
    if (!sjis::Contains(difference, ".")) {
      // The last character of the base name, before its extension.
      const std::size_t dot = ExtensionDot(pictureName);
      const std::string_view stem = std::string_view(pictureName).substr(0, dot == npos ? pictureName.size() : dot);
      std::size_t last = npos;
      sjis::ForEachChar(stem, [&](std::size_t pos, std::size_t) { last = pos; });
      if (last != npos) {
        partName = std::string(stem.substr(0, last)) + difference +
                   (dot == npos ? std::string() : pictureName.substr(dot));
      }
    }
    made = factory->ComposePart(pictureName, partName, partX, partY, &composed);
    if (!made) Trace("solid: difference %s does not compose on %s", LogText(partName).c_str(), LogText(pictureName).c_str());
    char key[32];
    std::snprintf(key, sizeof key, ",%d,%d", partX, partY);
    composedKey_ = pictureName + key;
  }
  if (made) {
    // The composed texture replaces the loaded one: any factory reference is returned first, then
    // the layer owns the texture. The size is updated so Load scales the mesh by the composed
    // image.
    if (s.fromFactory && factory) factory->ReleaseTexture(s.name);
    s.fromFactory = false;
    s.ownTexture = std::move(composed.texture);
    s.texture = s.ownTexture.get();
    s.size = composed.size;
    s.imageWidth = composed.size.imageWidth;
    s.imageHeight = composed.size.imageHeight;
  }
  // The snapshot is taken after composition, so hit tests see the picture that is drawn. Only the
  // Current slot gets a reveal.
  SnapshotAlpha(which);
  if (which == Which::Current) PrepareReveal(pictureName);
}

void C_SolidCharaLayer::SnapshotAlpha(Which which) {
  AlphaMap& a = alpha_[which == Which::Current ? current_ : current_ ^ 1];
  a = AlphaMap();
  const gfx::Texture* texture = state(which).texture;
  if (!texture) return;
  gfx::Image pixels;
  // The texture's CPU copy is used when it has one; otherwise the pixels are read back from the
  // device. With neither, the map stays empty and HitTest finds every pixel transparent.
  if (texture->cpuCopy()) {
    pixels = *texture->cpuCopy();
  } else if (C_GraphicsDevice* gd = host_.device()) {
    pixels = gd->device().ReadTexture(*texture);
  }
  if (pixels.empty()) return;
  a.width = pixels.width;
  a.height = pixels.height;
  a.alpha.resize(static_cast<std::size_t>(a.width) * a.height);
  for (std::size_t i = 0; i < a.alpha.size(); ++i) a.alpha[i] = pixels.rgba[4 * i + 3];
}

void C_SolidCharaLayer::PrepareReveal(const std::string& pictureName) {
  ReleaseReveal();
  if (!sceneState_.revealOn) return;
  std::size_t at = npos;
  // The last "_" followed by "0" or "2" marks the variant. "ch_0a.png" gives "ch_1a.png";
  // "ch_2a.png" gives "ch_3a.png" when that file exists, and "ch_1a.png" otherwise.
  for (std::size_t p = sjis::Find(pictureName, "_"); p != npos; p = sjis::Find(pictureName, "_", p + 1)) {
    if (p + 1 < pictureName.size() && (pictureName[p + 1] == '0' || pictureName[p + 1] == '2')) at = p + 1;
  }
  if (at == npos) return;
  std::string name = pictureName;
  if (name[at] == '2') {
    name[at] = '3';
    if (!SolidFileExists(name)) name[at] = '1';
  } else {
    name[at] = '1';
  }
  C_TextureFact* factory = TexturesOf(host_);
  if (!factory || !SolidFileExists(name)) return;
  TextureEntry* entry = factory->GetTexture(name);
  if (!entry) return;
  if (!factory->GetTexture(kRevealCircle)) {
    // Without the circle, the reveal picture's reference is returned, so the layer holds nothing.
    Trace("solid: no %s for the reveal circle", kRevealCircle);
    factory->ReleaseTexture(name);
    return;
  }
  revealName_ = name;
  revealTexture_ = entry->texture.get();
  revealReady_ = true;
}

void C_SolidCharaLayer::ComputeWorld(Which which) {
  const PictureState& s = state(which);
  SolidMesh& m = mesh(which);
  const float scale = host_.ScreenScale();
  // The matrix is built from rotations about Y, X and Z, then the picture scale times the mesh
  // scale, then the translation. The shake offset is scaled by ScreenScale, and y is negated
  // because the view has y up. Depth is 20 unless the mesh takes z from the picture.
  m.world = MatrixRotationY(s.yaw) * MatrixRotationX(s.pitch) * MatrixRotationZ(s.roll) *
            MatrixScaling(s.scaleH * m.meshScaleH, s.scaleV * m.meshScaleV, 1.0f) *
            MatrixTranslation(scale * s.shake.offsetX + s.x - 0.5f, scale * s.shake.offsetY - s.y + 0.5f,
                              m.zFromPicture ? s.z : 20.0f);
}

void C_SolidCharaLayer::UpdatePicture(Which which, float dragForceX, float dragForceY) {
  PictureState& s = state(which);
  SolidMesh& m = mesh(which);
  const float oldX = s.x, oldY = s.y;
  UpdateState(s, false);
  // A finished fade-out releases the mesh and, for Current, removes the layer from the draw list;
  // nothing else runs for that slot.
  if (m.fadingOut && Alpha(s.color) == 0) {
    if (which == Which::Current) host_.RemoveFromDrawList(this);
    m.Release();
    m.fadingOut = false;
    return;
  }
  if (which == Which::Current && leftDragging_ && followPointer) {
    // With Ctrl held, vertical movement scales the picture: moving up 10 units gives dy = -10 and
    // adds 0.2 to both scales. Otherwise the picture follows the pointer at the offset taken at
    // the press.
    if (scene_.CtrlHeld()) {
      const float dy = pointerY_ - prevPointerY_;
      s.scaleH -= 0.02f * dy;
      s.scaleV -= 0.02f * dy;
    } else {
      s.x = pointerX_ - leftGrabX_;
      s.y = pointerY_ - leftGrabY_;
    }
  }
  const float pushX = s.x - oldX + dragForceX, pushY = s.y - oldY + dragForceY;
  if (settings_.useSolid && modelFound_ && scene_.ShakeEnabled()) {
    // Auto-shake takes priority over any push, and a push over the grab point found by HitTest;
    // the push is this frame's movement plus the drag force.
    if (m.autoShake) {
      m.ApplyAutoShake(host_.Now());
    } else {
      m.autoForce[0] = m.autoForce[1] = m.autoForce[2] = 0;
      if (pushX != 0 || pushY != 0) {
        m.SetForce(pushX, pushY);
      } else if (which == Which::Current && leftDragging_ && grabKnown()) {
        m.ApplyGrab(grabU_, grabV_);
      }
    }
    const float factor = host_.FrameFactor();
    // The step count follows the frame factor: a factor of 1.0 gives 17 steps and 2.0 gives 34.
    m.SpringStep(factor, static_cast<int>(std::lround(factor * 17.0f)), s.color);
  } else {
    m.WriteRigid(s.color);
  }
  ComputeWorld(which);
}

void C_SolidCharaLayer::FrameUpdate() {
  float dragX = 0, dragY = 0;
  dragDistance_ = 0;
  // Drag force applies only when the picture does not follow the pointer and the press landed on a
  // region. The force is a fifth of this frame's movement, and Click uses the length of that
  // movement to tell a drag from a click.
  if (leftDragging_ && !followPointer && pressRegion_ > 0) {
    const float mx = pointerX_ - prevPointerX_, my = pointerY_ - prevPointerY_;
    dragDistance_ = std::sqrt(mx * mx + my * my);
    dragX = 0.2f * mx;
    dragY = 0.2f * my;
  }
  for (Which w : {Which::Other, Which::Current}) {
    // A picture without a mesh still runs its animations: a fade left
    // running would keep the layer busy and a script waiting forever.
    if (mesh(w).buffersLive) UpdatePicture(w, dragX, dragY);
    else UpdateState(state(w), false);
  }
  // A release recorded by PointerInput ends the drag only after this frame's update, so the last
  // movement is still applied.
  if (leftReleased_) {
    leftDragging_ = false;
    leftGrabX_ = leftGrabY_ = 0;
    leftReleased_ = false;
  }
  prevPointerX_ = pointerX_;
  prevPointerY_ = pointerY_;
  PictureState& cur = state(Which::Current);
  PictureState& other = state(Which::Other);
  // The two alphas are kept from summing past 255: current 200 with other 100 sets other to 55.
  // Draw's cross-fade adds the two alphas.
  if (mesh(Which::Other).buffersLive && Alpha(cur.color) + Alpha(other.color) >= 256) {
    other.color = (other.color & 0x00FFFFFF) | static_cast<std::uint32_t>(255 - Alpha(cur.color)) << 24;
    RewriteRigid();
  }
  ComputeBusyMask();
}

// The pointer is unprojected at two depths through the inverse of world times view-projection. The
// resulting line is cut at the middle of the mesh's z range, and the point is normalised by the
// mesh's x and y bounds into u and v. The result is -1 for a miss, 0 for a hit outside any region,
// and 1 or more for a mask region.
int C_SolidCharaLayer::HitTest(float x, float y) {
  const SolidMesh& m = mesh(Which::Current);
  const PictureState& s = state(Which::Current);
  if (!m.loaded()) return -1;
  float w = 0, h = 0;
  ScreenSize(host_, &w, &h);
  Matrix inverse;
  if (!InvertMatrix(m.world * SolidViewProjection(w, h), &inverse)) return -1;
  const float cx = x / (w / 2), cy = -y / (h / 2);
  const Vec3 a = TransformCoord({cx, cy, 0.87f}, inverse);
  const Vec3 b = TransformCoord({cx, cy, 1.0f}, inverse);
  const float midZ = (m.minZ + m.maxZ) / 2;
  const float spanX = m.maxX - m.minX, spanY = m.maxY - m.minY;
  // A line parallel to that plane, or a flat bounding box, gives no usable u and v.
  if (std::fabs(b.z - a.z) < 1e-9f || spanX <= 0 || spanY <= 0) return -1;
  const float t = (midZ - a.z) / (b.z - a.z);
  const float u = (a.x + t * (b.x - a.x) - m.minX) / spanX;
  const float v = (a.y + t * (b.y - a.y) - m.minY) / spanY;
  if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1)) return -1;
  if (!s.texture) return 0;
  const AlphaMap& map = alpha_[current_];
  const int column = static_cast<int>(map.width * u);
  // Rows are flipped because v grows upward. Row 0 and column 0 lie outside the accepted range and
  // read as transparent, and so does v = 0, which gives row height.
  const int row = map.height - static_cast<int>(map.height * v);
  int alpha = 0;
  if (column >= 1 && column <= map.width - 1 && row >= 1 && row <= map.height - 1) {
    alpha = map.alpha[static_cast<std::size_t>(row) * map.width + column];
  }
  const bool opaque = alpha > 10;
  if (!s.mask) return opaque ? 1 : -1;
  // Regions are not looked up while auto-shake runs; a region hit records u and v for ApplyGrab.
  if (!m.autoShake) {
    const int region = s.mask->RegionAt(u, v);
    if (region > 0) {
      grabU_ = u;
      grabV_ = v;
      return region;
    }
  }
  return opaque ? 0 : -1;
}

int C_SolidCharaLayer::PointerInput(const PointerState& p, bool forced) {
  clickMaskEnabled = true;
  draggable = true;
  pointerX_ = p.x;
  pointerY_ = p.y;
  // The first event seeds the previous position, so the first frame shows no drag.
  if (!pointerKnown_) {
    prevPointerX_ = p.x, prevPointerY_ = p.y;
    pointerKnown_ = true;
  }
  const int r = mesh(Which::Current).buffersLive ? HitTest(p.x, p.y) : -1;
  region_ = r;
  const bool windowDragged = scene_.WindowDragged();
  if (r > 0 && characterClickable && (!clickSuppressed || windowDragged)) scene_.ShowHandCursor();
  const PictureState& s = state(Which::Current);
  int result = 0;
  // A press off the picture starts no drag unless forced. Bit 0 can report a left press on a
  // region, bit 1 a left release on one, and bit 3 a right press. clickSuppressed flips bit 0
  // unless a window is being dragged.
  if (p.leftPressed && !(r < 0 && !forced)) {
    leftDragging_ = true;
    // The drag is measured from where it starts: the way the pointer came
    // before the press is no drag.
    prevPointerX_ = p.x, prevPointerY_ = p.y;
    leftGrabX_ = p.x - s.x;
    leftGrabY_ = p.y - s.y;
    pressRegion_ = r;
    if (r >= 1 && characterClickable) {
      if (clickConsumed && !scene_.ClickLocked()) result = 1;
      if (clickSuppressed && !windowDragged) result ^= 1;
    }
  } else if (p.leftPressed) {
    pressRegion_ = r;
  }
  if (p.rightPressed && r >= 0) {
    rightDragging_ = true;
    rightGrabX_ = p.x - s.x;
    rightGrabY_ = p.y - s.y;
    if (clickConsumed) result |= 8;
  }
  if (p.rightReleased) {
    rightDragging_ = false;
    rightGrabX_ = rightGrabY_ = 0;
  }
  if (p.leftReleased) {
    leftDragging_ = false;
    leftGrabX_ = leftGrabY_ = 0;
    leftReleased_ = true;
    if (r >= 1 && characterClickable) {
      if (clickConsumed && !scene_.ClickLocked()) result = 2;
      // A click needs an enabled callback and a link for the region; regions count from 1. A
      // window dropped on a character whose name gave a number marks the drop and calls
      // DispDragEffect before clicking. A suppressed click without a window drag only flips bit 1.
      if (clickCallback && clickCallbackEnabled && links.size() >= static_cast<std::size_t>(r)) {
        if (!windowDragged && !clickSuppressed) {
          Click(r);  // may replace this layer: nothing of it is touched after
        } else if (windowDragged && dropFlag) {
          scene_.MarkDrop(characterNumber_);
          scene_.CallScriptFunction("DispDragEffect");
          Click(r);
        } else if (!windowDragged) {
          result ^= 2;
        }
      }
    }
  }
  return result;
}

void C_SolidCharaLayer::Click(int region) {
  scene_.SetTemporaryFlag("T_CLICK_EVENT_PAGE_NO", layerPage);
  scene_.SetTemporaryFlag("T_CLICK_EVENT_CLICKMAP_NO", region);
  // -1 marks a drag, when the pointer moved 2 units or more in the last frame; 1 marks a click.
  scene_.SetTemporaryFlag("T_CLICK_EVENT_CLKorDRG", dragDistance_ >= 2.0f ? -1 : 1);
  if (!clickHookText.empty()) scene_.RunClickHook(clickHookText);
  // The link and the callback are copied so the call can replace this layer. A link splits at its
  // first "?": "page?arg" passes "page" and "arg", and a link without "?" passes an empty second
  // part.
  const std::string link = links[static_cast<std::size_t>(region) - 1];
  const ClickCallback callback = clickCallback;
  const std::size_t q = sjis::Find(link, "?");
  const std::string_view view(link);
  callback(view.substr(0, q), q == npos ? std::string_view() : view.substr(q + 1));
}

void C_SolidCharaLayer::DrawMesh(SolidMesh& m, const PictureState&, const gfx::Texture* texture,
                                 const gfx::DrawState& st, const Matrix& viewProjection) {
  C_GraphicsDevice* gd = host_.device();
  if (!gd || !texture || !m.buffersLive) return;
  // Triangles are rebuilt on every draw from the mesh's current, possibly shaken, vertices.
  m.BuildTriangles();
  if (m.triangles.empty()) return;
  gd->device().Draw(st, texture, m.world * viewProjection, gfx::Primitive::TriangleList, m.triangles.data(),
                    m.triangles.size());
}

void C_SolidCharaLayer::Draw() {
  if (!visible) return;
  C_GraphicsDevice* gd = host_.device();
  if (!gd) return;
  float w = 0, h = 0;
  ScreenSize(host_, &w, &h);
  const Matrix vp = SolidViewProjection(w, h);
  gfx::DrawState base = gd->renderState();
  base.blend = true;
  base.separateAlpha = true;
  base.colorOp = gfx::ColorOp::LerpByTextureAlpha;
  base.alphaOp = gfx::AlphaOp::TextureTimesVertex;
  // A soft mesh may fold over itself: no culling, and triangles simply
  // drawn in index order.
  base.cull = gfx::Cull::None;
  base.depthTest = base.depthWrite = false;
  base.stencil = false;
  auto blended = [&](gfx::Blend sc, gfx::Blend dc, gfx::Blend sa, gfx::Blend da) {
    gfx::DrawState st = base;
    st.srcColor = sc, st.dstColor = dc, st.srcAlpha = sa, st.dstAlpha = da;
    return st;
  };
  using B = gfx::Blend;
  SolidMesh& cur = mesh(Which::Current);
  SolidMesh& oth = mesh(Which::Other);
  const PictureState& cs = state(Which::Current);
  const PictureState& os = state(Which::Other);
  const bool curVisible = cur.buffersLive && Alpha(cs.color) != 0;
  // Cross-fade: once the target is cleared to transparent, the first pass lays down Current's
  // colour with alpha 0. The second adds Other's colour and writes its alpha, and the third blends
  // Current over the result and adds its alpha, so the final alpha is the sum FrameUpdate keeps
  // within 255. No reveal is drawn during a cross-fade.
  if (oth.buffersLive && Alpha(os.color) != 0) {
    gd->Clear(gfx::kClearTarget, 0x00000000);
    if (curVisible) DrawMesh(cur, cs, cs.texture, blended(B::SrcAlpha, B::InvSrcAlpha, B::Zero, B::Zero), vp);
    DrawMesh(oth, os, os.texture, blended(B::SrcAlpha, B::One, B::One, B::Zero), vp);
    if (curVisible) DrawMesh(cur, cs, cs.texture, blended(B::SrcAlpha, B::InvSrcAlpha, B::One, B::One), vp);
    return;
  }
  if (!curVisible) return;
  const gfx::DrawState normal = blended(B::SrcAlpha, B::InvSrcAlpha, B::SrcAlpha, B::InvSrcAlpha);
  C_TextureFact* factory = gd->textures();
  TextureEntry* circle = (sceneState_.revealOn && revealReady_ && factory) ? factory->GetTexture(kRevealCircle) : nullptr;
  if (!circle) {
    DrawMesh(cur, cs, cs.texture, normal, vp);
    return;
  }
  // Stencil 1 under the circle at the pointer; the reveal picture shows
  // there, the normal one elsewhere.
  const float half = circle->texture->width() * sceneState_.revealSize / 2;
  const float halfV = circle->texture->height() * sceneState_.revealSize / 2;
  // The circle's quad is drawn with the view-projection alone, placed at the pointer with y
  // negated, at the texture's size times revealSize.
  const float px = scene_.PointerX(), py = -scene_.PointerY();
  const gfx::Vertex quad[6] = {{px - half, py + halfV, 0, 0xFFFFFFFF, 0, 0}, {px + half, py + halfV, 0, 0xFFFFFFFF, 1, 0},
                               {px + half, py - halfV, 0, 0xFFFFFFFF, 1, 1}, {px - half, py + halfV, 0, 0xFFFFFFFF, 0, 0},
                               {px + half, py - halfV, 0, 0xFFFFFFFF, 1, 1}, {px - half, py - halfV, 0, 0xFFFFFFFF, 0, 1}};
  gfx::DrawState mark = normal;
  mark.colorOp = gfx::ColorOp::Texture;
  mark.alphaOp = gfx::AlphaOp::Texture;
  mark.alphaTest = true;
  mark.depthTest = true;
  mark.depthWrite = false;
  // The depth test never passes, so no colour is written; the depth-fail stencil op then writes 1
  // wherever the alpha test keeps a circle pixel.
  mark.depthFunc = gfx::Compare::Never;
  mark.stencil = true;
  mark.stencilFunc = gfx::Compare::Always;
  mark.stencilRef = 1;
  mark.stencilDepthFail = gfx::StencilOp::Replace;
  mark.stencilPass = gfx::StencilOp::Replace;
  gd->device().Draw(mark, circle->texture.get(), vp, gfx::Primitive::TriangleList, quad, 6);
  factory->ReleaseTexture(kRevealCircle);
  gfx::DrawState inside = normal;
  inside.stencil = true;
  inside.stencilRef = 0;
  inside.stencilFunc = gfx::Compare::NotEqual;
  // Where the stencil is 1 the reveal picture shows, and where it is 0 the normal one does; the
  // stencil is cleared afterwards for the next draw.
  DrawMesh(cur, cs, revealTexture_, inside, vp);
  gfx::DrawState outside = inside;
  outside.stencilFunc = gfx::Compare::Equal;
  DrawMesh(cur, cs, cs.texture, outside, vp);
  gd->Clear(gfx::kClearStencil, 0, 1.0f, 0);
}

// --- C_SolidEventLayer ---------------------------------------------------------

C_SolidEventLayer::C_SolidEventLayer(LayerHost& host, SolidSceneHost& scene, const SolidSettings& settings,
                                     const SolidSceneState& sceneState)
    : host_(host), scene_(scene), settings_(settings), sceneState_(sceneState) {}

C_SolidEventLayer::~C_SolidEventLayer() = default;

bool C_SolidEventLayer::Load(const std::string& modelName, const SolidPartList* parts, std::uint32_t time) {
  // The three sub-layers are created once, with pages 0, 1 and 2.
  while (subLayers_.size() < 3) {
    subLayers_.push_back(
        std::make_unique<C_SolidCharaLayer>(host_, scene_, settings_, sceneState_, static_cast<int>(subLayers_.size())));
  }
  float w = 0, h = 0;
  ScreenSize(host_, &w, &h);
  // Without a device, w is 1280 times ScreenScale, so the factor is 1280 x 0.00078125 = 1.
  const float factor = w / host_.ScreenScale() * 0.00078125f;
  bool read = false;
  for (int i = 0; i < 3; ++i) {
    C_SolidCharaLayer& sub = *subLayers_[i];
    const std::string name = i == 0 ? modelName : CompanionName(modelName, i);
    // The main model always loads, with the part list. The "_l1" and "_l2" companions load only
    // when they exist, and they share the main model's draw key. A missing companion fades out,
    // and a mesh already loaded there is marked for release once the fade ends.
    if (i == 0 || SolidFileExists(name)) {
      const bool ok = sub.Load(name, std::string(), 0, 0, i == 0 ? parts : nullptr);
      if (i == 0) read = ok;
      sub.mesh(Which::Current).ScaleRest(factor);
      sub.RewriteRigid();
      if (i > 0) sub.SetDrawKey(subLayers_[0]->drawKey);
      subShown[i] = true;
    } else {
      sub.FadeAlpha(0, time, Which::Current);
      if (sub.mesh(Which::Current).loaded()) sub.mesh(Which::Current).fadingOut = true;
    }
  }
  shown = true;
  return read;
}

int C_SolidEventLayer::FrameUpdate() {
  int busy = 0;
  for (auto& sub : subLayers_) {
    sub->FrameUpdate();
    busy += sub->busyMask();
  }
  return busy;
}

void C_SolidEventLayer::Draw() {
  if (!shown) return;
  for (std::size_t i = 0; i < subLayers_.size() && i < 3; ++i) {
    if (subShown[i]) subLayers_[i]->Draw();
  }
}

}  // namespace serenade::render
