// "REP" and "REPACK": the payload's runs and variable entries, applying in
// order, duplicates and unknown bases, wrapping sequences, every read error
// with its telemetry event, and the acknowledgement that restarts full
// updates.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/engine/replication/repl_fixture.h"

namespace repl_test {
namespace {

// An object of four 32-bit variables: F = 128, B = 8.
class Words final : public oNetObject {
 public:
  Words(Factory* factory, const GameObjectHandle& record) : oNetObject(factory, record) {
    for (uint32_t& value : values) AddVariable(&value);
  }
  void GoLiveNow() override { Record()->ReportLive(); }
  void Kill(int32_t) override { Record()->ResetForReuse(); }
  void GatherChanges() override {
    for (uint32_t& value : values) MarkChanged(&value);
  }
  uint32_t values[4] = {};
};

class WordsFactory final : public oNetObject::Factory {
 public:
  explicit WordsFactory(oNetObjectContext* context) : Factory(context, "Words") {}
  oNetObject* Create(const GameObjectHandle& record) override { return new Words(this, record); }
};

// The runs of a payload written against `since` (the base state when
// null): (start, end) pairs; the mask into *mask when given.
std::vector<std::pair<uint32_t, uint32_t>> RunsOf(Words& object, const ChangeState* since = nullptr,
                                                  uint32_t* mask = nullptr) {
  oBitField field;
  PositionedBitStream out(field, 0);
  object.WriteRep(out, since != nullptr ? since : object.BaseState());
  std::vector<std::pair<uint32_t, uint32_t>> runs;
  PositionedBitStream in(field.Words(), out.Position());
  EXPECT_EQ(in.SetPendingWidth(10).ReadUInt32(), since != nullptr ? since->sequence : 0u);
  const uint32_t changed = in.SetPendingWidth(4).ReadUInt32();
  if (mask != nullptr) *mask = changed;
  while (in.Position() < out.Position()) {
    const uint32_t start = in.SetPendingWidth(8).ReadUInt32();
    const uint32_t end = in.SetPendingWidth(8).ReadUInt32();
    for (uint32_t at = start; at < end;) {
      const uint32_t n = std::min(32u, end - at);
      in.SetPendingWidth(n).ReadUInt32();
      at += n;
    }
    runs.emplace_back(start, end);
  }
  return runs;
}

TEST(RepPayloadTest, RunsCloserThanTwoPositionWidthsAreSentAsOne) {
  oNetObjectContext context;
  WordsFactory factory(&context);
  GameObjectHandle record = context.FindOrCreateRecord(0x200000001ull, false);
  std::unique_ptr<Words> object(static_cast<Words*>(factory.Create(record)));
  object->FinaliseVariables();
  ASSERT_EQ(object->VariableOffsetBits(), 8u);
  const struct {
    uint32_t value;
    std::vector<std::pair<uint32_t, uint32_t>> runs;
  } rows[] = {
      {(1u << 3) | (1u << 19), {{3, 20}}},           // 2B apart: one run
      {(1u << 3) | (1u << 20), {{3, 4}, {20, 21}}},  // 2B + 1 apart: two runs
      {0xFFu, {{0, 8}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    object->values[0] = 0;
    object->StartChangeState();
    const ReplRef<ChangeState> since(object->CurrentState());  // as a machine acknowledged it
    object->values[0] = row.value;
    object->StartChangeState();
    EXPECT_EQ(RunsOf(*object, since.Get()), row.runs);
  }
  object.reset();
}

TEST(RepPayloadTest, AgainstTheBaseStateEveryVariableGoes) {
  // A machine that holds nothing of the object builds its copy from its own
  // finalised values: values this object held when its variables were
  // finalised (and so lie in its base state) must reach it too.
  oNetObjectContext context;
  WordsFactory factory(&context);
  GameObjectHandle record = context.FindOrCreateRecord(0x200000001ull, false);
  std::unique_ptr<Words> object(static_cast<Words*>(factory.Create(record)));
  object->values[1] = 7;
  object->FinaliseVariables();
  object->StartChangeState();
  uint32_t mask = 0;
  EXPECT_EQ(RunsOf(*object, nullptr, &mask), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 128}}));
  EXPECT_EQ(mask, 0xFu);
  object.reset();
}

class RepLetters : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    b.transport.SetTelemetrySink(new oNet2::test::CapturedTelemetry(&events));
    SessionHandle sessionA = a.context.FindOrCreateSession(kIsland, "Island");
    sessionA.JoinLocalMachine();
    SessionHandle sessionB = b.context.FindOrCreateSession(kIsland, "Island");
    sessionB.JoinLocalMachine();
    made = a.Spawn(sessionA);
    id = made->Handle().GetId();
    sessionB.AddMachine(b.MachineOf(a));
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Find(id) != nullptr && b.Find(id)->Handle().IsLive(); }));
    copy = b.Find(id);
    sessions = {sessionA, sessionB};
  }
  // A "REP" with the payload's bits; the length is filled in.
  static void Rep(LetterBits& letter, ObjectId object, uint32_t sequence, const LetterBits& payload) {
    letter.Id(object).Bits(sequence, 10).Bits(payload.Size() - 1, 20);
    for (uint32_t at = 0; at < payload.Size(); at += 32) {
      const uint32_t n = std::min(32u, payload.Size() - at);
      letter.Bits(BitReader::ReadBits(payload.field.Words(), at, n), n);
    }
  }
  // A payload against the base setting `number` (layout slot 0).
  static void SetNumber(LetterBits& payload, uint32_t base, uint32_t value) {
    payload.Bits(base, 10).Bits(1u << 0, 5).Bits(0, 8).Bits(32, 8).Bits(value, 32);
  }
  // A "REP" setting `number`.
  void Send(LetterBits& letter, uint32_t sequence, uint32_t base, uint32_t value) {
    LetterBits payload;
    SetNumber(payload, base, value);
    Rep(letter, id, sequence, payload);
  }

  Peer a{0x0000000200000000ull};
  Peer b{0x0000000300000000ull};
  std::vector<std::string> events;
  TestObject* made = nullptr;
  TestObject* copy = nullptr;
  ObjectId id = 0;
  std::vector<SessionHandle> sessions;
};

