// The main game flow: its pure rules (in-game state names, disconnect
// types and texts, the match-making rule), the texts of location entry
// (the ship progress with its parts and their delays),
// and the stand-in flow run from the base overlay's source by the root's
// MainGameFlow: offline into a location and 'InGame', the four outcomes of
// the login, a disconnect in the game that leads back to the login, the
// menus' item conditions, the chosen private group and the root's
// telemetry reporter.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/objects/weighted_event_table.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/session.h"
#include "engine/webservices/web_api_interfaces.h"
#include "engine/webservices/web_services_components.h"
#include "galaxy/sectors/system_request.h"
#include "galaxy/systems/player_character.h"
#include "game/commander/commander_module.h"
#include "game/commander/player_options_component.h"
#include "game/gameflow/enter_location.h"
#include "game/gameflow/game_telemetry_reporter.h"
#include "game/gameflow/hyperspace_module.h"
#include "game/gameflow/location_module.h"
#include "game/gameflow/main_game_flow.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/galaxy_map_service.h"
#include "game/interfaces/game_telemetry.h"
#include "game/interfaces/location_events.h"
#include "game/interfaces/location_manager.h"
#include "game/interfaces/location_stations.h"
#include "game/interfaces/space_location_admin.h"
#include "src/core/app/framework_application.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tests/game/commander/commander_fixtures.h"
#include "tests/game/gameflow/standin_world.h"
#include "tests/support/quiet_application.h"

