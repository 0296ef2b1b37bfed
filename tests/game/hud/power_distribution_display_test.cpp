// The power distribution display over a live distributor object: the
// first sends, the indications of raised stores and of a balance, a
// switched-off distributor, and a distributor that is missing or not live.
#include "game/hud/power_distribution_display.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/cockpit_alert_conditions.h"
#include "game/interfaces/power_plant.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/hud/hud_fixture.h"

namespace power_distribution_display_test {

// The distributor module: per channel its fill and its share, and its
// power state.
class Distributor final : public ComponentBase, public IPowerDistributor, public IModulePowerState {
 public:
  Distributor(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // A handle finds this object through the interfaces registered here; MakeDistributor gets back
  // to its Distributor by way of IPowerDistributor.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPowerDistributor>(registry, this, clearing);
    RegisterInterface<IModulePowerState>(registry, this, clearing);
  }
  bool CanPay(int32_t, float) const override { return true; }
  float GetShare(int32_t) const override { return 0.0f; }
  // The channel indexes the array unchecked. MapChannel turns categories 0 to 2 into channels 2 to
  // 0, which keeps it in range.
  float ChargeFraction(int32_t channel) const override { return fill[channel]; }
  float PipFraction(int32_t channel) const override { return share[channel]; }
  int32_t State() const override { return state; }
  void SetSwitch(bool) override {}
  void Hold() override {}

  // By channel id; the plant maps category i to channel 2 - i.
  float fill[3] = {0.5f, 0.5f, 0.5f};
  // In the order of the movie calls this reads weapons 0.5, engines 0.25, systems 0.25.
  float share[3] = {0.25f, 0.25f, 0.5f};
  int32_t state = kOn;
};

class Plant final : public IPowerPlant {
 public:
  // Null here, so the display can reach a distributor only through the module handle, which is
  // what the live check depends on.
  IPowerDistributor* GetDistributor() override { return nullptr; }
  int32_t GetChannelId(const char*) const override { return -1; }
  GameObjectHandle GetDistributorModule() const override { return module; }
  // As the order is reversed, a display that skipped this mapping would swap weapons and systems
  // in its calls and fail the comparisons.
  int32_t MapChannel(int32_t index) const override { return 2 - index; }
  GameObjectHandle module;
};

class Alerts final : public CockpitAlertConditions {
 public:
  void OnPowerInput(float share) override { inputs.push_back(share); }
  std::vector<float> inputs;
};

class PowerDisplayTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    // The arena starts before the object system is made and stops in TearDown after the system and
    // its context are gone.
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    const char byte = 0;
    prototype_ = std::make_unique<ObjectPrototype>("PowerDistributor");
    // The name must match the one given to type_, or the component is not found. The single byte
    // is a minimal data block that Distributor hands to its base unread.
    ASSERT_TRUE(prototype_->AddComponent("HudTestDistributor", &byte, 1));
    Open("GaugePanel");
    gauge_ = GetHudPanelProxies(*this).gauge;
    ASSERT_NE(gauge_, nullptr);
    display_ = std::make_unique<PowerDistributionDisplay>(&plant_, &alerts_);
    display_->Bind(gauge_);
  }
  void TearDown() override {
    display_.reset();
    // plant_ is a member and would otherwise still hold its handle when the object system is
    // destroyed.
    plant_.module = GameObjectHandle();
    prototype_.reset();
    factory_.reset();
    system_.reset();
    context_.reset();
    ResourceArena::Stop();
    HudTest::TearDown();
  }
  // A distributor object, live or not.
  Distributor* MakeDistributor(bool live) {
    plant_.module = factory_->CreateFromPrototype(*prototype_, true, GameObjectHandle());
    if (live) {
      GameObject::FromHandle(plant_.module)->GoLive();
      // GoLive does not finish at once: the object becomes live during later passes. The limit of
      // 20 turns an object that never gets there into a failed check and not an endless loop.
      for (int i = 0; i < 20 && !plant_.module.IsLive(); ++i) system_->RunPass(0.016f);
      EXPECT_TRUE(plant_.module.IsLive());
    }
    // The lookup also works on an object that is not live. A null result stays null through the
    // cast, so the tests that use the pointer check it first.
    return static_cast<Distributor*>(plant_.module.GetInterfacePlain<IPowerDistributor>());
  }
  std::vector<std::string> Step() {
    display_->Update();
    std::vector<std::string> out;
    // Cuts the panel name at the first dot, so the decimal points in the arguments stay. A call
    // without a dot stays whole, because npos + 1 is 0.
    for (const std::string& call : Calls(1)) out.push_back(call.substr(call.find('.') + 1));
    return out;
  }
  // Shares by category: weapons, engines, systems.
  static void Share(Distributor* d, float weapons, float engines, float systems) {
    d->share[2] = weapons;
    d->share[1] = engines;
    d->share[0] = systems;
  }

  // As a member it is constructed before SetUp adds the component by name, and it outlives the
  // prototype and the objects made from it.
  ComponentType<Distributor> type_{"HudTestDistributor", 4};
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::unique_ptr<ObjectPrototype> prototype_;
  GaugePanelProxy* gauge_ = nullptr;
  Plant plant_;
  Alerts alerts_;
  std::unique_ptr<PowerDistributionDisplay> display_;
};

