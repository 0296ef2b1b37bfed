// The supercruise form's motion: the entry burst of 0.1 AU, the forces and
// torques integrated in world and ship axes, the velocity override, the
// stops at bodies (safe, emergency, a planet's exit location), the turn of
// the rotation rows, and the bad values that must not move the ship.
#include "game/ship/flight/ship_cruise_physics_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/system_body.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "game/items/ship_item_record.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace cruise_physics_test {

constexpr float kAu = 149598000000.0f;

// A ship item whose ship record (definition word 11) holds the mass and the
// size, bound through a scope that answers every name with it.
class CruiseShipItem {
 public:
  static constexpr uint32_t kRecordWords = ShipItemRecord::kShipSize / 4 + 1;

  CruiseShipItem(float mass, float size) : scope_(new Scope()) {
    ResourceArena* arena = ResourceArena::Get();
    root_ = static_cast<uint32_t*>(arena->Allocate(4 * 23));
    record_ = static_cast<uint32_t*>(arena->Allocate(4 * kRecordWords));
    std::memset(root_, 0, 4 * 23);
    std::memset(record_, 0, 4 * kRecordWords);
    std::memcpy(reinterpret_cast<uint8_t*>(record_) + ShipItemRecord::kMass, &mass, 4);
    std::memcpy(reinterpret_cast<uint8_t*>(record_) + ShipItemRecord::kShipSize, &size, 4);
    root_[ShipItemRecord::kDefinitionWord] = arena->OffsetOf(record_);
    entry_.recordWords[ShipItemRecord::kDefinitionWord] = kRecordWords;
    scope_->entry.dataWord = reinterpret_cast<uintptr_t>(root_);
    entry_.name = "StandInShipLight";
    entry_.key = ItemKeyOfName("StandInShipLight");
    entry_.definition = ResourceRef(oStringA("StandInShipLight:item"), scope_);
  }
  ~CruiseShipItem() {
    entry_.definition = ResourceRef();
    scope_->Release();
    ResourceArena::Get()->Free(record_);
    ResourceArena::Get()->Free(root_);
  }
  CruiseShipItem(const CruiseShipItem&) = delete;
  CruiseShipItem& operator=(const CruiseShipItem&) = delete;
  ItemHandle Handle() const { return ItemHandle::FromEntry(const_cast<ItemEntry*>(&entry_)); }

