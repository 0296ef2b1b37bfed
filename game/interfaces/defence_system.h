// IDefenceSystem: a ship's defences: its armour stack, the registry of its
// shields and shield generators, repair, timed marks, the hit markers and
// hit records the cockpit reads, and the hull's wear. The ship's defence
// system component answers it whole; other implementations answer a few
// operations and keep the empty answers of the rest. IHullIntegrity (the
// hull's health) and IDamageable (the hits) are its neighbours.
//
// Game thread, or the physics stepping thread during contact reports
// (GetShieldObject only).
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/damage_info.h"
#include "game/interfaces/item_database.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

// The soak of a shield: the damage region's six factors (one per
// DamageKind), its history window in seconds and its capacity.
struct ShieldRegionBlock {
  float factors[kDamageKindCount] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float window = 0.0f;
  float capacity = 0.0f;
};
static_assert(sizeof(ShieldRegionBlock) == 32, "the first 32 bytes of the generator record");

// A shield generator's statistics: eight 32-bit words, the last a float
// that the registry shares out between the generator's shields.
struct ShieldGeneratorStats {
  uint32_t words[7] = {0, 0, 0, 0, 0, 0, 0};
  float share = 0.0f;
};
static_assert(sizeof(ShieldGeneratorStats) == 32, "eight 32-bit words");

// A hit marker for the HUD: kind 0 a hit by or on the local player's ship,
// 1 a shield hit on the local player's ship; three vectors of the hit.
struct DefenceHitMarker {
  uint8_t kind = 0;
  oVector4 a, b, c;
};

// An impact on the owner as the defence system collected it: the surface
// name, the velocity of what hit (x, y, z used) and the impact point's
// transform in the owner's frame.
struct DefenceImpact {
  oStringA surface;
  oVector4 velocity = oVector4::Zero();
  oMatrix44 local = oMatrix44::Identity();
};

// A damage event: its amount and the hit point's transform in the owner's
// frame.
struct DefenceDamageEvent {
  float amount = 0.0f;
  oMatrix44 local = oMatrix44::Identity();
};

class IDefenceSystem {
 public:
  static constexpr const char* kInterfaceName = "IDefenceSystem";

  // The object of the ship's front shield (empty when it has none).
  virtual GameObjectHandle GetShieldObject() const = 0;
  // The next impact and damage event collected since they were last taken
  // (each taken once); false when none is left.
  virtual bool TakeImpact(DefenceImpact* out) {
    (void)out;
    return false;
  }
  virtual bool TakeDamageEvent(DefenceDamageEvent* out) {
    (void)out;
    return false;
  }
  // Sets the hull damage fraction x; the ship keeps 1 - x as its hull
  // health fraction.
  virtual void SetDamageFraction(float fraction) { (void)fraction; }
  // Heat from a source (2: an emergency drop out of supercruise).
  virtual void AddHeat(float amount, int32_t source) {
    (void)amount;
    (void)source;
  }

