// The jump and supercruise transition: the copy ship built from the real
// one, the camera and the intra effect of the kind, readiness at
// "ReadyForHyperspaceEntry" with one attachment, "InHyperspace" on
// activation, "LeaveHyperspace" once the flow is "EnteringLocation", and the
// real ship handed to the copy on arrival.
#include "game/transition/hyperspace_component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"

#include "engine/activities/state_machine_host.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/generic_params_component.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/camera_service.h"
#include "game/interfaces/space_ship.h"
#include "game/transition/cockpit_feedback_component.h"
#include "tests/game/gameflow/location_world.h"

namespace {

using location_test::LocationWorld;

// Only x varies, since x is the one coordinate the copy ship records; the fixed y and z merely
// fill the matrix.
oMatrix44 Moved(float x) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, 2.0f, 3.0f, 1.0f);
  return m;
}

// The record of what the copy ship, the effect and the camera were told.
struct Told {
  float sensor = 0.0f;
  GameObjectHandle pilot;
  std::vector<float> transforms;  // x of each transform, SetTransform then SetPreviousTransform
  GameObjectHandle source;
  GameObjectHandle panels;
  uint32_t breach = 0;
  // -1 means SetBreathing was not called, so a missing call can be told from a call with false,
  // which records 0.
  int breathing = -1;
  float value = 0.0f;
  GameObjectHandle effectOwner;
  std::vector<uint32_t> attached;
  GameObjectHandle cameraTarget;
  std::vector<std::string> invoked;
  std::string itemShown;
  std::vector<std::string> started;
};
// Global because the object system constructs the components from an owner and a data pointer,
// which leaves a test no way to hand them a recorder. It gathers entries, so it is reset for each
// test and for each case within a test.
Told gTold;
// Whether the host's machines run from the start (a host starts them when
// the object goes live).
bool gMachinesRunning = true;
// The cockpit camera node the copy ship reports. Only node 7 has a binding; with 0 the lookup
// finds nothing.
uint32_t gCameraNode = 0;
// Serves only as an identity: the effect compares its address to see that it was given the
// camera's output and not some other node.
const KinematicOutput kCameraOutput;

// Stands for the hyperspace ship. Its setters record into gTold, while its getters answer values
// unlike the real ship's (sensor 0 against 0.75, breach state 0 against 3), so a value read from
// the wrong ship shows up in the test.
class CopyShip final : public ComponentBase,
                       public IShipControl,
                       public ISensorContacts,
                       public IHyperspaceShipLink,
                       public IHyperspaceShipSource,
                       public ICockpitState,
                       public ISpaceShip,
                       public IKinematicRig {
 public:
  static constexpr const char* kClassName = "TransitionTestCopyShip";
  CopyShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ISensorContacts>(registry, this, clearing);
    RegisterInterface<IHyperspaceShipLink>(registry, this, clearing);
    RegisterInterface<IHyperspaceShipSource>(registry, this, clearing);
    RegisterInterface<ICockpitState>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IKinematicRig>(registry, this, clearing);
  }
  // Records the pilot as it is at the moment of attachment. The component must therefore set it
  // before this call; a pilot set later would leave the record unset.
  void OnAttached() override { gTold.pilot = pilot; }
  bool IsFlownByLocalPlayer() const override { return false; }
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float v) override { gTold.sensor = v; }
  void SetOwner(const GameObjectHandle&) override {}
  void SetTransform(const oMatrix44& m) override { gTold.transforms.push_back(m.translation.x()); }
  // The sign marks which setter was called: a pair with x = 5 is stored as 5, -5. The mark is lost
  // at x = 0, since -0.0 equals 0.0.
  void SetPreviousTransform(const oMatrix44& m) override { gTold.transforms.push_back(-m.translation.x()); }
  void SetSourceShip(const GameObjectHandle& ship) override { gTold.source = ship; }
  uint32_t GetBreachState() const override { return 0; }
  void SetBreachState(uint32_t s) override { gTold.breach = s; }
  void SetBreathing(bool b) override { gTold.breathing = b ? 1 : 0; }
  float GetValue() const override { return 0.0f; }
  void SetValue(float v) override { gTold.value = v; }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  uint32_t GetCockpitCameraNode() const override { return gCameraNode; }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  // Returns the shared output by address for node 7 and null for the rest, so nothing can be
  // attached until a test sets gCameraNode to 7.
  const KinematicOutput* GetNodeBinding(uint32_t node) const override { return node == 7 ? &kCameraOutput : nullptr; }
};

