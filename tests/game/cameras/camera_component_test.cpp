// The camera component, the camera target ship and the camera event
// trigger among recording neighbours: a hangar ship (rig, ship item, module
// provider with key texts, frame shift drive), the camera target object
// (parameters, event trigger or state machine host, target state) and the
// camera object's own rig, attachment and item binding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/state_machine_host.h"
#include "engine/objects/generic_params_component.h"
#include "galaxy/systems/game_services.h"
#include "game/cameras/camera_component.h"
#include "game/cameras/camera_event_trigger.h"
#include "game/cameras/camera_set_activities.h"
#include "game/cameras/camera_target_ship.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/space_ship.h"
#include "tests/game/cameras/camera_fixture.h"

namespace {

// A rig that answers the nodes it is given, by index.
class NodeRig : public IKinematicRig {
 public:
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  // Gives the first match only, so the count is 0 or 1 even when a name is listed twice. With
  // nodes {"Body", "CameraMount"}, asking for "CameraMount" writes 1 and returns 1. A capacity of
  // 0 still reports the match but leaves out unwritten, and a miss leaves it unwritten too.
  uint32_t FindNodesByName(const char* name, uint32_t* out, uint32_t capacity) const override {
    for (uint32_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i] == name) {
        if (capacity > 0) *out = i;
        return 1;
      }
    }
    return 0;
  }
  const char* CameraNodeName() const override { return cameraNode; }
  bool ready = true;
  std::vector<std::string> nodes;
  // Null until a test names a node. The readiness test sets it to an entry of nodes, so that the
  // lookup by name can turn it into an index.
  const char* cameraNode = nullptr;

 protected:
  // Protected, so a rig can't be destroyed from outside through a NodeRig pointer; the component
  // that derives from it owns the lifetime.
  ~NodeRig() = default;
};

// Plays the hangar side of the camera component: one object answers as rig, ship, module list and
// drive. Tests steer it through its public fields and read moduleFlags to see what the component
// told the drive.
class HangarShip final : public ComponentBase,
                         public NodeRig,
                         public ISpaceShip,
                         public IModuleProvider,
                         public IFrameShiftDrive {
 public:
  static constexpr const char* kClassName = "CameraTestHangar";
  HangarShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Each interface the tests expect to find on the object has to be listed here; deriving from it
  // alone doesn't register it. The clearing flag goes through unchanged, so the one list serves
  // both values.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<IFrameShiftDrive>(registry, this, clearing);
  }
  ItemHandle GetShipItem() const override { return item; }
  // Only the cockpit module exists, at index 0, which is also the last index. The name becomes a
  // std::string, so it must not be null.
  int32_t GetModuleIndex(const char* name) const override { return std::string(name) == "ShipCockpit" ? 0 : -1; }
  int32_t GetLastModuleIndex() const override { return 0; }
  // Index 0 hands out whatever cockpit holds, which is an unset handle until a test fills it. A
  // listed module may therefore still have no object behind it.
  GameObjectHandle GetModuleHandle(int32_t index) const override { return index == 0 ? cockpit : GameObjectHandle(); }
  // Key 7 is the only one with text. Its "Prefix" is the middle part of the set names the tests
  // expect, as in "CameraPrefixCrane".
  oStringA GetKeyText(int32_t key) const override { return key == 7 ? oStringA("Prefix") : oStringA(); }
  // For key 7 the answer is true even when keyItem is unset, so a caller has to check the handle
  // as well as the result. For other keys out is left as it was.
  bool GetKeyItem(int32_t key, ItemHandle* out) const override {
    if (key != 7) return false;
    *out = keyItem;
    return true;
  }
  void SetSetupFlag(uint32_t) override {}
  void SetModuleCameraFlag(bool module) override { moduleFlags.push_back(module); }

  ItemHandle item;
  ItemHandle keyItem;
  GameObjectHandle cockpit;
  std::vector<bool> moduleFlags;
};

