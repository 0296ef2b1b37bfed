// The galaxy map's panel component: the movie opened on enabling with the
// options list, the filter fields, the jump range and "Show" (ready at once
// and opening nothing without panels), closed on disabling; the movie's
// option, route-mode and filter messages; the interface's status line,
// filter mailbox, focus, pointer and text-input calls; "Exit" and the
// system map button as control presses from the input pass; the frame's
// route end points, highlight and the find box's result.
#include "game/galaxymap/galaxy_map_ui_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/input/input_manager_interface.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/ui/ui_screen_proxy.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/generatordata/system_meta_data_interface.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/star_system.h"
#include "game/galaxymap/star_system_orrery.h"
#include "game/galaxymap/trade_route_display.h"
#include "game/interfaces/galaxy_map_route_style.h"
#include "game/interfaces/galaxy_map_view.h"
#include "game/interfaces/player_options.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/survey_data.h"
#include "game/interfaces/survey_web_client.h"
#include "standin_galaxy_services.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/galaxy/kilnstar_stub.h"
#include "tests/game/frontend/frontend_fixture.h"
#include "tests/game/trade_route_cache_stub.h"

namespace galaxy_map_ui_test {

using Calls = std::vector<std::string>;

// Player options held in memory. Only the twelve map options keep what is written to them; the
// other getters return fixed values and the other setters drop their argument. A test presets
// map[] before opening and reads it back to see what the component stored.
class Options final : public IPlayerOptions {
 public:
  bool SaveOptions() override { return true; }
  // The interface returns a reference, so the string must outlive the call; a member serves that
  // where a local could not.
  const oStringA& GetGunsightMode() const override { return empty_; }
  float GetDashboardBrightness() const override { return 1.0f; }
  bool GetReportCrimesAgainstMe() const override { return false; }
  uint32_t GetSensorScaleType() const override { return 0; }
  const oStringA& GetLanguage() const override { return empty_; }
  bool GetPilotIsFemale() const override { return false; }
  bool GetPreFlightChecksActive() const override { return false; }
  bool GetDisableUiCameraLockOn() const override { return false; }
  // The index is unsigned, so a -1 that reaches here as 4294967295 fails the same test as 12 does:
  // such reads give 0, and the matching setter ignores such writes.
  int32_t GetMapOption(uint32_t index) const override { return index < 12 ? map[index] : 0; }
  bool GetVisibilityFlag(const oStringA&, const oStringA&, bool fallback) const override { return fallback; }
  float GetVisibilityValue(const oStringA&, const oStringA&, float fallback) const override { return fallback; }
  bool IsCounterActive() const override { return false; }
  void SetGunsightMode(const oStringA&) override {}
  void SetDashboardBrightness(float) override {}
  void SetReportCrimesAgainstMe(bool) override {}
  void SetSensorScaleType(uint32_t) override {}
  void SetLanguage(const oStringA&) override {}
  void SetPilotIsFemale(bool) override {}
  void SetPreFlightChecksActive(bool) override {}
  void SetDisableUiCameraLockOn(bool) override {}
  void SetMapOption(uint32_t index, int32_t value) override {
    if (index < 12) map[index] = value;
  }
  void SetVisibilityFlag(const oStringA&, const oStringA&, bool, bool) override {}
  void SetVisibilityValue(const oStringA&, const oStringA&, float, bool) override {}
  void RaiseCounter() override {}
  void LowerCounter() override {}
  int32_t map[12] = {};

