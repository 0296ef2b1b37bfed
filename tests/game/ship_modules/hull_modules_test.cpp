// The hull's module objects on a vessel: the capital ship module's
// destruction state and its node ("root" + name as the fallback), the
// landing gear's states, requests, visibility and node following, and the
// destroyed module's placement ("!" mount names).
#include <gtest/gtest.h>

#include <cmath>

#include "game/interfaces/game_phase_hubs.h"
#include "game/ship_modules/capital_ship_module.h"
#include "game/ship_modules/destroyed_module.h"
#include "game/ship_modules/inner_dock_module.h"
#include "game/ship_modules/landing_gear_module.h"
#include "game/ship_modules/module_link_components.h"
#include "tests/game/ship_modules/hull_module_fakes.h"

namespace {

using hull_test::Machines;
using hull_test::ModuleConfig;

// A station part's lighting state.
class StationLights final : public ComponentBase, public IStationLightingState {
 public:
  static constexpr const char* kClassName = "HullTestStationLights";
  StationLights(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStationLightingState>(registry, this, clearing);
  }
  bool IsAutomatic() const override { return automatic; }
  bool IsForced() const override { return forced; }
  bool IsOn() const override { return on; }
  bool automatic = true, forced = false, on = true;
};

// Reaches methods a test needs on the component itself, such as ReadinessPhase2 or AttachNode. It
// searches the object's components and not its interfaces, so it also works while the object is
// still waiting to go live. Returns the first match, or null; the handle must still lead to an
// object.
template <class T>
T* ComponentOf(const GameObjectHandle& object) {
  for (ComponentBase* component : GameObject::FromHandle(object)->Components()) {
    if (auto* found = dynamic_cast<T*>(component)) return found;
  }
  return nullptr;
}

// The components under test are registered by class key, which is how MakeModule adds them, while
// the fakes go by name. Frame drives the per-frame work by hand, so a test decides when it
// happens.
class HullModulesTest : public hull_test::HullModuleWorld {
 protected:
  void SetUp() override {
    HullModuleWorld::SetUp();
    // The hub has to be in place before a module is made. It is a member, so it still exists while
    // TearDown lets the objects go.
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &frameHub_);
  }
  // Runs the hub's subscribers once with a step of 0.016. It makes no object passes, so it does
  // not help an object go live. The hub gets a pointer to a local, good only during the call.
  void Frame() {
    const float dt = 0.016f;
    frameHub_.Run(&dt);
  }

  ComponentType<DestroyedCapShipModuleComponent> capShipType_{DestroyedCapShipModuleComponent::kClassName, 4, 1,
                                                              DestroyedCapShipModuleComponent::kClassKey};
  ComponentType<LandingGearModule> gearType_{LandingGearModule::kClassName, 4, 1, LandingGearModule::kClassKey};
  ComponentType<DestroyedModule> destroyedType_{DestroyedModule::kClassName, 4, 1, DestroyedModule::kClassKey};
  ComponentType<InnerDockModule> dockType_{InnerDockModule::kClassName, 4, 1, InnerDockModule::kClassKey};
  ComponentType<StationLights> lightsType_{StationLights::kClassName, 4};
  ComponentType<ArmourModule> armourType_{ArmourModule::kClassName, 4, 1, ArmourModule::kClassKey};
  ComponentType<RigTransformFeedComponent> feedType_{RigTransformFeedComponent::kClassName, 4, 1,
                                                     RigTransformFeedComponent::kClassKey};
  ComponentType<CapShipObjectiveModuleComponent> objectiveType_{CapShipObjectiveModuleComponent::kClassName, 4, 1,
                                                                CapShipObjectiveModuleComponent::kClassKey};
  SubscriberHub frameHub_;
};