// Logs each aim as text in aims and keeps only the latest object in aimed. Tests can thus check
// both how often the target was aimed and where it ended up.
class TargetState final : public ITargetState {
 public:
  void SetTargetObject(const GameObjectHandle& object) override {
    aims.push_back("object");
    aimed = object;
  }
  void SetTargetPoint(const GameObjectHandle& object, const char* point) override {
    // The "point " prefix keeps a point aim distinct from a plain "object" entry. A null point is
    // logged as "point " with nothing after it.
    aims.push_back(std::string("point ") + (point != nullptr ? point : ""));
    aimed = object;
  }
  GameObjectHandle GetTargetObject() const override { return aimed; }
  std::vector<std::string> aims;
  GameObjectHandle aimed;
};

// The camera target object: its target state and, unless told otherwise,
// a recording event trigger.
class CameraTarget final : public ComponentBase, public ITargetCalculation, public ICameraEventTrigger {
 public:
  static constexpr const char* kClassName = "CameraTestTarget";
  CameraTarget(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ITargetCalculation>(registry, this, clearing);
    RegisterInterface<ICameraEventTrigger>(registry, this, clearing);
  }
  // Points at a member, so the result is valid only as long as this component lives. Indexes other
  // than 0 have no state and give null.
  ITargetState* GetTargetState(uint32_t index) override { return index == 0 ? &state : nullptr; }
  bool SendEvent(const oStringA& event) override {
    events.push_back(event.Text());
    return true;
  }
  bool IsInState(const char*) const override { return false; }
  TargetState state;
  std::vector<std::string> events;
};

// The camera object's own neighbours: the camera target source, its rig,
// its attachment and its item binding.
class CameraObject final : public ComponentBase,
                           public NodeRig,
                           public ICameraTargetSource,
                           public IKinematicRigOverrides,
                           public IRigItemBinding {
 public:
  static constexpr const char* kClassName = "CameraTestObject";
  CameraObject(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // The creation data is read as a GameObjectHandle without a check, so the prototype must be
    // given exactly that type. Without data the target stays unset.
    if (data != nullptr) target = *static_cast<const GameObjectHandle*>(data);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<ICameraTargetSource>(registry, this, clearing);
    RegisterInterface<IKinematicRigOverrides>(registry, this, clearing);
    RegisterInterface<IRigItemBinding>(registry, this, clearing);
  }
  GameObjectHandle GetCameraTarget() const override { return target; }
  bool IsReady() const override { return sourceReady; }
  void SetTargetSlot(uint32_t slot, uint32_t value) override { slots.push_back({slot, value}); }
  void AttachTo(const GameObjectHandle& to, int32_t node, uint32_t, uint32_t) override {
    attachedTo = to;
    attachedNode = node;
  }
  void SetItem(const ItemHandle& item, const oStringA& name) override {
    boundItem = item;
    boundName = name.Text();
  }
  GameObjectHandle target;
  GameObjectHandle attachedTo;
  // No node index found by NodeRig can be -2, so a later match with a real index proves that
  // AttachTo was called.
  int32_t attachedNode = -2;
  ItemHandle boundItem;
  std::string boundName;
  bool sourceReady = true;
  std::vector<std::pair<uint32_t, uint32_t>> slots;
};

class CockpitView final : public ComponentBase, public ICockpitViewObjects {
 public:
  static constexpr const char* kClassName = "CameraTestCockpit";
  CockpitView(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICockpitViewObjects>(registry, this, clearing);
  }
  // Appends to the caller's array without clearing it, so entries already there are kept.
  void ListViewObjects(oArray<GameObjectHandle>* out) const override {
    for (const GameObjectHandle& h : shown) out->Append(h);
  }
  std::vector<GameObjectHandle> shown;
};