 private:
  oStringA empty_;
};

// An input manager that keeps one control record per name, so the component that presses a control
// and the test that counts the presses reach the same record. Groups, locks and the cursor do
// nothing here.
class Input final : public IInputManager, public InputControlOwner {
 public:
  // Each record was given this object as its owner. Resetting the references in the destructor
  // body drops them while the map and the owner are both still whole.
  ~Input() override {
    for (auto& [name, ref] : refs) ref.Reset();
  }
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  // operator[] leaves an empty reference for a new name, which the next line fills once. Later
  // requests for that name return the same record, and with it the same press count.
  InputControlRef GetControl(const char* name) override {
    InputControlRef& ref = refs[name];
    if (!ref) ref = InputControlRef(InputControlRef::NewRecord(oStringA(name), this));
    return ref;
  }
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  // Both cursor queries report failure and leave their output arguments unwritten, so a caller
  // must test the result before using them.
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  void LockControls() override {}
  void UnlockControls() override {}
  void ForgetNamedRecord(const oStringA&, InputControl*) override {}
  // Goes through GetControl, so asking about a control that nobody has requested creates it and
  // reads its count instead of failing on a missing entry.
  int32_t Presses(const char* name) { return GetControl(name)->presses; }
  // Starts a new input frame on every record. The tests call it between frames so that a press
  // counted in one frame is not counted again in the next.
  void NextFrame() {
    for (auto& [name, ref] : refs) ref->BeginFrame();
  }
  std::map<std::string, InputControlRef> refs;
  ControlGroupTable groups;
};

// The map view as plain fields. The getters return pointers to the fields themselves, so assigning
// view_.hovered or view_.selected in a test is seen by the next frame without registering anything
// again. Commands from the component are written to log as text.
struct View final : GalaxyMapView {
  void GetMapCamera(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  const SystemRequestRef* GetLocationSystem() const override { return &location; }
  const SystemRequestRef* GetHoveredSystem() const override { return &hovered; }
  const SystemRequestRef* GetSelectedSystem() const override { return &selected; }
  bool IsPointerHeld() const override { return held; }
  bool IsDirectSystemMode() const override { return direct; }
  // The log keeps the commit flag as the first word: a committed selection of Sirius reads "commit
  // Sirius" and an uncommitted one "select Sirius".
  void SelectSystem(const SystemRequestRef& system, bool commit) override {
    log.push_back(std::string(commit ? "commit " : "select ") + system.GetName().Text());
  }
  void PlotRouteTo(SystemAddress destination) override { log.push_back("plot " + std::to_string(destination.Value())); }
  SystemRequestRef location, hovered, selected;
  bool held = false;
  bool direct = false;
  std::vector<std::string> log;
};

// The player's character: its survey data knows the systems listed, its
// trade route cache records what it is asked for.
class Pilot final : public ComponentBase, public IPlayerCharacter, public ISurveyData, public TradeRouteCacheStub {
 public:
  // The key under which the fixture's ComponentType registers this class and under which a
  // prototype adds it; both sides must use the same constant.
  static constexpr const char* kClassName = "MapUiTestPilot";
  Pilot(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // One component answers for three interfaces. Each is registered from the same this pointer with
  // its own interface type, so the base class offset is right for each of them.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
    RegisterInterface<ISurveyData>(registry, this, clearing);
    RegisterInterface<ITradeRouteCache>(registry, this, clearing);
  }
  bool GetCompleteSystem(uint64_t, const SurveySystemRecord**) override { return false; }
  bool GetBodyRecord(uint64_t, const SurveyBodyRecord**) override { return false; }
  // The return value says that the question was answered and the flag carries the answer. An
  // unlisted system is therefore a definite no, which is different from having no answer.
  bool HasSurveyPresence(uint64_t system, bool* flag) override {
    *flag = known.count(system) != 0;
    return true;
  }
  bool IsSystemListed(uint64_t) override { return false; }
  bool IsScannableKind(uint32_t) const override { return false; }
  bool CanHoldBit(uint32_t, int32_t) const override { return false; }
  void RecordBit(uint64_t, int32_t) override {}
  void RecordBits(uint64_t, const std::vector<uint64_t>&, const std::vector<int32_t>&) override {}
  void RequestSystemInfo(uint64_t) override {}
  void RequestBodyInfo(uint64_t) override {}
  void OnLocationEntered(const GameObjectHandle&) override {}
  void RequestTradeRoutes(SystemAddress system) override { tradeRequests.push_back(system.Value()); }
  bool IsServerCommander() const override { return online; }
  bool HasCommanderId() const override { return hasCommander; }
  GameObjectHandle GetCurrentShip() const override { return ship; }
  bool HasTradeRoutes(SystemAddress system) const override { return owned.count(system.Value()) != 0; }
  // The age is reported only for owned systems. With age 3600 and Sirius owned, Sirius gives 3600
  // and Procyon gives 0.
  uint64_t GetRemainingValidity(SystemAddress system) const override {
    return owned.count(system.Value()) != 0 ? age : 0;
  }
  int64_t GetTradeDataCost(SystemAddress) const override { return price; }
  // The state is static because the component is built by the object system from its class name,
  // so a test can set it without holding a pointer to the instance. Statics outlive a test, so
  // SetUp has to reset each of them; a new field here needs a reset there too.
  static inline std::set<uint64_t> known;
  static inline std::vector<uint64_t> tradeRequests;
  static inline bool online = false;
  static inline bool hasCommander = false;
  static inline GameObjectHandle ship;
  static inline std::set<uint64_t> owned;
  static inline uint64_t age = 0;
  static inline int64_t price = 0;
};

// The player's ship: settled on a pad or not.
class Hull final : public ComponentBase, public IShipDocking {
 public:
  static constexpr const char* kClassName = "MapUiTestHull";
  Hull(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipDocking>(registry, this, clearing);
  }
  bool IsLanded() const override { return landed; }
  bool IsInsideStation() const override { return landed; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  // Static for the same reason as the pilot's state, and reset in SetUp. It answers both IsLanded
  // and IsInsideStation, so the two cannot disagree in these tests.
  static inline bool landed = false;
};

// The systems' metadata records by address.
class Meta final : public ISystemMetaData {
 public:
  bool IsReady() const override { return true; }
  // Null means that there is no record. The pointer goes into a std::map, whose elements do not
  // move, so it stays valid while a test adds records for other systems.
  const SystemMetaData* FindMetaData(uint64_t address) const override {
    const auto it = records.find(address);
    return it != records.end() ? &it->second : nullptr;
  }
  bool HasDescription(const oStringA&) const override { return false; }
  uint64_t PeekNextIdentifier() const override { return 0; }
  uint32_t PeekNextIndex() const override { return 0; }
  void AdvanceIdentifier() override {}
  void AdvanceIndex() override {}
  uint64_t TakeIdentifier() override { return 0; }
  uint32_t TakeIndex() override { return 0; }
  std::map<uint64_t, SystemMetaData> records;
};

// The survey web client: its two request states as set, the purchases
// asked of it and its updates counted.
struct WebClient final : ISurveyWebClient {
  void Update(float) override { ++updates; }
  void BuyExplorationData(SystemAddress system) override { bought.push_back(system.Value()); }
  int32_t OfferListState() const override { return list; }
  // No offer price is ever found and the output is left untouched; the purchase tests depend on
  // the two states, not on a price.
  bool FindOfferPrice(SystemAddress, int64_t*) const override { return false; }
  int32_t PurchaseState() const override { return purchase; }
  int32_t list = kIdle;
  int32_t purchase = kIdle;
  int updates = 0;
  std::vector<uint64_t> bought;
};

// Projects onto the screen at (x + 100, y + 200) while on screen.
class Graphics final : public graphics_test::NullGraphicsManager {
 public:
  // Only index 0 is projected; any other index reads as off screen. On failure out is not written.
  // A point with x 1 and y 2 lands at (101, 202), with z and w at 0.
  bool ProjectToScreenWithView(const oVector4& point, int32_t index, oVector4* out) const override {
    if (!onScreen || index != 0) return false;
    *out = oVector4(point.x() + 100.0f, point.y() + 200.0f, 0.0f, 0.0f);
    return true;
  }
  bool onScreen = true;
};

// Generated systems of one star each, ready once `ready` is set when made.
class Systems final : public KilnstarStub {
 public:
  // Makes a system on the first request for its address and returns that same one from then on.
  // The map keeps ownership, so the references handed out must be gone before the map is cleared.
  StarSystemRef GetStarSystem(SystemAddress address, uint32_t, uint32_t, uint32_t) override {
    auto& made = systems[address.Value()];
    if (!made) {
      // Uses access, so a test must set that pointer before the component first asks for a system.
      made = std::make_unique<StarSystem>(nullptr, access->GetSystem(address), 0);
      // The flag is read only while a system is being made. One made with ready false stays
      // without its star and unlinked even after the flag turns true, so a test that changes the
      // flag has to move on to another address.
      if (ready) {
        body_factory::MakeStar(nullptr, nullptr, made.get());
        made->Link();
      }
    }
    return StarSystemRef(made.get());
  }
  SystemAccess* access = nullptr;
  bool ready = true;
  std::map<uint64_t, std::unique_ptr<StarSystem>> systems;
};

// A server clock that is synchronised from the start and stands still at seconds until a test
// changes it, so the time and date sent to the movie can be checked exactly.
struct Clock final : oWeb::IServerTime {
  bool IsSynchronised() const override { return true; }
  uint64_t GetServerTime() override { return seconds; }
  void RequestResync() override {}
  uint64_t seconds = 0;
};

struct Players final : IPlayerService {
  GameObjectHandle GetLocalCharacter() const override { return character; }
  // Empty on purpose of the tests' set-up: the ship they use is reached through the character, by
  // Pilot::GetCurrentShip.
  GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
  GameObjectHandle character;
};

class MapUiTest : public object_test::ObjectWorld {
 protected:
  // The order is a chain of needs: the galaxy and the movie kit first, then the interface services
  // built on them, then the registered interfaces, then the character, and the map last. TearDown
  // undoes it roughly in reverse.
  void SetUp() override {
    ObjectWorld::SetUp();
    std::string error;
    ASSERT_TRUE(galaxy_.Build(&error)) << error;
    galaxy_.Register(global_);
    sui::Install(&recorder_);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(sui::System::Init(&allocator_, sui::RootHeapDesc{}));
    // The values passed to the movie come from this pool. TearDown checks that none is still alive
    // before destroying it, so each test is also a leak check.
    ASSERT_TRUE(UIValuePool::Create(128));
    ASSERT_TRUE(JobSystem::Init(4));
    ASSERT_NE(JobSystem::Instance()->StartWorkers(nullptr, 0, 3, nullptr), 0u);
    for (const char* name : {"MouseCursor", "LoadingSpinner", "MenuBackground", "Screen", "GalaxyMapUI"}) {
      definitions_.Add(name);
    }
    // The list ends with a null pointer. Its names become the methods that the recorded movie has;
    // the orrery test adds SetButtonStates in the same way for its own call.
    for (const char* const* method = UIMethodLists::kGalaxyMapPanel; *method != nullptr; ++method) {
      loader_.log.members.insert(*method);
    }
    // Makes the log keep whole argument trees, which Received returns and the tests compare as
    // text.
    loader_.log.trees = true;
    ui_ = std::make_unique<UserInterfaceServices>();
    ui_->SetDisplayToken(1);
    ASSERT_TRUE(ui_->Setup(&definitions_, nullptr, 1280, 720, {}, &loader_));

    // The interfaces are registered before the map object is made, because a map may look some of
    // them up at that moment; the connection legend test shows this for the route styles. Others,
    // such as the trade view, are found even when registered after opening.
    global_.Register(InterfaceIdFor<IUserInterface>(), static_cast<IUserInterface*>(ui_.get()));
    global_.Register(InterfaceIdFor<IPlayerOptions>(), static_cast<IPlayerOptions*>(&options_));
    global_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(&input_));
    global_.Register(InterfaceIdFor<GalaxyMapView>(), static_cast<GalaxyMapView*>(&view_));
    global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players_));
    // Clears what an earlier test left in the static fields of Pilot and Hull, so the result does
    // not depend on the order in which tests run.
    Pilot::known.clear();
    Pilot::tradeRequests.clear();
    Pilot::online = false;
    Pilot::hasCommander = false;
    Pilot::ship = GameObjectHandle();
    Pilot::owned.clear();
    Pilot::age = 0;
    Pilot::price = 0;
    Hull::landed = false;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Pilot"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(Pilot::kClassName, nullptr, 0));
    // The character goes live before the map is made, so a map that asks the player service for it
    // finds a working object.
    players_.character = Create(*prototypes_.back());
    GameObject::FromHandle(players_.character)->GoLive();
    prototypes_.push_back(std::make_unique<ObjectPrototype>("GalaxyMap"));
    // The map is added by its class key, not by name as the pilot is; type_ below is registered
    // with that key.
    ASSERT_TRUE(prototypes_.back()->AddComponentByKey(GalaxyMapUIComponent::kClassKey, nullptr, 0));
    GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
    ASSERT_NE(object, nullptr);
    object->GoLive();
    // The result of QueryInterface is first given back its interface type and only then cast down
    // to the component. Casting straight to the component would skip the base class offset and
    // could give a wrong pointer.
    map_ = static_cast<GalaxyMapUIComponent*>(
        static_cast<IGalaxyMapUI*>(object->QueryInterface(InterfaceIdFor<IGalaxyMapUI>())));
    ASSERT_NE(map_, nullptr);
  }
  void TearDown() override {
    // The pointer is null when an assertion in SetUp stopped before the map was made, and TearDown
    // runs even then. Deactivating a map that a test has already closed must also be harmless,
    // since this call is made regardless.
    if (map_ != nullptr) map_->OnDeactivated();
    // Drops the star references held by the view while the galaxy they came from still exists; the
    // galaxy is released in BeforeArenaStops.
    view_ = View();
    ObjectWorld::TearDown();
    // The interface services go before the job system whose workers they use, and before the live
    // value count, which would otherwise include values they still hold.
    ui_.reset();
    JobSystem::Shutdown();
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    sui::System::Shutdown();
    oSymbolTable::ReleaseGlobal();
    sui::Install(nullptr);
  }
  // The generated systems go once the map that holds them has gone.
  void BeforeArenaStops() override {
    // The systems were built from requests taken from the galaxy's access object, so they are
    // cleared before the galaxy is released.
    systems_.systems.clear();
    galaxy_.Release();
  }
  // The movie's calls since the last look, whole value trees.
  Calls Received() {
    // Calls to the movie show up in the log only after an interface frame has run and its jobs
    // have ended. Without the wait below, a test could read the log too early and miss some of
    // them.
    ui_->Frame(1 / 60.0f);
    ui_->Host()->Manager()->WaitForJobs();
    // Two logs fill side by side. The plain one is taken and thrown away so that it starts afresh
    // as well; the tree log is the one returned.
    loader_.log.Take();
    return loader_.log.TakeTrees();
  }
  // Waits for the movie (a hang guard only), then enables the map.
  void Open() {
    // Each try uses a new reporter and, while the movie is still loading, runs one interface frame
    // to move the loading on. Whatever the movie is sent during those frames is discarded, so the
    // first Received after Open starts with the calls made by OnActivated.
    bool ready = false;
    for (int i = 0; i < 400 && !ready; ++i) {
      ReadinessReporter reporter(true);
      ready = map_->ReadinessPhase1(reporter);
      if (!ready) Received();
    }
    // A failed ASSERT leaves only this helper, not the test, so callers wrap Open in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(ready);
    map_->OnActivated();
  }
  // One game frame: the input pass comes first, then the update. It does not run the movie, so the
  // calls of several frames pile up until the next Received; the tests use this to show that a
  // repeated frame sent nothing new.
  void Frame(float dt = 1 / 60.0f) {
    map_->InputUpdate(dt);
    map_->Update(dt);
  }
  // Finds a star by name in the built galaxy and resolves it, because the callers use its name,
  // address and position at once. EXPECT is used because ASSERT cannot appear in a function that
  // returns a value.
  SystemRequestRef Star(const char* name) {
    SystemAddress address;
    EXPECT_TRUE(galaxy_.world->FindSystem(name, &address)) << name;
    SystemRequestRef request = galaxy_.access->GetSystem(address);
    EXPECT_TRUE(request.Resolve()) << name;
    return request;
  }

