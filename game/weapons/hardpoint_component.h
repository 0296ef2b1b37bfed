// HardpointComponent: the component of a hardpoint module object that ties
// the hardpoint to its place on the ship and keeps its own state: trigger
// and firing latch, the blocking status bits, the ammunition item, the
// deploy state and target, the objects it damaged. Each frame its power
// update gates firing on the deploy state and the module's power (bit 2,
// too little energy for a shot, is set only while the trigger was not
// latched) and shows or hides the rig and mount; its deploy update hands
// over a changed ammunition item and works out the deploy target from the
// override, the forced deploy, the pilot's hardpoint switch, supercruise,
// the module's switch and a jump arrival or departure, and asks the aiming
// rig or mount to follow.
//
// Readiness phase 2 binds the mount: the slot's deployable mount when it
// has one (waiting while the mount is not ready), else the ship rig's node
// named by the slot ("!" names get the ship's item name in front), and
// hangs the own rig there. A hardpoint outside any rack slot binds nothing.
// Only the authority changes the trigger.
//
// The hardpoint is also the weapon's state for its malfunctions: the state
// is the deploy state (3 active), a malfunction's flags are blocking status
// bits (4: jammed, a bit nothing else uses, so a jammed weapon does not
// fire) and the damage factor is the damage scale its beams' hits are
// multiplied by (below 1 they draw reduced).
//
// It is the module's status as the cockpit's weapons displays read it: its
// HUD group and range are the weapon category and range, its deploy state
// the hardpoint's, active the pilot's activation byte; it is working when
// deployed and nothing blocks it, and it fires an unguided munition when
// its ammunition's munition record has guidance word 0. It is the
// module's trigger for the ship's fire groups too: triggerable with a
// fitted item, the group's trigger state becomes its trigger (membership
// of the current group changes nothing here). Its weapon is busy (the
// cockpit's "working") while it fires: latched and nothing blocks it.
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/aiming_rig.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/deed.h"
#include "game/interfaces/deployable_mount.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/module_heat.h"
#include "game/interfaces/module_readouts.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_module_list.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/weapon_audio_state.h"
#include "game/interfaces/weapon_control.h"
#include "src/core/app/subscriber_hub.h"

class IShipControl;
class IModuleProvider;
class ISupercruise;
class IFrameShiftDrive;
class ISpaceShip;