// A component of its own because its interface has a SetSourceShip too. In CopyShip a single
// override would answer both interfaces, and gTold could not tell the source given at the start
// from the one given to the panels on arrival.
class CopyPanels final : public ComponentBase, public ICockpitPanelProvider {
 public:
  static constexpr const char* kClassName = "TransitionTestCopyPanels";
  CopyPanels(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICockpitPanelProvider>(registry, this, clearing);
  }
  void SetSourceShip(const GameObjectHandle& ship) override { gTold.panels = ship; }
};

// Used for all three effect names; the object's name, not this class, tells the tests which one
// was chosen.
class Effect final : public ComponentBase, public IHyperspaceShipLink, public IHyperspaceIntraEffect {
 public:
  static constexpr const char* kClassName = "TransitionTestEffect";
  Effect(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHyperspaceShipLink>(registry, this, clearing);
    RegisterInterface<IHyperspaceIntraEffect>(registry, this, clearing);
  }
  // The effect's owner goes to a field apart from the copy ship's records, because it is the
  // transition that is expected there.
  void SetOwner(const GameObjectHandle& owner) override { gTold.effectOwner = owner; }
  void SetTransform(const oMatrix44&) override {}
  void SetPreviousTransform(const oMatrix44&) override {}
  // Answering true makes the component attach part 1 as well as part 0.
  bool HasSecondPart() const override { return true; }
  void AttachPart(uint32_t part, const KinematicOutput& node) override {
    // An attachment to another node is left out of the record, so the expected {0, 1} proves both
    // the parts and the node.
    if (&node == &kCameraOutput) gTold.attached.push_back(part);
  }
};

// The real ship and its two modules.
class RealShip final : public ComponentBase, public ISensorContacts, public ILocation, public IModuleProvider {
 public:
  static constexpr const char* kClassName = "TransitionTestRealShip";
  RealShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISensorContacts>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IModuleProvider>(registry, this, clearing);
  }
  // The sensor value and the x of 5 below are the values expected to arrive in gTold unchanged.
  float GetSensorValue() const override { return 0.75f; }
  void SetSensorValue(float) override {}
  void GetTransform(oMatrix44* out) const override { *out = Moved(5.0f); }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  // Mirrors the order in which SetUp fills the modules: 0 for the cockpit, 1 for life support, and
  // -1 for a name the ship does not have.
  int32_t GetModuleIndex(const char* name) const override {
    if (std::string(name) == "ShipCockpit") return 0;
    return std::string(name) == "LifeSupport" ? 1 : -1;
  }
  int32_t GetLastModuleIndex() const override { return 1; }
  // Takes the -1 of an unknown name and turns it into an unset handle. A caller may pass at most
  // GetLastModuleIndex, as the array has two entries.
  GameObjectHandle GetModuleHandle(int32_t index) const override {
    return index >= 0 ? modules[index] : GameObjectHandle();
  }
  GameObjectHandle modules[2];
};

// The real cockpit is the source only: breach state 3 and value 0.25 are to be read from it, and
// its setters record nothing.
class Cockpit final : public ComponentBase, public ICockpitState {
 public:
  static constexpr const char* kClassName = "TransitionTestCockpit";
  Cockpit(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICockpitState>(registry, this, clearing);
  }
  uint32_t GetBreachState() const override { return 3; }
  void SetBreachState(uint32_t) override {}
  void SetBreathing(bool) override {}
  float GetValue() const override { return 0.25f; }
  void SetValue(float) override {}
};

class LifeSupport final : public ComponentBase, public ILifeSupportState {
 public:
  static constexpr const char* kClassName = "TransitionTestLifeSupport";
  LifeSupport(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILifeSupportState>(registry, this, clearing);
  }
  // False means no failure, which the component has to turn round: the copy ship is told that
  // breathing is on.
  bool GetState() const override { return false; }
};

