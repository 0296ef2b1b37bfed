// The frame shift drive interdictor: its score of a target (range, the cone
// ahead and its curve), the behind test, the start of an interdiction on
// both ships, the "get behind" message and its cooldown, and its answers
// as an activatable module.
#include "game/ship_modules/interdictor_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/targeting.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/live_objects.h"

namespace {

// Checks a real FSDInterdictor component against a hand-made ship and module part, with the tuning
// values written into an item pack and read back through the item database. The fixture writes
// five item records, builds the database, then starts the object system; Make creates a ship and a
// module object as its child, and Other adds further ships as targets. A test poses the ships,
// fills target slot 1 or the pilot's target, calls Update with a time step and reads the result
// from the component and from what the fake ships recorded. The database has to be in place before
// a module is made, because the part looks up its item in its constructor.
struct InterdictorValues {
  float rangeFactor = 1000.0f;
  float startInner = 10.0f, startOuter = 30.0f, endInner = 10.0f, endOuter = 30.0f;
  float behind = 45.0f, timeScale = 4.0f;
  int32_t mode = 0;
  float exponent = 1.0f;
};

// std::to_string writes six decimals, so 1000.0f becomes <F32>1000.000000</F32>.
std::string InterdictorF32(float f) { return "<F32>" + std::to_string(f) + "</F32>"; }

// A fitting record reaching the interdictor record at byte 172.
std::string InterdictorFittable(const std::string& item, const InterdictorValues& v) {
  std::string s = "<Fittable name=\"Fittable_" + item + "\">";
  // The record is plain four-byte fields up to the interdictor block: 172 / 4 = 43 elements, 42 of
  // them zero integers and the one at offset 8 a null. One element more or less would shift the
  // block away from the offset the component reads.
  for (uint32_t offset = 0; offset < FSDInterdictor::kRecordOffset; offset += 4) {
    s += offset == 8 ? "<Null/>" : "<U32>0</U32>";
  }
  // The values carry no names, so their order is the layout: range factor, the four cone angles,
  // the behind angle, an integer 0, then time scale, mode and exponent.
  s += "<Block>" + InterdictorF32(v.rangeFactor) + InterdictorF32(v.startInner) + InterdictorF32(v.startOuter) +
       InterdictorF32(v.endInner) + InterdictorF32(v.endOuter) + InterdictorF32(v.behind) + "<U32>0</U32>" +
       InterdictorF32(v.timeScale) + "<U32>" + std::to_string(v.mode) + "</U32>" + InterdictorF32(v.exponent) +
       "</Block>";
  return s + "</Fittable>";
}

// Builds a pose turned about the y axis. Row 2 is the heading: yaw 0 looks along +z, and yaw 90
// gives (1, 0, 0), along +x.
oMatrix44 InterdictorPlace(float x, float y, float z, float yawDegrees = 0.0f) {
  const float a = yawDegrees * 0.017453292f;
  oMatrix44 m = oMatrix44::Identity();
  m.rows[0] = oVector4(std::cos(a), 0, -std::sin(a), 0);
  m.rows[2] = oVector4(std::sin(a), 0, std::cos(a), 0);
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// One slot of the ship's target calculator.
class InterdictorSlot final : public ITargetState {
 public:
  void SetTargetObject(const GameObjectHandle& object) override { target = object; }
  // The point's name is dropped; a point target counts as its object here.
  void SetTargetPoint(const GameObjectHandle& object, const char*) override { target = object; }
  GameObjectHandle GetTargetObject() const override { return target; }
  GameObjectHandle target;
};

// A ship: where it is, its supercruise, its side of an interdiction, its
// pilot's target, its messages, its control block and target slots.
class InterdictorShip final : public ComponentBase,
                              public ILocation,
                              public ISupercruise,
                              public IInterdiction,
                              public ITargeting,
                              public IShipMessages,
                              public IShipControl,
                              public ITargetCalculation {
 public:
  InterdictorShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // One list serves both values of clearing, so an interface added to the class needs a line here
  // or lookups on the object will not find it.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<IInterdiction>(registry, this, clearing);
    RegisterInterface<ITargeting>(registry, this, clearing);
    RegisterInterface<IShipMessages>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ITargetCalculation>(registry, this, clearing);
  }
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = place; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  bool IsSupercruising() const override { return supercruising; }
  // Multiplies the record's range factor: 1000 becomes a range of 2000.
  float GetRangeFactor() const override { return 2.0f; }
  // The module reads this on both ships: on its own to see whether the interdiction still runs, on
  // a target to see whether it is already in one.
  bool IsInterdictionActive() const override { return active; }
  void BeingInterdicted(const oVector4&, const GameObjectHandle& interdictor) override {
    calls.push_back("being interdicted");
    partner = interdictor;
    // Set by the call itself, so the flag stays up until a test clears it by hand.
    active = true;
  }
  void BeginInterdiction(const oVector4&, const GameObjectHandle& victim) override {
    calls.push_back("begin");
    partner = victim;
    active = true;
  }
  GameObjectHandle GetWeaponsTarget() const override { return pilotTarget; }
  void NotifyContactHeld(const GameObjectHandle&, int32_t) override {}
  void Broadcast(int32_t channel, const oStringA& message) override {
    // Channel and text go into one string, so a single comparison checks both, as in "3
    // $Interdiction_GetBehindTarget;".
    posted.push_back(std::to_string(channel) + " " + message.Text());
  }
  bool IsFlownByLocalPlayer() const override { return false; }
  // Slots 0 to 3 exist; a higher index gives null.
  ITargetState* GetTargetState(uint32_t index) override { return index < 4 ? &slots[index] : nullptr; }

  oMatrix44 place = oMatrix44::Identity();
  bool supercruising = true;
  bool active = false;
  std::vector<std::string> calls;
  GameObjectHandle partner, pilotTarget;
  std::vector<std::string> posted;
  InterdictorSlot slots[4];
};

// The interdictor module: its item (named in its data) and power state.
class InterdictorPart final : public ComponentBase, public IModule, public IModulePowerState {
 public:
  InterdictorPart(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // The component data is the item's name as text. The static database pointer must be set
    // before the object is created.
    item_ = database->FindItem(static_cast<const char*>(data));
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IModulePowerState>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item_; }
  // The ship is the parent of the module object, so a module made without a parent would have no
  // ship.
  GameObjectHandle GetShip() const override { return GameObject::ParentHandleOf(GetOwnerHandle()); }
  int32_t State() const override { return power; }
  void SetSwitch(bool) override {}
  void Hold() override {}

