// The system map's resources component and its root: the second readiness
// phase's steps and waits, the spawned map object with its explicit or the
// ship's system, the render items (no background for a stereo display),
// the lens flare switch, the show sequence and the per-frame panel updates.
#include "game/maps/system/system_map_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/graphics/graphics_config.h"
#include "engine/objects/component_type.h"
#include "engine/objects/object_factory.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/system_body.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/mission_services.h"
#include "game/interfaces/owned_ships.h"
#include "game/interfaces/ship_identity.h"
#include "game/interfaces/survey_data.h"
#include "game/lighting/lens_flare_records.h"
#include "tests/engine/objects/object_fixture.h"

namespace system_map_resources_test {
namespace {

using system_map::ISystemMapSources;
using system_map::MapRequestState;
using system_map::SystemMapPreparation;
using system_map::SystemMapResources;

// --- The second phase over fake sources ----------------------------------------------

struct FakeSources final : ISystemMapSources {
  bool RequestStarSystem(uint64_t address) override {
    if (!canRequest) return false;
    calls.push_back("request " + std::to_string(address));
    return true;
  }
  bool SurveyRecord(uint64_t address, uint32_t* version, uint64_t* value) override {
    (void)address;
    if (!hasRecord) return false;
    *version = recordVersion;
    *value = recordValue;
    return true;
  }
  void MakeStarSystemReady(uint64_t address, uint32_t version, uint64_t value) override {
    calls.push_back("system " + std::to_string(address) + " " + std::to_string(version) + " " + std::to_string(value));
    systemMade = true;
  }
  void RequestItemData() override { calls.push_back("item"); }
  bool ItemDataWait(ReadinessReporter& reporter) override {
    return itemLoaded || reporter.AddReasonText("Waiting for ItemData SystemMapResources (SystemMapResources)");
  }
  bool AudioWait(ReadinessReporter& reporter) override {
    return audioReady || reporter.AddReasonText("Waiting for interface IAudioSystemMap that isn't bound");
  }
  MapRequestState RequestState() override { return state; }
  bool HasDocument() const override { return document; }
  void MakeDocument() override {
    calls.push_back("document");
    document = true;
  }
  void ResendRequest() override { calls.push_back("resend"); }
  bool StarSystemState(uint32_t* s, uint32_t* v) override {
    if (!systemMade) return false;
    *s = systemState;
    *v = systemVersion;
    return true;
  }
  double Now() override { return now; }

