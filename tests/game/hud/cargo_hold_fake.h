// A cargo hold for the cockpit tests: units, the unit being ejected (left
// out unless asked for), mass, capacity, the hatch object and the
// listeners it tells of changes.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "game/interfaces/cargo_container.h"

namespace hud_test {

// Keeps cargo in plain public fields that a test writes directly, and answers the hold's interface
// from them: contents, mass, capacity, the full flag and the eject module. The remaining queries
// and commands are stubs that return 0, false or null, or do nothing, so a call such as AddUnits
// or EjectUnit leaves the fields as they were. A test fills the hold with Add and sets the other
// fields itself. Neither tells the listeners, which hear of a change when Notify is called.
class CargoHoldFake : public ICargoContainer {
 public:
  virtual ~CargoHoldFake() = default;
  int32_t CountMatching(const CargoPredicate&) const override { return 0; }
  int32_t CountItem(const ItemHandle&) const override { return 0; }
  bool HasUnit(uint64_t) const override { return false; }
  uint32_t GetFreeSlots(const ItemHandle&, const CargoReservation&) const override { return 0; }
  int32_t GetAverageValue(const CargoPredicate&) const override { return 0; }
  uint32_t AddUnits(const ItemHandle&, uint32_t, int32_t, bool, CargoReservation&) override { return 0; }
  bool AddEntry(const CargoEntry&, CargoReservation&) override { return false; }
  uint32_t RemoveUnits(const CargoPredicate&, uint32_t) override { return 0; }
  bool RemoveUnit(uint64_t) override { return false; }
  uint32_t AddMissionUnits(const ItemHandle&, uint32_t, int32_t, bool, uint64_t, CargoReservation&) override {
    return 0;
  }
  bool InsertEntry(const CargoEntry&, CargoReservation&) override { return false; }
  uint32_t RemoveUnitsWhere(const CargoPredicate&, uint32_t) override { return 0; }
  bool RemoveUnitById(uint64_t) override { return false; }
  void RewriteUnits(const std::function<CargoEntry(const CargoEntry&)>&) override {}
  int32_t GetUsedSlots() const override { return 0; }
  float GetCapacityValue() const override { return 0.0f; }
  float GetCargoMass() const override { return mass; }
  bool IsFull() const override { return full; }
  int32_t GetCapacity() const override { return capacity; }
  bool EjectUnit(uint64_t, uint8_t) override { return false; }
  void EjectAll() override {}
  void SpillCargo() override {}
  const oArray<CargoEntry>& GetContents() const override { return units; }
  // Matches are appended in hold order and out is not cleared first, so a caller that reuses an
  // array finds the new units after the old ones.
  void CollectUnits(const CargoPredicate& predicate, oArray<CargoEntry>& out, bool includeEjecting) const override {
    for (const CargoEntry& unit : units) {
      if (!predicate.Accept(unit)) continue;
      // With ejecting at 6, unit 6 is skipped and units 5 and 7 stay. The default of 0 stands for
      // no ejection, so test units should be numbered from 1.
      if (!includeEjecting && unit.line.unitId == ejecting) continue;
      out.Append(unit);
    }
  }
  float GetFillFraction() const override { return 0.0f; }
  bool IsCargoHatchOperational() const override { return false; }
  bool TestEjectModule() const override { return false; }
  GameObjectHandle GetEjectModule() const override { return hatch; }
  ICargoHatch* GetEjectModuleInterface() const override { return nullptr; }
  void SetEjectModule(const GameObjectHandle&) override {}
  void SyncWithInventoryText(const oStringA&, bool, bool) override {}
  void SyncWithInventory(const oArray<CommodityLine>&, bool, bool) override {}
  // The pointer is borrowed and duplicates are kept: a listener added twice is told twice, and one
  // RemoveListener call drops both entries.
  void AddListener(ICargoListener* listener) override { listeners.push_back(listener); }
  void RemoveListener(ICargoListener* listener) override {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
  }
  void Notify() {
    // The loop walks the vector itself, so a listener must not add or remove listeners from inside
    // OnCargoChanged.
    for (ICargoListener* listener : listeners) listener->OnCargoChanged();
  }
  void AttachRack(const GameObjectHandle&) override {}
  void DetachRack(const GameObjectHandle&) override {}
  void SetInitialFill(float, float, float, float) override {}
  bool HasFreeSlot() const override { return false; }
  int32_t Reserve() override { return 0; }
  void ReleaseReservation(int32_t) override {}

  // Leaves mass as it is. A test that expects cargo rows has to set a mass above 0 too, because
  // the cargo list shows no rows for a hold without mass.
  void Add(uint64_t unit, const char* item, uint64_t owner, uint64_t mission) {
    CargoEntry entry;
    entry.line.unitId = unit;
    entry.line.itemName = oStringA(item);
    entry.line.ownerId = owner;
    entry.line.missionId = mission;
    units.Append(entry);
  }

  oArray<CargoEntry> units;
  std::vector<ICargoListener*> listeners;
  GameObjectHandle hatch;
  uint64_t ejecting = 0;
  bool full = false;
  float mass = 0.0f;
  int32_t capacity = 8;
};

}  // namespace hud_test