TEST_F(PowerDisplayTest, TheFirstUpdateSendsLevelsAndSharesAndLaterOnlyChanges) {
  Distributor* d = MakeDistributor(true);
  ASSERT_NE(d, nullptr);
  // Categories weapons, engines, systems read channels 2, 1 and 0.
  d->fill[2] = 1.0f;
  // The full channel 2 arrives as the first level. The first send uses SetPowerAssignment, while
  // later changes of the shares go out as SetPowerAssignmentVisible.
  EXPECT_EQ(Step(), (std::vector<std::string>{"SetPowerLevels(1, 0.5, 0.5)", "SetPowerAssignment(0.5, 0.25, 0.25)"}));
  EXPECT_TRUE(Step().empty());
  // A change of levels alone: no indication.
  d->fill[0] = 0.75f;
  // Channel 0 is the last argument. The shares did not change and are not sent again.
  EXPECT_EQ(Step(), (std::vector<std::string>{"SetPowerLevels(1, 0.5, 0.75)"}));
  EXPECT_TRUE(alerts_.inputs.empty());
  // A new binding sends both again, without indications.
  display_->Bind(gauge_);
  // Systems rise from 0.25 to 0.5, which would be indicated in a normal update. After Bind there
  // is no earlier state to compare with, so the shares are simply sent.
  Share(d, 0.25f, 0.25f, 0.5f);
  EXPECT_EQ(Step(), (std::vector<std::string>{"SetPowerLevels(1, 0.5, 0.75)", "SetPowerAssignment(0.25, 0.25, 0.5)"}));
  EXPECT_TRUE(alerts_.inputs.empty());
}

TEST_F(PowerDisplayTest, RaisedStoresAreIndicatedSystemsFirstAndABalanceAsAReset) {
  Distributor* d = MakeDistributor(true);
  ASSERT_NE(d, nullptr);
  // Takes the first send out of the way, so that the first case is compared with the shares 0.5,
  // 0.25, 0.25.
  Step();
  struct Case {
    const char* what;
    float weapons, engines, systems;
    int32_t state;
    std::vector<std::string> calls;
    std::vector<float> inputs;
  };
  // The cases form a chain, each compared with the shares the previous one left, so their order
  // matters. Case two raises weapons from 0.125 to 0.5 and engines from 0.125 to 0.375. In case
  // three systems rise too, but three equal shares give just the reset. The switched-off case is
  // stored as zeros, so in the last one systems 0.25 and engines 0.5 count as raised while weapons
  // at 0 do not.
  const Case cases[] = {
      {"systems up, the others down",
       0.125f,
       0.125f,
       0.75f,
       IModulePowerState::kOn,
       {"IndicateSystemPowerInput()", "SetPowerAssignmentVisible(0.125, 0.125, 0.75)"},
       {0.75f}},
      {"two up at once: systems before weapons before engines",
       0.5f,
       0.375f,
       0.125f,
       IModulePowerState::kOn,
       {"IndicateWeaponPowerInput()", "IndicateEnginePowerInput()", "SetPowerAssignmentVisible(0.5, 0.375, 0.125)"},
       {0.5f, 0.375f}},
      {"balanced: the reset, whatever changed",
       0.25f,
       0.25f,
       0.25f,
       IModulePowerState::kOn,
       {"IndicateResetPowerInput()", "SetPowerAssignmentVisible(0.25, 0.25, 0.25)"},
       {0.25f}},
      {"switched off: shares of 0 and no indication",
       0.25f,
       0.5f,
       0.25f,
       IModulePowerState::kOff,
       {"SetPowerAssignmentVisible(0, 0, 0)"},
       {}},
      {"on again: every store above 0",
       0.0f,
       0.5f,
       0.25f,
       IModulePowerState::kOn,
       {"IndicateSystemPowerInput()", "IndicateEnginePowerInput()", "SetPowerAssignmentVisible(0, 0.5, 0.25)"},
       {0.25f, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Share(d, c.weapons, c.engines, c.systems);
    d->state = c.state;
    // Alerts keeps adding to its list, so the inputs of the previous case have to go first.
    alerts_.inputs.clear();
    EXPECT_EQ(Step(), c.calls);
    // One input per indication, in the same order, carrying the new share of that store; a reset
    // gives a single input with the common share.
    EXPECT_EQ(alerts_.inputs, c.inputs);
  }
}

TEST_F(PowerDisplayTest, NothingIsSentWithoutALiveDistributor) {
  EXPECT_TRUE(Step().empty());
  // PowerSent stays false, so a skipped update does not count as the first send.
  EXPECT_FALSE(display_->PowerSent());
  // The handle now names an object that was never told to go live, which must be treated like no
  // distributor at all.
  MakeDistributor(false);
  EXPECT_TRUE(Step().empty());
  EXPECT_FALSE(display_->PowerSent());
}

}  // namespace power_distribution_display_test
