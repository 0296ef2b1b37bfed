// Two and three contexts on loopback: joining a session, objects arriving
// and going live, state flowing as deltas, calls, authority and departures.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/engine/replication/repl_fixture.h"

namespace repl_test {
namespace {

class TwoMachines : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    sessionA = a.context.FindOrCreateSession(kIsland, "Island");
    sessionA.JoinLocalMachine();
    sessionB = b.context.FindOrCreateSession(kIsland, "Island");
    sessionB.JoinLocalMachine();
  }
  // B asks A into the island and waits until the session settled.
  void Join() {
    sessionB.AddMachine(b.MachineOf(a));
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
      return sessionB.HasMember(b.MachineOf(a)) && sessionA.HasMember(a.MachineOf(b)) && !sessionB.IsSettling();
    }));
  }

  Peer a{0x0000000200000000ull};
  Peer b{0x0000000300000000ull};
  SessionHandle sessionA;
  SessionHandle sessionB;
};

TEST_F(TwoMachines, AJoinerReceivesTheIslandsObjectsAndTheirState) {
  TestObject* made = a.Spawn(sessionA);
  made->Change(made->number, 42u);
  made->Change(made->text, oStringA("forty-two"));
  ASSERT_TRUE(made->Handle().IsLive());
  Join();
  const ObjectId id = made->Handle().GetId();
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Find(id) != nullptr && b.Find(id)->Handle().IsLive(); }));
  TestObject* copy = b.Find(id);
  EXPECT_EQ(copy->number, 42u);
  EXPECT_EQ(std::string(copy->text.Text()), "forty-two");
  EXPECT_FALSE(copy->Handle().HasLocalAuthority());
  EXPECT_EQ(copy->Handle().GetAuthorityMachine(), b.MachineOf(a));
  // Later changes arrive as deltas.
  made->Change(made->ratio, 0.25f);
  made->list.Append(7);
  made->Change(made->list, made->list);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return copy->ratio == 0.25f && copy->list.Count() == 1; }));
  EXPECT_EQ(copy->list[0], 7u);
}

TEST_F(TwoMachines, IdsAreAnnouncedInFullUntilADefinitionIsDeliveredThenTravelAsShortIds) {
  TestObject* made = a.Spawn(sessionA);
  const ObjectId id = made->Handle().GetId();
  Join();
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Find(id) != nullptr && b.Find(id)->Handle().IsLive(); }));
  const oNet2::MachineHandle toB = a.MachineOf(b);
  // The reliable "+OBJ" carried the definition and was delivered.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.context.ShortIds().StateFor(id, toB.GetIndex()) == 3; }));
  const uint16_t shortId = a.context.ShortIds().ShortIdOf(id);
  ASSERT_NE(shortId, 0u);
  EXPECT_EQ(b.context.ShortIds().PeerBinding(b.MachineOf(a).GetIndex(), shortId), id);
  // Now a letter carries the 16-bit short id alone.
  {
    ObjectLetterWriter writer(*a.context.Kind(oNetObjectContext::kObjLive), toB);
    const uint32_t start = writer.Position();
    writer.WriteId(id);
    EXPECT_EQ(writer.Position() - start, 16u);
    EXPECT_EQ(BitReader::ReadBits(writer.Words(), start, 16), shortId);
    writer.Refuse();
  }
  // A new id in an unreliable letter is defined again and again until a
  // class 0 or 1 letter carrying it is delivered.
  const ObjectId fresh = 0x0000000200000999ull;
  for (int i = 0; i < 2; ++i) {
    ObjectLetterWriter writer(*a.context.Kind(oNetObjectContext::kRepAck), toB);
    const uint32_t start = writer.Position();
    writer.WriteId(fresh);
    EXPECT_EQ(writer.Position() - start, 96u);
    EXPECT_EQ(BitReader::ReadBits(writer.Words(), start, 16), 0u);
    EXPECT_EQ(BitReader::ReadBits64(writer.Words(), start + 16, 64), fresh);
    writer.Refuse();
    EXPECT_EQ(a.context.ShortIds().StateFor(fresh, toB.GetIndex()), 1u);
  }
  // A local-only id travels as 0.
  {
    ObjectLetterWriter writer(*a.context.Kind(oNetObjectContext::kObjLive), toB);
    const uint32_t start = writer.Position();
    writer.WriteId(0x0000000100000005ull);
    EXPECT_EQ(BitReader::ReadBits(writer.Words(), start, 16), 0u);
    EXPECT_EQ(BitReader::ReadBits64(writer.Words(), start + 16, 64), 0u);
    writer.Refuse();
  }
}

