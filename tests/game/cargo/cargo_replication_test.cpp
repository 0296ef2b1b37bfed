// A hold's replicated members between two machines over loopback: the used
// slots, the mass and the units (T_CargoContents), and a chunk's minerals
// (T_MineralContents), read on the other machine through real letters.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/cargo/cargo_contents.h"
#include "game/cargo/mineral_contents.h"
#include "tests/engine/replication/repl_fixture.h"

namespace repl_test {
namespace {

// Test object with its cargo members as plain fields. Add() edits them, raises `changed` and marks
// the object dirty; GatherChanges() later turns that one flag into a change mark on each
// registered member. A direct edit of a field, without Add(), raises nothing.
class CargoObject final : public oNetObject {
 public:
  // Both machines build the object through this constructor, so the variables are registered in
  // the same order on each side. They are bound by address to the fields, which is why the object
  // must stay where it was built; the factory holds it by unique_ptr for that.
  CargoObject(Factory* factory, const GameObjectHandle& record) : oNetObject(factory, record) {
    Record()->SetRoleValues(4, 2);
    AddVariable(&usedSlots);
    AddVariable(&cargoMass);
    AddVariable(MakeReplicatedVariable(&contents));
    AddVariable(MakeReplicatedVariable(&minerals));
  }
  void GoLive() override {
    oNetObject::GoLive();
    Record()->ReportReady();
  }
  void GoLiveNow() override { Record()->ReportLive(); }
  void Kill(int32_t) override { Record()->ResetForReuse(); }
  // Marks all four members even if only some changed, then lowers the flag so that a further call
  // without a new Add() marks nothing.
  void GatherChanges() override {
    if (!changed) return;
    MarkChanged(&usedSlots);
    MarkChanged(&cargoMass);
    MarkChanged(&contents);
    MarkChanged(&minerals);
    changed = false;
  }
  // Derives the checked fields from the id: 11 gives missionId 33 and droneFlag 1, 12 gives 36 and
  // 0. Each unit adds 1.5 to the mass, which a float holds exactly, so the tests can compare
  // masses with EXPECT_EQ.
  void Add(uint64_t id, const char* name, int32_t value) {
    CargoEntry unit;
    unit.line.unitId = id;
    unit.line.commodityName = name;
    unit.line.itemName = name;
    unit.line.value = value;
    unit.line.missionId = id * 3;
    unit.droneFlag = static_cast<uint8_t>(id & 1);
    contents.Append(unit);
    usedSlots = contents.Count();
    cargoMass += 1.5f;
    changed = true;
    MarkDirty();
  }

  uint32_t usedSlots = 0;
  float cargoMass = 0.0f;
  oArray<CargoEntry> contents;
  oArray<FragmentShare> minerals;
  bool changed = false;
};

class CargoFactory final : public oNetObject::Factory {
 public:
  explicit CargoFactory(oNetObjectContext* context) : Factory(context, "CargoReplTest") {}
  // Destroys the objects while the factory whose pointer they were given is still whole.
  ~CargoFactory() override { objects.clear(); }
  oNetObject* Create(const GameObjectHandle& record) override {
    objects.push_back(std::make_unique<CargoObject>(this, record));
    return objects.back().get();
  }
  std::vector<std::unique_ptr<CargoObject>> objects;
};

// Machine A creates the hold and has authority over it; B joins the same session and gets a copy.
// Both run on one thread and move only inside PumpUntil().
class CargoReplication : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    SessionHandle sessionA = a.context.FindOrCreateSession(kIsland, "Island");
    sessionA.JoinLocalMachine();
    SessionHandle sessionB = b.context.FindOrCreateSession(kIsland, "Island");
    sessionB.JoinLocalMachine();
    GameObjectHandle record = a.context.FindOrCreateRecord(a.context.GetIdProvider().AllocateId(), false);
    hold = static_cast<CargoObject*>(factoryA.Create(record));
    record.Record()->SetRoleValues(4, 2);
    record.Record()->InitLocalAuthority();
    // Comes after the constructor has registered every variable and before the object enters the
    // session.
    hold->FinaliseVariables();
    sessionA.AddObject(record);
    record.SetGoLiveFlag(true);
    hold->GoLive();
    id = record.GetId();
    sessionB.AddMachine(b.MachineOf(a));
    // The tests use Copy() without a null check, so the fixture goes no further until B has a live
    // object.
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return Copy() != nullptr && Copy()->Handle().IsLive(); }));
    sessions = {sessionA, sessionB};
    // The units come once both machines hold the object.
    hold->minerals.Append(FragmentShare{ItemHandle(), 0.625f});
    // Appending the minerals raised no flag; this call does, so they are marked together with the
    // first units.
    hold->Add(11, "Gold", 250);
    hold->Add(12, "Grain", -4);
  }
  // Runs even if SetUp() stopped early; the lists are then empty or partly filled and clearing
  // them still works. Both peers exist until the fixture's members are destroyed, so the objects
  // go first.
  void TearDown() override {
    factoryB.objects.clear();
    factoryA.objects.clear();
  }
  // Looks the record up anew on each call. The result is null until B has built its object.
  CargoObject* Copy() { return static_cast<CargoObject*>(b.context.FindRecord(id).GetObject()); }

  // The peers are declared before the factories that use their contexts, so they are destroyed
  // after them.
  Peer a{0x0000000200000000ull};
  Peer b{0x0000000300000000ull};
  CargoFactory factoryA{&a.context};
  CargoFactory factoryB{&b.context};
  CargoObject* hold = nullptr;
  ObjectId id = 0;
  std::vector<SessionHandle> sessions;
};

