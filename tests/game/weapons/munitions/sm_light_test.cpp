#include "game/weapons/munitions/sm_light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/activities/activity_owner.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/ship_services.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/weapons/munitions/munition_component_world.h"

namespace sm_light_test {
namespace {

using munition_component_test::MunitionComponentWorld;
using munition_test::MunitionItem;
using weapon_items_test::F32;

class Lights final : public ILightService {
 public:
  void AddModelInstance(ISceneModel*) override {}
  SceneLightRef CreatePointLight(bool, float) override {
    // The count lets a test tell one light moved in every frame from a new light made per frame.
    ++made;
    return std::make_shared<SceneLight>();
  }
  int made = 0;
};

class Effects final : public IParticleEffects {
 public:
  bool CreateEffect(uint32_t, const float*) override { return false; }
  SceneParticleEffectRef CreateNamedEffect(const char* name, const char* category, const oMatrix44& frame) override {
    // Name and category are joined, so one string comparison checks both the effect's name and who
    // asked for it.
    names.push_back(std::string(name) + "/" + category);
    return std::make_shared<SceneParticleEffect>(nullptr, EffectLightRef(), frame);
  }
  std::vector<std::string> names;
};

class Visuals : public MunitionComponentWorld {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartWith(MunitionItem("Seeker", {}, {}, 1, 0, {}, {}, {{128, F32(10.0f)}})));
    global_.Register(InterfaceIdFor<ILightService>(), static_cast<ILightService*>(&lights_));
    global_.Register(InterfaceIdFor<IParticleEffects>(), static_cast<IParticleEffects*>(&effects_));
    global_.Register(InterfaceIdFor<PreFrameEndHub>(), &frameEnd_);
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &early_);
    // The trail record in the arena: its words, then the effect's name.
    record_ = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(64, 16));
    ASSERT_NE(record_, nullptr);
    std::memset(record_, 0, 64);
    // Word 8 is byte 32, beyond the four words that Trail fills in; the six bytes are the five
    // letters and the terminator.
    std::memcpy(record_ + 8, "Smoke", 6);
  }
  void TearDown() override {
    ResourceArena::Get()->Free(record_);
    MunitionComponentWorld::TearDown();
  }
  // A munition flying along +X at (0, 0, 10).
  GameObjectHandle Flying() {
    const GameObjectHandle m = Made("Seeker");
    oMatrix44 at = oMatrix44::Identity();
    // Row 2 is the forward axis, so it becomes +X. Row 0 turns to -Z with it, which keeps the
    // three rows at right angles while row 1 stays +Y.
    at.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
    at.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
    at.translation = oVector4(0.0f, 0.0f, 10.0f, 1.0f);
    PlaceOf(m)->transform = at;
    PlaceOf(m)->velocity = oVector4(30.0f, 0.0f, 0.0f, 0.0f);
    GoLive(m);
    PlaceOf(m)->follows = false;
    owners_.push_back(std::make_unique<ComponentActivityOwner>(Of(m)));
    return m;
  }
  // A trail record: the effect's name (or none), parameter 9, the delay.
  std::unique_ptr<SMSmokeTrail> Trail(bool named, float delay) {
    record_[0] = 0;
    // The name is stored as an arena offset rather than a pointer; offset 0 stands for no name.
    record_[1] = named ? ResourceArena::Get()->OffsetOf(record_ + 8) : 0u;
    record_[2] = 9;
    std::memcpy(&record_[3], &delay, 4);
    return std::make_unique<SMSmokeTrail>(owners_.back().get(), record_, 10);
  }
  void Early(float dt) { early_.Run(&dt); }
  Lights lights_;
  Effects effects_;
  SubscriberHub frameEnd_;
  SubscriberHub early_;
  uint32_t* record_ = nullptr;
  std::vector<std::unique_ptr<ComponentActivityOwner>> owners_;
};

