// PowerConsumerComponent: connects a module that draws power to the ship's
// power plant. It reads the module's power block (base draw, default
// priority, channel name, boot time, the buttoned-up flag), registers the
// module with the plant in priority order while it is live, draws its
// base draw while the module's power state is active, and takes energy
// from its distributor channel. A priority the pilot set is kept when the
// item data is applied again.
//
// A channel name the plant does not know gives channel -1: such a module
// has no channel, and its energy requests and charge queries answer
// false. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_module.h"

class PowerConsumerComponent final : public ComponentBase, public IPowerConsumer {
 public:
  static constexpr const char* kClassName = "PowerConsumerComponent";
  static constexpr uint32_t kClassKey = 0x23CF4AE1u;
  static constexpr uint32_t kPoolSize = 128;

  PowerConsumerComponent(GameObject* owner, const void* data);
  ~PowerConsumerComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  // Reads the power block again and re-sorts the module in the plant.
  void ApplyItemData();

  // IPowerConsumer.
  float Draw() const override {
    const IModulePowerState* state = state_.Get();
    return state != nullptr && state->IsActive() ? baseDraw_ : 0.0f;
  }
  float BaseDraw() const override { return baseDraw_; }
  PowerConsumerLink& Link() override { return link_; }
  float PowerFactor() const override { return powerFactor_; }
  bool OffWhenButtonedUp() const override { return offWhenButtonedUp_; }
  bool ConsumeEnergy(float amount) override;
  bool HasCharge(float amount) const override;
  bool HasShownCharge(float amount) const override;

  int32_t Channel() const { return channel_; }
  void SetPowerFactor(float factor) { powerFactor_ = factor; }

 private:
  IPowerDistributor* Distributor() const;
  void FindChannel();

  // What the plant's and the power state's passes read each frame, kept
  // together.
  InterfaceRef<IModulePowerState> state_;
  float baseDraw_ = 0.0f;
  float powerFactor_ = 1.0f;
  bool offWhenButtonedUp_ = false;
  PowerConsumerLink link_;

  InterfaceRef<IPowerPlant> plant_;
  InterfaceRef<IModule> module_;
  InterfaceRef<IModulePriority> priority_;
  GameObjectHandle moduleHandle_;
  oStringA channelName_;
  int32_t channel_ = -1;
};
