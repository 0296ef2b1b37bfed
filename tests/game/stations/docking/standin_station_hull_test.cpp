// The stand-in station hull in its location's physics world: a box flown
// at a wall stops there, one flown through the way the boxes leave passes,
// wherever the station's rig stands; settings that cannot be read keep the
// station from being ready, with the reason.
#include "game/stations/docking/standin_station_hull.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/physics/body.h"
#include "engine/physics/mass_properties.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/physics/physics_game_module.h"
#include "game/physics/physics_system.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/jobs/job_system.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// The station's rig: its root is where the test puts it.
class HullRig final : public ComponentBase, public IKinematicRig {
 public:
  static constexpr const char* kClassName = "HullTestRig";
  HullRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  oMatrix44 GetWorldTransform() const override { return root; }
  oMatrix44 root = oMatrix44::Identity();
};

// Settings bytes: the count, then the boxes.
std::vector<uint8_t> HullSettings(const std::vector<StandInStationHullBox>& boxes, int32_t countOverride = -1) {
  const uint32_t count =
      countOverride >= 0 ? static_cast<uint32_t>(countOverride) : static_cast<uint32_t>(boxes.size());
  std::vector<uint8_t> bytes(4 + boxes.size() * sizeof(StandInStationHullBox));
  std::memcpy(bytes.data(), &count, 4);
  if (!boxes.empty()) std::memcpy(bytes.data() + 4, boxes.data(), boxes.size() * sizeof(StandInStationHullBox));
  return bytes;
}

// A wall across z at -300 .. -320, 600 m square, with a way through it
// from x -50 to 50 (the full height): three boxes.
std::vector<StandInStationHullBox> WallWithAWay() {
  return {
      {{-175.0f, 0.0f, -310.0f}, {250.0f, 600.0f, 20.0f}},
      {{175.0f, 0.0f, -310.0f}, {250.0f, 600.0f, 20.0f}},
      // A pillar well off the way, so that the compound holds more than one
      // box on each side.
      {{0.0f, 250.0f, -310.0f}, {100.0f, 100.0f, 20.0f}},
  };
}

class StationHullTest : public object_test::ObjectWorld {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(oPhysics::World::Initialise());
  }
  static void TearDownTestSuite() {
    oPhysics::World::Shutdown();
    JobSystem::Release();
  }
  void SetUp() override {
    ObjectWorld::SetUp();
    PhysicsGameModule::StartUp();
    global_.Register(PhysicsSystem::UpdateHubInterfaceId(), &updateHub_);
  }
  void TearDown() override {
    if (physics_ != nullptr) {
      for (oPhysics::RigidBody* body : bodies_) {
        oPhysics::Body* list[] = {body};
        physics_->QueueRemoveBodies(list, 1);
      }
      Frame();
      for (oPhysics::RigidBody* body : bodies_) PhysicsSystem::DeleteBodyOnceRemoved(physics_, body);
    }
    bodies_.clear();
    for (GameObjectHandle& h : objects_) h.KillObject(0);
    PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
    objects_.clear();
    physics_ = nullptr;
    settings_.clear();
    ObjectWorld::TearDown();
    PhysicsGameModule::ShutDown();
  }

  GameObjectHandle MakeLive(ObjectPrototype& prototype, const GameObjectHandle& parent = GameObjectHandle()) {
    GameObjectHandle handle = Create(prototype, parent);
    objects_.push_back(handle);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  GameObjectHandle MakeLocation() {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Location"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(PhysicsSystem::kClassKey));
    GameObjectHandle location = MakeLive(*prototypes_.back());
    physics_ = location.GetInterfacePlain<IPhysicsSystem>();
    return location;
  }
  // A station with the rig and the hull of these settings, under the
  // location (not waited for).
  GameObjectHandle MakeStation(const GameObjectHandle& location, const std::vector<uint8_t>& settings,
                               bool withRig = true) {
    settings_.push_back(settings);
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Station"));
    if (withRig) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(HullRig::kClassName));
    }
    EXPECT_TRUE(prototypes_.back()->AddComponent(StandInStationHull::kClassName, settings_.back().data(),
                                                 static_cast<uint32_t>(settings_.back().size())));
    GameObjectHandle station = Create(*prototypes_.back(), location);
    objects_.push_back(station);
    GameObject::FromHandle(station)->GoLive();
    return station;
  }
  // A ship-sized box (10 m, 20 t) at the point, moving at the velocity.
  oPhysics::RigidBody* Fly(const oVector4& from, const oVector4& velocity) {
    const oVector4 size(10.0f, 10.0f, 10.0f, 0.0f);
    oPhysics::MassProperties mass;
    oPhysics::MassProperties::FromBox(&mass, 20.0f, oMatrix44::Identity(), size);
    oMatrix44 at = oMatrix44::Identity();
    at.translation = SetW(from, 1.0f);
    auto* body = new oPhysics::RigidBody(at, mass);
    auto* box = new oPhysics::BoxShape(size);
    body->SetShape(box, oMatrix44::Identity());
    box->Release();
    body->linearDamping = 0.0f;
    body->angularDamping = 0.0f;
    body->SetSleepAllowed(false);
    body->linearVelocity = ClearW(velocity);
    oPhysics::Body* list[] = {body};
    physics_->QueueAddBodies(list, 1);
    bodies_.push_back(body);
    return body;
  }
  void Frame() {
    const float dt = 1.0f / 60.0f;
    system_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
    updateHub_.Run(&dt);
  }
  HullRig* RigOf(const GameObjectHandle& station) {
    for (ComponentBase* base : GameObject::FromHandle(station)->Components()) {
      if (auto* rig = dynamic_cast<HullRig*>(base)) return rig;
    }
    return nullptr;
  }
  StandInStationHull* HullOf(const GameObjectHandle& station) {
    for (ComponentBase* base : GameObject::FromHandle(station)->Components()) {
      if (auto* hull = dynamic_cast<StandInStationHull*>(base)) return hull;
    }
    return nullptr;
  }

  SubscriberHub updateHub_;
  IPhysicsSystem* physics_ = nullptr;
  std::vector<GameObjectHandle> objects_;
  std::vector<std::vector<uint8_t>> settings_;
  std::vector<oPhysics::RigidBody*> bodies_;
  ComponentType<HullRig> rigType_{HullRig::kClassName, 4};
  ComponentType<StandInStationHull> hullType_{StandInStationHull::kClassName, 4};
};

