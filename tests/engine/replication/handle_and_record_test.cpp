// Handles, records and the context's local work: counts, empty answers,
// ordering, life states and go-live, kill and reset, subsidiaries, cloning
// of dying records, the sweep, the advance list, ids and names.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "engine/replication/replication_stream.h"
#include "src/core/serialisation/type_id.h"
#include "tests/support/context_stream.h"

namespace {

using Record = NetObjectRecord;

// Collects the object log's lines while it lives.
class LogLines {
 public:
  LogLines() { SetObjectLogObserver(&LogLines::Observe, this); }
  ~LogLines() { SetObjectLogObserver(nullptr, nullptr); }
  bool Contains(const std::string& text) const {
    return std::any_of(lines_.begin(), lines_.end(), [&](const std::string& line) { return line == text; });
  }
  size_t CountStartingWith(const std::string& prefix) const {
    return std::count_if(lines_.begin(), lines_.end(),
                         [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  static void Observe(uint32_t, const oStringA& line, void* user) {
    static_cast<LogLines*>(user)->lines_.push_back(line.Text());
  }
  std::vector<std::string> lines_;
};

// A replicated object that records what replication asks of it; it goes
// live at once and, when killed, resets its record as a game object's
// teardown would.
class TestObject final : public oNetObject {
 public:
  TestObject(Factory* factory, const GameObjectHandle& record, std::vector<std::string>* events)
      : oNetObject(factory, record), events_(events) {}
  void GoLiveNow() override {
    events_->push_back("live " + std::to_string(Handle().GetId()));
    Record()->ReportLive();
  }
  void Kill(int32_t reason) override {
    events_->push_back("kill " + std::to_string(reason));
    Record()->ResetForReuse();
  }

 private:
  std::vector<std::string>* events_;
};

class TestFactory final : public oNetObject::Factory {
 public:
  TestFactory(oNetObjectContext* context, const char* name, std::vector<std::string>* events)
      : Factory(context, name), events_(events) {}
  oNetObject* Create(const GameObjectHandle& record) override { return new TestObject(this, record, events_); }

 private:
  std::vector<std::string>* events_;
};

class ReplicationTest : public testing::Test {
 protected:
  // A record with an object brought to AwaitingReadyToGoLive.
  GameObjectHandle Awaiting(ObjectId id, std::vector<std::unique_ptr<oNetObject>>& objects) {
    GameObjectHandle handle = context_.FindOrCreateRecord(id, false);
    objects.emplace_back(factory_.Create(handle));
    objects.back()->FinaliseVariables();
    objects.back()->GoLive();
    return handle;
  }

  std::vector<std::string> events_;
  oNetObjectContext context_;
  TestFactory factory_{&context_, "Ship", &events_};
};

TEST_F(ReplicationTest, HandleCountsFollowCopiesAssignmentsAndReleases) {
  GameObjectHandle a = context_.FindOrCreateRecord(0x200000005ull, false);
  ASSERT_TRUE(a.IsSet());
  EXPECT_EQ(a.GetHandleCount(), 1u);
  {
    GameObjectHandle b = a;
    EXPECT_EQ(a.GetHandleCount(), 2u);
    GameObjectHandle& alias = b;
    b = alias;  // self-assignment
    EXPECT_EQ(a.GetHandleCount(), 2u);
    b.Release();
    b.Release();  // a second release of the same handle does nothing
    EXPECT_EQ(a.GetHandleCount(), 1u);
    GameObjectHandle c = context_.FindOrCreateRecord(0x200000006ull, false);
    c.Swap(b);
    EXPECT_FALSE(c.IsSet());
    EXPECT_EQ(b.GetId(), 0x200000006ull);
    c = a;
    EXPECT_EQ(a.GetHandleCount(), 2u);
  }
  EXPECT_EQ(a.GetHandleCount(), 1u);
  // The same id gives the same record.
  EXPECT_EQ(context_.FindOrCreateRecord(0x200000005ull, false), a);
  EXPECT_FALSE(context_.FindOrCreateRecord(0, true).IsSet());
}

TEST_F(ReplicationTest, EmptyHandlesAnswerTheirEmptyResults) {
  LogLines log;
  GameObjectHandle empty;
  EXPECT_EQ(empty.GetId(), 0u);
  EXPECT_EQ(empty.GetState(), Record::kNoObject);
  EXPECT_TRUE(empty.IsNullOrLocalOnly());
  EXPECT_FALSE(empty.IsGoingLiveOrLater());
  EXPECT_FALSE(empty.IsLive());
  EXPECT_EQ(empty.GetObject(), nullptr);
  EXPECT_EQ(empty.GetContextLink(), nullptr);
  EXPECT_FALSE(empty.GetGoLiveFlag());
  EXPECT_FALSE(empty.HasLocalAuthority());
  EXPECT_STREQ(empty.GetDebugName().Text(), "NoObject");
  EXPECT_STREQ(empty.GetName().Text(), "NoObject");
  EXPECT_STREQ(empty.GetIdText().Text(), "0-NULL-0");
  EXPECT_EQ(empty.GetIncarnation(), 0u);
  EXPECT_FALSE(empty.HasSubsidiaries());
  EXPECT_TRUE(empty.CollectSubsidiaries().empty());
  EXPECT_EQ(empty.QueryInterface(oNetObject::ObjectInterfaceId()), nullptr);
  empty.KillObject(0);
  empty.SetParent(context_.FindOrCreateRecord(0x200000001ull, false));
  // Operations that need a set handle answer empty and say so once.
  for (int i = 0; i < 2; ++i) {
    empty.SetGoLiveFlag(true);
    EXPECT_EQ(empty.GetHandleCount(), 0u);
  }
  EXPECT_EQ(log.CountStartingWith("GameObjectHandle::SetGoLiveFlag"), 1u);
  EXPECT_EQ(log.CountStartingWith("GameObjectHandle::GetHandleCount"), 1u);
}

TEST_F(ReplicationTest, HandlesOrderByIdWithEmptyHandlesFirst) {
  std::vector<GameObjectHandle> handles = {context_.FindOrCreateRecord(0x300000000ull, false), GameObjectHandle(),
                                           context_.FindOrCreateRecord(0x200000001ull, false),
                                           context_.FindOrCreateRecord(0x100000002ull, false), GameObjectHandle()};
  std::sort(handles.begin(), handles.end());
  const ObjectId expected[] = {0, 0, 0x100000002ull, 0x200000001ull, 0x300000000ull};
  for (size_t i = 0; i < handles.size(); ++i) EXPECT_EQ(handles[i].GetId(), expected[i]) << i;
  EXPECT_FALSE(handles[0] < handles[1]);
  EXPECT_TRUE(handles[0].LessOrEqual(handles[1]));
  EXPECT_TRUE(handles[2].LessOrEqual(handles[2]));
  EXPECT_FALSE(handles[3].LessOrEqual(handles[2]));
  EXPECT_TRUE(handles[2].IsNullOrLocalOnly());
  EXPECT_FALSE(handles[3].IsNullOrLocalOnly());
}

TEST_F(ReplicationTest, StateQueriesFollowTheLifeState) {
  std::vector<std::unique_ptr<oNetObject>> objects;
  GameObjectHandle handle = context_.FindOrCreateRecord(0x200000009ull, false);
  struct Step {
    const char* name;
    int32_t state;
  };
  std::vector<Step> seen;
  auto look = [&](const char* name) { seen.push_back({name, handle.GetState()}); };
  look("new");
  objects.emplace_back(factory_.Create(handle));
  look("constructed");
  objects.back()->FinaliseVariables();
  look("finalised");
  objects.back()->GoLive();
  look("go live");
  handle.Record()->ReportReady();
  look("ready");
  handle.SetGoLiveFlag(true);
  look("flag");
  const int32_t expected[] = {1, 2, 3, 5, 6, 8};
  ASSERT_EQ(seen.size(), 6u);
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].state, expected[i]) << seen[i].name;

  EXPECT_TRUE(handle.IsLive());
  EXPECT_TRUE(handle.IsGoingLiveOrLater());
  EXPECT_EQ(handle.GetObject(), objects.back().get());
  EXPECT_EQ(handle.QueryInterface(oNetObject::ObjectInterfaceId()), objects.back().get());
  EXPECT_EQ(handle.LookupInterface(oNetObject::ContextInterfaceId()), &context_);
}

TEST_F(ReplicationTest, GoLiveFlagRulesAndSubsidiariesGoLiveTogether) {
  std::vector<std::unique_ptr<oNetObject>> objects;
  GameObjectHandle parent = Awaiting(0x200000010ull, objects);
  GameObjectHandle child = context_.FindOrCreateRecord(0x200000011ull, false);
  child.SetParent(parent);
  EXPECT_EQ(parent.Record()->SubsidiariesNotYetAwaiting(), 1);
  objects.emplace_back(factory_.Create(child));
  objects.back()->GoLive();
  EXPECT_EQ(parent.Record()->SubsidiariesNotYetAwaiting(), 0);

  // The parent is ready with its flag; its subsidiary is only awaiting.
  parent.SetGoLiveFlag(true);
  parent.Record()->ReportReady();
  EXPECT_EQ(parent.GetState(), Record::kReadyToGoLive);
  EXPECT_TRUE(parent.Record()->IsAdvancing());
  context_.Update(0.016f);
  EXPECT_EQ(parent.GetState(), Record::kReadyToGoLive);
  EXPECT_TRUE(parent.Record()->IsAdvancing());
  // Ready without its flag: still waiting.
  child.Record()->ReportReady();
  EXPECT_EQ(parent.GetState(), Record::kReadyToGoLive);
  // The subsidiary's flag lets both go live in one step, subsidiary first.
  events_.clear();
  child.SetGoLiveFlag(true);
  EXPECT_EQ(parent.GetState(), Record::kLive);
  EXPECT_EQ(child.GetState(), Record::kLive);
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0], "live " + std::to_string(child.GetId()));
  EXPECT_FALSE(parent.Record()->IsAdvancing());