namespace standin_test {
namespace {

TEST(GameFlowRulesTest, InGameStateNamesAreExact) {
  struct Row {
    const char* name;
    bool inGame;
  } rows[] = {{"InGame", true},
              {"ingame", false},
              {"Pause", true},
              {"Pause ", false},
              {"", false},
              {nullptr, false},
              {"Report Player In Game", true},
              {"EmergencyFuel_Beacon", true},
              {"PauseOculusDirectModeMessage", true},
              {"Login", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name != nullptr ? row.name : "(null)");
    EXPECT_EQ(GameFlowRules::IsInGameStateName(row.name), row.inGame);
  }
}

TEST(GameFlowRulesTest, ReasonCodesGiveDisconnectTypes) {
  const int32_t expected[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 1}, {5, 4}, {6, 0}, {-1, 0}};
  for (const auto& row : expected) {
    SCOPED_TRACE(row[0]);
    EXPECT_EQ(GameFlowRules::DisconnectTypeForReason(row[0]), row[1]);
  }
}

TEST(GameFlowRulesTest, DisconnectTextsJoinTheirPartsWithNothingBetween) {
  EXPECT_STREQ(GameFlowRules::DisconnectLogLine(oStringA("IDProvider"), 1).Text(), "Disconnect: IDProvider (1)");
  EXPECT_STREQ(GameFlowRules::DisconnectTelemetry(oStringA("IDProvider"), 1).Text(), "reason=IDProvider&type=1");
  EXPECT_STREQ(GameFlowRules::DisconnectTelemetry(oStringA("Lost server connection"), -2).Text(),
               "reason=Lost server connection&type=-2");
}

TEST(GameFlowRulesTest, PublicMatchMakingReadsAsSoloBelowProgressHundred) {
  struct Row {
    int32_t parameter;
    int32_t progress;
    uint32_t mode;
  } rows[] = {{2, 99, 0}, {2, 100, 2}, {1, 0, 1}, {2, -1, 2}, {0, 500, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.parameter << " at " << row.progress);
    EXPECT_EQ(GameFlowRules::EffectiveMatchMakingMode(row.parameter, row.progress), row.mode);
  }
}

TEST(EnterLocationTextTest, StepLinesAndSummaryGiveEveryStepsTiming) {
  EnterLocationStep done;
  done.status = 2;
  done.start = 1.25f;
  done.end = 3.5f;
  EXPECT_STREQ(EnterLocation::StepLine("UpdateSkyBox", "complete", done, 9.0f).Text(),
               "EnterLocation: Activity=UpdateSkyBox&note=complete&Start=1.25&Duration=2.25");
  // A running step is measured to the elapsed time.
  EnterLocationStep running;
  running.status = 1;
  running.start = 2.0f;
  EXPECT_STREQ(EnterLocation::StepLine("EnsureVQServerConnected", "aborted", running, 12.5f).Text(),
               "EnterLocation: Activity=EnsureVQServerConnected&note=aborted&Start=2.00&Duration=10.50");

  // Aborted in step 3 after 12.5 s: steps complete at once (0.00), one that
  // never started (0.00 and the whole run), one still running.
  EnterLocationStep steps[EnterLocation::kStepCount];
  steps[1] = {2, 0.0f, 0.0f};
  steps[3] = {1, 2.0f, 12.5f};
  const std::string summary = EnterLocation::SummaryText(steps, 12.5f, true, false, false, 2).Text();
  EXPECT_EQ(summary.rfind("runtime=12.50&startup=1&cruising=0&jumpexit=0&matchMaking=2&WatchForQuitStart=0.00&", 0), 0u)
      << summary;
  EXPECT_NE(summary.find("&EstablishServersStart=0.00&EstablishServersDuration=0.00&"), std::string::npos);
  EXPECT_NE(summary.find("&EnsureVQServerConnectedStart=2.00&EnsureVQServerConnectedDuration=10.50&"),
            std::string::npos);
  EXPECT_NE(summary.find("&EnterLocationFinalStepStart=0.00&EnterLocationFinalStepDuration=12.50"), std::string::npos);
}

TEST(EnterLocationTextTest, ShipReportsFallAtEveryTwentySecondsButNotAtZero) {
  const float step = 0.25f;
  std::vector<float> marks;
  float timer = 0.0f;
  for (int i = 0; i < 260; ++i) {
    const float before = timer;
    timer += step;
    if (EnterLocation::CrossedMark(before, timer, EnterLocation::kShipReportPeriod)) marks.push_back(timer);
  }
  EXPECT_EQ(marks, (std::vector<float>{20.0f, 40.0f, 60.0f}));
  EXPECT_FALSE(EnterLocation::CrossedMark(0.0f, 0.0f, 20.0f));
  EXPECT_TRUE(EnterLocation::CrossedMark(29.9f, 30.1f, 30.0f));
}

// The ship progress report: a ship still being built, without delays, and
// its two parts, one awaiting being ready with its reason hex-coded.
TEST_F(StandInWorld, ShipProgressGivesTheShipAndEachPartWithTheDelaysOfThoseAwaiting) {
  ASSERT_EQ(Mount(StandInSource(), "StandInBase"), 2) << Note();
  auto* spawner = static_cast<IPrototypeSpawner*>(global_.FindNewest(InterfaceIdFor<IPrototypeSpawner>()));
  ASSERT_NE(spawner, nullptr);
  const GameObjectHandle ship = spawner->Spawn(oStringA("StandInChild"), true, GameObjectHandle());
  const GameObjectHandle waiting = spawner->Spawn(oStringA("StandInChild"), true, GameObjectHandle());
  const GameObjectHandle building = spawner->Spawn(oStringA("StandInChild"), true, GameObjectHandle());
  ASSERT_TRUE(ship.IsSet() && waiting.IsSet() && building.IsSet());
  waiting.SetParent(ship);
  building.SetParent(ship);
  GameObject::FromHandle(ship)->StoreReadinessText(oStringA("not shown"));
  GameObject::FromHandle(building)->StoreReadinessText(oStringA("not shown"));
  GameObject::FromHandle(waiting)->StoreReadinessText(oStringA("Hull"));
  waiting.Record()->SetAwaitingReadyToGoLive();
  building.SetGoLiveFlag(false);
  ASSERT_EQ(ship.GetState(), NetObjectRecord::kConstructing);
  ASSERT_EQ(building.GetState(), NetObjectRecord::kConstructing);
  ASSERT_EQ(ship.CollectSubsidiaries(), (std::vector<GameObjectHandle>{waiting, building}));
  EXPECT_EQ(std::string(EnterLocation::ShipProgressText(40.0f, ship).Text()),
            "time=40.00&state=2&GLWR=1&StandInChildState=5&StandInChildGLWR=1&StandInChildDelays=48756C6C"
            "&StandInChildState=2&StandInChildGLWR=0");
  // An empty handle reads as no object and no parts.
  EXPECT_EQ(std::string(EnterLocation::ShipProgressText(20.0f, GameObjectHandle()).Text()),
            "time=20.00&state=" + std::to_string(GameObjectHandle().GetState()) + "&GLWR=0");
  for (const GameObjectHandle& object : {building, waiting, ship}) object.KillObject(0);
  FramesUntil([&] { return system_->ObjectCount() == 0; });
}

// A login whose state the test sets.
class FakeLogin final : public oWeb::IWebApiLogin {
 public:
  bool IsActive() const override { return active; }
  bool IsLoggedIn() const override { return loggedIn; }
  bool IsRefused() const override { return refused; }
  oStringA GetMachineId() const override { return oStringA(); }
  oStringA GetMachineToken() const override { return oStringA(); }
  oStringA GetAuthToken() const override { return oStringA(); }
  oWeb::WebApiConnection* GetConnection() override { return nullptr; }
  void AddCompletedChange(uint32_t) override {}
  void ForcedLogout() override {}
  bool active = false, loggedIn = false, refused = false;
};

// An application whose named flags the test sets; a name first asked is
// created false.
class FlagApplication final : public QuietApplication {
 public:
  std::atomic<bool>* GetFlag(const char* name) override { return &flags[name]; }
  std::map<std::string, std::atomic<bool>> flags;
};

class MainFlowRun : public StandInWorld {
 protected:
  void SetUp() override {
    StandInWorld::SetUp();
    // The location activities and the arrival customiser with the
    // location module's components.
    RegisterHyperspaceModule();
    RegisterCommanderModule();
    // The root's player options keep their presets in the test's folder,
    // over the stand-in read-only presets.
    PlayerOptionsComponent::SetOptionsFolders(oStringA((temp_.Path() + "/Options").c_str()),
                                              oStringA(STANDIN_PLAYER_OPTION_DEFAULTS));
  }
  void TearDown() override {
    KillRoot();
    StandInWorld::TearDown();
    UnregisterCommanderModule();
    UnregisterHyperspaceModule();
    EnterLocation::ResetLastChoice();
    PlayerOptionsComponent::SetOptionsFolders(oStringA(), oStringA());
  }
  void KillRoot() {
    if (!root_.IsSet()) return;
    root_.KillObject(0);
    FramesUntil([&] { return system_->ObjectCount() == 0; });
    root_ = GameObjectHandle();
  }
  void MakeRoot() {
    ASSERT_EQ(Mount(StandInSource(), "StandInBase"), 2) << Note();
    ASSERT_NO_FATAL_FAILURE(StartRoot());
  }
  // A root of the mounted base overlay, as a start of the client makes it.
  void StartRoot() {
    const ObjectPrototype* prototype = source_->FindPrototype(oStringA("RootGameObject"));
    ASSERT_NE(prototype, nullptr);
    root_ = factory_->CreateFromPrototype(*prototype, true, GameObjectHandle());
    GameObject* root = GameObject::FromHandle(root_);
    ASSERT_NE(root, nullptr);
    root->SetOverrides(this);
    root->GoLive();
  }
  IMainGameFlow* Flow() const {
    const GameObject* root = GameObject::FromHandle(root_);
    return root != nullptr ? root->ProvideInterface<IMainGameFlow>() : nullptr;
  }
  std::vector<std::string> Entered() const {
    std::vector<std::string> entered;
    const std::string prefix = "State machine 'StandInMainFlow' entering '";
    for (const Line& line : lines_) {
      if (line.text.compare(0, prefix.size(), prefix) != 0) continue;
      entered.push_back(line.text.substr(prefix.size(), line.text.size() - prefix.size() - 1));
    }
    return entered;
  }
  bool Reached(const std::string& state, int limit = 3000) {
    return FramesUntil(
        [&] {
          const std::vector<std::string> entered = Entered();
          return !entered.empty() && entered.back() == state;
        },
        limit);
  }
  // Reached, answering the front end's menus on the way as a player
  // would: "Play" on the title menu, "Solo" in the game mode.
  bool Walked(const std::string& state, int limit = 3000) {
    size_t answered = 0;
    return FramesUntil(
        [&] {
          const std::vector<std::string> entered = Entered();
          if (entered.size() > answered) {
            answered = entered.size();
            if (entered.back() == "Title") Flow()->RequestState("Login");
            if (entered.back() == "GameMode") Flow()->RequestState("ChooseCommander");
          }
          return !entered.empty() && entered.back() == state;
        },
        limit);
  }
};

TEST_F(MainFlowRun, OfflineTheFlowEntersTheLocationAndReachesInGame) {
  MakeRoot();
  IMainGameFlow* flow = Flow();
  ASSERT_NE(flow, nullptr);
  ASSERT_TRUE(Walked("InGame")) << (Entered().empty() ? std::string("(none)") : Entered().back());
  EXPECT_EQ(Entered(), (std::vector<std::string>{"Boot", "Title", "Login", "Offline", "GameMode", "ChooseCommander",
                                                 "LoadGame", "Start", "EnteringLocation", "Arrive", "InGame"}));
  EXPECT_TRUE(flow->IsInGameState());
  EXPECT_FALSE(flow->IsOnline());
  EXPECT_FALSE(flow->IsQuitting());
  EXPECT_TRUE(flow->HasStartingLocation());
  EXPECT_EQ(flow->GetStartingShipFirst(), 0);
  EXPECT_TRUE(flow->GetFlagB());
  // The start faces "Piazzi Station" from 5 km out along -z.
  const IMainGameFlow::StartingLocation start = flow->GetStartingLocation();
  EXPECT_DOUBLE_EQ(start.rows[3][2], -5000.0);
  EXPECT_DOUBLE_EQ(start.rows[2][2], 1.0);
  // Offline steps that complete at once write no line; the others one each,
  // the final step its "aborted" note.
  EXPECT_EQ(CountLines("EnterLocation: Activity=EstablishServers"), 0u);
  EXPECT_EQ(CountLines("EnterLocation: Activity=CreatePlayerShip&note=complete&Start="), 1u);
  EXPECT_EQ(CountLines("EnterLocation: Activity=EnterLocationFinalStep&note=aborted&Start=0.00&Duration="), 1u);
  EXPECT_EQ(CountLines("CharacterComponent: point of focus"), 1u);
  // Without a galaxy map entering says so once and waits for none.
  EXPECT_EQ(CountLines("EnterLocation: no IGalaxyMapService"), 1u);
  // The location prepared in slot 2 became slot 0.
  auto* locations = GameObject::FromHandle(root_)->ProvideInterface<ILocationManager>();
  ASSERT_NE(locations, nullptr);
  GameObjectHandle current;
  locations->GetLocation(&current, 0);
  EXPECT_TRUE(current.IsSet());
  // Its container holds the starting place.
  GameObject* location = GameObject::FromHandle(current);
  ASSERT_NE(location, nullptr);
  const auto* admin = location->ProvideInterface<ISpaceLocationAdmin>();
  ASSERT_NE(admin, nullptr);
  const BodyFrameLocation place = admin->GetLocation();
  EXPECT_EQ(place.bodyAddress, start.words[0]);
  EXPECT_DOUBLE_EQ(place.position[2], -5000.0);
}

// The root holds the player's options: the first start selects the
// read-only "Custom" of the stand-in presets (complete, so no load errors
// are logged) and names it the start preset; a changed option writes the
// user's own "Custom", which the next start selects over the read-only one.
TEST_F(MainFlowRun, TheRootsPlayerOptionsStartFromTheStandInPresetAndKeepTheUsersChange) {
  MakeRoot();
  const std::string folder = temp_.Path() + "/Options/Player";
  auto selected = [&]() -> const PresetEntry<PlayerOptions>* {
    const GameObject* root = GameObject::FromHandle(root_);
    const auto* options = root != nullptr ? root->ProvideInterface<PlayerOptionsComponent>() : nullptr;
    return options != nullptr ? options->Folder().Current() : nullptr;
  };
  ASSERT_TRUE(FramesUntil([&] { return selected() != nullptr; }, 600));
  EXPECT_EQ(std::string(selected()->name.Text()), "Custom");
  EXPECT_TRUE(selected()->builtIn);
  EXPECT_EQ(test_support::ReadWholeFile(folder + "/StartPreset.start"), "Custom");
  EXPECT_FALSE(std::filesystem::exists(folder + "/LoadErrors.log"))
      << test_support::ReadWholeFile(folder + "/LoadErrors.log");
  IPlayerOptions* options = GameObject::FromHandle(root_)->ProvideInterface<IPlayerOptions>();
  ASSERT_NE(options, nullptr);
  EXPECT_FLOAT_EQ(options->GetDashboardBrightness(), 0.5f);
  EXPECT_EQ(options->GetMapOption(10), 2);
  options->SetDashboardBrightness(0.75f);
  const std::string custom = test_support::ReadWholeFile(folder + "/Custom.misc");
  EXPECT_NE(custom.find("<DashboardGUIBrightness Value=\"0.75000000\""), std::string::npos) << custom;

  // The next start.
  KillRoot();
  ASSERT_NO_FATAL_FAILURE(StartRoot());
  ASSERT_TRUE(FramesUntil([&] { return selected() != nullptr; }, 600));
  EXPECT_EQ(std::string(selected()->name.Text()), "Custom");
  EXPECT_FALSE(selected()->builtIn);
  options = GameObject::FromHandle(root_)->ProvideInterface<IPlayerOptions>();
  ASSERT_NE(options, nullptr);
  EXPECT_FLOAT_EQ(options->GetDashboardBrightness(), 0.75f);
}

// Entering adds the point of focus to every session the player's object
// is in, so the player's machines share it.
TEST_F(MainFlowRun, ThePointOfFocusJoinsTheSessionsOfThePlayersObject) {
  MakeRoot();
  ASSERT_TRUE(Walked("Start"));
  auto* commanders = GameObject::FromHandle(root_)->ProvideInterface<ICommanderDataService>();
  ASSERT_NE(commanders, nullptr);
  const GameObjectHandle player = commanders->GetCommanderObject();
  ASSERT_TRUE(player.IsSet());
  const SessionHandle shared = context_->FindOrCreateSession(0x5100000000000011ull, oStringA("Shared"));
  const SessionHandle other = context_->FindOrCreateSession(0x5100000000000012ull, oStringA("Other"));
  shared.AddObject(player);
  ASSERT_TRUE(Walked("InGame"));
  const IPlayerCharacter* character = player.GetInterface<IPlayerCharacter>();
  ASSERT_NE(character, nullptr);
  const GameObjectHandle focus = character->GetFocusObject();
  ASSERT_TRUE(focus.IsSet());
  EXPECT_TRUE(shared.HasObject(focus));
  EXPECT_FALSE(other.HasObject(focus));
}

// The running flow hears the id provider's failures; once the root is
// killed the provider no longer points at it.
TEST_F(MainFlowRun, TheFlowThatGoesLeavesTheIdProvider) {
  MakeRoot();
  ASSERT_TRUE(Walked("InGame"));
  IDProvider& provider = context_->GetIdProvider();
  ASSERT_NE(provider.FailureListener(), nullptr);
  root_.KillObject(0);
  EXPECT_TRUE(FramesUntil([&] { return provider.FailureListener() == nullptr; }));
}

TEST_F(MainFlowRun, TheLoginsStateChoosesTheNextState) {
  struct Row {
    bool active, loggedIn, refused;
    const char* next;
  } rows[] = {{true, false, true, "QuitApplication"},
              {false, false, false, "Offline"},
              {true, true, false, "Online"},
              {true, false, false, "WaitLogin"}};
  FakeLogin login;
  global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login));
  MakeRoot();
  ASSERT_TRUE(Reached("Title"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.next);
    login.active = row.active;
    login.loggedIn = row.loggedIn;
    login.refused = row.refused;
    Flow()->RequestState("Login");
    ASSERT_TRUE(FramesUntil([&] {
      const std::vector<std::string> entered = Entered();
      return entered.size() >= 2 && entered[entered.size() - 2] == "Login" && entered.back() != "Login";
    }));
    EXPECT_EQ(Entered().back(), row.next);
    lines_.clear();
  }
  global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), nullptr);
}

