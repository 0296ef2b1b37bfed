// The status panel's small gauges: the smoothed fuel usage (and a reading
// that is not finite), the jump cost with and without a destination, the
// signature ratios and when they are resent, the deployables, the heat and
// drive calls, and the fuel scoop gauge over live module objects.
#include "game/hud/ship_gauges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/cargo_scoop.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/fuel_scoop.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/navigation_targets.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/signature.h"
#include "game/interfaces/space_ship.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/hud/cargo_hold_fake.h"
#include "tests/game/hud/hud_fixture.h"

namespace ship_gauges_test {

// Holds the fuel readings the tests set by hand. FuelAmount and GetTotalFuel both answer total,
// and the defaults come back in the expected SetFuelLevels call as 0.5, 16, 0.25, 8.5: main tank
// fraction, tank capacity, reservoir fraction, total.
struct Fuel final : IFuelManager {
  float FuelAmount() const override { return total; }
  void SetActiveTank(const GameObjectHandle&) override {}
  void RemoveTank(const GameObjectHandle&, float, float, float) override {}
  float ActiveTankCapacity() const override { return capacity; }
  float FixedFuelAmount() const override { return 0.0f; }
  float GetMainTankFraction() const override { return main; }
  float GetReservoirFraction() const override { return reservoir; }
  double GetDrainRate() const override { return rate; }
  float GetTotalFuel() const override { return total; }
  float main = 0.5f, reservoir = 0.25f, capacity = 16.0f, total = 8.5f;
  // Drain per second. The gauge shows it per hour, so 0.01 here counts as 0.01 * 3600 = 36.
  double rate = 0.0;
};

struct Drive final : IFrameShiftDrive {
  void SetSetupFlag(uint32_t) override {}
  bool IsJumping() const override { return jumping; }
  bool IsMassLocked() const override { return massLocked; }
  bool IsCoolingDown() const override { return cooling; }
  float GetCooldownFraction() const override { return cooldown; }
  // A cost comes back for system 77 alone, the number held by Navigation's entry, so a 2.5 in the
  // panel call shows that the gauge asked about the selected entry.
  float FuelForJumpTo(uint64_t system) const override { return system == 77 ? 2.5f : 0.0f; }
  float GetCurrentRange() const override { return range; }
  float range = 12.5f;
  bool jumping = false, massLocked = false, cooling = false;
  float cooldown = 0.0f;
};

// The entry pointer and the index change together: entry and 0 with a selection, null and -1
// without one.
struct Navigation final : INavigationTargets {
  const NavigationEntry* GetSelectedEntry() const override { return selected ? &entry : nullptr; }
  int32_t GetSelectedIndex() const override { return selected ? 0 : -1; }
  bool selected = false;
  NavigationEntry entry{77, 0};
};

struct Heat final : ShipHeatState {
  float GetHeat() const override { return heat; }
  float GetHeatLevel() const override { return level; }
  float GetHeatCapacity() const override { return 1.0f; }
  float heat = 0.0f, level = 0.0f;
};

// The four values are two dividend and divisor pairs, and the channel numbers do not follow the
// array order: channel 0 over channel 3 is s[0] / s[1], and channel 1 over channel 4 is s[2] /
// s[3]. With {1, 4, 3, 4} the panel gets 0.25 and 0.75.
struct Signature final : ISignature {
  float GetChannel0() const override { return s[0]; }
  float GetChannel3() const override { return s[1]; }
  float GetChannel1() const override { return s[2]; }
  float GetChannel4() const override { return s[3]; }
  float GetChannel2() const override { return 0.0f; }
  float GetChannel5() const override { return 0.0f; }
  oStringA GetName() const override { return oStringA(); }
  void AddProvider(ISignatureSource*) override {}
  void RemoveProvider(ISignatureSource*) override {}
  float s[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // S1 to S4
};

struct Hull final : ISpaceShip {
  ItemHandle GetShipItem() const override { return ItemHandle::FromEntry(&item); }
  // Mutable because GetShipItem is const but has to take a pointer to a non-const entry. The
  // handle points into this object, so the hull must outlive whatever keeps it.
  mutable ItemEntry item;
};

struct Rig final : IKinematicRig {
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  oStringA GetTextureName() const override { return oStringA("ShipPicture"); }
};

struct Damage final : IDamageSummary {
  DamageSummary GetDamageSummary() const override { return summary; }
  DamageSummary summary;
};

// The tests write hardpointsDeployed and signatureFlag, two fields this type inherits from
// IShipControl, so there is nothing to override for them here.
struct Control final : IShipControl {
  bool IsFlownByLocalPlayer() const override { return true; }
};

// A module that is a fuel scoop and a cargo scoop.
class ScoopModule final : public ComponentBase, public IFuelScoop, public ICargoScoop {
 public:
  ScoopModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Passes clearing on for the same two interfaces, so what is entered on the way up is what is
  // taken out on the way down.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFuelScoop>(registry, this, clearing);
    RegisterInterface<ICargoScoop>(registry, this, clearing);
  }
  bool IsActive() const override { return active; }
  // Differs from the second efficiency so that swapped arguments would show in
  // SetScoopingEfficiency(0.25, 0.75).
  float GetEfficiency1() const override { return 0.25f; }
  float GetEfficiency2() const override { return 0.75f; }
  bool IsBusy(float) const override { return false; }
  int32_t GetPickupKind() const override { return 0; }
  int32_t GetPickupResult() const override { return 0; }
  CargoScoopLimits GetLimits() const override { return CargoScoopLimits(); }
  void GetRelativeGeometry(const GameObjectHandle&, CargoScoopGeometry*) const override {}
  int32_t GetState() const override { return state; }
  bool active = true;
  // The gauge reports the cargo scoop as lowered at 3. The tests also try 0 and 2, and both give
  // false.
  int32_t state = 0;
};

class Rack final : public IModuleProvider {
 public:
  // An empty rack gives -1, so a loop from 0 up to and including the last index does not run at
  // all.
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(modules.size()) - 1; }
  // The index is not checked, so it must lie between 0 and GetLastModuleIndex().
  GameObjectHandle GetModuleHandle(int32_t index) const override { return modules[static_cast<size_t>(index)]; }
  std::vector<GameObjectHandle> modules;
};