// The fake never moves `current`, which stays empty throughout, so IsDead can only be answering
// from the target state.
TEST_F(HullModulesTest, ACapitalShipModuleIsDeadOnlyWhileItsMachineHeadsForExactlyDead) {
  const GameObjectHandle vessel = MakeVessel();
  const GameObjectHandle module = MakeModule(vessel, DestroyedCapShipModuleComponent::kClassKey);
  ASSERT_TRUE(Live(module));
  Machines::Entry* entry = MachinesOf(module).Named("DestroyedCapShipModule");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->definition, "ModuleItem");
  EXPECT_EQ(entry->secondDefinition, "DestroyedCapShipModule");
  EXPECT_EQ(entry->initial, "Dead");
  auto* capShip = module.GetInterfacePlain<IDestroyedCapShipModule>();
  ASSERT_NE(capShip, nullptr);

  struct Case {
    const char* target;  // null: no target at all
    bool dead;
  };
  // "Dea" and "Deadly" would pass a comparison by prefix in one direction or the other, and "dead"
  // one that ignores case. The empty name and the missing target must both read as not dead.
  const Case cases[] = {{"Dead", true},  {"Dea", false}, {"Deadly", false},
                        {"dead", false}, {"", false},    {nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target != nullptr ? c.target : "(none)");
    // Written straight into the entry, bypassing requests. With `hasTarget` false the host reports
    // a null name, so the text below no longer matters.
    entry->hasTarget = c.target != nullptr;
    entry->target = c.target != nullptr ? c.target : "";
    EXPECT_EQ(capShip->IsDead(), c.dead);
  }
  // The last case left `hasTarget` false. The request made by WarpOut sets it again, so the final
  // check compares against "WarpedOut" and not against a missing target.
  entry->target = "Dead";
  capShip->WarpOut();
  EXPECT_EQ(entry->target, "WarpedOut");
  EXPECT_FALSE(capShip->IsDead());
}

// The fake would store "(null)" for a null pointer, so the expected "" shows that the component
// passes an empty string when it has no item.
TEST_F(HullModulesTest, ACapitalShipModuleWithoutAnItemNamesItsEntryByTheEmptyName) {
  const GameObjectHandle vessel = MakeVessel();
  const GameObjectHandle module =
      MakeModule(vessel, DestroyedCapShipModuleComponent::kClassKey, ModuleConfig{false, ""});
  ASSERT_TRUE(Live(module));
  ASSERT_NE(MachinesOf(module).Named("DestroyedCapShipModule"), nullptr);
  EXPECT_EQ(MachinesOf(module).Named("DestroyedCapShipModule")->definition, "");
}