  // A flag already set on a Live record stays; clearing it while the
  // variables are being assigned works.
  parent.SetGoLiveFlag(false);
  EXPECT_TRUE(parent.GetGoLiveFlag());
  GameObjectHandle other = context_.FindOrCreateRecord(0x200000012ull, false);
  objects.emplace_back(factory_.Create(other));
  other.SetGoLiveFlag(true);
  objects.back()->FinaliseVariables();
  other.SetGoLiveFlag(false);
  EXPECT_FALSE(other.GetGoLiveFlag());

  // A subsidiary ready with its flag after its parent is Live goes live at
  // once.
  GameObjectHandle late = context_.FindOrCreateRecord(0x200000013ull, false);
  late.SetParent(child);  // attaches to the top-level record
  EXPECT_EQ(late.Record()->Parent(), parent);
  objects.emplace_back(factory_.Create(late));
  objects.back()->GoLive();
  late.SetGoLiveFlag(true);
  late.Record()->ReportReady();
  EXPECT_EQ(late.GetState(), Record::kLive);
  EXPECT_EQ(parent.CollectSubsidiaries().size(), 2u);
}

TEST_F(ReplicationTest, ParentsThatWouldLoopOrCrossContextsAreRefused) {
  LogLines log;
  GameObjectHandle a = context_.FindOrCreateRecord(0x200000020ull, false);
  GameObjectHandle b = context_.FindOrCreateRecord(0x200000021ull, false);
  oNetObjectContext otherContext;
  GameObjectHandle foreign = otherContext.FindOrCreateRecord(0x200000022ull, false);
  a.SetParent(a);
  a.SetParent(foreign);
  EXPECT_FALSE(a.Record()->Parent().IsSet());
  EXPECT_EQ(log.CountStartingWith("SetParent of "), 2u);
  // A record made a subsidiary of its own subsidiary resolves to itself.
  b.SetParent(a);
  a.SetParent(b);
  EXPECT_FALSE(a.Record()->Parent().IsSet());
  EXPECT_EQ(b.Record()->Parent(), a);
  // Moving to another parent leaves the first one's set.
  GameObjectHandle c = context_.FindOrCreateRecord(0x200000023ull, false);
  b.SetParent(c);
  EXPECT_FALSE(a.HasSubsidiaries());
  EXPECT_TRUE(c.HasSubsidiaries());
  foreign.Release();
}

