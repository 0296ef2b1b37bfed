// The collision sound of an owner's contacts over a running audio service:
// which surfaces sound at a contact's begin, the two speed parameters, a
// surface change during the contact, docked station contacts, the contact
// limit, and everything let go at the stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/audio/collision_audio.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/surface_names.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/audio/audio_fixture.h"
#include "tests/support/arena_data_block.h"

namespace {

using namespace audio_test;

// Stands in for the physics side of the owner. It records each listener instead of calling it, so
// contacts reach the activity only when a test calls ContactBegin, ContactPersist or ContactEndOf
// directly.
class CollisionSoundHandler final : public ICollisionHandler {
 public:
  // The owner below matches on InterfaceIdFor and never asks the handler for its own id, so 0 is
  // enough here.
  int32_t GetInterfaceId() const override { return 0; }
  void AddContactListener(IContactListener* listener, bool replay) override {
    listeners.push_back(listener);
    replays.push_back(replay);
  }
  void RemoveContactListener(IContactListener* listener) override {
    // Drops every entry equal to the listener and does nothing for an unknown one. The replays
    // vector is not shortened, so its indices match those of listeners only until the first
    // removal.
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
  }
  bool OnContact(oPhysics::Body*, oPhysics::Contact*, uint32_t, uint8_t*) override { return false; }
  std::vector<IContactListener*> listeners;
  std::vector<bool> replays;
};

class CollisionSoundPilot final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return self; }
  bool self = true;
};

class CollisionSoundDocking final : public IShipDocking {
 public:
  bool IsLanded() const override { return landed; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  bool landed = false;
};

// The owner handed to the activity. It answers four interface lookups from its own members, so a
// test changes the activity's surroundings by setting pilot.self, docking.landed or audio.
class CollisionSoundOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IAudioService>()) return audio;
    // The result travels as a void pointer, so the cast to the interface comes first: the address
    // must be that of the interface part, which the caller casts back to.
    if (id == InterfaceIdFor<ICollisionHandler>()) return static_cast<ICollisionHandler*>(&handler);
    if (id == InterfaceIdFor<IShipControl>()) return static_cast<IShipControl*>(&pilot);
    if (id == InterfaceIdFor<IShipDocking>()) return static_cast<IShipDocking*>(&docking);
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan span;
  IAudioService* audio = nullptr;
  mutable CollisionSoundHandler handler;
  mutable CollisionSoundPilot pilot;
  mutable CollisionSoundDocking docking;
};

// In the cases below a first argument of 0 or 4 is a ship, 1 a station and 2 an asteroid. The top
// three bits of an id do not take part in the comparison of surfaces.
const uint32_t kShipMetal = SurfaceIds::Make(0, 0);
const uint32_t kShipShield = SurfaceIds::Make(0, 1);
const uint32_t kStationMetal = SurfaceIds::Make(1, 0);
const uint32_t kAsteroidRock = SurfaceIds::Make(2, 0);
const uint32_t kPhysicsShip = SurfaceIds::Make(4, 0);

// The fixed world point gives z = 3, which the position check after a begin relies on.
ContactRecord Touch(uint64_t body, float normal, float tangential, uint32_t mine, uint32_t theirs) {
  ContactRecord record;
  record.otherBodyId = body;
  record.normalSpeed = normal;
  record.tangentialSpeed = tangential;
  record.materialThis = mine;
  record.materialOther = theirs;
  record.worldPoint = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
  return record;
}

// Counts since the log was last cleared. Make() clears it after Start, so what the service and the
// start logged is not included.
size_t Posts(const std::string& event) { return ssnd::log::CountOf(Line("PostEvent", {H(event.c_str())})); }

