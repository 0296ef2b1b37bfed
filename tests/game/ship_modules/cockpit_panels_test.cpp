// The cockpit's panel components on real movies of the UI services: the
// chat window's call order over frames (Show before FocusOn, FocusOff
// before Hide, each change once), the comms panel's focus counter, the
// hold and suspended flags, the movie's visibility events, the panel's
// filing with the cockpit, and the movie panel's own binding (opened and
// closed by it only when it opened it, focus without an argument or not at
// all).
#include "game/ship_modules/cockpit_panel_components.h"

#include "game/ship_modules/cockpit_gunsight.h"
#include "game/ship_modules/cockpit_interdiction_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_instance.h"
#include "engine/modelparts/model_render_view.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_renderer.h"
#include "engine/objects/component_type.h"
#include "engine/renderer/frustum_planes.h"
#include "engine/startup_resources/rendering_service.h"
#include "engine/ui/ui_movie_binding.h"
#include "engine/ui/ui_movie_interface.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/supercruise_services.h"
#include "src/core/app/main_loop.h"
#include "src/core/serialisation/type_id.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/camera_stack_fakes.h"
#include "tests/game/frontend/frontend_fixture.h"
#include "tests/support/arena_data_block.h"

namespace cockpit_panels_test {

// Both names are added to definitions_ in SetUp, and the loader's log starts a call with its
// movie's name and a dot. The expected strings in the tests are therefore built from these
// constants, as in "StandInChatPanel.Show()".
constexpr const char* kChatMovie = "StandInChatPanel";
constexpr const char* kPanelMovie = "StandInPanelMovie";

// The cockpit's panel registry; the rest of its face answers nothing.
class Cockpit final : public ComponentBase, public ICockpitUI {
 public:
  static constexpr const char* kClassName = "PanelTestCockpit";
  Cockpit(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICockpitUI>(registry, this, clearing);
  }
  bool IsPowered() const override { return false; }
  UIMovieProxy* GetExternalDataPanel() override { return nullptr; }
  UIMovieProxy* GetInternalDataPanel() override { return nullptr; }
  UIMovieProxy* GetInfoPanel() override { return nullptr; }
  UIMovieProxy* GetFuelScoopGauge() override { return nullptr; }
  UIMovieProxy* GetGaugePanel() override { return nullptr; }
  UIMovieProxy* GetHUDRing() override { return nullptr; }
  UIMovieProxy* GetServicesPanel() override { return nullptr; }
  int32_t GetDisplayMode() const override { return 0; }
  bool HasSelection() const override { return false; }
  bool IsPopupOpen() const override { return false; }
  void PowerOn() override {}
  void PowerOff() override {}
  bool ArePanelsPowered() const override { return false; }
  void ShowGalaxyMap() override {}
  void ShowSystemMap() override {}
  CockpitPanel* FindPanel(const oSymbol& name) const override {
    auto it = panels.find(name.Text());
    return it != panels.end() ? it->second : nullptr;
  }
  // Files the panel under the text of its name, so a second panel of the same name takes the first
  // one's place. The map holds plain pointers and owns nothing; a panel has to be unregistered
  // before it is destroyed.
  void RegisterPanel(CockpitPanel* panel) override { panels[panel->GetName()] = panel; }
  // The entry goes only if it still points at this very panel. Had another panel been filed under
  // the same name in the meantime, the older one's shut down would leave the newer one in place.
  void UnregisterPanel(CockpitPanel* panel) override {
    auto it = panels.find(panel->GetName());
    if (it != panels.end() && it->second == panel) panels.erase(it);
  }
  void RegisterShieldDisplay(ShieldDisplay*) override {}
  void TriggerScreenEffect(bool, int32_t) override {}
  void SyncScreenMaterials() override {}
  const char* GetStateName() const override { return ""; }
  void RequestState(const char*) override {}
  void TakeOverFrom(const GameObjectHandle&) override {}
  void SetMirrorTarget(const GameObjectHandle&) override {}
  void SetScreensEnabled(bool) override {}

  std::map<std::string, CockpitPanel*> panels;
};

// The comms panel: its own movie, opened, and its focus counter.
class Comms final : public ComponentBase, public ICommsPanel {
 public:
  static constexpr const char* kClassName = "PanelTestComms";
  // The binding is made and opened in the constructor, so IUserInterface has to be registered
  // before the object is created; the fixture's SetUp sees to that. Without the service, movie
  // stays null.
  Comms(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    if (auto* ui = LookupInterface<IUserInterface>()) {
      movie = new UIMovieBinding(ui, kChatMovie, kChatMovie, kChatMovie);
      movie->Open();
    }
  }
  // Gives back the reference that came with new in the constructor. With no UI service there was
  // no binding, hence the null check.
  ~Comms() override {
    if (movie != nullptr) movie->Release();
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICommsPanel>(registry, this, clearing);
  }
  void AttachMovie(UIInterfaceRef*) override {}
  void DetachMovie() override {}
  // A plain count without a lower bound: a FocusOff that is not paired with an earlier FocusOn
  // shows up as a negative number in the tests that compare it.
  void IncrementOpenCount() override { ++counter; }
  void DecrementOpenCount() override { --counter; }
  UIMovieBinding* GetOwnMovie() const override { return movie; }
  void AddMessage(const oStringA&, const oStringA&, bool, bool, bool) override {}
  void ClearObjects() override {}
  bool AddObject(const GameObjectHandle&) override { return false; }
  bool RemoveObject(const GameObjectHandle&) override { return false; }
  bool HasId(int32_t) const override { return false; }
  bool OnChatMessageReceived(int32_t, const GameObjectHandle&, const oStringA&, const oStringA&, bool, bool) override {
    return false;
  }

