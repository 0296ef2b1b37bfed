// The player of the mission tests: one object that is both the player's
// character and ship, with a hold whose units missions remove, rewrite and
// add to, a wallet, a commander (permits), a reputation and a ship item; the
// player service naming it; and an item database of "Gold" and two ships.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/reputation.h"
#include "game/interfaces/space_ship.h"
#include "tests/game/market_stats_stub.h"
#include "tests/game/missions/object_world.h"

namespace mission_test {

// The commander's wallet, permits and reputation.
class RecordingWallet final : public MarketStatsStub {
 public:
  // Joins the arguments with spaces in their order, the flag as 1 or 0: a call with 900, 0, -100
  // and true is recorded as "900 0 -100 1". Nothing is applied, so a test compares the whole text.
  void ApplyCheckedBalance(int64_t balance, int64_t debt, int64_t change, bool loans) override {
    calls.push_back(std::to_string(balance) + " " + std::to_string(debt) + " " + std::to_string(change) + " " +
                    std::to_string(loans));
  }
  std::vector<std::string> calls;
};

class RecordingCommander final : public IPlayerCharacter {
 public:
  // Permits are kept in the order they were given, duplicates included, so a test notices one that
  // is granted twice.
  void AddSystemPermit(uint16_t permit) override { systemPermits.push_back(permit); }
  void AddRegionPermit(uint16_t permit) override { regionPermits.push_back(permit); }
  std::vector<uint16_t> systemPermits;
  std::vector<uint16_t> regionPermits;
};

class CountingReputation final : public IReputation {
 public:
  float GetStanding(uint64_t, uint64_t) const override { return 0.0f; }
  // Reports failure and leaves the output untouched, so a caller must not read the standing after
  // false.
  bool GetStandingAgo(float*, uint64_t, uint64_t, uint64_t) const override { return false; }
  void RequestReputation() override { ++requests; }
  int32_t GetRank(uint32_t) const override { return 0; }
  int32_t GetRankLimit(uint32_t) const override { return 0; }
  int requests = 0;
};

// A hold whose units the exchange removes, rewrites and adds to.
class MissionHold final : public ICargoContainer {
 public:
  // This and the other queries with a fixed answer ignore the units held; a test looks at the
  // contents through CountOf, GetContents or units.
  int32_t CountMatching(const CargoPredicate&) const override { return 0; }
  int32_t CountItem(const ItemHandle&) const override { return 0; }
  bool HasUnit(uint64_t) const override { return false; }
  // The number is set by the test alone. Adding or removing units does not change it, and the item
  // asked about makes no difference.
  uint32_t GetFreeSlots(const ItemHandle&, const CargoReservation&) const override { return freeSlots; }
  int32_t GetAverageValue(const CargoPredicate&) const override { return 0; }
  uint32_t AddUnits(const ItemHandle&, uint32_t, int32_t, bool, CargoReservation&) override { return 0; }
  bool AddEntry(const CargoEntry&, CargoReservation&) override { return false; }
  uint32_t RemoveUnits(const CargoPredicate&, uint32_t) override { return 0; }
  bool RemoveUnit(uint64_t) override { return false; }
  // Adds the full count without looking at freeSlots or capacity, and leaves the reservation
  // alone. Unit ids start at 100 in each call, so three units get 100, 101 and 102 and a second
  // call uses the same ids again. An empty handle has no entry to read, so its units get an empty
  // name.
  uint32_t AddMissionUnits(const ItemHandle& item, uint32_t count, int32_t, bool, uint64_t missionId,
                           CargoReservation&) override {
    for (uint32_t i = 0; i < count; ++i) Add(100 + i, item.IsEmpty() ? "" : item.Entry()->name.Text(), missionId);
    return count;
  }
  bool InsertEntry(const CargoEntry&, CargoReservation&) override { return false; }
  // Removes the first max units that the predicate accepts and keeps the rest in their order. With
  // units Gold, Egret, Gold, a predicate for Gold and a max of 1, the hold is left with Egret,
  // Gold and the result is 1.
  uint32_t RemoveUnitsWhere(const CargoPredicate& predicate, uint32_t max) override {
    uint32_t removed = 0;
    oArray<CargoEntry> kept;
    for (const CargoEntry& unit : units) {
      // The limit is tested first, so once max units are gone the predicate is no longer asked and
      // the remaining units are kept.
      if (removed < max && predicate.Accept(unit)) {
        ++removed;
      } else {
        kept.Append(unit);
      }
    }
    units = kept;
    return removed;
  }
  bool RemoveUnitById(uint64_t) override { return false; }
  // Replaces each unit by what the visitor returns. The visitor sees the old unit, as the
  // assignment follows its return; number and order of the units stay the same, so it cannot drop
  // one.
  void RewriteUnits(const std::function<CargoEntry(const CargoEntry&)>& visitor) override {
    for (CargoEntry& unit : units) unit = visitor(unit);
  }
  int32_t GetUsedSlots() const override { return 0; }
  float GetCapacityValue() const override { return 0.0f; }
  float GetCargoMass() const override { return 0.0f; }
  bool IsFull() const override { return false; }
  int32_t GetCapacity() const override { return capacity; }
  bool EjectUnit(uint64_t, uint8_t) override { return false; }
  void EjectAll() override {}
  void SpillCargo() override {}
  // Hands out the live array, not a copy: a caller that holds on to the reference sees later
  // changes, and RemoveUnitsWhere replaces the whole contents.
  const oArray<CargoEntry>& GetContents() const override { return units; }
  void CollectUnits(const CargoPredicate&, oArray<CargoEntry>&, bool) const override {}
  float GetFillFraction() const override { return 0.0f; }
  bool IsCargoHatchOperational() const override { return false; }
  bool TestEjectModule() const override { return false; }
  GameObjectHandle GetEjectModule() const override { return GameObjectHandle(); }
  ICargoHatch* GetEjectModuleInterface() const override { return nullptr; }
  void SetEjectModule(const GameObjectHandle&) override {}
  void SyncWithInventoryText(const oStringA&, bool, bool) override {}
  void SyncWithInventory(const oArray<CommodityLine>&, bool, bool) override {}
  void AddListener(ICargoListener*) override {}
  void RemoveListener(ICargoListener*) override {}
  void AttachRack(const GameObjectHandle&) override {}
  void DetachRack(const GameObjectHandle&) override {}
  void SetInitialFill(float, float, float, float) override {}
  bool HasFreeSlot() const override { return false; }
  int32_t Reserve() override { return 0; }
  void ReleaseReservation(int32_t) override {}

