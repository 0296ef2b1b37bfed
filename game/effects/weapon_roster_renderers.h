// The render pipeline's places of the weapon visuals and trails: roster
// position 9 holds the trail fragment renderer, 13 the beam renderer and
// 14 the projectile renderer, each made by its factory when the pipeline is
// built and ready once its resources exist.
//
// The beam renderer's textures and the projectile renderer's materials come
// from the item data's resources, which the pipeline does not reach yet:
// until their owners hand a source over (SetTextures, SetMaterials), beams
// find no textures and projectiles no materials, and neither draws.
//
// Threads: the RunLoop thread (the roster's polls and the frame).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/graphics/renderer_roster.h"
#include "game/effects/beam_renderer.h"
#include "game/effects/projectile_renderer.h"
#include "game/effects/trail_fragment_renderer.h"

class TrailsRosterRenderer final : public RosterRenderer {
 public:
  static constexpr uint32_t kPosition = 9;
  // The trails' render layer.
  static constexpr uint32_t kLayer = 2;
  static RosterRenderer* Make(const RosterContext& context);

  uint32_t Status() const override { return 1; }
  uint32_t Initialise() override { return kGoOn; }
  TrailFragmentRenderer& Trails() { return trails_; }

 private:
  TrailFragmentRenderer trails_{kLayer};
};

class BeamsRosterRenderer final : public RosterRenderer {
 public:
  static constexpr uint32_t kPosition = 13;
  static constexpr uint32_t kLayer = 6;
  static RosterRenderer* Make(const RosterContext& context);

  uint32_t Status() const override { return ready_ ? 1 : 0; }
  uint32_t Initialise() override;
  BeamRenderer* Beams() { return beams_.get(); }
  void SetTextures(IBeamTextures* textures) { beams_->SetTextures(textures); }

 private:
  std::unique_ptr<BeamRenderer> beams_ = std::make_unique<BeamRenderer>(kLayer, nullptr);
  bool ready_ = false;
};

class ProjectilesRosterRenderer final : public RosterRenderer {
 public:
  static constexpr uint32_t kPosition = 14;
  static constexpr uint32_t kLayer = 6;
  // The resource the build hands over is kept referenced with the renderer.
  explicit ProjectilesRosterRenderer(const void* resource)
      : projectiles_(std::make_unique<ProjectileRenderer>(kLayer, nullptr, resource)) {}
  static RosterRenderer* Make(const RosterContext& context);

  uint32_t Status() const override { return projectiles_->IsReady() ? 1 : 0; }
  uint32_t Initialise() override { return projectiles_->CreateResources() == 1 ? kGoOn : kTryLater; }
  ProjectileRenderer* Projectiles() { return projectiles_.get(); }
  void SetMaterials(IProjectileMaterials* materials) { projectiles_->SetMaterials(materials); }

 private:
  std::unique_ptr<ProjectileRenderer> projectiles_;
};

namespace WeaponRoster {
// Registers the three factories (and with null removes them).
void Register(bool on);
}  // namespace WeaponRoster
