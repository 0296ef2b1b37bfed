// The cockpit's panel components on real movies of the UI services: the
// chat window's call order over frames (Show before FocusOn, FocusOff
// before Hide, each change once), the comms panel's focus counter, the
// hold and suspended flags, the movie's visibility events, the panel's
// filing with the cockpit, and the movie panel's own binding (opened and
// closed by it only when it opened it, focus without an argument or not at
// all).
#include "game/ship_modules/cockpit_panel_components.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/ui/ui_movie_binding.h"
#include "engine/ui/ui_movie_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "src/core/app/main_loop.h"
#include "src/core/serialisation/type_id.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/frontend/frontend_fixture.h"
#include "tests/support/arena_data_block.h"

namespace cockpit_panels_test {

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
  void RegisterPanel(CockpitPanel* panel) override { panels[panel->GetName()] = panel; }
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
  Comms(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    if (auto* ui = LookupInterface<IUserInterface>()) {
      movie = new UIMovieBinding(ui, kChatMovie, kChatMovie, kChatMovie);
      movie->Open();
    }
  }
  ~Comms() override {
    if (movie != nullptr) movie->Release();
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICommsPanel>(registry, this, clearing);
  }
  void AttachMovie(UIInterfaceRef*) override {}
  void DetachMovie() override {}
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

class CockpitPanelsTest : public object_test::ObjectWorld {
 protected:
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
    loader_.log.members = {"Show", "Hide", "FocusOn", "FocusOff"};
    ui_ = std::make_unique<UserInterfaceServices>();
    ui_->SetDisplayToken(1);
    ASSERT_TRUE(ui_->Setup(&definitions_, nullptr, 1280, 720, {}, &loader_));
    global_.Register(InterfaceIdFor<IUserInterface>(), static_cast<IUserInterface*>(ui_.get()));
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hub_);
    global_.Register(InterfaceIdOf<ApplicationClock>(), &clock_);
    block_ = std::make_unique<ArenaDataBlock>();
  }
  void TearDown() override {
    for (const GameObjectHandle& object : objects_) object.KillObject(0);
    objects_.clear();
    PassUntil([] { return false; }, 4);
    prototypes_.clear();
    Frame();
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
    ui_->Host()->Manager()->WaitForJobs();
    return loader_.log.Take();
  }
  // One pass of the panels, then the frames that carry its calls.
  Calls Step() {
    const float dt = 0.016f;
    hub_.Run(&dt);
    Calls calls = Frame();
    for (const std::string& call : Frame()) calls.push_back(call);
    return calls;
  }
  // A cockpit object with the comms panel (for the chat window) and the
  // panel of `key` named "Chat" or "Panel" on `movie`, of kind `kind`.
  // `live` false: only attached, its movie not loaded yet.
  GameObjectHandle MakeCockpit(uint32_t key, const char* movie, uint32_t kind = 0, bool live = true) {
    // The texts follow the record inside its block.
    auto* words = const_cast<uint32_t*>(block_->Words({0, 0, kind, 0}));
    words[0] = block_->Text(key == CockpitChatWindowComponent::kClassKey ? "Chat" : "Panel");
    words[1] = block_->Text(movie);
    words[3] = block_->Text("StandInView");
    const auto bytes =
        static_cast<uint32_t>(block_->Span().bytes - (reinterpret_cast<const uint8_t*>(words) - block_->Span().start));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("PanelTestCockpit"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(Cockpit::kClassName));
    EXPECT_TRUE(prototypes_.back()->AddComponent(Comms::kClassName));
    prototypes_.back()->AddLoadedComponent({key, oStringA(), Ptr32<uint8_t>(reinterpret_cast<uint8_t*>(words)), bytes});
    const GameObjectHandle cockpit = Create(*prototypes_.back());
    objects_.push_back(cockpit);
    GameObject::FromHandle(cockpit)->GoLive();
    if (!live) {
      system_->RunPass(0.016f);
      return cockpit;
    }
    for (int i = 0; i < 20 && !cockpit.IsLive(); ++i) {
      // Other code may open a panel's movie before the panel goes live.
      if (openEarly_ && CockpitOf(cockpit).panels.count("Panel") != 0) {
        CockpitOf(cockpit).panels.at("Panel")->GetInterfaceRef()->Open();
        openEarly_ = false;
      }
      system_->RunPass(0.016f);
      Frame();
    }
    EXPECT_TRUE(cockpit.IsLive());
    Frame();
    return cockpit;
  }
  static Cockpit& CockpitOf(const GameObjectHandle& object) {
    return *static_cast<Cockpit*>(object.GetInterfacePlain<ICockpitUI>());
  }
  static Comms& CommsOf(const GameObjectHandle& object) {
    return *static_cast<Comms*>(object.GetInterfacePlain<ICommsPanel>());
  }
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
  bool openEarly_ = false;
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
  bool toggleFirst = false;
};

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
    EXPECT_EQ(panel.AppliedVisible(), step.wanted);
    EXPECT_EQ(panel.AppliedFocusIndex(), step.focus);
  }
}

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
  auto element = [](uint32_t index, bool visible) {
    UIRef<UIValueArray> args = UIValueArray::Create(2);
    args->Append(UIValue::MakeUInt(index));
    args->Append(UIValue::MakeBool(visible));
    return UIValueRef(std::move(args));
  };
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
    movie->QueueGameEvent(oSymbol(oStringA(e.event)), element(e.index, e.visible));
    movie->DeliverGameEvents();
    EXPECT_EQ(panel.visibilityMask, e.mask);
  }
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
  const GameObjectHandle cockpit = MakeCockpit(CockpitChatWindowComponent::kClassKey, kChatMovie, 1);
  Cockpit& registry = CockpitOf(cockpit);
  ASSERT_EQ(registry.panels.count("Chat"), 1u);
  CockpitPanel& panel = *registry.panels.at("Chat");
  EXPECT_STREQ(panel.GetName(), "Chat");
  EXPECT_STREQ(panel.GetViewName(), "StandInView");
  EXPECT_TRUE(panel.IsKindOne());
  EXPECT_EQ(panel.GetInterfaceRef(), CommsOf(cockpit).movie);
  EXPECT_EQ(panel.GetSharedParameters(), CommsOf(cockpit).movie->Material());
  EXPECT_STREQ(panel.GetMovieName(), kChatMovie);
  cockpit.KillObject(0);
  PassUntil([] { return false; }, 3);
  EXPECT_TRUE(registry.panels.empty());
}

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
  panel.suspended = true;
  panel.SetWantedVisible(true);
  EXPECT_EQ(Step(), Calls{});
  // Its own movie closes with it.
  cockpit.KillObject(0);
  PassUntil([] { return false; }, 3);
  EXPECT_FALSE(movie->IsOpen());
}