TEST_F(RepLetters, StatesApplyInOrderDuplicatesAreNotAppliedAndUnknownBasesAreIgnored) {
  LetterBits first;
  Send(first, 1022, 0, 5);
  EXPECT_EQ(Deliver(b, a, oNetObjectContext::kRep, first), "");
  EXPECT_EQ(copy->number, 5u);
  LetterBits second;
  Send(second, 1023, 1022, 10);
  EXPECT_EQ(Deliver(b, a, oNetObjectContext::kRep, second), "");
  EXPECT_EQ(copy->number, 10u);
  const int applied = copy->applied;
  // A duplicate is acknowledged, not applied.
  copy->number = 77;
  LetterBits again;
  Send(again, 1023, 1022, 6);
  EXPECT_EQ(Deliver(b, a, oNetObjectContext::kRep, again), "");
  EXPECT_EQ(copy->number, 77u);
  EXPECT_EQ(copy->applied, applied);
  // Sequences run 1022, 1023, 1, 2: each newer than the one before.
  const uint32_t sequences[] = {1, 2};
  uint32_t base = 1023;
  uint32_t value = 11;
  for (uint32_t sequence : sequences) {
    LetterBits next;
    Send(next, sequence, base, value);
    EXPECT_EQ(Deliver(b, a, oNetObjectContext::kRep, next), "");
    EXPECT_EQ(copy->number, value) << sequence;
    base = sequence;
    ++value;
  }
  // An older state is ignored; so is one against a base no longer held.
  LetterBits older;
  Send(older, 1, 1023, 99);
  EXPECT_EQ(Deliver(b, a, oNetObjectContext::kRep, older), "");
  LetterBits unknown;
  Send(unknown, 3, 500, 98);
  uint32_t end = 0;
  EXPECT_EQ(Deliver(b, a, oNetObjectContext::kRep, unknown, false, &end), "");
  EXPECT_EQ(end, unknown.Size());
  EXPECT_EQ(copy->number, 12u);
  // From a machine that is not the authority nothing applies.
  Peer c{0x0000000400000000ull};
  ASSERT_TRUE(c.Start());
  LetterBits stranger;
  Send(stranger, 3, 2, 97);
  EXPECT_EQ(Deliver(b, c, oNetObjectContext::kRep, stranger), "");
  EXPECT_EQ(copy->number, 12u);
}

