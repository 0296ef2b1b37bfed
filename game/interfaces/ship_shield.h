// The interfaces of a ship's shield modules as the defence system's shield
// registry uses them: IShipShield on each shield object (its state and the
// receiver that takes the hits it stops), IShieldGenerator on each
// generator module, and IShieldEmitter, through which a shield learns the
// generator it was paired with. IShieldZoneLink points a shield bubble's
// zone at the shield it stands for. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/damage_info.h"
#include "game/interfaces/defence_system.h"
#include "src/core/maths/vector.h"

class IDamageable;

// A shield generator item's record (byte offsets as stored).
struct ShieldGeneratorData {
  ShieldRegionBlock region;              // 0
  DamageParams damageMultipliers;        // 32: applied to a dose that hits the shield
  float limitReference = 0.0f;           // 84: what a dose's limit is measured against
  float pipFactorNoPips = 1.0f;          // 88
  float pipFactorFullPips = 1.0f;        // 92
  float pipFactorExponent = 1.0f;        // 96
  float regenRate = 0.0f;                // 100: strength per second while intact
  float brokenRegenRate = 0.0f;          // 104: strength per second while broken
  float heatPerStrength = 0.0f;          // 108
  float energyPerStrength = 0.0f;        // 112: capacitor energy per unit of strength
  float regenDelay = 0.0f;               // 116: seconds after a hit before recharging
  float reformDelayNoPips = 0.0f;        // 120
  float reformDelayFullPips = 0.0f;      // 124
  float reformFraction = 0.5f;           // 128: share of the maximum at which it reforms
  float minMass = 0.0f;                  // 132
  float optimalMass = 0.0f;              // 136
  float maxMass = 0.0f;                  // 140
  float multiplierAtMaxMass = 1.0f;      // 144
  float multiplierAtOptimalMass = 1.0f;  // 148
  float multiplierAtMinMass = 1.0f;      // 152
};
static_assert(sizeof(ShieldGeneratorData) == 156, "the stored generator record");

// The strength multiplier of the generator's mass curve for a hull of mass
// m: the curve runs through (minMass, multiplierAtMinMass), (optimalMass,
// multiplierAtOptimalMass) and (maxMass, multiplierAtMaxMass), flat beyond
// the ends; 1 when optimalMass is 0 or less. A middle multiplier that does
// not lie strictly between the other two takes the straight line
// (exponent 1), and maxMass at or below minMass a step at minMass.
float ShieldMassCurve(const ShieldGeneratorData& data, float mass);

// The factor on the per-kind damage multipliers at a pip fraction t of the
// system channel.
float ShieldPipFactor(const ShieldGeneratorData& data, float pipFraction);

class IShipShield {
 public:
  static constexpr const char* kInterfaceName = "IShipShield";

  virtual void TakeImpact(const oVector4& direction, const oVector4& position, float strength) {
    (void)direction, (void)position, (void)strength;
  }
  // The receiver of the hits the shield stops (null when it has none).
  virtual IDamageable* GetDamageReceiver() = 0;
  // The level as a fraction of the shield's strength.
  virtual float GetLevel() const = 0;
  // 1 while not broken, else the share of the health needed to reform.
  virtual float GetReformProgress() const { return 1.0f; }
  virtual float GetChargeFraction() const { return 0.0f; }
  // 0 while not broken.
  virtual float GetReformTime() const { return 0.0f; }
  virtual bool IsBroken() const = 0;
  virtual bool GetStateFlag() const { return false; }

 protected:
  ~IShipShield() = default;
};

class IShieldGenerator {
 public:
  static constexpr const char* kInterfaceName = "IShieldGenerator";

  virtual float GetStrength() const = 0;
  virtual ShieldGeneratorStats GetStatistics() const { return ShieldGeneratorStats(); }
  virtual DamageParams GetDamageParams() const { return DamageParams(); }
  // A float of the generator's item data.
  virtual float GetRatingValue() const { return 0.0f; }
  // The generator item's record (null without an item or record).
  virtual const ShieldGeneratorData* GetData() const { return nullptr; }
  // The record's region block (empty without one).
  virtual ShieldRegionBlock GetRegionBlock() const {
    const ShieldGeneratorData* data = GetData();
    return data != nullptr ? data->region : ShieldRegionBlock();
  }
  virtual float GetLimitReference() const {
    const ShieldGeneratorData* data = GetData();
    return data != nullptr ? data->limitReference : 0.0f;
  }
  // The strength the intact shield recharges in this many seconds (0 while
  // the module is off or without a record).
  virtual float GetRegenAmount(float seconds) const {
    (void)seconds;
    return 0.0f;
  }
  // The heat of recharging this much strength goes to the module.
  virtual void AddHeatFor(float strength) { (void)strength; }

