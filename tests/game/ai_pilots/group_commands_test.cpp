/*
 * Runs the group commands against a recording fake group and checks what reaches it. A test lays
 * the command's words and texts into an arena block, builds the command over them with the
 * fixture's owner, calls Start, then compares the group's call list or the ships' control blocks.
 * The owner offers the fake group and carries the span of that block, so a command's lists must
 * come from data_ to be accepted. SpawnGroup is also asked whether it may start and whether it
 * still blocks.
 */
#include "game/ai_pilots/group_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/game_services.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/ai_fakes.h"
#include "tests/game/ai_pilots/command_fixture.h"
#include "tests/game/ai_pilots/steering_fixture.h"
#include "tests/support/arena_data_block.h"

using ai_test::FakeGroup;
using ai_test::FakeMember;
using ai_test::FakeOwner;

// A member ship: a component that offers the control block.
class MemberControl final : public ComponentBase, public IShipControl {
 public:
  static constexpr const char* kClassName = "MemberControl";
  MemberControl(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  bool IsFlownByLocalPlayer() const override { return false; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
  }
};

class GroupCommandsTest : public object_test::ObjectWorld {
 protected:
  // The block must exist before its span is handed to the owner, and the group is offered here
  // once for all the commands a test builds.
  void SetUp() override {
    ObjectWorld::SetUp();
    data_ = std::make_unique<ArenaDataBlock>();
    owner_.Offer<IGroupController>(&group_);
    owner_.span = data_->Span();
  }
  void BeforeArenaStops() override { data_.reset(); }
  void TearDown() override {
    group_.members.clear();
    ObjectWorld::TearDown();
  }
  // A name list: the table's slot.
  uint32_t Names(const std::vector<const char*>& names) {
    // Two steps: the texts go in first and yield one slot each, then the slots are laid down as a
    // table. The result is the table's arena offset, not a pointer, because it becomes one 32-bit
    // word of a command's block.
    std::vector<uint32_t> slots;
    for (const char* name : names) slots.push_back(data_->Text(name));
    return ResourceArena::Get()->OffsetOf(data_->Words(slots));
  }
  const uint32_t* Block(const std::vector<uint32_t>& words) { return data_->Words(words); }
  GameObjectHandle Ship() {
    static const uint8_t none = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Member"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("MemberControl", &none, 1));
    GameObjectHandle ship = Create(*prototypes_.back());
    GameObject::FromHandle(ship)->GoLive();
    // This call does not finish going live; the passes complete it, and the expectation reports a
    // ship that never got there.
    PassUntil([&] { return ship.IsFullyLive(); });
    EXPECT_TRUE(ship.IsFullyLive());
    return ship;
  }
  static bool Deployed(const GameObjectHandle& ship) {
    const IShipControl* control = ship.GetInterface<IShipControl>();
    return control != nullptr && control->hardpointsDeployed;
  }

  ComponentType<MemberControl> controlType_{"MemberControl", 8};
  std::unique_ptr<ArenaDataBlock> data_;
  FakeGroup group_;
  FakeOwner owner_;
};

TEST_F(GroupCommandsTest, DeployHardpointsSetsTheListedRolesOfLiveMembersExactly) {
  const char* const roles[] = {"Escort", "Lead", "escort", "Escort", "Wing"};
  const MemberStatus statuses[] = {MemberStatus::kFlying, MemberStatus::kFlying, MemberStatus::kFlying,
                                   MemberStatus::kDead, MemberStatus::kFlying};
  for (int i = 0; i < 5; ++i) group_.members.push_back(FakeMember{Ship(), statuses[i], roles[i]});
  const uint32_t* block = Block({0, Names({"Escort", "Lead"}), 2, 1});
  DeployHardpoints deploy(&owner_, block, 4);
  deploy.Start();
  // Members 0 and 1 fly and have a listed role. Member 2 differs from Escort in case only, member
  // 3 is an Escort but dead, and member 4's role Wing is not listed.
  const bool expected[] = {true, true, false, false, false};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Deployed(group_.members[i].object), expected[i]) << i;
  // The same roles with the flag clear stow them again.
  DeployHardpoints stow(&owner_, Block({0, Names({"Lead"}), 1, 0}), 4);
  // Only Lead is listed now, so member 1 changes while member 0, an Escort, keeps what the first
  // command gave it.
  stow.Start();
  EXPECT_TRUE(Deployed(group_.members[0].object));
  EXPECT_FALSE(Deployed(group_.members[1].object));
}

