/*
 * Runs the renderer that keeps trails in rows, over a real fragment renderer and a stub kit that
 * counts what it makes and destroys. Creating a cloud trail finds or makes the effect for its
 * parameter record, registers the trail for drawing and returns a handle, which its owner gives
 * back through DetachTrail. A detached trail goes at once or moves to a fading list, where
 * FramePass drops it when its segments run out. ScenePass submits active and fading trails alike.
 * Row 0 is for stars and is spared when all cloud trails are destroyed.
 */
#include "game/effects/trail_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/graphics/render_feature_set.h"
#include "engine/objects/readiness_reporter.h"

namespace trail_renderer_test {

// PassFlags stays 0 until the kit's ObtainMaterial sets the flag, so a test can see whether the
// renderer asked for a material.
class KitEffect final : public ITrailEffect {
 public:
  uint32_t PassFlags(uint32_t) const override { return material ? 1u : 0u; }
  uint32_t EffectStride() const override { return 4; }
  void BuildPath(RegisteredTrail&, float) override {}
  void BuildEffectStream(RegisteredTrail&, const TrailScene&, uint8_t* const*, const uint32_t*) override {}
  bool material = false;
  int32_t steps = 0;
};

// Remembers what the renderer last passed in. The lifetime scale starts at -1, outside the 0 to 1
// the renderer stores, so a value never applied cannot pass for a real one.
class KitTrail final : public ITrailObject {
 public:
  void Update(float, uint32_t, const std::vector<TrailLodStep>&) override {}
  uint32_t SegmentCount() const override { return segments; }
  void BeginFrame(bool) override {}
  void SetCamera(const float* p) override { camera = p[0]; }
  // Element 12 is the x translation of the sixteen-value matrix.
  void ApplyTransform(const float* rows) override { moved = rows[12]; }
  void Stop() override { stopped = true; }
  void Reset() override { ++resets; }
  uint32_t segments = 5;
  float camera = 0.0f, moved = 0.0f, lifetimeScale = -1.0f;
  bool stopped = false;
  int resets = 0;
};

// A bounded strip that fills its maximum of 10 vertices, just enough for registration and
// submission.
class KitGeometry final : public ITrailGeometry {
 public:
  uint32_t PartCount() const override { return 1; }
  uint32_t IndexType(uint32_t) const override { return 1; }
  bool ExactCounts() const override { return false; }
  uint32_t GeometryStride() const override { return 4; }
  void VertexCounts(uint32_t, uint32_t* v, uint32_t* i) const override { *v = *i = 10; }
  void Build(const TrailScene&, uint8_t* const*, const uint32_t*, uint32_t* written) override { written[0] = 10; }
};

// The made count only grows and the live counts go up and down, which tells an effect that was
// reused from one destroyed and made again.
class Kit final : public ICloudTrailKit {
 public:
  ITrailEffect* CreateEffect() override {
    ++effectsMade;
    ++liveEffects;
    return new KitEffect();
  }
  void ApplyEffectParams(ITrailEffect* effect, const void*, int32_t steps) override {
    static_cast<KitEffect*>(effect)->steps = steps;
  }
  void SetRayMarchSteps(ITrailEffect* effect, int32_t steps) override {
    static_cast<KitEffect*>(effect)->steps = steps;
  }
  void ObtainMaterial(ITrailEffect* effect) override { static_cast<KitEffect*>(effect)->material = true; }
  void DestroyEffect(ITrailEffect* effect) override {
    --liveEffects;
    delete effect;
  }
  ITrailObject* CreateTrail() override {
    ++liveTrails;
    return new KitTrail();
  }
  ITrailGeometry* CreateGeometry(ITrailObject*) override { return new KitGeometry(); }
  void ApplyTrailParams(ITrailObject* trail, bool, const void*, float scale) override {
    static_cast<KitTrail*>(trail)->lifetimeScale = scale;
  }
  // Takes ownership of all three pieces. The path did not come from this kit, yet it is deleted
  // here, so it must have been allocated with new.
  void DestroyTrail(ITrailObject* trail, ITrailGeometry* geometry, TrailPath* path) override {
    --liveTrails;
    delete trail;
    delete geometry;
    delete path;
  }
  int effectsMade = 0, liveEffects = 0, liveTrails = 0;
};

// The kit and the fragment renderer are declared before the renderer, so they are destroyed after
// it.
struct RowsFixture {
  Kit kit;
  TrailFragmentRenderer fragments{2};
  TrailRenderer renderer{&fragments, &kit};
  TrailScene scene;
  int paramsA = 0, paramsB = 0;