  // The component types are fixture members, so they exist before SetUp creates the first object
  // and until after TearDown has ended the world. The types that prototypes add by key pass that
  // key here.
  ComponentType<GalaxyMapUIComponent> type_{GalaxyMapUIComponent::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                            GalaxyMapUIComponent::kClassKey};
  ComponentType<Pilot> pilotType_{Pilot::kClassName, 4};
  ComponentType<Hull> hullType_{Hull::kClassName, 2};
  ComponentType<OrreryUI> orreryType_{OrreryUI::kClassName, 2, FixedPool::kUnlimitedBlocks, OrreryUI::kClassKey};
  map_test::StandInGalaxyServices galaxy_;
  Systems systems_;
  sui::Recorder recorder_;
  frontend_test::KitAllocator allocator_;
  frontend_test::Definitions definitions_;
  frontend_test::Loader loader_;
  // Held by pointer so that TearDown can destroy the services at a chosen moment, before the job
  // system, the value pool and the movie kit.
  std::unique_ptr<UserInterfaceServices> ui_;
  Options options_;
  Input input_;
  View view_;
  Players players_;
  // Not owned: the component belongs to its game object. The connection legend test points it at a
  // second map.
  GalaxyMapUIComponent* map_ = nullptr;
};

TEST_F(MapUiTest, OpeningSendsTheOptionsFiltersAndJumpRangeThenShowsAndClosingDisablesTheMovie) {
  // Readiness is asked directly here, because Open would wait past the loading state whose message
  // is being checked.
  ReadinessReporter waiting(true);
  EXPECT_FALSE(map_->ReadinessPhase1(waiting));
  EXPECT_EQ(std::string(waiting.Text().Text()), "Delayed by UI movie 'GalaxyMapUI' (Loading)");
  options_.map[GalaxyMapUIComponent::kShowGrid] = 1;
  options_.map[GalaxyMapUIComponent::kNebulaNames] = 7;   // any non-zero is on
  options_.map[GalaxyMapUIComponent::kColourFilter] = 5;  // a data filter the ship cannot serve
  options_.map[GalaxyMapUIComponent::kSizeFilter] = 1;
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(map_->IsOpen());
  EXPECT_TRUE(map_->InPasses());
  // Opening replaces the unusable filter 5 in the stored options, not just in what the movie sees;
  // the data fields sent below carry colour 0 accordingly.
  EXPECT_EQ(options_.map[GalaxyMapUIComponent::kColourFilter], 0);
  const Calls calls = Received();
  // The count is asserted, not merely expected, because the checks below index up to calls[6] and
  // would read past the end of a shorter list.
  ASSERT_EQ(calls.size(), 7u) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls[0], "GalaxyMapUI.Open()");
  // The rows come in panel order, not in the order of their ids. Button 4 is on from kShowGrid,
  // and button 8 is on from kNebulaNames, whose stored 7 is sent as 1.
  EXPECT_EQ(calls[1],
            "GalaxyMapUI.SetOptionData([{buttonId: 4, state: 1, label: \"$GALAXY_MAP_GRID_OPTION_LABEL;\"}, "
            "{buttonId: 5, state: 0, label: \"$GALAXY_MAP_NAVIGATION_OPTION_LABEL;\"}, "
            "{buttonId: 0, state: 0, label: \"$GALAXY_MAP_STAR_NAMES_OPTION_LABEL;\"}, "
            "{buttonId: 8, state: 1, label: \"$GALAXY_MAP_NEBULAE_OPTION_LABEL;\"}, "
            "{buttonId: 1, state: 0, label: \"$GALAXY_MAP_REGION_NAMES_OPTION_LABEL;\"}, "
            "{buttonId: 3, state: 0, label: \"$GALAXY_MAP_CONSTELLATIONS_OPTION_LABEL;\"}])");
  EXPECT_EQ(calls[2], "GalaxyMapUI.SetFocusOnGUI(false)");
  // Five filter rows (none, population, faction, government, economy), the
  // realistic view off, colour 0, size 1.
  EXPECT_EQ(calls[3].rfind("GalaxyMapUI.SetDataFields([{uid: 0, label: \"$GALAXY_MAP_FILTER_none;\"}, ", 0), 0u)
      << calls[3];
  EXPECT_NE(calls[3].find("\"$GALAXY_MAP_FILTER_economy;\""), std::string::npos);
  EXPECT_EQ(calls[3].find("\"$GALAXY_MAP_FILTER_exploration;\""), std::string::npos);
  // The last 15 characters are exactly the end of the argument list, so this checks the three
  // trailing values without spelling out all five rows.
  EXPECT_EQ(calls[3].substr(calls[3].size() - 15), "], false, 0, 1)");
  // No ship: no range.
  EXPECT_EQ(calls[4], "GalaxyMapUI.SetJumpRange(\"$LIGHT_YEAR_DISTANCE:#value=0.000000;\")");
  // A search from the end with start position 0 can match only at the very beginning, so this is a
  // prefix test. The legend's contents are checked in a test of their own.
  EXPECT_EQ(calls[5].rfind("GalaxyMapUI.SetConnections(", 0), 0u) << calls[5];
  EXPECT_EQ(calls[6], "GalaxyMapUI.Show()");
  // The pilot has no ship here, so the default applies; the legend test shows it in the movie call
  // as maxCargo 100.
  EXPECT_EQ(map_->GetCargoMaximum(), GalaxyMapUIComponent::kDefaultCargoMaximum);

  map_->OnDeactivated();
  EXPECT_FALSE(map_->IsOpen());
  EXPECT_TRUE(map_->IsDisabled());
  EXPECT_FALSE(map_->InPasses());
  // Takes away the calls made by closing, so that the empty check below speaks only of the calls
  // made after it.
  Received();
  // Closed, the interface's movie calls send nothing.
  map_->CancelTextInput();
  map_->SetMapHasFocus(1);
  EXPECT_TRUE(Received().empty());
}

