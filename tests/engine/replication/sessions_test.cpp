// Sessions over the network: transitive joins, settling with late and
// missing objects, the join and silence give-ups, refusals and departures,
// and the session letters read from peers without creating sessions.
#include <gtest/gtest.h>

#include "tests/engine/replication/repl_fixture.h"

namespace repl_test {
namespace {

class Sessions : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    ASSERT_TRUE(c.Start());
  }
  SessionHandle Island(Peer& peer) {
    SessionHandle session = peer.context.FindOrCreateSession(kIsland, "Island");
    session.JoinLocalMachine();
    return session;
  }

  Peer a{0x0000000200000000ull};
  Peer b{0x0000000300000000ull};
  Peer c{0x0000000400000000ull};
};

TEST_F(Sessions, AJoinerLearnsTheMembersFromTheFirstOneItReaches) {
  SessionHandle sa = Island(a);
  SessionHandle sb = Island(b);
  SessionHandle sc = Island(c);
  EXPECT_TRUE(a.log.Has("IJoinSession:Island: 0x0000000900000001: "));
  TestObject* fromA = a.Spawn(sa);
  sb.AddMachine(b.MachineOf(a));
  ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] { return sb.HasMember(b.MachineOf(a)) && !sb.IsSettling(); }));
  TestObject* fromB = b.Spawn(sb);
  // C reaches only B and learns of A through B's member list.
  sc.AddMachine(c.MachineOf(b));
  ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] {
    return sc.HasMember(c.MachineOf(a)) && sc.HasMember(c.MachineOf(b)) && sa.HasMember(a.MachineOf(c)) &&
           !sc.IsSettling() && c.Find(fromA->Handle().GetId()) != nullptr &&
           c.Find(fromA->Handle().GetId())->Handle().IsLive() && c.Find(fromB->Handle().GetId()) != nullptr &&
           c.Find(fromB->Handle().GetId())->Handle().IsLive();
  }));
  EXPECT_TRUE(c.log.Has(" JoinSession:Island: 0x0000000900000001: "));
  EXPECT_EQ(sc.GetMembers().size(), 3u);
  EXPECT_EQ(std::string(sc.Describe().Text()), "Session 0x0000000900000001 { x6 } 'Island' 0:0:3 members");
}

TEST_F(Sessions, ARequestToAMachineOutsideTheSessionIsAnsweredWithLeft) {
  SessionHandle sb = Island(b);
  const oNet2::MachineHandle toA = b.MachineOf(a);
  sb.AddMachine(toA);
  EXPECT_TRUE(sb.HasPendingRequest());
  // A is not in the island: it answers SESLEFT and B forgets the request,
  // and A made no session for the id it was asked about.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !sb.HasPendingRequest(); }));
  EXPECT_FALSE(sb->FindMember(toA) != nullptr && sb->FindMember(toA)->GetState() != SessionMember::kIdle);
  EXPECT_FALSE(a.context.FindSession(kIsland).IsSet());
}

TEST_F(Sessions, SessionLettersNameOnlySessionsTheReceiverKnows) {
  SessionHandle sa = Island(a);
  const uint64_t unknown = 0x0000000900000077ull;
  // SESRQ and SESMEM for an unknown session are refused with SESLEFT; none
  // of the four creates the session.
  LetterBits request;
  request.Id(unknown).Id(0x0000000300000000ull);
  EXPECT_EQ(Deliver(a, b, oNetObjectContext::kSesRq, request), "");
  LetterBits members;
  members.Id(unknown).Bits(0x0000000300000000ull, 64).Compact(0, 20);
  EXPECT_EQ(Deliver(a, b, oNetObjectContext::kSesMem, members), "");
  LetterBits joined;
  joined.Id(unknown).Compact(1, 16).Id(0x0000000300000005ull);
  EXPECT_EQ(Deliver(a, b, oNetObjectContext::kSesJoined, joined), "");
  LetterBits left;
  left.Id(unknown);
  EXPECT_EQ(Deliver(a, b, oNetObjectContext::kSesLeft, left), "");
  EXPECT_FALSE(a.context.FindSession(unknown).IsSet());
  EXPECT_EQ(a.context.SessionCount(), 1u);
  // The machine value of SESRQ is kept for the sender.
  EXPECT_EQ(a.context.MachineValue(a.MachineOf(b)), 0x0000000300000000ull);
}

