// The cockpit object under a ship: the panel registry and its typed
// proxies, the displays' power, the display mode from the ship's state,
// the "CockpitUI" machine (started, requested, mirrored), the hand-over
// from another ship's cockpit, the popups, the dimming values and the
// screens built from a settings block.
#include "game/ship/cockpit/cockpit_ui_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/generic_params_component.h"
#include "engine/postfx/cockpit_glass_effects.h"
#include "engine/renderer/render_context.h"
#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_movie_definition.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_value.h"
#include "game/hud/cockpit_panel.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/operation_mode.h"
#include "game/interfaces/preflight_check.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/view_owner_set.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/ship/cockpit/cockpit_fakes.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace cockpit_ui_test {

// The ship's side: its cockpit handle, operation mode, drive, docking,
// supercruise and radar display.
class Ship final : public ComponentBase,
                   public ISpaceShip,
                   public IOperationMode,
                   public IFrameShiftDrive,
                   public IShipDocking,
                   public ISupercruise,
                   public cockpit_test::RecordingRadar {
 public:
  // Prototypes name the component by this string and the fixture's ComponentType member registers
  // the same constant, so both sides must keep using it.
  static constexpr const char* kClassName = "CockpitTestShip";
  Ship(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IOperationMode>(registry, this, clearing);
    RegisterInterface<IFrameShiftDrive>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
    // The radar interface comes in through the RecordingRadar base, so the pointer is converted to
    // IRadarDisplay explicitly before it is registered. The power calls recorded there are what a
    // test reads back as side->powered.
    RegisterInterface<IRadarDisplay>(registry, static_cast<IRadarDisplay*>(this), clearing);
  }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  GameObjectHandle GetCockpitObject() const override { return cockpit; }
  // The cockpit component reports itself here while it goes live. The handle is kept as given, so
  // a test can compare it with the cockpit object it created.
  void SetCockpitObject(const GameObjectHandle& handle) override { cockpit = handle; }
  void ClearCockpitObject() override { cockpit = GameObjectHandle(); }
  void SetRequestedMode(int32_t) override {}
  void SelectMode(int32_t) override {}
  bool IsModeAvailable(int32_t) const override { return true; }
  int32_t GetMode() const override { return mode; }
  void SetSetupFlag(uint32_t) override {}
  bool IsEnabled() const override { return driveEnabled; }
  bool IsDeparting() const override { return departing; }
  bool IsLanded() const override { return false; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  bool IsStationLightOn() const override { return stationLight; }
  bool IsStationWelcomeShowing() const override { return welcome; }
  bool IsSupercruising() const override { return cruising; }

  GameObjectHandle cockpit;
  // This and the flags below are public so that a test can change the ship's state between two
  // calls. The getters read them directly, so a change shows on the next query without a world
  // pass.
  int32_t mode = 0;
  bool driveEnabled = true;
  bool departing = false;
  bool stationLight = false;
  bool welcome = false;
  bool cruising = false;
};

// The cockpit's neighbours: its machine host with one "CockpitUI" machine
// (or none), which takes every requested state at once, and the audio
// control.
class CockpitSide final : public ComponentBase,
                          public IStateMachineHost,
                          public IBoundImplementation,
                          public cockpit_test::RecordingCockpitAudio {
 public:
  static constexpr const char* kClassName = "CockpitTestSide";
  CockpitSide(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStateMachineHost>(registry, this, clearing);
    RegisterInterface<IAudioCockpitControl>(registry, static_cast<IAudioCockpitControl*>(this), clearing);
  }
  // With hasMachine false the name is denied here and GetMachine fails as well, which is how a
  // cockpit without its state machine is played.
  bool HasEntry(const char* name) const override { return hasMachine && std::string(name) == "CockpitUI"; }
  // Binds this same object as the implementation, so later calls through the bound interface
  // arrive at InvokeBound and GetBoundName below. One machine exists, hence the fixed key 0, which
  // those methods ignore. On an unknown name the output is left untouched.
  bool GetMachine(BoundInterface& out, const char* name) override {
    if (!HasEntry(name)) return false;
    out.implementation = this;
    out.key = 0;
    return true;
  }
  bool DefineFromNames(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool StartMachine(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool ConfigureMachine(const char*, const char*, const char*, const char*, const char*) override { return false; }
  bool BindVariable(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RunSequence(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RecordTexts(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  // The requested text becomes the current state within the call, so a test may read the new state
  // name right after a request, with no pass between. The list keeps the whole history, while the
  // state holds the last value alone.
  bool InvokeBound(int32_t, const char* text) override {
    requests.push_back(text);
    state = text;
    return true;
  }
  // The pointer leads into the state string and holds until that string is next changed. A caller
  // that needs the name across a request has to copy it first.
  const char* GetBoundName(int32_t) const override { return state.c_str(); }
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return true; }

  bool hasMachine = true;
  std::string state;
  std::vector<std::string> requests;
};

// A movie bridge whose members the test lists.
class Bridge final : public UICommunicationBridge {
 public:
  // The set is borrowed, not copied. Names a test adds after the movie was loaded are therefore
  // found by the next HasMember call, which lets a proxy appear late.
  explicit Bridge(std::set<std::string>* members) : members_(members) {}
  bool IsReadyForInvokes() const override { return true; }
  bool HasMember(const oSymbol& name) const override { return members_->count(name.Text()) != 0; }
  void Deliver(const oSymbol&, const UIValueArray*) override {}

 private:
  std::set<std::string>* members_;
};

// The UI side: one movie interface per panel name, each over a bridge
// that offers the members listed.
class Ui final : public IUserInterface {
 public:
  ScaleformManager* Manager() override { return nullptr; }
  // One interface is made per name and handed out again on later calls, so two panels of the same
  // name share a movie. The map lookup has already inserted the empty slot when the id is taken
  // from movies.size(), so the first interface gets id 1, not 0. Definitions are held by
  // unique_ptr because the interface keeps a raw pointer, which must survive growth of the vector.
  UIMovieInterface* AcquireInterface(const char* name) override {
    auto& slot = movies[name];
    if (slot == nullptr) {
      definitions.push_back(std::make_unique<UIMovieDefinition>());
      definitions.back()->name = name;
      slot = std::make_unique<UIMovieInterface>(static_cast<uint32_t>(movies.size()), definitions.back().get(), 0,
                                                nullptr);
      slot->Load(nullptr, std::make_unique<Bridge>(&members));
    }
    return slot.get();
  }
  // Releasing does nothing: the interfaces stay in the map until the fixture's TearDown clears it.
  void ReleaseInterface(const char*) override {}
  // The list must end with a null pointer, which is the sole stop condition. The names go into the
  // one set that all the bridges share, not to a single movie.
  void OfferAll(const char* const* list) {
    for (uint32_t i = 0; list[i] != nullptr; ++i) members.insert(list[i]);
  }

  std::set<std::string> members;
  std::vector<std::unique_ptr<UIMovieDefinition>> definitions;
  std::map<std::string, std::unique_ptr<UIMovieInterface>> movies;
};

// Stands in for a shield display and logs each SetPower call in order, repeats included, so a test
// can tell a single transition from a repeated one. The name is kept as a raw pointer and must
// outlive the object; a string literal does.
class RecordingShield final : public ShieldDisplay {
 public:
  explicit RecordingShield(const char* name) : name_(name) {}
  const char* GetName() const override { return name_; }
  void SetPower(bool on) override { power.push_back(on); }
  int32_t GetIndex() const override { return 0; }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  float GetValue() const override { return 0.5f; }
  std::vector<bool> power;

 private:
  const char* name_;
};

class CockpitUI : public ship_test::ShipWorld {
 protected:
  // The base world comes up first, then the symbol table, the value pool and the cockpit module.
  // The three phase hubs are registered before a test makes its first ship, so that they are in
  // place when its components go live.
  void SetUp() override {
    ShipWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(UIValuePool::Create(64));
    ShipCockpitModule::StartUp();
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
    global_.Register(InterfaceIdFor<GamePhaseHubE>(), &hubE_);
    global_.Register(InterfaceIdFor<GamePhaseHubG>(), &hubG_);
  }
  // Panels go first, while the movies their interface references were taken from still exist. The
  // movies follow once the world and the module are down, but before the value pool and the symbol
  // table, which are released last.
  void TearDown() override {
    panels_.clear();
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
    ui_.movies.clear();
    UIValuePool::Destroy();
    oSymbolTable::ReleaseGlobal();
  }
  // The settings block was allocated from the resource arena, so it has to go back while the arena
  // still runs. Clearing the pointer keeps a second call from freeing it twice; in the plain
  // fixture it is null and nothing happens.
  void BeforeArenaStops() override {
    if (settings_ != nullptr) ResourceArena::Get()->Free(settings_);
    settings_ = nullptr;
  }
  // A ship and its cockpit, both live.
  struct Pair {
    GameObjectHandle ship, cockpit;
    // These pointers are borrowed from components that the two objects own, so they are good only
    // as long as those objects live.
    Ship* side;
    CockpitSide* cockpitSide;
    CockpitUIComponent* ui;
  };
  Pair MakeShip(bool withMachine = true) {
    Pair pair{};
    ObjectPrototype& ship = NewPrototype("Ship");
    EXPECT_TRUE(ship.AddComponent(oStringA(Ship::kClassName)));
    EXPECT_TRUE(ship.AddComponent(oStringA(ship_test::Neighbour::kClassName), &player_, sizeof player_));
    pair.ship = MakeLive(ship);
    pair.side = ComponentOf<Ship>(pair.ship);
    ObjectPrototype& cockpit = NewPrototype("Cockpit");
    EXPECT_TRUE(cockpit.AddComponent(oStringA(CockpitSide::kClassName)));
    EXPECT_TRUE(cockpit.AddComponent(oStringA(GenericParamsComponent::kClassName)));
    // A derived fixture that has filled settings_ gets its component with that block as loaded
    // data; otherwise the component is added by its key with no data. The choice is made per call,
    // so the block must be ready before MakeShip.
    if (settings_ != nullptr) {
      cockpit.AddLoadedComponent({CockpitUIComponent::kClassKey, oStringA(), Ptr32<uint8_t>(settings_), kBytes});
    } else {
      EXPECT_TRUE(cockpit.AddComponentByKey(CockpitUIComponent::kClassKey));
    }
    pair.cockpit = Create(cockpit, pair.ship);
    objects_.push_back(pair.cockpit);
    pair.cockpitSide = ComponentOf<CockpitSide>(pair.cockpit);
    // This has to be set before GoLive, because the UI component looks for its machine and
    // requests "Idle" on the way to live. Set afterwards, a cockpit meant to have no machine would
    // already have one request on record.
    pair.cockpitSide->hasMachine = withMachine;
    GameObject::FromHandle(pair.cockpit)->GoLive();
    // Going live takes world passes, so the helper runs them until the handle reports it; tests
    // can then use the component at once.
    PassUntil([&] { return pair.cockpit.IsLive(); });
    pair.ui = ComponentOf<CockpitUIComponent>(pair.cockpit);
    EXPECT_NE(pair.ui, nullptr);
    return pair;
  }
  // The fixture owns the panel and the caller gets a plain pointer, good until TearDown. The panel
  // is not registered with a cockpit here; each test does that itself, which lets it check the
  // state before.
  CockpitPanel* Panel(const char* name, bool poweredWithCockpit = true) {
    panels_.push_back(std::make_unique<CockpitPanel>(name, new UIInterfaceRef(&ui_, name), poweredWithCockpit));
    panels_.back()->GetInterfaceRef()->Release();  // the panel holds its own
    return panels_.back().get();
  }

  // Used both as the size of the arena allocation and as the data size given to the component, so
  // the two cannot drift apart.
  static constexpr uint32_t kBytes = 1024;
  SubscriberHub hubC_;
  SubscriberHub hubE_;
  SubscriberHub hubG_;
  Ui ui_;
  ship_test::NeighbourData player_{false, true, false};
  std::vector<std::unique_ptr<CockpitPanel>> panels_;
  uint8_t* settings_ = nullptr;
  ComponentType<Ship> shipType_{Ship::kClassName, 4};
  ComponentType<CockpitSide> sideType_{CockpitSide::kClassName, 4};
  ComponentType<GenericParamsComponent> paramsType_{GenericParamsComponent::kClassName, 4};
};

TEST_F(CockpitUI, RegistersAsTheShipsCockpitAndStartsItsMachineIdle) {
  Pair a = MakeShip();
  EXPECT_EQ(a.side->cockpit, a.cockpit);
  // Exactly one request is expected, so a machine started twice would fail here as well as one not
  // started.
  EXPECT_EQ(a.cockpitSide->requests, (std::vector<std::string>{"Idle"}));
  EXPECT_STREQ(a.ui->GetStateName(), "Idle");
  a.ui->RequestState("Galaxy Map");
  EXPECT_STREQ(a.ui->GetStateName(), "Galaxy Map");

  // Without the machine: "Idle" and requests dropped.
  Pair b = MakeShip(false);
  b.ui->RequestState("System Map");
  EXPECT_STREQ(b.ui->GetStateName(), "Idle");
  EXPECT_TRUE(b.cockpitSide->requests.empty());
}

TEST_F(CockpitUI, ProxiesAppearOnceTheMovieOffersEveryMethodAndStayTheSame) {
  Pair a = MakeShip();
  EXPECT_EQ(a.ui->GetGaugePanel(), nullptr) << "not registered";
  CockpitPanel* first = Panel("GaugePanel");
  a.ui->RegisterPanel(first);
  EXPECT_EQ(a.ui->GetGaugePanel(), nullptr) << "the movie offers no method yet";
  // All but the last method of the list.
  const char* const* list = UIMethodLists::kGaugePanel;
  // Looking one entry ahead stops the loop before the last name: of three names, entries 0 and 1
  // are offered and entry 2 is held back. The list must have at least one entry for the look ahead
  // to stay inside it.
  for (uint32_t i = 0; list[i + 1] != nullptr; ++i) ui_.members.insert(list[i]);
  EXPECT_EQ(a.ui->GetGaugePanel(), nullptr) << "one method missing";
  ui_.OfferAll(list);
  UIMovieProxy* proxy = a.ui->GetGaugePanel();
  ASSERT_NE(proxy, nullptr);
  // The same pointer must come back, since a caller may keep the proxy between frames.
  EXPECT_EQ(a.ui->GetGaugePanel(), proxy);
  EXPECT_EQ(a.ui->GetInfoPanel(), nullptr) << "another panel's list";

  // A second panel of the same name replaces the first.
  CockpitPanel* second = Panel("GaugePanel");
  a.ui->RegisterPanel(second);
  EXPECT_EQ(a.ui->FindPanel(oSymbol(oStringA("GaugePanel"))), second);
  a.ui->UnregisterPanel(first);  // no longer the registered one: stays
  EXPECT_EQ(a.ui->FindPanel(oSymbol(oStringA("GaugePanel"))), second);
  a.ui->UnregisterPanel(second);
  EXPECT_EQ(a.ui->FindPanel(oSymbol(oStringA("GaugePanel"))), nullptr);
}

TEST_F(CockpitUI, PowerSwitchesPanelsAndShieldsOnTransitionsOnly) {
  Pair a = MakeShip();
  CockpitPanel* follows = Panel("InfoPanel");
  CockpitPanel* own = Panel("HUDRing", false);
  RecordingShield shield("Shield");
  a.ui->RegisterPanel(follows);
  a.ui->RegisterPanel(own);
  a.ui->RegisterShieldDisplay(&shield);
  // Any value but -1 would do: PowerOff is expected to reset the focus to -1, and the check at the
  // end needs a start that differs.
  follows->focusIndex = 3;
  a.ui->PowerOn();
  EXPECT_TRUE(a.ui->IsPowered());
  EXPECT_TRUE(a.ui->ArePanelsPowered());
  EXPECT_TRUE(follows->powered);
  EXPECT_FALSE(own->powered) << "a panel with its own power";
  // Switched off by hand as a probe: if the second PowerOn went through the panels again, this one
  // would come back on.
  follows->powered = false;
  a.ui->PowerOn();
  EXPECT_FALSE(follows->powered) << "the second call changes no panel";
  EXPECT_EQ(a.side->powered, (std::vector<bool>{true, true})) << "but tells the radar again";
  EXPECT_EQ(shield.power, (std::vector<bool>{true}));
  // PowerOn left this panel alone, so it is switched on by hand to show that the two directions
  // differ: PowerOff also reaches panels with their own power.
  own->powered = true;
  a.ui->PowerOff();
  EXPECT_FALSE(own->powered);
  EXPECT_EQ(follows->focusIndex, -1);
  EXPECT_EQ(shield.power, (std::vector<bool>{true, false}));
}

TEST_F(CockpitUI, DisplayModeFollowsTheShipsState) {
  Pair a = MakeShip();
  struct Case {
    int32_t mode;
    bool departing, cruising, welcome;
    int32_t expected;
  };
  // Each row is mode, departing, cruising, welcome, then the expected display mode. Ship mode 2
  // appears twice because the flags decide it: departing and cruising give 4, the welcome alone
  // gives 5. In mode 4 all three flags are set and the result is still 0, so the flags do not
  // override a mode that has no display.
  const Case cases[] = {
      {0, false, false, false, 1}, {1, false, true, false, 2},   {3, true, true, false, 3},
      {2, true, true, false, 4},   {2, false, false, true, 5},   {4, true, true, true, 0},
      {5, false, false, false, 0}, {-1, false, false, false, 0},
  };
  // All four inputs are written for each row, so nothing carries over from the row before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    a.side->mode = c.mode;
    a.side->departing = c.departing;
    a.side->cruising = c.cruising;
    a.side->welcome = c.welcome;
    EXPECT_EQ(a.ui->GetDisplayMode(), c.expected);
  }
}

TEST_F(CockpitUI, MapsOpenOnlyWithTheDriveEnabled) {
  Pair a = MakeShip();
  a.side->driveEnabled = false;
  a.ui->ShowGalaxyMap();
  a.ui->ShowSystemMap();
  EXPECT_STREQ(a.ui->GetStateName(), "Idle");
  // The same cockpit is asked again after the refusals, which shows that the drive is read at each
  // call and that a refused request is not kept for later.
  a.side->driveEnabled = true;
  a.ui->ShowSystemMap();
  EXPECT_STREQ(a.ui->GetStateName(), "System Map");
}

TEST_F(CockpitUI, PopupsAndSelections) {
  Pair a = MakeShip();
  CockpitPanel* panel = Panel("InfoPanel");
  a.ui->RegisterPanel(panel);
  EXPECT_FALSE(a.ui->HasSelection());
  // Index 0 is a real selection, so a test for "greater than zero" in HasSelection would fail
  // here.
  panel->selectionIndex = 0;
  EXPECT_TRUE(a.ui->HasSelection());
  EXPECT_FALSE(a.ui->IsPopupOpen());
  a.side->stationLight = true;
  EXPECT_TRUE(a.ui->IsPopupOpen());
  // The station light is put out again so that the last check can succeed through SetPopup alone.
  a.side->stationLight = false;
  a.ui->SetPopup(2, true);
  EXPECT_TRUE(a.ui->IsPopupOpen());
}

TEST_F(CockpitUI, MirrorSendsEveryStateButIdleInAnyCase) {
  Pair a = MakeShip();
  Pair b = MakeShip();
  a.ui->SetMirrorTarget(b.cockpit);
  // The target has already recorded its own "Idle" from going live, so the test compares against
  // this count and not against zero.
  const size_t before = b.cockpitSide->requests.size();
  for (const char* idle : {"Idle", "IDLE", "idle"}) {
    a.cockpitSide->state = idle;
    a.ui->MirrorState(0.0f);
  }
  EXPECT_EQ(b.cockpitSide->requests.size(), before);
  a.cockpitSide->state = "Galaxy Map";
  a.ui->MirrorState(0.0f);
  EXPECT_EQ(b.cockpitSide->requests.back(), "Galaxy Map");
  // A target without the cockpit interface: nothing, no fault.
  a.ui->SetMirrorTarget(a.ship);
  a.ui->MirrorState(0.0f);
}

TEST_F(CockpitUI, TakesOverTheStateOfAnotherShipsCockpit) {
  Pair old = MakeShip();
  Pair mine = MakeShip();
  CockpitPanel* theirs = Panel("InfoPanel");
  CockpitPanel* ours = Panel("InfoPanel");
  old.ui->RegisterPanel(theirs);
  mine.ui->RegisterPanel(ours);
  old.ui->PowerOn();
  old.ui->RequestState("System Map");
  // The values from here on are chosen to stand out, so a field that is not carried over shows up
  // as a difference on the new panel.
  theirs->shown[1] = true;
  theirs->visibilityMask = 0x5;
  theirs->focusIndex = 2;
  theirs->selectionIndex = 4;
  theirs->heldState = std::make_shared<int>(9);
  theirs->active = false;
  // The argument is the ship, not its cockpit; the old cockpit is reached through the handle the
  // ship keeps. Panels are paired by name, which is why both sides registered an "InfoPanel".
  mine.ui->TakeOverFrom(old.ship);
  EXPECT_STREQ(mine.ui->GetStateName(), "System Map");
  // The link runs from old to new: a later MirrorState on the old cockpit sends its state to the
  // new one.
  EXPECT_EQ(old.ui->MirrorTarget(), mine.cockpit);
  EXPECT_TRUE(ours->shown[1]);
  EXPECT_EQ(ours->visibilityMask, 0x5u);
  EXPECT_EQ(ours->focusIndex, 2);
  EXPECT_EQ(ours->selectionIndex, 4);
  ASSERT_NE(ours->heldState, nullptr);
  EXPECT_EQ(theirs->heldState, nullptr) << "the reference moves";
  EXPECT_FALSE(ours->active);
  EXPECT_TRUE(theirs->active);
  EXPECT_TRUE(mine.ui->ArePanelsPowered()) << "the old cockpit was on";

  // A ship that is not live: nothing.
  Pair other = MakeShip();
  other.ui->TakeOverFrom(GameObjectHandle());
  EXPECT_STREQ(other.ui->GetStateName(), "Idle");
}

// Settings in the arena: floors, two screens (a model screen and a movie
// screen) and one that names both.
class CockpitUISettingsTest : public CockpitUI {
 protected:
  void SetUp() override {
    CockpitUI::SetUp();
    settings_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kBytes, 16));
    // Zeroing first leaves the model or movie a definition does not set as null, and BuildScreens
    // tells the kinds of screen apart by that.
    std::memset(settings_, 0, kBytes);
    auto& s = *reinterpret_cast<CockpitUISettings*>(settings_);
    s.amberFloor = 0.25f;
    s.guiBrightnessFloor = 0.5f;
    // The block is laid out by hand: the settings at 0, the definitions at 160, the texts from
    // 256. Three definitions must therefore fit into 96 bytes. Each text takes a 32-byte slot, so
    // it may have 31 characters and its terminator; the eight used here end at 512 of 1024.
    uint32_t at = 256;
    auto text = [&](const char* t) {
      std::memcpy(settings_ + at, t, std::strlen(t) + 1);
      Ptr32<const char> slot(reinterpret_cast<const char*>(settings_ + at));
      at += 32;
      return slot;
    };
    auto* defs = reinterpret_cast<CockpitScreenDef*>(settings_ + 160);
    defs[0].model = text("ScreenSurface");
    defs[0].node = text("NodeA");
    defs[0].audioName = text("screen_a");
    defs[1].movie = text("InfoPanel");
    defs[1].node = text("NodeB");
    defs[2].model = text("Both");
    defs[2].movie = text("GaugePanel");
    defs[2].node = text("NodeC");
    s.screens = Ptr32<const CockpitScreenDef>(defs);
    // Has to match the number of definitions filled in above, including the one that BuildScreens
    // is expected to leave out.
    s.screenCount = 3;
  }
};

TEST_F(CockpitUISettingsTest, ScreensOfModelOrMovieButNeverBoth) {
  Pair a = MakeShip();
  EXPECT_EQ(a.ui->Screens().Count(), 0u) << "headless: no screen is built";
  CockpitPanel* info = Panel("InfoPanel");
  // Registered before the screens are built, so that the movie screen can be checked for its link
  // to this panel.
  a.ui->RegisterPanel(info);
  a.ui->BuildScreens(true);
  ASSERT_EQ(a.ui->Screens().Count(), 2u);
  CockpitScreen* movie = a.ui->Screens().Find(oSymbol(oStringA("InfoPanel")));
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->panel, info);
  EXPECT_FALSE(movie->hasSurfaces);
  EXPECT_EQ(a.ui->Screens().Find(oSymbol(oStringA("Both"))), nullptr);
  // Glitching all on a movie-only screen changes nothing.
  a.ui->TriggerScreenEffect(true, 1);
  EXPECT_FALSE(movie->Glitching());
}

TEST_F(CockpitUISettingsTest, DimmingAtZeroGivesTheFloors) {
  Pair a = MakeShip();
  // The dimming value is read from the cockpit's own parameter table, which MakeShip adds beside
  // the UI component, not from the ship's.
  auto* table = a.cockpit.GetInterfacePlain<GenericParamTable>();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(a.ui->AmberLightIntensity(), 1.0f) << "the default 1 means no dimming";
  *table->GetOrInsertFloat("HyperspaceChargeDimGUI", 1.0f) = 0.0f;
  // Writing the table changes nothing by itself; the intensities are worked out in the frame
  // update, so one has to run before each check.
  a.ui->UpdateFrame(1 / 60.0f);
  EXPECT_EQ(a.ui->AmberLightIntensity(), 0.25f);
  EXPECT_EQ(a.ui->GuiBrightness(), 0.5f);
  *table->GetOrInsertFloat("HyperspaceChargeDimGUI", 1.0f) = 7.0f;  // clamped to 1
  a.ui->UpdateFrame(1 / 60.0f);
  EXPECT_EQ(a.ui->AmberLightIntensity(), 1.0f);
}

class Effect final : public CockpitGlassEffect {
 public:
  Effect(int id, std::vector<int>* finished) : id_(id), finished_(finished) {}
  void Finish() override { finished_->push_back(id_); }

 private:
  int id_;
  std::vector<int>* finished_;
};

// The step of 1.5 s takes the ages to 1.5, 5.5, 1.5 and 6.0, so entries 1 and 3 pass five seconds
// and finish. They finish in list order, 1 before 3, although 3 is the older.
TEST(CockpitGlassEffectsAgeing, EntriesFinishAfterFiveSecondsAndTheOthersKeepTheirOrder) {
  CockpitGlassEffects effects;
  std::vector<int> finished;
  for (int i = 0; i < 4; ++i) effects.lists[1].push_back(std::make_unique<Effect>(i, &finished));
  effects.lists[1][1]->age = 4.0f;
  effects.lists[1][3]->age = 4.5f;
  // Floats of this size are a whole unit apart, so 1e7 - 0.5 rounds to 1e7 and adding 1.5 gives
  // 10000002. Taking 1e7 off leaves 2, not 1, which is why the bound checked below is 2.
  effects.clock = 1e7f - 0.5f;
  CockpitUIComponent::AdvanceGlassEffects(effects, 1.5f);
  EXPECT_EQ(finished, (std::vector<int>{1, 3}));
  ASSERT_EQ(effects.lists[1].size(), 2u);
  EXPECT_EQ(effects.lists[1][0]->age, 1.5f);
  EXPECT_LE(effects.clock, 2.0f) << "the clock wraps past 1e7";
}

TEST_F(CockpitUISettingsTest, ScreensDrawOnlyIntoPoweredCockpitViews) {
  Pair a = MakeShip();
  a.ui->BuildScreens(true);
  ViewOwnerSet owners;
  // The owner set is filled with the cockpit's handle, not the ship's, since views are matched to
  // the cockpit object.
  owners.FindOrInsert(a.cockpit);
  RenderContext view{nullptr, nullptr, true, 0};
  view.viewFlags = 1;
  view.viewOwners = &owners;
  view.viewOwnersEnabled = 1;
  EXPECT_EQ(a.ui->RenderScreensForView(view), 0u) << "displays off";
  a.ui->PowerOn();
  EXPECT_EQ(a.ui->RenderScreensForView(view), 1u) << "the model screen's surface";
  a.ui->TriggerScreenEffect(true, 0);
  a.ui->UpdateFrame(0.1f);
  EXPECT_EQ(a.ui->RenderScreensForView(view), 2u) << "and its boot surface";
  // The displays stay powered here, so this shows that the screens' own switch is enough to stop
  // the drawing; the next call turns it back on to test the view flag alone.
  a.ui->SetScreensEnabled(false);
  EXPECT_EQ(a.ui->RenderScreensForView(view), 0u);
  a.ui->SetScreensEnabled(true);
  view.viewFlags = 0;
  EXPECT_EQ(a.ui->RenderScreensForView(view), 0u) << "not a cockpit view";
}

// The render pass over the frame's view list: the screens go into every
// entry that is a cockpit view (bit 0) whose enabled owner set holds this
// cockpit, once per such view, and nowhere while the displays are off.
TEST_F(CockpitUISettingsTest, TheRenderPassDrawsIntoEachCockpitViewOfThisCockpitInTheViewList) {
  Pair a = MakeShip();
  // A second cockpit gives the other owner set a real handle, so that row fails on the owner and
  // not on an empty set.
  Pair b = MakeShip();
  a.ui->BuildScreens(true);
  ViewOwnerSet mine, theirs;
  mine.FindOrInsert(a.cockpit);
  theirs.FindOrInsert(b.cockpit);
  const struct {
    const char* what;
    uint32_t flags;
    const ViewOwnerSet* owners;
    uint8_t enabled;
    uint32_t draws;
  } views[] = {
      {"a cockpit view of this cockpit", 1, &mine, 1, 1}, {"an outside view of it", 2, &mine, 1, 0},
      {"another cockpit's view", 1, &theirs, 1, 0},       {"a view whose owner set is off", 1, &mine, 0, 0},
      {"a view without an owner set", 1, nullptr, 1, 0},
  };
  // Runs the hub once and returns how far this cockpit's draw counter moved, so earlier runs do
  // not matter. The hub is given the address of the list pointer, so a frame without views passes
  // a valid address that holds null.
  auto run = [&](const FrameViewList* list) {
    const uint32_t before = a.ui->ScreenDrawCount();
    const void* argument = list;
    hubG_.Run(&argument);
    return a.ui->ScreenDrawCount() - before;
  };
  FrameViewList all;
  // Hands back whether the list took the entry; the callers assert it, because a dropped view
  // would look the same as a view that draws nothing.
  auto add = [](FrameViewList& list, uint32_t flags, const ViewOwnerSet* owners, uint8_t enabled) {
    ViewRegistration registration;
    registration.viewFlags = flags;
    registration.viewOwners = owners;
    registration.viewOwnersEnabled = enabled;
    return list.Append(registration);
  };
  for (const auto& v : views) ASSERT_TRUE(add(all, v.flags, v.owners, v.enabled));
  EXPECT_EQ(run(&all), 0u) << "displays off";
  a.ui->PowerOn();
  // Each view is run in a list of its own, so a wrong count points to one row instead of being
  // hidden in a sum.
  for (const auto& v : views) {
    SCOPED_TRACE(v.what);
    FrameViewList one;
    ASSERT_TRUE(add(one, v.flags, v.owners, v.enabled));
    EXPECT_EQ(run(&one), v.draws);
  }
  // Flags 3 have bit 0 set along with bit 1, so this still counts as a cockpit view, while the
  // outside view with flags 2 does not. With the first row that makes two matching views.
  ASSERT_TRUE(add(all, 3, &mine, 1));
  EXPECT_EQ(run(&all), 2u) << "the model screen's surface into each of the two cockpit views";
  EXPECT_EQ(run(nullptr), 0u) << "a frame without views";
  a.ui->SetScreensEnabled(false);
  EXPECT_EQ(run(&all), 0u) << "screens disabled";
}

}  // namespace cockpit_ui_test
