// PowerSourceComponent: a generator module's share of the ship's power. It
// shows the plant a source record (output from the item's output block,
// efficiency, enabled flag, fuel fraction; the plant writes back the load)
// while the module is live. In overdrive the output rises by the
// generator block's factor F, and a load above 1 / F (more than the
// generator gives without overdrive) damages the module itself by the
// block's damage per second, as an explosive dose.
//
// A factor that is not positive raises nothing and damages nothing. Game
// thread; the update runs in the frame-update hub.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_module.h"
#include "src/core/app/subscriber_hub.h"

class PowerSourceComponent final : public ComponentBase, public IPowerSource {
 public:
  static constexpr const char* kClassName = "PowerSourceComponent";
  static constexpr uint32_t kClassKey = 0xD872E0B6u;
  static constexpr uint32_t kPoolSize = 32;

  PowerSourceComponent(GameObject* owner, const void* data);
  ~PowerSourceComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  void Update(float dt);
  bool FrameUpdate(float dt);
  SubscriberSlot slot_;

  // IPowerSource.
  void SetEnabled(bool enabled) override { record_.enabled = enabled; }
  bool ToggleEnabled() override { return record_.enabled = !record_.enabled; }
  bool IsEnabled() const override { return record_.enabled; }
  void SetFuelFraction(float fraction) override;
  float Output() const override;
  void SetEfficiency(float efficiency) override;
  float Load() const override { return record_.enabled ? record_.load : 0.0f; }

  PowerSourceRecord& Record() { return record_; }

 private:
  bool Overdrive() const;

  InterfaceRef<IPowerPlant> plant_;
  InterfaceRef<IShipControl> control_;
  InterfaceRef<IDamageable> damage_;
  InterfaceRef<IModule> module_;
  PowerSourceRecord record_;
  float overdriveFactor_ = 1.0f;
  float overdriveDamage_ = 0.0f;
  bool added_ = false;
  bool subscribed_ = false;
};
