// The cargo hatch: its states and the machine "CargoHatch", the door
// queries, the hold of a requested state, the eject bones, the maw test,
// the ejection queue, random ejection and the target event.
#include "game/ship_modules/cargo_hatch_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "galaxy/systems/game_services.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/weapon_objects.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/hull_module_fakes.h"
#include "tests/game/ship_modules/live_objects.h"
#include "tests/game/ship_modules/module_items.h"

namespace {

// The defaults describe the "Hatch" item, and the tests rely on them: the 100 range and the 2
// offset in the maw test, the angle of 30 degrees and the speed of 4 in the ejection test.
struct HatchBlockValues {
  uint32_t bones = 2;
  float speedA = 4.0f, speedB = 6.0f, angle = 30.0f, parameterD = 0.5f, interval = 2.0f;
  float range = 100.0f, maxRelativeSpeed = 10.0f, offset = 2.0f, halfH = 20.0f, halfV = 15.0f;
};

oMatrix44 HatchAt(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

std::string F32(float f) { return "<F32>" + std::to_string(f) + "</F32>"; }

// The block is read by position, so the order of the values is what gives them their meaning. The
// two zero words between the relative speed and the offset must stay, or the three values after
// them would move up.
std::string HatchBlock(const HatchBlockValues& v) {
  return "<Block><U32>" + std::to_string(v.bones) + "</U32>" + F32(v.speedA) + F32(v.speedB) + F32(v.angle) +
         F32(v.parameterD) + F32(v.interval) + F32(v.range) + F32(v.maxRelativeSpeed) + "<U32>0</U32><U32>0</U32>" +
         F32(v.offset) + F32(v.halfH) + F32(v.halfV) + "</Block>";
}

// A rig that records the names it was asked for.
class HatchRig : public hull_test::RigRecord {
 public:
  // The name is noted before the base answers, so lookups that find nothing are recorded too. A
  // null name is noted as an empty string, since a std::string cannot be built from null.
  const KinematicOutput* FindOutput(const char* name) const override {
    asked.push_back(name != nullptr ? name : "");
    return RigRecord::FindOutput(name);
  }
  // Mutable because FindOutput is const and still has to add to it.
  mutable std::vector<std::string> asked;
};

// The ship: its rig, its selected target and its hold's listeners.
class HatchShip final : public ComponentBase, public HatchRig, public IShipTargeting, public ICargoHoldEvents {
 public:
  HatchShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IShipTargeting>(registry, this, clearing);
    RegisterInterface<ICargoHoldEvents>(registry, this, clearing);
  }
  // The handle is written even when the answer is false, in which case the caller is left with an
  // empty one.
  bool GetTarget(GameObjectHandle* out) const override {
    *out = target;
    return target.IsSet();
  }
  void NotifyListeners() override { ++notified; }
  void AddListener(ICargoEventListener*) override {}
  void RemoveListener(ICargoEventListener*) override {}

  GameObjectHandle target;
  int notified = 0;
};

// The hatch module's record (the item named in its data), its own rig,
// power state, malfunctions and place.
class HatchPart final : public ComponentBase,
                        public IModule,
                        public HatchRig,
                        public IModulePowerState,
                        public IMalfunctions,
                        public ILocation {
 public:
  // Forty bones are made, more than the 32 the hatch will take, so that its limit and not the rig
  // ends the lookup. Bone i lies at z = -i, so a transform tells which bone it came from: bone 2
  // gives -2.
  HatchPart(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // The component's data is the item's name. The static database must be set before a part is
    // made, as it is used right here.
    item_ = database->FindItem(static_cast<const char*>(data));
    for (uint32_t i = 0; i < 40; ++i) AddNode("EjectBone" + std::to_string(i), HatchAt(0, 0, -1.0f * i));
    // The maw's node sits at the origin facing along z, so the positions in the maw test can be
    // read as distances from it.
    AddNode("MawFront", oMatrix44::Identity());
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IModulePowerState>(registry, this, clearing);
    RegisterInterface<IMalfunctions>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item_; }
  // The ship is simply the parent object, so the module must be made under it, as Make does.
  GameObjectHandle GetShip() const override { return GameObject::ParentHandleOf(GetOwnerHandle()); }
  int32_t State() const override { return power; }
  void SetSwitch(bool) override {}
  void Hold() override {}
  bool RollMalfunctions(uint32_t, float, bool) override { return false; }
  void Force(const char* name) override { forced.push_back(name); }
  bool IsValid() const override { return true; }
  // The matrix is inherited and is not a copy of the part's own, so a test that moves world moves
  // the module's place and its rig's together.
  void GetTransform(oMatrix44* out) const override { *out = world; }
  void GetVelocity(oVector4* out) const override { *out = velocity; }

  int32_t power = kOn;
  std::vector<std::string> forced;
  oVector4 velocity = oVector4::Zero();
  // Static because a component's constructor is given only its owner and its data, which leaves no
  // way to pass the database in. SetUp points it at the current test's database.
  static IItemDatabase* database;

 private:
  ItemHandle item_;
};
IItemDatabase* HatchPart::database = nullptr;

// Something in space: where it is and how fast it goes.
class HatchTarget final : public ComponentBase, public ILocation {
 public:
  HatchTarget(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = place; }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  oMatrix44 place = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();
};

// A drone with the target given in its data: "ship" or anything else.
class HatchDrone final : public ComponentBase, public IDrone {
 public:
  // The data decides once, at construction, whether this drone is on the ship. GetTarget then
  // reads the static ship handle anew at each call.
  HatchDrone(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    targetsShip = std::string(static_cast<const char*>(data)) == "ship";
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDrone>(registry, this, clearing);
  }
  GameObjectHandle GetTarget() const override { return targetsShip ? ship : GameObjectHandle(); }
  GameObjectHandle GetOwner() const override { return GameObjectHandle(); }
  void Launch(const GameObjectHandle&, float, float) override {}
  void AddTask(DroneTask*) override {}
  void SetTarget(const GameObjectHandle&) override {}
  void SetDebris(const ItemHandle&, const oStringA&) override {}
  void SetReleased(bool) override {}
  void SetAttachIndex(int32_t) override {}
  int32_t GetAttachIndex() const override { return -1; }
  void SetAttached(bool) override {}
  void SetEffectsMode(uint8_t) override {}
  void SetEndReason(int32_t) override {}
  bool DescribeDebris(DebrisChunkSpawn*) override { return false; }
  void Abort(bool) override {}

