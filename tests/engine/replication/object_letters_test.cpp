// "+OBJ", id blocks over the network, authority clashes and claims, forks,
// the replication health and the texts that name objects, sessions and
// letters.
#include <gtest/gtest.h>

#include "tests/engine/replication/repl_fixture.h"

namespace repl_test {
namespace {

class Letters : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    sa = a.context.FindOrCreateSession(kIsland, "Island");
    sa.JoinLocalMachine();
    sb = b.context.FindOrCreateSession(kIsland, "Island");
    sb.JoinLocalMachine();
  }
  void Join() {
    sb.AddMachine(b.MachineOf(a));
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
      return sb->MemberState(b.MachineOf(a)) == SessionMember::kJoined &&
             sa->MemberState(a.MachineOf(b)) == SessionMember::kJoined && !sb.IsSettling();
    }));
  }
  bool LiveOnB(ObjectId id) { return b.Find(id) != nullptr && b.Find(id)->Handle().IsLive(); }
  // An "+OBJ" in the session form for the island, owner the sender.
  static void NewObject(LetterBits& letter, ObjectId id, uint32_t factoryIndex, const char* name, uint16_t hash,
                        uint32_t subsidiaries = 0) {
    letter.Id(id).Bit(true);
    if (name != nullptr) {
      letter.Compact(0, 16).Compact(factoryIndex, 16).String(name);
    } else {
      letter.Compact(factoryIndex, 16);
    }
    letter.Bits(hash, 16).Bit(false).Compact(1, 32).Id(kIsland).Bit(true).Bit(true).Compact(subsidiaries, 32);
  }

  Peer a{0x0000000200000000ull};
  Peer b{0x0000000300000000ull};
  SessionHandle sa;
  SessionHandle sb;
};

TEST_F(Letters, SubsidiariesTravelInsideTheirParent) {
  TestObject* parent = a.Spawn(sa);
  std::vector<TestObject*> children;
  for (int i = 0; i < 3; ++i) {
    GameObjectHandle record = a.context.FindOrCreateRecord(a.context.GetIdProvider().AllocateId(), false);
    record.SetParent(parent->Handle());
    auto* child = static_cast<TestObject*>(a.factory.Create(record));
    record.Record()->SetRoleValues(4, 2);
    child->FinaliseVariables();
    record.SetGoLiveFlag(true);
    child->GoLive();
    child->Change(child->number, 100u + i);
    children.push_back(child);
  }
  ASSERT_TRUE(parent->Handle().IsLive());
  Join();
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
    if (!LiveOnB(parent->Handle().GetId())) return false;
    for (TestObject* child : children) {
      if (!LiveOnB(child->Handle().GetId()) || b.Find(child->Handle().GetId())->number != child->number) return false;
    }
    return true;
  }));
  for (TestObject* child : children) {
    const GameObjectHandle copy = b.Find(child->Handle().GetId())->Handle();
    EXPECT_EQ(copy.Record()->Parent(), b.Find(parent->Handle().GetId())->Handle());
    EXPECT_EQ(copy.GetAuthorityMachine(), b.MachineOf(a));  // through the parent
  }
}

TEST_F(Letters, AFactoryIsNamedOnceAndAnUnmappedIndexReadsAsNone) {
  b.transport.MutableConfig().verbosity = 1;
  Join();
  // An index B was never told about.
  LetterBits unmapped;
  NewObject(unmapped, 0x0000000200000010ull, 5, nullptr, 0);
  EXPECT_EQ(Deliver(b, a, oNetObjectContext::kNewObject, unmapped), "");
  EXPECT_TRUE(b.log.Has("A factory (id=5) has been sent by "));
  EXPECT_TRUE(b.log.Has("but that index hasn't yet been mapped to one of our factories"));
  EXPECT_TRUE(b.log.Has("NewObjectLetter didn't get a clean read of its factory"));
  // A name B does not know.
  LetterBits unknown;
  NewObject(unknown, 0x0000000200000011ull, 6, "Nothing", 0);
  EXPECT_EQ(Deliver(b, a, oNetObjectContext::kNewObject, unknown), "");
  EXPECT_TRUE(b.log.Has("A factory (id=6) for objects of type Nothing has been sent by "));
  EXPECT_TRUE(b.log.Has("but we don't have that sort of object"));
  // The first letter of an object names the factory; later ones carry only
  // the index.
  TestObject* first = a.Spawn(sa);
  TestObject* second = a.Spawn(sa);
  ASSERT_TRUE(
      PumpUntil({&a, &b}, [&] { return LiveOnB(first->Handle().GetId()) && LiveOnB(second->Handle().GetId()); }));
  EXPECT_TRUE(a.factory.NamedTo(a.MachineOf(b).GetIndex()));
  const ContextMachineState* state = b.context.FindMachineState(b.MachineOf(a));
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->factories.at(a.factory.Index()), b.factory.Index());
}

