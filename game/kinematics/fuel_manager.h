// FuelManager: the ship component that keeps the ship's fuel: a small
// reservoir of its own (the capacity is the third word of its definition),
// refilled from the ship's main fuel tank module, and the consumers that
// draw from it every frame. Fuel is counted as fuel quantity (the unit of
// capacities) and as available quantity, fuel quantity times the fuel
// factor of that fuel (a tank's first fuel property, the reservoir's own
// factor); consumers see and use available quantity.
//
// Every frame with a positive time step, unless the ship is docked or
// docking (IShipDocking::IsLanded) or the ship's handle has no local
// authority, the consumers are asked in order with what is left and their
// draws come out of the reservoir, which refills itself from the main tank
// each time it runs dry. Then the ship's fuel mass entry (IShipMass, kind
// kMassFuel) takes the main tank's fuel quantity. Unlimited fuel (the
// ship control's start flag at activation) answers the largest float and
// never drains.
//
// Tank values restored before a main tank is live wait and reach the next
// one given; a reservoir factor of 0 drains at rate 0; a drain that neither
// reservoir nor tank can meet stops, dropping the rest. The reservoir
// fraction is replicated. Game thread; the update runs in the frame-update
// hub.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/fuel_tanks.h"
#include "game/interfaces/ship_mass.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"

class IFuelTank;

class FuelManager final : public ComponentBase, public IFuelManager, public IFuelTanks {
 public:
  static constexpr const char* kClassName = "FuelManager";
  static constexpr uint32_t kClassKey = ClassKeyOf("FuelManager");
  static constexpr uint32_t kPoolElements = 32;
  // The largest finite float: unlimited fuel.
  static constexpr float kUnlimited = 3.4028235e38f;

  FuelManager(GameObject* owner, const void* data);
  ~FuelManager() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void GatherChangesAsAuthority() override;
  // Reads the reservoir capacity from the definition.
  void OnAttached() override;
  // Unlimited fuel decided, the update joined, the fuel mass entry made.
  void OnActivated() override;
  // The update left, the mass entry released.
  void OnDeactivated() override;
  // Ready once the main tank is going live or later.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  // The frame's drain (frame-update hub).
  void Update(float dt);

  // IFuelManager.
  void AddBurner(IFuelBurner* burner) override;
  void SetActiveTank(const GameObjectHandle& tank) override;
  void RemoveBurner(IFuelBurner* burner) override;
  void RemoveTank(const GameObjectHandle& tank, float quantity, float fuelFactor, float secondaryFactor) override;
  float FuelAmount() const override;
  float GetMainTankFraction() const override;
  float ActiveTankCapacity() const override;
  float GetReservoirFraction() const override { return reservoirFraction_; }
  float FixedFuelAmount() const override { return capacity_; }
  double GetDrainRate() const override { return drainRate_; }
  GameObjectHandle GetFuelTank() const override { return mainTank_; }
  void Refuel(const ItemHandle& fuel) override;
  void AddFuel(const ItemHandle& fuel, float quantity) override;
  void SetFuelLevel(float level, float rate) override;
  void GetState(float* tankFraction, float* tankCapacity, float* tankProperty1, float* tankProperty2,
                float* reservoirFraction, float* reservoirProperty) const override;
  void SetState(float tankFraction, float tankProperty1, float tankProperty2, float reservoirFraction,
                float reservoirProperty) override;
  float GetTotalFuel() const override;

  // IFuelTanks: the station stores' view of the same figures.
  float MainTankLevel() const override { return GetMainTankFraction(); }
  float MainTankCapacity() const override { return ActiveTankCapacity(); }
  float ReservoirLevel() const override { return GetReservoirFraction(); }
  float ReservoirCapacity() const override { return capacity_; }

  float ReservoirFactor() const { return reservoirFactor_; }
  bool IsUnlimited() const { return unlimited_; }
  const GameObjectHandle& PreviousMainTank() const { return previousTank_; }

 private:
  friend struct FuelManagerPasses;
  bool UpdateEntry(const float& dt) {
    Update(dt);
    return false;  // stays on the list
  }
  // The main tank while it is going live or later and offers IFuelTank.
  // The interface is kept until the tank is set or removed or its handle
  // names another object (or the same object made again).
  IFuelTank* LiveTank() const;
  // The main tank's object, live or not (null without one).
  IFuelTank* TankObject() const;
  void DrainReservoir(float quantity);
  void RefillReservoir();

  SubscriberSlot updateSlot_;
  bool subscribed_ = false;
  GameObjectHandle tank_;
  // The main tank's interface as bound to its object and incarnation.
  struct TankBinding {
    const void* object = nullptr;
    uint32_t incarnation = 0;
    IFuelTank* tank = nullptr;
  };
  mutable TankBinding bound_;
  GameObjectHandle mainTank_;
  GameObjectHandle previousTank_;
  std::vector<IFuelBurner*> consumers_;
  float capacity_ = 0.0f;
  float reservoirFraction_ = 1.0f;
  float reservoirFactor_ = -1.0f;
  bool unlimited_ = false;
  float pending_[3] = {-1.0f, -1.0f, -1.0f};
  double drainRate_ = 0.0;
  MassTicketRef fuelMass_;
};

namespace FuelManagerModule {
// The fuel manager's factory (its pool of kPoolElements) and its mirror.
void Register();
void Unregister();
}  // namespace FuelManagerModule