TEST_F(ReplicationTest, KillResetsTheRecordAndStepsTheIncarnation) {
  LogLines log;
  GameObjectHandle handle = context_.FindOrCreateRecord(0x200000030ull, false);
  // Killing a NoObject record writes and changes nothing.
  handle.KillObject(3);
  EXPECT_EQ(handle.GetState(), Record::kNoObject);
  EXPECT_EQ(log.CountStartingWith("KillObject"), 0u);
  EXPECT_EQ(handle.GetIncarnation(), 1u);

  std::unique_ptr<oNetObject> object(factory_.Create(handle));
  EXPECT_EQ(handle.GetIncarnation(), 2u);
  handle.KillObject(3);
  EXPECT_TRUE(log.Contains("KillObject [type known by caller] 0x0000000200000030 State=Constructing"));
  EXPECT_EQ(events_.back(), "kill 3");
  EXPECT_EQ(handle.GetState(), Record::kNoObject);
  EXPECT_EQ(handle.GetObject(), nullptr);
  EXPECT_EQ(handle.GetIncarnation(), 3u);
}

using test_support::ContextStream;

// An optional reference travels as a presence bit and, when present, the
// object's id: read back it names the same record; an absent one, or one
// read where the stream has ended, releases what the reference held.
TEST_F(ReplicationTest, OptionalObjectRefsCarryAPresenceBitAndTheId) {
  const GameObjectHandle object = context_.FindOrCreateRecord(0x0000000500000009ull, false);
  oBitField field;
  ContextStream stream(field, &context_);
  OptionalObjectRef present;
  present.handle = object;
  present.Write(stream);
  OptionalObjectRef absent;
  absent.Write(stream);
  const uint32_t written = stream.Position();
  EXPECT_EQ(written, 2u + 64u);

  stream.Rewind();
  OptionalObjectRef read;
  read.Read(stream);
  EXPECT_EQ(read.handle, object);
  read.Read(stream);
  EXPECT_FALSE(read.handle.IsSet());
  EXPECT_EQ(stream.Position(), written);

  read.handle = object;
  read.Read(stream);  // past the end: zero bits, so absent
  EXPECT_FALSE(read.handle.IsSet());
}

