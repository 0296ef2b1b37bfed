// The status panel as a whole: the tab-opened flags last one update, the
// status page's time stops at "never", the popup guard's cases, what the
// first update after a binding sends, the listeners while bound (and not
// after unbinding), the pages hearing their movies, and the docking text
// cleared at binding.
#include "game/hud/hud_status_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/ui_movie_interface.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/ship_module.h"
#include "tests/game/hud/cargo_hold_fake.h"
#include "tests/game/hud/hud_fixture.h"

namespace hud_status_panel_test {

// Has no contents, bins or pending work and ignores each request, so its data never changes. When
// the refinery data goes out again, the cause is a binding or a notification and not new contents.
struct IdleRefinery final : IRefinery {
  bool HasHopperContents() const override { return false; }
  bool CanAcceptFragment() const override { return true; }
  void AddFragment(const oArray<FragmentShare>&) override {}
  oArray<MaterialShare> GetFragmentContents() const override { return oArray<MaterialShare>(); }
  oArray<MaterialShare> GetProjectedHopper() const override { return oArray<MaterialShare>(); }
  oArray<RefineryBin> GetProjectedBins() const override { return oArray<RefineryBin>(); }
  bool HasPendingOperations() const override { return false; }
  void RequestReallocate() override {}
  oStringA AllocateToBin(const ItemHandle&) override { return oStringA(); }
  void VentBin(uint8_t) override {}
  void SetBins(const oArray<RefineryBin>&) override {}
};

struct RefineryPower final : IModuleState {
  bool IsOn() const override { return true; }
  int32_t GetState() const override { return 6; }
};

struct Registry final : IRefineryRegistry {
  void Register(const GameObjectHandle&) override {}
  void Unregister(const GameObjectHandle&) override {}
  void NotifyChanged(uint32_t flag) override {
    // The loop walks the live vector, so a listener must not add or remove listeners from within
    // its callback.
    for (IRefineryListener* listener : listeners) listener->OnRefineryChanged(flag);
  }
  IRefinery* GetCurrentRefinery() const override { return refinery; }
  IModuleState* GetCurrentModuleState() const override { return power; }
  // There is no check for duplicates, so a panel that stayed subscribed and subscribed again would
  // show up as two entries.
  void AddListener(IRefineryListener* listener) override { listeners.push_back(listener); }
  void RemoveListener(IRefineryListener* listener) override {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
  }
  IRefinery* refinery = nullptr;
  IModuleState* power = nullptr;
  std::vector<IRefineryListener*> listeners;
};

struct CargoModule final : ICargoHoldEvents {
  void NotifyListeners() override {
    for (ICargoEventListener* listener : listeners) listener->OnCargoEvent();
  }
  void AddListener(ICargoEventListener* listener) override { listeners.push_back(listener); }
  void RemoveListener(ICargoEventListener* listener) override {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
  }
  std::vector<ICargoEventListener*> listeners;
};

// The mission list is whatever ids holds. The label is the same in every row, so a test changes
// the list through the ids alone.
struct Missions final : MissionPanelEntrySource {
  uint32_t GetEntryCount() const override { return static_cast<uint32_t>(ids.size()); }
  void FillEntry(uint32_t index, MissionPanelRow* row) const override {
    // The index is not checked, so it must be below GetEntryCount().
    row->id = ids[index];
    row->label = oStringA("$Mission;");
  }
  std::vector<uint64_t> ids;
};

// Builds the panel over fakes but leaves it unbound, because several tests look at what the
// binding itself or the first update after it sends. Tests play the movies' part with Deliver and
// read the answers with Step or Pick.
class HudStatusPanelTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    Open("GaugePanel");
    Open("InternalDataPanel");
    Open("ExternalDataPanel");
    Open("FuelScoopGauge");
    proxies_ = GetHudPanelProxies(*this);
    ASSERT_NE(proxies_.gauge, nullptr);
    ASSERT_NE(proxies_.internal, nullptr);
    ASSERT_NE(proxies_.external, nullptr);
    registry_.refinery = &refinery_;
    registry_.power = &power_;
    HudStatusSources sources;
    // One hold feeds all five cargo sources, so they agree on the units, and yet the panel is
    // expected to subscribe to it only once.
    sources.cargoList.cargo = &hold_;
    sources.gauges.cargo = &hold_;
    sources.scoop.cargo = &hold_;
    sources.page.cargo = &hold_;
    sources.cargo = &hold_;
    sources.refinery = &registry_;
    sources.scoop.refinery = &registry_;
    sources.page.refinery = &registry_;
    sources.cargoModule = &module_;
    sources.missions = &missions_;
    panel_ = std::make_unique<HudStatusPanel>(sources);
  }
  void TearDown() override {
    panel_.reset();
    HudTest::TearDown();
  }
  // The calls of one update to the named methods ("Movie.Method(args)").
  std::vector<std::string> Step(const std::vector<std::string>& methods, float elapsed = 0.0f) {
    panel_->Update(elapsed);
    return Pick(methods);
  }
  // Takes the calls recorded so far and keeps those to the named methods, in their order. The
  // others are dropped, and a later Pick will not see them.
  std::vector<std::string> Pick(const std::vector<std::string>& methods) {
    std::vector<std::string> out;
    for (const std::string& call : Calls(1)) {
      const size_t dot = call.find('.');
      // For "GaugePanel.SetDockingInfoText(false" the dot is at 10 and the bracket at 29, so 29 -
      // 10 - 1 = 18 characters give SetDockingInfoText. The first dot is the right one, as the
      // movie's name comes before any argument.
      const std::string method = call.substr(dot + 1, call.find('(') - dot - 1);
      if (std::find(methods.begin(), methods.end(), method) != methods.end()) out.push_back(call);
    }
    return out;
  }
  // Sends the panel an event as the movie would, with one integer argument. It is queued and
  // delivered in the same call, so it has been handled when this returns and the records can be
  // read without an update.
  void Deliver(UIMovieProxy* proxy, const char* name, int32_t value) {
    UIMovieInterface* movie = proxy->Target();
    UIRef<UIValueArray> args = UIValueArray::Create(1);
    args->Append(UIValue::MakeInt(value));
    movie->QueueGameEvent(oSymbol(oStringA(name)), UIValueRef(args));
    movie->DeliverGameEvents();
  }
  void AddUnits(uint64_t first, int count) {
    for (int i = 0; i < count; ++i) hold_.Add(first + static_cast<uint64_t>(i), "Gold", 0, 0);
    // The mass equals the number of units in the hold, so it changes whenever units are added: two
    // units give 2.0.
    hold_.mass = static_cast<float>(hold_.units.Count());
  }

  hud_test::CargoHoldFake hold_;
  IdleRefinery refinery_;
  RefineryPower power_;
  Registry registry_;
  CargoModule module_;
  Missions missions_;
  HudPanelProxies proxies_;
  std::unique_ptr<HudStatusPanel> panel_;
};

