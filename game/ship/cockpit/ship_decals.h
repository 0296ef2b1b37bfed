// ShipDecalsComponent: makes a ship a carrier of the scene's damage decals
// (IDamageDecals). The component is the decals' owner: world hits are
// turned into the ship's space and filed as single decals of kind 0, trails
// are made for it, and its transform is the ship's location (identity
// without one). When the ship shuts down its decals go.
//
// One pass on GamePhaseHubE (key 0) while active. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/damage_decals.h"
#include "src/core/app/subscriber_hub.h"

class ShipDecalsComponent final : public ComponentBase, public IDecalTarget, public DamageDecalOwner {
 public:
  static constexpr const char* kClassName = "ShipDecalsComponent";
  static constexpr uint32_t kClassKey = 0xBBE99598u;
  static constexpr uint32_t kPoolElements = 20;

  ShipDecalsComponent(GameObject* owner, const void* data);
  ~ShipDecalsComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  // IDecalTarget.
  void AddDecal(const DecalHit& hit) override;
  void AddDecalFor(DamageDecalOwner* other, const DecalHit& hit) override;
  void ClearDecals() override;
  DecalTrailHandle* CreateTrail(int32_t* counter) override;

  // DamageDecalOwner.
  void GetDecalTransform(oMatrix44* out) const override;
  uint32_t DecalKind() const override { return 0; }

  bool Update(float dt);

  const GameObjectHandle& Self() const { return self_; }

  UpdateSlot slot_;

 private:
  IDamageDecals* Decals() const { return LookupInterface<IDamageDecals>(); }
  // The hit in the owner's space, filed on it.
  static void File(IDamageDecals* decals, DamageDecalOwner* owner, const DecalHit& hit);

  GameObjectHandle self_;
  oMatrix44 stored_ = oMatrix44::Identity();
  bool subscribed_ = false;
};
