// The emitter manager over fake neighbours (item database, ship control,
// location, kinematic rig, emitter library, conditions): the emitter-set
// name, the readiness steps and texts, the emitters and groups built from a
// set, attach nodes and placements, the activation budget and distance
// culling of the update, added emitters, and the emitters resource's
// checked reading.
#include <gtest/gtest.h>

#include <strings.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_emitter_manager.h"
#include "game/audio/audio_module.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/audio/recording_audio.h"

namespace {

// Unlike a counting unit this one ignores AddRef and Release: it lives inside the Items map for
// the whole test, and just its loaded flag matters.
class Unit final : public ItemDataUnit {
 public:
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path_; }
  bool loaded = false;

 private:
  oStringA path_{"Win32/Items/Bank/Data"};
};

// Items "BankA", "BankB", "BankC", "Egret" (the ship).
class Items final : public IItemDatabase {
 public:
  Items() {
    for (const char* name : {"BankA", "BankB", "BankC", "Egret"}) {
      // The slot is created inside the map and wired up in place. A std::map never moves its
      // elements, so the pointer to slot.unit stays valid as more names are added.
      auto& slot = entries[name];
      slot.entry.name = oStringA(name);
      slot.entry.dataUnit = &slot.unit;
    }
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    // This lookup is case-sensitive, and an unknown name gives an empty handle.
    auto it = entries.find(name);
    return it != entries.end() ? ItemHandle::FromEntry(&it->second.entry) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}

  struct Slot {
    ItemEntry entry;
    Unit unit;
  };
  mutable std::map<std::string, Slot> entries;
};

// The self flag picks between the two sides the tests compare: the "_Self" or "_Other" set name,
// the activation budget, and whether soundbanks are waited for.
class Ship final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return self; }
  bool self = false;
};

// Stands for where the object is. Tests move the object by changing transform, while the frame
// passed to the manager's Update is the other end of the distance.
class Place final : public ILocation {
 public:
  bool IsValid() const override { return valid; }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  // The reported velocity stays zero, so a speed that a test sees on an emitter must come from the
  // change between two placements.
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  bool valid = true;
  oMatrix44 transform = oMatrix44::Identity();
};

class Rig final : public IKinematicRig {
 public:
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char* name) const override {
    // Names are noted before the search, so a test can check the exact node name that was built
    // even when the rig has no such node.
    asked.push_back(name);
    auto it = nodes.find(name);
    return it != nodes.end() ? &it->second : nullptr;
  }
  ItemHandle GetItem() const override { return item; }
  const char* GetDefaultAttachPrefix() const override { return "Default"; }
  bool ready = true;
  ItemHandle item;
  std::map<std::string, KinematicOutput> nodes;
  mutable std::vector<std::string> asked;
};

// Resolves one alias, "Egret" to "Fighter" in any case, and returns other names unchanged. It
// lends no resource scope, so tests that need emitters hand their set to the manager directly.
class Library final : public IAudioEmitterLibrary {
 public:
  bool IsReady() const override { return ready; }
  ResourceObject* ResourceContext() const override { return nullptr; }
  // Duplicates are kept on purpose of the comparison in the registration test: a manager that
  // registered twice would appear twice in users.
  void RegisterUser(IAudioEmitterManager* manager) override { users.push_back(manager); }
  void UnregisterUser(IAudioEmitterManager* manager) override { std::erase(users, manager); }
  oStringA ResolveName(const oStringA& name) const override {
    return strcasecmp(name.Text(), "Egret") == 0 ? oStringA("Fighter") : name;
  }
  std::vector<IAudioEmitterManager*> users;
  bool ready = true;
};

class Flight final : public IFlightTransitionState {
 public:
  int32_t GetState() const override { return state; }
  int32_t state = 0;
};

struct World {
  Flight flight;
  Items items;
  Ship ship;
  Place place;
  Rig rig;
  Library library;
  audio_test::RecordingAudio audio;
  audio_test::SwitchConditions conditions;
};
// Components are created by name and cannot be handed the fakes, so they find them here. SetUp
// fills it before an object exists, and TearDown clears it after the world is down.
World* gWorld = nullptr;

class EmitterServices final : public ComponentBase {
 public:
  EmitterServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IItemDatabase>(registry, &gWorld->items, clearing);
    RegisterInterface<IShipControl>(registry, &gWorld->ship, clearing);
    RegisterInterface<ILocation>(registry, &gWorld->place, clearing);
    RegisterInterface<IKinematicRig>(registry, &gWorld->rig, clearing);
    RegisterInterface<IAudioEmitterLibrary>(registry, &gWorld->library, clearing);
    RegisterInterface<IAudioService>(registry, &gWorld->audio, clearing);
    RegisterInterface<IAudioConditionManager>(registry, &gWorld->conditions, clearing);
    RegisterInterface<IFlightTransitionState>(registry, &gWorld->flight, clearing);
  }
};

// The default attach point "ModelOrigin" is placed without asking the rig for a node, so entries
// made without a third argument work with an empty rig.
AudioEmitterSetData::Entry Entry(const char* name, float radius, const char* attach = "ModelOrigin") {
  AudioEmitterSetData::Entry entry;
  entry.name = name;
  entry.attachPoint = attach;
  entry.radius = radius;
  return entry;
}

