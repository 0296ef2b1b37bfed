/*
 * Two groups of tests drive a cargo canister from creation through damage, targeting and removal.
 * The first group uses a bare canister and checks its own state: health, contents, state name,
 * claimant and radar signature. The second places it in a scene with an octree, on an object that
 * also carries a rig, location, model, state machine and sound, and reads most results from a
 * shared text log. In both, contents and ejecting ship are set before the canister goes live.
 * Services are reached through the global registry, so a test that registers a local object there
 * takes it out again, and removal shows only after some frames.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cargo_fixture.h"
#include "floating_fakes.h"
#include "game/cargo/cargo_canister.h"
#include "game/physics/loose_octree_component.h"

namespace cargo_test {
namespace {

// Records the effect ids asked for and keeps the latest effect alive through its shared pointer,
// so its position and velocity can still be read later.
class Effects final : public IParticleEffects {
 public:
  bool CreateEffect(uint32_t, const float*) override { return false; }
  SceneParticleEffectRef CreateEffectById(uint32_t effect, const char*, const oMatrix44& frame) override {
    created.push_back(effect);
    last = std::make_shared<SceneParticleEffect>(nullptr, nullptr, frame);
    return last;
  }
  std::vector<uint32_t> created;
  SceneParticleEffectRef last;
};

// A pirate that hears who destroyed its cargo.
class Pirate final : public ComponentBase, public IShipEvents {
 public:
  Pirate(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipEvents>(registry, this, clearing);
  }
  // Name and subject are pushed together, so the same index in both lists belongs to one event.
  void PostEvent(const char* name, const GameObjectHandle& subject) override {
    events.push_back(name);
    subjects.push_back(subject);
  }
  std::vector<std::string> events;
  std::vector<GameObjectHandle> subjects;
};

// Builds canisters from one configuration block: default content "Gold", 10 health and a period of
// 1. Tests that need something set before activation ask MakeCanister for one that is not yet
// live.
class CargoCanisterTest : public CargoWorld {
 protected:
  void SetUp() override {
    CargoWorld::SetUp();
    global_.Register(InterfaceIdFor<IParticleEffects>(), static_cast<IParticleEffects*>(&effects_));
    ResourceArena* arena = ResourceArena::Get();
    defaultName_ = static_cast<char*>(arena->Allocate(16, 4));
    std::strcpy(defaultName_, "Gold");
    // Words: -, -, sound item, default content, max health 10, -, period 1.
    const float health = 10.0f;
    const float period = 1.0f;
    // The block refers to text by its offset in the resource arena, so the name has to be
    // allocated there; an ordinary literal has no such offset.
    config_[3] = arena->OffsetOf(defaultName_);
    // The words must hold the bit pattern of the float. A plain assignment would convert 10.0f to
    // the integer 10.
    std::memcpy(&config_[4], &health, 4);
    std::memcpy(&config_[6], &period, 4);
  }
  // The handles are dropped before the world they refer to is taken down.
  void TearDown() override {
    pirates_.clear();
    CargoWorld::TearDown();
  }
  // The unit is set before the canister goes live, and null content leaves it to fall back on the
  // default. A canister that is not made live here is still put in `objects_`, and the caller must
  // bring it live itself. The prototype is kept in the fixture so that it outlives this call.
  GameObjectHandle MakeCanister(const char* content, bool live = true) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("CargoCanister"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(CargoCanister::kClassName, config_, sizeof(config_)));
    GameObjectHandle canister = factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle());
    if (content != nullptr) {
      CargoEntry unit;
      unit.line.unitId = 5;
      unit.line.commodityName = content;
      unit.line.itemName = content;
      CanisterOf(canister)->SetCargoUnit(unit);
    }
    if (live) return GoLive(canister);
    objects_.push_back(canister);
    return canister;
  }
  // The lookup gives an untyped pointer to the interface part of the object. It has to become
  // ICargoCanister first and CargoCanister second; going straight to the class would skip the
  // address adjustment between the two.
  static CargoCanister* CanisterOf(const GameObjectHandle& canister) {
    return static_cast<CargoCanister*>(
        static_cast<ICargoCanister*>(canister.QueryInterface(InterfaceIdFor<ICargoCanister>())));
  }
  GameObjectHandle MakePirate() {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Pirate"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("Pirate"));
    GameObjectHandle pirate = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle()));
    pirates_.push_back(pirate);
    return pirate;
  }
  Pirate* PirateOf(const GameObjectHandle& pirate) {
    return static_cast<Pirate*>(static_cast<IShipEvents*>(pirate.QueryInterface(InterfaceIdFor<IShipEvents>())));
  }

  ComponentType<Pirate> pirateType_{"Pirate", 4};
  Effects effects_;
  char* defaultName_ = nullptr;
  uint32_t config_[7] = {};
  std::vector<GameObjectHandle> pirates_;
};

// At a leak rate of 2 a second, four updates of one second take 10 down to 2, a fraction of 0.2.
// The fifth reaches 0 and destroys the canister, which creates its one effect.
TEST_F(CargoCanisterTest, LeakingDestroysTheCanisterOnceAndItExplodesOnce) {
  const GameObjectHandle canister = MakeCanister("Explosives");
  CargoCanister* c = CanisterOf(canister);
  EXPECT_EQ(c->Health(), 10.0f);
  EXPECT_STREQ(c->GetCargoItem().GetName().Text(), "Explosives");
  c->SetLeakRate(2.0f);
  for (int i = 0; i < 4; ++i) c->Update(1.0f);
  EXPECT_FLOAT_EQ(c->Health(), 2.0f);
  EXPECT_FLOAT_EQ(c->GetHealthFraction(), 0.2f);
  EXPECT_FALSE(c->Destroyed());
  c->Update(1.0f);
  EXPECT_TRUE(c->Destroyed());
  EXPECT_EQ(effects_.created, std::vector<uint32_t>{77});
  DamageInfo more;
  more.amounts[0] = 5.0f;
  c->TakeDamage(more);
  EXPECT_EQ(effects_.created.size(), 1u) << "damage after destruction changes nothing";
  // Destruction is flagged at once, but the object itself leaves only as frames run.
  Frames(3);
  EXPECT_FALSE(canister.IsLive());
}

// The claimant is told, and the subject of the event is the source of the damage. The shot of 20
// exceeds the 10 health, so the canister is destroyed in both cases; without a source there is
// nobody to name and no event is sent.
TEST_F(CargoCanisterTest, APirateHearsWhoDestroyedItsCargo) {
  const struct {
    bool withSource;
    size_t events;
  } cases[] = {{true, 1}, {false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.withSource);
    // Each case gets a new pirate, so an event from the first case cannot count in the second. The
    // shooter is made the same way only because any object will do as a source.
    const GameObjectHandle pirate = MakePirate();
    const GameObjectHandle shooter = MakePirate();
    const GameObjectHandle canister = MakeCanister("Gold");
    CanisterOf(canister)->SetClaimant(pirate);
    DamageInfo shot;
    shot.amounts[0] = 20.0f;
    if (c.withSource) shot.AddSource(shooter);
    CanisterOf(canister)->ApplyDamage(shot, nullptr);
    ASSERT_EQ(PirateOf(pirate)->events.size(), c.events);
    if (c.events != 0) {
      EXPECT_EQ(PirateOf(pirate)->events[0], "Pirate_OnPiratedCargoTheft");
      EXPECT_EQ(PirateOf(pirate)->subjects[0], shooter);
    }
  }
}

// Small doses are collected, not lost. The first 0.0005 is under the threshold of 0.001 and stays
// pending through an update; two more bring the sum to 0.0015, which is taken from the health at
// the next update and empties the store.
TEST_F(CargoCanisterTest, CollisionDamageWaitsUntilItCounts) {
  const GameObjectHandle canister = MakeCanister("Gold");
  CargoCanister* c = CanisterOf(canister);
  DamageInfo bump;
  bump.amounts[1] = 0.0005f;
  c->AddDose(bump, oSymbolTable::kInvalidSymbol);
  c->Update(0.25f);
  EXPECT_EQ(c->Health(), 10.0f) << "below 0.001 in every amount";
  EXPECT_FLOAT_EQ(c->CollisionDamage().amounts[1], 0.0005f);
  c->AddDose(bump, oSymbolTable::kInvalidSymbol);
  c->AddDose(bump, oSymbolTable::kInvalidSymbol);
  c->Update(0.25f);
  EXPECT_FLOAT_EQ(c->Health(), 10.0f - 0.0015f);
  EXPECT_EQ(c->CollisionDamage().amounts[1], 0.0f);
}

// Only the exact text "Idle" is silent. A different case, a shorter name and a longer one each
// count as another state, so a comparison that ignores case or looks only at a prefix would fail
// here.
TEST_F(CargoCanisterTest, StateNamesDriveTheLeakingSoundAndCaseCounts) {
  const GameObjectHandle canister = MakeCanister("Gold");
  CargoCanister* c = CanisterOf(canister);
  const struct {
    const char* name;
    bool leaking;
  } cases[] = {{"Idle", false}, {"idle", true}, {"Leaking", true}, {"Idl", true}, {"IdleLong", true}};
  for (const auto& s : cases) {
    SCOPED_TRACE(s.name);
    c->SetStateName(oStringA(s.name));
    EXPECT_EQ(c->LeakingSoundPlays(), s.leaking);
  }
}

TEST_F(CargoCanisterTest, ABlackBoxAndAnEmptyCanister) {
  EXPECT_TRUE(CanisterOf(MakeCanister("usscargoblackbox"))->IsBlackBox());
  const GameObjectHandle empty = MakeCanister(nullptr);
  EXPECT_STREQ(CanisterOf(empty)->GetCargoUnit().line.itemName.Text(), "Gold") << "the default content";
  // No unit was given, yet the default content must come with a unit id of its own, not 0.
  EXPECT_NE(CanisterOf(empty)->GetCargoUnit().line.unitId, 0u);
  EXPECT_FALSE(CanisterOf(empty)->IsBlackBox());
}

class Targets final : public ITargetedObjectCondition {
 public:
  GameObjectHandle GetCurrentTarget() const override { return target; }
  GameObjectHandle target;
};

// The time without collision is half a second: after 0.3 it is still running, and after 0.6 it has
// ended. The ship is told to ignore the canister once and to restore the collision once.
TEST_F(CargoCanisterTest, ALaunchedCanisterSkipsItsShipForHalfASecondAndABlackBoxKnowsItIsTargeted) {
  const GameObjectHandle ship = MakeShip({"Rack8"});
  // Left inactive because the ejecting ship must be known before the canister goes live; that is
  // when the collision with it is switched off.
  const GameObjectHandle canister = MakeCanister("usscargoblackbox", false);
  CanisterOf(canister)->SetEjectingShip(ship, nullptr);
  GoLive(canister);
  CargoCanister* c = CanisterOf(canister);
  EXPECT_EQ(FakeShip::Record().collisions, std::vector<std::string>{"ignore"});
  c->Update(0.3f);
  EXPECT_FALSE(c->NoCollideDone());
  c->Update(0.3f);
  EXPECT_TRUE(c->NoCollideDone());
  EXPECT_EQ(FakeShip::Record().collisions, (std::vector<std::string>{"ignore", "restore"}));
  Targets targets;
  // `targets` lives on this function's stack, so the registration has to be cleared before the
  // test returns.
  global_.Register(InterfaceIdFor<ITargetedObjectCondition>(), static_cast<ITargetedObjectCondition*>(&targets));
  c->Update(0.1f);
  EXPECT_FALSE(c->TargetedSoundPlays());
  // The targeted sound follows the current target at each update, so both the change to this
  // canister and the change away from it need an update before they show.
  targets.target = canister;
  c->Update(0.1f);
  EXPECT_TRUE(c->TargetedSoundPlays());
  targets.target = GameObjectHandle();
  c->Update(0.1f);
  EXPECT_FALSE(c->TargetedSoundPlays());
  global_.Register(InterfaceIdFor<ITargetedObjectCondition>(), nullptr);
}

TEST_F(CargoCanisterTest, CollectingAndDestroying) {
  const GameObjectHandle collected = MakeCanister("Gold");
  CanisterOf(collected)->Collect();
  Frames(3);
  EXPECT_FALSE(collected.IsLive());
  const GameObjectHandle destroyed = MakeCanister("Explosives");
  CanisterOf(destroyed)->Destroy();
  EXPECT_TRUE(CanisterOf(destroyed)->Destroyed());
  // A single entry in the list also shows that collecting the first canister created no effect;
  // only the destroyed one did.
  EXPECT_EQ(effects_.created, std::vector<uint32_t>{77});
  CanisterOf(destroyed)->SetMark(3);
  EXPECT_EQ(CanisterOf(destroyed)->GetMark(), 3);
}

// The record is three words: the item name in the first, the state name in the third, both as
// arena offsets. An offset of 0 for the state gives "Idle".
TEST_F(CargoCanisterTest, TheContentsSetUpGiveTheCanisterItsUnit) {
  ResourceArena* arena = ResourceArena::Get();
  auto text = [&](const char* t) {
    // One byte more than the length, for the terminator that strcpy writes.
    char* copy = static_cast<char*>(arena->Allocate(std::strlen(t) + 1, 4));
    std::strcpy(copy, t);
    return arena->OffsetOf(copy);
  };
  const GameObjectHandle canister = MakeCanister(nullptr, false);
  const uint32_t record[3] = {text("Grain"), 0, text("Leaking")};
  EXPECT_TRUE(CanisterContentsSetup(canister, record, sizeof(record)));
  EXPECT_STREQ(CanisterOf(canister)->GetCargoUnit().line.itemName.Text(), "Grain");
  EXPECT_STREQ(CanisterOf(canister)->StateName().Text(), "Leaking");
  // An unknown item still counts as a handled record: the old contents stay, but the state is
  // taken from the record and so goes from "Leaking" back to "Idle".
  const uint32_t unknown[3] = {text("NoSuchItem"), 0, 0};
  EXPECT_TRUE(CanisterContentsSetup(canister, unknown, sizeof(unknown)));
  EXPECT_STREQ(CanisterOf(canister)->GetCargoUnit().line.itemName.Text(), "Grain") << "a missing item changes nothing";
  EXPECT_STREQ(CanisterOf(canister)->StateName().Text(), "Idle");
  // Eight bytes hold only two of the three words, so the record is refused.
  EXPECT_FALSE(CanisterContentsSetup(canister, unknown, 8)) << "a short record";
}

TEST_F(CargoCanisterTest, SpillingMakesCanistersOfTheUnits) {
  // Serves the canister prototype under its own name and null for any other.
  struct Source final : IPrototypeSource {
    const ObjectPrototype* FindPrototype(const oStringA& name) override {
      return oStringA::Equals(name, oStringA("CargoCanister")) ? prototype : nullptr;
    }
    const ObjectPrototype* prototype = nullptr;
  } source;
  prototypes_.push_back(std::make_unique<ObjectPrototype>("CargoCanister"));
  ASSERT_TRUE(prototypes_.back()->AddComponent(CargoCanister::kClassName, config_, sizeof(config_)));
  source.prototype = prototypes_.back().get();
  factory_->SetSource(&source);
  const GameObjectHandle ship = MakeShip({"Rack16"});
  CargoReservation none;
  // Ten sealed units go in and three are spilled, so seven slots stay in use and three canisters
  // are spawned.
  HoldOf(ship)->AddUnits(Item("Sealed"), 10, 0, false, none);
  HoldOf(ship)->SpillCargo();  // TestShip: exactly 3
  EXPECT_EQ(HoldOf(ship)->GetUsedSlots(), 7);
  EXPECT_EQ(FakeShip::Record().canistersSpawned, 3);
  Frames(3);
  // The factory holds a pointer to the local source, so it is cleared before the source goes out
  // of scope.
  factory_->SetSource(nullptr);
}

// The signature is looked for on the parent, so each canister is created under a holder that
// records who registers. The canister adds itself on going live and must be gone again after it is
// killed.
TEST_F(CargoCanisterTest, WhileActiveTheCanisterShowsOnRadarWithItsContentsSignature) {
  prototypes_.push_back(std::make_unique<ObjectPrototype>("SignatureHolder"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("RecordingSignature"));
  const GameObjectHandle holder = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle()));
  auto* signature = static_cast<RecordingSignature*>(holder.GetInterface<ISignature>());
  prototypes_.push_back(std::make_unique<ObjectPrototype>("CargoCanister"));
  ASSERT_TRUE(prototypes_.back()->AddComponent(CargoCanister::kClassName, config_, sizeof(config_)));
  const struct {
    const char* content;
    float channels[3];
  } cases[] = {
      {"Sensed", {kSensedRecord[2], kSensedRecord[3], kSensedRecord[1]}},
      {"Gold", {0.0f, 0.0f, 0.0f}},        // no sensor record
      {"NoSuchItem", {0.0f, 0.0f, 0.0f}},  // no item
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    GameObjectHandle canister = factory_->CreateFromPrototype(*prototypes_.back(), false, holder);
    CargoEntry unit;
    unit.line.unitId = 9;
    unit.line.commodityName = c.content;
    unit.line.itemName = c.content;
    CanisterOf(canister)->SetCargoUnit(unit);
    EXPECT_TRUE(signature->providers.empty()) << "not before it is active";
    canister = GoLive(canister);
    // Exactly one entry is required before it is indexed; it also proves that the canister of the
    // previous case has left the list.
    ASSERT_EQ(signature->providers.size(), 1u);
    // This points at something the canister registered, so it is used only until the kill below.
    const ISignatureSource* source = signature->providers[0];
    EXPECT_EQ(source->GetChannel0(), c.channels[0]);
    EXPECT_EQ(source->GetChannel1(), c.channels[1]);
    EXPECT_EQ(source->GetChannel2(), c.channels[2]);
    EXPECT_EQ(source->GetChannel3() + source->GetChannel4() + source->GetChannel5(), 0.0f);
    canister.KillObject(0);
    Frames(3);
    EXPECT_TRUE(signature->providers.empty()) << "removed when it stops";
  }
}

}  // namespace
}  // namespace cargo_test

namespace cargo_test {
namespace {

// Everything is found through a parent that holds the scene's octree;
// the canister's object carries its surroundings.
class CanisterSurroundingsTest : public CargoCanisterTest {
 protected:
  std::string Items() const override {
    // First registrations win: these come before the shared items.
    return SoundingItem("usscargoblackbox", "blackbox_bank") + SoundingItem("CanisterSounds", "canister_bank") +
           CargoCanisterTest::Items();
  }
  void SetUp() override {
    CargoCanisterTest::SetUp();
    // The log and the readiness flags are static and survive from one test to the next, so each
    // test puts them back to a known state first.
    FloatLog().clear();
    Surroundings::rigReady = true;
    Surroundings::locationValid = true;
    LoggedAudio::banksLoaded = true;
    global_.Register(InterfaceIdFor<IComponentAudioFactory>(), static_cast<IComponentAudioFactory*>(&audio_));
    ResourceArena* arena = ResourceArena::Get();
    char* sounds = static_cast<char*>(arena->Allocate(16, 4));
    std::strcpy(sounds, "CanisterSounds");
    // Word 2 names the item that supplies the sounds. The text has 14 characters and a terminator,
    // which fits the 16 bytes allocated.
    config_[2] = arena->OffsetOf(sounds);
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Scene"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(LooseOctreeComponent::kClassName));
    // The scene goes live before any canister is made under it, so its octree is there to be found
    // through the parent.
    scene_ = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle()));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("CargoCanister"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("Surroundings"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(CargoCanister::kClassName, config_, sizeof(config_)));
    prototype_ = prototypes_.back().get();
  }
  void TearDown() override {
    // The factory is a member of this fixture and would otherwise stay registered after it is
    // gone.
    global_.Register(InterfaceIdFor<IComponentAudioFactory>(), nullptr);
    CargoCanisterTest::TearDown();
  }
  // A canister of the content at x = 40 in the scene, not yet live.
  GameObjectHandle Place(const char* content, const char* state = "Idle") {
    GameObjectHandle canister = factory_->CreateFromPrototype(*prototype_, false, scene_);
    objects_.push_back(canister);
    CargoEntry unit;
    unit.line.unitId = 5;
    unit.line.commodityName = content;
    unit.line.itemName = content;
    CanisterOf(canister)->SetCargoUnit(unit);
    CanisterOf(canister)->SetStateName(oStringA(state));
    // Position, contents and state are all in place before the canister goes live, because it
    // reads them at that moment. Tests that want another start change them between this call and
    // GoLive.
    SurroundingsOf(canister)->place.translation = oVector4(40.0f, 0.0f, 0.0f, 1.0f);
    return canister;
  }
  static Surroundings* SurroundingsOf(const GameObjectHandle& object) {
    return static_cast<Surroundings*>(static_cast<ILocation*>(object.QueryInterface(InterfaceIdFor<ILocation>())));
  }
  // The canisters the scene's octree holds within 5 of x.
  std::vector<GameObjectHandle> OctreeNear(float x) {
    struct Collect final : IOctreeSceneVisitor {
      void Visit(OctreeSceneItem* item) override {
        // The octree may hold items of other kinds, so only those marked with the canister's kind
        // are collected.
        if (item->userWord == CargoCanister::kOctreeKind) found.push_back(item->Handle());
      }
      std::vector<GameObjectHandle> found;
    } collect;
    scene_.GetInterface<ILooseOctree>()->QuerySphere(oVector4(x, 0.0f, 0.0f), oVector4::Splat(5.0f), &collect);
    return collect.found;
  }
  // Runs resource loading, object updates and one system pass by hand. It asks nothing about the
  // outcome, so it suits a canister that is expected to keep waiting.
  void Passes(int count) {
    for (int i = 0; i < count; ++i) {
      ResourceManager::Get()->ProcessQueue();
      database_->UpdateAll();
      system_->RunPass(0.016f);
    }
  }

  LoggedAudioFactory audio_;
  ComponentType<Surroundings> surroundingsType_{"Surroundings", 8};
  ComponentType<LooseOctreeComponent> octreeType_{LooseOctreeComponent::kClassName, 2};
  GameObjectHandle scene_;
  const ObjectPrototype* prototype_ = nullptr;
};

TEST_F(CanisterSurroundingsTest, ItWaitsForItsRigLocationAndSoundThenTakesItsPlaceModelMachineAndSounds) {
  // Each row points at one static flag. Clearing one while the others stay true shows that each of
  // the three can hold the canister back by itself.
  const struct {
    bool* flag;
    const char* waitsFor;
  } waits[] = {{&Surroundings::rigReady, "the rig"},
               {&Surroundings::locationValid, "the location"},
               {&LoggedAudio::banksLoaded, "the sound banks"}};
  for (const auto& w : waits) {
    SCOPED_TRACE(w.waitsFor);
    FloatLog().clear();
    *w.flag = false;
    const GameObjectHandle canister = Place("Gold", "Leaking");
    GameObject::FromHandle(canister)->GoLive();
    Passes(5);
    // After five passes it must still be waiting, and the log must show no placement of the rig.
    // Once the flag is set, another five passes are enough to bring it live.
    EXPECT_FALSE(canister.IsLive());
    EXPECT_FALSE(LogHas("rig x=40")) << "placed only once everything is ready";
    *w.flag = true;
    Passes(5);
    EXPECT_TRUE(canister.IsLive());
    // Removed before the next case, so that the scene is empty again and the octree check further
    // down finds a single canister.
    canister.KillObject(0);
    Passes(3);
  }

  FloatLog().clear();
  const GameObjectHandle canister = Place("Gold", "Leaking");
  GoLive(canister);
  // The whole log is compared, so an extra entry or a changed order fails too. The targeted sound
  // is prepared here but not played, since nothing targets the canister, while the leaking sound
  // plays because the state is "Leaking".
  const std::vector<std::string> expected = {
      "model /CargoContainer",
      "machine CargoContainerCSM/CargoContainerCSM in Leaking",
      "audio object canister_bank 2 0",
      "world x=40 vx=1 -1 1",
      "rig x=40",
      "event cargo 0",
      "play cargo",
      "event leaking 0",
      "play leaking",
      "event targeted 0",
  };
  EXPECT_EQ(FloatLog(), expected);
  const oPhysics::RigidBody& body = SurroundingsOf(canister)->Body();
  EXPECT_EQ(body.transform.translation.x(), 40.0f) << "the location onto the rig's body";
  EXPECT_EQ(body.linearVelocity.y(), 2.0f);
  EXPECT_EQ(OctreeNear(40.0f), std::vector<GameObjectHandle>{canister});

  FloatLog().clear();
  CanisterOf(canister)->SetStateName(oStringA("Idle"));
  CanisterOf(canister)->SetStateName(oStringA("Venting"));
  // "Idle" stops the leaking sound, and "Venting", like any state other than "Idle", starts it
  // again.
  EXPECT_EQ(FloatLog(), (std::vector<std::string>{"stop leaking", "play leaking"}));

  // Moved: the octree item follows the location.
  SurroundingsOf(canister)->place.translation = oVector4(90.0f, 0.0f, 0.0f, 1.0f);
  // Changing the location alone does not touch the octree; the item is moved during the update.
  CanisterOf(canister)->Update(0.016f);
  EXPECT_TRUE(OctreeNear(40.0f).empty());
  EXPECT_EQ(OctreeNear(90.0f), std::vector<GameObjectHandle>{canister});

  FloatLog().clear();
  canister.KillObject(0);
  Passes(3);
  EXPECT_TRUE(OctreeNear(90.0f).empty()) << "the octree item leaves with the canister";
  EXPECT_TRUE(LogHas("stop cargo"));
  EXPECT_TRUE(LogHas("drop targeted"));
  EXPECT_TRUE(LogHas("audio released"));
}

// The black box takes its sounds from the item of its own name, not from the "CanisterSounds" item
// in the configuration.
TEST_F(CanisterSurroundingsTest, ABlackBoxSoundsFromItsOwnItemAndPlaysTargetedWhileTargeted) {
  Targets targets;
  global_.Register(InterfaceIdFor<ITargetedObjectCondition>(), static_cast<ITargetedObjectCondition*>(&targets));
  const GameObjectHandle canister = GoLive(Place("usscargoblackbox"));
  EXPECT_TRUE(LogHas("audio object blackbox_bank 2 0"));
  EXPECT_FALSE(LogHas("play leaking")) << "Idle";
  FloatLog().clear();
  CargoCanister* c = CanisterOf(canister);
  c->Update(0.1f);
  targets.target = canister;
  c->Update(0.1f);
  // A second update with the same target must not start the sound again: three changes of state to
  // check, yet only one play and one stop are expected in the log.
  c->Update(0.1f);
  targets.target = GameObjectHandle();
  c->Update(0.1f);
  std::vector<std::string> sounds;
  for (const std::string& e : FloatLog()) {
    // Other sounds may be logged during the same updates, so only the entries about targeting are
    // compared.
    if (e.find("targeted") != std::string::npos) sounds.push_back(e);
  }
  EXPECT_EQ(sounds, (std::vector<std::string>{"play targeted", "stop targeted"}));
  global_.Register(InterfaceIdFor<ITargetedObjectCondition>(), nullptr);
}

// Two directions are possible. While physics drives, the body is the source and the location and
// rig root follow it. Otherwise, or once a copy is requested, the location is the source and the
// body is set from it.
TEST_F(CanisterSurroundingsTest, TheRigRootFollowsTheLocationUnlessPhysicsDrivesIt) {
  const GameObjectHandle canister = GoLive(Place("Gold"));
  CargoCanister* c = CanisterOf(canister);
  Surroundings* around = SurroundingsOf(canister);
  oPhysics::RigidBody& body = around->Body();
  // The body moved by physics: with physics driving, the location hears of
  // the body and the second update leaves the body alone.
  body.transform.translation = oVector4(55.0f, 0.0f, 0.0f, 1.0f);
  // The location still says 40 and the body 55; this update must not pull the body back.
  c->UpdateCopyTransform(0.016f);
  EXPECT_EQ(body.transform.translation.x(), 55.0f);
  c->UpdatePhysicsDriven(0.016f);
  EXPECT_EQ(around->worldFromBody.translation.x(), 55.0f);
  EXPECT_EQ(around->root.translation.x(), 55.0f);
  // A transform copy request, or a canister no physics drives, puts the
  // location back onto the body, rebuilt from its second and third rows.
  around->place.rows[0] = oVector4(2.0f, 0.0f, 0.0f, 0.0f);
  // The rows have lengths 2, 3 and 4, so a plain copy would scale the body. Rebuilt, z is (0, −1,
  // 0); x is (0, 0, 3) × (0, −4, 0) = (12, 0, 0), normalised to (1, 0, 0); and y is z × x = (0, 0,
  // 1).
  around->place.rows[1] = oVector4(0.0f, 0.0f, 3.0f, 0.0f);
  around->place.rows[2] = oVector4(0.0f, -4.0f, 0.0f, 0.0f);
  // The copy request comes first, while physics is still driving. The second round turns that off,
  // and it stays off for the rest of the test.
  for (int mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode);
    // Reset in each round, so the result of the round before cannot pass for a new copy.
    body.transform = oMatrix44::Identity();
    if (mode == 0) {
      c->RequestTransformCopy();
    } else {
      c->SetPhysicsDriven(0);
    }
    c->UpdateCopyTransform(0.016f);
    EXPECT_EQ(body.transform.translation.x(), 40.0f);
    EXPECT_EQ(body.transform.rows[2].y(), -1.0f) << "z = normalise(row 2)";
    EXPECT_EQ(body.transform.rows[0].x(), 1.0f) << "x = normalise(row 1 x row 2)";
    EXPECT_EQ(body.transform.rows[1].z(), 1.0f) << "y = z x x";
  }
  // The body is put at the origin while the location stays at 40. The root staying at 40 shows
  // that it was not taken from the body, and the last update then brings the body to the location.
  body.transform = oMatrix44::Identity();
  c->UpdatePhysicsDriven(0.016f);
  EXPECT_EQ(around->root.translation.x(), 40.0f) << "nothing driven by physics";
  c->UpdateFollowLocation(0.016f);
  EXPECT_EQ(body.transform.translation.x(), 40.0f);
}

// The canister is placed at x = 40, but the launch point replaces that position when it goes live:
// x becomes 0 and y becomes −3, on both the body and the rig root.
TEST_F(CanisterSurroundingsTest, ALaunchedCanisterStartsAtItsShipsLaunchPoint) {
  const GameObjectHandle ship = MakeShip({"Rack8"});
  const GameObjectHandle canister = Place("Gold");
  oMatrix44 launchPoint = oMatrix44::Identity();
  launchPoint.translation = oVector4(0.0f, -3.0f, 0.0f, 1.0f);
  CanisterOf(canister)->SetEjectingShip(ship, &launchPoint);
  FloatLog().clear();
  GoLive(canister);
  // The fake ship has no location: the launch point in the ship's axes at
  // the origin.
  EXPECT_TRUE(LogHas("world x=0 vx=1 -1 1"));
  EXPECT_EQ(SurroundingsOf(canister)->Body().transform.translation.y(), -3.0f);
  EXPECT_EQ(SurroundingsOf(canister)->root.translation.y(), -3.0f);
}

// Fate 4 returns 0 and creates nothing. The destroyed fate returns 3 and sets off the explosion at
// the canister's location, with the body's velocity carried over.
TEST_F(CanisterSurroundingsTest, ACopyKilledAsDestroyedExplodesAndStaysAloneOtherFatesKill) {
  const GameObjectHandle canister = GoLive(Place("Explosives"));
  SessionList sessions;
  EXPECT_EQ(CanisterOf(canister)->ChooseFate(4, sessions), 0);
  EXPECT_TRUE(effects_.created.empty());
  // Asked through the game object this time, so the call has to reach the canister component from
  // there.
  EXPECT_EQ(GameObject::FromHandle(canister)->ChooseFate(CargoCanister::kDestroyedFate, sessions), 3);
  EXPECT_EQ(effects_.created, std::vector<uint32_t>{77});
  ASSERT_NE(effects_.last, nullptr);
  EXPECT_EQ(effects_.last->Transform().translation.x(), 40.0f) << "at the canister's location";
  EXPECT_EQ(effects_.last->Velocity().y(), 2.0f) << "moving on with it";
  EXPECT_TRUE(CanisterOf(canister)->Destroyed());
  // Stops as soon as the object is gone, and gives up after ten frames.
  for (int i = 0; i < 10 && canister.IsLive(); ++i) Frames(1);
  EXPECT_FALSE(canister.IsLive()) << "the exploded copy does not stay";
  EXPECT_EQ(effects_.created.size(), 1u) << "it explodes once";
}

// Here the canister has no surroundings of its own, while its parent has them. The interfaces it
// finds there belong to the holder, so it must not place, model, move or animate anything through
// them.
TEST_F(CanisterSurroundingsTest, ACanisterLeavesItsParentsRigModelLocationAndMachinesAlone) {
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Holder"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("Surroundings"));
  const GameObjectHandle holder = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, scene_));
  // The holder has already logged its own start, so the log is emptied before the canister is
  // made.
  FloatLog().clear();
  prototypes_.push_back(std::make_unique<ObjectPrototype>("CargoCanister"));
  ASSERT_TRUE(prototypes_.back()->AddComponent(CargoCanister::kClassName, config_, sizeof(config_)));
  const GameObjectHandle canister = factory_->CreateFromPrototype(*prototypes_.back(), false, holder);
  GoLive(canister);
  Frames(3);
  for (const std::string& entry : FloatLog()) {
    // Searching backwards from position 0 can only match at the very start, so each test here asks
    // whether the entry begins with that word.
    EXPECT_TRUE(entry.rfind("rig", 0) != 0 && entry.rfind("model", 0) != 0 && entry.rfind("world", 0) != 0 &&
                entry.rfind("machine", 0) != 0)
        << entry;
  }
  EXPECT_EQ(SurroundingsOf(holder)->Body().transform.translation.x(), 0.0f);
}

}  // namespace
}  // namespace cargo_test
