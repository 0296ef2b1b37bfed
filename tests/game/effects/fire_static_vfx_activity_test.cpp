#include "game/effects/fire_static_vfx_activity.h"

#include <gtest/gtest.h>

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
  const Case cases[] = {
      {{1}, 0.0f, 0},     {{1}, 0.999f, 0},  {{0, 1}, 0.0f, 1},   // weight 0 is never picked
      {{1, 1}, 0.5f, 0},  {{1, 1}, 1.5f, 1}, {{1, 1}, 2.0f, 1},   // rounding: the last positive one
      {{1, 0}, 1.0f, 0},  {{}, 0.0f, -1},    {{0, 0}, 0.0f, -1},  // nothing to pick
      {{-1, 2}, 0.5f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weights.size() * 10 + c.r);
    const std::vector<EffectVariant> v = variants(c.weights);
    EXPECT_EQ(PickWeightedVariant(v.data(), static_cast<uint32_t>(v.size()), c.r), c.picked);
  }
  const std::vector<EffectVariant> v = variants({0, 1, -3});
  EXPECT_EQ(EffectVariantWeights(v.data(), 3), 1.0f);
}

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
    std::memset(data_, 0, kBytes);
    owner_.span = ActivityDataSpan{data_, kBytes};
    factory_ = std::make_unique<EffectFactoryComponent>(nullptr, nullptr);
    factory_->SetHub(&frame_);
    factory_->OnAttached();
    owner_.registry.Register(InterfaceIdFor<IEffectFactory>(), static_cast<IEffectFactory*>(factory_.get()));
    owner_.registry.Register(InterfaceIdFor<IKinematicRig>(), static_cast<IKinematicRig*>(&rig_));
    owner_.registry.Register(InterfaceIdFor<GamePhaseHubB>(), &hubB_);
    owner_.registry.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
  }
  void TearDown() override {
    factory_.reset();
    frame_.ReleaseLists();
    hubB_.ReleaseLists();
    hubC_.ReleaseLists();
    ResourceArena::Get()->Free(data_);
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  // The definition: variants of the weights (each with an empty effect
  // definition list), keep.
  uint32_t* Definition(std::vector<float> weights, bool keep) {
    auto* words = reinterpret_cast<uint32_t*>(data_);
    auto* variants = reinterpret_cast<EffectVariant*>(data_ + 64);
    for (size_t i = 0; i < weights.size(); ++i) variants[i] = {0, {}, 0, weights[i]};
    words[2] = weights.empty() ? 0 : ResourceArena::Get()->OffsetOf(variants);
    words[3] = static_cast<uint32_t>(weights.size());
    words[4] = keep ? 1 : 0;
    return words;
  }
  std::unique_ptr<FireStaticVFXActivity> Make(std::vector<float> weights, bool keep) {
    return std::make_unique<FireStaticVFXActivity>(&owner_, Definition(weights, keep), 16);
  }
  void Frame(float dt = 0.1f) {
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
  SubscriberHub frame_;
  std::unique_ptr<EffectFactoryComponent> factory_;
};

TEST_F(FireStaticVFXTest, WithoutAVariantOfWeightNoInstanceIsMade) {
  for (const auto& weights : {std::vector<float>{}, std::vector<float>{0, 0}}) {
    auto a = Make(weights, false);
    Frame();
    EXPECT_EQ(a->Instance(), nullptr);
    EXPECT_TRUE(a->HasNoVariant());
    ReadinessReporter reporter(true);
    EXPECT_FALSE(a->IsReadyToStart(reporter));
    EXPECT_STREQ(reporter.Text().Text(), "no variant");
    EXPECT_TRUE(factory_->Active().empty());
  }
}

TEST_F(FireStaticVFXTest, WaitsForItsInstanceAndTheRig) {
  auto a = Make({1}, false);
  ReadinessReporter before(true);
  EXPECT_FALSE(a->IsReadyToStart(before));
  EXPECT_STREQ(before.Text().Text(), "Waiting to synchronise with thread: Render");
  Frame();
  ASSERT_NE(a->Instance(), nullptr);
  ReadinessReporter quiet;
  rig_.ready = false;
  EXPECT_FALSE(a->IsReadyToStart(quiet));
  rig_.ready = true;
  EXPECT_TRUE(a->IsReadyToStart(quiet));
}

TEST_F(FireStaticVFXTest, WithoutKeepTheInstanceIsDroppedAtStartAndTheCounterDecidesDestruction) {
  SeedGlobalRandom(3);
  auto a = Make({1}, false);
  Frame();
  rig_.world.translation = oVector4(4, 0, 0, 1);
  a->StartAll();
  EXPECT_EQ(a->Instance(), nullptr);
  ASSERT_EQ(factory_->Unreferenced().size(), 1u);  // running, its empty link not finished
  EXPECT_FLOAT_EQ(factory_->Unreferenced()[0]->Driver()->GetTransform()->translation.Lane(0), 4.0f);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(a->IsReadyToDestroy(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "This object is still referenced by some other part of code.");
  a->StopAll();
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
  ASSERT_EQ(factory_->Active().size(), 1u);
  const EffectTransformDriver* driver = factory_->Active()[0]->Driver();
  EXPECT_FLOAT_EQ(driver->GetTransform()->translation.Lane(0), 1.0f);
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

}  // namespace