  RowsFixture() { fragments.CreateSceneHandler(&scene); }
  ~RowsFixture() {
    for (uint32_t row = 0; row < TrailRenderer::kRows; ++row) {
      // The list is copied because detaching takes handles out of the active row during the loop.
      std::vector<TrailHandle*> left = renderer.Active(row);
      for (TrailHandle* h : left) renderer.DetachTrail(h, false);
    }
    // Trails that a test left fading are in no active row, so the loop above misses them.
    renderer.DestroyAllTrails();
  }
  static KitTrail* TrailOf(TrailHandle* h) { return static_cast<KitTrail*>(h->trail->trail); }
  // Clears the list after counting, so one call's submissions do not add to the next.
  size_t Submitted() {
    renderer.ScenePass(&scene, true, nullptr);
    const size_t n = fragments.Handler(&scene)->submissions.size();
    fragments.ClearSubmissions();
    return n;
  }
};

}  // namespace trail_renderer_test

using trail_renderer_test::RowsFixture;

TEST(TrailRendererTest, TrailsOfOneRecordShareOneEffectWhileAnyLives) {
  RowsFixture f;
  TrailHandle* a = f.renderer.CreateCloudTrail(1, &f.paramsA, false);
  // The row differs but the record is the same, and it is the record's address that decides which
  // effect is shared.
  TrailHandle* b = f.renderer.CreateCloudTrail(2, &f.paramsA, false);
  TrailHandle* c = f.renderer.CreateCloudTrail(1, &f.paramsB, false);
  EXPECT_EQ(a->trail->effect, b->trail->effect);
  EXPECT_NE(a->trail->effect, c->trail->effect);
  EXPECT_EQ(f.renderer.EffectCount(), 2u);
  f.renderer.DetachTrail(a, false);
  f.renderer.DetachTrail(b, false);
  // With both users gone the shared effect goes too, leaving the one made for paramsB.
  EXPECT_EQ(f.kit.liveEffects, 1);
  EXPECT_EQ(f.renderer.EffectCount(), 1u);
  f.renderer.CreateCloudTrail(1, &f.paramsA, false);
  // The same record now gets a new effect, the third made, because the first did not outlive its
  // last trail.
  EXPECT_EQ(f.kit.effectsMade, 3);
  EXPECT_EQ(f.fragments.Trails().size(), 2u);
}

TEST(TrailRendererTest, RowSwitchesStopSubmittingAndARowShownAgainStartsEmpty) {
  RowsFixture f;
  TrailHandle* h = f.renderer.CreateCloudTrail(1, &f.paramsA, false);
  EXPECT_EQ(f.Submitted(), 1u);
  // Setting the value a row already has must not count as showing it again, which would reset its
  // trails.
  f.renderer.SetRowEnabled(1, true);  // unchanged
  EXPECT_EQ(RowsFixture::TrailOf(h)->resets, 0);
  f.renderer.SetRowEnabled(1, false);
  EXPECT_EQ(f.Submitted(), 0u);
  // Switching a row off hides its trails without destroying them.
  EXPECT_EQ(f.kit.liveTrails, 1);
  f.renderer.SetRowEnabled(1, true);
  EXPECT_EQ(RowsFixture::TrailOf(h)->resets, 1);
  EXPECT_EQ(f.Submitted(), 1u);
  // A trail made in a switched-off row starts disabled.
  f.renderer.SetRowEnabled(3, false);
  EXPECT_EQ(f.renderer.CreateCloudTrail(3, &f.paramsA, false)->trail->enabled, 0);
}

