// ModuleHealthComponent: the health of a ship module that can be damaged.
// It keeps the module's damage against its maximum health (the item's
// health block), takes doses through IDamageable (at once, or merged and
// applied in batches of at most one per 0.2 s), soaks them in its own
// damage region and applies them on the module's authority (ApplyDamage;
// other machines send the dose there, where a peer's dose passes the peer
// dose rule). The damage replicates and is published as the object's
// "Damage" parameter (damage / maximum). The health state follows the
// damage fraction: intact below 0.2, damaged below 2/3, badly damaged
// below 1, destroyed at 1 (once: the notice, the destruction effect on
// every machine, and the settings' replacement or removal of the module).
// Each change of the fraction over the maximum is a damage step; the
// module keeps the largest that goes above its ship record's damage step
// threshold (LargestStep), and starts again at 0 when it is destroyed.
//
// The settings record (component data): byte 8 the destroyed-effect names
// (arena offset of an array of text offsets), byte 12 their count, byte 16
// the replacement item's name, byte 20 the destroyed action (1: replace or
// remove the module), byte 21 the place-at-hit-layout flag, byte 22 the
// ship-destroyed flag (destroying this module destroys the ship).
//
// Bad input: a received damage that is not finite is ignored with a log
// line; an ApplyDamage call whose effects or vectors are not finite is
// refused. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/damage_region.h"
#include "game/interfaces/damage_report.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/module_hit_layout.h"
#include "game/interfaces/peer_dose.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/ship_modules/damage_effects.h"
#include "src/core/app/subscriber_hub.h"

// The five effect amounts of a dose as remote arguments (32 bits each);
// amounts that are not finite refuse the call.
template <>
struct RemoteArgument<DamageAmounts> {
  static constexpr uint32_t kMinimumBits = 32 * kDamageEffectCount;
  static void Write(oBitStream& s, const DamageAmounts& v);
  static bool Read(oBitStream& s, DamageAmounts& v);
};

// A vector of a module hit (three 32-bit floats); one that is not finite
// refuses the call.
struct ModuleHitVector {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};
template <>
struct RemoteArgument<ModuleHitVector> {
  static constexpr uint32_t kMinimumBits = 96;
  static void Write(oBitStream& s, const ModuleHitVector& v);
  static bool Read(oBitStream& s, ModuleHitVector& v);
};

class ModulePowerStateComponent;

class ModuleHealthComponent final : public ComponentBase, public IModuleHealth, public IDamageable, public ICorrodible {
 public:
  static constexpr const char* kClassName = "ModuleHealthComponent";
  static constexpr uint32_t kClassKey = 0x377D83E3u;
  static constexpr uint32_t kPoolSize = 128;
  static constexpr const char* kDamageParameter = "Damage";
  // The module object's state machine of its health, bound when the
  // object's machine host knows it.
  static constexpr const char* kHealthMachine = "ModuleHealth";
  // Added doses are applied at most once per this many seconds.
  static constexpr float kBatchSeconds = 0.2f;
  // A pending dose is applied once one of its amounts reaches this.
  static constexpr float kBatchThreshold = 0.001f;
  // The message channel of the destruction notice.
  static constexpr int32_t kNoticeKind = 1;

  ModuleHealthComponent(GameObject* owner, const void* data);
  ~ModuleHealthComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;
  void OnAuthorityGained() override;
  void OnAuthorityChecked() override;
  void OnAuthorityLost() override;

  // IModuleHealth.
  float GetRepairNeeded() const override { return damage_; }
  void Repair(float amount) override;
  void RepairFully() override;
  float GetHealth() const override;
  void SetHealth(float fraction) override;
  int32_t GetHealthState() const override { return healthState_; }
  GameObjectHandle KillerPilot() const override { return killerPilot_; }
  GameObjectHandle KillerShip() const override { return killerShip_; }
  void PlayDestroyedEffect() override;
  // The module malfunctions while its "Malfunctions" machine is not in
  // "Fine" (false without malfunctions).
  bool IsMalfunctioning() const override;
  // A use of the module (the drive: kind 2, amount 1) rolls its
  // malfunctions for those kinds with the amount as the factor; flags other
  // than 0 force the roll.
  void ReportActivation(int32_t kind, float amount, int32_t flags) override;

