// Driven sounds over a running audio service: the range percentage, what
// Configure creates on the player's ship and on other ships, the initial
// value's sources, the driven and "ammo_loaded" RTPCs, the latched event,
// Stop and configuring again, and the broadcast through the mount's list.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/audio/driven_audio.h"
#include "game/audio/hardpoint_audio_component.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/weapon_ammunition.h"
#include "tests/game/audio/audio_fixture.h"
#include "tests/support/arena_data_block.h"

namespace {

using namespace audio_test;

// The fakes here answer from plain members, so a test changes the ship's situation by assigning a
// field, and the next query sees it. The flag starts true, the player's own ship; a test about
// another ship must clear it before Configure, where the object and event are made or left out.
class DrivenControl final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return self; }
  bool self = true;
};

class DrivenPlace final : public ILocation {
 public:
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oMatrix44 transform = oMatrix44::Identity();
};

// On false the out value is left untouched, so the 0 expected for a rig without a current value
// has to come from the sound and not from this fake.
class DrivenRig final : public IKinematicRig {
 public:
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  bool GetCurrentValue(float* value) const override {
    if (!hasValue) return false;
    *value = current;
    return true;
  }
  bool hasValue = true;
  float current = 0.75f;
};

class DrivenAmmunition final : public IWeaponAmmunition {
 public:
  uint32_t GetLoadedRounds() const override { return rounds; }
  uint32_t rounds = 0;
};

class DrivenAudioTest : public AudioServiceTest {
 protected:
  // The arena has to run before the data block and the object description, which are placed in it,
  // and the services have to be registered before NewSound binds them to a sound. The mount is
  // offered as the registry, so a configured sound shows up in mount_.DrivenSounds().
  void SetUp() override {
    AudioServiceTest::SetUp();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    data_ = std::make_unique<ArenaDataBlock>();
    StartAndActivate();
    services_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(service_.get()));
    services_.Register(InterfaceIdFor<AudioUpdateHub>(), &service_->UpdateHub());
    services_.Register(InterfaceIdFor<IShipControl>(), static_cast<IShipControl*>(&control_));
    services_.Register(InterfaceIdFor<ILocation>(), static_cast<ILocation*>(&place_));
    services_.Register(InterfaceIdFor<IDrivenAudioRegistry>(), static_cast<IDrivenAudioRegistry*>(&mount_));
    // The object's description, laid out in the arena as loaded data is.
    auto* object = static_cast<AudioDescription*>(ResourceArena::Get()->Allocate(sizeof(AudioDescription), 16));
    *object = AudioDescription();
    // This name becomes the last part of the posted event names, as in turret_move_bs_Turret.
    object->name = "Turret";
    objectDesc_ = object;
  }
  // The sounds go first, while the mount they leave and the description they point at still exist.
  // The description and the text block are then given back before the arena stops, since both live
  // in it.
  void TearDown() override {
    sounds_.clear();
    ResourceArena::Get()->Free(const_cast<AudioDescription*>(objectDesc_));
    data_.reset();
    ResourceArena::Stop();
    AudioServiceTest::TearDown();
  }
  // Text yields an arena offset, which PointerAt turns into the address that the 32-bit pointer is
  // made from. The text stays usable as long as data_ does.
  Ptr32<const char> Name(const char* text) {
    return Ptr32<const char>(static_cast<const char*>(ResourceArena::Get()->PointerAt(data_->Text(text))));
  }
  // The initial value goes to "turret_start" and the driven one to "turret_angle". Keeping the two
  // names apart lets a test tell what Configure set from what UpdateRtpc set.
  DrivenAudioDesc Desc(uint32_t driveMode = DrivenAudioDesc::kRangeA) {
    DrivenAudioDesc d;
    d.eventName = Name("turret_move");
    d.objectMode = DrivenAudioDesc::kOwnObject;
    d.driveMode = driveMode;
    d.drivenRtpc = Name("turret_angle");
    d.initialSource = DrivenAudioDesc::kConstant;
    d.initialValue = 12.5f;
    d.initialRtpc = Name("turret_start");
    d.objectDesc = Ptr32<const AudioDescription>(objectDesc_);
    return d;
  }
  // Each sound sits behind its own pointer, so the references handed out stay good when the vector
  // grows; the broadcast test holds three at once. The services are bound here because Configure
  // relies on them.
  DrivenAudio& NewSound() {
    sounds_.push_back(std::make_unique<DrivenAudio>(nullptr));
    sounds_.back()->BindServices(services_);
    return *sounds_.back();
  }
  // GetAudioObject hands out a counted reference, so it is released here, after the id has been
  // read. A sound without an object gives 0.
  static uint64_t IdOf(DrivenAudio& sound) {
    AudioObject* object = sound.Audio().GetAudioObject();
    if (object == nullptr) return 0;
    const uint64_t id = object->EngineId();
    object->Release();
    return id;
  }
  // The value last set on the sound's object, NaN when none was.
  static float Rtpc(DrivenAudio& sound, const char* name) {
    float value = std::numeric_limits<float>::quiet_NaN();
    if (ssnd::engine::GetRTPCValue(H(name), IdOf(sound), &value) != ssnd::kSuccess) {
      return std::numeric_limits<float>::quiet_NaN();
    }
    return value;
  }
  // Counts over the whole call log, so the expected numbers add up through a test and do not
  // restart after a stop.
  static size_t Posts(const char* event) { return ssnd::log::CountOf(Line("PostEvent", {H(event)})); }

  DrivenControl control_;
  DrivenPlace place_;
  HardpointAudioComponent mount_{nullptr, nullptr};
  std::unique_ptr<ArenaDataBlock> data_;
  const AudioDescription* objectDesc_ = nullptr;
  std::vector<std::unique_ptr<DrivenAudio>> sounds_;
};

