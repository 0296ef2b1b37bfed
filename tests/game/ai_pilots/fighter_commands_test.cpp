/*
 * Steps a ManageFighters command frame by frame against a faked carrier group and checks which
 * fighters it takes, sends, recalls, forgets and launches. Ships and enemies are real game objects
 * carrying a Craft component that records the attack duties set on it, while Group, Bays and the
 * fake owner provide the services around the command. A test fills the group first and then calls
 * Command(), because members are taken at the start; after that it steps Update(). Results are
 * read from the command's own sets and from the call logs in Group and Craft, which keep growing
 * within a test.
 */
#include "game/ai_pilots/fighter_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/carrier_bays.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/tactic_sets.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/command_fixture.h"
#include "tests/support/arena_data_block.h"

namespace fighter_commands_test {

// A ship of the fight: its position, the attack duties it is given and, for
// the leader, the contacts of its radar (when it has one).
class Craft final : public ComponentBase, public ILocation, public ITacticSets, public ISensorContacts {
 public:
  Craft(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // ILocation has to be among these: CraftOf() asks a handle for it and casts the result back to
  // Craft.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ITacticSets>(registry, this, clearing);
    RegisterInterface<ISensorContacts>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    // The tests write positions with w = 0, but a translation needs w = 1 to act as a point, so it
    // is set here.
    out->translation = SetW(position, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  void GetAngularVelocity(oVector4* out) const override { *out = oVector4::Zero(); }

  // Fails the running test if a duty goes to a slot other than 0 or arrives disabled. A later call
  // overwrites the fields, so they show the latest duty.
  void SetAttackParameters(float weight, const GameObjectHandle& member, const GameObjectHandle& t, int32_t slot,
                           bool disabled) override {
    EXPECT_EQ(slot, 0);
    EXPECT_FALSE(disabled);
    attackWeight = weight;
    attackMember = member;
    target = t;
  }
  // Counts recalls: a test that expects one recall checks for clears == 1, so a second clearing of
  // the same fighter would fail it.
  void ClearAttackSlot(const GameObjectHandle&, uint32_t slot) override {
    EXPECT_EQ(slot, 0u);
    target = GameObjectHandle();
    ++clears;
  }
  // The wingman, formation and patrol duties are accepted and dropped, so the tests neither see
  // nor forbid them.
  void SetWingmanParameters(float, const GameObjectHandle&, const GameObjectHandle&, bool) override {}
  void SetFormationParameters(float, float, float, const GameObjectHandle&, const GameObjectHandle&, const oMatrix44&,
                              bool, bool, bool) override {}
  void SetPatrolParameters(const float*, oVector4, float, const GameObjectHandle&, const GameObjectHandle&,
                           const oMatrix44&, float, const PatrolPoint*, uint32_t, float, bool) override {}

  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  // Hands out the live map, so a contact a test inserts or erases between two updates is what the
  // next read finds.
  const RadarContactMap* GetContactMap() const override { return &contacts; }

  oVector4 position = oVector4::Zero();
  GameObjectHandle target;  // of the attack duty it was given
  GameObjectHandle attackMember;
  float attackWeight = 0.0f;
  int clears = 0;
  RadarContactMap contacts;
};

// The carrier's group: members with statuses and roles handed out once by
// role (or without end, to show the bound), the fighting set and the
// leader; it records launches and formation calls.
class Group final : public IGroupController {
 public:
  // A member is known by its index in the members vector; the same number is used for tasks,
  // launches and formation calls.
  struct Member {
    GameObjectHandle object;
    MemberStatus status;
    std::string role;
    bool taken = false;
  };
  const GroupMemberSet& GetMembers() const override { return fighting; }
  // Hands out the first untaken member of the role whatever its status, docked and dead ones
  // included, so sorting them by status is left to the command. -1 means that nobody is left; that
  // last call is counted in assigns too.
  int32_t AssignTaskByRole(MemberTask task, const char* role) override {
    EXPECT_EQ(task, MemberTask::kAttack);
    ++assigns;
    // Answered before the taken flags are looked at, so member 0 is given out again on each call
    // and -1 never comes.
    if (endless) return 0;
    for (size_t i = 0; i < members.size(); ++i) {
      if (!members[i].taken && members[i].role == role) {
        members[i].taken = true;
        return static_cast<int32_t>(i);
      }
    }
    return -1;
  }
  // Only logs the index. The member stays taken, so a released one is not handed out a second
  // time.
  void ReleaseTask(int32_t index) override { released.push_back(index); }
  // There is no range check here or in GetMemberStatus(): the index must be at least 0 and below
  // GetMemberCount().
  GameObjectHandle GetMemberObject(int32_t i) const override { return members[static_cast<size_t>(i)].object; }
  MemberStatus GetMemberStatus(int32_t i) const override { return members[static_cast<size_t>(i)].status; }
  int32_t GetMemberCount() const override { return static_cast<int32_t>(members.size()); }
  // The key must be the address of the IGroupLaunchListener base itself, since a cast through
  // void* does not adjust the pointer. Passing the address of the whole command could yield a
  // wrong pointer.
  GroupLaunchListener* GetLaunchListener(const void* key) override {
    listener = static_cast<IGroupLaunchListener*>(const_cast<void*>(key));
    return nullptr;
  }
  void RemoveLaunchListener(const void*) override { listener = nullptr; }
  bool SpawnMember(const char* role, const oMatrix44& at, int32_t index) override {
    // Logged before the answer is given, so failed launches show up in spawns as well.
    spawns.push_back(std::string(role) + " " + std::to_string(index));
    spawnedAt = at;
    return spawnAnswer;
  }
  const GroupMemberSet* FightingSet() const override { return &fighting; }
  GameObjectHandle GetLeader() const override { return leader; }
  void PlaceInFormation(int32_t index) override { placed.push_back(index); }
  void RemoveFromFormation(int32_t index) override { removed.push_back(index); }

  std::vector<Member> members;
  GroupMemberSet fighting;
  GameObjectHandle leader;
  IGroupLaunchListener* listener = nullptr;
  bool endless = false;
  bool spawnAnswer = false;
  int assigns = 0;
  std::vector<int32_t> released, placed, removed;
  std::vector<std::string> spawns;
  oMatrix44 spawnedAt = oMatrix44::Identity();
};

// The exit lies 500 m along +z with an unturned frame, so its forward row is +z and launch
// distances can be read from z alone.
class Bays final : public ICarrierLaunchBays {
 public:
  bool GetLaunchExit(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = oVector4(0.0f, 0.0f, 500.0f, 1.0f);
    return true;
  }
};

// Holds the world, one carrier owner and one group with a live leader at the origin. The leader's
// place matters: enemy distances in the tests are measured from there.
class ManageFightersTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    data_ = std::make_unique<ArenaDataBlock>();
    owner_.Offer<IGroupController>(&group_);
    // Record() places its words and the role text in this block, so the owner is given the block's
    // span.
    owner_.span = data_->Span();
    prototype_ = &Prototype("Craft", {});
    // The name must match the one craftType_ is registered under, or the prototype gets no Craft.
    ASSERT_TRUE(prototype_->AddComponent("FighterCraft"));
    group_.leader = Ship(oVector4::Zero());
  }
  // The data block has to go while its arena still exists, hence here and not in the destructor.
  void BeforeArenaStops() override { data_.reset(); }