// Boxes flown at 100 m/s across the wall's plane for 4 s (400 m, where the
// wall stands 100 m to 120 m from the start): through the way they come
// out beyond it; at a wall they stay on their own side, whichever side
// they come from and wherever the station stands (its rig placed, turned
// a quarter about y, before the flight: the wall then stands across x).
TEST_F(StationHullTest, ABoxFlownAtTheWallStaysOnItsSideAndOneFlownThroughTheWayPassesIt) {
  struct Case {
    const char* what;
    bool turned;   // the station's rig a quarter turn about y, 1 km along z
    float across;  // the box's place along the wall (station x)
    float from;    // where it starts (station z)
    bool passes;
  };
  const Case cases[] = {
      {"through the way, outwards", false, 0.0f, -200.0f, true},
      {"through the way near its edge", false, 40.0f, -200.0f, true},
      {"at the wall beside the way", false, 100.0f, -200.0f, false},
      {"at the wall far out", false, -250.0f, -200.0f, false},
      {"at the wall from outside", false, 200.0f, -420.0f, false},
      {"through the way of a moved station", true, 0.0f, -200.0f, true},
      {"at the wall of a moved station", true, 150.0f, -200.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObjectHandle location = MakeLocation();
    GameObjectHandle station = MakeStation(location, HullSettings(WallWithAWay()));
    // Station frame: x along the wall, z across it; turned, the station's
    // z is the world's x.
    oMatrix44 frame = oMatrix44::Identity();
    if (c.turned) {
      frame.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
      frame.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
      frame.translation = oVector4(0.0f, 0.0f, 1000.0f, 1.0f);
    }
    RigOf(station)->root = frame;
    PassUntil([&] { return station.IsLive(); });
    ASSERT_TRUE(station.IsLive());
    Frame();
    const oVector4 start = frame.TransformPoint(oVector4(c.across, 0.0f, c.from, 0.0f));
    const float towards = c.from < -310.0f ? 1.0f : -1.0f;
    oPhysics::RigidBody* box = Fly(start, frame.TransformVector(oVector4(0.0f, 0.0f, 100.0f * towards, 0.0f)));
    for (int i = 0; i < 240; ++i) Frame();
    const oMatrix33 inverse = static_cast<const oMatrix33&>(frame).Transposed();
    const oVector4 local = inverse.TransformVector(ClearW(box->transform.translation - frame.translation));
    const bool beyond = towards < 0.0f ? local.Lane(2) < -320.0f : local.Lane(2) > -300.0f;
    EXPECT_EQ(beyond, c.passes) << "at station z " << local.Lane(2);
    if (!c.passes) {
      EXPECT_TRUE(towards < 0.0f ? local.Lane(2) > -300.0f : local.Lane(2) < -320.0f)
          << "inside the wall at station z " << local.Lane(2);
    }
    TearDown();
    SetUp();
  }
}

// The body, the station's in the location's world, follows the rig's root
// each frame once the station has gone live; a root that is not a number
// is not taken; a killed station's body leaves the world.
TEST_F(StationHullTest, TheBodyFollowsTheRigRootEachFrame) {
  GameObjectHandle location = MakeLocation();
  GameObjectHandle station = MakeStation(location, HullSettings(WallWithAWay()));
  PassUntil([&] { return station.IsLive(); });
  ASSERT_TRUE(station.IsLive());
  Frame();
  const oPhysics::BodyKind1* body = HullOf(station)->Body();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetWorld(), physics_->GetWorld());
  EXPECT_EQ(PhysicsBodies::ObjectOf(body), station);
  RigOf(station)->root.translation = oVector4(500.0f, -20.0f, 3.0f, 1.0f);
  Frame();
  EXPECT_FLOAT_EQ(body->transform.translation.Lane(0), 500.0f);
  EXPECT_FLOAT_EQ(body->transform.translation.Lane(1), -20.0f);
  EXPECT_FLOAT_EQ(body->transform.translation.Lane(2), 3.0f);
  // A root that is not a number is not taken.
  RigOf(station)->root.translation = oVector4(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 1.0f);
  Frame();
  EXPECT_FLOAT_EQ(body->transform.translation.Lane(0), 500.0f);
  // Killed, the body leaves the world.
  station.KillObject(0);
  PassUntil([&] { return !station.IsSet() || !station.IsGoingLiveOrLater(); }, 50);
  Frame();
  EXPECT_EQ(physics_->GetWorld()->BodyCount(1), 0u);
}

