// The cockpit HUD's controllers on a cockpit object: which proxies each is
// bound with for the full and the reduced HUD, the 30 Hz full update at 60
// and 20 frames a second, frames of no time and a paused game, the steps
// that go on while the displays are off, and the release order.
#include "game/ship/cockpit/cockpit_hud_component.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/ui/ui_interface_ref.h"
#include "game/interfaces/cockpit_ui.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "src/core/app/main_loop.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace cockpit_hud_test {

enum Panel { kExternal, kInternal, kInfo, kScoop, kGauge, kRing, kServices, kPanelCount };

// The cockpit's face as the HUD sees it: seven distinct proxies, the power
// flag, and a location whose kind the test sets.
class Cockpit final : public ComponentBase, public ICockpitUI, public ILocation {
 public:
  static constexpr const char* kClassName = "HudTestCockpit";
  Cockpit(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    for (auto& proxy : proxies) proxy = std::make_unique<UIMovieProxy>(nullptr);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICockpitUI>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  UIMovieProxy* P(Panel panel) const { return proxies[panel].get(); }
  bool IsPowered() const override { return powered; }
  UIMovieProxy* GetExternalDataPanel() override { return P(kExternal); }
  UIMovieProxy* GetInternalDataPanel() override { return P(kInternal); }
  UIMovieProxy* GetInfoPanel() override { return P(kInfo); }
  UIMovieProxy* GetFuelScoopGauge() override { return P(kScoop); }
  UIMovieProxy* GetGaugePanel() override { return P(kGauge); }
  UIMovieProxy* GetHUDRing() override { return P(kRing); }
  UIMovieProxy* GetServicesPanel() override { return P(kServices); }
  int32_t GetDisplayMode() const override { return 1; }
  bool HasSelection() const override { return false; }
  bool IsPopupOpen() const override { return false; }
  void PowerOn() override {}
  void PowerOff() override {}
  bool ArePanelsPowered() const override { return powered; }
  void ShowGalaxyMap() override {}
  void ShowSystemMap() override {}
  CockpitPanel* FindPanel(const oSymbol&) const override { return nullptr; }
  void RegisterPanel(CockpitPanel*) override {}
  void UnregisterPanel(CockpitPanel*) override {}
  void RegisterShieldDisplay(ShieldDisplay*) override {}
  void TriggerScreenEffect(bool, int32_t) override {}
  void SyncScreenMaterials() override {}
  const char* GetStateName() const override { return "Idle"; }
  void RequestState(const char*) override {}
  void TakeOverFrom(const GameObjectHandle&) override {}
  void SetMirrorTarget(const GameObjectHandle&) override {}
  void SetScreensEnabled(bool) override {}
  // ILocation.
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  uint32_t GetLocationKind() const override { return locationKind; }

  std::unique_ptr<UIMovieProxy> proxies[kPanelCount];
  bool powered = true;
  uint32_t locationKind = 0;
};

class CockpitHud : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
    global_.Register(InterfaceIdOf<ApplicationClock>(), &clock_);
  }
  void TearDown() override {
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
    global_.Register(InterfaceIdOf<ApplicationClock>(), static_cast<ApplicationClock*>(nullptr));
  }
  void MakeCockpit(uint32_t locationKind) {
    ObjectPrototype& prototype = NewPrototype("Cockpit");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Cockpit::kClassName)));
    EXPECT_TRUE(prototype.AddComponentByKey(CockpitHudComponent::kClassKey));
    GameObjectHandle handle = Create(prototype);
    objects_.push_back(handle);
    cockpit_ = ComponentOf<Cockpit>(handle);
    ASSERT_NE(cockpit_, nullptr);
    cockpit_->locationKind = locationKind;
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    hud_ = ComponentOf<CockpitHudComponent>(handle);
    ASSERT_NE(hud_, nullptr);
    handle_ = handle;
  }
  void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) hubC_.Run(&dt);
  }
  std::vector<UIMovieProxy*> Proxies(std::initializer_list<Panel> panels) {
    std::vector<UIMovieProxy*> out;
    for (Panel p : panels) out.push_back(cockpit_->P(p));
    return out;
  }

  SubscriberHub hubC_;
  ApplicationClock clock_;
  Cockpit* cockpit_ = nullptr;
  CockpitHudComponent* hud_ = nullptr;
  GameObjectHandle handle_;
  ComponentType<Cockpit> cockpitType_{Cockpit::kClassName, 4};
};

