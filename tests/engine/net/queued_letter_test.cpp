/*
 * Follows an outgoing letter from the writer to the send queue and checks how its turn to be sent
 * is decided. SendLetter places it in the machine's incoming queue and TakeIncoming moves it to
 * the ordered send queue, which QueueInternalLetter fills directly. Each letter has a SendSchedule
 * whose urgency grows when the list is advanced, and the machine is flagged as wanting to send
 * when the urgency reaches 1. Handles let the caller read the state or cancel, while the queue
 * keeps its own hold on the letter.
 */
#include "engine/net/queued_letter.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "net_test_support.h"

namespace oNet2 {
namespace {

using test::CapturedLog;
using test::RecordingLetterClass;

const Address kPeerAddress = MakeAddress(127, 0, 0, 2, 4100);

class QueuedLetterTest : public ::testing::Test {
 protected:
  QueuedLetterTest() : transport(Config()), letters(transport, 8, Reliable) {
    transport.SetLogSink(&log);
    peer = transport.FindOrCreateMachine(kPeerAddress);
  }
  static NetworkConfig Config() {
    NetworkConfig config;
    config.verbosity = 2;
    return config;
  }
  // The value is written in 8 bits, so callers should stay within 0 to 255.
  LetterRef MakeLetter(uint32_t value) {
    LetterWriter writer(letters, peer.Get());
    writer.SetPendingWidth(8).WriteUInt32(value);
    return writer.Finish();
  }

