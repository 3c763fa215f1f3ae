#pragma once
// Solid characters: a character layer whose pictures are textured meshes
// with soft vertices. Dragging across a character, a script shake or the
// automatic shake pushes the weighted vertices, which spring back at their
// return rates. A click on the character sets the T_CLICK_EVENT_* flags and
// runs its click handler. Event pictures use a holder of up to three such
// layers drawn together.
//
// Model space: the longer side of the picture spans -1 to 1, x right, y up;
// the world matrix turns it into pixels of the 3D projection. Positions of
// the layer stay in screen units with y downwards, as for every layer.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "layers/layer.h"
#include "solid/solid_mesh.h"

namespace serenade::render {

class C_SolidCharaLayer;

// The start-up settings that apply (globalData.lua and scriptSettings.lua).
struct SolidSettings {
  bool useSolid = false;                 // g_Lua_UseSolid
  bool initUseClickMap = false;          // g_Lua_SolidCharaInitUseClickMap
  bool resetChangeFile = true;           // g_Lua_SolidCharaResetChangeFile
  unsigned windowSequenceBase = 100;     // g_Lua_WindowSequenceBase_SolidChara
};

// What a solid character needs from its scene besides the layer host.
class SolidSceneHost {
 public:
  virtual ~SolidSceneHost() = default;
  // The user setting S_IsShake.
  virtual bool ShakeEnabled() const = 0;
  virtual bool CtrlHeld() const = 0;
  // The scene's click lock.
  virtual bool ClickLocked() const = 0;
  // A window is being dragged in the scene (a button drag).
  virtual bool WindowDragged() const = 0;
  // The page of the dragged window and the container number it recorded
  // (-1 when none).
  virtual int DraggedWindowPage() const { return -1; }
  virtual int DraggedWindowContainer() const { return -1; }
  // Marks the drop of a dragged window on a character and hands the
  // character number to the executor.
  virtual void MarkDrop(int characterNumber) = 0;
  // Calls a global script function without arguments (the drag effect).
  virtual void CallScriptFunction(const char* name) = 0;
  virtual void SetTemporaryFlag(std::string_view name, double value) = 0;
  // Runs a click-hook text as an event command line.
  virtual void RunClickHook(std::string_view text) = 0;
  virtual void ShowHandCursor() = 0;
  // Joins the scene's open-window list, kept sorted by draw-order key / 10
  // (a layer already in it stays there once: every load asks again).
  virtual void JoinDrawList(C_BaseCharaLayer* layer) = 0;
  // The scene's call operation (a click's script).
  virtual void CallScene(std::string_view file, std::string_view label) = 0;
  // The pointer's position from the screen centre (for the reveal circle).
  virtual float PointerX() const { return 0; }
  virtual float PointerY() const { return 0; }
};

// The scene's switches the characters read.
struct SolidSceneState {
  bool characterClickable = true;  // ScSetSoildClickableFlag
  bool revealOn = false;           // the reveal circle around the pointer
  float revealSize = 1.0f;
};

// The part list of a composed picture: names and positions (image pixels).
struct SolidPartList {
  std::vector<std::string> names;
  std::vector<std::pair<int, int>> positions;
};

class C_SolidCharaLayer : public C_BaseCharaLayer {
 public:
  C_SolidCharaLayer(LayerHost& host, SolidSceneHost& scene, const SolidSettings& settings,
                    const SolidSceneState& sceneState, int page);
  ~C_SolidCharaLayer() override;

  // The character loader. `difference` is a difference part (a name with
  // ".", or the last character of the picture's base name to replace);
  // `parts` a part list; `which` the picture to load. True when the model
  // was read (a missing or refused model still gets a flat quad).
  bool Load(const std::string& modelName, const std::string& difference, int partX, int partY,
            const SolidPartList* parts, Which which = Which::Current);

  void FrameUpdate() override;
  void Draw() override;
  int PointerInput(const PointerState& pointer) override { return PointerInput(pointer, false); }
  // `forced` starts a drag even off the character.
  int PointerInput(const PointerState& pointer, bool forced);
  // The hit test at a pointer position from the screen centre: -1 off the
  // character, 0 on it without a region, else the click-mask region (1
  // on any opaque pixel when the picture has no mask).
  int HitTest(float x, float y);

  // Swaps pictures and meshes; the automatic shake carries over.
  void SwapPicturesAndMeshes();
  // The other picture shows with alpha and has a mesh.
  bool CrossFadingMesh() const;
  // Rewrites both meshes at their rest positions.
  void RewriteRigid();
  void ReleaseReveal();
  void ReleaseDeviceBuffers();
  void RecreateDeviceBuffers();
  // Fades the current picture out and marks its mesh to go at alpha 0.
  void Delete(std::uint32_t time);

