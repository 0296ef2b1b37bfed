// DefenceSystem: the ship component that owns a ship's hull integrity and
// is the meeting point of everything that damages or protects the ship.
//
// Hits arrive through IDamageable (the ship's damage receiver; a weapon's
// impacts reach it through IImpactReceiver, which ShipImpactReceiver below
// answers for it): a hit that a shield on its side can take goes to that
// shield, every other one goes to the ship's authority as the remote call
// ApplyHit, where the hull damage model applies it through the armour, the
// hull damage region, the modules and the cockpit, wears the hull and
// destroys the ship once its hit points are gone. Small continuous hits
// are gathered (AddDose) and sent at most once per 0.2 s, once one of their
// amounts reaches 0.001.
//
// The armour in force is the record of the armour module on top of the
// armour stack (29 floats behind the pointer at byte 60 of the module's
// item data); without one the empty-stack record below is used. Shields
// and generators register and are paired (one generator for all shields,
// or one each when the counts are equal, else none); a hit picks the
// shield of its side by the module names of the settings.
//
// Settings (the component's record): order key of pass 1 (i32 at 8), the
// impact and shield impact windows (12, 16), the kill-credit window (20),
// wear scale and capacity (24, 28), wear damage factor (32), wear per unit
// of hull damage (36), the cockpit damage threshold, chance and scale (40,
// 44, 48), and the names of the front and rear shields (text pointers at
// 52, 56). A shorter record keeps the zero defaults (reported once).
//
// Game thread: the update pass (GamePhaseHubA), the interface operations
// and the remote call handler. A peer's ApplyHit with a non-finite or
// negative amount, or a non-finite vector, is refused and logged once per
// ship; non-finite side-effect floats read 0.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_param_set.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/damage_info.h"
#include "game/interfaces/damage_region.h"
#include "game/interfaces/damage_report.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/handle_argument.h"
#include "game/interfaces/impact_receiver.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/peer_dose.h"
#include "game/interfaces/scene_effects.h"
#include "game/interfaces/supercruise_services.h"
#include "game/ship/cockpit/hull_wear.h"
#include "game/ship_modules/damage_effects.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/symbol.h"

class IShieldGenerator;
class NetObjectRecord;
class IShieldZones;
class IDamageRegions;

// A hit that a shield zone takes: handed to the ship's zone service as a
// hit on the zone of its id.
class ShieldZoneHit final : public IDamageable {
 public:
  void Aim(IShieldZones* zones, uint8_t id, const IDamageable* ship) {
    zones_ = zones;
    id_ = id;
    ship_ = ship;
  }
  uint8_t Id() const { return id_; }

  void ToLocal(oVector4* position, oVector4* direction) const override;
  IDamageable* GetSubReceiver(const oVector4&) override { return nullptr; }
  void ApplyDoseAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                   const DamageInfo& dose, uint16_t partName, HitRecord& hit) override;
  void AddDose(const DamageInfo& dose, uint16_t partName) override;
  bool IsLocalPlayers() const override { return ship_ != nullptr && ship_->IsLocalPlayers(); }

 private:
  IShieldZones* zones_ = nullptr;
  uint8_t id_ = 0;
  const IDamageable* ship_ = nullptr;
};

// What a weapon's impact strikes on a ship: the impacts hand their hits to
// an IImpactReceiver, the ship's receiver is the defence system's
// IDamageable, so each call is passed on to it: the hit's effects go in the
// hit record with the weapon's item, found by its name (none when the name
// is empty or unknown); continuous damage is gathered. The defence system
// finds the shield on the hit's side itself, so there is no sub-receiver.
class DefenceSystem;
class ShipImpactReceiver final : public IImpactReceiver {
 public:
  explicit ShipImpactReceiver(DefenceSystem* ship) : ship_(ship) {}