TEST_F(StationHullTest, SettingsThatCannotBeReadKeepTheStationFromBeingReady) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<uint8_t> settings;
    const char* reason;  // null: ready
  };
  std::vector<uint8_t> shortCount = HullSettings(WallWithAWay());
  shortCount.resize(shortCount.size() - 4);
  const Case cases[] = {
      {"no boxes", HullSettings({}), nullptr},
      {"three boxes", HullSettings(WallWithAWay()), nullptr},
      {"a count past the bytes", HullSettings(WallWithAWay(), 4),
       "StandInStationHull: 4 boxes run past the 76 settings bytes"},
      {"a last box cut short", shortCount, "StandInStationHull: 3 boxes run past the 72 settings bytes"},
      {"more boxes than a hull may hold", HullSettings({}, StandInStationHull::kMaxBoxes + 1),
       "StandInStationHull: 257 boxes run past the 4 settings bytes"},
      {"an edge of 0", HullSettings({{{0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 10.0f}}}),
       "StandInStationHull: box 0 is refused (a centre or edge)"},
      {"a negative edge",
       HullSettings({{{0.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}}, {{0.0f, 0.0f, 0.0f}, {-1.0f, 10.0f, 10.0f}}}),
       "StandInStationHull: box 1 is refused (a centre or edge)"},
      {"a centre that is not a number", HullSettings({{{0.0f, nan, 0.0f}, {10.0f, 10.0f, 10.0f}}}),
       "StandInStationHull: box 0 is refused (a centre or edge)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObjectHandle location = MakeLocation();
    GameObjectHandle station = MakeStation(location, c.settings);
    PassUntil([&] { return station.IsLive(); });
    StandInStationHull* hull = HullOf(station);
    ASSERT_NE(hull, nullptr);
    if (c.reason == nullptr) {
      EXPECT_TRUE(station.IsLive());
      EXPECT_TRUE(hull->TableError().IsEmpty());
      EXPECT_EQ(hull->Body() != nullptr, c.settings.size() > 4);
    } else {
      EXPECT_FALSE(station.IsLive());
      EXPECT_STREQ(hull->TableError().Text(), c.reason);
      EXPECT_EQ(hull->Body(), nullptr);
    }
    TearDown();
    SetUp();
  }
}

}  // namespace