// A host with one machine, "GameCamera", whose state is set by the test.
class OneMachineHost final : public ComponentBase, public IStateMachineHost, public IBoundImplementation {
 public:
  static constexpr const char* kClassName = "CameraTestHost";
  OneMachineHost(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStateMachineHost>(registry, this, clearing);
  }
  bool HasEntry(const char* name) const override { return std::string(name) == "GameCamera"; }
  // Other names return false and leave out untouched. The bound index is 0, and the bound calls
  // below ignore their index because there is just one machine.
  bool GetMachine(BoundInterface& out, const char* name) override {
    if (!HasEntry(name)) return false;
    out = BoundInterface{this, 0};
    return true;
  }
  // This call and the other defining, starting, binding and sequence calls are refused. The
  // trigger test relies only on the machine lookup, the invoked texts and the bound state name.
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
  bool InvokeBound(int32_t, const char* text) override {
    invoked.push_back(text);
    return true;
  }
  // The pointer belongs to state and stops being valid when a test assigns a new text to it.
  const char* GetBoundName(int32_t) const override { return state.c_str(); }
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return true; }
  std::string state = "CockpitCam";
  std::vector<std::string> invoked;
};

// Builds three live objects that the tests wire together: a target with a parameter table and
// event log, a hangar, and the camera object holding the real CameraComponent. The camera object
// knows its target from the start, but the hangar is joined only when a test calls AttachHangar,
// so the state without a hangar can be tested too.
class CameraComponents : public camera_test::CameraWorld {
 protected:
  void SetUp() override {
    CameraWorld::SetUp();
    crane_.name = "Crane";
    ObjectPrototype& t = NewPrototype("CameraTarget");
    ASSERT_TRUE(t.AddComponent(oStringA(GenericParamsComponent::kClassName), &params_, sizeof params_));
    ASSERT_TRUE(t.AddComponent(oStringA(CameraTarget::kClassName)));
    // The target must be live before the camera object is described, because its handle is the
    // creation data of CameraObject below.
    target_ = MakeLive(t);
    ObjectPrototype& h = NewPrototype("Hangar");
    ASSERT_TRUE(h.AddComponent(oStringA(HangarShip::kClassName)));
    hangar_ = MakeLive(h);
    ObjectPrototype& c = NewPrototype("CockpitCameras");
    ASSERT_TRUE(c.AddComponent(oStringA(CameraObject::kClassName), &target_, sizeof target_));
    ASSERT_TRUE(c.AddComponentByKey(CameraComponent::kClassKey));
    cameras_ = MakeLive(c);
    component_ = ComponentOf<CameraComponent>(cameras_);
    ASSERT_NE(component_, nullptr);
    ship_ = ComponentOf<HangarShip>(hangar_);
    own_ = ComponentOf<CameraObject>(cameras_);
    aim_ = ComponentOf<CameraTarget>(target_);
    // The same table the camera component reads its settings from. Tests write entries such as
    // "Oculus" here to change its behaviour without calling it.
    table_ = &ComponentOf<GenericParamsComponent>(target_)->Table();
  }
  void TearDown() override {
    // The item handles are released while the components holding them still exist; after the base
    // TearDown these raw pointers must not be followed.
    ship_->item.Reset();
    ship_->keyItem.Reset();
    own_->boundItem.Reset();
    CameraWorld::TearDown();
  }

  // These members are constructed before SetUp runs, and the prototypes built there refer to the
  // same class names.
  ComponentType<GenericParamsComponent> paramsType_{GenericParamsComponent::kClassName, 4};
  ComponentType<HangarShip> hangarType_{HangarShip::kClassName, 4};
  ComponentType<CameraTarget> targetType_{CameraTarget::kClassName, 4};
  ComponentType<CameraObject> objectType_{CameraObject::kClassName, 4};
  ComponentType<CockpitView> cockpitType_{CockpitView::kClassName, 4};
  ComponentType<OneMachineHost> hostType_{OneMachineHost::kClassName, 2};
  GenericParamsComponentData params_{};
  // Item handles are made from the address of this entry, so it has to stay in place while any of
  // them is held.
  ItemEntry crane_;
  GameObjectHandle target_, hangar_, cameras_;
  CameraComponent* component_ = nullptr;
  HangarShip* ship_ = nullptr;
  CameraObject* own_ = nullptr;
  CameraTarget* aim_ = nullptr;
  GenericParamTable* table_ = nullptr;
};