  UIMovieBinding* movie = nullptr;
  int32_t counter = 0;
};

using Calls = std::vector<std::string>;

// World for the panel tests: a real UserInterfaceServices over a recording UI library, a loader
// that logs the movies' method calls, and a hub through which the tests run the panels' pass by
// hand. A test makes a cockpit with MakeCockpit, writes wishes into the panel, calls Step and
// compares the returned calls in order.
class CockpitPanelsTest : public object_test::ObjectWorld {
 protected:
  // The order matters: the recorder is installed before the UI system starts, the value pool and
  // the job system stand before the UI services are set up, and the services are registered in
  // global_ last, before a test makes its first cockpit. TearDown takes the UI parts down in
  // roughly the reverse order.
  void SetUp() override {
    ObjectWorld::SetUp();
    sui::Install(&recorder_);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(sui::System::Init(&allocator_, sui::RootHeapDesc{}));
    ASSERT_TRUE(UIValuePool::Create(128));
    ASSERT_TRUE(JobSystem::Init(3));
    ASSERT_NE(JobSystem::Instance()->StartWorkers(nullptr, 0, 2, nullptr), 0u);
    for (const char* name : {"MouseCursor", "LoadingSpinner", "MenuBackground", kChatMovie, kPanelMovie}) {
      definitions_.Add(name);
    }
    // The method names that a loaded movie offers. A panel's call reaches the log only for a name
    // in this set, which lets one test take the focus methods away and lets the gunsight fixture
    // add its own.
    loader_.log.members = {"Show", "Hide", "FocusOn", "FocusOff"};
    ui_ = std::make_unique<UserInterfaceServices>();
    ui_->SetDisplayToken(1);
    ASSERT_TRUE(ui_->Setup(&definitions_, nullptr, 1280, 720, {}, &loader_));
    global_.Register(InterfaceIdFor<IUserInterface>(), static_cast<IUserInterface*>(ui_.get()));
    // The hub is registered as the game phase the panels subscribe to. No main loop runs it here,
    // so the panels do their work only when Step or Pass calls Run.
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hub_);
    global_.Register(InterfaceIdOf<ApplicationClock>(), &clock_);
    block_ = std::make_unique<ArenaDataBlock>();
  }
  void TearDown() override {
    // The objects are killed while the UI services, the jobs and the symbols still exist, because
    // the panels' shut down closes movies and gives up bindings. The handles may include cockpits
    // that a test has already killed itself.
    for (const GameObjectHandle& object : objects_) object.KillObject(0);
    objects_.clear();
    // The predicate is false on purpose: the wait cannot end early, so all four passes are spent
    // on the killed objects' teardown.
    PassUntil([] { return false; }, 4);
    prototypes_.clear();
    Frame();
    // The services go before the job system whose workers they use and before the value pool and
    // the UI system they were built on. The block follows near the end, since the prototypes'
    // records point into its memory and the prototypes have been dropped by then.
    ui_.reset();
    JobSystem::Shutdown();
    UIValuePool::Destroy();
    sui::System::Shutdown();
    oSymbolTable::ReleaseGlobal();
    sui::Install(nullptr);
    block_.reset();
    ObjectWorld::TearDown();
  }
  // One UI frame; the calls its movies received.
  Calls Frame() {
    ui_->Frame(1 / 60.0f);
    // The movies' work may run in jobs. Reading the log before they are done would lose calls or
    // move them to the next frame, and the exact comparisons in the tests would depend on timing.
    ui_->Host()->Manager()->WaitForJobs();
    return loader_.log.Take();
  }
  // One pass of the panels, then the frames that carry its calls.
  Calls Step() {
    const float dt = 0.016f;
    // The hub passes on the address of the time step. The panels compare wanted with applied state
    // during this run; the movies carry out the resulting calls in the frames after it.
    hub_.Run(&dt);
    Calls calls = Frame();
    // The second frame's calls are added behind those of the first, so the result keeps the order
    // in which the movies received them, which is what the Show and FocusOn tests compare.
    for (const std::string& call : Frame()) calls.push_back(call);
    return calls;
  }
  // A cockpit object with the comms panel (for the chat window) and the
  // panel of `key` named "Chat" or "Panel" on `movie`, of kind `kind`.
  // `live` false: only attached, its movie not loaded yet.
  GameObjectHandle MakeCockpit(uint32_t key, const char* movie, uint32_t kind = 0, bool live = true) {
    // The texts follow the record inside its block.
    auto* words = const_cast<uint32_t*>(block_->Words({0, 0, kind, 0}));
    // Word 0 is the panel's name, word 1 its movie, word 2 the kind and word 3 the view name. The
    // words holding texts start as zero and are filled in afterwards, because a text can only be
    // placed behind a record that already exists.
    words[0] = block_->Text(key == CockpitChatWindowComponent::kClassKey ? "Chat" : "Panel");
    words[1] = block_->Text(movie);
    words[3] = block_->Text("StandInView");
    // The record's size runs from its own first byte to the end of the block's span, so the texts
    // behind it count as part of it. A record that starts 64 bytes into a span of 200 bytes has
    // 136. Compute it after the last Text call.
    const auto bytes =
        static_cast<uint32_t>(block_->Span().bytes - (reinterpret_cast<const uint8_t*>(words) - block_->Span().start));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("PanelTestCockpit"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(Cockpit::kClassName));
    EXPECT_TRUE(prototypes_.back()->AddComponent(Comms::kClassName));
    // Cockpit and Comms are added by class name and have no data; the panel comes as a loaded
    // component, found by its class key and given the record. All of them sit on one object, where
    // the panel can find the other two through their interfaces.
    prototypes_.back()->AddLoadedComponent({key, oStringA(), Ptr32<uint8_t>(reinterpret_cast<uint8_t*>(words)), bytes});
    const GameObjectHandle cockpit = Create(*prototypes_.back());
    objects_.push_back(cockpit);
    GameObject::FromHandle(cockpit)->GoLive();
    // One pass is enough to attach the panel and file it with the cockpit, and no UI frame has run
    // since, so the movie is still loading. The handle is already in objects_, so TearDown kills
    // this cockpit like the others.
    if (!live) {
      system_->RunPass(0.016f);
      return cockpit;
    }
    // Going live needs both sides in turn: the pass moves the object on and the frame moves the
    // movie's loading on. The limit of 20 rounds turns a cockpit that gets stuck into a failed
    // expectation instead of an endless loop.
    for (int i = 0; i < 20 && !cockpit.IsLive(); ++i) {
      // Other code may open a panel's movie before the panel goes live.
      if (openEarly_ && CockpitOf(cockpit).panels.count("Panel") != 0) {
        // Opened as soon as the panel is filed, but before it is live. The count check in the
        // condition keeps at() from throwing in the rounds before that, and clearing openEarly_
        // makes this happen once per request.
        CockpitOf(cockpit).panels.at("Panel")->GetInterfaceRef()->Open();
        openEarly_ = false;
      }
      system_->RunPass(0.016f);
      Frame();
    }
    EXPECT_TRUE(cockpit.IsLive());
    // Uses up the calls left over from going live, so that the test's first Step returns only what
    // its own pass caused.
    Frame();
    return cockpit;
  }
  // The cast down holds because Cockpit is the one class that registers ICockpitUI on these
  // objects. The object must still have its components: the result is dereferenced without a null
  // check.
  static Cockpit& CockpitOf(const GameObjectHandle& object) {
    return *static_cast<Cockpit*>(object.GetInterfacePlain<ICockpitUI>());
  }
  static Comms& CommsOf(const GameObjectHandle& object) {
    return *static_cast<Comms*>(object.GetInterfacePlain<ICommsPanel>());
  }
  // Throws through at() when no panel of that name is filed, so a test that expects the panel to
  // be gone has to look at count() or the map instead. Valid for panels built on
  // CockpitPanelComponent, which is what the fixtures create.
  static CockpitPanelComponent& PanelOf(const GameObjectHandle& object, const char* name) {
    return *static_cast<CockpitPanelComponent*>(CockpitOf(object).panels.at(name));
  }

  sui::Recorder recorder_;
  ui_test::KitAllocator allocator_;
  frontend_test::Definitions definitions_;
  frontend_test::Loader loader_;
  std::unique_ptr<UserInterfaceServices> ui_;
  SubscriberHub hub_;
  ApplicationClock clock_;
  std::unique_ptr<ArenaDataBlock> block_;
  std::vector<GameObjectHandle> objects_;
  // Set it before MakeCockpit to have the movie opened ahead of the panel. It works only for the
  // panel filed as "Panel", not for the chat window, whose movie belongs to Comms and is open from
  // its constructor.
  bool openEarly_ = false;
  // These members make the component classes known for as long as the fixture lives. The two
  // helper classes are found by name; the real panels also carry their class key, since their
  // prototypes refer to them by key together with a data record.
  ComponentType<Cockpit> cockpitType_{Cockpit::kClassName, 4};
  ComponentType<Comms> commsType_{Comms::kClassName, 4};
  ComponentType<CockpitChatWindowComponent> chatType_{CockpitChatWindowComponent::kClassName, 4, 1,
                                                      CockpitChatWindowComponent::kClassKey};
  ComponentType<CockpitModuleComponent> panelType_{CockpitModuleComponent::kClassName, 4, 1,
                                                   CockpitModuleComponent::kClassKey};
};

// What other code writes into the panel before a pass, and what the movie
// hears in that pass.
struct PanelStep {
  const char* what;
  bool wanted;
  int32_t focus;
  Calls calls;
  int32_t counter;  // the comms panel's focus counter after the step
  // Sets the panel visible before the row's own wish is applied, within the same pass. With wanted
  // false the two cancel out, so the movie must hear neither Show nor Hide.
  bool toggleFirst = false;
};

// The rows build on one another, as the panel keeps its applied state between them. A focus index
// of -1 means no focus while 0 is a real one: going from -1 to 0 sends FocusOn(0) and raises the
// comms counter to 1, and going back sends FocusOff and lowers it to 0.
TEST_F(CockpitPanelsTest, TheChatWindowSendsEachChangeOnceShowBeforeFocusOnAndFocusOffBeforeHide) {
  const GameObjectHandle cockpit = MakeCockpit(CockpitChatWindowComponent::kClassKey, kChatMovie);
  CockpitPanelComponent& panel = PanelOf(cockpit, "Chat");
  const std::string m = std::string(kChatMovie) + ".";
  const PanelStep steps[] = {
      {"nothing changed", false, -1, {}, 0},
      {"shown and focused", true, 2, {m + "Show()", m + "FocusOn(2)"}, 1},
      {"the same again", true, 2, {}, 1},
      {"focus cleared", true, -1, {m + "FocusOff()"}, 0},
      {"focused again", true, 0, {m + "FocusOn(0)"}, 1},
      {"hidden with its focus cleared", false, -1, {m + "FocusOff()", m + "Hide()"}, 0},
      {"shown and hidden before the pass", false, -1, {}, 0, true},
  };
  for (const PanelStep& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.toggleFirst) panel.SetWantedVisible(true);
    panel.SetWantedVisible(step.wanted);
    panel.focusIndex = step.focus;
    EXPECT_EQ(Step(), step.calls);
    EXPECT_EQ(CommsOf(cockpit).counter, step.counter);
    // After a pass the applied state has caught up with the wishes, even when nothing was sent.
    // This is why repeating the same wishes in the third row gives no calls.
    EXPECT_EQ(panel.AppliedVisible(), step.wanted);
    EXPECT_EQ(panel.AppliedFocusIndex(), step.focus);
  }
}