TEST_F(HudStatusPanelTest, BindingClearsTheDockingTextAndPutsThePagesOnTheirMovies) {
  panel_->Bind(proxies_);
  EXPECT_EQ(Pick({"SetDockingInfoText"}), std::vector<std::string>{"GaugePanel.SetDockingInfoText(false, \"\", 0)"});
  // The pages hear their movies: the tabs and popups land in the records.
  Deliver(proxies_.internal, "InternalOnPanel", 5);
  Deliver(proxies_.internal, "InternalOnPopup", 3);
  Deliver(proxies_.external, "ExternalOnPanel", 6);
  EXPECT_EQ(panel_->Records().internalTab, 5);
  EXPECT_EQ(panel_->Records().internalPopup, 3);
  EXPECT_EQ(panel_->Records().externalTab, 6);
  // Unbound, they no longer do; a new binding starts the tabs from 0.
  panel_->Unbind();
  // Tab 4 differs from the 5 already recorded, so an event that still got through would show.
  // Unbinding itself leaves the records alone; it is the next Bind that resets them.
  Deliver(proxies_.internal, "InternalOnPanel", 4);
  EXPECT_EQ(panel_->Records().internalTab, 5);
  panel_->Bind(proxies_);
  EXPECT_EQ(panel_->Records().internalTab, 0);
  EXPECT_EQ(panel_->Records().internalPopup, 0);
  EXPECT_EQ(panel_->Records().externalTab, 0);
}

