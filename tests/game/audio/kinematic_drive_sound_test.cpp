// The sounds of the kinematic drives over a running audio service: a curve
// drive's latched event from its start to its finish with the driven RTPC
// at the drive's progress, and a playback's channel sounds taking each
// channel's value under the channel's input name until it stops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "game/audio/driven_audio.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_control.h"
#include "game/kinematics/bezier_playback.h"
#include "game/kinematics/curve_drives.h"
#include "game/kinematics/kinematics_module.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/game/audio/audio_fixture.h"

namespace {

using namespace audio_test;

class DoorRig final : public IKinematicRig {
 public:
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  float* GetInput(const char* name, bool) override { return std::strcmp(name, "Door") == 0 ? &door : nullptr; }
  float door = 0.0f;
};

class PlayersShip final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return true; }
};

// An owner outside any component: the drives' sounds bind through its
// lookup (the rig, the audio service and its hub, the ship).
class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override { return services->FindNewest(id); }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }
  const ServiceFinder* services = nullptr;
  ActivityDataSpan span;
};

uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

class KinematicDriveSoundTest : public AudioServiceTest {
 protected:
  void SetUp() override {
    AudioServiceTest::SetUp();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    KinematicsModule::Register();
    StartAndActivate();
    services_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(service_.get()));
    services_.Register(InterfaceIdFor<AudioUpdateHub>(), &service_->UpdateHub());
    services_.Register(InterfaceIdFor<IShipControl>(), static_cast<IShipControl*>(&ship_));
    services_.Register(InterfaceIdFor<IKinematicRig>(), static_cast<IKinematicRig*>(&rig_));
    span_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kSpanBytes, 16));
    std::memset(span_, 0, kSpanBytes);
    owner_.services = &services_;
    owner_.span = {span_, kSpanBytes};
  }
  void TearDown() override {
    for (Activity* activity : made_) activity->Destroy();
    made_.clear();
    KinematicsModule::Unregister();
    ResourceArena::Get()->Free(span_);
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
    AudioServiceTest::TearDown();
  }
  uint32_t Place(const void* bytes, size_t size) {
    std::memcpy(span_ + used_, bytes, size);
    const uint32_t slot = ResourceArena::Get()->OffsetOf(span_ + used_);
    used_ += (size + 15) & ~size_t{15};
    return slot;
  }
  uint32_t Text(const char* text) { return Place(text, std::strlen(text) + 1); }
  // The curve audio description: event "door_move" on the owner's object
  // "Hatch", its driven RTPC "door_open".
  uint32_t SoundDescription() {
    AudioDescription object{};
    object.name = "Hatch";
    const uint32_t objectSlot = Place(&object, sizeof object);
    DrivenAudioCurveDesc d;
    d.eventName = Ptr32<const char>::FromOffset(Text("door_move"));
    d.objectMode = DrivenAudioDesc::kOwnObject;
    d.drivenRtpc = Ptr32<const char>::FromOffset(Text("door_open"));
    d.objectDesc = Ptr32<const AudioDescription>::FromOffset(objectSlot);
    return Place(&d, sizeof d);
  }
  Activity* MakeActivity(uint32_t key, const std::vector<uint32_t>& params) {
    std::vector<uint32_t> block = {key};
    block.insert(block.end(), params.begin(), params.end());
    const uint32_t slot = Place(block.data(), block.size() * 4);
    ActivityFactory* factory = FindActivityFactory(key);
    EXPECT_NE(factory, nullptr);
    if (factory == nullptr) return nullptr;
    Activity* activity = factory->Create(&owner_, static_cast<const uint32_t*>(ResourceArena::Get()->PointerAt(slot)),
                                         static_cast<uint32_t>(block.size()));
    if (activity != nullptr) made_.push_back(activity);
    return activity;
  }
  static void Advance(float dt) { gFrameUpdateHub.Run(&dt); }
  static size_t Posts(const char* event) { return ssnd::log::CountOf(Line("PostEvent", {H(event)})); }
  // The value last set on the sound's object, NaN when none was.
  static float Rtpc(const DrivenAudio& sound, const char* name) {
    AudioObject* object = sound.Audio().GetAudioObject();
    if (object == nullptr) return std::numeric_limits<float>::quiet_NaN();
    const uint64_t id = object->EngineId();
    object->Release();
    float value = std::numeric_limits<float>::quiet_NaN();
    if (ssnd::engine::GetRTPCValue(H(name), id, &value) != ssnd::kSuccess) {
      return std::numeric_limits<float>::quiet_NaN();
    }
    return value;
  }

  static constexpr size_t kSpanBytes = 8192;
  uint8_t* span_ = nullptr;
  size_t used_ = 0;
  DoorRig rig_;
  PlayersShip ship_;
  Owner owner_;
  std::vector<Activity*> made_;
};

