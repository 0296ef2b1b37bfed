// The cockpit HUD's controllers on a cockpit object in a ship: which
// proxies each is bound with for the full and the reduced HUD, the HUD's
// own panels over the ship's markers and messages, the 30 Hz full update
// at 60 and 20 frames a second, frames of no time and a paused game, the
// steps that go on while the displays are off, and the release order.
#include "game/ship/cockpit/cockpit_hud_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_movie_definition.h"
#include "engine/ui/ui_movie_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/hud/gunsight_markers.h"
#include "game/hud/hud_alerts_panel.h"
#include "game/hud/hud_location_panel.h"
#include "game/hud/hud_movie_calls.h"
#include "game/hud/hud_options_panel.h"
#include "game/hud/hud_status_panel.h"
#include "game/hud/hud_target_panel.h"
#include "game/hud/hud_throttle_panel.h"
#include "game/hud/hud_weapons_panel.h"
#include "game/interfaces/cockpit_ui.h"
#include "game/interfaces/faction_relations.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/indicator_panel.h"
#include "game/interfaces/jump_stage.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/targeting.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "src/core/app/main_loop.h"
#include "tests/engine/input/scripted_input_manager.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace cockpit_hud_test {

enum Panel { kExternal, kInternal, kInfo, kScoop, kGauge, kRing, kServices, kPanelCount };

// A panel's movie interface, never opened (its calls are dropped), and its
// panel's proxy.
struct PanelMovie {
  template <class Proxy>
  static std::unique_ptr<PanelMovie> Make() {
    auto movie = std::make_unique<PanelMovie>(Proxy::kPanelName);
    movie->proxy = std::make_unique<Proxy>(&movie->movie);
    return movie;
  }
  static UIMovieDefinition Named(const char* name) {
    UIMovieDefinition d;
    d.name = name;
    return d;
  }
  explicit PanelMovie(const char* name) : definition(Named(name)), movie(1, &definition, 0, nullptr) {}
  UIMovieDefinition definition;
  UIMovieInterface movie;
  std::unique_ptr<UIMovieProxy> proxy;
};

// The cockpit's face as the HUD sees it: the seven panels' proxies, the
// power flag, and a location whose kind (and jump stage) the test sets.
class Cockpit final : public ComponentBase, public ICockpitUI, public ILocation, public IJumpStage {
 public:
  static constexpr const char* kClassName = "HudTestCockpit";
  Cockpit(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    movies[kExternal] = PanelMovie::Make<ExternalDataPanelProxy>();
    movies[kInternal] = PanelMovie::Make<InternalDataPanelProxy>();
    movies[kInfo] = PanelMovie::Make<InfoPanelProxy>();
    movies[kScoop] = PanelMovie::Make<FuelScoopGaugeProxy>();
    movies[kGauge] = PanelMovie::Make<GaugePanelProxy>();
    movies[kRing] = PanelMovie::Make<HUDRingProxy>();
    movies[kServices] = PanelMovie::Make<ServicesPanelProxy>();
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICockpitUI>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IJumpStage>(registry, this, clearing);
  }
  UIMovieProxy* P(Panel panel) const { return movies[panel]->proxy.get(); }
  bool IsPowered() const override { return powered; }
  UIMovieProxy* GetExternalDataPanel() override { return P(kExternal); }
  UIMovieProxy* GetInternalDataPanel() override { return P(kInternal); }
  UIMovieProxy* GetInfoPanel() override { return P(kInfo); }
  UIMovieProxy* GetFuelScoopGauge() override { return P(kScoop); }
  UIMovieProxy* GetGaugePanel() override { return P(kGauge); }
  UIMovieProxy* GetHUDRing() override { return P(kRing); }
  UIMovieProxy* GetServicesPanel() override { return P(kServices); }
  int32_t GetDisplayMode() const override { return 1; }
  bool HasSelection() const override { return false; }
  bool IsPopupOpen() const override { return false; }
  void PowerOn() override {}
  void PowerOff() override {}
  bool ArePanelsPowered() const override { return powered; }
  void ShowGalaxyMap() override {}
  void ShowSystemMap() override {}
  CockpitPanel* FindPanel(const oSymbol&) const override { return nullptr; }
  void RegisterPanel(CockpitPanel*) override {}
  void UnregisterPanel(CockpitPanel*) override {}
  void RegisterShieldDisplay(ShieldDisplay*) override {}
  void TriggerScreenEffect(bool, int32_t) override {}
  void SyncScreenMaterials() override {}
  const char* GetStateName() const override { return "Idle"; }
  void RequestState(const char*) override {}
  void TakeOverFrom(const GameObjectHandle&) override {}
  void SetMirrorTarget(const GameObjectHandle&) override {}
  void SetScreensEnabled(bool) override {}
  // ILocation.
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  uint32_t GetLocationKind() const override { return locationKind; }
  // IJumpStage: the jump's first stage.
  int32_t GetJumpStage() const override { return 0; }