// The orrery shows the same movie with its own button states: buttons 2 to
// 5 carry its four bytes (0, 1, 0, 0) in the order 2, 1, 3, 0.
TEST_F(MapUiTest, TheOrreryOpensTheMovieWithItsButtonStatesShowsItAndClosesItOnStop) {
  loader_.log.members.insert("SetButtonStates");
  prototypes_.push_back(std::make_unique<ObjectPrototype>("StarSystemMap"));
  ASSERT_TRUE(prototypes_.back()->AddComponentByKey(OrreryUI::kClassKey, nullptr, 0));
  GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
  ASSERT_NE(object, nullptr);
  object->GoLive();
  auto* orrery = static_cast<OrreryUI*>(static_cast<IOrreryUI*>(object->QueryInterface(InterfaceIdFor<IOrreryUI>())));
  ASSERT_NE(orrery, nullptr);
  // The orrery is polled through its own readiness call, with the same limit of 400 tries as Open,
  // since Open knows only the galaxy map.
  bool ready = orrery->IsMovieReady();
  for (int i = 0; i < 400 && !ready; ++i) {
    Received();
    ready = orrery->IsMovieReady();
  }
  ASSERT_TRUE(ready);
  // Empties the log before activation, so that the comparison below must begin with the Open call.
  Received();

  orrery->OnActivated();
  // For the four state bytes (0, 1, 0, 0), button 2 takes byte 2, button 3 takes byte 1, button 4
  // takes byte 3 and button 5 takes byte 0. Only byte 1 is set, so button 3 alone is on.
  EXPECT_EQ(Received(), (Calls{"GalaxyMapUI.Open()",
                               "GalaxyMapUI.SetButtonStates([{buttonId: 0, state: 0}, {buttonId: 1, state: 0}, "
                               "{buttonId: 2, state: 0}, {buttonId: 3, state: 1}, {buttonId: 4, state: 0}, "
                               "{buttonId: 5, state: 0}])",
                               "GalaxyMapUI.Show()"}));
  // The movie's button messages are heard and change nothing.
  const UIHandlerTable* table = orrery->Handlers();
  ASSERT_NE(table, nullptr);
  EXPECT_NE(table->Find(oSymbol(oStringA("ButtonStateChanged"))), nullptr);

  orrery->OnDeactivated();
  EXPECT_EQ(Received(), (Calls{"GalaxyMapUI.Close()"}));
  // A second stop has nothing left to close.
  orrery->OnDeactivated();
  EXPECT_TRUE(Received().empty());
}

// In direct system mode there is no movie to wait for. The very first readiness call must succeed,
// which is why Open with its retries is not used, and a focus change on the unopened map is
// neither kept nor sent.
TEST_F(MapUiTest, WithoutPanelsTheMapIsReadyAtOnceAndOpensNothing) {
  view_.direct = true;
  ReadinessReporter reporter(true);
  EXPECT_TRUE(map_->ReadinessPhase1(reporter));
  map_->OnActivated();
  EXPECT_FALSE(map_->IsOpen());
  EXPECT_FALSE(map_->InPasses());
  map_->SetMapHasFocus(1);
  EXPECT_EQ(map_->GetMapFocus(), 0);
  EXPECT_TRUE(Received().empty());
}

TEST_F(MapUiTest, TheMoviesOptionAndRouteModeMessagesSetThePlayerOptions) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // One message and its effect: a and b are the arguments, option is the index looked at
  // afterwards and expected is the value it must then hold.
  struct Case {
    const char* message;
    int32_t a, b;
    uint32_t option;
    int32_t expected;
  };
  // The rows run in order on the same options, so each builds on the ones before: option 0 becomes
  // 1 in the first row and must still be 1 after the bad ids 12 and -1. Option 6 holds the route
  // mode: shortest on stores 2, low fuel on stores 1, and a state of 3 or 0 stores 0.
  const Case cases[] = {
      {"ButtonStateChanged", 0, 1, 0, 1},   {"ButtonStateChanged", 11, 3, 11, 3},
      {"ButtonStateChanged", 12, 1, 0, 1},  // beyond the options: nothing changes
      {"ButtonStateChanged", -1, 9, 0, 1},  {"ShortestStateChanged", 1, 0, 6, 2},
      {"ShortestStateChanged", 3, 0, 6, 0}, {"LowFuelStateChanged", 1, 0, 6, 1},
      {"LowFuelStateChanged", 0, 0, 6, 0},  {"OnRealisticViewToggle", 1, 0, 9, 1},
  };
  const UIHandlerTable* table = map_->Handlers();
  ASSERT_NE(table, nullptr);
  for (const Case& c : cases) {
    // The realistic view message carries a single bool and the others carry two integers, so the
    // array is filled to match. Its capacity of 2 covers both forms.
    UIRef<UIValueArray> arguments = UIValueArray::Create(2);
    if (std::string(c.message) == "OnRealisticViewToggle") {
      arguments->Append(UIValue::MakeBool(c.a != 0));
    } else {
      arguments->Append(UIValue::MakeInt(c.a));
      arguments->Append(UIValue::MakeInt(c.b));
    }
    // The handler is found by its message name and then called with the component's handler owner,
    // the same table and owner that the movie's messages go through.
    const UIEventHandler handler = table->Find(oSymbol(oStringA(c.message)));
    ASSERT_NE(handler, nullptr) << c.message;
    handler(map_->HandlerOwner(), arguments);
    EXPECT_EQ(options_.map[c.option], c.expected) << c.message << " " << c.a;
  }
  // Realistic view on: not the schematic view.
  EXPECT_FALSE(map_->IsSchematicView());
  EXPECT_TRUE(map_->IsOptionOn(0));
  // Suppression hides the options from the queries without changing them: option 0 keeps its
  // stored 1, answers false while suppressed, and answers true again after the restore.
  map_->SuppressOptions();
  EXPECT_FALSE(map_->IsOptionOn(0));
  map_->RestoreOptions();
  EXPECT_TRUE(map_->IsOptionOn(0));
  // The interface's state N is option N as IsOptionOn answers it; its
  // display flag is its one-byte flag.
  const IGalaxyMapUI& ui = *map_;
  options_.map[1] = 0;
  EXPECT_FALSE(ui.GetUiState(1));
  options_.map[1] = 1;
  EXPECT_TRUE(ui.GetUiState(1));
  EXPECT_FALSE(ui.GetUiState(-1));
  // The state test the map's input asks (state 4) is the same option test.
  options_.map[4] = 1;
  EXPECT_TRUE(ui.IsInState(4));
  options_.map[4] = 0;
  EXPECT_FALSE(ui.IsInState(4));
  options_.map[4] = 1;
  // The interface's two state queries obey suppression as well, although options 1 and 4 are both
  // stored as 1 at this point.
  map_->SuppressOptions();
  EXPECT_FALSE(ui.GetUiState(1)) << "suppressed";
  EXPECT_FALSE(ui.IsInState(4)) << "suppressed";
  map_->RestoreOptions();
  EXPECT_FALSE(ui.GetDisplayFlag());
  map_->SetFlag(true);
  EXPECT_TRUE(ui.GetDisplayFlag());
  map_->SetFlag(false);
  EXPECT_FALSE(ui.GetDisplayFlag());
  // A filter message reaches the filters and its option.
  map_->OnVisualisationChangedTypeScalar(1, 1, 5.0f, 5.0f);
  EXPECT_EQ(options_.map[GalaxyMapUIComponent::kSizeFilter], 1);
  // Both ends of the scalar are 5, which would give a range of 0. The record holds 1e-5 instead,
  // so the range does not become zero.
  EXPECT_FLOAT_EQ(map_->Filters().Record(1).range, 1e-5f);
}

TEST_F(MapUiTest, TheRendererAsksTheStarStyleOfTheActiveFiltersFromTheRouteOrigin) {
  // The trade data filter on the colour: category 3 is a system 20 LY or
  // farther from the route origin. A category whose bit is clear hides the
  // star (size 0) and leaves the colour as given.
  const uint32_t farOnly = 1u << 3;
  struct Case {
    const char* what;
    const char* star;
    const char* origin;  // null: none
    uint32_t mask;
    bool realistic;
    bool shown;
  } const cases[] = {
      {"far from the origin", "Betelgeuse", "Sol", farOnly, false, true},
      {"near the origin", "Sirius", "Sol", farOnly, false, false},
      {"near, the far bit clear", "Sirius", "Sol", ~farOnly, false, true},
      {"far, the far bit clear", "Betelgeuse", "Sol", ~farOnly, false, false},
      {"without an origin every star is far", "Sirius", nullptr, farOnly, false, true},
      {"the realistic view ignores the filter", "Sirius", "Sol", farOnly, true, true},
  };
  // The map is never opened in this test: the filter and style calls work without the movie.
  const IGalaxyMapUI& ui = *map_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The view's location serves as the route origin. An empty request stands for having none, and
    // then the distance category counts every star as far.
    view_.location = c.origin != nullptr ? Star(c.origin) : SystemRequestRef();
    options_.map[GalaxyMapUIComponent::kRealisticView] = c.realistic ? 1 : 0;
    map_->OnVisualisationChangedTypeEnum(0, GalaxyMapFilters::kTradeData, c.mask);
    // Starting values of -1 show whether the call wrote anything: a colour that is still -1
    // afterwards was left as given.
    float size[3] = {-1.0f, -1.0f, -1.0f};
    float colour[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    // The call returns true for hidden stars too. Hiding is expressed by size 0, so a caller must
    // look at the size and not only at the result.
    ASSERT_TRUE(ui.GetStarStyle(Star(c.star), false, false, size, colour));
    EXPECT_EQ(colour[0] != -1.0f, c.shown) << "a shown star takes the filter's colour";
    if (!c.shown) {
      EXPECT_EQ(size[0], 0.0f) << "hidden";
    }
  }
}

