// The fire groups of a ship whose rack holds trigger modules (hardpoints
// with weapon kind bits, a module kept out of fire groups, a module not yet
// live): counts, assignments, removal of groups, the defaults, cycling,
// the trigger pass, copies of a saved set and the "FireGroups" wire form.
#include "game/ship/cockpit/fire_groups_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/replication/replicated_variable.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/ship_control.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "src/core/serialisation/bit_stream.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace fire_groups_test {

// Drives a ship's fire-group component through its public calls, the ship's control flags and a
// per-frame hub, and checks what its modules were told. MakeShip turns a list of ModuleData into
// live Gun objects, and a module's place in that list is the slot number used in assignments.
// Frame runs one pass, in which the component reads the control flags and calls the guns, which
// record those calls for the tests to compare. Anything that activation must see, such as default
// entries, a saved set or the pilot flag, has to be set before GoLive, so those tests pass live =
// false.
struct ModuleData {
  uint32_t kindBits = 0;
  bool trigger = true;
  bool keptOut = false;
};

// A fireable module: its trigger and its hardpoint.
class Gun final : public ComponentBase, public IFireGroupTrigger, public IHardpoint {
 public:
  static constexpr const char* kClassName = "FireGroupsTestGun";
  // The data is dereferenced unchecked, so a prototype that uses this component must supply a
  // ModuleData. The copy kept here does not change afterwards, so RegisterInterfaces names the
  // same interfaces on every call.
  Gun(GameObject* owner, const void* data) : ComponentBase(owner, data), data_(*static_cast<const ModuleData*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // A module without a trigger still registers as a hardpoint, which gives the tests a filled
    // slot that cannot be fired.
    if (data_.trigger) RegisterInterface<IFireGroupTrigger>(registry, this, clearing);
    RegisterInterface<IHardpoint>(registry, this, clearing);
  }
  bool IsTriggerable() const override { return true; }
  // Released triggers are recorded too: an empty list means the trigger pass never reached this
  // gun, while {false} means it did with the trigger up.
  void Fire(bool pressed) override { fired.push_back(pressed); }
  void SetInCurrentGroup(bool in) override { membership.push_back(in); }
  void SetMiningCountdown(float) override {}
  uint32_t GetKindBits() const override { return data_.kindBits; }
  bool IsKeptOutOfFireGroups() const override { return data_.keptOut; }

  std::vector<bool> fired;
  std::vector<bool> membership;

 private:
  ModuleData data_;
};

// The ship's slots and their default fire-group entries.
class Slots final : public ComponentBase, public IModuleProvider {
 public:
  static constexpr const char* kClassName = "FireGroupsTestSlots";
  Slots(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
  }
  uint32_t SlotCount() const override { return static_cast<uint32_t>(modules.size()); }
  GameObjectHandle ModuleInSlot(uint32_t index) const override {
    return index < modules.size() ? modules[index] : GameObjectHandle();
  }
  const std::vector<DefaultFireGroupEntry>* GetDefaultFireGroups(uint32_t slot) const override {
    // Null stands both for a slot past the end of the list and for one with no entries. The
    // pointer leads into defaults itself, so changing that vector can invalidate it.
    return slot < defaults.size() && !defaults[slot].empty() ? &defaults[slot] : nullptr;
  }

  std::vector<GameObjectHandle> modules;
  std::vector<std::vector<DefaultFireGroupEntry>> defaults;
};

FireGroup GroupWith(uint32_t primarySlot) {
  FireGroup group;
  group.primary.Set(primarySlot, true);
  return group;
}

