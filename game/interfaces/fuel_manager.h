// IFuelManager: the ship's fuel manager as modules reach it (the loadout
// rules read its tank figures; fuel tanks make themselves its active tank
// and hand their fuel back when they go). Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"

// A module that burns fuel for the power it produces: the ship's fuel
// manager asks each registered burner once a frame, with the fuel still
// available, and takes what the burner answers.
class IFuelBurner {
 public:
  virtual float Burn(float dt, float available) = 0;

 protected:
  ~IFuelBurner() = default;
};

class IFuelManager {
 public:
  static constexpr const char* kInterfaceName = "IFuelManager";

  // The fuel the ship holds.
  virtual float FuelAmount() const = 0;
  // The new tank becomes active; the previous one is kept.
  virtual void SetActiveTank(const GameObjectHandle& tank) = 0;
  // A tank goes: when it is the one the active tank replaced, what fits of
  // its fuel moves into the active tank.
  virtual void RemoveTank(const GameObjectHandle& tank, float amount, float property1, float property2) = 0;
  virtual float ActiveTankCapacity() const = 0;
  // The fixed fuel amount of the manager's definition.
  virtual float FixedFuelAmount() const = 0;
  virtual void AddBurner(IFuelBurner* burner) { (void)burner; }
  virtual void RemoveBurner(IFuelBurner* burner) { (void)burner; }
  // The active tank's object (empty while there is none).
  virtual GameObjectHandle GetFuelTank() const { return GameObjectHandle(); }

  // The active tank's fill fraction (0 without a live tank), the manager's
  // own reservoir fraction, and the fuel drained a second in the last
  // drained frame.
  virtual float GetMainTankFraction() const { return 0.0f; }
  virtual float GetReservoirFraction() const { return 0.0f; }
  virtual double GetDrainRate() const { return 0.0; }
  // Fills reservoir and tank with the fuel item, each blending its fuel
  // properties with the new fuel by the share that was empty.
  virtual void Refuel(const ItemHandle& fuel) { (void)fuel; }
  // Adds a quantity of the fuel item: the reservoir first, the tank with
  // the rest; what fits in neither is dropped.
  virtual void AddFuel(const ItemHandle& fuel, float quantity) {
    (void)fuel;
    (void)quantity;
  }
  // Sets the active tank's fill fraction (0 to 1) with the tank's change
  // rate for its replication; nothing without a live tank.
  virtual void SetFuelLevel(float level, float rate) {
    (void)level;
    (void)rate;
  }
  // The tank's fill fraction, capacity and two fuel properties (written
  // only while a tank is live), the reservoir fraction and its fuel
  // property; each output may be null.
  virtual void GetState(float* tankFraction, float* tankCapacity, float* tankProperty1, float* tankProperty2,
                        float* reservoirFraction, float* reservoirProperty) const {
    (void)tankFraction;
    (void)tankCapacity;
    (void)tankProperty1;
    (void)tankProperty2;
    (void)reservoirFraction;
    (void)reservoirProperty;
  }
  // Restores the state: the tank values go to a live tank or wait for the
  // next one (SetActiveTank); the reservoir takes its two at once.
  virtual void SetState(float tankFraction, float tankProperty1, float tankProperty2, float reservoirFraction,
                        float reservoirProperty) {
    (void)tankFraction;
    (void)tankProperty1;
    (void)tankProperty2;
    (void)reservoirFraction;
    (void)reservoirProperty;
  }
  // Fuel quantity in tank and reservoir together.
  virtual float GetTotalFuel() const { return 0.0f; }

 protected:
  ~IFuelManager() = default;
};