TEST_F(Letters, RepeatedSkippedAndOverfullLettersApplyNothing) {
  Join();
  const uint32_t records = b.context.RecordCount();
  LetterBits repeated;
  NewObject(repeated, 0x0000000200000020ull, 1, "ReplTest", 0);
  EXPECT_EQ(Deliver(b, a, oNetObjectContext::kNewObject, repeated, true), "");
  EXPECT_EQ(b.context.RecordCount(), records);
  // Sessions that do not meet the receiver's.
  Peer c{0x0000000400000000ull};
  ASSERT_TRUE(c.Start());
  LogLines log;
  LetterBits stranger;
  NewObject(stranger, 0x0000000400000021ull, 1, "ReplTest", 0);
  EXPECT_EQ(Deliver(b, c, oNetObjectContext::kNewObject, stranger), "");
  EXPECT_EQ(log.Count("Skipped +OBJ 0x0000000400000021 because sessions do not intersect(?)"), 1);
  EXPECT_FALSE(b.context.FindRecord(0x0000000400000021ull).GetObject());
  // More subsidiaries than the bits left can hold (33 bits each).
  LetterBits overfull;
  NewObject(overfull, 0x0000000200000022ull, 1, "ReplTest", 0, 1000);
  overfull.Bits(0, 32);
  const std::string error = Deliver(b, a, oNetObjectContext::kNewObject, overfull);
  EXPECT_NE(error.find("FatalError:Too many subsidiaries for letter when reading new object "
                       "NoObject_0x0000000200000022, in 1 sessions, with 1000 subsidiaries"),
            std::string::npos)
      << "[" << error << "]";
  EXPECT_FALSE(b.context.FindRecord(0x0000000200000022ull).GetObject());
  // A session count the bits cannot hold fails the letter too.
  LetterBits sessions;
  sessions.Id(0x0000000200000023ull).Bit(true).Compact(0, 16).Compact(1, 16).String("ReplTest").Bits(0, 16).Bit(false);
  sessions.Compact(5000, 32).Bits(0, 40);
  EXPECT_NE(Deliver(b, a, oNetObjectContext::kNewObject, sessions).find("5000 sessions"), std::string::npos);
}

TEST_F(Letters, AnIncompatibleLayoutIsReportedOncePerProcess) {
  oNetObjectContext::ResetIncompatibleBuildWarningForTesting();
  Join();
  LogLines log;
  for (uint64_t id : {0x0000000200000030ull, 0x0000000200000031ull}) {
    LetterBits letter;
    NewObject(letter, id, 1, "ReplTest", 0x1234);
    EXPECT_EQ(Deliver(b, a, oNetObjectContext::kNewObject, letter), "");
    EXPECT_EQ(b.context.FindRecord(id).GetState(), NetObjectRecord::kAssigningVariables);
  }
  EXPECT_EQ(log.Count("Error! Your game is likely to crash because another player is connected to the same server "
                      "but using an incompatible version of the game."),
            1);
  EXPECT_TRUE(oNetObjectContext::IncompatibleBuildWarned());
}