  // Appends without any check of capacity, free slots or a unit id already present. Fields other
  // than these three keep their defaults.
  void Add(uint64_t unit, const char* item, uint64_t mission) {
    CargoEntry entry;
    entry.line.unitId = unit;
    entry.line.itemName = oStringA(item);
    entry.line.missionId = mission;
    units.Append(entry);
  }
  // A unit counts only if both name and mission agree, so units of the same item that belong to
  // another mission are left out. Each comparison adds 0 or 1.
  size_t CountOf(const char* item, uint64_t mission) const {
    size_t count = 0;
    for (const CargoEntry& unit : units)
      count += unit.line.itemName == oStringA(item) && unit.line.missionId == mission;
    return count;
  }

  oArray<CargoEntry> units;
  uint32_t freeSlots = 0;
  int32_t capacity = 0;
};

class TestShip final : public ISpaceShip {
 public:
  // The handle is default-made until a test assigns the ship's item.
  ItemHandle GetShipItem() const override { return item; }
  ItemHandle item;
};

// The player's character and ship in one: its hold, wallet, commander and
// reputation.
class TestPlayer final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "MissionTestPlayer";
  static constexpr const char* kInterfaceName = "MissionTestPlayer";
  static constexpr uint32_t kClassKey = 0x7E570001u;
  TestPlayer(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The clearing flag is passed on unchanged to each call, so one list serves both uses and an
  // interface added here is covered in both. The pointers lead to members held by value and stay
  // good as long as the component lives.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICargoContainer>(registry, &hold, clearing);
    RegisterInterface<IMarketStats>(registry, &wallet, clearing);
    RegisterInterface<IPlayerCharacter>(registry, &commander, clearing);
    RegisterInterface<IReputation>(registry, &reputation, clearing);
    RegisterInterface<ISpaceShip>(registry, &ship, clearing);
    // Registers the component under its own type as well, so that a test holding only the game
    // object can get back to the hold, wallet and other stubs.
    RegisterInterface<TestPlayer>(registry, this, clearing);
  }
  MissionHold hold;
  RecordingWallet wallet;
  RecordingCommander commander;
  CountingReputation reputation;
  TestShip ship;
};

class ThePlayer final : public IPlayerService {
 public:
  // Character and ship are the same object, so services looked up on either are those of the one
  // TestPlayer. Both handles are empty until object is set.
  GameObjectHandle GetLocalCharacter() const override { return object; }
  GameObjectHandle GetLocalShip() const override { return object; }
  GameObjectHandle object;
};

class Items final : public IItemDatabase {
 public:
  Items() {
    // Gold gets no name key, while the two ships have both a name and a key.
    gold.name = "Gold";
    shearwater.name = "ShearWater";
    shearwater.nameKey = "$ShearWater_name;";
    egret.name = "Egret";
    egret.nameKey = "$Egret_name;";
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  // Compares the exact name, case included. A null name is turned into an empty text first, since
  // a std::string must not be built from null, and matches none of the three entries.
  ItemHandle FindItem(const char* name) const override {
    const std::string text = name != nullptr ? name : "";
    if (text == "Gold") return ItemHandle::FromEntry(&gold);
    if (text == "ShearWater") return ItemHandle::FromEntry(&shearwater);
    if (text == "Egret") return ItemHandle::FromEntry(&egret);
    return ItemHandle();
  }
  // Empty although three items can be found by name: code that walks the entries or searches by
  // key or definition finds nothing in this database.
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  // FindItem is const but makes its handles from the addresses of these entries; mutable keeps
  // those pointers from becoming pointers to const.
  mutable ItemEntry gold;
  mutable ItemEntry shearwater;
  mutable ItemEntry egret;
};

}  // namespace mission_test
