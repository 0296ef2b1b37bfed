// The system map's panel movie: the loading dialog shown once with the
// system's name while readiness waits for the map movie; the galaxy map's
// panels hidden on entering and restored (ships off) on leaving, and left
// alone by a stop that holds no movie; "Exit" leaving once from the next
// frame-end pass however often it came; the frame's balance, popup place
// and click on the map.
#include "game/maps/system/system_map_ui.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/input_manager_interface.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/ui/ui_screen_proxy.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/systems/game_services.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/frontend/frontend_fixture.h"
#include "tests/game/galaxymap/standin_galaxy_services.h"
#include "tests/game/market_stats_stub.h"

namespace system_map_ui_test {

using Calls = std::vector<std::string>;
using system_map::SystemMapUI;

// The pointer at a set place; controls made on request.
class Input final : public IInputManager, public InputControlOwner {
 public:
  // The records were made with this object as their owner, so they are let go here while the whole
  // object still stands.
  ~Input() override {
    for (auto& [name, ref] : refs) ref.Reset();
  }
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  // Makes the record on the first request and returns that same one afterwards, so a test that
  // sets the state of a named control changes what the map movie reads under that name.
  InputControlRef GetControl(const char* name) override {
    InputControlRef& ref = refs[name];
    if (!ref) ref = InputControlRef(InputControlRef::NewRecord(oStringA(name), this));
    return ref;
  }
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  // Only the pixel position below is answered; a caller asking for the normalised one is told
  // there is none.
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t* x, int32_t* y, bool) override {
    *x = cursorX;
    *y = cursorY;
    return true;
  }
  void LockControls() override {}
  void UnlockControls() override {}
  void ForgetNamedRecord(const oStringA&, InputControl*) override {}
  std::map<std::string, InputControlRef> refs;
  ControlGroupTable groups;
  int32_t cursorX = 0, cursorY = 0;
};

// Projects onto the screen at (x + 100, y + 200) while on screen.
class Graphics final : public graphics_test::NullGraphicsManager {
 public:
  bool ProjectToScreenWithView(const oVector4& point, int32_t index, oVector4* out) const override {
    // Only view 0 projects. On a refusal the output is left untouched; otherwise (1, 2, 3) comes
    // out as (101, 202), with the depth dropped.
    if (!onScreen || index != 0) return false;
    *out = oVector4(point.x() + 100.0f, point.y() + 200.0f, 0.0f, 0.0f);
    return true;
  }
  bool onScreen = true;
};

// The local player has a character, which SetUp fills in with the pilot that carries the wallet,
// but never a ship.
struct Players final : IPlayerService {
  GameObjectHandle GetLocalCharacter() const override { return character; }
  GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
  GameObjectHandle character;
};

class Wallet final : public ComponentBase, public MarketStatsStub {
 public:
  static constexpr const char* kClassName = "SystemMapUiTestWallet";
  Wallet(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Puts the wallet in the object's registry as its market stats, which is how SetUp finds it
  // again through the pilot's QueryInterface.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IMarketStats>(registry, this, clearing);
  }
};