TEST_F(MapUiTest, TheInterfacesStatusMailboxFocusAndPointerCalls) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Received();
  map_->SetStatusProgress(0.25f);
  EXPECT_EQ(map_->GetStatus().mode, 1);
  EXPECT_FLOAT_EQ(map_->GetStatus().progress, 0.25f);
  // Setting texts ends the progress display: the mode returns from 1 to 0 and the progress jumps
  // from 0.25 to 1.
  map_->SetStatusTexts("Sol", "Sirius", 3);
  EXPECT_EQ(map_->GetStatus().mode, 0);
  EXPECT_FLOAT_EQ(map_->GetStatus().progress, 1.0f);
  EXPECT_EQ(std::string(map_->GetStatus().to.Text()), "Sirius");
  EXPECT_EQ(map_->GetStatus().jumps, 3);
  map_->SetStatusTextsNotFound("Sol", "Vega");
  // A route that was not found is marked by -1 jumps, which keeps it apart from the 0 that
  // ClearStatus leaves.
  EXPECT_EQ(map_->GetStatus().jumps, -1);
  map_->ClearStatus();
  EXPECT_EQ(map_->GetStatus().jumps, 0);
  EXPECT_FLOAT_EQ(map_->GetStatus().progress, 0.0f);

  uint32_t mask = 0, value = 0;
  // The mailbox is empty until something is put into it, and then the take reports false.
  EXPECT_FALSE(map_->TakeFilterChange(&mask, &value));
  // Traced through: 33 modulo 32 is 1, so the mask becomes 2; setting bit 4 makes it 18, and
  // clearing bit 4 brings it back to 2. The return value is -1 for a bit now set and 0 for a bit
  // now clear.
  EXPECT_EQ(map_->SetFilterMaskBit(33, true), -1);  // bit 33 is bit 1
  EXPECT_EQ(map_->SetFilterMaskBit(4, true), -1);
  EXPECT_EQ(map_->SetFilterMaskBit(4, false), 0);
  map_->SetFilterValue(9);
  EXPECT_TRUE(map_->TakeFilterChange(&mask, &value));
  EXPECT_EQ(mask, 2u);
  EXPECT_EQ(value, 9u);
  // Taking the change empties the mailbox, so one change is handed out once.
  EXPECT_FALSE(map_->TakeFilterChange(&mask, &value));

  map_->SetEntry(7, 70);
  ASSERT_NE(map_->FindEntry(7), nullptr);
  map_->RemoveEntry(7);
  EXPECT_EQ(map_->FindEntry(7), nullptr);

  map_->OnMouseOver();
  EXPECT_TRUE(map_->IsPointerOverPanels());
  map_->OnMouseOut();
  EXPECT_FALSE(map_->IsPointerOverPanels());

  // The movie is told the opposite of the argument: map focus 1 sends false for the panels and 0
  // sends true. The first 1 is sent even though opening has already sent false; only the repeated
  // 1 is dropped.
  map_->SetMapHasFocus(1);
  map_->SetMapHasFocus(1);  // unchanged: not sent again
  map_->SetMapHasFocus(0);
  map_->CancelTextInput();
  EXPECT_EQ(Received(), (Calls{"GalaxyMapUI.SetFocusOnGUI(false)", "GalaxyMapUI.SetFocusOnGUI(true)",
                               "GalaxyMapUI.CancelTextInput()"}));
}

// The trade view's filters, recording what it is told.
class TradeFilters final : public ITradeRouteDisplay {
 public:
  // Null stands for lists that are not there yet, which is the default; a test sets listed to
  // offer them.
  const std::vector<TradeCategory>* GetCategories() const override { return listed ? &categories : nullptr; }
  const std::vector<TradeCommodity>* GetCommodities() const override { return listed ? &commodities : nullptr; }
  void GetEnabledFraction(float out[4]) const override { out[0] = out[1] = out[2] = out[3] = 0.0f; }
  bool IsRoutesShown() const override { return routesShown; }
  // Only records the request. routesShown stays as the test set it, so it is purely an input to
  // the component.
  void SetRoutesShown(bool shown) override { calls.push_back(std::string("routes ") + (shown ? "on" : "off")); }
  void SetCategoryEnabled(uint32_t index, bool enabled) override {
    calls.push_back("category " + std::to_string(index) + (enabled ? " on" : " off"));
  }
  void SetCommodityEnabled(uint32_t index, bool enabled) override {
    calls.push_back("commodity " + std::to_string(index) + (enabled ? " on" : " off"));
  }
  std::vector<std::string> calls;
  bool listed = false;
  bool routesShown = true;
  std::vector<TradeCategory> categories;
  std::vector<TradeCommodity> commodities;
};

TEST_F(MapUiTest, OpeningSendsTheTradeViewsCategoriesAndCommoditiesAfterTheDataFields) {
  static const TradeRouteCategoryConfig kMetals{"Metals", 3}, kFoods{"Foods", 7};
  static const TradeRouteCommodityConfig kGold{"Gold", 0}, kGrain{"Grain", 1}, kSilver{"Silver", 0};
  TradeFilters trade;
  trade.listed = true;
  trade.routesShown = false;
  // A commodity is referred to by its position in this list, so Gold is 0, Grain is 1 and Silver
  // is 2. Those positions return as the children's uids in the call checked below.
  trade.commodities = {{&kGold, true}, {&kGrain, true}, {&kSilver, false}};
  // Index 9 names no commodity and is left out.
  trade.categories = {{&kMetals, true, {0, 2, 9}}, {&kFoods, false, {1}}};
  // Registered before opening, because the lists are sent as part of the opening calls.
  global_.Register(InterfaceIdFor<ITradeRouteDisplay>(), static_cast<ITradeRouteDisplay*>(&trade));
  ASSERT_NO_FATAL_FAILURE(Open());
  const Calls calls = Received();
  ASSERT_EQ(calls.size(), 8u) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls[3].rfind("GalaxyMapUI.SetDataFields(", 0), 0u) << calls[3];
  // Metals names commodities 0, 2 and 9; with three commodities, 9 falls away and Gold and Silver
  // remain. The closing false is routesShown.
  EXPECT_EQ(calls[4],
            "GalaxyMapUI.SetTradeFields([{uid: 0u, name: \"$Metals_Name;\", colourIndex: 3u, selected: true, "
            "children: [{uid: 0u, name: \"$Gold_Name;\", selected: true}, "
            "{uid: 2u, name: \"$Silver_Name;\", selected: false}]}, "
            "{uid: 1u, name: \"$Foods_Name;\", colourIndex: 7u, selected: false, "
            "children: [{uid: 1u, name: \"$Grain_Name;\", selected: true}]}], false)");
  EXPECT_EQ(calls[5].rfind("GalaxyMapUI.SetJumpRange(", 0), 0u) << calls[5];
}

// The renderer's route line styles as the legend reads them.
struct RouteStyle final : IGalaxyMapRouteStyle {
  // Kind 0 is the laden colour and every other kind is red, so a legend built from the wrong kind
  // would show up in the comparison.
  oVector4 RouteColour(int32_t kind) const override { return kind == 0 ? laden : oVector4(1.0f, 0.0f, 0.0f, 1.0f); }
  oVector4 LadenRouteColour() const override { return laden; }
  // All four numbers are exact in binary floating point, which lets the test compare the legend's
  // colours for equality.
  oVector4 laden{0.25f, 0.5f, 0.75f, 0.625f};
};