// Wires one ShipGauges to the fakes above and to three opened test movies. A test changes a fake's
// fields, runs an update and compares the calls that reached the movies as text.
class ShipGaugesTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    // A fatal assertion in the base SetUp merely returns from that function, so this wrapper is
    // what stops the setup here as well.
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    const char byte = 0;
    prototype_ = std::make_unique<ObjectPrototype>("Scoop");
    // The name must match the one type_ is constructed with, as that is how the prototype finds
    // ScoopModule. The component gets one byte of data but does not read it itself.
    ASSERT_TRUE(prototype_->AddComponent("HudTestGaugeScoop", &byte, 1));
    Open("GaugePanel");
    Open("InternalDataPanel");
    Open("FuelScoopGauge");
    // The movies have to be open by now, since the proxies are looked up once and then handed to
    // Bind.
    const HudPanelProxies proxies = GetHudPanelProxies(*this);
    ASSERT_NE(proxies.gauge, nullptr);
    ASSERT_NE(proxies.internal, nullptr);
    // Takes plain pointers to fixture members, so a test can change a fake after this point and
    // the next update reads the new value.
    ShipGauges::Sources sources;
    sources.fuel = &fuel;
    sources.drive = &drive;
    sources.navigation = &navigation;
    sources.heat = &heat;
    sources.signature = &signature;
    sources.control = &control;
    sources.cargo = &hold;
    sources.rack = &rack;
    sources.ship = &hull;
    sources.rig = &rig;
    sources.damage = &damage;
    hull.item.name = "Hull";
    hull.item.nameKey = "$Hull_name;";
    hull.item.key = 41;
    gauges = std::make_unique<ShipGauges>(sources);
    gauges->Bind(proxies.gauge, proxies.internal, proxies.fuelScoop);
  }
  // Takes things down in the reverse of the setup order. The gauges go first because they point at
  // the fakes, then the handles in rack and hold are dropped while the object system still exists,
  // and the arena stops after everything that was built on it.
  void TearDown() override {
    gauges.reset();
    rack.modules.clear();
    hold.hatch = GameObjectHandle();
    prototype_.reset();
    factory_.reset();
    system_.reset();
    context_.reset();
    ResourceArena::Stop();
    HudTest::TearDown();
  }
  GameObjectHandle LiveScoop() {
    GameObjectHandle handle = factory_->CreateFromPrototype(*prototype_, true, GameObjectHandle());
    GameObject::FromHandle(handle)->GoLive();
    // GoLive does not finish the work by itself: the object becomes live during later passes. The
    // limit of 20 turns an object that never gets there into a failed expectation instead of an
    // endless loop.
    for (int i = 0; i < 20 && !handle.IsLive(); ++i) system_->RunPass(0.016f);
    EXPECT_TRUE(handle.IsLive());
    return handle;
  }
  // One update's calls of one method ("Movie.Method(args)"); every update
  // makes the fuel, heat and drive calls, so at least five arrive.
  std::vector<std::string> Step(const std::string& method) {
    gauges->Update();
    std::vector<std::string> out;
    for (const std::string& call : Calls(5)) {
      const std::string name = call.substr(call.find('.') + 1);
      // Compares one character beyond the name, the opening bracket, so a longer method name that
      // begins the same way does not match. The movie is ignored here but kept in the result,
      // which is why SetHeat can return a call for each of two movies.
      if (name.compare(0, method.size() + 1, method + "(") == 0) out.push_back(call);
    }
    return out;
  }

  Fuel fuel;
  Drive drive;
  Navigation navigation;
  Heat heat;
  Signature signature;
  Control control;
  Hull hull;
  Rig rig;
  Damage damage;
  hud_test::CargoHoldFake hold;
  Rack rack;
  std::unique_ptr<ShipGauges> gauges;
  // Declared ahead of the context, the system and the prototype. Members are destroyed in reverse
  // order, so the component type outlasts all three.
  ComponentType<ScoopModule> type_{"HudTestGaugeScoop", 4};
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::unique_ptr<ObjectPrototype> prototype_;
};