class HardpointComponent final : public ComponentBase,
                                 public IHardpoint,
                                 public IModuleActivation,
                                 public IAmmoConsumer,
                                 public IWeaponState,
                                 public IModuleStatus,
                                 public IFireGroupTrigger,
                                 public IWeaponFiring {
 public:
  static constexpr const char* kClassName = "HardpointComponent";
  static constexpr uint32_t kClassKey = 0x2511A9D4u;
  static constexpr uint32_t kPoolSize = 64;
  static constexpr const char* kAimingRigPrototype = "AimingRig";
  static constexpr const char* kMachineInput = "Hardpoint";
  static constexpr const char* kActiveEvent = "HardpointActive";
  static constexpr const char* kFoldedEvent = "HardpointFoldedAway";

  // The data names the default ammunition item (a text; empty or null:
  // none).
  HardpointComponent(GameObject* owner, const void* data);
  ~HardpointComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnAuthorityGained() override { hasAuthority_ = GetOwnerHandle().HasLocalAuthority(); }
  void OnAuthorityLost() override { hasAuthority_ = false; }
  // The ammunition item, the trigger byte and the status word, in this
  // order; a received ammunition item that differs from the one handled is
  // handled anew.
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;

  // The fitted item is known: authority, the default ammunition of the
  // item's weapon record when none is set.
  void BindItem();
  void PowerUpdate();
  void DeployUpdate(float dt);
  bool PowerFrameUpdate(float dt);
  bool DeployFrameUpdate(float dt);

  // IHardpoint.
  void SetSlotIndex(int32_t index) override { hardpointIndex_ = index; }
  int32_t GetSlotIndex() const override { return hardpointIndex_; }
  bool HasItem() const override;
  IWeaponControl* GetWeapon() const override { return weapon_.Get(); }
  IModule* GetModule() const override { return module_.Get(); }
  void AppendStatusText(oStringA* text) const override;
  bool IsEnabled() const override;
  bool IsLaunchEnabled() const override { return hasAuthority_; }
  uint32_t GetKindBits() const override;
  int32_t GetDeployState() const override { return deployState_; }
  void SetDeployState(int32_t state) override { deployState_ = state; }
  int32_t GetDeployTarget() const override { return deployTarget_; }
  void SetDeployTarget(int32_t state) override { deployTarget_ = state; }
  void SetForceDeploy(bool on) override { forceDeploy_ = on; }
  bool GetForceDeploy() const override { return forceDeploy_; }
  void SetDeployOverride(int32_t value) override {
    deployOverride_ = value != 0;
    deployOverrideSet_ = true;
  }
  void ClearDeployOverride() override { deployOverride_ = deployOverrideSet_ = false; }
  IKinematicRig* GetMountRig() const override;
  GameObjectHandle GetMountHandle() const override;
  void SetScale(float scale) override { scale_ = scale; }
  float GetScale() const override { return scale_; }
  void SetStatusFlags(uint32_t bits) override;
  void ClearStatusFlags(uint32_t bits) override;
  bool TestStatusFlags(uint32_t bits) const override { return (statusFlags_ & bits) != 0; }
  bool AnyStatusFlags() const override { return statusFlags_ != 0; }
  void SetFireRestrictionMode(int32_t mode) override { fireRestrictionMode_ = mode; }
  // The fitted weapon's firing definition as the cockpit reads it: its
  // record's "uses ammunition" word (no charge); null without an item.
  const HardpointFiringDefinition* GetFiringDefinition() const override;
  // Also raises HardpointDamageDealtDeed on the ship's deed sink.
  void RecordDamageDealt(const GameObjectHandle& object) override;
  bool HasDamagedNow() const override { return !damagedNow_.empty(); }
  const std::vector<GameObjectHandle>* GetDamagedNow() const override { return &damagedNow_; }
  void SwapDamageLists() override;

  // IModuleActivation.
  bool DeploysBySelf() const override;
  void SetEnabledByte(bool on) override { enabledByte_ = on; }
  bool GetEnabledByte() const override { return enabledByte_; }
  void SetTrigger(bool on) override;
  bool GetTrigger() const override { return trigger_; }
  bool GetFiring() const override { return firing_; }
  bool IsFiring() const override { return firing_ && statusFlags_ == 0; }
  bool IsIdle() const override { return HasItem() && !enabledByte_; }
  void SetActivationByte(bool on) override { activationByte_ = on; }
  bool GetActivationByte() const override { return activationByte_; }
  int32_t WeaponCategory() const override;
  float WeaponRange() const override;

  // IAmmoConsumer.
  ItemHandle GetAmmunition() const override { return ammunition_; }
  void SetAmmunition(const ItemHandle& item) override;
  bool UsesAmmunition() const override;
  bool IsAmmunitionKind() const override { return HasItem() && (GetKindBits() & 0xAFFu) != 0; }
  bool IsAmmoCompatible(const ItemHandle& item) const override;
  void ClearAmmunition() override;
  bool IsAmmunitionLoaded() const override { return !ammunition_.IsEmpty() && ammunition_.GetData() != nullptr; }
  bool HasAmmunitionChanged() const override { return (dirtyFlags_ & 1u) != 0; }
  void AcknowledgeAmmunition() override { dirtyFlags_ &= ~1u; }
  void RememberAmmunition() override { previousAmmunition_ = ammunition_; }

  // IWeaponState.
  int32_t GetState() const override { return deployState_; }
  void SetMalfunctionFlag(uint32_t flag) override { SetStatusFlags(flag); }
  void ClearMalfunctionFlag(uint32_t flag) override { ClearStatusFlags(flag); }
  bool TestMalfunctionFlag(uint32_t flag) const override { return TestStatusFlags(flag); }
  void SetDamageFactor(float factor) override { scale_ = factor; }
  float DamageFactor() const override { return scale_; }

  // IModuleStatus.
  bool IsWorking() const override { return deployState_ == kDeployActive && statusFlags_ == 0; }
  int32_t GetHudCategory() const override { return WeaponCategory(); }
  bool FiresUnguidedMunition() const override;
  bool IsActive() const override { return activationByte_; }
  float GetRange() const override { return WeaponRange(); }

  // IWeaponFiring.
  bool IsBusy() const override { return IsFiring(); }

  // IFireGroupTrigger.
  bool IsTriggerable() const override { return HasItem(); }
  void Fire(bool pressed) override { SetTrigger(pressed); }
  void SetInCurrentGroup(bool) override {}

  bool IsReady() const { return ready_; }
  uint32_t StatusFlags() const { return statusFlags_; }
  int32_t MountAttachment() const { return mountAttachment_; }
  IDeployableModuleMount* Mount() const { return mount_; }
  const GameObjectHandle& AimingRigObject() const { return aimingRigObject_; }
  bool HasAuthority() const { return hasAuthority_; }

  SubscriberSlot powerSlot_;
  SubscriberSlot deploySlot_;

 private:
  ItemHandle Item() const;
  void SpawnAimingRig(const char* rigItem);

  InterfaceRef<IModule> module_;
  InterfaceRef<IWeaponControl> weapon_;
  InterfaceRef<IPowerConsumer> consumer_;
  InterfaceRef<IModulePowerState> powerState_;
  InterfaceRef<IModuleHeat> heat_;
  InterfaceRef<IKinematicRig> rig_;
  InterfaceRef<IKinematicRigOverrides> overrides_;
  InterfaceRef<IKinematicRig> parentRig_;
  InterfaceRef<IShipModuleList> moduleList_;
  InterfaceRef<IShipControl> control_;
  InterfaceRef<IModuleProvider> provider_;
  InterfaceRef<ISupercruise> supercruise_;
  InterfaceRef<IFrameShiftDrive> drive_;
  InterfaceRef<ISpaceShip> ship_;
  InterfaceRef<IDeedSink> deeds_;

  // What GetFiringDefinition answers, read again at each call.
  mutable HardpointFiringData firingData_;
  mutable HardpointFiringDefinition firingDefinition_;

  IDeployableModuleMount* mount_ = nullptr;
  // The "AimingRig" child of a gimballed or turreted weapon.
  GameObjectHandle aimingRigObject_;
  IAimingRig* aimingRig_ = nullptr;
  // The owner state machine's "Hardpoint" input for the fitted item.
  BoundInterface machine_;
  int32_t mountAttachment_ = -1;
  bool ready_ = false;
  bool hasAuthority_ = false;
  int32_t fireRestrictionMode_ = 0;
  int32_t hardpointIndex_ = -1;
  int32_t deployState_ = kDeployFolded;
  int32_t deployTarget_ = kDeployFolded;
  ItemHandle ammunition_;
  ItemHandle previousAmmunition_;
  bool enabledByte_ = false;
  bool activationByte_ = false;
  bool trigger_ = false;
  bool firing_ = false;
  bool forceDeploy_ = false;
  bool deployOverride_ = false;
  bool deployOverrideSet_ = false;
  std::vector<GameObjectHandle> damagedNow_;
  std::vector<GameObjectHandle> damagedPending_;
  float scale_ = 1.0f;
  uint32_t statusFlags_ = 0;
  uint32_t dirtyFlags_ = 1;
  bool listed_ = false;
  bool subscribed_ = false;
};