// The result is the distance from the smaller bound over the width, clamped to 0 to 100. For
// bounds 1 and 0 at 0.25 that is 0.25 / 1, so 25: swapped bounds do not turn the direction round.
// For -2 to 2 at 0 it is 2 / 4, so 50. A range of no width gives 0 for any value, and so does NaN.
TEST_F(DrivenAudioTest, RangePercentIsMeasuredFromTheSmallerBound) {
  struct Case {
    float first, second, value, percent;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 0.5f, 50.0f},  {0.0f, 1.0f, 2.0f, 100.0f},
      {0.0f, 1.0f, -1.0f, 0.0f},  {1.0f, 0.0f, 0.25f, 25.0f},
      {3.0f, 3.0f, 3.0f, 0.0f},   {3.0f, 3.0f, 7.0f, 0.0f},
      {-2.0f, 2.0f, 0.0f, 50.0f}, {0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " to " + std::to_string(c.second) + " at " + std::to_string(c.value));
    EXPECT_FLOAT_EQ(DrivenAudio::RangePercent(c.first, c.second, c.value), c.percent);
  }
}

TEST_F(DrivenAudioTest, ConfigureOnThePlayersShipMakesTheObjectEventAndInitialValue) {
  DrivenAudio& sound = NewSound();
  sound.Configure(Desc());
  ASSERT_TRUE(sound.HasAudioObject());
  EXPECT_TRUE(sound.HasEvent());
  AudioObject* object = sound.Audio().GetAudioObject();
  ASSERT_NE(object, nullptr);
  // Masking first means that every option bit must be set while other flags on the object are
  // ignored.
  EXPECT_EQ(object->Flags() & DrivenAudio::kObjectFlags, DrivenAudio::kObjectFlags) << "all four option bits";
  object->Release();
  EXPECT_FLOAT_EQ(Rtpc(sound, "turret_start"), 12.5f);
  EXPECT_TRUE(sound.IsRegistered());
  EXPECT_EQ(mount_.DrivenSounds(), (std::vector<DrivenAudio*>{&sound}));
}

