// The swept body test and the warnings it drives, against a star of radius
// 1000 m at the system's centre.
#include "game/travel/supercruise/proximity_warnings.h"

#include <gtest/gtest.h>

#include <memory>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"

namespace {

using namespace supercruise;

class ProximityWarningsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    star_->radius = 1000.0f;
    body_factory::MakeStation(nullptr, star_, system_.get())->radius = 1.0e6;  // never tested
    system_->Link();
  }
  std::unique_ptr<StarSystem> system_;
  StarBody* star_ = nullptr;
};

TEST_F(ProximityWarningsTest, TheSweptTestFindsTheEntryAndSkipsALeavingShip) {
  BodyRayHit hit;
  ASSERT_TRUE(RayTestBodies(*system_, {3000.0, 0.0, 0.0}, {-3000.0, 0.0, 0.0}, 0.0, true, &hit));
  EXPECT_EQ(hit.body, star_);
  EXPECT_NEAR(hit.point.x, 1000.0, 1e-9);
  EXPECT_NEAR(hit.fraction, 2000.0 / 6000.0, 1e-12);
  EXPECT_TRUE(RayTestBodies(*system_, {3000.0, 0.0, 0.0}, {-3000.0, 0.0, 0.0}, 500.0, true, &hit));
  EXPECT_NEAR(hit.point.x, 1500.0, 1e-9) << "inflated";
  const struct {
    const char* name;
    oVector3d start, end;
    bool ignoreLeaving, hits;
  } cases[] = {
      {"short of the star", {3000, 0, 0}, {1500, 0, 0}, true, false},
      {"passing by", {3000, 1500, 0}, {-3000, 1500, 0}, true, false},
      {"inside, going out, leaving ignored", {500, 0, 0}, {5000, 0, 0}, true, false},
      {"inside, going out, counted", {500, 0, 0}, {5000, 0, 0}, false, true},
      {"inside, going in", {500, 0, 0}, {-100, 0, 0}, true, true},
      {"too short a segment", {3000, 0, 0}, {3000.005, 0, 0}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RayTestBodies(*system_, c.start, c.end, 0.0, c.ignoreLeaving, nullptr), c.hits);
  }
}

// The sweep reads the radii from a snapshot kept between frames: a star
// grown or shrunk between two sweeps is met where its new surface lies.
TEST_F(ProximityWarningsTest, ARadiusSetBetweenSweepsIsSeenOnTheNextSweep) {
  const struct {
    float radius;
    bool hits;
    double x;
  } cases[] = {{2000.0f, true, 2000.0}, {500.0f, false, 0.0}, {2500.0f, true, 2500.0}, {1000.0f, true, 1000.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radius);
    star_->radius = c.radius;
    BodyRayHit hit;
    ASSERT_EQ(RayTestBodies(*system_, {3000.0, 0.0, 0.0}, {800.0, 0.0, 0.0}, 0.0, true, &hit), c.hits);
    if (c.hits) {
      EXPECT_NEAR(hit.point.x, c.x, 1e-9);
    }
  }
}

TEST(ProximityWarningsRingTest, TheSweptTestMeetsARingsSlabRaisedByTheInflation) {
  // A ring of 2000 .. 4000 m, 100 m thick, about a star of radius 1000 m.
  StarSystem system(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system);
  star->radius = 1000.0f;
  RingBody* ring = body_factory::MakeRing(kBodyRing, nullptr, star, &system, 2000.0, 4000.0, 100.0, Orbit());
  system.Link();
  BodyRayHit hit;
  ASSERT_TRUE(RayTestBodies(system, {3000.0, 500.0, 0.0}, {3000.0, -500.0, 0.0}, 0.0, true, &hit));
  EXPECT_EQ(hit.body, ring);
  EXPECT_NEAR(hit.point.y, 50.0, 1e-9);
  ASSERT_TRUE(RayTestBodies(system, {3000.0, 500.0, 0.0}, {3000.0, -500.0, 0.0}, 100.0, true, &hit));
  EXPECT_NEAR(hit.point.y, 150.0, 1e-9) << "inflated";
  EXPECT_FALSE(RayTestBodies(system, {1500.0, 500.0, 0.0}, {1500.0, -500.0, 0.0}, 0.0, true, nullptr))
      << "through the gap between the star and the ring";
  // In the ring's plane its outer edge comes before the star.
  ASSERT_TRUE(RayTestBodies(system, {0.0, 0.0, 5000.0}, {0.0, 0.0, -5000.0}, 0.0, true, &hit));
  EXPECT_EQ(hit.body, ring);
  EXPECT_NEAR(hit.point.z, 4000.0, 1e-6);
  system.Reset();
}