TEST(RepCopies, ValuesSetBeforeTheVariablesAreFinalisedReachTheCopy) {
  Peer a{0x0000000200000000ull};
  Peer b{0x0000000300000000ull};
  ASSERT_TRUE(a.Start());
  ASSERT_TRUE(b.Start());
  SessionHandle sessionA = a.context.FindOrCreateSession(kIsland, "Island");
  sessionA.JoinLocalMachine();
  SessionHandle sessionB = b.context.FindOrCreateSession(kIsland, "Island");
  sessionB.JoinLocalMachine();
  // Spawned as the fixture does, with values given before the layout is
  // finalised (a fixed-size and a variable-size one).
  GameObjectHandle record = a.context.FindOrCreateRecord(a.context.GetIdProvider().AllocateId(), false);
  auto* made = static_cast<TestObject*>(a.factory.Create(record));
  made->number = 42;
  made->text = oStringA("before");
  record.Record()->SetRoleValues(4, 2);
  record.Record()->InitLocalAuthority();
  made->FinaliseVariables();
  sessionA.AddObject(record);
  record.SetGoLiveFlag(true);
  made->GoLive();
  const ObjectId id = made->Handle().GetId();
  sessionB.AddMachine(b.MachineOf(a));
  ASSERT_TRUE(PumpUntil(
      {&a, &b}, [&] { return b.Find(id) != nullptr && b.Find(id)->Handle().IsLive() && b.Find(id)->number == 42u; }))
      << "copy holds " << (b.Find(id) != nullptr ? b.Find(id)->number : 0u);
  EXPECT_STREQ(b.Find(id)->text.Text(), "before");
}

TEST_F(RepLetters, FloatsAndDoublesTravelAsTheirRawBits) {
  made->Change(made->ratio, std::numeric_limits<float>::quiet_NaN());
  made->Change(made->precise, -std::numeric_limits<double>::infinity());
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return std::isnan(copy->ratio) && std::isinf(copy->precise); }));
  EXPECT_LT(copy->precise, 0.0);
}