// A stations maker on the location: it records what entering asks of it
// and answers whether its stations are live.
class StationsProbe final : public ComponentBase, public ILocationStations {
 public:
  StationsProbe(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocationStations>(registry, this, clearing);
  }
  void Rescan() override { ++rescans; }
  bool AllLive() const override { return live; }
  void SetSessionMap(const GameObjectHandle& map) override { sessionMap = map; }
  void SetWaitThreshold(float seconds) override { threshold = seconds; }
  void CollectHandles(oArray<GameObjectHandle>*) const override {}
  static inline int rescans = 0;
  static inline bool live = false;
  static inline float threshold = 0.0f;
  static inline GameObjectHandle sessionMap;
};

// The destination's stations are made once the start place is chosen, with
// the final step's longest wait as their wait; entering goes on only once
// they are live, and the container's state follows it to the end.
class StationsRun : public MainFlowRun {
 protected:
  // Outlives the objects, which go in the fixture's tear-down.
  ComponentType<StationsProbe> probeType_{"StationsProbe", 1};
};

TEST_F(StationsRun, EnteringWaitsForTheDestinationsStations) {
  StationsProbe::rescans = 0;
  StationsProbe::live = false;
  StationsProbe::threshold = 0.0f;
  // The probe stands in the place of the location's own stations maker.
  std::string source = StandInSource();
  const std::string maker = "<Component key=\"0x66D1FE65\">";
  const size_t at = source.find(maker, source.find("<Prototype name=\"StandInSpaceLocation\">"));
  ASSERT_NE(at, std::string::npos);
  source.replace(at, source.find("</Component>", at) + std::strlen("</Component>") - at,
                 "<Component class=\"StationsProbe\"/>");
  ASSERT_EQ(Mount(source, "StandInBase"), 2) << Note();
  const ObjectPrototype* prototype = source_->FindPrototype(oStringA("RootGameObject"));
  ASSERT_NE(prototype, nullptr);
  root_ = factory_->CreateFromPrototype(*prototype, true, GameObjectHandle());
  GameObject::FromHandle(root_)->SetOverrides(this);
  GameObject::FromHandle(root_)->GoLive();
  ASSERT_TRUE(Walked("Start"));
  ASSERT_TRUE(FramesUntil([&] { return StationsProbe::rescans > 0; }));
  EXPECT_EQ(StationsProbe::rescans, 1);
  EXPECT_FLOAT_EQ(StationsProbe::threshold, 10.0f);
  for (int i = 0; i < 120; ++i) Frame();
  EXPECT_EQ(CountLines("EnterLocation: Activity=CreateLocationObjects&note=complete"), 0u);
  EXPECT_FALSE(Reached("InGame", 1));
  // The destination's container says how far entering has come.
  auto* locations = GameObject::FromHandle(root_)->ProvideInterface<ILocationManager>();
  ASSERT_NE(locations, nullptr);
  const auto containerState = [&](uint32_t slot) {
    GameObjectHandle container;
    locations->GetLocation(&container, slot);
    const GameObject* object = GameObject::FromHandle(container);
    const auto* admin = object != nullptr ? object->ProvideInterface<ISpaceLocationAdmin>() : nullptr;
    return admin != nullptr ? admin->GetState() : -1;
  };
  // The ship needs the objects' step started, not done: it is in place.
  EXPECT_EQ(containerState(2), EnterLocation::kContainerShipInPlace);
  StationsProbe::live = true;
  ASSERT_TRUE(Reached("InGame"));
  EXPECT_EQ(CountLines("EnterLocation: Activity=CreateLocationObjects&note=complete"), 1u);
  EXPECT_EQ(containerState(0), EnterLocation::kContainerEntered);  // slot 2 became slot 0
  StationsProbe::sessionMap.Reset();
}