TEST(TrailRendererTest, LifetimeScaleIsClampedAndOnlyLaterTrailsUseIt) {
  RowsFixture f;
  struct Case {
    float in, stored;
  };
  // NaN fails every comparison, so a plain clamp could let it through; here it has to end as 0.
  const Case cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0.0f}, {2.0f, 1.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    f.renderer.SetLifetimeScale(c.in);
    EXPECT_EQ(f.renderer.LifetimeScale(), c.stored);
  }
  // Made while the last case's 0.25 is still in force, and it must keep that after the change to
  // 0.5.
  TrailHandle* before = f.renderer.CreateCloudTrail(1, &f.paramsA, false);
  f.renderer.SetLifetimeScale(0.5f);
  TrailHandle* after = f.renderer.CreateCloudTrail(1, &f.paramsA, false);
  EXPECT_EQ(RowsFixture::TrailOf(before)->lifetimeScale, 0.25f);
  EXPECT_EQ(RowsFixture::TrailOf(after)->lifetimeScale, 0.5f);
  f.renderer.SetRayMarchSteps(9);
  // Unlike the lifetime scale, the step count also reaches effects that already exist.
  EXPECT_EQ(static_cast<trail_renderer_test::KitEffect*>(before->trail->effect)->steps, 9);
}

TEST(TrailRendererTest, StarRowTrailsKeepTheirOwnLifeAndGetNoCamera) {
  RowsFixture f;
  TrailHandle* star = f.renderer.CreateCloudTrail(0, &f.paramsA, false);
  TrailHandle* engine = f.renderer.CreateCloudTrail(1, &f.paramsB, false);
  // Nothing else shares the star row's effect: it has no material.
  EXPECT_FALSE(static_cast<trail_renderer_test::KitEffect*>(star->trail->effect)->material);
  EXPECT_TRUE(static_cast<trail_renderer_test::KitEffect*>(engine->trail->effect)->material);
  const float camera[4] = {7, 0, 0, 1};
  f.renderer.FramePass(0.25f, camera);
  // The frame time is handed on to the fragment renderer.
  EXPECT_EQ(f.fragments.FrameTime(), 0.25f);
  EXPECT_EQ(RowsFixture::TrailOf(star)->camera, 0.0f);
  EXPECT_EQ(RowsFixture::TrailOf(engine)->camera, 7.0f);
  // Without a main view no camera is passed on.
  f.renderer.FramePass(0.25f, nullptr);
  EXPECT_EQ(RowsFixture::TrailOf(engine)->camera, 7.0f);
  f.renderer.DestroyAllTrails();
  // Destroying all trails empties row 1 but leaves the star's handle, so the filtered passes below
  // have only the star to submit.
  ASSERT_EQ(f.renderer.Active(0).size(), 1u);
  EXPECT_TRUE(f.renderer.Active(1).empty());
  // Filtered scenes: the second flag byte lets row 0 through, the first the others.
  const uint8_t starsOnly[2] = {0, 1};
  // The flags are bytes, not bits: byte 1 governs row 0 and byte 0 the other rows.
  f.renderer.ScenePass(&f.scene, true, starsOnly);
  EXPECT_EQ(f.fragments.Handler(&f.scene)->submissions.size(), 1u);
  f.fragments.ClearSubmissions();
  const uint8_t noStars[2] = {1, 0};
  f.renderer.ScenePass(&f.scene, true, noStars);
  EXPECT_TRUE(f.fragments.Handler(&f.scene)->submissions.empty());
  // A scene the graphics manager does not accept gets nothing.
  f.renderer.ScenePass(&f.scene, false, nullptr);
  EXPECT_TRUE(f.fragments.Handler(&f.scene)->submissions.empty());
}

TEST(TrailRendererTest, DetachedTrailsFadeWhileDrawnAndGoWithTheirLastSegment) {
  RowsFixture f;
  TrailHandle* h = f.renderer.CreateCloudTrail(2, &f.paramsA, false);
  trail_renderer_test::KitTrail* trail = RowsFixture::TrailOf(h);
  // With true the trail is stopped and kept to fade; with false it would be destroyed at once.
  f.renderer.DetachTrail(h, true);
  EXPECT_TRUE(trail->stopped);
  f.renderer.DetachTrail(h, true);  // a second detach does nothing
  ASSERT_EQ(f.renderer.Detached(2).size(), 1u);
  f.renderer.FramePass(0.1f, nullptr);
  EXPECT_EQ(f.Submitted(), 1u);
  // The identity with an x translation of 3, which the trail reads back from element 12.
  const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1};
  f.renderer.TransformPass(shift);
  f.renderer.TransformApplyPass();
  EXPECT_EQ(trail->moved, 3.0f);
  // One segment node cannot form a quad, so the trail counts as finished and the next FramePass
  // removes it, its registration and its effect.
  trail->segments = 1;
  f.renderer.FramePass(0.1f, nullptr);
  EXPECT_TRUE(f.renderer.Detached(2).empty());
  EXPECT_EQ(f.kit.liveTrails, 0);
  EXPECT_EQ(f.kit.liveEffects, 0);
  EXPECT_TRUE(f.fragments.Trails().empty());
}

