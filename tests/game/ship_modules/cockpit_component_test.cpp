// The cockpit module: the canopy breach at the threshold (message once,
// the way back on repair, the audio condition), the start in the breached
// state, the ten shared parameters, the mask and crew children with their
// readiness waits, the node its mount names, the control values' copy and
// the lights.
#include "game/ship_modules/cockpit_component.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/breathing_mask.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_attach.h"
#include "game/interfaces/location_info.h"
#include "game/interfaces/player_character_check.h"
#include "game/interfaces/ship_messages.h"
#include "src/core/text/symbol.h"
#include "tests/game/camera_stack_fakes.h"
#include "tests/game/ship_modules/hull_module_fakes.h"
#include "tests/support/arena_data_block.h"

namespace cockpit_component_test {

// The ship's side: its parameter table, control values and messages.
class ShipSide final : public ComponentBase, public IShipMessages {
 public:
  // The fixture registers a ComponentType under this name, and Make and AddComponent ask for the
  // component by the same name, so the two have to match.
  static constexpr const char* kClassName = "CockpitTestShipSide";
  ShipSide(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<GenericParamTable>(registry, &table, clearing);
    // The cockpit publishes its own copy under this same interface, so a lookup from the ship
    // finds these values and one from the cockpit finds the copy.
    RegisterInterface<IShipControlValues>(registry, &values, clearing);
    RegisterInterface<IShipMessages>(registry, this, clearing);
  }
  // Flattens a message to channel, space and text, so channel 2 with "$CockpitBreach;" is stored
  // as "2 $CockpitBreach;" and one string comparison covers both.
  void Broadcast(int32_t channel, const oStringA& message) override {
    messages.push_back(std::to_string(channel) + " " + message.Text());
  }
  GenericParamTable table;
  ShipControlValues values;
  std::vector<std::string> messages;
};

// The cockpit module's health.
class Health final : public ComponentBase, public IModuleHealth {
 public:
  static constexpr const char* kClassName = "CockpitTestHealth";
  Health(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleHealth>(registry, this, clearing);
  }
  // Kept as the complement of health, so the two cannot disagree: health 0.25 gives 0.75.
  float GetRepairNeeded() const override { return 1.0f - health; }
  void Repair(float amount) override { health += amount; }
  void RepairFully() override { health = 1.0f; }
  float GetHealth() const override { return health; }
  // Public, so a test sets it between frames and the next hub run sees the new value.
  float health = 1.0f;
};

// The breathing mask child.
class Mask final : public ComponentBase, public IBreathingMask {
 public:
  static constexpr const char* kClassName = "CockpitTestMask";
  Mask(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IBreathingMask>(registry, this, clearing);
  }
};

// A crew figure: where it was attached.
class Crew final : public ComponentBase, public IKinematicAttach {
 public:
  static constexpr const char* kClassName = "CockpitTestCrew";
  Crew(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicAttach>(registry, this, clearing);
  }
  void AttachTo(const GameObjectHandle& to, const KinematicOutput* output, const KinematicOutput*, int32_t) override {
    // Keeps only the parent and the first output. The output is a borrowed pointer into the
    // parent's rig, which the crew test compares by address.
    parent = to;
    node = output;
  }
  void SetAttachEnabled(bool) override {}
  oMatrix44 GetAttachWorldTransform() const override { return oMatrix44::Identity(); }
  bool IsAttachChainReady() override { return true; }
  void SetAttachOrder(uint32_t) override {}
  // Attaching with a null output still records the parent but counts as not attached.
  bool IsAttached() const override { return node != nullptr; }
  GameObjectHandle parent;
  const KinematicOutput* node = nullptr;
};

// The local player's character and its crew prototype.
class Character final : public ComponentBase, public IPlayerCharacter {
 public:
  static constexpr const char* kClassName = "CockpitTestCharacter";
  Character(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  oStringA GetCrewPrototype() const override { return oStringA(prototype.c_str()); }
  // Static because the factory builds the component by class name, which leaves a test no instance
  // to fill beforehand. It outlives a test, so SetUp clears it.
  static inline std::string prototype;
};

// The services above the ship: the players, the character's cockpit count,
// the audio conditions, the game flow and the lighting.
struct Services final : IPlayerService,
                        IPlayerCharacterCheck,
                        IAudioConditions,
                        IMainGameFlow,
                        ILocationLighting,
                        IPrototypeSource {
  GameObjectHandle GetLocalCharacter() const override { return character; }
  GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
  // A running balance, not a total: a cockpit that never counts itself out leaves 1, and one that
  // does so twice leaves -1.
  void IncrementCockpitCount() override { ++cockpits; }
  void DecrementCockpitCount() override { --cockpits; }
  void SetLocationFlag(uint32_t) override {}
  void ResetLocationValue() override {}
  // Each call appends, so back() is the latest condition, while the ship handle holds only the
  // last caller's.
  void SetAtmosphereLost(const GameObjectHandle& ship, bool lost) override {
    atmosphereShip = ship;
    atmosphereLost.push_back(lost);
  }
  bool KeepsStartPosition() const override { return false; }
  bool IsOnline() const override { return online; }
  bool IsReady() const override { return true; }
  void RegisterFieldRenderer(DustMoteFieldRecord*) override {}
  void SetEnvironmentMap(EnvironmentMap*) override {}
  void SetSecondaryEnvironmentMap(EnvironmentMap*) override {}
  void SetItemSource(const ItemHandle& item, const char* name, const float first[3], const float second[3]) override {
    // Takes one element or two from each vector to keep the string short. With the definition's
    // (1, 2, 3) and (4, 5, 6) it ends in "1.000000 3.000000 5.000000", which a shifted or swapped
    // vector would not give. std::to_string writes six decimals.
    lights.push_back(std::string(item.IsEmpty() ? "(none)" : item.GetName().Text()) + " " + name + " " +
                     std::to_string(first[0]) + " " + std::to_string(first[2]) + " " + std::to_string(second[1]));
  }
  void SetLightingValue(float value) override { lightingValues.push_back(value); }
  // Copies both matrices and counts the call, so a test can tell no placement from a placement at
  // the origin.
  void PlaceCockpitLights(const oMatrix44& rotation, const oMatrix44& location) override {
    placedRotation = rotation;
    placedLocation = location;
    ++placements;
  }
  // An unknown name gives null, which is how the "Nobody" case reaches the cockpit as a crew
  // prototype that cannot be made.
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    auto found = prototypes.find(name.Text());
    return found != prototypes.end() ? found->second : nullptr;
  }