// The galaxy map the flow tells where the player is: it records the
// positions it is given and answers ready as the test says.
class RecordingGalaxyMap final : public IGalaxyMapService {
 public:
  bool IsMapShown() const override { return false; }
  void SetCurrentSystemPosition(const oVector4& position, uint32_t mode) override {
    positions.push_back(position);
    modes.push_back(mode);
  }
  bool IsReady() const override { return ready; }
  std::vector<oVector4> positions;
  std::vector<uint32_t> modes;
  bool ready = false;
};

// The sky box of the location: counts its updates.
class SkyBoxProbe final : public ComponentBase, public IGalaxyMapInterface {
 public:
  SkyBoxProbe(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IGalaxyMapInterface>(registry, this, clearing);
  }
  void UpdateSkyBox() override { ++updates; }
  static inline int updates = 0;
};

// Parameter: the starting place's byte flag.
class SkyBoxRun : public MainFlowRun, public testing::WithParamInterface<bool> {
 protected:
  void TearDown() override {
    MainFlowRun::TearDown();
    global_.Register(InterfaceIdFor<IGalaxyMapService>(), nullptr);
  }
  ComponentType<SkyBoxProbe> probeType_{"SkyBoxProbe", 1};
  RecordingGalaxyMap map_;
};

// The galaxy map learns the destination's system when entering checks the
// destination (and, when the starting place's byte flag asks, the start's
// system already); the sky box updates then, and again once the map is
// ready, which entering waits for.
TEST_P(SkyBoxRun, EnteringCentresTheGalaxyMapAndWaitsForItBeforeTheSkyBoxUpdates) {
  const bool byteFlag = GetParam();
  SkyBoxProbe::updates = 0;
  global_.Register(InterfaceIdFor<IGalaxyMapService>(), static_cast<IGalaxyMapService*>(&map_));
  std::string source = StandInSource();
  const std::string from = "<Prototype name=\"StandInSpaceLocation\">";
  source.replace(source.find(from), from.size(), from + "<Component class=\"SkyBoxProbe\"/>");
  const std::string flags = "<U32>0</U32><F32>0.0</F32><U32>1</U32><U32>0</U32>";
  ASSERT_NE(source.find(flags), std::string::npos);
  if (byteFlag) source.replace(source.find(flags), flags.size(), "<U32>0</U32><F32>0.0</F32><U32>1</U32><U32>1</U32>");
  ASSERT_EQ(Mount(source, "StandInBase"), 2) << Note();
  const ObjectPrototype* prototype = source_->FindPrototype(oStringA("RootGameObject"));
  ASSERT_NE(prototype, nullptr);
  root_ = factory_->CreateFromPrototype(*prototype, true, GameObjectHandle());
  GameObject::FromHandle(root_)->SetOverrides(this);
  GameObject::FromHandle(root_)->GoLive();
  ASSERT_TRUE(Walked("EnteringLocation"));
  const size_t atStart = byteFlag ? 1u : 0u;
  EXPECT_EQ(map_.positions.size(), atStart);
  ASSERT_TRUE(FramesUntil([&] { return map_.positions.size() > atStart; }));
  EXPECT_EQ(SkyBoxProbe::updates, 1);  // out of supercruise, at once
  for (int i = 0; i < 120; ++i) Frame();
  EXPECT_EQ(CountLines("EnterLocation: Activity=UpdateSkyBox&note=complete"), 0u);
  EXPECT_EQ(SkyBoxProbe::updates, 1);
  EXPECT_FALSE(Reached("InGame", 1));
  // This world has no galaxy: the start has no star record (the zero
  // vector) and the destination's container no system request (ones).
  ASSERT_EQ(map_.positions.size(), atStart + 1);
  for (size_t i = 0; i < map_.positions.size(); ++i) {
    SCOPED_TRACE(i);
    const float expected = i < atStart ? 0.0f : 1.0f;
    EXPECT_FLOAT_EQ(map_.positions[i].x(), expected);
    EXPECT_FLOAT_EQ(map_.positions[i].y(), expected);
    EXPECT_FLOAT_EQ(map_.positions[i].z(), expected);
    EXPECT_EQ(map_.modes[i], 0u);
  }
  EXPECT_EQ(CountLines("EnterLocation: no IGalaxyMapService"), 0u);
  map_.ready = true;
  ASSERT_TRUE(Reached("InGame"));
  EXPECT_EQ(CountLines("EnterLocation: Activity=UpdateSkyBox&note=complete"), 1u);
  EXPECT_EQ(SkyBoxProbe::updates, 2);
}