class FireGroupsTest : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    global_.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA_);
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
  }
  void TearDown() override {
    // The world comes down while the cockpit module is still started, the reverse of the order in
    // SetUp.
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
  }
  // A ship not yet activated, with the given modules in its slots (a
  // module whose data is null is left out of its slot).
  void MakeShip(const std::vector<ModuleData>& modules, bool live = true) {
    for (const ModuleData& m : modules) {
      // Held by unique_ptr so that the address given to AddComponent stays the same when data_
      // grows.
      data_.push_back(std::make_unique<ModuleData>(m));
      ObjectPrototype& prototype = NewPrototype("Gun");
      EXPECT_TRUE(prototype.AddComponent(oStringA(Gun::kClassName), data_.back().get(), sizeof(ModuleData)));
      guns_.push_back(MakeLive(prototype));
    }
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA("ShipControl")));
    EXPECT_TRUE(prototype.AddComponent(oStringA(Slots::kClassName)));
    EXPECT_TRUE(prototype.AddComponentByKey(FireGroupsManagerComponent::kClassKey));
    ship_ = Create(prototype);
    objects_.push_back(ship_);
    slots_ = ComponentOf<Slots>(ship_);
    groups_ = ComponentOf<FireGroupsManagerComponent>(ship_);
    // Filled after creation but before GoLive, because activation looks at the slots. The whole of
    // guns_ is taken, so a test that makes a second ship must clear guns_ first; after a first
    // ship with two modules, the new ones would otherwise start at slot 2.
    slots_->modules = guns_;
    if (live) GoLive();
  }
  void GoLive() {
    GameObject::FromHandle(ship_)->GoLive();
    // Waits for the handle to report live, so that callers see the state activation leaves behind.
    PassUntil([&] { return ship_.IsLive(); });
  }
  IShipControl* Control() const { return ship_.GetInterfacePlain<IShipControl>(); }
  Gun* GunAt(size_t i) const { return ComponentOf<Gun>(guns_[i]); }
  void Frame() {
    const float dt = 1.0f / 60.0f;
    hubA_.Run(&dt);
  }

  SubscriberHub hubA_;
  SubscriberHub hubC_;
  std::vector<std::unique_ptr<ModuleData>> data_;
  std::vector<GameObjectHandle> guns_;
  GameObjectHandle ship_;
  Slots* slots_ = nullptr;
  FireGroupsManagerComponent* groups_ = nullptr;
  // As fixture members, the two component types exist before SetUp and until after TearDown, so
  // MakeShip can name them by kClassName throughout a test.
  ComponentType<Gun> gunType_{Gun::kClassName, 8};
  ComponentType<Slots> slotsType_{Slots::kClassName, 4};
};