TEST_F(TwoMachines, AForgottenIdIsWithdrawnAndItsShortIdReturnsOnceTheWithdrawalIsDone) {
  Join();
  const oNet2::MachineHandle toB = a.MachineOf(b);
  const ObjectId id = 0x0000000200000777ull;
  {
    ObjectLetterWriter writer(*a.context.Kind(oNetObjectContext::kObjLive), toB);
    writer.WriteId(id);
    writer.Send(1.0f, 1.0f, 2);
  }
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.context.ShortIds().StateFor(id, toB.GetIndex()) == 3; }));
  const uint16_t shortId = a.context.ShortIds().ShortIdOf(id);
  ASSERT_EQ(b.context.ShortIds().PeerBinding(b.MachineOf(a).GetIndex(), shortId), id);
  a.context.ShortIds().ForgetObject(id);
  EXPECT_FALSE(a.context.ShortIds().IsShortIdFree(shortId));
  EXPECT_EQ(a.context.ShortIds().WithdrawalCount(), 1u);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.context.ShortIds().IsShortIdFree(shortId); }));
  EXPECT_EQ(b.context.ShortIds().PeerBinding(b.MachineOf(a).GetIndex(), shortId), 0u);
}

TEST_F(TwoMachines, ACallForTheAuthorityRunsThereAndNeverGoesBackToItsSender) {
  TestObject* made = a.Spawn(sessionA);
  const ObjectId id = made->Handle().GetId();
  Join();
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Find(id) != nullptr && b.Find(id)->Handle().IsLive(); }));
  TestObject* copy = b.Find(id);
  auto* ping = static_cast<TypedRemoteMethod<>*>(copy->Method(0));
  EXPECT_FALSE(ping->Call());  // route 8 does not run on a copy
  auto* set = static_cast<TypedRemoteMethod<uint32_t, oStringA>*>(copy->Method(1));
  EXPECT_FALSE(set->Call(5u, oStringA("five")));
  const std::string prefix = std::to_string(id) + " ";
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.events.Count(prefix + "set 5 five") == 1; }));
  EXPECT_EQ(a.events.Count(prefix + "ping"), 1);
  EXPECT_EQ(b.events.Count(prefix + "ping"), 0);
  // A call sent to the copy with toAny clear would go to the authority:
  // the authority sent it, so the copy drops it and says so once.
  LogLines log;
  auto* original = static_cast<TypedRemoteMethod<>*>(made->Method(0));
  for (int i = 0; i < 2; ++i) {
    LetterBits call;
    call.Id(id).Bit(false).Compact(2, 32).Bits(0, 2);
    EXPECT_EQ(Deliver(b, a, oNetObjectContext::kCall0, call), "");
  }
  EXPECT_EQ(log.Count("is not relayed back to it"), 1);
  // With toAny the method runs wherever it arrives.
  original->SendToAny(a.MachineOf(b));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.events.Count(prefix + "ping") == 1; }));
}

TEST_F(TwoMachines, ACallWithAnIndexBeyondTheMethodsIsReportedAndTheNextLetterStillReads) {
  TestObject* made = a.Spawn(sessionA);
  const ObjectId id = made->Handle().GetId();
  Join();
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Find(id) != nullptr && b.Find(id)->Handle().IsLive(); }));
  // Three methods: 2-bit indices; index 3 names none.
  LetterBits call;
  call.Id(id).Bit(true).Compact(2, 32).Bits(3, 2).Bits(0x5A, 8);
  uint32_t end = 0;
  const std::string error = Deliver(b, a, oNetObjectContext::kCall0, call, false, &end);
  EXPECT_NE(error.find("received method index 3 when there's only 3 methods on the object"), std::string::npos)
      << error;
  EXPECT_EQ(end, call.Size() - 8);
  // An argument that ends early is reported with its read position.
  LetterBits shortArgument;
  shortArgument.Id(id).Bit(true).Compact(2 + 40, 32).Bits(1, 2).Bits(5, 32).Bits(0, 8);
  const std::string second = Deliver(b, a, oNetObjectContext::kCall0, shortArgument);
  EXPECT_NE(second.find("Reading a letter has overrun"), std::string::npos) << second;
}

TEST_F(TwoMachines, AKilledObjectDiesOnTheOtherMachineToo) {
  TestObject* made = a.Spawn(sessionA);
  const ObjectId id = made->Handle().GetId();
  Join();
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Find(id) != nullptr && b.Find(id)->Handle().IsLive(); }));
  made->Handle().KillObject(4);
  const std::string prefix = std::to_string(id) + " ";
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.events.Count(prefix + "kill 4") == 1; }));
}