  bool targetsShip = false;
  // Shared by the drones of a test. It has to be set before a drone is asked for its target, and
  // TearDown empties it so that the next test does not start with an old handle.
  static inline GameObjectHandle ship;
};

class CargoHatchTest : public items_test::ItemWorld, protected module_test::LiveObjects {
 protected:
  // The order matters: the pack must be written before Build can load it, the database must exist
  // before HatchPart is pointed at it, and both must be ready before objects are started.
  void SetUp() override {
    ItemWorld::SetUp();
    HatchBlockValues many;
    many.bones = 40;
    HatchBlockValues three;
    three.bones = 3;
    WritePack(
        "Win32/Items/Modules_Instance",
        items_test::Pack(
            items_test::Item("Hatch", nullptr) +
            module_items_test::Fittable("Hatch", {{ModuleItemLayout::kFurtherModuleRecord, HatchBlock({})}}) +
            items_test::Item("Hatch3", nullptr) +
            module_items_test::Fittable("Hatch3", {{ModuleItemLayout::kFurtherModuleRecord, HatchBlock(three)}}) +
            items_test::Item("Hatch40", nullptr) +
            module_items_test::Fittable("Hatch40", {{ModuleItemLayout::kFurtherModuleRecord, HatchBlock(many)}})));
    // A fatal failure inside Build would only leave Build itself. The wrapper ends SetUp too, so
    // that database_ is not used after a failed load.
    ASSERT_NO_FATAL_FAILURE(Build());
    HatchPart::database = database_.get();
    StartObjects();
  }
  // The objects stop before the item world goes, because the parts hold item handles and the hatch
  // reads its data block from there.
  void TearDown() override {
    HatchDrone::ship = GameObjectHandle();
    StopObjects();
    ItemWorld::TearDown();
  }
  // Makes a ship and, under it, a module with the part, the machines and the hatch. A second call
  // in the same test replaces ship_ and module_, so Ship(), Part() and Machine() then speak of the
  // new pair.
  CargoHatchComponent& Make(const char* item = "Hatch") {
    ship_ = Live("HatchShip", {{"HatchShip", ""}});
    module_ = Live("HatchModule",
                   {{"HatchPart", item}, {hull_test::Machines::kClassName, ""}, {CargoHatchComponent::kClassName, ""}},
                   ship_);
    EXPECT_TRUE(module_.IsLive());
    return *static_cast<CargoHatchComponent*>(module_.GetInterfacePlain<ICargoHatch>());
  }
  HatchShip& Ship() { return *static_cast<HatchShip*>(ship_.GetInterfacePlain<IShipTargeting>()); }
  HatchPart& Part() { return *static_cast<HatchPart*>(module_.GetInterfacePlain<IModule>()); }
  // The machine is looked up by name at each call and the pointer is followed unchecked, so the
  // hatch must have asked for "CargoHatch" already. The first test asserts that it has.
  hull_test::Machines::Entry& Machine() {
    return *static_cast<hull_test::Machines*>(module_.GetInterfacePlain<IStateMachineHost>())->Named("CargoHatch");
  }

