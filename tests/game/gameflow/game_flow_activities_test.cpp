// The game-flow activities on their own: their keys and names, the timer
// pass of WaitSomeRealTime, the root wait of WaitForRootGameObjectToGoLive
// with and without the application's root provider, the exit steps, the
// quit, a missing service, the online flag and the session wait, the
// render feature switches, the movie and the banner.
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/hardware_detection.h"
#include "engine/graphics/movie_texture.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/component_type.h"
#include "engine/objects/root_object_provider.h"
#include "engine/renderer/overlay_2d.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "engine/video/movie_player.h"
#include "engine/webservices/web_api_interfaces.h"
#include "game/gameflow/enter_location.h"
#include "game/gameflow/game_flow_activities.h"
#include "game/gameflow/location_manager.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location_manager.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/framework_application.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/hex.h"
#include "src/core/texture_resources/texture_resource_header.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/support/quiet_application.h"

namespace {

// An owner outside any object whose lookups answer one root provider.
class Owner final : public IActivityOwner {
 public:
  // A null provider makes every lookup fail, which is how the tests stand in for an application
  // that offers no root provider.
  explicit Owner(IRootObjectProvider* provider) : provider_(provider) {}
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<IRootObjectProvider>() ? provider_ : nullptr;
  }
  using IActivityOwner::LookupInterface;

 private:
  IRootObjectProvider* provider_;
};

// Hands out its root by value. The root test counts handles on that record: one for this field,
// and a second while the activity keeps its own.
class RootProvider final : public IRootObjectProvider {
 public:
  GameObjectHandle GetRootObject() const override { return root; }
  oNetObjectContext* GetNetContext() const override { return nullptr; }
  ResourceOverlayNode* GetCoreResourceNode() const override { return nullptr; }
  GameObjectHandle root;
};

// Activity parameters are raw 32-bit words, so the float's bit pattern is copied rather than its
// value converted: 0.5f becomes 0x3F000000, where a conversion to an integer would give 0 and lose
// the wait.
std::vector<uint32_t> Block(uint32_t key, float seconds) {
  uint32_t bits;
  std::memcpy(&bits, &seconds, 4);
  return {key, bits};
}

TEST(GameFlowActivitiesTest, RegisteredUnderTheirKeysWithTheirNames) {
  GameFlowActivityTypes types;
  ASSERT_TRUE(types.AllRegistered());
  struct Row {
    uint32_t key;
    const char* name;
  } rows[] = {{0x011645DFu, "WaitForRootGameObjectToGoLive"},
              {0x89497541u, "WaitSomeRealTime"},
              {0xA5B145D6u, "ConnectToServerActivity"},
              {0xEA08EFBBu, "RequireLogin"},
              {0xABE90980u, "ChoosePlayerCharacter"},
              {0x71898E1Fu, "LoadGame"},
              {0xD94386D6u, "SetStartingLocation"},
              {0x1C264BD0u, "SetStartingLocationRandomness"},
              {0xC4FA7931u, "SetStartingShip"},
              {0x5C4A2A54u, "CheckForDisconnect"},
              {0x1A2BBEA8u, "CheckInGameExitConditions"},
              {0x5FE55F92u, "ClearDisconnectRequests"},
              {0x4DB206F5u, "PrepareForExit"},
              {0xEBEDF01Cu, "QuitApplication"},
              {0xAF7C79DDu, "PauseGame"},
              {0x35925AA0u, "InjectSingleStep"},
              {0xF1950677u, "ClearInGameData"},
              {0xA5F579BCu, "EnterLocation"},
              {0x4A0B9897u, "WaitSomeGameTime"},
              {0x944EEC0Fu, "LoadSystemWithKey"},
              {0xEE88941Cu, "ChangeLanguageActivity"},
              {0xE158541Bu, "PlayMovie"},
              {0xE2B57B6Eu, "SaveGame"},
              {0xF34979A6u, "ClearGame"},
              {0x726F5589u, "ControlFlightInputScheme"},
              {0x68DB8814u, "SetLocationCameraState"},
              {0x4AC154C3u, "AccessServerResourceActivity"},
              {0xA105A5F8u, "RenderFeatureEnable"},
              {0x7D8B8E5Cu, "ShowBanner"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Ties the written key to the name, so a change to the hash, the name or the key shows up here
    // before the factory lookup is tried.
    EXPECT_EQ(ClassKeyOf(row.name), row.key);
    ActivityFactory* factory = FindActivityFactory(row.key);
    ASSERT_NE(factory, nullptr);
    Owner owner(nullptr);
    // Created with no parameter block and an owner that answers nothing. Every listed activity
    // must therefore get through construction without reading parameters or needing a service; it
    // is destroyed again without being started.
    Activity* activity = factory->Create(&owner, nullptr, 0);
    ASSERT_NE(activity, nullptr);
    EXPECT_STREQ(activity->TypeName(), row.name);
    activity->Destroy();
  }
  // The flow's component is known by the key of its name too.
  EXPECT_EQ(ClassKeyOf("MainGameFlow"), 0xAD1DB55Cu);
}

TEST(GameFlowActivitiesTest, TheModulesComponentsAreFoundUnderTheirKeys) {
  GameFlowActivityTypes types;
  ASSERT_TRUE(types.AllRegistered());
  struct Row {
    uint32_t key;
    const char* className;  // the class the key makes
    const char* dataName;   // the name data gives it, when one hashes to the key
  } rows[] = {{0xB2D8E0E4u, "QuitShortcutComponent", nullptr},
              {0xD8043589u, "InertFlowComponent", nullptr},
              {0xB487A07Au, "GameTelemetryReporter", "GameTelemetry"},
              {0x5B393105u, "TalkChannelsComponent", "TalkChannelManager"},
              {0x7BA33E2Cu, "CommsComponent", nullptr},
              {0x57E82117u, "LocationCameraComponent", nullptr},
              {0xAD1DB55Cu, "MainGameFlow", "MainGameFlow"},
              {0xA40CDE0Au, "ServerAdminRegister", "ServerAdminRegister"},
              {0x83E8094Au, "TalkChannelComponent", "TalkChannel"},
              {0x62D3D40Eu, "IslandMigrationComponent", nullptr},
              {0x96E32A3Du, "StandAloneScenarioManager", "StandAloneScenarioManager"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.className);
    // The registry's result is cast to ClassDescriptor to read the class name. That name may
    // differ from the one the key is made of: the key of "GameTelemetry" makes a
    // GameTelemetryReporter.
    const auto* factory = static_cast<ClassDescriptor*>(FactoryRegistry::Find(gComponentFactoryRegistry, row.key));
    ASSERT_NE(factory, nullptr);
    EXPECT_STREQ(factory->ClassName(), row.className);
    if (row.dataName != nullptr) {
      EXPECT_EQ(ClassKeyOf(row.dataName), row.key);
    }
    // A class is registered under the module's key only, not under its
    // own name's key as well.
    if (ClassKeyOf(row.className) != row.key) {
      EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, ClassKeyOf(row.className)), nullptr);
    }
  }
}

TEST(GameFlowActivitiesTest, WaitSomeRealTimeLeavesThePassOnceTheWaitIsSpent) {
  GameFlowActivityTypes types;
  struct Case {
    float wait;
    float step;
    // Counts the finishing update as well. A wait of 0 still takes one update, 0.5 s at 1/60 s
    // takes 30, 1 s at 0.25 s takes 4, and a 1 s step over a 0.1 s wait finishes in the first.
    int updates;  // the update that finishes
  } cases[] = {{0.0f, 1.0f / 60.0f, 1}, {0.5f, 1.0f / 60.0f, 30}, {1.0f, 0.25f, 4}, {0.1f, 1.0f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait);
    const std::vector<uint32_t> block = Block(WaitSomeRealTime::kFactoryKey, c.wait);
    Owner owner(nullptr);
    Activity* activity = FindActivityFactory(WaitSomeRealTime::kFactoryKey)->Create(&owner, block.data(), 2);
    auto* wait = static_cast<WaitSomeRealTime*>(activity);
    activity->StartAll();
    // Starting queues the slot; it is still pending until the hub runs.
    EXPECT_EQ(wait->slot_.GetState(), static_cast<uint32_t>(SubscriberSlot::kPending));
    int updates = 0;
    // The slot leaving the pass ends the loop. The limit of 1000 frames turns a timer that never
    // finishes into a failed count instead of a hang.
    for (int frame = 0; frame < 1000 && wait->slot_.GetState() != SubscriberSlot::kNone; ++frame) {
      float dt = c.step;
      gFrameUpdateHub.Run(&dt);
      ++updates;
      // The remaining time stops at zero. In the last case 0.1 s minus a 1 s step would be -0.9,
      // yet the activity has to report 0.
      EXPECT_GE(wait->GetFloat(), 0.0f);
      // Blocking and membership of the pass must change in the same update: a timer that stopped
      // blocking but stayed in the pass, or the reverse, fails here.
      EXPECT_EQ(wait->IsBlocking(), wait->slot_.GetState() != SubscriberSlot::kNone);
    }
    EXPECT_EQ(updates, c.updates);
    EXPECT_FALSE(wait->IsBlocking());
    EXPECT_EQ(wait->GetFloat(), 0.0f);
    activity->StopAll();
    activity->Destroy();
  }
}