  std::vector<std::string> calls;
  bool canRequest = true;
  bool hasRecord = true;
  uint32_t recordVersion = 2;
  uint64_t recordValue = 0x1122334455667788ull;
  bool systemMade = false;
  uint32_t systemState = 4;
  uint32_t systemVersion = 2;
  bool itemLoaded = true;
  bool audioReady = true;
  MapRequestState state = MapRequestState::kSucceeded;
  bool document = false;
  double now = 100.0;
};

struct PreparationTest : testing::Test {
  bool Run() {
    reporter.Clear();
    return preparation.Run(sources, 5031721931482ull, reporter);
  }
  FakeSources sources;
  SystemMapPreparation preparation;
  ReadinessReporter reporter{true};
};

TEST_F(PreparationTest, StepsRunOnceInOrderAndTheMapIsPreparedOnceEverythingIsThere) {
  EXPECT_TRUE(Run());
  EXPECT_EQ(sources.calls,
            (std::vector<std::string>{"request 5031721931482", "system 5031721931482 2 1234605616436508552", "item",
                                      "document"}));
  EXPECT_TRUE(Run());
  EXPECT_EQ(sources.calls.size(), 4u);
}

TEST_F(PreparationTest, EachWaitReadsItsReasonInStepOrder) {
  struct Case {
    const char* what;
    void (*set)(FakeSources&);
    const char* reason;
  } cases[] = {
      {"item", [](FakeSources& s) { s.itemLoaded = false; },
       "Waiting for ItemData SystemMapResources (SystemMapResources)"},
      {"audio", [](FakeSources& s) { s.audioReady = false; }, "Waiting for interface IAudioSystemMap that isn't bound"},
      {"reply", [](FakeSources& s) { s.state = MapRequestState::kPending; },
       "Delayed because the web request '1.5/vantor/starsystem' has not yet completed."},
      {"no access service", [](FakeSources& s) { s.canRequest = false; },
       "Delayed because the web request '1.5/vantor/starsystem' has not yet completed."},
      {"older system", [](FakeSources& s) { s.systemVersion = 1; }, "Waiting for star system 5031721931482"},
      {"system not ready", [](FakeSources& s) { s.systemState = 3; }, "Waiting for star system 5031721931482"},
      {"no survey record", [](FakeSources& s) { s.hasRecord = false; }, "Waiting for star system 5031721931482"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSources fresh;
    c.set(fresh);
    SystemMapPreparation steps;
    ReadinessReporter collecting(true);
    EXPECT_FALSE(steps.Run(fresh, 5031721931482ull, collecting));
    EXPECT_EQ(std::string(collecting.Text().Text()), c.reason);
    // A reporter that collects nothing still hears "not ready".
    ReadinessReporter silent(false);
    EXPECT_FALSE(steps.Run(fresh, 5031721931482ull, silent));
  }
}

TEST_F(PreparationTest, AStarSystemAtTheSurveyVersionOrNewerIsReady) {
  for (uint32_t version : {2u, 3u}) {
    FakeSources fresh;
    fresh.systemVersion = version;
    SystemMapPreparation steps;
    ReadinessReporter collecting(true);
    EXPECT_TRUE(steps.Run(fresh, 7, collecting)) << version;
  }
  // The record arriving later: the system is asked for then, once.
  sources.hasRecord = false;
  EXPECT_FALSE(Run());
  EXPECT_FALSE(preparation.StarSystemTaken());
  sources.hasRecord = true;
  EXPECT_TRUE(Run());
  EXPECT_TRUE(Run());
  EXPECT_EQ(std::count_if(sources.calls.begin(), sources.calls.end(),
                          [](const std::string& c) { return c.rfind("system ", 0) == 0; }),
            1);
}

TEST_F(PreparationTest, AFailedReplyIsSentAgainAtMostOncePerFiveSecondsAndASuccessMakesTheDocumentOnce) {
  sources.state = MapRequestState::kFailed;
  sources.now = 100.0;
  Run();  // sent at 100
  sources.now = 104.9;
  Run();
  sources.now = 105.0;
  Run();
  sources.now = 106.0;
  Run();
  EXPECT_EQ(std::count(sources.calls.begin(), sources.calls.end(), "resend"), 1);
  EXPECT_EQ(std::count(sources.calls.begin(), sources.calls.end(), "document"), 0);
  sources.state = MapRequestState::kSucceeded;
  EXPECT_TRUE(Run());
  EXPECT_TRUE(Run());
  EXPECT_EQ(std::count(sources.calls.begin(), sources.calls.end(), "document"), 1);
}

// --- The components on objects ---------------------------------------------------------

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

struct FakeScene final : system_map::ISystemMapScene {
  struct Model final : system_map::IMapModel {
    bool HasInstance() const override { return true; }
    void SetOwnTransform(const oMatrix44&) override {}
  };
  std::unique_ptr<system_map::IMapModel> CreateModel(system_map::MapModelKind kind,
                                                     const system_map::SystemMapNode*) override {
    made.push_back(kind);
    return std::make_unique<Model>();
  }
  bool ProjectToScreen(const oVector4&, float&, float&) override { return false; }
  void SetExtent(const float*, const float*) override {}
  std::vector<system_map::MapModelKind> made;
};

struct FakeGraphics final : IGraphicsConfig {
  o3dDeviceContext* GetMainDeviceContext() const override { return nullptr; }
  int32_t GetStereoscopicMode() const override { return stereo ? 1 : 0; }
  bool IsStereoOn() const override { return stereo; }
  bool IsHmdRendering() const override { return false; }
  RenderOutputHooks* GetRenderOutput() const override { return nullptr; }
  void SetPictureValues(const float*) override {}
  bool stereo = false;
};

struct FakeFlares final : ILensFlareRenderer {
  LensFlareRecord* CreateFlare(const float*, const float*, const char*) override { return nullptr; }
  void SetEnabled(uint8_t on) override { enabled = on; }
  void SetToggleEnabled(uint8_t) override {}
  uint8_t IsEnabled() const override { return enabled; }
  uint8_t IsToggleEnabled() const override { return 1; }
  void SetMapProperty(uint8_t) override {}
  void SetQuality(uint32_t) override {}
  void SetElementLevel(int32_t) override {}
  bool IsInitialised() const override { return true; }
  void AddMaterialListener(MaterialParameterSource*) override {}
  void RemoveMaterialListener(MaterialParameterSource*) override {}
  uint8_t enabled = 1;
};

struct FakePanels final : system_map::ISystemMapPanelController {
  void ClearPanels() override { Calls().push_back("clear"); }
  void ShowSystemPopup(const oVector4&, const oStringA&, const oStringA&, const oStringA&) override {
    Calls().push_back("popup");
  }
  void HideSystemInfoPopup() override { Calls().push_back("hide popup"); }
  void ConfigurePanels(const UIValueRef&, const UIValueRef&) override { Calls().push_back("configure"); }
  void ShowPanelMovie(bool shown) override { Calls().push_back(shown ? "Show" : "Hide"); }
  bool FirstPhase(ReadinessReporter&) override { return true; }
  void Build() override { Calls().push_back("build"); }
  void Stop() override { Calls().push_back("stop"); }
  void SwitchMovie() override { Calls().push_back("switch movie"); }
  void ShowMovie() override { Calls().push_back("show movie"); }
};

struct FakeCamera final : ISystemMapCamera {
  void RegisterMap(ISystemMapHover* m) override { map = m; }
  void EnterScene() override { Calls().push_back("enter"); }
  void LeaveScene() override { Calls().push_back("leave"); }
  bool IsCentred() const override { return centred; }
  oVector4 CurrentFocus() const override { return oVector4(0.0f, 0.0f, 0.0f, 1.0f); }
  float CurrentDistance() const override { return 10.0f; }
  oMatrix44 Transform() const override { return oMatrix44::Identity(); }
  void FocusOn(const oVector4&) override { centred = true; }
  bool ViewerPosition(oVector4* out) const override {
    if (!hasViewer) return false;
    *out = viewer;
    return true;
  }
  oVector4 GetZoomFraction() const override { return oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  ISystemMapHover* map = nullptr;
  bool centred = false;
  bool hasViewer = true;
  oVector4 viewer = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
};

// The ship's place: its location answers the system address, its identity
// the ship id 5.
class ShipPlace final : public ComponentBase, public ILocation, public IShipIdentity {
 public:
  static constexpr const char* kClassName = "ShipPlace";
  ShipPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipIdentity>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  uint64_t GetSystemAddress() const override { return 777; }
  uint64_t GetExcess() const override { return 0; }
  uint64_t GetUnloanedValue() const override { return 0; }
  uint32_t GetShipId() const override { return 5; }
  void SetIdentity(uint64_t, uint64_t, uint32_t) override {}
};

// The player's character object, a sibling of the map under no common
// parent (as in the game, where the root's player host spawns it): its
// current ship, fleet and survey records.
class PlayerPlace final : public ComponentBase, public IPlayerCharacter, public IOwnedShips, public ISurveyData {
 public:
  static constexpr const char* kClassName = "PlayerPlace";
  PlayerPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
    RegisterInterface<IOwnedShips>(registry, this, clearing);
    RegisterInterface<ISurveyData>(registry, this, clearing);
  }
  GameObjectHandle GetCurrentShip() const override { return ship; }

  const std::vector<ShipSummary>& GetOwnedShips() const override { return fleet; }
  void AddOwnedShip(const ShipSummary& summary) override { fleet.push_back(summary); }
  bool RemoveOwnedShip(uint32_t) override { return false; }
  bool UpdateOwnedShip(uint32_t, uint64_t, uint64_t) override { return false; }

  bool GetCompleteSystem(uint64_t system, const SurveySystemRecord** out) override {
    auto it = systems.find(system);
    if (it == systems.end()) return false;
    *out = &it->second;
    return true;
  }
  bool GetBodyRecord(uint64_t body, const SurveyBodyRecord** out) override {
    auto it = bodies.find(body);
    if (it == bodies.end()) return false;
    *out = &it->second;
    return true;
  }
  bool HasSurveyPresence(uint64_t, bool*) override { return false; }
  bool IsSystemListed(uint64_t system) override { return systems.count(system) != 0; }
  bool IsScannableKind(uint32_t) const override { return false; }
  bool CanHoldBit(uint32_t, int32_t) const override { return false; }
  void RecordBit(uint64_t, int32_t) override {}
  void RecordBits(uint64_t, const std::vector<uint64_t>&, const std::vector<int32_t>&) override {}
  void RequestSystemInfo(uint64_t) override {}
  void RequestBodyInfo(uint64_t) override {}
  void OnLocationEntered(const GameObjectHandle&) override {}

  GameObjectHandle ship;
  std::vector<ShipSummary> fleet;
  std::map<uint64_t, SurveySystemRecord> systems;
  std::map<uint64_t, SurveyBodyRecord> bodies;
};

// The root's player host: the player manager and the commander service
// both name the character object.
struct FakePlayers final : IPlayerService, ICommanderDataService {
  GameObjectHandle GetLocalCharacter() const override { return character; }
  GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
  uint32_t GetLocalUserId() const override { return 1; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return character; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {character}; }
  GameObjectHandle character;
};

// The missions list: the ids it answers for each name.
struct FakeMissions final : IMissionRegistry {
  void QueueMissionUpdate(uint64_t, MissionProgressionElement*) override {}
  void WithdrawMissionUpdate(uint64_t, MissionProgressionElement*) override {}
  MissionPanelListing AddPanelEntry(MissionPanelEntry*) override { return {}; }
  void RemovePanelEntry(MissionPanelEntry*) override {}
  uint32_t GetPanelEntryCount() const override { return 0; }
  void AbandonMission(uint64_t) override {}
  void AbandonMissionByCargo(uint64_t) override {}
  oStringA GetPanelEntryTitle(uint64_t) const override { return oStringA(); }
  std::vector<uint64_t> GetMissionIdsNaming(const oStringA& name) const override {
    auto it = naming.find(name.Text());
    return it == naming.end() ? std::vector<uint64_t>() : it->second;
  }
  std::vector<oStringA> GetMissionObjectNames() const override { return {}; }
  std::vector<oStringA> GetMissionObjectNamesFor(uint64_t) const override { return {}; }
  void RequestMissionList(MissionListListener*, uint32_t, uint32_t, uint64_t) override {}
  void FinishListRequest(uint8_t) override {}
  void AddPendingAccept(MissionAcceptListener*, const MissionItemRecord&) override {}
  void RemovePendingAccept(MissionAcceptListener*) override {}
  void RegisterMissionObject(IMissionObject*) override {}
  void UnregisterMissionObject(IMissionObject*) override {}
  void AddMissionListener(IMissionObject*, uint64_t) override {}
  void RemoveMissionListener(IMissionObject*, uint64_t) override {}
  std::map<std::string, std::vector<uint64_t>> naming;
};

class MapWorld : public object_test::ObjectWorld, public IPrototypeSpawner {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    Calls().clear();
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(this));
    global_.Register(InterfaceIdFor<system_map::ISystemMapScene>(), &scene_);
    global_.Register(InterfaceIdFor<IGraphicsConfig>(), &graphics_);
    global_.Register(InterfaceIdFor<ILensFlareRenderer>(), &flares_);
    global_.Register(InterfaceIdFor<system_map::ISystemMapPanelController>(),
                     static_cast<system_map::ISystemMapPanelController*>(&panels_));
    global_.Register(InterfaceIdFor<ISystemMapCamera>(), static_cast<ISystemMapCamera*>(&camera_));
    global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players_));
    global_.Register(InterfaceIdFor<ICommanderDataService>(), static_cast<ICommanderDataService*>(&players_));
    global_.Register(InterfaceIdFor<IMissionRegistry>(), static_cast<IMissionRegistry*>(&missions_));

