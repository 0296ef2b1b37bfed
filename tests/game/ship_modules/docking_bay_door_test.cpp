// The docking bay door: its opening from the two markers (span, centre,
// behind test on the plane, approach factor, capture sphere, fit, corridor),
// the sequence watch (start or clear state, the settled value once the
// machine arrives, the replication urgency), the requested values received
// from the authority, the vessel's release of the door's entry, and the
// push away from the opening's walls.
#include "game/ship_modules/docking_bay_door_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "tests/game/ship_modules/hull_module_fakes.h"
#include "tests/support/arena_data_block.h"

namespace docking_bay_door_test {

// The vessel's impact effects: the door sequences handed over, the
// listener handles given out and the release answers.
class Effects final : public ComponentBase, public IImpactEffects {
 public:
  static constexpr const char* kClassName = "DoorTestEffects";
  Effects(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IImpactEffects>(registry, this, clearing);
  }
  void AddAttachment(const std::shared_ptr<const ImpactEffectAttachment>&) override {}
  bool IsEntryReady(uint32_t) const override { return true; }
  void AddDoorSequence(const oStringA& name, const GameObjectHandle&) override { calls.push_back("add " + S(name)); }
  void DetachListeners(const oStringA& name) override { calls.push_back("detach " + S(name)); }
  bool ReleaseEntry(const oStringA& name) override {
    calls.push_back("release " + S(name));
    return released;
  }
  std::shared_ptr<void> ListenFirst(const oStringA& name) override {
    calls.push_back("first " + S(name));
    return std::make_shared<int>(1);
  }
  std::shared_ptr<void> ListenSecond(const oStringA& name) override {
    calls.push_back("second " + S(name));
    return std::make_shared<int>(2);
  }
  static std::string S(const oStringA& text) { return text.Text(); }

  std::vector<std::string> calls;
  bool released = false;
};

// A ship the door pushes: its rig's bounds and the impulses it is given.
class Ship final : public ComponentBase, public hull_test::RigRecord, public IShipPhysics {
 public:
  static constexpr const char* kClassName = "DoorTestShip";
  Ship(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    hasBounds = true;
    bounds = {oVector4(-2, -2, -2, 0), oVector4(2, 2, 2, 0)};
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IShipPhysics>(registry, this, clearing);
  }
  float GetMass() const override { return 10.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  void ApplyImpulseAtPoint(oVector4 impulse, oVector4 point) override { impulses.push_back({impulse, point}); }
  struct Push {
    oVector4 impulse, point;
  };
  std::vector<Push> impulses;
};

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

class DockingBayDoorTest : public hull_test::HullModuleWorld {
 protected:
  void SetUp() override {
    HullModuleWorld::SetUp();
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hub_);
    block_ = std::make_unique<ArenaDataBlock>();
  }
  // The definitions go after the objects and before the arena.
  void BeforeArenaStops() override { block_.reset(); }
  // A vessel with impact effects and a door on its node "Bay" at the
  // origin; the door's markers span 20 x 10 m around its centre unless
  // `markers` is false; approach distance 100 m, push strength 0.5.
  DockingBayDoorModule& MakeDoor(bool startFlag, bool markers = true, bool withEntry = true) {
    vessel_ = Make({hull_test::Vessel::kClassName, Effects::kClassName}, {});
    VesselOf(vessel_).AddNode("Bay", oMatrix44::Identity());
    EXPECT_TRUE(Live(vessel_));
    auto* words =
        const_cast<uint32_t*>(block_->Words({0, 0, 0, 0, 0, Bits(100.0f), startFlag ? 0x101u : 0x100u, Bits(0.5f)}));
    words[0] = block_->Text("BaySequence");
    words[1] = block_->Text("Closed");
    words[2] = block_->Text("Opened");
    words[3] = block_->Text("MarkA");
    words[4] = block_->Text("MarkB");
    const auto bytes =
        static_cast<uint32_t>(block_->Span().bytes - (reinterpret_cast<const uint8_t*>(words) - block_->Span().start));
    hull_test::ModuleRecord::next = {true, "Bay"};
    prototypes_.push_back(std::make_unique<ObjectPrototype>("DoorTestDoor"));
    for (const char* name :
         {hull_test::ModuleRecord::kClassName, hull_test::Machines::kClassName, ModuleLocation::kClassName}) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(name));
    }
    prototypes_.back()->AddLoadedComponent(
        {DockingBayDoorModule::kClassKey, oStringA(), Ptr32<uint8_t>(reinterpret_cast<uint8_t*>(words)), bytes});
    door_ = Create(*prototypes_.back(), vessel_);
    objects_.push_back(door_);
    hull_test::ModuleRecord& record = ModuleOf(door_);
    if (markers) {
      record.AddNode("MarkA", At(-10, -5, 0));
      record.AddNode("MarkB", At(10, 5, 0));
    }
    if (withEntry) {
      // The entry exists before the door binds; it is at "Closed".
      MachinesOf(door_).entries.push_back({"BaySequence", "", "", "", "Closed", "", false, 0});
    }
    EXPECT_TRUE(Live(door_));
    return Door();
  }
  DockingBayDoorModule& Door() {
    return *static_cast<DockingBayDoorModule*>(door_.GetInterfacePlain<IDockingBayDoor>());
  }
  Effects& EffectsOf() { return *static_cast<Effects*>(vessel_.GetInterfacePlain<IImpactEffects>()); }
  static oVector4 P(float x, float y, float z) { return oVector4(x, y, z, 1.0f); }

  SubscriberHub hub_;
  std::unique_ptr<ArenaDataBlock> block_;
  GameObjectHandle vessel_, door_;
  ComponentType<Effects> effectsType_{Effects::kClassName, 4};
  ComponentType<Ship> shipType_{Ship::kClassName, 4};
  ComponentType<DockingBayDoorModule> doorType_{DockingBayDoorModule::kClassName, 4, 1,
                                                DockingBayDoorModule::kClassKey};
};