// The wishes are written once at the start and not again. Both blocks leave the applied state
// alone, so the pending change is still there when they are lifted and arrives as one Show and one
// FocusOn, with the counter at 0 until then.
TEST_F(CockpitPanelsTest, TheChatWindowWaitsOutTheClocksHoldAndItsSuspension) {
  const GameObjectHandle cockpit = MakeCockpit(CockpitChatWindowComponent::kClassKey, kChatMovie);
  CockpitPanelComponent& panel = PanelOf(cockpit, "Chat");
  const std::string m = std::string(kChatMovie) + ".";
  panel.SetWantedVisible(true);
  panel.focusIndex = 1;
  clock_.SetHoldFlag(true);
  EXPECT_EQ(Step(), Calls{});
  clock_.SetHoldFlag(false);
  panel.suspended = true;
  EXPECT_EQ(Step(), Calls{});
  EXPECT_EQ(CommsOf(cockpit).counter, 0);
  panel.suspended = false;
  EXPECT_EQ(Step(), (Calls{m + "Show()", m + "FocusOn(1)"}));
  EXPECT_EQ(CommsOf(cockpit).counter, 1);
}

// The movie's events reach the panel through its handler table: the shown
// flag, and one bit of the element mask per "ElementVisible" (an index past
// 31 changes nothing).
TEST_F(CockpitPanelsTest, TheMoviesVisibilityEventsSetTheShownFlagAndOneBitOfTheElementMask) {
  const GameObjectHandle cockpit = MakeCockpit(CockpitChatWindowComponent::kClassKey, kChatMovie);
  CockpitPanelComponent& panel = PanelOf(cockpit, "Chat");
  UIMovieInterface* movie = CommsOf(cockpit).movie->Interface();
  ASSERT_NE(movie, nullptr);
  // Builds the event's argument list: the element's index first, then whether it is visible. The
  // handler reads them by position, so the order of the two appends matters.
  auto element = [](uint32_t index, bool visible) {
    UIRef<UIValueArray> args = UIValueArray::Create(2);
    args->Append(UIValue::MakeUInt(index));
    args->Append(UIValue::MakeBool(visible));
    return UIValueRef(std::move(args));
  };
  // The masks add up over the rows. Bit 31 gives 0x80000000 and bit 0 makes it 0x80000001. Index
  // 40 must not wrap round to bit 8, and hiding index 32 must not clear bit 0, as a shift count
  // taken modulo 32 would do. Hiding 31 leaves 0x00000001.
  const struct {
    const char* event;
    uint32_t index;
    bool visible;
    uint32_t mask;
  } events[] = {
      {"ElementVisible", 31, true, 0x80000000u},  {"ElementVisible", 0, true, 0x80000001u},
      {"ElementVisible", 40, true, 0x80000001u},  {"ElementVisible", 32, false, 0x80000001u},
      {"ElementVisible", 31, false, 0x00000001u},
  };
  for (const auto& e : events) {
    SCOPED_TRACE(e.index);
    // An event only waits in the queue until DeliverGameEvents runs the panel's handler on this
    // thread, so the mask can be checked straight afterwards without a frame.
    movie->QueueGameEvent(oSymbol(oStringA(e.event)), element(e.index, e.visible));
    movie->DeliverGameEvents();
    EXPECT_EQ(panel.visibilityMask, e.mask);
  }
  // The two completion events carry no value. They report what the movie has finished, which
  // MovieShown answers, and are separate from the wish and the applied state that the pass
  // compares.
  movie->QueueGameEvent(oSymbol(oStringA("ShowComplete")), UIValueRef());
  movie->DeliverGameEvents();
  EXPECT_TRUE(panel.MovieShown());
  movie->QueueGameEvent(oSymbol(oStringA("HideComplete")), UIValueRef());
  movie->DeliverGameEvents();
  EXPECT_FALSE(panel.MovieShown());
}

// Filed under its definition's name from initialisation to shut down; its
// binding and shared parameters are the comms panel's.
TEST_F(CockpitPanelsTest, TheChatWindowIsFiledByNameAndAnswersTheCommsPanelsMovie) {
  // The kind is 1 here, which is what makes IsKindOne true below; the other cockpits leave it at
  // its default of 0.
  const GameObjectHandle cockpit = MakeCockpit(CockpitChatWindowComponent::kClassKey, kChatMovie, 1);
  Cockpit& registry = CockpitOf(cockpit);
  ASSERT_EQ(registry.panels.count("Chat"), 1u);
  CockpitPanel& panel = *registry.panels.at("Chat");
  EXPECT_STREQ(panel.GetName(), "Chat");
  EXPECT_STREQ(panel.GetViewName(), "StandInView");
  EXPECT_TRUE(panel.IsKindOne());
  // Identity is compared, not content: the chat window has no binding of its own and hands out the
  // one Comms made, so its shared parameters are that binding's material as well.
  EXPECT_EQ(panel.GetInterfaceRef(), CommsOf(cockpit).movie);
  EXPECT_EQ(panel.GetSharedParameters(), CommsOf(cockpit).movie->Material());
  EXPECT_STREQ(panel.GetMovieName(), kChatMovie);
  cockpit.KillObject(0);
  // Killing only starts the teardown. The panel takes itself off the registry while these passes
  // run, so the map is looked at after them.
  PassUntil([] { return false; }, 3);
  EXPECT_TRUE(registry.panels.empty());
}

// The counterpart of the chat window: this panel makes and opens its own binding. It obeys the
// same order of calls, but its FocusOn carries no argument, so the focus index 3 only says that
// there is focus and does not reach the movie.
TEST_F(CockpitPanelsTest, TheMoviePanelOpensItsOwnMovieAndFocusesWithoutAnArgument) {
  const GameObjectHandle cockpit = MakeCockpit(CockpitModuleComponent::kClassKey, kPanelMovie);
  auto& panel = static_cast<CockpitModuleComponent&>(PanelOf(cockpit, "Panel"));
  EXPECT_FALSE(CockpitOf(cockpit).panels.at("Panel")->IsKindOne());
  ASSERT_NE(panel.GetInterfaceRef(), nullptr);
  EXPECT_TRUE(panel.OpenedHere());
  UIMovieInterface* movie = panel.GetInterfaceRef()->Interface();
  ASSERT_NE(movie, nullptr);
  EXPECT_TRUE(movie->IsOpen());
  EXPECT_EQ(panel.GetSharedParameters(), static_cast<UIMovieBinding*>(panel.GetInterfaceRef())->Material());
  const std::string m = std::string(kPanelMovie) + ".";
  panel.SetWantedVisible(true);
  panel.focusIndex = 3;
  EXPECT_EQ(Step(), (Calls{m + "Show()", m + "FocusOn()"}));
  panel.SetWantedVisible(false);
  panel.focusIndex = -1;
  EXPECT_EQ(Step(), (Calls{m + "FocusOff()", m + "Hide()"}));
  // The panel is hidden at this point, so the new wish would send Show if the suspension did not
  // hold the pass back.
  panel.suspended = true;
  panel.SetWantedVisible(true);
  EXPECT_EQ(Step(), Calls{});
  // Its own movie closes with it.
  cockpit.KillObject(0);
  PassUntil([] { return false; }, 3);
  EXPECT_FALSE(movie->IsOpen());
}

TEST_F(CockpitPanelsTest, AMovieOpenBeforeThePanelStaysOpenAndOneWithoutFocusMethodsKeepsNoFocus) {
  // Replaces the set from SetUp before the cockpit is made, so that the movie loads without
  // FocusOn and FocusOff.
  loader_.log.members = {"Show", "Hide"};
  openEarly_ = true;
  const GameObjectHandle cockpit = MakeCockpit(CockpitModuleComponent::kClassKey, kPanelMovie);
  auto& panel = static_cast<CockpitModuleComponent&>(PanelOf(cockpit, "Panel"));
  EXPECT_FALSE(panel.OpenedHere());
  UIMovieInterface* movie = panel.GetInterfaceRef()->Interface();
  ASSERT_NE(movie, nullptr);
  panel.focusIndex = 2;
  panel.SetWantedVisible(true);
  // Only Show arrives. Since the movie cannot take the focus, the panel does not record it as
  // applied either: the wish stays 2 while AppliedFocusIndex stays -1.
  EXPECT_EQ(Step(), Calls{std::string(kPanelMovie) + ".Show()"});
  EXPECT_EQ(panel.AppliedFocusIndex(), -1);
  // This extra reference keeps the binding alive past the panel's death, so that it can still be
  // asked whether it is open. The panel did not open the movie, so its shut down must leave it
  // open.
  panel.GetInterfaceRef()->AddRef();
  UIInterfaceRef* binding = panel.GetInterfaceRef();
  cockpit.KillObject(0);
  PassUntil([] { return false; }, 3);
  EXPECT_TRUE(movie->IsOpen());
  EXPECT_TRUE(binding->IsOpen());
  // The movie was opened by the test through openEarly_, so the test closes it too, and then gives
  // back the reference taken before the kill. The UI services are torn down afterwards without
  // this binding.
  binding->Close();
  binding->Release();
}