INSTANTIATE_TEST_SUITE_P(ByteFlag, SkyBoxRun, testing::Bool());

// Without a request, or with one that does not resolve, the map gets
// (1, 1, 1, 1).
TEST(EnterLocationTextTest, ADestinationWithoutAResolvedSystemGivesTheMapOnes) {
  const SystemRequestRef empty;
  for (const SystemRequestRef* request : {static_cast<const SystemRequestRef*>(nullptr), &empty}) {
    const oVector4 position = EnterLocation::SystemPosition(request);
    EXPECT_FLOAT_EQ(position.x(), 1.0f);
    EXPECT_FLOAT_EQ(position.y(), 1.0f);
    EXPECT_FLOAT_EQ(position.z(), 1.0f);
    EXPECT_FLOAT_EQ(position.w(), 1.0f);
  }
}

// Hears the location-entered and location-exit hubs.
struct LocationListener {
  bool Entered(const LocationEnteredEvent* event) {
    entered.push_back(event->systemAddress);
    emptyTables = emptyTables && event->reactions != nullptr && event->reactions->IsEmpty();
    return false;
  }
  bool Exit(const LocationExitEvent* event) {
    exits.push_back(event->location);
    kept.push_back(event->keepLocations);
    emptyTables = emptyTables && event->reactions != nullptr && event->reactions->IsEmpty();
    return false;
  }
  SubscriberSlot enteredSlot;
  SubscriberSlot exitSlot;
  std::vector<uint64_t> entered;
  std::vector<BodyFrameLocation> exits;
  std::vector<bool> kept;
  bool emptyTables = true;
};
const UpdatePass<LocationListener, &LocationListener::enteredSlot, const LocationEnteredEvent*,
                 &LocationListener::Entered>
    kEnteredPass;
