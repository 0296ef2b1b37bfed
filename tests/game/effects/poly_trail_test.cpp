#include "game/effects/poly_trail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/objects/readiness_reporter.h"
#include "game/effects/poly_trail_fragment_renderer.h"

namespace poly_trail_test {

using Vec = poly_trail::Vec;

class ZeroJitter final : public IPolyTrailRandom {
 public:
  float Uniform(float low, float high) override {
    if (calls++ == 0) {
      firstLow = low;
      firstHigh = high;
    }
    return 0.0f;
  }
  int calls = 0;
  float firstLow = 0.0f, firstHigh = 0.0f;
};

// Points every 0.25 s, a 45 degree turn, 1 s lifetime, sizes of 2, no drift
// (times are binary fractions, so ages compare exactly).
PolyTrailCreateParams Params() {
  PolyTrailCreateParams p;
  p.interval = 0.25f;
  p.turnAngle = 45.0f;
  p.lifetime = 1.0f;
  p.sizeA[0] = p.sizeA[1] = p.sizeB[0] = p.sizeB[1] = 2.0f;
  p.startScale = 1.0f;
  p.endScale = 0.5f;
  p.newColour[0] = 1.0f;
  p.endColour[2] = 1.0f;
  return p;
}

struct PointsFixture {
  ZeroJitter random;
  PolyTrailScene scene;
  int material = 0;
  PolyTrailFragmentRenderer fragments{3, &material};
  PolyTrailRenderer renderer{&fragments, &random};

  PolyTrail* Make(const PolyTrailCreateParams& p = Params()) {
    PolyTrail* t = renderer.CreateTrail(7, "Trail", p);
    t->drifting = 0;
    t->emitterVelocity = Vec{1, 0, 0, 0};
    return t;
  }
  // Moves the emitter and lets a spawn interval pass (the timer is left at
  // 0.0625).
  static void Step(PolyTrail* t, float x, float dt = 0.3125f) {
    t->emitterPosition = Vec{x, 0, 0, 1};
    t->Update(dt, false);
  }
};

}  // namespace poly_trail_test

using poly_trail_test::PointsFixture;
using poly_trail_test::Vec;

TEST(PolyTrailParamsTest, ReadsTheRecordAndRefusesBadOnes) {
  float record[23] = {};
  record[2] = 0.05f;    // interval
  record[3] = 45.0f;    // turn angle
  record[4] = 2.0f;     // lifetime
  record[5] = 3.0f;     // size A
  record[10] = 0.5f;    // jitter range B
  record[15] = 0.25f;   // new colour red
  record[20] = 0.75f;   // expiring colour blue
  record[22] = 0.125f;  // drift damping
  PolyTrailCreateParams p;
  ASSERT_TRUE(PolyTrailCreateParams::Read(record, sizeof(record), "Good", &p));
  EXPECT_EQ(p.interval, 0.05f);
  EXPECT_EQ(p.turnAngle, 45.0f);
  EXPECT_EQ(p.lifetime, 2.0f);
  EXPECT_EQ(p.sizeA[0], 3.0f);
  EXPECT_EQ(p.jitterB, 0.5f);
  EXPECT_EQ(p.newColour[0], 0.25f);
  EXPECT_EQ(p.endColour[2], 0.75f);
  EXPECT_EQ(p.driftDamping, 0.125f);
  poly_trail_test::ZeroJitter random;
  PolyTrail trail(nullptr, &random, 0, "", p);
  EXPECT_EQ(trail.turnThreshold, 0.5f);
  EXPECT_EQ(trail.largestSize, 3.0f);

  struct Case {
    const char* label;
    size_t size;
    int field;
    float value;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case bad[] = {{"short", 88, -1, 0.0f},
                      {"NaN size", 92, 6, nan},
                      {"infinite drift", 92, 21, INFINITY},
                      // A zero interval would spawn for ever.
                      {"zero interval", 92, 2, 0.0f},
                      {"negative lifetime", 92, 4, -1.0f}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.label);
    float copy[23];
    std::memcpy(copy, record, sizeof(copy));
    if (c.field >= 0) copy[c.field] = c.value;
    EXPECT_FALSE(PolyTrailCreateParams::Read(copy, c.size, "Bad", &p));
  }
  EXPECT_FALSE(PolyTrailCreateParams::Read(nullptr, 92, "Null", &p));
}