// The cockpit is only attached, so the first readiness check meets a movie that is still loading.
// The reporter's text has to name the movie and its state, which is how a stuck panel can be
// traced to its cause.
TEST_F(CockpitPanelsTest, TheMoviePanelWaitsForItsMovieNamingItAndItsState) {
  const GameObjectHandle cockpit = MakeCockpit(CockpitModuleComponent::kClassKey, kPanelMovie, 0, false);
  ASSERT_EQ(CockpitOf(cockpit).panels.count("Panel"), 1u);
  CockpitPanelComponent& panel = PanelOf(cockpit, "Panel");
  ReadinessReporter reporter(true);
  EXPECT_FALSE(panel.ReadinessPhase1(reporter));
  EXPECT_EQ(reporter.Text(), oStringA("Delayed by UI movie 'StandInPanelMovie' (Loading)"));
  // Asking for readiness does not load anything; the frames in between do. The check after the
  // loop asks once more, so the test also fails when ten frames were not enough.
  for (int i = 0; i < 10 && !panel.ReadinessPhase1(reporter); ++i) Frame();
  EXPECT_TRUE(panel.ReadinessPhase1(reporter));
}

// The gunsight object's location: where its indicators are placed from.
class Place final : public ComponentBase, public ILocation {
 public:
  static constexpr const char* kClassName = "GunsightTestPlace";
  Place(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = frame; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  uint32_t GetLocationKind() const override { return kind; }
  // Tests change this through a reference to the live component, so a new frame counts from the
  // next placement or pass. The kind below is static instead, because a panel may read it while
  // going live, before a test can reach the component.
  oMatrix44 frame = oMatrix44::Identity();
  static inline uint32_t kind = 0;
};

// The ship's interdiction as the panel reads it.
class Interdiction final : public ComponentBase, public IInterdiction {
 public:
  static constexpr const char* kClassName = "PanelTestInterdiction";
  Interdiction(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IInterdiction>(registry, this, clearing);
  }
  bool IsInterdictionActive() const override { return active; }
  oVector4 GetInterdictionDirection() const override { return direction; }
  float GetInterdictionProgress() const override { return progress; }
  oVector3d GetInterdictionMarkerPosition() const override { return marker; }
  bool IsMarkerOnObject() const override { return onObject; }
  // The tests write these fields between passes, and the panel reads them through the interface.
  // The defaults mean no pull, a direction straight ahead along z, and a marker 100 along z, which
  // is where the depth of 100 in the gunsight test comes from.
  bool active = false;
  oVector4 direction = oVector4(0, 0, 1, 0);
  float progress = 0.0f;
  oVector3d marker{0, 0, 100};
  bool onObject = false;
};

// The panels' items, each with a data unit that counts its uses.
class PanelItems final : public IItemDatabase {
 public:
  class Unit final : public ItemDataUnit {
   public:
    // Counts instead of owning: the units live in the map below and are not deleted at zero, so a
    // test can compare the uses with the references a panel should be holding.
    void AddRef() override { ++uses; }
    void Release() override { --uses; }
    bool IsLoadedDeep() const override { return true; }
    const oStringA& DataPath() const override { return path; }
    StreamRequestSet* EnsureStreamRequests() override { return nullptr; }
    int uses = 0;
    oStringA path;
  };
  // The names match the item texts written into the panels' records. Pointers to the units and
  // entries stay valid because elements of a std::map do not move when others are added.
  PanelItems() {
    for (const char* name : {"GunsightItem", "InterdictionItem"}) {
      entries[name].name = oStringA(name);
      entries[name].dataUnit = &units[name];
    }
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    auto found = entries.find(name);
    return found != entries.end() ? ItemHandle::FromEntry(&found->second) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  // Mutable because the lookups are const while an ItemHandle is made from a pointer to an entry
  // that may be changed.
  mutable std::map<std::string, ItemEntry> entries;
  std::map<std::string, Unit> units;
};

// One pool of indicators in the order of its six words in the gunsight's record: the first cell's
// corner and the cell size in the atlas, then the cells per row and the number of indicators.
struct PoolWords {
  float originX, originY, width, height;
  uint32_t columns, count;
};

// Adds to the panel tests what the gunsight and the interdiction panel need: the item database,
// more movie methods, and a log of the calls with their argument values. The gunsight uses the
// panel movie and the interdiction panel the chat movie, so a call's prefix tells which of them
// sent it.
class CockpitGunsightTest : public CockpitPanelsTest {
 protected:
  void SetUp() override {
    CockpitPanelsTest::SetUp();
    for (const char* method : {"AddIndicator", "AddIndicatorsList", "HideIndicator", "HideIndicatorsList",
                               "RemoveIndicator", "RemoveIndicatorsList", "UpdateIndicator", "UpdateIndicatorsList",
                               "SetLockedProp", "SetParallax", "SetProgress", "SetTime"}) {
      loader_.log.members.insert(method);
    }
    // Makes the log also keep the calls written out with their arguments, lists and objects
    // included. TakeTrees reads these, apart from the plain calls that Take returns.
    loader_.log.trees = true;
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items_));
  }
  // A cockpit with the gunsight on the panel movie, its pools A and B;
  // with `interdiction`, also the interdiction panel on the chat movie
  // (gain 1, maximum dial angle 1.5) and the ship's interdiction.
  CockpitGunsightComponent& MakeGunsight(const PoolWords& a, const PoolWords& b, bool interdiction = false) {
    // Twenty words: names in front, pool A in words 8 to 13 and pool B in words 14 to 19. The
    // words in between that are not set stay zero.
    std::vector<uint32_t> words(20, 0);
    for (auto [pool, at] :
         {std::pair<const PoolWords*, uint32_t>{&a, 8}, std::pair<const PoolWords*, uint32_t>{&b, 14}}) {
      // The record is made of 32-bit words, so a float goes in by its bit pattern. A plain
      // conversion would turn 0.25 into the integer 0.
      words[at] = std::bit_cast<uint32_t>(pool->originX);
      words[at + 1] = std::bit_cast<uint32_t>(pool->originY);
      words[at + 2] = std::bit_cast<uint32_t>(pool->width);
      words[at + 3] = std::bit_cast<uint32_t>(pool->height);
      words[at + 4] = pool->columns;
      words[at + 5] = pool->count;
    }
    // The pools are copied in with the whole record; the text words can only be set on the copy,
    // since the texts are placed behind it in the block. Word 4 names the item and word 5 the
    // billboard's model.
    auto* block = const_cast<uint32_t*>(block_->Words(words));
    block[0] = block_->Text("Gunsight");
    block[1] = block_->Text(kPanelMovie);
    block[3] = block_->Text("StandInView");
    block[4] = block_->Text("GunsightItem");
    block[5] = block_->Text("StandInIndicator");
    const auto bytes =
        static_cast<uint32_t>(block_->Span().bytes - (reinterpret_cast<const uint8_t*>(block) - block_->Span().start));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("GunsightTestCockpit"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(Cockpit::kClassName));
    EXPECT_TRUE(prototypes_.back()->AddComponent(Place::kClassName));
    prototypes_.back()->AddLoadedComponent(
        {CockpitGunsightComponent::kClassKey, oStringA(), Ptr32<uint8_t>(reinterpret_cast<uint8_t*>(block)), bytes});
    if (interdiction) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(Interdiction::kClassName));
      // The interdiction panel's record: the same four words in front, the item and the compass
      // model in words 4 and 5, then the gain in word 8 and the maximum dial angle, in radians, in
      // word 9.
      std::vector<uint32_t> dial(10, 0);
      dial[8] = std::bit_cast<uint32_t>(1.0f);
      dial[9] = std::bit_cast<uint32_t>(1.5f);
      auto* panel = const_cast<uint32_t*>(block_->Words(dial));
      panel[0] = block_->Text("Interdiction");
      panel[1] = block_->Text(kChatMovie);
      panel[3] = block_->Text("StandInView");
      panel[4] = block_->Text("InterdictionItem");
      panel[5] = block_->Text("StandInCompass");
      const auto panelBytes = static_cast<uint32_t>(block_->Span().bytes -
                                                    (reinterpret_cast<const uint8_t*>(panel) - block_->Span().start));
      prototypes_.back()->AddLoadedComponent({CockpitInterdictionComponent::kClassKey, oStringA(),
                                              Ptr32<uint8_t>(reinterpret_cast<uint8_t*>(panel)), panelBytes});
    }
    cockpit_ = Create(*prototypes_.back());
    objects_.push_back(cockpit_);
    GameObject::FromHandle(cockpit_)->GoLive();
    for (int i = 0; i < 20 && !cockpit_.IsLive(); ++i) {
      system_->RunPass(0.016f);
      Frame();
    }
    EXPECT_TRUE(cockpit_.IsLive());
    Frame();
    // Drops the calls made while the cockpit went live, so that the first Heard of a test starts
    // from an empty log.
    loader_.log.TakeTrees();
    return *static_cast<CockpitGunsightComponent*>(cockpit_.GetInterfacePlain<IIndicatorPanel>());
  }
  // The calls of the movie since the last look, with their values.
  Calls Heard() {
    Frame();
    Frame();
    loader_.log.Take();
    return loader_.log.TakeTrees();
  }
  std::string Movie(const std::string& call) { return std::string(kPanelMovie) + "." + call; }

  void TearDown() override {
    // The kind is static and outlives the object. Without the reset, the test that sets it to 1
    // would disable the interdiction panel in the tests that run after it.
    Place::kind = 0;
    CockpitPanelsTest::TearDown();
  }
  // Works only on a cockpit made with interdiction, and only while that panel is still filed; at()
  // throws otherwise.
  CockpitInterdictionComponent& Panel() {
    return *static_cast<CockpitInterdictionComponent*>(CockpitOf(cockpit_).panels.at("Interdiction"));
  }
  Interdiction& Pull() { return *static_cast<Interdiction*>(cockpit_.GetInterfacePlain<IInterdiction>()); }
  std::string Chat(const std::string& call) { return std::string(kChatMovie) + "." + call; }
  // The calls of one movie, in their order.
  static Calls Of(const Calls& calls, const char* movie) {
    Calls out;
    for (const std::string& call : calls) {
      // A match at position 0 means that the call starts with the movie's name and the dot. The
      // dot keeps a name that merely begins the same way from matching.
      if (call.rfind(std::string(movie) + ".", 0) == 0) out.push_back(call);
    }
    return out;
  }
  // Runs the panels without any UI frame. Unlike Step it returns no calls; Heard runs the frames
  // and returns them with their values.
  void Pass() {
    const float dt = 0.016f;
    hub_.Run(&dt);
  }

  PanelItems items_;
  GameObjectHandle cockpit_;
  ComponentType<Place> placeType_{Place::kClassName, 4};
  ComponentType<Interdiction> interdictionType_{Interdiction::kClassName, 4};
  ComponentType<CockpitInterdictionComponent> interdictionPanelType_{CockpitInterdictionComponent::kClassName, 4, 1,
                                                                     CockpitInterdictionComponent::kClassKey};
  ComponentType<CockpitGunsightComponent> gunsightType_{CockpitGunsightComponent::kClassName, 4, 1,
                                                        CockpitGunsightComponent::kClassKey};
};