  // The log comes before the transport, so it is destroyed later; the letter class and the peer
  // handle go before the transport they depend on.
  CapturedLog log;
  Transport transport;
  RecordingLetterClass letters;
  MachineHandle peer;
};

// Below urgency 1 the level is ignored and the key is the urgency. From 1 on, the rows fit level +
// 2 - 1 / urgency: urgency 2 at level 1 gives 1 + 2 - 0.5 = 2.5. Waiting thus adds less than 1 to
// a due letter's key, however long it lasts.
TEST_F(QueuedLetterTest, KeysOrderLevelsAndUrgency) {
  struct Case {
    float urgency;
    uint32_t level;
    float key;
  } cases[] = {{0.25f, 0, 0.25f}, {0.25f, 5, 0.25f}, {1.0f, 0, 1.0f},
               {1.0f, 3, 4.0f},   {2.0f, 1, 2.5f},   {4.0f, 0, 1.75f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(SendSchedule::KeyOf(c.urgency, c.level), c.key);
}

TEST_F(QueuedLetterTest, AnUrgentLetterIsDueAtOnceAndASlowOneWhenItsUrgencyGrows) {
  LetterRequestHandle urgent = transport.SendLetter(peer, MakeLetter(1), 1.0f, 1.0f, 2);
  ASSERT_TRUE(urgent);
  EXPECT_FLOAT_EQ(urgent->Schedule().Key(), 3.0f);
  EXPECT_TRUE(peer->m_wantsToSend.load());
  EXPECT_EQ(urgent.GetState(), kLetterPending);

  // The flag left by the urgent letter is cleared, so the checks below speak for the slow one
  // alone.
  peer->m_wantsToSend = false;
  LetterRequestHandle slow = transport.SendLetter(peer, MakeLetter(2), 1.0f, 0.5f, 0);
  EXPECT_FALSE(peer->m_wantsToSend.load());
  // With rate 1 the urgency goes from 0.5 to 0.75 and then to exactly 1, where the letter becomes
  // due.
  transport.Schedules().Advance(0.25f);
  EXPECT_FLOAT_EQ(slow->Schedule().Urgency(), 0.75f);
  EXPECT_FALSE(peer->m_wantsToSend.load());
  transport.Schedules().Advance(0.25f);
  EXPECT_TRUE(slow->Schedule().IsDue());
  EXPECT_TRUE(peer->m_wantsToSend.load());  // OnDue on the crossing
  peer->m_wantsToSend = false;
  transport.Schedules().Advance(0.25f);
  EXPECT_FALSE(peer->m_wantsToSend.load());  // and only then
}

// Raises do not add up: 0.3 and 0.2 leave 0.3 pending. Advance then adds the larger of the pending
// amount and rate times dt, so 0.5 beats 1 * 0.1, and it clears the pending amount.
TEST_F(QueuedLetterTest, PendingIncrementsAndGrowthCombineByTheLarger) {
  struct Case {
    const char* name;
    float rate;
    std::vector<float> raises;
    float dt;
    float urgency;
  } cases[] = {
      {"rate 0, nothing pending", 0.0f, {}, 1.0f, 0.0f},
      {"raise 0.3 then 0.2", 0.0f, {0.3f, 0.2f}, 1.0f, 0.3f},
      {"pending beats growth", 1.0f, {0.5f}, 0.1f, 0.5f},
      {"growth beats pending", 1.0f, {0.05f}, 0.1f, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the schedule so that it is destroyed after it, as the schedule holds a
    // pointer to the list.
    SendScheduleList list;
    SendSchedule schedule;
    schedule.Start(&list, c.rate, 0.0f, 0);
    for (float raise : c.raises) schedule.RaisePending(raise);
    list.Advance(c.dt);
    EXPECT_FLOAT_EQ(schedule.Urgency(), c.urgency);
    EXPECT_EQ(schedule.Pending(), 0.0f);
  }
}

TEST_F(QueuedLetterTest, RemovalSwapsTheLastScheduleIn) {
  SendScheduleList list;
  SendSchedule a, b, c;
  a.Start(&list, 0, 0, 0);
  b.Start(&list, 0, 0, 0);
  c.Start(&list, 0, 0, 0);
  // Removing index 0 of a, b, c moves c into the gap and leaves c, b. The moved schedule must
  // learn its new index, or its own later removal would hit the wrong entry.
  a.Leave();
  EXPECT_EQ(c.IndexInList(), 0);
  EXPECT_EQ(b.IndexInList(), 1);
  EXPECT_EQ(list.Count(), 2u);
}

TEST_F(QueuedLetterTest, CancelChangesOnlyAPendingLetterButAlwaysStopsItsGrowth) {
  LetterRequestHandle pending = transport.SendLetter(peer, MakeLetter(7), 1.0f, 0.1f, 0);
  pending.Cancel();
  EXPECT_EQ(pending.GetState(), kLetterCancelled);
  EXPECT_EQ(pending->RateFactorFor(), 0.0f);
  EXPECT_TRUE(log.Has("CANCEL:127.0.0.2:4100 x "));
  EXPECT_TRUE(log.Has("|T8=7"));

  LetterRequestHandle sent = transport.SendLetter(peer, MakeLetter(8), 1.0f, 0.1f, 0);
  // Set by hand, as nothing is really sent here. A sent letter cannot be taken back, so Cancel
  // leaves its state and just stops its growth.
  sent->SetState(kLetterSent);
  EXPECT_EQ(sent->RateFactorFor(), 1.0f);
  sent.Cancel();
  EXPECT_EQ(sent.GetState(), kLetterSent);
  EXPECT_EQ(sent->RateFactorFor(), 0.0f);
  EXPECT_EQ(log.Count("CANCEL:"), 2);
  const float urgency = sent->Schedule().Urgency();
  // A rate factor of 0 holds the urgency still, even over a whole second.
  transport.Schedules().Advance(1.0f);
  EXPECT_EQ(sent->Schedule().Urgency(), urgency);
}

// The caller still gets a valid handle and learns of the failure from its state. The letter is
// released and nothing is queued.
TEST_F(QueuedLetterTest, ALetterToAMachineBeingForcedOffFailsAtOnce) {
  peer->m_forcedDisconnect = true;
  LetterRequestHandle handle = transport.SendLetter(peer, MakeLetter(1), 1.0f, 1.0f, 0);
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle.GetState(), kLetterFailed);
  EXPECT_FALSE(handle->GetLetter());
  EXPECT_EQ(handle->RateFactorFor(), 0.0f);
  EXPECT_TRUE(peer->m_incomingQueue.empty());
}

// The keys are 1, 5 and 1, so the second letter goes to the front. The two equal keys are told
// apart by queue order, which keeps letters of the same weight in the order they were queued.
TEST_F(QueuedLetterTest, SendQueueServesTheHighestKeyThenTheOldest) {
  LetterRequestHandle low = transport.QueueInternalLetter(*peer.Get(), MakeLetter(1), 0.0f, 1.0f, 0);
  LetterRequestHandle high = transport.QueueInternalLetter(*peer.Get(), MakeLetter(2), 0.0f, 1.0f, 4);
  LetterRequestHandle lowLater = transport.QueueInternalLetter(*peer.Get(), MakeLetter(3), 0.0f, 1.0f, 0);
  ASSERT_EQ(peer->m_sendQueue.size(), 3u);
  EXPECT_EQ(peer->m_sendQueue.front(), high.Get());
  EXPECT_TRUE(QueuedLetterBefore(*low.Get(), *lowLater.Get()));
  EXPECT_FALSE(QueuedLetterBefore(*lowLater.Get(), *low.Get()));
}

TEST_F(QueuedLetterTest, LettersQueueFromManyThreads) {
  constexpr int kThreads = 4;
  constexpr int kEach = 250;
  std::vector<LetterRef> prepared;
  // The letters are written beforehand on one thread, so SendLetter is what the threads run at the
  // same time.
  for (int i = 0; i < kThreads * kEach; ++i) prepared.push_back(MakeLetter(static_cast<uint32_t>(i & 0xFF)));
  std::vector<std::vector<LetterRequestHandle>> handles(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Each thread appends to its own list, and the outer vector already has its full size, so
        // the handles need no lock.
        handles[t].push_back(transport.SendLetter(peer, prepared[t * kEach + i], 1.0f, 0.5f, 0));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(peer->m_incomingQueue.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(transport.LiveQueuedLetters(), static_cast<uint32_t>(kThreads * kEach));
  std::set<uint64_t> orders;
  for (auto& list : handles) {
    for (LetterRequestHandle& handle : list) orders.insert(handle->QueueOrder());
  }
  // Equal order numbers would collapse in the set, so a full count proves that no two threads drew
  // the same one.
  EXPECT_EQ(orders.size(), static_cast<size_t>(kThreads * kEach));
  peer->TakeIncoming();
  EXPECT_EQ(peer->m_sendQueue.size(), static_cast<size_t>(kThreads * kEach));
  handles.clear();
  EXPECT_EQ(transport.LiveQueuedLetters(), static_cast<uint32_t>(kThreads * kEach));  // the queue holds them
}

TEST_F(QueuedLetterTest, WritersFrameLettersForSentinelPeers) {
  NetworkConfig config;
  config.sentinelsEnabled = true;
  Transport framing(config);
  RecordingLetterClass framed(framing, 8, Unreliable);
  MachineHandle target = framing.FindOrCreateMachine(kPeerAddress);
  LetterWriter writer(framed, target.Get());
  writer.SetPendingWidth(8).WriteUInt32(0x5A);
  LetterRef letter = writer.Finish();
  ASSERT_TRUE(letter);
  const uint32_t width = framing.LetterIdWidth();
  // The frame is the class id, a 22-bit field, the 8-bit payload and a closing 16-bit 0xFADE,
  // which starts at width + 30.
  EXPECT_EQ(letter->SizeInBits(), width + 22 + 8 + 16);
  EXPECT_EQ(BitReader::ReadBits(letter->Words(), 0, width), 8u);
  EXPECT_EQ(BitReader::ReadBits(letter->Words(), width, 22), 8u);
  EXPECT_EQ(BitReader::ReadBits(letter->Words(), width + 22, 8), 0x5Au);
  EXPECT_EQ(BitReader::ReadBits(letter->Words(), width + 30, 16), 0xFADEu);

  LetterWriter overflow(framed, target.Get());
  // 400 values of 32 bits are 1600 bytes, more than the default mtu of 1500. The writer remembers
  // the overflow, so one check after the loop is enough, and Finish returns an empty reference
  // instead of a cut letter.
  for (int i = 0; i < 400; ++i) overflow.SetPendingWidth(32).WriteUInt32(1);
  EXPECT_TRUE(overflow.Overflowed());
  EXPECT_FALSE(overflow.Finish());
}

}  // namespace
}  // namespace oNet2
