// ICargoCanister: the interface of a cargo canister's game object. Its
// presence on an object is what other components test (impacts treat a
// canister apart).
#pragma once

#include "game/interfaces/cargo_container.h"
#include "game/interfaces/item_database.h"
#include "src/core/maths/matrix.h"

class ICargoCanister {
 public:
  static constexpr const char* kInterfaceName = "ICargoCanister";

  virtual const CargoEntry& GetCargoUnit() const = 0;
  // Gives the canister the unit it carries (health back to its maximum).
  virtual void SetCargoUnit(const CargoEntry& unit) = 0;
  // The item the canister carries, by the unit's commodity name (empty:
  // none).
  virtual ItemHandle GetCargoItem() const = 0;
  // The ship that launched the canister and, when it has one, the launch
  // point's transform in the ship's axes (held by the launcher while the
  // canister goes live; null: none).
  virtual void SetEjectingShip(const GameObjectHandle& ship, const oMatrix44* launchPoint) = 0;
  // Stores the state name; the leaking sound plays unless it is "Idle".
  virtual void SetStateName(const oStringA& name) = 0;
  virtual GameObjectHandle GetEjectingShip() const = 0;
  // The ship the cargo was dropped for (a pirate); empty when none.
  virtual void SetClaimant(const GameObjectHandle& ship) = 0;
  virtual GameObjectHandle GetClaimant() const = 0;
  // A dose of the canister's whole health.
  virtual void Destroy() = 0;
  virtual void SetPhysicsDriven(uint8_t driven) = 0;
  virtual uint8_t GetMark() const = 0;
  virtual void SetMark(uint8_t mark) = 0;
  virtual void SetLeakRate(float rate) = 0;
  // Whether the canister's body keeps its own motion (true) or is moved
  // onto the object's transform every frame (false, for scripted scenes).
  virtual void SetBodySyncOnChange(bool sync) { (void)sync; }
  // The time value the launching hatch's definition gives its canisters
  // (nothing of this canister reads it).
  virtual void SetTimeValue(float seconds) { (void)seconds; }

 protected:
  ~ICargoCanister() = default;
};

// The local player's current target, as the cockpit conditions know it,
// and the object whose cockpit sound follows the player's cockpit (empty
// while there is none).
class ITargetedObjectCondition {
 public:
  static constexpr const char* kInterfaceName = "ITargetedObjectCondition";

  virtual GameObjectHandle GetCurrentTarget() const = 0;
  virtual GameObjectHandle GetCockpitAudioObject() const { return GameObjectHandle(); }

 protected:
  ~ITargetedObjectCondition() = default;
};