TEST_F(Sessions, AMemberListKeepsOnlyUnicastAddressesWithAPortAndEachOnce) {
  SessionHandle sa = Island(a);
  SessionHandle sb = Island(b);
  sb.AddMachine(b.MachineOf(a));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return sb.HasMember(b.MachineOf(a)) && !sb.IsSettling(); }));
  LogLines log;
  const oNet2::Address cAddress = c.Address();
  LetterBits members;
  members.Id(kIsland).Bits(0x0000000200000000ull, 64).Compact(6, 20);
  members.Bit(false).Bit(false).Bits(0xFFFFFFFFu, 32).Bits(5000, 16);  // broadcast
  members.Bit(false).Bit(false).Bits(0xE0000001u, 32).Bits(5000, 16);  // multicast
  members.Bit(false).Bit(false).Bits(0x7F000001u, 32).Bits(0, 16);     // no port
  members.Bit(false).Bit(false).Bits(cAddress.ipv4, 32).Bits(cAddress.port, 16);
  members.Bit(false).Bit(false).Bits(cAddress.ipv4, 32).Bits(cAddress.port, 16);  // again
  members.Bit(true);                                                              // null
  EXPECT_EQ(Deliver(b, a, oNetObjectContext::kSesMem, members), "");
  EXPECT_EQ(log.Count("member"), 4);
  // C alone is asked in.
  SessionMember* toC = sb->FindMember(b.MachineOf(c));
  ASSERT_NE(toC, nullptr);
  EXPECT_EQ(toC->GetState(), SessionMember::kRequesting);
  // A count the letter cannot hold fails it before anything is read.
  LetterBits huge;
  huge.Id(kIsland).Bits(0, 64).Compact(100000, 20).Bits(0, 30);
  const std::string error = Deliver(b, a, oNetObjectContext::kSesMem, huge);
  EXPECT_NE(error.find("100000 members"), std::string::npos) << error;
}

TEST_F(Sessions, RequestsAndJoinedListsOutOfTurnChangeNothing) {
  SessionHandle sa = Island(a);
  SessionHandle sb = Island(b);
  sb.AddMachine(b.MachineOf(a));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
    return sb->MemberState(b.MachineOf(a)) == SessionMember::kJoined &&
           sa->MemberState(a.MachineOf(b)) == SessionMember::kJoined;
  }));
  LogLines log;
  LetterBits request;
  request.Id(kIsland).Id(0x0000000300000000ull);
  EXPECT_EQ(Deliver(a, b, oNetObjectContext::kSesRq, request), "");
  EXPECT_EQ(log.Count("SESJOIN message completely out of context"), 1);
  EXPECT_EQ(log.Count("was in state 3 when SESJOIN arrived"), 1);
  // SESJOINED after the member is Joined adds no expected objects.
  LetterBits joined;
  joined.Id(kIsland).Compact(1, 16).Id(0x0000000200000055ull);
  EXPECT_EQ(Deliver(b, a, oNetObjectContext::kSesJoined, joined), "");
  EXPECT_TRUE(sb->Expected().empty());
  EXPECT_FALSE(sb.IsSettling());
}

TEST_F(Sessions, ASessionSettlesWhenItsObjectsArriveOrAreGivenUp) {
  SessionHandle sb = Island(b);
  SessionHandle sa = Island(a);
  sb.AddMachine(b.MachineOf(a));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return sb.HasMember(b.MachineOf(a)) && !sb.IsSettling(); }));
  // A announces two objects: one that arrives late, one that never does.
  LetterBits joined;
  const ObjectId late = 0x0000000200000500ull;
  const ObjectId missing = 0x0000000200000501ull;
  SessionHandle other = b.context.FindOrCreateSession(0x0000000900000002ull, "Wake");
  other.JoinLocalMachine();
  SessionMember& member = other->MemberFor(b.MachineOf(a));
  member.Join(b.MachineOf(a));
  joined.Id(0x0000000900000002ull).Compact(2, 16).Id(late).Id(missing);
  EXPECT_EQ(Deliver(b, a, oNetObjectContext::kSesJoined, joined), "");
  EXPECT_EQ(other->Expected().size(), 2u);
  EXPECT_TRUE(other.IsSettling());
  // Twenty seconds on, the late one arrives (its record reaches
  // AssigningVariables) and keeps the session settling until it is live.
  for (int i = 0; i < 20; ++i) b.context.Update(1.0f);
  GameObjectHandle lateRecord = b.context.FindRecord(late);
  ASSERT_TRUE(lateRecord.IsSet());
  std::unique_ptr<oNetObject> object(b.factory.Create(lateRecord));
  lateRecord.Record()->ReportAuthority(b.MachineOf(a), b.MachineOf(a));
  b.factory.objects.back()->FinaliseVariables();
  b.context.Update(0.1f);
  EXPECT_EQ(other->Expected().size(), 1u);
  EXPECT_EQ(other->Arriving().size(), 1u);
  EXPECT_TRUE(other.IsSettling());
  // The missing one stops counting after 90 seconds; the late one still
  // holds the session until it goes live.
  for (int i = 0; i < 71; ++i) b.context.Update(1.0f);
  EXPECT_TRUE(other->Expected().empty());
  EXPECT_TRUE(other.IsSettling());
  lateRecord.Record()->SetFinaliseVariablesState();
  b.factory.objects.back()->GoLive();
  lateRecord.SetGoLiveFlag(true);
  EXPECT_TRUE(lateRecord.IsLive());
  EXPECT_FALSE(other.IsSettling());
  object.release();
}