  GameObjectHandle character;
  int cockpits = 0;
  GameObjectHandle atmosphereShip;
  std::vector<bool> atmosphereLost;
  bool online = false;
  std::vector<std::string> lights;
  std::vector<float> lightingValues;
  oMatrix44 placedRotation, placedLocation;
  int placements = 0;
  // Borrowed pointers: the objects belong to the fixture's prototypes_ list.
  std::map<std::string, const ObjectPrototype*> prototypes;
};

// The definition block is written as 32-bit words, so a float goes in by its bit pattern and not
// by conversion; a conversion would turn 0.5 into 0.
uint32_t F(float value) { return std::bit_cast<uint32_t>(value); }

// What the cockpit's definition names.
struct CockpitSetup {
  // The comparison is strict: with 0.5, health 0.5 is whole and 0.49 is breached.
  float threshold = 0.5f;
  // Null leaves the word at zero, meaning no light is named; secondCrew works the same way.
  const char* light = nullptr;
  float lightingValue = 0.0f;
  const char* secondCrew = nullptr;
  // Not part of the definition block: MakeCockpit hands it over by SetBreachedAtStart.
  bool breachedAtStart = false;
};

// Builds a ship with a cockpit module on it and drives both by hand. MakeCockpit fills ship_ and
// cockpit_, and the accessors read those two, so after a second call they speak of the newer pair.
// Frame runs the hub and then lets the state machine arrive, while tests that need the time in
// between call hub_.Run themselves.
class CockpitComponentTest : public hull_test::HullModuleWorld {
 protected:
  void SetUp() override {
    // The base goes first because global_ and factory_, used below, are its members.
    HullModuleWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hub_);
    // Services has several interface bases, each at its own address inside the object. The cast
    // picks the one that belongs to the id being registered.
    global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&services_));
    global_.Register(InterfaceIdFor<IPlayerCharacterCheck>(), static_cast<IPlayerCharacterCheck*>(&services_));
    global_.Register(InterfaceIdFor<IAudioConditions>(), static_cast<IAudioConditions*>(&services_));
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&services_));
    global_.Register(InterfaceIdFor<ILocationLighting>(), static_cast<ILocationLighting*>(&services_));
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
    global_.Register(InterfaceIdFor<ICameraStackService>(), static_cast<ICameraStackService*>(&cameras_));
    // Prototype names are now answered by Services::FindPrototype, from the map filled below.
    factory_->SetSource(&services_);
    services_.prototypes["BreathingMask"] = &Prototype1("BreathingMask", Mask::kClassName);
    services_.prototypes["PilotFigure"] = &Prototype1("PilotFigure", Crew::kClassName);
    services_.prototypes["SecondFigure"] = &Prototype1("SecondFigure", Crew::kClassName);
    Character::prototype.clear();
    block_ = std::make_unique<ArenaDataBlock>();
  }
  void TearDown() override {
    // The reverse of SetUp: the base takes its world down first, and the symbol table acquired
    // after it was set up is released last.
    HullModuleWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  // The block has to go while the arena is still running. Left to the fixture's destructor, it
  // would outlive the arena.
  void BeforeArenaStops() override { block_.reset(); }
  ObjectPrototype& Prototype1(const char* name, const char* component) {
    // Each prototype sits on the heap, so the returned reference and the addresses kept in
    // services_.prototypes stay valid when the list grows.
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    EXPECT_TRUE(prototypes_.back()->AddComponent(component));
    return *prototypes_.back();
  }
  // The local player's character, with `prototype` as its crew figure.
  void MakeCharacter(const char* prototype) {
    // Call this before MakeCockpit: the crew figures are made with the cockpit, from the name the
    // character gives at that time.
    Character::prototype = prototype;
    services_.character = Make({Character::kClassName}, {});
    // A failed ASSERT in a helper returns from the helper only; the calling test still goes on.
    ASSERT_TRUE(Live(services_.character));
  }
  // A ship with the nodes "Seat" and "S!Seat", and its cockpit module on
  // `mount`, made and started going live (`live`: run until it is).
  CockpitComponent& MakeCockpit(const std::string& mount, const CockpitSetup& setup = CockpitSetup(),
                                bool live = true) {
    ship_ = Make({hull_test::Vessel::kClassName, ShipSide::kClassName}, {});
    VesselOf(ship_).AddNode("Seat", At(1, 0, 0));
    VesselOf(ship_).AddNode("S!Seat", At(0, 2, 0));
    // The ship is live before the cockpit exists, so whatever the cockpit waits for later is what
    // the test itself holds back.
    EXPECT_TRUE(Live(ship_));
    // The const is cast away because the text offsets are filled in afterwards. By index: 0 and 1
    // are the two state names, 2 the threshold, 3 to 5 and 6 to 8 the light's two vectors, 9 the
    // light's name, 10 the lighting value and 11 the second crew prototype.
    auto* words = const_cast<uint32_t*>(
        block_->Words({0, 0, F(setup.threshold), F(1), F(2), F(3), F(4), F(5), F(6), 0, F(setup.lightingValue), 0}));
    words[0] = block_->Text("Normal");
    words[1] = block_->Text("Canopy Breached");
    if (setup.light != nullptr) words[9] = block_->Text(setup.light);
    if (setup.secondCrew != nullptr) words[11] = block_->Text(setup.secondCrew);
    // Measured from the first word to the block's present end, after the Text calls so that their
    // strings are included. It is not the whole block's size, because a test that calls
    // MakeCockpit repeatedly adds each definition to the same block.
    const auto bytes =
        static_cast<uint32_t>(block_->Span().bytes - (reinterpret_cast<const uint8_t*>(words) - block_->Span().start));
    // A static slot, so it has to be filled before Create builds the module record.
    hull_test::ModuleRecord::next = {true, mount};
    prototypes_.push_back(std::make_unique<ObjectPrototype>("ShipCockpit"));
    for (const char* name : {hull_test::ModuleRecord::kClassName, hull_test::Machines::kClassName,
                             ModuleLocation::kClassName, Health::kClassName}) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(name));
    }
    // Unlike the components added by name, this one carries definition data and is identified by
    // class key. The pointer leads into block_, which must stay alive while the prototype is in
    // use.
    prototypes_.back()->AddLoadedComponent(
        {CockpitComponent::kClassKey, oStringA(), Ptr32<uint8_t>(reinterpret_cast<uint8_t*>(words)), bytes});
    cockpit_ = Create(*prototypes_.back(), ship_);
    objects_.push_back(cockpit_);
    // The fake module is finished between creation and going live, so the name and the "Root" node
    // are there when the cockpit starts up.
    ModuleOf(cockpit_).qualifier = "Cockpit";
    ModuleOf(cockpit_).AddNode("Root", oMatrix44::Identity());  // where the crew sits
    CockpitComponent& component = Component();
    // Has to come before going live, since it decides the state the machine is started in.
    component.SetBreachedAtStart(setup.breachedAtStart);
    if (live) {
      EXPECT_TRUE(Live(cockpit_));
      Settle();
    } else {
      // Only starts the process. The test can then block a readiness condition and run the passes
      // itself.
      GameObject::FromHandle(cockpit_)->GoLive();
    }
    return component;
  }
  // The lookup yields the interface part and the cast leads back to the whole component. The
  // result is dereferenced unchecked, so cockpit_ must still have its components.
  CockpitComponent& Component() { return *static_cast<CockpitComponent*>(cockpit_.GetInterfacePlain<ICockpit>()); }
  ShipSide& Side() { return *static_cast<ShipSide*>(ship_.GetInterfacePlain<IShipMessages>()); }
  Health& HealthOf() { return *static_cast<Health*>(cockpit_.GetInterfacePlain<IModuleHealth>()); }
  hull_test::Machines::Entry& Machine() { return *MachinesOf(cockpit_).Named("CockpitState"); }
  // The machine reaches the state it heads for.
  void Settle() {
    // The fake machine does not advance by itself: a request only changes its target. Before the
    // machine exists there is nothing to settle.
    if (hull_test::Machines::Entry* entry = MachinesOf(cockpit_).Named("CockpitState")) entry->current = entry->target;
  }
  void Frame(float dt = 0.1f) {
    // The machine settles after the run, so a state requested in one frame is first seen as
    // current by the next one.
    hub_.Run(&dt);
    Settle();
  }
  // The second readiness phase's text while the cockpit waits.
  std::string WaitText() {
    ReadinessReporter reporter;
    reporter.SetCollecting(true);
    // Also asserts that the cockpit is still waiting. The call is not a mere query: asking for
    // readiness is what attaches a crew figure and starts it going live.
    EXPECT_FALSE(Component().ReadinessPhase2(reporter));
    return reporter.Text().Text();
  }

  SubscriberHub hub_;
  Services services_;
  camera_fakes::FakeCameraService cameras_;
  // Not in cameras_ at first; only the test that pushes it has a "Location" camera.
  camera_fakes::FakeCameraStack location_{"Location"};
  std::unique_ptr<ArenaDataBlock> block_;
  GameObjectHandle ship_, cockpit_;
  ComponentType<ShipSide> sideType_{ShipSide::kClassName, 4};
  ComponentType<Health> healthType_{Health::kClassName, 4};
  ComponentType<Mask> maskType_{Mask::kClassName, 4};
  ComponentType<Crew> crewType_{Crew::kClassName, 8};
  ComponentType<Character> characterType_{Character::kClassName, 2};
  // Registered with the class key as well, because the cockpit's definition refers to it by key.
  ComponentType<CockpitComponent> cockpitType_{CockpitComponent::kClassName, 4, 1, CockpitComponent::kClassKey};
};

