// The weapon mount's sound on a real mount object with its hardpoint audio
// component: both fire loops of one name, the reload cue window at the end
// of a short reload, a reload cut short by rounds, the low-ammunition
// threshold in percent, another ship's fire loops alone, the level RTPC and
// its reset at stop, and a sustain rate over a frame of no time.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/objects/component_type.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_module.h"
#include "game/audio/hardpoint_audio_component.h"
#include "game/audio/hardpoint_weapon_audio.h"
#include "game/interfaces/countermeasures.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/weapon_ammunition.h"
#include "game/interfaces/weapon_audio_state.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/support/arena_data_block.h"

namespace {

// Runs the weapon mount's sound, and the heat sink variant built on it, against fakes for the
// services it looks up. A test sets values in the fakes, then StartWeapon builds a mount, writes a
// binary description into the resource arena and starts the activity on it. From then on, calls on
// the hardpoint component and Frame drive the sound. Results are read from the one real emitter
// the fakes hand out, by way of the handles the sound keeps, or from the recording audio service
// for the global RTPC.
class GunEmitters final : public IAudioEmitterManager {
 public:
  bool IsReady(ReadinessReporter&) override { return true; }
  bool HasEmitter(const char*) const override { return true; }
  bool HasGroup(const char*) const override { return false; }
  void PostEvent(const char*, const char*) override {}
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc&, const oMatrix44&) override { return {}; }
  // Only "Gun" is known, the name FullDesc writes into its emitter record. Null is tested before
  // the comparison, since strcmp must not get it.
  CountedPtr<AudioEmitter> FindEmitter(const char* name) const override {
    return name != nullptr && std::strcmp(name, "Gun") == 0 ? gun : CountedPtr<AudioEmitter>();
  }
  CountedPtr<AudioEmitterGroup> FindGroup(const char*) const override { return {}; }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return false; }
  // A real emitter rather than a fake, so the events and RTPCs the sound adds can be looked up on
  // it afterwards.
  CountedPtr<AudioEmitter> gun{new AudioEmitter(nullptr, nullptr)};
};

class GunControl final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return self; }
  // Whether the local player flies the ship. Set it before StartWeapon, as the entries are chosen
  // at start.
  bool self = true;
};

class GunAmmunition final : public IWeaponAmmunition {
 public:
  uint32_t GetLoadedRounds() const override { return rounds; }
  uint32_t GetCapacity() const override { return capacity; }
  // The defaults describe an empty magazine that is being reloaded, so a test that changes nothing
  // begins inside a reload.
  uint32_t rounds = 0;
  uint32_t capacity = 40;
};

class GunReload final : public IWeaponReloadState {
 public:
  // Only kind 0 ever reports a reload.
  bool IsReloading(int32_t kind) const override { return kind == 0 && reloading; }
  bool reloading = true;
};

class GunProperties final : public IWeaponProperties {
 public:
  float GetReloadTime() const override { return reloadTime; }
  float GetSustainFigure() const override { return sustain; }
  int32_t GetRateWord() const override { return rate; }
  float reloadTime = 3.0f;
  float sustain = 0.0f;
  int32_t rate = 0;
};

class GunDistributor final : public IPowerDistributor {
 public:
  bool CanPay(int32_t, float) const override { return true; }
  float GetShare(int32_t) const override { return 1.0f; }
  // This 2.0 is the numerator of the sustain rate in the test of frames with no time.
  float Charge(int32_t) const override { return 2.0f; }
};

class GunPlant final : public IPowerPlant {
 public:
  IPowerDistributor* GetDistributor() override { return &distributor; }
  int32_t GetChannelId(const char*) const override { return 0; }
  GunDistributor distributor;
};

class GunLauncher final : public IHeatsinkLauncher {
 public:
  void LaunchHeatsink() override {}
  bool CanLaunch() const override { return true; }
  void RequestLaunch() override {}
  bool IsBusyOrLoaded() const override { return true; }
  bool IsDeploying() const override { return deploying; }
  // A vent of 4 seconds makes one second of venting a progress of 0.25.
  float GetDeployTime() const override { return 4.0f; }
  bool deploying = false;
};

class VentCallouts final : public IShipAudio {
 public:
  void OnCargoSpawned(const GameObjectHandle&) override {}
  void ReportCallout10() override { ++vented; }
  int vented = 0;
};