  ComponentType<HatchShip> shipType_{"HatchShip", 2};
  ComponentType<HatchPart> partType_{"HatchPart", 2};
  ComponentType<HatchTarget> targetType_{"HatchTarget", 2};
  ComponentType<hull_test::Machines> machinesType_{hull_test::Machines::kClassName, 2};
  ComponentType<HatchDrone> droneType_{"HatchDrone", 4};
  ComponentType<CargoHatchComponent> hatchType_{CargoHatchComponent::kClassName, 2};
  GameObjectHandle ship_, module_;
};

TEST_F(CargoHatchTest, EachHatchStateAsksTheMachineForItsStateAndOthersChangeNothing) {
  CargoHatchComponent& hatch = Make();
  ASSERT_NE(static_cast<hull_test::Machines*>(module_.GetInterfacePlain<IStateMachineHost>())->Named("CargoHatch"),
            nullptr);
  EXPECT_EQ(Machine().definition, "Hatch");
  EXPECT_EQ(Machine().target, "DoorsClosed");  // the state at initialise
  // The position in this list is the state number, from 0 for "DoorsClosed" to 6 for
  // "Malfunction", so the order must follow the hatch's states.
  const char* names[] = {"DoorsClosed",  "DoorsSwungOpen",      "DoorsSlidOpen", "CargoScoopLowered",
                         "DoorsLowered", "DockingTubeExtended", "Malfunction"};
  for (int32_t state = 0; state < 7; ++state) {
    SCOPED_TRACE(state);
    hatch.SetHatchState(state);
    EXPECT_EQ(hatch.GetHatchState(), state);
    EXPECT_EQ(Machine().target, names[state]);
  }
  // The count is needed as well as the target: asking for "Malfunction" a second time would leave
  // the target looking the same.
  const int requests = Machine().requests;
  // 7 and -1 are the first numbers on either side of 0 to 6. The hatch stores them as its state
  // but asks the machine for nothing.
  for (int32_t state : {7, -1}) {
    hatch.SetHatchState(state);
    EXPECT_EQ(hatch.GetHatchState(), state);
    EXPECT_EQ(Machine().requests, requests);
    EXPECT_EQ(Machine().target, "Malfunction");
  }
}

TEST_F(CargoHatchTest, ARequestedStateHoldsUntilReleased) {
  CargoHatchComponent& hatch = Make();
  // With no request made the answer is 2 although nothing is held, so Holding() is what tells a
  // real request from this starting value.
  EXPECT_EQ(hatch.RequestedState(), 2);
  EXPECT_FALSE(hatch.Holding());
  hatch.RequestState(6);
  EXPECT_EQ(hatch.GetHatchState(), 6);
  EXPECT_EQ(hatch.RequestedState(), 6);
  EXPECT_TRUE(hatch.Holding());
  hatch.ClearStateRequest();
  EXPECT_FALSE(hatch.Holding());
  // Letting go of the request ends the hold only. The hatch stays in state 6 until something else
  // sets it.
  EXPECT_EQ(hatch.GetHatchState(), 6);
}

// Open takes a matching pair: "DoorsSlidOpen" with state 2 or "DoorsSwungOpen" with state 1. The
// wider query goes by the machine's state alone, so "DoorsSlidOpen" with state 0 is not open yet
// still counts there. Names are compared with their case, as the last row shows.
TEST_F(CargoHatchTest, DoorQueriesReadTheMachinesStateAndTheHatchState) {
  CargoHatchComponent& hatch = Make();
  struct Case {
    const char* current;
    int32_t state;
    bool open, openOrMalfunctioning, malfunctioning;
  };
  const Case cases[] = {
      {"DoorsSlidOpen", 2, true, true, false},   {"DoorsSwungOpen", 1, true, true, false},
      {"DoorsSlidOpen", 0, false, true, false},  {"DoorsSwungOpen", 3, false, true, false},
      {"Malfunction", 6, false, true, true},     {"DoorsClosed", 2, false, false, false},
      {"doorsslidopen", 2, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " " + std::to_string(c.state));
    hatch.SetHatchState(c.state);
    // The current state is written by hand after the hatch state is set, so the queries see
    // exactly this pair, including ones where the machine has not caught up.
    Machine().current = c.current;
    EXPECT_EQ(hatch.AreDoorsOpen(), c.open);
    EXPECT_EQ(hatch.IsOpenOrMalfunctioning(), c.openOrMalfunctioning);
    EXPECT_EQ(hatch.IsMalfunctioning(), c.malfunctioning);
  }
}

// Deployed takes both state 3 and power on, and CanCollect gives the same answer. IsOperational
// looks at the power alone, so it is true in the last row although the scoop is not lowered.
TEST_F(CargoHatchTest, TheScoopIsDeployedOnlyLoweredWithTheModuleOn) {
  CargoHatchComponent& hatch = Make();
  struct Case {
    int32_t power, state;
    bool deployed;
  };
  const Case cases[] = {{IModulePowerState::kOn, 3, true},
                        {IModulePowerState::kOff, 3, false},
                        {IModulePowerState::kBooting, 3, false},
                        {IModulePowerState::kOn, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.power) + " " + std::to_string(c.state));
    Part().power = c.power;
    hatch.SetHatchState(c.state);
    EXPECT_EQ(hatch.IsScoopDeployed(), c.deployed);
    EXPECT_EQ(hatch.CanCollect(), c.deployed);
    EXPECT_EQ(hatch.IsOperational(), c.power == IModulePowerState::kOn);
  }
}