TEST(TrailRendererTest, ShutdownWaitsForActiveTrailsOnly) {
  RowsFixture f;
  TrailHandle* active = f.renderer.CreateCloudTrail(1, &f.paramsA, false);
  TrailHandle* fading = f.renderer.CreateCloudTrail(3, &f.paramsA, false);
  f.renderer.DetachTrail(fading, true);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(f.renderer.Shutdown(reporter));
  // Only row 1 is named: the fading trail in row 3 does not hold up the shutdown.
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for container 'm_registeredTrails[1]' with 1 element.");
  f.renderer.DetachTrail(active, false);
  EXPECT_TRUE(f.renderer.Shutdown(reporter));
  // The successful call also destroyed the fading trail, which nobody else would have released.
  EXPECT_EQ(f.kit.liveTrails, 0);
}

TEST(TrailRendererTest, TheSettingDrivesTheRowsAndWithoutOneTheDefaultsHold) {
  {
    RowsFixture f;
    f.renderer.SetRowEnabled(2, false);
    f.renderer.SetLifetimeScale(0.5f);
    f.renderer.SetRayMarchSteps(12);
    // A null setting restores the defaults over everything changed above, rather than leaving the
    // values as they were.
    f.renderer.Initialise(nullptr);
    for (uint32_t row = 0; row < TrailRenderer::kRows; ++row) EXPECT_TRUE(f.renderer.RowEnabled(row));
    EXPECT_EQ(f.renderer.LifetimeScale(), 1.0f);
    EXPECT_EQ(f.renderer.RayMarchSteps(), 4);
    ASSERT_EQ(f.fragments.LodTable().size(), 1u);
    EXPECT_EQ(f.fragments.LodTable()[0].divisor, 2u);
  }
  RowsFixture f;
  TrailsFeature feature;
  TrailsLevel level;
  level.enableWeaponTrails = false;
  level.lifetimeMultiplier = 0.75f;
  level.rayMarchSteps = 6;
  // Both rows lie outside the accepted ranges: distance 0 is raised to the minimum, divisor 1
  // becomes 2 and divisor 40 becomes 20.
  level.distances = {TrailDistanceLevel{0.0f, 1}, TrailDistanceLevel{500.0f, 40}};
  feature.MutableLevels().push_back(level);
  feature.SetLevel(0);
  f.renderer.Initialise(&feature);
  f.renderer.Initialise(&feature);
  // The renderer enters itself as a target once, however often it is initialised with the same
  // setting.
  EXPECT_EQ(feature.targets.size(), 1u);
  // The weapon trails switch controls row 2 and leaves row 1 alone.
  EXPECT_FALSE(f.renderer.RowEnabled(2));
  EXPECT_TRUE(f.renderer.RowEnabled(1));
  EXPECT_EQ(f.renderer.LifetimeScale(), 0.75f);
  EXPECT_EQ(f.renderer.RayMarchSteps(), 6);
  ASSERT_EQ(f.fragments.LodTable().size(), 2u);
  // Distances of at least 0.0001, divisors between 2 and 20.
  EXPECT_EQ(f.fragments.LodTable()[0].distance, TrailDistanceLevel::kMinimumDistance);
  EXPECT_EQ(f.fragments.LodTable()[0].divisor, 2u);
  EXPECT_EQ(f.fragments.LodTable()[1].divisor, 20u);
  ReadinessReporter reporter;
  EXPECT_TRUE(f.renderer.Shutdown(reporter));
  // The setting is declared after the fixture and so destroyed before it; the renderer has to be
  // out of its target list by then.
  EXPECT_TRUE(feature.targets.empty());
}