TEST_F(CargoReplication, TheOtherMachineGetsTheUnitsAndTheirChanges) {
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return Copy()->contents.Count() == 2 && Copy()->usedSlots == 2; }));
  CargoObject* copy = Copy();
  ASSERT_EQ(copy->contents.Count(), 2u);
  EXPECT_EQ(copy->usedSlots, 2u);
  EXPECT_EQ(copy->cargoMass, 3.0f);
  EXPECT_EQ(copy->contents[0].line.unitId, 11u);
  EXPECT_STREQ(copy->contents[1].line.commodityName.Text(), "Grain");
  EXPECT_EQ(copy->contents[1].line.value, -4);
  EXPECT_EQ(copy->contents[0].line.missionId, 33u);
  EXPECT_EQ(copy->contents[0].droneFlag, 1);
  // Add() leaves ownerId alone, so this is its default, carried across.
  EXPECT_EQ(copy->contents[1].line.ownerId, ~0ull);
  ASSERT_EQ(copy->minerals.Count(), 1u);
  EXPECT_EQ(copy->minerals[0].fraction, 0.625f);

  // A second change after the first was sent: the flag must work again and the array must grow on
  // B from two units to three.
  hold->Add(13, "Fish", 7);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return Copy()->contents.Count() == 3; }));
  EXPECT_STREQ(Copy()->contents[2].line.itemName.Text(), "Fish");
  EXPECT_EQ(Copy()->usedSlots, 3u);
  EXPECT_EQ(Copy()->cargoMass, 4.5f);
}

}  // namespace
}  // namespace repl_test

#include "engine/objects/message_dispatcher.h"
#include "game/interfaces/ship_control.h"

namespace repl_test {
namespace {

// A ship control block on a replicated object: its fixed-size members come
// both before and after its handles and name in the wire order.
class ControlObject final : public oNetObject, public IShipControl {
 public:
  // dispatcher_ is a member, so it is already built when the body registers the control variables
  // through it.
  ControlObject(Factory* factory, const GameObjectHandle& record) : oNetObject(factory, record), dispatcher_(*this) {
    Record()->SetRoleValues(4, 2);
    RegisterControlVariables(dispatcher_);
  }
  bool IsFlownByLocalPlayer() const override { return false; }
  void GoLive() override {
    oNetObject::GoLive();
    Record()->ReportReady();
  }
  void GoLiveNow() override { Record()->ReportLive(); }
  void Kill(int32_t) override { Record()->ResetForReuse(); }
  // There is no `changed` flag here: the test writes the members directly and calls MarkDirty()
  // itself.
  void GatherChanges() override { MarkControlChanged(dispatcher_); }

 private:
  MessageDispatcher dispatcher_;
};

class ControlFactory final : public oNetObject::Factory {
 public:
  explicit ControlFactory(oNetObjectContext* context) : Factory(context, "ControlReplTest") {}
  ~ControlFactory() override { objects.clear(); }
  oNetObject* Create(const GameObjectHandle& record) override {
    objects.push_back(std::make_unique<ControlObject>(this, record));
    return objects.back().get();
  }
  std::vector<std::unique_ptr<ControlObject>> objects;
};

TEST(ShipControlReplication, MembersOnBothSidesOfTheNameArrive) {
  Peer a{0x0000000200000000ull};
  Peer b{0x0000000300000000ull};
  ControlFactory factoryA{&a.context};
  ControlFactory factoryB{&b.context};
  ASSERT_TRUE(a.Start());
  ASSERT_TRUE(b.Start());
  SessionHandle sessionA = a.context.FindOrCreateSession(kIsland, "Island");
  sessionA.JoinLocalMachine();
  SessionHandle sessionB = b.context.FindOrCreateSession(kIsland, "Island");
  sessionB.JoinLocalMachine();
  GameObjectHandle record = a.context.FindOrCreateRecord(a.context.GetIdProvider().AllocateId(), false);
  auto* ship = static_cast<ControlObject*>(factoryA.Create(record));
  record.Record()->SetRoleValues(4, 2);
  record.Record()->InitLocalAuthority();
  ship->FinaliseVariables();
  sessionA.AddObject(record);
  record.SetGoLiveFlag(true);
  ship->GoLive();
  const ObjectId id = record.GetId();
  sessionB.AddMachine(b.MachineOf(a));
  auto copy = [&] { return static_cast<ControlObject*>(b.context.FindRecord(id).GetObject()); };
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return copy() != nullptr && copy()->Handle().IsLive(); }));

  ship->state = 9;                    // before the name
  ship->SetName(oStringA("Hoopoe"));  // variable-size, in the middle
  ship->owned = false;                // after the name
  ship->identityFlag = true;
  ship->identityDirty = 1;
  ship->MarkDirty();
  // The wait ends on identityFlag alone, so the checks below also require that the other members
  // have arrived by then. A member read with the wrong width would shift those after it.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return copy()->identityFlag; }));
  EXPECT_EQ(copy()->state, 9);
  EXPECT_STREQ(copy()->shipName.Text(), "Hoopoe");
  EXPECT_FALSE(copy()->owned);
  // The pilot is never set on A, so an unset handle has to arrive as unset.
  EXPECT_FALSE(copy()->pilot.IsSet());
  // If an assertion returns before this point, the factories' destructors do the same, still ahead
  // of the peers, which were declared first.
  factoryB.objects.clear();
  factoryA.objects.clear();
}

}  // namespace
}  // namespace repl_test