TEST_F(Sessions, UnansweredRequestsAndSilentMembersAreGivenUp) {
  SessionHandle sb = Island(b);
  // A machine nobody answers from: the request gives up after 30 s.
  const oNet2::Address nowhere{0x7F000001u, 1};
  const oNet2::MachineHandle silent = b.transport.FindOrCreateMachine(nowhere);
  sb.AddMachine(silent);
  for (int i = 0; i < 30; ++i) b.context.Update(1.0f);
  EXPECT_TRUE(sb.HasPendingRequest());
  b.context.Update(0.5f);
  EXPECT_FALSE(sb.HasPendingRequest());
  EXPECT_TRUE(b.log.Has("FailToJoinSession1: 0x0000000900000001: at 30.5s : "));
  // A joining member that sends nothing for 15 s is removed with reason 4.
  SessionMember& member = sb->MemberFor(silent);
  sb->JoinMachine(silent);
  EXPECT_EQ(member.GetState(), SessionMember::kJoining);
  silent->m_timeSinceReceive = 15.5f;
  b.context.Update(0.02f);
  EXPECT_EQ(member.GetState(), SessionMember::kIdle);
  EXPECT_TRUE(b.log.Has("FailToJoinSession2: 0x0000000900000001: "));
  EXPECT_TRUE(b.log.Has(" LeftSession(4): 0x0000000900000001: "));
}

TEST_F(Sessions, AMachineTheTransportMeetsIsAskedIntoTheLocalSessions) {
  SessionHandle sa = Island(a);
  SessionHandle sb = Island(b);
  const oNet2::MachineHandle toA = b.MachineOf(a);
  toA.ConnectDirect();
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return sb.HasMember(toA) && sa.HasMember(a.MachineOf(b)); }));
}

TEST_F(Sessions, AMachineThatDisconnectsLeavesEverySessionWithReasonTwo) {
  SessionHandle sa = Island(a);
  SessionHandle sb = Island(b);
  TestObject* made = a.Spawn(sa);
  const ObjectId id = made->Handle().GetId();
  sb.AddMachine(b.MachineOf(a));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Find(id) != nullptr && b.Find(id)->Handle().IsLive(); }));
  b.MachineOf(a).Disconnect(1, oStringA("test"));
  EXPECT_FALSE(sb.HasMember(b.MachineOf(a)));
  EXPECT_TRUE(b.log.Has(" LeftSession(2): 0x0000000900000001: "));
  EXPECT_EQ(b.events.Count(std::to_string(id) + " kill 3"), 1);
}

TEST_F(Sessions, ObjectSessionsFromAMachineThatIsNotTheAuthorityChangeNothing) {
  SessionHandle sa = Island(a);
  TestObject* made = a.Spawn(sa);
  LogLines log;
  LetterBits letter;
  letter.Id(made->Handle().GetId()).Compact(0, 32);
  EXPECT_EQ(Deliver(a, b, oNetObjectContext::kObjSes, letter), "");
  EXPECT_TRUE(sa.HasObject(made->Handle()));
  EXPECT_EQ(
      log.Count(" letter: NonFatalError:Sender isn't authority for object ReplTest 0x0000000200000000 State=Live"), 1);
}

// An object made on A for B: B is its owner, and what B changes reaches A
// (the owner's entry for A is made with its first acknowledgement).
TEST_F(Sessions, AnOwnersChangesReachTheAuthority) {
  SessionHandle sa = Island(a);
  SessionHandle sb = Island(b);
  GameObjectHandle record = a.context.FindOrCreateRecord(a.context.GetIdProvider().AllocateId(), false);
  auto* made = static_cast<TestObject*>(a.factory.Create(record));
  record.Record()->SetRoleValues(kRoleOwner, kRoleNoCopy);
  record.Record()->InitLocalAuthority();
  record.SetThirdMachine(a.MachineOf(b));
  made->FinaliseVariables();
  sa.AddObject(record);
  record.SetGoLiveFlag(true);
  made->GoLive();
  sb.AddMachine(b.MachineOf(a));
  TestObject* copy = nullptr;
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
    copy = b.Find(record.GetId());
    return copy != nullptr && copy->Handle().IsLive();
  }));
  EXPECT_EQ(copy->Handle().GetRole(), kRoleOwner);
  copy->Change(copy->number, 41u);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return made->number == 41u; }));
  // A copy that is no owner sends nothing of its own.
  made->Change(made->number, 5u);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return copy->number == 5u; }));
}

}  // namespace
}  // namespace repl_test
