// WeaponVisualsRenderComponent ("WeaponVisualsRender"): the root object's
// weapon visuals render service. Its projectile renderer keeps the visuals
// of the weapons' projectiles on the projectile renderer of the pipeline's
// roster position 14 and hands every live one to the scene of each of the
// frame's views (once per scene, the view list hub; enabled scenes outside
// the far layer, as the trails), with the view's position as the scene's
// camera while it is filled (the scene's main camera when it is prepared
// and drawn). Its beam renderer keeps the visuals of the weapons' beams on the
// beam renderer of roster position 13, hands them to the same scenes, and
// advances that renderer once a frame.
//
// Both renderers are looked up again every frame: when the pipeline goes
// with the device or a rebuild, the visuals wait, kept, for the next one.
// The projectiles' and beams' lights come from the location lighting found
// above the component, the beams' particles from the location particles.
//
// Threads: the game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/effects/impact_beam_visuals.h"
#include "game/effects/impact_projectile_visuals.h"
#include "game/interfaces/weapon_visuals_render.h"
#include "game/weapons/impacts/weapon_system_hubs.h"
#include "src/core/app/subscriber_hub.h"

class BeamsRosterRenderer;
class ProjectilesRosterRenderer;

class WeaponVisualsRenderComponent final : public ComponentBase, public IWeaponVisualsRender, public IBeamRenderer {
 public:
  static constexpr const char* kClassName = "WeaponVisualsRender";
  static constexpr uint32_t kPoolElements = 1;
  static constexpr uint32_t kBeamPosition = 13;
  static constexpr uint32_t kProjectilePosition = 14;

  WeaponVisualsRenderComponent(GameObject* owner, const void* data);
  ~WeaponVisualsRenderComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;

  IBeamRenderer* GetBeamRenderer() override { return this; }
  IProjectileRenderer* GetProjectileRenderer() override { return &projectiles_; }
  // The beams of the bound pipeline (none without one).
  void Advance(float dt) override;
  void Start(ImpactBeamVisual& visual) override { beams_.Start(visual); }
  void Update(ImpactBeamVisual& visual) override { beams_.Update(visual); }
  void Stop(ImpactBeamVisual& visual) override { beams_.Stop(visual); }

  ImpactProjectileVisuals& Projectiles() { return projectiles_; }
  ImpactBeamVisuals& Beams() { return beams_; }
  // The frame: the pipeline's renderers bound.
  bool Frame(float dt);
  // The frame's views (a FrameViewList, or null).
  bool Views(const void* viewList);

 private:
  void Bind();
  void Leave();

  ImpactProjectileVisuals projectiles_;
  ImpactBeamVisuals beams_;
  ProjectilesRosterRenderer* boundProjectiles_ = nullptr;
  BeamsRosterRenderer* boundBeams_ = nullptr;
  SubscriberHub* hub_;
  SubscriberHub* viewHub_ = nullptr;
  SubscriberSlot slot_;
  SubscriberSlot viewSlot_;
  bool subscribed_ = false;

  static const UpdatePass<WeaponVisualsRenderComponent, &WeaponVisualsRenderComponent::slot_, float,
                          &WeaponVisualsRenderComponent::Frame>
      kPass;
  static const UpdatePass<WeaponVisualsRenderComponent, &WeaponVisualsRenderComponent::viewSlot_, const void*,
                          &WeaponVisualsRenderComponent::Views>
      kViewPass;
};
