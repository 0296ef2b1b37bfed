/*
 * Builds real group objects in a test world and checks how the controller keeps its members,
 * formation, leader and replicated state. A test lays out prototype words in an arena block, lets
 * MakeGroup and MakeCraft create live objects from them, and joins the ships to member records. It
 * then sets positions, standings or contacts on the Craft components, and Frame runs the update
 * hub once so that the controller reacts to them. Results are read from the member records, from
 * the calls the crafts recorded and from the states asked of GroupMachines. The update needs live
 * objects, so the makers wait for that before they return.
 */
#include "game/ai_groups/group_controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/random_service.h"
#include "galaxy/systems/location_interface.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/interfaces/faction_relations.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/tactic_sets.h"
#include "game/interfaces/target_calculation.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/steering_fixture.h"
#include "tests/support/arena_data_block.h"

namespace group_controller_test {

using Words = std::vector<uint32_t>;

// Blocks are made of 32-bit words, so a float goes in as its bit pattern: 1.0f becomes 0x3F800000.
// The memcpy reads those bits without breaking the aliasing rules.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// The group object's state machines: one machine "GroupController" whose
// state is the last one asked for.
class GroupMachines final : public ComponentBase, public IStateMachineHost, private IBoundImplementation {
 public:
  GroupMachines(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStateMachineHost>(registry, this, clearing);
  }
  bool HasEntry(const char* name) const override { return std::string(name) == "GroupController"; }
  // Binds the result to this object with index 0, so what the controller later asks of the machine
  // arrives in InvokeBound below. Another name leaves out untouched.
  bool GetMachine(BoundInterface& out, const char* name) override {
    if (!HasEntry(name)) return false;
    out = BoundInterface{this, 0};
    return true;
  }
  // This and the other machine calls below refuse, since the tests only need the lookup by name.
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
  // States in the order they were asked for. Tests compare the whole list, so a request repeated
  // on a later update would fail them.
  std::vector<std::string> requests;

 private:
  bool InvokeBound(int32_t, const char* text) override {
    requests.push_back(text);
    return true;
  }
  // The pointer leads into the last request's string, so it holds only until the next request is
  // added.
  const char* GetBoundName(int32_t) const override { return requests.empty() ? "" : requests.back().c_str(); }
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return true; }
};

// A member ship: its tactic sets record what the group hands them; its
// position, launch point, hostile contacts and standing are the test's.
class Craft final : public ComponentBase,
                    public ITacticSets,
                    public ISensorContacts,
                    public ILocation,
                    public ITargetCalculation,
                    public IFactionRelations {
 public:
  Craft(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // One routine both adds and removes the interfaces, as the clearing flag says. MakeCraft finds
  // the component through ITacticSets and casts back down to Craft, so that entry has to stay.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ITacticSets>(registry, this, clearing);
    RegisterInterface<ISensorContacts>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ITargetCalculation>(registry, this, clearing);
    RegisterInterface<IFactionRelations>(registry, this, clearing);
  }
  // ITacticSets.
  void SetAttackParameters(float, const GameObjectHandle&, const GameObjectHandle&, int32_t, bool) override {}
  void SetWingmanParameters(float, const GameObjectHandle&, const GameObjectHandle&, bool) override {}
  void SetFormationParameters(float weight, float, float speed, const GameObjectHandle&,
                              const GameObjectHandle& reference, const oMatrix44& offset, bool align, bool,
                              bool) override {
    // std::to_string writes six decimals, so a weight of 1 and a speed of -1 without alignment
    // give "Formation 1.000000 -1.000000".
    calls.push_back("Formation " + std::to_string(weight) + " " + std::to_string(speed) + (align ? " align" : ""));
    lastOffset = offset;
    lastReference = reference;
  }
  void SetPatrolParameters(const float[2], oVector4, float, const GameObjectHandle&, const GameObjectHandle&,
                           const oMatrix44&, float, const PatrolPoint*, uint32_t, float, bool) override {}
  // The text tells only whether a handle was given: "group" stands for a set handle, whichever
  // object it names.
  void ClearFormationParameters(const GameObjectHandle& member) override {
    calls.push_back(member.IsSet() ? "ClearFormation group" : "ClearFormation none");
  }
  void ClearDockingParameters(const GameObjectHandle&) override { calls.push_back("ClearDocking"); }
  void ClearLaunchParameters(const GameObjectHandle&) override { calls.push_back("ClearLaunch"); }
  // ISensorContacts.
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  // The controller gets the map itself, so a contact the test inserts or erases is seen at the
  // next update without further calls.
  const RadarContactMap* GetShipContactMap() const override { return &contacts; }
  // Keeps the last handle given, so an unset one here shows that the link was taken away.
  void SetGroupObject(const GameObjectHandle& group) override { groupLink = group; }
  // ILocation.
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  void GetAngularVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // ITargetCalculation.
  ITargetState* GetTargetState(uint32_t index) override { return index == 0 ? &launchPoint : nullptr; }
  // IFactionRelations.
  float GetStandingTowards(const GameObjectHandle&) const override { return standing; }
  // Stays false, so in these tests hostility comes from the relation numbers in the contact map
  // alone.
  bool IsHostileTowards(const GameObjectHandle&) const override { return false; }

  // The group's calls in order; tests compare the list, its last entry or its length.
  std::vector<std::string> calls;
  oMatrix44 lastOffset = oMatrix44::Identity();
  GameObjectHandle lastReference;
  RadarContactMap contacts;
  GameObjectHandle groupLink;
  oMatrix44 transform = oMatrix44::Identity();
  // Handed out as target state 0, the place a launching member's distance is measured from.
  steering_test::Target launchPoint;
  // The answer to a standing query, whoever is asked about. The leaving test moves it around -80.
  float standing = 0.0f;
};