TEST(IncarnationTest, StepsSkipZero) {
  const uint32_t cases[][2] = {{1, 2}, {4294967294u, 4294967295u}, {4294967295u, 1}};
  for (const auto& c : cases) EXPECT_EQ(NetObjectRecord::NextIncarnation(c[0]), c[1]) << c[0];
}

TEST_F(ReplicationTest, DyingRecordsAreClonedAndTheOriginalGoesAtTheNextUpdate) {
  LogLines log;
  GameObjectHandle original = context_.FindOrCreateRecord(0x200000040ull, false);
  // An object that stays Dying (it defers its teardown).
  class SlowObject final : public oNetObject {
   public:
    using oNetObject::oNetObject;
    void GoLiveNow() override {}
    void Kill(int32_t) override {}
  };
  auto object = std::make_unique<SlowObject>(&factory_, original);
  original.KillObject(0);
  ASSERT_EQ(original.GetState(), Record::kDying);
  EXPECT_EQ(context_.FindOrCreateRecord(0x200000040ull, false), original);
  GameObjectHandle clone = context_.FindOrCreateRecord(0x200000040ull, true);
  EXPECT_NE(clone, original);
  EXPECT_EQ(clone.GetState(), Record::kNoObject);
  EXPECT_TRUE(log.Contains("Cloning dying object #0000000200000040"));
  EXPECT_EQ(context_.SetAsideCount(), 1u);
  context_.Update(0.016f);
  EXPECT_EQ(context_.SetAsideCount(), 1u);  // still held
  object.reset();
  original.Release();
  // Released in the middle of a frame: deleted at the next update, not before.
  EXPECT_EQ(context_.SetAsideCount(), 1u);
  EXPECT_FALSE(log.Contains("Deleting original dying object after clone  #0000000200000040"));
  context_.Update(0.016f);
  EXPECT_EQ(context_.SetAsideCount(), 0u);
  EXPECT_TRUE(log.Contains("Deleting original dying object after clone  #0000000200000040"));
  // The clone keeps the id.
  EXPECT_EQ(context_.FindRecord(0x200000040ull), clone);
}