TEST(IdBlocksTest, IdBlocksComeFromTheProviderMachineOnly) {
  Peer a{0x0000000200000000ull};
  Peer b{0x0000000300000000ull};
  ASSERT_TRUE(a.Start());
  ASSERT_TRUE(b.Start(false));
  IDProvider& ids = b.context.GetIdProvider();
  class Granter final : public IIdBlockGranter {
   public:
    uint64_t GrantBlockTo(const oNet2::MachineHandle&) override {
      const uint64_t base = next;
      next += IDProvider::kBlockSize;
      return base;
    }
    uint64_t next = 0x0000000700000000ull;
  } granter;
  a.context.GetIdProvider().SetGranter(&granter);
  EXPECT_FALSE(ids.CanAllocate());
  LogLines log;
  EXPECT_EQ(ids.AllocateId(), 0u);
  EXPECT_EQ(ids.AllocateId(), 0u);
  EXPECT_EQ(log.Count("IDProvider: no id block is left; no id handed out"), 1);
  // A block from a machine that is not the provider is refused.
  Peer c{0x0000000400000000ull};
  ASSERT_TRUE(c.Start());
  LetterBits stray;
  stray.Bits(0x0000000800000000ull, 64);
  EXPECT_EQ(Deliver(b, c, IDProvider::kAllocatedKind, stray), "");
  EXPECT_EQ(Deliver(b, c, IDProvider::kAllocatedKind, stray), "");
  EXPECT_FALSE(ids.CanAllocate());
  EXPECT_EQ(log.Count("which is not the provider machine, is ignored"), 1);
  // The provider grants one block, the first allocation moves it to current
  // and asks for the next.
  b.context.SetIdProviderMachine(b.MachineOf(a));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return ids.CanAllocate() && !ids.HasPendingRequest(); }));
  EXPECT_EQ(ids.FirstBlockBase(), 0x0000000700000000ull);
  EXPECT_EQ(ids.AllocateId(), 0x0000000700000000ull);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return ids.ReservedBase() == 0x0000000700001000ull; }));
  for (uint32_t i = 1; i < IDProvider::kBlockSize; ++i) ids.AllocateId();
  EXPECT_EQ(ids.AllocateId(), 0x0000000700001000ull);  // the 4097th: the reserved block
  EXPECT_TRUE(ids.HasPendingRequest());
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return ids.ReservedBase() == 0x0000000700002000ull; }));
  EXPECT_EQ(granter.next, 0x0000000700003000ull);
  // With a block reserved, a new provider machine is asked nothing.
  b.context.SetIdProviderMachine(b.MachineOf(c));
  EXPECT_FALSE(ids.HasPendingRequest());
  // The machine value of B is the first block's base.
  EXPECT_EQ(b.context.MachineValue(b.context.LocalMachine()), 0x0000000700000000ull);
}

// A machine that played on its own local blocks goes online: the provider
// machine's blocks replace the local ones at once (every machine's local
// source hands out the same ids), and its request is the first letter the
// provider gets. With no provider again the local source serves once more.
TEST(IdBlocksTest, AProviderMachineTakesOverFromTheLocalBlocks) {
  Peer server{0x0000000200000000ull};
  Peer client{0x0000000200000000ull};
  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(client.Start());
  class Granter final : public IIdBlockGranter {
   public:
    uint64_t GrantBlockTo(const oNet2::MachineHandle&) override {
      const uint64_t base = next;
      next += IDProvider::kBlockSize;
      return base;
    }
    uint64_t next = 0x0000000900000000ull;
  } granter;
  server.context.GetIdProvider().SetGranter(&granter);
  IDProvider& ids = client.context.GetIdProvider();
  ASSERT_TRUE(ids.UsesLocalBlocks());
  EXPECT_EQ(ids.AllocateId(), 0x0000000200000000ull);
  EXPECT_EQ(ids.FirstBlockBase(), 0x0000000200000000ull);

  const oNet2::MachineHandle provider = client.MachineOf(server);
  ASSERT_FALSE(provider.IsConnected());
  client.context.SetIdProviderMachine(provider);
  EXPECT_FALSE(ids.UsesLocalBlocks());
  EXPECT_FALSE(ids.CanAllocate());
  EXPECT_EQ(ids.FirstBlockBase(), 0u);
  EXPECT_TRUE(ids.HasPendingRequest());
  // The request alone opens the link and brings the provider's block,
  // which is also the machine's value from now on.
  ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return ids.CanAllocate() && !ids.HasPendingRequest(); }));
  EXPECT_TRUE(provider.IsConnected());
  EXPECT_EQ(ids.AllocateId(), 0x0000000900000000ull);
  EXPECT_EQ(client.context.MachineValue(client.context.LocalMachine()), 0x0000000900000000ull);

  // Offline again: the local source's next block (the one it had reserved
  // went with the take-over), once the provider's blocks are used up.
  client.context.SetIdProviderMachine(oNet2::MachineHandle());
  EXPECT_TRUE(ids.UsesLocalBlocks());
  EXPECT_FALSE(ids.HasPendingRequest());
  for (uint32_t i = 1; i < IDProvider::kBlockSize; ++i) ids.AllocateId();
  // (The answer to the request the first allocation sent comes from a
  // machine that is no longer the provider: it is ignored.)
  ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return ids.ReservedBase() != 0; }));
  EXPECT_EQ(ids.AllocateId(), 0x0000000200002000ull);
}