class CollisionAudioTest : public AudioServiceTest {
 protected:
  void SetUp() override {
    // The base comes first because service_ is used below. The arena must be running before the
    // data block is made. If the arena check fails, data_ stays null and TearDown still copes with
    // it.
    AudioServiceTest::SetUp();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    data_ = std::make_unique<ArenaDataBlock>();
    owner_.span = data_->Span();
    owner_.audio = service_.get();
    StartAndActivate();
    // Three words: the class key, then the names of the two speed parameters. Make() passes the
    // matching count of 3.
    block_ = data_->Words({AudioCollisionControl::kClassKey, data_->Text("impact_speed"), data_->Text("scrape_speed")});
  }
  void TearDown() override {
    // The reverse of SetUp: the data block goes while the arena still runs, and the service last.
    data_.reset();
    ResourceArena::Stop();
    AudioServiceTest::TearDown();
  }
  // Returns a started activity that is already registered with the owner's handler. Each test
  // calls Stop itself before the activity is destroyed.
  std::unique_ptr<AudioCollisionControl> Make() {
    auto activity = std::make_unique<AudioCollisionControl>(&owner_, block_, 3);
    activity->Start();
    ssnd::log::Clear();
    return activity;
  }
  static float Rtpc(const AudioObject* object, const char* name) {
    // A missing object gives -1, which no test expects as a speed, so the comparison at the caller
    // fails instead of crashing.
    float value = -1.0f;
    if (object == nullptr) return value;
    EXPECT_EQ(ssnd::engine::GetRTPCValue(H(name), object->EngineId(), &value), ssnd::kSuccess) << name;
    return value;
  }
  static void Frame() {
    float dt = 0.1f;
    gFrameUpdateHub.Run(&dt);
  }

  CollisionSoundOwner owner_;
  std::unique_ptr<ArenaDataBlock> data_;
  const uint32_t* block_ = nullptr;
};