TEST(GameFlowActivitiesTest, StoppedEarlyTheTimerLeavesThePass) {
  GameFlowActivityTypes types;
  const std::vector<uint32_t> block = Block(WaitSomeRealTime::kFactoryKey, 5.0f);
  Owner owner(nullptr);
  Activity* activity = FindActivityFactory(WaitSomeRealTime::kFactoryKey)->Create(&owner, block.data(), 2);
  activity->StartAll();
  float dt = 1.0f;
  gFrameUpdateHub.Run(&dt);
  EXPECT_TRUE(activity->IsBlocking());
  // One 1 s step has come off the 5 s, so the timer is stopped while it is really counting and not
  // merely queued.
  EXPECT_FLOAT_EQ(activity->GetFloat(), 4.0f);
  activity->StopAll();
  activity->Destroy();
  gFrameUpdateHub.Run(&dt);  // nothing left in the pass runs on freed memory
}

// An owner whose ancestors offer a game-time hub.
class GameTimeOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override { return id == InterfaceIdFor<GameTimeHub>() ? hub : nullptr; }
  using IActivityOwner::LookupInterface;
  // Null by default, which is the state the last part of the game-time test uses to show a wait
  // without a clock.
  SubscriberHub* hub = nullptr;
};

TEST(GameFlowActivitiesTest, WaitSomeGameTimeCountsTheGameClockNotTheFrames) {
  GameFlowActivityTypes types;
  // A hub of its own, separate from gFrameUpdateHub, so the test can advance the game clock and
  // the frames independently.
  SubscriberHub gameTime;
  GameTimeOwner owner;
  owner.hub = &gameTime;
  const std::vector<uint32_t> block = Block(WaitSomeGameTime::kFactoryKey, 2.0f);
  Activity* activity = FindActivityFactory(WaitSomeGameTime::kFactoryKey)->Create(&owner, block.data(), 2);
  auto* wait = static_cast<WaitSomeGameTime*>(activity);
  activity->StartAll();
  // Frames pass while the game clock stands (paused): nothing is spent.
  float frame = 1.0f;
  // Five seconds of frames go by, more than the whole 2 s wait. A timer subscribed to the wrong
  // hub would be finished by now.
  for (int i = 0; i < 5; ++i) gFrameUpdateHub.Run(&frame);
  EXPECT_TRUE(wait->IsBlocking());
  EXPECT_FLOAT_EQ(wait->GetFloat(), 2.0f);
  // Game time: 0.75 s steps finish the wait on the third, which also
  // leaves the hub's list.
  float step = 0.75f;
  // Two steps take 2.0 down to 0.5. The third would reach -0.25, which is reported as 0 and ends
  // the wait.
  gameTime.Run(&step);
  gameTime.Run(&step);
  EXPECT_TRUE(wait->IsBlocking());
  EXPECT_FLOAT_EQ(wait->GetFloat(), 0.5f);
  gameTime.Run(&step);
  EXPECT_FALSE(wait->IsBlocking());
  EXPECT_EQ(wait->GetFloat(), 0.0f);
  EXPECT_EQ(wait->slot_.GetState(), static_cast<uint32_t>(SubscriberSlot::kNone));
  activity->StopAll();
  activity->Destroy();

  // Stopped early, the wait leaves the hub before it goes.
  activity = FindActivityFactory(WaitSomeGameTime::kFactoryKey)->Create(&owner, block.data(), 2);
  activity->StartAll();
  gameTime.Run(&step);
  activity->StopAll();
  activity->Destroy();
  gameTime.Run(&step);  // nothing left in the list runs on freed memory

  // Without a hub the wait says so and does not hold the state.
  GameTimeOwner alone;
  activity = FindActivityFactory(WaitSomeGameTime::kFactoryKey)->Create(&alone, block.data(), 2);
  activity->StartAll();
  EXPECT_FALSE(activity->IsBlocking());
  activity->StopAll();
  activity->Destroy();
  // Gives back the hub's lists before the hub itself, a local of this test, goes out of scope.
  gameTime.ReleaseLists();
}

TEST(GameFlowActivitiesTest, OnlyAWholeKeyNamesItsLanguage) {
  oArray<StartupLanguagePair> table;
  table.Append(StartupLanguagePair{oStringA("fr"), oStringA("French/FR")});
  table.Append(StartupLanguagePair{oStringA("german"), oStringA("German/DE")});
  // A key that matches but names no language. It must fall back to "English/UK" just as an unknown
  // key does, not yield an empty text.
  table.Append(StartupLanguagePair{oStringA("es"), oStringA()});
  struct Case {
    const char* key;
    // Case is ignored, so "FR" finds "fr" and "German" finds "german". Length is not: "germ" and
    // "f" are too short and "frx" too long, and all of them end at the default.
    const char* language;
  } cases[] = {{"fr", "French/FR"}, {"FR", "French/FR"},   {"German", "German/DE"}, {"germ", "English/UK"},
               {"f", "English/UK"}, {"frx", "English/UK"}, {"es", "English/UK"},    {"", "English/UK"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_STREQ(LanguageOfKey(table, oStringA(c.key)).Text(), c.language);
  }
}

class LanguageApplication final : public QuietApplication {};

// Records the languages asked for without loading anything. Loading ends when the test sets
// loaded, so it decides in which frame the activity may let go.
class LanguageGroups final : public IStellarResourceGroups {
 public:
  bool IsStarted() const override { return true; }
  bool IsReleased() const override { return false; }
  ResourceOverlayNode* GetGroup(uint32_t) const override { return nullptr; }
  const char* GetGroupName(uint32_t) const override { return ""; }
  bool AllGroupsLoaded() const override { return true; }
  const oArray<StartupLanguagePair>& GetMainList() const override { return table; }
  void SetLanguage(const oStringA& text) override { asked.push_back(text.Text()); }
  bool IsLanguageLoaded() const override { return loaded; }
  oArray<StartupLanguagePair> table;
  std::vector<std::string> asked;
  bool loaded = false;
};

class LanguageCommanders final : public ICommanderDataService {
 public:
  uint32_t GetLocalUserId() const override { return 0; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return GameObjectHandle(); }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {}; }
  oStringA GetPlayerLanguageKey() const override { return key; }
  oStringA key;
};

class LanguageOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The application is keyed by InterfaceIdOf and the two services by InterfaceIdFor. The ids have
  // to be formed the same way as in the activity's own lookups, or the service would count as
  // missing.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdOf<IApplication>()) return application;
    if (id == InterfaceIdFor<IStellarResourceGroups>()) return groups;
    if (id == InterfaceIdFor<ICommanderDataService>()) return commanders;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  IApplication* application = nullptr;
  IStellarResourceGroups* groups = nullptr;
  ICommanderDataService* commanders = nullptr;
};

TEST(GameFlowActivitiesTest, ChangeLanguageSwitchesToThePlayersLanguageUnlessTheApplicationHasOne) {
  GameFlowActivityTypes types;
  LanguageApplication application;
  LanguageGroups groups;
  groups.table.Append(StartupLanguagePair{oStringA("de"), oStringA("German/DE")});
  LanguageCommanders commanders;
  // Differs in case from the table's "de", so the activity must reach the language through the
  // case-blind key match, not by comparing raw text.
  commanders.key = "DE";
  LanguageOwner owner;
  owner.application = &application;
  owner.groups = &groups;
  owner.commanders = &commanders;
  ActivityFactory* factory = FindActivityFactory(ChangeLanguageActivity::kFactoryKey);

  // The player's language: asked for, and the state held until it loads.
  Activity* activity = factory->Create(&owner, nullptr, 0);
  activity->StartAll();
  EXPECT_EQ(groups.asked, (std::vector<std::string>{"German/DE"}));
  float dt = 1.0f / 60.0f;
  // With loaded still false, a frame must leave the state held. The next frame, after the flag
  // changes, is the one that releases it.
  gFrameUpdateHub.Run(&dt);
  EXPECT_TRUE(activity->IsBlocking());
  groups.loaded = true;
  gFrameUpdateHub.Run(&dt);
  EXPECT_FALSE(activity->IsBlocking());
  activity->StopAll();
  activity->Destroy();

  // The application's own language wins: nothing is asked for.
  application.language = "French/FR";
  activity = factory->Create(&owner, nullptr, 0);
  activity->StartAll();
  EXPECT_FALSE(activity->IsBlocking());
  // The single entry is the one from the first part; the second activity has added none.
  EXPECT_EQ(groups.asked.size(), 1u);
  activity->StopAll();
  activity->Destroy();
}

