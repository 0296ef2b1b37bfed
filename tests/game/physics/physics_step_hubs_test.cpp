// The physics system's frame arithmetic and its step hubs on a real world:
// substep lengths, the remaining time, the hub order per substep and the
// step hub of a frame without substeps; and the settings' fallbacks.
#include "game/physics/physics_step_hubs.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/physics/world.h"
#include "game/physics/physics_settings.h"
#include "src/core/jobs/job_system.h"

namespace {

// All three callbacks write to one log, so the order between different hubs can be checked and not
// just the calls of each.
struct HubRecorder {
  SubscriberSlot substepSlot;
  SubscriberSlot solvedSlot;
  SubscriberSlot stepSlot;
  std::vector<std::pair<std::string, float>> log;

  bool OnSubstep(const PhysicsStepArgument& a) {
    log.push_back({"substep", a.seconds});
    return false;
  }
  bool OnSolved(const PhysicsStepArgument& a) {
    log.push_back({"solved", a.seconds});
    return false;
  }
  bool OnStep(const PhysicsStepArgument& a) {
    log.push_back({"step", a.seconds});
    return false;
  }
};

// A key ties a slot member to its callback at compile time. Subscribing and unsubscribing must use
// the same key, slot and hub.
const UpdatePass<HubRecorder, &HubRecorder::substepSlot, const PhysicsStepArgument&, &HubRecorder::OnSubstep>
    kSubstepKey;
const UpdatePass<HubRecorder, &HubRecorder::solvedSlot, const PhysicsStepArgument&, &HubRecorder::OnSolved> kSolvedKey;
const UpdatePass<HubRecorder, &HubRecorder::stepSlot, const PhysicsStepArgument&, &HubRecorder::OnStep> kStepKey;

class StepHubs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The job system comes up before the physics world library and goes down after it, once for
    // the whole suite.
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(oPhysics::World::Initialise());
  }
  static void TearDownTestSuite() {
    oPhysics::World::Shutdown();
    JobSystem::Release();
  }
  void SetUp() override {
    oPhysics::World::Params params;
    // The recorder's log has no lock, so its callbacks must not run at the same time.
    params.serial = true;
    world_ = std::make_unique<oPhysics::World>(params);
    // The world is handed the address of the hubs, which therefore have to outlive it; TearDown
    // resets the world while they still exist.
    world_->SetListener(&hubs_);
    ASSERT_NE(SubscriberSlot::Subscribe(recorder_.substepSlot, hubs_.SubstepHub(), kSubstepKey), nullptr);
    ASSERT_NE(SubscriberSlot::Subscribe(recorder_.solvedSlot, hubs_.SolvedHub(), kSolvedKey), nullptr);
    ASSERT_NE(SubscriberSlot::Subscribe(recorder_.stepSlot, hubs_.StepHub(), kStepKey), nullptr);
  }
  void TearDown() override {
    SubscriberSlot::Unsubscribe(recorder_.substepSlot, hubs_.SubstepHub(), kSubstepKey);
    SubscriberSlot::Unsubscribe(recorder_.solvedSlot, hubs_.SolvedHub(), kSolvedKey);
    SubscriberSlot::Unsubscribe(recorder_.stepSlot, hubs_.StepHub(), kStepKey);
    world_.reset();
  }

  PhysicsStepHubs hubs_;
  HubRecorder recorder_;
  std::unique_ptr<oPhysics::World> world_;
};