  // IDamageable: positions and directions in the ship's frame.
  void ToLocal(oVector4* position, oVector4* direction) const override;
  IDamageable* GetSubReceiver(const oVector4&) override { return this; }
  void ApplyDoseAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                   const DamageInfo& dose, uint16_t partName, HitRecord& hit) override;
  void AddDose(const DamageInfo& dose, uint16_t partName) override;
  bool IsLocalPlayers() const override;

  // ICorrodible: the module's corrosion level.
  float* CorrosionLevel() override { return &corrosion_; }

  // The ApplyDamage method's body on the authority.
  void TakeDamage(const oVector4& position, const oVector4& direction, const oVector4& opposite, const DamageInfo& dose,
                  const DamageAmounts& effects, uint32_t itemHash);
  // The PlayDestroyedEffect method's body (every machine).
  void RunDestroyedEffect();
  // The health state from the damage fraction; with notice, malfunction
  // rolls and the destruction.
  void EvaluateHealthState(bool notice);
  // Once a frame (dt in seconds).
  bool Update(float dt);
  SubscriberSlot slot_;

  // The largest change of the damage fraction (over the maximum) that
  // went above the ship record's damage step threshold; 0 again once the
  // module is destroyed.
  float LargestStep() const { return largestStep_; }
  float Damage() const { return damage_; }
  float MaxHealth() const { return maxHealth_; }
  float Corrosion() const { return corrosion_; }
  const DamageInfo& PendingDose() const { return pendingDose_; }
  DamageRegion& Region() { return region_; }
  const BoundInterface& HealthMachine() const { return healthMachine_; }
  const float* DamageParameter() const { return damageParameter_; }
  bool IsAuthority() const { return isAuthority_; }
  const oVector4& Placement() const { return placement_; }
  // The replicated damage, as the replication writes and reads it.
  float* SentDamageVariable() { return &sentDamage_; }
  const PeerDoseReceiver& PeerView() const { return peer_; }
  // The module's power state component, told of each change of the health
  // state (null: none); either side forgets the other as it goes.
  void WatchHealth(ModulePowerStateComponent* watcher);

 private:
  void SetHealthState(int32_t state);
  void SetDamage(float value);
  void ApplyItemData();
  void ReadSettings();
  void ApplyHit(const oVector4& position, const oVector4& direction, const oVector4& opposite, const DamageInfo& dose,
                const DamageAmounts& effects, uint32_t itemHash);
  void Destroyed();
  void NoteAuthority();
  const char* SettingsText(uint32_t offset) const;
  uint32_t SettingsWord(uint32_t byte) const;
  uint8_t SettingsByte(uint32_t byte) const;

  InterfaceRef<ISpaceShip> ship_;
  InterfaceRef<IDefenceSystem> defence_;
  InterfaceRef<IShipMessages> messages_;
  InterfaceRef<IModuleProvider> rack_;
  InterfaceRef<IModuleHitLayout> hitLayout_;
  InterfaceRef<IModule> module_;
  InterfaceRef<IModulePowerState> powerState_;
  InterfaceRef<IMalfunctions> malfunctions_;
  // The tally of damage per item (in the parents): told of each dose the
  // module takes without being destroyed by it.
  InterfaceRef<IDamageReportService> damageReport_;

  int32_t healthState_ = kIntact;
  ModulePowerStateComponent* watcher_ = nullptr;
  float damage_ = 0.0f;
  float sentDamage_ = 0.0f;
  // The damage last gathered for the peers (none yet: below 0).
  float gatheredDamage_ = -1.0f;
  MessageDispatcher* dispatcher_ = nullptr;
  float maxHealth_ = 1.0f;
  // The fraction last published, and the largest step kept.
  float publishedFraction_ = 0.0f;
  float largestStep_ = 0.0f;
  BoundInterface healthMachine_;
  float* damageParameter_ = nullptr;
  // What the frame pass reads, beside the region's window and capacity.
  float batchTimer_ = 0.0f;
  float corrosion_ = 0.0f;
  bool destroysShip_ = false;
  DamageRegion region_;
  DamageInfo pendingDose_;
  DamageAmounts pendingEffects_;
  oVector4 lastHit_[3] = {oVector4::Zero(), oVector4::Zero(), oVector4::Zero()};
  GameObjectHandle killerPilot_;
  GameObjectHandle killerShip_;
  oVector4 placement_ = oVector4::Zero();
  DamageEffectBinding effectBinding_;
  bool isAuthority_ = false;
  bool subscribed_ = false;
  bool registeredInLayout_ = false;
  // The settings.
  oArray<oStringA> destroyedEffects_;
  oStringA replacementItem_;
  bool replaceWhenDestroyed_ = false;
  bool placeAtHitLayout_ = false;
  // The health block's notice.
  oStringA messageKey_;
  bool announce_ = false;

  PeerDoseReceiver peer_;
  PeerDoseMethod<DamageAmounts, ModuleHitVector, ModuleHitVector, ModuleHitVector, uint32_t>* applyDamage_ = nullptr;
  TypedRemoteMethod<>* playDestroyedEffect_ = nullptr;
};