TEST_F(DockingBayDoorTest, TheOpeningComesFromTheMarkersAndAPointOnItsPlaneIsNotBehindIt) {
  DockingBayDoorModule& door = MakeDoor(true);
  const oVector4 span = door.OpeningSpan();
  EXPECT_EQ(span.x(), 20.0f);
  EXPECT_EQ(span.Lane(1), 10.0f);
  EXPECT_EQ(door.OpeningCentre().x(), 0.0f);
  EXPECT_EQ(door.DefinitionValue(), 100.0f);
  EXPECT_TRUE(door.StartFlag());
  EXPECT_EQ(door.OuterBox().halfExtents.x(), 1.35f * 10.0f);
  EXPECT_EQ(door.InnerBox().halfExtents.Lane(1), 0.6f * 5.0f);
  EXPECT_EQ(door.InnerBox().halfExtents.Lane(2), 175.0f);

  hull_test::ModuleRecord& rig = ModuleOf(door_);
  rig.hasSphere = true;
  rig.sphere = oVector4(0, 0, -20, 30);
  const struct {
    oVector4 point;
    bool behind;
    float approach;
    bool captured;
  } points[] = {
      {P(0, 0, 0), false, 0.0f, true},     // on the plane
      {P(0, 0, 1), false, 0.0f, true},     // ahead
      {P(0, 0, -50), true, 0.5f, false},   // 30 m from the sphere's centre: on its surface
      {P(0, 0, -49), true, 0.49f, true},   // just inside the sphere
      {P(0, 0, -300), true, 1.0f, false},  // past the approach distance
  };
  for (const auto& p : points) {
    SCOPED_TRACE(p.point.Lane(2));
    EXPECT_EQ(door.IsBehindOpening(p.point), p.behind);
    EXPECT_FLOAT_EQ(door.ApproachFactor(p.point), p.approach);
    EXPECT_EQ(door.IsInCaptureSphere(p.point), p.captured);
    EXPECT_EQ(door.IsInsideAndBehind(p.point), p.behind && p.captured);
  }
  EXPECT_EQ(door.OffsetToCentre(P(1, 2, 3)).Lane(2), -3.0f);
}

