// The system map's orrery as the stand-in base data make it, through the
// map module's factories: activating the owner spawns "StarSystemMap" with
// the orrery and its movie side, takes both, points the orrery at Sol; the
// orrery object waits for the graphics manager, makes its seven render
// items once the item "Kilnstar" has loaded, waits for the "GalaxyMapUI"
// movie and only then opens it with the orrery's buttons and joins the
// view-list hub; a second activation replaces the first object;
// deactivating closes the movie. The stand-in root carries both maps: the
// developer menu's system map activity opens "SystemMap" under it, and its
// orrery is spawned under it. The player's character the root's host makes
// sits beside the map object, which reaches it through the host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/ui/ui_handler_sets.h"
#include "galaxy/sectors/system_request.h"
#include "galaxy/systems/player_character.h"
#include "game/commander/commander_module.h"
#include "game/devtools/map_activities.h"
#include "game/galaxymap/map_render_items.h"
#include "game/galaxymap/map_utility.h"
#include "game/galaxymap/star_system_orrery.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/root_maps.h"
#include "game/maps/module/galaxy_map_module.h"
#include "game/maps/system/system_map_lighting.h"
#include "game/maps/system/system_map_resources.h"
#include "game/maps/system/system_map_view.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/game/frontend/frontend_fixture.h"
#include "tests/game/galaxymap/galaxy_map_fakes.h"
#include "tests/game/galaxymap/standin_galaxy_services.h"
#include "tests/game/gameflow/standin_world.h"

namespace star_system_map_world_test {
namespace {

using Calls = std::vector<std::string>;

// Headless: a graphics manager whose pipeline is ready without a device.
class Graphics final : public graphics_test::NullGraphicsManager {
 public:
  bool IsPipelineReady() const override { return ready; }
  bool ready = true;
};

class StarSystemMapWorld : public standin_test::StandInWorld {
 protected:
  void SetUp() override {
    StandInWorld::SetUp();
    ASSERT_TRUE(GalaxyMapModule::StartUp());
    moduleStarted_ = true;
    std::string error;
    ASSERT_TRUE(galaxy_.Build(&error)) << error;
    galaxy_.Register(global_);
    kilnstar_.unit.loaded = true;
    global_.Register(InterfaceIdFor<IGraphicsManager>(), static_cast<IGraphicsManager*>(&graphics_));
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&kilnstar_));
    global_.Register(InterfaceIdFor<GamePhaseHubG>(), &viewHub_);

    sui::Install(&recorder_);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    symbols_ = true;
    ASSERT_TRUE(sui::System::Init(&allocator_, sui::RootHeapDesc{}));
    ASSERT_TRUE(UIValuePool::Create(128));
    ASSERT_TRUE(JobSystem::Init(4));
    ASSERT_NE(JobSystem::Instance()->StartWorkers(nullptr, 0, 3, nullptr), 0u);
    for (const char* name : {"MouseCursor", "LoadingSpinner", "MenuBackground", "Screen", "GalaxyMapUI"}) {
      definitions_.Add(name);
    }
    for (const char* const* method = UIMethodLists::kSystemMap; *method != nullptr; ++method) {
      loader_.log.members.insert(*method);
    }
    loader_.log.members.insert("SetButtonStates");
    loader_.log.trees = true;
    ui_ = std::make_unique<UserInterfaceServices>();
    ui_->SetDisplayToken(1);
    ASSERT_TRUE(ui_->Setup(&definitions_, nullptr, 1280, 720, {}, &loader_));
    global_.Register(InterfaceIdFor<IUserInterface>(), static_cast<IUserInterface*>(ui_.get()));