 protected:
  ~IShieldGenerator() = default;
};

class ShieldZoneRecord;

// What a shield zone shows: its id, strength, maximum and broken flag.
struct ShieldZoneStats {
  uint8_t id = 0;
  float strength = 0.0f;
  float maximum = 0.0f;
  bool broken = false;
};

// A ship's shield as zones (0 aft, 1 fore) with a strength each: impacts
// find their zone, the shield generator hands itself over, and the zones
// regenerate from its budget. Game thread.
class IShieldZones {
 public:
  static constexpr const char* kInterfaceName = "IShieldZones";
  // The id that ends a list of zones.
  static constexpr uint8_t kEndOfZones = 7;

  struct ImpactZone {
    ShieldZoneRecord* zone = nullptr;
    bool handled = false;
  };
  // The zone an impact of kind 0 and code 4 to 9 (low 13 bits) hits:
  // handled, with the zone (null when broken or absent); others are not
  // handled.
  virtual ImpactZone GetZoneForImpact(uint16_t kind, uint16_t code) = 0;
  // The first zone of the id; null when none or broken.
  virtual ShieldZoneRecord* GetZone(uint8_t id) = 0;
  virtual void SetShieldGenerator(const GameObjectHandle& generator) = 0;
  virtual GameObjectHandle GetShieldGenerator() const = 0;
  virtual void ClearShieldGenerator(const GameObjectHandle& generator) = 0;
  // Shares the amount out to the zones that may regenerate (the broken
  // ones too when told); answers what was added.
  virtual float Regenerate(float amount, bool includeBroken) = 0;
  // The zone ids in order, up to the first kEndOfZones.
  virtual void GetZoneIds(std::vector<uint8_t>* ids) const = 0;
  // The first zone of the id; null when none.
  virtual const ShieldZoneStats* GetZoneStats(uint8_t id) = 0;
  // A hit on the zone of the id (sent to every machine holding the ship).
  virtual void HitZone(uint8_t id, const oVector4& position, const oVector4& direction, const oVector4& third,
                       const DamageInfo& dose) = 0;

 protected:
  ~IShieldZones() = default;
};

// Points a shield bubble's zone at the receiver of the shield it stands for.
class IShieldZoneLink {
 public:
  static constexpr const char* kInterfaceName = "IShieldZoneLink";

  virtual void SetTarget(IDamageable* receiver) = 0;

 protected:
  ~IShieldZoneLink() = default;
};

// What a shield cell bank tells its audio: a charge or a firing started,
// its progress (time left of the total) and how the bank's run ended.
class IShieldBankListener {
 public:
  static constexpr const char* kInterfaceName = "IShieldBankListener";

  virtual void ChargeStarted(int32_t value) = 0;
  virtual void ChargeProgress(float left, float total) = 0;
  virtual void FiringStarted(int32_t value) = 0;
  virtual void FiringProgress(float left, float total) = 0;
  virtual void Ended(bool success) = 0;

 protected:
  ~IShieldBankListener() = default;
};

class IShieldEmitter {
 public:
  static constexpr const char* kInterfaceName = "IShieldEmitter";

  virtual void SetGenerator(const GameObjectHandle& generator) = 0;
  // The bank-charge sweep over the bubble: begun for first + second
  // seconds, ended with the charge's outcome.
  virtual void BeginCharge(float first, float second) { (void)first, (void)second; }
  virtual void EndCharge(bool success) { (void)success; }
  // Shows an impact on the bubble on every machine.
  virtual void ShowImpactAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                            float strength) {
    (void)position, (void)direction, (void)opposite, (void)strength;
  }
  // The receiver of the hits on the shield (null when it has none).
  virtual IDamageable* GetDamageable() { return nullptr; }
  // Strength over maximum (not clamped).
  virtual float GetStrengthFraction() const { return 0.0f; }
  // 1 while not broken, else the strength over the strength it reforms at.
  virtual float GetReformProgress() const { return 1.0f; }
  // The time since the last hit over the reform delay, 0..1.
  virtual float GetDelayProgress() const { return 0.0f; }
  // Seconds until a broken shield reforms (0 while not broken).
  virtual float GetTimeToReform() const { return 0.0f; }
  virtual bool IsBroken() const { return false; }
  virtual bool IsRecharging() const { return false; }
  // Adds strength to a shield that is up, up to its maximum.
  virtual void AddStrength(float amount) { (void)amount; }

 protected:
  ~IShieldEmitter() = default;
};