TEST_F(DockingBayDoorTest, AShipFitsEitherWayRoundAndTheCorridorRunsFrom200mAheadTo300mBehind) {
  DockingBayDoorModule& door = MakeDoor(true);
  hull_test::RigRecord rig;
  EXPECT_FALSE(door.Fits(&rig));  // no bounds
  rig.hasBounds = true;
  const struct {
    float w, h;
    bool fits;
  } sizes[] = {{18, 9, true}, {9, 18, true}, {20, 10, true}, {12, 12, false}, {21, 1, false}};
  for (const auto& s : sizes) {
    rig.bounds = {oVector4::Zero(), oVector4(s.w, s.h, 50, 0)};
    EXPECT_EQ(door.Fits(&rig), s.fits) << s.w << " x " << s.h;
  }
  auto box = [](float z) {
    oBox b{};
    b.centre = oVector4(0, 0, z, 1);
    b.axes[0] = oVector4(1, 0, 0, 0);
    b.axes[1] = oVector4(0, 1, 0, 0);
    b.axes[2] = oVector4(0, 0, 1, 0);
    b.halfExtents = oVector4(1, 1, 1, 0);
    return b;
  };
  EXPECT_TRUE(door.IsInCorridor(box(-100)));
  EXPECT_TRUE(door.IsInCorridor(box(200)));
  EXPECT_TRUE(door.IsInCorridor(box(-300)));
  EXPECT_FALSE(door.IsInCorridor(box(202)));
  EXPECT_FALSE(door.IsInCorridor(box(-302)));
}

TEST_F(DockingBayDoorTest, WithoutMarkersTheOpeningIsClosedToEverything) {
  DockingBayDoorModule& door = MakeDoor(true, false);
  EXPECT_EQ(door.OpeningSpan().x(), 0.0f);
  EXPECT_FALSE(door.IsBehindOpening(P(0, 0, -10)));
  EXPECT_EQ(door.InnerBox().halfExtents.x(), 0.0f);
}

// Start flag set: the start state at value 1; clear: the clear state at 4.
// The settled value follows the requested one once the machine arrives;
// the urgency rises by 5 a second while it moves, 2 once settled.
TEST_F(DockingBayDoorTest, TheWatchAsksForItsStateAndSettlesOnceTheMachineArrives) {
  for (const bool start : {true, false}) {
    SCOPED_TRACE(start);
    DockingBayDoorModule& door = MakeDoor(start);
    hull_test::Machines::Entry& entry = *MachinesOf(door_).Named("BaySequence");
    EXPECT_EQ(entry.target, start ? "Opened" : "Closed");
    EXPECT_EQ(door.GetSettledState(), start ? 1 : 4);
    EXPECT_EQ(door.IsOpen(), !start);
    EXPECT_EQ(EffectsOf().calls, std::vector<std::string>{"add Bay"});
    ASSERT_TRUE(door.HasAuthority());

    door.Watch().requestedState = 3;
    entry.current = "Moving";
    GameObject* object = GameObject::FromHandle(door_);
    const float before = object->UrgencySum();
    const float dt = 0.5f;
    hub_.Run(&dt);
    EXPECT_FLOAT_EQ(object->UrgencySum() - before, 2.5f);
    EXPECT_EQ(door.GetSettledState(), start ? 1 : 4);  // still moving
    entry.current = entry.target;
    hub_.Run(&dt);
    EXPECT_FLOAT_EQ(object->UrgencySum() - before, 3.5f);
    EXPECT_EQ(door.GetSettledState(), 3);
    EXPECT_TRUE(door.IsOpen());
  }
}

