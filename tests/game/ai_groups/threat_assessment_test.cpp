#include "game/ai_groups/threat_assessment.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/objects/game_object.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/reputation.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/unit_controller.h"
#include "tests/engine/objects/object_fixture.h"

namespace threat_assessment_test {

// The location: its ship list.
class Location final : public ComponentBase, public ISpaceLocationAdmin {
 public:
  Location(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceLocationAdmin>(registry, this, clearing);
  }
  // Replaces the caller's list instead of adding to it.
  void GetShips(std::vector<GameObjectHandle>& out) const override { out = ships; }
  std::vector<GameObjectHandle> ships;
};

// A ship: its item's threat facts, its unit with a pilot, its contacts'
// group object and its control block's pilot.
class ThreatShip final : public ComponentBase,
                         public IShipThreatFacts,
                         public IUnitController,
                         public ISensorContacts,
                         public IShipControl,
                         public ISpaceShip {
 public:
  ThreatShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // One object answers for all five interfaces, so a test can change any of these facts through
    // a single ThreatShip pointer.
    RegisterInterface<IShipThreatFacts>(registry, this, clearing);
    RegisterInterface<IUnitController>(registry, this, clearing);
    RegisterInterface<ISensorContacts>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
  }
  uint32_t BaseValue() const override { return base; }
  uint32_t SecondRating() const override { return second; }
  std::vector<ThreatModuleFacts> Modules() const override { return modules; }
  void SetState(const char*) override {}
  bool IsInState(const char*) const override { return false; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  IAIPilot* GetPilot() const override { return unitPilot; }
  void SetPilot(IAIPilot* p) override { unitPilot = p; }
  void ClearPilot() override { unitPilot = nullptr; }
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }
  float GetSensorValue() const override { return 1.0f; }
  void SetSensorValue(float) override {}
  GameObjectHandle GetGroupObject() const override { return group; }
  bool IsFlownByLocalPlayer() const override { return false; }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  bool IsDestroyed() const override { return destroyed; }

  // base feeds the threat score, while second is the rating that StandingRating moves; the two
  // never mix in these tests.
  uint32_t base = 0, second = 0;
  std::vector<ThreatModuleFacts> modules;
  // Borrowed pointer to the unit's pilot, through which the ship's group members are found. It is
  // separate from the control block's pilot handle, which leads to the standing.
  IAIPilot* unitPilot = nullptr;
  // The contacts' group object. Setting it links the ship to that group's leader, whose assessment
  // then answers in place of the ship's own.
  GameObjectHandle group;
  bool destroyed = false;
};

// A group object: its members and the pilot that leads it.
class Group final : public ComponentBase, public IGroupController {
 public:
  Group(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IGroupController>(registry, this, clearing);
    // The pilot is registered from the member, not from this component, so asking the group object
    // for IAIPilot yields the leader's pilot. The linked assessment is reached that way: ship,
    // group object, pilot, the pilot's ship.
    RegisterInterface<IAIPilot>(registry, &pilot, clearing);
  }
  // Stays empty; the members are served by index through GetMemberObject and GetMemberCount.
  const GroupMemberSet& GetMembers() const override { return none; }
  GameObjectHandle GetMemberObject(int32_t index) const override {
    // An index outside the list gives an empty handle. The size is cast first so that the
    // comparison is between signed values.
    return index >= 0 && index < static_cast<int32_t>(members.size()) ? members[index] : GameObjectHandle();
  }
  int32_t GetMemberCount() const override { return static_cast<int32_t>(members.size()); }
  GroupMemberSet none;
  std::vector<GameObjectHandle> members;
  AIPilot pilot{nullptr};
};

// A commander: the standing it reports, and the factions asked about.
class Commander final : public ComponentBase, public IReputation {
 public:
  Commander(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IReputation>(registry, this, clearing);
  }
  float GetStanding(uint64_t faction, uint64_t linked) const override {
    askedFaction = faction;
    askedLinked = linked;
    return standing;
  }
  bool GetStandingAgo(float* out, uint64_t, uint64_t, uint64_t) const override {
    *out = 0.0f;
    return false;
  }
  void RequestReputation() override {}
  int32_t GetRank(uint32_t) const override { return 0; }
  int32_t GetRankLimit(uint32_t) const override { return 0; }
  float standing = 0.0f;
  // Mutable because GetStanding is const yet has to record what it was asked.
  mutable uint64_t askedFaction = 0, askedLinked = 0;
};