TEST(GameFlowActivitiesTest, WithoutAMoviePlayerAMovieClosesAtOnceAndNeverHoldsTheState) {
  GameFlowActivityTypes types;
  Owner owner(nullptr);
  ActivityFactory* factory = FindActivityFactory(PlayMovie::kFactoryKey);
  for (uint32_t nonBlocking : {0u, 1u}) {
    SCOPED_TRACE(nonBlocking);
    // The last word is the switch under test. The result is the same for 0 and 1, because without
    // a player there is no playback to hold the state for.
    const std::vector<uint32_t> block = {PlayMovie::kFactoryKey, 0, 1, 0, 0, nonBlocking};
    Activity* activity = factory->Create(&owner, block.data(), static_cast<uint32_t>(block.size()));
    auto* movie = static_cast<PlayMovie*>(activity);
    ReadinessReporter reporter(true);
    // Opening is carried by the frame pass from creation on, before StartAll. A movie must
    // therefore get frames before it is started, or it never becomes ready.
    EXPECT_FALSE(activity->IsReadyToStart(reporter));  // still opening
    float dt = 1.0f / 60.0f;
    gFrameUpdateHub.Run(&dt);
    EXPECT_EQ(movie->GetPlayerState(), static_cast<uint32_t>(PlayMovie::kClosing));
    EXPECT_TRUE(activity->IsReadyToStart(reporter));
    activity->StartAll();
    EXPECT_FALSE(activity->IsBlocking());
    // Closing is a state of its own: the movie no longer blocks, but it may not be destroyed until
    // another frame has taken it to closed.
    EXPECT_FALSE(activity->IsReadyToDestroy(reporter));
    gFrameUpdateHub.Run(&dt);
    EXPECT_EQ(movie->GetPlayerState(), static_cast<uint32_t>(PlayMovie::kClosed));
    EXPECT_TRUE(activity->IsReadyToDestroy(reporter));
    activity->StopAll();
    activity->Destroy();
  }
  float dt = 1.0f / 60.0f;
  gFrameUpdateHub.Run(&dt);  // the destroyed movies left the pass
}

// A movie player that carries out each request at once, recording it.
class InstantMoviePlayer final : public MoviePlayer {
 public:
  InstantMoviePlayer(std::vector<std::string>* calls, bool acceptPlay) : calls_(calls), acceptPlay_(acceptPlay) {}
  // Destruction is logged as well, so the expected lists can show that the player is wound down
  // before it is deleted. The log belongs to MovieOwner and has to outlive the player.
  ~InstantMoviePlayer() override { calls_->push_back("destroyed"); }
  uint32_t GetState() const override { return state; }
  bool Open() override { return Did("open", kOpened); }
  bool Start() override { return Did("start", kReady); }
  // Does not go through Did, because the outcome depends on the case. An accepted play moves the
  // state on; a refused one leaves it at kReady, and the movie has to wind the player down from
  // there.
  bool Play() override {
    calls_->push_back("play");
    if (acceptPlay_) state = 3;
    return acceptPlay_;
  }
  void Stop() override { Did("stop", kStopping); }
  void FinishStopping() override { Did("finish", kClosed); }
  void GetFrameSize(uint32_t* width, uint32_t* height) const override {
    *width = 64;
    *height = 36;
  }
  const uint8_t* GetFrameData() const override { return frame; }
  uint32_t state = kClosed;
  uint8_t frame[4] = {1, 2, 3, 4};

 private:
  // Logs the call and moves to the next state at once, so no request needs a second frame to take
  // effect. The movie's steps depend on the state it reads back, not on the return value alone.
  bool Did(const char* call, uint32_t next) {
    calls_->push_back(call);
    state = next;
    return true;
  }
  std::vector<std::string>* calls_;
  bool acceptPlay_;
};

class RecordingMovieTexture final : public MovieTexture {
 public:
  // The counter belongs to the owner: up on construction, down on destruction. It lets the test
  // see that the texture is gone after the recorder itself can no longer be asked.
  explicit RecordingMovieTexture(int* alive) : alive_(alive) { ++*alive_; }
  ~RecordingMovieTexture() override { --*alive_; }
  void SetScreenSize(uint32_t width, uint32_t height) override { screens.emplace_back(width, height); }
  void SetFrame(uint32_t width, uint32_t height, const uint8_t* data) override {
    frames.emplace_back(width, height);
    lastData = data;
  }
  std::vector<std::pair<uint32_t, uint32_t>> screens, frames;
  const uint8_t* lastData = nullptr;

 private:
  int* alive_;
};

// Supplies the 1920 x 1080 output that both the movie's screen size and the banner's fit are
// checked against.
class ScreenGraphics final : public graphics_test::NullGraphicsManager {
 public:
  uint32_t GetOutputWidth() const override { return 1920; }
  uint32_t GetOutputHeight() const override { return 1080; }
};