  int32_t power = kOn;
  // Static because the factory constructs the part and passes it nothing but its owner and data
  // text.
  static IItemDatabase* database;

 private:
  ItemHandle item_;
};
IItemDatabase* InterdictorPart::database = nullptr;

class InterdictorTest : public items_test::ItemWorld, protected module_test::LiveObjects {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    // Start cone 10 to 30 degrees, end cone 0 to 20: both angles differ, so a test can tell which
    // end of the curve was read.
    InterdictorValues curve;
    curve.endInner = 0.0f;
    curve.endOuter = 20.0f;
    curve.exponent = 2.0f;
    InterdictorValues step;
    // All four angles are 0, so the cone has no width at any point of its curve and no falloff
    // band between inner and outer.
    step.startInner = step.endInner = step.startOuter = step.endOuter = 0.0f;
    InterdictorValues noTime;
    // Besides the time scale, only endInner differs from the defaults. The outer angle is 30 at
    // both ends, so the inner one alone shows which end is read.
    noTime.timeScale = 0.0f;
    noTime.endInner = 0.0f;
    // Copied after the curve's fields are set, so the two records differ in mode alone.
    InterdictorValues byProgress = curve;
    byProgress.mode = 1;
    WritePack(
        "Win32/Items/Modules_Instance",
        items_test::Pack(
            items_test::Item("Interdictor", nullptr) + InterdictorFittable("Interdictor", InterdictorValues()) +
            items_test::Item("CurvedInterdictor", nullptr) + InterdictorFittable("CurvedInterdictor", curve) +
            items_test::Item("ProgressInterdictor", nullptr) + InterdictorFittable("ProgressInterdictor", byProgress) +
            items_test::Item("StepInterdictor", nullptr) + InterdictorFittable("StepInterdictor", step) +
            items_test::Item("TimelessInterdictor", nullptr) + InterdictorFittable("TimelessInterdictor", noTime)));
    // A fatal failure inside Build returns from Build only; this wrapper ends SetUp too, before
    // the database is used.
    ASSERT_NO_FATAL_FAILURE(Build());
    InterdictorPart::database = database_.get();
    StartObjects();
  }
  void TearDown() override {
    // The parts hold item handles from the database, so the objects are killed before the item
    // world is torn down.
    StopObjects();
    ItemWorld::TearDown();
  }
  // Makes a fresh ship and module and points ship_ and module_ at them, so Ship() and Part() mean
  // the latest pair. Earlier pairs stay in the world until StopObjects.
  FSDInterdictor& Make(const char* item = "Interdictor") {
    ship_ = Live("InterdictorShip", {{"InterdictorShip", ""}});
    module_ = Live("InterdictorModule", {{"InterdictorPart", item}, {FSDInterdictor::kClassName, ""}}, ship_);
    // An ASSERT cannot be used here, since it returns without a value and this function returns a
    // reference.
    EXPECT_TRUE(module_.IsLive());
    // The downcast is valid because FSDInterdictor is the component that answers for this
    // interface on the object.
    return *static_cast<FSDInterdictor*>(module_.GetInterfacePlain<IInterdictorState>());
  }
  // Leaves ship_ alone, so Ship() still means the interdicting ship. The pose is set once the
  // object has been created at the identity.
  GameObjectHandle Other(const oMatrix44& place) {
    const GameObjectHandle other = Live("InterdictorShip", {{"InterdictorShip", ""}});
    ShipOf(other).place = place;
    return other;
  }
  static InterdictorShip& ShipOf(const GameObjectHandle& object) {
    // Valid only for objects made of an InterdictorShip component; on a module object the cast
    // would be wrong.
    return *static_cast<InterdictorShip*>(object.GetInterfacePlain<ILocation>());
  }
  InterdictorShip& Ship() { return ShipOf(ship_); }
  InterdictorPart& Part() { return *static_cast<InterdictorPart*>(module_.GetInterfacePlain<IModule>()); }
  // A target at the distance, the angle (degrees) off the nose.
  static oMatrix44 AtAngle(float distance, float degrees) {
    // Degrees to radians. At distance 500 and 20 degrees the target sits at about x = 171, z =
    // 470, with its own heading left along +z.
    const float a = degrees * 0.017453292f;
    return InterdictorPlace(distance * std::sin(a), 0.0f, distance * std::cos(a));
  }

