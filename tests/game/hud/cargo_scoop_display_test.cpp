// The cargo scoop display: where a canister lies in the scoop's cone (its
// axis, its edge, limits of 0), a live target without a collectable, no
// target, the idle scoop, the scoop found as the hold's scoop object, and
// the message codes: canister collected or destroyed, a full bay, the
// refinery's states, a lasting message sent once and the listeners'
// latches.
#include "game/hud/cargo_scoop_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/cargo_canister.h"
#include "game/interfaces/cargo_scoop.h"
#include "game/interfaces/cockpit_alert_conditions.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/refinery.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/targeting.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/hud/cargo_hold_fake.h"
#include "tests/game/hud/hud_fixture.h"

namespace cargo_scoop_display_test {

// Steps CargoScoopDisplay one update at a time and checks the calls sent to the gauge panel and
// the geometry reported to the alert conditions. Fakes with public fields set the scoop, the
// target, the hold and the refinery. Targets and the scoop module are real game objects, because
// the display finds out what they are through their handles. The display takes its scoop at Bind
// and reads the rest at Update. It also remembers what it last showed, so within a test the order
// of the steps is part of what is checked.
class Canister final : public ComponentBase, public ICargoCanister, public ICollectable {
 public:
  Canister(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICargoCanister>(registry, this, clearing);
    RegisterInterface<ICollectable>(registry, this, clearing);
  }
  void Collect() override {}
  const CargoEntry& GetCargoUnit() const override { return unit_; }
  void SetCargoUnit(const CargoEntry&) override {}
  ItemHandle GetCargoItem() const override { return ItemHandle(); }
  void SetEjectingShip(const GameObjectHandle&, const oMatrix44*) override {}
  void SetStateName(const oStringA&) override {}
  GameObjectHandle GetEjectingShip() const override { return GameObjectHandle(); }
  void SetClaimant(const GameObjectHandle&) override {}
  GameObjectHandle GetClaimant() const override { return GameObjectHandle(); }
  void Destroy() override {}
  void SetPhysicsDriven(uint8_t) override {}
  uint8_t GetMark() const override { return 0; }
  void SetMark(uint8_t) override {}
  void SetLeakRate(float) override {}