struct GunFakes {
  GunLauncher launcher;
  VentCallouts ship;
  GunEmitters emitters;
  GunControl control;
  GunAmmunition ammunition;
  GunReload reload;
  GunProperties properties;
  GunPlant plant;
  audio_test::RecordingAudio audio;
};
// GunServices is created by class name and can't be given the fakes, so it takes them from here.
// It reads through the pointer whenever it registers, so the pointer must be valid for as long as
// a mount exists.
GunFakes* gGun = nullptr;

class GunServices final : public ComponentBase {
 public:
  GunServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAudioEmitterManager>(registry, &gGun->emitters, clearing);
    RegisterInterface<IShipControl>(registry, &gGun->control, clearing);
    RegisterInterface<IWeaponAmmunition>(registry, &gGun->ammunition, clearing);
    RegisterInterface<IWeaponReloadState>(registry, &gGun->reload, clearing);
    RegisterInterface<IWeaponProperties>(registry, &gGun->properties, clearing);
    RegisterInterface<IPowerPlant>(registry, &gGun->plant, clearing);
    RegisterInterface<IAudioService>(registry, &gGun->audio, clearing);
    RegisterInterface<IHeatsinkLauncher>(registry, &gGun->launcher, clearing);
    RegisterInterface<IShipAudio>(registry, &gGun->ship, clearing);
  }
};

// Stands in for the owner of an activity: lookups go to the mount, or give null while there is
// none, and the data span is the arena block that holds the description.
class MountOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return mount; }
  void* LookupInterface(InterfaceId id) const override {
    return mount != nullptr ? mount->LookupInterface(id) : nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
  GameObject* mount = nullptr;
  ActivityDataSpan span;
};

using E = HardpointWeaponAudio::Entry;

class HardpointWeaponAudioTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    gGun = &fakes_;
    RegisterAudioModule();
    data_ = std::make_unique<ArenaDataBlock>(8192);
  }
  // The weapon goes first, while the mount and the arena data it was started from still exist. The
  // fakes' pointer is cleared last because the mount's components register through it.
  void TearDown() override {
    weapon_.reset();
    data_.reset();
    ObjectWorld::TearDown();
    UnregisterAudioModule();
    gGun = nullptr;
  }
  uint32_t T(const char* text) { return data_->Text(text); }
  // Gives the arena offset of the stored words, not a pointer. Records refer to each other and to
  // their texts by such offsets, which is how FullDesc can nest one Rec call in another.
  uint32_t Rec(const std::vector<uint32_t>& words) { return ResourceArena::Get()->OffsetOf(data_->Words(words)); }
  // A description is made of 32-bit words, so a float is stored as its bit pattern and not
  // converted to an integer.
  static uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
  // Every feature, "for others" on each when `others`; the reload cue at
  // `placement` lasting `cue` seconds.
  std::vector<uint32_t> FullDesc(uint32_t others, uint32_t placement = 1, float cue = 5.0f) {
    // Nine slots, one per feature and found by position; slot 7 stays zero. The order of the words
    // inside a record matters just as much.
    std::vector<uint32_t> d(9, 0);
    d[0] = Rec({T("shot"), 1, 1, T("hum"), others, 1});
    // Must match the name GunEmitters answers to, or no emitter is found.
    d[1] = Rec({T("Gun")});
    d[2] = Rec({T("reload"), T("reload_progress"), others,
                Rec({T("reload_cue"), T("cue_progress"), Bits(cue), placement, others})});
    // The 25 is a percentage of the capacity, not a number of rounds.
    d[3] = Rec({T("ammo_low"), T("ammo_state"), T("rounds"), 25, 1, others});
    d[4] = Rec({T("power"), T("drain"), others, Rec({T("charge"), others}), Rec({T("sustain"), others})});
    d[5] = Rec({T("count"), others});
    d[6] = Rec({T("engaged"), others});
    d[8] = Rec({T("weapon_level")});
    return d;
  }
  // Whatever the fakes should say at start has to be set before this call. Each call makes a new
  // mount and points the shared owner_ at it, so an earlier weapon should be reset first.
  HardpointWeaponAudio& StartWeapon(const std::vector<uint32_t>& desc) {
    prototype_ = std::make_unique<ObjectPrototype>("Hardpoint");
    EXPECT_TRUE(prototype_->AddComponent("GunServices"));
    EXPECT_TRUE(prototype_->AddComponent(HardpointAudioComponent::kClassName));
    mount_ = GameObject::FromHandle(Create(*prototype_));
    EXPECT_NE(mount_, nullptr);
    mount_->GoLive();
    PassUntil([this] { return mount_->IsActive(); });
    hardpoint_ = static_cast<HardpointAudioComponent*>(
        static_cast<IHardpointAudio*>(mount_->LookupInterface(InterfaceIdFor<IHardpointAudio>())));
    owner_.mount = mount_;
    owner_.span = data_->Span();
    std::vector<uint32_t> words = {AudioHardpointWeapon::kClassKey, 0, Rec(desc)};  // word 1: the description
    block_ = words;
    weapon_ =
        std::make_unique<AudioHardpointWeapon>(&owner_, data_->Words(block_), static_cast<uint32_t>(block_.size()));
    weapon_->Start();
    return weapon_->Sound();
  }
  // Goes from an entry to its event on the emitter by the id in its handle. An entry that was
  // never set up has an invalid handle and gives null, which Started counts as not started.
  const AudioEmitterEvent* Event(E entry) const {
    const AudioEmitterHandle& h = weapon_->Sound().Handle(entry);
    return h.IsValid() ? fakes_.emitters.gun->FindEvent(static_cast<uint32_t>(h.Id())) : nullptr;
  }
  bool Started(E entry) const {
    // Asked to start and not asked to stop since (the emitter's own update,
    // which would settle the states, does not run here).
    const AudioEmitterEvent* e = Event(entry);
    return e != nullptr && (e->state == AudioEmitterEvent::kStartRequested || e->state == AudioEmitterEvent::kPlaying ||
                            e->state == AudioEmitterEvent::kRestartPending);
  }
  float Rtpc(E entry) const {
    const AudioEmitterHandle& h = weapon_->Sound().Handle(entry);
    const AudioEmitterRtpc* r = h.IsValid() ? fakes_.emitters.gun->FindRtpc(static_cast<uint32_t>(h.Id())) : nullptr;
    // Not-a-number equals nothing, so an absent RTPC fails a comparison instead of passing for a
    // value of zero.
    return r != nullptr ? r->value : std::numeric_limits<float>::quiet_NaN();
  }
  static void Frame(float dt) { gFrameEndHub.Run(&dt); }

  GunFakes fakes_;
  ComponentType<GunServices> servicesType_{"GunServices", 2};
  std::unique_ptr<ArenaDataBlock> data_;
  std::unique_ptr<ObjectPrototype> prototype_;
  GameObject* mount_ = nullptr;
  HardpointAudioComponent* hardpoint_ = nullptr;
  MountOwner owner_;
  std::vector<uint32_t> block_;
  std::unique_ptr<AudioHardpointWeapon> weapon_;
};

TEST_F(HardpointWeaponAudioTest, OneActivationStartsBothFireLoopsOfTheName) {
  fakes_.ammunition.rounds = 30;
  HardpointWeaponAudio& sound = StartWeapon(FullDesc(0));
  // Start has made the weapon's entries the mount's activity, which is what lets Frame and the
  // channels reach them.
  EXPECT_EQ(hardpoint_->Activity(), &weapon_->Entries());
  ASSERT_NE(Event(E::kBeginEnd), nullptr);
  ASSERT_NE(Event(E::kRetrigger), nullptr);
  // Two events coexist on one emitter for the fire sound, told apart by their flags.
  EXPECT_EQ(Event(E::kBeginEnd)->flags, 6u);
  EXPECT_EQ(Event(E::kRetrigger)->flags, 10u);
  EXPECT_STREQ(Event(E::kRetrigger)->eventName.Text(), "shot");
  hardpoint_->Activate();
  EXPECT_TRUE(Started(E::kBeginEnd));
  EXPECT_TRUE(Started(E::kRetrigger));
  hardpoint_->Deactivate();
  EXPECT_FALSE(Started(E::kBeginEnd));
  // Deactivating stops the sound but keeps the subscription, so the mount can be activated again.
  EXPECT_TRUE(sound.Subscribed(0));
}

