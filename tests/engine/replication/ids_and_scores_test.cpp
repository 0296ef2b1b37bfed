// The numbers replication computes alike on every machine: free short ids,
// authority scores, layout hashes, variable offsets and state sequences;
// and the variable layout of an object.
#include <gtest/gtest.h>

#include <vector>

#include "engine/replication/id_range_allocator.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/replication_hash.h"
#include "engine/replication/replicated_variable.h"

namespace {

TEST(IdRangeAllocatorTest, HandsOutIdsAfterTheCursorAndWrapsToReleasedOnes) {
  IdRangeAllocator ids(65535, 1, 65535);
  EXPECT_EQ(ids.Allocate(), 1u);
  EXPECT_EQ(ids.Allocate(), 2u);
  EXPECT_EQ(ids.Allocate(), 3u);
  EXPECT_TRUE(ids.Release(2));
  EXPECT_FALSE(ids.Release(2));  // already free
  EXPECT_EQ(ids.Allocate(), 4u);
  EXPECT_EQ(ids.Allocate(), 5u);
  // 2 comes back only after the ids above the cursor are used up.
  IdRangeAllocator small(0, 1, 4);
  EXPECT_EQ(small.Allocate(), 1u);
  EXPECT_EQ(small.Allocate(), 2u);
  EXPECT_EQ(small.Allocate(), 3u);
  EXPECT_TRUE(small.Release(2));
  EXPECT_EQ(small.Allocate(), 4u);
  EXPECT_EQ(small.Allocate(), 2u);
  EXPECT_EQ(small.Allocate(), 0u);  // none free
  // Releases join their neighbours into one range.
  EXPECT_TRUE(small.Release(3));
  EXPECT_TRUE(small.Release(1));
  EXPECT_TRUE(small.Release(2));
  EXPECT_EQ(small.RangeCount(), 1u);
}

TEST(AuthorityScoreTest, WorkedValues) {
  EXPECT_EQ(WangHash64To32(0), 0x2aeaa2abu);
  EXPECT_EQ(AuthorityScoreValue(0x0000000200000000ull, 0x0000000200000001ull), 0x35bd447d82d3c774ull);
  EXPECT_EQ(AuthorityScoreValue(0x0000000300000000ull, 0x0000000200000001ull), 0x9fcd65ec5c4a22ceull);
  EXPECT_EQ(AuthorityScoreValue(0x0000000200000000ull, 0x0000000200000002ull), 0x705d5edc82d3c774ull);
}

TEST(LayoutNumbersTest, OffsetWidthsSequencesAndIndexWidths) {
  const struct {
    uint32_t positions;
    uint32_t bits;
  } widths[] = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3}, {8, 4}, {255, 8}, {256, 9}};
  for (const auto& row : widths) EXPECT_EQ(BitsForVariableOffset(row.positions), row.bits) << row.positions;
  EXPECT_EQ(NextChangeSequence(1022), 1023u);
  EXPECT_EQ(NextChangeSequence(1023), 1u);
  EXPECT_EQ(NextChangeSequence(1), 2u);
  EXPECT_EQ(SequenceDifference10(1, 1023), 2);
  EXPECT_EQ(SequenceDifference10(1023, 1), -2);
  EXPECT_EQ(SequenceDifference10(5, 5), 0);
  // Method indices take the bit length of the method count.
  EXPECT_EQ(BitLengthOf(4), 3u);
  EXPECT_EQ(BitLengthOf(3), 2u);
  EXPECT_EQ(BitLengthOf(1), 1u);
  EXPECT_EQ(BitLengthOf(0), 0u);
  // Builds whose shapes differ have different layout hashes.
  EXPECT_NE(LayoutHashOf(2, 64, 1), LayoutHashOf(3, 64, 1));
  EXPECT_NE(LayoutHashOf(2, 64, 1), LayoutHashOf(2, 96, 1));
}

// A replicated object with the members a test registers.
class Probe final : public oNetObject {
 public:
  Probe(Factory* factory, const GameObjectHandle& record) : oNetObject(factory, record) {}
  void GoLiveNow() override { Record()->ReportLive(); }
  void Kill(int32_t) override { Record()->ResetForReuse(); }
};

class ProbeFactory final : public oNetObject::Factory {
 public:
  explicit ProbeFactory(oNetObjectContext* context) : Factory(context, "Probe") {}
  oNetObject* Create(const GameObjectHandle& record) override { return new Probe(this, record); }
};

TEST(VariableLayoutTest, FixedSizeVariablesComeFirstAndTakeTheirSlots) {
  oNetObjectContext context;
  ProbeFactory factory(&context);
  GameObjectHandle record = context.FindOrCreateRecord(0x200000001ull, false);
  std::unique_ptr<oNetObject> object(factory.Create(record));
  oStringA s("text");
  uint32_t a = 0x12345678;
  float b = 1.5f;
  object->AddVariable(&s);
  object->AddVariable(&a);
  object->AddVariable(&b);
  object->FinaliseVariables();
  ASSERT_EQ(record.GetState(), NetObjectRecord::kAssigningVariables);
  const auto& layout = object->Variables();
  ASSERT_EQ(layout.size(), 3u);
  EXPECT_EQ(layout[0]->Address(), &b);
  EXPECT_EQ(layout[1]->Address(), &a);
  EXPECT_EQ(layout[2]->Address(), &s);
  EXPECT_EQ(layout[0]->Slot(), 0u);
  EXPECT_EQ(layout[1]->Slot(), 32u);
  EXPECT_EQ(layout[2]->Slot(), 0u);  // snapshot slot
  EXPECT_EQ(object->FixedBits(), 64u);
  EXPECT_EQ(object->VariableSizeCount(), 1u);
  EXPECT_EQ(object->VariableOffsetBits(), 7u);
  // Change-mask bits stay the registration order.
  EXPECT_EQ(layout[2]->Index(), 0u);
  EXPECT_EQ(layout[1]->Index(), 1u);
  EXPECT_EQ(layout[0]->Index(), 2u);
  // The base state holds the initial values.
  EXPECT_EQ(BitReader::ReadBits(object->BaseState()->fixed.Words(), 32, 32), 0x12345678u);
  // The layout is final: later registrations are refused.
  uint32_t late = 0;
  object->AddVariable(&late);
  EXPECT_EQ(object->Variables().size(), 3u);
  object.reset();
}

TEST(VariableLayoutTest, AnObjectWithoutVariablesHasOneOffsetBit) {
  oNetObjectContext context;
  ProbeFactory factory(&context);
  GameObjectHandle record = context.FindOrCreateRecord(0x200000001ull, false);
  std::unique_ptr<oNetObject> object(factory.Create(record));
  object->FinaliseVariables();
  EXPECT_EQ(object->FixedBits(), 0u);
  EXPECT_EQ(object->VariableSizeCount(), 0u);
  EXPECT_EQ(object->VariableOffsetBits(), 1u);
  EXPECT_EQ(object->BaseState()->fixed.Count(), 0u);
}

}  // namespace

namespace {

TEST(CompactBoundsTest, TheAllOnesValueOfAWidthIsNeverWritten) {
  EXPECT_TRUE(CompactCountFits(65534, 16));
  EXPECT_FALSE(CompactCountFits(65535, 16));
  EXPECT_TRUE(CompactCountFits(1048574, 20));
  EXPECT_FALSE(CompactCountFits(1048575, 20));
  EXPECT_FALSE(CompactCountFits(1048576, 20));
}

}  // namespace
