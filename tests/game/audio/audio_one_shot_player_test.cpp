// The one-shot sound player over a recording audio service and a small
// object world: the event and object names each operation builds (sizes,
// letters, named and mining sounds, a handle with no live object), the
// listener parameters of distant sounds, lifetimes ending in the frame list,
// deactivation, and entries that are missing or lie outside the arena; and
// the surface event pair's names; and the submunition activity asking the
// player in its parent for a munition's end sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/audio/audio_activities.h"
#include "game/audio/audio_component.h"
#include "game/audio/audio_one_shot_player.h"
#include "game/audio/surface_event_pair.h"
#include "game/interfaces/location.h"
#include "game/interfaces/surface_names.h"
#include "game/interfaces/weapon_objects.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/support/arena_data_block.h"

namespace {

// Copies the float's bit pattern through memcpy, which stays within the aliasing rules, so that a
// block built from 32-bit words can hold it. 1.0f becomes 0x3F800000, not the integer 1.
uint32_t OneShotBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Starts at the identity and at rest. The fields are public so that a case can move the object or
// change its speed after the component has registered it.
class PlacedLocation final : public ILocation {
 public:
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  oMatrix44 transform = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();
};

// Decides the letter at the end of ship explosion and "other" event names: true gives "_s", false
// gives "_o". It is read when a sound is played, so a row may switch it on an existing ship.
class Pilot final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return self; }
  bool self = false;
};

// The item's name is what a named end sound appends to its event: "Missile" plus "Torpedo" gives
// "Missile_Torpedo". The entry is mutable because the const GetItem needs a non-const pointer to
// it.
class Torpedo final : public IMunition {
 public:
  Torpedo() { entry.name = "Torpedo"; }
  uint8_t GetFlag() const override { return 0; }
  ItemHandle GetItem() const override { return ItemHandle::FromEntry(&entry); }
  mutable ItemEntry entry;
};

struct TargetFakes {
  PlacedLocation location;
  Pilot pilot;
  Torpedo torpedo;
};
// The world builds OneShotTarget from its registered name with no more than an owner and data, so
// the fakes reach it through this global. It must be set before a ship is created. All ships share
// one set of fakes: moving one moves them all.
TargetFakes* gTargets = nullptr;

class OneShotTarget final : public ComponentBase {
 public:
  OneShotTarget(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The clearing flag is passed on unchanged, so one list of interfaces serves both values of it.
  // gTargets is dereferenced here and must still be set whenever the world calls this.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, &gTargets->location, clearing);
    RegisterInterface<IShipControl>(registry, &gTargets->pilot, clearing);
    RegisterInterface<IMunition>(registry, &gTargets->torpedo, clearing);
  }
};

// A game object as the owner of activities.
class ObjectOwner final : public IActivityOwner {
 public:
  explicit ObjectOwner(GameObject* object) : object_(object) {}
  GameObject* GetGameObject() const override { return object_; }
  void* LookupInterface(InterfaceId id) const override {
    // The condition groups as (munition asked for and withMunition off). That one id then answers
    // null, while other ids still go to the object, so location and parent lookups keep working.
    return id == InterfaceIdFor<IMunition>() && !withMunition ? nullptr : object_->ProvideInterface(id);
  }
  bool withMunition = true;
  using IActivityOwner::LookupInterface;

 private:
  GameObject* object_;
};

// The local ship is the source of the speed in a distant sound's arrival time. The handle stays
// empty unless a test fills it in.
class LocalPlayer final : public IPlayerService {
 public:
  GameObjectHandle GetLocalCharacter() const override { return GameObjectHandle(); }
  GameObjectHandle GetLocalShip() const override { return ship; }
  GameObjectHandle ship;
};