TEST_F(HardpointWeaponAudioTest, ACueAtTheEndOfAShortReloadPlaysFromTheFirstFrameUntilTheReloadEnds) {
  fakes_.properties.reloadTime = 3.0f;
  HardpointWeaponAudio& sound = StartWeapon(FullDesc(0, 1, 5.0f));
  // The cue asks for 5 seconds and the reload takes 3, so the window is 3. Placed at the end of
  // the reload, it opens at 3 - 3 = 0 seconds, hence on the first frame.
  EXPECT_FLOAT_EQ(sound.CueWindow(), 3.0f) << "the cue never lasts longer than the reload";
  struct Step {
    bool cue;
    float progress;
  };
  // With frames of one second the cue has run 1/3, then 2/3, then the whole of its window. On the
  // third frame it is no longer playing, yet its progress still reaches 1.
  const Step steps[] = {{true, 1.0f / 3.0f}, {true, 2.0f / 3.0f}, {false, 1.0f}};
  for (const Step& step : steps) {
    SCOPED_TRACE(sound.ReloadElapsed());
    Frame(1.0f);
    EXPECT_TRUE(Started(E::kReloadLoop));
    EXPECT_EQ(Started(E::kReloadCue), step.cue);
    EXPECT_FLOAT_EQ(Rtpc(E::kCueProgress), step.progress);
  }
  // The progress reads the time the cue counted, one frame behind.
  EXPECT_FLOAT_EQ(Rtpc(E::kReloadProgress), 2.0f / 3.0f);

  // Rounds arrive: the loop and the cue stop and the count starts again.
  fakes_.ammunition.rounds = 12;
  // The fake still reports a reload here, so it is the rounds alone that end it.
  Frame(1.0f);
  EXPECT_FALSE(Started(E::kReloadLoop));
  EXPECT_FALSE(Started(E::kReloadCue));
  EXPECT_EQ(sound.ReloadElapsed(), 0.0f);
  EXPECT_FLOAT_EQ(Rtpc(E::kLoadedRounds), 12.0f);
}

TEST_F(HardpointWeaponAudioTest, TheLowAmmunitionCueInPercentOfTheCapacity) {
  struct Case {
    uint32_t rounds;
    bool low;
  };
  // The limit is inclusive: 10 rounds are exactly 25 % and count as low, 11 are 27.5 % and don't.
  // An empty magazine counts as low too.
  for (const Case c : {Case{10, true}, Case{11, false}, Case{0, true}}) {
    SCOPED_TRACE(c.rounds);
    fakes_.ammunition.rounds = c.rounds;
    StartWeapon(FullDesc(0));
    hardpoint_->Activate();
    EXPECT_EQ(Started(E::kLowAmmo), c.low) << "25 % of 40 is 10";
    // Destroyed before the next pass makes another mount, since the old weapon refers to the same
    // owner_.
    weapon_.reset();
  }
}

TEST_F(HardpointWeaponAudioTest, AnotherShipWithoutForOthersFlagsGetsOnlyItsFireLoops) {
  fakes_.control.self = false;
  HardpointWeaponAudio& sound = StartWeapon(FullDesc(0));
  EXPECT_TRUE(sound.Handle(E::kBeginEnd).IsValid());
  EXPECT_TRUE(sound.Handle(E::kRetrigger).IsValid());
  // Everything after the two fire loops must be missing, because the description is built with
  // zero in its "for others" words.
  for (uint32_t e = E::kThird; e < E::kEntryCount; ++e) {
    EXPECT_FALSE(sound.Handle(static_cast<E>(e)).IsValid()) << e;
  }
  for (uint32_t s = 2; s < 11; ++s) EXPECT_FALSE(sound.Subscribed(s)) << s;
  EXPECT_TRUE(sound.Subscribed(0));
  EXPECT_TRUE(sound.Subscribed(11)) << "the level RTPC has no owner test";
}