    prototypes_.push_back(std::make_unique<ObjectPrototype>("SystemMap"));
    const char byte = 0;
    ASSERT_TRUE(prototypes_.back()->AddComponent(SystemMapResources::kClassName, &byte, 1));
    mapPrototype_ = prototypes_.back().get();
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Root"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(SystemMap::kClassName, &byte, 1));
    root_ = Create(*prototypes_.back());
    GameObject::FromHandle(root_)->GoLive();
    PassUntil([&] { return root_.IsLive(); });
    map_ =
        static_cast<IRootSystemMap*>(GameObject::FromHandle(root_)->QueryInterface(InterfaceIdFor<IRootSystemMap>()));
    ASSERT_NE(map_, nullptr);

    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(ShipPlace::kClassName, &byte, 1));
    ship_ = Create(*prototypes_.back());
    GameObject::FromHandle(ship_)->GoLive();
    PassUntil([&] { return ship_.IsLive(); });

    prototypes_.push_back(std::make_unique<ObjectPrototype>("Commander"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(PlayerPlace::kClassName, &byte, 1));
    commanderPrototype_ = prototypes_.back().get();
    MakePlayer(true);
  }
  // The player's character object, live or only created; its ship is the
  // live ship above.
  void MakePlayer(bool live) {
    players_.character = Create(*commanderPrototype_);
    player_ = static_cast<PlayerPlace*>(static_cast<IOwnedShips*>(
        GameObject::FromHandle(players_.character)->QueryInterface(InterfaceIdFor<IOwnedShips>())));
    ASSERT_NE(player_, nullptr);
    player_->ship = ship_;
    if (!live) return;
    GameObject::FromHandle(players_.character)->GoLive();
    PassUntil([&] { return players_.character.IsLive(); });
  }
  void TearDown() override {
    if (map_ != nullptr) map_->Close();
    system_->RunPass(0.016f);
    ObjectWorld::TearDown();
  }

  GameObjectHandle Spawn(const oStringA& name, bool localOnly, const GameObjectHandle& parent) override {
    return CreateObject(name.Text(), localOnly, parent);
  }
  GameObjectHandle CreateObject(const char* name, bool localOnly, const GameObjectHandle& parent) override {
    if (name == nullptr || std::string(name) != "SystemMap") return GameObjectHandle();
    return factory_->CreateFromPrototype(*mapPrototype_, localOnly, parent);
  }
  GameObjectHandle CreateObjectWithId(const char*, ObjectId, const GameObjectHandle&) override {
    return GameObjectHandle();
  }

  SystemMapResources* Resources() const {
    const GameObjectHandle& object = static_cast<SystemMap*>(map_)->MapObject();
    auto* map = object.GetInterface<ISystemMap>();
    return static_cast<SystemMapResources*>(map);
  }
  void Open() {
    map_->Prepare();
    system_->RunPass(0.016f);
  }
  uint64_t ShownSystem() const { return Resources()->GetSystemAddress()->Value(); }

  ComponentType<SystemMapResources> resourcesType_{SystemMapResources::kClassName, 4};
  ComponentType<SystemMap> rootType_{SystemMap::kClassName, 4};
  ComponentType<ShipPlace> shipType_{ShipPlace::kClassName, 4};
  FakeScene scene_;
  FakeGraphics graphics_;
  FakeFlares flares_;
  FakePanels panels_;
  FakeCamera camera_;
  FakePlayers players_;
  FakeMissions missions_;
  ComponentType<PlayerPlace> playerType_{PlayerPlace::kClassName, 4};
  const ObjectPrototype* commanderPrototype_ = nullptr;
  PlayerPlace* player_ = nullptr;
  GameObjectHandle ship_;
  const ObjectPrototype* mapPrototype_ = nullptr;
  GameObjectHandle root_;
  IRootSystemMap* map_ = nullptr;
};

