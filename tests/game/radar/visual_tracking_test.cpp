// The visual sensor's tracking: acquisition ahead, line of sight through
// sample points, lost time over separate spells, the nearer-contact search
// and the path rule over a ray's hits.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "game/radar/visual_tracking.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

oMatrix44 Placed(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// Positions by object and the clear paths by end point (x of the end).
class FakeWorld final : public IVisualWorld {
 public:
  bool TransformOf(const GameObjectHandle& handle, oMatrix44* transform) const override {
    for (const auto& [object, at] : places) {
      if (object == handle) {
        *transform = at;
        return true;
      }
    }
    return false;
  }
  bool VelocityOf(const GameObjectHandle&, oVector4* velocity) const override {
    *velocity = oVector4(7.0f, 0.0f, 0.0f, 0.0f);
    return true;
  }
  bool IsPathClear(const oVector4&, const oVector4& to, const GameObjectHandle&) const override {
    casts.push_back(to);
    for (const oVector4& clear : clearEnds) {
      if (clear.x() == to.x() && clear.y() == to.y() && clear.z() == to.z()) return true;
    }
    return false;
  }
  void SamplePoints(const GameObjectHandle&, const oMatrix44&, std::vector<oVector4>* points) const override {
    *points = samples;
  }
  float Uniform01() const override { return uniform; }

  std::vector<std::pair<GameObjectHandle, oMatrix44>> places;
  std::vector<oVector4> clearEnds;
  std::vector<oVector4> samples;
  mutable std::vector<oVector4> casts;
  float uniform = 0.0f;
};

// acquire 1000 m, keep 2000 m, half angle 30 degrees, lost after 1 s,
// interval 0.5 s.
VisualSettings Settings() {
  VisualSettings s{};
  s.acquireRange = 1000.0f;
  s.keepRange = 2000.0f;
  s.halfAngle = 30.0f;
  s.lostSightTime = 1.0f;
  s.interval = 0.5f;
  return s;
}

RadarContact Sighting(float relation) {
  RadarContact c;
  c.signal = 1.0f;
  c.relation = relation;
  return c;
}

class VisualTrackingTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    const ObjectPrototype& prototype = Prototype("Ship", {object_test::MakeProbe("s")});
    for (int i = 0; i < 6; ++i) {
      ships_.push_back(Create(prototype));
      GameObject::FromHandle(ships_.back())->GoLive();
    }
    PassUntil([&] { return ships_.back().IsLive(); });
  }
  void TearDown() override {
    for (GameObjectHandle& h : ships_) h.KillObject(0);
    PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
    ships_.clear();
    ObjectWorld::TearDown();
  }

  std::vector<GameObjectHandle> ships_;
  FakeWorld world_;
};

TEST_F(VisualTrackingTest, AcquiresHostileShipsAheadInsideTheAcquireRange) {
  VisualTracking tracking(Settings());
  EXPECT_NEAR(tracking.CosHalfAngle(), 0.8660254f, 1e-5f);
  struct Case {
    const char* what;
    oMatrix44 place;
    float relation;
    bool acquired;
  };
  const Case cases[] = {
      {"ahead, hostile", Placed(0, 0, 500), -80.0f, true},
      {"not hostile", Placed(0, 0, 500), -79.0f, false},
      {"outside the half angle", Placed(400, 0, 500), -90.0f, false},
      {"beyond the acquire range", Placed(0, 0, 1001), -90.0f, false},
      {"too near", Placed(0, 0, 0.4f), -90.0f, false},
      {"ahead, at an angle inside", Placed(200, 0, 500), -100.0f, true},
  };
  RadarContactMap sightings;
  for (size_t i = 0; i < std::size(cases); ++i) {
    world_.places.push_back({ships_[i], cases[i].place});
    sightings.Insert(ships_[i], Sighting(cases[i].relation));
  }
  world_.uniform = 0.5f;
  world_.samples = {oVector4(0, 0, -10, 0)};
  tracking.Acquire(sightings, oMatrix44::Identity(), world_);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const TrackedShipMap::Node* node = tracking.Tracked().Find(ships_[i]);
    ASSERT_EQ(node != nullptr, cases[i].acquired);
    if (node == nullptr) continue;
    EXPECT_EQ(node->value.sightTimer, 0.25f);  // uniform x interval
    EXPECT_TRUE(node->value.inSight);
    EXPECT_EQ(node->value.lostTime, 0.0f);
    EXPECT_EQ(node->value.samplePoints.size(), 1u);
    EXPECT_EQ(node->value.lastSeen.translation.z(), cases[i].place.translation.z());
  }
}

