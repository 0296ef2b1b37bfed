// MapSceneSwitch: the graphics manager's answer to the galaxy map
// (IMapScene). In map mode the main scenes carry FragmentScene::kGalaxyMap,
// so the flight scene's bodies and models are not submitted to the view the
// map draws into; the graphics manager applies the mode to its scenes every
// frame (`ApplyTo`) and leaves out the views that feed the main view from
// beside it (the far layer, the holographic displays, the schematic's
// elements) while the mode is on.
//
// The other operations: a float of the renderer's global effect by name; a
// render request of the main view into one of the pipeline's named targets
// (kept until the graphics manager carries it out after the next frame);
// whether a point is seen in the main view (in front of the eye along the
// direction and inside the main camera's view volume); and the value of the
// map's final pass, kept for the map's copy pass.
//
// Threads: the RunLoop thread. Bad input: a null name sets nothing and
// finds no target; a non-finite point is not visible.
#pragma once

#include <cstdint>

#include "engine/graphics/map_scene.h"
#include "src/core/maths/matrix.h"

class FragmentScene;
class GlobalShaderParams;
class NamedTargetMap;
class o3dTexture;
struct SharedCameraRecord;

class MapSceneSwitch final : public IMapScene {
 public:
  // A render request of the main view: the target and what the map gave.
  struct RenderRequest {
    o3dTexture* target = nullptr;
    float scale = 1.0f;
    uint32_t flags = 0;
    bool viewFlag = false;
  };

  // What the answers are made of (any may be null: that part then does
  // nothing, finds nothing or answers from the eye alone).
  void Bind(GlobalShaderParams* globals, NamedTargetMap* targets, const SharedCameraRecord* mainCamera) {
    globals_ = globals;
    targets_ = targets;
    camera_ = mainCamera;
    if (targets == nullptr) request_ = RenderRequest();
  }

  // --- IMapScene ---
  void SetEffectParameter(const char* name, float value) override;
  bool RenderMainViewInto(const char* target, float scale, uint32_t flags, bool viewFlag) override;
  void SetMapMode(bool on) override { mapMode_ = on; }
  bool IsVisibleFrom(const oVector4& eye, const oVector4& direction, const oVector4& point) const override;
  void SetFinalPassValue(float value) override { finalPassValue_ = value; }

  bool IsMapMode() const { return mapMode_; }
  float FinalPassValue() const { return finalPassValue_; }
  // The scene's map flag as the mode says (nothing for a null scene).
  void ApplyTo(FragmentScene* scene) const;
  // The request waiting to be carried out (target null when none); taking
  // it leaves none.
  const RenderRequest& PendingRequest() const { return request_; }
  RenderRequest TakeRequest();

 private:
  GlobalShaderParams* globals_ = nullptr;
  NamedTargetMap* targets_ = nullptr;
  const SharedCameraRecord* camera_ = nullptr;
  RenderRequest request_;
  bool mapMode_ = false;
  float finalPassValue_ = 1.0f;
};
