// ModulePowerStateComponent: the switch, power priority and power state of
// a module that can be switched on and off. On the authority it works out
// the state once a frame: Destroyed when the module's health is destroyed,
// Off when switched off (or buttoned up, for modules whose power block
// says so), HeatShutdown while overheated, Unpowered while the plant sheds
// it, then Booting for the item's boot time (progress must pass 1) and On.
// Held stays until the switch is set again. The state, switch and boot
// progress replicate; other machines take the state as sent. The object's
// "ModuleIsOn" parameter follows the state on every machine.
//
// Bad input: a received state above 6 is ignored with a log line. The
// switch setters change nothing off the authority. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/module_heat.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_module.h"
#include "src/core/app/subscriber_hub.h"

class ModuleHealthComponent;
class ModuleHeatComponent;
class PowerConsumerComponent;

class ModulePowerStateComponent final : public ComponentBase, public IModulePowerState, public IModulePriority {
 public:
  static constexpr const char* kClassName = "ModulePowerStateComponent";
  static constexpr uint32_t kClassKey = 0x5CB743ECu;
  static constexpr uint32_t kPoolSize = 256;
  static constexpr const char* kIsOnParameter = "ModuleIsOn";

  ModulePowerStateComponent(GameObject* owner, const void* data);
  ~ModulePowerStateComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  // The item-data hook: a copy takes the state it was sent.
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;
  void OnAuthorityGained() override { isAuthority_ = true; }
  void OnAuthorityChecked() override;
  void OnAuthorityLost() override { isAuthority_ = false; }

  // One frame (dt in seconds).
  void Update(float dt);
  bool FrameUpdate(float dt);
  SubscriberSlot slot_;
  void SetAuthority(bool authority) { isAuthority_ = authority; }

  // IModulePowerState.
  int32_t State() const override { return state_; }
  void SetSwitch(bool on) override;
  bool ToggleSwitch() override;
  void Hold() override;
  bool IsSwitchedOn() const override { return switchedOn_; }

  // IModulePriority.
  uint32_t GetPriority() const override { return priority_; }
  void SetPriority(uint32_t value) override {
    priority_ = value;
    prioritySet_ = true;
  }
  bool IsPrioritySet() const override { return prioritySet_; }

  float BootProgress() const { return bootProgress_; }
  // The replicated state byte, as the replication writes it.
  uint8_t* SentStateVariable() { return &sentState_; }
  const bool* IsOnParameter() const { return isOnParameter_; }

  // The module's own health and heat components tell each change of the
  // health state and the overheated flag as it happens, so that the pass
  // reads them here; each forgets the other as it goes.
  void TellHealthState(int32_t state) { seenDestroyed_ = state == IModuleHealth::kDestroyed; }
  void TellOverheated(bool overheated) { seenOverheated_ = overheated; }
  void ForgetHealth(const ModuleHealthComponent* health);
  void ForgetHeat(const ModuleHeatComponent* heat);

 private:
  void LeaveHeld();
  float BootTime() const;
  void MarkForReplication();
  bool HealthDestroyed() const;
  bool Overheated() const;
  void BindImplementations();
  void Unwatch();
  bool OffWhenButtonedUp(IPowerConsumer* power) const;
  // Fed by the plant and not scaled down to nothing.
  bool Powered(IPowerConsumer* power) const;

  // What the pass reads each frame, kept together.
  int32_t state_ = kOff;
  uint32_t priority_ = 0;
  bool switchedOn_ = true;
  bool isAuthority_ = false;
  bool healthBound_ = false;
  bool heatBound_ = false;
  bool powerBound_ = false;
  // The health state and overheated flag as the module's own components
  // told them (read while those are watched).
  bool seenDestroyed_ = false;
  bool seenOverheated_ = false;
  float bootProgress_ = 0.0f;
  bool* isOnParameter_ = nullptr;
  // The module's own health, heat and consumer components as bound, read
  // by the pass without a virtual call while the references still name
  // them (null for other implementations).
  PowerConsumerComponent* powerImpl_ = nullptr;
  const IPowerConsumer* powerSeen_ = nullptr;
  ModuleHealthComponent* healthImpl_ = nullptr;
  const IModuleHealth* healthSeen_ = nullptr;
  ModuleHeatComponent* heatImpl_ = nullptr;
  const IModuleHeat* heatSeen_ = nullptr;

  InterfaceRef<IShipControl> control_;
  InterfaceRef<IModule> module_;
  InterfaceRef<IModuleHeat> heat_;
  InterfaceRef<IPowerConsumer> power_;
  InterfaceRef<IModuleHealth> health_;
  uint8_t sentState_ = kOff;
  MessageDispatcher* dispatcher_ = nullptr;
  bool prioritySet_ = false;
  bool subscribed_ = false;
};
