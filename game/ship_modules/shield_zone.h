// ShieldZone: the component of a shield bubble's object. Weapons find
// IDamageable on the object they hit; on the bubble the zone passes every
// call on to the receiver of the shield it stands for (set through
// IShieldZoneLink before the bubble goes live), without the part name, so
// the shield takes hits on its bubble as hits on itself. A call that
// arrives while no target is set is dropped (the part name and the hit's
// source are still released). Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/ship_shield.h"

class ShieldZone final : public ComponentBase, public IDamageable, public IShieldZoneLink {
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

 private:
  IDamageable* target_ = nullptr;
};