TEST_F(FireGroupsTest, TheGroupCountStaysWithinOneToEight) {
  MakeShip({});
  // Pairs of the count asked for and the count expected: 0 is raised to 1 and 12 is cut to 8.
  const uint32_t cases[][2] = {{0, 1}, {3, 3}, {8, 8}, {12, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    groups_->SetGroupCount(c[0]);
    EXPECT_EQ(groups_->GetGroupCount(), c[1]);
  }
  // The last case left eight groups, so adding one more must change nothing.
  groups_->AddGroup();
  EXPECT_EQ(groups_->GetGroupCount(), 8u);
}

TEST_F(FireGroupsTest, ASlotIsInOneSetAtMostAndOutOfRangeArgumentsAreIgnored) {
  MakeShip({});
  groups_->SetGroupCount(2);
  groups_->SetAssignment(1, 5, 1);
  groups_->SetAssignment(1, 5, 2);
  EXPECT_EQ(groups_->GetAssignment(1, 5), 2);
  EXPECT_FALSE(groups_->Group(1).primary.Test(5));
  // An assignment is 1 for primary and 2 for secondary; another value such as 7 takes the slot out
  // of both sets.
  groups_->SetAssignment(1, 5, 7);
  EXPECT_EQ(groups_->GetAssignment(1, 5), 0);
  groups_->SetAssignment(2, 5, 1);    // no group 2
  groups_->SetAssignment(0, 128, 1);  // no slot 128
  EXPECT_EQ(groups_->GetAssignment(2, 5), 0);
  EXPECT_EQ(groups_->GetAssignment(0, 128), 0);
  EXPECT_TRUE(groups_->IsGroupEmpty(0));
  // Group 5 does not exist here, and a missing group reads as empty.
  EXPECT_TRUE(groups_->IsGroupEmpty(5));
}

TEST_F(FireGroupsTest, CyclingWrapsAroundAndNextWinsWhenBothAreAsked) {
  MakeShip({ModuleData{}});
  groups_->SetGroupCount(3);
  struct Step {
    bool next;
    bool previous;
    int32_t current;
  };
  // The steps build on each other from group 0 of three: previous wraps to 2, next wraps to 0,
  // both together give 1 (previous would have given 2), and neither stays at 1.
  const Step steps[] = {{false, true, 2}, {true, false, 0}, {true, true, 1}, {false, false, 1}};
  for (const Step& s : steps) {
    Control()->fireGroupNext = s.next;
    Control()->fireGroupPrevious = s.previous;
    Frame();
    EXPECT_EQ(groups_->GetCurrentGroup(), s.current);
    // The pass consumes both requests, so one press moves one group and is not repeated in the
    // next frame.
    EXPECT_FALSE(Control()->fireGroupNext);
    EXPECT_FALSE(Control()->fireGroupPrevious);
  }
}

TEST_F(FireGroupsTest, RemovingAGroupMovesTheLaterOnesDownAndTellsTheModules) {
  MakeShip({ModuleData{}, ModuleData{}, ModuleData{}});
  groups_->SetGroupCount(3);
  for (uint32_t g = 0; g < 3; ++g) groups_->SetAssignment(g, g, 1);
  Control()->fireGroupPrevious = true;  // 0 -> 2
  Frame();
  ASSERT_EQ(groups_->GetCurrentGroup(), 2);
  // Drops the notices from the set-up and the cycling, so that only those caused by RemoveGroup
  // are compared below.
  GunAt(2)->membership.clear();
  groups_->RemoveGroup(1);
  EXPECT_EQ(groups_->GetGroupCount(), 2u);
  // The current index follows its group: old group 2 is now group 1 and stays selected, and its
  // gun is told so once.
  EXPECT_EQ(groups_->GetCurrentGroup(), 1);
  EXPECT_EQ(groups_->GetAssignment(1, 2), 1);  // the old group 2
  EXPECT_EQ(GunAt(2)->membership, std::vector<bool>{true});
  EXPECT_TRUE(groups_->Group(7).IsEmpty());
}

TEST_F(FireGroupsTest, EmptyGroupsAreRemovedButTheLastOneStays) {
  MakeShip({});
  groups_->SetGroupCount(3);
  groups_->SetAssignment(1, 4, 2);
  groups_->RemoveEmptyGroups();
  EXPECT_EQ(groups_->GetGroupCount(), 1u);
  EXPECT_EQ(groups_->GetAssignment(0, 4), 2);
  // Empties the only group left, which must survive the next removal because the count may not
  // fall below 1.
  groups_->SetAssignment(0, 4, 0);
  groups_->RemoveEmptyGroups();
  EXPECT_EQ(groups_->GetGroupCount(), 1u);
}

TEST_F(FireGroupsTest, TheDefaultsFollowTheSlotEntriesOrTheSimpleRule) {
  // Slot entries: (3, primary) for slot 0 raises the count to 4.
  MakeShip({ModuleData{}, ModuleData{}}, false);
  // An entry is a group index and whether the primary set is meant. Slot 1 is secondary in group 0
  // and primary in group 1, as a slot may have a different trigger in each group.
  slots_->defaults = {{{3, true}}, {{0, false}, {1, true}}};
  GoLive();
  EXPECT_TRUE(groups_->DefaultsBuilt());
  EXPECT_EQ(groups_->GetGroupCount(), 4u);
  EXPECT_EQ(groups_->GetAssignment(3, 0), 1);
  EXPECT_EQ(groups_->GetAssignment(0, 1), 2);
  EXPECT_EQ(groups_->GetAssignment(1, 1), 1);

  // Simple: weapons of kind bits within 0x27 go to group 0's primary set.
  guns_.clear();
  MakeShip({ModuleData{0x1}, ModuleData{0x20}, ModuleData{0x8}, ModuleData{0}}, false);
  groups_->UseSimpleDefaults();
  GoLive();
  // 0x27 is 0x20 + 0x4 + 0x2 + 0x1, so kinds 0x1 and 0x20 match. 0x8 shares no bit with it and 0
  // has none, so slots 2 and 3 stay unassigned.
  const int32_t expected[] = {1, 1, 0, 0};
  for (uint32_t slot = 0; slot < 4; ++slot) EXPECT_EQ(groups_->GetAssignment(0, slot), expected[slot]) << slot;
}

TEST_F(FireGroupsTest, SlotsThatCannotBeTriggeredAreClearedAtActivation) {
  MakeShip({ModuleData{}, ModuleData{0, false}, ModuleData{0, true, true}, ModuleData{}}, false);
  // Slot 4 holds a module that never went live.
  data_.push_back(std::make_unique<ModuleData>());
  ObjectPrototype& idle = NewPrototype("Idle");
  EXPECT_TRUE(idle.AddComponent(oStringA(Gun::kClassName), data_.back().get(), sizeof(ModuleData)));
  // Created without GoLive, so the slot holds a real object that has a trigger but is not live.
  GameObjectHandle notLive = Create(idle);
  objects_.push_back(notLive);
  slots_->modules.push_back(notLive);
  oArray<FireGroup> saved;
  FireGroup all;
  for (uint32_t slot = 0; slot < 5; ++slot) all.primary.Set(slot, true);
  saved.Append(all);
  // Puts all five slots in the primary set before activation, so a 0 below means that activation
  // cleared the slot.
  groups_->CopyFrom(saved, 0);
  GoLive();
  // Slot 1 has no trigger interface, slot 2 is kept out of fire groups and slot 4 is not live;
  // slots 0 and 3 keep their assignment.
  const int32_t expected[] = {1, 0, 0, 1, 0};
  for (uint32_t slot = 0; slot < 5; ++slot) EXPECT_EQ(groups_->GetAssignment(0, slot), expected[slot]) << slot;
}

TEST_F(FireGroupsTest, TheTriggerPassFiresEachModuleWithItsAssignedTrigger) {
  MakeShip({ModuleData{}, ModuleData{}, ModuleData{}});
  groups_->SetAssignment(0, 0, 1);
  groups_->SetAssignment(0, 1, 2);
  Control()->firePrimary = true;
  Frame();
  EXPECT_EQ(GunAt(0)->fired, std::vector<bool>{true});
  EXPECT_EQ(GunAt(1)->fired, std::vector<bool>{false});
  // A gun in neither set is still called, with false.
  EXPECT_EQ(GunAt(2)->fired, std::vector<bool>{false});
  Control()->firePrimary = false;
  Control()->fireSecondary = true;
  Frame();
  EXPECT_EQ(GunAt(0)->fired.back(), false);
  EXPECT_EQ(GunAt(1)->fired.back(), true);
  EXPECT_TRUE(groups_->HasWeapons(0));
  EXPECT_FALSE(groups_->HasLiveTrigger(1));
}

TEST_F(FireGroupsTest, AComputerPilotedShipRunsNoTriggerPass) {
  MakeShip({ModuleData{}}, false);
  // Set before activation. The gun is assigned and the trigger pressed, so the pilot flag alone
  // accounts for the empty list, which lacks even a false.
  Control()->aiPiloted = true;
  groups_->SetAssignment(0, 0, 1);
  GoLive();
  Control()->firePrimary = true;
  Frame();
  EXPECT_TRUE(GunAt(0)->fired.empty());
}

TEST_F(FireGroupsTest, CopyFromKeepsTheCurrentGroupWhenTheSavedOneIsOutOfRange) {
  MakeShip({});
  groups_->SetGroupCount(3);
  Control()->fireGroupNext = true;
  Frame();
  ASSERT_EQ(groups_->GetCurrentGroup(), 1);
  oArray<FireGroup> saved;
  for (uint32_t i = 0; i < 3; ++i) saved.Append(GroupWith(i));
  // Index 5 is past the three saved groups: the groups are still taken over, but the current group
  // stays at 1.
  groups_->CopyFrom(saved, 5);
  EXPECT_EQ(groups_->GetGroupCount(), 3u);
  EXPECT_EQ(groups_->GetCurrentGroup(), 1);
  groups_->CopyFrom(saved, 2);
  EXPECT_EQ(groups_->GetCurrentGroup(), 2);
  oArray<FireGroup> copy;
  // Starts at a value that cannot be a result, so reading 2 afterwards shows that CopyTo wrote it.
  uint32_t current = 9;
  groups_->CopyTo(&copy, &current);
  ASSERT_EQ(copy.Count(), 3u);
  EXPECT_TRUE(copy[2] == GroupWith(2));
  EXPECT_EQ(current, 2u);
}

TEST_F(FireGroupsTest, TheGroupsTravelAsEightRecordsAndBadValuesAreRefusedOrClamped) {
  MakeShip({});
  groups_->SetGroupCount(2);
  groups_->SetAssignment(1, 100, 2);
  FireGroup received[IFireGroups::kMaxGroups];
  ReplRef<ReplicatedVariable> variable = MakeFireGroupsVariable(received);
  EXPECT_STREQ(variable->TypeName(), "FireGroups");
  // What the ship writes: the count 8, then each record's two sets.
  FireGroup sent[IFireGroups::kMaxGroups];
  sent[1].secondary.Set(100, true);
  sent[6].primary.Set(0, true);
  uint32_t words[80] = {};
  oBitStream out(words, 80 * 32);
  MakeFireGroupsVariable(sent)->Write(out);
  // A record is two sets of 128 slots, 256 bits; with the 32-bit count in front, eight records
  // make 2080 bits, or 65 of the 80 words.
  EXPECT_EQ(out.Position(), 32u + 8u * 256u);
  EXPECT_EQ(words[0], 8u);
  oBitStream in(words, out.Position());
  variable->Read(in);
  EXPECT_TRUE(received[1].secondary.Test(100));
  EXPECT_TRUE(received[6].primary.Test(0));

  struct Case {
    const char* name;
    uint32_t count;
    uint32_t bits;
  };
  // Nine records would need 2336 bits and 2560 are there, so the count alone is the reason to
  // refuse. Two records need 544 bits but only 288 are there.
  const Case refused[] = {{"nine records", 9, 80 * 32}, {"more than the bits left", 2, 32 + 256}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    uint32_t bad[80] = {};
    bad[0] = c.count;
    // Sets bits at the start of record 0, so a read that stored records before refusing the
    // message would show up in received[0].
    bad[1] = 0xFFFFFFFFu;
    oBitStream badIn(bad, c.bits);
    variable->Read(badIn);
    EXPECT_TRUE(received[1].secondary.Test(100));
    EXPECT_FALSE(received[0].primary.Test(0));
  }

  // A received group count of 0 or 12 reads 1 or 8; a current group at or
  // above the count reads 0.
  MessageDispatcher records;
  groups_->RegisterVariables(records);
  // Writes straight into the component's own variables, past the setters' limits, as a received
  // message could. The indices rely on RegisterVariables adding the current group first and the
  // count second.
  auto* current = static_cast<uint32_t*>(const_cast<void*>(records.Variables()[0].address));
  auto* count = static_cast<uint32_t*>(const_cast<void*>(records.Variables()[1].address));
  // Columns are the received count and current group, then the expected two. With 12 and 7 the
  // count becomes 8 and 7 still fits; with 3 and 3 the index equals the count and falls back to 0.
  const uint32_t cases[][4] = {{0, 0, 1, 0}, {12, 7, 8, 7}, {3, 3, 3, 0}, {3, 2, 3, 2}};
  for (const auto& c : cases) {
    *count = c[0];
    *current = c[1];
    groups_->OnVariablesReceived();
    EXPECT_EQ(groups_->GetGroupCount(), c[2]);
    EXPECT_EQ(groups_->GetCurrentGroup(), static_cast<int32_t>(c[3]));
  }
}

}  // namespace fire_groups_test