TEST_F(CockpitComponentTest, TheCanopyBreachesBelowTheThresholdOnceAndReturnsOnRepair) {
  // The steps run on one cockpit and build on each other, so their order matters: the last 0.49 is
  // announced only because the repair to 0.5 came before it.
  const struct {
    float health;
    bool breached;
    int messages;  // "$CockpitBreach;" posted so far
  } steps[] = {
      {0.5f, false, 0},  // at the threshold: whole
      {0.49f, true, 1},  // below: breached, announced
      {0.49f, true, 1},  // staying below announces nothing more
      {0.1f, true, 1},   // further down neither
      {0.5f, false, 1},  // repaired to the threshold: normal, no message
      {0.49f, true, 2},  // a second breach is announced again
  };
  MakeCockpit("Seat");
  EXPECT_EQ(Machine().initial, "Normal");
  EXPECT_EQ(Machine().definition, "ModuleItem");
  for (const auto& step : steps) {
    SCOPED_TRACE(step.health);
    // Traced for 0.49: the first run requests the breached state and posts the message, then the
    // machine settles; the second run finds the state reached and reports the atmosphere as lost.
    HealthOf().health = step.health;
    Frame();
    Frame();  // the audio condition follows the state the machine reached
    EXPECT_EQ(Component().IsBreached(), step.breached);
    EXPECT_EQ(Component().GetBreachState(), step.breached ? 1u : 0u);
    EXPECT_EQ(Machine().current, step.breached ? "Canopy Breached" : "Normal");
    EXPECT_EQ(Side().messages.size(), static_cast<size_t>(step.messages));
    // back() on an empty vector is undefined, so an empty list has to end the test here.
    ASSERT_FALSE(services_.atmosphereLost.empty());
    EXPECT_EQ(services_.atmosphereLost.back(), step.breached);
    EXPECT_EQ(services_.atmosphereShip, ship_);
  }
  EXPECT_EQ(Side().messages.front(), "2 $CockpitBreach;");
}

