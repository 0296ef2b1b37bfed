// DriveModuleComponent (key 0x25269886): on a ship's drive module object.
// Each frame it hands the running-cost sink the module's running cost
// (rate x the drive's throttle x dt) and adds the heat of the distance
// travelled to the ship's defence system: source 0 per light-second in
// supercruise, per kilometre otherwise; source 2 per kilometre while the
// drive runs above full output (both calls every frame, also when 0). The
// flight controller asks it, through IDriveModule, to scale a flight
// characteristics block by the three factors that the item's performance
// curves give at the module's level.
//
// Data: heat per kilometre, heat per light-second in supercruise, heat per
// kilometre above full output (three f32; drive_module_rules.h).
//
// Initialise hands the module object to IDriveProperties; start adds the
// contribution part to the ship's registry and subscribes the update, stop
// takes both back. Game thread.
#pragma once

#include <array>
#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/drive_module.h"
#include "game/travel/shipcomponents/drive_module_rules.h"
#include "src/core/app/subscriber_hub.h"

class IModuleContributionRegistry;

class DriveModuleComponent final : public ComponentBase, public IDriveModule, public IModuleContribution {
 public:
  static constexpr const char* kClassName = "DriveModuleComponent";
  static constexpr uint32_t kClassKey = 0x25269886u;
  static constexpr uint32_t kPoolElements = 32;

  DriveModuleComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool Update(float dt);

  // IDriveModule.
  void ApplyPerformance(FlightCharacteristics* block) override;
  float GetSpeedPairFactor() const override { return speedPairFactor_; }
  float GetFirstTripleFactor() const override { return firstTripleFactor_; }
  float GetSecondTripleFactor() const override { return secondTripleFactor_; }
  float GetFurtherValue() const override;

  // IModuleContribution: value 1 and 2 x the drive's output level, 0,
  // value 1, value 2, 0.
  std::array<float, 6> GetContributionValues() const override;

  const DriveModuleData& Settings() const { return data_; }

 private:
  // The item's values; zero values when the module offers none.
  DriveModuleItemValues ItemValues() const;

  DriveModuleData data_;
  SubscriberSlot slot_;
  IModuleContributionRegistry* registry_ = nullptr;
  bool subscribed_ = false;
  float speedPairFactor_ = 1.0f;
  float firstTripleFactor_ = 1.0f;
  float secondTripleFactor_ = 1.0f;

  static const UpdatePass<DriveModuleComponent, &DriveModuleComponent::slot_, float, &DriveModuleComponent::Update>
      kPass;
};