TEST_F(Letters, ADoubleAuthorityIsSettledByScoreOnBothMachines) {
  TestObject* made = a.Spawn(sa);
  const ObjectId id = made->Handle().GetId();
  Join();
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return LiveOnB(id); }));
  // B takes authority for itself: both now believe they hold it.
  TestObject* copy = b.Find(id);
  copy->Handle().ClaimAuthority(b.context.LocalMachine());
  EXPECT_TRUE(copy->Handle().HasLocalAuthority());
  const uint64_t scoreA = AuthorityScoreValue(a.context.MachineValue(a.context.LocalMachine()), id);
  const uint64_t scoreB = AuthorityScoreValue(b.context.MachineValue(b.context.LocalMachine()), id);
  ASSERT_NE(scoreA, scoreB);
  const bool bWins = scoreB > scoreA;
  ASSERT_TRUE(PumpUntil(
      {&a, &b},
      [&] {
        return made->Handle().HasLocalAuthority() != bWins && copy->Handle().HasLocalAuthority() == bWins &&
               !made->Handle().HasAuthorityCandidates() && !copy->Handle().HasAuthorityCandidates();
      },
      0.02f, 5))
      << bWins << " A:" << made->Handle().GetName().Text() << " " << made->Handle().HasLocalAuthority()
      << " B:" << copy->Handle().GetName().Text() << " " << copy->Handle().HasLocalAuthority();
}

TEST_F(Letters, AReportOfAuthorityKeepsItWithTheHigherScore) {
  TestObject* made = a.Spawn(sa);
  const ObjectId id = made->Handle().GetId();
  Join();
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return LiveOnB(id); }));
  const uint64_t local = made->Record()->AuthorityScore(a.context.LocalMachine());
  const uint64_t other = made->Record()->AuthorityScore(a.MachineOf(b));
  made->Handle().ReportAuthority(a.MachineOf(b), a.MachineOf(b));
  if (local >= other) {
    EXPECT_TRUE(made->Handle().HasLocalAuthority());
  } else {
    EXPECT_EQ(made->Handle().GetAuthorityMachine(), a.MachineOf(b));
  }
}

TEST_F(Letters, AClaimToASilentTargetIsGivenUpAndAuthorityStays) {
  TestObject* made = a.Spawn(sa);
  const oNet2::MachineHandle silent = a.transport.FindOrCreateMachine(oNet2::Address{0x7F000001u, 1});
  made->Handle().ClaimAuthority(silent);
  EXPECT_TRUE(made->Handle().IsClaimRunning());
  EXPECT_EQ(std::string(made->Record()->GetStateText().Text()), "Live(TxAuthEnsureTarget)");
  a.context.Update(1.0f);
  EXPECT_FALSE(made->Handle().IsClaimRunning());  // never connected: given up at once
  EXPECT_TRUE(made->Handle().HasLocalAuthority());
  // Claiming for the machine that already holds it changes nothing.
  made->Handle().ClaimAuthority(a.context.LocalMachine());
  EXPECT_FALSE(made->Handle().IsClaimRunning());
}

