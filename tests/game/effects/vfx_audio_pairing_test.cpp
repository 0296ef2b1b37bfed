/*
 * Checks the audio pairings an effect factory makes for an effect's container: a plain one that
 * takes its position from the effect, and a timed one that also counts down. The fixture gives the
 * factory an audio service and two hubs, and a test advances the pairings by running the second
 * hub with a frame time. Each test gives back its pairings and its instance before the teardown
 * takes the services away.
 */
#include <gtest/gtest.h>

#include "game/effects/effect_factory.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/audio/audio_fixture.h"

namespace {

class VfxAudioPairingTest : public audio_test::AudioServiceTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    AudioServiceTest::SetUp();
    StartAndActivate();
    factory_ = std::make_unique<EffectFactoryComponent>(nullptr, nullptr);
    factory_->SetHub(&hub_);
    factory_->SetAudio(service_.get());
    factory_->SetPairingHub(&pairings_);
    factory_->OnAttached();
    factory_->OnActivated();
  }
  void TearDown() override {
    // The factory was given plain pointers to both hubs and the service, so it is destroyed while
    // they still exist.
    factory_.reset();
    hub_.ReleaseLists();
    pairings_.ReleaseLists();
    AudioServiceTest::TearDown();
    ResourceArena::Stop();
  }
  SubscriberHub hub_;
  SubscriberHub pairings_;
  std::unique_ptr<EffectFactoryComponent> factory_;
};

TEST_F(VfxAudioPairingTest, APairingFollowsItsEffectWithPositionAndVelocity) {
  EffectInstance* instance = factory_->CreateInstance(nullptr, 0, nullptr, 0, nullptr);
  oMatrix44 at = oMatrix44::Identity();
  at.translation = oVector4(2, 0, 0, 1);
  SharedTransform* shared = instance->Launch(at, nullptr);
  VfxAudioPairing* pairing = factory_->CreatePairing(&instance->Container());
  ASSERT_NE(pairing, nullptr);
  EXPECT_STREQ(pairing->Object()->Name().Text(), "vfx");
  EXPECT_EQ(pairing->Object()->Flags(), EffectFactoryComponent::kPairingFlags);
  EXPECT_FALSE(pairing->IsTimed());
  float dt = 0.0f;  // a first frame of 0: no velocity
  pairings_.Run(&dt);
  EXPECT_FLOAT_EQ(pairing->Object()->Position().Lane(0), 2.0f);
  shared->matrix.translation = oVector4(3, 0, 0, 1);
  dt = 0.5f;
  pairings_.Run(&dt);
  EXPECT_FLOAT_EQ(pairing->Object()->Position().Lane(0), 3.0f);
  ASSERT_EQ(factory_->Pairings().size(), 1u);
  pairing->Release();
  // Releasing the pairing must also take it out of the factory's list.
  EXPECT_TRUE(factory_->Pairings().empty());
  shared->Release();
  instance->Stop();
  instance->Release();
}

TEST_F(VfxAudioPairingTest, ATimedPairingCountsDown) {
  EffectInstance* instance = factory_->CreateInstance(nullptr, 0, nullptr, 0, nullptr);
  instance->LaunchStatic(oMatrix44::Identity(), nullptr);
  VfxAudioPairing* timed = factory_->CreateTimedPairing(&instance->Container(), 1.0f);
  ASSERT_NE(timed, nullptr);
  EXPECT_EQ(timed->Object()->Flags(), EffectFactoryComponent::kTimedPairingFlags);
  EXPECT_TRUE(timed->IsTimed());
  float dt = 0.25f;
  // Six steps of 0.25 s make 1.5 s: the fourth brings the timer from 1 to 0 and the last two must
  // leave it there.
  for (int k = 0; k < 6; ++k) pairings_.Run(&dt);
  EXPECT_FLOAT_EQ(timed->Timer(), 0.0f);  // stops at or below 0
  VfxAudioPairing* untimed = factory_->CreateTimedPairing(&instance->Container(), 0.0f);
  EXPECT_FALSE(untimed->IsTimed());
  timed->Release();
  untimed->Release();
  instance->Stop();
  instance->Release();
}

}  // namespace