TEST_F(CockpitComponentTest, ABreachIsAnnouncedOnceWhileTheMachineIsStillOnItsWay) {
  MakeCockpit("Seat");
  HealthOf().health = 0.2f;
  for (int i = 0; i < 3; ++i) {
    const float dt = 0.1f;
    // The bare run leaves the machine's current state at "Normal" while its target is the breached
    // one. IsBreached stays false in all three passes, so a component that went by it alone would
    // announce three times.
    hub_.Run(&dt);  // the machine has not taken the state yet
  }
  EXPECT_EQ(Side().messages, std::vector<std::string>{"2 $CockpitBreach;"});
  EXPECT_EQ(Machine().requests, 1);
  EXPECT_FALSE(Component().IsBreached());  // not there yet
  Settle();
  EXPECT_TRUE(Component().IsBreached());
}

TEST_F(CockpitComponentTest, ACockpitRestoredBreachedStartsInTheBreachedStateAndTheAtmosphereIsLostByName) {
  CockpitSetup setup;
  setup.breachedAtStart = true;
  MakeCockpit("Seat", setup);
  EXPECT_TRUE(Component().IsBreachedAtStart());
  // The machine is started in this state, not sent there by a request, so no message belongs to
  // it.
  EXPECT_EQ(Machine().initial, "Canopy Breached");
  EXPECT_TRUE(Component().IsBreached());
  // Whole again: the first pass returns it to normal without a message.
  Frame();
  EXPECT_FALSE(Component().IsBreached());
  EXPECT_TRUE(Side().messages.empty());
  // A state other than the normal one (whatever its case) is a lost
  // atmosphere; the normal name in another case is not.
  for (const auto& [state, lost] : std::vector<std::pair<std::string, bool>>{{"NORMAL", false}, {"Venting", true}}) {
    SCOPED_TRACE(state);
    // Current and target are set together, so the machine rests in the named state with no change
    // under way.
    Machine().current = state;
    Machine().target = state;
    HealthOf().health = 1.0f;
    const float dt = 0.1f;
    // A bare run without settling, so the pass reads the state set above.
    hub_.Run(&dt);
    EXPECT_EQ(services_.atmosphereLost.back(), lost);
  }
}

