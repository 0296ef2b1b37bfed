// ShieldZone: the component of a shield bubble's object. Weapons find
// IDamageable on the object they hit; on the bubble the zone passes every
// call on to the receiver of the shield it stands for (set through
// IShieldZoneLink before the bubble goes live), without the part name, so
// the shield takes hits on its bubble as hits on itself. A call that
// arrives while no target is set is dropped (the part name and the hit's
// source are still released).
//
// Weapon impacts find the struck object's IImpactReceiver: the zone answers
// it too, as the same receiver (ApplyDamage is ApplyDoseAt with the
// impact's point, normal and direction of travel, its side effects and the
// firing item in the hit record; continuous damage is AddDose). The shield
// binds its bubble's collision body to this object, so a shot that strikes
// the bubble reaches the shield here. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/impact_receiver.h"
#include "game/interfaces/ship_shield.h"

class ShieldZone final : public ComponentBase, public IDamageable, public IShieldZoneLink, public IImpactReceiver {
 public:
  static constexpr const char* kClassName = "ShieldZone";
  static constexpr uint32_t kClassKey = 0xA1F8C53Au;
  static constexpr uint32_t kPoolSize = 20;

  ShieldZone(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  // IShieldZoneLink.
  void SetTarget(IDamageable* receiver) override { target_ = receiver; }
  IDamageable* Target() const { return target_; }

  // IDamageable.
  void ToLocal(oVector4* position, oVector4* direction) const override;
  IDamageable* GetSubReceiver(const oVector4& position) override;
  void ApplyDoseAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                   const DamageInfo& dose, uint16_t partName, HitRecord& hit) override;
  void AddDose(const DamageInfo& dose, uint16_t partName) override;
  bool IsLocalPlayers() const override { return target_ != nullptr && target_->IsLocalPlayers(); }

  // IImpactReceiver (the same receiver under the impacts' names).
  void ToLocal(oVector4 position, oVector4 direction, oVector4* localPosition, oVector4* localDirection) const override;
  void ApplyDamage(oVector4 point, oVector4 normal, oVector4 direction, const DamageInfo& damage,
                   const DamageAmounts& effects, const oStringA& item, uint32_t part) override;
  void ApplyContinuousDamage(oVector4 point, oVector4 normal, oVector4 direction, const DamageInfo& damage,
                             const DamageAmounts& effects) override;

 private:
  IDamageable* target_ = nullptr;
};