TEST_F(CargoHatchTest, EjectBonesAreLookedUpInOrderAndAtMost32) {
  struct Case {
    const char* item;
    size_t bones;
  };
  for (const Case& c : {Case{"Hatch3", 3}, Case{"Hatch40", 32}}) {
    SCOPED_TRACE(c.item);
    CargoHatchComponent& hatch = Make(c.item);
    std::vector<std::string> bones;
    for (const std::string& name : Part().asked) {
      // The rig is asked for other nodes too, so only names that begin with "EjectBone" are kept.
      // Searching backwards from position 0 can match only at the start of the name.
      if (name.rfind("EjectBone", 0) == 0) bones.push_back(name);
    }
    // An assert and not an expect, because the fixed indices below need at least three entries.
    ASSERT_EQ(bones.size(), c.bones);
    EXPECT_EQ(bones[0], "EjectBone0");
    EXPECT_EQ(bones[1], "EjectBone1");
    EXPECT_EQ(bones[2], "EjectBone2");
    // With 40 bones in the data the last one asked for is "EjectBone31", so the lookup stops at
    // the limit and does not go on to the end of the data's count.
    EXPECT_EQ(bones.back(), "EjectBone" + std::to_string(c.bones - 1));
    oMatrix44 bone;
    Part().world = HatchAt(10, 0, 0);
    EXPECT_TRUE(hatch.GetEjectBoneTransform(2, &bone));
    EXPECT_EQ(bone.translation.x(), 10.0f);
    EXPECT_EQ(bone.translation.z(), -2.0f);
    // The bones count from 0, so the count itself is the first index out of range.
    EXPECT_FALSE(hatch.GetEjectBoneTransform(static_cast<uint32_t>(c.bones), &bone));
    // The matrix held x = 10 from the call before. Finding 0 shows that a failed call still resets
    // what it was given, so callers must not expect their old value to survive.
    EXPECT_EQ(bone.translation.x(), 0.0f);
  }
}