TEST_F(HudStatusPanelTest, TheTabOpenedFlagsLastExactlyOneUpdate) {
  panel_->Bind(proxies_);
  Deliver(proxies_.internal, "InternalOnPanel", 4);
  Deliver(proxies_.external, "ExternalOnPanel", 1);
  EXPECT_TRUE(panel_->Records().internalTabOpened);
  EXPECT_TRUE(panel_->Records().externalTabOpened);
  // The events set the flags before any update ran; this one update uses them up, while the tab
  // numbers stay.
  panel_->Update(0.1f);
  EXPECT_FALSE(panel_->Records().internalTabOpened);
  EXPECT_FALSE(panel_->Records().externalTabOpened);
  EXPECT_EQ(panel_->Records().internalTab, 4);
  EXPECT_EQ(panel_->Records().externalTab, 1);
}

TEST_F(HudStatusPanelTest, TheStatusPageTimeGrowsUntilItReadsNever) {
  struct Case {
    float start;
    float elapsed;
    float after;
  };
  // The sums are exact in binary (1.0 + 0.5 = 1.5), so the results can be compared for equality.
  // At the largest float, adding 1 rounds back to the same value, so the time stays finite.
  const Case cases[] = {
      {0.0f, 0.25f, 0.25f},
      {1.0f, 0.5f, 1.5f},
      {HudStatusPanel::kNever, 1.0f, HudStatusPanel::kNever},
      {std::numeric_limits<float>::max(), 1.0f, std::numeric_limits<float>::max()},
  };
  panel_->Bind(proxies_);
  for (const Case& c : cases) {
    panel_->Records().statusPageTime = c.start;
    panel_->Update(c.elapsed);
    EXPECT_EQ(panel_->Records().statusPageTime, c.after) << c.start;
  }
  // Stepping the page sets it back to 0.
  Deliver(proxies_.internal, "ChangeStatusPanel", 1);
  // The last case left the largest float here and no update runs in between, so it is the event's
  // handler that sets the 0.
  EXPECT_EQ(panel_->Records().statusPageTime, 0.0f);
}

TEST_F(HudStatusPanelTest, TheCargoPopupIsHiddenOnceItsGroupHoldsFewerUnitsThanChosen) {
  struct Case {
    const char* name;
    int32_t popup;
    int units;      // in group 1 (0: no group at all)
    int32_t group;  // the popup's group
    int32_t quantity;
    bool hidden;
  };
  // The popup goes when its group holds fewer units than chosen: 3 < 4 hides it, 3 < 3 does not. A
  // missing group counts as 0 units, so 0 < 1 hides it and 0 < 0 keeps it. Group 2 does not exist
  // here. Popup 4 stays although 0 < 1, as the guard is for popup 3.
  const Case cases[] = {
      {"group gone, one chosen", 3, 0, 1, 1, true}, {"group gone, none chosen", 3, 0, 1, 0, false},
      {"as many as chosen", 3, 3, 1, 3, false},     {"fewer than chosen", 3, 3, 1, 4, true},
      {"another group's id", 3, 3, 2, 1, true},     {"another popup", 4, 0, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hold_.units.Clear();
    AddUnits(100, c.units);
    panel_->Bind(proxies_);
    // The events have to come after Bind, which sets the tab and the popup back to 0.
    Deliver(proxies_.internal, "InternalOnPanel", CargoList::kCargoTab);
    Deliver(proxies_.internal, "InternalOnPopup", c.popup);
    // A new binding alone does not make the panel take the hold as changed; the notification does.
    hold_.Notify();
    panel_->Records().cargoPopupGroup = c.group;
    panel_->Records().cargoPopupQuantity = c.quantity;
    const std::vector<std::string> calls = Step({"HidePopup"});
    EXPECT_EQ(calls, c.hidden ? std::vector<std::string>{"InternalDataPanel.HidePopup()"} : std::vector<std::string>{});
    // Hiding also sets the chosen quantity to 0, while a popup that stays keeps it.
    EXPECT_EQ(panel_->Records().cargoPopupQuantity, c.hidden ? 0 : c.quantity);
    panel_->Unbind();
  }
}

TEST_F(HudStatusPanelTest, TheMissionsPopupIsHiddenOnlyInAnUpdateInWhichTheListChanged) {
  panel_->Bind(proxies_);
  Deliver(proxies_.external, "ExternalOnPanel", MissionsList::kMissionsTab);
  Deliver(proxies_.external, "ExternalOnPopup", HudStatusPanel::kMissionsPopup);
  // The first list goes out (empty), but nothing changed.
  EXPECT_EQ(Step({"SetMissionList", "HidePopup"}), std::vector<std::string>{"ExternalDataPanel.SetMissionList([])"});
  EXPECT_FALSE(panel_->MissionListChanged());
  missions_.ids = {7};
  const std::vector<std::string> changed = Step({"HidePopup"});
  EXPECT_EQ(changed, std::vector<std::string>{"ExternalDataPanel.HidePopup()"});
  EXPECT_TRUE(panel_->MissionListChanged());
  // The ids are the same as in the update before, so no second HidePopup is sent.
  EXPECT_TRUE(Step({"HidePopup"}).empty());
  // Off the missions tab the flag is clear again.
  missions_.ids = {7, 8};
  // The list did grow from one id to two, so the silence comes from leaving the missions tab and
  // not from an unchanged list.
  Deliver(proxies_.external, "ExternalOnPanel", 1);
  EXPECT_TRUE(Step({"HidePopup"}).empty());
  EXPECT_FALSE(panel_->MissionListChanged());
}

TEST_F(HudStatusPanelTest, TheFirstUpdateAfterABindingSendsTheCargoListOnlyIfTheHoldChangedButAlwaysTheRefinery) {
  const std::vector<std::string> methods = {"SetCargoData", "SetRefineryData"};
  panel_->Bind(proxies_);
  Deliver(proxies_.internal, "InternalOnPanel", CargoList::kCargoTab);
  // Both are due after construction; an empty hold is a change too.
  const std::vector<std::string> first = Step(methods);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0], "InternalDataPanel.SetCargoData({capacity: 8, cargo: []})");
  EXPECT_EQ(panel_->Cargo().LastMass(), 0.0f);
  EXPECT_TRUE(Step(methods).empty());

  // A new binding: the refinery data again, the cargo list not (the hold
  // did not change), though its last mass is back at -1.
  panel_->Unbind();
  panel_->Bind(proxies_);
  EXPECT_EQ(panel_->Cargo().LastMass(), -1.0f);
  // Bind put the tab back to 0, so the cargo tab is opened again to give this update the same
  // conditions as the first.
  Deliver(proxies_.internal, "InternalOnPanel", CargoList::kCargoTab);
  const std::vector<std::string> again = Step(methods);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].rfind("InternalDataPanel.SetRefineryData(", 0), 0u) << again[0];
}