// Pool A has 4 numbers, 0 to 3, for kinds 0 to 8. Pool B has 2, numbered on from there as 4 and 5,
// for kinds 9 to 16. A full pool does not borrow from the other: kind 0 gets -1 while pool B is
// still empty.
TEST_F(CockpitGunsightTest, KindsTakeNumbersOfTheirPoolsInTurnAndAGivenBackNumberComesAgain) {
  CockpitGunsightComponent& gunsight = MakeGunsight({0, 0, 0.25f, 0.5f, 2, 4}, {0.5f, 0, 0.125f, 0.125f, 4, 2});
  const struct {
    int32_t kind;
    int32_t number;
  } steps[] = {
      {3, 0},   {3, 1},   {3, 2},   {3, 3}, {0, -1},  // pool A (kinds 0-8) is full
      {12, 4},  {9, 5},   {16, -1},                   // pool B after count A
      {17, -1}, {-1, -1},                             // no pool's kind
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.kind);
    // Starts at a number that no pool gives, so the check for -1 proves that a refused request
    // writes its answer and does not leave the caller's variable as it was.
    int32_t number = 99;
    gunsight.AddIndicator(step.kind, &number);
    EXPECT_EQ(number, step.number);
  }
  const Calls heard = Heard();
  ASSERT_EQ(heard.size(), 6u);  // none for a kind without a number
  EXPECT_EQ(heard[0], Movie("AddIndicator(3, 0)"));
  EXPECT_EQ(heard[4], Movie("AddIndicator(12, 4)"));
  // Number 1 given back is the next one pool A hands out, once.
  gunsight.RemoveIndicator(1);
  // Giving back the same number twice, or -1, must not free anything more. If it did, number 1
  // would be handed out twice and the last request below would get a number instead of -1. The
  // record itself stays in the map, only marked inactive.
  gunsight.RemoveIndicator(1);
  gunsight.RemoveIndicator(-1);
  EXPECT_FALSE(gunsight.Indicators().at(1).active);
  int32_t again = -1;
  gunsight.AddIndicator(3, &again);
  EXPECT_EQ(again, 1);
  EXPECT_TRUE(gunsight.Indicators().at(1).active);
  int32_t none = 0;
  gunsight.AddIndicator(3, &none);
  EXPECT_EQ(none, -1);
}

// A cell comes from the number's place within its own pool: the remainder by the columns gives the
// column and the quotient the row. Number 3 of pool A, two columns, is column 1, row 1: x = 0 + 1
// x 0.25, y = 0 + 1 x 0.5. Number 5 is place 1 of pool B, so with one column y = 0.25 + 0.25.
TEST_F(CockpitGunsightTest, EachNumberShowsItsOwnAtlasCellAtItsPoolsScale) {
  CockpitGunsightComponent& gunsight = MakeGunsight({0, 0, 0.25f, 0.5f, 2, 4}, {0.5f, 0.25f, 0.125f, 0.25f, 0, 3});
  int32_t ids[4] = {};
  gunsight.AddIndicators(3, ids, 4);
  int32_t b[2] = {};
  gunsight.AddIndicators(10, b, 2);
  const struct {
    int32_t number;
    float x, y, scale;
  } cells[] = {
      {0, 0.0f, 0.0f, 0.375f},
      {3, 0.25f, 0.5f, 0.375f},  // column 1, row 1 of two columns
      {4, 0.5f, 0.25f, 0.09375f},
      {5, 0.5f, 0.5f, 0.09375f},  // no columns in pool B: read as one
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(c.number);
    const GunsightIndicator& record = gunsight.Indicators().at(c.number);
    EXPECT_EQ(record.cell[2], c.x);
    EXPECT_EQ(record.cell[3], c.y);
    EXPECT_EQ(record.scale, c.scale);
    // The depth that a new indicator has before it is first placed. It is not visible then, so
    // nothing is drawn at this depth.
    EXPECT_EQ(record.position.z(), 2000.0f);
    EXPECT_FALSE(record.visible);
  }
  // A column count of 0 in the data is raised to 1 in the pool itself, which keeps the division
  // for the row defined.
  EXPECT_EQ(gunsight.PoolB().columns, 1u);
  const Calls heard = Heard();
  // One call per AddIndicators, however many indicators it asks for, not one call for each of
  // them.
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0], Movie("AddIndicatorsList([{uid: 0u, type: 3}, {uid: 1u, type: 3}, {uid: 2u, type: 3}, {uid: 3u, "
                            "type: 3}])"));
}

// Hiding leaves out the -1 entries, so [1, -1, 0] is sent as [1, 0], and a list with nothing but
// -1 sends no call at all. Releasing sends the list as it was given, with the -1, but only the
// real numbers lose their active mark.
TEST_F(CockpitGunsightTest, ListsAreHiddenWithoutTheirFreeEntriesAndRemovedAsGiven) {
  CockpitGunsightComponent& gunsight = MakeGunsight({0, 0, 0.25f, 0.5f, 2, 4}, {0, 0, 0, 0, 1, 0});
  int32_t ids[2] = {};
  gunsight.AddIndicators(1, ids, 2);
  Heard();
  const int32_t none[2] = {-1, -1};
  gunsight.HideIndicators(none, 2);
  gunsight.HideIndicator(-1);
  EXPECT_TRUE(Heard().empty());
  const int32_t some[3] = {1, -1, 0};
  gunsight.HideIndicators(some, 3);
  gunsight.HideIndicator(0);
  gunsight.ReleaseIndicators(some, 3);
  EXPECT_EQ(Heard(), (Calls{Movie("HideIndicatorsList([1, 0])"), Movie("HideIndicator(0)"),
                            Movie("RemoveIndicatorsList([1, -1, 0])")}));
  EXPECT_FALSE(gunsight.Indicators().at(0).active);
  EXPECT_FALSE(gunsight.Indicators().at(1).active);
}