  GameObjectHandle Ship(oVector4 at) {
    const GameObjectHandle ship = Create(*prototype_);
    GameObject::FromHandle(ship)->GoLive();
    // GoLive() may not take effect at once, so the world is run until the handle reports live;
    // only then is the Craft reached through it.
    PassUntil([&] { return ship.IsLive(); });
    EXPECT_TRUE(ship.IsLive());
    CraftOf(ship)->position = at;
    return ship;
  }
  // The downcast is valid only for objects built from prototype_, whose ILocation is a Craft.
  static Craft* CraftOf(const GameObjectHandle& ship) { return static_cast<Craft*>(ship.GetInterface<ILocation>()); }
  // A fighter of role "Fighter" with that status, flying at the carrier.
  int32_t Member(MemberStatus status, const char* role = "Fighter") {
    // A docked member has no ship in space and so gets an unset handle. All other statuses, kDead
    // included, get a live ship.
    const GameObjectHandle ship = status == MemberStatus::kDocked ? GameObjectHandle() : Ship(oVector4::Zero());
    group_.members.push_back(Group::Member{ship, status, role});
    return static_cast<int32_t>(group_.members.size()) - 1;
  }
  // Puts the enemy both in the group's fighting set and on the leader's radar. Tests take it out
  // of one of the two to tell their effects apart.
  GameObjectHandle Enemy(oVector4 at) {
    const GameObjectHandle enemy = Ship(at);
    group_.fighting.FindOrInsert(enemy);
    // The leader's radar sees it.
    CraftOf(group_.leader)->contacts.FindOrInsert(enemy);
    return enemy;
  }
  // The record: roles "Fighter"; engagement 5000 m, escort 1000 m, the
  // fighters per target, weight 0.7.
  const uint32_t* Record(uint32_t perTarget) {
    // The role list is stored as the offset of a table with a single entry, which in turn refers
    // to the text.
    const uint32_t names = ResourceArena::Get()->OffsetOf(data_->Words({data_->Text("Fighter")}));
    const float engagement = 5000.0f, escort = 1000.0f, weight = 0.7f;
    uint32_t e, s, w;
    std::memcpy(&e, &engagement, 4);
    std::memcpy(&s, &escort, 4);
    std::memcpy(&w, &weight, 4);
    // Floats travel as their bit patterns in 32-bit words; the 1 after the names offset is the
    // length of the role table. The seven words match the 7 that Command() passes.
    return data_->Words({0, names, 1, e, s, perTarget, w});
  }
  // Returns a command that has already started, so members must be in the group before this call;
  // later ones reach it through OnMemberAvailable().
  std::unique_ptr<ManageFighters> Command(uint32_t perTarget) {
    auto command = std::make_unique<ManageFighters>(&owner_, Record(perTarget), 7);
    command->Start();
    return command;
  }

