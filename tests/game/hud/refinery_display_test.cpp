// The refinery step: when the data are sent, the hopper and bin rows of a
// busy and an idle refinery, and a ship without a refinery.
#include "game/hud/refinery_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/ship_module.h"
#include "tests/game/hud/hud_fixture.h"

namespace refinery_display_test {

struct Refinery final : IRefinery {
  bool HasHopperContents() const override { return busy; }
  // Tied to busy as its opposite, so a single flag switches the fake between a loaded hopper and
  // one ready for a fragment.
  bool CanAcceptFragment() const override { return !busy; }
  void AddFragment(const oArray<FragmentShare>&) override {}
  // The original make-up of the fragment, sent as originalPercent; the refined part comes from
  // GetProjectedHopper.
  oArray<MaterialShare> GetFragmentContents() const override { return hopper; }
  oArray<MaterialShare> GetProjectedHopper() const override { return progress; }
  oArray<RefineryBin> GetProjectedBins() const override { return bins; }
  bool HasPendingOperations() const override { return false; }
  void RequestReallocate() override {}
  oStringA AllocateToBin(const ItemHandle&) override { return oStringA(); }
  void VentBin(uint8_t) override {}
  void SetBins(const oArray<RefineryBin>&) override {}
  bool busy = false;
  oArray<MaterialShare> hopper, progress;
  oArray<RefineryBin> bins;
};

struct Power final : IModuleState {
  bool IsOn() const override { return on; }
  // Stays the same while a test flips on, so the isOn value that the display sends must come from
  // IsOn.
  int32_t GetState() const override { return 6; }
  bool on = true;
};

struct Registry final : IRefineryRegistry {
  void Register(const GameObjectHandle&) override {}
  void Unregister(const GameObjectHandle&) override {}
  void NotifyChanged(uint32_t) override {}
  IRefinery* GetCurrentRefinery() const override { return refinery; }
  IModuleState* GetCurrentModuleState() const override { return power; }
  // Listeners are dropped, so a change of the fakes reaches the display only when a test calls
  // MarkChanged or Bind.
  void AddListener(IRefineryListener*) override {}
  void RemoveListener(IRefineryListener*) override {}
  // Null stands for a ship without a refinery.
  IRefinery* refinery = nullptr;
  IModuleState* power = nullptr;
};

class RefineryDisplayTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    Open("InternalDataPanel");
    internal_ = GetHudPanelProxies(*this).internal;
    ASSERT_NE(internal_, nullptr);
    gold_.name = "Gold";
    // The expected labels contain the key and not the plain name set above it.
    gold_.nameKey = "$Gold_name;";
    iron_.name = "Iron";
    iron_.nameKey = "$Iron_name;";
    display_.Bind(internal_);
  }
  ItemHandle Gold() { return ItemHandle::FromEntry(&gold_); }
  ItemHandle Iron() { return ItemHandle::FromEntry(&iron_); }
  std::vector<std::string> Step(int32_t tab) {
    display_.Update(tab);
    std::vector<std::string> out;
    // Calls are expected on the cargo tab alone. The cut at the first dot removes the panel name
    // and keeps the decimals in the data.
    for (const std::string& call : Calls(tab == RefineryDisplay::kCargoTab ? 1 : 0)) {
      out.push_back(call.substr(call.find('.') + 1));
    }
    return out;
  }
  static std::string Data(const std::string& hopper, bool processed, const std::string& bins, bool on) {
    return "SetRefineryData({hopperData: [" + hopper + "], fragmentProcessed: " + (processed ? "true" : "false") +
           ", binData: [" + bins + "], isOn: " + (on ? "true" : "false") + "})";
  }

  // Declared ahead of refinery_, so the entries are destroyed after the item handles kept in its
  // arrays.
  ItemEntry gold_, iron_;
  Refinery refinery_;
  Power power_;
  Registry registry_;
  InternalDataPanelProxy* internal_ = nullptr;
  RefineryDisplay display_{&registry_};
};

