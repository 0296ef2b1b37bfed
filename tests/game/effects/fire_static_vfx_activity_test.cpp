/*
 * Checks the weighted choice of an effect variant and three activities that launch the chosen
 * effect: at a place, bound to a bone, or thrown from one. The fixture writes a definition into
 * arena memory, and a fake owner hands out the factory, the rig and the phase hubs the activities
 * look up. A test makes an activity, runs a frame so that its instance exists, asks whether it is
 * ready, starts and stops it, and then asks whether it may be destroyed. A thrown effect needs two
 * frames first, as its motion comes from two samples of the rig.
 */
#include "game/effects/fire_static_vfx_activity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/objects/readiness_reporter.h"
#include "game/effects/effect_factory.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/symbol.h"

namespace {

TEST(PickWeightedVariantTest, TheDrawFallsOnAVariantOfPositiveWeight) {
  auto variants = [](std::vector<float> weights) {
    std::vector<EffectVariant> v;
    for (float w : weights) v.push_back({0, {}, 0, w});
    return v;
  };
  struct Case {
    std::vector<float> weights;
    float r;
    int32_t picked;
  };
  // The draw runs over the sum of the positive weights, not from 0 to 1. With {1, 1} the sum is 2,
  // so 0.5 falls in the first share and 1.5 in the second. A draw equal to the sum still gives a
  // valid index, and -1 means that no weight is positive. A negative weight takes no share, so
  // {-1, 2} at 0.5 gives index 1.
  const Case cases[] = {
      {{1}, 0.0f, 0},     {{1}, 0.999f, 0},  {{0, 1}, 0.0f, 1},   // weight 0 is never picked
      {{1, 1}, 0.5f, 0},  {{1, 1}, 1.5f, 1}, {{1, 1}, 2.0f, 1},   // rounding: the last positive one
      {{1, 0}, 1.0f, 0},  {{}, 0.0f, -1},    {{0, 0}, 0.0f, -1},  // nothing to pick
      {{-1, 2}, 0.5f, 1},
  };
  for (const Case& c : cases) {
    // Labels a case by its weight count in tens plus the draw: {1, 1} at 1.5 shows as 21.5.
    SCOPED_TRACE(c.weights.size() * 10 + c.r);
    const std::vector<EffectVariant> v = variants(c.weights);
    EXPECT_EQ(PickWeightedVariant(v.data(), static_cast<uint32_t>(v.size()), c.r), c.picked);
  }
  const std::vector<EffectVariant> v = variants({0, 1, -3});
  // The sum is 0 + 1, with -3 left out; adding it in would give -2.
  EXPECT_EQ(EffectVariantWeights(v.data(), 3), 1.0f);
}

// Its state is public so that a test can move the rig or make it unready between frames.
class FakeRig final : public IKinematicRig {
 public:
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  oMatrix44 GetWorldTransform() const override { return world; }
  bool ready = true;
  oMatrix44 world = oMatrix44::Identity();
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // Declaring this overload hides the other LookupInterface forms of the base class, which the
  // using declaration brings back.
  void* LookupInterface(InterfaceId id) const override { return registry.FindNewest(id); }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }
  ServiceRegistry registry;
  ActivityDataSpan span;
};

class FireStaticVFXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kBytes, 16));
    // Words that a definition does not fill in, such as the first two, read as 0.
    std::memset(data_, 0, kBytes);
    owner_.span = ActivityDataSpan{data_, kBytes};
    factory_ = std::make_unique<EffectFactoryComponent>(nullptr, nullptr);
    factory_->SetHub(&frame_);
    factory_->OnAttached();
    // The registry hands pointers back as void*, so the one stored must already point to the
    // interface part of the object. The address of the whole object may differ from it.
    owner_.registry.Register(InterfaceIdFor<IEffectFactory>(), static_cast<IEffectFactory*>(factory_.get()));
    owner_.registry.Register(InterfaceIdFor<IKinematicRig>(), static_cast<IKinematicRig*>(&rig_));
    owner_.registry.Register(InterfaceIdFor<GamePhaseHubB>(), &hubB_);
    owner_.registry.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
    owner_.registry.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA_);
  }
  void TearDown() override {
    // The factory goes before the lists of its hub are released, and the data block is freed while
    // the arena still runs.
    factory_.reset();
    frame_.ReleaseLists();
    hubB_.ReleaseLists();
    hubC_.ReleaseLists();
    hubA_.ReleaseLists();
    ResourceArena::Get()->Free(data_);
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  // The definition: variants of the weights (each with an empty effect
  // definition list), keep.
  uint32_t* Definition(std::vector<float> weights, bool keep) {
    auto* words = reinterpret_cast<uint32_t*>(data_);
    // The variants start at byte 64, clear of the definition words at the front of the same block.
    auto* variants = reinterpret_cast<EffectVariant*>(data_ + 64);
    for (size_t i = 0; i < weights.size(); ++i) variants[i] = {0, {}, 0, weights[i]};
    // The list is stored as an arena offset, not as a pointer, which is why the block has to come
    // from the arena. Words 2, 3 and 4 hold the offset, the count and the keep flag; no weights
    // give an offset and a count of 0.
    words[2] = weights.empty() ? 0 : ResourceArena::Get()->OffsetOf(variants);
    words[3] = static_cast<uint32_t>(weights.size());
    words[4] = keep ? 1 : 0;
    return words;
  }
  // Every call rewrites the one shared block, so activities made in the same test would read the
  // same definition. The tests keep one alive at a time.
  std::unique_ptr<FireStaticVFXActivity> Make(std::vector<float> weights, bool keep) {
    return std::make_unique<FireStaticVFXActivity>(&owner_, Definition(weights, keep), 16);
  }
  // Passes the same frame time to the phase hubs and the global update hub, with the factory's hub
  // last. Tests count on one call being enough for a change of the rig to reach a bound effect.
  void Frame(float dt = 0.1f) {
    hubA_.Run(&dt);
    hubB_.Run(&dt);
    gFrameUpdateHub.Run(&dt);
    hubC_.Run(&dt);
    frame_.Run(&dt);
  }
  static constexpr size_t kBytes = 512;
  uint8_t* data_ = nullptr;
  Owner owner_;
  FakeRig rig_;
  SubscriberHub hubB_;
  SubscriberHub hubC_;
  SubscriberHub hubA_;
  SubscriberHub frame_;
  std::unique_ptr<EffectFactoryComponent> factory_;
};

TEST_F(FireStaticVFXTest, WithoutAVariantOfWeightNoInstanceIsMade) {
  // An empty list and a list with weights of 0 only must end the same way.
  for (const auto& weights : {std::vector<float>{}, std::vector<float>{0, 0}}) {
    auto a = Make(weights, false);
    Frame();
    EXPECT_EQ(a->Instance(), nullptr);
    EXPECT_TRUE(a->HasNoVariant());
    // Made with true wherever the text is read; default reporters serve where only the yes or no
    // matters.
    ReadinessReporter reporter(true);
    EXPECT_FALSE(a->IsReadyToStart(reporter));
    EXPECT_STREQ(reporter.Text().Text(), "no variant");
    EXPECT_TRUE(factory_->Active().empty());
  }
}

TEST_F(FireStaticVFXTest, WaitsForItsInstanceAndTheRig) {
  auto a = Make({1}, false);
  ReadinessReporter before(true);
  // The constructor does not make the instance. Until a frame has run, the activity reports that
  // it waits for the render thread.
  EXPECT_FALSE(a->IsReadyToStart(before));
  EXPECT_STREQ(before.Text().Text(), "Waiting to synchronise with thread: Render");
  Frame();
  ASSERT_NE(a->Instance(), nullptr);
  ReadinessReporter quiet;
  // The instance alone is not enough: an unready rig also holds the start back.
  rig_.ready = false;
  EXPECT_FALSE(a->IsReadyToStart(quiet));
  rig_.ready = true;
  EXPECT_TRUE(a->IsReadyToStart(quiet));
}