 private:
  CargoEntry unit_;
};

// A live object that offers nothing.
class Bare final : public ComponentBase {
 public:
  Bare(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
};

// A refinable fragment: collectable, but no canister.
class Fragment final : public ComponentBase, public ICollectable {
 public:
  Fragment(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICollectable>(registry, this, clearing);
  }
  void Collect() override {}
};

// Hands out its fields as they stand. The geometry is the same for any object asked about, so a
// test changes the place by writing the field, not by moving the target.
struct Scoop final : ICargoScoop {
  // Busy only for a window of exactly 4, so a display that asked with another window would find
  // the scoop idle and send no data.
  bool IsBusy(float window) const override { return busy && window == 4.0f; }
  int32_t GetPickupKind() const override { return kind; }
  int32_t GetPickupResult() const override { return result; }
  CargoScoopLimits GetLimits() const override { return limits; }
  void GetRelativeGeometry(const GameObjectHandle&, CargoScoopGeometry* out) const override { *out = geometry; }
  bool busy = true;
  int32_t kind = 0, result = 0;
  // In order: the greatest distance, the speed limit, then the half angles of the cone in degrees,
  // horizontal and vertical.
  CargoScoopLimits limits{100.0f, 20.0f, 30.0f, 15.0f};
  // In order: distance, horizontal and vertical angle in radians, whether the object is out of
  // view, and speed.
  CargoScoopGeometry geometry;
};

// The hold's scoop object (a hatch module), offering the scoop it points
// at.
class ScoopModule final : public ComponentBase, public ICargoScoop {
 public:
  ScoopModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICargoScoop>(registry, this, clearing);
  }
  // Like the other methods here, this forwards without a null check, so scoop has to be set before
  // the display asks the module anything.
  bool IsBusy(float window) const override { return scoop->IsBusy(window); }
  int32_t GetPickupKind() const override { return scoop->GetPickupKind(); }
  int32_t GetPickupResult() const override { return scoop->GetPickupResult(); }
  CargoScoopLimits GetLimits() const override { return scoop->GetLimits(); }
  void GetRelativeGeometry(const GameObjectHandle& object, CargoScoopGeometry* out) const override {
    scoop->GetRelativeGeometry(object, out);
  }
  // Static because the factory builds the component from a prototype, which leaves the test no way
  // to hand a pointer to one instance.
  static const ICargoScoop* scoop;
};
const ICargoScoop* ScoopModule::scoop = nullptr;

// The ship's targeting: the pilot's selected target.
struct Targeting final : ITargeting {
  // Empty on purpose of the interface's split: a display that read the weapons target would see no
  // target in any of the cases.
  GameObjectHandle GetWeaponsTarget() const override { return GameObjectHandle(); }
  void NotifyContactHeld(const GameObjectHandle&, int32_t) override {}
  GameObjectHandle GetTarget() const override { return target; }
  GameObjectHandle target;
};

// hopper answers two questions at once: with contents waiting, the refinery takes no further
// fragment.
struct Refinery final : IRefinery {
  bool HasHopperContents() const override { return hopper; }
  bool CanAcceptFragment() const override { return !hopper; }
  void AddFragment(const oArray<FragmentShare>&) override {}
  oArray<MaterialShare> GetFragmentContents() const override { return {}; }
  oArray<MaterialShare> GetProjectedHopper() const override { return {}; }
  oArray<RefineryBin> GetProjectedBins() const override { return {}; }
  bool HasPendingOperations() const override { return busy; }
  void RequestReallocate() override {}
  oStringA AllocateToBin(const ItemHandle&) override { return oStringA(); }
  void VentBin(uint8_t) override {}
  void SetBins(const oArray<RefineryBin>&) override {}
  bool busy = false, hopper = false;
};

struct Power final : IModuleState {
  bool IsOn() const override { return on; }
  // Stays the same whether the module is on or off, so the switched-off message has to come from
  // IsOn.
  int32_t GetState() const override { return 6; }
  bool on = true;
};

// The refinery and its power state are separate pointers, and both are null until a test sets
// them; the tests set or clear them together.
struct Registry final : IRefineryRegistry {
  void Register(const GameObjectHandle&) override {}
  void Unregister(const GameObjectHandle&) override {}
  void NotifyChanged(uint32_t) override {}
  IRefinery* GetCurrentRefinery() const override { return refinery; }
  IModuleState* GetCurrentModuleState() const override { return power; }
  void AddListener(IRefineryListener*) override {}
  void RemoveListener(IRefineryListener*) override {}
  IRefinery* refinery = nullptr;
  IModuleState* power = nullptr;
};

// Records each report in full, in order x, y, distance and validity, with the flag stored as 1 or
// 0 so that a row is four floats.
struct Alerts final : CockpitAlertConditions {
  void OnScoopGeometry(float x, float y, float distance, bool valid) override {
    geometry.push_back({x, y, distance, valid ? 1.0f : 0.0f});
  }
  void OnCargoAcquired() override { ++acquired; }
  std::vector<std::vector<float>> geometry;
  int acquired = 0;
};

class ScoopDisplayTest : public hud_test::HudTest {
 protected:
  // Only the canister and the bare object are made live here; the fragment and the scoop module
  // are made by the tests that need them. The hold names no hatch yet, so this first Bind leaves
  // the display with the ship's own scoop_.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    // One byte of component data that the components pass to their base and do not read
    // themselves.
    const char byte = 0;
    canisterPrototype_ = std::make_unique<ObjectPrototype>("Canister");
    ASSERT_TRUE(canisterPrototype_->AddComponent("HudTestScoopCanister", &byte, 1));
    barePrototype_ = std::make_unique<ObjectPrototype>("Bare");
    ASSERT_TRUE(barePrototype_->AddComponent("HudTestScoopBare", &byte, 1));
    fragmentPrototype_ = std::make_unique<ObjectPrototype>("Fragment");
    ASSERT_TRUE(fragmentPrototype_->AddComponent("HudTestScoopFragment", &byte, 1));
    modulePrototype_ = std::make_unique<ObjectPrototype>("ScoopModule");
    ASSERT_TRUE(modulePrototype_->AddComponent("HudTestScoopModule", &byte, 1));
    canister_ = Live(*canisterPrototype_);
    bare_ = Live(*barePrototype_);
    Open("GaugePanel");
    // The sources are addresses of fixture members, so a test can change the fakes after binding
    // and the next update sees it.
    display_ = std::make_unique<CargoScoopDisplay>(
        CargoScoopDisplay::Sources{&scoop_, &targeting_, &hold_, &registry_, &alerts_});
    display_->Bind(GetHudPanelProxies(*this).gauge);
  }
  // The display goes first, then each handle the fixture keeps, the targeting and hold fakes
  // included, and only then the prototypes and the object system behind them. The arena stops
  // last, as it was started first.
  void TearDown() override {
    display_.reset();
    targeting_.target = GameObjectHandle();
    hold_.hatch = GameObjectHandle();
    canister_ = bare_ = GameObjectHandle();
    canisterPrototype_.reset();
    barePrototype_.reset();
    fragmentPrototype_.reset();
    modulePrototype_.reset();
    factory_.reset();
    system_.reset();
    context_.reset();
    ResourceArena::Stop();
    HudTest::TearDown();
  }
  // The object becomes live during the system's passes, not inside GoLive, hence the loop with its
  // limit of 20.
  GameObjectHandle Live(const ObjectPrototype& prototype) {
    GameObjectHandle handle = factory_->CreateFromPrototype(prototype, true, GameObjectHandle());
    GameObject::FromHandle(handle)->GoLive();
    for (int i = 0; i < 20 && !handle.IsLive(); ++i) system_->RunPass(0.016f);
    // A non-fatal check, because gtest's fatal assertions need a function that returns void. The
    // handle is returned even if the check fails.
    EXPECT_TRUE(handle.IsLive());
    return handle;
  }
  // Runs one update and returns its calls without the panel name, so "GaugePanel.ClearScoopData()"
  // would read "ClearScoopData()".
  std::vector<std::string> Step(size_t expected) {
    display_->Update();
    std::vector<std::string> out;
    for (const std::string& call : Calls(expected)) out.push_back(call.substr(call.find('.') + 1));
    return out;
  }
  // The data as the recording shows it (the position vector prints as {};
  // the position itself is read from the alert conditions' report).
  static std::string Data(const char* distance, bool valid, int type) {
    return std::string("SetScoopData({pos: {}, distance: ") + distance + ", validSpeed: " + (valid ? "true" : "false") +
           ", type: " + std::to_string(type) + "})";
  }
  // Looks at the latest report, so it belongs directly after the step it checks. The assertion
  // keeps back() off an empty vector.
  void ExpectPlace(float x, float y) {
    ASSERT_FALSE(alerts_.geometry.empty());
    EXPECT_FLOAT_EQ(alerts_.geometry.back()[0], x);
    EXPECT_FLOAT_EQ(alerts_.geometry.back()[1], y);
  }
  // The seconds are given as printed: "2" for a passing message, "0" for one that lasts until it
  // is replaced or hidden.
  static std::string Show(const char* text, bool warning, const char* seconds) {
    return std::string("ShowCargoScoopMessage(\"") + text + "\", " + (warning ? "true" : "false") + ", " + seconds +
           ")";
  }