  void ToLocal(oVector4 position, oVector4 direction, oVector4* localPosition, oVector4* localDirection) const override;
  void ApplyDamage(oVector4 point, oVector4 normal, oVector4 direction, const DamageInfo& damage,
                   const DamageAmounts& effects, const oStringA& item, uint32_t part) override;
  void ApplyContinuousDamage(oVector4 point, oVector4 normal, oVector4 direction, const DamageInfo& damage,
                             const DamageAmounts& effects) override;
  bool IsLocalPlayers() const override;

 private:
  DefenceSystem* ship_;
};

class IKinematicRig;

// The hull wear's three shader values ("pDirtLevelScale",
// "pFadeLevelScale", "pLayerMaskCutoff") as a parameter source of the
// ship's model: each starts at 0 with version 1 and moves its version only
// when its value changes.
class HullWearParams final : public MaterialParameterSource {
 public:
  HullWearParams();
  void Contribute(MaterialParamBindings& parameters) override;
  // Takes the wear's current shader values.
  void Update(const HullWear& wear);
  const FloatParamValue& Value(uint32_t index) const { return values_[index]; }

 private:
  FloatParamValue values_[3];
};

struct DefenceSystemSettings {
  int32_t orderKey = 0;
  float impactWindow = 0.0f;
  float shieldImpactWindow = 0.0f;
  float killCreditWindow = 0.0f;
  float wearScale = 0.0f;
  float wearCapacity = 0.0f;
  float wearDamageFactor = 0.0f;
  float wearPerDamage = 0.0f;
  float cockpitThreshold = 0.0f;
  float cockpitChance = 0.0f;
  float cockpitScale = 0.0f;
};

// The 29 words of an armour record.
struct ArmourRecord {
  static constexpr uint32_t kWords = 29;
  float words[kWords] = {};

  // Hull strength 1, every amount doubled, piercing never limited, the
  // module scale 1.
  static const ArmourRecord& EmptyStack();
};

// What travels with a hit to the authority besides the dose: the side
// effects (five raw 32-bit words), the direction, position and impact
// vector (three floats each), the hit's part name and the item key.
struct ApplyHitArguments {
  DamageAmounts effects;
  oVector4 vectors[3] = {oVector4::Zero(), oVector4::Zero(), oVector4::Zero()};
  oSymbol symbol;
  uint32_t itemKey = kNoItemKey;
};
template <>
struct RemoteArgument<ApplyHitArguments> {
  static void Write(oBitStream& s, const ApplyHitArguments& v);
  static bool Read(oBitStream& s, ApplyHitArguments& v);
};

// A transform on the wire: its rotation as a rotation vector, then its
// position (three floats each). Read back, a rotation or position that is
// not finite marks the transform unsound.
struct HitTransform {
  oMatrix44 transform = oMatrix44::Identity();
  bool finite = true;
};
template <>
struct RemoteArgument<HitTransform> {
  static void Write(oBitStream& s, const HitTransform& v);
  static bool Read(oBitStream& s, HitTransform& v);
};

// A cockpit-camera hit as it waits to be taken: the effect's name, the hit
// position and the camera-facing frame at it.
struct CockpitCamHitRecord {
  oStringA name;
  oVector4 position = oVector4::Zero();
  oMatrix44 transform = oMatrix44::Identity();
};