// A stream's record table: each id's entry, made once, holds the context's
// record of the id (also past the first index size); when the context moves
// an id to another record, the table gives the new one while entries handed
// out before stay where they were, with their records.
TEST_F(ReplicationTest, AStreamsRecordTableGivesTheRecordTheContextWouldGive) {
  StreamRecordTable table;
  EXPECT_EQ(table.Find(context_, 0), nullptr);
  std::vector<StreamRecordTable::Entry*> first;
  for (ObjectId id = 0x200000100ull; id < 0x200000100ull + 200; ++id) first.push_back(table.Find(context_, id));
  context_.Update(0.016f);  // the table's handles keep the records from the sweep
  for (uint32_t i = 0; i < first.size(); ++i) {
    const ObjectId id = 0x200000100ull + i;
    ASSERT_NE(first[i], nullptr);
    EXPECT_EQ(table.Find(context_, id), first[i]) << i;
    EXPECT_EQ(first[i]->handle, context_.FindRecord(id)) << i;
    EXPECT_EQ(first[i]->handle.GetId(), id);
  }

  class SlowObject final : public oNetObject {
   public:
    using oNetObject::oNetObject;
    void GoLiveNow() override {}
    void Kill(int32_t) override {}
  };
  const struct {
    const char* name;
    void (*move)(oNetObjectContext& context, const GameObjectHandle& record, oNetObject::Factory& factory,
                 std::unique_ptr<oNetObject>& object);
  } cases[] = {
      {"set aside as dying",
       [](oNetObjectContext& context, const GameObjectHandle& record, oNetObject::Factory& factory,
          std::unique_ptr<oNetObject>& object) {
         object = std::make_unique<SlowObject>(&factory, record);
         record.KillObject(0);
         context.FindOrCreateRecord(record.GetId(), true);
       }},
      {"given a new id", [](oNetObjectContext& context, const GameObjectHandle& record, oNetObject::Factory&,
                            std::unique_ptr<oNetObject>&) { context.Rekey(record.Record(), record.GetId() + 0x1000); }},
  };
  ObjectId id = 0x200000400ull;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++id;
    StreamRecordTable::Entry* before = table.Find(context_, id);
    ASSERT_NE(before, nullptr);
    const GameObjectHandle old = before->handle;
    const uint32_t generation = table.Generation();
    std::unique_ptr<oNetObject> object;
    c.move(context_, old, factory_, object);
    StreamRecordTable::Entry* after = table.Find(context_, id);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after->handle, old);
    EXPECT_EQ(after->handle, context_.FindRecord(id));
    EXPECT_NE(table.Generation(), generation);
    EXPECT_EQ(before->handle, old);                                             // the earlier entry is still there
    EXPECT_EQ(table.Find(context_, 0x200000100ull)->handle, first[0]->handle);  // found again, same record
  }
}

TEST_F(ReplicationTest, RecordsWithoutHandlesAreSweptAtTheNextUpdate) {
  GameObjectHandle handle = context_.FindOrCreateRecord(0x200000050ull, false);
  EXPECT_EQ(context_.RecordCount(), 1u);
  handle.Release();
  EXPECT_EQ(context_.RecordCount(), 1u);
  context_.Update(0.016f);
  EXPECT_EQ(context_.RecordCount(), 0u);
  EXPECT_FALSE(context_.FindRecord(0x200000050ull).IsSet());
}

TEST(RecordNamesTest, NamesAndStateTexts) {
  oNetObjectContext context;
  std::vector<std::string> events;
  TestFactory factory(&context, "Ship", &events);
  GameObjectHandle bare = context.FindOrCreateRecord(0x0000000200000005ull, false);
  EXPECT_STREQ(bare.GetDebugName().Text(), "NoObject_0x0000000200000005");
  EXPECT_STREQ(bare.GetName().Text(), "[no object] 0x0000000200000005 State=NoObject");
  EXPECT_STREQ(bare.GetIdText().Text(), "0000000200000005");
  GameObjectHandle made = context.FindOrCreateRecord(0x00000002000000A0ull, false);
  std::unique_ptr<oNetObject> object(factory.Create(made));
  EXPECT_STREQ(made.GetDebugName().Text(), "Ship_0x00000002000000a0");
  object->FinaliseVariables();
  EXPECT_STREQ(made.GetName().Text(), "Ship 0x00000002000000a0 State=AssigningVariables");
  const char* const names[] = {
      "Dying",         "NoObject",  "Constructing", "AssigningVariables", "FinaliseVariables", "AwaitingReadyToGoLive",
      "ReadyToGoLive", "GoingLive", "Live"};
  for (int32_t state = 0; state <= 8; ++state) EXPECT_STREQ(Record::LifeStateName(state), names[state]);
  // A dying record's description starts with "unknown state".
  class StayingObject final : public oNetObject {
   public:
    using oNetObject::oNetObject;
    void GoLiveNow() override {}
    void Kill(int32_t) override {}
  };
  GameObjectHandle dying = context.FindOrCreateRecord(0x200000006ull, false);
  StayingObject staying(&factory, dying);
  dying.KillObject(0);
  EXPECT_STREQ(dying.GetName().Text(), "unknown state 0x0000000200000006 State=Dying");
  EXPECT_STREQ(Record::ClaimStateName(1), "TxAuthEnsureTarget");
}