TEST_F(CollisionAudioTest, ABeginSoundsTheSurfacesThatTakePart) {
  struct Case {
    const char* what;
    float normal, tangential;
    uint32_t mine, theirs;
    bool self, landed;
    std::vector<std::string> played;  // collision and friction base names, in order
  };
  // With friction only, a tangential speed of 0.5 is enough, and the collision events are played
  // as well as the friction ones. The own surface ends in _bs when the local player flies and in
  // _bo otherwise; the other surface ends in _bo.
  const Case cases[] = {
      {"too slow on both", 0.00009f, 0.00009f, kShipMetal, kAsteroidRock, true, false, {}},
      {"friction only", 0.0f, 0.5f, kShipMetal, kAsteroidRock, true, false, {"ShipMetal_bs", "AstroidRock_bo"}},
      {"the same surface", 4.0f, 1.0f, kShipMetal, kShipMetal | 0xE0000000u, true, false, {"ShipMetal_bs"}},
      {"another ship", 4.0f, 1.0f, kShipMetal, kShipShield, true, false, {"ShipMetal_bs"}},
      {"a physics ship", 4.0f, 1.0f, kShipMetal, kPhysicsShip, true, false, {"ShipMetal_bs"}},
      {"a station", 4.0f, 1.0f, kShipMetal, kStationMetal, true, false, {"ShipMetal_bs", "StationMetal_bo"}},
      {"not the player's", 4.0f, 1.0f, kShipShield, kStationMetal, false, false, {"ShipShield_bo", "StationMetal_bo"}},
      {"a station while docked", 4.0f, 1.0f, kShipMetal, kStationMetal, true, true, {}},
      {"a rock while docked", 4.0f, 1.0f, kShipMetal, kAsteroidRock, true, true, {"ShipMetal_bs", "AstroidRock_bo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before Make() so that the activity sees these values from its start on.
    owner_.pilot.self = c.self;
    owner_.docking.landed = c.landed;
    auto sound = Make();
    EXPECT_EQ(sound->IsSelf(), c.self);
    sound->ContactBegin(GameObjectHandle(), Touch(9, c.normal, c.tangential, c.mine, c.theirs));
    // A begin that plays nothing is not tracked either.
    EXPECT_EQ(sound->ContactCount(), c.played.empty() ? 0u : 1u);
    // Two events for each surface, so the station case expects 4. This total also catches events
    // with unexpected names, which the order check below would pass over.
    EXPECT_EQ(ssnd::log::CountOf("PostEvent "), 2 * c.played.size());
    std::vector<std::string> order;
    for (const std::string& line : ssnd::log::Lines()) {
      for (const std::string& base : c.played) {
        for (const char* kind : {"_Collision", "_Friction"}) {
          // A starts-with test. The added space closes the event id, so a longer id with the same
          // beginning does not match.
          if (line.rfind(Line("PostEvent", {H((base + kind).c_str())}) + " ", 0) == 0) order.push_back(base + kind);
        }
      }
    }
    std::vector<std::string> expected;
    for (const std::string& base : c.played) {
      expected.push_back(base + "_Collision");
      expected.push_back(base + "_Friction");
    }
    EXPECT_EQ(order, expected);
    sound->Stop();
  }
}

TEST_F(CollisionAudioTest, TheSpeedsFollowTheContactAndASurfaceChangeReplacesTheFirstPair) {
  auto sound = Make();
  ASSERT_EQ(owner_.handler.listeners.size(), 1u);
  EXPECT_FALSE(owner_.handler.replays[0]) << "contacts already live are not told";
  sound->ContactBegin(GameObjectHandle(), Touch(9, 3.0f, 0.5f, kShipMetal, kStationMetal));
  const AudioObject* object = sound->ObjectOf(9);
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(object->Name().Text(), "Collision");
  EXPECT_EQ(object->Flags(), AudioCollisionControl::kObjectFlags);
  EXPECT_FLOAT_EQ(object->Position().z(), 3.0f);
  // The impact speed is the sum of both speeds, 3.0 + 0.5 = 3.5, while the scrape speed is the
  // tangential part alone.
  EXPECT_FLOAT_EQ(Rtpc(object, "impact_speed"), 3.5f);
  EXPECT_FLOAT_EQ(Rtpc(object, "scrape_speed"), 0.5f);

  ContactRecord later = Touch(9, 8.0f, 2.0f, kShipMetal, kStationMetal);
  later.worldPoint = oVector4(0.0f, 0.0f, 7.0f, 1.0f);
  sound->ContactPersist(GameObjectHandle(), later);
  EXPECT_FLOAT_EQ(object->Position().z(), 7.0f);
  // A refresh would have given 8.0 + 2.0 = 10.
  EXPECT_FLOAT_EQ(Rtpc(object, "impact_speed"), 3.5f) << "set at the begin only";
  EXPECT_FLOAT_EQ(Rtpc(object, "scrape_speed"), 2.0f);
  EXPECT_EQ(Posts("ShipMetal_es_Collision"), 0u);

  // A speed that is not a number leaves the parameter where it was.
  ContactRecord broken = later;
  broken.tangentialSpeed = std::numeric_limits<float>::quiet_NaN();
  sound->ContactPersist(GameObjectHandle(), broken);
  EXPECT_FLOAT_EQ(Rtpc(object, "scrape_speed"), 2.0f);

  // The own body's surface changes (the high bits alone are no change).
  ContactRecord same = later;
  same.materialThis = kShipMetal | 0x20000000u;
  sound->ContactPersist(GameObjectHandle(), same);
  EXPECT_EQ(Posts("ShipMetal_es_Collision"), 0u);
  ssnd::log::Clear();
  // Going from metal to shield ends the metal pair and begins the shield pair, one post for each
  // of the four events.
  later.materialThis = kShipShield;
  sound->ContactPersist(GameObjectHandle(), later);
  for (const char* name :
       {"ShipMetal_es_Collision", "ShipMetal_es_Friction", "ShipShield_bs_Collision", "ShipShield_bs_Friction"}) {
    EXPECT_EQ(Posts(name), 1u) << name;
  }
  EXPECT_EQ(Posts("StationMetal_eo_Collision"), 0u) << "the second pair stays";

  // Updates and ends of contacts never tracked do nothing.
  sound->ContactPersist(GameObjectHandle(), Touch(10, 1.0f, 1.0f, kShipMetal, kAsteroidRock));
  sound->ContactEndOf(Touch(10, 1.0f, 1.0f, kShipMetal, kAsteroidRock));
  // This call carries no body id, and the contact with body 9 stays tracked.
  sound->ContactEnd(GameObjectHandle());
  EXPECT_EQ(sound->ContactCount(), 1u);

  ssnd::log::Clear();
  // The end events name the shield, the own surface since the last change, and not the metal the
  // contact began with.
  sound->ContactEndOf(later);
  EXPECT_EQ(sound->ContactCount(), 0u);
  for (const char* name :
       {"ShipShield_es_Collision", "ShipShield_es_Friction", "StationMetal_eo_Collision", "StationMetal_eo_Friction"}) {
    EXPECT_EQ(Posts(name), 1u) << name;
  }
  EXPECT_EQ(ssnd::log::CountOf("StopAll "), 0u) << "an ended contact lets its sounds run out";
  sound->Stop();
}

TEST_F(CollisionAudioTest, DockingEndsTheStationContactsAndIgnoresNewOnes) {
  auto sound = Make();
  sound->ContactBegin(GameObjectHandle(), Touch(1, 2.0f, 1.0f, kShipMetal, kStationMetal));
  sound->ContactBegin(GameObjectHandle(), Touch(2, 2.0f, 1.0f, kShipMetal, kAsteroidRock));
  Frame();
  EXPECT_EQ(sound->ContactCount(), 2u) << "not docked: both stay";
  owner_.docking.landed = true;
  sound->ContactBegin(GameObjectHandle(), Touch(3, 2.0f, 1.0f, kShipMetal, kStationMetal));
  EXPECT_EQ(sound->ObjectOf(3), nullptr);
  // Docking itself ends nothing; the next frame drops the station contact with body 1 and plays
  // its end events, while the rock contact with body 2 stays.
  Frame();
  EXPECT_EQ(sound->ContactCount(), 1u);
  EXPECT_EQ(sound->ObjectOf(1), nullptr);
  EXPECT_NE(sound->ObjectOf(2), nullptr);
  EXPECT_EQ(Posts("StationMetal_eo_Friction"), 1u);
  EXPECT_TRUE(sound->InUpdateList()) << "the frame never leaves the list";
  sound->Stop();
}

TEST_F(CollisionAudioTest, ThirtyContactsAreTrackedAndTheStopLetsEverythingGo) {
  auto sound = Make();
  for (uint64_t body = 1; body <= 31; ++body) {
    sound->ContactBegin(GameObjectHandle(), Touch(body, 1.0f, 0.0f, kShipMetal, kAsteroidRock));
  }
  EXPECT_EQ(sound->ContactCount(), AudioCollisionControl::kMaxContacts);
  EXPECT_EQ(sound->ObjectOf(31), nullptr) << "the 31st is ignored";
  // A second begin of a tracked contact changes nothing.
  const AudioObject* first = sound->ObjectOf(1);
  // Speeds and surfaces are all zero here: the body id alone picks the contact to end. That leaves
  // 29.
  sound->ContactEndOf(Touch(30, 0.0f, 0.0f, 0, 0));
  // With 29 tracked there is room, so this begin is ignored because body 1 is already tracked and
  // not because of the limit.
  sound->ContactBegin(GameObjectHandle(), Touch(1, 9.0f, 9.0f, kShipShield, kAsteroidRock));
  EXPECT_EQ(sound->ObjectOf(1), first);
  EXPECT_EQ(sound->ContactCount(), 29u);
  sound->ContactBegin(GameObjectHandle(), Touch(31, 1.0f, 0.0f, kShipMetal, kAsteroidRock));
  EXPECT_NE(sound->ObjectOf(31), nullptr) << "room again after an end";

  ssnd::log::Clear();
  sound->Stop();
  EXPECT_TRUE(owner_.handler.listeners.empty());
  EXPECT_FALSE(sound->InUpdateList());
  EXPECT_EQ(sound->ContactCount(), 0u);
  EXPECT_EQ(ssnd::log::CountOf("StopAll "), 30u);
  // Bodies 1 to 29 and 31. Body 1 still counts as metal, which shows that the repeated begin with
  // the shield did not replace its surface.
  EXPECT_EQ(Posts("ShipMetal_es_Collision"), 30u);
}

TEST_F(CollisionAudioTest, AContactWithoutASoundObjectIsStillTrackedAndEnded) {
  // Cleared before Make(), so the activity cannot obtain a service from this owner at any point.
  owner_.audio = nullptr;  // no audio service: no object can be made
  auto sound = Make();
  sound->ContactBegin(GameObjectHandle(), Touch(4, 2.0f, 1.0f, kShipMetal, kStationMetal));
  EXPECT_EQ(sound->ContactCount(), 1u);
  // A null object therefore does not prove that a contact is untracked; the count has to be
  // checked as well.
  EXPECT_EQ(sound->ObjectOf(4), nullptr);
  // A surface change and an end both run without an object here, and neither may post an event.
  sound->ContactPersist(GameObjectHandle(), Touch(4, 2.0f, 1.0f, kShipShield, kStationMetal));
  sound->ContactEndOf(Touch(4, 0.0f, 0.0f, 0, 0));
  EXPECT_EQ(sound->ContactCount(), 0u);
  EXPECT_EQ(ssnd::log::CountOf("PostEvent "), 0u);
  sound->Stop();
}

}  // namespace