// Limits 10, 5, 0, -5.
const float kLimits[6] = {0.0f, 0.0f, 10.0f, 5.0f, 0.0f, -5.0f};

// A fixed gun adds 1 * (1 + 1) = 2; on a movable mount the factor 1.5 makes it 3.
ThreatModuleFacts Gun(bool movable = false) {
  ThreatModuleFacts m;
  m.fitted = true;
  m.size = 2;
  m.moduleClass = 2;
  m.kindCode = 1;
  m.movableMount = movable;
  m.name = "Gun";
  return m;
}

class ThreatAssessmentTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    // The module starts before the world and shuts down after it, so it spans the life of every
    // object the tests create.
    AIGroupsModule::Startup();
    ObjectWorld::SetUp();
    // Registered before the location and the ship are created, so the hub is already there when
    // they go live.
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    ObjectPrototype& location = Prototype("Location", {});
    ASSERT_TRUE(location.AddComponent("Location"));
    location_ = Create(location);
    GameObject::FromHandle(location_)->GoLive();
    me_ = MakeShip("Me");
    // GoLive does not make the objects live at once; the passes do. The interfaces are fetched
    // only after this wait.
    PassUntil([&] { return location_.IsLive() && me_.IsLive(); });
    ASSERT_TRUE(me_.IsLive());
    // The downcast holds because Location is the class that registers this interface on the
    // object.
    admin_ = static_cast<Location*>(location_.GetInterface<ISpaceLocationAdmin>());
    mine_ = Ship(me_);
    threat_ = me_.GetInterface<IThreatAssessment>();
    ASSERT_NE(threat_, nullptr);
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    hub_.ReleaseLists();
    AIGroupsModule::Shutdown();
  }
  // Builds a ship with the facts component and the assessment, whose data block is passed in raw
  // with its length so that a test can hand over a short one. The ship may not be live yet on
  // return; the caller has to wait, or use MakeLiveShip.
  GameObjectHandle MakeShip(const char* name, const void* block = kLimits, uint32_t bytes = sizeof(kLimits)) {
    ObjectPrototype& ship = Prototype(name, {});
    EXPECT_TRUE(ship.AddComponent("ThreatShip"));
    EXPECT_TRUE(ship.AddComponentByKey(ThreatAssessment::kClassKey, block, bytes));
    GameObjectHandle handle = Create(ship, location_);
    GameObject::FromHandle(handle)->GoLive();
    return handle;
  }
  GameObjectHandle MakeLive(const char* name, const char* component) {
    ObjectPrototype& prototype = Prototype(name, {});
    EXPECT_TRUE(prototype.AddComponent(component));
    GameObjectHandle handle = Create(prototype, location_);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    EXPECT_TRUE(handle.IsLive());
    return handle;
  }
  GameObjectHandle MakeLiveShip(const char* name, uint32_t base) {
    const GameObjectHandle ship = MakeShip(name);
    PassUntil([&] { return ship.IsLive(); });
    EXPECT_TRUE(ship.IsLive());
    // Set before anything has asked for this ship's score, so no Frame is needed for it to count.
    Ship(ship)->base = base;
    return ship;
  }
  static ThreatShip* Ship(const GameObjectHandle& handle) {
    return static_cast<ThreatShip*>(handle.GetInterface<IShipThreatFacts>());
  }
  // The hub gets the address of a local, which is valid only while Run is executing.
  void Frame(float dt) { hub_.Run(&dt); }

  SubscriberHub hub_;
  ComponentType<Location> locationType_{"Location", 1};
  ComponentType<ThreatShip> shipType_{"ThreatShip", 8};
  ComponentType<Group> groupType_{"Group", 2};
  ComponentType<Commander> commanderType_{"Commander", 1};
  GameObjectHandle location_, me_;
  Location* admin_ = nullptr;
  ThreatShip* mine_ = nullptr;
  IThreatAssessment* threat_ = nullptr;
};