TEST(PolyTrailTest, AStandingEmitterAddsNoPointsAfterTheFirst) {
  PointsFixture f;
  PolyTrailCreateParams p = poly_trail_test::Params();
  p.lifetime = 1.0e6f;
  PolyTrail* t = f.Make(p);
  for (int i = 0; i < 50; ++i) PointsFixture::Step(t, 0.0f);
  EXPECT_EQ(t->PointCount(), 1u);
  // A frame of forty thousand spawn intervals adds one point.
  t->emitterPosition = Vec{10, 0, 0, 1};
  t->Update(1.0e4f, false);
  EXPECT_EQ(t->PointCount(), 2u);
  EXPECT_LE(t->spawnTimer, t->interval);
}

TEST(PolyTrailTest, PointsComeWithTheSpawnIntervalOrASharpTurn) {
  PointsFixture f;
  PolyTrail* t = f.Make();
  PointsFixture::Step(t, 0.0f);
  PointsFixture::Step(t, 3.0f);
  ASSERT_EQ(t->PointCount(), 2u);
  EXPECT_FLOAT_EQ(t->segmentLength[0], 3.0f);

  // Between spawn intervals (frames of 0.0625 s): moving alone or a gentle
  // turn adds nothing; a turn of 90 degrees, sharper than the 45 allowed,
  // adds a point at once.
  struct Case {
    const char* label;
    Vec velocity;
    uint32_t points;
  };
  const Case cases[] = {
      {"straight on", {1, 0, 0, 0}, 2u}, {"gentle turn", {1, 0.1f, 0, 0}, 2u}, {"sharp turn", {0, 1, 0, 0}, 3u}};
  float x = 3.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    x += 0.5f;
    t->emitterPosition = Vec{x, 0, 0, 1};
    t->emitterVelocity = c.velocity;
    t->Update(0.0625f, false);
    EXPECT_EQ(t->PointCount(), c.points);
  }
  EXPECT_LT(t->spawnTimer, t->interval);
}

TEST(PolyTrailTest, TheFirstPointStaysUntilTheSecondIsOlderThanTheLifetime) {
  PointsFixture f;
  PolyTrail* t = f.Make();
  PointsFixture::Step(t, 0.0f);   // born at 0.3125
  PointsFixture::Step(t, 10.0f);  // born at 0.625
  t->emitting = 0;
  t->Update(0.9375f, false);  // age 1.5625: the first is 1.25 s old, the second not yet 1
  EXPECT_EQ(t->PointCount(), 2u);
  t->Update(0.0625f, false);  // age 1.625: the second reaches its lifetime, and both go
  EXPECT_EQ(t->PointCount(), 0u);
}

TEST(PolyTrailTest, DriftMovesAndDampsPointsAndAFrameShiftMovesEverything) {
  PointsFixture f;
  PolyTrailCreateParams p = poly_trail_test::Params();
  p.driftScale = 2.0f;
  p.driftDamping = 0.5f;
  PolyTrail* t = f.Make(p);
  t->drifting = 1;
  t->emitterVelocity = Vec{0, 1, 0, 0};
  PointsFixture::Step(t, 0.0f, 0.125f);
  // Added, then drifted by v dt s = 0.25 and damped by 1 - 0.125 * 0.5.
  EXPECT_EQ(t->position[0].y, 0.25f);
  EXPECT_EQ(t->velocity[0].y, 0.9375f);

  poly_trail::Rows shift;
  shift.translation = Vec{0, 0, 5, 1};
  f.renderer.ShiftFrame(shift);
  EXPECT_FLOAT_EQ(t->position[0].z, 5.0f);
  EXPECT_FLOAT_EQ(t->spawnPosition[0].z, 5.0f);
  EXPECT_FLOAT_EQ(t->emitterPosition.z, 5.0f);
}

TEST(PolyTrailTest, JitterDrawsAroundTheFirstSizeWithinTheRange) {
  PointsFixture f;
  PolyTrailCreateParams p = poly_trail_test::Params();
  p.jitterA = 0.5f;
  PolyTrail* t = f.Make(p);
  PointsFixture::Step(t, 0.0f);
  // One draw for each pair, the first for A within its range.
  EXPECT_EQ(f.random.calls, 2);
  EXPECT_FLOAT_EQ(f.random.firstHigh, 0.5f + PolyTrail::kEpsilon);
  EXPECT_FLOAT_EQ(f.random.firstLow, -0.5f - PolyTrail::kEpsilon);
  // With the switch off the default record of ones is used.
  t->jitter = 0;
  PointsFixture::Step(t, 10.0f);
  EXPECT_EQ(t->size[2].x, 1.0f);
  EXPECT_EQ(t->size[3].w, 1.0f);
}

