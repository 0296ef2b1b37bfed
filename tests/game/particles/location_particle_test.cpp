/*
 * Checks how a LocationParticle gathers requests as pending bits and passes them to its effect
 * instance. Setters store a value on the handle and raise bits; Apply writes the pending values to
 * the instance and clears the bits it has dealt with, but takes nothing while there is no
 * instance. The tests attach instances by hand and call Apply themselves instead of running the
 * service's passes, so each step can be read from PendingBits and the instance's fields.
 */
#include "game/particles/location_particle.h"

#include <cmath>

#include "tests/game/particles/location_particles_fixture.h"

namespace {

class LocationParticleTest : public LocationParticlesFixture {
 protected:
  // A handle with a fresh (stopped) instance of "Loop" behind it.
  LocationParticle* WithInstance() {
    auto* h = new LocationParticle("Loop");
    h->instance = new ParticleEffectInstance(manager_, gEffects["Loop"], nullptr, nullptr, nullptr);
    // Listed so that TearDown can destroy it; no service knows of this handle.
    handles_.push_back(h);
    return h;
  }
  void TearDown() override {
    // Goes before the base teardown, while the manager that the instances were built on still
    // exists.
    for (LocationParticle* h : handles_) h->Destroy();
    LocationParticlesFixture::TearDown();
  }
  static oMatrix44 At(float x, float y, float z) {
    oMatrix44 m = oMatrix44::Identity();
    m.translation = oVector4(x, y, z, 1.0f);
    return m;
  }
  std::vector<LocationParticle*> handles_;
};

TEST_F(LocationParticleTest, ANewHandleWantsAnInstanceAndWaitsForItsFirstPosition) {
  LocationParticle h("Loop");
  EXPECT_EQ(h.PendingBits(), LocationParticle::kResetPosition);
  EXPECT_TRUE(h.wantsInstance);
  EXPECT_EQ(h.culling, 1);
  // Without an instance nothing is taken.
  h.SetTransform(At(1, 2, 3));
  h.Apply();
  EXPECT_EQ(h.PendingBits(),
            LocationParticle::kResetPosition | LocationParticle::kPosition | LocationParticle::kOrientation);
}

TEST_F(LocationParticleTest, TheResetStaysPendingUntilTheFirstPositionArrives) {
  LocationParticle* h = WithInstance();
  h->SetSpeedScale(2.0f);
  h->Apply();
  // The speed has been taken while the reset waits, so a missing position does not hold back the
  // other state.
  EXPECT_EQ(h->PendingBits(), LocationParticle::kResetPosition);
  EXPECT_FLOAT_EQ(h->instance->speedScale, 2.0f);
  h->Apply();  // still waiting, across passes
  EXPECT_EQ(h->PendingBits(), LocationParticle::kResetPosition);

  h->SetTransform(At(4, 5, 6));
  h->Apply();
  EXPECT_EQ(h->PendingBits(), 0u);
  // Placed twice: the emitters start at the position, not on a path to it.
  const EmitterState& e = h->instance->emitters[0];
  EXPECT_FLOAT_EQ(e.previousPosition[0], 4.0f);
  EXPECT_FLOAT_EQ(e.currentPosition[2], 6.0f);
}

TEST_F(LocationParticleTest, ScalesMeetTheDistanceFactorsInTheInstance) {
  LocationParticle* h = WithInstance();
  h->distanceFactors[0] = 0.5f;
  h->distanceFactors[1] = 0.25f;
  h->distanceFactors[2] = 0.1f;
  h->SetFirstScale(4.0f);
  h->SetSecondScale(2.0f);
  h->SetSpawnRateScale(3.0f);
  h->SetGapScale(7.0f);
  h->SetTimeScale(0.5f);
  // Each of the first three scales is multiplied by its factor: 4 x 0.5 = 2, 2 x 0.25 = 0.5 and 3
  // x 0.1 = 0.3. The gap and time scales arrive unchanged.
  h->Apply();
  ParticleEffectInstance* i = h->instance;
  EXPECT_FLOAT_EQ(i->sizeFactor, 2.0f);
  EXPECT_FLOAT_EQ(i->uniformRenderingScale, 0.5f);
  EXPECT_FLOAT_EQ(i->spawnRateScale, 0.3f);
  EXPECT_FLOAT_EQ(i->emitters[0].rateMultiplier, 0.3f);
  EXPECT_FLOAT_EQ(i->emitters[0].gapMultiplier, 7.0f);
  EXPECT_FLOAT_EQ(h->appliedTimeScale[0], 0.5f);

  // A factor change alone rewrites the instance's scales.
  h->distanceFactors[0] = 1.0f;
  // Writing to the array raises no bit, so Apply has to be told; the size then becomes 4 x 1 = 4.
  h->Raise(LocationParticle::kFirstFactor);
  h->Apply();
  EXPECT_FLOAT_EQ(i->sizeFactor, 4.0f);
}

TEST_F(LocationParticleTest, ZeroTintNeverReachesTheInstance) {
  struct Case {
    uint8_t rgba[4];
    bool reaches;
  };
  // Only four zero bytes count as no tint; black with an alpha of 9 is still passed on.
  const Case cases[] = {{{0, 0, 0, 0}, false}, {{0, 0, 0, 9}, true}, {{255, 1, 2, 3}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.rgba[0]));
    LocationParticle* h = WithInstance();
    h->SetTint(c.rgba);
    h->Apply();
    EXPECT_EQ(h->instance->tintSet != 0, c.reaches);
    if (c.reaches) {
      EXPECT_EQ(h->instance->tint[3], c.rgba[3]);
    }
  }
}

