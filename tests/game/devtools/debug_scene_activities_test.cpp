// The developer location loaders and the scene activities that wait for
// them: what they ask the location manager for and in which order, the
// start handed to the player, the waits, the lights that follow the main
// view and the spawned objects a sand box takes with it.
#include "game/devtools/debug_scene_activities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/galaxy_map_service.h"
#include "game/interfaces/location_manager.h"
#include "game/interfaces/space_location_admin.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/galaxy/kilnstar_stub.h"
#include "tests/game/devtools/main_view_stacks.h"
#include "tests/game/devtools/recording_locations.h"

namespace debug_scene_activities_test {

using devtools_test::RecordingLocations;
using object_test::ObjectWorld;

// The one address the region double hands out. It is non-zero, so it can be told from the 0 of a
// failed lookup, and its highest set bit is bit 44, so tests can OR a value in from bit 55 up
// without disturbing it.
constexpr uint64_t kSolAddress = 0x0000123400005678ull;

// The location container of a slot's object: it keeps the last place.
std::map<const void*, BodyFrameLocation> gPlaced;

// Keeps what it was told in a global map instead of a member, so a test can read the place without
// having the component's concrete type.
class PlacedContainer final : public ComponentBase, public ISpaceLocationAdmin {
 public:
  PlacedContainer(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceLocationAdmin>(registry, this, clearing);
  }
  void SetLocation(const BodyFrameLocation& location) override {
    // The cast decides the key. This class has two bases, so the address of its
    // ISpaceLocationAdmin part need not equal `this`; tests look the entry up with the pointer
    // QueryInterface returns for that interface.
    gPlaced[static_cast<ISpaceLocationAdmin*>(this)] = location;
  }
  int32_t GetState() const override { return 4; }
};

// The flag starts at 99 so that the 0 a test expects can only come from a real call.
struct StartGiven {
  StartingLocationRecord record;
  uint32_t flag = 99;
  int calls = 0;
};
// Keyed by the IPlayerCharacter pointer, as gPlaced is by its own interface.
std::map<const void*, StartGiven> gStarts;

class StartTakingCharacter final : public ComponentBase, public IPlayerCharacter {
 public:
  StartTakingCharacter(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  void SetStartingLocation(const StartingLocationRecord& record, uint32_t flag) override {
    // The first call creates the entry with its defaults. A later call overwrites record and flag
    // but still raises the count, so a start handed over twice shows up as calls == 2.
    StartGiven& given = gStarts[static_cast<IPlayerCharacter*>(this)];
    given.record = record;
    given.flag = flag;
    ++given.calls;
  }
};

// Lets a test hold back the system names through namingReady while IsReady stays true, so the two
// kinds of readiness can be told apart.
class NamedRegions final : public IGalacticRegion {
 public:
  bool IsReady() const override { return true; }
  bool IsNamingReady() const override { return namingReady; }
  // Matches "Sol" exactly, case included. A null or unknown name gives address 0, and so does
  // every name while namingReady is false, so a lookup made too early looks like an unknown
  // system.
  SystemAddress FindSystemByName(const char* name, bool) override {
    if (!namingReady) return SystemAddress(0);
    return SystemAddress(name != nullptr && std::strcmp(name, "Sol") == 0 ? kSolAddress : 0);
  }
  bool namingReady = true;
  void BuildSystemName(oStringA*, SystemAddress, uint16_t, uint16_t, uint16_t) const override {}
  void SearchNames(const char*, oArray<oStringA>*, uint32_t, SystemAddress, bool) override {}
  bool IsCellCentreInRegion(SystemAddress) const override { return false; }
  const RegionTree* GetRegionTree() const override { return nullptr; }
  bool IsOutsideUnflaggedRegions(SystemRequestRef) const override { return false; }
  uint16_t RegionOfPosition(const float*) const override { return 0; }
  uint16_t RegionOfRequest(SystemRequestRef) const override { return 0; }
};

using devtools_test::MainViewStack;
using devtools_test::Stacks;

class RecordingMap final : public IGalaxyMapService {
 public:
  bool IsMapShown() const override { return false; }
  bool IsReady() const override { return true; }
  // Both lists grow together, so the same index in positions and modes belongs to one call.
  void SetCurrentSystemPosition(const oVector4& position, uint32_t mode) override {
    positions.push_back(position);
    modes.push_back(mode);
  }
  std::vector<oVector4> positions;
  std::vector<uint32_t> modes;
};

// Reports one player through both getters. Until a test sets `player` the list still has one
// entry, an empty handle.
struct Commander final : ICommanderDataService {
  uint32_t GetLocalUserId() const override { return 1; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return player; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {player}; }
  GameObjectHandle player;
};

// Answers interface lookups from a plain table. It does not own the services, and an interface
// that was not offered comes back as null.
class SceneOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    const auto found = services.find(id);
    return found != services.end() ? found->second : nullptr;
  }
  using IActivityOwner::LookupInterface;
  template <class I>
  void Offer(I* service) {
    services[InterfaceIdFor<I>()] = service;
  }
  std::map<InterfaceId, void*> services;
};