TEST_F(Visuals, TheGlowSitsOneUnitBehindTheVisualPositionUntilStopped) {
  const GameObjectHandle m = Flying();
  const uint32_t block[1] = {0};
  SMLight light(owners_.back().get(), block, 1);
  const float dt = 0.016f;
  frameEnd_.Run(&dt);
  EXPECT_EQ(light.Light(), nullptr) << "not started: not listed";
  light.Start();
  frameEnd_.Run(&dt);
  frameEnd_.Run(&dt);
  ASSERT_NE(light.Light(), nullptr);
  EXPECT_EQ(lights_.made, 1);
  EXPECT_FLOAT_EQ(light.Light()->colour.x(), 100.0f);
  EXPECT_FLOAT_EQ(light.Light()->colour.Lane(1), 48.0f);
  EXPECT_FLOAT_EQ(light.Light()->colour.Lane(2), 12.0f);
  EXPECT_FLOAT_EQ(light.Light()->parameters[0], 50.0f);
  EXPECT_FLOAT_EQ(light.Light()->parameters[1], 5.0f);
  // One unit behind a munition at x = 0 that faces +X is x = -1, while z keeps the munition's 10.
  EXPECT_FLOAT_EQ(light.Light()->position.x(), -1.0f);
  EXPECT_FLOAT_EQ(light.Light()->position.Lane(2), 10.0f);
  light.Stop();
  // A light that still followed would move to x = 49 here.
  PlaceOf(m)->transform.translation = oVector4(50.0f, 0.0f, 10.0f, 1.0f);
  Step(0.016f);
  frameEnd_.Run(&dt);
  EXPECT_FLOAT_EQ(light.Light()->position.x(), -1.0f) << "stopped: the light stays";
}

TEST_F(Visuals, TheTrailStartsAfterItsDelayOncePerMunition) {
  const struct {
    const char* what;
    bool named;
    float delay;
    int framesBefore;  // frames of 0.1 s without a trail
    bool two;          // a second trail activity on the munition
  } cases[] = {{"no delay: the first frame, one trail for two activities", true, 0.0f, 0, true},
               {"after half a second", true, 0.5f, 4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The effects service is shared by the cases, so names from the case before would spoil the
    // comparison.
    effects_.names.clear();
    const GameObjectHandle m = Flying();
    auto first = Trail(c.named, c.delay);
    auto second = Trail(c.named, c.delay);
    first->Start();
    if (c.two) second->Start();
    for (int i = 0; i < c.framesBefore; ++i) {
      Early(0.1f);
      EXPECT_EQ(Of(m)->Exhaust(), nullptr) << i;
    }
    // With a delay of 0.5 s, four frames reach only 0.4 s; this one brings the clock to 0.51 s,
    // clear of any rounding at the limit itself.
    Early(0.11f);
    ASSERT_NE(Of(m)->Exhaust(), nullptr);
    EXPECT_EQ(effects_.names, std::vector<std::string>{"Smoke/SMSmokeTrail"}) << "one trail per munition";
    const SceneParticleEffectRef trail = Of(m)->Exhaust();
    EXPECT_EQ(trail->Value(), 9u);
    EXPECT_EQ(trail->Active(), 1u);
    EXPECT_EQ(trail->Flags(), 3u | 4u | 8u | 0x80u);
    EXPECT_FLOAT_EQ(trail->Velocity().x(), 30.0f);
    // It follows the visual orientation after the step, and a frame shift
    // scatters it by a unit about the location.
    Step(0.016f);
    EXPECT_FLOAT_EQ(trail->Transform().rows[2].x(), 1.0f);
    const oMatrix44 shift = oMatrix44::Identity();
    shiftHub_.Run(&shift);
    // Only the distance is compared, because the direction of the scatter is not fixed.
    EXPECT_NEAR(Length3f(trail->Transform().translation - PlaceOf(m)->transform.translation), 1.0f, 1e-4f);
    // Stopping switches it off; it stays with the munition.
    first->Stop();
    // In the case with two activities the second is still running here, yet stopping the first is
    // enough to switch off the trail they share.
    EXPECT_EQ(trail->Active(), 0u);
    EXPECT_EQ(Of(m)->Exhaust(), trail);
    second->Stop();
  }
}

TEST_F(Visuals, ARecordWithoutANameNeverMakesATrailButTheClockRuns) {
  const GameObjectHandle m = Flying();
  auto trail = Trail(false, 0.0f);
  trail->Start();
  for (int i = 0; i < 5; ++i) Early(0.1f);
  EXPECT_EQ(Of(m)->Exhaust(), nullptr);
  EXPECT_TRUE(effects_.names.empty());
  // The clock belongs to the munition, not to the effect: five frames of 0.1 s count up to 0.5
  // even though nothing was created.
  EXPECT_NEAR(Of(m)->TrailClock(), 0.5f, 1e-5f);
  trail->Stop();
}

}  // namespace
}  // namespace sm_light_test