// A kinematic rig's node is placed on its part, and the part within the
// rig's root: a hatch rig away from the origin throws from where the bone
// is, not from its place about the origin.
TEST_F(CargoHatchTest, AnEjectBoneOnARigAwayFromTheOriginIsPlacedThroughTheRigsRoot) {
  CargoHatchComponent& hatch = Make("Hatch3");
  Part().world = HatchAt(10, 0, 0);
  Part().root = HatchAt(0, 100, 0);
  // Vectors multiply the rows: x = 10 times row 0 gives (0, 0, -10), z = -2 times row 2 gives (-2,
  // 0, 0), and adding the root's translation gives (-2, 100, -10).
  Part().root.rows[0] = oVector4(0, 0, -1, 0);  // a quarter turn about y
  Part().root.rows[2] = oVector4(1, 0, 0, 0);
  // The node holds a pointer to the root, not a copy, so the root has to stay where it is while
  // the node is in use.
  Part().nodes["EjectBone2"].rigRoot = &Part().root;
  oMatrix44 bone;
  ASSERT_TRUE(hatch.GetEjectBoneTransform(2, &bone));
  // (10, 0, -2) on the part, turned: x -> -z, z -> x, then raised 100.
  EXPECT_FLOAT_EQ(bone.translation.x(), -2.0f);
  EXPECT_FLOAT_EQ(bone.translation.Lane(1), 100.0f);
  EXPECT_FLOAT_EQ(bone.translation.z(), -10.0f);
}