TEST_F(Letters, AForkedObjectTakesTheNewAuthorityInTheForkSession) {
  TestObject* made = a.Spawn(sa);
  const ObjectId id = made->Handle().GetId();
  SessionHandle wakeA = a.context.FindOrCreateSession(0x0000000900000002ull, "Wake");
  wakeA.JoinLocalMachine();
  SessionHandle wakeB = b.context.FindOrCreateSession(0x0000000900000002ull, "Wake");
  wakeB.JoinLocalMachine();
  wakeA.AddObject(made->Handle());
  Join();
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return LiveOnB(id); }));
  made->Handle().ForkToMachine(sa, wakeA, a.MachineOf(b));
  EXPECT_TRUE(sa.HasObject(made->Handle()));
  EXPECT_FALSE(wakeA.HasObject(made->Handle()));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Find(id)->Handle().HasLocalAuthority(); }));
  EXPECT_TRUE(wakeB.HasObject(b.Find(id)->Handle()));
  EXPECT_FALSE(sb.HasObject(b.Find(id)->Handle()));
}

TEST_F(Letters, HealthIsTheFlowBaseTimesTheMeanOfTheSessionFactors) {
  // No counted session: the base.
  oNetObjectContext offline;
  EXPECT_EQ(offline.ComputeHealth(nullptr), 100.0f);
  a.transport.SetFlowWindow(10);
  SessionHandle alone = a.context.FindOrCreateSession(0x0000000900000005ull, "Alone");
  alone.Release();
  sa.LeaveLocalMachine();
  EXPECT_EQ(a.context.ComputeHealth(nullptr), 94.0f);
  a.transport.SetFlowWindow(16);
  sa.JoinLocalMachine();
  Join();
  // Two connected members of quality 100 (this machine) and 50.
  oNet2::MachineHandle toB = a.MachineOf(b);
  toB->m_stats.loss.average[0] = 100;
  toB->m_timeSinceReceive = 5.0f;
  toB->m_overdue = true;
  toB->m_sendQueue.clear();
  ASSERT_EQ(toB.GetLinkQuality(nullptr), 50.0f);
  oStringA text;
  EXPECT_FLOAT_EQ(a.context.ComputeHealth(&text), 75.0f);
  EXPECT_NE(std::string(text.Text())
                .find("flow:16,fq:100.000000\nsession:38654705665,Island,gncm:2,husm:0,hoyg:0,"
                      "life:"),
            std::string::npos)
      << text.Text();
  EXPECT_NE(std::string(text.Text()).find(",amqs:75.000000\naggregate: 75.000000\n"), std::string::npos) << text.Text();
  // A second session with the same factor keeps the geometric mean.
  SessionHandle wake = a.context.FindOrCreateSession(0x0000000900000002ull, "Wake");
  wake.JoinLocalMachine();
  wake->MemberFor(toB).Join(toB);
  wake->MemberFor(toB).SetJoined();
  EXPECT_FLOAT_EQ(a.context.ComputeHealth(nullptr), 75.0f);
}

TEST(NamesTest, ObjectsSessionsAndEmptyHandles) {
  oNetObjectContext context;
  GameObjectHandle empty;
  EXPECT_EQ(std::string(empty.GetDebugName().Text()), "NoObject");
  EXPECT_EQ(std::string(empty.GetName().Text()), "NoObject");
  EXPECT_EQ(std::string(empty.GetIdText().Text()), "0-NULL-0");
  EXPECT_EQ(std::string(SessionHandle().Describe().Text()), "Invalid Session");
  GameObjectHandle record = context.FindOrCreateRecord(0x0000000200000005ull, false);
  EXPECT_EQ(std::string(record.GetDebugName().Text()), "NoObject_0x0000000200000005");
  EXPECT_EQ(std::string(record.GetName().Text()), "[no object] 0x0000000200000005 State=NoObject");
  SessionHandle session = context.FindOrCreateSession(0x0000000900000003ull, "Talk");
  session.JoinLocalMachine();
  EXPECT_EQ(std::string(session.Describe().Text()), "Session 0x0000000900000003 { x2 } 'Talk' 0:0:1 members");
  // A later name does not rename a session; id 0 names none.
  EXPECT_EQ(context.FindOrCreateSession(0x0000000900000003ull, "Other")->Name(), oStringA("Talk"));
  EXPECT_FALSE(context.FindOrCreateSession(0, "None").IsSet());
}