// Fixture for one or more groups made in turn. The members group_ and machines_ belong to the
// group made last, while earlier groups stay in the world.
class GroupControllerTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    // The module starts before the object world and is shut down after it, in the reverse order in
    // TearDown.
    AIGroupsModule::Startup();
    ObjectWorld::SetUp();
    // Registered before a test makes its first group, so that a group going live finds the hub its
    // update subscribes to.
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    data_ = std::make_unique<ArenaDataBlock>(8192);
  }
  // The handles and the data block are let go while the arena still runs, because the block's
  // words live inside it.
  void BeforeArenaStops() override {
    crafts_.clear();
    data_.reset();
  }
  // The world goes first so that its objects are gone before the hub's lists are released and the
  // module shuts down.
  void TearDown() override {
    ObjectWorld::TearDown();
    hub_.ReleaseLists();
    AIGroupsModule::Shutdown();
  }
  // Words in a block refer to other data by its offset in the arena, not by pointer, so the
  // argument must lie inside the arena.
  uint32_t At(const void* placed) const { return ResourceArena::Get()->OffsetOf(placed); }
  // A group members entry's words.
  Words Entry(const char* ship, const char* role, uint32_t count, uint16_t optional = 0) {
    // Six words: ship text, customisation records, role text, count, optional mark and number of
    // records. Both record words are 0 here, so these members have no customisation.
    return {data_->Text(ship), 0, data_->Text(role), count, optional, 0};
  }
  // Joins the entries into one run of words and gives its offset; two entries make twelve words.
  // An empty list gives 0, which stands for no entries.
  uint32_t Entries(const std::vector<Words>& entries) {
    Words all;
    for (const Words& e : entries) all.insert(all.end(), e.begin(), e.end());
    return all.empty() ? 0 : At(data_->Words(all));
  }
  // A live group object whose prototype block holds the entries and the
  // capital entry (0: none).
  GroupController* MakeGroup(const std::vector<Words>& entries, uint32_t capital = 0, uint32_t keepAlive = 0) {
    // The third word leads to the entries and the fourth counts them. The capital entry has its
    // own word, so it is not part of that count.
    const Words block = {0, 0, Entries(entries), static_cast<uint32_t>(entries.size()), capital, keepAlive};
    ObjectPrototype& prototype = Prototype("Group", {});
    EXPECT_TRUE(prototype.AddComponent("GroupMachines"));
    // The size is in bytes: six words make 24.
    EXPECT_TRUE(prototype.AddComponent("GroupController", block.data(), static_cast<uint32_t>(block.size() * 4)));
    group_ = Create(prototype);
    GameObject::FromHandle(group_)->GoLive();
    // The interfaces below are asked for only after the object is live, so the wait has to come
    // first.
    PassUntil([&] { return group_.IsLive(); });
    EXPECT_TRUE(group_.IsLive());
    // The downcast holds because the prototype above got a GroupMachines component, which is the
    // one offering this interface.
    machines_ = static_cast<GroupMachines*>(group_.GetInterface<IStateMachineHost>());
    return static_cast<GroupController*>(group_.GetInterface<IGroupController>());
  }
  // A live member ship.
  GameObjectHandle MakeCraft(Craft** craft) {
    ObjectPrototype& prototype = Prototype("Craft", {});
    EXPECT_TRUE(prototype.AddComponent("Craft"));
    const GameObjectHandle ship = Create(prototype);
    GameObject::FromHandle(ship)->GoLive();
    PassUntil([&] { return ship.IsLive(); });
    EXPECT_TRUE(ship.IsLive());
    *craft = static_cast<Craft*>(ship.GetInterface<ITacticSets>());
    // Ships are kept in the order they were made, so crafts_[0] is the test's first ship.
    crafts_.push_back(ship);
    return ship;
  }
  // Places the entries first, then a three-word head with mode, entries offset and count. The
  // result points into data_, so it is good only while that block lives.
  const FormationData* Formation(uint32_t mode, const std::vector<Words>& entries) {
    Words all;
    for (const Words& e : entries) all.insert(all.end(), e.begin(), e.end());
    return reinterpret_cast<const FormationData*>(
        data_->Words({mode, At(data_->Words(all)), static_cast<uint32_t>(entries.size())}));
  }
  Words FormationEntryWords(const char* role, uint32_t kind, float spacing, float second, uint32_t hasMax = 0,
                            uint32_t max = 0) {
    // Nine words. The maximum in the last word counts only when the word before it is set: 1 and 2
    // limit the role to two slots, while 0 and 0 leave it open.
    return {data_->Text(role), kind, Bits(spacing), Bits(second), 0, 0, 0, hasMax, max};
  }
  // One update of 16 ms for everything subscribed to the hub.
  void Frame() {
    float dt = 0.016f;
    hub_.Run(&dt);
  }
  // One "ship/role" text per record in record order, so one comparison checks names, count and
  // order together.
  static std::vector<std::string> Roles(const GroupController& g) {
    std::vector<std::string> out;
    for (const GroupMemberRecord& m : g.Members()) out.push_back(m.shipName.Text() + std::string("/") + m.role.Text());
    return out;
  }

  SubscriberHub hub_;
  // The name has to match the one MakeGroup gives to AddComponent, or the prototype could not find
  // the type.
  ComponentType<GroupMachines> machinesType_{"GroupMachines", 4};
  ComponentType<Craft> craftType_{"Craft", 8};
  std::unique_ptr<ArenaDataBlock> data_;
  GameObjectHandle group_;
  GroupMachines* machines_ = nullptr;
  std::vector<GameObjectHandle> crafts_;
};