// The doubles are members and outlive each test body, while activities are locals of the body. An
// activity is therefore destroyed before TearDown frees the data block it was built on.
class DebugSceneActivities : public ObjectWorld {
 protected:
  // 256 bytes make 64 words. Three words take 12 bytes, so both names with their terminators have
  // to fit in the remaining 244.
  static constexpr size_t kBytes = 256;
  // The block spans the texts after its three words.
  static constexpr uint32_t kWords = kBytes / 4;
  void SetUp() override {
    ObjectWorld::SetUp();
    // Paired with the ReleaseGlobal in TearDown.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    // The two maps are globals and outlive a test. An object made later may get an old address,
    // and a leftover entry would then pass for a fresh call.
    gPlaced.clear();
    gStarts.clear();
    data_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kBytes, 16));
    ASSERT_NE(data_, nullptr);
    std::memset(data_, 0, kBytes);
    owner_.Offer<ILocationManager>(&locations_);
    owner_.Offer<IGalacticRegion>(&regions_);
    owner_.Offer<ICameraStackService>(&stacks_);
    owner_.Offer<IGalaxyMapService>(&map_);
    owner_.Offer<ICommanderDataService>(&commander_);
    owner_.Offer<IKilnstar>(&kilnstar_);
    owner_.Offer<GenericParamTable>(&params_);
  }
  void TearDown() override {
    // These handles sit in members that are destroyed only after TearDown, so they are emptied
    // here, before the base takes the object world down.
    for (GameObjectHandle& object : locations_.objects) object = GameObjectHandle();
    commander_.player = GameObjectHandle();
    ResourceArena::Get()->Free(data_);
    // Drops the stored start while the symbol table and the world still exist; params_ itself is
    // destroyed later. This also runs for tests that stored no start.
    params_.Remove(dbgCinematicActivity_SetStartingLocation::kStartParameter);
    oSymbolTable::ReleaseGlobal();
    ObjectWorld::TearDown();
  }

  // Builds an object from a new prototype with at most one component. With `live` false the object
  // is left before GoLive, and the caller has to take it live.
  GameObjectHandle Make(const char* name, const char* component, bool live = true) {
    // The prototype goes into the fixture's list and not into a local, so it stays alive after
    // this call along with the object made from it.
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    const char byte = 0;
    if (component != nullptr) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(component, &byte, 1));
    }
    const GameObjectHandle handle = Create(*prototypes_.back());
    if (live) {
      GameObject::FromHandle(handle)->GoLive();
      // Going live may take several passes, so this waits until the handle itself says so.
      PassUntil([&] { return handle.IsLive(); });
    }
    return handle;
  }
  // A loader block: the factory word, then the two text slots.
  const uint32_t* LoaderBlock(const char* prototype, const char* system) {
    uint32_t* words = reinterpret_cast<uint32_t*>(data_);
    // Texts are packed from byte 12 on. "AssetViewerLocation" takes 20 bytes with its terminator,
    // bytes 12 to 31, and "Sol" then starts at byte 32.
    size_t used = 3 * 4;
    auto text = [&](const char* t) -> uint32_t {
      // A null text becomes a zero word and uses no room.
      if (t == nullptr) return 0;
      char* at = reinterpret_cast<char*>(data_ + used);
      std::memcpy(at, t, std::strlen(t) + 1);
      used += std::strlen(t) + 1;
      const Ptr32<char> slot(at);
      uint32_t word = 0;
      // Copies the 32-bit form of the pointer bit for bit, since the block holds plain words.
      std::memcpy(&word, &slot, sizeof word);
      return word;
    };
    words[0] = AssetViewerActivity_LoadEnvironment::kClassKey;
    words[1] = text(prototype);
    words[2] = text(system);
    return words;
  }
  void Frame() {
    float dt = 0.016f;
    // Runs updates before the frame end, as one frame. A hub with nothing registered is skipped,
    // so tests can call this at any stage.
    if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&dt);
    if (!gFrameEndHub.IsIdle()) gFrameEndHub.Run(&dt);
  }
  void StoreStart(const BodyFrameLocation& place) {
    ParamValueRef value = params_.GetOrCreate(dbgCinematicActivity_SetStartingLocation::kStartParameter,
                                              BodyFrameLocationValue::TypeDescriptor());
    // A failed ASSERT in a helper leaves only the helper; the calling test runs on.
    ASSERT_TRUE(value);
    // The cast relies on the type descriptor passed to GetOrCreate above. A second call replaces
    // the place under the same key.
    static_cast<BodyFrameLocationValue*>(value.Get())->Value() = place;
  }

  // The names of these two types are the strings tests pass to Make as the component.
  ComponentType<PlacedContainer> containerType_{"PlacedContainer", 4};
  ComponentType<StartTakingCharacter> characterType_{"StartTakingCharacter", 2};
  uint8_t* data_ = nullptr;
  RecordingLocations locations_;
  NamedRegions regions_;
  Stacks stacks_;
  RecordingMap map_;
  Commander commander_;
  KilnstarStub kilnstar_;
  GenericParamTable params_;
  SceneOwner owner_;
};