TEST_F(CockpitComponentTest, TheCockpitStateCopiesSetTheBreachAtStartAndTheMaskThroughBreathing) {
  // What the hyperspace copy and life support hand a cockpit before it
  // starts: breach state 1 starts it breached; breathing is the mask not
  // being required.
  CockpitComponent& cockpit = MakeCockpit("Seat", CockpitSetup(), false);
  // Goes through the interface and reads back from the component, which shows that both work on
  // the same fields.
  ICockpitState& state = cockpit;
  state.SetBreachState(1);
  EXPECT_TRUE(cockpit.IsBreachedAtStart());
  state.SetBreathing(false);
  EXPECT_TRUE(cockpit.IsMaskRequired());
  state.SetBreathing(true);
  EXPECT_FALSE(cockpit.IsMaskRequired());
  state.SetValue(0.75f);
  EXPECT_EQ(state.GetValue(), 0.75f);
}

TEST_F(CockpitComponentTest, TheShipsDamageAndImpactValuesAreSharedUnderTheModulesNames) {
  MakeCockpit("Seat");
  GenericParamTable& table = Side().table;
  *table.GetOrInsertFloat("Damage") = 0.25f;
  // The one name that is more than the prefix plus the ship's name: "Damage" becomes
  // "Cockpit_ShipDamage". The table inserts missing names, so a non-null pointer proves little;
  // the equal value shows that the two names share storage.
  const float* damage = table.GetOrInsertFloat("Cockpit_ShipDamage");
  ASSERT_NE(damage, nullptr);
  EXPECT_EQ(*damage, 0.25f);
  for (const char* name : {"Event_TimeSinceLastImpact", "ShieldDamageThisFrame", "HighestShieldDamage",
                           "IncrementingSequenceEffectsNearlyOverChance"}) {
    SCOPED_TRACE(name);
    *table.GetOrInsertFloat(name) = 3.0f;
    const float* shared = table.GetOrInsertFloat((std::string("Cockpit_") + name).c_str());
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(*shared, 3.0f);
  }
  for (const char* name : {"Warning_DangerProximity", "Event_ShieldImpactActive", "Warning_CloseProximity",
                           "Event_ImpactActive", "IncrementingSequenceEffectsNearlyOver"}) {
    SCOPED_TRACE(name);
    *table.GetOrInsertBool(name) = true;
    const bool* shared = table.GetOrInsertBool((std::string("Cockpit_") + name).c_str());
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(*shared);
  }
  // The whole list is compared, so a second binding of the item would fail as well.
  EXPECT_EQ(ModuleOf(cockpit_).boundItems, std::vector<std::string>{"ModuleItem"});
}