TEST_F(ThreatAssessmentTest, TheScoreIsKeptForTheFrameAndWorkedOutAgainAfterIt) {
  EXPECT_EQ(threat_->ThreatScore(), 0.0f);  // no base value, no modules
  // The score of 0 above is now kept, so without this frame the new base and guns would not show.
  Frame(0.1f);
  mine_->base = 10;
  mine_->modules = {Gun(), Gun()};
  EXPECT_EQ(threat_->ThreatScore(), 14.0f);  // 10 + 2 + 2
  EXPECT_EQ(threat_->BaseRating(), 10u);
  mine_->modules = {Gun(true), Gun(true)};
  EXPECT_EQ(threat_->ThreatScore(), 14.0f);  // the frame's score
  Frame(0.1f);
  EXPECT_EQ(threat_->ThreatScore(), 16.0f);  // 10 + 3 + 3
  oArray<oStringA> lines;
  // The cast reaches ComputeThreatScore, which is not called through the interface here and which
  // fills in the developer lines.
  auto* component = static_cast<ThreatAssessment*>(threat_);
  EXPECT_EQ(component->ComputeThreatScore(&lines), 16.0f);
  // One line for the base, one for each of the two guns and one for the total, which makes the
  // total index 3.
  ASSERT_EQ(lines.Count(), 4u);
  EXPECT_STREQ(lines[3].Text(), "Total individual score: 16.00");
}

TEST_F(ThreatAssessmentTest, TheGroupsMembersAndTheShipsOnTheSideAddTheirScores) {
  mine_->base = 10;
  const GameObjectHandle wing = MakeLiveShip("Wing", 5);
  const GameObjectHandle wreck = MakeLiveShip("Wreck", 100);
  Ship(wreck)->destroyed = true;
  const GameObjectHandle group = MakeLive("GroupObject", "Group");
  // The ship is in its own group's list, yet its 10 counts once: 10 + 5 = 15. The destroyed
  // wreck's 100 is left out.
  static_cast<Group*>(group.GetInterface<IGroupController>())->members = {me_, wing, wreck};
  AIPilot pilot(nullptr);
  PilotServices services;
  // The group is found through the object the unit's pilot belongs to. mine_->group stays empty,
  // since setting it would link the ship to a leader instead.
  services.pilotObject = group;
  pilot.BindServices(services);
  mine_->unitPilot = &pilot;
  EXPECT_EQ(threat_->Assess(true), 15.0f);  // me and the wing; not the wreck

  // The side: ships of the location with the same side, gathered again
  // every 5 s.
  const GameObjectHandle ally = MakeLiveShip("Ally", 7);
  const GameObjectHandle stranger = MakeLiveShip("Stranger", 50);
  // The ship is in this list too and is again not added twice: 10 + 5 + 7 = 22 further down.
  admin_->ships = {me_, ally, stranger};
  ally.GetInterface<IThreatAssessment>()->SetSide(3);
  EXPECT_EQ(threat_->Assess(false), 15.0f);  // side 0 gathers none
  threat_->SetSide(3);
  Frame(1.0f);
  EXPECT_EQ(threat_->Assess(false), 15.0f);  // not gathered again yet
  // 1.0 + 4.1 = 5.1 s since the assessment on side 0, just past the 5 s.
  Frame(4.1f);
  EXPECT_EQ(threat_->Assess(false), 22.0f);
  stranger.GetInterface<IThreatAssessment>()->SetSide(3);
  Frame(1.0f);
  // Only 1 s after the last gathering, so the stranger's 50 is not in yet; with it the sum would
  // be 72.
  EXPECT_EQ(threat_->Assess(false), 22.0f);
}

