/*
 * Drives the cargo list with a hold whose fields a test can set, and compares the calls that reach
 * the panel word for word. A test changes the hold, runs one update and looks at what that update
 * alone sent. The list remembers between updates what it last sent, so the order of the steps
 * matters: the same hold can give a call in one step and none in the next. A reset makes it
 * forget, and the next update sends again.
 */
#include "game/hud/target_cargo_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/hud/hud_movie_calls.h"
#include "tests/game/hud/hud_fixture.h"

namespace target_cargo_list_test {

class Hold final : public ITargetCargoSource {
 public:
  bool HasListableHold() const override { return listable; }
  int32_t ScanState() const override { return scan; }
  float Total() const override { return total; }
  void Units(std::vector<TargetCargoUnit>* out) const override {
    *out = units;
    ++reads;
  }
  bool listable = true;
  int32_t scan = 0;
  float total = 0.0f;
  std::vector<TargetCargoUnit> units;
  // Counts the fetches of the units, so that a test can tell an update that read the hold from one
  // that didn't. Mutable because Units is const.
  mutable int reads = 0;
};

class TargetCargoListTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    Open("ExternalDataPanel");
    proxies = GetHudPanelProxies(*this);
    ASSERT_NE(proxies.external, nullptr);
    list.Reset();
  }
  std::vector<std::string> Step(int32_t tab = TargetCargoList::kCargoTab) {
    list.Update(tab, hold, proxies.external);
    return Calls(0);
  }

  Hold hold;
  TargetCargoList list;
  HudPanelProxies proxies;
};

using CallList = std::vector<std::string>;

TEST_F(TargetCargoListTest, TheStateGoesOncePerChangeThenTheRowsAfterTheScan) {
  hold.total = 3.0f;
  // Units are merged per item and owner: the two {7, true} make one row of quantity 2, while {7,
  // false} stays a row of its own. Item 9 comes before the other pilot's 7 here but after it in
  // the expected rows, so rows don't follow the order of the units.
  hold.units = {{7, true}, {9, false}, {7, false}, {7, true}};
  struct Case {
    const char* name;
    int32_t tab;
    int32_t scan;
    CallList calls;
  };
  // The cases share one list and build on each other. State 7 gives a call only because the case
  // before it left state 2 as the last one sent; after a state of 0 it would be no change.
  const Case cases[] = {
      {"a state of 0 after the reset is no change", 4, 0, {}},
      {"off the cargo tab nothing goes", 3, 1, {}},
      {"the scan starts", 4, 1, {"ExternalDataPanel.SetTargetCargoList({state: 1, list: []})"}},
      {"the same state again", 4, 1, {}},
      {"the scan goes on", 4, 2, {"ExternalDataPanel.SetTargetCargoList({state: 2, list: []})"}},
      {"a state outside 0 to 3 reads 0", 4, 7, {"ExternalDataPanel.SetTargetCargoList({state: 0, list: []})"}},
      // The pilot's own units first; everyone else's are stolen, also
      // for an item the pilot carries too.
      {"complete",
       4,
       3,
       {"ExternalDataPanel.SetTargetCargoList({state: 3, list: ["
        "{itemDatabaseID: 7u, quantity: 2, detail: 0, detailString: \"\", stolen: false, illegal: false}, "
        "{itemDatabaseID: 7u, quantity: 1, detail: 1, detailString: \"\", stolen: true, illegal: false}, "
        "{itemDatabaseID: 9u, quantity: 1, detail: 1, detailString: \"\", stolen: true, illegal: false}]})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hold.scan = c.scan;
    EXPECT_EQ(Step(c.tab), c.calls);
  }
}

TEST_F(TargetCargoListTest, OnlyAChangedTotalResendsTheList) {
  hold.scan = 3;
  hold.total = 1.0f;
  hold.units = {{5, true}};
  // The first update after the reset finds the scan already complete, and state and rows go
  // together in a single call.
  EXPECT_EQ(Step().size(), 1u);
  // New contents with the same total: not resent.
  hold.units = {{6, true}};
  EXPECT_EQ(Step(), CallList{});
  hold.total = 2.0f;
  EXPECT_EQ(Step(),
            (CallList{"ExternalDataPanel.SetTargetCargoList({state: 3, list: [{itemDatabaseID: 6u, quantity: 1, "
                      "detail: 0, detailString: \"\", stolen: false, illegal: false}]})"}));
  // An empty hold after a completed scan: an empty list, the units unread.
  const int reads = hold.reads;
  hold.total = 0.0f;
  EXPECT_EQ(Step(), (CallList{"ExternalDataPanel.SetTargetCargoList({state: 3, list: []})"}));
  // A total of 0 is enough to send the empty list, although the hold still has a unit in it.
  EXPECT_EQ(hold.reads, reads);
}

TEST_F(TargetCargoListTest, AStationOrATargetWithoutAHoldSendsNothingUntilTheReset) {
  hold.scan = 3;
  hold.total = 1.0f;
  hold.units = {{5, true}};
  hold.listable = false;
  // Nothing is remembered as sent while there is no hold to list, which is why the same state and
  // total go out two lines further down.
  EXPECT_EQ(Step(), CallList{});
  hold.listable = true;
  EXPECT_EQ(Step().size(), 1u);
  EXPECT_EQ(Step(), CallList{});
  // A new target: everything goes again.
  list.Reset();
  EXPECT_EQ(Step().size(), 1u);
}

TEST_F(TargetCargoListTest, RowsStopAtTwoHundredAndFiftySix) {
  hold.scan = 3;
  hold.total = 1000.0f;
  // Even keys are the pilot's, 0 to 298, and odd keys are other people's, 1 to 299. With 256 rows,
  // 150 go to the pilot and 106 are left; the 106th odd key is 2 * 106 - 1 = 211, so 213 is the
  // first one cut.
  for (uint32_t key = 0; key < 300; ++key) hold.units.push_back({key, key % 2 == 0});
  const CallList calls = Step();
  ASSERT_EQ(calls.size(), 1u);
  size_t rows = 0;
  for (size_t at = calls[0].find("itemDatabaseID"); at != std::string::npos;
       at = calls[0].find("itemDatabaseID", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, TargetCargoList::kMaxRows);
  // The pilot's 150 come first, then 106 of the others.
  EXPECT_NE(calls[0].find("itemDatabaseID: 298u, quantity: 1, detail: 0"), std::string::npos);
  EXPECT_NE(calls[0].find("itemDatabaseID: 211u, quantity: 1, detail: 1"), std::string::npos);
  EXPECT_EQ(calls[0].find("itemDatabaseID: 213u"), std::string::npos);
}

}  // namespace target_cargo_list_test