// The movie's services: players and textures it records, the screen, the
// render-phase hub and one input control, "Skip".
class MovieOwner final : public IActivityOwner,
                         public IMoviePlayerService,
                         public IMovieTextures,
                         public IInputManager,
                         public InputControlOwner,
                         public HardwareDetectionService {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // Each result is cast to its own base before it becomes void*. With six bases the interfaces sit
  // at different addresses, and a plain self pointer would be read as the wrong one. The
  // const_cast is needed because lookups are const while the services are not.
  void* LookupInterface(InterfaceId id) const override {
    auto* self = const_cast<MovieOwner*>(this);
    if (id == InterfaceIdFor<HardwareDetectionService>()) return static_cast<HardwareDetectionService*>(self);
    if (id == InterfaceIdFor<IMoviePlayerService>()) return static_cast<IMoviePlayerService*>(self);
    if (id == InterfaceIdFor<IMovieTextures>()) return static_cast<IMovieTextures*>(self);
    if (id == InterfaceIdFor<IInputManager>()) return static_cast<IInputManager*>(self);
    if (id == InterfaceIdFor<IGraphicsManager>()) return static_cast<IGraphicsManager*>(&self->graphics);
    if (id == InterfaceIdFor<GamePhaseHubF>()) return &self->renderHub;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }
  // The request is logged even when no player is made, so the "no player" case can still show that
  // one was asked for. The kept raw pointer is valid until the movie destroys the player it now
  // owns.
  std::unique_ptr<MoviePlayer> CreateMoviePlayer(const char* name, bool sound) override {
    players.emplace_back(name, sound);
    if (!makePlayers) return nullptr;
    auto made = std::make_unique<InstantMoviePlayer>(&calls, acceptPlay);
    player = made.get();
    return made;
  }
  std::unique_ptr<MovieTexture> CreateMovieTexture() override {
    auto made = std::make_unique<RecordingMovieTexture>(&texturesAlive);
    texture = made.get();
    return made;
  }
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  InputControlRef GetControl(const char* name) override {
    asked.push_back(name);
    // The added reference goes with the InputControlRef returned below; skip keeps its own, so the
    // record outlives a movie that lets go of its control.
    InputControlRef::AddRef(skip.Record());
    return InputControlRef(skip.Record());
  }
  GroupIterator GroupsBegin() const override { return GroupIterator(); }
  GroupIterator GroupsEnd() const override { return GroupIterator(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  void LockControls() override {}
  void UnlockControls() override {}
  void ForgetNamedRecord(const oStringA&, InputControl*) override {}
  bool IsMoviePlaybackSupported() const override { return playsMovies; }
  void MoviePlaybackFallback(int32_t value) override { fallbacks.push_back(value); }

  ActivityDataSpan span;
  bool playsMovies = false;
  std::vector<int32_t> fallbacks;
  ScreenGraphics graphics;
  SubscriberHub renderHub;
  InputControlRef skip{InputControlRef::NewRecord(oStringA("Skip"), this)};
  bool makePlayers = true;
  bool acceptPlay = true;
  std::vector<std::pair<std::string, bool>> players;
  std::vector<std::string> calls, asked;
  InstantMoviePlayer* player = nullptr;
  RecordingMovieTexture* texture = nullptr;
  int texturesAlive = 0;
};

// A movie opens its player (open, start), plays once started and the player
// accepts, feeds the texture the screen size and the frames while it plays,
// and closes when the player ends, the skip control is pressed or the state
// is left, winding the player down by its state; a refused play or a player
// that cannot be made closes it at once. Asked whether playback is
// supported, the hardware detection answers: yes keeps the skip control;
// no leaves it untaken and has the closing movie call its fallback with 1.
TEST(GameFlowActivitiesTest, AMoviePlaysThroughItsPlayerUntilItEndsIsSkippedOrIsStopped) {
  GameFlowActivityTypes types;
  // The block names its texts by Ptr32 offsets, so the arena must be running before the texts are
  // placed and until the last activity is destroyed.
  ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
  // Layout of the 64 bytes: "Intro" at 0, "Skip" at 8 and the parameter words from 16. Seven words
  // take 28 bytes and end at 44.
  char* texts = static_cast<char*>(ResourceArena::Get()->Allocate(64, 16));
  std::strcpy(texts, "Intro");
  std::strcpy(texts + 8, "Skip");
  auto* block = reinterpret_cast<uint32_t*>(texts + 16);
  enum End { kEnds, kSkipped, kStopped, kRefused, kNoPlayer };
  struct Case {
    const char* name;
    End end;
    // Non-zero makes the movie ask the hardware detection. With 0 the answer does not count, which
    // is why the "ends" case keeps its skip control although playsMovies is false.
    uint32_t ask;
    bool playsMovies;  // the hardware detection's answer
    // The player's whole log. A player that ends by itself is only destroyed, while one cut short
    // goes through "stop" and "finish" first. The refused play counts as cut short too.
    std::vector<std::string> calls;
    bool skipHeld;
  } cases[] = {
      {"ends", kEnds, 0, false, {"open", "start", "play", "destroyed"}, true},
      {"skipped", kSkipped, 0, false, {"open", "start", "play", "stop", "finish", "destroyed"}, true},
      {"asked, plays movies", kSkipped, 1, true, {"open", "start", "play", "stop", "finish", "destroyed"}, true},
      {"asked, skip not taken", kStopped, 1, false, {"open", "start", "play", "stop", "finish", "destroyed"}, false},
      {"refused", kRefused, 0, false, {"open", "start", "play", "stop", "finish", "destroyed"}, true},
      {"no player", kNoPlayer, 0, false, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieOwner owner;
    owner.playsMovies = c.playsMovies;
    // Covers the whole allocation, so the texts and the words that point at them lie in the data
    // the owner names.
    owner.span = ActivityDataSpan{reinterpret_cast<const uint8_t*>(texts), 64};
    owner.acceptPlay = c.end != kRefused;
    owner.makePlayers = c.end != kNoPlayer;
    // Word 1 is the offset of "Intro", word 2 the case's ask and word 3 the offset of "Skip".
    const uint32_t words[] = {PlayMovie::kFactoryKey,
                              Ptr32<const char>(texts).Offset(),
                              c.ask,
                              Ptr32<const char>(texts + 8).Offset(),
                              0,
                              0,
                              1};
    // Every case rewrites the same arena words. The activity of the case before has been destroyed
    // by then, so nothing is still reading them.
    std::memcpy(block, words, sizeof words);
    Activity* activity = FindActivityFactory(PlayMovie::kFactoryKey)->Create(&owner, block, 7);
    auto* movie = static_cast<PlayMovie*>(activity);
    ReadinessReporter reporter(true);
    float dt = 1.0f / 60.0f;
    const void* context = nullptr;
    // Opening takes frames; the loop stops as soon as the movie is ready, and ten frames bound it.
    // The refused movie and the one without a player must become ready too, or the flow would be
    // stuck before their state.
    for (int frame = 0; frame < 10 && !activity->IsReadyToStart(reporter); ++frame) gFrameUpdateHub.Run(&dt);
    ASSERT_TRUE(activity->IsReadyToStart(reporter));
    EXPECT_EQ(owner.players, (std::vector<std::pair<std::string, bool>>{{"Intro", true}}));
    activity->StartAll();
    EXPECT_EQ(movie->HoldsSkipControl(), c.skipHeld);
    gFrameUpdateHub.Run(&dt);
    // These three reach playback. A refused play and a missing player close instead, so they have
    // no playing state or texture to look at.
    if (c.end == kEnds || c.end == kSkipped || c.end == kStopped) {
      ASSERT_EQ(movie->GetPlayerState(), static_cast<uint32_t>(PlayMovie::kPlaying));
      EXPECT_TRUE(activity->IsBlocking());
      // The render phase is what feeds the texture. One run must give one screen size, 1920 x
      // 1080, and one frame of the player's 64 x 36.
      owner.renderHub.Run(&context);
      ASSERT_NE(owner.texture, nullptr);
      EXPECT_EQ(owner.texture->screens, (std::vector<std::pair<uint32_t, uint32_t>>{{1920, 1080}}));
      EXPECT_EQ(owner.texture->frames, (std::vector<std::pair<uint32_t, uint32_t>>{{64, 36}}));
      // Compares addresses: the player's frame buffer reaches the texture without a copy in
      // between.
      EXPECT_EQ(owner.texture->lastData, owner.player->frame);
      // The ending is staged from outside by changing the player's state or the control's presses.
      // The movie finds out in the frames of the closing loop below.
      if (c.end == kEnds) owner.player->state = MoviePlayer::kEnded;
      if (c.end == kSkipped) owner.skip->presses = 1;
      if (c.end == kStopped) {
        owner.skip->presses = 1;  // not held: no effect
        gFrameUpdateHub.Run(&dt);
        EXPECT_EQ(movie->GetPlayerState(), static_cast<uint32_t>(PlayMovie::kPlaying));
        EXPECT_TRUE(owner.fallbacks.empty());  // only a closing movie falls back
        activity->StopAll();
      }
    }
    // Update and render run in turn, as in a real frame, until the movie may be destroyed. The
    // bound again makes a movie that never closes fail rather than hang.
    for (int frame = 0; frame < 10 && !activity->IsReadyToDestroy(reporter); ++frame) {
      gFrameUpdateHub.Run(&dt);
      owner.renderHub.Run(&context);
    }
    EXPECT_TRUE(activity->IsReadyToDestroy(reporter));
    EXPECT_FALSE(activity->IsBlocking());
    EXPECT_EQ(owner.calls, c.calls);
    // Checked before Destroy: the closed movie has already given up its texture, not merely taken
    // it along when deleted.
    EXPECT_EQ(owner.texturesAlive, 0);
    // Playback unsupported: every fallback while closing is with 1.
    const bool unsupported = c.ask != 0 && !c.playsMovies;
    EXPECT_EQ(!owner.fallbacks.empty(), unsupported);
    for (int32_t value : owner.fallbacks) EXPECT_EQ(value, 1);
    // The stopped case has already called StopAll in the middle of playback; the others are
    // stopped here, after they closed by themselves.
    if (c.end != kStopped) activity->StopAll();
    EXPECT_FALSE(movie->HoldsSkipControl());
    activity->Destroy();
    // The hub is a member of the owner, which ends with this case, so its lists are given back
    // first.
    owner.renderHub.ReleaseLists();
  }
  ResourceArena::Get()->Free(texts);
  ResourceArena::Stop();
}

TEST(GameFlowActivitiesTest, WaitForRootBlocksUntilTheRootIsLiveAndWithoutTheApplicationNot) {
  GameFlowActivityTypes types;
  ActivityFactory* factory = FindActivityFactory(WaitForRootGameObjectToGoLive::kFactoryKey);
  oNetObjectContext context;
  RootProvider provider;
  // A bare record with no object behind it. It is set, so there is something to wait for, and
  // nothing in this test ever takes it live, so the wait holds until it is stopped.
  provider.root = context.FindOrCreateRecord(0x0000000200000001ull, false);
  ASSERT_TRUE(provider.root.IsSet());
  Owner owner(&provider);
  Activity* waiting = factory->Create(&owner, nullptr, 0);
  waiting->StartAll();
  EXPECT_TRUE(waiting->IsBlocking());
  // One handle is the provider's, the other the activity's. The activity thus keeps the record
  // referenced while it waits, and its stop must bring the count back to one, before Destroy.
  EXPECT_EQ(provider.root.GetHandleCount(), 2u);
  waiting->StopAll();
  EXPECT_FALSE(waiting->IsBlocking());
  EXPECT_EQ(provider.root.GetHandleCount(), 1u);  // released at Stop
  waiting->Destroy();

  // No application interface: no wait, said once.
  std::vector<std::string> lines;
  // The observer is a lambda without captures, so the list reaches it through the user pointer.
  SetObjectLogObserver([](uint32_t, const oStringA& line,
                          void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line.Text()); },
                       &lines);
  Owner alone(nullptr);
  for (int i = 0; i < 2; ++i) {
    Activity* unaware = factory->Create(&alone, nullptr, 0);
    unaware->StartAll();
    EXPECT_FALSE(unaware->IsBlocking());
    unaware->StopAll();
    unaware->Destroy();
  }
  // Removed before lines goes out of scope, since the observer would otherwise keep writing to a
  // dead vector.
  SetObjectLogObserver(nullptr, nullptr);
  // An upper bound rather than an exact count: if the line was already said earlier in the
  // process, neither of these two activities says it again.
  EXPECT_LE(lines.size(), 1u);  // the line is said once per process
}

// An owner answering a flow and a location manager, each optional.
class FlowOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IMainGameFlow>()) return flow;
    if (id == InterfaceIdFor<ILocationManager>()) return locations;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  // Both services default to null, so a test names the ones it offers and the rest count as
  // missing.
  IMainGameFlow* flow = nullptr;
  ILocationManager* locations = nullptr;
};

class CountingFlow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  void ClearApplicationFlag() override { ++cleared; }
  int cleared = 0;
};

// Counts the slots cleared; nothing else.
class CountingLocations final : public ILocationManager {
 public:
  void PrepareLocation(uint32_t, const char*, bool, ILocationPreparedListener* const*, uint32_t, uint32_t) override {}
  // Keeps the slot numbers in call order, so the expected {0, 1, 2} checks the order of closing as
  // well as the set.
  void ClearLocation(uint32_t slot) override { cleared.push_back(slot); }
  void StartLocation(uint32_t) override {}
  bool IsLocationReady(uint32_t, const char*, oStringA*) override { return true; }
  void GotoLocation(uint32_t, bool, GameObjectHandle*) override {}
  void CancelTransition() override {}
  void AddDelay(LocationDelay*, uint32_t, const char*) override {}
  void GetLocation(GameObjectHandle*, uint32_t) const override {}
  void GetNearestLocation(GameObjectHandle*, const BodyFrameLocation&, LocationRelativePosition*) override {}
  void CreateObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void QueueObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void CreateQueuedObjects() override {}
  void SetSlotEventFlag(uint32_t, bool) override {}
  bool GetSlotEventFlag(uint32_t) const override { return false; }
  std::vector<uint32_t> cleared;
};