 private:
  struct Scope : ResourceObject {
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  Scope* scope_;
  uint32_t* root_ = nullptr;
  uint32_t* record_ = nullptr;
  ItemEntry entry_;
};

// A body of a kind outside any system.
class Body final : public SystemBody {
 public:
  explicit Body(uint32_t kind) : SystemBody(kind, 0, nullptr, nullptr, nullptr) {}
};

// The pilot's character, arriving from a jump or not.
class Pilot final : public ComponentBase, public IPlayerCharacter {
 public:
  static constexpr const char* kClassName = "CruiseTestPilot";
  Pilot(GameObject* owner, const void* data) : ComponentBase(owner, data), arriving_(*static_cast<const bool*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  bool GetHyperspaceArrivalFlag() const override { return arriving_; }

 private:
  bool arriving_;
};

// The ship around the component: its item, its place and the location's
// writer, the supercruise state (its speed, one sweep answer and the drop
// conditions), the cockpit's messages, the drive and the control block.
class CruiseHull final : public ComponentBase,
                         public ISpaceShip,
                         public ILocation,
                         public ILocationControl,
                         public ISupercruise,
                         public ICockpitMessages,
                         public IFrameShiftDrive,
                         public IShipControl {
 public:
  static constexpr const char* kClassName = "CruiseTestHull";
  static const CruiseShipItem* gItem;
  CruiseHull(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ILocationControl>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<ICockpitMessages>(registry, this, clearing);
    RegisterInterface<IFrameShiftDrive>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
  }
  ItemHandle GetShipItem() const override { return gItem != nullptr ? gItem->Handle() : ItemHandle(); }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  void GetAngularVelocity(oVector4* out) const override { *out = angular; }
  void MakeFORAnchor() override {}
  void SetLocationFrom(const GameObjectHandle&, const BodyFrameLocation&) override {}
  void SetTransformInScene(const GameObjectHandle&, const oMatrix44&) override {}
  void SetMotion(const oVector4& v, const oVector4&, const oMatrix44& t, float, bool) override {
    motions.push_back({v, t});
  }
  void SetPendingTransform(const oVector4&, const oVector4&, const oMatrix44&) override {}
  void SetTransformAndSmooth(const oMatrix44&, float, bool) override {}
  void SetVelocity(const oVector4&) override {}
  void SetAngularVelocity(const oVector4&) override {}
  void SetRenderTransform(const oMatrix44&) override {}
  void SetLocation(const BodyFrameLocation&) override {}
  void SetCallerFlag(bool) override {}
  bool GetCallerFlag() const override { return false; }
  bool IsSupercruising() const override { return true; }
  float GetTopSpeed() const override { return cruiseSpeed; }
  bool SweepMove(const oVector4& from, const oVector4& to, float radius, const SystemBody** body, oVector4* stop,
                 BodyFrameLocation* onBody) const override {
    sweeps.push_back({from, to, radius});
    if (hitBody == nullptr && !hitUnknown) return false;
    *body = hitBody;
    *stop = stopPoint;
    if (onBody != nullptr) *onBody = stopOnBody;
    return true;
  }
  void RequestExitAt(const BodyFrameLocation& location) override { exits.push_back(location); }
  void RequestDrop() override { requests.push_back("drop"); }
  void RequestEmergencyDrop() override { requests.push_back("emergency drop"); }
  const DropConditions* GetDropConditions() const override { return &conditions; }
  void ShowMessage(int32_t kind, const oStringA& text) override { messages.push_back({kind, text.Text()}); }
  void SetSetupFlag(uint32_t) override {}
  bool IsDeparting() const override { return departing; }
  bool IsFlownByLocalPlayer() const override { return true; }

  struct Sweep {
    oVector4 from, to;
    float radius;
  };
  oMatrix44 transform = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();
  oVector4 angular = oVector4::Zero();
  float cruiseSpeed = 0.0f;
  const SystemBody* hitBody = nullptr;
  bool hitUnknown = false;
  oVector4 stopPoint = oVector4::Zero();
  BodyFrameLocation stopOnBody;
  DropConditions conditions;
  bool departing = false;
  mutable std::vector<Sweep> sweeps;
  std::vector<std::pair<oVector4, oMatrix44>> motions;
  std::vector<BodyFrameLocation> exits;
  std::vector<std::string> requests;
  std::vector<std::pair<int32_t, std::string>> messages;
};
const CruiseShipItem* CruiseHull::gItem = nullptr;

class CruisePhysics : public ship_test::ShipWorld {
 protected:
  void TearDown() override {
    ShipWorld::TearDown();
    CruiseHull::gItem = nullptr;
  }
  void BeforeArenaStops() override { item_.reset(); }
  // A live ship of the mass (its size 50 m); with a pilot, one arriving
  // from a jump or not.
  GameObjectHandle MakeShip(float mass, int pilot = -1) {
    item_ = std::make_unique<CruiseShipItem>(mass, 50.0f);
    CruiseHull::gItem = item_.get();
    ObjectPrototype& prototype = NewPrototype("StandInShipCruise");
    EXPECT_TRUE(prototype.AddComponent(oStringA(CruiseHull::kClassName)));
    EXPECT_TRUE(prototype.AddComponentByKey(ShipCruisePhysicsComponent::kClassKey, kSettings, sizeof kSettings));
    GameObjectHandle pilotObject;
    if (pilot >= 0) {
      arriving_ = pilot == 1;
      ObjectPrototype& pilotPrototype = NewPrototype("Pilot");
      EXPECT_TRUE(pilotPrototype.AddComponent(oStringA(Pilot::kClassName), &arriving_, sizeof arriving_));
      pilotObject = MakeLive(pilotPrototype);
    }
    GameObjectHandle ship = Create(prototype);
    objects_.push_back(ship);
    hull_ = ComponentOf<CruiseHull>(ship);
    hull_->pilot = pilotObject;
    GameObject::FromHandle(ship)->GoLive();
    PassUntil([&] { return ship.IsLive(); });
    EXPECT_TRUE(ship.IsLive());
    cruise_ = ComponentOf<ShipCruisePhysicsComponent>(ship);
    cruise_->SetTransform(oMatrix44::Identity());
    return ship;
  }
  static constexpr uint8_t kSettings[16] = {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};