// ModuleHealthMirrorComponent: lets another object (a part of a module's
// model, a child object) stand for a module. Doses and repair queries go
// to the target module object once it is going live; its health state and
// "Damage" parameter are copied every frame. Without a target it answers
// a whole module (health 1, nothing to repair) and forwards nothing; its
// own repairs and health setter do nothing, its killers are empty.
//
// The settings record: byte 16 the place-at-hit-layout flag, byte 17 the
// target-is-parent flag. Game thread.
class ModuleHealthMirrorComponent final : public ComponentBase,
                                          public IModuleHealth,
                                          public IDamageable,
                                          public IModuleHealthMirror {
 public:
  static constexpr const char* kClassName = "ModuleHealthMirrorComponent";
  static constexpr uint32_t kClassKey = 0x1B158D85u;
  static constexpr uint32_t kPoolSize = 256;

  ModuleHealthMirrorComponent(GameObject* owner, const void* data);
  ~ModuleHealthMirrorComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IModuleHealth.
  float GetRepairNeeded() const override;
  void Repair(float) override {}
  void RepairFully() override {}
  float GetHealth() const override;
  void SetHealth(float) override {}
  int32_t GetHealthState() const override { return healthState_; }
  // The target's malfunction state and uses (none without a target).
  bool IsMalfunctioning() const override;
  void ReportActivation(int32_t kind, float amount, int32_t flags) override;

  // IDamageable.
  void ToLocal(oVector4* position, oVector4* direction) const override;
  IDamageable* GetSubReceiver(const oVector4& position) override;
  void ApplyDoseAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                   const DamageInfo& dose, uint16_t partName, HitRecord& hit) override;
  void AddDose(const DamageInfo& dose, uint16_t partName) override;
  bool IsLocalPlayers() const override;

  // IModuleHealthMirror.
  void SetTarget(const GameObjectHandle& target) override;
  bool HasTarget() const override { return target_.IsSet(); }

  // Once a frame: the target's health state and "Damage".
  bool Update(float dt);
  SubscriberSlot slot_;

  const BoundInterface& HealthMachine() const { return healthMachine_; }
  const float* DamageParameter() const { return damageParameter_; }

 private:
  // The target's interface once the target is going live; null otherwise.
  template <class I>
  I* Target() const {
    return target_.IsSet() ? target_.GetInterface<I>() : nullptr;
  }
  void BindTargetDamage();

  InterfaceRef<IModuleHitLayout> hitLayout_;
  GameObjectHandle target_;
  int32_t healthState_ = kIntact;
  BoundInterface healthMachine_;
  float* damageParameter_ = nullptr;
  const float* targetDamage_ = nullptr;
  bool subscribed_ = false;
  bool registeredInLayout_ = false;
};