// Places are given in the world and stored relative to the location: (10, 0, 50) seen from (10, 0,
// 0) is (0, 0, 50). A hidden placement keeps the old position, so z stays 50. At the location
// itself there is no direction to face, so the indicator is hidden even though it was asked to
// show.
TEST_F(CockpitGunsightTest, AnIndicatorIsPlacedInTheLocationsFrameAndHiddenAtTheViewpointItself) {
  CockpitGunsightComponent& gunsight = MakeGunsight({0, 0, 0.25f, 0.5f, 2, 4}, {0, 0, 0, 0, 1, 0});
  static_cast<Place*>(cockpit_.GetInterfacePlain<ILocation>())->frame.translation = oVector4(10, 0, 0, 1);
  int32_t id = -1;
  gunsight.AddIndicator(2, &id);
  const struct {
    const char* what;
    oVector3d at;
    bool show;
    bool visible;
    float z;
  } steps[] = {
      {"ahead", {10, 0, 50}, true, true, 50.0f},
      {"asked hidden", {10, 0, 60}, false, false, 50.0f},
      {"at the location itself", {10, 0, 0}, true, false, 50.0f},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    gunsight.PlaceIndicator(id, step.at, step.show);
    EXPECT_EQ(gunsight.Indicators().at(id).visible, step.visible);
    EXPECT_EQ(gunsight.Indicators().at(id).position.z(), step.z);
  }
  gunsight.PlaceIndicator(3, {0, 0, 1}, true);  // no such indicator: nothing
  EXPECT_EQ(gunsight.Indicators().count(3), 0u);
}

TEST_F(CockpitGunsightTest, ThePanelShowsAndHidesOnceEachWithoutFocus) {
  CockpitGunsightComponent& gunsight = MakeGunsight({0, 0, 0.25f, 0.5f, 2, 4}, {0, 0, 0, 0, 1, 0});
  EXPECT_TRUE(gunsight.OpenedHere());
  // The count is 1 while the panel lives: it holds one reference to the unit behind
  // "GunsightItem", the name in its record.
  EXPECT_EQ(items_.units["GunsightItem"].uses, 1);  // the item's data is held
  gunsight.suspended = true;
  gunsight.SetWantedVisible(true);
  EXPECT_TRUE(Step().empty());  // a suspended gunsight waits
  gunsight.suspended = false;
  gunsight.SetWantedVisible(true);
  // The gunsight takes no focus. The index is ignored, so only Show is sent although the log's
  // movies do offer FocusOn, and the applied index stays at -1.
  gunsight.focusIndex = 2;
  EXPECT_EQ(Step(), Calls{Movie("Show()")});
  EXPECT_TRUE(Step().empty());
  gunsight.SetWantedVisible(false);
  EXPECT_EQ(Step(), Calls{Movie("Hide()")});
  EXPECT_EQ(gunsight.AppliedFocusIndex(), -1);
  EXPECT_EQ(CockpitOf(cockpit_).panels.count("Gunsight"), 1u);
}