TEST(GameFlowActivitiesTest, PrepareForExitClosesTheLocationsUnlessTheExitKindIsTwo) {
  GameFlowActivityTypes types;
  struct Row {
    // Kinds 0 and 1 close all three slots. Kind 2 closes none, yet the activity must still finish
    // in the same single frame.
    uint32_t kind;
    std::vector<uint32_t> cleared;
  } rows[] = {{0, {0, 1, 2}}, {1, {0, 1, 2}}, {2, {}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    CountingLocations locations;
    FlowOwner owner;
    // The flow stays null, so leaving must get through its steps without one.
    owner.locations = &locations;
    const std::vector<uint32_t> block = {PrepareForExit::kFactoryKey, row.kind};
    Activity* activity = FindActivityFactory(PrepareForExit::kFactoryKey)->Create(&owner, block.data(), 2);
    activity->StartAll();
    EXPECT_TRUE(activity->IsBlocking());
    float dt = 1.0f / 60.0f;
    gFrameUpdateHub.Run(&dt);  // every step falls through to the next in one frame
    EXPECT_FALSE(activity->IsBlocking());
    EXPECT_EQ(locations.cleared, row.cleared);
    activity->StopAll();
    activity->Destroy();
  }
}

// The input manager's control groups, as requests of a real group table.
class GroupInput final : public IInputManager {
 public:
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char* name, uint32_t priority) override {
    // A group comes into being with its first request, under the requested name. That is how the
    // test can find out which name the activity chose. The flag says whether the request wants the
    // group to run.
    return groups.FindOrInsert(name)->Request(priority, true);
  }
  ControlGroupRequestRef RequestGroupDisabled(const char* name, uint32_t priority) override {
    return groups.FindOrInsert(name)->Request(priority, false);
  }
  InputControlRef GetControl(const char*) override { return InputControlRef(); }
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  ControlGroupTable groups;
};

class SchemeFlow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  // An empty text means the flow names no scheme, and the activity then uses the name from its own
  // parameters.
  oStringA GetTextA() const override { return oStringA(scheme); }
  const char* scheme = "";
};

class SchemeOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IMainGameFlow>()) return flow;
    if (id == InterfaceIdFor<IInputManager>()) return input;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }
  ActivityDataSpan span;
  IMainGameFlow* flow = nullptr;
  IInputManager* input = nullptr;
};

TEST(GameFlowActivitiesTest, TheFlightSchemeIsHeldWhileTheStateLastsUnderTheFlowsNameFirst) {
  GameFlowActivityTypes types;
  // The parameter text and the block live in one arena block, the data the
  // owner names.
  ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
  // "Landing" with its terminator takes 8 of the first 16 bytes. The four parameter words fill
  // bytes 16 to 31, exactly the rest of the 32.
  char* text = static_cast<char*>(ResourceArena::Get()->Allocate(32, 16));
  std::strcpy(text, "Landing");
  auto* block = reinterpret_cast<uint32_t*>(text + 16);
  struct Case {
    const char* flowScheme;
    uint32_t off;
    const char* group;
    // Off does not mean that no request is made. The third case still expects one request on
    // "Landing", but one that asks the group not to run.
    bool runs;
  } cases[] = {{"", 0, "Landing", true}, {"Combat", 0, "Combat", true}, {"", 1, "Landing", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    GroupInput input;
    SchemeFlow flow;
    flow.scheme = c.flowScheme;
    SchemeOwner owner;
    owner.flow = &flow;
    owner.input = &input;
    owner.span = ActivityDataSpan{reinterpret_cast<const uint8_t*>(text), 32};
    const uint32_t words[] = {ControlFlightInputScheme::kFactoryKey, Ptr32<const char>(text).Offset(), c.off, 7};
    // Written anew for each case, once the previous activity is gone. The name stays "Landing", so
    // "Combat" can come from the flow alone.
    std::memcpy(block, words, sizeof words);
    Activity* activity = FindActivityFactory(ControlFlightInputScheme::kFactoryKey)->Create(&owner, block, 4);
    activity->StartAll();
    ControlGroupEntry* group = input.groups.Find(c.group);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->RequestCount(), 1u);
    EXPECT_EQ(group->WantsToRun(), c.runs);
    const auto* scheme = static_cast<ControlFlightInputScheme*>(activity);
    ASSERT_NE(scheme->Scheme().Get(), nullptr);
    EXPECT_EQ(scheme->Scheme().Get()->AsksToRun(), c.runs);
    activity->StopAll();
    // The request ends with the state, at StopAll. Were it kept until Destroy, the scheme would go
    // on acting on a state that has already been left.
    EXPECT_EQ(group->RequestCount(), 0u);
    activity->Destroy();
  }
  ResourceArena::Get()->Free(text);
  ResourceArena::Stop();
}

TEST(GameFlowActivitiesTest, QuitApplicationClearsTheApplicationFlagAndBlocksForever) {
  GameFlowActivityTypes types;
  CountingFlow flow;
  FlowOwner owner;
  owner.flow = &flow;
  Activity* quit = FindActivityFactory(QuitApplication::kFactoryKey)->Create(&owner, nullptr, 0);
  quit->StartAll();
  // Cleared within StartAll, before any frame; the three frames that follow must not end the
  // blocking.
  EXPECT_EQ(flow.cleared, 1);
  float dt = 1.0f;
  for (int i = 0; i < 3; ++i) gFrameUpdateHub.Run(&dt);
  EXPECT_TRUE(quit->IsBlocking());
  quit->StopAll();
  quit->Destroy();
}

// A destination that is going live, and slots whose readiness the test
// sets, with the reason they give; delays are held in one real table.
class HeldLocations final : public ILocationManager {
 public:
  void PrepareLocation(uint32_t, const char*, bool, ILocationPreparedListener* const*, uint32_t, uint32_t) override {}
  void ClearLocation(uint32_t) override {}
  void StartLocation(uint32_t) override {}
  bool IsLocationReady(uint32_t slot, const char*, oStringA* report) override {
    asked.push_back(slot);
    // Sticky: once the slot has been asked about while any delay was held, this stays true, so a
    // single early question in over a hundred frames is not lost.
    heldWhenAsked = heldWhenAsked || delays->names.Count() != 0;
    // The reason is given only when the slot is not ready and the caller wants it; a caller may
    // pass null.
    if (!ready && report != nullptr) *report = oStringA("LocationDelays 1xStreamWait");
    return ready;
  }
  void GotoLocation(uint32_t, bool, GameObjectHandle*) override {}
  void CancelTransition() override {}
  // The token carries the name into the shared table, and Held reads that table. The activity is
  // expected to let the name go before it asks about the slot, and to have none left at the end.
  void AddDelay(LocationDelay* token, uint32_t slot, const char* name) override {
    delaySlot = slot;
    *token = std::make_shared<LocationDelayToken>(delays, oStringA(name));
  }
  // Answers for slot 2 alone; for the other slots the caller's handle stays as it was.
  void GetLocation(GameObjectHandle* out, uint32_t slot) const override {
    if (slot == 2) *out = destination;
  }
  bool Held(const char* name) const { return delays->names.Find(oStringA(name)) != nullptr; }
  void GetNearestLocation(GameObjectHandle*, const BodyFrameLocation&, LocationRelativePosition*) override {}
  void CreateObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void QueueObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void CreateQueuedObjects() override {}
  void SetSlotEventFlag(uint32_t, bool) override {}
  bool GetSlotEventFlag(uint32_t) const override { return false; }
  GameObjectHandle destination;
  bool ready = false;
  std::vector<uint32_t> asked;
  // Shared with the tokens, so a token that outlives this object still has its table.
  std::shared_ptr<LocationDelayTable> delays = std::make_shared<LocationDelayTable>();
  // Starts at a number that is no expected slot, so finding 2 later proves that AddDelay was
  // called.
  uint32_t delaySlot = 99;
  bool heldWhenAsked = false;
};

class CodedTelemetry final : public oWeb::ITelemetry {
 public:
  // Coded events are kept with their text; the named form below is dropped, so the list holds what
  // EnterLocation posts by code.
  void PostEventCode(uint32_t code, const oStringA& data) override { events.emplace_back(code, data.Text()); }
  void PostEvent(const oStringA&, const oStringA&) override {}
  std::vector<std::pair<uint32_t, std::string>> events;
};

