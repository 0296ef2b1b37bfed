/*
 * Drives a NavigationPage over small fakes and checks the popup it sends to the movie and the
 * state it leaves behind. Page and fixture share one NavigationPageRecords: OnLocationSelected
 * finds a list record by destination id, stores that record's own id as chosenRecord and raises
 * the popup. A popup row then acts on chosenRecord, provided that OnExternalOnPopup last reported
 * popup kind 2. The tests read selections, target changes and drive flags back from the fakes.
 */
#include "game/hud/navigation_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "galaxy/systems/ship_control.h"
#include "game/interfaces/exploration_data.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/system_locations.h"
#include "game/interfaces/targeting.h"
#include "tests/game/hud/hud_fixture.h"

namespace navigation_page_test {

struct Destinations final : ISystemLocations {
  bool IsKnownLocation(uint32_t id) const override { return known.count(id) != 0; }
  const LocationRecord* GetLocation(uint32_t) const override { return nullptr; }
  const LocationRecord* FindSystemLocation(uint64_t) const override { return nullptr; }
  const LocationRecord* FindByBody(const SystemBody*) const override { return nullptr; }
  bool IsInCurrentSystem(uint32_t) const override { return false; }
  void SelectLocation(uint32_t id) override { selected = static_cast<int32_t>(id); }
  void ClearSelection() override { selected = -1; }
  bool HasSelection() const override { return selected >= 0; }
  const LocationRecord* GetSelectedLocation() const override { return nullptr; }
  int32_t GetSelectedId() const override { return selected; }
  int32_t GetCurrentId() const override { return -1; }
  void SetExternalLocations(const std::vector<ExternalLocation>&) override {}
  uint32_t AddLocation(uint64_t, const oMatrix44d&) override { return 0; }
  void RemoveLocation(uint32_t) override {}
  std::set<uint32_t> known;
  // Differs from the -1 that ClearSelection writes, so a test can tell a cleared selection from
  // one that was not touched.
  int32_t selected = -2;
};
struct Targeting final : ITargeting {
  GameObjectHandle GetWeaponsTarget() const override { return GameObjectHandle(); }
  void NotifyContactHeld(const GameObjectHandle&, int32_t) override {}
  // Both setters add to one count and ignore the handle; the row test expects a total of 2 after a
  // selection.
  void SetTarget(const GameObjectHandle&) override { ++cleared; }
  void SetPickedObject(const GameObjectHandle&) override { ++cleared; }
  int cleared = 0;
};
struct Cruise final : ISupercruise {
  bool IsSupercruising() const override { return on; }
  bool on = false;
};
struct Exploration final : IExplorationData {
  bool TracksBodyKind(uint32_t) const override { return true; }
  bool FindBody(uint64_t, ExplorationBodyRecord* out) const override {
    *out = {true, true};
    return true;
  }
};
// The engageDrive and cancelJump flags that the tests read are inherited from IShipControl.
struct OwnControl final : IShipControl {
  bool IsFlownByLocalPlayer() const override { return true; }
};

class NavigationPageTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    Open("ExternalDataPanel");
    // Pages fill their handler tables as they are made: after the symbols.
    page = std::make_unique<NavigationPage>(&records_, &control_, &destinations_, &targeting_, &cruise_, &exploration_);
    page->SetMovie(GetHudPanelProxies(*this).external);
    // The page reaches the list through this pointer to the vector itself, so clearing or
    // refilling list_ between cases needs no new assignment.
    records_.list = &list_;
    // These are record ids, not destination ids. 12009 is left out on purpose of the row test,
    // which uses it as the unknown destination.
    destinations_.known = {12001, 12002};
  }
  void TearDown() override {
    // The page holds the proxy from SetMovie and pointers to the fakes, so it goes before the base
    // class takes down its part.
    page.reset();
    HudTest::TearDown();
  }
  // The returned reference points into list_ and may dangle after the next Add, so set the
  // record's fields before adding another.
  NavigationListRecord& Add(uint32_t id, uint32_t destinationId, int32_t kind, const char* name) {
    NavigationListRecord record;
    record.id = id;
    record.destinationId = destinationId;
    record.destination.kind = kind;
    record.destination.locationType = kind == 2 ? 0 : 1;
    record.destination.name = oStringA(name);
    list_.push_back(record);
    return list_.back();
  }
  // The ids and labels of the popup's rows, and its title.
  std::string Popup() {
    const std::vector<std::string> calls = Calls(1);
    // With any other number of calls the text holds the count, so a failed comparison shows how
    // many were sent.
    return calls.size() == 1 ? calls[0] : "calls: " + std::to_string(calls.size());
  }

  NavigationPageRecords records_;
  std::vector<NavigationListRecord> list_;
  OwnControl control_;
  Destinations destinations_;
  Targeting targeting_;
  Cruise cruise_;
  Exploration exploration_;
  std::unique_ptr<NavigationPage> page;
};

// Builds the expected buttons text; type 2 and sourcePanel 1 are the same for every row the page
// offers here.
std::string Rows(const std::vector<std::pair<int, const char*>>& rows) {
  std::string out;
  for (const auto& [id, label] : rows) {
    out += std::string(out.empty() ? "" : ", ") + "{id: " + std::to_string(id) + ", label: \"" + label +
           "\", type: 2, sourcePanel: 1}";
  }
  return out;
}