TEST_F(DrivenAudioTest, AnotherShipSoundsOnlyWhenTheDescriptionSaysForAllShips) {
  // Cleared before the sound is configured, because that is when the ship is asked for.
  control_.self = false;
  DrivenAudio& quiet = NewSound();
  quiet.Configure(Desc());
  EXPECT_FALSE(quiet.HasAudioObject());
  EXPECT_FALSE(quiet.HasEvent());
  EXPECT_FALSE(quiet.IsRegistered());
  DrivenAudioInput input;
  input.rangeASecond = 1.0f;
  input.valueA = 0.5f;
  // Calls are compared with a count taken just before, since the service and the fixture may
  // already have logged some.
  const size_t rtpcCalls = ssnd::log::CountOf("SetRTPCValue");
  EXPECT_FLOAT_EQ(quiet.UpdateRtpc(input), 50.0f) << "the value is still computed";
  EXPECT_EQ(ssnd::log::CountOf("SetRTPCValue"), rtpcCalls) << "no RTPC is set";
  const size_t posts = ssnd::log::CountOf("PostEvent");
  // Both calls must be harmless on a sound that has neither object nor event.
  quiet.Play();
  quiet.SetRtpc(1.0f, "broadcast");
  EXPECT_EQ(ssnd::log::CountOf("PostEvent"), posts);

  DrivenAudioDesc all = Desc();
  all.forAllShips = 1;
  DrivenAudio& loud = NewSound();
  loud.Configure(all);
  EXPECT_TRUE(loud.HasAudioObject());
  EXPECT_TRUE(loud.HasEvent());
}