TEST_F(CockpitPanelsTest, AMovieOpenBeforeThePanelStaysOpenAndOneWithoutFocusMethodsKeepsNoFocus) {
  loader_.log.members = {"Show", "Hide"};
  openEarly_ = true;
  const GameObjectHandle cockpit = MakeCockpit(CockpitModuleComponent::kClassKey, kPanelMovie);
  auto& panel = static_cast<CockpitModuleComponent&>(PanelOf(cockpit, "Panel"));
  EXPECT_FALSE(panel.OpenedHere());
  UIMovieInterface* movie = panel.GetInterfaceRef()->Interface();
  ASSERT_NE(movie, nullptr);
  panel.focusIndex = 2;
  panel.SetWantedVisible(true);
  EXPECT_EQ(Step(), Calls{std::string(kPanelMovie) + ".Show()"});
  EXPECT_EQ(panel.AppliedFocusIndex(), -1);
  panel.GetInterfaceRef()->AddRef();
  UIInterfaceRef* binding = panel.GetInterfaceRef();
  cockpit.KillObject(0);
  PassUntil([] { return false; }, 3);
  EXPECT_TRUE(movie->IsOpen());
  EXPECT_TRUE(binding->IsOpen());
  binding->Close();
  binding->Release();
}

TEST_F(CockpitPanelsTest, TheMoviePanelWaitsForItsMovieNamingItAndItsState) {
  const GameObjectHandle cockpit = MakeCockpit(CockpitModuleComponent::kClassKey, kPanelMovie, 0, false);
  ASSERT_EQ(CockpitOf(cockpit).panels.count("Panel"), 1u);
  CockpitPanelComponent& panel = PanelOf(cockpit, "Panel");
  ReadinessReporter reporter(true);
  EXPECT_FALSE(panel.ReadinessPhase1(reporter));
  EXPECT_EQ(reporter.Text(), oStringA("Delayed by UI movie 'StandInPanelMovie' (Loading)"));
  for (int i = 0; i < 10 && !panel.ReadinessPhase1(reporter); ++i) Frame();
  EXPECT_TRUE(panel.ReadinessPhase1(reporter));
}

}  // namespace cockpit_panels_test
