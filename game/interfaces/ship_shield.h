// The interfaces of a ship's shield modules as the defence system's shield
// registry uses them: IShipShield on each shield object (its state and the
// receiver that takes the hits it stops), IShieldGenerator on each
// generator module, and IShieldEmitter, through which a shield learns the
// generator it was paired with. Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/damage_info.h"
#include "game/interfaces/defence_system.h"
#include "src/core/maths/vector.h"

class IDamageable;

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

 protected:
  ~IShieldGenerator() = default;
};

class IShieldEmitter {
 public:
  static constexpr const char* kInterfaceName = "IShieldEmitter";

  virtual void SetGenerator(const GameObjectHandle& generator) = 0;

 protected:
  ~IShieldEmitter() = default;
};