TEST_F(ShipGaugesTest, FuelUsageApproachesTheHourlyRateAndIgnoresReadingsThatAreNotFinite) {
  fuel.rate = 0.01;  // 36 an hour
  for (int i = 0; i < 31; ++i) gauges->Update();
  // Each update moves the average 7 percent of the way to the hourly rate, which leaves 0.93 of
  // the gap. After 31 updates about 0.105 of it remains, so the average is near 32.2, roughly nine
  // tenths of 36.
  const double expected = 36.0 * (1.0 - std::pow(0.93, 31.0));
  EXPECT_NEAR(gauges->FuelUseAverage(), expected, 1e-9);
  EXPECT_NEAR(gauges->FuelUseAverage() / 36.0, 0.9, 0.01);

  const double before = gauges->FuelUseAverage();
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    fuel.rate = bad;
    gauges->Update();
    // Exact equality is meant: a bad reading must leave the average as it was. A NaN let in once
    // would stay in each later average, because it survives the arithmetic.
    EXPECT_EQ(gauges->FuelUseAverage(), before);
  }
  fuel.rate = 0.01;
  gauges->Update();
  // Good readings count again at once: from about 32.2 the next step adds 0.07 * 3.8, giving about
  // 32.47.
  EXPECT_GT(gauges->FuelUseAverage(), before);
  EXPECT_EQ(std::string(ShipGauges::UsageText(32.25).Text()), "$FUEL_USAGE_PER_HOUR:#value=32.250000;");
}