TEST_F(CargoHatchTest, TheMawTakesTargetsAheadInsideItsConeRangeAndSpeed) {
  CargoHatchComponent& hatch = Make();
  const GameObjectHandle target = Live("HatchTarget", {{"HatchTarget", ""}});
  auto& where = *static_cast<HatchTarget*>(target.GetInterfacePlain<ILocation>());
  // The loaded data is changed in place so that each row can set its own angles without an item of
  // its own. The change lasts for the rest of this test, and the item world is built again for the
  // next.
  CargoHatchData& data = const_cast<CargoHatchData&>(*hatch.GetHatchData());
  struct Case {
    const char* name;
    oVector4 position, velocity;
    float halfAngles;  // degrees, both
    bool inCone, inMaw;
  };
  // The maw's origin is 2 ahead of the node; the range left is 98.
  const Case cases[] = {
      {"straight ahead at half the range", oVector4(0, 0, 51, 1), oVector4::Zero(), 20, true, true},
      {"behind, with angles inside the limits", oVector4(0, 0, -47, 1), oVector4::Zero(), 190, true, false},
      {"too fast", oVector4(0, 0, 51, 1), oVector4(0, 0, 10, 0), 20, true, false},
      {"slower than the limit", oVector4(0, 0, 51, 1), oVector4(0, 9.9f, 0, 0), 20, true, true},
      {"past the range less the offset", oVector4(0, 0, 100.5f, 1), oVector4::Zero(), 20, true, false},
      {"off to the side", oVector4(30, 0, 51, 1), oVector4::Zero(), 20, false, false},
  };
  // The distances count from z = 2, so 51 is 49 ahead and 100.5 is 98.5, past the 98 that are
  // left. The side target stands at atan(30 / 49), about 31 degrees, outside 20. The one behind is
  // at 180, inside 190, so it passes the cone and fails only for being behind. The speed limit of
  // 10 is itself too fast.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    where.place.translation = c.position;
    where.velocity = c.velocity;
    data.mawHalfAngleH = data.mawHalfAngleV = c.halfAngles;
    CargoMawTest test;
    EXPECT_EQ(hatch.TestMaw(target, &test), c.inMaw);
    EXPECT_EQ(test.inMaw, c.inMaw);
    EXPECT_EQ(test.inCone, c.inCone);
    EXPECT_NEAR(test.distance, Length3f(c.position - oVector4(0, 0, 2, 1)), 1e-4f);
  }
  where.place.translation = oVector4(49, 0, 51, 1);
  CargoMawTest test;
  hatch.TestMaw(target, &test);
  // From the origin at z = 2 the target is 49 across and 49 ahead, which is 45 degrees or about
  // 0.785. The angles come back in radians although the limits in the data are in degrees.
  EXPECT_NEAR(test.horizontalAngle, std::atan2(49.0f, 49.0f), 1e-5f);
  EXPECT_NEAR(test.verticalAngle, 0.0f, 1e-6f);
}

TEST_F(CargoHatchTest, EjectQueuesWithTheDataBlocksLaunchValues) {
  CargoHatchComponent& hatch = Make();
  EXPECT_FALSE(hatch.IsEjecting());
  CargoEntry unit;
  unit.line.unitId = 77;
  // EjectUnit takes the angle, speed and parameter from the data block, while QueueEject below is
  // given them by its caller. Both end up in the same queue, in the order of the calls.
  hatch.EjectUnit(unit, 2);
  hatch.QueueEject(0.25f, 1, 2, unit, 1, 3);
  EXPECT_TRUE(hatch.IsEjecting());
  ASSERT_EQ(hatch.Queue().size(), 2u);
  // The reference is taken after both entries are queued. Queuing more while it is held could move
  // the entries and leave it dangling.
  const CargoHatchComponent::Ejection& first = hatch.Queue()[0];
  EXPECT_EQ(first.entry.line.unitId, 77u);
  EXPECT_EQ(first.count, 2u);
  // The block's 30 degrees are queued as about 0.5236 radians. The 0.25 given to QueueEject is
  // kept as it is, so its callers must pass radians.
  EXPECT_FLOAT_EQ(first.angle, 30.0f * 0.017453292f);
  float speedA, parameterD;
  // The queue keeps these two as raw words that hold a float's bits, so they are copied out byte
  // for byte. A plain conversion would turn the bits into a large number and not into 4.0.
  std::memcpy(&speedA, &first.speedA, 4);
  std::memcpy(&parameterD, &first.parameterD, 4);
  EXPECT_EQ(speedA, 4.0f);
  EXPECT_EQ(parameterD, 0.5f);
  EXPECT_EQ(hatch.Queue()[1].angle, 0.25f);
  EXPECT_EQ(hatch.Queue()[1].parameterD, 3u);
}

