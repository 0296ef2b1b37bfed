/*
 * Runs the target panel against one fake ship and a fake marker store, and checks which movie
 * calls each update makes and in what order. The fixture binds the panel during set-up, so the
 * first calls a test takes include those of the binding. From there a test changes the tab or the
 * target by hand, runs an update and compares the methods sent. The markers are checked through
 * the ids the store handed out and got back.
 */
#include "game/hud/hud_target_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/indicator_panel.h"
#include "tests/game/hud/hud_fixture.h"

namespace hud_target_panel_test {

using CallList = std::vector<std::string>;

// Answers for the target, its modules and its cargo at once, so the three sources cannot disagree
// about the target. The tests change only the target id, and whatever goes out again therefore
// follows from that, the tab or a binding.
class Ship final : public ISelectedTargetSource, public ITargetModuleSource, public ITargetCargoSource {
 public:
  uint64_t Target() const override { return target; }
  bool IsLocalWakeInSupercruise() const override { return false; }
  bool HardpointsDeployed() const override { return false; }
  float ScanProgress() const override { return 1.0f; }
  int32_t ScanLevel() const override { return 3; }
  void Gather(TargetFacts* out) const override {
    *out = TargetFacts();
    out->type = oStringA("$Hoopoe;");
    // Only the name depends on the target, which lets a test tell whose facts were sent last.
    out->name = oStringA(target == 1 ? "First" : "Second");
    out->relationship = 1;
  }
  void CruiseData(LocationInfo*, CruiseRecord*) const override {}
  void TellAudioTarget(uint64_t) override {}

  bool HasTarget() const override { return target != 0; }
  int32_t TargetScanLevel() const override { return 3; }
  uint64_t PickedObject() const override { return 21; }
  const std::vector<uint64_t>& Modules() const override { return modules; }
  TargetModuleFacts Describe(uint64_t) const override {
    TargetModuleFacts facts;
    facts.label = oStringA("Drive");
    facts.present = true;
    facts.hull = 1.0f;
    return facts;
  }

  bool HasListableHold() const override { return true; }
  int32_t ScanState() const override { return 2; }
  float Total() const override { return 0.0f; }
  // Clears the caller's vector, so no units of an earlier call remain; the hold is listable but
  // empty.
  void Units(std::vector<TargetCargoUnit>* out) const override { out->clear(); }

  uint64_t target = 1;
  std::vector<uint64_t> modules{21};
};

class Markers final : public IIndicatorPanel {
 public:
  void AddIndicators(int32_t kind, int32_t* ids, uint32_t count) override {
    // The id tells the kind: kind 4 gets 44. The counter below counts calls, not ids.
    for (uint32_t i = 0; i < count; ++i) ids[i] = 40 + kind;
    ++registered;
  }
  void PlaceIndicator(int32_t, const oVector3d&, bool) override {}
  void UpdateIndicator(const UIValueRef&) override {}
  void RemoveIndicator(int32_t) override {}
  void ReleaseIndicators(const int32_t* ids, uint32_t count) override {
    released.push_back(std::vector<int32_t>(ids, ids + count));
  }
  std::vector<std::vector<int32_t>> released;
  void UpdateIndicatorsList(const UIValueRef&) override {}
  int registered = 0;
};

class HudTargetPanelTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    Open("ExternalDataPanel");
    Open("GaugePanel");
    proxies = GetHudPanelProxies(*this);
    ASSERT_NE(proxies.external, nullptr);
    HudTargetSources sources;
    sources.target = &target;
    sources.modules = &target;
    sources.cargo = &target;
    sources.markers = &markers;
    panel = std::make_unique<HudTargetPanel>(sources);
    panel->Bind(proxies.external, proxies.gauge);
  }
  void TearDown() override {
    panel.reset();
    HudTest::TearDown();
  }
  // The external movie's methods of one update, in order.
  CallList ExternalMethods() {
    panel->Update(1.0f / 30.0f);
    CallList out;
    for (const std::string& call : Calls(0)) {
      // The prefix "ExternalDataPanel." is 18 characters long; with the bracket at 27, 27 - 18 = 9
      // characters give SetTarget.
      if (call.rfind("ExternalDataPanel.", 0) == 0) out.push_back(call.substr(18, call.find('(') - 18));
    }
    return out;
  }

  Ship target;
  Markers markers;
  HudPanelProxies proxies;
  std::unique_ptr<HudTargetPanel> panel;
};

TEST_F(HudTargetPanelTest, StepsRunInTheirOrderAndASwitchResendsModuleAndCargo) {
  EXPECT_EQ(panel->TargetMarkerId(), 40 + HudTargetPanel::kTargetMarkerKind);
  // Tab 3: the target, then the module list and the module.
  panel->PageRecords().currentTab = 3;
  // No target has been sent since the binding, so the clearing calls go ahead of SetTarget.
  EXPECT_EQ(ExternalMethods(),
            (CallList{"ClearTarget", "HidePopup", "SetTarget", "SetTargetModuleList", "SetTargetModule"}));
  // Tab 4, just opened: the target again (the tab changed), then the cargo.
  panel->PageRecords().currentTab = 4;
  // No movie event is delivered here, so the flag that goes with a new tab is set by hand.
  panel->PageRecords().tabChanged = true;
  EXPECT_EQ(ExternalMethods(), (CallList{"SetTarget", "SetTargetCargoList"}));
  EXPECT_FALSE(panel->PageRecords().tabChanged) << "the flag lives one update";
  EXPECT_EQ(ExternalMethods(), CallList{});
  // A new target: its read-outs are cleared and the cargo state goes again.
  target.target = 2;
  // The tab is still 4, so the cargo goes again while the module steps stay silent.
  EXPECT_EQ(ExternalMethods(), (CallList{"ClearTarget", "HidePopup", "SetTarget", "SetTargetCargoList"}));
  EXPECT_EQ(std::string(panel->Selected().LastSent().name.Text()), "Second");
}

TEST_F(HudTargetPanelTest, BindingClearsTheGaugeAndUnbindingGivesTheThreeMarkersBack) {
  const std::vector<std::string> bound = Calls(0);
  EXPECT_EQ(bound, (CallList{"GaugePanel.ClearCruiseInfo()", "GaugePanel.ClearTargetedSystem()"}));
  panel->Unbind();
  ASSERT_EQ(markers.released.size(), 1u) << "one release call";
  // These are kinds 4, 5 and 14, each plus 40.
  EXPECT_EQ(markers.released[0], (std::vector<int32_t>{44, 45, 54}));
  panel->Bind(proxies.external, proxies.gauge);
  EXPECT_EQ(markers.registered, 6) << "new ids after the release";
}

TEST_F(HudTargetPanelTest, RebindingKeepsTheMarkerAndSendsEverythingAgain) {
  ExternalMethods();
  // Bound again without unbinding, the panel still holds its ids, so it requests none and the
  // count stays at 3.
  panel->Bind(proxies.external, proxies.gauge);
  EXPECT_EQ(markers.registered, 3) << "the target, tracked and picked ids, each obtained once";
  EXPECT_EQ(panel->PageRecords().currentTab, 0);
  // The target is still 1, so the clearing calls come from the binding having dropped what was
  // sent. On tab 0 no SetTarget follows.
  EXPECT_EQ(ExternalMethods(), (CallList{"ClearTarget", "HidePopup"}));
}

}  // namespace hud_target_panel_test