TEST_F(DebugSceneActivities, TheLoaderPutsThePrototypeInSlotTwoAtTheSystemAndSwitchesOnceItIsReady) {
  struct Case {
    const char* system;
    uint64_t address;
  } cases[] = {{"Sol", kSolAddress}, {"Nowhere", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    // Both cases share one location double, so each starts with an empty log, a slot that is not
    // ready and a new object.
    locations_.log.clear();
    locations_.ready[2] = false;
    locations_.objects[2] = Make("DevLocation", "PlacedContainer");
    const void* container =
        GameObject::FromHandle(locations_.objects[2])->QueryInterface(InterfaceIdFor<ISpaceLocationAdmin>());
    AssetViewerActivity_LoadEnvironment loader(&owner_, LoaderBlock("AssetViewerLocation", c.system), kWords);
    ReadinessReporter reporter(true);
    ASSERT_TRUE(loader.IsReadyToStart(reporter));
    loader.Start();
    EXPECT_EQ(locations_.log, "prepare 2 AssetViewerLocation 0 0 0; start 2; ");
    // No frame has run yet, so the place must have been set within Start itself.
    ASSERT_EQ(gPlaced.count(container), 1u);
    const BodyFrameLocation& placed = gPlaced[container];
    EXPECT_EQ(placed.bodyAddress, c.address) << "an unknown system is still loaded, at its address";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(placed.position[i], 0.0);
    EXPECT_EQ(placed.orientation[0][0], 1.0);
    EXPECT_EQ(placed.orientation[1][1], 1.0);
    EXPECT_EQ(placed.orientation[2][2], 1.0);
    EXPECT_FLOAT_EQ(loader.GetFloat(), 1000.0f);

    // Two frames, so that a loader which asked again on each frame would show in the log.
    Frame();
    Frame();
    EXPECT_TRUE(loader.IsBlocking()) << "not ready: it keeps blocking";
    EXPECT_EQ(locations_.log, "prepare 2 AssetViewerLocation 0 0 0; start 2; ");
    locations_.ready[2] = true;
    Frame();
    Frame();
    EXPECT_FALSE(loader.IsBlocking());
    EXPECT_EQ(locations_.log, "prepare 2 AssetViewerLocation 0 0 0; start 2; goto 2 1; ")
        << "slot 2 becomes current once, then the loader has left the frame list";
    loader.Stop();
    locations_.objects[2].KillObject(0);
  }
}

TEST_F(DebugSceneActivities, TheLoaderWaitsForTheGalaxysNamesBeforeItLooksUpItsSystem) {
  regions_.namingReady = false;
  AssetViewerActivity_LoadEnvironment loader(&owner_, LoaderBlock("AssetViewerLocation", "Sol"), kWords);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(loader.IsReadyToStart(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("waiting for the galaxy's system names to find \"Sol\""),
            std::string::npos)
      << reporter.Text().Text();
  regions_.namingReady = true;
  // A new reporter, so the text of the refusal above does not mix with this answer.
  ReadinessReporter later(true);
  EXPECT_TRUE(loader.IsReadyToStart(later)) << later.Text().Text();
  EXPECT_TRUE(locations_.log.empty()) << "nothing is loaded while it waits";
}

TEST_F(DebugSceneActivities, ALoaderWhosePrototypeNameLeavesItsDataIsNotReadyAndLoadsNothing) {
  const uint32_t* block = LoaderBlock(nullptr, "Sol");
  // Replaces the zero word that the null prototype left. The cast is allowed because the block is
  // the fixture's own writable memory.
  const_cast<uint32_t*>(block)[1] = 0xFFFFFFF0u;  // a slot outside the data
  AssetViewerActivity_LoadEnvironment loader(&owner_, block, kWords);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(loader.IsReadyToStart(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("location prototype name"), std::string::npos)
      << reporter.Text().Text();
  EXPECT_TRUE(locations_.log.empty());
}

TEST_F(DebugSceneActivities, TheStartingLocationWaitsForItsParameterAndALivePlayer) {
  ReadinessReporter reporter(true);
  {
    dbgCinematicActivity_SetStartingLocation without(&owner_, nullptr, 0);
    EXPECT_FALSE(without.HasStart());
    // The player is live here, which leaves the missing start as the reason for the refusal.
    commander_.player = Make("Player", "StartTakingCharacter");
    EXPECT_FALSE(without.IsReadyToStart(reporter)) << "no start location was written";
    EXPECT_NE(std::string(reporter.Text().Text()).find("dbgCinematicActivity_StartLocation"), std::string::npos);
  }
  BodyFrameLocation place;
  // 3 << 55 sets bits 55 and 56, so the address becomes 0x0180123400005678.
  place.bodyAddress = kSolAddress | (uint64_t{3} << 55);
  for (int i = 0; i < 3; ++i) place.position[i] = 10.0 * (i + 1);
  StoreStart(place);
  commander_.player = Make("Player", "StartTakingCharacter", false);
  dbgCinematicActivity_SetStartingLocation activity(&owner_, nullptr, 0);
  ASSERT_TRUE(activity.HasStart());
  // Without this the check for a non-empty text below would pass on the message of the first
  // refusal.
  reporter.Clear();
  EXPECT_FALSE(activity.IsReadyToStart(reporter)) << "the player object is not live";
  EXPECT_FALSE(reporter.Text().IsEmpty());
  GameObject::FromHandle(commander_.player)->GoLive();
  PassUntil([&] { return commander_.player.IsLive(); });
  EXPECT_TRUE(activity.IsReadyToStart(reporter));
}

TEST_F(DebugSceneActivities, TheStartingLocationGivesThePlayerItsStartCentresTheMapAndSwitchesToSlotTwo) {
  BodyFrameLocation place;
  place.bodyAddress = kSolAddress | (uint64_t{3} << 55);
  // A quarter turn in place of the identity. Its off-diagonal values are 1 and -1, so a transposed
  // copy would swap their signs and fail the row checks below.
  place.orientation[0][0] = 0.0;
  place.orientation[0][1] = 1.0;
  place.orientation[1][0] = -1.0;
  place.orientation[1][1] = 0.0;
  for (int i = 0; i < 3; ++i) place.position[i] = 10.0 * (i + 1);
  StoreStart(place);
  commander_.player = Make("Player", "StartTakingCharacter");
  dbgCinematicActivity_SetStartingLocation activity(&owner_, nullptr, 0);
  ReadinessReporter reporter(true);
  ASSERT_TRUE(activity.IsReadyToStart(reporter));
  activity.Start();
  const void* character = GameObject::FromHandle(commander_.player)->QueryInterface(InterfaceIdFor<IPlayerCharacter>());
  ASSERT_EQ(gStarts.count(character), 1u);
  const StartGiven& given = gStarts[character];
  EXPECT_EQ(given.calls, 1);
  EXPECT_EQ(given.flag, 0u);
  EXPECT_EQ(given.record.words[0], place.bodyAddress);
  EXPECT_EQ(given.record.rows[0][1], 1.0);
  EXPECT_EQ(given.record.rows[1][0], -1.0);
  // The position 10, 20, 30 is expected in the fourth row, after the three rows of the
  // orientation.
  EXPECT_EQ(given.record.rows[3][0], 10.0);
  EXPECT_EQ(given.record.rows[3][2], 30.0);
  ASSERT_EQ(map_.positions.size(), 1u) << "the map is centred once";
  EXPECT_EQ(map_.positions[0].Lane(0), 0.0f) << "a system the manager does not have has no star: (0, 0, 0, 0)";
  EXPECT_EQ(map_.positions[0].Lane(3), 0.0f);
  EXPECT_EQ(map_.modes[0], 0u);

  EXPECT_TRUE(activity.IsBlocking());
  Frame();
  EXPECT_TRUE(activity.IsBlocking());
  // The start and the map were dealt with in Start; the switch alone waits for slot two. This
  // activity neither prepares nor starts a location.
  EXPECT_TRUE(locations_.log.empty());
  locations_.ready[2] = true;
  Frame();
  Frame();
  EXPECT_FALSE(activity.IsBlocking());
  EXPECT_EQ(locations_.log, "goto 2 1; ");
  activity.Stop();
}

TEST_F(DebugSceneActivities, SceneActivitiesWaitForSlotZeroAndTheirLightsFollowTheMainView) {
  MainViewStack stack;
  // A direction of unit length (0.36 + 0.64 = 1) whose lanes differ from the identity's (0, 0, 1),
  // so the checks can tell which of the two was used.
  stack.transform.rows[2] = oVector4(0.0f, 0.6f, 0.8f, 0.0f);
  stack.transform.translation = oVector4(5.0f, 6.0f, 7.0f, 1.0f);
  stacks_.main = &stack;
  AssetViewerActivity_SandBox sandBox(&owner_, nullptr, 0);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(sandBox.IsReadyToStart(reporter));
  EXPECT_EQ(std::string(reporter.Text().Text()), "Waiting for the test's location");
  locations_.ready[0] = true;
  EXPECT_TRUE(sandBox.IsReadyToStart(reporter));

  sandBox.Light(0) = std::make_shared<SceneLight>();
  sandBox.Light(1) = std::make_shared<SceneLight>();
  // Own references to the lights. Stop empties the scene's slots, and the checks after it still
  // need to read the lights.
  const SceneLightRef first = sandBox.Light(0), second = sandBox.Light(1);
  sandBox.Start();
  Frame();
  EXPECT_EQ(first->position.Lane(0), 0.0f) << "slot 0 has no live object: the identity";
  EXPECT_EQ(first->direction.Lane(2), 1.0f);
  locations_.objects[0] = Make("Scene", nullptr);
  Frame();
  EXPECT_EQ(first->direction.Lane(1), 0.6f);
  EXPECT_EQ(first->direction.Lane(2), 0.8f);
  EXPECT_EQ(first->position.Lane(2), 7.0f);
  EXPECT_EQ(second->position.Lane(0), 5.0f);
  EXPECT_EQ(second->direction.Lane(1), 1.0f) << "the second light takes only the position";
  EXPECT_EQ(second->dirty, 1);
  stacks_.main = nullptr;
  Frame();
  EXPECT_EQ(first->position.Lane(0), 0.0f) << "without a MainView stack: the identity";
  sandBox.Stop();
  EXPECT_EQ(sandBox.Light(0), nullptr);
  EXPECT_EQ(sandBox.Light(1), nullptr);
  // A marker that matches neither the identity's 0 nor the view's 5, so any further write by the
  // scene would show.
  first->position = oVector4(9.0f, 9.0f, 9.0f, 1.0f);
  Frame();
  EXPECT_EQ(first->position.Lane(0), 9.0f) << "a stopped scene no longer moves its lights";
}

TEST_F(DebugSceneActivities, StoppingASceneKillsItsSpawnedObjectsAndLeavesOthersAlone) {
  locations_.ready[0] = true;
  const GameObjectHandle mine = Make("Spawned", nullptr);
  const GameObjectHandle other = Make("Other", nullptr);
  {
    CinematicActivity_Environment environment(&owner_, nullptr, 0);
    environment.Spawned().push_back(mine);
    environment.Start();
    environment.Stop();
    EXPECT_TRUE(environment.Spawned().empty());
  }
  // The kill need not be finished when Stop returns. The other object is checked after the same
  // passes, so it had as much time to go.
  PassUntil([&] { return !mine.IsLive(); });
  EXPECT_FALSE(mine.IsLive());
  EXPECT_TRUE(other.IsLive());
}

TEST_F(DebugSceneActivities, ASceneDestroyedWhileStartedLeavesTheFrameEndList) {
  locations_.ready[0] = true;
  auto light = std::make_shared<SceneLight>();
  {
    CinematicActivity_Environment environment(&owner_, nullptr, 0);
    environment.Light(0) = light;
    environment.Start();
  }
  // One reference is the test's own. Stop was not called, so the destructor has to release the
  // other.
  EXPECT_EQ(light.use_count(), 1) << "the destroyed scene let its light go";
  float dt = 0.016f;
  // Calls the hub directly because Frame skips an idle hub and drops the result of Run, which the
  // next check needs.
  gFrameEndHub.Run(&dt);  // compacts the list the scene left
  EXPECT_FALSE(gFrameEndHub.Run(&dt)) << "the pass would run on the destroyed scene";
}

// Uses no fixture, so it starts and stops the arena itself.
TEST(CinematicDebugTypes, BuiltTypesAreMadeByTheHashOfTheirLowerCaseNamesUntilShutDown) {
  ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
  RegisterCinematicDebugTypes();
  for (const CinematicDebugType& type : kCinematicDebugTypes) {
    SCOPED_TRACE(type.typeName);
    EXPECT_EQ(ClassKeyOf(type.typeName), type.classKey);
    ActivityFactory* factory = FindActivityFactory(type.classKey);
    // A type that is not built still has to carry the right key in the table, but no factory may
    // answer to it.
    if (!type.built) {
      EXPECT_EQ(factory, nullptr);
      continue;
    }
    ASSERT_NE(factory, nullptr);
    // Creation has to work with no owner and no data.
    Activity* made = factory->Create(nullptr, nullptr, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->TypeName(), type.typeName);
    // Done before the types are unregistered and the arena stops, so no activity outlives either.
    made->Destroy();
  }
  UnregisterCinematicDebugTypes();
  EXPECT_FALSE(AreCinematicDebugTypesRegistered());
  EXPECT_EQ(FindActivityFactory(kCinematicDebugTypes[0].classKey), nullptr);
  ResourceArena::Stop();
}

}  // namespace debug_scene_activities_test
