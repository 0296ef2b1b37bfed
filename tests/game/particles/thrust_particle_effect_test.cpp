/*
 * Checks how a thrust value and the camera distance steer a particle effect: whether it emits, its
 * spawn rate, size, position and detail. The fixture fills a plain record by byte offset, and each
 * test overrides the words it is about before making the effect. Started then runs the needed
 * order: live object, construction, start, and the commit of pending handles. After that a test
 * sets the thrust parameter or the camera, calls Update and reads the result from the particle
 * handle, often after planting a value such as -1 to show whether a write took place.
 */
#include "game/particles/activities/thrust_particle_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "tests/game/camera_stack_fakes.h"
#include "tests/game/particles/live_owner_fixture.h"

namespace thrust_test {

class ThrustParticleEffectTest : public live_owner_test::LiveOwnerTest {
 protected:
  void SetUp() override {
    LiveOwnerTest::SetUp();
    Offer<ICameraStackService>(&cameras_);
    // A plain record: effect "Jet", thrust from "Thrust" between 0.05 and
    // 1, a quarter of the rate following it.
    Word(24, Text("Jet"));
    Float(28, 1.0f);
    Float(32, 1.0f);
    Word(36, Text("Thrust"));
    Float(40, 0.05f);
    Float(44, 1.0f);
    Float(60, 0.25f);
    // Makes the name known to the fake particle service; it must match the text at offset 24.
    particles_.available.insert("Jet");
  }
  // Does not look at the record's validity, so the refusal tests can use it as well.
  std::unique_ptr<ThrustParticleEffect> Make() {
    return std::make_unique<ThrustParticleEffect>(&owner_, reinterpret_cast<uint32_t*>(data_), kBlockWords);
  }
  // A started effect on the live object, its handle committed.
  std::unique_ptr<ThrustParticleEffect> Started() {
    OnLiveObject();
    auto effect = Make();
    EXPECT_TRUE(effect->IsRecordValid()) << effect->RefusedReason();
    effect->Start();
    // Start leaves the new handle pending, and the tests want it committed before the first
    // Update.
    particles_.GetHandleLists()->CommitPending();
    EXPECT_NE(effect->Handle(), nullptr);
    return effect;
  }
  // Shares its name with the text at offset 36; the parameter is inserted on first use.
  float& Thrust() { return *params_->GetOrInsertFloat("Thrust"); }