class Character final : public ComponentBase, public IPlayerCharacter {
 public:
  static constexpr const char* kClassName = "TransitionTestCharacter";
  Character(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  // Leads the component from the player to the real ship. The member is public so that a test can
  // put the player in another ship before the transition is made.
  GameObjectHandle GetCurrentShip() const override { return ship; }
  BodyFrameLocation GetShipLocation() const override { return location_test::PlaceAt(uint64_t{1} << 55, 9, 0, 0); }
  GameObjectHandle ship;
};

class Camera final : public ComponentBase, public IGameCamera {
 public:
  static constexpr const char* kClassName = "TransitionTestCamera";
  Camera(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IGameCamera>(registry, this, clearing);
  }
  void SetTarget(const GameObjectHandle& object) override { gTold.cameraTarget = object; }
};

// The location's machine host: the "HyperspaceEffects" machine's state is
// the test's, and every request is recorded.
class Machines final : public ComponentBase, public IStateMachineHost, public IBoundImplementation, public IItemModel {
 public:
  // IBoundImplementation is not registered as an interface; it is reached only through the
  // BoundInterface that GetMachine or StartMachine fills in.
  static constexpr const char* kClassName = "TransitionTestMachines";
  Machines(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStateMachineHost>(registry, this, clearing);
    RegisterInterface<IItemModel>(registry, this, clearing);
  }
  bool HasEntry(const char*) const override { return false; }
  // Hands the machine out even when it is not running. The caller has to ask IsBoundRunning and
  // start the machine itself.
  bool GetMachine(BoundInterface& out, const char* name) override {
    if (std::string(name) != HyperspaceComponent::kMachine) return false;
    out.implementation = this;
    out.key = 0;
    return true;
  }
  bool DefineFromNames(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  // Records the name before marking the machine as running, so a needless start of a running
  // machine would be seen as well.
  bool StartMachine(BoundInterface& out, const char* name, const char*, const char*, const char*) override {
    gTold.started.push_back(name);
    running = true;
    out.implementation = this;
    out.key = 0;
    return true;
  }
  bool ConfigureMachine(const char*, const char*, const char*, const char*, const char*) override { return false; }
  bool BindVariable(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RunSequence(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RecordTexts(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  // Only records the request. The state does not move in answer to it; a test sets `state` by hand
  // when the component should see a new one.
  bool InvokeBound(int32_t, const char* text) override {
    gTold.invoked.push_back(text);
    return true;
  }
  // Points into the `state` string, so the text is good only until a test assigns a new state.
  const char* GetBoundName(int32_t) const override { return state.c_str(); }
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return running; }
  void SetSceneValue(uint32_t) override {}
  void SetItem(const oStringA& name) override { gTold.itemShown = name.Text(); }
  std::string state = "Starting";
  // Read once, at construction: gMachinesRunning must be set before the transition is made, and
  // later changes do not reach a host that exists.
  bool running = gMachinesRunning;
};

struct Cameras final : ICameraService {
  GameObjectHandle GetCamera() const override { return camera; }
  GameObjectHandle camera;
};

struct StateFlow final : IMainGameFlow {
  bool KeepsStartPosition() const override { return false; }
  const char* GetCurrentStateName() const override { return state.c_str(); }
  // Starts at a state other than "EnteringLocation", so the component has no cause to leave until
  // a test changes it.
  std::string state = "Jumping";
};

class HyperspaceComponentTest : public LocationWorld {
 protected:
  // Builds everything a transition looks up when it starts: the prototypes by name, the camera and
  // flow services, and a live player in a live ship with its modules. MakeTransition may be called
  // only after this.
  void SetUp() override {
    LocationWorld::SetUp();
    // The three globals outlive a test, so each is put back before an object that reads it is
    // made.
    gTold = Told();
    gCameraNode = 0;
    gMachinesRunning = true;
    Prototype("HyperspaceShip", {CopyShip::kClassName, CopyPanels::kClassName});
    for (const char* name : {"HyperspaceIntraEffect", "SupercruiseIntraEffect_Intro", "SupercruiseIntraEffect_Outro"}) {
      Prototype(name, {Effect::kClassName});
    }
    Prototype("RealShip", {RealShip::kClassName});
    Prototype("Cockpit", {Cockpit::kClassName});
    Prototype("LifeSupport", {LifeSupport::kClassName});
    Prototype("Character", {Character::kClassName});
    Prototype("Camera", {Camera::kClassName});
    Prototype("Container", {});
    global_.Register(InterfaceIdFor<ICameraService>(), static_cast<ICameraService*>(&cameras_));
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));

    real_ = Live("RealShip");
    auto* ship = ComponentOf<RealShip>(real_);
    // The slots follow GetModuleIndex: swapping the two lines would give the component life
    // support where it asks for the cockpit.
    ship->modules[0] = Live("Cockpit");
    ship->modules[1] = Live("LifeSupport");
    character_ = Live("Character");
    ComponentOf<Character>(character_)->ship = real_;
    players_.character = character_;
    cameras_.camera = Live("Camera");
  }
  GameObjectHandle Live(const char* name) {
    GameObjectHandle handle = Make(name, true);
    GameObject::FromHandle(handle)->GoLive();
    PassesUntil([&] { return handle.IsLive(); });
    return handle;
  }
  // A transition location under a container, started with both go-live
  // flags clear (as a prepared slot), so that it is not activated yet.
  HyperspaceComponent* MakeTransition(bool intro, bool outro) {
    // Component data as the component reads it: the item name, its terminating zero, then one byte
    // each for intro and outro. "TunnelItem" takes 10 + 1 + 2 = 13 bytes. The bytes are pushed
    // singly because a zero inside a literal would end the string.
    std::string data = "TunnelItem";
    data.push_back('\0');
    data.push_back(intro ? 1 : 0);
    data.push_back(outro ? 1 : 0);
    // A fresh name for each call ("Transition1", "Transition2"), as one test makes several
    // transitions with different data.
    const std::string name = "Transition" + std::to_string(++made_count_);
    auto& prototype = Prototype(name, {Machines::kClassName});
    EXPECT_TRUE(
        prototype.AddComponentByKey(HyperspaceComponent::kClassKey, data.data(), static_cast<uint32_t>(data.size())));
    // The container comes first since the transition is made as its child. Both flags are cleared
    // before GoLive is called, so the two begin to start but stop short of going live.
    container_ = Make("Container", true);
    container_.SetGoLiveFlag(false);
    transition_ = Make(name, true, container_);
    transition_.SetGoLiveFlag(false);
    GameObject::FromHandle(container_)->GoLive();
    GameObject::FromHandle(transition_)->GoLive();
    return ComponentOf<HyperspaceComponent>(transition_);
  }
  // Only lifts the hold that MakeTransition placed. Nothing is live on return; the caller must run
  // frames or passes afterwards.
  void Start() {
    container_.SetGoLiveFlag(true);
    transition_.SetGoLiveFlag(true);
  }
  // The object pass runs before the frame hub, with the same time step, so updates on the hub see
  // the states the pass has just reached.
  void Frame() {
    float dt = 0.016f;
    objects_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
  }
  // The copy ship and the effect are made by the component and not by the fixture's Make, so they
  // are handed to Keep here. Call it after the component is known not to be null.
  void Keeps(HyperspaceComponent* component) {
    Keep(component->GetHyperspaceShip());
    Keep(component->IntraEffect());
  }

  ComponentType<HyperspaceComponent> componentType_{HyperspaceComponent::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                                    HyperspaceComponent::kClassKey};
  ComponentType<CopyShip> copyType_{CopyShip::kClassName, 4};
  ComponentType<CopyPanels> panelsType_{CopyPanels::kClassName, 4};
  ComponentType<Effect> effectType_{Effect::kClassName, 4};
  ComponentType<RealShip> realType_{RealShip::kClassName, 2};
  ComponentType<Cockpit> cockpitType_{Cockpit::kClassName, 2};
  ComponentType<LifeSupport> lifeType_{LifeSupport::kClassName, 2};
  ComponentType<Character> characterType_{Character::kClassName, 2};
  ComponentType<Camera> cameraType_{Camera::kClassName, 2};
  ComponentType<Machines> machinesType_{Machines::kClassName, 4};
  Cameras cameras_;
  StateFlow flow_;
  GameObjectHandle real_, character_, container_, transition_;
  int made_count_ = 0;
};

TEST_F(HyperspaceComponentTest, StartBuildsTheCopyShipAndTheEffectOfTheKind) {
  // The last case sets both flags: intro wins, giving kind 1 and the intro effect, the same as
  // intro alone.
  const struct {
    bool intro, outro;
    uint32_t kind;
    const char* effect;
  } cases[] = {{false, false, 0, "HyperspaceIntraEffect"},
               {true, false, 1, "SupercruiseIntraEffect_Intro"},
               {false, true, 2, "SupercruiseIntraEffect_Outro"},
               {true, true, 1, "SupercruiseIntraEffect_Intro"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.effect);
    // Without this reset the transforms of the earlier cases would stay in the list, and the check
    // for exactly 5, -5 would fail from the second case on.
    gTold = Told();
    HyperspaceComponent* component = MakeTransition(c.intro, c.outro);
    ASSERT_NE(component, nullptr);
    Keeps(component);
    EXPECT_EQ(component->GetTransitionKind(), c.kind);
    EXPECT_EQ(component->ItemName(), oStringA("TunnelItem"));
    const GameObjectHandle copy = component->GetHyperspaceShip();
    ASSERT_TRUE(copy.IsSet());
    EXPECT_EQ(GameObject::FromHandle(copy)->Parent(), GameObject::FromHandle(transition_));
    // The copy ship is made early but held back; activating the transition is what lets it go
    // live.
    EXPECT_FALSE(copy.GetGoLiveFlag());
    EXPECT_EQ(GameObject::FromHandle(component->IntraEffect())->Name(), oStringA(c.effect));
    EXPECT_EQ(gTold.effectOwner, transition_);
    EXPECT_EQ(gTold.sensor, 0.75f);
    EXPECT_EQ(gTold.pilot, character_);
    // One call to each setter, SetTransform first, both with the real ship's x of 5.
    EXPECT_EQ(gTold.transforms, (std::vector<float>{5.0f, -5.0f}));
    EXPECT_EQ(gTold.source, real_);
    EXPECT_EQ(gTold.breach, 3u);
    EXPECT_EQ(gTold.breathing, 1) << "life support has not failed";
    EXPECT_EQ(gTold.value, 0.25f);
    EXPECT_EQ(gTold.cameraTarget, copy);
    EXPECT_EQ(component->PlayerShip(), real_);
    // The copy finds the location's hubs on the transition, not past it.
    GameObject* made = GameObject::FromHandle(copy);
    // The order matters: entry i is compared with LocationHub(i), so this list has to follow the
    // component's own numbering.
    const InterfaceId hubs[] = {InterfaceIdFor<ObjectViewAdvanceHub>(), InterfaceIdFor<ObjectFORShiftNotificationHub>(),
                                InterfaceIdFor<ObjectFORShiftHub>(), InterfaceIdFor<ObjectProcessFORShiftHub>()};
    for (uint32_t i = 0; i < HyperspaceComponent::kLocationHubCount; ++i) {
      // Asked on the copy ship, which is a child of the transition, and compared by address, so a
      // hub of the same type found further up would fail.
      EXPECT_EQ(made->ProvideInterface(hubs[i]), &component->LocationHub(i)) << i;
    }
    EXPECT_EQ(made->ProvideInterface(InterfaceIdFor<TransitionFrameHub>()), &component->FrameHub());
  }
}

// The location waits for the effects machine's state before it goes live:
// a machine the host has not started yet is started when it is bound.
TEST_F(HyperspaceComponentTest, TheEffectsMachineIsStartedWhenItIsBoundBeforeTheHostRunsIt) {
  const struct {
    bool running;
    std::vector<std::string> started;
  } cases[] = {{false, {"HyperspaceEffects"}}, {true, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.running);
    gTold = Told();
    // Must come before MakeTransition, since the host takes the value over when it is constructed.
    gMachinesRunning = c.running;
    HyperspaceComponent* component = MakeTransition(false, false);
    ASSERT_NE(component, nullptr);
    Keeps(component);
    // A machine that already runs must not be started again: the second case expects an empty
    // list, not one name.
    EXPECT_EQ(gTold.started, c.started);
    EXPECT_TRUE(ComponentOf<Machines>(transition_)->running);
  }
}

TEST_F(HyperspaceComponentTest, ReadyAtTheEntryStateWithOneAttachmentThenInAndOutOfHyperspaceOnce) {
  HyperspaceComponent* component = MakeTransition(false, false);
  ASSERT_NE(component, nullptr);
  Keeps(component);
  auto* machines = ComponentOf<Machines>(transition_);
  // The state is still "Starting" here. Ten frames give the component ample chance to report ready
  // too early.
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_FALSE(component->PhaseDone(2)) << "not ready before the machine is at the entry state";

  // Set before the entry state, so that the camera node has its binding when the component comes
  // to attach the effect's parts.
  gCameraNode = 7;
  machines->state = HyperspaceComponent::kReadyState;
  // Stops as soon as the phase is done; the limit of ten turns a component that never gets ready
  // into a failed assertion instead of an endless loop.
  for (int i = 0; i < 10 && !component->PhaseDone(2); ++i) Frame();
  ASSERT_TRUE(component->PhaseDone(2));
  EXPECT_TRUE(component->EntryDone());
  EXPECT_EQ(gTold.attached, (std::vector<uint32_t>{0, 1}));
  ReadinessReporter reporter;
  // Called by hand to pass through the entry state a second time. It must report done again
  // without adding to the two attachments.
  EXPECT_TRUE(component->ReadinessPhase2(reporter));
  EXPECT_EQ(gTold.attached, (std::vector<uint32_t>{0, 1})) << "the entry state reached again attaches nothing";

  // The flow enters the location before activation: one "LeaveHyperspace"
  // on the first update after it.
  flow_.state = "EnteringLocation";
  // The flow is already at "EnteringLocation", yet nothing may be sent to the machine while the
  // transition is held back.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_TRUE(gTold.invoked.empty());
  Start();
  const GameObjectHandle copy = component->GetHyperspaceShip();
  // The copy ship goes live only after the transition lets it, so this takes several frames; the
  // limit keeps a failure from hanging the test.
  for (int i = 0; i < 20 && !copy.IsLive(); ++i) Frame();
  EXPECT_TRUE(transition_.IsLive());
  EXPECT_TRUE(copy.IsLive()) << "activation lets the copy ship go live";
  // Extra frames with the flow still at "EnteringLocation": a request sent on every update would
  // appear more than once in the list below.
  for (int i = 0; i < 3; ++i) Frame();
  // The order counts as well: even though the flow was ready to leave beforehand, the machine must
  // hear "InHyperspace" first.
  EXPECT_EQ(gTold.invoked, (std::vector<std::string>{"InHyperspace", "LeaveHyperspace"}));
  EXPECT_EQ(gTold.itemShown, "TunnelItem");
  EXPECT_EQ(gTold.transforms, (std::vector<float>{5.0f, -5.0f})) << "a jump keeps the real ship's transform";

  // The argument is an unset handle, so the ship the panels receive is the one the component kept
  // from the start. It gives that ship up in the same call.
  component->ArrivedFrom(GameObjectHandle());
  EXPECT_EQ(gTold.panels, real_);
  EXPECT_FALSE(component->PlayerShip().IsSet());
}

TEST_F(HyperspaceComponentTest, SupercruiseActivationPlacesTheCopyShipAtTheShipRecord) {
  HyperspaceComponent* component = MakeTransition(true, false);
  ASSERT_NE(component, nullptr);
  Keeps(component);
  // Set before Start, since the location does not go live until the machine is at its entry state.
  ComponentOf<Machines>(transition_)->state = HyperspaceComponent::kReadyState;
  Start();
  ASSERT_TRUE(PassesUntil([&] { return transition_.IsLive(); }));
  // The scene transform of the record (the stand-in star-system manager
  // answers the zero transform): both entries set again.
  ASSERT_EQ(gTold.transforms.size(), 4u);
  // Entries 0 and 1 are the 5, -5 from building the copy; activation adds entries 2 and 3. A jump
  // would have stopped at two.
  EXPECT_EQ(gTold.transforms[2], 0.0f);
  // As -0.0 equals 0.0, this checks the value but cannot tell which setter made the entry.
  EXPECT_EQ(gTold.transforms[3], -0.0f);
}

// Heat for a real ship whose feedback is to be copied: 45 of 90, which agrees with the level of
// 0.5. None of these equals the unbound 0 and 1, so a binding that did not happen is noticed.
class TransitionTestHeat final : public ComponentBase, public ShipHeatState {
 public:
  static constexpr const char* kClassName = "TransitionTestHeat";
  TransitionTestHeat(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ShipHeatState>(registry, this, clearing);
  }
  float GetHeat() const override { return 45.0f; }
  float GetHeatLevel() const override { return 0.5f; }
  float GetHeatCapacity() const override { return 90.0f; }
};

// The copy ship's cockpit feedback is bound to the player's ship as the
// copy is made.
TEST_F(HyperspaceComponentTest, TheCopyShipsCockpitFeedbackIsBoundToThePlayersShip) {
  // Registered here, with its key, because this fixture does not register the transition module
  // and the prototype below names the component by that key.
  ComponentType<CockpitFeedbackComponent> feedbackType{
      CockpitFeedbackComponent::kClassName, 2, FixedPool::kUnlimitedBlocks, CockpitFeedbackComponent::kClassKey};
  ComponentType<TransitionTestHeat> heatType{TransitionTestHeat::kClassName, 2};
  ComponentType<GenericParamsComponent> paramsType{GenericParamsComponent::kClassName, 4};
  uint8_t params[4] = {0, 0, 0, 0};
  auto& ship = Prototype("HeatedRealShip", {RealShip::kClassName, TransitionTestHeat::kClassName});
  ASSERT_TRUE(ship.AddComponent(oStringA(GenericParamsComponent::kClassName), params, sizeof params));
  auto& copy = Prototype("HyperspaceShip", {CopyShip::kClassName, CopyPanels::kClassName, "#296F4367"});
  ASSERT_TRUE(copy.AddComponent(oStringA(GenericParamsComponent::kClassName), params, sizeof params));
  const GameObjectHandle heated = Live("HeatedRealShip");
  *ComponentOf<GenericParamsComponent>(heated)->Table().GetOrInsertFloat("Damage") = 0.3f;
  // The player changes ships before the transition is made, since the component looks up the ship
  // and binds the feedback while it starts.
  ComponentOf<Character>(character_)->ship = heated;

  HyperspaceComponent* component = MakeTransition(false, false);
  ASSERT_NE(component, nullptr);
  Keeps(component);
  const GameObjectHandle made = component->GetHyperspaceShip();
  const auto* feedback = ComponentOf<CockpitFeedbackComponent>(made);
  ASSERT_NE(feedback, nullptr);
  // Read before any activation: the values are there as soon as the copy ship has been made.
  EXPECT_EQ(feedback->GetHeat(), 45.0f);
  EXPECT_EQ(feedback->GetHeatCapacity(), 90.0f);
  GenericParamTable& own = ComponentOf<GenericParamsComponent>(made)->Table();
  EXPECT_EQ(*own.GetOrInsertFloat("Damage"), 0.3f);
  // The ship never had this name; its presence shows that the binding itself ran and not merely a
  // copy of the ship's set.
  EXPECT_EQ(*own.GetOrInsertFloat("JumpChargeProp"), 1.0f);
  // The objects go before this test's component types do.
  for (const GameObjectHandle& handle : made_) {
    // Handles whose object has already gone are passed over; the rest are told to go, which takes
    // further passes to complete.
    if (GameObject::FromHandle(handle) != nullptr) handle.KillObject(0);
  }
  // The three component types are locals and end with this function, before TearDown runs. Waiting
  // until nothing is alive keeps their components from outlasting them.
  EXPECT_TRUE(PassesUntil([&] { return !AnyAlive(); }));
}

}  // namespace