const UpdatePass<LocationListener, &LocationListener::exitSlot, const LocationExitEvent*, &LocationListener::Exit>
    kExitPass;

// The player's arrival and departure are told to the location hubs: the
// arrival with the player's system, the departure for the disconnect with
// the place of the location left, the locations not kept.
TEST_F(MainFlowRun, ADisconnectInTheGameLeavesForDisconnectedAndBackToTheTitle) {
  LocationListener listener;
  SubscriberSlot::SubscribeHub(listener.enteredSlot, gLocationEnteredHub, kEnteredPass);
  SubscriberSlot::SubscribeHub(listener.exitSlot, gLocationExitHub, kExitPass);
  MakeRoot();
  ASSERT_TRUE(Walked("InGame"));
  ASSERT_EQ(listener.entered.size(), 1u);
  auto* commanders = GameObject::FromHandle(root_)->ProvideInterface<ICommanderDataService>();
  const IPlayerCharacter* character = commanders->GetCommanderObject().GetInterface<IPlayerCharacter>();
  ASSERT_NE(character, nullptr);
  EXPECT_EQ(listener.entered[0], character->GetCurrentSystemAddress());
  EXPECT_TRUE(listener.exits.empty());
  // The location the player is in stands at a known body.
  auto* locations = GameObject::FromHandle(root_)->ProvideInterface<ILocationManager>();
  ASSERT_NE(locations, nullptr);
  GameObjectHandle current;
  locations->GetLocation(&current, 0);
  auto* admin = current.IsSet() ? GameObject::FromHandle(current)->ProvideInterface<ISpaceLocationAdmin>() : nullptr;
  ASSERT_NE(admin, nullptr);
  BodyFrameLocation place = admin->GetLocation();
  place.bodyAddress = 0x0180000000001234ull;
  admin->SetLocation(place);
  IMainGameFlow* flow = Flow();
  flow->ReportDisconnect(oStringA("Test"), 1);
  EXPECT_EQ(CountLines("Disconnect: Test (1)"), 1u);
  EXPECT_TRUE(flow->HasDisconnect());
  ASSERT_TRUE(Reached("Disconnected"));
  EXPECT_EQ(CountLines("Someone requested a crash: Test"), 1u);
  EXPECT_FALSE(flow->IsInGameState());
  // The disconnect is cleared there; the dialog's answer (here the test's
  // request) leads back to the title menu.
  ASSERT_TRUE(FramesUntil([&] { return !flow->HasDisconnect(); }, 400));
  flow->RequestState("Title");
  ASSERT_TRUE(Reached("Title", 10));
  EXPECT_EQ(flow->GetDisconnectType(), 0);
  ASSERT_EQ(listener.exits.size(), 1u);
  EXPECT_EQ(listener.kept, std::vector<bool>{false});
  EXPECT_EQ(listener.exits[0].bodyAddress, 0x0180000000001234ull);
  EXPECT_TRUE(listener.emptyTables);
  SubscriberSlot::UnsubscribeHub(listener.enteredSlot, gLocationEnteredHub, kEnteredPass);
  SubscriberSlot::UnsubscribeHub(listener.exitSlot, gLocationExitHub, kExitPass);
}