// Opening sends the connection legend after the jump range: the route mode,
// the slider's maximum and cargo value, the slider's key in grey at the
// laden route colour's alpha and the fully laden key in that colour, as the
// renderer's route styles give it; without them both keys are clear.
TEST_F(MapUiTest, OpeningSendsTheConnectionLegendInTheRenderersLadenRouteColour) {
  RouteStyle style;
  struct Case {
    const char* name;
    bool styled;
    int32_t mode;
    float sliderValue[4], fullyLaden[4];
  } const cases[] = {
      {"no route styles", false, 1, {0.5f, 0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
      {"the renderer's laden colour", true, 2, {0.5f, 0.5f, 0.5f, 0.625f}, {0.25f, 0.5f, 0.75f, 0.625f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.styled) {
      // The styles are looked up when a map is made, so registering them cannot change the first
      // map. That is why the styled case builds a second one.
      global_.Register(InterfaceIdFor<IGalaxyMapRouteStyle>(), static_cast<IGalaxyMapRouteStyle*>(&style));
      // A map made now finds the renderer's styles.
      prototypes_.push_back(std::make_unique<ObjectPrototype>("StyledGalaxyMap"));
      ASSERT_TRUE(prototypes_.back()->AddComponentByKey(GalaxyMapUIComponent::kClassKey, nullptr, 0));
      GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
      ASSERT_NE(object, nullptr);
      object->GoLive();
      // The first map is closed before the pointer moves on, since TearDown closes only the map
      // that map_ points to. The Received below then removes the calls of that closing.
      map_->OnDeactivated();
      map_ = static_cast<GalaxyMapUIComponent*>(
          static_cast<IGalaxyMapUI*>(object->QueryInterface(InterfaceIdFor<IGalaxyMapUI>())));
      ASSERT_NE(map_, nullptr);
      Received();
    }
    options_.map[GalaxyMapUIComponent::kRouteMode] = c.mode;
    ASSERT_NO_FATAL_FAILURE(Open());
    const Calls calls = Received();
    ASSERT_EQ(calls.size(), 7u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[4].rfind("GalaxyMapUI.SetJumpRange(", 0), 0u) << calls[4];
    // The log prints colours as empty braces, so this text proves only the mode, the cargo values
    // and the labels; the numbers are read from ConnectionColours afterwards.
    EXPECT_EQ(calls[5], "GalaxyMapUI.SetConnections({mode: " + std::to_string(c.mode) +
                            ", maxCargo: 100, currentCargo: 0, "
                            "connectionKey1: {label: \"$GALAXY_MAP_CONNECTION_KEY_SLIDER_VALUE;\", colour: {}}, "
                            "connectionKey2: {label: \"$GALAXY_MAP_CONNECTION_KEY_FULLY_LADEN;\", colour: {}}})");
    const GalaxyMapUIComponent::LegendColours colours = map_->ConnectionColours();
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(colours.sliderValue[k], c.sliderValue[k]) << k;
      EXPECT_EQ(colours.fullyLaden[k], c.fullyLaden[k]) << k;
    }
  }
}

TEST_F(MapUiTest, TheTradeFilterMessagesGoToTheTradeView) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // Sent before any trade view is registered, this change is dropped. It is not kept for later
  // either: the list compared at the end starts with the second message.
  map_->OnTradeCommodityFilterChange(3, false);  // nothing to tell yet
  TradeFilters trade;
  // Registered after opening and still reached by the next message, so the trade view is looked up
  // late and not fixed when the map is made or opened.
  global_.Register(InterfaceIdFor<ITradeRouteDisplay>(), static_cast<ITradeRouteDisplay*>(&trade));
  map_->OnTradeCommodityFilterChange(3, true);
  map_->OnTradeCategoryFilterChange(1, false);
  map_->OnTradeEnabledChange(false);
  EXPECT_EQ(trade.calls, (std::vector<std::string>{"commodity 3 on", "category 1 off", "routes off"}));
}

TEST_F(MapUiTest, ExitAndTheSystemMapButtonBecomeControlPressesInTheInputPass) {
  ASSERT_NO_FATAL_FAILURE(Open());
  view_.hovered = Star("Sirius");
  // The commander must know Sirius, otherwise the system map button would be refused, as the last
  // part of this test shows for Sol.
  Pilot::known.insert(view_.hovered.GetAddress().Value());
  map_->OnExit();
  map_->OnSelectSystemInfoBtn(1);
  // Both requests are pending and one frame serves only the first of them. Pressing both controls
  // in the same frame would fail here.
  Frame();
  // The exit takes the frame; the map request waits for the next.
  EXPECT_EQ(input_.Presses(GalaxyMapUIComponent::kBackControl), 1);
  EXPECT_EQ(input_.Presses(GalaxyMapUIComponent::kSystemMapControl), 0);
  input_.NextFrame();
  Frame();
  EXPECT_EQ(input_.Presses(GalaxyMapUIComponent::kBackControl), 0);
  EXPECT_EQ(input_.Presses(GalaxyMapUIComponent::kSystemMapControl), 1);
  input_.NextFrame();
  // Without a system to show, the request is dropped.
  view_.hovered = SystemRequestRef();
  // Lets the highlight become empty before the request is made.
  Frame();
  map_->RequestSystemMap();
  Frame();
  EXPECT_EQ(input_.Presses(GalaxyMapUIComponent::kSystemMapControl), 0);
  input_.NextFrame();
  // Pointing at Sirius again shows that the earlier request is really gone: one that was still
  // pending would press the control in this frame.
  view_.hovered = Star("Sirius");
  Frame();
  EXPECT_EQ(input_.Presses(GalaxyMapUIComponent::kSystemMapControl), 0);
  // A system the commander knows nothing of has no system map.
  view_.hovered = Star("Sol");
  Frame();
  EXPECT_FALSE(map_->HasSystemMapData(view_.hovered));
  EXPECT_TRUE(map_->HasSystemMapData(Star("Sirius")));
  map_->MapAction(1);
  Frame();
  EXPECT_EQ(input_.Presses(GalaxyMapUIComponent::kSystemMapControl), 0);
  EXPECT_FALSE(map_->HasSystemMapData(SystemRequestRef()));
}

TEST_F(MapUiTest, TheFrameSendsTheRouteEndsOnChangeFollowsTheHighlightAndActsOnPopupButtons) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Received();
  view_.location = Star("Sol");
  Frame();
  Frame();
  view_.selected = Star("Sirius");
  Frame();
  // One look covers three frames. The two entries come from the first frame and from the new
  // selection, so the repeated frame in between sent nothing.
  const Calls route = Received();
  EXPECT_EQ(route, (Calls{"GalaxyMapUI.SetRouteData({current: \"Sol\", destination: \"\"})",
                          "GalaxyMapUI.SetRouteData({current: \"Sol\", destination: \"Sirius\"})"}));

  // The highlight follows the pointed star; losing it clears the panel.
  view_.hovered = Star("Sirius");
  Frame();
  EXPECT_TRUE(map_->GetHighlightedSystem() == view_.hovered);
  EXPECT_TRUE(Received().empty());
  // The popup's buttons act on the highlighted system: 4 selects it with commit, 5 plots a route
  // to it and 2 asks the pilot's cache for its trade routes. The trade request is recorded by
  // Pilot and the other two by the view, hence the two checks.
  map_->OnSelectSystemInfoBtn(4);
  map_->OnSelectSystemInfoBtn(5);
  map_->OnSelectSystemInfoBtn(2);
  map_->OnSelectSystemInfoBtn(9);  // no such button
  EXPECT_EQ(Pilot::tradeRequests, std::vector<uint64_t>{view_.hovered.GetAddress().Value()});
  EXPECT_EQ(view_.log,
            (std::vector<std::string>{"commit Sirius", "plot " + std::to_string(view_.hovered.GetAddress().Value())}));
  view_.hovered = SystemRequestRef();
  Frame();
  EXPECT_FALSE(map_->GetHighlightedSystem());
  EXPECT_EQ(Received(), Calls{"GalaxyMapUI.ClearSelectedData()"});

  // The find box's exact look-up selects a resolved system at once; a name
  // that matches nothing selects nothing.
  view_.log.clear();
  // A find selects without committing, unlike the popup's destination button, so the log reads
  // "select" and not "commit".
  map_->OnFindSystem(oStringA("Sirius"), true);
  map_->OnFindSystem(oStringA("No Such Star"), true);
  EXPECT_EQ(view_.log, std::vector<std::string>{"select Sirius"});
}