TEST_F(CockpitHud, TheFullHudBindsSevenControllersWithTheirPanels) {
  MakeCockpit(0);
  EXPECT_EQ(hud_->Variant(), CockpitHudComponent::kFullHud);
  const StandInHudPanels& p = hud_->Panels();
  EXPECT_EQ(p.fireGroup.Proxies(), Proxies({kInternal, kRing}));
  EXPECT_EQ(p.flight.Proxies(), Proxies({kGauge, kInternal, kExternal, kScoop}));
  EXPECT_EQ(p.cruise.Proxies(), Proxies({kExternal, kGauge}));
  EXPECT_EQ(p.warning.Proxies(), Proxies({kInternal, kExternal, kInfo}));
  EXPECT_EQ(p.services.Proxies(), Proxies({kInfo, kGauge, kServices}));
  EXPECT_EQ(p.controls.Proxies(), Proxies({kInternal}));
  EXPECT_EQ(p.target.Proxies(), Proxies({kExternal, kInfo, kGauge}));
  EXPECT_EQ(hud_->InfoPanelHolder(), cockpit_->P(kInfo));
  EXPECT_FALSE(p.combined.IsBound());

  // The deactivation hook, as the object calls it when it is killed.
  hud_->OnDeactivated();
  for (const StandInHudPanel* panel :
       {&p.fireGroup, &p.flight, &p.cruise, &p.warning, &p.services, &p.controls, &p.target}) {
    EXPECT_EQ(panel->Releases(), 1u) << panel->Name();
  }
}

TEST_F(CockpitHud, ALocationOfAnotherKindBindsOnlyTheCombinedController) {
  MakeCockpit(3);
  EXPECT_EQ(hud_->Variant(), CockpitHudComponent::kReducedHud);
  const StandInHudPanels& p = hud_->Panels();
  EXPECT_EQ(p.combined.Proxies(), Proxies({kExternal, kInternal, kRing, kGauge, kInfo, kServices}));
  EXPECT_FALSE(p.fireGroup.IsBound());
  EXPECT_TRUE(p.target.Proxies().empty());
  Frames(6, 1 / 60.0f);
  EXPECT_EQ(p.combined.FullUpdates(), 3u);
  EXPECT_EQ(p.controls.Steps(), 0u) << "the reduced HUD has no steps";
  Frames(2, 0.0f);
  EXPECT_EQ(p.combined.FullUpdates(), 3u);
}

TEST_F(CockpitHud, FullUpdatesComeAtThirtyHertzWhateverTheFrameRate) {
  MakeCockpit(0);
  const StandInHudPanels& p = hud_->Panels();
  struct Case {
    float dt;
    int frames;
    uint32_t updates;
    float elapsed;
  };
  // 60 frames a second: every second frame, about 1/30 s; 20: every frame
  // with the frame time (1/30 plus the overshoot).
  const Case cases[] = {{1 / 60.0f, 60, 30, 1 / 30.0f}, {1 / 20.0f, 20, 20, 1 / 20.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    const uint32_t before = p.fireGroup.FullUpdates();
    const uint32_t stepsBefore = p.controls.Steps();
    Frames(c.frames, c.dt);
    EXPECT_EQ(p.fireGroup.FullUpdates() - before, c.updates);
    for (const StandInHudPanel* panel : {&p.cruise, &p.flight, &p.warning}) {
      EXPECT_NEAR(panel->LastElapsed(), c.elapsed, 1e-4f) << panel->Name();
    }
    EXPECT_EQ(p.services.FullUpdates(), p.fireGroup.FullUpdates());
    EXPECT_EQ(p.controls.Steps() - stepsBefore, static_cast<uint32_t>(c.frames));
    EXPECT_EQ(p.target.LastStep(), c.dt);
  }
  EXPECT_EQ(p.flight.Steps(), 0u) << "only controls, cruise and target step";
}

TEST_F(CockpitHud, NoTimeOrAPauseHoldsEverythingAndDisplaysOffStillStep) {
  MakeCockpit(0);
  const StandInHudPanels& p = hud_->Panels();
  Frames(1, 1 / 60.0f);
  const uint32_t updates = p.fireGroup.FullUpdates(), steps = p.controls.Steps();
  struct Case {
    float dt;
    bool paused;
  };
  for (const Case c : {Case{0.0f, false}, Case{1 / 60.0f, true}}) {
    clock_.Pause();
    if (!c.paused) clock_.Resume();
    Frames(4, c.dt);
    EXPECT_TRUE(p.fireGroup.IsPaused());
    EXPECT_EQ(p.fireGroup.FullUpdates(), updates);
    EXPECT_EQ(p.controls.Steps(), steps);
  }
  clock_.Resume();
  cockpit_->powered = false;
  Frames(10, 1 / 60.0f);
  EXPECT_FALSE(p.fireGroup.IsPaused());
  EXPECT_EQ(p.fireGroup.FullUpdates(), updates) << "no full update while the displays are off";
  EXPECT_EQ(p.controls.Steps(), steps + 10);
  cockpit_->powered = true;
  Frames(1, 1 / 60.0f);
  EXPECT_EQ(p.fireGroup.FullUpdates(), updates + 1) << "the first powered frame updates at once";
}

}  // namespace cockpit_hud_test