TEST_F(TwoMachines, DeathNoticesFromAMachineThatIsNotTheAuthorityCountOnlyForCodesZeroAndFour) {
  TestObject* made = a.Spawn(sessionA);
  const ObjectId id = made->Handle().GetId();
  Join();
  const std::string prefix = std::to_string(id) + " ";
  LetterBits three;
  three.Bits(0, 10).Id(id).Bits(3, 8);
  EXPECT_EQ(Deliver(a, b, oNetObjectContext::kDeaths, three), "");
  EXPECT_EQ(a.events.Count(prefix + "kill 3"), 0);
  EXPECT_TRUE(made->Handle().IsLive());
  LetterBits four;
  four.Bits(0, 10).Id(id).Bits(4, 8);
  EXPECT_EQ(Deliver(a, b, oNetObjectContext::kDeaths, four), "");
  EXPECT_EQ(a.events.Count(prefix + "fate 4"), 1);
  EXPECT_EQ(a.events.Count(prefix + "kill 4"), 1);
}

TEST_F(TwoMachines, OneDeathLetterCarriesAtMost1024Notices) {
  Join();
  const oNet2::MachineHandle toB = a.MachineOf(b);
  std::vector<GameObjectHandle> held;
  for (uint32_t i = 0; i < 1025; ++i) {
    held.push_back(a.context.FindOrCreateRecord(0x0000000200100000ull + i, false));
    a.context.ReportDeath(toB, held.back(), 1);
  }
  DeathReporter* deaths = a.context.Deaths();
  ASSERT_EQ(deaths->QueuedFor(toB.GetIndex()), 1025u);
  // Too little room: the bits it needs.
  const uint32_t header = toB.GetLetterHeaderBits();
  EXPECT_EQ(deaths->WriteDeaths(toB, 2 * header + 152), 2 * header + 153);
  EXPECT_EQ(deaths->QueuedFor(toB.GetIndex()), 1025u);
  EXPECT_EQ(deaths->WriteDeaths(toB, 1u << 20), 0u);
  EXPECT_EQ(deaths->QueuedFor(toB.GetIndex()), 1u);
  EXPECT_EQ(deaths->WriteDeaths(toB, 1u << 20), 0u);
  EXPECT_EQ(deaths->QueuedFor(toB.GetIndex()), 0u);
}

TEST_F(TwoMachines, AuthorityIsHandedToAPrimedTarget) {
  TestObject* made = a.Spawn(sessionA);
  const ObjectId id = made->Handle().GetId();
  Join();
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Find(id) != nullptr && b.Find(id)->Handle().IsLive(); }));
  made->Handle().ClaimAuthority(a.MachineOf(b));
  EXPECT_TRUE(made->Handle().IsClaimRunning());
  const std::string prefix = std::to_string(id) + " ";
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
    return !made->Handle().IsClaimRunning() && b.Find(id)->Handle().HasLocalAuthority() &&
           made->Handle().GetAuthorityMachine() == a.MachineOf(b);
  }));
  EXPECT_EQ(b.events.Count(prefix + "authority"), 1);
  // The new authority's changes flow back.
  TestObject* copy = b.Find(id);
  copy->Change(copy->number, 99u);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return made->number == 99u; }));
}

TEST_F(TwoMachines, ObjectsOfAMachineThatLeavesTakeTheFatesTheirObjectsChoose) {
  const struct {
    int32_t fate;
    const char* event;
  } rows[] = {{1, "kill 3"}, {2, "authority"}, {3, "authority"}};
  std::vector<ObjectId> ids;
  for (const auto& row : rows) {
    (void)row;
    ids.push_back(a.Spawn(sessionA)->Handle().GetId());
  }
  Join();
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
    for (ObjectId id : ids) {
      if (b.Find(id) == nullptr || !b.Find(id)->Handle().IsLive()) return false;
    }
    return true;
  }));
  std::vector<TestObject*> copies;
  for (size_t i = 0; i < ids.size(); ++i) {
    copies.push_back(b.Find(ids[i]));
    copies.back()->fate = rows[i].fate;
  }
  sessionA.LeaveLocalMachine();
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !sessionB.HasMember(b.MachineOf(a)); }));
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(rows[i].fate);
    EXPECT_EQ(b.events.Count(std::to_string(ids[i]) + " fate 3"), 1);
    // An object kept alone hears of its authority under its new id.
    const ObjectId now = i == 2 ? copies[i]->Handle().GetId() : ids[i];
    EXPECT_EQ(b.events.Count(std::to_string(now) + " " + rows[i].event), 1);
  }
  // Claimed: B is the authority and the object stays in the island; kept
  // alone: the object now has a local-only id.
  EXPECT_TRUE(copies[1]->Handle().HasLocalAuthority());
  EXPECT_TRUE(sessionB.HasObject(copies[1]->Handle()));
  EXPECT_TRUE(IsLocalOnlyId(copies[2]->Handle().GetId()));
  EXPECT_FALSE(sessionB.HasObject(copies[2]->Handle()));
}