// Popup button 3 buys the highlighted system's exploration data: only once
// the offer list has ended (complete or failed), one purchase at a time,
// then waiting for the client's purchase and for the commander's survey
// data to know the system.
TEST_F(MapUiTest, TheExplorationPurchaseWaitsForTheOffersThenBuysOnceAndEndsWhenTheDataArrive) {
  WebClient client;
  global_.Register(InterfaceIdFor<ISurveyWebClient>(), static_cast<ISurveyWebClient*>(&client));
  ASSERT_NO_FATAL_FAILURE(Open());
  // Opening asks for the offers by itself, so the purchase state starts as waiting and not as
  // idle.
  EXPECT_EQ(map_->PurchaseState(), GalaxyMapUIComponent::kOffersRequested) << "from the opening";
  view_.hovered = Star("Sirius");
  Frame();
  const uint64_t sirius = view_.hovered.GetAddress().Value();
  ASSERT_EQ(client.updates, 1) << "the client is advanced once a frame";

  // Each step sets the client's states, runs one frame and then checks the result. The steps share
  // one map and one client, so they must stay in this order.
  struct Step {
    const char* what;
    int32_t list, purchase;  // the client's states before the step
    bool known;              // the commander's survey data know Sirius
    bool press;              // button 3 pressed before the frame
    int32_t state;           // the purchase state after the frame
    size_t bought;           // purchases asked of the client so far
  };
  const Step steps[] = {
      {"pressed while the offers are asked for: nothing bought", ISurveyWebClient::kBusy, 0, false, true,
       GalaxyMapUIComponent::kOffersRequested, 0},
      {"a failed offer list ends the wait", ISurveyWebClient::kFailed, 0, false, false,
       GalaxyMapUIComponent::kPurchaseIdle, 0},
      {"pressed: the purchase is sent", ISurveyWebClient::kFailed, 0, false, true, GalaxyMapUIComponent::kPurchaseSent,
       1},
      {"pressed again while it runs: no second purchase", ISurveyWebClient::kFailed, ISurveyWebClient::kBusy, false,
       true, GalaxyMapUIComponent::kPurchaseSent, 1},
      {"a failed purchase is not a complete one", ISurveyWebClient::kFailed, ISurveyWebClient::kFailed, false, false,
       GalaxyMapUIComponent::kPurchaseSent, 1},
      {"complete: waiting for the data", ISurveyWebClient::kFailed, ISurveyWebClient::kComplete, false, false,
       GalaxyMapUIComponent::kAwaitingData, 1},
      {"the data not known yet", ISurveyWebClient::kFailed, ISurveyWebClient::kComplete, false, false,
       GalaxyMapUIComponent::kAwaitingData, 1},
      {"the data known: idle again", ISurveyWebClient::kFailed, ISurveyWebClient::kComplete, true, false,
       GalaxyMapUIComponent::kPurchaseIdle, 1},
      {"and a new purchase may start", ISurveyWebClient::kFailed, ISurveyWebClient::kIdle, true, true,
       GalaxyMapUIComponent::kPurchaseSent, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    client.list = step.list;
    client.purchase = step.purchase;
    // The knowledge is only ever added, so Sirius stays known for the last step, which shows that
    // a known system does not prevent a new purchase.
    if (step.known) Pilot::known.insert(sirius);
    if (step.press) map_->OnSelectSystemInfoBtn(3);
    Frame();
    EXPECT_EQ(map_->PurchaseState(), step.state);
    ASSERT_EQ(client.bought.size(), step.bought);
    if (step.bought > 0) {
      EXPECT_EQ(client.bought.back(), sirius);
    }
    // The address is kept only while a purchase is running or its data are awaited. In the other
    // two states it must be null, so that no old target is left behind.
    if (step.state == GalaxyMapUIComponent::kPurchaseSent || step.state == GalaxyMapUIComponent::kAwaitingData) {
      EXPECT_EQ(map_->PurchaseAddress().Value(), sirius);
    } else {
      EXPECT_TRUE(map_->PurchaseAddress().IsNull()) << "the address is cleared";
    }
  }
  // One update from the frame before the loop and one from each of the nine steps make 10,
  // whatever state the purchase is in.
  EXPECT_EQ(client.updates, 1 + static_cast<int>(std::size(steps)));
}

// Without a survey web client nothing could end a purchase: none starts.
TEST_F(MapUiTest, WithoutASurveyWebClientTheExplorationButtonBuysNothing) {
  ASSERT_NO_FATAL_FAILURE(Open());
  view_.hovered = Star("Sirius");
  Frame();
  map_->OnSelectSystemInfoBtn(3);
  Frame();
  // The state set by opening stays, since no client can report the end of the offer list. The
  // press is therefore refused and no address is stored.
  EXPECT_EQ(map_->PurchaseState(), GalaxyMapUIComponent::kOffersRequested);
  EXPECT_TRUE(map_->PurchaseAddress().IsNull());
}

TEST_F(MapUiTest, TheFrameSendsTheServersTimeOfDayAndDateOnlyOnChange) {
  Clock clock;
  global_.Register(InterfaceIdFor<oWeb::IServerTime>(), static_cast<oWeb::IServerTime*>(&clock));
  ASSERT_NO_FATAL_FAILURE(Open());
  Received();
  // The sum is 2764799 seconds: 31 whole days lead to 1 February and the remaining 86399 are the
  // last second of that day. The year sent is 1286 later than the clock's, so 1970 becomes 3256.
  clock.seconds = 31 * 86400 + 86399;  // 1 February 1970, 23:59:59
  Frame();
  Frame();
  EXPECT_EQ(Received(), (Calls{"GalaxyMapUI.SetTime(86399u)",
                               "GalaxyMapUI.SetDate(\"$DATE:#month=$MONTH_SHORT_2;:#day=&1:#year=&3256;\")"}));
  // 2764800 is exactly 32 days, so the time of day wraps to 0 and the day becomes 2: both values
  // change and both are sent.
  clock.seconds += 1;  // midnight of the next day
  Frame();
  EXPECT_EQ(Received(), (Calls{"GalaxyMapUI.SetTime(0u)",
                               "GalaxyMapUI.SetDate(\"$DATE:#month=$MONTH_SHORT_2;:#day=&2:#year=&3256;\")"}));
}

TEST_F(MapUiTest, ThePopupIsShownOnScreenFollowsItsStarAndHidesOffScreenOrOnAnotherHighlight) {
  Graphics graphics;
  global_.Register(InterfaceIdFor<IGraphicsManager>(), static_cast<IGraphicsManager*>(&graphics));
  ASSERT_NO_FATAL_FAILURE(Open());
  view_.hovered = Star("Sirius");
  // The star is highlighted before its popup is shown, because a frame hides a popup once the
  // highlight moves to another star.
  Frame();
  Received();
  const oVector4 star = view_.hovered.GetPosition();
  const std::vector<map_panels::PopupButton> buttons = {
      {map_panels::kButtonDestination, oStringA("$GALAXY_MAP_SELECT_DESTINATION;"), true, "destination"}};

  // Off screen: nothing is sent, the kept position stays.
  graphics.onScreen = false;
  // The call reports false when the star cannot be projected, and it changes nothing: the popup
  // stays hidden and its position stays at the origin.
  EXPECT_FALSE(map_->ShowSystemPopup(star, "Sirius", "$GALAXY_MAP_INFO_distance; 8.6", buttons, false, true));
  EXPECT_FALSE(map_->IsInfoPopupShown());
  EXPECT_EQ(map_->PopupPosition().x(), 0.0f);
  EXPECT_EQ(map_->PopupPosition().y(), 0.0f);
  EXPECT_TRUE(Received().empty());

  graphics.onScreen = true;
  ASSERT_TRUE(map_->ShowSystemPopup(star, "Sirius", "$GALAXY_MAP_INFO_distance; 8.6", buttons, false, true));
  EXPECT_TRUE(map_->IsInfoPopupShown());
  // The kept position is the star's place in the galaxy, not the projected screen point, so that
  // each frame can project it again as the view moves.
  EXPECT_EQ(map_->PopupPosition().x(), star.x());
  EXPECT_EQ(map_->PopupPosition().z(), star.z());
  Frame();
  Calls calls = Received();
  ASSERT_EQ(calls.size(), 2u) << ::testing::PrintToString(calls);
  // The log shows vector values without their fields.
  EXPECT_EQ(calls[0],
            "GalaxyMapUI.SetSystemInfoPopupDataAndShow({pos: {}, label: \"Sirius\", info: \"$GALAXY_MAP_INFO_distance; "
            "8.6\", wantedInfo: \"\", hasStoredShip: false, hasMission: true, buttons: [{id: 4, label: "
            "\"$GALAXY_MAP_SELECT_DESTINATION;\", selectable: true, icon: \"destination\"}]})");
  EXPECT_EQ(calls[1], "GalaxyMapUI.UpdatePopupPos({})");

  // The star leaves the screen: hidden, and no longer followed.
  graphics.onScreen = false;
  Frame();
  // The second frame off screen must add nothing: the popup is hidden once and then left alone.
  Frame();
  EXPECT_EQ(Received(), Calls{"GalaxyMapUI.HideSystemInfoPopup()"});
  EXPECT_FALSE(map_->IsInfoPopupShown());

  // Another highlight hides a shown popup (after the side panel is cleared).
  graphics.onScreen = true;
  ASSERT_TRUE(map_->ShowSystemPopup(star, "Sirius", "", buttons, false, false));
  Received();
  view_.hovered = SystemRequestRef();
  Frame();
  EXPECT_EQ(Received(), (Calls{"GalaxyMapUI.ClearSelectedData()", "GalaxyMapUI.HideSystemInfoPopup()"}));
  EXPECT_FALSE(map_->IsInfoPopupShown());
}

TEST_F(MapUiTest, AHighlightedStarsSidePanelAndPopupAreBuiltOnceItsGeneratedSystemIsReady) {
  Graphics graphics;
  Systems& systems = systems_;
  systems.access = galaxy_.access.get();
  global_.Register(InterfaceIdFor<IGraphicsManager>(), static_cast<IGraphicsManager*>(&graphics));
  global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&systems));
  ASSERT_NO_FATAL_FAILURE(Open());
  view_.location = Star("Sol");
  // Not generated yet: no side panel, no popup.
  systems.ready = false;
  view_.hovered = Star("Sirius");
  Frame();
  Frame();
  Calls calls = Received();
  EXPECT_FALSE(map_->IsInfoPopupShown());
  for (const std::string& call : calls) {
    EXPECT_EQ(call.find("SetSystemInfoPopupDataAndShow"), std::string::npos);
    EXPECT_EQ(call.find("SetSelectedData"), std::string::npos);
  }

  // Ready: the side panel, then the popup with the distance from the
  // route origin and its buttons, once; then only followed.
  systems.ready = true;
  // A different star is needed: the system for Sirius was made while ready was false and would
  // stay unready.
  view_.hovered = Star("Procyon");
  // Makes Procyon an explored system, which adds the political and economic rows to the side panel
  // and makes the system map button selectable.
  Pilot::known.insert(view_.hovered.GetAddress().Value());
  Frame();
  EXPECT_TRUE(map_->IsInfoPopupShown());
  // The expected distance is computed from the two positions and formatted by the same helper, so
  // the test does not rest on a written-out number.
  const oVector4 d = view_.hovered.GetPosition() - view_.location.GetPosition();
  const oStringA info = map_panels::DistanceInfo(std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z()));
  calls = Received();
  ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
  // The side panel: one star (its class as a star without a description
  // reads), no description and no metadata (the defaults), explored, so
  // the allegiance to population rows, then the catalogue numbers.
  EXPECT_EQ(
      calls[0],
      "GalaxyMapUI.SetSelectedData([{type: 4, label: \"Procyon\", headerType: 0}, {type: 2, text: "
      "\"$no_description;\"}, {type: 1, label: \"$GALAXY_MAP_INFO_star_type;\", detail: \"ERROR1 NoSystem\", "
      "isBad: false}, {type: 1, label: \"$GALAXY_MAP_INFO_allegiance;\", detail: \"$faction_UNDEFINED;\", isBad: "
      "false}, {type: 1, label: \"$GALAXY_MAP_INFO_economy;\", detail: \"$economy_None;\", isBad: false}, {type: "
      "1, label: \"$GALAXY_MAP_INFO_government;\", detail: \"$government_None;\", isBad: false}, {type: 1, label: "
      "\"$GALAXY_MAP_INFO_population;\", detail: \"$UNIT:#value=0;\", isBad: false}, {type: 1, label: "
      "\"$GALAXY_MAP_INFO_Hip;\", detail: \"$UNIT:#value=37279;\", isBad: false}, {type: 1, label: "
      "\"$GALAXY_MAP_INFO_HD;\", detail: \"$UNIT:#value=61421;\", isBad: false}])");
  // Drops the checked side panel call, which leaves the popup at index 0 and its position update
  // at index 1.
  calls.erase(calls.begin());
  EXPECT_EQ(calls[0],
            std::string("GalaxyMapUI.SetSystemInfoPopupDataAndShow({pos: {}, label: \"Procyon\", info: \"") +
                info.Text() +
                "\", wantedInfo: \"\", hasStoredShip: false, hasMission: false, buttons: [{id: 4, label: "
                "\"$GALAXY_MAP_SELECT_DESTINATION;\", selectable: true, icon: \"destination\"}, {id: 5, "
                "label: \"$GALAXY_MAP_PLOT_ROUTE_UNAVAILABLE;\", selectable: false, icon: \"route\"}, {id: 1, "
                "label: \"$GALAXY_MAP_SYSTEM_VIEW_LABEL;\", selectable: true, icon: \"map\"}]})");
  EXPECT_EQ(calls[1], "GalaxyMapUI.UpdatePopupPos({})");
  Frame();
  EXPECT_EQ(Received(), Calls{"GalaxyMapUI.UpdatePopupPos({})"});
}