  std::unique_ptr<PanelMovie> movies[kPanelCount];
  bool powered = true;
  uint32_t locationKind = 0;
};

// An indicator panel that keeps the kinds registered (those released are
// dropped) and how often each marker is placed.
class MarkerRecord : public IIndicatorPanel {
 public:
  void AddIndicators(int32_t kind, int32_t* ids, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i) {
      ids[i] = nextId++;
      kinds[ids[i]] = kind;
    }
  }
  void PlaceIndicator(int32_t id, const oVector3d&, bool) override { ++places[id]; }
  void UpdateIndicator(const UIValueRef&) override {}
  void RemoveIndicator(int32_t) override {}
  void ReleaseIndicators(const int32_t* ids, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i) {
      if (ids[i] >= 0) kinds.erase(ids[i]);
    }
  }
  void UpdateIndicatorsList(const UIValueRef&) override {}
  // The id of the one registered marker of a kind (-1: none or several).
  int32_t IdOf(int32_t kind) const {
    int32_t found = -1;
    for (const auto& [id, k] : kinds) {
      if (k == kind) found = found == -1 ? id : -2;
    }
    return found < 0 ? -1 : found;
  }
  // How many markers of a kind are registered.
  size_t Count(int32_t kind) const {
    size_t n = 0;
    for (const auto& [id, k] : kinds) n += k == kind ? 1 : 0;
    return n;
  }

  std::map<int32_t, int32_t> kinds;
  std::map<int32_t, uint32_t> places;
  int32_t nextId = 100;

 protected:
  ~MarkerRecord() = default;
};

// The cockpit's own indicator panel (as its gunsight panel offers one).
class CockpitMarkers final : public ComponentBase, public MarkerRecord {
 public:
  static constexpr const char* kClassName = "HudTestCockpitMarkers";
  CockpitMarkers(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IIndicatorPanel>(registry, this, clearing);
  }
};

// The ship the cockpit sits in: its markers, its message hub and its
// faction (how often its selection is read).
class Ship final : public ComponentBase,
                   public ISpaceShip,
                   public MarkerRecord,
                   public IShipMessages,
                   public ITargeting,
                   public IFactionRelations {
 public:
  static constexpr const char* kClassName = "HudTestShip";
  Ship(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IIndicatorPanel>(registry, this, clearing);
    RegisterInterface<IShipMessages>(registry, this, clearing);
    RegisterInterface<ITargeting>(registry, this, clearing);
    RegisterInterface<IFactionRelations>(registry, this, clearing);
  }
  // IFactionRelations: no faction to choose.
  float GetStandingTowards(const GameObjectHandle&) const override { return 0.0f; }
  bool IsHostileTowards(const GameObjectHandle&) const override { return false; }
  uint32_t GetFactionChoiceCount() const override { return 0; }
  oStringA GetFactionChoiceName(uint32_t) const override { return oStringA(); }
  void ChooseFaction(uint32_t) override {}
  void GetFactionSelection(int32_t* first, int32_t* second) const override {
    ++selectionReads;
    *first = *second = -1;
  }
  bool HasFaction() const override { return false; }
  bool GetFactionName(oStringA*) const override { return false; }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  // ITargeting: the target and the level it is known at.
  GameObjectHandle GetWeaponsTarget() const override { return target; }
  void NotifyContactHeld(const GameObjectHandle&, int32_t) override {}
  int32_t GetIdentificationLevel(const GameObjectHandle& contact) override { return contact == target ? level : 0; }
  // IShipMessages.
  void Broadcast(int32_t channel, const oStringA& message) override {
    for (IShipMessageListener* listener : listeners) listener->OnShipMessage(channel, message);
  }
  void AddListener(IShipMessageListener* listener) override { listeners.push_back(listener); }
  void RemoveListener(IShipMessageListener* listener) override {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
  }
  GameObjectHandle target;
  int32_t level = 0;
  mutable uint32_t selectionReads = 0;
  std::vector<IShipMessageListener*> listeners;
};

// Another ship's control block.
class Contact final : public ComponentBase, public IShipControl {
 public:
  static constexpr const char* kClassName = "HudTestContact";
  Contact(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return false; }
};