TEST_F(HudStatusPanelTest, TheListenersWorkWhileBoundAndAreGoneAfterUnbinding) {
  const std::vector<std::string> methods = {"SetCargoData", "SetRefineryData"};
  panel_->Bind(proxies_);
  ASSERT_EQ(hold_.listeners.size(), 1u);
  ASSERT_EQ(registry_.listeners.size(), 1u);
  ASSERT_EQ(module_.listeners.size(), 1u);
  Deliver(proxies_.internal, "InternalOnPanel", CargoList::kCargoTab);
  // Takes the sends that are due after construction, so that those below come from the
  // notifications alone.
  Step(methods);

  // No pilot here, so the units count as another commander's.
  AddUnits(1, 2);
  hold_.Notify();
  // The two Gold units form one row with quantity 2, and no refinery data goes along.
  EXPECT_EQ(Step(methods), std::vector<std::string>{
                               "InternalDataPanel.SetCargoData({capacity: 8, cargo: [{itemDatabaseID: 4294967295u, "
                               "quantity: 2, detail: 1, detailString: \"\", stolen: true, illegal: false}]})"});
  registry_.NotifyChanged(0);
  // The refinery's contents are unchanged: the notification alone, even with flag 0, brings its
  // data again, and without the cargo list.
  const std::vector<std::string> refinery = Step(methods);
  ASSERT_EQ(refinery.size(), 1u);
  EXPECT_EQ(refinery[0].rfind("InternalDataPanel.SetRefineryData(", 0), 0u);

  // A second binding holds one subscription, not two.
  panel_->Bind(proxies_);
  EXPECT_EQ(hold_.listeners.size(), 1u);
  EXPECT_EQ(registry_.listeners.size(), 1u);
  EXPECT_EQ(module_.listeners.size(), 1u);

  panel_->Unbind();
  EXPECT_TRUE(hold_.listeners.empty());
  EXPECT_TRUE(registry_.listeners.empty());
  EXPECT_TRUE(module_.listeners.empty());
  // The panel going away after unbinding leaves nothing behind either.
  panel_.reset();
  EXPECT_TRUE(hold_.listeners.empty());
}

}  // namespace hud_status_panel_test
