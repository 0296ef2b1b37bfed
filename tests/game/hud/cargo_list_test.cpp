// The status panel's cargo list: grouping by item, ownership and courier
// mission, the row order (the pilot's cargo first, couriered cargo last),
// the group ids the popup uses, units being ejected, an empty hold, and
// when the list is sent.
#include "game/hud/cargo_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "galaxy/systems/ship_control.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/ship_control.h"
#include "tests/game/hud/hud_fixture.h"

namespace cargo_list_test {

// A hold of units; ejecting units are left out unless asked for.
class Hold final : public ICargoContainer {
 public:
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
  bool IsFull() const override { return false; }
  int32_t GetCapacity() const override { return capacity; }
  bool EjectUnit(uint64_t, uint8_t) override { return false; }
  void EjectAll() override {}
  void SpillCargo() override {}
  const oArray<CargoEntry>& GetContents() const override { return units; }
  void CollectUnits(const CargoPredicate& predicate, oArray<CargoEntry>& out, bool includeEjecting) const override {
    for (const CargoEntry& unit : units) {
      if (!predicate.Accept(unit)) continue;
      if (!includeEjecting && unit.line.unitId == ejecting) continue;
      out.Append(unit);
    }
  }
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

  void Add(uint64_t unit, const char* item, uint64_t owner, uint64_t mission) {
    CargoEntry entry;
    entry.line.unitId = unit;
    entry.line.itemName = oStringA(item);
    entry.line.ownerId = owner;
    entry.line.missionId = mission;
    units.Append(entry);
  }

  oArray<CargoEntry> units;
  uint64_t ejecting = 0;
  float mass = 0.0f;
  int32_t capacity = 8;
};

// Items "Gold" (key 30) and "Iron" (key 10); any other name is unknown.
class Items final : public IItemDatabase {
 public:
  Items() {
    gold.key = 30;
    iron.key = 10;
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    const std::string text = name != nullptr ? name : "";
    if (text == "Gold") return ItemHandle::FromEntry(&gold);
    if (text == "Iron") return ItemHandle::FromEntry(&iron);
    return ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}

  mutable ItemEntry gold;
  mutable ItemEntry iron;
};

struct Control final : IShipControl {
  bool IsFlownByLocalPlayer() const override { return true; }
};

class CargoListTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    Open("InternalDataPanel");
    internal = GetHudPanelProxies(*this).internal;
    ASSERT_NE(internal, nullptr);
    pilot = ShipControlRef::GetCommanderId(&control);
    list = std::make_unique<CargoList>(CargoList::Sources{&hold, &items, &control});
    list->Bind(internal);
  }
  std::vector<std::string> Step(int32_t tab, size_t expected) {
    list->Update(tab);
    return Calls(expected);
  }
  static std::string Row(const char* item, int quantity, int detail, bool couriered, bool stolen) {
    return std::string("{itemDatabaseID: ") + item + "u, quantity: " + std::to_string(quantity) +
           ", detail: " + std::to_string(detail) + ", detailString: \"" +
           (couriered ? "$EXT_PANEL_cargo_couriered;" : "") + "\", stolen: " + (stolen ? "true" : "false") +
           ", illegal: false}";
  }

  InternalDataPanelProxy* internal = nullptr;
  Hold hold;
  Items items;
  Control control;
  uint64_t pilot = 0;
  std::unique_ptr<CargoList> list;
};

TEST_F(CargoListTest, UnitsGroupAndSortWithThePilotsCargoFirstAndCourieredCargoLast) {
  hold.mass = 12.0f;
  hold.Add(1, "Gold", 99, 0);        // stolen gold: group 1
  hold.Add(2, "Gold", pilot, 0);     // own gold: group 2
  hold.Add(3, "Iron", pilot, 7);     // couriered iron: group 3
  hold.Add(4, "Gold", pilot, 0);     // group 2
  hold.Add(5, "Iron", pilot, 0);     // own iron: group 4
  hold.Add(6, "Iron", pilot, 0);     // being ejected: not listed
  hold.Add(7, "Mystery", pilot, 0);  // unknown item: group 5, key all ones
  hold.ejecting = 6;
  const std::vector<std::string> calls = Step(3, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "InternalDataPanel.SetCargoData({capacity: 8, cargo: [" + Row("10", 1, 4, false, false) + ", " +
                       Row("30", 2, 2, false, false) + ", " + Row("4294967295", 1, 5, false, false) + ", " +
                       Row("30", 1, 1, false, true) + ", " + Row("10", 1, 3, true, false) + "]})"}));
  ASSERT_EQ(list->Groups().Count(), 5u);
  const CargoGroup& own = list->Groups()[1];
  EXPECT_EQ(own.id, 2);
  ASSERT_EQ(own.units.Count(), 2u);
  EXPECT_EQ(own.units[0], 2u);
  EXPECT_EQ(own.units[1], 4u);
}

TEST_F(CargoListTest, TheListGoesOnTheCargoTabOnlyAfterAChange) {
  hold.mass = 0.0f;
  hold.Add(1, "Gold", pilot, 0);
  struct Case {
    const char* what;
    int32_t tab;
    bool change;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"another tab", 2, false, {}},
      {"the cargo tab after the binding; no mass: no rows",
       3,
       false,
       {"InternalDataPanel.SetCargoData({capacity: 8, cargo: []})"}},
      {"unchanged", 3, false, {}},
      {"changed while another tab shows", 1, true, {}},
      {"the change waits for the cargo tab", 3, false, {"InternalDataPanel.SetCargoData({capacity: 8, cargo: []})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.change) list->MarkChanged();
    EXPECT_EQ(Step(c.tab, c.calls.size()), c.calls);
  }
  EXPECT_EQ(list->LastCapacity(), 8);
}

}  // namespace cargo_list_test