class OneShotPlayerTest : public object_test::ObjectWorld {
 protected:
  // The base world comes first and the block before the first Entry call, since Text and Entry
  // write into it. Slots not assigned here stay null from the zeroed data_, and several tests rely
  // on those gaps, such as ship explosion 5 and distant sound 1.
  void SetUp() override {
    ObjectWorld::SetUp();
    gTargets = &fakes_;
    block_ = std::make_unique<ArenaDataBlock>(8192);
    data_.shipExplosions[0] = Entry("Boom_S", "ExplS", 1.0f, 0.5f);
    data_.shipExplosions[1] = Entry("Boom_M", "ExplM", 1.0f, 0.75f);
    data_.shipExplosions[2] = Entry("Boom_L", "ExplL", 1.0f, 1.0f);
    data_.defaultExplosion = Entry("Mine", "Munition", 1.0f, 1.0f);
    data_.namedExplosion = Entry("Missile", "Munition", 1.0f, 1.0f);
    data_.configured[2] = Entry("Hatch", "Hatch", 1.0f, 1.0f);
    data_.other[1] = Entry("Flare", "Flare", 1.0f, 1.0f);
    data_.distant[0] = Entry("Nova", "Far", 1.0f, 1.0f);
    data_.miningImpact = Entry("Impact", "Mining", 1.0f, 1.0f);
    data_.distanceParam = Text("distance_ls");
    data_.arrivalParam = Text("arrival_time");
    data_.behindParam = Text("behind");
    // The casts choose the interface's own base address before registration, so that a lookup
    // which casts back to the same interface gets a valid pointer.
    services_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(&audio_));
    services_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players_));
  }
  // Taken down in order of dependence: the player reads data_, whose entries lie in the block, and
  // the block lies in the arena. gTargets is cleared last because the world's components may still
  // use it while the world is torn down.
  void TearDown() override {
    player_.reset();
    players_.ship = GameObjectHandle();
    block_.reset();
    ObjectWorld::TearDown();
    gTargets = nullptr;
  }
  // The block answers an arena offset, which is turned into an address and then into the 32-bit
  // pointer form the data uses.
  Ptr32<const char> Text(const char* text) {
    return Ptr32<const char>(static_cast<const char*>(ResourceArena::Get()->PointerAt(block_->Text(text))));
  }
  // Writes the four words in the order the entry type is read: event name, object name, lifetime,
  // setting. The cast checks nothing, so a change to AudioOneShotEntry's layout must be made here
  // too.
  Ptr32<const AudioOneShotEntry> Entry(const char* event, const char* object, float lifetime, float setting) {
    const std::vector<uint32_t> words = {Text(event).Offset(), Text(object).Offset(), OneShotBits(lifetime),
                                         OneShotBits(setting)};
    return Ptr32<const AudioOneShotEntry>(reinterpret_cast<const AudioOneShotEntry*>(block_->Words(words)));
  }
  // Replaces the previous player, so each call starts with an empty sound list, and a reference
  // from an earlier call dangles. Size and services are set before activation, because an inactive
  // player plays nothing.
  AudioOneShotPlayer& Player(bool activate = true) {
    player_ = std::make_unique<AudioOneShotPlayer>(nullptr, &data_);
    player_->SetDataBytes(sizeof(data_));
    player_->BindServices(services_);
    if (activate) player_->OnActivated();
    return *player_;
  }
  // A live ship at x = 10, flown by the local player or not.
  GameObjectHandle Ship(bool self) {
    // Sets the shared fakes before the object exists, so they also change for ships made earlier
    // in the same test.
    fakes_.pilot.self = self;
    fakes_.location.transform.translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("OneShotTarget"));
    GameObjectHandle handle = Create(*prototypes_.back());
    if (GameObject* object = GameObject::FromHandle(handle)) object->GoLive();
    // Going live may take some passes of the world. Returning earlier would hand out a handle the
    // player treats as having no object, which gives the "_o" name at the identity.
    PassUntil([&handle] { return handle.IsLive(); });
    return handle;
  }
  // Null when the emitter no longer has the event, so callers that can meet that case check before
  // reading the name.
  static const AudioEmitterEvent* EventOf(const AudioOneShotPlayer::Sound& sound) {
    return sound.emitter->FindEvent(static_cast<uint32_t>(sound.event.Id()));
  }
  // A missing parameter gives NAN, which equals nothing, so the comparison fails instead of
  // passing by chance where 0 is expected.
  static float Value(const AudioOneShotPlayer::Sound& sound, const AudioEmitterHandle& handle) {
    const AudioEmitterRtpc* rtpc = sound.emitter->FindRtpc(static_cast<uint32_t>(handle.Id()));
    return rtpc != nullptr ? rtpc->value : NAN;
  }
  // Runs the same hub the active player subscribes to, so lifetimes are stepped by the path the
  // game's frames take, not by a direct call.
  static void Frame(float dt) { gFrameUpdateHub.Run(&dt); }

  ComponentType<OneShotTarget> targetType_{"OneShotTarget", 4};
  ComponentType<AudioOneShotPlayer> playerType_{AudioOneShotPlayer::kClassName, 1};
  TargetFakes fakes_;
  std::unique_ptr<ArenaDataBlock> block_;
  AudioOneShotPlayerData data_ = {};
  audio_test::RecordingAudio audio_;
  LocalPlayer players_;
  ServiceRegistry services_;
  std::unique_ptr<AudioOneShotPlayer> player_;
};