// The names are tried in the order key text plus item name, key text alone, then the default. The
// third case lists "CameraPrefixCrane" first among the nodes, yet "CameraPrefix" wins, because
// without an item the longer name is not tried.
TEST_F(CameraComponents, ACameraSetIsTheFirstRigNodeOfTheShipTheKeyAndTheDefault) {
  struct SetCase {
    const char* name;
    std::vector<std::string> nodes;
    bool item;
    const char* set;
    bool found;
  } cases[] = {
      {"a set for the ship", {"CameraPrefix", "CameraPrefixCrane"}, true, "CameraPrefixCrane", true},
      {"a set for the key", {"CameraPrefix"}, true, "CameraPrefix", true},
      {"a set for the key, no item", {"CameraPrefixCrane", "CameraPrefix"}, false, "CameraPrefix", true},
      {"neither", {"CameraOther"}, true, "CameraDefault", false},
  };
  component_->AttachHangar(hangar_);
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    own_->nodes = c.nodes;
    // In the case without an item, GetKeyItem still returns true for key 7 but yields an unset
    // handle.
    ship_->keyItem = c.item ? ItemHandle::FromEntry(&crane_) : ItemHandle();
    const int32_t key = 7;
    // False means that no node matched and the default was taken. A set still counts as chosen
    // then, as the check on SetChosen shows.
    EXPECT_EQ(component_->SelectCameraSet(&key), c.found);
    EXPECT_STREQ(component_->CameraSetName().Text(), c.set);
    EXPECT_TRUE(component_->SetChosen());
  }
}

TEST_F(CameraComponents, ANewSetAsksForASwapOrCyclesTheHeadMountedCameraOnlyWhenItChanged) {
  component_->AttachHangar(hangar_);
  own_->nodes = {"CameraPrefix"};
  const int32_t key = 7;
  // Through the first frame's swap the flags clear.
  component_->SwapPositioner(true, GameObjectHandle());
  Frame();
  ASSERT_FALSE(component_->SwapRequested());
  // Attaching the hangar chose "CameraDefault", so "CameraPrefix" is a real change and asks for a
  // swap.
  component_->SelectCameraSet(&key);
  EXPECT_TRUE(component_->SwapRequested());
  // The same set again: nothing more.
  Frame();
  EXPECT_FALSE(component_->SwapRequested());
  component_->SelectCameraSet(&key);
  EXPECT_FALSE(component_->SwapRequested());

  // With a head-mounted display the change cycles its camera, unless a fade
  // runs.
  *table_->GetOrInsertText("Oculus") = oStringA("Oculus");
  // The swap above already sent an event, so the log is emptied to let the count below cover only
  // the selection.
  aim_->events.clear();
  // With no nodes the choice falls back to "CameraDefault", which differs from the current
  // "CameraPrefix" and so counts as a change.
  own_->nodes = {};
  component_->SelectCameraSet(&key);
  ASSERT_EQ(aim_->events.size(), 1u);
  EXPECT_EQ(aim_->events[0], "Cycle Oculus Module Cam");
  // The cycle event takes the place of the swap request; a change leads to one or the other.
  EXPECT_FALSE(component_->SwapRequested());
  *table_->GetOrInsertText("Oculus Fade") = oStringA("Fading");
  own_->nodes = {"CameraPrefix"};
  component_->SelectCameraSet(&key);
  // The set did change back to "CameraPrefix", but while the fade text is set no second event is
  // sent, so the count stays at 1.
  EXPECT_EQ(aim_->events.size(), 1u);
}

TEST_F(CameraComponents, APositionerSwapTellsTheDriveTheTargetAndTheCameraMachine) {
  // The hangar's handle merely serves as a recognisable value to find again in the table; it isn't
  // used as a positioner.
  GameObjectHandle positioner = hangar_;
  struct SwapCase {
    const char* oculus;
    bool module;
    const char* event;
  } cases[] = {{"", true, "Module Cam"},
               {"", false, "Cockpit Cam"},
               {"Oculus", true, "Oculus Module Cam"},
               {"Oculus", false, "Oculus Cockpit Cam"}};
  component_->AttachHangar(hangar_);
  for (const SwapCase& c : cases) {
    SCOPED_TRACE(c.event);
    *table_->GetOrInsertText("Oculus") = oStringA(c.oculus);
    aim_->events.clear();
    component_->SwapPositioner(c.module, positioner);
    ASSERT_EQ(aim_->events.size(), 1u);
    EXPECT_EQ(aim_->events[0], c.event);
    // The flags are not cleared between cases, so only the last entry belongs to this one.
    EXPECT_EQ(ship_->moduleFlags.back(), c.module);
    EXPECT_EQ(component_->ModulePositionerActive(), c.module);
    EXPECT_EQ(*table_->GetOrInsertHandle("CameraPositionerObject"), positioner);
  }
}