class CockpitHud : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
    global_.Register(InterfaceIdOf<ApplicationClock>(), &clock_);
    global_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(&input_));
    // The mouse control display shows: the options panel places its two
    // markers every frame it ticks.
    input_["ShowMouseGUI"].value = 1.0f;
  }
  void TearDown() override {
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
    global_.Register(InterfaceIdOf<ApplicationClock>(), static_cast<ApplicationClock*>(nullptr));
    global_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(nullptr));
  }
  // The options panel's ticks: the places of its centre marker.
  uint32_t OptionsTicks() const {
    const auto found = ship_->places.find(ship_->IdOf(MouseControlDisplay::kCentreMarkerKind));
    return found != ship_->places.end() ? found->second : 0u;
  }
  // With ownMarkers the cockpit object offers an indicator panel of its own.
  void MakeCockpit(uint32_t locationKind, bool ownMarkers = false) {
    ObjectPrototype& shipPrototype = NewPrototype("Ship");
    EXPECT_TRUE(shipPrototype.AddComponent(oStringA(Ship::kClassName)));
    shipHandle_ = Create(shipPrototype);
    objects_.push_back(shipHandle_);
    ship_ = ComponentOf<Ship>(shipHandle_);
    ASSERT_NE(ship_, nullptr);
    GameObject::FromHandle(shipHandle_)->GoLive();
    PassUntil([&] { return shipHandle_.IsLive(); });
    ObjectPrototype& prototype = NewPrototype("Cockpit");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Cockpit::kClassName)));
    if (ownMarkers) {
      EXPECT_TRUE(prototype.AddComponent(oStringA(CockpitMarkers::kClassName)));
    }
    EXPECT_TRUE(prototype.AddComponentByKey(CockpitHudComponent::kClassKey));
    GameObjectHandle handle = Create(prototype, shipHandle_);
    objects_.push_back(handle);
    cockpit_ = ComponentOf<Cockpit>(handle);
    ASSERT_NE(cockpit_, nullptr);
    cockpit_->locationKind = locationKind;
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    hud_ = ComponentOf<CockpitHudComponent>(handle);
    markers_ = ComponentOf<CockpitMarkers>(handle);
    ASSERT_NE(hud_, nullptr);
    handle_ = handle;
  }
  void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) hubC_.Run(&dt);
  }
  std::vector<UIMovieProxy*> Proxies(std::initializer_list<Panel> panels) {
    std::vector<UIMovieProxy*> out;
    for (Panel p : panels) out.push_back(cockpit_->P(p));
    return out;
  }

  SubscriberHub hubC_;
  ApplicationClock clock_;
  input_test::ScriptedInput input_;
  Cockpit* cockpit_ = nullptr;
  Ship* ship_ = nullptr;
  CockpitMarkers* markers_ = nullptr;
  CockpitHudComponent* hud_ = nullptr;
  GameObjectHandle handle_;
  GameObjectHandle shipHandle_;
  ComponentType<Cockpit> cockpitType_{Cockpit::kClassName, 4};
  ComponentType<Ship> shipType_{Ship::kClassName, 4};
  ComponentType<Contact> contactType_{Contact::kClassName, 4};
  ComponentType<CockpitMarkers> markersType_{CockpitMarkers::kClassName, 4};
};