TEST_F(VisualTrackingTest, SamplePointsGiveSightAndLostTimeAddsUpOverSpells) {
  VisualTracking tracking(Settings());
  world_.places.push_back({ships_[0], Placed(0, 0, 500)});
  // A drive 10 m behind the target (in line with the centre: never cast)
  // and a thruster 40 m to its side.
  world_.samples = {oVector4(0, 0, 10, 0), oVector4(40, 0, 0, 0)};
  RadarContactMap sightings;
  sightings.Insert(ships_[0], Sighting(-90.0f));
  tracking.Acquire(sightings, oMatrix44::Identity(), world_);
  ASSERT_NE(tracking.Tracked().Find(ships_[0]), nullptr);
  const float dt = 0.125f;  // checks every fourth frame (interval 0.5 s)
  auto frames = [&](int count) {
    for (int i = 0; i < count && tracking.Tracked().Find(ships_[0]) != nullptr; ++i) {
      tracking.UpdateTracked(oVector4(0, 0, 0, 1), dt, world_);
    }
  };
  auto record = [&]() -> const TrackedShip* {
    const TrackedShipMap::Node* node = tracking.Tracked().Find(ships_[0]);
    return node != nullptr ? &node->value : nullptr;
  };

  // The centre is blocked, the thruster is seen: in sight.
  world_.clearEnds = {oVector4(40, 0, 500, 1)};
  frames(1);
  ASSERT_NE(record(), nullptr);
  EXPECT_TRUE(record()->inSight);
  ASSERT_EQ(world_.casts.size(), 2u);  // the centre, then the thruster only
  EXPECT_EQ(world_.casts[1].x(), 40.0f);
  EXPECT_EQ(record()->sightTimer, 0.375f);

  // Out of sight from the next check (the fourth frame on) for 0.5 s, in
  // sight again from the check after, out again: the second spell takes
  // the total past 1 s and the ship is dropped.
  world_.clearEnds.clear();
  frames(4);
  EXPECT_FALSE(record()->inSight);
  EXPECT_EQ(record()->lostTime, dt);
  frames(3);
  world_.clearEnds = {oVector4(0, 0, 500, 1)};
  frames(4);
  ASSERT_NE(record(), nullptr);
  EXPECT_TRUE(record()->inSight);
  EXPECT_EQ(record()->lostTime, 0.5f);  // never reset
  world_.clearEnds.clear();
  frames(4);
  ASSERT_NE(record(), nullptr);  // 1.0 s in all: not yet past it
  EXPECT_FALSE(record()->inSight);
  EXPECT_EQ(record()->lostTime, 1.0f);
  frames(1);
  EXPECT_EQ(record(), nullptr);
}

TEST_F(VisualTrackingTest, ShipsBeyondTheKeepRangeOrGoneAreDroppedAndTheNearestIsOffered) {
  VisualTracking tracking(Settings());
  world_.places = {{ships_[0], Placed(0, 0, 300)}, {ships_[1], Placed(0, 0, 600)}, {ships_[2], Placed(0, 0, 900)}};
  world_.clearEnds = {oVector4(0, 0, 300, 1), oVector4(0, 0, 600, 1), oVector4(0, 0, 900, 1)};
  RadarContactMap sightings;
  for (int i = 0; i < 3; ++i) sightings.Insert(ships_[i], Sighting(-90.0f));
  tracking.Acquire(sightings, oMatrix44::Identity(), world_);
  ASSERT_EQ(tracking.Tracked().Count(), 3u);

  // The nearest moves on: the search takes its last seen place and its
  // current velocity, and only when nearer than the best handed in.
  world_.places[0].second = Placed(0, 0, 310);
  oVector4 position;
  oVector4 velocity;
  GameObjectHandle handle;
  float best = 200.0f * 200.0f;
  EXPECT_FALSE(tracking.FindNearer(oVector4(0, 0, 0, 1), false, world_, &position, &velocity, &handle, &best));
  best = 1.0e9f;
  EXPECT_TRUE(tracking.FindNearer(oVector4(0, 0, 0, 1), false, world_, &position, &velocity, &handle, &best));
  EXPECT_EQ(handle, ships_[0]);
  EXPECT_EQ(position.z(), 300.0f);
  EXPECT_EQ(velocity.x(), 7.0f);
  EXPECT_EQ(best, 310.0f * 310.0f);
  // With jitter each distance gains u^2 with u = 500 x uniform.
  world_.uniform = 0.5f;
  best = 1.0e9f;
  EXPECT_TRUE(tracking.FindNearer(oVector4(0, 0, 0, 1), true, world_, &position, &velocity, &handle, &best));
  EXPECT_EQ(best, 310.0f * 310.0f + 250.0f * 250.0f);

  // One leaves the keep range, one's object is gone.
  world_.places[1].second = Placed(0, 0, 2001);
  world_.places.pop_back();
  tracking.UpdateTracked(oVector4(0, 0, 0, 1), 0.1f, world_);
  EXPECT_EQ(tracking.Tracked().Count(), 1u);
  EXPECT_NE(tracking.Tracked().Find(ships_[0]), nullptr);
}

TEST_F(VisualTrackingTest, ThePathRuleReadsTheHitsInOrder) {
  const GameObjectHandle& own = ships_[0];
  const GameObjectHandle& target = ships_[1];
  const GameObjectHandle& targetShip = ships_[2];
  const GameObjectHandle& other = ships_[3];
  const GameObjectHandle unset;
  auto hit = [](const GameObjectHandle& object, bool owner = true, bool provider = true) {
    PathHit h;
    h.hasOwner = owner;
    h.hasHandleProvider = provider;
    h.object = object;
    return h;
  };
  struct Case {
    const char* what;
    std::vector<PathHit> hits;
    bool clear;
  };
  const Case cases[] = {
      {"no hit", {}, true},
      {"the target", {hit(target)}, true},
      {"own body first, then the target", {hit(own), hit(target)}, true},
      {"the ship the target module is fitted to", {hit(targetShip)}, true},
      {"another object first", {hit(other), hit(target)}, false},
      {"a body without an owner", {hit(unset, false, false), hit(target)}, false},
      {"an owner without a handle provider", {hit(unset, true, false)}, false},
      {"an object that is not valid is passed", {hit(unset), hit(target)}, true},
      {"only own hits", {hit(own), hit(own)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PathClearOfHits(c.hits.data(), static_cast<uint32_t>(c.hits.size()), own, target, targetShip), c.clear);
  }
}

}  // namespace
