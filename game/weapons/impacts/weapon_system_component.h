// WeaponSystemComponent: the component every weapon, impact and weapon
// event of one game world shares. Placed on an ancestor (the world or
// location object), it serves every ship below it: it owns the fifteen
// impact hubs (WeaponSystemHubs, each offered under its own interface id),
// runs them from its frame callbacks, keeps the main view's position, binds
// the services impacts need and makes the impacts (IImpactFactory):
// projectile impacts, beam impacts (pulses and continuous beams) and
// mining beam impacts, each
// from its class's pool of 64 per block, with the visual driver subscribed
// so that it runs from the next frame on.
//
// Frame callbacks on the frame's phase hubs: b on A, c on B, d on C, e on D,
// f on E (the second start hook subscribes f, the start hook b and c, and d
// and e only with a physics world). The view-list callback (a) is run by
// the render side with its view entries (RunViewList).
//
// Bad input: a shot whose weapon item has no weapon record, or no
// projectile or beam record, makes no impact (logged once per item).
// Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "engine/objects/component_base.h"
#include "game/interfaces/munition_emitter.h"
#include "game/weapons/impacts/impact_description.h"
#include "game/weapons/impacts/weapon_system_hubs.h"
#include "src/core/app/subscriber_hub.h"

class IAudioService;
class IBeamRenderer;
class IProjectileRenderer;
class BeamImpact;
class ImpactObject;
class MiningAccumulator;
class ProjectileImpact;

inline constexpr const char* kWeaponSystemHubNames[WeaponSystemHubs::kHubCount] = {
    "WeaponSystemHub0",  "WeaponSystemHub1",         "WeaponShutdownRT",         "WeaponShutdownMT",
    "WeaponSystemHub4",  "WeaponActivationChangeRT", "WeaponActivationChangeMT", "WeaponSystemHub7",
    "WeaponSystemHub8",  "WeaponSystemHub9",         "WeaponSystemHub10",        "WeaponSystemHub11",
    "WeaponSystemHub12", "WeaponSystemHub13",        "WeaponSystemHub14"};
// The interface of hub N (its implementation pointer is the hub).
template <uint32_t N>
struct WeaponSystemHub {
  static constexpr const char* kInterfaceName = kWeaponSystemHubNames[N];
};

class WeaponSystemComponent final : public ComponentBase, public IImpactFactory {
 public:
  static constexpr const char* kClassName = "WeaponSystemComponent";
  static constexpr uint32_t kPoolSize = 20;
  static constexpr uint32_t kClassKey = 0xD29B2CD6u;

  WeaponSystemComponent(GameObject* owner, const void* data);
  ~WeaponSystemComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // The start hook (b, c, and d, e with a world) and the second (f).
  void OnActivated() override;
  void OnSecondaryOn() override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override { return hubs_.ReadinessPhase3(reporter); }
  bool ReadinessPhase4(ReadinessReporter& reporter) override { return hubs_.ReadinessPhase4(reporter); }

  // IImpactFactory.
  void CreateProjectileImpact(const ShotContext& context, const ShotRequest& shot) override;
  IBeamObject* CreateBeamImpact(const ShotContext& context, const ShotRequest& shot) override;

  // A mining beam (no caller in the game yet): the caller owns the
  // parameter record and the accumulator.
  ImpactObject* CreateMiningBeamImpact(const ShotContext& context, const ShotRequest& shot,
                                       const WeaponWords& miningParams, MiningAccumulator* accumulator, float duration,
                                       float dt);

  // The shot record with the weapon system's nine service words.
  ImpactDescription MakeImpactDescription(const ShotContext& context, const ShotRequest& shot) const;
  const ImpactServices& Services() const { return services_; }
  WeaponSystemHubs& Hubs() { return hubs_; }
  // Projectiles made per weapon item (their item data stays loaded).
  uint32_t ProjectileCount(const char* itemName) const;

  // Render-side services (set by the renderer when it starts).
  void SetRenderers(IProjectileRenderer* projectiles, IBeamRenderer* beams);
  // The renderer projectiles are made with (null for none).
  IProjectileRenderer* GetProjectileRenderer() const { return projectileRenderer_; }

  bool FrameStart(float dt);
  bool GameStep(float dt);
  bool ProbeQueue(float dt);
  bool ProbeResults(float dt);
  bool FrameEnd(float dt);

  UpdateSlot frameSlots_[5];

 private:
  void SubscribeFrame(uint32_t index);
  bool Refuse(const ItemHandle& item, const char* why);

  WeaponSystemHubs hubs_;
  ImpactServices services_;
  IAudioService* audio_ = nullptr;
  // The frame time of the running frame: a beam's first cast takes it.
  float frameTime_ = 1.0f / 60.0f;
  IProjectileRenderer* projectileRenderer_ = nullptr;
  std::map<std::string, std::pair<ItemHandle, uint32_t>> projectileItems_;
  std::map<std::string, bool> refused_;
};