    ASSERT_EQ(Mount(standin_test::StandInSource(), "StandInBase"), 2) << Note();
    owner_ = std::make_unique<ObjectPrototype>("StarSystemMapOwner");
    ASSERT_TRUE(owner_->AddComponent(StarSystemMap::kClassName, nullptr, 0));
    parent_ = factory_->CreateFromPrototype(*owner_, true, GameObjectHandle());
    ASSERT_NE(GameObject::FromHandle(parent_), nullptr);
    GameObject::FromHandle(parent_)->GoLive();
    ASSERT_TRUE(FramesUntil([&] { return parent_.IsLive(); }));
    map_ = static_cast<StarSystemMap*>(parent_.GetInterface<IStarSystemMap>());
    ASSERT_NE(map_, nullptr);
    Received();
  }
  void TearDown() override {
    if (map_ != nullptr) map_->Deactivate();
    parent_.KillObject(0);
    FramesUntil([&] { return system_->ObjectCount() == 0; });
    ui_.reset();
    if (JobSystem::Instance() != nullptr) JobSystem::Shutdown();
    UIValuePool::Destroy();
    sui::System::Shutdown();
    if (symbols_) oSymbolTable::ReleaseGlobal();
    sui::Install(nullptr);
    galaxy_.Release();
    if (moduleStarted_) GalaxyMapModule::ShutDown();
    StandInWorld::TearDown();
  }
  // One frame of the objects and of the user interface; the movie's calls
  // since the last look, whole value trees.
  Calls Received() {
    if (ui_ == nullptr) return {};
    ui_->Frame(kStep);
    ui_->Host()->Manager()->WaitForJobs();
    loader_.log.Take();
    return loader_.log.TakeTrees();
  }
  Calls Step() {
    Frame();
    return Received();
  }
  // Frames until the object is live (a hang guard only), gathering the
  // movie's calls on the way.
  bool LiveAfterFrames(const GameObjectHandle& object, Calls& calls) {
    for (int i = 0; i < 600 && !object.IsLive(); ++i) {
      for (std::string& call : Step()) calls.push_back(std::move(call));
    }
    return object.IsLive();
  }
  SystemAddress Sol() {
    SystemAddress address;
    EXPECT_TRUE(galaxy_.world->FindSystem("Sol", &address));
    return address;
  }

  map_test::StandInGalaxyServices galaxy_;
  Graphics graphics_;
  galaxy_map_fakes::Items kilnstar_{"Kilnstar"};
  SubscriberHub viewHub_;
  sui::Recorder recorder_;
  frontend_test::KitAllocator allocator_;
  frontend_test::Definitions definitions_;
  frontend_test::Loader loader_;
  std::unique_ptr<UserInterfaceServices> ui_;
  std::unique_ptr<ObjectPrototype> owner_;
  GameObjectHandle parent_;
  StarSystemMap* map_ = nullptr;
  bool moduleStarted_ = false;
  bool symbols_ = false;
};

const Calls kOpened = {"GalaxyMapUI.Open()",
                       "GalaxyMapUI.SetButtonStates([{buttonId: 0, state: 0}, {buttonId: 1, state: 0}, "
                       "{buttonId: 2, state: 0}, {buttonId: 3, state: 1}, {buttonId: 4, state: 0}, "
                       "{buttonId: 5, state: 0}])",
                       "GalaxyMapUI.Show()"};