TEST_F(CargoHatchTest, RandomEjectionKeepsTheLowByteAndForcesItsMalfunction) {
  CargoHatchComponent& hatch = Make();
  // -1 stands for no ejection pending, which keeps it apart from a count of 0.
  EXPECT_EQ(hatch.GetPendingEjectCount(), -1);
  hatch.EjectRandomCargo(0x1FF);
  // 0x1FF is 511, and its low byte is 255. The result is positive, so a full byte is not mistaken
  // for the -1 above.
  EXPECT_EQ(hatch.GetPendingEjectCount(), 0xFF);
  EXPECT_EQ(Part().forced, std::vector<std::string>{"EjectRandomCargo"});
  hatch.SetPendingEjectCount(4);
  EXPECT_EQ(hatch.GetPendingEjectCount(), 4);
  // Still the one malfunction from before: setting the count directly forces nothing, unlike
  // EjectRandomCargo.
  EXPECT_EQ(Part().forced.size(), 1u);
}

TEST_F(CargoHatchTest, APeersRandomEjectionComesOnlyFromALiveDroneOnThisShip) {
  CargoHatchComponent& hatch = Make();
  HatchDrone::ship = ship_;
  const oNet2::MachineHandle machine = ship_.GetAuthorityMachine();
  EXPECT_FALSE(hatch.SentByTargetingDrone(machine));  // no drone
  // This drone is live but its target handle is empty, so being there is not enough: the drone
  // must be after this very ship.
  const GameObjectHandle elsewhere = Live("HatchDrone", {{"HatchDrone", "other"}});
  ASSERT_TRUE(elsewhere.IsLive());
  EXPECT_FALSE(hatch.SentByTargetingDrone(machine));
  const GameObjectHandle onShip = Live("HatchDrone", {{"HatchDrone", "ship"}});
  ASSERT_TRUE(onShip.IsLive());
  EXPECT_TRUE(hatch.SentByTargetingDrone(machine));
  onShip.KillObject(0);
  // The kill is given four passes to go through before the question is put again. The drone's data
  // still names the ship, so it is its no longer being live that changes the answer.
  for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
  EXPECT_FALSE(hatch.SentByTargetingDrone(machine));
}

TEST_F(CargoHatchTest, ATargetEventMovesTheScoopFromAcquiredToSeenOnlyForTheSelectedTarget) {
  CargoHatchComponent& hatch = Make();
  const GameObjectHandle target = Live("HatchTarget", {{"HatchTarget", ""}});
  const GameObjectHandle other = Live("HatchTarget", {{"HatchTarget", ""}});
  // The selection stays the same for all the rows. What varies is the object in the event and the
  // phase the scoop is in.
  Ship().target = target;
  struct Case {
    const char* name;
    int32_t phase;
    GameObjectHandle object;
    int32_t after;
    int notified;
  };
  // Only phase 1 together with the selected target moves on, to phase 3, and tells the hold's
  // listeners once. Phases 0 and 2 stay put even for the right object.
  const Case cases[] = {
      {"another object", 1, other, 1, 0},
      {"before the target was acquired", 0, target, 0, 0},
      {"after it was collected", 2, target, 2, 0},
      {"the selected target", 1, target, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hatch.SetScoopPhase(c.phase);
    Ship().notified = 0;
    // The answer is false in each row, also in the one where the event had its effect, so the
    // return value does not tell whether the phase moved.
    EXPECT_FALSE(hatch.OnTargetEvent(CargoHatchEvent{5, c.object}));
    EXPECT_EQ(hatch.GetScoopPhase(), c.after);
    EXPECT_EQ(Ship().notified, c.notified);
  }
  // Read after the last row, the one that changed the phase, so the time in the new phase starts
  // from 0.
  EXPECT_EQ(hatch.GetTimeInScoopPhase(), 0.0f);
}

}  // namespace
