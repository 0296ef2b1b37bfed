// The endless tone on a real object: the phase rising, wrapping and falling
// with the RTPC's mapping, the output kept continuous across direction
// changes, the hold of a fall until Reset, speed transitions (also a fast
// fall from rest), the longest step, and the first frame starting the clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "game/audio/audio_module.h"
#include "game/audio/tone_direction.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/support/arena_data_block.h"

namespace {

// A ship with the tone component sends its RTPC values to a recording audio service, and the tests
// compare the phase, output and speed, or the last recorded text, with values worked out by hand.
// Most tests call Advance with a chosen step, which makes the numbers exact; the last one goes
// through the frame hub. The service reaches the ship through this global pointer, set before a
// ship is made and cleared after the world is torn down.
audio_test::RecordingAudio* gToneAudio = nullptr;

class ToneServices final : public ComponentBase {
 public:
  ToneServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAudioService>(registry, gToneAudio, clearing);
  }
};

class ToneDirectionTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    gToneAudio = &audio_;
    RegisterAudioModule();
    data_ = std::make_unique<ArenaDataBlock>();
  }
  void TearDown() override {
    data_.reset();
    ObjectWorld::TearDown();
    UnregisterAudioModule();
    gToneAudio = nullptr;
  }
  // Each call makes a new ship, so one test can hold two independent tones. Values sent while the
  // ship went active are dropped, so a test sees only its own. Null means the object could not be
  // created.
  ToneDirectionComponent* Make(float maxSpeed, float fullRangeTime) {
    ToneDirectionDesc desc;
    desc.maxSpeed = maxSpeed;
    desc.fullRangeTime = fullRangeTime;
    desc.rtpc = Ptr32<const char>(static_cast<const char*>(ResourceArena::Get()->PointerAt(data_->Text("tone"))));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("ToneServices"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(ToneDirectionComponent::kClassName, &desc, sizeof(desc)));
    GameObject* ship = GameObject::FromHandle(Create(*prototypes_.back()));
    if (ship == nullptr) return nullptr;
    ship->GoLive();
    PassUntil([ship] { return ship->IsActive(); });
    EXPECT_TRUE(ship->IsActive());
    audio_.rtpcs.clear();
    return static_cast<ToneDirectionComponent*>(
        static_cast<IToneDirection*>(ship->LookupInterface(InterfaceIdFor<IToneDirection>())));
  }
  std::string LastRtpc() const { return audio_.rtpcs.empty() ? std::string() : audio_.rtpcs.back(); }
  // Builds the same text the recording service stores, with six decimals, so comparing two sent
  // values is exact only to that precision.
  static std::string Rtpc(float value) { return "tone=" + std::to_string(value); }

  audio_test::RecordingAudio audio_;
  ComponentType<ToneServices> servicesType_{"ToneServices", 4};
  std::unique_ptr<ArenaDataBlock> data_;
};

