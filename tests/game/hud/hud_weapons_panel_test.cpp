// The weapons panel's binding and unbinding: the page hears the right
// movie only while bound, the three boresight markers are obtained in one
// list and given back in one call, the rack listener comes and goes, and a
// second binding gives the old markers back first.
#include "game/hud/hud_weapons_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/ui_movie_interface.h"
#include "game/hud/gunsight_markers.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/indicator_panel.h"
#include "game/interfaces/ship_module.h"
#include "tests/game/hud/hud_fixture.h"

namespace hud_weapons_panel_test {

// Logs what is requested and returned. Ids rise from 1 and are not reused, so a marker obtained by
// a second binding can be told from an old one.
class Markers final : public IIndicatorPanel {
 public:
  void AddIndicators(int32_t kind, int32_t* ids, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i) {
      ids[i] = next++;
      log.push_back("add " + std::to_string(kind) + " " + std::to_string(ids[i]));
    }
  }
  void AddIndicatorList(const IndicatorRequest* requests, uint32_t count) override {
    // Logged before the base class passes each request on to AddIndicators, so one "list 3" line
    // followed by three "add" lines means a single list call.
    log.push_back("list " + std::to_string(count));
    IIndicatorPanel::AddIndicatorList(requests, count);
  }
  void PlaceIndicator(int32_t, const oVector3d&, bool) override {}
  void UpdateIndicator(const UIValueRef&) override {}
  void RemoveIndicator(int32_t) override {}
  void ReleaseIndicators(const int32_t* ids, uint32_t count) override {
    // Writes one line per call, so "release 1 2 3" shows the three ids given back together.
    std::string line = "release";
    for (uint32_t i = 0; i < count; ++i) line += " " + std::to_string(ids[i]);
    log.push_back(line);
  }
  void UpdateIndicatorsList(const UIValueRef&) override {}
  // Leaves the log empty, so the next Take() holds just what happened since this one.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
  std::vector<std::string> log;
  int32_t next = 1;
};

// A rack without slots. The tests use only its list of listeners, which keeps duplicates so that a
// double subscription would be seen.
class ListeningRack final : public IModuleProvider {
 public:
  uint32_t SlotCount() const override { return 0; }
  const ModuleSlotDefinition* SlotDefinition(uint32_t) const override { return nullptr; }
  GameObjectHandle ModuleInSlot(uint32_t) const override { return GameObjectHandle(); }
  void AddListener(IModuleListener* listener) override { listeners.push_back(listener); }
  void RemoveListener(IModuleListener* listener) override {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
  }
  std::vector<IModuleListener*> listeners;
};

class HudWeaponsPanelTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    Open("InternalDataPanel");
    Open("HUDRing");
    proxies_ = GetHudPanelProxies(*this);
    ASSERT_NE(proxies_.internal, nullptr);
    HudWeaponsSources sources;
    sources.display.rack = &rack_;
    sources.display.markers = &markers_;
    panel_ = std::make_unique<HudWeaponsPanel>(sources);
  }
  void TearDown() override {
    panel_.reset();
    HudTest::TearDown();
  }
  // Queues an event with one integer argument on the internal movie and delivers it in the same
  // call, so a page that listens has heard it when this returns.
  void Deliver(const char* name, int32_t value) {
    UIMovieInterface* movie = proxies_.internal->Target();
    UIRef<UIValueArray> args = UIValueArray::Create(1);
    args->Append(UIValue::MakeInt(value));
    movie->QueueGameEvent(oSymbol(oStringA(name)), UIValueRef(args));
    movie->DeliverGameEvents();
  }

  Markers markers_;
  ListeningRack rack_;
  HudPanelProxies proxies_;
  std::unique_ptr<HudWeaponsPanel> panel_;
};

TEST_F(HudWeaponsPanelTest, BindingAndUnbindingTakeAndGiveBackTheMarkersTheListenerAndThePage) {
  panel_->Bind(proxies_);
  // Each "add" line is the kind and then the id: kinds 8, 0 and 1 get ids 1, 2 and 3.
  EXPECT_EQ(markers_.Take(), (std::vector<std::string>{"list 3", "add 8 1", "add 0 2", "add 1 3"}));
  EXPECT_EQ(rack_.listeners.size(), 1u);
  Deliver("InternalOnPanel", 2);
  EXPECT_EQ(panel_->Display().Page(), 2);

  panel_->Unbind();
  EXPECT_EQ(markers_.Take(), std::vector<std::string>{"release 1 2 3"});
  EXPECT_TRUE(rack_.listeners.empty());
  Deliver("InternalOnPanel", 1);
  // Page 1 was announced after the unbinding, so it must not replace the 2 heard before.
  EXPECT_EQ(panel_->Display().Page(), 2);
  // After the release the boresight holds -1 and no longer the id it gave back.
  EXPECT_EQ(panel_->Display().Gunsight().Boresight0().id, -1);

  // A second binding: fresh markers, one listener, one section table.
  panel_->Bind(proxies_);
  panel_->Bind(proxies_);
  // Ids go on from 4. The second Bind, with no Unbind before it, returns 4, 5 and 6 before it asks
  // for a new list and gets 7, 8 and 9.
  EXPECT_EQ(markers_.Take(), (std::vector<std::string>{"list 3", "add 8 4", "add 0 5", "add 1 6", "release 4 5 6",
                                                       "list 3", "add 8 7", "add 0 8", "add 1 9"}));
  EXPECT_EQ(rack_.listeners.size(), 1u);
  Deliver("InternalOnPanel", 1);
  // The page hears the movie again after the double binding.
  EXPECT_EQ(panel_->Display().Page(), 1);
}

}  // namespace hud_weapons_panel_test