// Offline, every step the final one waits for completes in the first
// frames; the final step then waits for the destination's slot, posting
// the slot's reasons at every 30 s of its timer (not at 0), and finishes
// once the slot is ready.
TEST(GameFlowActivitiesTest, TheFinalStepPostsTheDestinationsDelaysEveryThirtySecondsUntilItIsReady) {
  GameFlowActivityTypes types;
  oNetObjectContext context;
  HeldLocations locations;
  locations.destination = context.FindOrCreateRecord(0x0000000200000007ull, false);
  ASSERT_TRUE(locations.destination.IsSet());
  // The record is walked through its states by hand, with no object behind it, until it counts as
  // going live. That satisfies the wait for the destination without building a game world.
  locations.destination.Record()->SetConstructingWithoutObject();
  locations.destination.Record()->SetAwaitingReadyToGoLive();
  ASSERT_TRUE(locations.destination.IsGoingLiveOrLater());
  CountingFlow flow;
  CodedTelemetry telemetry;
  // Answers three services and null for the rest, a login included. The fields have no initial
  // values, so all three must be set before the activity is created.
  struct EnteringOwner final : IActivityOwner {
    GameObject* GetGameObject() const override { return nullptr; }
    void* LookupInterface(InterfaceId id) const override {
      if (id == InterfaceIdFor<IMainGameFlow>()) return flow;
      if (id == InterfaceIdFor<ILocationManager>()) return locations;
      if (id == InterfaceIdFor<oWeb::ITelemetry>()) return telemetry;
      return nullptr;
    }
    using IActivityOwner::LookupInterface;
    IMainGameFlow* flow;
    ILocationManager* locations;
    oWeb::ITelemetry* telemetry;
  } owner;
  owner.flow = &flow;
  owner.locations = &locations;
  owner.telemetry = &telemetry;
  const std::vector<uint32_t> block = {EnterLocation::kFactoryKey, 0, 0};
  Activity* activity = FindActivityFactory(EnterLocation::kFactoryKey)->Create(&owner, block.data(), 3);
  activity->StartAll();
  const auto* enter = static_cast<const EnterLocation*>(activity);
  // The destination may not start while entering is under way.
  EXPECT_EQ(locations.delaySlot, 2u);
  EXPECT_TRUE(locations.Held("EnterLocationProcessing"));
  float dt = 0.5f;
  // 125 frames of 0.5 s make 62.5 s. That passes the marks at 30 s and 60 s with 2.5 s to spare
  // for the frames the earlier steps use, and stays well short of a third mark at 90 s.
  for (int frame = 0; frame < 125 && activity->IsBlocking(); ++frame) gFrameUpdateHub.Run(&dt);
  ASSERT_TRUE(activity->IsBlocking());
  ASSERT_EQ(enter->Step(14).status, 1u);
  // The steps named here are done (2), while step 14 is still running (1) and is what keeps the
  // state held.
  for (uint32_t step : {2u, 8u, 10u, 11u, 12u}) EXPECT_EQ(enter->Step(step).status, 2u) << step;
  ASSERT_FALSE(locations.asked.empty());
  EXPECT_EQ(locations.asked.back(), 2u);
  EXPECT_FALSE(locations.heldWhenAsked);  // let go before the slot is asked
  std::vector<std::pair<uint32_t, std::string>> delays;
  // Other coded events are posted on the way, so the delay reports are picked out by their code
  // before they are counted.
  for (const auto& event : telemetry.events) {
    if (event.first == EnterLocation::kDelaysEvent) delays.push_back(event);
  }
  // The reason travels as hex text, so the expected value is built with the same encoder rather
  // than written out.
  const std::string reason = HexEncodeString(oStringA("LocationDelays 1xStreamWait")).Text();
  // Exactly two: a report at time 0 or one for every frame would raise the count.
  ASSERT_EQ(delays.size(), 2u);
  EXPECT_EQ(delays[0].second, "time=30.00&delays=" + reason);
  EXPECT_EQ(delays[1].second, "time=60.00&delays=" + reason);

  locations.ready = true;
  gFrameUpdateHub.Run(&dt);
  EXPECT_FALSE(activity->IsBlocking());
  EXPECT_EQ(enter->Step(14).status, 1u);  // ended by its run's 2
  // The summary has to come last, after the slot was found ready in this one extra frame.
  EXPECT_EQ(telemetry.events.back().first, EnterLocation::kSummaryEvent);
  EXPECT_FALSE(locations.Held("EnterLocationProcessing"));
  activity->StopAll();
  activity->Destroy();
}

TEST(GameFlowActivitiesTest, AMissingServiceIsSaidOnceByEachActivityAndNeitherBlocksNorMovesTheMachine) {
  GameFlowActivityTypes types;
  std::vector<std::string> lines;
  SetObjectLogObserver([](uint32_t, const oStringA& line,
                          void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line.Text()); },
                       &lines);
  FlowOwner owner;  // no flow, no machine, no galaxy, no game-time hub
  // A real wait of 2 s, so "not blocking" below comes from the missing hub and not from a time of
  // zero.
  const std::vector<uint32_t> wait = Block(WaitSomeGameTime::kFactoryKey, 2.0f);
  struct Row {
    uint32_t key;
    const uint32_t* block;
    uint32_t words;
    const char* said;
  } rows[] = {{CheckForDisconnect::kFactoryKey, nullptr, 0, "CheckForDisconnect: no IMainGameFlow"},
              {LoadSystemWithKey::kFactoryKey, nullptr, 0, "LoadSystemWithKey: no IKilnstar"},
              {WaitSomeGameTime::kFactoryKey, wait.data(), 2, "WaitSomeGameTime: no GameTimeHub"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.said);
    // Each activity asks again at every readiness check, start and frame,
    // and says it once; the next one says it again.
    for (size_t i = 1; i <= 2; ++i) {
      Activity* activity = FindActivityFactory(row.key)->Create(&owner, row.block, row.words);
      ReadinessReporter reporter(true);
      // A missing service must not keep the state from starting. Asking twice also checks that the
      // second question adds no second line.
      EXPECT_TRUE(activity->IsReadyToStart(reporter));
      EXPECT_TRUE(activity->IsReadyToStart(reporter));
      activity->StartAll();
      float dt = 1.0f;
      for (int frame = 0; frame < 3; ++frame) gFrameUpdateHub.Run(&dt);
      EXPECT_FALSE(activity->IsBlocking());
      activity->StopAll();
      activity->Destroy();
      size_t said = 0;
      // The log runs on over both activities of a row, so the matching lines number 1 after the
      // first and 2 after the second. More would mean one activity repeated itself, fewer that the
      // message was kept per process.
      for (const std::string& line : lines) said += line == row.said ? 1 : 0;
      EXPECT_EQ(said, i);
    }
  }
  SetObjectLogObserver(nullptr, nullptr);
}

// The web login as the online flag reads it.
class SwitchLogin final : public oWeb::IWebApiLogin {
 public:
  // The one switch drives both answers, so the test does not tell active from logged in.
  bool IsActive() const override { return active; }
  bool IsLoggedIn() const override { return active; }
  bool IsRefused() const override { return false; }
  oStringA GetMachineId() const override { return oStringA(); }
  oStringA GetMachineToken() const override { return oStringA(); }
  oStringA GetAuthToken() const override { return oStringA(); }
  oWeb::WebApiConnection* GetConnection() override { return nullptr; }
  void AddCompletedChange(uint32_t) override {}
  void ForcedLogout() override {}
  bool active = false;
};

class SessionFlow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  void SetOnline(bool value) override { online = value; }
  bool IsOnline() const override { return online; }
  // Stays false until the test raises it, which holds the online wait for as long as the test
  // needs.
  bool CanStartSession() const override { return canStart; }
  bool online = true;  // the flag as an earlier run left it
  bool canStart = false;
};

class SessionOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IMainGameFlow>()) return flow;
    if (id == InterfaceIdFor<oWeb::IWebApiLogin>()) return login;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  IMainGameFlow* flow = nullptr;
  oWeb::IWebApiLogin* login = nullptr;
};

// The two steps between the login and the game mode: the online flag
// follows the login (set or cleared), and online the wait holds its state
// until the flow can start a session, then lets it go; offline it never
// holds.
TEST(GameFlowActivitiesTest, TheOnlineFlagFollowsTheLoginAndOnlineTheWaitHoldsUntilASessionCanStart) {
  GameFlowActivityTypes types;
  struct Row {
    const char* name;
    bool withLogin, active;
    bool online;
  } rows[] = {{"no login", false, false, false}, {"inactive", true, false, false}, {"active", true, true, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SwitchLogin login;
    login.active = row.active;
    SessionFlow flow;
    SessionOwner owner;
    owner.flow = &flow;
    // A null login is a case of its own: the flag must then be cleared, although the flow starts
    // out with it set.
    owner.login = row.withLogin ? &login : nullptr;
    // The keys are computed from the names, and the whole parameter block is that one word.
    const uint32_t setKey = ClassKeyOf("SetOnlineFromLogin");
    const uint32_t waitKey = ClassKeyOf("WaitForSessionStart");
    Activity* set = FindActivityFactory(setKey)->Create(&owner, &setKey, 1);
    Activity* wait = FindActivityFactory(waitKey)->Create(&owner, &waitKey, 1);
    // The order matters: the wait reads the online flag that the first activity has just set.
    // Started the other way round, it would see the true left from before and could hold an
    // offline game.
    set->StartAll();
    wait->StartAll();
    EXPECT_EQ(flow.online, row.online);
    EXPECT_FALSE(set->IsBlocking());
    EXPECT_EQ(wait->IsBlocking(), row.online);
    flow.canStart = true;
    // No frame runs in between, so the wait has to ask the flow at every IsBlocking call rather
    // than remember an answer from its start.
    EXPECT_FALSE(wait->IsBlocking());
    for (Activity* activity : {set, wait}) {
      activity->StopAll();
      activity->Destroy();
    }
  }
}

// A graphics manager that has only its render feature set.
class FeatureGraphics final : public graphics_test::NullGraphicsManager {
 public:
  RenderFeatureSet* GetRenderFeatureSet() const override { return features.get(); }
  std::unique_ptr<RenderFeatureSet> features = std::make_unique<RenderFeatureSet>(nullptr);
};

class GraphicsOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    // Cast to the interface before it turns into void*, so the receiver gets the address of the
    // IGraphicsManager part.
    return id == InterfaceIdFor<IGraphicsManager>() ? static_cast<IGraphicsManager*>(graphics) : nullptr;
  }
  using IActivityOwner::LookupInterface;
  FeatureGraphics* graphics = nullptr;
};