TEST_F(CockpitComponentTest, TheMountNameGivesTheNodeTheCockpitHangsOn) {
  // "Seat" is at (1, 0, 0) and "S!Seat" at (0, 2, 0), so the height alone tells which node was
  // picked.
  const struct {
    const char* mount;
    const char* node;
    float y;  // the node's height on the ship
  } cases[] = {
      {"!Seat", "S!Seat", 2.0f},  // the ship item's name, then the whole mount name
      {"Seat", "Seat", 0.0f},     // used as it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mount);
    CockpitComponent& cockpit = MakeCockpit(c.mount);
    EXPECT_EQ(cockpit.CockpitNodeName(), oStringA(c.node));
    ASSERT_TRUE(cockpit.HasCockpitNode());
    EXPECT_EQ(cockpit.GetCockpitNodeTransform().translation.y(), c.y);
    EXPECT_EQ(ModuleOf(cockpit_).root.translation.y(), c.y);  // the own rig follows the node
    EXPECT_EQ(cockpit_.GetInterfacePlain<ILocalTransform>()->GetLocalTransform()->translation.y(), c.y);
  }
  // A mount the ship's rig lacks leaves the cockpit without a node.
  CockpitComponent& lost = MakeCockpit("Nowhere");
  EXPECT_FALSE(lost.HasCockpitNode());
  // "Seat" has x = 1, so a zero here also shows that the cockpit did not fall back to another
  // node.
  EXPECT_EQ(lost.GetCockpitNodeTransform().translation.x(), 0.0f);
}