TEST_F(CameraComponents, TheFirstFrameOnAModulePositionerAimsAtTheDefaultSetAndAnItemChangeReselects) {
  component_->AttachHangar(hangar_);
  // The binding name is compared exactly, including the spelling "Hanger".
  EXPECT_EQ(own_->boundName, "HangerCameras");
  // Attaching is enough to choose a set and ask for a swap, with no call to SelectCameraSet.
  ASSERT_TRUE(component_->SetChosen());
  ASSERT_TRUE(component_->SwapRequested());
  Frame();  // no module positioner yet: nothing
  EXPECT_TRUE(aim_->state.aims.empty());
  // The module flag alone lets the next frame aim; the positioner handle may be unset.
  component_->SwapPositioner(true, GameObjectHandle());
  Frame();
  ASSERT_EQ(aim_->state.aims.size(), 1u);
  EXPECT_EQ(aim_->state.aims[0], "point CameraDefault");
  // The aim goes to the camera object itself, since the set name is a node of its own rig and not
  // of the ship's.
  EXPECT_EQ(aim_->state.aimed, cameras_);
  EXPECT_FALSE(component_->SetChosen());
  EXPECT_FALSE(component_->SwapRequested());

  // The key's item changes under the component: the set is chosen again.
  own_->nodes = {"CameraPrefixCrane"};
  const int32_t key = 7;
  component_->SelectCameraSet(&key);  // no item yet: the default
  EXPECT_STREQ(component_->CameraSetName().Text(), "CameraDefault");
  ship_->keyItem = ItemHandle::FromEntry(&crane_);
  // Nothing calls SelectCameraSet here: the frame has to notice the new item for the remembered
  // key, choose the set again and aim at it, all in one pass.
  Frame();
  EXPECT_STREQ(component_->CameraSetName().Text(), "CameraPrefixCrane");
  ASSERT_EQ(aim_->state.aims.size(), 2u);
  EXPECT_EQ(aim_->state.aims[1], "point CameraPrefixCrane");
}

