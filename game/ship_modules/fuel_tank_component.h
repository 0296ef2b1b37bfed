// FuelTankComponent: the component of a fuel tank module's object. It holds
// the tank's fuel as a level of the capacity its item gives, with two fuel
// properties blended by amount; level and properties are replicated. Once
// the ship's fuel manager is found in the parents the tank makes itself the
// manager's active tank; when the tank goes it hands its fuel back to the
// manager, which moves what fits into the tank that replaced it.
//
// A tank whose capacity is not positive keeps its level: nothing divides by
// it. A blend whose weights sum to no positive finite amount keeps the
// properties. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/fuel_tank.h"
#include "game/interfaces/ship_module.h"

class FuelTankComponent final : public ComponentBase, public IFuelTank {
 public:
  // The factory's name of the class and its key (DJB2 of the lower-cased
  // name).
  static constexpr const char* kClassName = "FuelTankModule";
  static constexpr uint32_t kClassKey = 0x30B1CAA5u;
  static constexpr uint32_t kPoolSize = 32;

  FuelTankComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnDeactivated() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  // IFuelTank.
  float GetFuel() const override;
  float GetCapacity() const override { return capacity_; }
  void ConsumeFuel(float amount) override;
  float GetFuelProperty1() const override { return property1_; }
  void SetFuelProperty1(float value) override { property1_ = value; }
  float GetFuelProperty2() const override { return property2_; }
  void SetFuelProperty2(float value) override { property2_ = value; }
  void SetLevel(float level, float rate) override;
  float GetLevel() const override { return level_; }
  void SetLevelRaw(float level) override { level_ = level; }
  void AddFuel(float amount, float property1, float property2) override;
  void AddFuelOfItem(const ItemHandle& item, float amount) override;
  void SetInfiniteFuel(bool on) override { infinite_ = on; }

  bool IsRegistered() const { return registered_; }
  const ItemHandle& Item() const { return item_; }

 private:
  void MarkForReplication();
  void RaiseUrgency(float amount);

  IItemDatabase* items_ = nullptr;
  InterfaceRef<IFuelManager> manager_;
  InterfaceRef<IModule> module_;
  ItemHandle item_;
  float capacity_ = 0.0f;
  bool registered_ = false;
  float level_ = 1.0f;
  float property1_ = 1.0f;
  float property2_ = 1.0f;
  bool infinite_ = false;
};