TEST_F(StarSystemMapWorld, ActivatingShowsSolThroughTheMovieOnceItHasLoaded) {
  map_->Activate();
  const GameObjectHandle object = map_->OrreryObject();
  ASSERT_NE(GameObject::FromHandle(object), nullptr);
  // Both of the spawned object's interfaces are taken.
  ASSERT_NE(map_->OrreryUi(), nullptr);
  EXPECT_EQ(map_->OrreryUi(), object.GetInterface<IOrreryUI>());
  auto* orrery = static_cast<StarSystemOrrery*>(map_->Orrery());
  ASSERT_NE(orrery, nullptr);
  EXPECT_EQ(static_cast<IStarSystemOrrery*>(orrery), object.GetInterface<IStarSystemOrrery>());
  // The orrery is pointed at Sol.
  ASSERT_NE(orrery->HeldRequest(), nullptr);
  EXPECT_EQ(orrery->HeldRequest()->GetAddress().Value(), Sol().Value());
  ASSERT_NE(map_->HeldRequest(), nullptr);
  EXPECT_EQ(map_->HeldRequest()->GetAddress().Value(), Sol().Value());
  // The stand-in block's resource names, in their order.
  const char* const names[] = {"StandInOrreryHighlights", "StandInOrreryLines1", "StandInOrreryLines2",
                               "StandInOrreryLines3",     "StandInOrreryOrbits", "StandInOrreryPlanets",
                               "StandInOrreryStars"};
  for (uint32_t i = 0; i < StarSystemOrrery::kResourceCount; ++i) {
    EXPECT_STREQ(orrery->ResourceName(i).Text(), names[i]) << i;
  }
  EXPECT_EQ(CountLines("StarSystemOrrery"), 0u);
  EXPECT_EQ(CountLines("skipped"), 0u);

  // Before the movie has loaded the object waits for it with its items
  // made, and the movie is left alone.
  ReadinessReporter waiting(true);
  EXPECT_FALSE(orrery->ReadinessPhase1(waiting));
  EXPECT_STREQ(waiting.Text().Text(), "Delayed by UI movie 'GalaxyMapUI' (Loading)");
  EXPECT_TRUE(orrery->ItemData().IsLoaded());
  for (uint32_t i = 0; i < StarSystemOrrery::kResourceCount; ++i) EXPECT_NE(orrery->Item(i), nullptr) << i;
  const Calls first = Step();
  EXPECT_FALSE(object.IsLive());
  EXPECT_FALSE(orrery->Started());
  EXPECT_FALSE(orrery->InRenderPass());
  EXPECT_TRUE(first.empty()) << ::testing::PrintToString(first);

  Calls calls;
  ASSERT_TRUE(LiveAfterFrames(object, calls));
  for (std::string& call : Step()) calls.push_back(std::move(call));
  EXPECT_TRUE(orrery->Started());
  EXPECT_TRUE(orrery->InRenderPass());
  ASSERT_NE(orrery->Scan(), nullptr);
  EXPECT_EQ(orrery->Scan()->Centre().Value(), Sol().Value());
  EXPECT_EQ(calls, kOpened);

  map_->Deactivate();
  EXPECT_EQ(map_->OrreryUi(), nullptr);
  EXPECT_FALSE(map_->HoldsRequest());
  calls.clear();
  for (int i = 0; i < 600 && object.IsGoingLiveOrLater(); ++i) {
    for (std::string& call : Step()) calls.push_back(std::move(call));
  }
  EXPECT_FALSE(object.IsGoingLiveOrLater());
  for (std::string& call : Step()) calls.push_back(std::move(call));
  EXPECT_EQ(calls, (Calls{"GalaxyMapUI.Close()"}));
}

TEST_F(StarSystemMapWorld, ASecondActivationReplacesTheFirstOrrery) {
  map_->Activate();
  const GameObjectHandle first = map_->OrreryObject();
  Calls calls;
  ASSERT_TRUE(LiveAfterFrames(first, calls));
  map_->Activate();
  const GameObjectHandle second = map_->OrreryObject();
  ASSERT_TRUE(second.IsSet());
  EXPECT_FALSE(second == first);
  EXPECT_EQ(map_->OrreryUi(), second.GetInterface<IOrreryUI>());
  ASSERT_TRUE(LiveAfterFrames(second, calls));
  // The first one is gone: one orrery is left under the owner.
  for (int i = 0; i < 600 && first.IsGoingLiveOrLater(); ++i) Step();
  EXPECT_FALSE(first.IsGoingLiveOrLater());
  EXPECT_TRUE(second.IsLive());
  ASSERT_NE(map_->HeldRequest(), nullptr);
  EXPECT_EQ(map_->HeldRequest()->GetAddress().Value(), Sol().Value());
}