class DefenceSystem final : public ComponentBase,
                            public IDamageable,
                            public IHullIntegrity,
                            public IDefenceSystem,
                            public IDamageStatus,
                            public ICorrodible {
 public:
  static constexpr const char* kClassName = "DefenceSystem";
  static constexpr uint32_t kClassKey = 0x57F21614u;
  static constexpr uint32_t kPoolElements = 32;
  // Gathered hits are sent at most once per this many seconds...
  static constexpr float kAggregationSeconds = 0.2f;
  // ...once one of their amounts reaches this.
  static constexpr float kAggregationThreshold = 0.001f;
  // Hull damage while the vulnerability timer runs.
  static constexpr float kVulnerableFactor = 1.25f;
  // Below this fraction of its hit points the ship is near death.
  static constexpr float kNearDeathFraction = 0.5f;
  // The smallest divisor of the worn-hull damage rule.
  static constexpr float kSmallestDivisor = 1.1920929e-7f;
  // The ship definition's words: base hull strength, rumble threshold and
  // rumble decay (bytes 44, 720, 724 of definition record 11).
  static constexpr uint32_t kShipRecord = 11;
  static constexpr uint32_t kHullStrengthWord = 11;
  static constexpr uint32_t kRumbleThresholdWord = 180;
  // The word of an armour module's item data that points at its record.
  static constexpr uint32_t kArmourPointerWord = 15;
  // Shield sides.
  static constexpr int32_t kRear = 0;
  static constexpr int32_t kFront = 1;

  DefenceSystem(GameObject* owner, const void* data);
  ~DefenceSystem() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  // Replicated hull health reads within 0..1; a non-finite value keeps the
  // health as it was.
  void OnVariablesReceived() override;
  // Waits for the ship's modules and rig (when it has them), then puts the
  // wear's shader values on the rig's model.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  // Waits for the ship's item and its ship data.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  // Waits for the armour module in force.
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  // IDamageable: the ship's damage receiver. ApplyDoseAt is ReceiveHit
  // with the hit's effects and item from the hit record; AddDose gathers.
  void ToLocal(oVector4* position, oVector4* direction) const override;
  IDamageable* GetSubReceiver(const oVector4& direction) override;
  void ApplyDoseAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                   const DamageInfo& dose, uint16_t partName, HitRecord& hit) override;
  void AddDose(const DamageInfo& dose, uint16_t partName) override;
  bool IsLocalPlayers() const override;

  // The hit's way: a shield up on its side takes it, else the authority's
  // hull (vectors: direction, position, impact).
  void ReceiveHit(const oVector4& direction, const oVector4& position, const oVector4& impact, const DamageInfo& hit,
                  const oSymbol& symbol, const DamageAmounts& effects, const ItemHandle& item);
  void AccumulateHit(const oVector4& direction, const oVector4& position, const oVector4& impact, const DamageInfo& hit,
                     const DamageAmounts& effects, const oSymbol& symbol);
  // The shield that takes a hit from this direction: its receiver into
  // *receiver; false when none is up on that side.
  bool FindShieldForHit(const oVector4& direction, IDamageable** receiver) const;

  // IHullIntegrity.
  float GetIntegrity() const override { return hullHealth_; }
  float GetDamageTaken() const override;
  void ApplyDamage(float amount) override;
  void Restore() override {
    hullHealth_ = 1.0f;
    MarkDirty();
  }

  // IDefenceSystem.
  GameObjectHandle GetShieldObject() const override { return GetShield(kFront); }
  void SetDamageFraction(float fraction) override { SetDamage(fraction); }
  void PushArmour(const GameObjectHandle& module) override;
  void RemoveArmour(const GameObjectHandle& module) override;
  void AddShield(const GameObjectHandle& shield) override;
  void RemoveShield(const GameObjectHandle& shield) override;
  void AddShieldGenerator(const GameObjectHandle& generator) override;
  void RemoveShieldGenerator(const GameObjectHandle& generator) override;
  void SetShieldValues(const GameObjectHandle& shield, float level, float points) override;
  void Repair(float health) override;
  void RepairAll() override;
  void HitShields(const oVector4& direction, const oVector4& position, float strength) override;
  void AddHitMarker(int32_t kind, const oVector4& a, const oVector4& b, const oVector4& c) override;
  void GetLastHitTransform(oMatrix44* out) const override { *out = lastHitTransform_; }
  void MarkShieldImpact() override;
  void SpawnDefenceEffect(const char* effectName, const oMatrix44& localTransform) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  bool TakeHullHitEffect(float* value, oMatrix44* transform) override;
  // A hit seen from the cockpit camera: sent to every machine while fewer
  // than five wait; the one from a source at most every 0.25 s.
  void CockpitCamHit(const oVector4& position, const oVector4& direction, const oVector4& up,
                     const char* name) override;
  void CockpitCamHitFrom(const oVector4& position, const oVector4& direction, const oVector4& up, const char* name,
                         const GameObjectHandle& source) override;
  bool TakeCockpitCamHit(oStringA* name, oVector4* position, oMatrix44* transform) override;
  const DefenceHitMarker* HitMarkersBegin() const override { return previousMarkers_.data(); }
  const DefenceHitMarker* HitMarkersEnd() const override { return previousMarkers_.data() + previousMarkers_.size(); }
  GameObjectHandle GetShield(int32_t side) const override;
  GameObjectHandle GetShieldGenerator(const GameObjectHandle& shield) const override;
  float GetGeneratorShare(const GameObjectHandle& shield) const override;
  ShieldGeneratorStats GetGeneratorStats(const GameObjectHandle& shield) const override;
  DamageParams GetGeneratorParams(const GameObjectHandle& shield) const override;
  float GetGeneratorValue(const GameObjectHandle& shield) const override;
  float GetShieldFocusFactor(const GameObjectHandle& shield) const override;
  ShieldRegionBlock GetShieldRegionBlock(const GameObjectHandle& shield) const override;
  float GetShieldLimitReference(const GameObjectHandle& shield) const override;
  void AddTimedMark(const GameObjectHandle& object, float seconds) override;
  bool HasTimedMark(const GameObjectHandle& object) const override;
  void ApplyHitLocally(const oVector4& direction, const oVector4& position, const oVector4& impact,
                       const DamageInfo& hit, const DamageAmounts& record, const ItemHandle& item,
                       const GameObjectHandle& module) override;
  void SetDamage(float fraction) override;
  void AddWear(float amount, int32_t kind) override { wear_.AddWear(amount, kind); }
  void SetWearKindsTotal(float fraction) override { wear_.SetWearKindsTotal(fraction); }
  void SetWear(float total, float kind0, float kind1, float kind2) override {
    wear_.SetWear(total, kind0, kind1, kind2);
  }
  void SetWearTotal(float fraction) override { wear_.SetWearTotal(fraction); }
  void RandomiseWearKinds(float fraction) override { wear_.RandomiseWearKinds(fraction); }
  void ClearWearKinds() override { wear_.ClearWearKinds(); }
  float GetWearKindsFraction() const override { return wear_.GetWearKindsFraction(); }
  float GetWearKind(int32_t kind) const override { return wear_.GetWearKind(kind); }
  float GetWearTotalFraction() const override { return wear_.GetWearTotalFraction(); }

  // IDamageStatus: the hull's health (the damage regions' when the ship has
  // them) and the registered shields' levels; the zones from the ship's
  // zone service.
  bool IsShip() const override { return true; }
  bool IsActive() const override { return true; }
  bool HasShields() const override { return !generators_.empty(); }
  void GetDamageFractions(const oVector4& position, const oVector4& direction, float* shieldDamage,
                          float* hullDamage) const override;
  void GetLevels(float* shieldLevel, float* hullPoints) const override;
  float GetHealth() const override;
  const float* GetArmourRecord() const override;
  int32_t GetArmourItemValue() const override;
  // The shield zones' (none in supercruise or without a zone service;
  // kind 6, the one shield of a ship, is zone 1).
  int32_t GetZoneCount() const override;
  const void* GetZone(int32_t kind) const override;
  float GetAverageShieldDamage() const override;

  // ICorrodible: the vulnerability timer.
  float* CorrosionLevel() override { return &vulnerability_; }

  // The hull damage model, run on the authority.
  void ApplyHit(const oVector4& direction, const oVector4& position, const oVector4& impact, const DamageInfo& hit,
                const oSymbol& symbol, const DamageAmounts& effects, const ItemHandle& item,
                const GameObjectHandle& module);
  // The HullHitEffect call's body on every machine: a transform that is not
  // finite adds nothing.
  void OnHullHitEffect(float value, const oMatrix44& transform);
  // The CockpitCamHit and CockpitCamHitFrom calls' bodies on every
  // machine: kept while the active camera is not the local player's cockpit
  // camera (the source's too, for the second); a transform that is not
  // finite, or a sixth waiting record, adds nothing.
  void OnCockpitCamHit(const oStringA& name, const oVector4& position, const oMatrix44& transform);
  void OnCockpitCamHitFrom(const oStringA& name, const oVector4& position, const oMatrix44& transform,
                           const GameObjectHandle& source);
  // The camera-facing frame of a cockpit-camera hit at p from direction d
  // with the hit's up u.
  static oMatrix44 CockpitCamFrame(const oVector4& p, const oVector4& d, const oVector4& u);
  // Whether a received hit's position and frame are wholly finite.
  static bool IsSoundHitFrame(const oVector4& position, const oMatrix44& transform);
  // The DefenceEffect call's body on every machine.
  void OnDefenceEffect(const oMatrix44& local, const oStringA& effectName);
  // Stops and releases every defence effect.
  void ClearDefenceEffects();
  // The ApplyHit call's body on the authority.
  void OnApplyHit(const DamageInfo& hit, const ApplyHitArguments& arguments);
  // Update pass 1.
  bool Update(float dt);
  // Update pass 2 (GamePhaseHubE, from the secondary activation on): the
  // wear's shader values.
  bool UpdateVisuals(float dt);
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;

  // The armour record in force; null when the top module has none.
  const ArmourRecord* Armour() const;
  // The ship definition's base hull strength (0 when unknown).
  float BaseHullStrength() const;

  // Pure rules of the hull damage model, for the model and its tests.
  // Scales the hit by the armour record's words 9-22.
  static void ApplyArmourTo(DamageInfo& hit, const ArmourRecord& armour);
  // The damage that a remaining amount r does to a hull worn by w.
  static float WornDamage(float remaining, float wear, float wearDamageFactor);

  struct ShieldEntry {
    GameObjectHandle shield;
    float level = 0.0f;
    float points = 0.0f;
    GameObjectHandle generator;
    bool notified = false;
  };
  struct GeneratorEntry {
    GameObjectHandle generator;
    std::vector<GameObjectHandle> shields;
  };
  using HitMarker = DefenceHitMarker;
  // The newest hull-hit effects waiting to be taken; the list is trimmed to
  // this many before each new one.
  static constexpr uint32_t kHullHitEffectCap = 9;
  // Cockpit-camera hits: at most this many wait, and those from a source
  // come at most once per the spacing.
  static constexpr uint32_t kCockpitCamHitCap = 5;
  static constexpr float kCockpitCamSpacing = 0.25f;
  // The eight named damage values.
  struct DamageValues {
    float* sinceImpact = nullptr;
    bool* impactActive = nullptr;
    float* sinceShieldImpact = nullptr;
    bool* shieldImpactActive = nullptr;
    float* damage = nullptr;
    float* shieldDamageThisFrame = nullptr;
    float* averageShieldDamage = nullptr;
    float* highestShieldDamage = nullptr;
  };
  struct HullHitEffect {
    float value;
    oMatrix44 transform;
  };
  // What the HUD shows of a shield side (6: the one shield of a ship with
  // one), renewed every pass.
  struct ShieldStatus {
    int32_t side = 0;
    float level = 0.0f;
    float chargeFraction = 0.0f;
    float reformProgress = 0.0f;
    float reformTime = 0.0f;
    bool broken = false;
    bool stateFlag = false;
    bool powered = false;
  };
  // A ship keeps at most this many defence effects alive; a new one past
  // it stops and releases the oldest.
  static constexpr uint32_t kDefenceEffectCap = 32;
  struct DefenceEffect {
    float time = 0.0f;
    SceneParticleEffectRef effect;  // null without the particle service
    oMatrix44 local;
  };

  const DefenceSystemSettings& Settings() const { return settings_; }
  float HullHealth() const { return hullHealth_; }
  float Vulnerability() const { return vulnerability_; }
  float Rumble() const { return rumble_; }
  bool IsDestroyed() const { return destroyed_; }
  bool NearDeathSent() const { return nearDeathSent_; }
  const DamageInfo& PendingHit() const { return PendingDose(); }
  const DamageAmounts& PendingEffects() const { return pendingEffects_; }
  float AggregationTimer() const { return timer_; }
  const std::vector<GameObjectHandle>& ArmourStack() const { return armour_; }
  const std::vector<ShieldEntry>& Shields() const { return shields_; }
  const std::vector<GeneratorEntry>& Generators() const { return generators_; }
  const GameObjectHandle& FavouredShield() const { return favoured_; }
  const std::vector<HitMarker>& HitMarkers() const { return markers_; }
  const std::vector<HullHitEffect>& HullHitEffects() const { return hullHitEffects_; }
  const std::vector<CockpitCamHitRecord>& CockpitCamHits() const { return cockpitCamHits_; }
  const std::vector<DefenceEffect>& DefenceEffects() const { return defenceEffects_; }
  const std::vector<ShieldStatus>& ShieldStatuses() const { return statuses_; }
  // The status records for the shields registered now (run at activation):
  // one shield one record of side 6, two shields sides 1 and 0, else none.
  void BuildShieldStatuses();
  // Copies each record's shield values; a record whose shield is not fully
  // live goes.
  void UpdateShieldStatuses();
  const DamageValues& Values() const { return values_; }
  const GameObjectHandle& LastAttacker() const { return lastAttacker_; }
  const DamageRegion& Region() const { return region_; }
  // Peers' ApplyHit calls refused for a non-finite vector.
  uint32_t RefusedVectors() const { return refusedVectors_; }

  const HullWear& Wear() const { return wear_; }
  const HullWearParams& WearParams() const { return wearParams_; }

  UpdateSlot slot_;
  UpdateSlot slot2_;
  // The tally of the local player's damage, found in the owner's parents.
  InterfaceRef<IDamageReportService> damageReport_;

 private:
  void ReadSettings();
  const ShieldEntry* FindShield(const GameObjectHandle& shield) const;
  ShieldEntry* FindShield(const GameObjectHandle& shield);
  // The generator assigned to the shield when it is live; null otherwise,
  // with its shield count into *count.
  const IShieldGenerator* LiveGeneratorOf(const GameObjectHandle& shield, uint32_t* count) const;
  GameObjectHandle ShieldNamed(const oStringA& name) const;
  void Pair();
  void NotifyShields();
  void ChooseFavouredShield();
  void SyncShieldPower();
  void Aggregate(float dt);
  void SendApplyHit(const oVector4& direction, const oVector4& position, const oVector4& impact, const DamageInfo& hit,
                    const DamageAmounts& effects, const oSymbol& symbol, uint32_t itemKey);
  void HullBranch(const oVector4& direction, const oVector4& position, const oVector4& impact, const DamageInfo& hit,
                  const oSymbol& symbol, const DamageAmounts& effects, const GameObjectHandle& module);
  void Destruction(const oVector4& position, const oVector4& rotatedImpact, const DamageInfo& hull);
  bool SourcesHoldLocalShip(const DamageInfo& hit) const;
  // The ship's shield zones (null without the service).
  IShieldZones* Zones() const;
  // The ship's damage regions (null without them).
  IDamageRegions* Regions() const;
  // Whether the active game camera exists, and whether it is in its
  // cockpit state.
  bool FindCamera(bool* inCockpit) const;
  void BindDamageValues();
  void UpdateTimers(float dt);
  void UpdateDamageValues();
  void UpdateRumble(float dt);
  void SendHullHitEffect(const oMatrix44& hitTransform, const oVector4& position);
  const ItemHandle& ShipItem();
  bool OwnerFullyLive() const;
  // The hull's replicated values changed: the peers are sent them.
  void MarkDirty();

  DefenceSystemSettings settings_;
  oStringA frontShieldName_;
  oStringA rearShieldName_;
  float vulnerability_ = 0.0f;
  DamageRegion region_;
  std::vector<GameObjectHandle> armour_;
  std::vector<ShieldEntry> shields_;
  std::vector<GeneratorEntry> generators_;
  ItemHandle shipItem_;
  bool nearDeathSent_ = false;
  GameObjectHandle favoured_;
  struct TimedMark {
    GameObjectHandle object;
    float seconds;
  };
  std::vector<TimedMark> marks_;
  float hullHealth_ = 1.0f;
  float receivedHealth_ = 1.0f;  // the last sound replicated value
  HullWear wear_;
  HullWearParams wearParams_;
  IKinematicRig* wearRig_ = nullptr;  // the rig the values are on
  bool subscribed2_ = false;
  oMatrix44 lastHitTransform_;
  bool destroyed_ = false;
  float rumble_ = 0.0f;
  // The pad's "RumbleControl" (while active).
  InputControlRef rumbleControl_;
  // The gathered dose's amounts and six parameter words (limit, the four
  // modifiers, scale), with the owner's record for the liveness test and
  // the gathered part name: all a small hit like the one gathered so far
  // reads and writes, on one line of its own.
  struct alignas(64) Gathered {
    float amounts[kDamageKindCount];
    float words[6];
    const NetObjectRecord* ownerRecord = nullptr;
    oSymbol symbol;
  };
  // The whole gathered dose with the gathered amounts and words copied in.
  DamageInfo& PendingDose() const;
  // Copies the pending dose's amounts and words back to the gathered line.
  void KeepPendingDose();
  // DamageInfo::Add of the dose into the whole pending dose.
  void MergeIntoPending(const DamageInfo& dose);
  // AddDose for every dose and part name (AddDose itself takes the common
  // case of a dose like the one gathered, naming no part, without a call).
  void GatherDose(const DamageInfo& dose, uint16_t partName);

  Gathered gathered_;
  // The rest of the gathered dose (class word, flags, lists); its amounts
  // and words are those of gathered_ only once PendingDose has copied them.
  mutable DamageInfo pending_;
  DamageAmounts pendingEffects_;
  oVector4 pendingVectors_[3];
  float timer_ = 0.0f;
  std::vector<HitMarker> markers_;
  std::vector<HitMarker> previousMarkers_;
  GameObjectHandle lastAttacker_;
  GameObjectHandle lastFirstEntry_;
  float sinceAttacker_ = 0.0f;
  DamageEffectBinding effectBinding_;
  PeerDoseReceiver peer_;
  PeerDoseMethod<ApplyHitArguments>* applyHit_ = nullptr;
  TypedRemoteMethod<uint32_t, HitTransform>* hullHitEffect_ = nullptr;
  DamageValues values_;
  std::vector<HullHitEffect> hullHitEffects_;
  std::vector<CockpitCamHitRecord> cockpitCamHits_;
  float camSpacing_ = 0.0f;
  mutable ShieldZoneHit zoneHits_[2];
  ShipImpactReceiver impactReceiver_{this};
  TypedRemoteMethod<oStringA, WirePosition, HitTransform>* cockpitCamHit_ = nullptr;
  TypedRemoteMethod<oStringA, WirePosition, HitTransform, GameObjectHandle>* cockpitCamHitFrom_ = nullptr;
  std::vector<DefenceEffect> defenceEffects_;
  std::vector<ShieldStatus> statuses_;
  TypedRemoteMethod<HitTransform, oStringA>* defenceEffect_ = nullptr;
  bool effectCapLogged_ = false;
  bool subscribed_ = false;
  bool refusalLogged_ = false;
  uint32_t refusedVectors_ = 0;
};