TEST_F(MapUiTest, TheCargoSliderStoresTheCargoAndSendsTheJumpRange) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Received();
  map_->OnCargoSliderChanged(12.5f);
  EXPECT_FLOAT_EQ(map_->GetCargoValue(), 12.5f);
  // Without a ship the range is 0, and the movie is told so again even though the number is the
  // same as at opening.
  EXPECT_EQ(map_->GetJumpRange(), 0.0f);
  EXPECT_EQ(Received(), Calls{"GalaxyMapUI.SetJumpRange(\"$LIGHT_YEAR_DISTANCE:#value=0.000000;\")"});
}

// The trade button needs the commander online with a commander id and the
// ship on a pad; it then says none for a system without an economy, the
// age of owned data, or the price of data not owned yet.
TEST_F(MapUiTest, ThePopupsTradeButtonFollowsTheDataServicesAndTheTradeData) {
  Graphics graphics;
  Meta meta;
  systems_.access = galaxy_.access.get();
  global_.Register(InterfaceIdFor<IGraphicsManager>(), static_cast<IGraphicsManager*>(&graphics));
  global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&systems_));
  global_.Register(InterfaceIdFor<ISystemMetaData>(), static_cast<ISystemMetaData*>(&meta));
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
  ASSERT_TRUE(prototypes_.back()->AddComponent(Hull::kClassName, nullptr, 0));
  const GameObjectHandle ship = Create(*prototypes_.back());
  GameObject::FromHandle(ship)->GoLive();
  ASSERT_NO_FATAL_FAILURE(Open());
  view_.location = Star("Sol");
  const SystemRequestRef procyon = Star("Procyon");
  const SystemRequestRef sirius = Star("Sirius");
  Pilot::price = 100;
  // The age and the price are different numbers, so a label that used the wrong one would be
  // caught: 3600 may appear only for owned data and 100 only for data on offer.
  Pilot::age = 3600;
  Pilot::owned = {sirius.GetAddress().Value()};

  // The rows are compared with this pointer by address further down, so they must use this
  // variable and not a literal with the same text.
  const char* const kNone = "no trade button";
  // The first four rows each take away one condition for the button. The last three meet them all
  // and differ in the economy or in who owns the data.
  struct Case {
    const char* what;
    bool online, commander, hasShip, landed;
    uint32_t economy;
    bool isSirius;
    const char* trade;  // the trade button's label and selectable, or kNone
  } const cases[] = {
      {"offline", false, true, true, true, 2, false, kNone},
      {"no commander id", true, false, true, true, 2, false, kNone},
      {"no ship", true, true, false, true, 2, false, kNone},
      {"the ship in flight", true, true, true, false, 2, false, kNone},
      {"no economy", true, true, true, true, 1, false, "label: \"$GALAXY_MAP_TRADE_DATA_NONE;\", selectable: false"},
      {"offered, not owned", true, true, true, true, 2, false,
       "label: \"$GALAXY_MAP_BUY_TRADE_DATA_LABEL:#cost=100;\", selectable: false"},
      {"owned", true, true, true, true, 2, true,
       "label: \"$GALAXY_MAP_TRADE_DATA_OWNED:#time=3600;\", selectable: false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pilot::online = c.online;
    Pilot::hasCommander = c.commander;
    Pilot::ship = c.hasShip ? ship : GameObjectHandle();
    Hull::landed = c.landed;
    const SystemRequestRef& system = c.isSirius ? sirius : procyon;
    // operator[] creates the record on first use. Only the economy is set per row, so Procyon's
    // single record is overwritten from row to row.
    meta.records[system.GetAddress().Value()].primaryEconomy = c.economy;
    // Highlight nothing, then the system, so the popup is built afresh.
    view_.hovered = SystemRequestRef();
    Frame();
    Received();
    view_.hovered = system;
    Frame();
    ASSERT_TRUE(map_->IsInfoPopupShown());
    std::string popup;
    // The same frame also sends the side panel and the position update, so the popup's call is
    // picked out by its name.
    for (const std::string& call : Received()) {
      if (call.find("SetSystemInfoPopupDataAndShow") != std::string::npos) popup = call;
    }
    ASSERT_FALSE(popup.empty());
    // Button id 2 is the trade button. The checks below cut the text from here to the next closing
    // brace, which is the whole button, and leave the other buttons out of the comparison.
    const size_t trade = popup.find("{id: 2, ");
    if (c.trade == kNone) {
      EXPECT_EQ(trade, std::string::npos) << popup;
    } else {
      ASSERT_NE(trade, std::string::npos) << popup;
      EXPECT_EQ(popup.substr(trade, popup.find('}', trade) - trade),
                std::string("{id: 2, ") + c.trade + ", icon: \"trade\"")
          << popup;
    }
  }
}

}  // namespace galaxy_map_ui_test