TEST(IdTest, LocalCounterAndIdBlocks) {
  struct Case {
    uint64_t counter;
    ObjectId id;
    uint64_t after;
  } cases[] = {{0, 0x0000000100000000ull, 1},
               {1, 0x0000000100000001ull, 2},
               {0x00000000FFFFFFFFull, 0x00000001FFFFFFFFull, 0x0000000100000000ull}};
  for (const Case& c : cases) {
    LocalObjectIdCounter counter;
    counter.SetValue(c.counter);
    EXPECT_EQ(counter.Next(), c.id);
    EXPECT_EQ(counter.Value(), c.after);
  }

  IDProvider provider;
  EXPECT_FALSE(provider.CanAllocate());
  LocalIdBlockSource source;
  provider.SetBlockSource(&source);
  ASSERT_TRUE(provider.CanAllocate());
  EXPECT_EQ(provider.AllocateId(), 0x0000000200000000ull);
  EXPECT_EQ(provider.FirstBlockBase(), 0x0000000200000000ull);
  // The first allocation took the reserved block and reserved the next.
  EXPECT_EQ(provider.ReservedBase(), 0x0000000200001000ull);
  for (uint64_t i = 1; i < IDProvider::kBlockSize; ++i) provider.AllocateId();
  EXPECT_EQ(provider.AllocateId(), 0x0000000200001000ull);
  EXPECT_EQ(provider.ReservedBase(), 0x0000000200002000ull);

  // Without a source: the block in hand runs out and allocation stops.
  IDProvider offline;
  EXPECT_FALSE(offline.CanAllocate());
  EXPECT_EQ(offline.AllocateId(), 0u);
}

TEST(ContextTest, IndicesAndFactories) {
  oNetObjectContext context;
  EXPECT_EQ(context.AcquireObjectIndex(), 0u);
  EXPECT_EQ(context.AcquireObjectIndex(), 1u);
  EXPECT_EQ(context.AcquireObjectIndex(), 2u);
  context.ReleaseObjectIndex(2);
  context.ReleaseObjectIndex(0);
  EXPECT_EQ(context.AcquireObjectIndex(), 0u);
  EXPECT_EQ(context.AcquireObjectIndex(), 2u);
  EXPECT_EQ(context.AcquireObjectIndex(), 3u);
  context.MarkObjectIndex(3);
  EXPECT_TRUE(context.IsObjectIndexMarked(3));
  context.Update(0.016f);
  EXPECT_FALSE(context.IsObjectIndexMarked(3));

  std::vector<std::string> events;
  auto first = std::make_unique<TestFactory>(&context, "First", &events);
  TestFactory second(&context, "Second", &events);
  EXPECT_EQ(first->Index(), 1u);
  EXPECT_EQ(second.Index(), 2u);
  EXPECT_EQ(context.FindFactory("Second"), &second);
  first.reset();
  EXPECT_EQ(context.FactoryAt(1), nullptr);
  EXPECT_EQ(context.FindFactory("First"), nullptr);
  TestFactory third(&context, "Third", &events);
  EXPECT_EQ(third.Index(), 3u);
}

}  // namespace