  SolidMesh& mesh(Which which) { return meshes_[which == Which::Current ? current_ : current_ ^ 1]; }
  const SolidMesh& mesh(Which which) const { return meshes_[which == Which::Current ? current_ : current_ ^ 1]; }

  int characterNumber() const { return characterNumber_; }
  void SetCharacterNumber(int number) { characterNumber_ = number; }
  bool fromCharacterName() const { return fromCharaName_; }
  bool modelFound() const { return modelFound_; }
  const std::string& modelName() const { return modelName_; }
  const std::string& composedKey() const { return composedKey_; }
  float dragDistance() const { return dragDistance_; }
  bool revealReady() const { return revealReady_; }
  bool grabKnown() const { return grabU_ >= 0 && grabU_ <= 1; }

  int layerPage = 0;
  std::string clickHookText;
  // A dragged window dropped here is handed over (characters named after a
  // character number accept drops).
  bool dropFlag = false;

 private:
  void ReadModel(const std::string& modelName, SolidModel* model, bool* read);
  void LoadPictureFor(const std::string& pictureName, const std::string& difference, int partX, int partY,
                      const SolidPartList* parts, Which which);
  void PrepareReveal(const std::string& pictureName);
  void ReleaseMeshAndPicture(Which which);
  void UpdatePicture(Which which, float dragForceX, float dragForceY);
  void ComputeWorld(Which which);
  void DrawMesh(SolidMesh& m, const PictureState& s, const platform::gfx::Texture* texture,
                const platform::gfx::DrawState& state, const Matrix& viewProjection);
  void Click(int region);
  void SnapshotAlpha(Which which);

  SolidSceneHost& scene_;
  const SolidSettings& settings_;
  const SolidSceneState& sceneState_;
  SolidMesh meshes_[2];
  // Alpha of each picture's texture (level 0), for the hit test.
  struct AlphaMap {
    int width = 0, height = 0;
    std::vector<std::uint8_t> alpha;
  } alpha_[2];
  std::string composedKey_;
  int characterNumber_ = 255;
  bool fromCharaName_ = false;
  int pressRegion_ = -1;
  std::string revealName_;
  const platform::gfx::Texture* revealTexture_ = nullptr;
  bool revealReady_ = false;
  bool modelFound_ = true;
  std::string modelName_;
  std::string differenceText_;
  float dragDistance_ = 0;
  float leftGrabX_ = 0, leftGrabY_ = 0, rightGrabX_ = 0, rightGrabY_ = 0;
  bool leftDragging_ = false, rightDragging_ = false, leftHeld_ = false;
  bool leftReleased_ = false;
  float pointerX_ = 0, pointerY_ = 0, prevPointerX_ = 0, prevPointerY_ = 0;
  bool pointerKnown_ = false;
  float grabU_ = -1, grabV_ = -1;
};

// The event picture: up to three solid layers drawn together.
class C_SolidEventLayer {
 public:
  C_SolidEventLayer(LayerHost& host, SolidSceneHost& scene, const SolidSettings& settings,
                    const SolidSceneState& sceneState);
  ~C_SolidEventLayer();

  void ClearSubLayers() { subLayers_.clear(); }
  // The event loader: the model and its companions "<name>_l1.<ext>" and
  // "<name>_l2.<ext>" when they exist; a missing companion fades out.
  bool Load(const std::string& modelName, const SolidPartList* parts, std::uint32_t time);
  int FrameUpdate();
  int FrameUpdateWithoutPointer() { return FrameUpdate(); }
  void Draw();

  bool shown = false;
  bool subShown[3] = {false, false, false};
  std::vector<std::unique_ptr<C_SolidCharaLayer>>& subLayers() { return subLayers_; }

 private:
  LayerHost& host_;
  SolidSceneHost& scene_;
  const SolidSettings& settings_;
  const SolidSceneState& sceneState_;
  std::vector<std::unique_ptr<C_SolidCharaLayer>> subLayers_;
};

// "st<digits>_" in a model name: the character number, else 255.
int CharacterNumberFromName(std::string_view modelName, bool* fromName);
// "a/b.ext" -> "a/b_l1.ext" (companion 1 or 2 of an event model).
std::string CompanionName(std::string_view modelName, int index);
// Whether a name is an archive entry or an openable loose file.
bool SolidFileExists(std::string_view name);

}  // namespace serenade::render