// Sweeps from one start in one pass answer what each answers alone: one
// sweep's hit never shortens another's, a short sweep among them hits
// nothing, a miss leaves its hit record alone, and more sweeps than one
// pass takes are all answered. The ring's bounding sphere holds its slab's
// raised corner: a segment through the corner alone still meets it.
TEST(ProximityWarningsRingTest, SweepsFromOneStartAnswerAsEachAlone) {
  StarSystem system(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system);
  star->radius = 1000.0f;
  body_factory::MakeRing(kBodyRing, nullptr, star, &system, 2000.0, 4000.0, 100.0, Orbit());
  system.Link();
  const oVector3d start{4100.0, 150.0, -5000.0};
  const BodyRaySweep sweeps[] = {
      {{4100.0, 150.0, 5000.0}, 100.0, false},   // the raised slab's corner
      {{4100.0, 150.0, 5000.0}, 99.0, false},    // just outside it
      {{4100.0, 150.0, -4999.995}, 0.0, false},  // too short
      {{0.0, 0.0, 0.0}, 0.0, true},              // into the ring's plane, then the star
      {{-4100.0, 150.0, 5000.0}, 0.0, true},     // across, over the ring
      {{3000.0, -150.0, 5000.0}, 0.0, false},    // down through the slab
  };
  constexpr size_t kCount = sizeof(sweeps) / sizeof(sweeps[0]);
  bool results[kCount];
  BodyRayHit hits[kCount];
  BodyRayHit untouched;
  untouched.fraction = -7.0;
  for (BodyRayHit& hit : hits) hit = untouched;
  RayTestBodiesFrom(system, start, sweeps, kCount, results, hits);
  int hitCount = 0;
  for (size_t k = 0; k < kCount; ++k) {
    SCOPED_TRACE(k);
    BodyRayHit alone;
    const bool aloneHit =
        RayTestBodies(system, start, sweeps[k].end, sweeps[k].inflation, sweeps[k].ignoreLeaving, &alone);
    EXPECT_EQ(results[k], aloneHit);
    if (!aloneHit) {
      EXPECT_EQ(hits[k].fraction, -7.0) << "a miss leaves its record";
      continue;
    }
    ++hitCount;
    EXPECT_EQ(hits[k].body, alone.body);
    EXPECT_EQ(hits[k].fraction, alone.fraction);
    EXPECT_EQ(hits[k].point.x, alone.point.x);
    EXPECT_EQ(hits[k].point.z, alone.point.z);
  }
  EXPECT_TRUE(results[0]) << "the corner of the raised slab";
  EXPECT_NEAR(hits[0].fraction, 0.5, 1e-6);
  EXPECT_FALSE(results[1]);
  EXPECT_FALSE(results[2]);
  EXPECT_TRUE(results[3]);
  EXPECT_TRUE(results[5]);
  EXPECT_GE(hitCount, 3);
  system.Reset();
}

// Sweeps of several lengths and inflations from one start: a sphere that
// only the longest segment, only the widest inflation, or only its own
// radius brings within reach is still met, by just the sweeps that reach
// it, and one beyond them all by none.
TEST(ProximityWarningsReachTest, ASphereReachedByOneSweepOfManyIsMetByThatOne) {
  StarSystem system(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system);
  star->radius = 5000.0f;
  system.Link();
  const double r = star->radius;
  // Along +x towards the star at the origin: 1 km, 20 km, and 1 km raised
  // by 40 km.
  const double lengths[3] = {1000.0, 20000.0, 1000.0};
  const double inflations[3] = {0.0, 0.0, 40000.0};
  const struct {
    const char* name;
    double gap;  // from the start to the star's surface
    bool hits[3];
  } cases[] = {
      {"within every sweep", 900.0, {true, true, true}},
      {"the longest segment's only", 19900.0, {false, true, true}},
      {"the widest inflation's only", 40900.0, {false, false, true}},
      {"beyond them all", 41100.0, {false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const oVector3d start{-(r + c.gap), 3.0, 0.0};
    BodyRaySweep sweeps[3];
    for (int k = 0; k < 3; ++k) sweeps[k] = {{start.x + lengths[k], 3.0, 0.0}, inflations[k], false};
    bool results[3];
    BodyRayHit hits[3];
    RayTestBodiesFrom(system, start, sweeps, 3, results, hits);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(results[k], c.hits[k]);
      if (results[k]) {
        EXPECT_EQ(hits[k].body, star);
      }
    }
  }
  system.Reset();
}

TEST_F(ProximityWarningsTest, ObstructionsByTheSecondsAhead) {
  const struct {
    double secondsAhead;
    int32_t state;
  } cases[] = {{30.0, 0}, {12.5, 0}, {11.0, 1}, {3.0, 1}, {2.9, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.secondsAhead);
    ProximityWarningState state;
    // 100 m/s towards the star from c.secondsAhead seconds above its surface.
    UpdateProximityWarnings(*system_, {1000.0 + 100.0 * c.secondsAhead, 0.0, 0.0}, {-100.0, 0.0, 0.0}, 1.0, &state);
    EXPECT_EQ(state.obstruction, c.state);
    EXPECT_EQ(state.Obstruction(), c.state == 1);
    EXPECT_EQ(state.CloseObstruction(), c.state == 2);
    if (c.state != 0) {
      EXPECT_NEAR(state.obstructionPoint.x, 1000.0, 1e-6);
    }
  }
  ProximityWarningState still;
  still.obstruction = 2;
  UpdateProximityWarnings(*system_, {1001.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 0.0, &still);
  EXPECT_EQ(still.obstruction, 0) << "at rest nothing is on the path";
}

TEST_F(ProximityWarningsTest, ProximityByMultiplesOfTheTopSpeed) {
  const double top = 100.0;
  const struct {
    double gap;  // from the surface, beside the path
    int32_t state;
  } cases[] = {{250.0, 0}, {150.0, 1}, {50.0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap);
    ProximityWarningState state;
    UpdateProximityWarnings(*system_, {1000.0 + c.gap, 0.0, 0.0}, {0.0, 0.0, 50.0}, top, &state);
    EXPECT_EQ(state.proximity, c.state);
    EXPECT_EQ(state.CloseProximity(), c.state == 1);
    EXPECT_EQ(state.DangerProximity(), c.state == 2);
    EXPECT_EQ(state.obstruction, 0);
  }
}

}  // namespace