TEST_F(TwoMachines, WhenThisMachineLeavesObjectsOfOtherAuthoritiesDieWithCodeSix) {
  TestObject* made = a.Spawn(sessionA);
  const ObjectId id = made->Handle().GetId();
  Join();
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Find(id) != nullptr && b.Find(id)->Handle().IsLive(); }));
  sessionB.LeaveLocalMachine();
  const std::string prefix = std::to_string(id) + " ";
  EXPECT_EQ(b.events.Count(prefix + "fate 6"), 1);
  EXPECT_EQ(b.events.Count(prefix + "kill 6"), 1);
  EXPECT_TRUE(b.log.Has("ILeftSession(3): 0x0000000900000001"));
  EXPECT_TRUE(b.log.Has(" LeftSession(6): 0x0000000900000001"));
  // A hears the SESLEFT and drops B from the island.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !sessionA.HasMember(a.MachineOf(b)); }));
  EXPECT_TRUE(a.log.Has(" LeftSession(3): 0x0000000900000001"));
}

}  // namespace
}  // namespace repl_test

namespace repl_test {
namespace {

TEST_F(TwoMachines, CountsACompactFieldCannotCarryAreRefusedBeforeWriting) {
  Join();
  const oNet2::MachineHandle toB = a.MachineOf(b);
  LogLines log;
  // A factory whose index is the 16-bit all-ones value cannot be named.
  std::vector<std::unique_ptr<TestFactory>> factories;
  while (a.context.FactoryAt(65535) == nullptr)
    factories.push_back(std::make_unique<TestFactory>(&a.context, &a.events));
  GameObjectHandle record = a.context.FindOrCreateRecord(a.context.GetIdProvider().AllocateId(), false);
  std::unique_ptr<oNetObject> object(factories.back()->Create(record));
  factories.back()->objects.back().release();
  EXPECT_FALSE(a.context.SendNewObject(toB, record.Record()));
  EXPECT_EQ(log.Count("which no letter can carry"), 1);
  object.reset();
  // A joined list of 65535 objects is not sent.
  for (uint32_t i = 0; i < 65535; ++i) {
    sessionA->Expect(a.context.FindOrCreateRecord(0x0000000200200000ull + i, false), 90.0f);
  }
  a.context.SendSessionJoined(toB, sessionA.Get());
  EXPECT_EQ(log.Count("objects are more than a letter can list; not sent"), 1);
}

// The objects of a machine that are still arriving: its own, from
// Constructing to FinaliseVariables, and neither a record without an object
// nor one awaiting its go-live nor another machine's.
TEST_F(TwoMachines, AMachinesArrivingObjectsAreThoseItIsTheAuthorityOfStillBeingBuilt) {
  const oNet2::MachineHandle fromA = b.MachineOf(a);
  struct Case {
    const char* name;
    int steps;  // 0 no object, 1 constructed, 2 assigning, 3 finalised, 4 awaiting its go-live
    bool ofA;
    bool listed;
  } cases[] = {
      {"no object", 0, true, false}, {"constructing", 1, true, true},      {"assigning", 2, true, true},
      {"finalising", 3, true, true}, {"awaiting go-live", 4, true, false}, {"another machine's", 2, false, false},
  };
  std::vector<ObjectId> expected;
  ObjectId id = 0x0000000200000100ull;
  for (const Case& c : cases) {
    GameObjectHandle record = b.context.FindOrCreateRecord(++id, false);
    record.Record()->SetAuthorityMachine(c.ofA ? fromA : b.transport.GetLocalMachine());
    oNetObject* object = c.steps >= 1 ? b.factory.Create(record) : nullptr;
    if (c.steps >= 2) object->FinaliseVariables();
    if (c.steps >= 3) record.Record()->SetFinaliseVariablesState();
    if (c.steps >= 4) record.Record()->SetAwaitingReadyToGoLive();
    if (c.listed) expected.push_back(id);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(record.GetState(), c.steps + 1);
  }
  std::vector<ObjectId> listed;
  for (const GameObjectHandle& handle : b.context.CollectArrivingObjectsOf(fromA)) listed.push_back(handle.GetId());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);
}

TEST(LetterReaderTest, ABitPastTheEndIsAnOverrunNotASilentFalse) {
  Peer peer{0x0000000200000000ull};
  ASSERT_TRUE(peer.Start());
  uint32_t words[2] = {1u, 0u};
  oNet2::LetterReader reader(peer.transport, words, 1, nullptr, nullptr, oTime());
  EXPECT_TRUE(reader.ReadBool());
  EXPECT_FALSE(reader.HasError());
  EXPECT_FALSE(reader.ReadBool());
  EXPECT_TRUE(reader.HasError());
  EXPECT_EQ(std::string(reader.ErrorText().Text()),
            "Reading a letter has overrun - attempted to read 1 bits at 1 when the end is at 1");
}

}  // namespace
}  // namespace repl_test