// The stand-in root as the base data make it: it carries both maps, and the
// developer menu's system map activity opens "SystemMap" through it.
class RootMapsWorld : public StarSystemMapWorld {
 protected:
  void SetUp() override {
    StarSystemMapWorld::SetUp();
    if (HasFatalFailure()) return;
    const ObjectPrototype* prototype = source_->FindPrototype(oStringA("RootGameObject"));
    ASSERT_NE(prototype, nullptr);
    root_ = factory_->CreateFromPrototype(*prototype, true, GameObjectHandle());
    GameObject* root = GameObject::FromHandle(root_);
    ASSERT_NE(root, nullptr);
    root->GoLive();
    ASSERT_TRUE(FramesUntil([&] { return root_.IsLive(); }));
    ASSERT_FALSE(root->Components().empty());
    activityOwner_ = std::make_unique<ComponentActivityOwner>(root->Components()[0]);
    systemMap_ = activityOwner_->LookupInterface<IRootSystemMap>();
    orrery_ = activityOwner_->LookupInterface<IStarSystemMap>();
  }
  void TearDown() override {
    activity_.reset();
    if (orrery_ != nullptr) orrery_->Deactivate();
    if (systemMap_ != nullptr) systemMap_->Close();
    root_.KillObject(0);
    FramesUntil([&] { return root_.GetState() == NetObjectRecord::kNoObject; });
    StarSystemMapWorld::TearDown();
  }
  // The map object the root holds, and the system it was told to show.
  GameObjectHandle MapObject() const { return static_cast<SystemMap*>(systemMap_)->MapObject(); }
  uint64_t ShownAddress() const {
    const auto* map = MapObject().GetInterface<ISystemMap>();
    return map != nullptr && map->GetSystemAddress() != nullptr ? map->GetSystemAddress()->Value() : ~0ull;
  }
  bool GoneAfterFrames(const GameObjectHandle& object) {
    for (int i = 0; i < 600 && object.IsGoingLiveOrLater(); ++i) Step();
    return !object.IsGoingLiveOrLater();
  }
  void StartActivity() {
    static const uint32_t kBlock[1] = {0};
    activity_ = std::make_unique<ActivateSystemMap>(activityOwner_.get(), kBlock, 0);
  }

  GameObjectHandle root_;
  std::unique_ptr<ComponentActivityOwner> activityOwner_;
  std::unique_ptr<ActivateSystemMap> activity_;
  IRootSystemMap* systemMap_ = nullptr;
  IStarSystemMap* orrery_ = nullptr;
};