  camera_fakes::FakeCameraService cameras_;
};

TEST_F(ThrustParticleEffectTest, EmitsWhileTheThrustIsInRangeWithARateFollowingIt) {
  auto effect = Started();
  LocationParticle* h = effect->Handle();
  EXPECT_FLOAT_EQ(h->firstScale, 1.0f);
  // The quarter at offset 60 is the scale and the bias is the rest, 1 - 0.25, so full thrust gives
  // a rate of exactly 1.
  EXPECT_FLOAT_EQ(effect->RateBias(), 0.75f);
  EXPECT_FLOAT_EQ(effect->RateScale(), 0.25f);
  struct Case {
    float thrust;
    bool emits;  // told to emit (an effect without an instance is never told to stop)
    float rate;  // 0.25 x clamp(t, 0, 1) + 0.75
  };
  // Both ends of the range count as inside. At 0.05 the rate is 0.25 x 0.05 + 0.75 = 0.7625. Out
  // of range the rate is still written, with the thrust clamped: -2 gives 0.75 and 1.01 gives 1.
  const Case cases[] = {
      {0.05f, true, 0.7625f}, {1.0f, true, 1.0f},   {0.0499f, false, 0.762475f},   {1.01f, false, 1.0f},
      {-2.0f, false, 0.75f},  {0.5f, true, 0.875f}, {std::nanf(""), false, 0.75f},  // not a number: out of range, no
                                                                                    // rate above the bias
  };
  for (const Case& c : cases) {
    // Reset in each round, so that a value left by the round before cannot pass for a fresh write.
    h->emitting = false;
    h->spawnRateScale = -1.0f;
    Thrust() = c.thrust;
    EXPECT_FALSE(effect->Update(0.016f));
    EXPECT_EQ(h->emitting, c.emits) << c.thrust;
    EXPECT_FLOAT_EQ(h->spawnRateScale, c.rate) << c.thrust;
  }
  // Placed at the rig's root: no node was named.
  EXPECT_EQ(effect->Node(), nullptr);
  EXPECT_FLOAT_EQ(h->transform.translation.Lane(2), 9.0f);
}

TEST_F(ThrustParticleEffectTest, AFinishedEffectOutOfRangeIsLeftAloneUntilTheThrustReturns) {
  auto effect = Started();
  LocationParticle* h = effect->Handle();
  h->wantsInstance = false;  // finished: no instance and none wanted
  h->spawnRateScale = -1.0f;
  // Moved to the origin by hand: x stays 0 if the update skips the effect and becomes 7, the
  // root's x, once it is placed again.
  h->transform = At(0, 0, 0);
  Thrust() = 0.0499f;
  effect->Update(0.016f);
  EXPECT_FLOAT_EQ(h->spawnRateScale, -1.0f) << "nothing written after the finish";
  EXPECT_FLOAT_EQ(h->transform.translation.Lane(0), 0.0f);
  Thrust() = 0.05f;
  effect->Update(0.016f);
  EXPECT_TRUE(h->emitting);
  EXPECT_FLOAT_EQ(h->spawnRateScale, 0.7625f);
  EXPECT_FLOAT_EQ(h->transform.translation.Lane(0), 7.0f);
}

TEST_F(ThrustParticleEffectTest, WithoutAThrustParameterItAlwaysEmitsAtTheFullRate) {
  // Slot 0 means no thrust parameter. The effect then behaves as at a thrust of 1: 0.25 x 1 + 0.75
  // = 1.
  Word(36, 0);
  auto effect = Started();
  effect->Update(0.016f);
  EXPECT_TRUE(effect->Handle()->emitting);
  EXPECT_FLOAT_EQ(effect->Handle()->spawnRateScale, 1.0f);
}

TEST_F(ThrustParticleEffectTest, NothingIsWrittenUnlessTheOwnerIsLive) {
  auto effect = Make();  // an owner outside any object
  effect->Start();
  // The handle exists even without a live object, so the checks below show that Update held back
  // and not that there was nothing to write to.
  particles_.GetHandleLists()->CommitPending();
  LocationParticle* h = effect->Handle();
  ASSERT_NE(h, nullptr);
  Thrust() = 0.5f;
  effect->Update(0.016f);
  EXPECT_FALSE(h->emitting);
  EXPECT_FLOAT_EQ(h->spawnRateScale, 1.0f);
}

TEST_F(ThrustParticleEffectTest, TheRateSourceSetsTheBiasAndItsComplementTheScale) {
  const float source = 0.4f;
  Word(64, Bytes(&source, sizeof(source)));
  // Switches the source on, and it replaces the quarter at offset 60: the bias is 0.4 and the
  // scale 1 - 0.4 = 0.6. A thrust of 0.5 then gives 0.6 x 0.5 + 0.4 = 0.7.
  Word(68, 1);
  auto effect = Started();
  EXPECT_FLOAT_EQ(effect->RateBias(), 0.4f);
  EXPECT_FLOAT_EQ(effect->RateScale(), 0.6f);
  Thrust() = 0.5f;
  effect->Update(0.016f);
  EXPECT_FLOAT_EQ(effect->Handle()->spawnRateScale, 0.7f);
}

TEST_F(ThrustParticleEffectTest, TheNodeComesFromTheDataOrAStringParameterElseTheRoot) {
  struct Case {
    bool fromParam;
    const char* dataName;
    const char* paramValue;  // null: no such parameter
    bool atNode;
  };
  // The word at offset 8 picks one source and there is no fallback between them: with the
  // parameter chosen but absent, the valid name "Exhaust" in the data is ignored and the effect
  // sits at the root.
  const Case cases[] = {
      {false, "Exhaust", nullptr, true}, {false, "Missing", nullptr, false},  {true, "Missing", "Exhaust", true},
      {true, "Exhaust", nullptr, false}, {true, "Exhaust", "Nowhere", false},
  };
  OnLiveObject();
  for (const Case& c : cases) {
    // A new table for each case, since a "NozzleNode" from an earlier one would otherwise remain.
    // It has to be registered again at once, because the registry still points to the table just
    // destroyed.
    params_ = std::make_unique<GenericParamTable>();
    owner_.registry.Register(InterfaceIdFor<GenericParamTable>(), params_.get());
    if (c.paramValue != nullptr) *params_->GetOrInsertText("NozzleNode") = oStringA(c.paramValue);
    Word(8, c.fromParam ? 1 : 0);
    Word(16, Text("NozzleNode"));
    Word(20, Text(c.dataName));
    auto effect = Make();
    effect->Start();
    EXPECT_EQ(effect->Node() != nullptr, c.atNode) << c.dataName << " " << (c.paramValue ? c.paramValue : "-");
    effect->Update(0.016f);
    // The node lies at (1, 2, 3) on a part at (10, 0, 0); the root at (7, 8, 9).
    EXPECT_FLOAT_EQ(effect->Handle()->transform.translation.Lane(0), c.atNode ? 11.0f : 7.0f);
    effect->Stop();
  }
}

TEST_F(ThrustParticleEffectTest, DistanceScalesGrowsPushesOutAndThinsTheEffect) {
  // Turns the distance scaling on; the scales, push-out and detail limits below take effect
  // through it.
  Word(12, 1);
  Float(28, 1.0f);    // near scale
  Float(32, 3.0f);    // far scale
  Float(48, 10.0f);   // push-out
  Float(52, 100.0f);  // near distance
  Float(56, 300.0f);  // far distance
  Float(72, 150.0f);  // full detail below
  Float(76, 250.0f);  // half detail below
  // The node's z axis is (0, 0, 2): normalised before the push.
  part_ = At(0, 0, 0);
  // Without normalising, this axis would double the push: 5 instead of 2.5 at a distance of 150.
  rig_.nodes["Exhaust"].local.rows[2] = oVector4(0, 0, 2, 0);
  rig_.nodes["Exhaust"].local.translation = oVector4(0, 0, 0, 1);
  Word(20, Text("Exhaust"));
  auto effect = Started();
  struct Case {
    float camera;  // camera distance along -z
    float scale;
    float push;
    float detail;
  };
  // At 150 the fraction is (150 - 100) / (300 - 100) = 0.25, so the scale is 1 + 0.25 x 2 = 1.5
  // and the push 0.25 x 10 = 2.5. At 400 the fraction is clamped to 1. The distance is taken to
  // the node, not to the pushed position, so pushes do not build up over frames.
  const Case cases[] = {
      {50.0f, 1.0f, 0.0f, 1.0f},   {150.0f, 1.5f, 2.5f, 0.5f},   {200.0f, 2.0f, 5.0f, 0.5f},
      {250.0f, 2.5f, 7.5f, 0.25f}, {400.0f, 3.0f, 10.0f, 0.25f},
  };
  Thrust() = 0.5f;
  for (const Case& c : cases) {
    cameras_.identity = At(0, 0, -c.camera);
    effect->Update(0.016f);
    LocationParticle* h = effect->Handle();
    EXPECT_FLOAT_EQ(h->firstScale, c.scale) << c.camera;
    EXPECT_FLOAT_EQ(h->transform.translation.Lane(2), c.push) << c.camera;
    EXPECT_FLOAT_EQ(h->detailFactor, c.detail) << c.camera;
  }
}

TEST(ThrustParticleDistance, DetailStepsAreStrictAndFractionsClamp) {
  EXPECT_FLOAT_EQ(ThrustParticleEffect::DetailFor(149.9f, 150.0f, 250.0f), 1.0f);
  EXPECT_FLOAT_EQ(ThrustParticleEffect::DetailFor(150.0f, 150.0f, 250.0f), 0.5f);
  EXPECT_FLOAT_EQ(ThrustParticleEffect::DetailFor(250.0f, 150.0f, 250.0f), 0.25f);
  // A NaN distance counts as near. With equal near and far distances there is no span to divide
  // by, so the fraction becomes a step: 0 below the limit and 1 from it on.
  EXPECT_FLOAT_EQ(ThrustParticleEffect::DistanceFraction(std::nanf(""), 100.0f, 300.0f), 0.0f);
  EXPECT_FLOAT_EQ(ThrustParticleEffect::DistanceFraction(99.0f, 100.0f, 100.0f), 0.0f);
  EXPECT_FLOAT_EQ(ThrustParticleEffect::DistanceFraction(100.0f, 100.0f, 100.0f), 1.0f);
}

TEST_F(ThrustParticleEffectTest, StopEndsTheEmissionAndTheReadinessNeedsTheChosenRig) {
  auto effect = Started();
  Thrust() = 0.5f;
  effect->Update(0.016f);
  effect->Stop();
  EXPECT_FALSE(effect->Handle()->emitting);
  // Handle() still returns the particle after the stop, so a planted value can show that Update no
  // longer writes to it.
  effect->Handle()->spawnRateScale = -1.0f;
  effect->Update(0.016f);
  EXPECT_FLOAT_EQ(effect->Handle()->spawnRateScale, -1.0f) << "the check handle went with the stop";

  ReadinessReporter ready(true);
  EXPECT_TRUE(effect->IsReadyToStart(ready));
  // With no parent to supply a rig, the new effect keeps waiting, and the reporter's text must
  // name the interface it lacks.
  Word(4, 1);  // the rig of the parents: the object has no parent
  auto inParents = Make();
  ReadinessReporter waiting(true);
  EXPECT_FALSE(inParents->IsReadyToStart(waiting));
  EXPECT_NE(std::string(waiting.Text().Text()).find("IKinematicRig"), std::string::npos) << waiting.Text().Text();
}

TEST_F(ThrustParticleEffectTest, RecordsThatLeaveTheirDataAreRefused) {
  struct Case {
    uint32_t offset;
    bool outside;  // else 0
    const char* reason;
  };
  const Case cases[] = {
      {24, false, "the effect name is missing or not whole inside the data"},
      {20, true, "the node name is not whole inside the data"},
      {64, true, "the rate source leaves the data"},
  };
  const uint32_t name = Text("Jet");
  for (const Case& c : cases) {
    // Puts the three words back to valid values before breaking one, so the reason reported can
    // come from that word alone. A node name of 0 is valid; an effect name of 0 is not.
    Word(20, 0);
    Word(24, name);
    Word(64, 0);
    Word(c.offset, c.outside ? OutsideSlot() : 0);
    auto effect = Make();
    EXPECT_FALSE(effect->IsRecordValid());
    EXPECT_STREQ(effect->RefusedReason(), c.reason);
  }
  // Clears the outside slot left by the last case, which would otherwise be refused first for
  // leaving the data.
  Word(64, 0);
  Word(68, 1);  // the source used but none given
  EXPECT_STREQ(Make()->RefusedReason(), "the rate source is used but missing");
}

}  // namespace thrust_test