TEST_F(CockpitComponentTest, TheMaskAndTheCrewFiguresAreChildrenOfTheCockpit) {
  MakeCharacter("PilotFigure");
  CockpitSetup setup;
  setup.secondCrew = "SecondFigure";
  CockpitComponent& cockpit = MakeCockpit("Seat", setup);
  EXPECT_EQ(services_.cockpits, 1);
  ASSERT_TRUE(cockpit.MaskObject().IsSet());
  EXPECT_EQ(GameObject::ParentHandleOf(cockpit.MaskObject()), cockpit_);
  // The mask gets its own wait here, whereas the figures below are expected to be live without
  // one.
  PassUntil([&] { return cockpit.MaskObject().IsLive(); });
  EXPECT_NE(cockpit.GetBreathingMask(), nullptr);
  std::vector<GameObjectHandle> crew;
  cockpit.CollectCrew(&crew);
  ASSERT_EQ(crew.size(), 2u);
  for (const GameObjectHandle& figure : crew) {
    ASSERT_TRUE(figure.IsLive());
    EXPECT_EQ(GameObject::ParentHandleOf(figure), cockpit_);
    const auto* attach = static_cast<const Crew*>(figure.GetInterfacePlain<IKinematicAttach>());
    EXPECT_EQ(attach->parent, cockpit_);
    // Compared by address: the figure must hold the module rig's own output, not an equal one.
    EXPECT_EQ(attach->node, ModuleOf(cockpit_).FindOutput("Root"));
  }
  EXPECT_EQ(crew[0], cockpit.FirstCrew());
  EXPECT_EQ(crew[1], cockpit.SecondCrew());
  // The kill takes effect over later passes, hence the wait. The check after it reports the case
  // where the passes ran out.
  cockpit_.KillObject(0);
  PassUntil([&] { return services_.cockpits == 0; });
  EXPECT_EQ(services_.cockpits, 0);
}