TEST_F(RootMapsWorld, TheMenusActivityOpensTheSystemMapUnderTheRootOnTheSystemItWasGivenOnce) {
  ASSERT_NE(systemMap_, nullptr);
  systemMap_->SetSystem(Sol());
  StartActivity();
  const GameObjectHandle first = MapObject();
  GameObject* object = GameObject::FromHandle(first);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Name(), oStringA(SystemMap::kPrototypeName));
  EXPECT_EQ(object->Parent(), GameObject::FromHandle(root_));
  ASSERT_NE(first.GetInterface<ISystemMap>(), nullptr);
  EXPECT_EQ(ShownAddress(), Sol().Value());
  // Its lights' block is whole.
  auto* lighting = static_cast<system_map::SystemMapLighting*>(first.GetInterface<system_map::ISystemMapLighting>());
  ASSERT_NE(lighting, nullptr);
  EXPECT_TRUE(lighting->HasBlock());
  // Its view, camera and scene; the view builds no body before the map has its
  // system, so the object does not go live.
  auto* view = first.GetInterface<system_map::ISystemMapView>();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(first.GetInterface<ISystemMapCamera>(), nullptr);
  ASSERT_NE(first.GetInterface<system_map::ISystemMapScene>(), nullptr);
  float largest = -1.0f;
  Step();
  EXPECT_FALSE(view->MaxBodyScale(&largest));
  EXPECT_FALSE(first.IsLive());
  // Nothing here gives the map its item or the server's document: the
  // activity waits on the root, which offers the map.
  Step();
  ReadinessReporter reporter(true);
  EXPECT_FALSE(activity_->IsReadyToStart(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for interface IRootSystemMap on game object RootGameObject");
  activity_->Stop();
  EXPECT_FALSE(MapObject().IsSet());
  EXPECT_TRUE(GoneAfterFrames(first));

  // The address was for that opening only: the next one (no player ship
  // here) names no system.
  StartActivity();
  ASSERT_NE(MapObject().GetInterface<ISystemMap>(), nullptr);
  EXPECT_EQ(ShownAddress(), 0u);
}

TEST_F(RootMapsWorld, OpeningAgainReplacesTheOpenMapObject) {
  ASSERT_NE(systemMap_, nullptr);
  systemMap_->Prepare();
  const GameObjectHandle first = MapObject();
  ASSERT_TRUE(first.IsSet());
  Step();
  systemMap_->Prepare();
  const GameObjectHandle second = MapObject();
  ASSERT_TRUE(second.IsSet());
  EXPECT_FALSE(second == first);
  EXPECT_TRUE(GoneAfterFrames(first));
  EXPECT_TRUE(second.IsGoingLiveOrLater());
}

// The commander feature's root host makes the player's character under the
// root, beside the map object rather than above it: the map reaches the
// character, its fleet and its standings through the host.
class RootMapsWithPlayerWorld : public RootMapsWorld {
 protected:
  void SetUp() override {
    RegisterCommanderModule();
    commander_ = true;
    RootMapsWorld::SetUp();
  }
  void TearDown() override {
    RootMapsWorld::TearDown();
    if (commander_) UnregisterCommanderModule();
  }
  bool commander_ = false;
};

TEST_F(RootMapsWithPlayerWorld, TheMapReachesThePlayersCharacterBesideItUnderTheRoot) {
  ASSERT_NE(systemMap_, nullptr);
  auto* host = activityOwner_->LookupInterface<ICommanderDataService>();
  ASSERT_NE(host, nullptr);
  host->CreateCharacter(0);
  const GameObjectHandle character = host->GetCommanderObject();
  ASSERT_NE(GameObject::FromHandle(character), nullptr);
  EXPECT_EQ(GameObject::FromHandle(character)->Parent(), GameObject::FromHandle(root_));
  ASSERT_TRUE(FramesUntil([&] { return character.IsLive(); }));

  systemMap_->SetSystem(Sol());
  systemMap_->Prepare();
  auto* resources = static_cast<system_map::SystemMapResources*>(MapObject().GetInterface<ISystemMap>());
  ASSERT_NE(resources, nullptr);
  system_map::ISystemMapNodeHost& tree = *resources;
  std::vector<system_map::PlayerShipRecord> ships;
  uint64_t active = 0;
  EXPECT_TRUE(tree.PlayerShips(ships, active));
  EXPECT_TRUE(ships.empty());
  EXPECT_EQ(active, ~0ull);
  EXPECT_EQ(tree.ServerView().player, character.GetInterface<IPlayerCharacter>());
  EXPECT_NE(tree.ServerView().player, nullptr);
}

TEST_F(RootMapsWorld, TheRootsOrreryIsSpawnedUnderItOnSol) {
  ASSERT_NE(orrery_, nullptr);
  orrery_->Activate();
  auto* orrery = static_cast<StarSystemMap*>(orrery_);
  const GameObjectHandle object = orrery->OrreryObject();
  ASSERT_NE(GameObject::FromHandle(object), nullptr);
  EXPECT_EQ(GameObject::FromHandle(object)->Parent(), GameObject::FromHandle(root_));
  EXPECT_NE(orrery->OrreryUi(), nullptr);
  ASSERT_NE(orrery->HeldRequest(), nullptr);
  EXPECT_EQ(orrery->HeldRequest()->GetAddress().Value(), Sol().Value());
  orrery_->Deactivate();
  EXPECT_TRUE(GoneAfterFrames(object));
}

}  // namespace
}  // namespace star_system_map_world_test