// Each case goes through both halves: nothing may be hung while the vessel's rig is not ready, and
// exactly one attachment must follow once it is.
TEST_F(HullModulesTest, ACapitalShipModuleHangsOnItsNodeOrTheRootedNameOnceTheVesselsRigIsReady) {
  struct Case {
    const char* name;
    std::vector<std::string> nodes;
    const char* expected;  // null: hung on no node
  };
  // The first case has both nodes, so it proves that the plain mount name is tried before "root" +
  // name. The last has neither, and the module must still go live.
  const Case cases[] = {
      {"the node of the mount name", {"Turret3", "rootTurret3"}, "Turret3"},
      {"only root + the name", {"rootTurret3"}, "rootTurret3"},
      {"neither", {"Other"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GameObjectHandle vessel = MakeVessel();
    hull_test::Vessel& rig = VesselOf(vessel);
    for (const std::string& node : c.nodes) rig.AddNode(node, oMatrix44::Identity());
    // Cleared before the module is made, so the module cannot hang itself early.
    rig.ready = false;
    const GameObjectHandle module =
        MakeModule(vessel, DestroyedCapShipModuleComponent::kClassKey, ModuleConfig{true, "Turret3"});
    EXPECT_FALSE(Live(module));
    auto* component = ComponentOf<DestroyedCapShipModuleComponent>(module);
    ASSERT_NE(component, nullptr);
    ReadinessReporter reporter(true);
    // Text already in the reporter must survive: the module adds its own reason after a "---" line
    // instead of replacing what was there.
    reporter.AddReasonText("earlier");
    EXPECT_FALSE(component->ReadinessPhase2(reporter));
    EXPECT_STREQ(reporter.Text().Text(), "earlier\n---\nWaiting on cap ship kinematic");
    EXPECT_TRUE(rig.attached.empty());

    rig.ready = true;
    // The second call picks up the same waiting object. A size of 1 afterwards also shows that
    // asking for readiness many times did not hang the module more than once.
    ASSERT_TRUE(Live(module));
    ASSERT_EQ(rig.attached.size(), 1u);
    EXPECT_EQ(rig.attached[0].child, module);
    // Compares node addresses, not names. The case with no node still has an entry, because the
    // fake records the attempt before it looks at the node.
    EXPECT_EQ(rig.attached[0].node, c.expected != nullptr ? rig.FindOutput(c.expected) : nullptr);
  }
}

TEST_F(HullModulesTest, TheGearsStateValueAndMotionComeFromItsMachinesCurrentAndTargetStates) {
  const GameObjectHandle vessel = MakeVessel();
  const GameObjectHandle gear = MakeModule(vessel, LandingGearModule::kClassKey);
  ASSERT_TRUE(Live(gear));
  Machines::Entry* entry = MachinesOf(gear).Named("LandingGear");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->definition, "ModuleItem");
  EXPECT_FALSE(entry->hasTarget);  // defined with no initial and no requested state
  auto* control = gear.GetInterfacePlain<LandingGearControl>();
  ASSERT_NE(control, nullptr);
  // The vessel holds the very pointer the interface lookup gives, so the gear registered itself
  // under its LandingGearControl.
  EXPECT_EQ(VesselOf(vessel).gears, std::vector<LandingGearControl*>{control});
  EXPECT_EQ(ModuleOf(gear).boundItems, std::vector<std::string>{"ModuleItem"});

  struct Case {
    const char* current;
    const char* target;
    int32_t value;
    bool down, moving, shown;
  };
  // The value comes from the current state: 1 for down, 0 for up, 2 for other names. IsDown needs
  // the target to be "Down" as well. In the row "up" to "Up" the value is 0, since case is ignored
  // there, yet the gear counts as moving and is shown, because "up" is not exactly "Up". Only "Up"
  // to "Up" hides the rig.
  const Case cases[] = {
      {"Down", "Down", 1, true, false, true},
      {"Down", "Up", 1, false, false, true},  // retracting: not down, not moving, shown
      {"Up", "Up", 0, false, false, false},
      {"up", "Up", 0, false, true, true},  // names compare exactly, values ignoring case
      {"Deploying", "Down", 2, false, true, true},
      {"", "Down", 2, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " -> " + c.target);
    // Set by hand, since the fake changes only the target on a request.
    entry->current = c.current;
    entry->target = c.target;
    entry->hasTarget = true;
    // Visibility is brought up to date by the frame, so it must run before `visible` is read. The
    // row after the hidden one also checks that the rig is shown again.
    Frame();
    EXPECT_EQ(control->GetStateValue(), c.value);
    EXPECT_EQ(control->IsDown(), c.down);
    EXPECT_EQ(control->IsMoving(), c.moving);
    EXPECT_EQ(ModuleOf(gear).visible, c.shown);
  }
}

// Separates three things the gear keeps or causes: the request sent to the machine, the commanded
// state, and the requested value.
TEST_F(HullModulesTest, GearRequestsAskForUpOrDownAndTheLastOneHolds) {
  const GameObjectHandle vessel = MakeVessel();
  const GameObjectHandle gear = MakeModule(vessel, LandingGearModule::kClassKey);
  ASSERT_TRUE(Live(gear));
  auto* control = gear.GetInterfacePlain<LandingGearControl>();
  Machines::Entry* entry = MachinesOf(gear).Named("LandingGear");
  // Down and then up with no frame between: both reach the machine, and the later one is left as
  // its target.
  control->SetGearState(1);
  control->SetGearState(0);
  EXPECT_EQ(entry->target, "Up");
  EXPECT_EQ(entry->requests, 2);
  EXPECT_EQ(ComponentOf<LandingGearModule>(gear)->CommandedState(), 0);
  // A state other than 0 or 1 is still remembered as commanded, but the machine hears nothing, so
  // the count stays at 2.
  control->SetGearState(5);  // requests nothing
  EXPECT_EQ(entry->requests, 2);
  EXPECT_EQ(ComponentOf<LandingGearModule>(gear)->CommandedState(), 5);
  control->SetRequestedValue(1);
  EXPECT_EQ(ComponentOf<LandingGearModule>(gear)->RequestedValue(), 1);

  // The vessel keeps plain pointers to its gears, so a gear that goes away must take itself off
  // the list. The wait ends when the handle no longer leads to an object, after six passes at
  // most.
  gear.KillObject(0);
  PassUntil([&] { return GameObject::FromHandle(gear) == nullptr; }, 6);
  EXPECT_TRUE(VesselOf(vessel).gears.empty());
}

TEST_F(HullModulesTest, AGearFollowsItsNodeRelativeToTheShipAndItsRigFollowsItsPlace) {
  const GameObjectHandle vessel = MakeVessel();
  hull_test::Vessel& ship = VesselOf(vessel);
  // Set before the gear goes live, so the first placement already has to combine ship and node: x
  // is 100 + 0 and z is 0 + 5.
  ship.world = At(100, 0, 0);
  ship.AddNode("GearFront", At(0, -2, 5));
  const GameObjectHandle gear = MakeModule(vessel, LandingGearModule::kClassKey, ModuleConfig{true, "GearFront"});
  ASSERT_TRUE(Live(gear));
  hull_test::ModuleRecord& module = ModuleOf(gear);
  EXPECT_NEAR(module.root.translation.x(), 100.0f, 1e-4f);
  EXPECT_NEAR(module.root.translation.z(), 5.0f, 1e-4f);
  // The node refers to the ship's `world`, so this alone moves it. Together with the new local
  // transform the gear must end at x 200 and y -3.
  ship.world = At(200, 0, 0);
  // Changed in place, so the node keeps its address and the gear need not look it up again.
  ship.nodes["GearFront"].local = At(0, -3, 5);
  Frame();
  EXPECT_NEAR(module.root.translation.x(), 200.0f, 1e-4f);
  EXPECT_NEAR(module.root.translation.y(), -3.0f, 1e-4f);

  // The reference node: the gear rig's unnamed node, relative to the
  // ship's rig.
  module.world = At(210, 1, 0);
  // The empty name is what the gear's reference node is found by. Its identity transform puts it
  // exactly at the gear rig's place.
  module.AddNode("", oMatrix44::Identity());
  oMatrix44 reference;
  // With the gear rig at (210, 1, 0) and the ship at (200, 0, 0), the result relative to the ship
  // is (10, 1, 0).
  gear.GetInterfacePlain<LandingGearControl>()->GetReferenceTransform(&reference);
  EXPECT_NEAR(reference.translation.x(), 10.0f, 1e-4f);
  EXPECT_NEAR(reference.translation.y(), 1.0f, 1e-4f);
}

// All three conditions are unmet at the start and are met one at a time, so each step shows which
// one the gear stops at next.
TEST_F(HullModulesTest, AGearWaitsForTheShipsRigThenItsOwnThenItsItemData) {
  const GameObjectHandle vessel = MakeVessel();
  VesselOf(vessel).ready = false;
  const GameObjectHandle gear = MakeModule(vessel, LandingGearModule::kClassKey);
  ModuleOf(gear).ready = false;
  ModuleOf(gear).itemDataReady = false;
  EXPECT_FALSE(Live(gear));
  auto* component = ComponentOf<LandingGearModule>(gear);
  // The first two texts are the same. What tells them apart is the order: the second is still
  // reported after the ship's rig has become ready, so it must be about the gear's own.
  const char* expected[] = {"IKinematicRig on game object", "IKinematicRig on game object", "IModule on game object"};
  for (int step = 0; step < 3; ++step) {
    // A new reporter each time, or the text of an earlier step could satisfy the search in a later
    // one.
    ReadinessReporter reporter(true);
    EXPECT_FALSE(component->ReadinessPhase2(reporter));
    EXPECT_NE(std::string(reporter.Text().Text()).find(expected[step]), std::string::npos) << reporter.Text().Text();
    // Meets only the condition just reported. The item data is left for after the loop, so the
    // third step still finds the gear waiting.
    if (step == 0) VesselOf(vessel).ready = true;
    if (step == 1) ModuleOf(gear).ready = true;
  }
  ModuleOf(gear).itemDataReady = true;
  EXPECT_TRUE(Live(gear));
}

TEST_F(HullModulesTest, ADestroyedModuleHangsOnTheNodeItsMountNames) {
  struct Case {
    const char* mount;
    const char* node;  // the node the ship's rig has
    bool placed;
  };
  // The vessel's item is named "S", so "!Hatch" becomes "S!Hatch". The last row has a node named
  // "Hatch" and must not fall back to it.
  const Case cases[] = {
      {"!Hatch", "S!Hatch", true},
      {"Hatch", "Hatch", true},
      {"!Hatch", "Hatch", false},  // "!" names the ship item's node only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mount);
    const GameObjectHandle vessel = MakeVessel();
    VesselOf(vessel).AddNode(c.node, At(0, 0, 7));
    const GameObjectHandle module = MakeModule(vessel, DestroyedModule::kClassKey, ModuleConfig{true, c.mount});
    // Going live does not depend on finding the node, so this holds for the unplaced case too.
    ASSERT_TRUE(Live(module));
    auto* component = ComponentOf<DestroyedModule>(module);
    EXPECT_EQ(component->AttachNode() != nullptr, c.placed);
    EXPECT_EQ(ModuleOf(module).boundItems, std::vector<std::string>{"ModuleItem"});
    // A placed module takes the node's z of 7; the other stays at 0, the place of the vessel.
    Frame();
    // Without a node the module keeps the place it was given; its rig
    // follows it either way.
    EXPECT_NEAR(ModuleOf(module).root.translation.z(), c.placed ? 7.0f : 0.0f, 1e-4f);
    // Two sets or more show that the rig is placed repeatedly, also when there is no node and the
    // transform does not change.
    EXPECT_GE(ModuleOf(module).rootSets, 2);
  }
}

// Follows one module through its life: made but unknown, live and listed, gone and removed.
TEST_F(HullModulesTest, AnArmourModuleIsKnownToTheDefenceSystemWhileLiveUnderItsOwnHandle) {
  const GameObjectHandle vessel = MakeVessel();
  const GameObjectHandle armour = MakeModule(vessel, ArmourModule::kClassKey);
  EXPECT_TRUE(VesselOf(vessel).armour.empty());  // not before it goes live
  ASSERT_TRUE(Live(armour));
  // Comparing with a list of one handle checks both that the module passed its own handle and that
  // it did so once.
  EXPECT_EQ(VesselOf(vessel).armour, std::vector<GameObjectHandle>{armour});
  armour.KillObject(0);
  PassUntil([&] { return GameObject::FromHandle(armour) == nullptr; }, 6);
  EXPECT_TRUE(VesselOf(vessel).armour.empty());
  // The fake counts each call, so this catches a second removal that the empty list alone would
  // not show.
  EXPECT_EQ(VesselOf(vessel).armourRemovals, 1);
}

// The module has no mount name, so its location gives the vessel's place. The vessel is moved
// between the two frames: z must become 9, which a place read only once would not give.
TEST_F(HullModulesTest, TheTransformFeedPlacesTheRigWhereTheLocationIs) {
  const GameObjectHandle vessel = MakeVessel();
  VesselOf(vessel).world = At(4, 5, 6);
  const GameObjectHandle module = MakeModule(vessel, RigTransformFeedComponent::kClassKey);
  ASSERT_TRUE(Live(module));
  Frame();
  EXPECT_NEAR(ModuleOf(module).root.translation.y(), 5.0f, 1e-5f);
  VesselOf(vessel).world = At(7, 8, 9);
  Frame();
  EXPECT_NEAR(ModuleOf(module).root.translation.z(), 9.0f, 1e-5f);
}

// Holds back only the module's own rig, while the vessel's is ready from the start, so the wait
// seen here is for the module's side.
TEST_F(HullModulesTest, AnObjectiveModuleHangsOnItsMountNodeOnceBothRigsAreReady) {
  struct Case {
    const char* mount;
    bool known;
  };
  for (const Case& c : {Case{"Objective1", true}, Case{"Unknown", false}}) {
    SCOPED_TRACE(c.mount);
    const GameObjectHandle vessel = MakeVessel();
    hull_test::Vessel& rig = VesselOf(vessel);
    rig.AddNode("Objective1", oMatrix44::Identity());
    const GameObjectHandle module =
        MakeModule(vessel, CapShipObjectiveModuleComponent::kClassKey, ModuleConfig{true, c.mount});
    ModuleOf(module).ready = false;
    EXPECT_FALSE(Live(module));
    ReadinessReporter reporter(true);
    // Asked directly, because Live only tells that the object is waiting and not why.
    EXPECT_FALSE(ComponentOf<CapShipObjectiveModuleComponent>(module)->ReadinessPhase2(reporter));
    EXPECT_NE(std::string(reporter.Text().Text()).find("IKinematicRig"), std::string::npos);
    EXPECT_TRUE(rig.attached.empty());
    ModuleOf(module).ready = true;
    // The module goes live for the unknown name as well, and still makes one attempt to hang
    // itself, on a null node.
    ASSERT_TRUE(Live(module));
    ASSERT_EQ(rig.attached.size(), 1u);
    // A name the rig does not know passes its "not found" on unchanged.
    EXPECT_EQ(rig.attached[0].node, c.known ? rig.FindOutput("Objective1") : nullptr);
  }
}

// The lighting state sits on the station object beside the vessel, and the dock, a child of the
// station, has to find it there.
TEST_F(HullModulesTest, AnInnerDockShowsItsModelByTheStationsLightingState) {
  const GameObjectHandle station = Make({hull_test::Vessel::kClassName, StationLights::kClassName}, {});
  ASSERT_TRUE(Live(station));
  VesselOf(station).AddNode("Dock", At(0, 0, 30));
  const GameObjectHandle dock = MakeModule(station, InnerDockModule::kClassKey, ModuleConfig{true, "Dock"});
  ASSERT_TRUE(Live(dock));
  // The same address as the station's own node, so the dock bound to the rig of its parent.
  EXPECT_EQ(ComponentOf<InnerDockModule>(dock)->AttachNode(), VesselOf(station).FindOutput("Dock"));
  ASSERT_NE(MachinesOf(dock).Named("Lighting"), nullptr);
  EXPECT_FALSE(MachinesOf(dock).Named("Lighting")->hasTarget);  // never requested
  auto& lights = *static_cast<StationLights*>(station.GetInterfacePlain<IStationLightingState>());
  struct Case {
    bool automatic, forced, on, shown;
  };
  // In short, the model is hidden only when the state is automatic, not forced and not on. The
  // first row hides it, so the second also proves that it comes back.
  const Case cases[] = {
      {true, false, false, false},  // automatic and not forced: follows IsOn
      {true, false, true, true},
      {true, true, false, true},    // forced: shown
      {false, false, false, true},  // not automatic: shown whatever IsOn says
  };
  for (const Case& c : cases) {
    lights.automatic = c.automatic, lights.forced = c.forced, lights.on = c.on;
    // The dock reads the lighting state during the frame, so the three flags must be set before it
    // runs.
    Frame();
    EXPECT_EQ(ModuleOf(dock).visible, c.shown) << c.automatic << c.forced << c.on;
  }
  EXPECT_NEAR(ModuleOf(dock).root.translation.x(), 0.0f, 1e-5f);  // at the object's place
}

TEST_F(HullModulesTest, AnInnerDockWhoseMountNameStartsWithBangIsNotBound) {
  const GameObjectHandle station = MakeVessel();
  // The rig does have a node of exactly this name, so the null AttachNode below comes from the
  // leading "!" and not from a failed search.
  VesselOf(station).AddNode("!Dock", oMatrix44::Identity());
  const GameObjectHandle dock = MakeModule(station, InnerDockModule::kClassKey, ModuleConfig{true, "!Dock"});
  ASSERT_TRUE(Live(dock));
  EXPECT_EQ(ComponentOf<InnerDockModule>(dock)->AttachNode(), nullptr);
  EXPECT_TRUE(VesselOf(station).attached.empty());
  // The fake starts visible, so it is switched off first: a dock that set visibility without a
  // lighting state would turn it on again and be noticed.
  ModuleOf(dock).visible = false;
  Frame();  // no lighting state above: visibility left alone
  EXPECT_FALSE(ModuleOf(dock).visible);
  // Being unbound does not stop the dock from placing its rig.
  EXPECT_GE(ModuleOf(dock).rootSets, 1);
}

}  // namespace