// Row 0 or 1 depends on whether the record is selected. Row 2, supercruise, is for places and goes
// away while the ship is already in supercruise; row 3, hyperdrive, is for systems and stays even
// then. At the destination itself neither drive row is offered. Row 4 closes every popup.
TEST_F(NavigationPageTest, TheDestinationPopupOffersWhatTheShipCanDoThere) {
  struct Case {
    const char* name;
    int32_t kind;
    bool current;
    bool atIt;
    bool supercruise;
    std::vector<std::pair<int, const char*>> rows;
  };
  const Case cases[] = {
      {"a place, not selected",
       1,
       false,
       false,
       false,
       {{0, "$EXT_PANEL_select_destination;"},
        {2, "$EXT_PANEL_select_and_engage_supercruise;"},
        {4, "$EXT_PANEL_back;"}}},
      {"a place, in supercruise",
       1,
       false,
       false,
       true,
       {{0, "$EXT_PANEL_select_destination;"}, {4, "$EXT_PANEL_back;"}}},
      {"a place, selected",
       1,
       true,
       false,
       false,
       {{1, "$EXT_PANEL_deselect_destination;"}, {2, "$EXT_PANEL_engage_supercruise;"}, {4, "$EXT_PANEL_back;"}}},
      {"a system, not selected",
       2,
       false,
       false,
       true,
       {{0, "$EXT_PANEL_select_destination;"},
        {3, "$EXT_PANEL_select_and_engage_hyperdrive;"},
        {4, "$EXT_PANEL_back;"}}},
      {"a system, selected",
       2,
       true,
       false,
       false,
       {{1, "$EXT_PANEL_deselect_destination;"}, {3, "$EXT_PANEL_engage_hyperdrive;"}, {4, "$EXT_PANEL_back;"}}},
      {"the place the ship is at",
       1,
       false,
       true,
       false,
       {{0, "$EXT_PANEL_select_destination;"}, {4, "$EXT_PANEL_back;"}}},
      {"the place the ship is at, selected",
       2,
       true,
       true,
       false,
       {{1, "$EXT_PANEL_deselect_destination;"}, {4, "$EXT_PANEL_back;"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list_.clear();
    NavigationListRecord& record = Add(12001, 501, c.kind, "Piazzi");
    record.current = c.current;
    // Set for one record of kind 1 and one of kind 2, so the loss of the drive row is checked for
    // both drives.
    record.currentLocation = c.atIt;
    cruise_.on = c.supercruise;
    // The call takes destination id 501 while chosenRecord must become record id 12001; the two
    // differ, so a mix-up would fail the next check.
    page->OnLocationSelected(501);
    EXPECT_EQ(records_.chosenRecord, 12001u);
    EXPECT_EQ(Popup(), "ExternalDataPanel.ShowPopup({title: \"Piazzi\", buttons: [" + Rows(c.rows) + "], state: 2})");
  }
}

TEST_F(NavigationPageTest, UnknownOrEmptyDestinationsRaiseNothing) {
  // Kind 0 marks a record without a destination: it is found by its id but must raise no popup. Id
  // 999 below is not in the list at all.
  Add(12001, 501, 0, "Nothing");
  page->OnLocationSelected(501);
  page->OnLocationSelected(999);
  EXPECT_EQ(records_.chosenRecord, 0u);
  NavigationPage noList(&records_, nullptr, nullptr, nullptr, nullptr, nullptr);
  NavigationPageRecords empty;
  // This page has neither a list nor any of its other objects, so both calls below must return
  // without using them.
  NavigationPage nothing(&empty, nullptr, nullptr, nullptr, nullptr, nullptr);
  nothing.OnLocationSelected(501);
  nothing.OnCancelJump();
  EXPECT_TRUE(Calls(0).empty());
}

TEST_F(NavigationPageTest, RowsSelectClearAndEngageOnlyInTheDestinationPopup) {
  struct Case {
    const char* name;
    int32_t popup;
    uint32_t chosen;
    int32_t row;
    int32_t selected;
    bool engage;
  };
  // Selecting and engaging rows pass chosenRecord on as the selection: row 2 with 12002 selects
  // 12002 and sets engageDrive. For the unknown 12009 row 3 does neither, so the drive is not
  // engaged without a destination.
  const Case cases[] = {
      {"select", 2, 12001, 0, 12001, false},           {"deselect", 2, 12001, 1, -1, false},
      {"engage cruise", 2, 12002, 2, 12002, true},     {"engage jump", 2, 12001, 3, 12001, true},
      {"unknown destination", 2, 12009, 3, -2, false}, {"back", 2, 12001, 4, -2, false},
      {"another popup", 1, 12001, 0, -2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    destinations_.selected = -2;
    control_.engageDrive = false;
    targeting_.cleared = 0;
    // Cleared first, so the kind that the row handler sees has to come from the OnExternalOnPopup
    // call.
    records_.popupKind = 0;
    page->OnExternalOnPopup(c.popup);
    records_.chosenRecord = c.chosen;
    page->OnExternalPopupRowSelected(c.row);
    EXPECT_EQ(destinations_.selected, c.selected);
    EXPECT_EQ(control_.engageDrive, c.engage);
    // A new destination changes the targets twice. Deselecting (-1) and rows that do nothing (-2)
    // leave them alone.
    EXPECT_EQ(targeting_.cleared, c.selected > 0 ? 2 : 0);
  }
  // Popup kind 1 is still set from the last case, so cancelling a jump does not depend on the
  // destination popup.
  page->OnCancelJump();
  EXPECT_TRUE(control_.cancelJump);
  page->OnExternalOnPanel(3);
  EXPECT_EQ(records_.tab, 3);
  EXPECT_TRUE(records_.tabChanged);
}

}  // namespace navigation_page_test
