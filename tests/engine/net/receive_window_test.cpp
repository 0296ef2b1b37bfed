/*
 * Drives the receiving half of one connection by hand: the transport is never started, so each
 * test writes the peer's fields, makes a call and reads the fields back. Two counters run side by
 * side, packet numbers in OnPacketReceived and sequence numbers in AcceptSequence, and both can
 * raise m_ackUrgency. An urgency of 1.0 goes with the m_wantsToSend flag, and
 * ComputeSchedulingValue turns the urgency into a sending priority. The remaining tests pin the
 * exact quality and status texts, the sample ring's arithmetic and the error counters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "net_test_support.h"

namespace oNet2 {
namespace {

using test::CapturedLog;

const Address kWindowPeer = MakeAddress(127, 0, 0, 2, 4100);

class ReceiveWindowTest : public ::testing::Test {
 protected:
  ReceiveWindowTest() : transport(NetworkConfig()) {
    transport.SetLogSink(&log);
    peer = transport.FindOrCreateMachine(kWindowPeer);
  }
  // Declared ahead of the transport, which is given a pointer to it: members are destroyed in
  // reverse order, so the log outlives the transport.
  CapturedLog log;
  Transport transport;
  MachineHandle peer;
};

// Bit i of the mask stands for sequence number last + 2 + i, because last + 1 is by definition
// still awaited. With last 10 and mask 0b101, 12 and 14 are in; when 11 arrives, last runs on to
// 12 and 14 moves down to bit 0. The highest bit used is 9, so 21 fits and 22 is refused. Numbers
// wrap from 65535 to 1, skipping 0.
TEST_F(ReceiveWindowTest, AcceptSequenceMovesTheWindow) {
  struct Case {
    const char* name;
    int32_t last;
    uint32_t mask;
    uint32_t n;
    SequenceStatus status;
    int32_t lastAfter;
    uint32_t maskAfter;
    bool outOfWindow;
  } cases[] = {
      {"next in order", 10, 0, 11, InOrder, 11, 0, false},
      {"next closes a gap", 10, 0b11, 11, OutOfOrder, 13, 0, false},
      {"next closes part of a gap", 10, 0b101, 11, OutOfOrder, 12, 0b1, false},
      {"two ahead", 10, 0, 12, Newest, 10, 0b1, false},
      {"ahead of a later one", 10, 0b100, 12, OutOfOrder, 10, 0b101, false},
      {"repeat inside the window", 10, 0b1, 12, Duplicate, 10, 0b1, false},
      {"eleven ahead", 10, 0, 21, Newest, 10, 1u << 9, false},
      {"twelve ahead", 10, 0, 22, Duplicate, 10, 0, true},
      {"the same again", 10, 0, 10, Duplicate, 10, 0, true},
      {"wrap to 1", 65535, 0, 1, InOrder, 1, 0, false},
      {"wrap two ahead", 65534, 0, 1, Newest, 65534, 0b1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer->m_peerLastInOrder = c.last;
    peer->m_receiveMask = c.mask;
    // Reset for each row, so that no result depends on the row before it.
    peer->m_outOfWindow = false;
    peer->m_ackUrgency = 0.0f;
    EXPECT_EQ(peer->AcceptSequence(c.n), c.status);
    EXPECT_EQ(peer->m_peerLastInOrder, c.lastAfter);
    EXPECT_EQ(peer->m_receiveMask, c.maskAfter);
    EXPECT_EQ(peer->m_outOfWindow, c.outOfWindow);
    // The first sequence number wakes the acknowledgement.
    EXPECT_FLOAT_EQ(peer->m_ackUrgency, c.outOfWindow ? 1.001f : 0.001f);
  }
  EXPECT_TRUE(log.Has("NeedToSendAck for 127.0.0.2:4100 x "));
}

TEST_F(ReceiveWindowTest, PacketNumbersAreFollowedAcrossTheWrap) {
  // The counter is wider than a packet number: the cast turns 65536 to 65541 into 0 to 5, while a
  // 16-bit counter would never reach the end of the loop.
  for (uint32_t p = 65530; p < 65536 + 6; ++p) peer->OnPacketReceived(static_cast<uint16_t>(p), 100);
  EXPECT_EQ(peer->m_packets.received, 12u);
  EXPECT_EQ(peer->m_packets.highest, 65541u);
  EXPECT_EQ(peer->m_packets.lossRatio, 0.0f);
  EXPECT_EQ(peer->m_packets.jitterSum, 0.0f);
  // Two lost, one late.
  peer->OnPacketReceived(8, 100);
  // After 5 the next packet expected is 6, so 8 is two off; then 9 is expected and 7 is two off as
  // well.
  peer->OnPacketReceived(7, 100);
  EXPECT_EQ(peer->m_packets.highest, 65544u);
  EXPECT_EQ(peer->m_packets.jitterSum, 4.0f);  // |8 - 6| + |7 - 9|
  // Packets 65530 to 65544 span 15 numbers and 14 arrived; only 6, sent as 65542 on the extended
  // count, is missing.
  EXPECT_FLOAT_EQ(peer->m_packets.lossRatio, 1.0f / 15.0f);
  // A late packet from before the wrap does not move the mark back.
  peer->OnPacketReceived(65535, 100);
  EXPECT_EQ(peer->m_packets.highest, 65544u);
}

TEST_F(ReceiveWindowTest, ABurstOfBytesAsksForAnAcknowledgement) {
  transport.SetFlowWindow(4);  // 1024 bytes advertised
  peer->OnPacketReceived(1, 400);
  EXPECT_EQ(peer->m_ackUrgency, 0.0f);
  // 400 + 200 = 600 bytes passes half of the 1024 advertised, which is 512; the first 400 did not.
  peer->OnPacketReceived(2, 200);
  EXPECT_EQ(peer->m_ackUrgency, 1.0f);
  EXPECT_TRUE(log.Has("FlowControl:4"));
}

TEST_F(ReceiveWindowTest, AFlowWindowOfBytesAsksForAnAcknowledgementWhileAStreamFlows) {
  // Every datagram of a flowing stream leaves the urgency just above 0 (the
  // receive window starts it at 0.001 and frames grow it): a window's worth
  // of bytes must still ask for the acknowledgement at once, or a one-way
  // stream waits a second for each window.
  transport.SetFlowWindow(4);
  // The request lifts the urgency to at least 1.0 and never lowers it: 0.999 becomes 1.0, but 2.5
  // stays.
  const struct {
    float before;
    float after;
  } cases[] = {{0.0f, 1.0f}, {0.001f, 1.0f}, {0.5f, 1.0f}, {0.999f, 1.0f}, {1.0f, 1.0f}, {2.5f, 2.5f}};
  uint16_t packet = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    // Without this the 600 bytes of the previous row would count towards the next one's half
    // window.
    peer->m_bytesSinceAck = 0;
    peer->m_ackUrgency = c.before;
    peer->OnPacketReceived(packet++, 400);
    EXPECT_EQ(peer->m_ackUrgency, c.before);  // below half the window
    peer->OnPacketReceived(packet++, 200);
    EXPECT_EQ(peer->m_ackUrgency, c.after);
  }
}

TEST_F(ReceiveWindowTest, AReceiverThatMustAcknowledgeJoinsTheSendPassAtOnce) {
  // The send pass of the update that read the datagram offers only flagged
  // machines: a window of bytes, or ten new sequence numbers, flag the
  // machine there and then (its upkeep would do so only next update).
  transport.SetFlowWindow(4);
  struct Step {
    const char* what;
    uint32_t bytes;     // a datagram of this size, or none
    uint32_t sequence;  // then its SEQ, or none
    bool flagged;
  };
  // The thirty-byte datagrams total at most 330 bytes, below the 512 that would trigger on bytes,
  // so in those rows only the count of new numbers can set the flag. In the last row eleven
  // datagrams carry ten distinct numbers, 101 to 110, and the repeated 103 must not bring the flag
  // forward.
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"half the byte window", {{"400 bytes", 400, 0, false}, {"200 more", 200, 0, true}}},
      {"ten numbers in order",
       {{"1", 30, 101, false},
        {"2", 30, 102, false},
        {"3", 30, 103, false},
        {"4", 30, 104, false},
        {"5", 30, 105, false},
        {"6", 30, 106, false},
        {"7", 30, 107, false},
        {"8", 30, 108, false},
        {"9", 30, 109, false},
        {"10", 30, 110, true}}},
      {"numbers past a gap count, repeats do not",
       {{"2 ahead", 30, 102, false},
        {"3 ahead", 30, 103, false},
        {"3 again", 30, 103, false},
        {"the gap", 30, 101, false},
        {"4", 30, 104, false},
        {"5", 30, 105, false},
        {"6", 30, 106, false},
        {"7", 30, 107, false},
        {"8", 30, 108, false},
        {"9", 30, 109, false},
        {"10", 30, 110, true}}},
  };
  uint16_t packet = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes 101 the next number in order for every row.
    peer->m_peerLastInOrder = 100;
    peer->m_receiveMask = 0;
    peer->m_bytesSinceAck = 0;
    peer->m_numbersSinceAck = 0;
    peer->m_ackUrgency = 0.0f;
    peer->m_wantsToSend.store(false);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.what);
      peer->OnPacketReceived(packet++, step.bytes);
      // Zero can mean "no SEQ" because the numbering skips it at the wrap.
      if (step.sequence != 0) peer->AcceptSequence(step.sequence);
      EXPECT_EQ(peer->m_wantsToSend.load(), step.flagged);
      EXPECT_EQ(peer->m_ackUrgency >= 1.0f, step.flagged) << peer->m_ackUrgency;
    }
  }
}

// Equal bounds pin the value exactly. An urgency of 4.0 gives 3.75, which is 4 - 1/4, and an
// out-of-window number outranks the other rows with 10. The 29 and 31 second rows sit on either
// side of the default ping time.
TEST_F(ReceiveWindowTest, SchedulingValues) {
  MachineHandle holder = peer;  // held by the program as well as by the caller
  peer->m_state = Connected;
  peer->m_routeState = 2;
  struct Case {
    const char* name;
    float ackUrgency;
    bool outOfWindow;
    float sinceSend;
    bool notice;
    float low, high;
  } cases[] = {
      {"idle", 0.0f, false, 1.0f, false, 0.0f, 0.0f},
      {"pending notice", 0.0f, false, 0.0f, true, 3.0f, 3.0f},
      {"ack wanted", 0.5f, false, 0.0f, false, 3.0f, 3.0f},
      {"ack wanted hard", 4.0f, false, 0.0f, false, 3.75f, 3.75f},
      {"out of window", 1.0f, true, 0.0f, false, 10.0f, 10.0f},
      {"ping not yet due", 0.0f, false, 29.0f, false, 0.0f, 0.0f},
      {"keep-alive after the ping time", 0.0f, false, 31.0f, false, 3.5f, 3.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer->m_ackUrgency = c.ackUrgency;
    peer->m_outOfWindow = c.outOfWindow;
    peer->m_timeSinceSend = c.sinceSend;
    // Clears the notice left by an earlier row, which would otherwise keep the machine wanting to
    // send.
    peer->m_notice = DisconnectNotice();
    if (c.notice) peer->SetDisconnectNotice(1, "test");
    peer->ComputeSchedulingValue();
    EXPECT_GE(peer->m_schedulingValue, c.low);
    EXPECT_LE(peer->m_schedulingValue, c.high);
  }
  // The placeholder and the local machine never send.
  EXPECT_FALSE(transport.GetDummyMachine()->ComputeSchedulingValue());
  // Both handles refer to the same machine, so this comes last: once it is local, even an urgency
  // of 5.0 gives it nothing to send.
  holder->m_isLocal = true;
  holder->m_ackUrgency = 5.0f;
  EXPECT_FALSE(holder->ComputeSchedulingValue());
}

TEST_F(ReceiveWindowTest, ASyncInProgressWaitsForItsResendTime) {
  peer->m_state = SyncSent;
  peer->m_routeState = 2;
  peer->m_syncTimer = 1.0f;
  EXPECT_FALSE(peer->ComputeSchedulingValue());
  peer->m_syncTimer = 3.5f;
  EXPECT_TRUE(peer->ComputeSchedulingValue());
  // About 3.33, so a sync due for resending ranks above a plain acknowledgement at 3.0 and below
  // an out-of-window one at 10.
  EXPECT_FLOAT_EQ(peer->m_schedulingValue, 4.0f - 1.0f / 1.5f);
}

TEST_F(ReceiveWindowTest, QualityScoreAndItsText) {
  peer->m_state = Connected;
  EXPECT_EQ(peer.GetQuality(nullptr), 100.0f);
  peer->m_timeSinceReceive = 5.0f;
  peer->m_peerFlowValue = 10;
  peer->m_flowWindow = 100;
  oStringA text;
  EXPECT_EQ(peer.GetQuality(&text), 69.0f);
  EXPECT_STREQ(text.Text(), "127.0.0.2:4100 x 1 Name Unknown, q=69, l=0, p=0, o=0, t=20, c=0, a=0, fv=10, fc=5\n");
  // The server machine is only marked down for loss.
  transport.SetServerMachine(peer);
  // The silence and the low flow value set above are still in place, yet the score returns to 100.
  EXPECT_EQ(peer.GetQuality(nullptr), 100.0f);
}

TEST_F(ReceiveWindowTest, CommsStatusTexts) {
  peer->m_state = Connected;
  peer->m_sentinels = true;
  const std::string status = peer.GetCommsStatus(0).Text();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // the text after rttvar is left open.
  EXPECT_EQ(status.rfind("n [+] Connected  udp LastRx=0.00s LastTx=0.00s SyncSent=0.00s  [0] Timeout Disc=0.00s "
                         "Hold=30.00 srtt=1000ms rttvar=0",
                         0),
            0u)
      << status;
  EXPECT_STREQ(peer.GetCommsStatus(1).Text(),
               "queue= 0 toAck= 0 acksrtt=0.00 loss=0.00% jitter=0.00 fv=16 qual=100.0 sched=0.0");
}

// Add fills the open slot's two columns and Advance closes it. A higher sample sets the peak at
// once, while a lower one pulls it down by a sixth of the difference. The average is a
// whole-number division over all 64 slots, filled or not: 600 / 64 gives 9.
TEST(SampleRing, SlotsPeaksAveragesAndMaxima) {
  SampleRing64 ring;
  ring.Add(600, 6);
  ring.Advance();
  EXPECT_EQ(ring.samples[0][0], 600u);
  EXPECT_EQ(ring.current[0], 0u);
  EXPECT_EQ(ring.peak[0], 600u);
  EXPECT_EQ(ring.average[0], 600u / 64);
  EXPECT_EQ(ring.maximum[1], 6u);
  ring.Add(0, 0);
  ring.Advance();
  EXPECT_EQ(ring.peak[0], 500u);  // (0 + 5 x 600) / 6
  EXPECT_EQ(ring.AverageLast(2), 300u);
  for (uint32_t i = 0; i < 64; ++i) ring.Advance();
  EXPECT_EQ(ring.maximum[0], 0u);  // the old samples have left the ring

  SampleRing64 activity;
  // The open value now survives Advance, so 7 is stored twice and averages 7; were it cleared, the
  // second slot would hold 0 and the average would be 3.
  activity.keepsCurrent = true;
  activity.Add(7, 0);
  activity.Advance();
  activity.Advance();
  EXPECT_EQ(activity.AverageLast(2), 7u);
}

TEST_F(ReceiveWindowTest, NetErrorsAreCountedAndReportedOnceEach) {
  std::vector<std::string> events;
  transport.SetTelemetrySink(new test::CapturedTelemetry(&events));
  transport.ReportNetError("Checksum error", kWindowPeer);
  transport.ReportNetError("Checksum error", kWindowPeer);
  transport.ReportNetError("datagram truncated", kWindowPeer);
  // Repeats still count: three errors, but only two events, one for each distinct text. The event
  // names the address without its port.
  EXPECT_EQ(transport.Counters().rxErr, 3u);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "NetError:error=436865636B73756D206572726F72&addr=127.0.0.2");
  transport.ReportCounters();
  EXPECT_EQ(events.back(), "line:NumResends=0&ConfTmo=0&DisconTmo=0&SyncRetry=0&RxErr=3&LetRdBrk=0&TxFail=0");
  transport.SetServerMode(true);
  transport.ReportCounters();
  // Still the two error events and one counter line: in server mode ReportCounters sends nothing.
  EXPECT_EQ(events.size(), 3u);
}

}  // namespace
}  // namespace oNet2