// The angle between the pull and straight ahead is multiplied by the gain and held at the maximum;
// a and b are its sine along x and y. To the right with gain 0.5 it is pi/4, so a = 0.7071 and
// locked = 1 - 0.7854 = 0.2146. With gain 2 the angle pi is held at 1, so a = sin 1 = 0.8415 and
// locked is 0.
TEST(InterdictionDialTest, ThePullsPolarAngleTurnsTheDialUpToItsMaximumAndBackPastTheTurningPoint) {
  const float kHalfPi = 1.5707964f;
  const struct {
    const char* what;
    oVector4 d;
    float gain, maximum;
    float a, b, locked;
  } cases[] = {
      {"straight ahead", {0, 0, 1, 0}, 1.0f, 1.5f, 0.0f, 0.0f, 1.0f},
      {"straight behind: past the turning point, back to the centre", {0, 0, -1, 0}, 1.0f, 1.5f, 0.0f, 0.0f, 0.0f},
      {"to the right", {1, 0, 0, 0}, 0.5f, 1.0f, std::sin(kHalfPi * 0.5f), 0.0f, 1.0f - kHalfPi * 0.5f},
      {"up", {0, 1, 0, 0}, 0.5f, 1.0f, 0.0f, std::sin(kHalfPi * 0.5f), 1.0f - kHalfPi * 0.5f},
      {"held at the maximum", {1, 0, 0, 0}, 2.0f, 1.0f, std::sin(1.0f), 0.0f, 0.0f},
      {"no dial angle, ahead", {0, 0, 1, 0}, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
      {"no dial angle, aside", {1, 0, 0, 0}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const InterdictionDial dial = ComputeInterdictionDial(c.d, c.gain, c.maximum);
    EXPECT_NEAR(dial.a, c.a, 2e-6f);
    EXPECT_NEAR(dial.b, c.b, 2e-6f);
    EXPECT_NEAR(dial.locked, c.locked, 2e-6f);
    // The gauge points against the dial's direction, hence the minus signs. The last check matters
    // most for a maximum of 0, where dividing by the maximum would otherwise give a value that is
    // not finite.
    EXPECT_NEAR(dial.gauge.x(), -dial.a, 1e-7f);
    EXPECT_NEAR(dial.gauge.z(), -dial.w, 1e-7f);
    EXPECT_TRUE(std::isfinite(dial.w));
  }
}

TEST_F(CockpitGunsightTest, TheInterdictionPanelDrivesTheDialAndTheGunsightMarkerWhileItShows) {
  MakeGunsight({0, 0, 0.25f, 0.5f, 2, 8}, {0, 0, 0, 0, 1, 0}, true);
  CockpitInterdictionComponent& panel = Panel();
  CockpitGunsightComponent& gunsight =
      *static_cast<CockpitGunsightComponent*>(cockpit_.GetInterfacePlain<IIndicatorPanel>());
  // The panel asks the gunsight for its marker while going live, before any other request, so it
  // gets number 0 of pool A and keeps it.
  EXPECT_EQ(panel.IndicatorNumber(), 0);  // the gunsight's first of kind 7
  EXPECT_TRUE(panel.OpenedHere());
  EXPECT_EQ(panel.ItemData().Unit(), &items_.units["InterdictionItem"]);
  Heard();
  // Shown (suspended or not), no interdiction: the gauge points ahead,
  // nothing is sent.
  panel.suspended = true;
  panel.SetWantedVisible(true);
  Pass();
  Calls heard = Heard();
  EXPECT_EQ(heard, Calls{Chat("Show()")});
  EXPECT_EQ(panel.GaugeDirection().z(), -1.0f);
  // A pull to the right (gain 1 x pi/2 held at the maximum 1.5: A = sin
  // 1.5, locked 0) at a quarter of its progress, the marker off any
  // object.
  Pull().active = true;
  Pull().direction = oVector4(1, 0, 0, 0);
  Pull().progress = 0.25f;
  Pass();
  heard = Heard();
  // The two movies are compared apart, so the test fixes the order of calls within a movie but not
  // between them. The second value of SetProgress is what is left of the progress: 1 - 0.25 =
  // 0.75.
  EXPECT_EQ(Of(heard, kChatMovie),
            (Calls{Chat("SetParallax(0.997495, -0, 2)"), Chat("SetLockedProp(0)"), Chat("SetProgress(0.25, 0.75)")}));
  EXPECT_EQ(Of(heard, kPanelMovie), Calls{Movie("UpdateIndicator({uid: 0u})")});
  EXPECT_TRUE(gunsight.Indicators().at(0).visible);
  EXPECT_EQ(gunsight.Indicators().at(0).position.z(), 100.0f);
  // The marker on an object: no gunsight marker.
  Pull().onObject = true;
  Pass();
  heard = Heard();
  // Just the three dial calls. The gunsight's marker is switched off in its record without any
  // call to the gunsight's movie.
  EXPECT_EQ(heard.size(), 3u);
  EXPECT_FALSE(gunsight.Indicators().at(0).visible);
  // Hidden: driven on until the movie has finished hiding, then reset once.
  panel.OnShowComplete();
  panel.SetWantedVisible(false);
  Pass();
  heard = Heard();
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[0], Chat("Hide()"));  // then the dial as before
  // Called directly in place of the movie's own event. Until it comes the panel goes on driving
  // the dial; the next pass then sends the resting values once, with both progress values 0, and
  // the pass after that sends nothing.
  panel.OnHideComplete();
  Pass();
  EXPECT_EQ(Heard(), (Calls{Chat("SetParallax(0, 0, 2)"), Chat("SetLockedProp(0)"), Chat("SetProgress(0, 0)")}));
  EXPECT_FALSE(panel.WasActive());
  Pass();
  EXPECT_TRUE(Heard().empty());
}

TEST_F(CockpitGunsightTest, AnInterdictionPanelOutsideALocationOfKindZeroDisablesItselfForGood) {
  // Has to be set before the cockpit is made, as the panel looks at the location's kind while it
  // goes live. It then takes itself off the cockpit, asks for no indicator and ignores an active
  // pull in later passes.
  Place::kind = 1;
  MakeGunsight({0, 0, 0.25f, 0.5f, 2, 8}, {0, 0, 0, 0, 1, 0}, true);
  EXPECT_EQ(CockpitOf(cockpit_).panels.count("Interdiction"), 0u);  // taken off the cockpit
  const auto& gunsight = *static_cast<CockpitGunsightComponent*>(cockpit_.GetInterfacePlain<IIndicatorPanel>());
  EXPECT_TRUE(gunsight.Indicators().empty());  // no indicator taken
  Heard();
  Pull().active = true;
  Pass();
  EXPECT_TRUE(Heard().empty());
  cockpit_.KillObject(0);
  PassUntil([&] { return !cockpit_.IsLive(); });
  EXPECT_TRUE(Heard().empty());  // its shut down removes nothing
}

// The panels' models in the 3D cockpit view: the gunsight's billboards
// and the interdiction panel's compass, drawn through real model
// instances over the stand-in model manager.
class Rendering final : public IRenderingService {
 public:
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  // Null here means a headless run; the panels then have to work without models.
  omModel2Renderer* GetModelManager() const override { return manager; }
  uint32_t GetRenderValue() const override { return 7; }
  omModel2Renderer* manager = nullptr;
};

class Lighting final : public ILocationLighting {
 public:
  bool IsReady() const override { return true; }
  void RegisterFieldRenderer(DustMoteFieldRecord*) override {}
  void SetEnvironmentMap(EnvironmentMap*) override {}
  void SetSecondaryEnvironmentMap(EnvironmentMap*) override {}
  void RegisterModelInstance(ModelInstance* instance) override { registered.push_back(instance); }
  void UnregisterModelInstance(ModelInstance* instance) override { std::erase(registered, instance); }
  // Kept in order of registration. Tests compare the whole list, which shows both that each drawn
  // instance was registered and that none is left after the cockpit is gone.
  std::vector<ModelInstance*> registered;
};

// The model every panel finds: one material slot, a unit sphere at the
// origin; the names asked for.
const omModel2Model* gModel = nullptr;
// Global, like gModel, because the lookup is set as a plain function pointer and cannot carry the
// fixture with it. SetUp clears the names for each test.
std::vector<std::string> gAsked;
const omModel2Model* FindTestModel(const char* name, ResourceObject*) {
  // A null name is logged as an empty text, since building a std::string from a null pointer is
  // undefined.
  gAsked.emplace_back(name != nullptr ? name : "");
  return gModel;
}

// Puts a model renderer, lighting, a camera and a view hub under the gunsight tests, with one tiny
// model as the answer to every lookup. Pass makes and places the instances; Submitted then runs
// the views and tells which instances were drawn.
class CockpitPanelDrawTest : public CockpitGunsightTest {
 protected:
  void SetUp() override {
    CockpitGunsightTest::SetUp();
    renderer_ = new omModel2Renderer(nullptr, nullptr);
    rendering_.manager = renderer_;
    global_.Register(InterfaceIdFor<IRenderingService>(), static_cast<IRenderingService*>(&rendering_));
    global_.Register(InterfaceIdFor<MaterialBindingProvider>(), &provider_);
    global_.Register(InterfaceIdFor<ILocationLighting>(), static_cast<ILocationLighting*>(&lighting_));
    global_.Register(InterfaceIdFor<ModelViewSubmissionHub>(), &viewHub_);
    global_.Register(InterfaceIdFor<ICameraStackService>(), static_cast<ICameraStackService*>(&cameras_));
    auto* model = static_cast<omModel2Model*>(ResourceArena::Get()->Allocate(sizeof(omModel2Model), 16));
    // The records are plain data in the resource arena and start as all zero, so only the fields a
    // lookup or a draw needs are filled in: one slot, one level and the sphere's radius.
    std::memset(static_cast<void*>(model), 0, sizeof(omModel2Model));
    auto* slot = static_cast<omModel2MaterialSlot*>(ResourceArena::Get()->Allocate(sizeof(omModel2MaterialSlot), 16));
    std::memset(static_cast<void*>(slot), 0, sizeof(omModel2MaterialSlot));
    // The slot bears the same view name as word 3 of the panels' records. The symbol is kept in a
    // member so that the handle stored in the slot stays valid during the test.
    slotName_ = oSymbol(oStringA("StandInView"));
    slot->name = slotName_.Handle();
    model->materialSlots = slot;
    model->materialSlotCount = 1;
    auto* level = static_cast<omModel2Level*>(ResourceArena::Get()->Allocate(sizeof(omModel2Level), 16));
    std::memset(static_cast<void*>(level), 0, sizeof(omModel2Level));
    model->levels = level;
    model->levelCount = 1;
    model->sphere[3] = 1.0f;
    gModel = model;
    gAsked.clear();
    PanelModels::SetDefaultLookup(&FindTestModel);
  }
  void TearDown() override {
    // The base goes first: it kills the cockpits, whose instances still use the model, the lookup
    // and the renderer. Only then are those reset and deleted.
    CockpitGunsightTest::TearDown();
    PanelModels::SetDefaultLookup(nullptr);
    gModel = nullptr;
    MaterialBinding::RunRebuildList(nullptr);
    delete renderer_;
  }
  Place& Where() { return *static_cast<Place*>(cockpit_.GetInterfacePlain<ILocation>()); }
  // The cockpit killed, and its teardown run.
  void Kill() {
    cockpit_.KillObject(0);
    // The first wait lasts until the cockpit has left its live states; the four passes after it
    // let the remaining teardown happen, so that the instances are gone when the test looks at
    // lighting_.
    PassUntil([&] { return !cockpit_.IsGoingLiveOrLater(); });
    PassUntil([] { return false; }, 4);
  }
  // The views that saw each instance: one that holds the whole space and
  // one that holds nothing.
  std::vector<const omModel2Instance*> Submitted() {
    FrustumPlanes all;
    // Without planes there is nothing to fall outside of, so this view accepts every instance
    // offered to it.
    all.SetCounts(0, 0);
    FrustumPlanes none;
    none.SetCounts(1, 0);
    // The plane has no normal, so its distance is -1000 for every point. The radii used here are
    // far below that, and nothing can reach inside.
    none.planes[0] = oVector4(0, 0, 0, -1000);  // every place 1,000 m outside
    Model2ViewContext seen, hidden;
    const ModelRenderView views[] = {{&seen, &all, nullptr}, {&hidden, &none, nullptr}};
    for (const ModelRenderView& view : views) {
      const void* argument = &view;
      // The hub is given the address of the argument, and the argument is itself a pointer to the
      // view. That is one level more than in Pass, where the argument is the time step.
      viewHub_.Run(&argument);
    }
    EXPECT_TRUE(hidden.submissions.empty());
    std::vector<const omModel2Instance*> out;
    for (const Model2Submission& submission : seen.submissions) out.push_back(submission.instance);
    return out;
  }
  // The matrix is compared row by row: three axes that include the scale, then the position in
  // elements 12 to 14. Taking the expected values by reference to an array of 16 makes a table of
  // another length a compile error.
  static void ExpectWorld(const ModelInstance* instance, const float (&expected)[16]) {
    ASSERT_NE(instance, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(instance->liveWorld[i], expected[i], 1e-4f) << i;
  }

  Rendering rendering_;
  Lighting lighting_;
  MaterialBindingProvider provider_;
  SubscriberHub viewHub_;
  camera_fakes::FakeCameraService cameras_;
  omModel2Renderer* renderer_ = nullptr;
  oSymbol slotName_;
};

// A billboard faces the viewpoint from its place, its up taken from the
// camera, its size its pool's scale times its distance, in the location's
// frame.
TEST_F(CockpitPanelDrawTest, AVisibleIndicatorsBillboardFacesTheViewpointAtItsPoolsApparentSize) {
  const oMatrix44 shifted = [] {
    oMatrix44 m = oMatrix44::Identity();
    m.translation = oVector4(10, 0, 0, 1);
    return m;
  }();
  const oMatrix44 turned = [] {  // a quarter turn about z
    oMatrix44 m = oMatrix44::Identity();
    m.rows[0] = oVector4(0, 1, 0, 0);
    m.rows[1] = oVector4(-1, 0, 0, 0);
    m.translation = oVector4(10, 0, 0, 1);
    return m;
  }();
  // The size is the pool's scale times the distance: 0.375 x 100 = 37.5 for pool A and 0.09375 x
  // 100 = 9.375 for pool B. The second row of a matrix points from the billboard back to the
  // viewpoint, so for a place ahead along z it is (0, 0, -37.5); the third row is the up
  // direction.
  const struct {
    const char* what;
    oMatrix44 frame;
    oVector4 camera;
    oVector3d at;  // in the world
    int32_t kind;
    float world[16];
  } cases[] = {
      {"ahead, the camera above: up is down the y axis",
       shifted,
       {0, 5, 0, 1},
       {10, 0, 100},
       3,
       {-37.5f, 0, 0, 0, 0, 0, -37.5f, 0, 0, -37.5f, 0, 0, 10, 0, 100, 1}},
      {"pool B's scale",
       shifted,
       {0, 5, 0, 1},
       {10, 0, 100},
       12,
       {-9.375f, 0, 0, 0, 0, 0, -9.375f, 0, 0, -9.375f, 0, 0, 10, 0, 100, 1}},
      {"to the side, the camera ahead: up is back along z",
       oMatrix44::Identity(),
       {0, 0, 5, 1},
       {100, 0, 0},
       3,
       {0, -37.5f, 0, 0, -37.5f, 0, 0, 0, 0, 0, -37.5f, 0, 100, 0, 0, 1}},
      {"a turned frame, the camera at its origin: up falls back to -y, turned with the frame",
       turned,
       {0, 0, 0, 1},
       {10, 0, 100},
       3,
       {0, -37.5f, 0, 0, 0, 0, -37.5f, 0, 37.5f, 0, 0, 0, 10, 0, 100, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new cockpit for each case, killed at its end, so lighting_ and the view hub hold only this
    // case's instance when they are compared.
    CockpitGunsightComponent& gunsight = MakeGunsight({0, 0, 0.25f, 0.5f, 2, 4}, {0, 0, 0.125f, 0.125f, 1, 2});
    EXPECT_TRUE(gunsight.IsDrawing());
    Where().frame = c.frame;
    cameras_.identity = oMatrix44::Identity();
    cameras_.identity.translation = c.camera;
    int32_t id = -1;
    gunsight.AddIndicator(c.kind, &id);
    gunsight.PlaceIndicator(id, c.at, true);
    Pass();
    const GunsightIndicator& record = gunsight.Indicators().at(id);
    ExpectWorld(record.instance, c.world);
    EXPECT_EQ(Submitted(), std::vector<const omModel2Instance*>{record.instance});
    EXPECT_EQ(lighting_.registered, std::vector<ModelInstance*>{record.instance});
    Kill();
    EXPECT_TRUE(lighting_.registered.empty());  // the render stage's end took it off
  }
}

// Each active indicator gets its billboard on its first draw, with the
// movie's parameters and its own atlas cell, lit by the location; only a
// visible one is drawn, and one given back is neither placed nor drawn.
TEST_F(CockpitPanelDrawTest, EachActiveIndicatorHasItsBillboardButOnlyVisibleOnesAreDrawn) {
  CockpitGunsightComponent& gunsight = MakeGunsight({0, 0, 0.25f, 0.5f, 2, 4}, {0, 0, 0, 0, 1, 0});
  int32_t ids[3] = {};
  gunsight.AddIndicators(3, ids, 3);
  // No indicator has been placed, yet this pass already makes a billboard for each of the three;
  // being visible decides only whether it is drawn.
  Pass();
  ASSERT_EQ(lighting_.registered.size(), 3u);
  for (const int32_t id : ids) {
    const GunsightIndicator& record = gunsight.Indicators().at(id);
    ASSERT_NE(record.instance, nullptr);
    ASSERT_NE(record.atlas, nullptr);
    // The atlas parameter holds the four floats of the indicator's own cell. The billboards share
    // one model, and this value is what makes them show different parts of the movie's picture.
    EXPECT_EQ(std::vector<float>(record.atlas->Value(), record.atlas->Value() + 4),
              std::vector<float>(record.cell, record.cell + 4));
    EXPECT_STREQ(record.atlas->EffectName().Text(), "StandInView");
  }
  EXPECT_EQ(gAsked, (std::vector<std::string>(3, "StandInIndicator")));
  EXPECT_TRUE(Submitted().empty());  // none placed yet
  gunsight.PlaceIndicator(ids[0], {0, 0, 50}, true);
  gunsight.PlaceIndicator(ids[1], {0, 0, 60}, true);
  gunsight.RemoveIndicator(ids[1]);
  // Element 14 is the z of the instance's position. The indicator was placed at 60 and then given
  // back before a pass, so the next pass must not bring that 60 into the matrix.
  const float before = gunsight.Indicators().at(ids[1]).instance->liveWorld[14];
  Pass();
  EXPECT_EQ(gunsight.Indicators().at(ids[1]).instance->liveWorld[14], before);  // not placed
  EXPECT_EQ(gunsight.Indicators().at(ids[0]).instance->liveWorld[14], 50.0f);
  EXPECT_EQ(Submitted(), std::vector<const omModel2Instance*>{gunsight.Indicators().at(ids[0]).instance});
  gunsight.PlaceIndicator(ids[0], {0, 0, 50}, false);
  Pass();
  EXPECT_TRUE(Submitted().empty());
  // Still the three lookups of the first pass: later passes reuse the instances instead of asking
  // for the model again.
  EXPECT_EQ(gAsked.size(), 3u);  // each made once
}

// Headless (no model manager) or without the model, nothing is made and
// nothing drawn.
TEST_F(CockpitPanelDrawTest, WithoutAModelManagerOrAModelNoBillboardIsMade) {
  // The headless round has to come first, because the second one sets gModel to null and nothing
  // in the loop restores it. In that round the renderer is back, so the lack of a model is the
  // only reason why no billboard is made.
  for (const bool headless : {true, false}) {
    SCOPED_TRACE(headless ? "headless" : "no model");
    rendering_.manager = headless ? nullptr : renderer_;
    gModel = headless ? gModel : nullptr;
    CockpitGunsightComponent& gunsight = MakeGunsight({0, 0, 0.25f, 0.5f, 2, 4}, {0, 0, 0, 0, 1, 0});
    int32_t id = -1;
    gunsight.AddIndicator(3, &id);
    gunsight.PlaceIndicator(id, {0, 0, 50}, true);
    Pass();
    EXPECT_EQ(gunsight.Indicators().at(id).instance, nullptr);
    EXPECT_TRUE(Submitted().empty());
    // Ends this round's cockpit before the next one is made, so the next Submitted cannot pick up
    // anything from it.
    Kill();
  }
}

// The compass points along the gauge, its up away from the frame's x
// axis, 24 times its size at the location, and is drawn only while the
// panel drives the dial.
TEST_F(CockpitPanelDrawTest, TheCompassPointsAlongTheGaugeWhileThePanelDrivesTheDial) {
  MakeGunsight({0, 0, 0.25f, 0.5f, 2, 8}, {0, 0, 0, 0, 1, 0}, true);
  CockpitInterdictionComponent& panel = Panel();
  // The compass exists as soon as the cockpit is live, before the first pass, unlike the
  // gunsight's billboards, which are made on their first draw.
  const ModelInstance* compass = panel.Compass();
  ASSERT_NE(compass, nullptr);
  EXPECT_EQ(compass->scale, 24.0f);
  EXPECT_NE(std::find(gAsked.begin(), gAsked.end(), "StandInCompass"), gAsked.end());
  Where().frame.translation = oVector4(0, 0, 7, 1);
  EXPECT_TRUE(Submitted().empty());  // hidden: not drawn
  // The rows are X, Y and Z times 24, and the last row is the location's place, z = 7. For the
  // pull up, sin 1.5 = 0.9975 and cos 1.5 = 0.0707, so Y becomes (0, -23.94, -1.70) and Z becomes
  // (0, -1.70, 23.94).
  const struct {
    const char* what;
    bool pulled;
    oVector4 direction;
    float world[16];
  } cases[] = {
      // Y = (0, 0, -1); Z = (-1, 0, 0) x Y = (0, -1, 0); X = Y x Z = (-1, 0, 0).
      {"no pull: the gauge ahead", false, {0, 0, 1, 0}, {-24, 0, 0, 0, 0, 0, -24, 0, 0, -24, 0, 0, 0, 0, 7, 1}},
      // Gain 1, a pull up held at 1.5: Y = -(0, sin 1.5, cos 1.5).
      {"a pull up",
       true,
       {0, 1, 0, 0},
       {-24, 0, 0, 0, 0, -24 * std::sin(1.5f), -24 * std::cos(1.5f), 0, 0, -24 * std::cos(1.5f), 24 * std::sin(1.5f), 0,
        0, 0, 7, 1}},
  };
  panel.SetWantedVisible(true);
  Pull().onObject = true;  // no gunsight marker beside it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pull().active = c.pulled;
    Pull().direction = c.direction;
    Pass();
    ExpectWorld(compass, c.world);
    // With onObject set the gunsight's marker stays hidden, so the compass has to be the one and
    // only instance submitted.
    EXPECT_EQ(Submitted(), std::vector<const omModel2Instance*>{compass});
  }
  // No ShowComplete was delivered in this test, so there is no shown movie to wait for: one pass
  // after the wish the compass is no longer drawn.
  panel.SetWantedVisible(false);
  Pass();
  EXPECT_TRUE(Submitted().empty());
  Kill();
  EXPECT_TRUE(lighting_.registered.empty());
}

}  // namespace cockpit_panels_test
