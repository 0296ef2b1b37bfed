/*
 * Runs the live projectile visuals through a projectile renderer once per frame and counts the
 * projectile instances drawn, leaving out muzzle draws.
 */
#include "tools/combatsim/shot_visuals.h"

namespace {

// One material for every type, in the projectiles' layer only.
class OneMaterial final : public IProjectileMaterialSet {
 public:
  const ProjectileMaterial* ForLayer(uint32_t layer) const override {
    return layer == CombatShotVisuals::kLayer ? &material_ : nullptr;
  }

 private:
  ProjectileMaterial material_;
};

}  // namespace

CombatShotVisuals::CombatShotVisuals() : renderer_(kLayer, this, nullptr), visuals_(&renderer_) {
  renderer_.CreateResources();
  scene_.layer = kLayer;
  renderer_.CreatePassData(&scene_);
}

CombatShotVisuals::~CombatShotVisuals() {
  // The visuals let go of the renderer before the pass data goes, the reverse of the constructor's
  // order.
  visuals_.SetRenderer(nullptr);
  renderer_.DestroyPassData(&scene_);
}

IProjectileMaterialSet* CombatShotVisuals::CreateLayerSet(const char*) { return new OneMaterial(); }

void CombatShotVisuals::Frame() {
  renderer_.ClearPassLists();
  renderer_.PrepareMaterials();
  visuals_.SubmitScene(&scene_);
  // Reset before the early return, so a frame with nothing prepared reports zero.
  drawn_ = 0;
  if (renderer_.PreparePass(&scene_) == 0) return;
  for (const ProjectileDraw& draw : renderer_.DrawPass(&scene_, kLayer)) {
    if (!draw.muzzle) drawn_ += draw.instances;
  }
}