TEST_F(LocationParticleTest, VelocityIsKeptFromInstancesWithFlag0x80) {
  for (const bool flagged : {false, true}) {
    SCOPED_TRACE(flagged);
    LocationParticle* h = WithInstance();
    // The flag belongs to the instance, not the handle, and has to be there before Apply hands the
    // velocity over.
    if (flagged) h->instance->flags |= LocationParticle::kNoVelocityFlag;
    h->SetVelocity(oVector4(3, 0, 0, 0));
    h->Apply();
    EXPECT_FLOAT_EQ(h->instance->velocity[0], flagged ? 0.0f : 3.0f);
  }
}

TEST_F(LocationParticleTest, EmissionRequestsFollowTheInstancesOwnStoppedFlag) {
  LocationParticle* h = WithInstance();
  ParticleEffectInstance* i = h->instance;
  h->SetEmitting(true);
  h->Apply();
  EXPECT_EQ(i->stopped, 0);
  // A request that matches the running instance does not start it again.
  i->emitters[0].time = 1.5f;
  h->SetEmitting(true);
  h->Apply();
  // The 1.5 serves as a mark: a start would put the time back to 0, as the one further down does.
  EXPECT_FLOAT_EQ(i->emitters[0].time, 1.5f);
  // An instance that stopped by itself is started by the next request,
  // with the handle's pre-warm scale.
  i->Stop();
  h->preWarmScale = 0.0f;
  // The handle's previous request was also true, so comparing requests with each other would miss
  // this start; the instance's stopped flag shows that one is needed.
  h->SetEmitting(true);
  h->Apply();
  EXPECT_EQ(i->stopped, 0);
  EXPECT_FLOAT_EQ(i->preWarmScale, 0.0f);
  EXPECT_FLOAT_EQ(i->emitters[0].time, 0.0f);
  h->SetEmitting(false);
  h->Apply();
  EXPECT_EQ(i->stopped, 1);
}

TEST_F(LocationParticleTest, RestartReleasesTheInstanceAndRaisesTheWholeState) {
  for (const bool wants : {true, false}) {
    SCOPED_TRACE(wants);
    LocationParticle* h = WithInstance();
    ParticleEffectInstance* i = h->instance;
    h->SetTransform(At(1, 1, 1));
    h->Apply();
    h->SetEmitting(true);
    // Both requests are applied before the restart, so the bits checked at the end come from the
    // restart alone.
    h->Apply();
    h->wantsInstance = wants;
    h->Raise(LocationParticle::kRestart);
    h->Apply();
    EXPECT_EQ(h->instance, nullptr);
    EXPECT_TRUE(manager_->IsReleased(i));
    EXPECT_EQ(i->stopped, 1);
    // If another instance is wanted, the full state must be pending, because the new one knows
    // nothing of what the old one was sent. Otherwise nothing is left to send.
    EXPECT_EQ(h->PendingBits(), wants ? uint32_t{LocationParticle::kAllState} : 0u);
  }
}

TEST_F(LocationParticleTest, TheHolderReferenceGivesItsCountBack) {
  // Built directly, the handle starts with no holders, unlike one from CreateHandle. `a` and `b`
  // add one each, and the move hands b's count to `c`, so it stays at 2. Reaching 0 does not
  // destroy the handle, which is a local here.
  LocationParticle h("Loop");
  {
    LocationParticleRef a(&h);
    LocationParticleRef b = a;
    EXPECT_EQ(h.Holders(), 2);
    LocationParticleRef c = std::move(b);
    EXPECT_EQ(h.Holders(), 2);
  }
  EXPECT_EQ(h.Holders(), 0);
}

}  // namespace