// The two 16-bit switches of the first parameter drive bits 0x80 and 0x10
// of the feature word, any non-zero value of a half setting its bit; no
// other bit changes.
TEST(GameFlowActivitiesTest, RenderFeatureEnableSetsAndClearsItsTwoBitsOnly) {
  GameFlowActivityTypes types;
  struct Row {
    // The low half drives 0x80 and the high half 0x10. 0x01000100 has both halves non-zero without
    // either being 1, so 0x40 becomes 0xD0; with both halves zero, 0xFFFFFFFF loses just those
    // bits and becomes 0xFFFFFF6F.
    uint32_t switches;
    uint32_t before, after;
  } rows[] = {{0x00000000u, 0xFFFFFFFFu, 0xFFFFFF6Fu},
              {0x00000001u, 0x00000000u, 0x00000080u},
              {0x00010000u, 0x00001001u, 0x00001011u},
              {0x01000100u, 0x00000040u, 0x000000D0u},
              {0x00000000u, 0x00000090u, 0x00000000u}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.switches);
    FeatureGraphics graphics;
    graphics.features->flags = row.before;
    GraphicsOwner owner;
    owner.graphics = &graphics;
    const uint32_t block[2] = {RenderFeatureEnable::kFactoryKey, row.switches};
    Activity* activity = FindActivityFactory(RenderFeatureEnable::kFactoryKey)->Create(&owner, block, 2);
    activity->StartAll();
    // The word has changed as soon as StartAll returns; no frame is needed.
    EXPECT_EQ(graphics.features->Flags(), row.after);
    EXPECT_FALSE(activity->IsBlocking());
    activity->StopAll();
    activity->Destroy();
  }
}

// A searchable scope of named entries (name:tag) for the banner's item data.
class BannerScope final : public ResourceObject {
 public:
  // The name must have the form name:tag, since Find takes the tag from behind the last colon.
  void Add(const std::string& qualifiedName, uintptr_t dataWord) {
    rows_.push_back({qualifiedName, ResourceEntry{}});
    rows_.back().entry.dataWord = dataWord;
  }
  // Both hashes have to match: the name hash over the whole "Banner_square:tex", the tag hash over
  // "tex" alone. The result points into the row, and a null means the scope has no such entry.
  ResourceEntry* Find(const char*, uint32_t tagHash, uint32_t nameHash) override {
    for (Row& row : rows_) {
      const size_t colon = row.name.rfind(':');
      if (ResourceRef::HashName(row.name.c_str()) == nameHash &&
          ResourceSystem::HashTag(row.name.c_str() + colon + 1) == tagHash) {
        return &row.entry;
      }
    }
    return nullptr;
  }

 private:
  // Private, so the scope is ended through Release and not by delete; the entries' contents are
  // released with it.
  ~BannerScope() override {
    for (Row& row : rows_) ReleaseResourceEntry(row.entry);
  }
  struct Row {
    std::string name;
    ResourceEntry entry;
  };
  // A list, because Find hands out pointers to the entries and a vector would move them when
  // another row is added.
  std::list<Row> rows_;
};

// One overlay draw as the renderer got it.
struct OverlayDraw {
  bool placed;  // the second form
  float lower[2], upper[2], textureLower[2], textureUpper[2];
  o3dTexture* texture;
  bool identity, zeroVector, firstFlag, secondFlag;
};

// The banner's services: the item "Banner" with its data unit in a scope,
// the 1920 x 1080 screen, the render-phase hub and an overlay that records
// its draws.
class BannerOwner final : public IActivityOwner, public IItemDatabase, public ItemDataUnit, public Overlay2D {
 public:
  // The one item uses the owner itself as its data unit, so the item, its load state and its scope
  // are all steered through fields of this object.
  BannerOwner() {
    entry.name = oStringA("Banner");
    entry.key = ItemKeyOfName("Banner");
    entry.dataUnit = this;
  }
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    auto* self = const_cast<BannerOwner*>(this);
    if (id == InterfaceIdFor<IItemDatabase>()) return static_cast<IItemDatabase*>(self);
    if (id == InterfaceIdFor<Overlay2D>()) return static_cast<Overlay2D*>(self);
    if (id == InterfaceIdFor<IGraphicsManager>()) return static_cast<IGraphicsManager*>(&self->graphics);
    if (id == InterfaceIdFor<GamePhaseHubF>()) return &self->renderHub;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }
  // IItemDatabase
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  // Null and every name but "Banner" give an empty handle. The lookup by oStringA comes through
  // here as well, so both follow one rule.
  ItemHandle FindItem(const char* name) const override {
    return name != nullptr && std::strcmp(name, "Banner") == 0 ? ItemHandle::FromEntry(&entry) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {&entry}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  // ItemDataUnit
  void AddRef() override {}
  // Nothing is counted: the unit is a member of the fixture and lives as long as the fixture does,
  // whatever references the handles take.
  void Release() override {}
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  ResourceObject* DataScope() const override { return scope; }
  // Overlay2D
  void Draw(const float lower[2], const float upper[2], const float textureLower[2], const float textureUpper[2],
            o3dTexture* texture, const oMatrix44& transform, const oVector4& vector, bool firstFlag,
            bool secondFlag) override {
    Record(false, lower, upper, textureLower, textureUpper, texture, transform, vector, firstFlag, secondFlag);
  }
  void DrawPlaced(const float lower[2], const float upper[2], const float textureLower[2], const float textureUpper[2],
                  o3dTexture* texture, const oMatrix44& transform, const oVector4& vector) override {
    // The second form has no flags, so false is recorded for both and one set of checks can serve
    // both forms.
    Record(true, lower, upper, textureLower, textureUpper, texture, transform, vector, false, false);
  }

  // Mutable because the const lookups hand out handles and pointers to a non-const entry.
  mutable ItemEntry entry;
  bool loaded = true;
  oStringA path;
  ResourceObject* scope = nullptr;
  ActivityDataSpan span;
  ScreenGraphics graphics;
  SubscriberHub renderHub;
  std::vector<OverlayDraw> draws;

 private:
  // Copies the corner values out, since the arrays belong to the caller and may be gone when the
  // test looks at the draw.
  void Record(bool placed, const float lower[2], const float upper[2], const float textureLower[2],
              const float textureUpper[2], o3dTexture* texture, const oMatrix44& transform, const oVector4& vector,
              bool firstFlag, bool secondFlag) {
    OverlayDraw d{placed,
                  {lower[0], lower[1]},
                  {upper[0], upper[1]},
                  {textureLower[0], textureLower[1]},
                  {textureUpper[0], textureUpper[1]},
                  texture,
                  false,
                  false,
                  firstFlag,
                  secondFlag};
    const oMatrix44 identity = oMatrix44::Identity();
    // The matrix is compared byte for byte, which is stricter than comparing values: a -0.0 in it
    // would count as different. The vector below is compared by value, where -0.0 equals 0.
    d.identity = std::memcmp(&transform, &identity, sizeof identity) == 0;
    float v[4];
    std::memcpy(v, &vector, sizeof v);
    d.zeroVector = v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f && v[3] == 0.0f;
    draws.push_back(d);
  }
};

// A texture header in the resource arena with the given level sets (the
// first the largest) and an installed device texture.
uintptr_t BannerTexture(const std::vector<TextureLevelSet>& sets, o3dTexture* texture) {
  ResourceArena* arena = ResourceArena::Get();
  // Levels and header both lie in the arena, and the header refers to the device texture through a
  // cell made there, not by a direct pointer.
  auto* levels = static_cast<TextureLevelSet*>(arena->Allocate(sizeof(TextureLevelSet) * sets.size()));
  std::memcpy(static_cast<void*>(levels), sets.data(), sizeof(TextureLevelSet) * sets.size());
  auto* header = static_cast<TextureResourceHeader*>(arena->Allocate(sizeof(TextureResourceHeader)));
  // Zeroed first, so the fields not set below hold zero rather than whatever the arena had there.
  std::memset(static_cast<void*>(header), 0, sizeof(TextureResourceHeader));
  header->texture = arena->NewCell(texture);
  header->levelSets = levels;
  header->format = o3dFormat_B8G8R8A8un_In8;
  header->kind = 1;
  // The count is stored in eight bits, so at most 255 sets can be given.
  header->levelSetCount = static_cast<uint8_t>(sets.size());
  return reinterpret_cast<uintptr_t>(header);
}

class ShowBannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Brings up the arena too, which the next lines and BannerTexture allocate from.
    ASSERT_TRUE(ResourceSystem::Init(64));
    scope = new BannerScope();
    owner.scope = scope;
    texts = static_cast<char*>(ResourceArena::Get()->Allocate(64, 16));
    std::strcpy(texts, "Banner");
    // The item's name sits at 0, the texture's name from 8 and the six words from 32 to 55. The
    // texture name may thus have 23 characters before its terminator runs into the words;
    // "Banner_square:tex" has 17.
    block = reinterpret_cast<uint32_t*>(texts + 32);
  }
  // Lists and scope are released while the resource system is still up. The owner is a member and
  // is destroyed only after this, too late to give back anything that needs the system.
  void TearDown() override {
    owner.renderHub.ReleaseLists();
    scope->Release();
    ResourceSystem::Shutdown();
  }
  // A banner of the item "Banner" with the texture named textureName.
  ShowBanner* Make(const char* textureName, uint32_t layout, uint32_t fitMode) {
    // Texts and words are shared by all banners of a test, so the previous banner must be
    // destroyed before another is made.
    std::strcpy(texts + 8, textureName);
    owner.span = ActivityDataSpan{reinterpret_cast<const uint8_t*>(texts), 64};
    const uint32_t words[] = {ShowBanner::kFactoryKey,
                              Ptr32<const char>(texts).Offset(),
                              Ptr32<const char>(texts + 8).Offset(),
                              layout,
                              0,
                              fitMode};
    std::memcpy(block, words, sizeof words);
    return static_cast<ShowBanner*>(FindActivityFactory(ShowBanner::kFactoryKey)->Create(&owner, block, 6));
  }
  // Update before render, so a banner that joins or leaves the draw list in the update is already
  // drawn, or already absent, in the same frame.
  void Frame() {
    float dt = 1.0f / 60.0f;
    gFrameUpdateHub.Run(&dt);
    const void* context = nullptr;
    owner.renderHub.Run(&context);
  }

  GameFlowActivityTypes types;
  BannerOwner owner;
  BannerScope* scope = nullptr;
  char* texts = nullptr;
  uint32_t* block = nullptr;
  int deviceTexture = 0;  // its address stands for the device texture
};

// Started, the banner joins the draw list on its next frame and is drawn
// each frame, fitted to the 1920 x 1080 screen by the shape of the
// texture's last level set, in the form its layout names, with the whole
// texture, the identity transform and a zero vector; stopped, it leaves the
// draw list on its next frame and is ready to go. A texture the item's data
// does not hold is never drawn, and the banner still closes.
TEST_F(ShowBannerTest, ABannerIsDrawnFittedToTheScreenWhileItsStateLastsAndLeavesOnStop) {
  // Only the address is used, to recognise the texture in the recorded draws; nothing may read
  // through it.
  auto* device = reinterpret_cast<o3dTexture*>(&deviceTexture);
  scope->Add("Banner_square:tex", BannerTexture({{1024, 1024, 11, 1}}, device));
  scope->Add("Banner_wide:tex", BannerTexture({{1920, 1080, 1, 1}}, device));
  // The first set is four times as wide as high, the last one square. The expected corners are
  // those of the square texture, so a fit by the first set would fail.
  scope->Add("Banner_levels:tex", BannerTexture({{2048, 512, 12, 1}, {1024, 1024, 1, 1}}, device));
  struct Case {
    const char* name;
    const char* texture;
    uint32_t layout, fitMode;
    bool drawn, placed, firstFlag;
    // A square inside a 1920 x 1080 screen keeps the full height and 1080 / 1920 = 0.5625 of the
    // half width. Filling keeps the full width, and the height grows to 1920 / 1080 = 1.7778,
    // beyond the screen's edge at 1.
    float lower[2], upper[2];
  } cases[] = {
      {"inside", "Banner_square:tex", 0, 0, true, false, false, {-0.5625f, -1.0f}, {0.5625f, 1.0f}},
      {"filling, flagged", "Banner_square:tex", 1, 1, true, false, true, {-1.0f, -1.7778f}, {1.0f, 1.7778f}},
      {"second form", "Banner_square:tex", 2, 0, true, true, false, {-0.5625f, -1.0f}, {0.5625f, 1.0f}},
      {"the screen's shape", "Banner_wide:tex", 0, 1, true, false, false, {-1.0f, -1.0f}, {1.0f, 1.0f}},
      {"last level set", "Banner_levels:tex", 0, 0, true, false, false, {-0.5625f, -1.0f}, {0.5625f, 1.0f}},
      {"unknown fit mode", "Banner_square:tex", 0, 2, true, false, false, {0.0f, 0.0f}, {0.0f, 0.0f}},
      {"texture missing", "Elsewhere:tex", 0, 0, false, false, false, {0.0f, 0.0f}, {0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owner.draws.clear();
    ShowBanner* banner = Make(c.texture, c.layout, c.fitMode);
    ReadinessReporter reporter(true);
    ASSERT_TRUE(banner->IsReadyToStart(reporter));
    banner->StartAll();
    // A texture that was not found leaves the word at zero. The banner starts all the same, so a
    // missing picture cannot hold up the state.
    EXPECT_EQ(banner->TextureWord() != 0, c.drawn);
    EXPECT_EQ(banner->GetBannerState(), static_cast<uint32_t>(ShowBanner::kStarting));
    Frame();
    EXPECT_EQ(banner->GetBannerState(), static_cast<uint32_t>(ShowBanner::kShown));
    Frame();
    // Two frames, two draws: the frame that takes the banner from starting to shown already draws
    // it. The banner without a texture reaches the same state with no draw.
    ASSERT_EQ(owner.draws.size(), c.drawn ? 2u : 0u);
    for (const OverlayDraw& d : owner.draws) {
      EXPECT_EQ(d.placed, c.placed);
      EXPECT_NEAR(d.lower[0], c.lower[0], 1e-4f);
      EXPECT_NEAR(d.lower[1], c.lower[1], 1e-4f);
      EXPECT_NEAR(d.upper[0], c.upper[0], 1e-4f);
      EXPECT_NEAR(d.upper[1], c.upper[1], 1e-4f);
      EXPECT_EQ(d.textureLower[0], 0.0f);
      EXPECT_EQ(d.textureLower[1], 0.0f);
      EXPECT_EQ(d.textureUpper[0], 1.0f);
      EXPECT_EQ(d.textureUpper[1], 1.0f);
      EXPECT_EQ(d.texture, device);
      EXPECT_TRUE(d.identity);
      EXPECT_TRUE(d.zeroVector);
      EXPECT_EQ(d.firstFlag, c.firstFlag);
      EXPECT_FALSE(d.secondFlag);
    }
    EXPECT_FALSE(banner->IsReadyToDestroy(reporter));
    banner->StopAll();
    // StopAll only marks the banner as closing; leaving both passes is left to the next update,
    // which is why it cannot be destroyed straight away.
    EXPECT_EQ(banner->GetBannerState(), static_cast<uint32_t>(ShowBanner::kClosing));
    const size_t drawnBefore = owner.draws.size();
    Frame();
    EXPECT_EQ(banner->GetBannerState(), static_cast<uint32_t>(ShowBanner::kClosed));
    EXPECT_EQ(owner.draws.size(), drawnBefore);  // left the draw list before the render phase
    // Both the update slot and the draw slot must be out of their hubs before Destroy, or a later
    // run would reach freed memory.
    EXPECT_EQ(banner->slot_.GetState(), SubscriberSlot::kNone);
    EXPECT_EQ(banner->drawSlot_.GetState(), SubscriberSlot::kNone);
    EXPECT_TRUE(banner->IsReadyToDestroy(reporter));
    banner->Destroy();
  }
}

// The banner waits for its item's data, saying so; a banner stopped before
// it started never shows and can go at once.
TEST_F(ShowBannerTest, ABannerWaitsForItsItemsDataAndUnstartedGoesAtOnce) {
  owner.loaded = false;
  ShowBanner* banner = Make("Banner_square:tex", 0, 0);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(banner->IsReadyToStart(reporter));
  // The text must name the item, so that a state stuck in loading can be traced to its data.
  EXPECT_NE(std::string(reporter.Text().Text()).find("Waiting for ItemData Banner"), std::string::npos)
      << reporter.Text().Text();
  owner.loaded = true;
  EXPECT_TRUE(banner->IsReadyToStart(reporter));
  banner->StopAll();
  // Still idle: with no start there is nothing to wind down, so stopping skips the closing state
  // and the frame it would need.
  EXPECT_EQ(banner->GetBannerState(), static_cast<uint32_t>(ShowBanner::kIdle));
  EXPECT_TRUE(banner->IsReadyToDestroy(reporter));
  // A frame after the stop, to show that the unstarted banner did not leave itself queued for
  // drawing.
  Frame();
  EXPECT_TRUE(owner.draws.empty());
  banner->Destroy();
}

}  // namespace
