// SupercruiseProximityWarnings (key 0x2A9C5E71): the obstruction and
// proximity warnings of the local player's ship in supercruise. Once a
// frame, while the local player flies the ship, the swept tests of
// proximity_warnings.h run against the bodies of the ship's system (the
// path 12 s ahead; 0.1 s ahead with the bodies grown by 2 and 1 times the
// top speed) and the four flags "Warning_Obstruction",
// "Warning_CloseObstruction", "Warning_CloseProximity" and
// "Warning_DangerProximity" are set in the ship's named flags, where the
// cockpit's effects and sounds read them. On another pilot's ship the flags
// keep their last values. The data block is not read. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/supercruise.h"
#include "game/travel/supercruise/proximity_warnings.h"
#include "src/core/app/subscriber_hub.h"

class SupercruiseProximityWarnings final : public ComponentBase, public IProximityWarnings {
 public:
  static constexpr const char* kClassName = "SupercruiseProximityWarnings";
  static constexpr uint32_t kClassKey = 0x2A9C5E71u;
  static constexpr uint32_t kPoolElements = 8;

  SupercruiseProximityWarnings(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool Update(float dt);

  oVector3d GetObstructionPoint() const override { return state_.obstructionPoint; }
  int32_t GetObstructionState() const override { return state_.obstruction; }
  int32_t GetProximityState() const override { return state_.proximity; }
  const ProximityWarningState& State() const { return state_; }

 private:
  SubscriberSlot slot_;
  ProximityWarningState state_;
  bool* flags_[4] = {nullptr, nullptr, nullptr, nullptr};

  static const UpdatePass<SupercruiseProximityWarnings, &SupercruiseProximityWarnings::slot_, float,
                          &SupercruiseProximityWarnings::Update>
      kPass;
};