TEST_F(CameraComponents, WithAHangarTheComponentWaitsForBothRigsAndHangsOnTheCameraNode) {
  ReadinessReporter reporter(true);
  // Without a hangar there is no rig to wait for, so the phase passes at once.
  EXPECT_TRUE(component_->ReadinessPhase3(reporter));  // no hangar
  component_->AttachHangar(hangar_);
  ship_->ready = false;
  EXPECT_FALSE(component_->ReadinessPhase3(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("IKinematicRig"), std::string::npos) << reporter.Text().Text();
  ship_->ready = true;
  own_->ready = false;
  EXPECT_FALSE(component_->ReadinessPhase3(reporter));
  own_->ready = true;
  ship_->nodes = {"Body", "CameraMount"};
  ship_->cameraNode = "CameraMount";
  EXPECT_TRUE(component_->ReadinessPhase3(reporter));
  EXPECT_EQ(own_->attachedTo, hangar_);
  // "CameraMount" is the second entry of the hangar's nodes, hence index 1. The attachment is made
  // by the readiness call that passes.
  EXPECT_EQ(own_->attachedNode, 1);
}

TEST_F(CameraComponents, ATriggerActivityAsksTheNamedCameraObjectForASwap) {
  component_->AttachHangar(hangar_);
  component_->SwapPositioner(true, GameObjectHandle());
  Frame();  // the first swap clears both flags
  const int32_t key = 7;
  // The camera object has no nodes, so the default is chosen once more. This leaves a chosen set
  // without a swap request, and any request seen later must come from the trigger.
  component_->SelectCameraSet(&key);  // the same default set: chosen, no swap asked
  ASSERT_TRUE(component_->SetChosen());
  ASSERT_FALSE(component_->SwapRequested());
  *table_->GetOrInsertHandle("CockpitCameraObject") = cameras_;
  // Two words: the class key, then the offset of the text naming the table entry that holds the
  // camera object.
  const uint32_t* block = InData({TriggerModuleCameraPositionerSwap::kClassKey, Text("CockpitCameraObject").Offset()});
  // The object's name is read only inside the data the trigger was loaded
  // in: an owner that names none leaves it unread, and nothing is asked.
  for (const bool named : {false, true}) {
    // The unnamed owner has to come first: once the named one has asked for the swap, the request
    // stays set and would hide a wrong result.
    SCOPED_TRACE(named);
    ComponentActivityOwner plain(aim_);
    camera_test::DataOwner owner(aim_, Data());
    Activity* trigger = FindActivityFactory(TriggerModuleCameraPositionerSwap::kClassKey)
                            ->Create(named ? static_cast<IActivityOwner*>(&owner) : &plain, block, 2);
    ASSERT_NE(trigger, nullptr);
    trigger->StartAll();
    EXPECT_EQ(component_->SwapRequested(), named);
    trigger->Destroy();
  }
  // Drops the table's handle to the camera object before the world is taken down.
  table_->GetOrInsertHandle("CockpitCameraObject")->Reset();
}

TEST_F(CameraComponents, SetCameraTargetObjectWaitsForItsSourceAndSetsTheSlotOfItsMode) {
  ComponentActivityOwner owner(own_);
  struct Case {
    uint32_t mode, value;
    // Modes 0 and 1 write the value to the slot of the same number, and a value of 0 is written
    // like any other. Mode 2 becomes ready and starts but writes nothing.
    bool sets;
  } cases[] = {{0, 5, true}, {1, 0, true}, {2, 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const uint32_t block[] = {SetCameraTargetObject::kClassKey, c.mode, c.value};
    Activity* set = FindActivityFactory(SetCameraTargetObject::kClassKey)->Create(&owner, block, 3);
    own_->sourceReady = false;
    ReadinessReporter reporter(true);
    EXPECT_FALSE(set->IsReadyToStart(reporter));
    EXPECT_NE(std::string(reporter.Text().Text()).find("ICameraTargetSource"), std::string::npos);
    own_->sourceReady = true;
    EXPECT_TRUE(set->IsReadyToStart(reporter));
    own_->slots.clear();
    set->StartAll();
    if (c.sets) {
      ASSERT_EQ(own_->slots.size(), 1u);
      EXPECT_EQ(own_->slots[0].first, c.mode);
      EXPECT_EQ(own_->slots[0].second, c.value);
    } else {
      EXPECT_TRUE(own_->slots.empty());
    }
    // The activity is destroyed within the pass that made it, while the local block it was created
    // from still exists.
    set->Destroy();
  }
}

// --- ICameraTargetShip ----------------------------------------------------------------

TEST_F(CameraComponents, TheTargetShipAimsAtTheShipOrItsCockpitAndWeighsTheirObjects) {
  ObjectPrototype& k = NewPrototype("ShipCockpit");
  ASSERT_TRUE(k.AddComponent(oStringA(CockpitView::kClassName)));
  GameObjectHandle cockpit = MakeLive(k);
  // The camera target object stands in for something shown inside the cockpit, so that its weight
  // can be told apart from those of the ship and the cockpit.
  ComponentOf<CockpitView>(cockpit)->shown = {target_};
  ObjectPrototype& s = NewPrototype("TargetShip");
  ASSERT_TRUE(s.AddComponent(oStringA(CameraTarget::kClassName)));
  ASSERT_TRUE(s.AddComponentByKey(CameraTargetShip::kClassKey));
  GameObjectHandle holder = MakeLive(s);
  auto* aims = ComponentOf<CameraTargetShip>(holder);
  TargetState& state = ComponentOf<CameraTarget>(holder)->state;

  // Before both handles are ready the record is left alone.
  CameraSettings camera;
  aims->FillObjectWeights(&camera);
  EXPECT_EQ(camera.objectWeights.Count(), 0u);

  aims->SetTargetShip(hangar_);
  // The ship reports module index 0 but its handle is still unset, so the cockpit has to be looked
  // for again on a later frame.
  EXPECT_FALSE(aims->Cockpit().IsSet());  // the ship lists no cockpit yet
  ship_->cockpit = cockpit;
  Frame();  // looked for again
  EXPECT_EQ(aims->Cockpit(), cockpit);
  // Finding the cockpit late does not aim again; the single entry comes from setting the ship.
  ASSERT_EQ(state.aims.size(), 1u);
  EXPECT_EQ(state.aimed, hangar_);

  struct WeightCase {
    bool cockpitMode;
    // The ship weighs 1 in both modes, while the cockpit and the objects it shows rise from 0 to 1
    // in cockpit mode. The zero weights are real entries: the lookups below follow the result of
    // Find without a null check.
    float ship, cockpitWeight, shown;
  } cases[] = {{false, 1.0f, 0.0f, 0.0f}, {true, 1.0f, 1.0f, 1.0f}};
  for (const WeightCase& c : cases) {
    SCOPED_TRACE(c.cockpitMode);
    if (c.cockpitMode) {
      aims->AimAtCockpitPoint("Seat");
      EXPECT_EQ(state.aims.back(), "point Seat");
      EXPECT_EQ(state.aimed, cockpit);
    } else {
      aims->AimAtShip();
    }
    // A new record for each case, so no weight from the previous mode can carry over.
    CameraSettings weights;
    aims->FillObjectWeights(&weights);
    EXPECT_FLOAT_EQ(weights.objectWeights.Find(hangar_)->value, c.ship);
    EXPECT_FLOAT_EQ(weights.objectWeights.Find(cockpit)->value, c.cockpitWeight);
    EXPECT_FLOAT_EQ(weights.objectWeights.Find(target_)->value, c.shown);
  }
  ComponentOf<CockpitView>(cockpit)->shown.clear();
  state.aimed.Reset();
}

// --- CameraEventTrigger ------------------------------------------------------------------

TEST_F(CameraComponents, TheEventTriggerSendsToTheGameCameraMachineAndMatchesItsState) {
  ObjectPrototype& p = NewPrototype("CameraStates");
  ASSERT_TRUE(p.AddComponent(oStringA(OneMachineHost::kClassName)));
  ASSERT_TRUE(p.AddComponentByKey(CameraEventTrigger::kClassKey));
  GameObjectHandle states = MakeLive(p);
  // The host does not register this interface, so the lookup can only reach the CameraEventTrigger
  // on the object.
  auto* trigger = states.GetInterface<ICameraEventTrigger>();
  ASSERT_NE(trigger, nullptr);
  EXPECT_TRUE(trigger->SendEvent(oStringA("Module Cam")));
  EXPECT_EQ(ComponentOf<OneMachineHost>(states)->invoked, std::vector<std::string>{"Module Cam"});
  struct PatternCase {
    const char* pattern;
    bool matches;
  } cases[] = {{"Cockpit*", true}, {"Cockpit?am", true}, {"Cockpit?", false}, {"CockpitCam", true}, {"Module*", false}};
  // A star matches any run of characters and a question mark exactly one. Against "CockpitCam",
  // "Cockpit?am" fits with C in the gap, while "Cockpit?" fails because three letters remain after
  // "Cockpit".
  for (const PatternCase& c : cases) EXPECT_EQ(trigger->IsInState(c.pattern), c.matches) << c.pattern;

  // An object without the machine: nothing is sent, no state matches.
  ObjectPrototype& lone = NewPrototype("NoStates");
  ASSERT_TRUE(lone.AddComponentByKey(CameraEventTrigger::kClassKey));
  GameObjectHandle none = MakeLive(lone);
  EXPECT_FALSE(none.GetInterface<ICameraEventTrigger>()->SendEvent(oStringA("Module Cam")));
  // A lone star would fit any state name, so false here shows that the missing machine decides,
  // not the pattern.
  EXPECT_FALSE(none.GetInterface<ICameraEventTrigger>()->IsInState("*"));
}

}  // namespace
