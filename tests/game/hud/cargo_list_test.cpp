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
#include "tests/game/hud/cargo_hold_fake.h"
#include "tests/game/hud/hud_fixture.h"

namespace cargo_list_test {

// Items "Gold" (key 30) and "Iron" (key 10); any other name is unknown.
class Items final : public IItemDatabase {
 public:
  // Iron has the lower key although the tests add gold first, so a row order that follows the key
  // can be told from one that follows the hold.
  Items() {
    gold.key = 30;
    iron.key = 10;
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    // A null name becomes the empty string, since a std::string must not be built from null; it
    // then falls through to the empty handle.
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

  // Mutable so that the const finders can hand out non-const pointers to the entries.
  mutable ItemEntry gold;
  mutable ItemEntry iron;
};

struct Control final : IShipControl {
  bool IsFlownByLocalPlayer() const override { return true; }
};

class CargoListTest : public hud_test::HudTest {
 protected:
  // A fatal failure in the base SetUp returns from that method only; the macro makes this one stop
  // as well. The panel has to be open before its proxy is fetched and bound.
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
  // The item is passed as the key's digits, so "10" becomes "itemDatabaseID: 10u". The detail is
  // the group id by which the popup finds the group again.
  static std::string Row(const char* item, int quantity, int detail, bool couriered, bool stolen) {
    return std::string("{itemDatabaseID: ") + item + "u, quantity: " + std::to_string(quantity) +
           ", detail: " + std::to_string(detail) + ", detailString: \"" +
           (couriered ? "$EXT_PANEL_cargo_couriered;" : "") + "\", stolen: " + (stolen ? "true" : "false") +
           ", illegal: false}";
  }

  InternalDataPanelProxy* internal = nullptr;
  hud_test::CargoHoldFake hold;
  Items items;
  Control control;
  uint64_t pilot = 0;
  // Declared last, so it is destroyed before the hold, items and control whose addresses it was
  // given.
  std::unique_ptr<CargoList> list;
};

// Group ids follow the first appearance in the hold, while the rows are sorted afterwards: pilot's
// cargo by key (10, 30, unknown), then stolen, then couriered. The details of the expected rows
// therefore read 4, 2, 5, 1, 3.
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
  // Groups stay in id order, not in row order, so index 1 holds id 2 even though that group is
  // also the second row by chance of sorting.
  ASSERT_EQ(list->Groups().Count(), 5u);
  const CargoGroup& own = list->Groups()[1];
  EXPECT_EQ(own.id, 2);
  ASSERT_EQ(own.units.Count(), 2u);
  EXPECT_EQ(own.units[0], 2u);
  EXPECT_EQ(own.units[1], 4u);
}

// One list runs through all the cases, so their order matters: a change marked on tab 1 stays
// pending until the next step on tab 3.
TEST_F(CargoListTest, TheListGoesOnTheCargoTabOnlyAfterAChange) {
  // The hold does contain gold. The missing mass alone empties the rows, and the message with the
  // capacity still goes out.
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
    // Marked before the step, so the same update already sees the change and has to hold it back
    // on another tab.
    if (c.change) list->MarkChanged();
    EXPECT_EQ(Step(c.tab, c.calls.size()), c.calls);
  }
  EXPECT_EQ(list->LastCapacity(), 8);
}

}  // namespace cargo_list_test