TEST_F(MapWorld, AnExplicitSystemIsShownOnceAndThenTheShipsSystem) {
  map_->SetSystem(SystemAddress(4242));
  Open();
  ASSERT_NE(Resources(), nullptr);
  EXPECT_EQ(ShownSystem(), 4242u);
  // The map waits for its star system: not ready yet.
  EXPECT_FALSE(map_->IsReady());
  map_->Close();
  EXPECT_FALSE(static_cast<SystemMap*>(map_)->MapObject().IsSet());
  EXPECT_FALSE(map_->IsReady());

  Open();
  ASSERT_NE(Resources(), nullptr);
  EXPECT_EQ(ShownSystem(), 777u);
}

// The map object is not below the player's character: the survey records,
// the ship records and the standings come from the character object the
// root's player host names, and the tree's ones only while it is live.
TEST_F(MapWorld, ThePlayersRecordsComeFromItsCharacterObjectWhileItIsLive) {
  PlanetBody planet(nullptr, nullptr, nullptr);
  const uint64_t planetAddress = planet.Address().Value();
  enum class Player { kNone, kCreated, kLive };
  for (Player state : {Player::kNone, Player::kCreated, Player::kLive}) {
    SCOPED_TRACE(static_cast<int>(state));
    if (state == Player::kNone) players_.character = GameObjectHandle();
    if (state == Player::kCreated) MakePlayer(false);
    if (state == Player::kLive) MakePlayer(true);
    player_->fleet = {{oStringA("StandInHullA"), 77, 4242, 5},
                      {oStringA("StandInHullB"), 77, 4242, 9},
                      {oStringA("StandInHullC"), 30, 4242, 11}};
    SurveyBodyRecord scanned;
    scanned.mask = 3;
    scanned.pending = false;
    player_->bodies[planetAddress] = scanned;
    player_->systems[4242].detailLevel = 2;
    player_->systems[4242].systemKey = 0x123456789ull;

    map_->SetSystem(SystemAddress(4242));
    Open();
    ASSERT_NE(Resources(), nullptr);
    system_map::ISystemMapNodeHost& host = *Resources();
    ISystemMapSources& sources = *Resources();
    const bool live = state == Player::kLive;

    std::vector<system_map::PlayerShipRecord> records;
    uint64_t active = 0;
    EXPECT_EQ(host.PlayerShips(records, active), live);
    if (live) {
      EXPECT_EQ(active, 5u);
      ASSERT_EQ(records.size(), 3u);
      const struct {
        uint64_t ship, station;
        const char* type;
      } expected[] = {{5, 77, "StandInHullA"}, {9, 77, "StandInHullB"}, {11, 30, "StandInHullC"}};
      for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].shipId, expected[i].ship);
        EXPECT_EQ(records[i].stationId, expected[i].station);
        EXPECT_STREQ(records[i].typeName.Text(), expected[i].type);
      }
    }
    const system_map::SurveyLevels levels = host.SurveyRecord(planet);
    EXPECT_EQ(levels.present, live);
    EXPECT_EQ(levels.Has(1), live);
    EXPECT_FALSE(levels.Has(2));
    EXPECT_EQ(host.ServerView().player != nullptr, live);

    // The readiness step asks the player manager's character for the
    // system's record: its version and key make the star system.
    if (state != Player::kCreated) {
      uint32_t version = 0;
      uint64_t key = 0;
      EXPECT_EQ(sources.SurveyRecord(4242, &version, &key), live);
      EXPECT_EQ(version, live ? 2u : 0u);
      EXPECT_EQ(key, live ? 0x123456789ull : 0u);
    }
    map_->Close();
  }
}