// At the default rate 0.1 s would need 0.1 * 60 = 6 substeps, but the maximum is 4. The frame is
// stretched to four substeps of 0.1 / 4 = 0.025 s, which gives eight alternating entries and one
// step entry with the full 0.1 s.
TEST_F(StepHubs, AStretchedFrameRunsTheHubsInOrderPerSubstep) {
  const PhysicsSettings settings = PhysicsSettings::Checked(nullptr);
  hubs_.ResetSubsteps();
  world_->AdvanceStretched(0.1f, settings.StepLength(), settings.maxSubsteps);
  ASSERT_EQ(hubs_.Substeps(), 4u);
  std::vector<std::pair<std::string, float>> expected;
  for (int i = 0; i < 4; ++i) {
    expected.push_back({"substep", 0.025f});
    expected.push_back({"solved", 0.025f});
  }
  expected.push_back({"step", 0.1f});
  // Sizes are compared first, as the loop indexes both lists.
  ASSERT_EQ(recorder_.log.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(recorder_.log[i].first, expected[i].first);
    EXPECT_FLOAT_EQ(recorder_.log[i].second, expected[i].second);
  }
  // The step hub runs after the last solve, before nothing else.
  EXPECT_EQ(recorder_.log[7].first, "solved");
  // The remaining time uses the nominal substep length.
  EXPECT_FLOAT_EQ(settings.RemainingTime(0.1f, hubs_.Substeps()), 0.1f - 4.0f / 60.0f);
}

// Subscribers to the step hub can rely on one call per advance, even when no time passes; they
// must accept zero seconds.
TEST_F(StepHubs, AFrameWithoutSubstepsStillRunsTheStepHubOnceWithZero) {
  hubs_.ResetSubsteps();
  world_->AdvanceStretched(0.0f, 1.0f / 60.0f, 4);
  EXPECT_EQ(hubs_.Substeps(), 0u);
  ASSERT_EQ(recorder_.log.size(), 1u);
  EXPECT_EQ(recorder_.log[0].first, "step");
  EXPECT_EQ(recorder_.log[0].second, 0.0f);
}

// Each field is checked by itself: a bad rate becomes 60 while the 8 beside it is kept, and a bad
// substep count becomes 4 while the rate of 30 stays. 64 is the largest count accepted.
TEST(PhysicsSettings, BadFieldsFallBackToTheDefaults) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    PhysicsSettings data;
    float rate;
    uint32_t maxSubsteps;
  } cases[] = {
      {{30.0f, 8}, 30.0f, 8}, {{0.0f, 8}, 60.0f, 8},    {{-5.0f, 8}, 60.0f, 8},  {{nan, 8}, 60.0f, 8},
      {{30.0f, 0}, 30.0f, 4}, {{30.0f, 64}, 30.0f, 64}, {{30.0f, 65}, 30.0f, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data.maxSubsteps);
    const PhysicsSettings s = PhysicsSettings::Checked(&c.data);
    EXPECT_EQ(s.rate, c.rate);
    EXPECT_EQ(s.maxSubsteps, c.maxSubsteps);
  }
}

// Four bytes would hold the rate of 30, yet the result is 60: a block is taken whole or not at
// all. A null pointer gives the defaults even with a sufficient size.
TEST(PhysicsSettings, DataBlocksTooShortForTheRecordGiveTheDefaults) {
  const PhysicsSettings record{30.0f, 8};
  const struct {
    const void* data;
    uint32_t bytes;
    float rate;
  } cases[] = {{&record, sizeof(record), 30.0f}, {&record, 4, 60.0f}, {&record, 0, 60.0f}, {nullptr, 8, 60.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(PhysicsSettings::FromBlock(c.data, c.bytes).rate, c.rate);
  }
}

// Carry and frame time are added and cut to whole substeps: 0.01 + 0.03 = 0.04 s is 2.4 substeps,
// so two are stepped. Above the maximum of four the whole frame is stepped, and 0.005 s, 0.3 of a
// substep, gives nothing yet.
TEST(PhysicsSettings, PredictedSteppedTime) {
  const PhysicsSettings s = PhysicsSettings::Checked(nullptr);
  const struct {
    float carry, dt, expected;
  } cases[] = {
      {0.0f, 1.0f / 60.0f, 1.0f / 60.0f},  // one whole substep
      {0.0f, 0.03f, 1.0f / 60.0f},         // a part substep is carried
      {0.01f, 0.03f, 2.0f / 60.0f},        // the carry counts
      {0.0f, 0.1f, 0.1f},                  // six substeps: beyond the maximum, stretched
      {0.0f, 0.005f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dt);
    EXPECT_FLOAT_EQ(s.PredictSteppedTime(c.carry, c.dt), c.expected);
  }
}

}  // namespace