TEST_F(DrivenAudioTest, TheInitialValueComesFromItsSource) {
  DrivenRig rig;
  // Registered before the sounds are made, so that BindServices can find the rig.
  services_.Register(InterfaceIdFor<IKinematicRig>(), static_cast<IKinematicRig*>(&rig));
  struct Case {
    const char* what;
    uint32_t source;
    bool rigHasValue;
    float expected;
  };
  // Only the constant source uses the 12.5 of the description. A rig without a value and an
  // unknown source both still set the parameter, to 0; were it left unset, Rtpc would give NaN and
  // the case would fail.
  const Case cases[] = {
      {"constant", DrivenAudioDesc::kConstant, true, 12.5f},
      {"the rig's current value", DrivenAudioDesc::kRigValue, true, 0.75f},
      {"a rig with no current value", DrivenAudioDesc::kRigValue, false, 0.0f},
      {"an unknown source", 7, true, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig.hasValue = c.rigHasValue;
    DrivenAudioDesc d = Desc();
    d.initialSource = c.source;
    DrivenAudio& sound = NewSound();
    sound.Configure(d);
    EXPECT_FLOAT_EQ(Rtpc(sound, "turret_start"), c.expected);
  }
}

TEST_F(DrivenAudioTest, UpdateDrivesTheRtpcByTheDriveModeAndFollowsTheOwner) {
  DrivenAmmunition ammunition;
  // Above the signed 32-bit maximum of 2147483647, so a signed conversion on the way would show up
  // as a negative number. A float holds 3000000000 exactly.
  ammunition.rounds = 3000000000u;
  services_.Register(InterfaceIdFor<IWeaponAmmunition>(), static_cast<IWeaponAmmunition*>(&ammunition));
  // The fields are the bounds of range A, the bounds of range B, then the two values. Range A
  // gives 0.25 / 1, so 25, and range B gives (18 - 10) / (20 - 10), so 80.
  DrivenAudioInput input{0.0f, 1.0f, 10.0f, 20.0f, 0.25f, 18.0f};
  struct Case {
    uint32_t driveMode;
    float expected;
  };
  const Case cases[] = {{DrivenAudioDesc::kRangeA, 25.0f}, {DrivenAudioDesc::kRangeB, 80.0f}, {2, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driveMode);
    DrivenAudio& sound = NewSound();
    sound.Configure(Desc(c.driveMode));
    // Moved after Configure, so in the first pass the z of 3 can only have reached the object
    // through UpdateRtpc.
    place_.transform.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
    EXPECT_FLOAT_EQ(sound.UpdateRtpc(input), c.expected);
    EXPECT_FLOAT_EQ(Rtpc(sound, "turret_angle"), c.expected) << "set also for a drive mode that gives 0";
    EXPECT_FLOAT_EQ(Rtpc(sound, "ammo_loaded"), 3.0e9f) << "the count is unsigned";
    AudioObject* object = sound.Audio().GetAudioObject();
    ASSERT_NE(object, nullptr);
    EXPECT_FLOAT_EQ(object->Position().z(), 3.0f) << "the own object is placed at the owner";
    object->Release();
  }
}

TEST_F(DrivenAudioTest, TheEventIsLatchedAndStopForgetsTheObject) {
  DrivenAudio& sound = NewSound();
  // There is no event to post a stop for yet; the call still has to set the stopped mark.
  sound.StopEvent();
  EXPECT_TRUE(sound.IsStopped()) << "marked stopped also without an event";

  sound.Configure(Desc());
  sound.Play();
  sound.Play();
  // Latched, self letter, the object's name: posted once until stopped.
  EXPECT_EQ(Posts("turret_move_bs_Turret"), 1u);
  // Stopping posts the matching "_es_" name and releases the latch, which is why the next Play
  // posts a second start.
  sound.StopEvent();
  EXPECT_EQ(Posts("turret_move_es_Turret"), 1u);
  sound.Play();
  EXPECT_EQ(Posts("turret_move_bs_Turret"), 2u);

  // Stop goes further than StopEvent: it drops the object and the event and leaves the mount's
  // list. Without an event the Play below posts nothing, so the count stays at 2.
  sound.Stop();
  EXPECT_FALSE(sound.HasAudioObject());
  EXPECT_FALSE(sound.HasEvent());
  EXPECT_FALSE(sound.IsRegistered());
  EXPECT_TRUE(mount_.DrivenSounds().empty());
  EXPECT_EQ(sound.Desc().initialValue, 12.5f) << "the description stays";
  sound.Play();
  EXPECT_EQ(Posts("turret_move_bs_Turret"), 2u);

  // The kept services are enough to configure again without another bind.
  sound.Configure(Desc());
  EXPECT_TRUE(sound.HasAudioObject());
  EXPECT_EQ(mount_.DrivenSounds(), (std::vector<DrivenAudio*>{&sound}));
}

// Configure has already listed the first two sounds, so registering the first again must not add a
// second entry. The unconfigured one is listed too, and the broadcast has to pass over it although
// it has no object. Taking out a null pointer changes nothing.
TEST_F(DrivenAudioTest, TheMountSetsAnRtpcOnEveryListedSound) {
  DrivenAudio& first = NewSound();
  DrivenAudio& second = NewSound();
  DrivenAudio& unconfigured = NewSound();
  first.Configure(Desc());
  second.Configure(Desc());
  mount_.Register(&first);
  mount_.Register(&unconfigured);
  mount_.Unregister(nullptr);
  EXPECT_EQ(mount_.DrivenSounds(), (std::vector<DrivenAudio*>{&first, &second, &unconfigured}))
      << "one entry each, in order";
  mount_.SetRtpcOnAll(4.0f, "heat");
  EXPECT_FLOAT_EQ(Rtpc(first, "heat"), 4.0f);
  EXPECT_FLOAT_EQ(Rtpc(second, "heat"), 4.0f);
  // Leaving the list does not touch the sound's object, so the second sound keeps 4 while the
  // first moves on to 9.
  mount_.Unregister(&second);
  mount_.SetRtpcOnAll(9.0f, "heat");
  EXPECT_FLOAT_EQ(Rtpc(first, "heat"), 9.0f);
  EXPECT_FLOAT_EQ(Rtpc(second, "heat"), 4.0f);

  // A sound going away leaves the list.
  sounds_.erase(sounds_.begin());
  // The erased element was the first sound, so its reference must not be used past this point. The
  // second was taken out above, which leaves one entry.
  EXPECT_EQ(mount_.DrivenSounds(), (std::vector<DrivenAudio*>{&unconfigured}));
}

}  // namespace