// The map the movie belongs to: its system and the picks it is given.
class Host final : public ComponentBase, public system_map::ISystemMapUIHost {
 public:
  static constexpr const char* kClassName = "SystemMapUiTestHost";
  Host(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Null stands for a map that has no system to name; the loading dialog then shows an empty name.
  const SystemAddress* MapAddress() const override { return named ? &address : nullptr; }
  void PickAtScreenPoint(float x, float y) override {
    // Whole pixels only: the fraction is cut off, so a pick at (640.0, 360.0) is kept as
    // "640,360".
    picks.push_back(std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
  }
  SystemAddress address;
  bool named = true;
  std::vector<std::string> picks;
};

class SystemMapUiTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    std::string error;
    ASSERT_TRUE(galaxy_.Build(&error)) << error;
    galaxy_.Register(global_);
    // The recorder goes in before the UI system starts, and TearDown takes it out only after that
    // system has shut down.
    sui::Install(&recorder_);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(sui::System::Init(&allocator_, sui::RootHeapDesc{}));
    ASSERT_TRUE(UIValuePool::Create(128));
    ASSERT_TRUE(JobSystem::Init(4));
    ASSERT_NE(JobSystem::Instance()->StartWorkers(nullptr, 0, 3, nullptr), 0u);
    // The definitions must be in place before Setup below is handed the list. GalaxyMapUI and
    // DialogBox are the two movies whose calls the tests compare.
    for (const char* name : {"MouseCursor", "LoadingSpinner", "MenuBackground", "Screen", "GalaxyMapUI", "DialogBox"})
      definitions_.Add(name);
    // The method lists end with a null pointer, which is what stops this loop and the next.
    for (const char* const* method = UIMethodLists::kGalaxyMapPanel; *method != nullptr; ++method)
      loader_.log.members.insert(*method);
    for (const char* const* method = UIMethodLists::kListDialog; *method != nullptr; ++method)
      loader_.log.members.insert(*method);
    // Received reads the log as trees, so that expected strings can spell out nested values such
    // as the panel flags.
    loader_.log.trees = true;
    ui_ = std::make_unique<UserInterfaceServices>();
    ui_->SetDisplayToken(1);
    ASSERT_TRUE(ui_->Setup(&definitions_, nullptr, 1280, 720, {}, &loader_));
    // Each pointer is cast to the exact interface it is registered under, since a class with two
    // bases, such as Input, can hold them at different addresses.
    global_.Register(InterfaceIdFor<IUserInterface>(), static_cast<IUserInterface*>(ui_.get()));
    global_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(&input_));
    global_.Register(InterfaceIdFor<IGraphicsManager>(), static_cast<IGraphicsManager*>(&graphics_));
    global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players_));

    prototypes_.push_back(std::make_unique<ObjectPrototype>("Pilot"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(Wallet::kClassName, nullptr, 0));
    players_.character = Create(*prototypes_.back());
    GameObject* pilot = GameObject::FromHandle(players_.character);
    pilot->GoLive();
    // The first cast names the interface that Wallet registered; the second steps down from that
    // base to the wallet, whose address may differ because it has another base before it.
    wallet_ = static_cast<Wallet*>(static_cast<IMarketStats*>(pilot->QueryInterface(InterfaceIdFor<IMarketStats>())));
    ASSERT_NE(wallet_, nullptr);

    prototypes_.push_back(std::make_unique<ObjectPrototype>("Map"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(Host::kClassName, nullptr, 0));
    GameObject* map = GameObject::FromHandle(Create(*prototypes_.back()));
    ASSERT_NE(map, nullptr);
    // The host is picked out by index below, so it must be the only component.
    ASSERT_EQ(map->Components().size(), 1u);
    host_ = dynamic_cast<Host*>(map->Components()[0]);
    ASSERT_NE(host_, nullptr);
    // This address is what makes the loading dialog say "Sol" when the host is named.
    ASSERT_TRUE(galaxy_.world->FindSystem("Sol", &host_->address));
    movie_ = std::make_unique<SystemMapUI>(*host_, *host_);
  }
  void TearDown() override {
    // The movie holds references to the host component, so it goes before the object world that
    // owns the component, and before the UI services it talks to.
    movie_.reset();
    ObjectWorld::TearDown();
    ui_.reset();
    JobSystem::Shutdown();
    // Checked once the movie, the objects and the UI are gone and before the pool is destroyed: a
    // count above zero here means that something still holds a UI value.
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    sui::System::Shutdown();
    oSymbolTable::ReleaseGlobal();
    sui::Install(nullptr);
  }
  void BeforeArenaStops() override { galaxy_.Release(); }
  // The movies' calls since the last look, whole value trees.
  Calls Received() {
    // Calls reach the log only as the UI runs, so one UI frame is run and its jobs are waited for
    // before the log is read. The plain form of the log is taken and dropped; the tree form is
    // returned, and both start empty for the next look.
    ui_->Frame(1 / 60.0f);
    ui_->Host()->Manager()->WaitForJobs();
    loader_.log.Take();
    return loader_.log.TakeTrees();
  }
  // Runs the readiness step until the map movie is ready and the dialog
  // shown (a hang guard only); answers the calls made meanwhile.
  Calls WaitUntilReady() {
    Calls calls;
    bool ready = false;
    // Both conditions are needed, as the movie may be ready before the dialog has been shown. Only
    // the latest step's answer is kept, and Received inside the loop also runs the UI frame that
    // lets loading go on. After 400 steps the loop gives up and the check below fails if the movie
    // isn't ready.
    for (int i = 0; i < 400 && !(ready && movie_->IsDialogShown()); ++i) {
      ReadinessReporter reporter(true);
      ready = movie_->WaitForMovies(reporter);
      for (std::string& call : Received()) calls.push_back(std::move(call));
    }
    EXPECT_TRUE(ready);
    return calls;
  }
  // Readiness, start and the switch to the map movie, shown.
  void Open() {
    // The calls made on the way are thrown away here and by the last Received, so a test that
    // starts with Open sees only what it causes itself.
    WaitUntilReady();
    movie_->Start();
    movie_->SwitchMovie();
    movie_->ShowMovie();
    Received();
  }
  // Runs the update pass and then the frame-end pass, but not the UI's own frame: calls made here
  // show up at the next Received.
  void Frame() {
    float dt = 1 / 60.0f;
    gFrameUpdateHub.Run(&dt);
    gFrameEndHub.Run(&dt);
  }

  // Built with the fixture, so both types exist before SetUp adds components by these class names.
  ComponentType<Host> hostType_{Host::kClassName, 4};
  ComponentType<Wallet> walletType_{Wallet::kClassName, 4};
  map_test::StandInGalaxyServices galaxy_;
  sui::Recorder recorder_;
  frontend_test::KitAllocator allocator_;
  frontend_test::Definitions definitions_;
  frontend_test::Loader loader_;
  std::unique_ptr<UserInterfaceServices> ui_;
  Input input_;
  Graphics graphics_;
  Players players_;
  Wallet* wallet_ = nullptr;
  Host* host_ = nullptr;
  std::unique_ptr<SystemMapUI> movie_;
};

