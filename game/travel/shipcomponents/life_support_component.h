// LifeSupportComponent (key 0xA00A9535): on a ship's life-support module.
// Each frame, on the ship's authority, it decides whether the cockpit is
// breathable: not once the canopy has been breached, or the module has not
// worked, for at least a grace time each (unless the ship's surroundings
// are sealed). While not breathable the oxygen reserve runs down; while
// docked it is refilled ("$OxygenReplenished;" on channel 0 of the ship's
// message hub), and a breathable cockpit again is announced
// ("$AtmosphericRestore;" on channel 3). The time left goes to the ship's
// audio as "oxygen_time_left" and the atmosphere's loss to the audio
// conditions. When the reserve runs out while breached or without power,
// the ship is destroyed, credited to the damage sources of the cockpit (or
// of the module).
//
// Prototype data: {update order i32, power-loss grace f32, canopy-breach
// grace f32}. Item data of the module: the module record of its fitting
// record (byte 148) names a record whose first f32 is the oxygen capacity
// in seconds; without it (and without a saved time) the reserve counts as
// always full: it neither runs down nor runs out. A time set before initialising (a saved ship's)
// is kept. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/oxygen_supply.h"
#include "game/interfaces/ship_module.h"
#include "src/core/app/subscriber_hub.h"

struct LifeSupportData {
  int32_t updateOrder = 0;
  float powerLossGrace = 0.0f;
  float breachGrace = 0.0f;
};
static_assert(sizeof(LifeSupportData) == 12);

class LifeSupportComponent final : public ComponentBase, public ILifeSupport, public IOxygenSupply {
 public:
  static constexpr const char* kClassName = "LifeSupportComponent";
  static constexpr uint32_t kClassKey = 0xA00A9535u;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr const char* kCockpitModule = "ShipCockpit";
  static constexpr const char* kReplenished = "$OxygenReplenished;";
  static constexpr const char* kRestored = "$AtmosphericRestore;";
  static constexpr const char* kTimeLeftParameter = "oxygen_time_left";

  LifeSupportComponent(GameObject* owner, const void* data);
  ~LifeSupportComponent() override;

  // ILifeSupport.
  bool IsWorking() const override { return atmosphere_ == 1; }
  void SetAtmosphereState(int32_t state) override { atmosphere_ = state; }
  int32_t GetAtmosphereState() const override { return atmosphere_; }
  float GetOxygenTimeLeft() const override { return oxygen_; }
  void SetOxygenTimeLeft(float seconds) override;
  bool IsOxygenFull() const override;
  void RefillOxygen() override;
  // IOxygenSupply.
  int32_t GetState() const override { return atmosphere_; }
  float GetRemainingSeconds() const override { return oxygen_; }
  void SetRemainingSeconds(float seconds) override { SetOxygenTimeLeft(seconds); }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool Update(float dt);

  float PowerLossTime() const { return powerLossTime_; }
  float BreachTime() const { return breachTime_; }
  // The item's oxygen capacity; false without a capacity record.
  bool Capacity(float* seconds) const;

 private:
  bool CockpitBreached() const;
  void DestroyShip(bool breached, bool powerLost);

  LifeSupportData data_;
  GameObjectHandle cockpit_;
  GameObjectHandle cockpitSources_;
  float powerLossTime_ = 0.0f;
  float breachTime_ = 0.0f;
  int32_t atmosphere_ = 1;
  float oxygen_ = -1.0f;
  // The reserve has been set (from the item's capacity or a saved time).
  bool reserveSet_ = false;
  SubscriberSlot slot_;
  bool subscribed_ = false;
  static const UpdatePass<LifeSupportComponent, &LifeSupportComponent::slot_, float, &LifeSupportComponent::Update>
      kPass;
};