TEST_F(ToneDirectionTest, TheRtpcMapsTheOutputSlightlyBeyondBothEnds) {
  struct Case {
    float output, rtpc;
  };
  // The cases fit 1.01 * output - 0.005, held to 0..1: 0.1 gives 0.096, 0.004 would give just
  // under 0 and 1 would give 1.005. Both ends are thus reached slightly before the output gets
  // there.
  const Case cases[] = {{0.0f, 0.0f}, {0.004f, 0.0f}, {0.5f, 0.5f}, {0.1f, 0.096f}, {1.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_NEAR(ToneDirectionComponent::RtpcValue(c.output), c.rtpc, 1e-6f);
  }
}

TEST_F(ToneDirectionTest, ARisingToneWrapsAndALongFrameCountsOnlyTheLongestStep) {
  ToneDirectionComponent* tone = Make(0.5f, 0.0f);
  ASSERT_NE(tone, nullptr);
  EXPECT_TRUE(tone->InUpdateList());
  tone->Advance(0.2f);
  EXPECT_EQ(tone->CurrentDirection(), ToneDirectionComponent::kStable);
  EXPECT_EQ(LastRtpc(), Rtpc(0.0f)) << "a still tone sends its frozen output";

  tone->StartRising();
  tone->Advance(0.2f);
  EXPECT_FLOAT_EQ(tone->Speed(), 0.5f) << "no full-range time: the speed is there at once";
  EXPECT_NEAR(tone->Phase(), 0.1f, 1e-6f);
  EXPECT_EQ(LastRtpc(), Rtpc(ToneDirectionComponent::RtpcValue(tone->Output())));
  tone->Advance(2.0f);
  EXPECT_NEAR(tone->Phase(), 0.1f + 0.333f * 0.5f, 1e-6f) << "two seconds count as 0.333";
  // Five steps of 0.333 * 0.5 add 0.8325 to 0.2665, which makes 1.099 and wraps to 0.099.
  for (int i = 0; i < 5; ++i) tone->Advance(0.333f);
  EXPECT_NEAR(tone->Phase(), 0.2665f + 5 * 0.1665f - 1.0f, 1e-5f) << "wrapped past 1";
  tone->Advance(-1.0f);
  EXPECT_NEAR(tone->Phase(), 0.2665f + 5 * 0.1665f - 1.0f, 1e-5f) << "a negative step is 0";
}

TEST_F(ToneDirectionTest, DirectionChangesKeepTheOutputContinuous) {
  ToneDirectionComponent* tone = Make(0.5f, 0.0f);
  ASSERT_NE(tone, nullptr);
  // The rate steers the direction only; the speed is the last start's.
  tone->StartRising();
  tone->Advance(0.0f);
  tone->Advance(0.3f);
  tone->Advance(0.3f);
  ASSERT_NEAR(tone->Phase(), 0.3f, 1e-6f);
  const std::string rising = LastRtpc();

  tone->SetRate(-2.0f);
  // A step of 0 takes up the new direction without moving the phase, so the output before and
  // after the change can be compared directly.
  tone->Advance(0.0f);
  // While falling the output is 1 - phase, so keeping 0.3 means turning the phase over to 0.7. The
  // next 0.2 s at speed 0.5 take it to 0.8 and the output to 0.2.
  EXPECT_NEAR(tone->Phase(), 0.7f, 1e-6f);
  EXPECT_NEAR(tone->Output(), 0.3f, 1e-6f);
  EXPECT_EQ(LastRtpc(), rising) << "rising to falling";
  tone->Advance(0.2f);
  EXPECT_NEAR(tone->Output(), 0.2f, 1e-6f) << "and falls from there";

  tone->SetRate(0.0f);
  tone->Advance(0.3f);
  EXPECT_EQ(tone->CurrentDirection(), ToneDirectionComponent::kStable);
  EXPECT_NEAR(tone->Output(), 0.2f, 1e-6f) << "a constant tone holds the output";
  tone->Advance(0.3f);
  EXPECT_NEAR(tone->Output(), 0.2f, 1e-6f);

  tone->SetRate(3.0f);
  tone->Advance(0.0f);
  EXPECT_NEAR(tone->Phase(), 0.2f, 1e-6f) << "rising after falling: the phase turns over";
  EXPECT_NEAR(tone->Output(), 0.2f, 1e-6f);
}

TEST_F(ToneDirectionTest, AFallHoldsUntilReset) {
  ToneDirectionComponent* tone = Make(0.5f, 0.0f);
  ASSERT_NE(tone, nullptr);
  tone->StartFalling(false);
  EXPECT_TRUE(tone->IsLocked());
  // The fall is locked, so a positive rate can't turn it upwards. After Reset the same rate does,
  // but it is given again first.
  tone->SetRate(5.0f);
  tone->Advance(0.1f);
  EXPECT_EQ(tone->CurrentDirection(), ToneDirectionComponent::kDownwards);
  tone->Reset();
  EXPECT_FALSE(tone->IsLocked());
  tone->SetRate(5.0f);
  tone->Advance(0.1f);
  EXPECT_EQ(tone->CurrentDirection(), ToneDirectionComponent::kUpwards);
}

TEST_F(ToneDirectionTest, SpeedChangesTakeTheirShareOfTheFullRangeTime) {
  ToneDirectionComponent* tone = Make(1.0f, 2.0f);
  ASSERT_NE(tone, nullptr);
  tone->StartRising();
  // From 0 to the full speed: 2 s; the first frame of a transition is at
  // its start.
  const float expected[] = {0.0f, 0.125f, 0.25f, 0.375f};
  // A speed change of 1 over 2 s is 0.5 a second, or 0.125 for each frame of 0.25 s.
  for (float speed : expected) {
    tone->Advance(0.25f);
    EXPECT_NEAR(tone->Speed(), speed, 1e-6f);
  }
  // A restarted transition would show 0.375 again here, as its first frame doesn't move the speed.
  tone->StartRising();
  tone->Advance(0.25f);
  EXPECT_NEAR(tone->Speed(), 0.5f, 1e-6f) << "the same request starts no new transition";
  for (int i = 0; i < 8; ++i) tone->Advance(0.25f);
  EXPECT_FLOAT_EQ(tone->Speed(), 1.0f);

  // A fast fall from rest asks twice the full speed: the tone speeds up to
  // the full speed over the full time, once.
  ToneDirectionComponent* fast = Make(1.0f, 2.0f);
  ASSERT_NE(fast, nullptr);
  fast->StartFalling(true);
  // The first frame stands at the start and the other four add 0.125 each, giving 0.5. Heading for
  // twice the full speed would have given 1.0 by now.
  for (int i = 0; i < 5; ++i) fast->Advance(0.25f);
  EXPECT_NEAR(fast->Speed(), 0.5f, 1e-6f);
  for (int i = 0; i < 8; ++i) fast->Advance(0.25f);
  EXPECT_FLOAT_EQ(fast->Speed(), 1.0f);
}

TEST_F(ToneDirectionTest, TheFirstFrameOnlyStartsTheClock) {
  ToneDirectionComponent* tone = Make(0.5f, 0.0f);
  ASSERT_NE(tone, nullptr);
  tone->StartRising();
  float dt = 0.5f;
  // There is no earlier time to measure from yet, so nothing is sent; the second frame sends
  // exactly one value.
  gFrameUpdateHub.Run(&dt);
  EXPECT_TRUE(audio_.rtpcs.empty());
  gFrameUpdateHub.Run(&dt);
  ASSERT_EQ(audio_.rtpcs.size(), 1u);
  // The real time between the two runs is unknown, so only the upper limit can be checked: the
  // longest step at speed 0.5, or 0.1665.
  EXPECT_LE(tone->Phase(), 0.333f * 0.5f) << "the step is the counter's, not the hub's";
}

}  // namespace
