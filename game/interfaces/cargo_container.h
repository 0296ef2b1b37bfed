// ICargoContainer: a ship's cargo as the market, the refinery, scoops and
// limpets, missions, the HUD, AI pilots and the save code read and change
// it, with the value types it takes: the unit's identity and value
// (CommodityLine), a held unit (CargoEntry), a reserved free slot
// (CargoReservation) and the selecting predicate (CargoPredicate). The
// cargo hold (game/cargo) implements it; ICargoListener hears of every
// change of the contents and of every new capacity.
//
// Game thread only; the hold takes no locks.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class ICargoContainer;
class ICargoHatch;

// The identity and value of one unit.
struct CommodityLine {
  uint64_t unitId = 0;           // 0 until given
  uint64_t ownerId = ~0ull;      // commander id; all ones: nobody
  uint64_t secondaryId = ~0ull;  // copied, compared and replicated only
  oStringA commodityName;        // as traded and shown
  oStringA itemName;             // the item database name
  int32_t value = 0;             // credits per unit
  float factor = 1.0f;           // carried unchanged
  uint64_t missionId = 0;        // 0 for ordinary cargo

  // itemName (case-insensitive, a prefix first), commodityName, then
  // ownerId, secondaryId and missionId as unsigned numbers.
  static bool Less(const CommodityLine& a, const CommodityLine& b);
};

// A held unit: its line, the owning pilot's object and the drone flag.
struct CargoEntry {
  CommodityLine line;
  GameObjectHandle ownerObject;
  uint8_t droneFlag = 0;  // one bit on the wire
};

// A free slot held for a unit to come. Empty: {0, null, false}.
struct CargoReservation {
  int32_t id = 0;
  ICargoContainer* holder = nullptr;
  bool valid = false;

  // A reservation on the container when it has a free slot, else empty.
  static CargoReservation TryReserve(ICargoContainer& container);
  // Gives the slot back and empties the reservation (callers test valid).
  void Release();
};

// Selects units for the counting, collecting and removing operations.
class CargoPredicate {
 public:
  virtual ~CargoPredicate() = default;
  virtual bool Accept(const CargoEntry& entry) const = 0;
};

// Accepts the units of one item name, without regard to case.
class ItemNamePredicate final : public CargoPredicate {
 public:
  explicit ItemNamePredicate(const oStringA& name) : name_(name) {}
  bool Accept(const CargoEntry& entry) const override;

 private:
  oStringA name_;
};

// Accepts units that belong to no mission.
class NoMissionPredicate final : public CargoPredicate {
 public:
  bool Accept(const CargoEntry& entry) const override { return entry.line.missionId == 0; }
};

class ICargoListener {
 public:
  virtual void OnCargoChanged() = 0;

 protected:
  ~ICargoListener() = default;
};

class ICargoEventListener {
 public:
  virtual void OnCargoEvent() = 0;

 protected:
  ~ICargoEventListener() = default;
};

// The hold's second interface: a listener list the ship's components use.
class ICargoHoldEvents {
 public:
  static constexpr const char* kInterfaceName = "ICargoHoldEvents";

  virtual void NotifyListeners() = 0;
  virtual void AddListener(ICargoEventListener* listener) = 0;
  // Removes the first equal entry; the last entry takes its place.
  virtual void RemoveListener(ICargoEventListener* listener) = 0;

 protected:
  ~ICargoHoldEvents() = default;
};

class ICargoContainer {
 public:
  static constexpr const char* kInterfaceName = "ICargoContainer";

  virtual int32_t CountMatching(const CargoPredicate& predicate) const = 0;
  // 0 for an empty handle or an item without physical record.
  virtual int32_t CountItem(const ItemHandle& item) const = 0;
  virtual bool HasUnit(uint64_t unitId) const = 0;
  // capacity - usedSlots, plus 1 for a valid reservation; never negative.
  virtual uint32_t GetFreeSlots(const ItemHandle& item, const CargoReservation& reservation) const = 0;
  // The mean value of the accepted units; 0 when none.
  virtual int32_t GetAverageValue(const CargoPredicate& predicate) const = 0;
  virtual uint32_t AddUnits(const ItemHandle& item, uint32_t count, int32_t value, bool unowned,
                            CargoReservation& reservation) = 0;
  virtual bool AddEntry(const CargoEntry& entry, CargoReservation& reservation) = 0;
  virtual uint32_t RemoveUnits(const CargoPredicate& predicate, uint32_t max) = 0;
  virtual bool RemoveUnit(uint64_t unitId) = 0;
  // Adds up to count units (as many as fit); answers how many.
  virtual uint32_t AddMissionUnits(const ItemHandle& item, uint32_t count, int32_t value, bool unowned,
                                   uint64_t missionId, CargoReservation& reservation) = 0;
  // Adds one prepared unit; false when there is no room or no such item.
  virtual bool InsertEntry(const CargoEntry& entry, CargoReservation& reservation) = 0;
  // Removes at most max accepted units, first ones first.
  virtual uint32_t RemoveUnitsWhere(const CargoPredicate& predicate, uint32_t max) = 0;
  virtual bool RemoveUnitById(uint64_t unitId) = 0;
  // Replaces every unit by visitor(unit), then notifies the listeners.
  virtual void RewriteUnits(const std::function<CargoEntry(const CargoEntry&)>& visitor) = 0;
  virtual int32_t GetUsedSlots() const = 0;
  virtual float GetCapacityValue() const = 0;
  virtual float GetCargoMass() const = 0;
  virtual bool IsFull() const = 0;
  virtual int32_t GetCapacity() const = 0;
  virtual bool EjectUnit(uint64_t unitId, uint8_t flag) = 0;
  virtual void EjectAll() = 0;
  virtual void SpillCargo() = 0;
  virtual const oArray<CargoEntry>& GetContents() const = 0;
  // Appends copies of the accepted units; units being ejected only when
  // includeEjecting is set.
  virtual void CollectUnits(const CargoPredicate& predicate, oArray<CargoEntry>& out, bool includeEjecting) const = 0;
  virtual float GetFillFraction() const = 0;
  virtual bool IsCargoHatchOperational() const = 0;
  virtual bool TestEjectModule() const = 0;
  virtual GameObjectHandle GetEjectModule() const = 0;
  // The hatch of the eject module once it is awaiting go-live; else null.
  virtual ICargoHatch* GetEjectModuleInterface() const = 0;
  virtual void SetEjectModule(const GameObjectHandle& module) = 0;
  // The web API's inventory reply ("inventory" under the root).
  virtual void SyncWithInventoryText(const oStringA& xml, bool replace, bool report) = 0;
  virtual void SyncWithInventory(const oArray<CommodityLine>& lines, bool replace, bool report) = 0;
  virtual void AddListener(ICargoListener* listener) = 0;
  // Removes every entry equal to listener, keeping the others' order.
  virtual void RemoveListener(ICargoListener* listener) = 0;
  virtual void AttachRack(const GameObjectHandle& rack) = 0;
  virtual void DetachRack(const GameObjectHandle& rack) = 0;
  virtual void SetInitialFill(float fillFraction, float exportShare, float illegalShare, float unownedShare) = 0;
  virtual bool HasFreeSlot() const = 0;
  // One slot more in use; answers the smallest free reservation id.
  virtual int32_t Reserve() = 0;
  virtual void ReleaseReservation(int32_t id) = 0;
  // The ship that carries the hold was destroyed (its authority tells the
  // hold once, before the ship's object is killed).
  virtual void OnShipDestroyed() {}

 protected:
  ~ICargoContainer() = default;
};