// The capital is passed apart from the entries yet becomes record 0. The escort entry with a count
// of 2 fills records 1 and 2, and the scout gets record 3.
TEST_F(GroupControllerTest, TheCapitalEntryComesFirstFlyingAndJoinsAsTheGroupObject) {
  const uint32_t capital = Entries({Entry("StandInCarrier", "Capital", 1)});
  GroupController* group =
      MakeGroup({Entry("StandInFighter", "Escort", 2, 1), Entry("StandInScout", "Scout", 1)}, capital);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(Roles(*group), (std::vector<std::string>{"StandInCarrier/Capital", "StandInFighter/Escort",
                                                     "StandInFighter/Escort", "StandInScout/Scout"}));
  const GroupMemberArray& m = group->Members();
  EXPECT_EQ(m[0].status, MemberStatus::kFlying);
  // Entry indices count the prototype's entries list, where the capital does not stand, so it has
  // -1 while the escorts have 0 and the scout 1.
  EXPECT_EQ(m[0].entryIndex, -1);
  EXPECT_FALSE(m[0].fromPrototype);
  // The capital is the group object itself, so its record has an object from the start and needs
  // no spawn.
  EXPECT_EQ(m[0].object, group_);
  for (uint32_t i = 1; i < 4; ++i) {
    EXPECT_EQ(m[i].status, MemberStatus::kDocked) << i;
    EXPECT_TRUE(m[i].fromPrototype) << i;
    EXPECT_EQ(m[i].formationSlot, -1) << i;
    EXPECT_EQ(m[i].task, MemberTask::kUnallocated) << i;
  }
  EXPECT_EQ(m[1].entryIndex, 0);
  // The mark belongs to the entry and is copied to the records made from it.
  EXPECT_TRUE(m[2].optional);
  EXPECT_EQ(m[3].entryIndex, 1);
  EXPECT_TRUE(group->IsSubscribed());
  EXPECT_TRUE(group->IsInGroup(group_));
  // Tasks by role.
  EXPECT_EQ(group->AssignTaskByRole(MemberTask::kAttack, "Scout"), 3);
  // The only scout already holds a task, so the second request finds no free record and gives -1.
  EXPECT_EQ(group->AssignTaskByRole(MemberTask::kAttack, "Scout"), -1);
  // Without a role the first record with no task is taken, here the capital at index 0.
  EXPECT_EQ(group->AssignTask(MemberTask::kFormation), 0);
  // Releasing makes record 3 unallocated again, so the same request succeeds once more.
  group->ReleaseTask(3);
  EXPECT_EQ(group->AssignTaskByRole(MemberTask::kAttack, "Scout"), 3);
}