  // Armour modules, last pushed in force.
  virtual void PushArmour(const GameObjectHandle& module) { (void)module; }
  virtual void RemoveArmour(const GameObjectHandle& module) { (void)module; }
  // The shield registry: shields and generators are paired after every
  // change.
  virtual void AddShield(const GameObjectHandle& shield) { (void)shield; }
  virtual void RemoveShield(const GameObjectHandle& shield) { (void)shield; }
  virtual void AddShieldGenerator(const GameObjectHandle& generator) { (void)generator; }
  virtual void RemoveShieldGenerator(const GameObjectHandle& generator) { (void)generator; }
  virtual void SetShieldValues(const GameObjectHandle& shield, float level, float points) {
    (void)shield, (void)level, (void)points;
  }
  virtual void MarkShieldImpact() {}
  // Hull health = health, the pending hit dropped, the top armour module
  // repaired; RepairAll also repairs every live module but the shields.
  virtual void Repair(float health) { (void)health; }
  virtual void RepairAll() {}
  // An impact on every shield (the local player's ship adds a marker).
  virtual void HitShields(const oVector4& direction, const oVector4& position, float strength) {
    (void)direction, (void)position, (void)strength;
  }
  virtual void AddHitMarker(int32_t kind, const oVector4& a, const oVector4& b, const oVector4& c) {
    (void)kind, (void)a, (void)b, (void)c;
  }
  virtual void SpawnDefenceEffect(const char* effectName, const oMatrix44& localTransform) {
    (void)effectName, (void)localTransform;
  }
  // Where an effect plays on the ship when its source has no place of its
  // own (in the ship's frame).
  virtual oMatrix44 DefaultEffectTransform() const { return oMatrix44::Identity(); }
  virtual void CockpitCamHit(const oVector4& position, const oVector4& direction, const oVector4& up,
                             const char* name) {
    (void)position, (void)direction, (void)up, (void)name;
  }
  virtual void CockpitCamHitFrom(const oVector4& position, const oVector4& direction, const oVector4& up,
                                 const char* name, const GameObjectHandle& source) {
    (void)position, (void)direction, (void)up, (void)name, (void)source;
  }
  virtual bool TakeHullHitEffect(float* value, oMatrix44* transform) {
    (void)value, (void)transform;
    return false;
  }
  virtual bool TakeCockpitCamHit(oStringA* name, oVector4* position, oMatrix44* transform) {
    (void)name, (void)position, (void)transform;
    return false;
  }
  virtual void GetLastHitTransform(oMatrix44* out) const { *out = oMatrix44::Identity(); }
  // Shield queries; a shield that is not registered, or whose generator is
  // not live, answers the empty or default value.
  virtual GameObjectHandle GetShield(int32_t side) const {
    (void)side;
    return GameObjectHandle();
  }
  virtual GameObjectHandle GetShieldGenerator(const GameObjectHandle& shield) const {
    (void)shield;
    return GameObjectHandle();
  }
  virtual float GetGeneratorShare(const GameObjectHandle& shield) const {
    (void)shield;
    return 0.0f;
  }
  virtual ShieldGeneratorStats GetGeneratorStats(const GameObjectHandle& shield) const {
    (void)shield;
    return ShieldGeneratorStats();
  }
  virtual DamageParams GetGeneratorParams(const GameObjectHandle& shield) const {
    (void)shield;
    return DamageParams();
  }
  virtual float GetGeneratorValue(const GameObjectHandle& shield) const {
    (void)shield;
    return 0.0f;
  }
  virtual float GetShieldFocusFactor(const GameObjectHandle& shield) const {
    (void)shield;
    return 1.0f;
  }
  // The soak of the shield's generator, its capacity shared out between the
  // generator's shields (empty when not paired with a live generator).
  virtual ShieldRegionBlock GetShieldRegionBlock(const GameObjectHandle& shield) const {
    (void)shield;
    return ShieldRegionBlock();
  }
  // The shield's generator's limit reference (0 when not paired).
  virtual float GetShieldLimitReference(const GameObjectHandle& shield) const {
    (void)shield;
    return 0.0f;
  }
  // A shield soaked a hit: the share of its strength the hit took.
  virtual void NotifyShieldAbsorbed(const oVector4& position, const oVector4& direction, float fraction) {
    (void)position, (void)direction, (void)fraction;
  }
  virtual void AddTimedMark(const GameObjectHandle& object, float seconds) { (void)object, (void)seconds; }
  virtual bool HasTimedMark(const GameObjectHandle& object) const {
    (void)object;
    return false;
  }
  // Applies a hit on this machine without a remote call; the module, when
  // set, takes the hit's module share.
  virtual void ApplyHitLocally(const oVector4& direction, const oVector4& position, const oVector4& impact,
                               const DamageInfo& hit, const DamageAmounts& record, const ItemHandle& item,
                               const GameObjectHandle& module) {
    (void)direction, (void)position, (void)impact, (void)hit, (void)record, (void)item, (void)module;
  }
  // The markers of the previous pass: first and one past the last.
  virtual const DefenceHitMarker* HitMarkersBegin() const { return nullptr; }
  virtual const DefenceHitMarker* HitMarkersEnd() const { return nullptr; }
  virtual void SetDamage(float fraction) { SetDamageFraction(fraction); }
  // Hull wear: a total and three kinds, each a fraction.
  virtual void AddWear(float amount, int32_t kind) { (void)amount, (void)kind; }
  virtual void SetWearKindsTotal(float fraction) { (void)fraction; }
  virtual void SetWear(float total, float kind0, float kind1, float kind2) {
    (void)total, (void)kind0, (void)kind1, (void)kind2;
  }
  virtual void SetWearTotal(float fraction) { (void)fraction; }
  virtual void RandomiseWearKinds(float fraction) { (void)fraction; }
  virtual void ClearWearKinds() {}
  virtual float GetWearKindsFraction() const { return 0.0f; }
  virtual float GetWearKind(int32_t kind) const {
    (void)kind;
    return 0.0f;
  }
  virtual float GetWearTotalFraction() const { return 0.0f; }
  // The paint's wear, 0 fresh to 1 worn away; Repaint makes it fresh.
  virtual float GetPaintWear() const { return 0.0f; }
  virtual void SetPaintWear(float wear) { (void)wear; }
  virtual void Repaint() { SetPaintWear(0.0f); }

 protected:
  ~IDefenceSystem() = default;
};

// IDamageStatus: how damaged an object is, as displays, damage models and
// targeting read it. Ships answer it through their defence system; mining
// chunks, cargo canisters, munitions and damage regions answer it too
// (IsShip false). Fractions are 0 whole to 1 destroyed; health is 1 whole.
// Game thread.
class IDamageStatus {
 public:
  static constexpr const char* kInterfaceName = "IDamageStatus";

  virtual bool IsShip() const { return false; }
  virtual bool IsActive() const { return false; }
  virtual bool HasShields() const { return false; }
  // The shield and hull damage fractions of a hit at a local position from
  // a local direction.
  virtual void GetDamageFractions(const oVector4& position, const oVector4& direction, float* shieldDamage,
                                  float* hullDamage) const {
    (void)position, (void)direction;
    *shieldDamage = 1.0f;
    *hullDamage = 1.0f - GetHealth();
  }
  // The shields' level (their mean points) and the hull's hit points.
  virtual void GetLevels(float* shieldLevel, float* hullPoints) const {
    *shieldLevel = 0.0f;
    *hullPoints = 0.0f;
  }
  virtual float GetHealth() const = 0;
  // The armour record in force (29 floats), null when there is none.
  virtual const float* GetArmourRecord() const { return nullptr; }
  // The definition code of the armour module's item (0: none live).
  virtual int32_t GetArmourItemValue() const { return 0; }
  // The shield zones (none without a shield-zone service).
  virtual int32_t GetZoneCount() const { return 0; }
  virtual const void* GetZone(int32_t kind) const {
    (void)kind;
    return nullptr;
  }
  virtual float GetAverageShieldDamage() const { return 1.0f; }

 protected:
  ~IDamageStatus() = default;
};
