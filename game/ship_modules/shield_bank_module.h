// ShieldBankModule: a shield cell bank. When triggered (or, in any control
// mode but 7, whenever it can) it spends one loaded cell to pour strength
// into the ship's shield: a spin-up, then a firing time during which the
// shield gains the bank's strength per second. It runs on the authority of
// the module object (its state and timer replicate), drives the shield's
// bank-charge sweep and tells its audio how the run goes. It answers the
// module interfaces hardpoints share, so fire groups and the HUD treat it
// as an activatable module with ammunition.
//
// The bank record (the item data's word 12): byte 0 the name of its script
// state machine, 4 the spin-up time, 8 the firing time, 12 the strength
// per second of firing. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_shield.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/weapon_control.h"
#include "src/core/app/subscriber_hub.h"

class ShieldBankModule final : public ComponentBase, public IMagazine, public IAmmoConsumer, public IModuleActivation {
 public:
  static constexpr const char* kClassName = "ShieldBankModule";
  static constexpr uint32_t kClassKey = 0x51CFAE80u;
  static constexpr uint32_t kPoolSize = 20;
  // The item data's pointer slot of the bank record.
  static constexpr uint32_t kBankRecordSlot = 48;
  static constexpr uint32_t kBankRecordBytes = 16;
  // The control mode in which the bank fires only on its trigger.
  static constexpr uint32_t kTriggerOnlyMode = 7;
  // The shield the bank feeds (the defence system's front selector).
  static constexpr int32_t kShieldSelector = 1;
  enum State : uint32_t { kInactive, kActive, kFailed, kSuccess, kCharging, kFiring };
  // The state's name; "Inactive" for a value outside the states.
  static const char* StateName(uint32_t state);

  ShieldBankModule(GameObject* owner, const void* data);
  ~ShieldBankModule() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;

  // IMagazine.
  int32_t RoundsLoaded() const override { return rounds_; }
  int32_t ClipSize() const override { return 1; }
  void Reload() override {}
  void SetStartLoaded(bool) override {}
  void SetRounds(int32_t rounds) override { rounds_ = rounds; }

  // IAmmoConsumer.
  ItemHandle GetAmmunition() const override { return ammunition_; }
  void SetAmmunition(const ItemHandle& item) override { ammunition_ = item; }
  bool UsesAmmunition() const override { return true; }
  bool IsAmmunitionKind() const override { return true; }
  bool IsAmmoCompatible(const ItemHandle&) const override { return true; }
  void ClearAmmunition() override { ammunition_ = ItemHandle(); }
  bool IsAmmunitionLoaded() const override { return !ammunition_.IsEmpty(); }
  bool HasAmmunitionChanged() const override { return !(ammunition_ == previousAmmunition_); }
  void AcknowledgeAmmunition() override { previousAmmunition_ = ammunition_; }
  void RememberAmmunition() override {}

  // IModuleActivation.
  bool DeploysBySelf() const override { return false; }
  void SetEnabledByte(bool) override {}
  bool GetEnabledByte() const override { return false; }
  void SetTrigger(bool on) override { trigger_ = on; }
  bool GetTrigger() const override { return trigger_; }
  bool GetFiring() const override { return state_ == kCharging || state_ == kFiring; }
  bool IsFiring() const override { return state_ == kFiring; }
  bool IsIdle() const override { return notOwned_; }
  void SetActivationByte(bool on) override { activationByte_ = on; }
  bool GetActivationByte() const override { return activationByte_; }
  int32_t GetDeployState() const override { return 3; }
  int32_t WeaponCategory() const override { return 11; }
  float WeaponRange() const override { return 0.0f; }

  // The frame's step on the authority (dt in seconds).
  bool Update(float dt);
  SubscriberSlot slot_;

  uint32_t GetState() const { return state_; }
  float Timer() const { return timer_; }
  // The state last shown to the bank's state machine, by name.
  const char* ShownStateName() const { return StateName(shownState_); }

 private:
  struct BankData {
    float spinUp = 0.0f;
    float firing = 0.0f;
    float strengthPerSecond = 0.0f;
  };
  bool ReadBankData(BankData* out) const;
  bool ModuleIsOn() const;
  // The emitter of the shield while its object is live (null otherwise).
  IShieldEmitter* LiveEmitter() const;
  bool ShieldIsUp() const;
  void Waiting(const BankData& data);
  // The checks of a running charge or firing: off or no shield end it.
  void RunningChecks();
  void ShowState();

  InterfaceRef<IDefenceSystem> defence_;
  InterfaceRef<IShipControl> control_;
  InterfaceRef<ISupercruise> supercruise_;
  InterfaceRef<IModulePowerState> powerState_;
  InterfaceRef<IModule> module_;
  InterfaceRef<IAmmoStore> store_;
  InterfaceRef<IShieldBankListener> listener_;

  bool activationByte_ = false;
  int32_t rounds_ = 1;
  ItemHandle ammunition_;
  ItemHandle previousAmmunition_;
  bool notOwned_ = true;
  bool trigger_ = false;
  uint32_t state_ = kInactive;
  float timer_ = 0.0f;
  float chargeTotal_ = 0.0f;
  float fireTotal_ = 0.0f;
  uint32_t shownState_ = kInactive;
  bool subscribed_ = false;
  // The values last gathered for the peers.
  uint32_t gatheredState_ = 0xFFFFFFFFu;
  float gatheredTimer_ = -1.0f;
  MessageDispatcher* dispatcher_ = nullptr;
};