TEST_F(ThreatAssessmentTest, ALinkedGroupAnswersForItsShipAndALoopEnds) {
  mine_->base = 10;
  const GameObjectHandle leader = MakeLiveShip("Leader", 40);
  const GameObjectHandle group = MakeLive("GroupObject", "Group");
  static_cast<Group*>(group.GetInterface<IGroupController>())->pilot.SetShip(leader);
  mine_->group = group;
  // The leader's 40 replaces the ship's own 10 and is not added to it.
  EXPECT_EQ(threat_->Assess(false), 40.0f);
  EXPECT_EQ(threat_->Assess(true), 10.0f);  // individual: its own
  Ship(leader)->group = group;              // the leader is linked to its own group
  // The leader's link now leads back to the leader itself, so it answers with its own score
  // instead of following the link again.
  EXPECT_EQ(threat_->Assess(false), 40.0f);
}

TEST_F(ThreatAssessmentTest, TheComparisonClassFallsToTheNextAtEachLimit) {
  mine_->base = 20;
  EXPECT_EQ(threat_->CompareWith(location_), 1);  // no assessment there
  EXPECT_EQ(threat_->CompareWith(GameObjectHandle()), 1);
  const GameObjectHandle other = MakeLiveShip("Other", 0);
  const struct {
    uint32_t theirs;
    int32_t cls;
  } cases[] = {{9, 2}, {10, 4}, {15, 8}, {20, 16}, {25, 32}, {40, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.theirs);
    Ship(other)->base = c.theirs;
    // The other ship's score is kept for the frame, so each new base needs a frame before it is
    // compared.
    Frame(0.1f);
    EXPECT_EQ(threat_->CompareWith(other), c.cls);
  }
}

TEST_F(ThreatAssessmentTest, TheStandingOfThePilotMovesTheSecondRating) {
  const GameObjectHandle commander = MakeLive("Commander", "Commander");
  auto* reputation = static_cast<Commander*>(commander.GetInterface<IReputation>());
  mine_->pilot = commander;
  mine_->second = 3;
  const struct {
    float standing;
    uint32_t rating;
  } cases[] = {{90.0f, 1}, {80.0f, 1}, {26.0f, 1}, {25.0f, 3}, {-25.0f, 3}, {-26.0f, 6}, {-80.0f, 9}, {-90.0f, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.standing);
    reputation->standing = c.standing;
    EXPECT_EQ(threat_->StandingRating(1, 2, 3, 4), c.rating);
  }
  // The arguments are packed in pairs into 64 bits, the first as the low half and the second as
  // the high half: 1 and 2 give 0x00000002 over 0x00000001.
  EXPECT_EQ(reputation->askedFaction, 0x0000000200000001ull);
  EXPECT_EQ(reputation->askedLinked, 0x0000000400000003ull);
  // No faction: the rating unmoved whatever the standing.
  reputation->standing = 90.0f;
  // Both -1 and -2 in the low half, with -1 in the high half, mean no faction. A standing of 90
  // would otherwise have lowered the 3 to 1.
  EXPECT_EQ(threat_->StandingRating(-1, -1, 0, 0), 3u);
  EXPECT_EQ(threat_->StandingRating(-2, -1, 0, 0), 3u);
  // With no pilot there is no standing to ask for, so the second rating comes back as it is.
  mine_->pilot = GameObjectHandle();
  EXPECT_EQ(threat_->StandingRating(1, 2, 3, 4), 3u);
}

TEST_F(ThreatAssessmentTest, AShortBlockIsRefusedAndEveryLimitIsZero) {
  // Created before the ship so that it catches the message logged while the ship is being set up.
  object_test::LogLines log;
  // 20 bytes hold five of the six floats, so only the last limit is cut off.
  const GameObjectHandle odd = MakeShip("Odd", kLimits, 20);
  PassUntil([&] { return odd.IsLive(); });
  ASSERT_TRUE(odd.IsLive());
  EXPECT_EQ(log.CountContaining("': the block is shorter than its 24 bytes"), 1u);
  Ship(odd)->base = 1;
  // The limits that did fit are dropped as well: with 10, 5 and 0 still in force, a difference of
  // 1 would be class 8.
  EXPECT_EQ(odd.GetInterface<IThreatAssessment>()->CompareWith(me_), 2);  // 1 - 0 > 0
}

}  // namespace threat_assessment_test