TEST_F(MainFlowRun, AForcedLogoutQuits) {
  MakeRoot();
  ASSERT_TRUE(Walked("InGame"));
  void* none = nullptr;
  oWeb::gForcedLogoutHub.Run(&none);
  ASSERT_TRUE(Reached("QuitApplication", 10));
  EXPECT_TRUE(Flow()->IsQuitting());
  EXPECT_FALSE(Flow()->IsInGameState());
}

// The menus ask the flow's conditions: an item is shown by the exit
// conditions (kinds 2 and 3 only) and selectable by the full test, so a
// commander-data or commander-record item is shown but not selectable
// until its condition holds.
TEST_F(MainFlowRun, MenuItemsAreShownByTheExitConditionsAndSelectableByTheFullTest) {
  FlagApplication application;
  application.flags["Unlocked"] = true;
  global_.Register(InterfaceIdOf<IApplication>(), static_cast<IApplication*>(&application));
  MakeRoot();
  IMainGameFlow* flow = Flow();
  ASSERT_NE(flow, nullptr);
  auto* commanders = GameObject::FromHandle(root_)->ProvideInterface<ICommanderDataService>();
  ASSERT_NE(commanders, nullptr);
  ASSERT_FALSE(commanders->IsDataReady());
  ASSERT_FALSE(commanders->HasCurrentRecord());

  struct Row {
    uint32_t kind;
    const char* name;
    bool visible, selectable;
  };
  const Row offline[] = {{0, "", true, true},         {1, "", true, false},       {2, "", true, true},
                         {3, "Unlocked", true, true}, {3, "Never", false, false}, {3, nullptr, false, false},
                         {4, "", true, false},        {9, "Never", true, true}};
  for (const Row& row : offline) {
    SCOPED_TRACE(testing::Message() << "offline, kind " << row.kind << " " << (row.name ? row.name : "(null)"));
    EXPECT_EQ(flow->IsMenuItemVisible(row.kind, row.name), row.visible);
    EXPECT_EQ(flow->IsMenuItemSelectable(row.kind, row.name), row.selectable);
  }
  // An unknown name is left in the application's flags as false.
  ASSERT_EQ(application.flags.count("Never"), 1u);
  EXPECT_FALSE(application.flags["Never"].load());

  // Online, with a commander record taken and the flag cleared.
  flow->SetOnline(true);
  ASSERT_TRUE(commanders->TakeCommanderDocument(
      oStringA(commander_test::Document(commander_test::CommanderParts("")).c_str())));
  application.flags["Unlocked"] = false;
  const Row online[] = {{2, "", false, false}, {3, "Unlocked", false, false}, {4, "", true, true}};
  for (const Row& row : online) {
    SCOPED_TRACE(testing::Message() << "online, kind " << row.kind << " " << row.name);
    EXPECT_EQ(flow->IsMenuItemVisible(row.kind, row.name), row.visible);
    EXPECT_EQ(flow->IsMenuItemSelectable(row.kind, row.name), row.selectable);
  }
  flow->SetOnline(false);
  global_.Register(InterfaceIdOf<IApplication>(), nullptr);
}

// A pause is always recorded but stops the game clock only offline (a
// server's game does not wait); a single step asks the clock for 0.03 s.
TEST_F(MainFlowRun, ThePauseHoldsTheClockOnlyOfflineAndAStepRunsThreeHundredths) {
  FlagApplication application;
  global_.Register(InterfaceIdOf<IApplication>(), static_cast<IApplication*>(&application));
  MakeRoot();
  IMainGameFlow* flow = Flow();
  ASSERT_NE(flow, nullptr);
  ApplicationClock& clock = application.GetClock();
  struct Row {
    bool online, pause;
    bool clockPaused;
  };
  // The clock starts running; each row follows the one before.
  const Row rows[] = {{false, true, true},  {false, false, false}, {true, true, false},
                      {true, false, false}, {false, true, true},   {true, false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << (row.online ? "online" : "offline") << ", pause " << row.pause);
    flow->SetOnline(row.online);
    flow->SetPaused(row.pause);
    EXPECT_EQ(flow->IsPaused(), row.pause);
    EXPECT_EQ(clock.IsPaused(), row.clockPaused);
  }
  flow->SetOnline(false);
  flow->SetPaused(false);
  ASSERT_NE(clock.SingleStepTime(), 0.03f);
  flow->InjectSingleStep();
  EXPECT_FLOAT_EQ(clock.SingleStepTime(), 0.03f);
  global_.Register(InterfaceIdOf<IApplication>(), nullptr);
}

// The private group chosen on the menu is the selection that location
// entry sends in the private-group mode; the mode itself is kept in the
// root's game parameters.
TEST_F(MainFlowRun, TheChosenPrivateGroupIsTheSelectionOfTheGroupMode) {
  MakeRoot();
  IMainGameFlow* flow = Flow();
  ASSERT_NE(flow, nullptr);
  EXPECT_EQ(flow->GetSelectionIndex(), -1);
  EXPECT_EQ(flow->GetMatchMakingGroup(), 0u);
  EXPECT_EQ(flow->GetMatchMakingMode(), 2u);
  flow->SetMatchMakingMode(1);
  flow->SetMatchMakingGroup(7);
  EXPECT_EQ(flow->GetMatchMakingMode(), 1u);
  EXPECT_EQ(flow->GetSelectionIndex(), 7);
  EXPECT_EQ(flow->GetMatchMakingGroup(), 7u);
  flow->SetMatchMakingMode(0);
  EXPECT_EQ(flow->GetMatchMakingMode(), 0u);
}