TEST_F(GroupCommandsTest, TheFormationAndTheRoleTextsGoToTheGroupInListOrder) {
  SetFormation clear(&owner_, Block({0, 1, data_->Text("Wedge")}), 3);
  // The word 1 before the text asks for no formation, so the group gets (none) although Wedge is
  // given too; with 0 there the text is used.
  clear.Start();
  SetFormation wedge(&owner_, Block({0, 0, data_->Text("Wedge")}), 3);
  wedge.Start();
  SetLeaderPriorities priorities(&owner_, Block({0, Names({"Lead", "Escort"}), 2}), 3);
  priorities.Start();
  const uint32_t escortIgnores = Names({"Lead", "Wing"});
  const uint32_t wingIgnores = Names({"Escort"});
  // An entry takes three words: the role, the offset of its ignore table and that table's count.
  // The command's last word counts entries, so these six words make 2.
  const uint32_t entries = ResourceArena::Get()->OffsetOf(
      Block({data_->Text("Escort"), escortIgnores, 2, data_->Text("Wing"), wingIgnores, 1}));
  SetObstructionIgnores ignores(&owner_, Block({0, entries, 2}), 3);
  ignores.Start();
  const std::vector<std::string> expected = {
      "SetFormation (none)",     "SetFormation Wedge",      "SetKeyedText Lead 0",     "SetKeyedText Escort 1",
      "AddRoleText Escort Lead", "AddRoleText Escort Wing", "AddRoleText Wing Escort",
  };
  EXPECT_EQ(group_.calls, expected);
}

TEST_F(GroupCommandsTest, ListsOutsideTheCommandsDataAreSkipped) {
  // A table slot far outside the data, and a count larger than the table.
  SetLeaderPriorities outside(&owner_, Block({0, 0x7FFFFFF0u, 2}), 3);
  outside.Start();
  // The offset is good here, but 100000 slots would run past the block. Nothing is sent, not even
  // the one name that is present.
  SetLeaderPriorities tooMany(&owner_, Block({0, Names({"Lead"}), 100000}), 3);
  tooMany.Start();
  EXPECT_TRUE(group_.calls.empty());
}

class GameFlow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool IsInGameState() const override { return inGame; }
  bool inGame = false;
};

TEST_F(GroupCommandsTest, SpawnGroupWaitsForTheGameThenSilentlyForTheFormation) {
  GameFlow flow;
  owner_.Offer<IMainGameFlow>(&flow);
  const uint32_t* block = Block({0, Names({"Escorts"}), 1});
  SpawnGroup spawn(&owner_, block, 3);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(spawn.IsReadyToStart(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("Waiting for interface IMainGameFlow on game object"),
            std::string::npos);
  flow.inGame = true;
  // Without clearing, the first call's text would remain and the silence of the second could not
  // be seen.
  reporter.Clear();
  EXPECT_FALSE(spawn.IsReadyToStart(reporter));
  EXPECT_TRUE(reporter.Text().IsEmpty());
  group_.hasFormation = true;
  EXPECT_TRUE(spawn.IsReadyToStart(reporter));
  // Blocking while a listed role is taken by a member without a live ship.
  group_.busyRoles = {"Escorts"};
  EXPECT_TRUE(spawn.IsBlocking());
  group_.busyRoles.clear();
  EXPECT_FALSE(spawn.IsBlocking());
}

TEST_F(GroupCommandsTest, SpawnGroupSpawnsEachConfigurationWhileTheGroupAgreesAndNoMoreThanItsMembers) {
  GameFlow flow;
  owner_.Offer<IMainGameFlow>(&flow);
  // Two configurations: the group agrees twice, then refuses.
  group_.spawnAdds = false;
  group_.members.resize(3);
  // Answers are used up in call order: Escorts takes true, true, false and makes three calls,
  // Wings takes true, false and makes two. The refused call is recorded as well.
  group_.spawnAnswers = {true, true, false, true, false};
  SpawnGroup spawn(&owner_, Block({0, Names({"Escorts", "Wings"}), 2}), 3);
  spawn.Start();
  const std::vector<std::string> expected = {"SpawnMember Escorts -1", "SpawnMember Escorts -1",
                                             "SpawnMember Escorts -1", "SpawnMember Wings -1", "SpawnMember Wings -1"};
  EXPECT_EQ(group_.calls, expected);
  // A group that always agrees stops after its member count, logged.
  object_test::LogLines log;
  group_.calls.clear();
  group_.spawnAnswers = {true};
  SpawnGroup endless(&owner_, Block({0, Names({"Escorts"}), 1}), 3);
  endless.Start();
  EXPECT_EQ(group_.calls.size(), 3u);
  EXPECT_EQ(log.CountContaining("SpawnGroup: 'Escorts' stopped after"), 1u);
}