  // The names given here are the ones Live's component lists use, so they have to match.
  ComponentType<InterdictorShip> shipType_{"InterdictorShip", 8};
  ComponentType<InterdictorPart> partType_{"InterdictorPart", 8};
  ComponentType<FSDInterdictor> interdictorType_{FSDInterdictor::kClassName, 8};
  GameObjectHandle ship_, module_;
};

TEST_F(InterdictorTest, TheScoreFallsAcrossTheConeAndIsZeroOutOfRange) {
  struct Case {
    const char* item;
    float distance, degrees, score;
  };
  // Range: 1000 times the supercruise factor 2. A cone whose inner and
  // outer angles are both 0 takes only what is dead ahead.
  const Case cases[] = {
      {"Interdictor", 500, 10, 1.0f}, {"Interdictor", 500, 30, 0.0f},    {"Interdictor", 500, 20, 0.5f},
      {"Interdictor", 500, 5, 1.0f},  {"Interdictor", 500, 60, 0.0f},    {"Interdictor", 1999, 0, 1.0f},
      {"Interdictor", 2001, 0, 0.0f}, {"StepInterdictor", 500, 0, 1.0f}, {"StepInterdictor", 500, 1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " " + std::to_string(c.distance) + " " + std::to_string(c.degrees));
    FSDInterdictor& interdictor = Make(c.item);
    // Ship and target are both moved 100 along x. A score taken from the target's absolute
    // position instead of the offset between the ships would fail.
    Ship().place = InterdictorPlace(100, 0, 0);
    oMatrix44 there = AtAngle(c.distance, c.degrees);
    there.translation = there.translation + oVector4(100, 0, 0, 0);
    // With the cone from 10 to 30 degrees, a target at 20 scores (30 - 20) / (30 - 10) = 0.5; at
    // 10 or less it scores 1, at 30 or more 0.
    EXPECT_NEAR(interdictor.Score(Other(there)), c.score, 1e-3f);
  }
  // A new pair, since the loop ended on another record. Its ship is back at the origin, so the
  // next target needs no shift.
  FSDInterdictor& interdictor = Make();
  EXPECT_EQ(interdictor.WeaponRange(), 2000.0f);
  const GameObjectHandle gone = Other(AtAngle(500, 0));
  gone.KillObject(0);
  // The kill is carried out by the system's passes, so they run before the stale handle is scored.
  for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
  EXPECT_EQ(interdictor.Score(gone), 0.0f);
}

