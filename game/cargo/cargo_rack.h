// CargoRackComponent: the part of a cargo rack module object that attaches
// the rack to its ship's hold (readiness phase 2, once the hold's
// ICargoContainer resolves through the module's parents) and detaches it
// when deactivated; it answers ICargoRack with its item's capacity: the
// unsigned word the 37th word of the item's fitting record points at.
//
// Game thread. A module without an item, a fitting record too short or a
// capacity slot outside the resource arena gives 0.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/ship_module.h"

class CargoRackComponent final : public ComponentBase, public ICargoRack {
 public:
  static constexpr const char* kClassName = "CargoRackComponent";
  static constexpr uint32_t kCapacityWord = 36;

  CargoRackComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnDeactivated() override;

  uint32_t GetCapacity() const override;
  bool Attached() const { return attached_; }

 private:
  bool attached_ = false;
};

// The capacity a rack item holds (0 when it has none).
uint32_t RackCapacityOf(const ItemHandle& item);