// The capital is the group object, so with no other member there is nothing for the update to look
// after.
TEST_F(GroupControllerTest, AGroupOfItsCapitalAloneDoesNotRunItsUpdate) {
  const uint32_t capital = Entries({Entry("StandInCarrier", "Capital", 1)});
  GroupController* group = MakeGroup({}, capital);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetMemberCount(), 1);
  EXPECT_FALSE(group->IsSubscribed());
}

TEST_F(GroupControllerTest, BudgetsAddConfiguredEntriesUntilTheyAreUsedUp) {
  // The counts are ships per entry, and members is the total expected after the budget is spent.
  struct Case {
    const char* name;
    int32_t budget;
    std::vector<uint32_t> counts;
    uint32_t members;
  };
  // An entry goes in whole or not at all. With a budget of 5 and entries of 2, two of them make 4
  // and the 1 left over fits none. A budget of 4 takes a single entry of 2 twice, while -1 takes 1
  // + 3 + 2 = 6.
  const Case cases[] = {
      {"-1: every entry once", -1, {1, 3, 2}, 6},
      {"0: nothing", 0, {1, 3}, 0},
      {"4 from one entry of 2: twice", 4, {2}, 4},
      {"4 from entries of 1 and 3", 4, {1, 3}, 4},
      {"5 from entries of 2 and 2: stops at 4", 5, {2, 2}, 4},
      {"2 from an entry of 3: none fits", 2, {3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new group for each case, because members are added to those already there.
    GroupController* group = MakeGroup({});
    std::vector<Words> entries;
    for (uint32_t n : c.counts) entries.push_back(Entry("StandInFighter", "Escort", n));
    const auto* data = reinterpret_cast<const GroupMembersData*>(
        data_->Words({Entries(entries), static_cast<uint32_t>(entries.size())}));
    group->SetMemberConfiguration("Wing", c.budget, false, false);
    // A fixed seed keeps the draws repeatable. The totals do not hang on the order: 3 then 1 and 1
    // then 3 both make 4.
    RandomService random(7);
    group->AddConfiguredMembers(data, random);
    EXPECT_EQ(group->Members().Count(), c.members);
    for (const GroupMemberRecord& m : group->Members()) {
      // Configured records are told apart from the prototype's, because their entry index counts
      // the entries of the configured data instead.
      EXPECT_FALSE(m.fromPrototype);
      EXPECT_GE(m.entryIndex, 0);
    }
  }
  // Without GroupMembers: nothing for -1 and 0, the drawn escort ship for a
  // positive budget.
  for (int32_t budget : {-1, 0, 3}) {
    GroupController* group = MakeGroup({});
    group->SetMemberConfiguration("", budget, false, false);
    RandomService random(11);
    group->AddConfiguredMembers(nullptr, random);
    ASSERT_EQ(group->Members().Count(), budget > 0 ? 3u : 0u) << budget;
    for (const GroupMemberRecord& m : group->Members()) {
      EXPECT_STREQ(m.role.Text(), "EscortNoRotate");
      const std::string ship = m.shipName.Text();
      // Each of the four names is accepted, so the check does not depend on what the seed draws.
      EXPECT_TRUE(ship == "Skarrow" || ship == "BrakkelMkIII" || ship == "Vossik" || ship == "Quarn") << ship;
      // The draw is made for the group as a whole: with a budget of 3, all three records carry the
      // same ship.
      EXPECT_EQ(ship, group->Members()[0].shipName.Text());
    }
  }
}

TEST_F(GroupControllerTest, ALaunchingMemberFliesOnceItIsWithin50MetresOfItsLaunchPoint) {
  GroupController* group = MakeGroup({Entry("StandInFighter", "Escort", 1)});
  Craft* craft = nullptr;
  const GameObjectHandle ship = MakeCraft(&craft);
  group->MemberJoined(0, ship);
  // The status is set by hand, so the test covers only the step from launching to flying and not
  // the spawn.
  group->SetMemberStatus(0, MemberStatus::kLaunching);
  Craft* leader = nullptr;
  // The leader comes from outside the prototype's single entry; the end of the test reaches it as
  // member 1.
  group->SetLeader(MakeCraft(&leader));
  EXPECT_EQ(leader->groupLink, group_);
  ASSERT_TRUE(group->IsSubscribed() || group->GetMemberCount() == 2);
  group->OnActivated();
  craft->launchPoint.valid = true;
  craft->launchPoint.transform = oMatrix44::Identity();
  // The distance is the root of 30² + 40², exactly 50, and the limit itself does not count as
  // within.
  craft->transform.translation = oVector4(0.0f, 30.0f, 40.0f, 1.0f);  // exactly 50 m
  Frame();
  Frame();
  EXPECT_EQ(group->GetMemberStatus(0), MemberStatus::kLaunching);
  // The root of 900 + 1599.2 is about 49.992, just under the limit, so one update is enough.
  craft->transform.translation = oVector4(0.0f, 30.0f, 39.99f, 1.0f);
  Frame();
  EXPECT_EQ(group->GetMemberStatus(0), MemberStatus::kFlying);
  // The pad hold it was launched with (set under the group's handle) ends.
  EXPECT_EQ(craft->calls, std::vector<std::string>{"ClearFormation group"});
  // A launching member without its interfaces is dead.
  group->SetMemberStatus(1, MemberStatus::kLaunching);
  // The group object has no Craft component, so it serves as a launching member without the
  // interfaces the update asks for.
  group->MemberJoined(1, group_);
  Frame();
  EXPECT_EQ(group->GetMemberStatus(1), MemberStatus::kDead);
}

// Slots belong to a role's entry in the formation. A member can hold a slot before it has a ship,
// and its ship is told only when it is placed.
TEST_F(GroupControllerTest, FormationsGiveTheSmallestFreeSlotAndTheSameNameTwiceChangesNothing) {
  GroupController* group = MakeGroup({Entry("StandInFighter", "Escort", 3), Entry("StandInScout", "Scout", 1)});
  group->Resources().AddFormation(
      "Wedge", Formation(1, {FormationEntryWords("Escort", 4, 10, 0, 1, 2), FormationEntryWords("Lead", 0, 0, 0)}));
  group->Resources().AddFormation("Line", Formation(0, {FormationEntryWords("Escort", 3, 20, 5)}));
  Craft* craft = nullptr;
  // Only record 1 gets a ship, so the formation calls recorded below can only come from that
  // member.
  group->MemberJoined(1, MakeCraft(&craft));
  EXPECT_FALSE(group->HasFormation());
  group->PlaceInFormation(0);
  EXPECT_EQ(group->GetMemberFormationSlot(0), -1);  // no formation yet

  // Cleared so that the mask below shows what SetFormation alone marks. No member holds a slot
  // yet, so only the formation bit is set.
  group->ClearDirty();
  group->SetFormation("Wedge");
  EXPECT_TRUE(group->HasFormation());
  EXPECT_EQ(group->DirtyMask(), uint32_t{GroupController::kFormationBit});
  for (int32_t i = 0; i < 4; ++i) group->PlaceInFormation(i);
  // Escorts take slots 0 and 1 (the entry's maximum is 2); the scout's role
  // has no entry.
  EXPECT_EQ(group->GetMemberFormationSlot(0), 0);
  EXPECT_EQ(group->GetMemberFormationSlot(1), 1);
  EXPECT_EQ(group->GetMemberFormationSlot(2), -1);
  EXPECT_EQ(group->GetMemberFormationSlot(3), -1);
  ASSERT_EQ(craft->calls, std::vector<std::string>{"Formation 1.000000 -1.000000"});
  // Slot 1 lies one spacing of 10 behind and to the side at 30 degrees: 10 × 0.5 = 5 and 10 ×
  // 0.8660254 = 8.660254, both negative.
  EXPECT_NEAR(craft->lastOffset.translation.x(), -5.0f, 1e-4f);
  EXPECT_NEAR(craft->lastOffset.translation.z(), -8.660254f, 1e-4f);
  // The placed flag says that a ship has been given its parameters, which is more than holding a
  // slot.
  EXPECT_TRUE(group->Members()[1].placed);
  EXPECT_FALSE(group->Members()[0].placed);  // no ship yet

  group->ClearDirty();
  // Formation names compare without regard to case, so this is the same formation and nothing is
  // marked for replication.
  group->SetFormation("WEDGE");
  EXPECT_EQ(group->DirtyMask(), 0u);
  EXPECT_EQ(group->GetMemberFormationSlot(1), 1);

  // Freed slots are taken again from the smallest.
  group->RemoveFromFormation(0);
  EXPECT_EQ(group->GetMemberFormationSlot(0), -1);
  // Member 2 found no room before. With slot 0 free it takes that one, not a slot matching its own
  // index.
  group->PlaceInFormation(2);
  EXPECT_EQ(group->GetMemberFormationSlot(2), 0);
  // A formation without room for a slot takes the member out of it; the
  // kind-3 entry aligns its members.
  craft->calls.clear();
  group->SetFormation("Line");
  // "Line" sets no maximum for escorts, so slot 1 still exists there and the member keeps it.
  EXPECT_EQ(group->GetMemberFormationSlot(1), 1);
  group->RemoveFromFormation(1);
  // The list was emptied before the change to "Line", so this single entry also shows that
  // changing the formation sends the ship nothing by itself.
  EXPECT_EQ(craft->calls, std::vector<std::string>{"ClearFormation group"});
  group->PlaceInFormation(1);
  EXPECT_EQ(craft->calls.back(), "Formation 1.000000 -1.000000 align");
  EXPECT_EQ(group->GetMemberFormationSlot(1), 1);
  // No name: every member leaves its slot.
  group->SetFormation(nullptr);
  EXPECT_FALSE(group->HasFormation());
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(group->GetMemberFormationSlot(i), -1);
  // A name that is not loaded leaves everything as it is.
  group->SetFormation("Wedge");
  group->PlaceInFormation(0);
  group->SetFormation("Sphere");
  EXPECT_EQ(group->GetMemberFormationSlot(0), 0);
  // The name is kept along with the slots, so a failed lookup does not leave the group naming a
  // formation it cannot find.
  EXPECT_STREQ(group->FormationName().Text(), "Wedge");
}

// The limit is inclusive: a standing of -79.9 stays and exactly -80 leaves.
TEST_F(GroupControllerTest, AMemberWhoseStandingTowardsTheLeaderFallsToMinus80Leaves) {
  for (float standing : {-79.9f, -80.0f}) {
    SCOPED_TRACE(standing);
    GroupController* group = MakeGroup({Entry("StandInFighter", "Escort", 1)});
    group->Resources().AddFormation("Wedge", Formation(1, {FormationEntryWords("Escort", 4, 10, 0)}));
    group->SetFormation("Wedge");
    Craft* leader = nullptr;
    group->SetLeader(MakeCraft(&leader));
    Craft* craft = nullptr;
    group->MemberJoined(0, MakeCraft(&craft));
    group->PlaceInFormation(0);
    // Set by hand so that the check below can see the link being cleared when the member leaves.
    craft->groupLink = group_;
    craft->standing = standing;
    group->OnActivated();
    Frame();
    Frame();
    if (standing > -80.0f) {
      // Joining gives the record a ship but leaves its status alone, so a member that stays is
      // still docked.
      EXPECT_EQ(group->GetMemberStatus(0), MemberStatus::kDocked);
    } else {
      EXPECT_EQ(group->GetMemberStatus(0), MemberStatus::kDead);
      EXPECT_FALSE(craft->groupLink.IsSet());
      // The launch parameters are the last thing cleared as the ship is let go.
      EXPECT_EQ(craft->calls.back(), "ClearLaunch");
      // Once it has left, later frames neither place it again nor hear its
      // contacts.
      Craft* enemy = nullptr;
      // A relation of -100 would turn a group with this member to attack, so an empty fighting set
      // shows that its contacts are no longer read.
      craft->contacts.FindOrInsert(MakeCraft(&enemy))->value.relation = -100.0f;
      const size_t calls = craft->calls.size();
      Frame();
      EXPECT_EQ(craft->calls.size(), calls);
      EXPECT_EQ(group->FightingSet()->Count(), 0u);
    }
  }
}

TEST_F(GroupControllerTest, HostilesOfTheMembersTurnTheGroupToAttackAndBack) {
  GroupController* group = MakeGroup({Entry("StandInFighter", "Escort", 2)});
  Craft* a = nullptr;
  Craft* b = nullptr;
  group->MemberJoined(0, MakeCraft(&a));
  group->MemberJoined(1, MakeCraft(&b));
  group->OnActivated();
  Frame();
  EXPECT_TRUE(machines_->requests.empty());
  Craft* enemy = nullptr;
  const GameObjectHandle hostile = MakeCraft(&enemy);
  // A relation of exactly -80 counts as hostile, while the -79 below does not.
  a->contacts.FindOrInsert(hostile)->value.relation = -80.0f;
  b->contacts.FindOrInsert(crafts_[0])->value.relation = -79.0f;
  // Two updates with the same contact give one request, because the group asks only when its state
  // changes.
  Frame();
  Frame();
  EXPECT_EQ(machines_->requests, std::vector<std::string>{"Attack"});
  ASSERT_EQ(group->FightingSet()->Count(), 1u);
  EXPECT_NE(group->FightingSet()->Find(hostile), nullptr);
  // The fighting set follows the contacts: without the only hostile it empties, and the group asks
  // for "Move".
  a->contacts.Erase(hostile);
  Frame();
  EXPECT_EQ(machines_->requests, (std::vector<std::string>{"Attack", "Move"}));
  EXPECT_EQ(group->FightingSet()->Count(), 0u);
}

TEST_F(GroupControllerTest, AGoneLeaderIsReplacedByTheFirstLiveMemberOfTheFirstPriorityRole) {
  GroupController* group = MakeGroup(
      {Entry("StandInFighter", "Lead", 1), Entry("StandInFighter", "Escort", 1), Entry("StandInFighter", "Escort", 1)});
  // The key is the priority and the lowest comes first, so escorts go before the lead although the
  // lead's record stands first.
  group->SetKeyedText(oStringA("Escort"), 0);
  group->SetKeyedText(oStringA("Lead"), 1);
  Craft* lead = nullptr;
  Craft* escort = nullptr;
  const GameObjectHandle leadShip = MakeCraft(&lead);
  const GameObjectHandle escortShip = MakeCraft(&escort);
  group->MemberJoined(0, leadShip);
  // Record 1 is also an escort but has no ship, so the search has to pass over it to record 2.
  group->MemberJoined(2, escortShip);  // the first escort has no ship
  group->OnActivated();
  Frame();
  EXPECT_EQ(group->GetLeader(), escortShip);
  EXPECT_EQ(group->IndexOfLeader(), 2);
  // Without a live escort the lead member takes over.
  GameObject::FromHandle(escortShip)->Kill(0);
  // The wait matters: the next update replaces the leader only if its object is no longer live.
  PassUntil([&] { return !escortShip.IsLive(); });
  Frame();
  EXPECT_EQ(group->GetLeader(), leadShip);
}

// Members placed before their ships exist (as spawning places them) take
// their places once live, on the leader their priorities chose in that
// same update; the leader holds no place itself, and when it is gone the
// next one drops its place and the others move onto it.
TEST_F(GroupControllerTest, MembersTakeTheirPlacesOnThePriorityLeaderAndMoveOntoItsSuccessor) {
  GroupController* group = MakeGroup({Entry("StandInFighter", "Escort", 3)});
  group->Resources().AddFormation("Wedge", Formation(1, {FormationEntryWords("Escort", 4, 10, 0)}));
  group->SetFormation("Wedge");
  group->SetKeyedText(oStringA("Escort"), 0);
  Craft* crafts[3] = {};
  GameObjectHandle ships[3];
  for (int32_t i = 0; i < 3; ++i) {
    // Taken before the ship is made, so this reserves the slot only; the parameters follow in the
    // update once the ship is live.
    group->PlaceInFormation(i);
    ships[i] = MakeCraft(&crafts[i]);
    group->MemberJoined(i, ships[i]);
  }
  group->OnActivated();
  Frame();
  ASSERT_EQ(group->GetLeader(), ships[0]);
  // The leader is what the others are placed on, so it gets no formation parameters although it
  // holds a slot.
  EXPECT_TRUE(crafts[0]->calls.empty());
  for (int32_t i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(crafts[i]->calls, std::vector<std::string>{"Formation 1.000000 -1.000000"});
    EXPECT_EQ(crafts[i]->lastReference, ships[0]);
  }
  GameObject::FromHandle(ships[0])->Kill(0);
  PassUntil([&] { return !ships[0].IsLive(); });
  Frame();
  ASSERT_EQ(group->GetLeader(), ships[1]);
  // The new leader was following the old one, so its place is cleared before others are placed on
  // it.
  EXPECT_EQ(crafts[1]->calls.back(), "ClearFormation group");
  EXPECT_FALSE(group->Members()[1].placed);
  // Two placements in all: one on the first leader and one on its successor.
  EXPECT_EQ(crafts[2]->calls.size(), 2u);
  EXPECT_EQ(crafts[2]->lastReference, ships[1]);
  // Placed once on the new leader, not again every update.
  Frame();
  EXPECT_EQ(crafts[2]->calls.size(), 2u);
  EXPECT_EQ(crafts[1]->calls.back(), "ClearFormation group");
}

TEST_F(GroupControllerTest, AGroupWhoseMembersAreAllDeadIsKilledUnlessKeptAlive) {
  for (uint32_t keepAlive : {0u, 1u}) {
    SCOPED_TRACE(keepAlive);
    GroupController* group = MakeGroup({Entry("StandInFighter", "Escort", 2)}, 0, keepAlive);
    // A handle of its own for this pass, checked after the group may have gone.
    const GameObjectHandle own = group_;
    group->OnActivated();
    Frame();
    EXPECT_TRUE(own.IsLive());
    group->SetMemberStatus(0, MemberStatus::kDead);
    group->SetMemberStatus(1, MemberStatus::kDead);
    Frame();
    // In the kept-alive pass the condition does not come true, so the limit of 5 ends the wait.
    PassUntil([&] { return !own.IsLive(); }, 5);
    EXPECT_EQ(own.IsLive(), keepAlive != 0);
  }
}

TEST_F(GroupControllerTest, TheGroupsStateReplicatesInItsOrderAndOnlyWhatChangedGoes) {
  GroupController* group = MakeGroup({Entry("StandInFighter", "Escort", 2)});
  MessageDispatcher& dispatcher = GameObject::FromHandle(group_)->Dispatcher();
  const std::vector<MessageDispatcher::Variable>& variables = dispatcher.Variables();
  ASSERT_GE(variables.size(), 9u);
  // The order of registration is the order in which both sides index the variables, so moving one
  // changes what its index means.
  const char* const kinds[] = {"GameObjectHandle",
                               "oStringA",
                               "oStringA",
                               "int32",
                               "bool",
                               "bool",
                               "oArray<GroupMemberRecord>",
                               "oHashMap<oStringA, oArray<oStringA> >",
                               "oHashMap<uint32, oStringA>"};
  // The controller's nine variables are the last ones in the list, so indices are counted from
  // here and not from 0.
  const size_t first = variables.size() - 9;
  for (size_t i = 0; i < 9; ++i) EXPECT_STREQ(variables[first + i].kind.Text(), kinds[i]) << i;
  // The dispatcher holds the address of the controller's own array, so the array must stay where
  // it is while registered.
  EXPECT_EQ(variables[first + 6].address, static_cast<const void*>(&group->Members()));
  // Registration marks everything; the first gather sends it all.
  EXPECT_EQ(group->DirtyMask(), uint32_t{GroupController::kAllBits});
  // Drops what was gathered before, so the next count is of this gather alone.
  dispatcher.TakeChanges();
  group->GatherChangesAsAuthority();
  EXPECT_EQ(dispatcher.TakeChanges().size(), 9u);
  EXPECT_EQ(group->DirtyMask(), 0u);
  group->SetKeyedText(oStringA("Escort"), 0);
  group->GatherChangesAsAuthority();
  // Setting a keyed text marks only the ninth variable, the map from number to text.
  EXPECT_EQ(dispatcher.TakeChanges(), std::vector<uint32_t>{static_cast<uint32_t>(first + 8)});
  group->SetMemberConfiguration("Wing", 4, true, false);
  group->GatherChangesAsAuthority();
  // One configuration call sends four variables: the name, the budget and the two flags.
  EXPECT_EQ(dispatcher.TakeChanges(),
            (std::vector<uint32_t>{static_cast<uint32_t>(first + 2), static_cast<uint32_t>(first + 3),
                                   static_cast<uint32_t>(first + 4), static_cast<uint32_t>(first + 5)}));
  group->GatherChangesAsAuthority();
  EXPECT_TRUE(dispatcher.TakeChanges().empty());
}

}  // namespace group_controller_test