TEST_F(MapWorld, AStationsMissionsAreTheMissionsListsOnesNamingIt) {
  missions_.naming["Dock"] = {31, 32};
  missions_.naming["Other Dock"] = {40};
  Open();
  ASSERT_NE(Resources(), nullptr);
  system_map::ISystemMapNodeHost& host = *Resources();
  EXPECT_EQ(host.MissionsAt(oStringA("Dock")), (std::vector<uint64_t>{31, 32}));
  EXPECT_TRUE(host.MissionsAt(oStringA("Quiet Dock")).empty());
}

TEST_F(MapWorld, TheRenderItemsLeaveOutTheBackgroundForAStereoDisplay) {
  using Kind = system_map::MapModelKind;
  for (bool stereo : {false, true}) {
    SCOPED_TRACE(stereo);
    graphics_.stereo = stereo;
    scene_.made.clear();
    Open();
    ASSERT_NE(Resources(), nullptr);
    Resources()->OnActivated();
    const std::vector<Kind> expected = stereo ? std::vector<Kind>{Kind::kCursor, Kind::kGrid}
                                              : std::vector<Kind>{Kind::kCursor, Kind::kBackground, Kind::kGrid};
    EXPECT_EQ(scene_.made, expected);
    EXPECT_EQ(Resources()->HasBackground(), !stereo);
    map_->Close();
  }
}

