// Repairs in flight: the ship's repair manager (IRepairManager), the repair
// modules that deliver repair from their ammunition (IRepairer) and the
// modules that take it (IRepairable); and the ammunition interfaces a
// repair module shares with weapons (IAmmoStore of ammo_store.h, IAmmoClip,
// IAmmoType).
// Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/item_database.h"
#include "src/core/text/string.h"

class IRepairManager {
 public:
  static constexpr const char* kInterfaceName = "IRepairManager";

  virtual void RegisterRepairer(const GameObjectHandle& repairer) = 0;
  virtual void UnregisterRepairer(const GameObjectHandle& repairer) = 0;
  virtual void RegisterRepairable(const GameObjectHandle& repairable) = 0;
  virtual void UnregisterRepairable(const GameObjectHandle& repairable) = 0;
  virtual bool HasRepairers() const = 0;

 protected:
  ~IRepairManager() = default;
};

class IRepairer {
 public:
  static constexpr const char* kInterfaceName = "IRepairer";

  virtual bool CanRepair() = 0;
  // Repair per second while ammunition lasts.
  virtual float GetRepairRate() const = 0;
  // Seconds until the ammunition held runs out (reload timer included).
  virtual float GetTimeToEmpty() const = 0;
  // Repairs for the seconds; answers the repair delivered.
  virtual float Repair(float seconds) = 0;
  // Refills from the store; answers the ammunition held before (0 when none).
  virtual float Reload() = 0;
  virtual void Idle(float seconds) = 0;
  virtual void ConsumeAmmo(float amount) = 0;

 protected:
  ~IRepairer() = default;
};

class IRepairable {
 public:
  static constexpr const char* kInterfaceName = "IRepairable";

  virtual bool NeedsRepair() const = 0;
  virtual float GetRepairNeeded() const = 0;
  virtual void Repair(float amount) = 0;
  virtual void RepairFully() = 0;
  virtual oStringA GetNameKey() const = 0;
  virtual bool RequiresReactivation() const = 0;

 protected:
  ~IRepairable() = default;
};

class IAmmoClip {
 public:
  static constexpr const char* kInterfaceName = "IAmmoClip";

  virtual int32_t GetAmmo() const = 0;
  virtual uint32_t GetClipSize() const = 0;
  virtual void Refill() = 0;
  // Takes one value that a repair module ignores.
  virtual void SetReserve(uint32_t value) = 0;
  virtual void SetAmmo(uint32_t count) = 0;

 protected:
  ~IAmmoClip() = default;
};

// The rounds a weapon module holds in reserve behind its clip (its hopper).
class IAmmoReserve {
 public:
  static constexpr const char* kInterfaceName = "IAmmoReserve";

  virtual int32_t GetRounds() const = 0;
  // Empties the reserve, then holds that many rounds.
  virtual void ResetRounds(uint32_t rounds) = 0;

 protected:
  ~IAmmoReserve() = default;
};

class IAmmoType {
 public:
  static constexpr const char* kInterfaceName = "IAmmoType";

  virtual ItemHandle GetAmmoItem() const = 0;
  // Whether the item may serve as this module's ammunition.
  virtual bool AcceptsAmmoItem(const ItemHandle& item) const = 0;
  virtual void SetAmmoItem(const ItemHandle& item) = 0;
  virtual void ClearAmmoItem() = 0;
  virtual bool IsAmmoItemLoaded() const = 0;

 protected:
  ~IAmmoType() = default;
};

// The ship's repair module, as the module rack asks of it.
class IRepairModule {
 public:
  static constexpr const char* kInterfaceName = "IRepairModule";

  // Repairing now.
  virtual bool IsActive() const = 0;

 protected:
  ~IRepairModule() = default;
};

// Offered by a module object that the ship's repair module can mend.
class IRepairTarget {
 public:
  static constexpr const char* kInterfaceName = "IRepairTarget";

 protected:
  ~IRepairTarget() = default;
};
