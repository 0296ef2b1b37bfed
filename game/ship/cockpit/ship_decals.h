// ShipDecalsComponent: makes a ship a target of the damage decal service.
// Its hits and trails are filed under the component; the transform
// provider answers the ship's location (identity without one). When the
// ship shuts down the decals filed under the provider go.
//
// One pass on GamePhaseHubE (key 0) while active. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/damage_decals.h"
#include "src/core/app/subscriber_hub.h"

class ShipDecalsComponent final : public ComponentBase, public IDecalTarget {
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
  void AddDecalFor(const void* key, const DecalHit& hit) override;
  void ClearDecals() override;
  uint32_t CreateTrail(const void* description) override;

  bool Update(float dt);

  IDecalTransformProvider* TransformProvider() { return &provider_; }
  const GameObjectHandle& Self() const { return self_; }

  UpdateSlot slot_;

 private:
  class Provider final : public IDecalTransformProvider {
   public:
    explicit Provider(const ShipDecalsComponent& owner) : owner_(owner) {}
    void GetTransform(oMatrix44* out) const override;
    const ComponentBase* GetOwnerComponent() const override { return &owner_; }

   private:
    const ShipDecalsComponent& owner_;
  };

  DamageDecals* Decals() const { return LookupInterface<DamageDecals>(); }

  Provider provider_{*this};
  GameObjectHandle self_;
  oMatrix44 stored_ = oMatrix44::Identity();
  bool subscribed_ = false;
};