// Handles kept past the context's end: the context cuts their records loose
// instead of deleting them under their holders (the set-aside dying original
// included), the handles answer no context and not live, loose records take
// no parent, and the last release frees each record (the address-sanitizer
// build's leak check fails the program when one is left).
TEST(ContextEndTest, HandlesOutlivingTheContextStaySafeAndFreeTheirRecords) {
  LogLines log;
  class StayingObject final : public oNetObject {
   public:
    using oNetObject::oNetObject;
    void GoLiveNow() override { Record()->ReportLive(); }
    void Kill(int32_t) override {}
  };
  auto context = std::make_unique<oNetObjectContext>();
  std::vector<std::string> events;
  auto factory = std::make_unique<TestFactory>(context.get(), "Ship", &events);

  GameObjectHandle bare = context->FindOrCreateRecord(0x200000060ull, false);
  // A live record whose object outlives the context.
  GameObjectHandle live = context->FindOrCreateRecord(0x200000061ull, false);
  auto liveObject = std::make_unique<StayingObject>(factory.get(), live);
  liveObject->FinaliseVariables();
  live.SetGoLiveFlag(true);
  liveObject->GoLive();
  live.Record()->ReportReady();
  ASSERT_TRUE(live.IsLive());
  ASSERT_EQ(live.LookupInterface(oNetObject::ObjectInterfaceId()), liveObject.get());
  // A parent and a subsidiary, each also held from outside.
  GameObjectHandle parent = context->FindOrCreateRecord(0x200000062ull, false);
  GameObjectHandle child = context->FindOrCreateRecord(0x200000063ull, false);
  child.SetParent(parent);
  ASSERT_TRUE(parent.HasSubsidiaries());
  // A dying original set aside for its clone, still held by its object.
  GameObjectHandle original = context->FindOrCreateRecord(0x200000064ull, false);
  auto dyingObject = std::make_unique<StayingObject>(factory.get(), original);
  original.KillObject(0);
  GameObjectHandle clone = context->FindOrCreateRecord(0x200000064ull, true);
  ASSERT_EQ(context->SetAsideCount(), 1u);
  // Records nobody holds any more go with the context, linked ones too.
  GameObjectHandle unheldParent = context->FindOrCreateRecord(0x200000065ull, false);
  context->FindOrCreateRecord(0x200000066ull, false).SetParent(unheldParent);
  unheldParent.Release();

  factory.reset();
  context.reset();

  for (const GameObjectHandle* handle : {&bare, &live, &parent, &child, &original, &clone}) {
    EXPECT_EQ(handle->GetContextLink(), nullptr) << handle->GetIdText().Text();
    EXPECT_FALSE(handle->IsLive()) << handle->GetIdText().Text();
    EXPECT_FALSE(handle->IsGoingLiveOrLater()) << handle->GetIdText().Text();
    EXPECT_FALSE(handle->HasSubsidiaries()) << handle->GetIdText().Text();
    EXPECT_EQ(handle->GetHandleCount(), handle == &live || handle == &original ? 2u : 1u) << handle->GetIdText().Text();
  }
  EXPECT_EQ(live.GetState(), Record::kLive);
  EXPECT_EQ(live.GetObject(), liveObject.get());
  EXPECT_EQ(live.LookupInterface(oNetObject::ObjectInterfaceId()), nullptr);
  EXPECT_EQ(original.GetId(), 0x200000064ull);
  EXPECT_EQ(original.GetState(), Record::kDying);
  EXPECT_FALSE(child.Record()->Parent().IsSet());

  // Loose records would hold each other forever: refused.
  parent.SetParent(bare);
  EXPECT_FALSE(bare.HasSubsidiaries());
  EXPECT_FALSE(parent.Record()->Parent().IsSet());
  EXPECT_TRUE(log.Contains("SetParent of NoObject_0x0000000200000062 refused: the context has ended"));

  // The objects go after the context: they detach from their records.
  const uint32_t incarnation = live.GetIncarnation();
  liveObject.reset();
  dyingObject.reset();
  EXPECT_EQ(live.GetObject(), nullptr);
  EXPECT_EQ(live.GetState(), Record::kNoObject);
  EXPECT_EQ(live.GetIncarnation(), Record::NextIncarnation(incarnation));
  EXPECT_EQ(original.GetHandleCount(), 1u);

  // Copies released out of order: the last one of each frees the record.
  GameObjectHandle copy = bare;
  bare.Release();
  EXPECT_EQ(copy.GetHandleCount(), 1u);
  copy.Release();
  for (GameObjectHandle* handle : {&live, &parent, &child, &original, &clone}) handle->Release();
}
