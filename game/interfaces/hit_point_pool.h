// HitPointPool: the strength of a ship part that absorbs damage (a shield,
// a module): current and maximum hit points, the threshold it must reach
// again to reform after breaking, the time since the last damage and two
// broken flags. It implements IDamageable for its owner, which gives it its
// location, its pool settings, its impact handling and its damage target.
//
// Game thread. Without an owner a pool still counts hit points; the
// operations that ask the owner answer as when the owner has nothing.
#pragma once

#include <cfloat>
#include <cstdint>

#include "game/interfaces/damageable.h"

class ILocation;
class MessageDispatcher;

// The owner's settings of its pools.
struct HitPointSettings {
  float sinceDamageCap = 0.0f;    // sinceDamage never grows past it
  float rechargeDelay = 0.0f;     // seconds after damage before recharging
  float reformRate = 0.0f;        // reform rate after a break by other means
  float damageReformRate = 0.0f;  // reform rate after a break by damage
};

// What a pool asks of the component that owns it.
class IHitPointOwner {
 public:
  virtual const ILocation* GetPoolLocation() const { return nullptr; }
  // Null when the owner has no settings.
  virtual const HitPointSettings* GetPoolSettings() const { return nullptr; }
  virtual void HandleImpact(const oVector4& a, const oVector4& b, const oVector4& c, uint8_t kind, uint32_t first,
                            const DamageInfo& damage) {
    (void)a, (void)b, (void)c, (void)kind, (void)first, (void)damage;
  }
  virtual bool IsActiveDamageTarget() const { return false; }
  // The owner's ship is live and answers the owner's queried interface.
  virtual bool ShipAnswers() const { return false; }
  // The flag the status record carries from the owner's ship.
  virtual bool ShipFlag() const { return false; }

 protected:
  ~IHitPointOwner() = default;
};

struct HitPointStatus {
  uint8_t kind = 0;
  float fill = 0.0f;
  float zero = 0.0f;
  float progress = 0.0f;
  float remainder = 0.0f;
  bool broken = false;
  bool brokenAgain = false;
  bool ownerFlag = false;
};

class HitPointPool : public IDamageable {
 public:
  struct RechargeResult {
    float added = 0.0f;
    bool reformed = false;
  };

  HitPointPool(IHitPointOwner* owner, uint8_t kind, float current, float maximum, float reformFraction, bool broken);
  virtual ~HitPointPool() = default;

  // IDamageable. A pool has no parts; a dose applied at once goes with the
  // three vectors, the pool's kind and the hit word to the owner's impact
  // handling; added doses are left to the owner (only the name dropped).
  void ToLocal(oVector4* point, oVector4* direction) const override;
  IDamageable* GetSubReceiver(const oVector4&) override { return nullptr; }
  void ApplyDoseAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                   const DamageInfo& dose, uint16_t partName, HitRecord& hit) override;
  void AddDose(const DamageInfo& dose, uint16_t partName) override;
  bool IsLocalPlayers() const override;
  // Subtracts the six amounts; at or below 0 the pool breaks (by damage);
  // a hit that leaves hit points clears brokenByDamage. The total urges
  // the object's replication with weight 1.
  void ApplyDamage(const DamageInfo& damage, oNetObject* object);

  RechargeResult Recharge(float amount);
  void Tick(float dt);
  bool CanRecharge() const;
  void Break();
  void ClearBroken() { broken_ = false; }
  void SetCurrent(float x);
  // Stores both; answers the excess cut off current (0 when none).
  float SetMaximum(float maximum, float threshold);
  uint8_t GetKind() const { return kind_; }
  bool IsBroken() const { return broken_; }
  bool IsBrokenByDamage() const { return brokenByDamage_; }
  float Current() const { return current_; }
  float Maximum() const { return maximum_; }
  float Threshold() const { return threshold_; }
  float SinceDamage() const { return sinceDamage_; }
  const HitPointStatus& Status();

  // The replicated members: kind, current, maximum, broken, brokenByDamage.
  void RegisterVariables(MessageDispatcher& dispatcher);
  // Marks kind, current, maximum and broken changed.
  void MarkChanged(MessageDispatcher& dispatcher);

 private:
  IHitPointOwner* owner_;
  uint8_t kind_;
  float current_;
  float maximum_;
  float threshold_;
  float sinceDamage_ = 0.0f;
  bool broken_;
  bool brokenByDamage_ = false;
  HitPointStatus status_;
};