TEST_F(KinematicDriveSoundTest, ACurveDrivesEventPlaysFromItsStartToItsFinishWithTheProgressAsItsRtpc) {
  // The door from 0 to 1 over the first second.
  const uint32_t sound = SoundDescription();
  auto* drive = static_cast<DriveKinematicCurve*>(
      MakeActivity(DriveKinematicCurve::kClassKey,
                   {Text("Door"), 0, Bits(0.0f), Bits(0.0f), Bits(1.0f), Bits(1.0f), 0, 0, 0, sound}));
  ASSERT_NE(drive, nullptr);
  drive->StartAll();
  EXPECT_TRUE(drive->Sound().HasAudioObject());
  EXPECT_EQ(Posts("door_move_bs_Hatch"), 1u);
  for (int i = 0; i < 5; ++i) Advance(0.1f);
  EXPECT_NEAR(rig_.door, 0.5f, 1e-4f);
  EXPECT_NEAR(Rtpc(drive->Sound(), "door_open"), 50.0f, 1e-2f);
  EXPECT_EQ(Posts("door_move_es_Hatch"), 0u) << "still moving";
  for (int i = 0; i < 6; ++i) Advance(0.1f);
  EXPECT_TRUE(drive->Sound().IsStopped());
  EXPECT_EQ(Posts("door_move_es_Hatch"), 1u);
  EXPECT_FLOAT_EQ(Rtpc(drive->Sound(), "door_open"), 100.0f);
  // Stopped after its finish: the event is not stopped again, the object
  // goes.
  drive->StopAll();
  EXPECT_EQ(Posts("door_move_es_Hatch"), 1u);
  EXPECT_FALSE(drive->Sound().HasAudioObject());
}

TEST_F(KinematicDriveSoundTest, APlaybacksChannelSoundsTakeEachChannelsValueUntilItStops) {
  // One channel: the door from 0 to 1 over 2 s, one sound definition.
  const float keys[2][6] = {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}};
  const uint32_t keySlot = Place(keys, sizeof keys);
  const uint32_t channel[6] = {Text("Door"), 0, 1, keySlot, 2, 0};
  const uint32_t channelSlot = Place(channel, sizeof channel);
  const uint32_t sound = SoundDescription();
  auto* play = static_cast<KinematicBezierCurveMultiple*>(
      MakeActivity(KinematicBezierCurveMultiple::kClassKey, {channelSlot, 1, sound, 1, 0, 0, 0, Bits(0.0f)}));
  ASSERT_NE(play, nullptr);
  play->StartAll();
  ASSERT_EQ(play->Sound().SoundCount(), 1u);
  EXPECT_EQ(Posts("door_move_bs_Hatch"), 1u);
  Advance(1.0f);
  EXPECT_NEAR(rig_.door, 0.5f, 0.05f);
  EXPECT_NEAR(Rtpc(play->Sound().SoundAt(0), "Door"), rig_.door, 1e-5f) << "the RTPC named like the channel's input";
  play->StopAll();
  EXPECT_FALSE(play->Sound().IsPlaying());
  EXPECT_EQ(Posts("door_move_es_Hatch"), 1u);
  EXPECT_EQ(play->Sound().SoundCount(), 0u);
}

}  // namespace