// A renderer made before the pipeline makes no trail until it is given the
// fragment renderer, and keeps the one its trails were registered with
// while any of them (active or fading) is held.
TEST(TrailRendererTest, TheFragmentRendererIsTakenOnlyWhileNoTrailIsHeld) {
  trail_renderer_test::Kit kit;
  TrailFragmentRenderer first{2}, second{2};
  TrailRenderer renderer{nullptr, &kit};
  int params = 0;
  EXPECT_EQ(renderer.CreateCloudTrail(1, &params, false), nullptr);
  ASSERT_TRUE(renderer.SetFragments(&first));
  TrailHandle* trail = renderer.CreateCloudTrail(1, &params, false);
  ASSERT_NE(trail, nullptr);
  EXPECT_EQ(first.Trails().size(), 1u);
  EXPECT_FALSE(renderer.SetFragments(&second));
  renderer.DetachTrail(trail, true);
  // A fading trail is still registered with the first renderer, so it blocks the change just as an
  // active one does.
  EXPECT_FALSE(renderer.SetFragments(&second));
  EXPECT_EQ(renderer.Fragments(), &first);
  renderer.DestroyAllTrails();
  EXPECT_TRUE(first.Trails().empty());
  EXPECT_TRUE(renderer.SetFragments(&second));
  EXPECT_EQ(kit.liveTrails, 0);
}

// When the pipeline goes, its fragment renderer and setting go first: the
// renderer drops its cloud trails without touching either, keeps the star
// row's handles, and makes nothing until it is bound again.
// The detached trails go with the renderer; an active trail stays with the
// owner holding its handle (a dropped one would leave the owner a handle
// to freed memory), undrawn, and goes once its owner detaches it.
TEST(TrailRendererTest, UnbindingDropsTheCloudTrailsWithoutTheGoneRenderer) {
  trail_renderer_test::Kit kit;
  // Held by pointer so that both can be destroyed while the trail renderer still exists.
  auto fragments = std::make_unique<TrailFragmentRenderer>(2);
  auto feature = std::make_unique<TrailsFeature>();
  TrailRenderer renderer{fragments.get(), &kit};
  renderer.Initialise(feature.get());
  int params = 0;
  TrailHandle* held = renderer.CreateCloudTrail(1, &params, false);
  ASSERT_NE(held, nullptr);
  // Uses the same record as the held trail, so both share one effect, and that effect must survive
  // when this trail goes.
  renderer.DetachTrail(renderer.CreateCloudTrail(2, &params, false), true);
  // The star's trail and handle belong to the test and live on its stack; the renderer only lists
  // the handle and must not free it.
  RegisteredTrail star{};
  TrailHandle starHandle{&star, 0};
  renderer.AddHandle(&starHandle);
  fragments.reset();
  feature.reset();
  // Both objects are already gone, so unbinding may use its old pointers to them only to forget
  // them: it must not unregister trails or leave the target list.
  renderer.Unbind();
  EXPECT_EQ(kit.liveTrails, 1);
  EXPECT_EQ(kit.liveEffects, 1);
  ASSERT_EQ(renderer.Active(1).size(), 1u);
  EXPECT_EQ(renderer.Active(1)[0], held);
  EXPECT_TRUE(renderer.Detached(2).empty());
  ASSERT_EQ(renderer.Active(0).size(), 1u);
  EXPECT_FALSE(renderer.Initialised());
  EXPECT_EQ(renderer.CreateCloudTrail(1, &params, false), nullptr);
  TrailFragmentRenderer next{2};
  EXPECT_FALSE(renderer.SetFragments(&next));  // not while trails are held
  // The owner still feeds and then lets go of its trail.
  const float head[4] = {1, 2, 3, 1}, velocity[4] = {0, 0, 0, 0};
  held->trail->trail->SetEmitter(head, velocity);
  // No fragment renderer is bound, so the trail and its effect have to be freed without being
  // unregistered.
  renderer.DetachTrail(held, false);
  EXPECT_EQ(kit.liveTrails, 0);
  EXPECT_EQ(kit.liveEffects, 0);
  // A frame must also run while unbound, here with the star's handle still in row 0.
  renderer.FramePass(1.0f / 60.0f, nullptr);
  // Shutdown waits for active handles, so the star's has to be taken out first.
  renderer.RemoveHandle(&starHandle);
  ReadinessReporter reporter;
  EXPECT_TRUE(renderer.Shutdown(reporter));
}