TEST_F(ShipGaugesTest, TheJumpCostNeedsADestinationAndADriveThatIsNotJumping) {
  struct Case {
    const char* what;
    bool selected, jumping;
    const char* cost;
  };
  const Case cases[] = {
      {"destination set", true, false, "2.5"},
      {"no destination", false, false, "0"},
      {"in a jump", true, true, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    navigation.selected = c.selected;
    drive.jumping = c.jumping;
    // The rate stays 0 in this test, so the usage text is constant and the cost is the one
    // argument that varies. The last row has a destination and still costs 0, so a running jump
    // outweighs the selection.
    EXPECT_EQ(Step("SetFuelLevels"),
              (std::vector<std::string>{std::string("GaugePanel.SetFuelLevels(0.5, 16, 0.25, "
                                                    "8.5, ") +
                                        c.cost + ", \"$FUEL_USAGE_PER_HOUR:#value=0.000000;\")"}));
  }
}

TEST_F(ShipGaugesTest, SignatureGoesOnlyWhenARatioOrTheFlagChanges) {
  const std::string zeros = "GaugePanel.SetSignature(0, 0, false)";
  struct Case {
    const char* what;
    float s[4];
    uint8_t flag;
    std::vector<std::string> calls;
  };
  // The rows build on each other, since a row sends or stays silent depending on what the row
  // before it sent. Reordering them changes the expected calls.
  const Case cases[] = {
      {"the first update sends", {0, 0, 0, 0}, 0, {zeros}},
      {"unchanged sends nothing", {0, 0, 0, 0}, 0, {}},
      {"ratios", {1, 4, 3, 4}, 0, {"GaugePanel.SetSignature(0.25, 0.75, false)"}},
      {"a divisor of 0 gives 0", {1, 0, 3, 4}, 0, {"GaugePanel.SetSignature(0, 0.75, false)"}},
      {"the flag alone resends all three", {1, 0, 3, 4}, 1, {"GaugePanel.SetSignature(0, 0.75, true)"}},
      {"a negative divisor gives 0 too", {1, -2, 3, -4}, 1, {"GaugePanel.SetSignature(0, 0, true)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 4; ++i) signature.s[i] = c.s[i];
    control.signatureFlag = c.flag;
    EXPECT_EQ(Step("SetSignature"), c.calls);
  }
  const HudPanelProxies proxies = GetHudPanelProxies(*this);
  // Nothing has changed since the last row, yet the values go out again: binding forgets what was
  // sent, so a new movie does not stay blank until the next change.
  gauges->Bind(proxies.gauge, proxies.internal, proxies.fuelScoop);
  EXPECT_EQ(Step("SetSignature"), (std::vector<std::string>{"GaugePanel.SetSignature(0, 0, true)"}));
}

TEST_F(ShipGaugesTest, HeatAndDriveStateGoEveryUpdate) {
  heat.heat = 0.6f;
  heat.level = 0.3f;
  drive.massLocked = true;
  drive.cooling = true;
  drive.cooldown = 0.75f;
  // The gauge panel gets the level first and the heat second, while the internal panel gets the
  // level alone.
  EXPECT_EQ(Step("SetHeat"),
            (std::vector<std::string>{"GaugePanel.SetHeat(0.3, 0.6)", "InternalDataPanel.SetHeat(0.3)"}));
  // Step runs a further update with the same readings, so a call arriving here shows that these
  // values are not held back when unchanged.
  EXPECT_EQ(Step("SetMassLock"), (std::vector<std::string>{"GaugePanel.SetMassLock(true)"}));
  EXPECT_EQ(Step("SetFSDCooldown"), (std::vector<std::string>{"GaugePanel.SetFSDCooldown(true, 0.75)"}));
}

TEST_F(ShipGaugesTest, DeployablesGoWhenTheHardpointsOrTheCargoScoopChange) {
  hold.hatch = LiveScoop();
  // The lookup returns the interface pointer. The cast back to the component is needed to reach
  // its state field, and it holds because LiveScoop builds this one type.
  auto* scoop = static_cast<ScoopModule*>(hold.hatch.GetInterfacePlain<ICargoScoop>());
  struct Case {
    const char* what;
    bool hardpoints;
    int32_t scoopState;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"the first update sends", false, 0, {"GaugePanel.SetDeployables(false, false)"}},
      {"unchanged", false, 0, {}},
      {"the scoop lowered", false, 3, {"GaugePanel.SetDeployables(false, true)"}},
      {"hardpoints out", true, 3, {"GaugePanel.SetDeployables(true, true)"}},
      {"the scoop in another state", true, 2, {"GaugePanel.SetDeployables(true, false)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    control.hardpointsDeployed = c.hardpoints;
    scoop->state = c.scoopState;
    EXPECT_EQ(Step("SetDeployables"), c.calls);
  }
}

TEST_F(ShipGaugesTest, TheFuelScoopGaugeFollowsALiveScoopAndAFullTankScoopsNothing) {
  // Slot 0 is an empty handle, which the search must pass over to reach the scoop in slot 1.
  rack.modules = {GameObjectHandle(), LiveScoop()};
  auto* scoop = static_cast<ScoopModule*>(rack.modules[1].GetInterfacePlain<IFuelScoop>());
  heat.level = 0.5f;
  // Filters by movie where Step filters by method, so an empty result means that the scoop panel
  // got no call of any kind.
  const auto scoopCalls = [this]() {
    gauges->Update();
    std::vector<std::string> out;
    for (const std::string& call : Calls(5)) {
      if (call.rfind("FuelScoopGauge.", 0) == 0) out.push_back(call);
    }
    return out;
  };
  // Finding a scoop takes up an update of its own. The values follow on the next one, which is why
  // the same call is repeated below with a different result.
  EXPECT_TRUE(scoopCalls().empty()) << "the first update finds the scoop";
  EXPECT_EQ(scoopCalls(),
            (std::vector<std::string>{"FuelScoopGauge.SetFuelLevel(0.5, 0.25)", "FuelScoopGauge.SetHeat(0.5)",
                                      "FuelScoopGauge.SetScoopingEfficiency(0.25, 0.75)"}));
  fuel.main = 1.0f;
  // With the main tank at 1 both efficiencies are sent as 0 although the scoop still reports 0.25
  // and 0.75. Level and heat continue as before.
  EXPECT_EQ(scoopCalls(),
            (std::vector<std::string>{"FuelScoopGauge.SetFuelLevel(1, 0.25)", "FuelScoopGauge.SetHeat(0.5)",
                                      "FuelScoopGauge.SetScoopingEfficiency(0, 0)"}));
  scoop->active = false;
  EXPECT_TRUE(scoopCalls().empty()) << "not scooping";
  scoop->active = true;
  // Teardown also needs passes to complete. The rack keeps its handle, so the gauge has to notice
  // for itself that the object is no longer live.
  system_->EnlistTeardown(GameObject::FromHandle(rack.modules[1]));
  for (int i = 0; i < 20 && rack.modules[1].IsLive(); ++i) system_->RunPass(0.016f);
  ASSERT_FALSE(rack.modules[1].IsLive());
  EXPECT_TRUE(scoopCalls().empty()) << "the destroyed scoop is forgotten";
  EXPECT_TRUE(scoopCalls().empty()) << "and no other is found";
  // The new scoop lands in slot 2, behind the dead handle still in slot 1, so the search has to
  // step over that one too.
  rack.modules.push_back(LiveScoop());
  EXPECT_TRUE(scoopCalls().empty()) << "another scoop is found";
  EXPECT_EQ(scoopCalls().size(), 3u);
}

TEST_F(ShipGaugesTest, TheShipTabGoesWhenShownAndWhenTheHullOrTheRangeChanges) {
  auto step = [this](int32_t tab) {
    gauges->UpdateShipInfo(tab);
    std::vector<std::string> out;
    for (const std::string& call : Calls(tab == ShipGauges::kShipTab ? 1 : 0)) {
      if (call.rfind("InternalDataPanel.SetShipInfo(", 0) == 0) out.push_back(call);
    }
    return out;
  };
  // A ship whose hull object has no drive shows 7 and 7 light years.
  const std::vector<std::string> info{
      "InternalDataPanel.SetShipInfo({shipTexture: \"ShipPicture\", staticRows: [{type: 2, label: "
      "\"$INT_PANEL_status_ship;\", value: \"$Hull_name;\", isGood: true, change: 0}, {type: 2, label: "
      "\"$INT_PANEL_status_jump_range;\", value: \"$LIGHT_YEAR_DISTANCE:#value=7.000000; "
      "($LIGHT_YEAR_DISTANCE:#value=7.000000;)\", isGood: true, change: 0}]})"};
  // Another tab being open sends no ship info, and it does not use up the first send, which
  // follows on the next line.
  EXPECT_TRUE(step(3).empty());
  EXPECT_EQ(step(ShipGauges::kShipTab), info);
  EXPECT_TRUE(step(ShipGauges::kShipTab).empty());
  // The changed range triggers the send but does not appear in it: the text still reads 7, so the
  // same string is expected.
  drive.range = 9.0f;
  EXPECT_EQ(step(ShipGauges::kShipTab), info);
  // The key alone changes here. Name and text stay the same, so the resend shows that a swapped
  // hull is recognised by its key.
  hull.item.key = 42;
  EXPECT_EQ(step(ShipGauges::kShipTab), info);
  EXPECT_TRUE(step(ShipGauges::kShipTab).empty());
  // A new binding (a new movie) gets the tab again.
  const HudPanelProxies proxies = GetHudPanelProxies(*this);
  gauges->Bind(proxies.gauge, proxies.internal, proxies.fuelScoop);
  EXPECT_EQ(step(ShipGauges::kShipTab), info);
}

TEST_F(ShipGaugesTest, DamageGoesWhenTheSummaryChangesAndAfterEachBinding) {
  // The first update sends even the empty summary.
  EXPECT_EQ(Step("SetDamage"), std::vector<std::string>{"GaugePanel.SetDamage([], 0)"});
  EXPECT_TRUE(Step("SetDamage").empty());
  damage.summary.valid = true;
  damage.summary.hull = 0.75f;
  damage.summary.entries = {{3, 1}, {7, 2}};
  // The pairs are flattened into one list, value before the second number, and the hull fraction
  // follows as its own argument: {3, 1}, {7, 2} becomes [3, 1, 7, 2].
  EXPECT_EQ(Step("SetDamage"), std::vector<std::string>{"GaugePanel.SetDamage([3, 1, 7, 2], 0.75)"});
  EXPECT_TRUE(Step("SetDamage").empty());
  damage.summary.entries[1].value = 6;  // one pair's value alone
  EXPECT_EQ(Step("SetDamage"), std::vector<std::string>{"GaugePanel.SetDamage([3, 1, 6, 2], 0.75)"});
  const HudPanelProxies proxies = GetHudPanelProxies(*this);
  gauges->Bind(proxies.gauge, proxies.internal, proxies.fuelScoop);
  // The summary is the same as in the last send, so this call comes from the new binding alone.
  EXPECT_EQ(Step("SetDamage"), std::vector<std::string>{"GaugePanel.SetDamage([3, 1, 6, 2], 0.75)"});
}

}  // namespace ship_gauges_test