// Four emitters of radius 10 to 20, soundbanks "BankA" and, while the
// conditions hold, "BankB" and "BankC"; groups "Front" (Nose and a missing
// one) and "Back".
AudioEmitterSetData FourEmitters() {
  AudioEmitterSetData set;
  set.baseName = "Fighter";
  set.distanceCulling = true;
  set.audibleRadius = 100.0f;
  set.soundbanks = {"BankA"};
  set.conditionalSoundbanks.push_back({"IsDocked", {"BankB", "BankC"}});
  // The largest radius, 20, sets the manager's culling radius, whose square is 20 * 20 = 400. The
  // smallest, 10, is the distance within which all four are in range.
  set.emitters = {Entry("Nose", 10.0f), Entry("Tail", 20.0f), Entry("Left", 15.0f), Entry("Right", 15.0f)};
  // The lower-case "nose" must find the emitter "Nose", and "Missing" names no emitter at all, so
  // this group covers both the case rule and the empty slot.
  set.groups.push_back({"Front", {"nose", "Missing"}});
  set.groups.push_back({"Back", {"Tail"}});
  return set;
}

class AudioEmitterManagerTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    gWorld = &world_;
    RegisterAudioModule();
  }
  // Objects are destroyed before the module is unregistered and gWorld is cleared, since their
  // components still refer to the fakes in world_.
  void TearDown() override {
    ObjectWorld::TearDown();
    UnregisterAudioModule();
    gWorld = nullptr;
  }
  Ptr32<const char> Text(const char* text) {
    auto* copy = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(text) + 1, 4));
    std::memcpy(copy, text, std::strlen(text) + 1);
    return Ptr32<const char>(copy);
  }
  // Creates the object but leaves the manager unbuilt: no CheckReady has run yet. A null name
  // leaves its field unset, so the set name then comes from the rig's item. The fakes must be set
  // up before the call where a test depends on their state.
  AudioEmitterManager* Make(const char* selfSet = nullptr, const char* otherSet = nullptr) {
    data_ = AudioEmitterManagerData{};
    if (selfSet != nullptr) data_.selfSet = Text(selfSet);
    if (otherSet != nullptr) data_.otherSet = Text(otherSet);
    prototypes_.push_back(std::make_unique<ObjectPrototype>("EmitterRoot"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("EmitterServices"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(AudioEmitterManager::kClassName, &data_, sizeof(data_)));
    object_ = GameObject::FromHandle(Create(*prototypes_.back()));
    if (object_ == nullptr) return nullptr;
    object_->GoLive();  // binds the service references
    // The manager is the last component added, after the services, and the unchecked cast depends
    // on that order.
    return static_cast<AudioEmitterManager*>(object_->Components().back());
  }
  // A manager built from the set (ready, not yet active).
  AudioEmitterManager* Built(AudioEmitterSetData set) {
    AudioEmitterManager* manager = Make();
    if (manager == nullptr) return nullptr;
    // The set has to be given before CheckReady, which is the step that builds the emitters from
    // it. Given this way, it also spares the manager the wait for the library.
    manager->UseEmitterSet(std::move(set));
    ReadinessReporter reporter(true);
    EXPECT_TRUE(manager->CheckReady(reporter)) << reporter.Text().Text();
    return manager;
  }
  // A frame without rotation, moved along x alone, so distances in the tests can be read straight
  // off the arguments.
  static oMatrix44 At(float x) {
    oMatrix44 m = oMatrix44::Identity();
    m.translation = oVector4(x, 0.0f, 0.0f, 1.0f);
    return m;
  }
  // Counts the emitters in any state other than kInactive. The four names are looked up without a
  // null check, so it may be used only with a manager built from FourEmitters.
  uint32_t Active(const AudioEmitterManager* manager) const {
    uint32_t n = 0;
    for (const char* name : {"Nose", "Tail", "Left", "Right"}) {
      if (manager->FindEmitter(name)->GetState() != AudioEmitter::kInactive) ++n;
    }
    return n;
  }

  World world_;
  AudioEmitterManagerData data_{};
  GameObject* object_ = nullptr;
  ComponentType<EmitterServices> servicesType_{"EmitterServices", 1};
};

TEST_F(AudioEmitterManagerTest, TheSetNameComesFromTheDescriptionOrTheAliasedItemName) {
  world_.rig.item = world_.items.FindItem("Egret");
  struct Case {
    const char* selfSet;
    const char* otherSet;
    bool self;
    bool hasItem;
    const char* name;
  };
  // A name given for the matching side wins over the item, as in "Mine" for self. With just the
  // self name given, the other side falls back to the item: "Egret" resolves to "Fighter" and
  // gains "_Emitters_Other". Without an item the result is empty, not a bare suffix.
  const Case cases[] = {
      {nullptr, nullptr, false, true, "Fighter_Emitters_Other"},
      {nullptr, nullptr, true, true, "Fighter_Emitters_Self"},
      {"Mine", "Theirs", true, true, "Mine"},
      {"Mine", "Theirs", false, true, "Theirs"},
      {"Mine", nullptr, false, true, "Fighter_Emitters_Other"},
      {nullptr, nullptr, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both the side and the item are set before Make, so the manager sees them from its first step
    // on.
    world_.ship.self = c.self;
    world_.rig.item = c.hasItem ? world_.items.FindItem("Egret") : ItemHandle();
    AudioEmitterManager* manager = Make(c.selfSet, c.otherSet);
    ASSERT_NE(manager, nullptr);
    EXPECT_STREQ(manager->EmitterSetName().Text(), c.name);
  }
  // An item name no row lists keeps its name.
  world_.ship.self = false;
  world_.rig.item = world_.items.FindItem("BankA");
  EXPECT_STREQ(Make()->EmitterSetName().Text(), "BankA_Emitters_Other");
}

TEST_F(AudioEmitterManagerTest, ThePlayersObjectWaitsForItsSoundbanksThenTheLocationAndTheRig) {
  world_.ship.self = true;
  // With the condition on, "BankB" and "BankC" join "BankA". One of the three is loaded, hence "1
  // of 3" and the two missing names in the text.
  world_.conditions.on = true;
  world_.items.entries["BankA"].unit.loaded = true;
  AudioEmitterManager* manager = Make();
  ASSERT_NE(manager, nullptr);
  manager->UseEmitterSet(FourEmitters());
  ReadinessReporter banks(true);
  EXPECT_FALSE(manager->CheckReady(banks));
  EXPECT_STREQ(
      banks.Text().Text(),
      "AudioEmitterManager is waiting for the following soundbanks to be loaded: BankB, BankC, 1 of 3 loaded.");
  // The budget is already the player's while the soundbanks are still being waited for.
  EXPECT_EQ(manager->ActivationBudget(), AudioEmitterManager::kSelfBudget);
  // One entry means that the condition was asked once for the row, not once for each of its two
  // soundbanks.
  EXPECT_EQ(world_.conditions.asked, std::vector<std::string>{"IsDocked"});
  ReadinessReporter asked(true);
  EXPECT_FALSE(manager->IsReady(asked));
  EXPECT_STREQ(asked.Text().Text(), banks.Text().Text()) << "users hear the same wait";

  world_.items.entries["BankB"].unit.loaded = true;
  world_.items.entries["BankC"].unit.loaded = true;
  // The location is made invalid together with the last banks arriving, so the next call must pass
  // the soundbank step and stop at the following one.
  world_.place.valid = false;
  ReadinessReporter location(true);
  EXPECT_FALSE(manager->CheckReady(location));
  EXPECT_STREQ(location.Text().Text(), "m_locationIF is not ready to use yet");
  // The soundbank wait ends on its own, even though the manager as a whole is not ready.
  EXPECT_FALSE(manager->WaitingForSoundbanks());

  world_.place.valid = true;
  // The location is valid again, and the rig is now the one thing that holds the manager back.
  world_.rig.ready = false;
  ReadinessReporter rig(true);
  EXPECT_FALSE(manager->CheckReady(rig));
  EXPECT_NE(std::string(rig.Text().Text()).find("IKinematicRig"), std::string::npos) << rig.Text().Text();
  ReadinessReporter before(true);
  EXPECT_FALSE(manager->IsReady(before));

  world_.rig.ready = true;
  ReadinessReporter ready(true);
  ASSERT_TRUE(manager->CheckReady(ready)) << ready.Text().Text();
  EXPECT_TRUE(manager->IsReady(ready));
  EXPECT_EQ(manager->EmitterCount(), 4u);
  EXPECT_FLOAT_EQ(manager->CullingRadius2(), 400.0f);
  EXPECT_TRUE(manager->HasEmitter("NOSE"));
  EXPECT_STREQ(manager->FindEmitter("Nose")->ObjectName().Text(), "Fighter_Nose_self");
  // One fixed soundbank plus the two conditional ones, carried by each emitter's description.
  EXPECT_EQ(manager->FindEmitter("Nose")->Desc().soundbanks.Count(), 3u);
  ASSERT_TRUE(manager->HasGroup("all"));
  // "All" is not among the set's groups; the manager adds it itself with every emitter. Group and
  // emitter names are found without regard to case.
  EXPECT_EQ(manager->FindGroup("All")->Members().size(), 4u);
  const auto& front = manager->FindGroup("Front")->Members();
  // The group keeps one slot per listed name, so the unknown second name leaves a null there and
  // does not shorten the list. Code walking Members() has to expect null entries.
  ASSERT_EQ(front.size(), 2u);
  EXPECT_EQ(front[0].Get(), manager->FindEmitter("Nose").Get());
  EXPECT_EQ(front[1].Get(), nullptr) << "a missing member stays empty";
  EXPECT_EQ(manager->FindGroup("Nowhere").Get(), nullptr);
  EXPECT_EQ(manager->FindEmitter("Nowhere").Get(), nullptr);

  // Shutdown releases everything; the next start builds it again.
  ReadinessReporter quiet;
  EXPECT_TRUE(manager->Shutdown(quiet));
  EXPECT_EQ(manager->EmitterCount(), 0u);
  EXPECT_FALSE(manager->HasGroup("All"));
  // With this flag down again, the next CheckReady does not take the emitters for already built.
  EXPECT_FALSE(manager->EmittersAdded());
}

TEST_F(AudioEmitterManagerTest, AnotherShipsObjectNeitherWaitsForSoundbanksNorRaisesItsBudget) {
  // No soundbank is loaded in the fake database, yet building succeeds, because the ship is not
  // flown by the local player.
  AudioEmitterManager* manager = Built(FourEmitters());
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->ActivationBudget(), AudioEmitterManager::kBudget);
  EXPECT_STREQ(manager->FindEmitter("Nose")->ObjectName().Text(), "Fighter_Nose");
  EXPECT_EQ(manager->FindEmitter("Nose")->Desc().soundbanks.Count(), 1u)
      << "the conditional soundbanks stay out while their condition fails";
}

TEST_F(AudioEmitterManagerTest, AnEmptyOrMissingSetGivesAnEmptyAllGroup) {
  AudioEmitterManager* manager = Make();
  ASSERT_NE(manager, nullptr);
  // Asked before the first CheckReady, the manager is not ready, and its text differs from the
  // soundbank wait. Afterwards, having no set counts as done: zero emitters, but the "All" group
  // still exists, so users can look it up without a special case.
  ReadinessReporter early(true);
  EXPECT_FALSE(manager->IsReady(early));
  EXPECT_STREQ(early.Text().Text(), "waiting for AudioEmitterManager to add emitters");
  ReadinessReporter reporter(true);
  ASSERT_TRUE(manager->CheckReady(reporter)) << reporter.Text().Text();
  EXPECT_TRUE(manager->IsReady(reporter));
  EXPECT_EQ(manager->EmitterCount(), 0u);
  ASSERT_TRUE(manager->HasGroup("All"));
  EXPECT_TRUE(manager->FindGroup("All")->Members().empty());
}

// The set is looked for in the library's item data only once that is
// there (looked for earlier it would stay empty); a set given directly does
// not wait.
TEST_F(AudioEmitterManagerTest, TheSetWaitsForTheLibrarysItemData) {
  // The set has an explicit name here, so what is missing is not the name but the place to look
  // for it.
  world_.library.ready = false;
  AudioEmitterManager* manager = Make(nullptr, "Theirs");
  ASSERT_NE(manager, nullptr);
  for (int pass = 0; pass < 2; ++pass) {
    ReadinessReporter waiting(true);
    EXPECT_FALSE(manager->CheckReady(waiting));
    EXPECT_STREQ(waiting.Text().Text(), AudioEmitterManager::kLibraryWait);
    EXPECT_FALSE(manager->EmittersAdded());
  }
  world_.library.ready = true;
  ReadinessReporter ready(true);
  EXPECT_TRUE(manager->CheckReady(ready)) << ready.Text().Text();
  // The fake library lends no scope, and the manager still finishes this step instead of waiting
  // forever.
  EXPECT_TRUE(manager->EmittersAdded());

  // The library is unready again, so this build succeeds only because the set is given directly.
  world_.library.ready = false;
  EXPECT_NE(Built(FourEmitters()), nullptr);
}

TEST_F(AudioEmitterManagerTest, AttachPointsWithABangTakeTheEntryPrefixOrTheRigDefault) {
  AudioEmitterManager* manager = Built(AudioEmitterSetData());
  ASSERT_NE(manager, nullptr);
  struct Case {
    const char* attach;
    const char* prefix;
    const char* node;
  };
  // The prefix goes in front of a name that begins with "!": "Hard" and "!Gun" make "Hard!Gun". An
  // empty prefix takes the rig's "Default", and "Engine", having no "!", ignores the prefix it is
  // given.
  const Case cases[] = {{"!Gun", "Hard", "Hard!Gun"}, {"!Gun", "", "Default!Gun"}, {"Engine", "Hard", "Engine"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attach);
    // Drops the names noted by earlier steps, so that asked holds this lookup alone.
    world_.rig.asked.clear();
    AudioEmitterSetData::Entry entry = Entry("E", 1.0f, c.attach);
    entry.attachPrefix = c.prefix;
    EXPECT_EQ(manager->FindAttachNode(entry), nullptr);
    EXPECT_EQ(world_.rig.asked, std::vector<std::string>{c.node});
  }
}

TEST_F(AudioEmitterManagerTest, PlacementsTakeTheNodeTheOffsetAndTheYaw) {
  oMatrix44 part = oMatrix44::Identity();
  part.translation = oVector4(0.0f, 0.0f, 10.0f, 1.0f);
  KinematicOutput node;
  // The node keeps a pointer to the local matrix, so it is of use only while this function runs.
  node.partWorld = &part;
  world_.rig.nodes["Engine"] = node;
  AudioEmitterManager* manager = Built(AudioEmitterSetData());
  ASSERT_NE(manager, nullptr);

  AudioEmitterSetData::Entry entry = Entry("E", 1.0f, "Engine");
  entry.offset = oVector4(1.0f, 2.0f, 3.0f, 0.0f);
  entry.yaw = 90.0f;
  // The node lies at z = 10 and the offset adds 3, giving 13. The offset's x stays 1 although the
  // yaw is 90 degrees, so the yaw turns the emitter about its own place and does not swing the
  // offset round.
  const oMatrix44 placed = manager->EntryPlacement(entry);
  EXPECT_FLOAT_EQ(placed.translation.x(), 1.0f);
  EXPECT_FLOAT_EQ(placed.translation.z(), 13.0f);
  // row0' = row0 cos - row2 sin = -z; row2' = row2 cos + row0 sin = +x.
  EXPECT_NEAR(placed.rows[0].z(), -1.0f, 1e-6f);
  EXPECT_NEAR(placed.rows[2].x(), 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(placed.rows[1].y(), 1.0f) << "the up row stays";

  // The node's z of 10 must now drop out and leave the offset's 3 alone.
  entry.attachPoint = "ModelOrigin";
  entry.yaw = 0.0f;
  EXPECT_FLOAT_EQ(manager->EntryPlacement(entry).translation.z(), 3.0f) << "the node is not asked for";
}

TEST_F(AudioEmitterManagerTest, TheUpdateActivatesOneEmitterAFrameAndCullsByDistance) {
  AudioEmitterManager* manager = Built(FourEmitters());
  ASSERT_NE(manager, nullptr);
  // Far: out of the culling radius, nothing moves.
  manager->Update(0.1f, At(500.0f));
  EXPECT_EQ(Active(manager), 0u);
  EXPECT_TRUE(manager->IsSilent());
  // In range of all four: one activation per frame.
  for (uint32_t frame = 1; frame <= 5; ++frame) {
    // The object stays at the origin, so the distance is 5, inside even the smallest radius of 10.
    // The counts run 1, 2, 3, 4, and the fifth frame shows that nothing happens once all are
    // active.
    manager->Update(0.1f, At(5.0f));
    EXPECT_EQ(Active(manager), std::min(frame, 4u));
  }
  EXPECT_FALSE(manager->IsSilent());
  // Leaving the culling radius deactivates all at once.
  manager->Update(0.1f, At(21.0f));
  EXPECT_EQ(Active(manager), 0u);
  EXPECT_FALSE(manager->InRange());
  EXPECT_TRUE(manager->IsSilent());
}

TEST_F(AudioEmitterManagerTest, WithoutDistanceCullingTheEmittersStayInTheUpdate) {
  AudioEmitterSetData set = FourEmitters();
  set.distanceCulling = false;
  AudioEmitterManager* manager = Built(std::move(set));
  ASSERT_NE(manager, nullptr);
  // Four frames because each activates one emitter, so all four are active before the distance
  // grows.
  for (int frame = 0; frame < 4; ++frame) manager->Update(0.1f, At(5.0f));
  EXPECT_EQ(Active(manager), 4u);
  // The distance is far beyond each radius, but without culling there is no collective shutdown:
  // one emitter is dropped in this frame, leaving 3, and InRange stays true.
  manager->Update(0.1f, At(1.0e6f));
  EXPECT_TRUE(manager->InRange());
  EXPECT_EQ(Active(manager), 3u) << "still in the update: each emitter's own radius decides, one a frame";
}

TEST_F(AudioEmitterManagerTest, EmittersFollowTheObjectOrSitAtItsOriginBeyondTheAudibleRadius) {
  AudioEmitterSetData set;
  set.audibleRadius = 50.0f;
  // The emitter's radius of 100 is larger than the audible radius of 50, so at a distance of 80 it
  // is still in range itself while the object is beyond the audible radius.
  set.emitters = {Entry("Nose", 100.0f)};
  set.emitters[0].offset = oVector4(0.0f, 0.0f, 4.0f, 0.0f);
  AudioEmitterManager* manager = Built(std::move(set));
  ASSERT_NE(manager, nullptr);
  world_.place.transform = At(10.0f);
  manager->Update(0.5f, At(0.0f));
  const CountedPtr<AudioEmitter> nose = manager->FindEmitter("Nose");
  EXPECT_FLOAT_EQ(nose->WorldTransform().translation.x(), 10.0f);
  EXPECT_FLOAT_EQ(nose->WorldTransform().translation.z(), 4.0f);
  // The speed is the step between two placements over the frame time: (11 - 10) / 0.5 = 2. A first
  // placement has no earlier one to compare with, which is why two updates are needed.
  world_.place.transform = At(11.0f);
  manager->Update(0.5f, At(0.0f));
  EXPECT_FLOAT_EQ(nose->Velocity().x(), 2.0f) << "1 unit in 0.5 s";
  world_.place.transform = At(80.0f);
  manager->Update(0.5f, At(0.0f));
  EXPECT_FLOAT_EQ(nose->WorldTransform().translation.x(), 80.0f);
  EXPECT_FLOAT_EQ(nose->WorldTransform().translation.z(), 0.0f) << "beyond the audible radius: the frame itself";
}

// An emitter put at a world place stays there while the object sits, and
// moves with it after.
TEST_F(AudioEmitterManagerTest, AnEmitterPutAtAPlaceIsThereAndThenFollowsTheObject) {
  AudioEmitterSetData set;
  set.audibleRadius = 500.0f;
  set.emitters = {Entry("Wake", 1000.0f)};
  set.emitters[0].offset = oVector4(0.0f, 0.0f, 4.0f, 0.0f);
  AudioEmitterManager* manager = Built(std::move(set));
  ASSERT_NE(manager, nullptr);
  world_.place.transform = At(10.0f);
  manager->Update(0.5f, At(0.0f));
  const CountedPtr<AudioEmitter> wake = manager->FindEmitter("Wake");
  oMatrix44 portal = At(-30.0f);
  portal.translation = oVector4(-30.0f, 0.0f, 25.0f, 1.0f);
  // The object is at x = 10, so the place at -30 amounts to 40 behind it, and that relative
  // placement is what gets kept.
  manager->PlaceEmitterAt(wake.Get(), portal);
  manager->Update(0.5f, At(0.0f));
  EXPECT_FLOAT_EQ(wake->WorldTransform().translation.x(), -30.0f);
  EXPECT_FLOAT_EQ(wake->WorldTransform().translation.z(), 25.0f);
  // The object moves by 5 and the emitter goes from -30 to -25. z stays at 25, so the entry's
  // original offset of 4 is replaced and not added.
  world_.place.transform = At(15.0f);
  manager->Update(0.5f, At(0.0f));
  EXPECT_FLOAT_EQ(wake->WorldTransform().translation.x(), -25.0f);
  EXPECT_FLOAT_EQ(wake->WorldTransform().translation.z(), 25.0f);
  manager->PlaceEmitterAt(nullptr, portal);  // no emitter: nothing
}

TEST_F(AudioEmitterManagerTest, EmittersBuiltWhileTheObjectIsAwayFromTheOriginStayOnIt) {
  oMatrix44 part = oMatrix44::Identity();
  // The rig gives node matrices in world space. With the object at 500, this node is 10 along z
  // from it; if the object's own position were not taken out when building, the emitter would end
  // up near x = 1000.
  part.translation = oVector4(500.0f, 0.0f, 10.0f, 1.0f);
  KinematicOutput node;
  node.partWorld = &part;
  world_.rig.nodes["Engine"] = node;
  world_.place.transform = At(500.0f);
  AudioEmitterSetData set;
  set.audibleRadius = 50.0f;
  set.emitters = {Entry("Nose", 100.0f), Entry("Tail", 100.0f, "Engine"), Entry("Lost", 100.0f, "Missing")};
  set.emitters[0].offset = oVector4(0.0f, 0.0f, 4.0f, 0.0f);
  AudioEmitterManager* manager = Built(std::move(set));
  ASSERT_NE(manager, nullptr);
  struct Case {
    float at;
    const char* emitter;
    float x, z;
  };
  // The rows run in order over one manager. At 520 the part's matrix still says 500, yet "Tail" is
  // expected at 520, so emitters move by the placement fixed at build time and not by a fresh node
  // lookup. "Lost", whose node does not exist, sits at the object's origin.
  for (const Case& c :
       {Case{500.0f, "Nose", 500.0f, 4.0f}, Case{500.0f, "Tail", 500.0f, 10.0f}, Case{500.0f, "Lost", 500.0f, 0.0f},
        Case{520.0f, "Nose", 520.0f, 4.0f}, Case{520.0f, "Tail", 520.0f, 10.0f}, Case{520.0f, "Lost", 520.0f, 0.0f}}) {
    SCOPED_TRACE(testing::Message() << c.emitter << " with the object at " << c.at);
    world_.place.transform = At(c.at);
    // The update's frame is at the object itself, within the audible radius of 50, because beyond
    // it the offsets would be left out.
    manager->Update(0.5f, At(c.at));
    const CountedPtr<AudioEmitter> emitter = manager->FindEmitter(c.emitter);
    EXPECT_FLOAT_EQ(emitter->WorldTransform().translation.x(), c.x);
    EXPECT_FLOAT_EQ(emitter->WorldTransform().translation.z(), c.z);
  }
}

TEST_F(AudioEmitterManagerTest, ComingBackIntoRangeGivesNoSpeedFromTheLastPlace) {
  AudioEmitterSetData set;
  set.audibleRadius = 100.0f;
  set.distanceCulling = true;
  set.emitters = {Entry("Nose", 20.0f)};
  AudioEmitterManager* manager = Built(std::move(set));
  ASSERT_NE(manager, nullptr);
  struct Step {
    float at;
    float speed;  // x, units per second
    const char* why;
  };
  // The steps build on each other. At 300 the emitter is outside the culling radius of 20 and
  // keeps its speed of 2. Back at 10, the step from 300 would give -580 units per second and the
  // step from 1 would give 18, so tracking restarts there, and 10 to 11 gives 2 again.
  const Step steps[] = {{0.0f, 0.0f, "the first placement tracks nothing"},
                        {1.0f, 2.0f, "1 unit in 0.5 s"},
                        {300.0f, 2.0f, "out of range: not placed"},
                        {10.0f, 2.0f, "back in range: placed, the speed kept, not the step from 300"},
                        {11.0f, 2.0f, "then tracked again"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    world_.place.transform = At(step.at);
    manager->Update(0.5f, At(0.0f));
    EXPECT_FLOAT_EQ(manager->FindEmitter("Nose")->Velocity().x(), step.speed);
  }
}

TEST_F(AudioEmitterManagerTest, AddedEmittersRaiseTheCullingRadiusAndReplaceTheirName) {
  AudioEmitterSetData set;
  set.emitters = {Entry("Nose", 20.0f)};
  AudioEmitterManager* manager = Built(std::move(set));
  ASSERT_NE(manager, nullptr);
  EXPECT_FLOAT_EQ(manager->CullingRadius2(), 400.0f);
  AudioEmitterDesc desc;
  // The lower-case name must hit the existing "Nose", so the new emitter replaces it and the count
  // stays at 1.
  desc.emitterName = "nose";
  desc.radius = 30.0f;
  const CountedPtr<AudioEmitter> added = manager->AddEmitter(desc, At(3.0f));
  // The larger radius counts at once: 30 * 30 = 900 in place of 400.
  EXPECT_FLOAT_EQ(manager->CullingRadius2(), 900.0f);
  EXPECT_EQ(manager->FindEmitter("Nose").Get(), added.Get());
  EXPECT_EQ(manager->EmitterCount(), 1u);
  // The frame passed to AddEmitter is the placement relative to the object, not a world place.
  EXPECT_FLOAT_EQ(added->LocalTransform().translation.x(), 3.0f);
  // The emitter of radius 30 is replaced by one of 5, and the culling radius still stays at 30: it
  // grows with added emitters but is not worked out again from those that remain.
  desc.radius = 5.0f;
  manager->AddEmitter(desc, At(0.0f));
  EXPECT_FLOAT_EQ(manager->CullingRadius2(), 900.0f) << "never lowered";
}

TEST_F(AudioEmitterManagerTest, InFlightStateOneEveryEmitterStaysActiveAndPlacedWhateverTheDistance) {
  AudioEmitterManager* manager = Built(FourEmitters());
  ASSERT_NE(manager, nullptr);
  // The state is set before OnActivate, which activates all four emitters without a single Update
  // having run.
  world_.flight.state = 1;
  manager->OnActivate();
  EXPECT_TRUE(manager->AlwaysActive());
  EXPECT_EQ(Active(manager), 4u) << "all at once, no budget";
  // The distance of 1000 is beyond both the culling radius of 20 and the audible radius of 100.
  // The emitters are neither switched off nor left behind, since each is still placed at the
  // object.
  world_.place.transform = At(1000.0f);
  manager->Update(0.1f, At(0.0f));
  EXPECT_EQ(Active(manager), 4u);
  EXPECT_FLOAT_EQ(manager->FindEmitter("Tail")->WorldTransform().translation.x(), 1000.0f);
  // Leaving state 1 does not bring distance culling back, so the always-active mode holds once it
  // has been entered.
  world_.flight.state = 0;
  manager->Update(0.1f, At(0.0f));
  EXPECT_EQ(Active(manager), 4u) << "always active is not cleared again";
  manager->OnDeactivate();
}

TEST_F(AudioEmitterManagerTest, ActivationRegistersWithTheLibrary) {
  AudioEmitterManager* manager = Built(FourEmitters());
  ASSERT_NE(manager, nullptr);
  manager->OnActivate();
  // The comparison covers the whole list: exactly one entry, this manager. The library keeps plain
  // pointers to its users, so OnDeactivate must take the manager out again.
  EXPECT_EQ(world_.library.users, std::vector<IAudioEmitterManager*>{manager});
  manager->OnDeactivate();
  EXPECT_TRUE(world_.library.users.empty());
}

// --- The resource's reading ----------------------------------------------------------

class AudioEmitterSetReadingTest : public testing::Test {
 protected:
  // These tests need no objects, so the fixture starts and stops the arena itself and does not
  // build a whole object world.
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted); }
  void TearDown() override { ResourceArena::Stop(); }
  template <class T>
  T* Array(size_t count) {
    // At least one element is allocated, so an empty list still has an address inside the arena.
    // The zero fill matters as well: options left unset read as 0, the word for UseDefault.
    auto* items = static_cast<T*>(ResourceArena::Get()->Allocate(sizeof(T) * std::max<size_t>(count, 1), 4));
    std::memset(static_cast<void*>(items), 0, sizeof(T) * std::max<size_t>(count, 1));
    return items;
  }
  Ptr32<const char> Text(const char* text) {
    char* copy = Array<char>(std::strlen(text) + 1);
    std::memcpy(copy, text, std::strlen(text) + 1);
    return Ptr32<const char>(copy);
  }
  // Returns the table of names alone. The count is a separate field in the record, which the
  // caller must set to match.
  AudioNameList Names(std::initializer_list<const char*> names) {
    auto* slots = Array<Ptr32<const char>>(names.size());
    size_t i = 0;
    for (const char* name : names) slots[i++] = Text(name);
    return AudioNameList(slots);
  }
  // Builds a complete, valid record in the arena. The reading tests use it whole or break one
  // field of it, so each table's count here must match what was allocated for it.
  AudioEmittersRecord* Record() {
    auto* record = Array<AudioEmittersRecord>(1);
    record->baseName = Text("Fighter");
    record->audibleRadius = 250.0f;
    record->distanceCulling = 1;
    // Option 1 is on by default, which lets the test tell an entry that refuses the option from
    // one that takes the default.
    record->optionDefaults[1] = 1;
    record->soundbanks = Names({"BankA"});
    record->soundbankCount = 1;
    auto* rows = Array<AudioEmitterBankRow>(1);
    rows[0] = {Text("IsDocked"), Names({"BankB", "BankC"}), 2};
    record->conditionalSoundbanks = Ptr32<const AudioEmitterBankRow>(rows);
    record->conditionalCount = 1;
    auto* entries = Array<AudioEmitterEntryRecord>(2);
    entries[0].name = Text("Nose");
    entries[0].attachPoint = Text("!Gun");
    // Words 2, 1 and 7 stand for use, do not use and an unknown value; options not written here
    // stay 0 and take the header's default.
    entries[0].options[0] = 2;
    entries[0].options[1] = 1;
    entries[0].options[2] = 7;
    entries[0].radius = 40.0f;
    entries[0].offset[2] = 3.0f;
    entries[0].yaw = 45.0f;
    entries[0].oriented = 1;
    entries[0].soundbanks = Names({"BankD"});
    entries[0].soundbankCount = 1;
    // The second entry has just a name, so its other fields are read from zeroed memory: null
    // pointers, zero counts and default options.
    entries[1].name = Text("Tail");
    record->emitters = Ptr32<const AudioEmitterEntryRecord>(entries);
    record->emitterCount = 2;
    auto* groups = Array<AudioEmitterGroupRow>(1);
    groups[0] = {Text("Front"), Names({"Nose", "Missing"}), 2};
    record->groups = Ptr32<const AudioEmitterGroupRow>(groups);
    record->groupCount = 1;
    return record;
  }
};

TEST_F(AudioEmitterSetReadingTest, AWholeRecordReadsIntoTheSet) {
  AudioEmitterSetData set;
  oStringA reason;
  ASSERT_TRUE(ReadAudioEmitterSet(Record(), &set, &reason)) << reason.Text();
  EXPECT_STREQ(set.baseName.Text(), "Fighter");
  // The record never sets this field, and a null string pointer reads as an empty string, not as
  // an error.
  EXPECT_TRUE(set.rootNode.IsEmpty());
  EXPECT_FLOAT_EQ(set.audibleRadius, 250.0f);
  EXPECT_TRUE(set.distanceCulling);
  ASSERT_EQ(set.conditionalSoundbanks.size(), 1u);
  EXPECT_STREQ(set.conditionalSoundbanks[0].soundbanks[1].Text(), "BankC");
  ASSERT_EQ(set.emitters.size(), 2u);
  const AudioEmitterSetData::Entry& nose = set.emitters[0];
  EXPECT_STREQ(nose.attachPoint.Text(), "!Gun");
  EXPECT_FLOAT_EQ(nose.offset.z(), 3.0f);
  EXPECT_TRUE(nose.oriented);
  // UseFlag, DoNotUseFlag, an unknown word, UseDefault (the default: off).
  EXPECT_TRUE(set.Option(nose, 0));
  // The entry's own refusal beats the header, where option 1 is on.
  EXPECT_FALSE(set.Option(nose, 1));
  // The unknown word 7 counts as off and does not make the whole record fail.
  EXPECT_FALSE(set.Option(nose, 2));
  EXPECT_FALSE(set.Option(nose, 3));
  EXPECT_TRUE(set.Option(set.emitters[1], 1)) << "UseDefault takes the header's default";
  ASSERT_EQ(set.groups.size(), 1u);
  EXPECT_EQ(set.groups[0].members.size(), 2u);
}

TEST_F(AudioEmitterSetReadingTest, RecordsBreakingTheArenaRulesAreNotRead) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*breakIt)(AudioEmittersRecord*);
    const char* reason;
  };
  // Each case spoils one field of a valid record, so the reason must name that very table. The
  // group case asks for 0x40000000 four-byte pointers, 2^32 bytes in all, which would pass as 0 if
  // the size were worked out in 32 bits.
  const Case cases[] = {
      {"emitter count past the block", [](AudioEmittersRecord* r) { r->emitterCount = 0x10000000u; },
       "the emitter table does not lie inside the arena"},
      {"soundbank list outside", [](AudioEmittersRecord* r) { r->soundbanks = AudioNameList::FromOffset(0xFFFFFF00u); },
       "the soundbank list does not lie inside the arena"},
      {"base name outside", [](AudioEmittersRecord* r) { r->baseName = Ptr32<const char>::FromOffset(0xFFFFFF00u); },
       "the base name does not end inside the arena"},
      {"group member count past the block",
       [](AudioEmittersRecord* r) { const_cast<AudioEmitterGroupRow*>(r->groups.Get())->memberCount = 0x40000000u; },
       "a group's member list does not lie inside the arena"},
      {"conditional rows past the block", [](AudioEmittersRecord* r) { r->conditionalCount = 0x20000000u; },
       "the conditional soundbank table does not lie inside the arena"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record per case keeps the damage of one from reaching the next.
    AudioEmittersRecord* record = Record();
    c.breakIt(record);
    AudioEmitterSetData set;
    // The output set is dirtied beforehand to show that a failed read empties it. A caller never
    // finds old values or the half that was read before the bad table.
    set.baseName = "stale";
    oStringA reason;
    EXPECT_FALSE(ReadAudioEmitterSet(record, &set, &reason));
    EXPECT_STREQ(reason.Text(), c.reason);
    EXPECT_TRUE(set.baseName.IsEmpty());
    EXPECT_TRUE(set.emitters.empty());
  }
  oStringA reason;
  AudioEmitterSetData set;
  // A null record is refused as a header outside the arena, with a reason like the other failures,
  // and is not dereferenced.
  EXPECT_FALSE(ReadAudioEmitterSet(nullptr, &set, &reason));
  EXPECT_STREQ(reason.Text(), "the header does not lie inside the arena");
}

}  // namespace