TEST_F(RefineryDisplayTest, ABusyRefinerySendsItsHopperWithProgressAndItsBinsOnceOnTheCargoTab) {
  registry_.refinery = &refinery_;
  registry_.power = &power_;
  refinery_.busy = true;
  refinery_.hopper.Append(MaterialShare{Gold(), 60});
  refinery_.hopper.Append(MaterialShare{Iron(), 40});
  // Only the iron has been refined so far.
  refinery_.progress.Append(MaterialShare{Iron(), 25});
  refinery_.bins.Append(RefineryBin{Iron(), 50});
  refinery_.bins.Append(RefineryBin{Gold(), 100});
  // An unassigned bin still gets its row, with an empty item name and assigned false.
  refinery_.bins.Append(RefineryBin{ItemHandle(), 0});

  // Another tab: nothing, and the data stay pending.
  EXPECT_TRUE(Step(1).empty());
  // An update on another tab must not use up the change, or the cargo tab would open without data.
  EXPECT_TRUE(display_.Changed());
  // Amounts are percentages sent as fractions: gold 60 becomes 0.6, iron 40 becomes 0.4 with 25
  // refined as 0.25. Gold has no progress entry, so its percent is 0 and the row is not visible.
  // Labels end in two semicolons because the name key brings its own.
  const std::string hopper =
      "{id: 0, label: \"$INT_PANEL_REFINERY_HOPPER:#hopperbin=0:#itemname=$Gold_name;;\", originalPercent: 0.6, "
      "percent: 0, visible: false}, "
      "{id: 1, label: \"$INT_PANEL_REFINERY_HOPPER:#hopperbin=1:#itemname=$Iron_name;;\", originalPercent: 0.4, "
      "percent: 0.25, visible: true}";
  const std::string bins =
      "{id: 0, label: \"$INT_PANEL_REFINERY_BIN:#bin=0:#itemname=$Iron_name;;\", percent: 0.5, assigned: true}, "
      "{id: 1, label: \"$INT_PANEL_REFINERY_BIN:#bin=1:#itemname=$Gold_name;;\", percent: 1, assigned: true}, "
      "{id: 2, label: \"$INT_PANEL_REFINERY_BIN:#bin=2:#itemname=;\", percent: 0, assigned: false}";
  EXPECT_EQ(Step(3), (std::vector<std::string>{Data(hopper, false, bins, true)}));
  // Sent once: nothing more until the refinery changes.
  EXPECT_TRUE(Step(3).empty());
  // Switching the module off is not noticed by itself; the next send needs MarkChanged.
  power_.on = false;
  display_.MarkChanged();
  EXPECT_EQ(Step(3), (std::vector<std::string>{Data(hopper, false, bins, false)}));
}

TEST_F(RefineryDisplayTest, AnIdleRefineryAndAShipWithoutOneSendEmptyHoppers) {
  registry_.refinery = &refinery_;
  registry_.power = &power_;
  // The fake still holds gold, but busy is false, so the hopper must go out empty and
  // fragmentProcessed true. The bins are sent all the same.
  refinery_.hopper.Append(MaterialShare{Gold(), 60});
  refinery_.bins.Append(RefineryBin{Gold(), 10});
  const std::string bins =
      "{id: 0, label: \"$INT_PANEL_REFINERY_BIN:#bin=0:#itemname=$Gold_name;;\", percent: 0.1, assigned: true}";
  EXPECT_EQ(Step(3), (std::vector<std::string>{Data("", true, bins, true)}));

  registry_.refinery = nullptr;
  // Binding again makes the data pending, so the ship without a refinery gets its own send.
  display_.Bind(internal_);
  // The registry still returns a module state that is on, yet isOn must be false once the refinery
  // is gone.
  EXPECT_EQ(Step(3), (std::vector<std::string>{Data("", true, "", false)}));
  // The bins kept by the display are emptied too, not just those in the call.
  EXPECT_EQ(display_.Bins().Count(), 0u);
}

}  // namespace refinery_display_test