  std::unique_ptr<CruiseShipItem> item_;
  ComponentType<CruiseHull> hullType_{CruiseHull::kClassName, 4};
  ComponentType<Pilot> pilotType_{Pilot::kClassName, 4};
  bool arriving_ = false;
  CruiseHull* hull_ = nullptr;
  ShipCruisePhysicsComponent* cruise_ = nullptr;
};

oMatrix44 Transform(const ShipCruisePhysicsComponent& cruise) {
  oMatrix44 t;
  cruise.GetTransform(&t);
  return t;
}

oVector4 Velocity(const ShipCruisePhysicsComponent& cruise) {
  oVector4 v;
  cruise.GetLinearVelocity(&v);
  return v;
}

TEST_F(CruisePhysics, TheBurstStartsOnlyForAPilotArrivingFromAJump) {
  struct Case {
    const char* name;
    int pilot;
    bool burst;
  };
  const Case cases[] = {{"arriving from a jump", 1, true}, {"not arriving", 0, false}, {"no pilot", -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeShip(10.0f, c.pilot);
    EXPECT_EQ(cruise_->EntryBurstActive(), c.burst);
    EXPECT_EQ(cruise_->Settings().beginFrameKey, 3);
    EXPECT_EQ(cruise_->Settings().endFrameKey, 4);
  }
}

TEST_F(CruisePhysics, TheBurstCoversATenthOfAnAuAndThenMovesOnAtTheCruiseSpeed) {
  struct Case {
    const char* name;
    float cruiseSpeed;
    int burstPasses;      // passes of 0.1 s while the burst lasts, its last one included
    float burstDistance;  // metres along the forward axis
  };
  const Case cases[] = {
      // The speed step stays below the burst step: 1.5 s of burst, then
      // the first pass past it ends the burst at the speed.
      {"slow", 1000.0f, 16, 0.1f * kAu + 100.0f},
      // The speed step beats the first burst step: over at once.
      {"fast", 1.0e11f, 1, 1.0e10f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeShip(10.0f, 1);
    hull_->cruiseSpeed = c.cruiseSpeed;
    // Forward along x.
    oMatrix44 t = oMatrix44::Identity();
    t.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
    t.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
    cruise_->SetTransform(t);
    cruise_->SetAngularVelocity(oVector4(0.0f, 0.5f, 0.0f, 0.0f));
    int passes = 0;
    while (cruise_->EntryBurstActive() && passes < 100) {
      cruise_->Advance(0.1f);
      ++passes;
    }
    EXPECT_EQ(passes, c.burstPasses);
    const oMatrix44 after = Transform(*cruise_);
    EXPECT_NEAR(after.translation.x(), c.burstDistance, c.burstDistance * 1.0e-5f);
    EXPECT_EQ(after.translation.y(), 0.0f);
    EXPECT_EQ(after.translation.z(), 0.0f);
    EXPECT_FLOAT_EQ(Velocity(*cruise_).x(), c.cruiseSpeed);
    oVector4 w;
    cruise_->GetAngularVelocity(&w);
    EXPECT_EQ(Length3f(w), 0.0f);
  }
}

TEST_F(CruisePhysics, APassWithoutAStepMovesNothing) {
  for (int pilot : {1, 0}) {
    SCOPED_TRACE(pilot);
    MakeShip(10.0f, pilot);
    hull_->cruiseSpeed = 1000.0f;
    cruise_->SetLinearVelocity(oVector4(0.0f, 0.0f, 50.0f, 0.0f));
    cruise_->AddFrameForceWorld(oVector4(1.0f, 0.0f, 0.0f, 0.0f));
    cruise_->Advance(0.0f);
    cruise_->Advance(-1.0f);
    const oMatrix44 after = Transform(*cruise_);
    EXPECT_EQ(after.translation.x(), 0.0f);
    EXPECT_EQ(after.translation.z(), 0.0f);
    EXPECT_EQ(Velocity(*cruise_).z(), 50.0f);
    EXPECT_EQ(cruise_->EntryBurstTime(), 0.0f);
  }
}

TEST_F(CruisePhysics, ForcesAndTorquesActInTheirAxes) {
  MakeShip(2.0f);  // inverse mass 0.5
  EXPECT_EQ(cruise_->InverseMass(), 0.5f);
  // The ship's right is world z, its forward world x.
  oMatrix44 t = oMatrix44::Identity();
  t.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  t.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  cruise_->SetTransform(t);
  cruise_->AddFrameForceWorld(oVector4(0.0f, 4.0f, 0.0f, 0.0f));  // a = (0, 2, 0)
  cruise_->AddFrameForceLocal(oVector4(0.0f, 0.0f, 6.0f, 0.0f));  // forward: a = (3, 0, 0)
  cruise_->AddStepForceLocal(oVector4(2.0f, 0.0f, 0.0f, 0.0f));   // right: a = (0, 0, -1), this step only
  cruise_->AddStepTorqueLocal(oVector4(0.0f, 0.0f, 0.0f, 0.0f));
  cruise_->Advance(1.0f);
  oVector4 v = Velocity(*cruise_);
  EXPECT_FLOAT_EQ(v.x(), 3.0f);
  EXPECT_FLOAT_EQ(v.y(), 2.0f);
  EXPECT_FLOAT_EQ(v.z(), -1.0f);
  const oVector4 a = cruise_->GetLinearAcceleration();
  EXPECT_FLOAT_EQ(a.x(), 3.0f);
  EXPECT_FLOAT_EQ(a.y(), 2.0f);
  EXPECT_FLOAT_EQ(a.z(), -1.0f);
  EXPECT_FLOAT_EQ(Transform(*cruise_).translation.x(), 3.0f);
  cruise_->Advance(1.0f);  // the step force is gone
  v = Velocity(*cruise_);
  EXPECT_FLOAT_EQ(v.x(), 6.0f);
  EXPECT_FLOAT_EQ(v.y(), 4.0f);
  EXPECT_FLOAT_EQ(v.z(), -1.0f);
  // A frame torque in world axes turns the ship; the next frame starts clean.
  cruise_->BeginFrame(0.016f);
  cruise_->AddFrameTorqueWorld(oVector4(0.0f, 0.25f, 0.0f, 0.0f));
  cruise_->Advance(1.0f);
  oVector4 w;
  cruise_->GetAngularVelocity(&w);
  EXPECT_FLOAT_EQ(w.y(), 0.25f);
  EXPECT_FLOAT_EQ(Velocity(*cruise_).x(), 6.0f);
}

TEST_F(CruisePhysics, AMassThatIsNotPositiveMovesNothingByForce) {
  for (float mass : {0.0f, -3.0f}) {
    SCOPED_TRACE(mass);
    MakeShip(mass);
    EXPECT_EQ(cruise_->InverseMass(), 0.0f);
    cruise_->AddFrameForceWorld(oVector4(100.0f, 0.0f, 0.0f, 0.0f));
    cruise_->Advance(0.5f);
    const oVector4 v = Velocity(*cruise_);
    EXPECT_EQ(v.x(), 0.0f);
    EXPECT_TRUE(std::isfinite(Transform(*cruise_).translation.x()));
  }
  EXPECT_TRUE(ShipCruisePhysicsComponent::gBadMassReported.load());
}

TEST_F(CruisePhysics, AFiniteOverrideReplacesTheVelocityAndOnlyItsOwnerReleasesIt) {
  struct Case {
    const char* name;
    oVector4 pull;
    float expectedX;  // the position after one second from rest at 10 m/s along x
  };
  const Case cases[] = {
      {"a pull", oVector4(0.0f, 0.0f, 7.0f, 0.0f), 0.0f},
      {"zero: the ship stands", oVector4(0.0f, 0.0f, 0.0f, 0.0f), 0.0f},
      {"a NaN lane is ignored", oVector4(1.0f, NAN, 1.0f, 0.0f), 10.0f},
      {"an infinite lane is ignored", oVector4(INFINITY, 0.0f, 0.0f, 0.0f), 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GameObjectHandle ship = MakeShip(10.0f);
    IInterdictionForce* force = ship.GetInterface<IInterdictionForce>();
    ASSERT_NE(force, nullptr);
    cruise_->SetLinearVelocity(oVector4(10.0f, 0.0f, 0.0f, 0.0f));
    force->Pull(c.pull, ship);
    cruise_->Advance(1.0f);
    EXPECT_FLOAT_EQ(Transform(*cruise_).translation.x(), c.expectedX);
    if (c.expectedX == 0.0f) {
      EXPECT_FLOAT_EQ(Velocity(*cruise_).z(), c.pull.z());
    }
  }
  const GameObjectHandle ship = MakeShip(10.0f);
  const GameObjectHandle other = MakeShip(10.0f);
  IInterdictionForce* force = ship.GetInterface<IInterdictionForce>();
  force->Pull(oVector4(0.0f, 0.0f, 7.0f, 0.0f), other);
  force->StopPulling(ship);  // not the owner: kept
  auto* pulled = ComponentOf<ShipCruisePhysicsComponent>(ship);
  EXPECT_TRUE(pulled->OverrideOwner() == other);
  EXPECT_EQ(pulled->OverrideVelocity().z(), 7.0f);
  force->StopPulling(other);
  EXPECT_FALSE(pulled->OverrideOwner().IsSet());
  EXPECT_TRUE(std::isnan(pulled->OverrideVelocity().x()));
  // An owner that is gone drops the override at the end of the frame.
  force->Pull(oVector4(0.0f, 0.0f, 7.0f, 0.0f), other);
  pulled->EndFrame(0.016f);
  EXPECT_TRUE(pulled->OverrideOwner() == other);
  other.KillObject(0);
  PassUntil([&] { return !other.IsLive(); });
  pulled->EndFrame(0.016f);
  EXPECT_FALSE(pulled->OverrideOwner().IsSet());
  EXPECT_TRUE(std::isnan(pulled->OverrideVelocity().z()));
}

TEST_F(CruisePhysics, ASweepThatMeetsABodyStopsTheShipForGood) {
  Body planet(kBodyPlanet);
  Body star(kBodyStar);
  struct Case {
    const char* name;
    const SystemBody* body;
    bool slowEnough;
    int kind;
    const char* text;
    const char* request;
    bool exit;
  };
  const Case cases[] = {
      {"a planet, slow enough", &planet, true, 1, "$CruiseSafeStop;", "drop", true},
      {"a star", &star, true, 1, "$CruiseSafeStop;", "drop", false},
      {"a planet, too fast", &planet, false, 2, "$CruiseEmergencyStop;", "emergency drop", true},
      {"a body not known", nullptr, true, 1, "$CruiseSafeStop;", "drop", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeShip(10.0f);
    hull_->hitBody = c.body;
    hull_->hitUnknown = c.body == nullptr;
    hull_->stopPoint = oVector4(0.0f, 0.0f, 40.0f, 1.0f);
    hull_->stopOnBody.bodyAddress = 0x77;
    hull_->stopOnBody.position[0] = 1.0;
    hull_->stopOnBody.position[1] = 2.0;
    hull_->stopOnBody.position[2] = 3.0;
    hull_->conditions.slowEnough = c.slowEnough;
    cruise_->SetLinearVelocity(oVector4(0.0f, 0.0f, 100.0f, 0.0f));
    cruise_->Advance(1.0f);
    ASSERT_EQ(hull_->sweeps.size(), 1u);
    EXPECT_FLOAT_EQ(hull_->sweeps[0].to.z(), 100.0f);
    EXPECT_EQ(hull_->sweeps[0].radius, 50.0f);
    EXPECT_TRUE(cruise_->Stopped());
    EXPECT_FLOAT_EQ(Transform(*cruise_).translation.z(), 40.0f);
    EXPECT_EQ(Length3f(Velocity(*cruise_)), 0.0f);
    ASSERT_EQ(hull_->messages.size(), 1u);
    EXPECT_EQ(hull_->messages[0].first, c.kind);
    EXPECT_EQ(hull_->messages[0].second, c.text);
    EXPECT_EQ(hull_->requests, std::vector<std::string>{c.request});
    ASSERT_EQ(hull_->exits.size(), c.exit ? 1u : 0u);
    if (c.exit) {
      EXPECT_EQ(hull_->exits[0].bodyAddress, 0x77u);
      EXPECT_EQ(hull_->exits[0].position[2], 3.0);
      EXPECT_EQ(hull_->exits[0].orientation[0][0], 1.0);
    }
    // Stopped: forces do nothing and no sweep is made again.
    cruise_->AddFrameForceWorld(oVector4(0.0f, 0.0f, 1000.0f, 0.0f));
    cruise_->Advance(1.0f);
    EXPECT_EQ(hull_->sweeps.size(), 1u);
    EXPECT_FLOAT_EQ(Transform(*cruise_).translation.z(), 40.0f);
    EXPECT_EQ(hull_->requests.size(), 1u);
  }
}

TEST_F(CruisePhysics, NoSweepWhileTheDriveDeparts) {
  Body planet(kBodyPlanet);
  MakeShip(10.0f);
  hull_->hitBody = &planet;
  hull_->departing = true;
  cruise_->SetLinearVelocity(oVector4(0.0f, 0.0f, 100.0f, 0.0f));
  cruise_->Advance(1.0f);
  EXPECT_TRUE(hull_->sweeps.empty());
  EXPECT_FALSE(cruise_->Stopped());
  EXPECT_FLOAT_EQ(Transform(*cruise_).translation.z(), 100.0f);
}

TEST_F(CruisePhysics, TheRotationRowsTurnByTheAngularVelocityInWorldAxes) {
  MakeShip(10.0f);
  // A turned frame stays as it is without angular velocity.
  oMatrix44 t = oMatrix44::Identity();
  const float c = std::cos(0.3f), s = std::sin(0.3f);
  t.rows[0] = oVector4(c, s, 0.0f, 0.0f);
  t.rows[1] = oVector4(-s, c, 0.0f, 0.0f);
  cruise_->SetTransform(t);
  cruise_->IntegrateRotation(1.0f);
  oMatrix44 r = Transform(*cruise_);
  EXPECT_NEAR(r.rows[0].x(), c, 1.0e-6f);
  EXPECT_NEAR(r.rows[0].y(), s, 1.0e-6f);
  EXPECT_NEAR(r.rows[1].x(), -s, 1.0e-6f);
  // A quarter turn about world y takes forward (z) onto x.
  cruise_->SetTransform(oMatrix44::Identity());
  cruise_->SetAngularVelocity(oVector4(0.0f, 1.5707964f, 0.0f, 0.0f));
  cruise_->IntegrateRotation(1.0f);
  r = Transform(*cruise_);
  EXPECT_NEAR(r.rows[2].x(), 1.0f, 1.0e-6f);
  EXPECT_NEAR(r.rows[2].z(), 0.0f, 1.0e-6f);
  EXPECT_NEAR(r.rows[0].z(), -1.0f, 1.0e-6f);
  EXPECT_NEAR(r.rows[1].y(), 1.0f, 1.0e-6f);
  // Below 0.001 rad/s the series of sin(h)/n gives the same turn.
  cruise_->SetTransform(oMatrix44::Identity());
  cruise_->SetAngularVelocity(oVector4(0.0f, 0.0f, 0.0005f, 0.0f));
  cruise_->IntegrateRotation(2.0f);
  r = Transform(*cruise_);
  EXPECT_NEAR(r.rows[0].x(), std::cos(0.001f), 1.0e-7f);
  EXPECT_NEAR(r.rows[0].y(), std::sin(0.001f), 1.0e-7f);
}

TEST_F(CruisePhysics, APositionThatWouldNotBeFiniteIsNeverHandedToTheLocation) {
  MakeShip(10.0f);
  PhysicsStepArgument step{0.1f, nullptr};
  // Not yet placed: the transform is NaN until the location reports.
  cruise_->SetTransform(oMatrix44::Identity());
  cruise_->SetTransform([] {
    oMatrix44 t = oMatrix44::Identity();
    t.translation = oVector4(NAN, NAN, NAN, NAN);
    return t;
  }());
  cruise_->HandMotionToLocation(step);
  EXPECT_TRUE(hull_->motions.empty());
  // The end of the frame takes the location's place; then it is handed on.
  hull_->transform.translation = oVector4(5.0f, 0.0f, 0.0f, 1.0f);
  hull_->velocity = oVector4(3.0e38f, 0.0f, 0.0f, 0.0f);
  cruise_->EndFrame(0.016f);
  cruise_->HandMotionToLocation(step);
  ASSERT_EQ(hull_->motions.size(), 1u);
  EXPECT_EQ(hull_->motions[0].second.translation.x(), 5.0f);
  // A step of 3e38 m/s for 10 s would leave the float range: the ship stays.
  cruise_->Advance(10.0f);
  EXPECT_EQ(Transform(*cruise_).translation.x(), 5.0f);
  EXPECT_TRUE(ShipCruisePhysicsComponent::gBadPositionReported.load());
  cruise_->HandMotionToLocation(step);
  ASSERT_EQ(hull_->motions.size(), 2u);
  EXPECT_EQ(hull_->motions[1].second.translation.x(), 5.0f);
}

// A frame: sub-steps (each hands the motion over), then the step that
// advances it, then the end of the frame, which reads the location back. The
// location must hold the advanced motion by then, or the ship never moves.
TEST_F(CruisePhysics, AFramesAdvanceReachesTheLocationBeforeTheFrameEnds) {
  MakeShip(10.0f);
  const PhysicsStepArgument substep{0.05f, nullptr};
  const PhysicsStepArgument step{0.1f, nullptr};
  for (int frame = 1; frame <= 3; ++frame) {
    cruise_->AddFrameForceLocal(oVector4(0.0f, 0.0f, 100.0f, 0.0f));  // 10 m/s2 ahead
    cruise_->HandMotionToLocation(substep);
    cruise_->HandMotionToLocation(substep);
    cruise_->AdvanceMotion(step);
    ASSERT_FALSE(hull_->motions.empty());
    hull_->transform = hull_->motions.back().second;
    hull_->velocity = hull_->motions.back().first;
    cruise_->EndFrame(0.1f);
    cruise_->BeginFrame(0.1f);
    // v = 10 a frame's 0.1 s x frame; the place moves by each frame's v x 0.1.
    EXPECT_NEAR(hull_->velocity.z(), 1.0f * frame, 1e-5f) << frame;
    EXPECT_NEAR(Transform(*cruise_).translation.z(), 0.1f * frame * (frame + 1) / 2.0f, 1e-5f) << frame;
  }
}

// Before the location first reports the ship there is no place to move
// from: a burst waits for it instead of spending its time, and nothing is
// reported as a bad position.
TEST_F(CruisePhysics, ABurstWaitsUntilTheShipIsPlaced) {
  MakeShip(10.0f);
  ShipCruisePhysicsComponent::gBadPositionReported = false;
  oMatrix44 unplaced = oMatrix44::Identity();
  unplaced.translation = oVector4(NAN, NAN, NAN, NAN);
  cruise_->SetTransform(unplaced);
  cruise_->StartEntryBurst();
  cruise_->Advance(0.1f);
  EXPECT_TRUE(cruise_->EntryBurstActive());
  EXPECT_EQ(cruise_->EntryBurstTime(), 0.0f);
  EXPECT_FALSE(ShipCruisePhysicsComponent::gBadPositionReported.load());
  cruise_->SetTransform(oMatrix44::Identity());
  cruise_->Advance(0.1f);
  EXPECT_FLOAT_EQ(cruise_->EntryBurstTime(), 0.1f);
  EXPECT_GT(Transform(*cruise_).translation.z(), 0.0f);
}

TEST_F(CruisePhysics, TheOverrideVelocityThenItsOwnerAreReplicated) {
  const GameObjectHandle ship = MakeShip(10.0f);
  const std::vector<MessageDispatcher::Variable>& variables = GameObject::FromHandle(ship)->Dispatcher().Variables();
  ASSERT_GE(variables.size(), 2u);
  const size_t first = variables.size() - 2;
  EXPECT_EQ(variables[first].kind, "fVector3");
  EXPECT_EQ(variables[first + 1].kind, "GameObjectHandle");
  EXPECT_EQ(variables[first + 1].address, static_cast<const void*>(&cruise_->OverrideOwner()));
  // Neutral answers where a body would be needed.
  EXPECT_EQ(cruise_->GetActiveBody(), nullptr);
  EXPECT_EQ(Length3f(cruise_->GetBoundingRadius()), 0.0f);
  cruise_->SetSpeedCapHint(oVector4(250.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_EQ(cruise_->GetMotionLimit().x(), 250.0f);
  EXPECT_EQ(cruise_->GetMotionLimit().y(), 0.0f);
  EXPECT_EQ(cruise_->GetMass(), 10.0f);
  cruise_->SetLinearVelocity(oVector4(3.0f, 4.0f, 0.0f, 0.0f));
  oVector4 speed;
  cruise_->GetSpeed(&speed);
  EXPECT_FLOAT_EQ(speed.x(), 5.0f);
}

}  // namespace cruise_physics_test