TEST_F(CockpitHud, TheFullHudBindsSevenControllersWithTheirPanels) {
  MakeCockpit(0);
  EXPECT_EQ(hud_->Variant(), CockpitHudComponent::kFullHud);
  ASSERT_NE(hud_->WeaponsPanel(), nullptr);
  EXPECT_TRUE(hud_->WeaponsPanel()->IsBound());
  ASSERT_NE(hud_->StatusPanel(), nullptr);
  EXPECT_TRUE(hud_->StatusPanel()->IsBound());
  ASSERT_NE(hud_->OptionsPanel(), nullptr);
  EXPECT_EQ(hud_->InfoPanelHolder(), cockpit_->P(kInfo));
  // The HUD's own panels, over the ship's markers and messages: the target
  // panel's target, tracked and picked markers, the location panel's five
  // place markers and its destination marker, the weapons panel's three
  // boresight markers, the options panel's two mouse markers, the alerts
  // panel listening.
  ASSERT_NE(hud_->TargetPanel(), nullptr);
  EXPECT_EQ(ship_->Count(HudTargetPanel::kTargetMarkerKind), 1u);
  EXPECT_EQ(ship_->Count(HudLocationPanel::kDestinationMarkerKind), HudLocationPanel::kEntries);
  EXPECT_EQ(ship_->Count(HudLocationPanel::kLocalDestinationMarkerKind), 1u);
  for (int32_t kind : {Gunsight::kHiddenBoresightKind, 0, 1, MouseControlDisplay::kCentreMarkerKind,
                       MouseControlDisplay::kPointerMarkerKind}) {
    EXPECT_EQ(ship_->Count(kind), 1u) << kind;
  }
  EXPECT_EQ(hud_->OptionsPanel()->Mouse().CentreMarkerId(), ship_->IdOf(MouseControlDisplay::kCentreMarkerKind));
  EXPECT_EQ(ship_->kinds.size(), 3u + HudLocationPanel::kEntries + 1u + 3u + 2u);
  ASSERT_EQ(ship_->listeners.size(), 1u);
  ship_->Broadcast(1, oStringA("$CruiseDropOut;"));
  EXPECT_EQ(hud_->AlertsPanel()->QueuedCount(), 1u) << "the alerts panel queues the ship's messages";
  EXPECT_EQ(hud_->ThrottlePanel()->External(), nullptr) << "the throttle panel belongs to the reduced HUD";

  // The deactivation hook, as the object calls it when it is killed.
  hud_->OnDeactivated();
  EXPECT_FALSE(hud_->WeaponsPanel()->IsBound());
  EXPECT_FALSE(hud_->StatusPanel()->IsBound());
  EXPECT_TRUE(ship_->kinds.empty()) << "every marker given back";
  EXPECT_TRUE(ship_->listeners.empty());
  // Active again in the same ship: the same panels, bound again, and the
  // message still queued.
  HudAlertsPanel* alerts = hud_->AlertsPanel();
  hud_->OnActivated();
  EXPECT_EQ(hud_->AlertsPanel(), alerts);
  EXPECT_EQ(alerts->QueuedCount(), 1u) << "the queue outlives the binding";
  EXPECT_EQ(ship_->kinds.size(), 3u + HudLocationPanel::kEntries + 1u + 3u + 2u);
  EXPECT_EQ(ship_->listeners.size(), 1u);
}

// A cockpit with an indicator panel of its own (its gunsight panel) takes
// every panel's markers there, not on the ship; each is placed there too
// and given back there.
TEST_F(CockpitHud, TheCockpitsOwnIndicatorPanelTakesEveryPanelsMarkers) {
  MakeCockpit(0, true);
  ASSERT_NE(markers_, nullptr);
  EXPECT_TRUE(ship_->kinds.empty()) << "the ship's panel is passed over";
  EXPECT_EQ(markers_->Count(HudTargetPanel::kTargetMarkerKind), 1u);
  EXPECT_EQ(markers_->Count(HudLocationPanel::kDestinationMarkerKind), HudLocationPanel::kEntries);
  for (int32_t kind : {Gunsight::kHiddenBoresightKind, 0, 1, MouseControlDisplay::kCentreMarkerKind}) {
    EXPECT_EQ(markers_->Count(kind), 1u) << kind;
  }
  EXPECT_EQ(markers_->kinds.size(), 3u + HudLocationPanel::kEntries + 1u + 3u + 2u);
  Frames(3, 1.0f / 60.0f);
  EXPECT_GT(markers_->places[markers_->IdOf(MouseControlDisplay::kCentreMarkerKind)], 0u);
  EXPECT_TRUE(ship_->places.empty());
  hud_->OnDeactivated();
  EXPECT_TRUE(markers_->kinds.empty()) << "every marker given back";
}

TEST_F(CockpitHud, ALocationOfAnotherKindBindsOnlyTheCombinedController) {
  MakeCockpit(3);
  EXPECT_EQ(hud_->Variant(), CockpitHudComponent::kReducedHud);
  const HudThrottlePanel& throttle = *hud_->ThrottlePanel();
  const std::vector<UIMovieProxy*> bound = {throttle.External(), throttle.Internal(), throttle.Ring(),
                                            throttle.Gauge(),    throttle.Info(),     throttle.Services()};
  EXPECT_EQ(bound, Proxies({kExternal, kInternal, kRing, kGauge, kInfo, kServices}));
  EXPECT_TRUE(throttle.Cleared()) << "bound at the jump's first stage";
  EXPECT_TRUE(ship_->kinds.empty()) << "no target, place or mouse markers";
  EXPECT_TRUE(ship_->listeners.empty());
  // Each reduced update sends a new random speed: three in six frames at
  // 60 a second, none in frames of no time.
  std::vector<float> speeds;
  auto run = [&](int frames, float dt) {
    for (int i = 0; i < frames; ++i) {
      Frames(1, dt);
      if (speeds.empty() || speeds.back() != throttle.Speed()) speeds.push_back(throttle.Speed());
    }
  };
  speeds.push_back(throttle.Speed());
  run(6, 1 / 60.0f);
  EXPECT_EQ(speeds.size(), 4u);
  EXPECT_TRUE(ship_->places.empty()) << "the reduced HUD has no steps";
  EXPECT_EQ(hud_->FullUpdates(), 0u) << "its updates are the throttle panel's alone";
  run(2, 0.0f);
  EXPECT_EQ(speeds.size(), 4u);
}

