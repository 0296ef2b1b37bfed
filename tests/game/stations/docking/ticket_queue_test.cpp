// The ring-buffer queue and its wire form as the ticket queues replicate.
#include "game/stations/docking/ticket_queue.h"

#include <gtest/gtest.h>

#include <vector>

#include "src/core/serialisation/bit_stream.h"

namespace {

// Pushes and pops tickets, then compares the queue front to back through Contents, so a check does
// not depend on which slot holds the head. The wire tests wrap a queue in a replicated variable,
// write it to a bit stream over a plain word array and open a second stream on the same words to
// read it. Counts written by hand with the compact flag stand beside the variable's own output,
// which pins the format from both sides.
std::vector<uint32_t> Contents(const TicketQueue& queue) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < queue.Count(); ++i) out.push_back(queue[i]);
  return out;
}

TEST(TicketQueue, TheRingKeepsOrderAcrossItsWrapAndGrowth) {
  TicketQueue queue;
  for (uint32_t t = 1; t <= 4; ++t) ASSERT_TRUE(queue.PushBack(t));
  queue.PopFront();
  queue.PopFront();
  ASSERT_TRUE(queue.PushBack(5));
  ASSERT_TRUE(queue.PushBack(6));  // wraps into the freed slots
  EXPECT_EQ(queue.Capacity(), 4u);
  // A head away from slot 0 in a full ring of 4 proves that 5 and 6 went into the slots 1 and 2
  // had left.
  EXPECT_NE(queue.HeadSlot(), 0u);
  EXPECT_EQ(Contents(queue), (std::vector<uint32_t>{3, 4, 5, 6}));
  ASSERT_TRUE(queue.PushFront(2));  // grows, laid out again
  EXPECT_EQ(queue.Capacity(), 8u);
  EXPECT_EQ(Contents(queue), (std::vector<uint32_t>{2, 3, 4, 5, 6}));
  // Index 1 counts from the front, so this drops 3, and PopBack then drops 6.
  queue.RemoveAt(1);
  queue.PopBack();
  EXPECT_EQ(Contents(queue), (std::vector<uint32_t>{2, 4, 5}));
  EXPECT_EQ(queue.Front(), 2u);
  EXPECT_EQ(queue.Back(), 5u);
}

TEST(TicketQueue, TheWireFormIsACompactCountThenEveryTicket) {
  TicketQueue queue;
  auto variable = MakeReplicatedVariable(&queue);
  EXPECT_STREQ(variable->TypeName(), "oDeque<uint32,oAllocator>");
  EXPECT_FALSE(variable->IsFixedSize());

  // An empty queue is the compact count 0 and nothing else.
  uint32_t empty[4] = {};
  uint32_t emptyBits = 0;
  {
    oBitStream out(empty, 128);
    variable->Write(out);
    emptyBits = out.Position();
  }
  uint32_t zero[4] = {};
  {
    oBitStream out(zero, 128);
    out.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
    out.WriteUInt32(0);
    EXPECT_EQ(out.Position(), emptyBits);
  }

  // Three tickets travel; a read replaces a longer queue completely.
  for (uint32_t t : {7u, 8u, 9u}) queue.PushBack(t);
  uint32_t words[8] = {};
  uint32_t bits = 0;
  {
    oBitStream out(words, 256);
    variable->Write(out);
    bits = out.Position();
  }
  {
    // Read by hand: the compact count, then three 32-bit tickets.
    oBitStream in(words, 256);
    in.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
    EXPECT_EQ(in.ReadUInt32(), 3u);
    for (uint32_t t : {7u, 8u, 9u}) {
      in.SetPendingWidth(0).ApplyFlag(oBitStreamFlag{0, 0});
      EXPECT_EQ(in.ReadUInt32(), t);
    }
    // Ending on the writer's position shows that nothing follows the last ticket.
    EXPECT_EQ(in.Position(), bits);
  }
  TicketQueue other;
  for (uint32_t t = 0; t < 6; ++t) other.PushBack(100 + t);
  auto otherVariable = MakeReplicatedVariable(&other);
  {
    oBitStream in(words, 256);
    otherVariable->Read(in);
  }
  EXPECT_EQ(Contents(other), (std::vector<uint32_t>{7, 8, 9}));

  // Equal contents at different head positions snapshot equal.
  TicketQueue shifted;
  // One push and pop moves the head on without leaving a ticket behind.
  shifted.PushBack(1);
  shifted.PopFront();
  for (uint32_t t : {7u, 8u, 9u}) shifted.PushBack(t);
  ASSERT_NE(shifted.HeadSlot(), other.HeadSlot());
  auto shiftedVariable = MakeReplicatedVariable(&shifted);
  EXPECT_TRUE(shiftedVariable->Snapshot()->Equals(*otherVariable->Snapshot()));
  other.PushBack(10);
  EXPECT_FALSE(shiftedVariable->Snapshot()->Equals(*otherVariable->Snapshot()));
}

TEST(TicketQueue, CountsTheStreamCannotHoldOrAbove1024AreRefused) {
  struct Case {
    uint32_t count;
    uint32_t bits;  // of the stream
  };
  // Three tickets need 96 bits, more than the 64 there are. 1025 tickets need 32800 bits and would
  // fit in 65536, so there the limit of 1024 alone refuses the count.
  const Case cases[] = {{1000000, 64}, {3, 64}, {1025, 64 * 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<uint32_t> words(c.bits / 32, 0);
    {
      oBitStream out(words.data(), c.bits);
      out.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
      out.WriteUInt32(c.count);
    }
    TicketQueue queue;
    queue.PushBack(42);
    auto variable = MakeReplicatedVariable(&queue);
    oBitStream in(words.data(), c.bits);
    // A refused count gives a null pending value.
    EXPECT_EQ(variable->ReadPending(in).Get(), nullptr);
    EXPECT_EQ(Contents(queue), (std::vector<uint32_t>{42})) << "the queue is kept";
  }
}

}  // namespace