TEST_F(InterdictorTest, TheConeFollowsItsCurve) {
  struct Case {
    const char* item;
    float inner, outer;
  };
  // Before an interdiction the time scale is 0: mode 0 reads 1 - 0 = 1 (the
  // end values), mode 1 the progress 0 (the start values); a record without
  // a time scale reads t = 0.
  const Case cases[] = {
      {"CurvedInterdictor", 0.0f, 20.0f},
      {"ProgressInterdictor", 10.0f, 30.0f},
      {"TimelessInterdictor", 0.0f, 30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    FSDInterdictor& interdictor = Make(c.item);
    // Two of the expected inner angles are 0, so starting from -1 shows that both outputs were
    // really written.
    float inner = -1.0f, outer = -1.0f;
    interdictor.ConeAngles(&inner, &outer);
    EXPECT_FLOAT_EQ(inner, c.inner);
    EXPECT_FLOAT_EQ(outer, c.outer);
    // Also covers the record with a time scale of 0, where a division by it would give infinity or
    // NaN.
    EXPECT_TRUE(std::isfinite(interdictor.Score(Other(AtAngle(500, 5)))));
  }
}

TEST_F(InterdictorTest, AnOwnedShipInterdictsItsSlotTargetFromBehindUntilItsSideEnds) {
  FSDInterdictor& interdictor = Make("CurvedInterdictor");
  // The link is made while the module goes live, and it is to slot 1 of the four.
  ASSERT_EQ(interdictor.TargetLink().state, &Ship().slots[1]);
  // Dead ahead at 500 and heading the same way, so the ship is in range, in the cone and behind
  // its victim.
  const GameObjectHandle victim = Other(AtAngle(500, 0));
  Ship().slots[1].target = victim;
  interdictor.Update(0.1f);
  EXPECT_EQ(interdictor.GetState(), 1);
  EXPECT_EQ(interdictor.Target(), victim);
  // Exactly one call on either ship: the victim is told who interdicts it, the interdictor whom it
  // holds.
  EXPECT_EQ(ShipOf(victim).calls, std::vector<std::string>{"being interdicted"});
  EXPECT_EQ(ShipOf(victim).partner, ship_);
  EXPECT_EQ(Ship().calls, std::vector<std::string>{"begin"});
  EXPECT_EQ(Ship().partner, victim);
  // Taken from the record when the interdiction starts; the update that starts it does not yet
  // move the progress.
  EXPECT_EQ(interdictor.TimeScale(), 4.0f);
  EXPECT_EQ(interdictor.GetProgress(), 0.0f);
  // Running: t = 1, mode 0 gives the start values.
  float inner, outer;
  interdictor.ConeAngles(&inner, &outer);
  EXPECT_FLOAT_EQ(inner, 10.0f);
  EXPECT_FLOAT_EQ(outer, 30.0f);
  interdictor.Update(0.1f);
  EXPECT_EQ(interdictor.GetState(), 1);
  // The ship's side ends the interdiction, not the module. The next update sees the flag down and
  // goes back to state 0.
  Ship().active = false;
  interdictor.Update(0.1f);
  EXPECT_EQ(interdictor.GetState(), 0);
  EXPECT_TRUE(Ship().posted.empty());
}

TEST_F(InterdictorTest, TheCandidateIsTheSlotTargetOfAnOwnedShipElseThePilotsTargetWhileTriggered) {
  struct Case {
    const char* name;
    bool owned, slotBusy, trigger;
    int32_t state;
    const char* interdicted;  // "slot", "pilot" or none
  };
  const Case cases[] = {
      {"owned", true, false, false, 1, "slot"},
      {"owned, the slot target already in one", true, true, false, 0, nullptr},
      {"owned, the slot target busy, triggered", true, true, true, 1, "pilot"},
      {"not owned, not triggered", false, false, false, 0, nullptr},
      {"not owned, triggered", false, false, true, 1, "pilot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FSDInterdictor& interdictor = Make();
    // Both candidates are ahead and in range, so geometry cannot decide between them.
    const GameObjectHandle slotTarget = Other(AtAngle(500, 0));
    const GameObjectHandle pilotTarget = Other(AtAngle(600, 0));
    // A slot target with an interdiction already active is passed over. The pilot's target then
    // takes its place, but only while the trigger is held.
    ShipOf(slotTarget).active = c.slotBusy;
    Ship().owned = c.owned;
    Ship().slots[1].target = slotTarget;
    Ship().pilotTarget = pilotTarget;
    interdictor.SetTrigger(c.trigger);
    interdictor.Update(0.1f);
    EXPECT_EQ(interdictor.GetState(), c.state);
    // With nothing expected, Target() must equal an empty handle.
    const GameObjectHandle expected = c.interdicted == nullptr
                                          ? GameObjectHandle()
                                          : (std::string(c.interdicted) == "slot" ? slotTarget : pilotTarget);
    EXPECT_EQ(interdictor.Target(), expected);
  }
}

TEST_F(InterdictorTest, NotBehindTheTargetTheMessageShowsAtMostEveryThreeSeconds) {
  FSDInterdictor& interdictor = Make();
  // The victim flies across, 90 degrees off this ship's heading.
  oMatrix44 across = InterdictorPlace(0, 0, 500, 90);
  const GameObjectHandle victim = Other(across);
  Ship().slots[1].target = victim;
  std::vector<size_t> shown;
  for (int second = 0; second < 5; ++second) {
    interdictor.Update(1.0f);
    shown.push_back(Ship().posted.size());
  }
  // The first update posts at once, the second and third fall within the three seconds, the fourth
  // posts again and the fifth is silent.
  EXPECT_EQ(shown, (std::vector<size_t>{1, 1, 1, 2, 2}));
  EXPECT_EQ(Ship().posted.front(), "3 $Interdiction_GetBehindTarget;");
  EXPECT_EQ(interdictor.GetState(), 0);
  EXPECT_TRUE(ShipOf(victim).calls.empty());

  // Outside supercruise or without power nothing runs, the cooldown too.
  const float cooldown = interdictor.MessageCooldown();
  Ship().supercruising = false;
  interdictor.Update(1.0f);
  Ship().supercruising = true;
  Part().power = IModulePowerState::kOff;
  interdictor.Update(1.0f);
  EXPECT_EQ(interdictor.MessageCooldown(), cooldown);
  EXPECT_EQ(Ship().posted.size(), 2u);

  // Out of range, no message either.
  Part().power = IModulePowerState::kOn;
  ShipOf(victim).place = InterdictorPlace(0, 0, 5000, 90);
  // Four seconds outlast what is left of the cooldown, so the silence comes from the distance,
  // 5000 against a range of 2000.
  for (int second = 0; second < 4; ++second) interdictor.Update(1.0f);
  EXPECT_EQ(Ship().posted.size(), 2u);
}

TEST_F(InterdictorTest, ItAnswersAsAnAlwaysDeployedModuleOfCategory12) {
  FSDInterdictor& interdictor = Make();
  // The answers are read through the interface, as a caller that knows only activatable modules
  // would get them.
  const IModuleActivation& activation = interdictor;
  EXPECT_FALSE(activation.DeploysBySelf());
  EXPECT_EQ(activation.GetDeployState(), 3);
  EXPECT_EQ(activation.WeaponCategory(), 12);
  EXPECT_TRUE(activation.IsIdle());
  interdictor.SetEnabledByte(true);
  // The enabled byte is not kept: it reads false even after being set to true.
  EXPECT_FALSE(activation.GetEnabledByte());
  interdictor.SetTrigger(true);
  // Holding the trigger is enough to count as firing; no update has run and there is no target.
  EXPECT_TRUE(activation.GetFiring());
  EXPECT_TRUE(activation.IsFiring());
  interdictor.SetActivationByte(true);
  EXPECT_TRUE(activation.GetActivationByte());
}

}  // namespace