// The target panel follows the ship's targeting: an unscanned ship shows
// the scan text, a scanned one its name.
TEST_F(CockpitHud, TheTargetPanelShowsTheShipsTargetAsFarAsItIsKnown) {
  MakeCockpit(0);
  ObjectPrototype& prototype = NewPrototype("Contact");
  EXPECT_TRUE(prototype.AddComponent(oStringA(Contact::kClassName)));
  const GameObjectHandle contact = Create(prototype);
  objects_.push_back(contact);
  GameObject::FromHandle(contact)->GoLive();
  PassUntil([&] { return contact.IsLive(); });
  ASSERT_TRUE(contact.IsLive());
  contact.GetInterface<IShipControl>()->SetName(oStringA("Crane"));
  ship_->target = contact;
  Frames(2, 1 / 30.0f);
  const TargetDetails& shown = hud_->TargetPanel()->Selected().LastSent();
  EXPECT_EQ(shown.name, oStringA("$INT_PANEL_status_crime_unknown;"));
  ship_->level = 3;
  Frames(2, 1 / 30.0f);
  EXPECT_EQ(hud_->TargetPanel()->Selected().LastSent().name, oStringA("&Crane"));
  EXPECT_EQ(hud_->TargetPanel()->Selected().LastSent().scanLevel, 3);
  ship_->target = GameObjectHandle();
}

TEST_F(CockpitHud, FullUpdatesComeAtThirtyHertzWhateverTheFrameRate) {
  MakeCockpit(0);
  // On the functions tab every full update of the options panel reads the
  // ship's faction selection.
  hud_->OptionsPanel()->Page()->OnInternalOnPanel(HudOptionsPanel::kFunctionsTab);
  struct Case {
    float dt;
    int frames;
    uint32_t updates;
    float elapsed;
  };
  // 60 frames a second: every second frame, about 1/30 s; 20: every frame
  // with the frame time (1/30 plus the overshoot).
  const Case cases[] = {{1 / 60.0f, 60, 30, 1 / 30.0f}, {1 / 20.0f, 20, 20, 1 / 20.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    const uint32_t before = hud_->FullUpdates();
    const uint32_t readsBefore = ship_->selectionReads;
    const uint32_t ticksBefore = OptionsTicks();
    const float timeBefore = hud_->StatusPanel()->Records().statusPageTime;
    Frames(c.frames, c.dt);
    EXPECT_EQ(hud_->FullUpdates() - before, c.updates);
    EXPECT_EQ(ship_->selectionReads - readsBefore, c.updates) << "the options panel updated with the others";
    // The status panel's page time grows by each update's elapsed time (the
    // first one also carries the frames since the previous case's last).
    EXPECT_NEAR(hud_->StatusPanel()->Records().statusPageTime - timeBefore, c.updates * c.elapsed, c.dt);
    EXPECT_EQ(OptionsTicks() - ticksBefore, static_cast<uint32_t>(c.frames)) << "the options panel ticks every frame";
  }
}

TEST_F(CockpitHud, NoTimeOrAPauseHoldsEverythingAndDisplaysOffStillStep) {
  MakeCockpit(0);
  Frames(1, 1 / 60.0f);
  const uint32_t updates = hud_->FullUpdates(), steps = OptionsTicks();
  struct Case {
    float dt;
    bool paused;
  };
  for (const Case c : {Case{0.0f, false}, Case{1 / 60.0f, true}}) {
    clock_.Pause();
    if (!c.paused) clock_.Resume();
    Frames(4, c.dt);
    EXPECT_TRUE(hud_->WeaponsPanel()->IsHeld());
    EXPECT_EQ(hud_->FullUpdates(), updates);
    EXPECT_EQ(OptionsTicks(), steps);
  }
  clock_.Resume();
  cockpit_->powered = false;
  Frames(10, 1 / 60.0f);
  EXPECT_FALSE(hud_->WeaponsPanel()->IsHeld());
  EXPECT_EQ(hud_->FullUpdates(), updates) << "no full update while the displays are off";
  EXPECT_EQ(OptionsTicks(), steps + 10);
  cockpit_->powered = true;
  Frames(1, 1 / 60.0f);
  EXPECT_EQ(hud_->FullUpdates(), updates + 1) << "the first powered frame updates at once";
}

}  // namespace cockpit_hud_test
