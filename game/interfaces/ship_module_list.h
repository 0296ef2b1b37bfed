// The ship component's smaller interfaces: the hardpoint list every
// hardpoint module registers in (IShipModuleList), the ship's exemption
// flag (IShipFlags), its own handle and item (IShipHandle, IShipItem), the
// question asked before the ship's object is killed (IShipKillFilter) and
// the marker of ship objects (IShipMarker). Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"

class IAmmoConsumer;
class IHardpoint;

class IShipModuleList {
 public:
  static constexpr const char* kInterfaceName = "IShipModuleList";

  // Appends an entry and hands the module its index (IHardpoint).
  virtual void Add(const GameObjectHandle& module) = 0;
  // Empties the module's entry (indices stay).
  virtual void Remove(const GameObjectHandle& module) = 0;
  // Null, or empty, for an index out of range or an emptied entry.
  virtual IHardpoint* GetHardpoint(int32_t index) const = 0;
  virtual IAmmoConsumer* GetAmmoConsumer(int32_t index) const {
    (void)index;
    return nullptr;
  }
  virtual GameObjectHandle GetObject(int32_t index) const = 0;
  // Entries, emptied ones included.
  virtual int32_t Count() const = 0;

 protected:
  ~IShipModuleList() = default;
};

class IShipFlags {
 public:
  static constexpr const char* kInterfaceName = "IShipFlags";

  virtual void SetExempt(bool exempt) = 0;
  // True while the ship is owned, off the authority, or while the flag is
  // set.
  virtual bool IsExempt() const = 0;

 protected:
  ~IShipFlags() = default;
};

class IShipHandle {
 public:
  static constexpr const char* kInterfaceName = "IShipHandle";

  virtual void GetHandle(GameObjectHandle* out) const = 0;

 protected:
  ~IShipHandle() = default;
};

class IShipItem {
 public:
  static constexpr const char* kInterfaceName = "IShipItem";

  virtual void GetItem(ItemHandle* out) const = 0;

 protected:
  ~IShipItem() = default;
};

class IShipKillFilter {
 public:
  static constexpr const char* kInterfaceName = "IShipKillFilter";

  // Asked before the object is killed with the code: 0 no objection, 1 not
  // yet (the object is short of live), 3 deferred (the ship dies first).
  virtual int32_t FilterKill(int32_t code) = 0;

 protected:
  ~IShipKillFilter() = default;
};

// Ship objects carry it; it has no operations.
class IShipMarker {
 public:
  static constexpr const char* kInterfaceName = "IShipMarker";

 protected:
  ~IShipMarker() = default;
};