class RecordingTelemetry final : public oWeb::ITelemetry {
 public:
  void PostEventCode(uint32_t code, const oStringA& data) override {
    events.emplace_back(std::to_string(code), data.Text());
  }
  void PostEvent(const oStringA& name, const oStringA& data) override { events.emplace_back(name.Text(), data.Text()); }
  std::vector<std::pair<std::string, std::string>> events;
};

// The root carries the game's telemetry reporter beside the flow: its
// scenario and input reports reach the root's telemetry queue.
TEST_F(MainFlowRun, TheRootsTelemetryReporterPostsToTheQueue) {
  RecordingTelemetry telemetry;
  global_.Register(InterfaceIdFor<oWeb::ITelemetry>(), static_cast<oWeb::ITelemetry*>(&telemetry));
  MakeRoot();
  GameObject* root = GameObject::FromHandle(root_);
  auto* scenarios = root->ProvideInterface<IScenarioTelemetry>();
  auto* inputs = root->ProvideInterface<IInputTelemetry>();
  ASSERT_NE(scenarios, nullptr);
  ASSERT_NE(inputs, nullptr);
  ASSERT_NE(root->ProvideInterface<ICombatTelemetry>(), nullptr);
  telemetry.events.clear();
  scenarios->BeginScenario(oStringA("Docking"));
  scenarios->EndScenario(2);
  inputs->ReportInputPresetChange(oStringA("Keyboard"), oStringA("Pad"));
  using Event = std::pair<std::string, std::string>;
  EXPECT_EQ(telemetry.events,
            (std::vector<Event>{{"EndScenario", "name=Docking&result=Success&gametime=0&realtime=0"},
                                {"EndScenarioShipState", "name=Docking&shieldDamage=1.000000&armourDamage=1.000000"},
                                {"InputPresetChange", "from=Keyboard&to=Pad"}}));
  global_.Register(InterfaceIdFor<oWeb::ITelemetry>(), nullptr);
}

// Leaving the location posts the session statistics of the live player;
// the offline arrival has no system to name and posts nothing.
TEST_F(MainFlowRun, LeavingTheLocationPostsTheSessionStatistics) {
  oWeb::test::FakeTelemetry telemetry;
  global_.Register(InterfaceIdFor<oWeb::ITelemetry>(), static_cast<oWeb::ITelemetry*>(&telemetry));
  MakeRoot();
  ASSERT_TRUE(Walked("InGame"));
  auto count = [&](uint32_t code) {
    size_t n = 0;
    for (const auto& event : telemetry.events) n += event.first == code ? 1 : 0;
    return n;
  };
  EXPECT_EQ(count(GameTelemetryReporter::kArrivalEvent), 0u);
  EXPECT_EQ(count(GameTelemetryReporter::kSessionStatisticsEvent), 0u);
  Flow()->ReportDisconnect(oStringA("Test"), 1);
  ASSERT_TRUE(Reached("Disconnected"));
  ASSERT_EQ(count(GameTelemetryReporter::kSessionStatisticsEvent), 1u);
  for (const auto& event : telemetry.events) {
    if (event.first != GameTelemetryReporter::kSessionStatisticsEvent) continue;
    EXPECT_EQ(event.second.rfind("locations=", 0), 0u) << event.second;
    EXPECT_NE(event.second.find("&kills=0&deaths=0&gametime="), std::string::npos) << event.second;
  }
  global_.Register(InterfaceIdFor<oWeb::ITelemetry>(), nullptr);
}

// A failed web request of a service reaches the flow as a disconnect of
// its status's category: the telemetry event and the log line name it.
TEST_F(MainFlowRun, AFailedServiceRequestIsReportedAsADisconnectOfItsCategory) {
  oWeb::test::FakeTelemetry telemetry;
  global_.Register(InterfaceIdFor<oWeb::ITelemetry>(), static_cast<oWeb::ITelemetry*>(&telemetry));
  MakeRoot();
  ASSERT_TRUE(Walked("InGame"));
  Flow()->ReportWebError("MarketTrade", 503);
  EXPECT_EQ(CountLines("Disconnect: MarketTrade (5)"), 1u);
  EXPECT_TRUE(Flow()->HasDisconnect());
  EXPECT_EQ(Flow()->GetDisconnectType(), 5);
  bool posted = false;
  for (const auto& event : telemetry.events) {
    posted |= event.first == MainGameFlow::kDisconnectEvent && event.second == "reason=MarketTrade&type=5";
  }
  EXPECT_TRUE(posted);
  ASSERT_TRUE(Reached("Disconnected"));
  global_.Register(InterfaceIdFor<oWeb::ITelemetry>(), nullptr);
}

TEST_F(MainFlowRun, WithoutAStateMachineTheFlowNeverGetsReady) {
  std::string source = StandInSource();
  const std::string from = "<Component class=\"MainGameFlow\"><Text>StandInMainFlow</Text>";
  source.replace(source.find(from), from.size(), "<Component class=\"MainGameFlow\"><Null/>");
  ASSERT_EQ(Mount(source, "StandInBase"), 2) << Note();
  const ObjectPrototype* prototype = source_->FindPrototype(oStringA("RootGameObject"));
  ASSERT_NE(prototype, nullptr);
  root_ = factory_->CreateFromPrototype(*prototype, true, GameObjectHandle());
  GameObject* root = GameObject::FromHandle(root_);
  root->SetOverrides(this);
  root->GoLive();
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_FALSE(root_.IsLive());
  ReadinessReporter reporter(true);
  EXPECT_FALSE(root->PollPhasePair(1, reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("MainGameFlow doesn't have a state machine"), std::string::npos)
      << reporter.Text().Text();
  EXPECT_FALSE(root->ProvideInterface<IMainGameFlow>()->IsQuitting());  // no state is current
}

}  // namespace
}  // namespace standin_test