  ComponentType<Craft> craftType_{"FighterCraft", 16};
  ObjectPrototype* prototype_ = nullptr;
  std::unique_ptr<ArenaDataBlock> data_;
  Group group_;
  ai_test::FakeOwner owner_;
};

// Four members cover the four outcomes: flying goes to Fighters(), docked to FreeMembers(), dead
// to neither, and the "Escort" is not of the record's role.
TEST_F(ManageFightersTest, TheStartTakesTheRolesMembersAndStopsWhenTheGroupNeverSaysDone) {
  const int32_t flying = Member(MemberStatus::kFlying);
  const int32_t docked = Member(MemberStatus::kDocked);
  Member(MemberStatus::kDead);
  Member(MemberStatus::kFlying, "Escort");
  auto command = Command(2);
  ASSERT_EQ(command->Fighters().size(), 1u);
  EXPECT_EQ(command->Fighters().begin()->first, flying);
  EXPECT_EQ(command->FreeMembers(), std::set<int32_t>{docked});
  EXPECT_EQ(group_.listener, static_cast<IGroupLaunchListener*>(command.get()));
  // Asking whether it blocks hands the fighters' tasks back.
  EXPECT_FALSE(command->IsBlocking());
  EXPECT_EQ(group_.released, std::vector<int32_t>{flying});
  command->Stop();
  EXPECT_EQ(group_.listener, nullptr);
  EXPECT_TRUE(command->Fighters().empty());
  EXPECT_TRUE(command->FreeMembers().empty());
  // A group that hands out member 0 for ever: the loop ends after the
  // group's member count.
  group_.endless = true;
  // The first start has already added to the counter, so it is zeroed to measure the second start
  // alone.
  group_.assigns = 0;
  auto endless = Command(2);
  // With 4 members the loop may ask 5 times: one call per member plus the one that would normally
  // return -1.
  EXPECT_EQ(group_.assigns, group_.GetMemberCount() + 1);
}

// Fighters are dealt out evenly up to the limit per target, and an odd one goes to the nearer
// target. With 8 fighters and a limit of 3, 6 are sent and 2 stay unassigned.
TEST_F(ManageFightersTest, FightersAreSharedAmongTheTargetsNearestFirst) {
  struct Case {
    int fighters;
    size_t nearer, farther;
  };
  // Three per target, two targets: 4 fighters split 2 and 2, 5 split 3 and 2.
  const Case cases[] = {{4, 2, 2}, {5, 3, 2}, {2, 1, 1}, {8, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fighters);
    group_.members.clear();
    // Enemies of earlier cases stay on the leader's radar; leaving the fighting set is enough to
    // keep them out of the new share.
    group_.fighting.ClearNodes();
    for (int i = 0; i < c.fighters; ++i) Member(MemberStatus::kFlying);
    // The farther enemy is created first, so dealing in order of creation would give the odd fifth
    // fighter to the wrong target.
    const GameObjectHandle far = Enemy(oVector4(0.0f, 0.0f, 3000.0f, 0.0f));
    const GameObjectHandle near = Enemy(oVector4(0.0f, 0.0f, 2000.0f, 0.0f));
    auto command = Command(3);
    EXPECT_FALSE(command->Update(0.1f));
    EXPECT_EQ(command->FightersOf(near).size(), c.nearer);
    EXPECT_EQ(command->FightersOf(far).size(), c.farther);
    // Each sent fighter has an attack duty on its target with the weight,
    // for the carrier.
    for (const GameObjectHandle& target : {near, far}) {
      for (int32_t index : command->FightersOf(target)) {
        const Craft* fighter = CraftOf(group_.members[static_cast<size_t>(index)].object);
        EXPECT_EQ(fighter->target, target);
        EXPECT_FLOAT_EQ(fighter->attackWeight, 0.7f);
      }
    }
    command->Stop();
  }
}

// Engagement range decides who is attacked, while the radar decides who stays attacked: 9000 m is
// beyond the record's 5000 m, yet the fighters are kept until the contact is erased.
TEST_F(ManageFightersTest, ATargetThatLeavesTheLeadersRadarRecallsItsFighters) {
  for (int i = 0; i < 2; ++i) Member(MemberStatus::kFlying);
  const GameObjectHandle enemy = Enemy(oVector4(0.0f, 0.0f, 2000.0f, 0.0f));
  Craft* leader = CraftOf(group_.leader);
  auto command = Command(2);
  command->Update(0.1f);
  ASSERT_EQ(command->FightersOf(enemy).size(), 2u);
  // Still on the radar: kept, even out of the engagement range.
  CraftOf(enemy)->position = oVector4(0.0f, 0.0f, 9000.0f, 0.0f);
  command->Update(0.1f);
  EXPECT_EQ(command->FightersOf(enemy).size(), 2u);
  // Off the radar: both return to formation in that frame.
  leader->contacts.Erase(enemy);
  // The enemy is still in the fighting set, so it is the lost contact alone that causes the
  // recall.
  command->Update(0.1f);
  EXPECT_TRUE(command->FightersOf(enemy).empty());
  EXPECT_EQ(group_.placed.size(), 2u);
  for (const Group::Member& member : group_.members) EXPECT_EQ(CraftOf(member.object)->clears, 1);
}

// A target the group stops fighting keeps its fighters while the leader's
// radar still shows it and another target is listed; once the group fights
// nothing, every set is recalled, that one too.
TEST_F(ManageFightersTest, WithNothingLeftToFightEveryFighterIsRecalledEvenOnesOnAStillSeenTarget) {
  for (int i = 0; i < 2; ++i) Member(MemberStatus::kFlying);
  const GameObjectHandle near = Enemy(oVector4(0.0f, 0.0f, 2000.0f, 0.0f));
  const GameObjectHandle far = Enemy(oVector4(0.0f, 0.0f, 3000.0f, 0.0f));
  // One fighter per target, so that both targets have a set of their own to lose.
  auto command = Command(1);
  command->Update(0.1f);
  ASSERT_EQ(command->FightersOf(near).size(), 1u);
  ASSERT_EQ(command->FightersOf(far).size(), 1u);
  group_.fighting.Erase(near);
  command->Update(0.1f);
  EXPECT_EQ(command->FightersOf(near).size(), 1u);
  EXPECT_EQ(command->FightersOf(far).size(), 1u);
  EXPECT_TRUE(group_.placed.empty());
  group_.fighting.Erase(far);
  command->Update(0.1f);
  EXPECT_TRUE(command->FightersOf(near).empty());
  EXPECT_TRUE(command->FightersOf(far).empty());
  EXPECT_EQ(group_.placed.size(), 2u);
  for (const Group::Member& member : group_.members) EXPECT_EQ(CraftOf(member.object)->clears, 1);
  // Recalled fighters may stay in Fighters(), but without a target.
  for (const auto& [index, fighter] : command->Fighters()) EXPECT_FALSE(fighter.target.IsSet()) << index;
}

TEST_F(ManageFightersTest, AFighterThatDocksIsForgottenWithoutARecall) {
  const int32_t a = Member(MemberStatus::kFlying);
  Member(MemberStatus::kFlying);
  const GameObjectHandle enemy = Enemy(oVector4(0.0f, 0.0f, 2000.0f, 0.0f));
  auto command = Command(2);
  command->Update(0.1f);
  ASSERT_EQ(command->FightersOf(enemy).size(), 2u);
  group_.members[static_cast<size_t>(a)].status = MemberStatus::kDocking;
  command->Update(0.1f);
  EXPECT_EQ(command->Fighters().count(a), 0u);
  EXPECT_EQ(command->FightersOf(enemy).size(), 1u);
  // Neither a formation call nor a cleared duty is expected: the docking ship is dropped from the
  // command's books and left alone.
  EXPECT_TRUE(group_.placed.empty());
  EXPECT_EQ(CraftOf(group_.members[static_cast<size_t>(a)].object)->clears, 0);
  // A dead one gives its task back too.
  const int32_t b = 1;
  group_.members[static_cast<size_t>(b)].status = MemberStatus::kDead;
  command->Update(0.1f);
  EXPECT_TRUE(command->Fighters().empty());
  // The log is searched, not compared whole, because the docking fighter may have been released
  // before this one.
  EXPECT_NE(std::find(group_.released.begin(), group_.released.end(), b), group_.released.end());
}

// The group has no members here; indices 4 and 5 are known to the command only through
// OnMemberAvailable(). One enemy at two fighters per target makes room for both.
TEST_F(ManageFightersTest, OneFighterIsLaunchedEveryFiveSecondsUntilTheShareIsOut) {
  Bays bays;
  owner_.Offer<ICarrierLaunchBays>(&bays);
  Enemy(oVector4(0.0f, 0.0f, 2000.0f, 0.0f));
  auto command = Command(2);
  command->OnMemberAvailable(4);
  command->OnMemberAvailable(5);
  // The first try fails; the next waits 5 s all the same.
  group_.spawnAnswer = false;
  command->Update(0.1f);
  ASSERT_EQ(group_.spawns, std::vector<std::string>{"CapitalFighter 4"});
  // 60 m past the bay's exit along its forward row.
  EXPECT_FLOAT_EQ(group_.spawnedAt.translation.z(), 560.0f);
  group_.spawnAnswer = true;
  // 49 steps of 0.1 s make 4.9 s, still inside the wait. Two more steps follow instead of one,
  // because the float sum may fall just short of 5 s at the 50th.
  for (int i = 0; i < 49; ++i) command->Update(0.1f);
  EXPECT_EQ(group_.spawns.size(), 1u);
  command->Update(0.1f);
  command->Update(0.1f);
  ASSERT_EQ(group_.spawns.size(), 2u);
  // The failed launch left member 4 among the free ones, so it is tried again before 5; after the
  // success only 5 remains.
  EXPECT_EQ(group_.spawns[1], "CapitalFighter 4");
  EXPECT_EQ(command->FreeMembers(), std::set<int32_t>{5});
}

}  // namespace fighter_commands_test