TEST_F(CockpitComponentTest, WithoutACharacterOrItsCrewPrototypeThereIsNoCrew) {
  const struct {
    const char* what;
    bool character;
    const char* prototype;
  } cases[] = {
      {"no character", false, ""},
      {"no crew prototype", true, ""},
      {"an unknown crew prototype", true, "Nobody"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The loop shares one fixture, so the previous case's character is dropped first.
    services_.character = GameObjectHandle();
    if (c.character) MakeCharacter(c.prototype);
    CockpitComponent& cockpit = MakeCockpit("Seat");
    // A missing crew must not hold the cockpit back from going live.
    EXPECT_TRUE(cockpit_.IsLive());
    std::vector<GameObjectHandle> crew;
    cockpit.CollectCrew(&crew);
    ASSERT_EQ(crew.size(), 2u);  // two empty handles
    EXPECT_FALSE(crew[0].IsSet());
    EXPECT_FALSE(crew[1].IsSet());
  }
}

TEST_F(CockpitComponentTest, TheCockpitWaitsForItsRigsItemDataAndCrew) {
  MakeCharacter("PilotFigure");
  MakeCockpit("Seat", CockpitSetup(), false);
  // One obstacle at a time is raised and removed. Both rigs report the same interface name, so
  // only this order tells the ship's rig from the module's.
  VesselOf(ship_).ready = false;
  EXPECT_NE(WaitText().find("IKinematicRig"), std::string::npos);
  VesselOf(ship_).ready = true;
  ModuleOf(cockpit_).ready = false;
  EXPECT_NE(WaitText().find("IKinematicRig"), std::string::npos);
  ModuleOf(cockpit_).ready = true;
  ModuleOf(cockpit_).itemDataReady = false;
  EXPECT_NE(WaitText().find("IModule"), std::string::npos);
  ModuleOf(cockpit_).itemDataReady = true;
  // The figure is attached and made to go live, then waited for.
  const GameObjectHandle figure = Component().FirstCrew();
  ASSERT_TRUE(figure.IsSet());
  // This call itself starts the figure, which is why the next check finds it going live. The exact
  // match also shows that nothing else is still waited for.
  EXPECT_EQ(WaitText(), "Waiting for object PilotFigure");
  EXPECT_TRUE(figure.IsGoingLiveOrLater());
  PassUntil([&] { return cockpit_.IsLive(); });
  EXPECT_TRUE(cockpit_.IsLive());
}

TEST_F(CockpitComponentTest, ACockpitKilledBeforeItGoesLiveCountsItselfOutToo) {
  MakeCockpit("Seat", CockpitSetup(), false);
  VesselOf(ship_).ready = false;  // it waits for the ship's rig
  // The condition is never met, so exactly three passes run, enough to show that the cockpit stays
  // held back.
  PassUntil([] { return false; }, 3);
  ASSERT_FALSE(cockpit_.IsLive());
  // Counted in although not live, so the count out cannot depend on having gone live.
  EXPECT_EQ(services_.cockpits, 1);
  cockpit_.KillObject(0);
  PassUntil([&] { return services_.cockpits == 0; });
  EXPECT_EQ(services_.cockpits, 0);
}

TEST_F(CockpitComponentTest, TheControlValuesAreCopiedForWhatHangsBelowTheCockpit) {
  MakeCockpit("Seat");
  // Changed after the cockpit is live, so the copy has to be made in the frame and not just once
  // at the start.
  Side().values.flag = 1;
  Side().values.first = 0.5f;
  Side().values.second = -2.0f;
  Frame();
  // What resolves the values from the cockpit down finds the copy.
  const auto* values = cockpit_.GetInterfacePlain<IShipControlValues>();
  // Equal addresses show that the lookup stops at the cockpit's copy and does not reach the ship's
  // values.
  ASSERT_EQ(values, &Component().ControlCopy());
  EXPECT_EQ(values->GetControlFlag(), 1);
  EXPECT_EQ(values->GetFirstControlValue(), 0.5f);
  EXPECT_EQ(values->GetSecondControlValue(), -2.0f);
}

TEST_F(CockpitComponentTest, ANamedLightIsRegisteredAndALightingValueSet) {
  // A null name and a value of 0 mean that neither service is called at all, not that they are
  // called with empty values.
  const struct {
    const char* what;
    const char* light;
    float value;
    std::vector<std::string> lights;
    std::vector<float> values;
  } cases[] = {
      {"neither", nullptr, 0.0f, {}, {}},
      {"both", "CockpitLamp", 0.75f, {"ModuleItem CockpitLamp 1.000000 3.000000 5.000000"}, {0.75f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both records live in the fixture and would carry over into the next case.
    services_.lights.clear();
    services_.lightingValues.clear();
    CockpitSetup setup;
    setup.light = c.light;
    setup.lightingValue = c.value;
    MakeCockpit("Seat", setup);
    EXPECT_EQ(services_.lights, c.lights);
    EXPECT_EQ(services_.lightingValues, c.values);
  }
}

TEST_F(CockpitComponentTest, TheLightsFollowTheCockpitNodeInTheLocationCamerasFrame) {
  // Without a leading "!" the mount is used as it stands, and this node's height of 2 is what the
  // rotation check below relies on.
  MakeCockpit("S!Seat");  // the node at (0, 2, 0)
  Frame();
  EXPECT_EQ(services_.placements, 0);  // no "Location" camera yet
  cameras_.stacks.push_back(&location_);
  // The camera is moved off the origin so that its location can be told from the node's: z = 5
  // against y = 2.
  location_.camera.transform = At(0, 0, 5);
  Frame();
  ASSERT_EQ(services_.placements, 1);
  EXPECT_EQ(services_.placedLocation.translation.z(), 5.0f);
  // The node's rotation only, in the camera's frame.
  EXPECT_EQ(services_.placedRotation.translation.y(), 0.0f);
  // The node is at y = 2, yet the passed matrix has translation (0, 0, 0, 1) in the parts checked:
  // its position was removed and w kept at 1, so the matrix remains a proper transform.
  EXPECT_EQ(services_.placedRotation.translation.w(), 1.0f);
  EXPECT_EQ(services_.placedRotation.rows[0].x(), 1.0f);
}

}  // namespace cockpit_component_test