TEST_F(HardpointWeaponAudioTest, TheLevelSetsItsGlobalRtpcAndStopSetsItBackToZero) {
  StartWeapon(FullDesc(1));
  struct Case {
    float level;
    std::string rtpc;
  };
  // Level 0 gives the full 1.0, level 1 gives half, and a negative level gives zero however far
  // below it lies.
  const Case cases[] = {{0.0f, "weapon_level=1.000000"},
                        {1.0f, "weapon_level=0.500000"},
                        {-1.0f, "weapon_level=0.000000"},
                        {-3.0f, "weapon_level=0.000000"}};
  for (const Case& c : cases) {
    fakes_.audio.rtpcs.clear();
    hardpoint_->SetLevel(c.level);
    EXPECT_EQ(fakes_.audio.rtpcs, (std::vector<std::string>{c.rtpc})) << c.level;
  }
  // Emptied so that the value written by Stop is the only one left to compare.
  fakes_.audio.rtpcs.clear();
  weapon_->Stop();
  EXPECT_EQ(fakes_.audio.rtpcs, (std::vector<std::string>{"weapon_level=0.000000"}));
  EXPECT_FALSE(weapon_->Sound().GlobalRtpcUsed());
  // Stop also takes the entries off the mount, so later frames have no activity to run.
  EXPECT_EQ(hardpoint_->Activity(), nullptr);
}

TEST_F(HardpointWeaponAudioTest, ASustainRateOverAFrameOfNoTimeGivesZero) {
  // Both values are in place before the start. With the charge of 2 and a frame of 0.5 the rate is
  // 2 / 4.1, about 0.49; a frame of 0.1 would give 2 / 0.82, about 2.44, and is cut to 1.
  fakes_.properties.sustain = 4.0f;
  fakes_.properties.rate = 1;
  StartWeapon(FullDesc(1));
  struct Case {
    float dt;
    float sustain;  // 2 / (2.05 x 4 x dt), at most 1
  };
  // The empty frame sits in the middle on purpose: it would divide by zero, must give 0, and must
  // not spoil the frame after it.
  const Case cases[] = {{0.5f, 2.0f / (2.05f * 2.0f)}, {0.0f, 0.0f}, {0.1f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    Frame(c.dt);
    EXPECT_FLOAT_EQ(Rtpc(E::kSustain), c.sustain);
  }
}

TEST_F(HardpointWeaponAudioTest, AHeatSinkVentPlaysItsProgressAndTellsThePilotWhenItEnds) {
  StartWeapon(FullDesc(0));  // makes the mount
  // Only the mount is wanted from StartWeapon, so its weapon is removed before the heat sink takes
  // its place.
  weapon_.reset();
  const uint32_t desc = Rec(FullDesc(0));
  const uint32_t vent = Rec({T("vent"), T("vent_progress"), 0});
  // The block is laid out like the weapon's, with the vent record's offset added as a fourth word.
  block_ = {AudioHardpointHeatsink::kClassKey, 0, desc, vent};
  AudioHardpointHeatsink heatsink(&owner_, data_->Words(block_), static_cast<uint32_t>(block_.size()));
  heatsink.Start();
  ASSERT_TRUE(heatsink.VentingEvent().IsValid());
  // The cue's 5 seconds are cut to the launcher's 4, not to the 3 seconds of the weapon's reload
  // time.
  EXPECT_FLOAT_EQ(heatsink.Sound().CueWindow(), 4.0f) << "the vent duration is the reload time";
  auto progress = [this, &heatsink] {
    const AudioEmitterRtpc* r = fakes_.emitters.gun->FindRtpc(static_cast<uint32_t>(heatsink.VentingRtpc().Id()));
    // Minus one lies outside the range of a progress, so a missing RTPC can't be taken for a
    // progress of zero.
    return r != nullptr ? r->value : -1.0f;
  };
  struct Step {
    bool deploying;
    float progress;
    int vented;
  };
  // Two seconds of venting out of four give 0.25 and 0.5. When deploying ends, the progress
  // returns to zero and the callout comes once, even though only half the time had passed; the
  // idle frame after it adds no second callout.
  const Step steps[] = {{false, 0.0f, 0}, {true, 0.25f, 0}, {true, 0.5f, 0}, {false, 0.0f, 1}, {false, 0.0f, 1}};
  for (const Step& step : steps) {
    fakes_.launcher.deploying = step.deploying;
    heatsink.Update(1.0f);
    EXPECT_EQ(heatsink.Venting(), step.deploying);
    EXPECT_FLOAT_EQ(progress(), step.progress);
    EXPECT_EQ(fakes_.ship.vented, step.vented);
  }
  heatsink.Stop();
  EXPECT_FALSE(heatsink.VentingEvent().IsValid());
}

}  // namespace