TEST_F(DockingBayDoorTest, AReceivedValueAsksForItsListenerListAndIsSettledAtOnce) {
  DockingBayDoorModule& door = MakeDoor(true);
  EffectsOf().calls.clear();
  const struct {
    uint32_t received;
    const char* lookup;  // null: none
  } values[] = {{2, "second Bay"}, {3, "first Bay"}, {4, "first Bay"}, {1, "second Bay"},
                {5, nullptr},      {0, nullptr},     {0, nullptr}};
  for (const auto& v : values) {
    SCOPED_TRACE(v.received);
    EffectsOf().calls.clear();
    door.Watch().requestedState = v.received;
    door.OnVariablesReceived();
    EXPECT_EQ(door.GetSettledState(), static_cast<int32_t>(v.received));
    EXPECT_EQ(EffectsOf().calls, v.lookup != nullptr ? std::vector<std::string>{v.lookup} : std::vector<std::string>{});
  }
  EXPECT_NE(door.EntryHandle(), nullptr);
}

// Torn down, the door drops its entry's listeners and waits for the
// vessel's release; a door that never handed its sequence over waits for
// nothing.
TEST_F(DockingBayDoorTest, TheDoorGoesOnlyOnceTheVesselHasReleasedItsEntry) {
  DockingBayDoorModule& door = MakeDoor(false);
  EffectsOf().calls.clear();
  ReadinessReporter reporter(true);
  EXPECT_FALSE(door.ReadinessPhase4(reporter));
  EffectsOf().released = true;
  EXPECT_TRUE(door.ReadinessPhase4(reporter));
  EXPECT_EQ(EffectsOf().calls, (std::vector<std::string>{"detach Bay", "release Bay", "detach Bay", "release Bay"}));

  DockingBayDoorModule& unbound = MakeDoor(false, true, false);
  EXPECT_FALSE(unbound.GetMachine().IsBound());
  EXPECT_EQ(EffectsOf().calls, std::vector<std::string>{});
  EXPECT_TRUE(unbound.ReadinessPhase4(reporter));
  EXPECT_TRUE(EffectsOf().calls.empty());
}

// A 4 m ship beside the corridor's axis: corners outside the inner guard
// box across the corridor are pushed back towards it, by at most one metre
// of difference times the strength and the ship's mass; corners inside, or
// outside only along the corridor, are not.
TEST_F(DockingBayDoorTest, AShipAgainstTheWallIsPushedBackAtItsOuterCorners) {
  DockingBayDoorModule& door = MakeDoor(true);
  const GameObjectHandle ship = Make({Ship::kClassName}, {});
  ASSERT_TRUE(Live(ship));
  auto& pushed = *static_cast<Ship*>(ship.GetInterfacePlain<IShipPhysics>());
  const struct {
    const char* what;
    oVector4 at;
    size_t impulses;
  } places[] = {
      {"inside the inner box", P(0, 0, -75), 0},
      {"against the side wall", P(7, 0, -75), 4},
      {"past the inner box's end only", P(0, 0, -75 - 177), 0},
      {"outside the outer box", P(30, 0, -75), 0},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.what);
    pushed.impulses.clear();
    oMatrix44 transform = oMatrix44::Identity();
    transform.translation = place.at;
    door.PushAway(ship, transform);
    ASSERT_EQ(pushed.impulses.size(), place.impulses);
    for (const Ship::Push& push : pushed.impulses) {
      // The corners at x = 9 are 3 m out: pushed by 1 x 0.5 x 10 along -x.
      EXPECT_FLOAT_EQ(push.impulse.x(), -5.0f);
      EXPECT_FLOAT_EQ(push.point.x(), 9.0f);
    }
  }
  const GameObjectHandle bare = Make({hull_test::Vessel::kClassName}, {});
  ASSERT_TRUE(Live(bare));
  door.PushAway(bare, oMatrix44::Identity());  // no physics: nothing to push
}

}  // namespace docking_bay_door_test