  // The names are the ones the prototypes ask for in SetUp; as members these are constructed
  // before it runs.
  ComponentType<Canister> canisterType_{"HudTestScoopCanister", 4};
  ComponentType<Bare> bareType_{"HudTestScoopBare", 4};
  ComponentType<Fragment> fragmentType_{"HudTestScoopFragment", 4};
  ComponentType<ScoopModule> moduleType_{"HudTestScoopModule", 4};
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::unique_ptr<ObjectPrototype> canisterPrototype_;
  std::unique_ptr<ObjectPrototype> barePrototype_;
  std::unique_ptr<ObjectPrototype> fragmentPrototype_;
  std::unique_ptr<ObjectPrototype> modulePrototype_;
  GameObjectHandle canister_;
  GameObjectHandle bare_;
  Scoop scoop_;
  Targeting targeting_;
  hud_test::CargoHoldFake hold_;
  Refinery refinery_;
  Power power_;
  Registry registry_;
  Alerts alerts_;
  std::unique_ptr<CargoScoopDisplay> display_;
};

// Angles are divided by the cone's half angle and the distance by its limit. A distance of 25 of
// 100 gives 0.25, 30 degrees of 30 gives x = 1, and 7.5 degrees of 15 gives y = -0.5 because y
// points down.
TEST_F(ScoopDisplayTest, TheCanisterIsPlacedInTheConeWithItsEdgeAtOne) {
  targeting_.target = canister_;
  // The horizontal limit of 30 degrees in radians, about 0.5236. The limits are in degrees and the
  // geometry in radians, so the display has to convert before it divides.
  const float edge = 30.0f * 0.017453292f;
  struct Case {
    const char* what;
    CargoScoopGeometry geometry;
    CargoScoopLimits limits;
    float x, y;
    std::string data;
  };
  // Two edges are easy to lose here. A speed of 20 at a limit of 20 is already too fast, so the
  // comparison is strict. A limit of 0 must give 0 and not a division by zero.
  const Case cases[] = {
      {"on the axis, close and slow",
       {25.0f, 0.0f, 0.0f, false, 5.0f},
       {100.0f, 20.0f, 30.0f, 15.0f},
       0.0f,
       0.0f,
       Data("0.25", true, 0)},
      {"at the horizontal edge, too fast",
       {50.0f, edge, 0.0f, false, 20.0f},
       {100.0f, 20.0f, 30.0f, 15.0f},
       1.0f,
       0.0f,
       Data("0.5", false, 0)},
      {"above the axis: y is negated",
       {50.0f, 0.0f, 7.5f * 0.017453292f, false, 0.0f},
       {100.0f, 20.0f, 30.0f, 15.0f},
       0.0f,
       -0.5f,
       Data("0.5", true, 0)},
      {"limits of 0 give 0",
       {50.0f, 0.2f, 0.2f, false, 0.0f},
       {0.0f, 20.0f, 0.0f, 0.0f},
       0.0f,
       0.0f,
       Data("0", true, 0)},
      {"out of view",
       {50.0f, 0.2f, 0.2f, true, 0.0f},
       {100.0f, 20.0f, 30.0f, 15.0f},
       -10.0f,
       -10.0f,
       Data("0", true, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scoop_.geometry = c.geometry;
    scoop_.limits = c.limits;
    EXPECT_EQ(Step(1), (std::vector<std::string>{c.data}));
    // The movie call does not print the position, so x and y are checked through the alert report
    // of the same step.
    ExpectPlace(c.x, c.y);
    // The alert conditions get the distance undivided, even out of view, where the movie is sent 0
    // and the place is -10, -10.
    EXPECT_EQ(alerts_.geometry.back()[2], c.geometry.distance) << "the raw distance";
  }

  targeting_.target = Live(*fragmentPrototype_);
  scoop_.geometry = {50.0f, 0.0f, 0.0f, false, 5.0f};
  EXPECT_EQ(Step(1), (std::vector<std::string>{Data("0.5", true, 0)})) << "a fragment is collectable too";

  // Speed 30 is above the limit and the angles are not 0, yet the data says valid and the place is
  // the centre: for an object that cannot be collected the geometry is not used.
  targeting_.target = bare_;
  scoop_.geometry = {50.0f, 0.2f, 0.2f, false, 30.0f};
  EXPECT_EQ(Step(1), (std::vector<std::string>{Data("0", true, 0)})) << "not collectable";
  ExpectPlace(0.0f, 0.0f);
  // The movie data is the same as for the bare object. Only the place tells them apart: -10, -10
  // without a target, 0, 0 with one.
  targeting_.target = GameObjectHandle();
  EXPECT_EQ(Step(1), (std::vector<std::string>{Data("0", true, 0)})) << "no target";
  ExpectPlace(-10.0f, -10.0f);
  // Going idle clears the display once; the second idle step must send nothing.
  scoop_.busy = false;
  EXPECT_EQ(Step(1), (std::vector<std::string>{"ClearScoopData()"}));
  EXPECT_TRUE(Step(0).empty()) << "cleared once";
  EXPECT_FALSE(display_->Shown());
}

// The scoop the display reads is the hold's scoop object's, taken at
// binding; the ship's own only when the hold names none.
TEST_F(ScoopDisplayTest, TheScoopIsTheHoldsScoopObjectsWhileItLives) {
  targeting_.target = canister_;
  Scoop module;
  // A distance of 25 prints as 0.25, while the ship's scoop is kept at 0 below, so the data shows
  // which of the two was read.
  module.geometry = {25.0f, 0.0f, 0.0f, false, 5.0f};
  ScoopModule::scoop = &module;
  scoop_.busy = false;
  const GameObjectHandle hatch = Live(*modulePrototype_);
  struct Case {
    const char* what;
    GameObjectHandle named;
    bool moduleBusy, shipBusy;
    std::vector<std::string> calls;
  };
  // In the second case no clear call is expected although the first one showed data: binding again
  // makes the display forget what was shown.
  const Case cases[] = {
      {"the hold's scoop object", hatch, true, false, {Data("0.25", true, 0)}},
      {"not the ship's while the hold names one", hatch, false, true, {}},
      {"the ship's when the hold names none", GameObjectHandle(), false, true, {Data("0", true, 0)}},
      {"an object without a scoop: the ship's", bare_, false, true, {Data("0", true, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hold_.hatch = c.named;
    // The scoop is chosen here, so a changed hatch handle counts only after a new Bind.
    display_->Bind(GetHudPanelProxies(*this).gauge);
    module.busy = c.moduleBusy;
    scoop_.busy = c.shipBusy;
    scoop_.geometry = {0.0f, 0.0f, 0.0f, false, 0.0f};
    EXPECT_EQ(Step(c.calls.size()), c.calls);
  }
  // Back to the module, with data shown, so that the loss of the object has something to clear.
  hold_.hatch = hatch;
  display_->Bind(GetHudPanelProxies(*this).gauge);
  module.busy = true;
  ASSERT_EQ(Step(1).size(), 1u);
  GameObject::FromHandle(hatch)->Kill(0);
  // Kill also takes effect during the passes, so the loop waits until the handle is no longer
  // live.
  for (int i = 0; i < 20 && hatch.IsLive(); ++i) system_->RunPass(0.016f);
  // Both fakes still say busy at this point, the ship's from the last case. A display that fell
  // back to the ship's scoop would send data instead of the clear call.
  EXPECT_EQ(Step(1), (std::vector<std::string>{"ClearScoopData()"})) << "a scoop object gone scoops nothing";
  // Points at a local of this test, so it is dropped before that goes away.
  ScoopModule::scoop = nullptr;
}

// The column after is the code the display keeps once the step is done. Passing messages leave 0;
// lasting ones leave their code, and the same code again sends nothing.
TEST_F(ScoopDisplayTest, MessagesFollowThePickupAndTheRefineryAndLastingOnesGoOnce) {
  targeting_.target = canister_;
  struct Case {
    const char* what;
    int32_t kind, result;
    bool full, hasRefinery, on, busy, hopper;
    std::vector<std::string> messages;
    int32_t after;
  };
  // Each case starts from the code the one before it left. From 3 to 4 and from 7 to 8 the new
  // message replaces the old without a hide call; the last case goes from 8 to 0 and therefore has
  // to hide it.
  const Case cases[] = {
      {"nothing to say", 0, 0, false, false, true, false, false, {}, 0},
      {"a canister collected",
       1,
       2,
       false,
       false,
       true,
       false,
       false,
       {Show("$GAUGE_PANEL_acquired_cargo;", false, "2")},
       0},
      {"a canister destroyed",
       1,
       3,
       false,
       false,
       true,
       false,
       false,
       {Show("$GAUGE_PANEL_canister_destroyed;", true, "2")},
       0},
      {"the bay is full", 1, 0, true, false, true, false, false, {Show("$GAUGE_PANEL_cargo_bay_full;", true, "0")}, 3},
      {"still full: once", 1, 0, true, false, true, false, false, {}, 3},
      {"a fragment without a refinery",
       2,
       0,
       false,
       false,
       true,
       false,
       false,
       {Show("$GAUGE_PANEL_no_refinery;", true, "0")},
       4},
      {"the refinery is off",
       2,
       0,
       false,
       true,
       false,
       false,
       false,
       {Show("$GAUGE_PANEL_refinery_not_on;", true, "0")},
       5},
      {"processing", 2, 0, false, true, true, true, false, {Show("$GAUGE_PANEL_refinery_processing;", true, "0")}, 7},
      {"still processing: once", 2, 0, false, true, true, true, false, {}, 7},
      {"unprocessed", 2, 0, false, true, true, true, true, {Show("$GAUGE_PANEL_refinery_unprocessed;", true, "0")}, 8},
      {"idle refinery hides the message", 2, 0, false, true, true, false, false, {"HideCargoScoopMessage()"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scoop_.kind = c.kind;
    scoop_.result = c.result;
    hold_.full = c.full;
    registry_.refinery = c.hasRefinery ? &refinery_ : nullptr;
    // Set and cleared with the refinery, so that a ship without a refinery has no power state
    // either.
    registry_.power = c.hasRefinery ? &power_ : nullptr;
    power_.on = c.on;
    refinery_.busy = c.busy;
    refinery_.hopper = c.hopper;
    std::vector<std::string> messages;
    // One call more than the messages, because the scoop is busy in each case and every step sends
    // its position data too.
    for (const std::string& call : Step(c.messages.size() + 1)) {
      // rfind from position 0 matches at the start only, which makes it a test for the prefix.
      if (call.rfind("SetScoopData", 0) != 0) messages.push_back(call);
    }
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(display_->Message(), c.after);
  }
  // Counted over the whole table: the collected canister reports once, the destroyed one does not.
  EXPECT_EQ(alerts_.acquired, 1);
}

// No target is set, so the refinery's state picks the message and the pickup result 2 lies unused
// until the target latch brings it in.
TEST_F(ScoopDisplayTest, WithoutALiveTargetTheRefineryOrTheLatchesDecide) {
  registry_.refinery = &refinery_;
  registry_.power = &power_;
  scoop_.kind = 1;
  scoop_.result = 2;
  // The one call is the position data, which is sent without a target as well.
  EXPECT_EQ(Step(1).size(), 1u) << "no target, idle refinery: no message";
  refinery_.busy = true;
  const std::vector<std::string> processing = Step(2);
  ASSERT_EQ(processing.size(), 2u);
  // The message goes out before the position data. Here it is no warning, unlike the same text for
  // a fragment being scooped.
  EXPECT_EQ(processing[0], Show("$GAUGE_PANEL_refinery_processing;", false, "0"));
  refinery_.busy = false;
  // The refinery itself is idle again, so from here on the latch alone keeps the processing
  // message.
  display_->SetRefineryEventLatch(true);
  EXPECT_EQ(Step(1).size(), 1u) << "the same message";
  EXPECT_EQ(display_->Message(), 10) << "the refinery event counts as busy";
  // Makes the next step act as if there were a target, so the waiting result 2 now gives the
  // collected message.
  display_->SetScoopTargetLatch();
  const std::vector<std::string> collected = Step(2);
  ASSERT_EQ(collected.size(), 2u);
  EXPECT_EQ(collected[0], Show("$GAUGE_PANEL_acquired_cargo;", false, "2")) << "the latch takes the target path";
  // The collected message left no lasting code behind, so there is nothing to hide and the data is
  // the only call.
  EXPECT_EQ(Step(1).size(), 1u) << "the latches were cleared: the idle refinery says nothing";
  EXPECT_EQ(display_->Message(), 0);
}

}  // namespace cargo_scoop_display_test