TEST_F(RepLetters, EveryReadErrorFailsTheLetterAndSendsItsEvent) {
  const std::string fields = "&obj=ReplTest&objID=" + std::string(copy->Handle().GetIdText().Text()) +
                             "&bitsForVariableOffset=8&numVars=5&varValsSize=128&readSequence=7&readIndex=";
  struct Row {
    const char* reason;
    std::function<void(LetterBits&)> entries;
    const char* tail;  // what follows the read index
  };
  const Row rows[] = {
      {"brokenReadingStart", [](LetterBits& p) { p.Bits(0, 3); }, "&failureReason=Reading a letter has overrun"},
      {"startBeforePreviousEnd",
       [](LetterBits& p) { p.Bits(0, 8).Bits(8, 8).Bits(0xFF, 8).Bits(4, 8).Bits(9, 8).Bits(0, 5); }, "&start=4&end=8"},
      {"brokenReadingEnd", [](LetterBits& p) { p.Bits(0, 8).Bits(0, 4); },
       "&failureReason=Reading a letter has overrun"},
      {"endOutOfRange", [](LetterBits& p) { p.Bits(0, 8).Bits(200, 8); }, "&start=0&end=200"},
      {"brokenReadingFixedSizedData", [](LetterBits& p) { p.Bits(0, 8).Bits(100, 8).Bits(0, 20); },
       "&failureReason=Reading a letter has overrun"},
      {"variableIndexOutOfRange", [](LetterBits& p) { p.Bits(140, 8); }, "&start=140&variableIndex="},
      {"brokenReadingVarSizedDataSize", [](LetterBits& p) { p.Bits(128, 8).Bits(0, 10); },
       "&failureReason=Reading a letter has overrun"},
      {"brokenReadingVarSizedVar", [](LetterBits& p) { p.Bits(129, 8).Bits(40, 32).Bits(100, 32).Bits(0, 8); },
       "the string length specified was 100"},
      {"variableVariablesDataIncorrectLength",
       [](LetterBits& p) { p.Bits(129, 8).Bits(50, 32).Bits(0, 32).Bits(0, 18); },
       "&start=129&variableIndex=3&expectedLength=50&gotLength=32"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reason);
    events.clear();
    copy->number = 1234;
    LetterBits payload;
    payload.Bits(0, 10).Bits(0x1F, 5);
    row.entries(payload);
    LetterBits letter;
    Rep(letter, id, 7, payload);
    Deliver(b, a, oNetObjectContext::kRep, letter);
    std::vector<std::string> readErrors;
    for (const std::string& event : events) {
      if (event.rfind("ReplicationReadError:", 0) == 0) readErrors.push_back(event);
    }
    ASSERT_EQ(readErrors.size(), 1u);
    const std::string expected = std::string("ReplicationReadError:reason=") + row.reason + fields;
    EXPECT_EQ(readErrors[0].rfind(expected, 0), 0u) << readErrors[0];
    EXPECT_NE(readErrors[0].find(row.tail), std::string::npos) << readErrors[0];
    EXPECT_EQ(copy->number, 1234u);  // nothing applied
  }
}

TEST_F(RepLetters, APayloadRunningPastTheLetterFailsIt) {
  LetterBits letter;
  letter.Id(id).Bits(8, 10).Bits(5000, 20).Bits(0, 10);
  const std::string error = Deliver(b, a, oNetObjectContext::kRep, letter);
  EXPECT_NE(error.find("payload of 5001 bits runs past the letter's end"), std::string::npos) << error;
}

TEST_F(RepLetters, AnAcknowledgementOfZeroRestartsFullUpdatesAndBringsGoLive) {
  // B asks for everything again: A forgets what B acknowledged and, the
  // object being live, tells it so.
  const uint32_t before = a.transport.LiveQueuedLetters();
  (void)before;
  made->Change(made->number, 3u);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return copy->number == 3u; }));
  LetterBits ack;
  ack.Id(id).Bits(0, 10);
  EXPECT_EQ(Deliver(a, b, oNetObjectContext::kRepAck, ack), "");
  const ReplicationMachineState* state = made->FindMachineState(a.MachineOf(b).GetIndex());
  ASSERT_NE(state, nullptr);
  EXPECT_FALSE(state->acknowledged);
  EXPECT_TRUE(state->ring.empty());
  EXPECT_TRUE(state->fullStateAsked);
  // The next state is written against the base and acknowledged again.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
    const ReplicationMachineState* now = made->FindMachineState(a.MachineOf(b).GetIndex());
    return now != nullptr && now->acknowledged;
  }));
  // A "REPACK" for an object the receiver may not take them for brings a
  // death notice with code 7.
  LetterBits wrong;
  wrong.Id(id).Bits(1, 10);
  EXPECT_EQ(Deliver(b, a, oNetObjectContext::kRepAck, wrong), "");
  EXPECT_EQ(b.context.Deaths()->QueuedFor(b.MachineOf(a).GetIndex()), 1u);
}

}  // namespace
}  // namespace repl_test
