// The authority hand-off: an object out of every location's range killed
// with reason 10, one in range kept, a pinned one left alone, the hold
// time, the timer's periods and the machine score; the re-check period and
// an island's session change that no other machine has to take part in,
// and a hand-off request an authority that follows the change turns down;
// the island migration's kill, its stop after 10 s, and its end when no
// other machine covers the object; a locked authority waiting for its
// linked objects; the pinned setter; the rating the game object keeps; the
// fate it gives when its authority leaves, by reason.
#include "game/gameflow/authority_handoff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/net/transport.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/session.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/gameflow/island_migration.h"
#include "game/gameflow/location.h"
#include "game/gameflow/location_directory.h"
#include "game/interfaces/kinematic_rig.h"
#include "tests/game/gameflow/location_world.h"

namespace {

using location_test::LocationWorld;
using location_test::PlaceAt;

constexpr uint64_t kHandoffPlace = uint64_t{5} << 55;
double gObjectX = 0.0;

// Where the object is, and its rig's range (factor 2, minimum 0).
class Mover final : public ComponentBase, public ILocation, public IKinematicRigRange {
 public:
  static constexpr const char* kClassName = "HandoffTestMover";
  Mover(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IKinematicRigRange>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = oVector4(static_cast<float>(gObjectX), 0.0f, 0.0f, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  bool IsExcludedFromRange() const override { return false; }
  oVector4 GetRangeFactor() const override { return oVector4(2.0f, 0.0f, 0.0f, 0.0f); }
  oVector4 GetRangeMinimum() const override { return oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
};

class Unowned final : public ComponentBase, public IShipControl {
 public:
  static constexpr const char* kClassName = "HandoffTestUnowned";
  Unowned(GameObject* owner, const void* data) : ComponentBase(owner, data) { owned = false; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return false; }
};

class AuthorityHandoffTest : public LocationWorld {
 protected:
  void SetUp() override {
    LocationWorld::SetUp();
    gObjectX = 0.0;
    // A started transport gives the context its local machine.
    transport_.SetBindAddress(0x7F000001u);
    ASSERT_TRUE(transport_.Start());
    context_.AttachTransport(transport_);
    Prototype("Root", {"#897FD17F"});
    const LocationParameters params{100.0f, 200.0f, 1000.0f, 1000.0f};
    auto& focus = Prototype("PointOfFocus", {});
    EXPECT_TRUE(focus.AddComponentByKey(Location::kClassKey, &params, sizeof(params)));
    root_ = Make("Root", true);
    GameObject::FromHandle(root_)->GoLive();
    directory_ = ComponentOf<LocationDirectory>(root_);
    ASSERT_NE(directory_, nullptr);
    global_.Register(InterfaceIdFor<ILocationDirectory>(), static_cast<ILocationDirectory*>(directory_));
    AuthorityHandoffParameters handoff;
    handoff.silenceTolerance = 4.0f;
    handoff.scoreScale = 0.5f;
    auto& ship = Prototype("Ship", {Mover::kClassName});
    EXPECT_TRUE(ship.AddComponent(oStringA(AuthorityHandoff::kClassName), &handoff, sizeof(handoff)));
    handoff.followSessionChanges = 1;
    auto& follower = Prototype("Follower", {Mover::kClassName});
    EXPECT_TRUE(follower.AddComponent(oStringA(AuthorityHandoff::kClassName), &handoff, sizeof(handoff)));
    handoff.followSessionChanges = 0;
    auto& npc = Prototype("Npc", {Mover::kClassName, Unowned::kClassName, SessionMachineList::kClassName});
    EXPECT_TRUE(npc.AddComponent(oStringA(AuthorityHandoff::kClassName), &handoff, sizeof(handoff)));
  }
  // A live local location at x (metres along the x axis).
  Location* At(double x) {
    GameObjectHandle focus = Make("PointOfFocus", true);
    Location* location = ComponentOf<Location>(focus);
    if (location == nullptr) return nullptr;
    location->SetLocation(GameObjectHandle(), PlaceAt(kHandoffPlace, x, 0.0, 0.0), 0, 0, false, false, {});
    GameObject::FromHandle(focus)->GoLive();
    for (int i = 0; i < 20 && !focus.IsLive(); ++i) objects_->RunPass(0.016f);
    location->OnVariablesReceived();
    return focus.IsLive() ? location : nullptr;
  }
  GameObjectHandle Live(const char* name, bool localOnly = true) {
    GameObjectHandle handle = Make(name, localOnly);
    GameObject::FromHandle(handle)->GoLive();
    PassesUntil([&] { return handle.IsLive(); });
    return handle;
  }
  void Frame() {
    float dt = 0.016f;
    objects_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
  }

  ComponentType<LocationDirectory> directoryType_{LocationDirectory::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                                  LocationDirectory::kClassKey};
  ComponentType<Location> locationType_{Location::kClassName, Location::kPoolSize, FixedPool::kUnlimitedBlocks,
                                        Location::kClassKey};
  ComponentType<AuthorityHandoff> handoffType_{AuthorityHandoff::kClassName, AuthorityHandoff::kPoolSize};
  ComponentType<Mover> moverType_{Mover::kClassName, 8};
  ComponentType<Unowned> unownedType_{Unowned::kClassName, 8};
  ComponentType<SessionMachineList> listType_{SessionMachineList::kClassName, SessionMachineList::kPoolSize};
  void TearDown() override {
    LocationWorld::TearDown();
    context_.DetachTransport();
  }

  oNet2::Transport transport_{NetworkConfig{}};
  GameObjectHandle root_;
  LocationDirectory* directory_ = nullptr;
};

TEST_F(AuthorityHandoffTest, AnObjectOutOfEveryRangeIsKilledUnlessPinned) {
  ASSERT_NE(At(0.0), nullptr);  // radius 1000: with factor 2 it covers 2000 m
  gObjectX = 1500.0;
  GameObjectHandle ship = Live("Ship");
  auto* handoff = ComponentOf<AuthorityHandoff>(ship);
  ASSERT_NE(handoff, nullptr);
  EXPECT_TRUE(handoff->LocalAuthority());
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_TRUE(ship.IsLive()) << "covered by the local location";

  handoff->pinned = true;
  gObjectX = 5000.0;
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_TRUE(ship.IsLive()) << "a pinned object stays";

  handoff->pinned = false;
  Frame();
  EXPECT_LE(ship.GetState(), NetObjectRecord::kNoObject);
}

// A locked authority moves only with its linked objects: while one of them
// is not yet going live or hangs under a parent, the object out of every
// range is left alone; an unlocked one goes whatever its links.
TEST_F(AuthorityHandoffTest, ALockedAuthorityWaitsUntilItsLinkedObjectsCanFollow) {
  ASSERT_NE(At(0.0), nullptr);
  const struct {
    const char* name;
    bool locked;
    bool linkedLive;
    bool linkedAttached;
    bool killed;
  } cases[] = {
      {"unlocked, the linked object not yet going live", false, false, false, true},
      {"locked, the linked object not yet going live", true, false, false, false},
      {"locked, the linked object under a parent", true, true, true, false},
      {"locked, the linked object live and free", true, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gObjectX = 0.0;
    GameObjectHandle ship = Live("Ship");
    GameObjectHandle linked = c.linkedLive ? Live("Ship") : Make("Ship", true);
    ASSERT_EQ(linked.IsGoingLiveOrLater(), c.linkedLive);
    linked.SetParent(ship);
    ASSERT_TRUE(ship.HasSubsidiaries());
    if (c.linkedAttached) {
      ASSERT_TRUE(GameObject::FromHandle(linked)->SetParent(GameObject::FromHandle(root_)));
    }
    ship.SetAuthorityLocked(c.locked);
    gObjectX = 5000.0;
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(ship.GetState() <= NetObjectRecord::kNoObject, c.killed);
    ship.KillObject(0);
    linked.KillObject(0);
    Passes(3);
  }
}

// While the island migrates, a locked authority whose linked object hangs
// under a parent waits instead of being killed.
TEST_F(AuthorityHandoffTest, TheIslandMigrationWaitsWhileALockedAuthorityHasAnAttachedLink) {
  ASSERT_NE(At(0.0), nullptr);
  GameObjectHandle ship = Live("Ship", false);
  GameObjectHandle linked = Live("Ship", false);
  linked.SetParent(ship);
  EXPECT_TRUE(linked.HasParentBinding());
  EXPECT_FALSE(ship.HasParentBinding());
  ASSERT_TRUE(GameObject::FromHandle(linked)->SetParent(GameObject::FromHandle(root_)));
  auto* handoff = ComponentOf<AuthorityHandoff>(ship);
  ASSERT_NE(handoff, nullptr);
  handoff->killOnMigration = true;
  ship.SetAuthorityLocked(true);
  float dt = 1.0f;
  gIslandMigrationHub.Run(&dt);
  Passes(3);
  EXPECT_TRUE(ship.IsLive()) << "held back by the attached linked object";
  ship.SetAuthorityLocked(false);
  gIslandMigrationHub.Run(&dt);
  Passes(3);
  EXPECT_EQ(GameObject::FromHandle(ship), nullptr) << "killed once the lock is gone";
  linked.KillObject(0);
  Passes(3);
}

// The pinned flag's setter, as the module registers it: a record of one
// 32-bit word pins the object's hand-off when it is not 0; a short record
// or an object without a hand-off is refused.
TEST_F(AuthorityHandoffTest, ThePinnedSetterSetsTheFlagFromItsRecord) {
  GameObjectHandle ship = Live("Ship");
  GameObjectHandle plain = Live("Root");
  auto* handoff = ComponentOf<AuthorityHandoff>(ship);
  ASSERT_NE(handoff, nullptr);
  const uint32_t one = 1;
  const uint32_t zero = 0;
  const struct {
    const char* name;
    const GameObjectHandle* target;
    const uint32_t* record;
    uint32_t bytes;
    bool accepted;
    bool pinned;
  } cases[] = {
      {"pinned", &ship, &one, 4, true, true},
      {"a short record", &ship, &zero, 2, false, true},
      {"unpinned", &ship, &zero, 4, true, false},
      {"no hand-off", &plain, &one, 4, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ApplyPinnedSetter(*c.target, c.record, c.bytes), c.accepted);
    EXPECT_EQ(handoff->pinned, c.pinned);
  }
}

// The game object keeps its components' authority rating once they have
// registered, and lets it go when they are dismantled.
TEST_F(AuthorityHandoffTest, TheGameObjectKeepsTheHandOffsAuthorityRating) {
  GameObjectHandle ship = Live("Ship");
  GameObjectHandle plain = Live("Root");
  auto* handoff = ComponentOf<AuthorityHandoff>(ship);
  ASSERT_NE(handoff, nullptr);
  EXPECT_EQ(GameObject::FromHandle(ship)->AuthorityScore(), static_cast<const IAuthorityScore*>(handoff));
  EXPECT_EQ(GameObject::FromHandle(plain)->AuthorityScore(), nullptr);
}

TEST_F(AuthorityHandoffTest, WithoutLocationsNothingMoves) {
  gObjectX = 1e9;
  GameObjectHandle ship = Live("Ship");
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_TRUE(ship.IsLive());
}

TEST_F(AuthorityHandoffTest, TheHoldTimeIsTheToleranceAndFiveExceptForZeroHighWordsAndUnownedShips) {
  GameObjectHandle ship = Live("Ship", false);
  GameObjectHandle npc = Live("Npc", false);
  auto* shipHandoff = ComponentOf<AuthorityHandoff>(ship);
  auto* npcHandoff = ComponentOf<AuthorityHandoff>(npc);
  ASSERT_NE(shipHandoff, nullptr);
  ASSERT_NE(npcHandoff, nullptr);
  EXPECT_EQ(shipHandoff->HoldTime(), ship.HasZeroHighWord() ? 0.0f : 9.0f);
  EXPECT_EQ(npcHandoff->HoldTime(), 0.0f);
}

TEST_F(AuthorityHandoffTest, EachGainLengthensTheLoadTimer) {
  GameObjectHandle ship = Live("Ship");
  auto* handoff = ComponentOf<AuthorityHandoff>(ship);
  ASSERT_NE(handoff, nullptr);
  EXPECT_GE(handoff->HandoffTimer(), 15.0f);
  EXPECT_LT(handoff->HandoffTimer(), 30.0f);
  for (uint32_t gains = 1; gains <= 3; ++gains) {
    handoff->OnAuthorityGained();
    EXPECT_EQ(handoff->HandoffCount(), gains);
    EXPECT_GE(handoff->HandoffTimer(), 15.0f + 30.0f + 5.0f * gains);
    EXPECT_LT(handoff->HandoffTimer(), 30.0f + 30.0f + 5.0f * gains);
  }
  handoff->OnAuthorityLost();
  EXPECT_FALSE(handoff->LocalAuthority());
  EXPECT_EQ(handoff->ScoreMachine(context_.LocalMachine()), 0.0f) << "no score without the authority";
}

TEST_F(AuthorityHandoffTest, TheScoreIsTheScaledBestRangeRatioOfTheMachinesLocations) {
  Location* near = At(0.0);
  ASSERT_NE(near, nullptr);
  GameObjectHandle ship = Live("Ship");
  auto* handoff = ComponentOf<AuthorityHandoff>(ship);
  ASSERT_NE(handoff, nullptr);
  const oNet2::MachineHandle machine = near->GetAuthorityMachine();
  const struct {
    double x;
    float score;
  } cases[] = {
      {8000.0, 0.5f * 2000.0f / 8000.0f},  // factor 2 x radius 1000 over the distance, halved
      {2000.0, 0.5f},
      {0.5, 1.0f},  // the distance is at least 1 and the score at most 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    gObjectX = c.x;
    EXPECT_NEAR(handoff->ScoreMachine(machine), c.score, 1e-6f);
  }
  EXPECT_EQ(handoff->ScoreMachine(oNet2::MachineHandle()), 1.0f) << "a machine without locations";
  ASSERT_TRUE(machine);
}

TEST_F(AuthorityHandoffTest, AnUnownedShipListsTheMachinesOfItsSessions) {
  GameObjectHandle npc = Live("Npc", false);
  auto* list = ComponentOf<SessionMachineList>(npc);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(npc.HasLocalAuthority());
  SessionHandle first = context_.FindOrCreateSession(0x0000000900000001ull, oStringA("First"));
  SessionHandle second = context_.FindOrCreateSession(0x0000000900000002ull, oStringA("Second"));
  first.JoinLocalMachine();
  second.JoinLocalMachine();
  first.AddObject(npc);
  second.AddObject(npc);
  Frame();
  // One entry a membership of each session.
  const auto& machines = list->Machines();
  const size_t memberships = first.GetMembers().size() + second.GetMembers().size();
  ASSERT_GE(memberships, 2u);
  ASSERT_EQ(machines.Count(), memberships);
  std::vector<uint32_t> expected, listed;
  for (const auto& machine : first.GetMembers()) expected.push_back(machine.GetIndex());
  for (const auto& machine : second.GetMembers()) expected.push_back(machine.GetIndex());
  for (const auto& machine : machines) listed.push_back(machine.GetIndex());
  std::sort(expected.begin(), expected.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);
  ASSERT_EQ(list->Silences().Count(), machines.Count());
  for (uint32_t i = 0; i < machines.Count(); ++i) {
    EXPECT_EQ(list->Silences()[i].first, machines[i]);
    EXPECT_EQ(list->Silences()[i].second, machines[i].GetTimeSinceReceive());
  }
  // An owned ship keeps no list.
  GameObjectHandle ship = Live("Ship", false);
  EXPECT_EQ(ComponentOf<SessionMachineList>(ship), nullptr);
  npc.RemoveFromSession(first, 0);
  npc.RemoveFromSession(second, 0);
}

TEST_F(AuthorityHandoffTest, TheAuthorityIsCheckedAgainOneSecondInThenEveryTwoAndAHalf) {
  GameObjectHandle ship = Live("Ship", false);
  auto* handoff = ComponentOf<AuthorityHandoff>(ship);
  ASSERT_NE(handoff, nullptr);
  EXPECT_EQ(handoff->RecheckTimer(), AuthorityHandoff::kFirstRecheck);
  float elapsed = 0.0f;
  while (elapsed <= AuthorityHandoff::kFirstRecheck) {
    Frame();
    elapsed += 0.016f;
  }
  EXPECT_GT(handoff->RecheckTimer(), AuthorityHandoff::kRecheckPeriod - 0.02f);
  EXPECT_LE(handoff->RecheckTimer(), AuthorityHandoff::kRecheckPeriod);
  EXPECT_TRUE(handoff->LocalAuthority());
}

TEST_F(AuthorityHandoffTest, ASessionChangeThatNoOtherMachineKnowsOfMovesTheObjectToTheNewSession) {
  Location* location = At(0.0);
  ASSERT_NE(location, nullptr);
  SessionHandle old = context_.FindOrCreateSession(0x0000000900000011ull, oStringA("Island"));
  SessionHandle next = context_.FindOrCreateSession(0x0000000900000012ull, oStringA("Island"));
  old.JoinLocalMachine();
  next.JoinLocalMachine();
  // Followers of the old session, one outside it, and one that does not
  // follow session changes.
  GameObjectHandle inside = Live("Follower", false);
  GameObjectHandle outside = Live("Follower", false);
  GameObjectHandle deaf = Live("Ship", false);
  old.AddObject(inside);
  old.AddObject(deaf);
  ASSERT_TRUE(inside.HasLocalAuthority());

  SessionChange change;
  change.changing = true;
  change.oldSession = old;
  change.newSession = next;
  directory_->PublishSessionChange(*location, change);
  EXPECT_EQ(change.pending, 0u) << "nobody holds the switch";
  EXPECT_FALSE(old->HasObject(inside));
  EXPECT_TRUE(next->HasObject(inside));
  EXPECT_FALSE(next->HasObject(outside));
  EXPECT_TRUE(old->HasObject(deaf));
  EXPECT_FALSE(next->HasObject(deaf));
  EXPECT_TRUE(inside.IsLive());
  next.Get()->RemoveObject(inside, 0, true);
  old.Get()->RemoveObject(deaf, 0, true);
}

// A machine that holds the object is a hand-off target only when it stays
// behind in the old session: one that is already in the new session keeps
// the object there, and who is in the new session is known only once this
// machine's join there has settled.
TEST_F(AuthorityHandoffTest, ASessionChangeHandsOffOnlyToMachinesLeftInTheOldSession) {
  Location* location = At(0.0);
  ASSERT_NE(location, nullptr);
  const oNet2::MachineHandle peer = transport_.FindOrCreateMachine(oNet2::Address{0x7F000001u, 1});
  ASSERT_TRUE(peer);
  const struct {
    const char* name;
    bool peerInOld;
    bool peerInNew;
    bool newSettling;
    uint32_t pending;
    bool movedOut;
  } cases[] = {
      {"the peer moves along", true, true, false, 0, true},
      {"the peer stays behind", true, false, false, 1, false},
      {"no peer, the new session still settling", false, false, true, 1, false},
      {"no peer, the new session settled", false, false, false, 0, true},
  };
  uint64_t id = 0x0000000900000021ull;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionHandle old = context_.FindOrCreateSession(id++, oStringA("Island"));
    SessionHandle next = context_.FindOrCreateSession(id++, oStringA("Island"));
    old.JoinLocalMachine();
    next.JoinLocalMachine();
    if (c.peerInOld) old->JoinMachine(peer);
    if (c.peerInNew) next->JoinMachine(peer);
    GameObjectHandle follower = Live("Follower", false);
    GameObjectHandle arriving = Live("Ship", false);
    old.AddObject(follower);
    follower.Record()->SetHolds(peer, true);
    // The location has put its own objects into the new session already.
    next.AddObject(follower);
    if (c.newSettling) next->Expect(arriving, 90.0f);
    ASSERT_TRUE(follower.HasLocalAuthority());

    SessionChange change;
    change.oldSession = old;
    change.newSession = next;
    directory_->PublishSessionChange(*location, change);
    EXPECT_EQ(change.pending, c.pending);
    EXPECT_EQ(old->HasObject(follower), !c.movedOut);
    EXPECT_TRUE(next->HasObject(follower));
    EXPECT_TRUE(follower.HasLocalAuthority());
    for (const SessionHandle& session : {old, next}) session.Get()->RemoveObject(follower, 0, true);
  }
}

// A machine that moves into the new session asks the authority for the
// object. An authority that follows the change itself keeps the object:
// a fork then would leave the asking machine an authority of its own in
// the old session, which it takes into the new one, where both meet. One
// that stays behind forks the object to the asking machine.
TEST_F(AuthorityHandoffTest, AnAuthorityThatFollowsTheSessionChangeItselfTurnsAHandOffRequestDown) {
  ASSERT_NE(At(0.0), nullptr);
  const oNet2::MachineHandle peer = transport_.FindOrCreateMachine(oNet2::Address{0x7F000001u, 2});
  ASSERT_TRUE(peer);
  const struct {
    const char* name;
    bool joinedNew;
    bool objectInNew;
    bool forked;
  } cases[] = {
      {"the location has put the object into the new session", true, true, false},
      {"this machine is in the new session, the object not yet", true, false, false},
      {"this machine stays behind", false, false, true},
  };
  uint64_t id = 0x0000000900000041ull;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionHandle old = context_.FindOrCreateSession(id++, oStringA("Island"));
    SessionHandle next = context_.FindOrCreateSession(id++, oStringA("Island"));
    old.JoinLocalMachine();
    old->JoinMachine(peer);
    if (c.joinedNew) next.JoinLocalMachine();
    next->JoinMachine(peer);
    GameObjectHandle follower = Live("Follower", false);
    old.AddObject(follower);
    follower.Record()->SetHolds(peer, true);
    if (c.objectInNew) next.AddObject(follower);
    auto* handoff = ComponentOf<AuthorityHandoff>(follower);
    ASSERT_NE(handoff, nullptr);
    ASSERT_TRUE(follower.HasLocalAuthority());

    handoff->RequestHandOff(next, old, peer);
    EXPECT_EQ(old->HasObject(follower), !c.forked);
    EXPECT_EQ(next->HasObject(follower), c.objectInNew || c.forked);
    for (const SessionHandle& session : {old, next}) session.Get()->RemoveObject(follower, 0, true);
  }
}

TEST_F(AuthorityHandoffTest, TheIslandMigrationKillsWhatIsToGoStopsAfterTenSecondsAndEndsWithoutAnotherMachine) {
  ASSERT_NE(At(0.0), nullptr);
  const struct {
    const char* name;
    bool kill;
    float firstRun;
    bool killed;
  } cases[] = {
      {"killed on migration", true, 1.0f, true},
      {"runs past 10 s", true, 11.0f, false},
      // Only the local location covers it: nowhere to go, so the update is
      // done, and a kill asked for later is not carried out by it.
      {"no other machine", false, 1.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameObjectHandle ship = Live("Ship", false);
    auto* handoff = ComponentOf<AuthorityHandoff>(ship);
    ASSERT_NE(handoff, nullptr);
    ASSERT_TRUE(ship.HasLocalAuthority());
    ASSERT_TRUE(ship.IsThirdMachineLocal());
    handoff->killOnMigration = c.kill;
    float dt = c.firstRun;
    gIslandMigrationHub.Run(&dt);
    handoff->killOnMigration = true;
    dt = 1.0f;
    gIslandMigrationHub.Run(&dt);
    Passes(3);
    EXPECT_EQ(GameObject::FromHandle(ship) == nullptr, c.killed);
    if (!c.killed) {
      ship.KillObject(0);
      Passes(3);
    }
  }
}

TEST_F(AuthorityHandoffTest, WhenItsAuthorityLeavesTheObjectIsClaimedForReasonsTwoToTenUnlessAnUnownedShip) {
  ASSERT_NE(At(0.0), nullptr);  // local-only: no island sessions to offer
  GameObjectHandle ship = Live("Ship", false);
  GameObjectHandle npc = Live("Npc", false);
  auto* shipFate = ComponentOf<AuthorityHandoff>(ship);
  auto* npcFate = ComponentOf<AuthorityHandoff>(npc);
  ASSERT_NE(shipFate, nullptr);
  ASSERT_NE(npcFate, nullptr);
  const int32_t npcClaims = npc.HasZeroHighWord() ? 2 : 0;
  const struct {
    int32_t reason;
    int32_t ship;
    int32_t npc;
  } cases[] = {
      {1, 0, 0},
      {2, 2, npcClaims},
      {3, 2, npcClaims},
      // Only a next primary session this machine is in: none here.
      {6, 0, 0},
      {10, 2, npcClaims},
      {11, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    SessionList sessions;
    EXPECT_EQ(shipFate->ChooseFate(c.reason, sessions), c.ship);
    EXPECT_TRUE(sessions.empty());
    EXPECT_EQ(npcFate->ChooseFate(c.reason, sessions), c.npc);
  }
  SessionList sessions;
  EXPECT_EQ(GameObject::FromHandle(ship)->ChooseFate(3, sessions), 2) << "the object asks the hand-off";
}

}  // namespace
