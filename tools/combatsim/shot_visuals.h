// CombatShotVisuals: the simulator's weapon visuals render service. The
// weapon system's projectiles keep their visuals on a projectile renderer
// of its own; each frame every live one is handed to one recorded scene,
// whose pass is prepared and drawn (all types in one stand-in material,
// no device), so a run shows how many shots were drawn and where.
#pragma once

#include <cstdint>
#include <vector>

#include "game/effects/impact_projectile_visuals.h"
#include "game/effects/projectile_renderer.h"
#include "game/interfaces/weapon_visuals_render.h"

class CombatShotVisuals final : public IWeaponVisualsRender, public IProjectileMaterials {
 public:
  static constexpr uint32_t kLayer = 6;

  CombatShotVisuals();
  ~CombatShotVisuals();

  IBeamRenderer* GetBeamRenderer() override { return nullptr; }
  IProjectileRenderer* GetProjectileRenderer() override { return &visuals_; }
  IProjectileMaterialSet* CreateLayerSet(const char* resourceName) override;

  // The frame's pass: last frame's list cleared, the live visuals handed
  // in, prepared and drawn.
  void Frame();
  size_t Live() const { return visuals_.LiveCount(); }
  // Projectile instances drawn in the last frame.
  uint32_t Drawn() const { return drawn_; }

 private:
  ProjectileRenderer renderer_;
  ProjectileScene scene_;
  ImpactProjectileVisuals visuals_;
  uint32_t drawn_ = 0;
};