TEST_F(Letters, LetterDescriptions) {
  TestObject* made = a.Spawn(sa);
  const ObjectId id = made->Handle().GetId();
  auto describe = [&](uint32_t kind, LetterBits& bits) {
    std::vector<uint32_t> words(bits.field.WordCount() + 1, 0);
    for (uint32_t i = 0; i < bits.field.WordCount(); ++i) words[i] = bits.field.Words()[i];
    oNet2::MachineHandle sender = a.MachineOf(b);
    oNet2::LetterReader reader(a.transport, words.data(), bits.Size(), nullptr, sender.Get(), oTime());
    return std::string(a.transport.GetLetterClass(kind)->Describe(reader).Text());
  };
  LetterBits call;
  call.Id(0x0000000200000999ull).Bit(false).Compact(2, 32).Bits(0, 2);
  EXPECT_EQ(describe(oNetObjectContext::kCall2, call), "Call20x0000000200000999(NO_OBJECT)");
  LetterBits known;
  known.Id(id).Bit(true).Compact(2, 32).Bits(1, 2);
  EXPECT_EQ(describe(oNetObjectContext::kCall3, known), "Call30x0000000200000000(1(toAny))");
  LetterBits deaths;
  deaths.Bits(1, 10).Id(id).Bits(3, 8).Id(0x0000000200000001ull).Bits(4, 8);
  EXPECT_EQ(describe(oNetObjectContext::kDeaths, deaths), "-OBJ:0x0000000200000000(3),0x0000000200000001(4)");
  LetterBits rep;
  rep.Id(id).Bits(5, 10).Bits(9, 20).Bits(0, 10);
  EXPECT_EQ(describe(oNetObjectContext::kRep, rep), "REP");
  a.transport.MutableConfig().verbosity = 2;
  LetterBits rep2;
  rep2.Id(id).Bits(5, 10).Bits(9, 20).Bits(0, 10);
  EXPECT_EQ(describe(oNetObjectContext::kRep, rep2), "REP 0x0000000200000000 v 5(10)\n");
  a.transport.MutableConfig().verbosity = 3;
  LetterBits ack;
  ack.Id(id).Bits(4, 10);
  EXPECT_EQ(describe(oNetObjectContext::kRepAck, ack), "REPACK 0->0x0000000200000000->ReplTest_0x0000000200000000 v 4");
  a.transport.MutableConfig().verbosity = 0;
  LetterBits start;
  start.String("machine").String("token").String("").Bit(true);
  EXPECT_EQ(describe(oNetObjectContext::kStartServerAdmin, start), "StartServerAdmin(anon) (rescue)");
  LetterBits authenticated;
  authenticated.String("machine").String("token").String("auth").Bit(false);
  EXPECT_EQ(describe(oNetObjectContext::kStartServerAdmin, authenticated), "StartServerAdmin(authenticated)");
  LetterBits toRx;
  toRx.Id(id);
  EXPECT_EQ(describe(oNetObjectContext::kAuthToReceiver, toRx), "AUTH->0x0000000200000000 to Rx");
  LetterBits live;
  live.Id(id);
  EXPECT_EQ(describe(oNetObjectContext::kObjLive, live), "OBJLive0x0000000200000000");
  LetterBits left;
  left.Id(kIsland);
  EXPECT_EQ(describe(oNetObjectContext::kSesLeft, left), "SESLEFT0x0000000900000001");
  LetterBits shortId;
  shortId.Bits(17, 16);
  EXPECT_EQ(describe(ShortIdManager::kShortIdKind, shortId), "-SHORT17");
  LetterBits objses;
  objses.Id(id).Compact(0, 32);
  EXPECT_EQ(describe(oNetObjectContext::kObjSes, objses), "OBJSESReplTest_0x0000000200000000");
  LetterBits newObject;
  NewObject(newObject, 0x0000000200000040ull, 1, "ReplTest", 0);
  EXPECT_EQ(describe(oNetObjectContext::kNewObject, newObject), "+OBJ 0x0000000200000040 Y F1=ReplTest owner=sender");
}

}  // namespace
}  // namespace repl_test