TEST_F(MapWorld, TheTreeBuildSwitchesLensFlaresOffAndTheStopRestoresThem) {
  Open();
  SystemMapResources* resources = Resources();
  ASSERT_NE(resources, nullptr);
  EXPECT_EQ(camera_.map, resources);
  resources->OnSecondaryOn();
  EXPECT_EQ(flares_.enabled, 0);
  EXPECT_TRUE(resources->SavedLensFlares());
  resources->OnDeactivated();
  EXPECT_EQ(flares_.enabled, 1);
  EXPECT_EQ(Calls().back(), "stop");
}

TEST_F(MapWorld, ShowingRunsThePanelAndCameraStepsAndEachFrameFillsThePanelOnlyOnChange) {
  Open();
  SystemMapResources* resources = Resources();
  ASSERT_NE(resources, nullptr);
  Calls().clear();
  map_->Started();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"switch movie", "show movie", "clear", "hide popup", "enter"}));

  // No body under the focus: the system's own information, once.
  Calls().clear();
  resources->Update(0.016f);
  resources->Update(0.016f);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"clear", "hide popup", "configure"}));
  EXPECT_EQ(resources->Hovered(), nullptr);

  // A stereo viewer coming within 3 of the focus hides the movie, moving
  // back shows it: one call per change; without the viewer nothing changes.
  graphics_.stereo = true;
  struct Step {
    float z;
    bool viewer;
    const char* call;  // null: none
  } steps[] = {
      {5.0f, true, nullptr}, {7.5f, true, "Hide"}, {8.0f, true, nullptr}, {8.0f, false, nullptr}, {2.0f, true, "Show"}};
  for (const Step& step : steps) {
    Calls().clear();
    camera_.hasViewer = step.viewer;
    camera_.viewer = oVector4(0.0f, 0.0f, step.z, 1.0f);
    resources->Update(0.016f);
    std::vector<std::string> expected;
    if (step.call != nullptr) expected.push_back(step.call);
    EXPECT_EQ(Calls(), expected) << step.z;
  }

  Calls().clear();
  map_->BeginClose();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"leave"}));
}

}  // namespace
}  // namespace system_map_resources_test