TEST_F(FireStaticVFXTest, WithoutKeepTheInstanceIsDroppedAtStartAndTheCounterDecidesDestruction) {
  // A fixed seed keeps the random draws the same from run to run.
  SeedGlobalRandom(3);
  auto a = Make({1}, false);
  Frame();
  // Moved after the instance was made and before the start, so the 4 found below shows that the
  // place is taken at the start.
  rig_.world.translation = oVector4(4, 0, 0, 1);
  a->StartAll();
  EXPECT_EQ(a->Instance(), nullptr);
  ASSERT_EQ(factory_->Unreferenced().size(), 1u);  // running, its empty link not finished
  EXPECT_FLOAT_EQ(factory_->Unreferenced()[0]->Driver()->GetTransform()->translation.Lane(0), 4.0f);
  ReadinessReporter reporter(true);
  // The activity has let go of its instance, but the effect still runs and is still counted, and
  // that blocks the destruction.
  EXPECT_FALSE(a->IsReadyToDestroy(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "This object is still referenced by some other part of code.");
  a->StopAll();
  // The effect is ended through the factory, not through a pointer in the activity. Once a frame
  // has removed it, the activity may be destroyed.
  factory_->OnDeactivated();
  Frame();
  EXPECT_TRUE(factory_->Unreferenced().empty());
  ReadinessReporter after(true);
  EXPECT_TRUE(a->IsReadyToDestroy(after));
}

TEST_F(FireStaticVFXTest, AStopBeforeTheStartReleasesWithoutLaunching) {
  auto a = Make({1}, true);
  Frame();
  ASSERT_NE(a->Instance(), nullptr);
  // Stopping must give up the held instance even though StartAll never ran. The creator count is 0
  // at once, without another frame.
  a->StopAll();
  EXPECT_EQ(a->Instance(), nullptr);
  EXPECT_TRUE(factory_->Active().empty());
  EXPECT_TRUE(factory_->Unreferenced().empty());  // stopped at once: destroyed at its release
  EXPECT_EQ(a->CreatorCount(), 0);
  ReadinessReporter reporter(true);
  EXPECT_TRUE(a->IsReadyToDestroy(reporter));
}

TEST_F(FireStaticVFXTest, WithKeepTheInstanceIsHeldUntilStop) {
  auto a = Make({1}, true);
  Frame();
  a->StartAll();
  ASSERT_NE(a->Instance(), nullptr);
  ReadinessReporter reporter(true);
  // Here the held instance is what blocks the destruction, and the message differs from the one
  // for a dropped but running effect.
  EXPECT_FALSE(a->IsReadyToDestroy(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Finish should have cleared m_element.");
  a->StopAll();
  EXPECT_EQ(a->Instance(), nullptr);
  EXPECT_EQ(a->CreatorCount(), 0);
}

TEST_F(FireStaticVFXTest, ABoneBoundEffectFollowsTheRigUntilItsStop) {
  auto a = std::make_unique<FireBoneBoundVFXActivity>(&owner_, Definition({1}, false), 16);
  ReadinessReporter before(true);
  EXPECT_FALSE(a->IsReadyToStart(before));
  Frame();
  ASSERT_NE(a->Instance(), nullptr);
  ReadinessReporter quiet;
  EXPECT_TRUE(a->IsReadyToStart(quiet));
  rig_.world.translation = oVector4(1, 0, 0, 1);
  a->StartAll();
  // Keep is 0 in this definition, yet the instance stays held after the start, since it has to go
  // on following the rig.
  ASSERT_EQ(factory_->Active().size(), 1u);
  const EffectTransformDriver* driver = factory_->Active()[0]->Driver();
  EXPECT_FLOAT_EQ(driver->GetTransform()->translation.Lane(0), 1.0f);
  // No restart takes place: one frame carries the driver from 1 to 9.
  rig_.world.translation = oVector4(9, 0, 0, 1);
  Frame();
  EXPECT_FLOAT_EQ(driver->GetTransform()->translation.Lane(0), 9.0f);
  a->StopAll();
  EXPECT_EQ(a->Instance(), nullptr);
  Frame();
  EXPECT_TRUE(factory_->Active().empty());
  EXPECT_TRUE(factory_->Unreferenced().empty());
  ReadinessReporter after(true);
  EXPECT_TRUE(a->IsReadyToDestroy(after));
}

class FireBoneThrownTest : public FireStaticVFXTest {
 protected:
  // No bone (the rig's transform is sampled), launch velocity (0, 2, 0) in
  // bone space, one variant, keep.
  std::unique_ptr<FireBoneThrownVFXActivity> MakeThrown() {
    auto* words = reinterpret_cast<uint32_t*>(data_);
    auto* variants = reinterpret_cast<EffectVariant*>(data_ + 128);
    variants[0] = {0, {}, 0, 1.0f};
    // Six floats for words 2 to 7, of which the last three are the velocity. They push the variant
    // offset, the count and the keep flag to words 8, 9 and 10.
    const float launch[6] = {0, 0, 0, 0, 2, 0};
    // Copies the bits of the floats; assigning them to integer words would convert the values
    // instead.
    std::memcpy(&words[2], launch, sizeof launch);
    words[8] = ResourceArena::Get()->OffsetOf(variants);
    words[9] = 1;
    // Kept, so that Instance() is still set after the start when Thrown reads the driver from it.
    words[10] = 1;
    return std::make_unique<FireBoneThrownVFXActivity>(&owner_, words, 16);
  }
  // Rows hold the turned axes, so row 1, the turned Y axis, is (-sin, cos, 0).
  static oMatrix44 TurnedAboutZ(float angle) {
    oMatrix44 m = oMatrix44::Identity();
    m.rows[0] = oVector4(std::cos(angle), std::sin(angle), 0, 0);
    m.rows[1] = oVector4(-std::sin(angle), std::cos(angle), 0, 0);
    return m;
  }
  // Needs an instance to be held, as it is dereferenced unchecked. The result is null when the
  // driver is of another kind.
  const ThrownTransformDriver* Thrown(const FireBoneThrownVFXActivity& a) {
    return dynamic_cast<const ThrownTransformDriver*>(a.Instance()->Driver());
  }
};

TEST_F(FireBoneThrownTest, AStationaryBoneThrowsWithTheDefinitionVelocityOnly) {
  auto a = MakeThrown();
  ReadinessReporter reporter(true);
  Frame();
  EXPECT_FALSE(a->IsReadyToStart(reporter));
  // One sample gives no motion, so the activity is not ready until the second frame.
  EXPECT_EQ(a->Samples(), 1);
  Frame();
  ReadinessReporter quiet;
  ASSERT_TRUE(a->IsReadyToStart(quiet));
  a->StartAll();
  const ThrownTransformDriver* d = Thrown(*a);
  ASSERT_NE(d, nullptr);
  // Both samples have the same orientation, so there is no turn to carry over.
  EXPECT_FALSE(d->Spins());
  Frame(0.5f);
  EXPECT_NEAR(d->GetTransform()->translation.Lane(1), 1.0f, 1e-5f);  // 2 units/s for 0.5 s
  a->StopAll();
}

TEST_F(FireBoneThrownTest, ASpinningBoneThrowsAboutItsNormalisedAxis) {
  auto a = MakeThrown();
  rig_.world = TurnedAboutZ(0.0f);
  Frame(0.1f);
  // A turn of 0.05 rad within a frame of 0.1 s is 0.5 rad/s. The position is unchanged, so the rig
  // adds no linear velocity.
  rig_.world = TurnedAboutZ(0.05f);
  Frame(0.1f);
  ASSERT_EQ(a->Samples(), 2);
  a->StartAll();
  const ThrownTransformDriver* d = Thrown(*a);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->Spins());
  // The definition velocity turned by the bone's rows: (0, 2, 0) along the
  // turned Y axis.
  Frame(1.0f);
  const oVector4 t = d->GetTransform()->translation;
  // One second at (0, 2, 0) along the turned Y axis gives about (-0.100, 1.998, 0).
  EXPECT_NEAR(t.Lane(0), -2.0f * std::sin(0.05f), 1e-4f);
  EXPECT_NEAR(t.Lane(1), 2.0f * std::cos(0.05f), 1e-4f);
  for (int r = 0; r < 3; ++r) {
    // A rotation about an axis that failed to normalise would show up as NaN in these rows.
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(std::isnan(d->GetTransform()->rows[r].Lane(k)));
  }
  a->StopAll();
}

TEST_F(FireBoneThrownTest, AFrameTimeOfZeroAddsNoMotion) {
  auto a = MakeThrown();
  Frame(0.0f);
  rig_.world.translation = oVector4(5, 0, 0, 1);
  // The samples lie 5 units apart with no time between them, so dividing by the frame time would
  // give an infinite velocity. The effect has to start at x = 5 and move only by its own velocity,
  // 2 units in y after one second.
  Frame(0.0f);
  a->StartAll();
  const ThrownTransformDriver* d = Thrown(*a);
  ASSERT_NE(d, nullptr);
  Frame(1.0f);
  const oVector4 t = d->GetTransform()->translation;
  EXPECT_FLOAT_EQ(t.Lane(0), 5.0f);
  EXPECT_FLOAT_EQ(t.Lane(1), 2.0f);
  a->StopAll();
}

}  // namespace