// One ship serves all rows, and each row gets a fresh player, so exactly one sound is expected
// every time. The rows run through the different ways a name is put together.
TEST_F(OneShotPlayerTest, EachOperationBuildsItsEventAndObjectNames) {
  const GameObjectHandle ship = Ship(true);
  struct Case {
    const char* label;
    void (*play)(AudioOneShotPlayer&, const GameObjectHandle&);
    bool ownShip;
    const char* event;
    const char* object;
    float lifetime;
  };
  // Ship explosions and "other" sounds append "_s" or "_o"; default and configured sounds use the
  // entry's event unchanged. Size 5 has no entry, yet a sound is still made from empty texts:
  // event "_s", object "", lifetime 0.
  const Case cases[] = {
      {"medium explosion, own ship",
       [](AudioOneShotPlayer& p, const GameObjectHandle& o) { p.PlayShipExplosion(o, 1); }, true, "Boom_M_s", "ExplM",
       1.0f},
      {"no entry of size 5", [](AudioOneShotPlayer& p, const GameObjectHandle& o) { p.PlayShipExplosion(o, 5); }, true,
       "_s", "", 0.0f},
      {"default explosion", [](AudioOneShotPlayer& p, const GameObjectHandle& o) { p.PlayEndSound(o); }, false, "Mine",
       "Munition", 1.0f},
      {"named explosion",
       [](AudioOneShotPlayer& p, const GameObjectHandle& o) { p.PlayNamedEndSound(o, oStringA("Torpedo")); }, false,
       "Missile_Torpedo", "Munition", 1.0f},
      {"configured sound 2", [](AudioOneShotPlayer& p, const GameObjectHandle& o) { p.PlayConfiguredSound(o, 2); },
       false, "Hatch", "Hatch", 1.0f},
      {"other sound 1", [](AudioOneShotPlayer& p, const GameObjectHandle& o) { p.PlayOtherSound(o, 1); }, true,
       "Flare_o", "Flare", 1.0f},
      {"rock for material 7, outside",
       [](AudioOneShotPlayer& p, const GameObjectHandle& o) {
         // Material 7 gives the prefix "MiningRock_". The entry's "Impact" follows, and false adds
         // a bare "o" with no underscore before it: "MiningRock_Impacto".
         p.PlayChunkSpawnSound(o, 7, oMatrix44::Identity(), false);
       },
       false, "MiningRock_Impacto", "Mining", 1.0f},
      {"ice, inside",
       [](AudioOneShotPlayer& p, const GameObjectHandle& o) {
         // Material 1 selects "MiningIce_" and true selects the letter "i", so the same entry
         // gives "MiningIce_Impacti".
         p.PlayChunkSpawnSound(o, 1, oMatrix44::Identity(), true);
       },
       false, "MiningIce_Impacti", "Mining", 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AudioOneShotPlayer& player = Player();
    // Set after the player is built and before the sound is played, as the letter is taken at play
    // time.
    fakes_.pilot.self = c.ownShip;
    c.play(player, ship);
    ASSERT_EQ(player.Sounds().size(), 1u);
    const AudioOneShotPlayer::Sound& sound = player.Sounds()[0];
    ASSERT_NE(EventOf(sound), nullptr);
    EXPECT_STREQ(EventOf(sound)->startName.Text(), c.event);
    EXPECT_EQ(EventOf(sound)->state, AudioEmitterEvent::kStartRequested);
    EXPECT_STREQ(sound.emitter->ObjectName().Text(), c.object);
    EXPECT_EQ(sound.emitter->CreationFlags(), 0x7Au) << "distance, doppler, focus and hook";
    EXPECT_FLOAT_EQ(sound.lifetime, c.lifetime);
    // The listener parameters belong to distant sounds; the operations in this table must leave
    // the handle unset.
    EXPECT_FALSE(sound.distance.IsValid());
    ASSERT_FALSE(audio_.objects.empty());
    // The recording service lives through all rows and keeps earlier object names, so the last one
    // is compared and the count is not.
    EXPECT_EQ(audio_.objects.back(), c.object);
  }
}

// The two explosions differ in object and size, which shows that the entry's fourth word becomes
// the attenuation scale: 1.0 for size 2 and 0.5 for size 0. The empty handle must still play, with
// the "other" letter and the identity transform.
TEST_F(OneShotPlayerTest, AnExplosionSitsOnItsObjectOrAtTheIdentityWithoutOne) {
  const GameObjectHandle ship = Ship(true);
  AudioOneShotPlayer& player = Player();
  player.PlayShipExplosion(ship, 2);
  player.PlayShipExplosion(GameObjectHandle(), 0);  // no live object: "other", at the identity
  ASSERT_EQ(player.Sounds().size(), 2u);
  EXPECT_FLOAT_EQ(player.Sounds()[0].emitter->WorldTransform().translation.x(), 10.0f);
  EXPECT_TRUE(player.Sounds()[0].emitter->Desc().self);
  EXPECT_FLOAT_EQ(player.Sounds()[0].emitter->Desc().attenuationScale, 1.0f);
  EXPECT_STREQ(EventOf(player.Sounds()[1])->startName.Text(), "Boom_S_o");
  EXPECT_FALSE(player.Sounds()[1].emitter->Desc().self);
  EXPECT_FLOAT_EQ(player.Sounds()[1].emitter->WorldTransform().translation.x(), 0.0f);
  EXPECT_FLOAT_EQ(player.Sounds()[1].emitter->Desc().attenuationScale, 0.5f);
}

// The listener keeps its default position and looks along +z. Distance is given in light seconds,
// so a sound two light seconds back reads 2.0. Arrival is distance over the ship's speed: 3000 /
// 1000 = 3. A ship at rest gives 0 instead of a division by zero.
TEST_F(OneShotPlayerTest, DistantSoundsTakeTheListenersDistanceArrivalAndBehindFactor) {
  const GameObjectHandle ship = Ship(true);
  players_.ship = ship;
  audio_.listenerForward = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  struct Case {
    const char* label;
    float z;
    float speed;
    float distance;
    float arrival;
    float behind;
  };
  const Case cases[] = {
      {"behind, ship at rest", -2.0f * AudioOneShotPlayer::kLightSpeed, 0.0f, 2.0f, 0.0f, 0.0f},
      {"in front, moving", 3000.0f, 1000.0f, 3000.0f / AudioOneShotPlayer::kLightSpeed, 3.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The velocity lies along x while the sound lies along z, and 3 is still expected: the arrival
    // uses the size of the velocity, not the speed towards the sound.
    fakes_.location.velocity = oVector4(c.speed, 0.0f, 0.0f, 0.0f);
    AudioOneShotPlayer& player = Player();
    oMatrix44 at = oMatrix44::Identity();
    at.translation = oVector4(0.0f, 0.0f, c.z, 1.0f);
    player.PlayDistantSound(ship, 0, at);
    // A distant sound without an entry is not made at all, unlike a ship explosion of a missing
    // size, so the count below stays at one.
    player.PlayDistantSound(ship, 1, at);  // no entry
    ASSERT_EQ(player.Sounds().size(), 1u);
    const AudioOneShotPlayer::Sound& sound = player.Sounds()[0];
    // The letter is "o" although the ship passed in is flown by the local player.
    EXPECT_STREQ(EventOf(sound)->startName.Text(), "Nova_o");
    EXPECT_FLOAT_EQ(sound.emitter->WorldTransform().translation.z(), c.z);
    EXPECT_STREQ(sound.emitter->FindRtpc(static_cast<uint32_t>(sound.distance.Id()))->name.Text(), "distance_ls");
    EXPECT_FLOAT_EQ(Value(sound, sound.distance), c.distance);
    EXPECT_FLOAT_EQ(Value(sound, sound.arrival), c.arrival);
    EXPECT_FLOAT_EQ(Value(sound, sound.behind), c.behind);
  }
}

// The expected values fit 1 + min(cos, 0), with cos taken between the forward direction and the
// direction to the sound. For (3, 0, -4) the length is 5, cos is -4 / 5 = -0.8 and the factor 0.2.
// To the side cos is 0, so the factor is still 1. On the listener there is no direction to
// normalize.
TEST(OneShotBehindFactor, OneInFrontFallingToZeroStraightBehind) {
  const oVector4 origin = oVector4::Zero();
  const oVector4 forward(0.0f, 0.0f, 1.0f, 0.0f);
  struct Case {
    oVector4 position;
    float factor;
  };
  const Case cases[] = {
      {oVector4(0.0f, 0.0f, 5.0f, 1.0f), 1.0f}, {oVector4(0.0f, 0.0f, -5.0f, 1.0f), 0.0f},
      {oVector4(5.0f, 0.0f, 0.0f, 1.0f), 1.0f}, {oVector4(3.0f, 0.0f, -4.0f, 1.0f), 0.2f},
      {oVector4(0.0f, 0.0f, 0.0f, 1.0f), 1.0f},  // on the listener: taken as straight ahead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position.z());
    EXPECT_NEAR(AudioOneShotPlayer::BehindFactor(origin, forward, c.position), c.factor, 1e-6f);
  }
}

// Traces one short sound through three frames of 0.02: 0.05, 0.03, 0.01, then below zero, where it
// ends. An ended sound's place is filled by the last one, so the list's order is not stable, and
// the pass must visit the same index again or the moved sound would miss a step.
TEST_F(OneShotPlayerTest, SoundsEndWhenTheirLifetimeRunsOutOrThePlayerIsDeactivated) {
  data_.configured[0] = Entry("Short", "Short", 0.05f, 1.0f);
  data_.configured[1] = Entry("Long", "Long", 10.0f, 1.0f);
  AudioOneShotPlayer& player = Player();
  player.PlayConfiguredSound(GameObjectHandle(), 0);
  // Size 9 has no entry, but the nameless sound still takes a place in the list until the next
  // frame removes it.
  player.PlayShipExplosion(GameObjectHandle(), 9);  // lifetime 0
  player.PlayConfiguredSound(GameObjectHandle(), 1);
  ASSERT_EQ(player.Sounds().size(), 3u);
  Frame(0.02f);
  ASSERT_EQ(player.Sounds().size(), 2u) << "the lifetime-0 sound ends in the first frame";
  EXPECT_STREQ(EventOf(player.Sounds()[1])->startName.Text(), "Long") << "moved into the freed place";
  EXPECT_NEAR(player.Sounds()[1].lifetime, 9.98f, 1e-4f) << "and stepped in the same pass";
  Frame(0.02f);
  EXPECT_EQ(player.Sounds().size(), 2u);
  Frame(0.02f);
  ASSERT_EQ(player.Sounds().size(), 1u);
  EXPECT_STREQ(EventOf(player.Sounds()[0])->startName.Text(), "Long");

  // Holding a reference keeps the emitter alive after the player drops its sounds, so its events
  // can still be looked up.
  const CountedPtr<AudioEmitter> emitter = player.Sounds()[0].emitter;
  player.OnDeactivated();
  EXPECT_TRUE(player.Sounds().empty());
  EXPECT_EQ(emitter->FindEvent(0), nullptr) << "its event is destroyed";
  player.PlayConfiguredSound(GameObjectHandle(), 1);
  EXPECT_TRUE(player.Sounds().empty()) << "nothing plays while inactive";
}

// Null slots, a misaligned offset and an offset past the arena must all be turned away before the
// entry is read. For these operations that means no sound, not a nameless one.
TEST_F(OneShotPlayerTest, MissingOrMisplacedEntriesPlayNothing) {
  data_.defaultExplosion = nullptr;
  // Not aligned to an entry, and beyond the arena.
  data_.namedExplosion = Ptr32<const AudioOneShotEntry>::FromOffset(Text("misaligned entry").Offset() + 1);
  data_.other[0] = Ptr32<const AudioOneShotEntry>::FromOffset(0xFFFFFFF0u);
  AudioOneShotPlayer& player = Player();
  player.PlayEndSound(GameObjectHandle());
  player.PlayNamedEndSound(GameObjectHandle(), oStringA("Torpedo"));
  player.PlayOtherSound(GameObjectHandle(), 0);
  player.PlayConfiguredSound(GameObjectHandle(), 0);
  player.PlayConfiguredSound(GameObjectHandle(), 3);
  EXPECT_TRUE(player.Sounds().empty());

  // A description shorter than its words plays nothing at all.
  player.SetDataBytes(sizeof(data_) - 4);
  // Size 1 has a valid entry, and even a missing size would normally add a nameless sound, so an
  // empty list shows that the whole description was refused.
  player.PlayShipExplosion(GameObjectHandle(), 1);
  EXPECT_TRUE(player.Sounds().empty());
}

TEST_F(OneShotPlayerTest, ASubmunitionAsksThePlayerInItsParentsForItsEndSound) {
  // The world builds this player as a component and binds it to the global registry, so the audio
  // service is needed there and not in services_.
  global_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(&audio_));
  prototypes_.push_back(std::make_unique<ObjectPrototype>("World"));
  ASSERT_TRUE(prototypes_.back()->AddComponent(AudioOneShotPlayer::kClassName, &data_, sizeof(data_)));
  const GameObjectHandle world = Create(*prototypes_.back());
  GameObject::FromHandle(world)->GoLive();
  // The player ignores requests while inactive, so the object must be active before the first
  // activity starts.
  PassUntil([&world] { return GameObject::FromHandle(world)->IsActive(); });
  // Two steps are needed: the lookup answers an untyped pointer to the IGameAudio part, and only
  // from that type can the cast adjust the address to the whole player.
  auto* player = static_cast<AudioOneShotPlayer*>(
      static_cast<IGameAudio*>(GameObject::FromHandle(world)->LookupInterface(InterfaceIdFor<IGameAudio>())));
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(player->Active());
  const GameObjectHandle missile = Ship(false);
  // The missile has no player of its own. The parent link is what lets the activity's lookup climb
  // to the one in the world.
  GameObject::FromHandle(missile)->SetParent(GameObject::FromHandle(world));
  ObjectOwner owner(GameObject::FromHandle(missile));

  struct Case {
    uint32_t mode;
    const char* event;  // null: nothing plays
  };
  // Mode 0 asks for the default end sound, mode 1 for the one named after the munition's item, and
  // mode 2 asks for nothing.
  const Case cases[] = {{0, "Mine"}, {1, "Missile_Torpedo"}, {2, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // No frame runs between the rows, so earlier sounds stay in the list, and growth is measured
    // instead of the total.
    const size_t before = player->Sounds().size();
    // The activity's parameters are its class key followed by the mode, and the size passed on is
    // counted in words, not bytes.
    const std::vector<uint32_t> block = {AudioSubmunitionExplode::kClassKey, c.mode};
    AudioSubmunitionExplode activity(&owner, block.data(), static_cast<uint32_t>(block.size()));
    activity.StartAll();
    activity.StopAll();
    ASSERT_EQ(player->Sounds().size(), before + (c.event != nullptr ? 1 : 0));
    if (c.event == nullptr) continue;
    EXPECT_STREQ(EventOf(player->Sounds().back())->startName.Text(), c.event);
    EXPECT_FLOAT_EQ(player->Sounds().back().emitter->WorldTransform().translation.x(), 10.0f) << "at the munition";
  }

  // Without the munition there is no item to name the explosion: the named
  // one plays nothing and says so once; the default one needs no item.
  object_test::LogLines log;
  owner.withMunition = false;
  // Mode 1 appears twice to show that the notice is held back per activity, not for the whole
  // program: two activities with two starts each give two lines, not four or one.
  for (const Case& c : {Case{1, nullptr}, Case{1, nullptr}, Case{0, "Mine"}}) {
    SCOPED_TRACE(c.mode);
    const size_t before = player->Sounds().size();
    const std::vector<uint32_t> block = {AudioSubmunitionExplode::kClassKey, c.mode};
    AudioSubmunitionExplode activity(&owner, block.data(), static_cast<uint32_t>(block.size()));
    activity.StartAll();
    activity.StartAll();
    activity.StopAll();
    // Two starts add two sounds and the stop adds none, so it is the start that plays.
    ASSERT_EQ(player->Sounds().size(), before + (c.event != nullptr ? 2 : 0));
    if (c.event != nullptr) {
      EXPECT_STREQ(EventOf(player->Sounds().back())->startName.Text(), c.event);
    }
  }
  EXPECT_EQ(log.CountContaining("AudioSubmunitionExplode: started without IMunition"), 2u) << "once each";
}

// A name is the surface, "_", b or e for begin or end, s or o for self or other, then the kind.
// The second row sets the top three bits of the surface id, which must not change its name; the
// third has an unknown group and gets a fixed name instead of failing.
TEST(SurfaceEventPairTest, TheTwoEventsAreLatchedAndNamedByTheSurface) {
  struct Case {
    uint32_t surface;
    bool self;
    const char* collision;
    const char* frictionStop;
  };
  const Case cases[] = {
      {SurfaceIds::Make(0, 5), true, "ShipShield_bs_Collision", "ShipShield_es_Friction"},
      {SurfaceIds::Make(2, 1) | 0xE0000000u, false, "AstroidIce_bo_Collision", "AstroidIce_eo_Friction"},
      {SurfaceIds::Make(7, 0), false, "InvalidSurfaceGroup_bo_Collision", "InvalidSurfaceGroup_eo_Friction"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.collision);
    SurfaceEventPair pair;
    pair.surface = c.surface;
    MakeSurfaceEventPair(pair, nullptr, c.self);
    AudioEvent* first = pair.collision;
    // The extra reference keeps the first event's memory in use during the second call. Without it
    // a new event could be given the same address, and the inequality below could fail though the
    // event was replaced.
    first->AddRef();
    MakeSurfaceEventPair(pair, nullptr, c.self);  // the old ones are let go
    EXPECT_NE(pair.collision, first);
    first->Release();
    EXPECT_STREQ(pair.collision->FullName().Text(), c.collision);
    EXPECT_STREQ(pair.friction->StopName().Text(), c.frictionStop);
  }
}

}  // namespace