// Keeps the calls that start with the prefix, in their order. Searching backwards from position 0
// can match only at the start, so a prefix found later in a call doesn't count.
Calls OfMovie(const Calls& calls, const std::string& prefix) {
  Calls out;
  for (const std::string& call : calls)
    if (call.rfind(prefix, 0) == 0) out.push_back(call);
  return out;
}

// What entering the map sends. It differs from the set sent on leaving in every flag but ships,
// which is off in both.
constexpr const char* kHiddenPanels =
    "GalaxyMapUI.ConfigurePanelVisibility({search: false, routePlanning: false, filters: false, options: false, "
    "info: false, ships: false})";
constexpr const char* kGalaxyPanels =
    "GalaxyMapUI.ConfigurePanelVisibility({search: true, routePlanning: true, filters: true, options: true, "
    "info: true, ships: false})";

TEST_F(SystemMapUiTest, TheLoadingDialogNamesTheSystemOnceWhileReadinessWaitsForTheMapMovie) {
  struct Case {
    const char* label;
    bool named;
    const char* text;
  };
  // The second case has no address, so the text keeps its system parameter with nothing after the
  // equals sign.
  const Case cases[] = {
      {"Sol", true, "$SYSTEM_MAP_Loading_Text:#system=Sol;"},
      {"no system", false, "$SYSTEM_MAP_Loading_Text:#system=;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    host_->named = c.named;
    // A new movie for each case, since the dialog is shown once per movie. The new one is made
    // before the old one is destroyed by the assignment.
    movie_ = std::make_unique<SystemMapUI>(*host_, *host_);
    Received();  // the last case's movie closing its dialog
    ReadinessReporter waiting(true);
    // The map movie may answer ready at the first step, so the waiting text is checked only when
    // it really waits.
    if (!movie_->WaitForMovies(waiting)) {
      EXPECT_EQ(std::string(waiting.Text().Text()), "Delayed by UI movie 'GalaxyMapUI' (Loading)");
    }
    const Calls calls = WaitUntilReady();
    const std::string dialog = std::string("DialogBox.SetData({title: \"$SYSTEM_MAP_Loading_Title;\", dialog: \"") +
                               c.text + "\", defaultItem: 0, showWaitAnim: 1, items: [], embiggen: false})";
    // The whole list is compared over however many steps the wait took, so a dialog opened or
    // filled twice would fail here.
    EXPECT_EQ(calls, (Calls{"DialogBox.Open()", dialog, "DialogBox.Show()"}));
    // Later steps only wait for the map movie.
    ReadinessReporter again(true);
    EXPECT_TRUE(movie_->WaitForMovies(again));
    EXPECT_EQ(Received(), Calls{});
    EXPECT_TRUE(movie_->IsDialogShown());
    Received();
  }
}

TEST_F(SystemMapUiTest, EnteringHidesEveryPanelAndLeavingRestoresThemWithoutTheShips) {
  WaitUntilReady();
  movie_->Start();
  // Answered as a number, zero while the pointer has not been reported over the movie.
  EXPECT_EQ(movie_->MouseIsOverGui(), 0.0f);
  movie_->SwitchMovie();
  movie_->ShowMovie();
  movie_->EnterSystemMap();
  EXPECT_TRUE(movie_->IsHoldingMovie());
  // The loading dialog closes as the map movie opens (the two movies take
  // their calls in either order).
  const Calls calls = Received();
  // Splitting the calls by movie keeps the order within each one strict while allowing the two to
  // mix. The panels are hidden only after the movie is open and shown.
  EXPECT_EQ(OfMovie(calls, "GalaxyMapUI."),
            (Calls{"GalaxyMapUI.Open()", "GalaxyMapUI.Show()", kHiddenPanels, "GalaxyMapUI.ClearSelectedData()"}));
  EXPECT_EQ(OfMovie(calls, "DialogBox."), Calls{"DialogBox.Close()"});

  movie_->Stop();
  EXPECT_FALSE(movie_->IsHoldingMovie());
  // The panels must be restored before the close, while the movie is still held and can take the
  // call.
  EXPECT_EQ(Received(), (Calls{kGalaxyPanels, "GalaxyMapUI.Close()"}));
  // Once left, a second stop leaves the panels as they are.
  movie_->Stop();
  EXPECT_EQ(Received(), Calls{});
}

TEST_F(SystemMapUiTest, AStopWithoutTheMovieLeavesThePanelsAlone) {
  WaitUntilReady();
  movie_->Start();
  // Drops whatever loading and starting sent, so that the check below sees the stop alone.
  // SwitchMovie was never called, so the map movie is not held.
  Received();
  movie_->Stop();
  EXPECT_EQ(Received(), Calls{});
}

TEST_F(SystemMapUiTest, ExitTwiceBeforeTheNextPassLeavesOnce) {
  Open();
  movie_->OnExit();
  movie_->OnExit();
  // The two exits are kept as a single request, which stays set until a frame-end pass handles it.
  EXPECT_TRUE(movie_->IsExitRequested());
  // Nothing leaves inside the movie's dispatch.
  EXPECT_EQ(Received(), Calls{});
  EXPECT_TRUE(movie_->IsHoldingMovie());
  // The frame-end pass does the leaving: it clears the request and lets the movie go, and the
  // calls it made are read just below.
  Frame();
  EXPECT_FALSE(movie_->IsExitRequested());
  EXPECT_FALSE(movie_->IsHoldingMovie());
  Calls calls = Received();
  int leaves = 0;
  // Each comparison adds one when the call restores the galaxy map's panels, which happens once
  // for each time the map is left.
  for (const std::string& call : calls) leaves += call == kGalaxyPanels;
  EXPECT_EQ(leaves, 1) << ::testing::PrintToString(calls);
  // The pass has dropped out: the next frames leave nothing more.
  movie_->Stop();
  // Neither the explicit stop nor another frame may restore or close again, as the movie was
  // already let go.
  Frame();
  EXPECT_EQ(Received(), Calls{});
}

TEST_F(SystemMapUiTest, TheFrameSendsTheBalanceOnceFollowsThePopupAndPicksOnAClickOffTheMovie) {
  // Set before the first frame, which is the one that sends the balance.
  wallet_->credits = 1234567;
  Open();
  Frame();
  Calls calls = Received();
  int balances = 0;
  for (const std::string& call : calls) {
    if (call.rfind("GalaxyMapUI.SetBalance(", 0) == 0) {
      ++balances;
      // The number travels as a parameter of the text, plain and without separators: 1234567
      // credits give "#ammount=1234567;".
      EXPECT_EQ(call, "GalaxyMapUI.SetBalance(\"$STATION_SERVICES_BALANCE:#ammount=1234567;\")");
    }
  }
  EXPECT_EQ(balances, 1) << ::testing::PrintToString(calls);
  Frame();
  // The balance hasn't changed, so it isn't sent again. A call that doesn't start with the prefix
  // gives npos, which is not 0 and passes.
  for (const std::string& call : Received()) EXPECT_NE(call.rfind("GalaxyMapUI.SetBalance(", 0), 0u) << call;

  // The popup: shown where it projects, followed each frame, hidden on
  // request; off screen it is neither shown nor moved.
  movie_->ShowSystemPopup(oVector4(1.0f, 2.0f, 3.0f, 1.0f), oStringA("Earth"), oStringA("Title"), oStringA("Sub"));
  EXPECT_TRUE(movie_->IsPopupShown());
  calls = Received();
  // Showing sends one call that carries both the place and the texts. The checks match the text
  // around the position but not the position itself.
  ASSERT_EQ(calls.size(), 1u) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls[0].rfind("GalaxyMapUI.SetSystemInfoPopupDataAndShow({pos: ", 0), 0u) << calls[0];
  EXPECT_NE(calls[0].find("label: \"Earth\", info: \"Title\", wantedInfo: \"Sub\""), std::string::npos) << calls[0];
  // (The screen position goes as a vector, which the movie reads as {x, y}.)
  Frame();
  // One update for the frame and nothing else, so the balance stays quiet here too.
  EXPECT_EQ(Received(), Calls{"GalaxyMapUI.UpdatePopupPos({})"});
  movie_->HidePopup();
  EXPECT_FALSE(movie_->IsPopupShown());
  Frame();
  // The frame after hiding adds no position update: a hidden popup is no longer followed.
  EXPECT_EQ(Received(), Calls{"GalaxyMapUI.HideSystemInfoPopup()"});
  graphics_.onScreen = false;
  movie_->ShowSystemPopup(oVector4(5.0f, 5.0f, 5.0f, 1.0f), oStringA("Mars"), oStringA(), oStringA());
  EXPECT_FALSE(movie_->IsPopupShown());
  // The refused popup leaves the earlier world position alone: x is still the 1 given for Earth,
  // not the 5 given for Mars.
  EXPECT_EQ(movie_->PopupPosition().x(), 1.0f);
  EXPECT_EQ(Received(), Calls{});

  // A held left button picks at the pointer unless it is over the movie.
  struct Case {
    const char* label;
    bool down;
    bool overMovie;
    std::vector<std::string> picks;
  };
  // The middle case shows that the pointer being over the movie wins over a held button.
  const std::vector<Case> cases = {
      {"no click", false, false, {}},
      {"click over the movie", true, true, {}},
      {"click on the map", true, false, {"640,360"}},
  };
  input_.cursorX = 640;
  input_.cursorY = 360;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    host_->picks.clear();
    // The movie learns where the pointer is only through these two callbacks, so each case sets
    // the state afresh rather than inheriting it from the case before.
    if (c.overMovie) {
      movie_->OnMouseOver();
    } else {
      movie_->OnMouseOut();
    }
    // Writes to the shared record that the input keeps for this action name, so the movie finds
    // the button held or released in the next frame.
    input_.GetControl(SystemMapUI::kPickAction)->down = c.down ? 1 : 0;
    // One frame per case, so a held button gives exactly one pick, at the cursor's (640, 360).
    Frame();
    EXPECT_EQ(host_->picks, c.picks);
  }
  movie_->Stop();
}

}  // namespace system_map_ui_test