TEST(PolyTrailRendererTest, ReleaseDeletesUnregisteredTrailsAndFadesRegisteredOnes) {
  struct Case {
    const char* label;
    bool registered;
    bool fade;
    size_t fading;
  };
  const Case cases[] = {{"never registered, fade", false, true, 0},
                        {"registered, fade", true, true, 1},
                        {"registered, no fade", true, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PointsFixture f;
    PolyTrail* t = f.Make();
    PointsFixture::Step(t, 0.0f);
    PointsFixture::Step(t, 10.0f);
    if (c.registered) {
      ASSERT_TRUE(f.fragments.Register(&f.scene, t));
    }
    f.renderer.DestroyTrail(t, c.fade);
    EXPECT_TRUE(f.renderer.LiveTrails().empty());
    ASSERT_EQ(f.renderer.FadingTrails().size(), c.fading);
    if (c.fading == 1) {
      EXPECT_EQ(t->emitting, 0);
    } else {
      // A deleted trail is never left in the fragment renderer.
      EXPECT_TRUE(f.fragments.Trails().empty());
      EXPECT_TRUE(f.fragments.SceneData(&f.scene) == nullptr || f.fragments.SceneData(&f.scene)->pairs.empty());
    }
  }
}

TEST(PolyTrailRendererTest, FadingTrailsAgeTwiceAFrameAndLeaveWithTheirLastSegment) {
  PointsFixture f;
  PolyTrail* t = f.Make();
  PointsFixture::Step(t, 0.0f);   // born at 0.3125
  PointsFixture::Step(t, 10.0f);  // 0.625
  PointsFixture::Step(t, 20.0f);  // 0.9375
  ASSERT_EQ(t->PointCount(), 3u);
  ASSERT_TRUE(f.fragments.Register(&f.scene, t));
  f.renderer.DestroyTrail(t, true);
  f.renderer.UpdateFading(0.0625f);
  EXPECT_EQ(t->age, 1.0625f);
  f.renderer.RegisterFading(&f.scene);
  EXPECT_EQ(f.fragments.SceneData(&f.scene)->pairs.size(), 1u);
  // Age 1.625: the second point reaches its lifetime; two are left.
  f.renderer.UpdateFading(0.25f);
  f.renderer.UpdateFading(0.0625f);
  ASSERT_EQ(f.renderer.FadingTrails().size(), 1u);
  EXPECT_EQ(t->PointCount(), 2u);
  // Age 1.9375 in the second ageing of the frame: the third reaches it, and
  // the trail with one point left goes.
  f.renderer.UpdateFading(0.125f);
  EXPECT_TRUE(f.renderer.FadingTrails().empty());
  EXPECT_TRUE(f.fragments.Trails().empty());
  EXPECT_TRUE(f.fragments.SceneData(&f.scene)->pairs.empty());
}

TEST(PolyTrailRendererTest, RegisteringFadingTrailsFollowsTheScene) {
  struct Case {
    const char* label;
    bool enabled;
    bool parentOff;
    uint32_t layerMask;
    bool taken;
  };
  const Case cases[] = {{"enabled", true, false, 1u << 3, true},
                        {"disabled", false, false, ~0u, false},
                        {"parent switched off", true, true, ~0u, false},
                        {"layer not in the mask", true, false, 1u << 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PointsFixture f;
    PolyTrailScene parent;
    parent.enabled = !c.parentOff;
    f.scene.enabled = c.enabled;
    f.scene.parent = &parent;
    f.scene.layerMask = c.layerMask;
    PolyTrail* t = f.Make();
    PointsFixture::Step(t, 0.0f);
    PointsFixture::Step(t, 10.0f);
    // Taken by another scene first, so that the release fades it.
    PolyTrailScene other;
    ASSERT_TRUE(f.fragments.Register(&other, t));
    f.renderer.DestroyTrail(t, true);
    f.renderer.RegisterFading(&f.scene);
    const PolyTrailSceneData* data = f.fragments.SceneData(&f.scene);
    EXPECT_EQ(data != nullptr && data->Find(t) != nullptr, c.taken);
  }
}

TEST(PolyTrailRendererTest, ShutdownWaitsWhileOwnersHoldLiveTrails) {
  PointsFixture f;
  PolyTrail* live = f.Make();
  PolyTrail* fading = f.Make();
  PointsFixture::Step(fading, 0.0f);
  PointsFixture::Step(fading, 10.0f);
  ASSERT_TRUE(f.fragments.Register(&f.scene, fading));
  f.renderer.DestroyTrail(fading, true);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(f.renderer.ShutdownReady(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for container 'm_polyTrails' with 1 element.");
  f.renderer.DestroyTrail(live, false);
  EXPECT_TRUE(f.renderer.ShutdownReady(reporter));
  EXPECT_TRUE(f.renderer.FadingTrails().empty());
  EXPECT_TRUE(f.fragments.Trails().empty());
}
